/*
 * Lists the process rows computed from g_god and rebuilds them all when a change notice may
 * concern them.
 */
#include "console/admin/ui/CMonitorProcess.h"

#include "common/config/GodGlobals.h"

CMonitorProcess::CMonitorProcess(QWidget* parent)
    : MonitorFrame({"Process", {{"Name", 300}, {"Type", 110}, {"Status", 55}}, 2, 'B', {"requester", "Jobs", "Scheduler"}, {"requester", "Jobs", "Scheduler"}, true, "Reason",
                    {StatusTopic::Job, StatusTopic::Query, StatusTopic::ConfigTree}},
                   parent)
{
}

void CMonitorProcess::RefreshStatusList()
{
    FillStatusRows(ProcessStatusRows(g_god));
}

void CMonitorProcess::ApplyStatusChanges(const StatusKeys& keys)
{
    // Notices of other trees do not concern this monitor.
    if (keys.size() == 1 && keys.begin()->first == StatusTopic::ConfigTree) {
        // Either tree is enough: a lone ConfigTree notice naming `requester` without `process`
        // still rebuilds, while one naming just `graph` returns early.
        bool concerned = false;
        for (const char* tree : {"process", "requester"})
            concerned = concerned || keys.begin()->second.count(tree) > 0;
        if (!concerned)
            return;
    }
    RefreshStatusList();
}
