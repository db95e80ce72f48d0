/*
 * Copies the alerts and the settings an engine needs out of the live configuration tree, and
 * answers two quick questions about the copy. TakeAlertSnapshot clones the alerts first, because
 * how it reads the mail settings depends on whether the clone holds a switched-on alert with an
 * Email action. The queries walk the clone and share one test for a switched-on alert; with no
 * alerts they answer false.
 */
#include "console/alerts/AlertSnapshot.h"

#include "common/config/GodNode.h"
#include "console/alerts/ActionTaker.h"
#include "console/alerts/AlertDefinition.h"

namespace {

bool IsActive(const GodNode& alert)
{
    const GodNode* status = alert.find_child("status");
    return status && *status == "On";
}

// An alert that is off is skipped before its actions are looked at, so its Email action does not
// count.
bool ActiveEmail(const GodNode& alerts)
{
    const GodNode::SmpMap* map = alerts.smp_map();
    if (!map)
        return false;
    for (const auto& [name, alert] : *map) {
        if (!alert || !IsActive(*alert))
            continue;
        const GodNode* actions = alert->find_child("actions");
        if (!actions || !actions->is_vec())
            continue;
        for (const auto& copy : *actions->vec_list())
            if (copy && ActionInt(*copy, "type", -1) == AT_EMAIL)
                return true;
    }
    return false;
}

} // namespace

bool AlertSnapshot::HasActiveAlerts() const
{
    const GodNode::SmpMap* map = alerts ? alerts->smp_map() : nullptr;
    if (!map)
        return false;
    for (const auto& [name, alert] : *map)
        if (alert && IsActive(*alert))
            return true;
    return false;
}

bool AlertSnapshot::MayHold() const
{
    const GodNode::SmpMap* map = alerts ? alerts->smp_map() : nullptr;
    if (!map)
        return false;
    for (const auto& [name, alert] : *map) {
        if (!alert || !IsActive(*alert))
            continue;
        const GodNode* rules = alert->find_child("rules");
        // An empty list, or one holding only null entries, does not count as having rules; the
        // search then goes on to the next alert.
        if (rules && rules->is_vec())
            for (const auto& entry : *rules->vec_list())
                if (entry)
                    return true;
    }
    return false;
}

AlertSnapshot TakeAlertSnapshot(GodNode& god, const std::string& resultPath, const std::string& installPath)
{
    AlertSnapshot s;
    s.installPath = installPath;
    s.logPath = std::filesystem::path(resultPath) / "Alerts" / "Alerts.log";
    const GodNode* alert = god.find_child("alert");
    const GodNode* alerts = alert ? alert->find_child("alerts") : nullptr;
    if (alerts && alerts->is_smp()) {
        auto copy = std::make_shared<GodTree>("superusers");
        copy->assign(*alerts);
        s.alerts = std::move(copy);
    }
    GodNode* admin = god.find_child("admin");
    if (admin && admin->is_smp()) {
        if (const GodNode* notify = admin->find_child("alerter_notify"); notify && notify->is_int())
            s.alerterNotify = notify->int_value();
        // ReadMailSettings may store a default sender in god, so it runs only when an active alert
        // has an Email action. The other branch only reads, and a missing or wrongly typed entry
        // leaves that field at its default.
        if (s.alerts && ActiveEmail(*s.alerts)) {
            s.mail = ActionTaker::ReadMailSettings(god);
        } else {
            if (const GodNode* sender = admin->find_child("smtp_sender"); sender && sender->is_str())
                s.mail.sender = sender->str_value();
            if (const GodNode* host = admin->find_child("smtp_host"); host && host->is_str())
                s.mail.host = host->str_value();
            if (const GodNode* port = admin->find_child("smtp_port"); port && port->is_int())
                s.mail.port = port->int_value();
        }
    }
    return s;
}
