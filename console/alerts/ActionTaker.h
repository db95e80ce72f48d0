#pragma once
// Carries out one action at a time: mail over SMTP, net send through
// smbclient, a command started from an argument vector (never a shell), a
// popup queued for the console, or nothing. Used by the alert engine's action
// thread (which keeps one SMTP connection for its run) and by job steps
// (TakeNamedAction, quiet). Failures are reported as notices that return at
// once (nothing is shown when quiet); nothing is retried.
// Not thread-safe: one ActionTaker belongs to one thread.

#include "console/alerts/SmtpClient.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class GodNode;

class ActionTaker {
public:
    // `installPath` turns stored ".\" attachment paths into absolute ones.
    ActionTaker(bool quiet, MailSettings mail, std::string installPath = {});
    // Ends a kept SMTP connection (QUIT).
    ~ActionTaker();
    ActionTaker(const ActionTaker&) = delete;
    ActionTaker& operator=(const ActionTaker&) = delete;

    // By type: 0 SendMail, 1 NetSend, 2 RunCommand, 3 PopUp, 4 NoAction; false for another type.
    // `alerts` is the number of alerts the action stands for (firings merged into one request):
    // a mail, a net send message and a popup say so when it is above 1, a command gets it in
    // its environment (kAlertCountVariable).
    bool TakeAction(int32_t type, const std::string& name, const GodNode& action, int64_t alerts = 1);
    // The mail of an Email action ("email", "subject", "body"; "Attach" files;
    // with "Attach Reports" non-zero also the readable files of `reports`).
    bool SendMail(const GodNode& action, const std::vector<std::string>& reports, int64_t alerts = 1);
    bool SendMail(const GodNode& action);
    // "smbclient -M <host> -N" with the message on its standard input; true
    // when it exits with 0 within the time limit.
    bool NetSend(const GodNode& action, int64_t alerts = 1);
    // Starts "path" with "params" (an executable file, or a program found in
    // PATH), or opens any other file with xdg-open. Waits when "wait" is
    // non-zero. False when nothing could be started.
    bool RunCommand(const GodNode& action, int64_t alerts = 1);
    // Queues the popup (PopupQueue); false without string "title" and "message".
    bool PopUp(const std::string& name, const GodNode& action, int64_t alerts = 1);
    bool NoAction(const GodNode& action);

    // The stored action alert/actions/<name> of `god` (g_god: the caller holds
    // "godlock" or is the GUI thread), with the mail settings of its admin
    // tree; false when there is no such action or it is malformed.
    bool TakeNamedAction(const std::string& name, const std::vector<std::string>& reports);
    bool TakeNamedAction(GodNode& god, const std::string& name, const std::vector<std::string>& reports);

    // The mail settings of a configuration database: admin/smtp_host,
    // smtp_port and smtp_sender; when admin exists without a string
    // smtp_sender, "Tessaron" is used and stored there.
    static MailSettings ReadMailSettings(GodNode& god);

    // Keeps the SMTP connection open between mails (RSET between them).
    void KeepMailSession(bool keep) { m_keepSession = keep; }
    // QUIT of a kept connection.
    void EndMailSession() { m_session.Quit(); }
    bool MailSessionOpen() const { return m_session.Connected(); }
    int64_t MailConnections() const { return m_session.Connections(); }
    int64_t MailsSent() const { return m_mailsSent; }
    // Why the last action that failed failed (kept also when quiet); empty before any failure.
    const std::string& LastError() const { return m_lastError; }

    // How long net send may take.
    std::chrono::milliseconds netSendTimeout{15000};

    // "params" cut at blanks; double quotes group (and are dropped).
    static std::vector<std::string> SplitParams(const std::string& params);
    // Whether a host is refused for net send (empty, a leading '-', blanks or control bytes).
    static bool IsRefusedHost(const std::string& host);

private:
    void Report(const std::string& text);

    bool m_quiet;
    MailSettings m_mail;
    std::string m_installPath;
    SmtpSession m_session;
    bool m_keepSession = false;
    int64_t m_mailsSent = 0;
    std::string m_lastError;
};

// Waits, on a thread of its own, for started programs that nobody waits for.
void AdoptChildProcess(int pid);

// The environment variable that tells a Command action's program how many alerts it stands for.
inline constexpr const char* kAlertCountVariable = "TESSARON_ALERT_COUNT";
// The line a mail, a net send message or a popup of an action that stands for `alerts` alerts
// ends with ("This mail stands for 3 alerts."); empty for 1 alert or fewer.
std::string AlertCountNote(const char* what, int64_t alerts);
