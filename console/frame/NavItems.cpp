/*
 * Holds the navigation tree as one constant table and hands out the whole table, one row by slot,
 * or the view classes dropped when another item is shown. A row's position is its slot, so lookup
 * is plain indexing, and rows name their parents by the same number. Nothing here changes at run
 * time, so returned spans and pointers stay valid for the whole run.
 */
#include "console/frame/NavItems.h"

#include <array>

namespace {

// The " " entries hold a place in the list; an empty string there would end it, as two NULs in a
// row do. The second NUL at the end is the literal's own terminator.
constexpr const char* kNetTexts = "Assets\0 \0 \0Font\0Background \0Lock\0Print\0Link \0";
constexpr const char* kNewEditDelete = "New\0Edit\0Delete\0";

// Each row must stand at the index equal to its slot, since NavItemAt does not compare the slot
// field. Parents come before their children, as slot 6 before slot 31, so a tree built in this
// order finds the parent already there. Texts repeat ("Logs" is slots 3 and 26), so only the slot
// tells items apart.
constexpr NavItem kItems[kNavItemCount] = {
    {0, -1, "Tessaron", 0, "CIntroView", false, 128, nullptr, "main.htm"},
    {1, -1, "System", 1, "CSysView", false, 128, nullptr, "system.htm"},
    {2, -1, "Environment", 18, "CNetView", true, 18201, kNetTexts, "environment.htm"},
    {3, -1, "Logs", 4, "CLogIntroView", false, 128, nullptr, "logs.htm"},
    {4, -1, "Process", 14, "CProcessView", false, 128, nullptr, "process.htm"},
    {5, -1, "Alerts", 17, "CAlert", true, 485, "Clear\0Export\0", "alerts.htm"},
    {6, -1, "DashBoard", 28, "CDashBoard", false, 128, nullptr, "dashboard.htm"},
    {7, -1, "View", 23, "CViewview", false, 128, nullptr, "viewintro.htm"},
    {8, -1, "Monitor", 15, "CNetMonitor", true, 18201, kNetTexts, "monitor.htm"},
    {9, 1, "Admin", 2, "CWinconsoleView", false, 242, kNewEditDelete, "system.htm"},
    {10, 1, "Config", 21, "CSysConfigView", true, 128, nullptr, "system.htm"},
    {11, 2, "Equipments", 10, "CEquipListView", true, 128, nullptr, "environment.htm"},
    {12, 2, "Gateways", 19, "CCollectorGateway", false, 10230, kNewEditDelete, "environment.htm"},
    {13, 2, "Collectors", 9, "CCollectorView", false, 10225,
     "New\0Edit\0Delete\0Run\0Stop\0Control\0Refresh\0", "collectors.htm"},
    {14, 2, "Assignment", 20, "CCollcetorAssignment", false, 128, nullptr, "environment.htm"},
    {15, 3, "Filters", 5, "CLogView", true, 128, nullptr, "filters.htm"},
    {16, 3, "Signatures", 26, "CFilterGroup", true, 128, nullptr, "logs.htm"},
    {17, 3, "Files", 11, "CLogFiles", false, 10245, "New\0Edit\0Delete\0Open\0", "logs.htm"},
    {18, 3, "Collect", 12, "CLogCollect", true, 128, nullptr, "collectors.htm"},
    {19, 3, "Tools", 35, "CMainToolsView", true, 128, nullptr, "tools.htm"},
    {20, 4, "Jobs", 16, "CJobLog", true, 128, nullptr, "process.htm"},
    {21, 4, "Requester", 8, "CQueryView", true, 128, nullptr, "queries.htm"},
    {22, 4, "Scheduler", 3, "SchedulerView", false, 161, kNewEditDelete, "process.htm"},
    {23, 7, "Graph", 24, "CGraphLV", true, 128, nullptr, "viewintro.htm"},
    {24, 7, "Chart", 25, "CViewChart", true, 128, nullptr, "viewintro.htm"},
    {25, 8, "Environment", 18, "CMonitorEnvironment", true, 128, nullptr, "monitor.htm"},
    {26, 8, "Logs", 4, "CMonitorLog", true, 128, nullptr, "monitor.htm"},
    {27, 8, "Process", 14, "CMonitorProcess", true, 128, nullptr, "monitor.htm"},
    {28, 8, "Alerts", 17, "CMonitorAlert", true, 128, nullptr, "monitor.htm"},
    {29, 8, "Dashboard", 28, "CMonitorDashboard", true, 128, nullptr, "monitor.htm"},
    {30, 8, "View", 23, "CMonitorView", true, 128, nullptr, "monitor.htm"},
    {31, 6, "Data Mapping", 31, "CRules", true, 128, nullptr, "datamapping.htm"},
    {32, 6, "Summary", 33, "CSummary", true, 128, nullptr, "dashboard.htm"},
    {33, 6, "Reports", 32, "CMainReportView", true, 128, nullptr, "reports.htm"},
    {34, 5, "Actions", 29, "CAlertAction", true, 128, nullptr, "alerts.htm"},
    {35, 5, "Rules", 34, "CAlertRule", true, 128, nullptr, "alerts.htm"},
    {36, 1, "Services", 21, "CServices", true, 128, nullptr, "system.htm"},
    {37, 5, "Functions", 29, "CAlertFunction", true, 128, nullptr, "alerts.htm"},
};

// The size is written out: removing a name without lowering 9 would leave an empty view at the
// end.
constexpr std::array<std::string_view, 9> kTransient = {
    "CPilotdeskGUIView", "CIntroView", "CLogIntroView", "CProcessView", "CAlert",
    "CViewview",         "CSysView",   "CNetView",      "CNetMonitor",
};

} // namespace

std::span<const NavItem> NavItems()
{
    return kItems;
}

const NavItem* NavItemAt(int slot)
{
    if (slot < 0 || slot >= kNavItemCount)
        return nullptr;
    return &kItems[slot];
}

std::span<const std::string_view> TransientViewClasses()
{
    return kTransient;
}
