/*
 * Ties seven view classes to the navigation registry by text key, each key spelled exactly as its
 * class; RegisterMonitorViews is the single entry point, and a further view takes its header and
 * one more registration line here.
 */
#include "console/admin/ui/MonitorViews.h"

#include "console/admin/ui/CDashBoard.h"
#include "console/admin/ui/CMonitorAlert.h"
#include "console/admin/ui/CMonitorDashboard.h"
#include "console/admin/ui/CMonitorEnvironment.h"
#include "console/admin/ui/CMonitorLog.h"
#include "console/admin/ui/CMonitorProcess.h"
#include "console/admin/ui/CMonitorView.h"
#include "console/frame/ui/NavViewRegistry.h"

void RegisterMonitorViews()
{
    RegisterNavView<CMonitorEnvironment>("CMonitorEnvironment");
    RegisterNavView<CMonitorLog>("CMonitorLog");
    RegisterNavView<CMonitorProcess>("CMonitorProcess");
    RegisterNavView<CMonitorAlert>("CMonitorAlert");
    RegisterNavView<CMonitorDashboard>("CMonitorDashboard");
    RegisterNavView<CMonitorView>("CMonitorView");
    RegisterNavView<CDashBoard>("CDashBoard");
}
