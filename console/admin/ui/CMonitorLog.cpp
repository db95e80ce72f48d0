/*
 * Fills the log monitor from the global configuration tree and, on a relevant change, rebuilds the
 * whole list instead of patching rows.
 */
#include "console/admin/ui/CMonitorLog.h"

#include "common/config/GodGlobals.h"

CMonitorLog::CMonitorLog(QWidget* parent)
    : MonitorFrame({"Logs", {{"Name", 300}, {"Type", 110}, {"Status", 55}}, 2, 'C', {"Signatures", "Filters", "LogFile_List", "Collect_List", "Tools"}, {"Signatures", "Filters", "LogFile_List", "Collect_List", "Tools"}, true, "Source",
                    {StatusTopic::Collect, StatusTopic::Tool, StatusTopic::ConfigTree}},
                   parent)
{
}

void CMonitorLog::RefreshStatusList()
{
    FillStatusRows(LogStatusRows(g_god));
}

void CMonitorLog::ApplyStatusChanges(const StatusKeys& keys)
{
    // Notices of other trees do not concern this monitor.
    if (keys.size() == 1 && keys.begin()->first == StatusTopic::ConfigTree) {
        // Only a lone ConfigTree notice is tested against the tree names; a set that also holds a
        // collect or tool topic always rebuilds.
        bool concerned = false;
        for (const char* tree : {"process"})
            concerned = concerned || keys.begin()->second.count(tree) > 0;
        if (!concerned)
            return;
    }
    RefreshStatusList();
}
