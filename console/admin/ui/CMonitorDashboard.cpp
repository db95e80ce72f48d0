/*
 * Lists the dashboard's rules from the global configuration and builds all rows again on a
 * refresh.
 */
#include "console/admin/ui/CMonitorDashboard.h"

#include "common/config/GodGlobals.h"

CMonitorDashboard::CMonitorDashboard(QWidget* parent)
    : MonitorFrame({"Dashboard", {{"Name", 300}, {"Type", 110}, {"Status", 50}}, 2, 'D', {"reports", "summary", "datamapping"}, {"datamapping", "summary", "reports"}, true, nullptr,
                    {StatusTopic::ConfigTree}},
                   parent)
{
}

void CMonitorDashboard::RefreshStatusList()
{
    FillStatusRows(DashboardStatusRows(g_god));
}

// Example: a batch with only configuration changes for "alert" is dropped, while one that includes
// "process" refreshes. If other topics came along, the trees are not checked.
void CMonitorDashboard::ApplyStatusChanges(const StatusKeys& keys)
{
    // Notices of other trees do not concern this monitor.
    if (keys.size() == 1 && keys.begin()->first == StatusTopic::ConfigTree) {
        bool concerned = false;
        for (const char* tree : {"process"})
            concerned = concerned || keys.begin()->second.count(tree) > 0;
        if (!concerned)
            return;
    }
    RefreshStatusList();
}
