/*
 * Lists the alert rules from the global configuration and builds the whole list again when a
 * notice may concern them.
 */
#include "console/admin/ui/CMonitorAlert.h"

#include "common/config/GodGlobals.h"

CMonitorAlert::CMonitorAlert(QWidget* parent)
    : MonitorFrame({"Alerts", {{"Name", 300}, {"Type", 110}, {"Status", 50}}, 2, 'D', {"rules", "actions", "functions", "Alerts"}, {"rules", "actions", "functions", "Alerts"}, true, nullptr,
                    {StatusTopic::ConfigTree}},
                   parent)
{
}

void CMonitorAlert::RefreshStatusList()
{
    FillStatusRows(AlertStatusRows(g_god));
}

// A batch holding only configuration changes is dropped if "alert" is not among its trees. A batch
// with several topics refreshes without that check.
void CMonitorAlert::ApplyStatusChanges(const StatusKeys& keys)
{
    // Notices of other trees do not concern this monitor.
    if (keys.size() == 1 && keys.begin()->first == StatusTopic::ConfigTree) {
        bool concerned = false;
        for (const char* tree : {"alert"})
            concerned = concerned || keys.begin()->second.count(tree) > 0;
        if (!concerned)
            return;
    }
    RefreshStatusList();
}
