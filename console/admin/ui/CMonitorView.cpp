/*
 * Shows the view rows computed from g_god and rebuilds them all unless a configuration notice
 * names other trees only.
 */
#include "console/admin/ui/CMonitorView.h"

#include "common/config/GodGlobals.h"

CMonitorView::CMonitorView(QWidget* parent)
    : MonitorFrame({"View", {{"Name", 300}, {"Type", 110}, {"Status", 50}}, 2, 'C', {"Chart_List", "Graph_List"}, {"Graph_List", "Chart_List"}, false, nullptr,
                    {StatusTopic::ConfigTree}},
                   parent)
{
}

void CMonitorView::RefreshStatusList()
{
    FillStatusRows(ViewStatusRows(g_god));
}

void CMonitorView::ApplyStatusChanges(const StatusKeys& keys)
{
    // Notices of other trees do not concern this monitor.
    if (keys.size() == 1 && keys.begin()->first == StatusTopic::ConfigTree) {
        // With `graph` among the changed trees the list is rebuilt; an empty key set never gets
        // here and rebuilds too.
        bool concerned = false;
        for (const char* tree : {"graph"})
            concerned = concerned || keys.begin()->second.count(tree) > 0;
        if (!concerned)
            return;
    }
    RefreshStatusList();
}
