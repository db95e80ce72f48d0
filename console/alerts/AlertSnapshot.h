#pragma once
// What an alert engine needs of the configuration, copied when a run is set
// up (on the GUI thread, or by a thread that holds "godlock"): the alerts
// (alert/alerts), the mail settings (admin/smtp_*), admin/alerter_notify, the
// alert log's path and the program folder. Engines read only their copy,
// never the live database.
// Thread-safe once made: nothing in it changes afterwards.

#include "console/alerts/SmtpClient.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class GodNode;

struct AlertSnapshot {
    std::shared_ptr<const GodNode> alerts;   // deep copy of alert/alerts; null when there is none
    MailSettings mail;
    int32_t alerterNotify = 1;               // admin/alerter_notify; 1 when missing (the Notify box starts checked)
    std::filesystem::path logPath;           // <ResultPath>/Alerts/Alerts.log
    std::string installPath;                 // base of ".\" paths
    // Whether any alert is switched on ("status" exactly "On").
    bool HasActiveAlerts() const;
    // Whether any alert switched on has a rule: an alert without rules never
    // holds, so without such an alert no line can make a check act.
    bool MayHold() const;
};

// Copies the snapshot from `god`. When an active alert has an Email action and
// admin has no string smtp_sender, "Tessaron" is stored there (the caller owns
// the database: GUI thread or "godlock").
AlertSnapshot TakeAlertSnapshot(GodNode& god, const std::string& resultPath, const std::string& installPath);
