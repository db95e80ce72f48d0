#include "console/frame/CommandRoutes.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using S = RouteStep;

constexpr const char* kResultViews = "CQueryView|CLogView|CFilterGroup";
constexpr const char* kSelectViews = "CQueryView|CLogView";

// Each row: command, view kind (null: no kind test), pre-step, operation.
// The comment names the view operation that `op` stands for.
const CommandRoute kRoutes[] = {
    // CAlertRule: OnClearAll, OnEdit, OnDelete, status toggle (OnDeleteAction), OnSave
    {32865, "CAlertRule", S::Forward, 32865},
    {32868, "CAlertRule", S::Forward, 32868},
    {32866, "CAlertRule", S::Forward, 32866},
    {32867, "CAlertRule", S::Forward, 32867},
    {32790, "CAlertRule", S::Forward, 32790},
    {32869, "CAlertRule", S::Forward, 32869},
    // CAlertFunction: OnClearAll (33854, 33857), OnEdit, OnDelete, OnSave
    {33854, "CAlertFunction", S::Forward, 33854},
    {33857, "CAlertFunction", S::Forward, 33857},
    {33855, "CAlertFunction", S::Forward, 33855},
    {33856, "CAlertFunction", S::Forward, 33856},
    {33858, "CAlertFunction", S::Forward, 33858},
    // CAlertAction: OnClearAll (33849, 33852), OnEdit, OnDelete, OnSave
    {33849, "CAlertAction", S::Forward, 33849},
    {33852, "CAlertAction", S::Forward, 33852},
    {33850, "CAlertAction", S::Forward, 33850},
    {33851, "CAlertAction", S::Forward, 33851},
    {33853, "CAlertAction", S::Forward, 33853},
    // CAlert: OnClearLog, OnExportLog
    {33889, "CAlert", S::Forward, 33889},
    {33888, "CAlert", S::Forward, 33888},
    // CCollectorView: collector dialog "Collector New" then repaint; EditCollector(name);
    // DeleteCollector(name) then repaint; RunCollector, StopCollector, OpenCollectorControl (name)
    {10226, "CCollectorView", S::Forward, 10226},
    {10227, nullptr, S::SelectedName, 10227},
    {10228, nullptr, S::ConfirmCollectorDelete, 10228},
    {10422, nullptr, S::SelectedName, 10422},
    {10423, nullptr, S::SelectedName, 10423},
    {10412, nullptr, S::SelectedName, 10412},
    // CCollectorGateway: gateway dialog "Gateway New" then FillGatewayList(current row);
    // "Gateway Edit" (name) then FillGatewayList(selected row) on a non-zero result;
    // DeleteGateway(name) then FillGatewayList(selected row)
    {10231, "CCollectorGateway", S::Forward, 10231},
    {10232, nullptr, S::GatewayEdit, 10232},
    {10233, nullptr, S::ConfirmGatewayDelete, 10233},
    // CEquipListView, by its tab: new dialog + refresh (10236, 10286), OnEquipmentAction /
    // OnEquipmentTypeAction 0 (10237, 10287), 1 (10238, 10288), OnEquipmentAction 2 (10239, tab 0)
    {10236, "CEquipListView", S::Forward, 10236},
    {10286, "CEquipListView", S::Forward, 10286},
    {10237, "CEquipListView", S::Forward, 10237},
    {10287, "CEquipListView", S::Forward, 10287},
    {10238, "CEquipListView", S::Forward, 10238},
    {10288, "CEquipListView", S::Forward, 10288},
    {10239, "CEquipListView", S::Forward, 10239},
    // CLogView: OnFilterCommand(32796 new, 32798 edit, 32797 delete, 32951 apply, 32960 info)
    {10271, "CLogView", S::Forward, 32796},
    {10272, "CLogView", S::Forward, 32798},
    {10273, "CLogView", S::Forward, 32797},
    {10403, "CLogView", S::Forward, 32951},
    {10414, "CLogView", S::Forward, 32960},
    // CLogView: OnOpenLogFile(0), then on success with a selected sample line the question
    // "Do you want to clear the selected line ?" and ClearFields(true) on Yes
    {10201, nullptr, S::Forward, 10201},
    {10301, nullptr, S::Forward, 10201},
    // CLogView: OnApply
    {10426, nullptr, S::Forward, 10426},
    // CLogView: OnFindInFile when its tab is 1 or 4
    {10313, "CLogView", S::Forward, 10313},
    // CLogView: FindNextInFile / FindPreviousInFile, only when the focus is on its log list
    {10314, "CLogView", S::Forward, 10314},
    {10211, "CLogView", S::Forward, 10314},
    {10315, "CLogView", S::Forward, 10315},
    {10210, "CLogView", S::Forward, 10315},
    // CQueryView: tab 1 + UpdateTabs + ClearQuery (32870); ClearQuery after the question (32850);
    // OnSaveQuery, OnRunQuery, LoadQuery, OnDeleteQuery, OnApplySelectedQuery
    {32870, "CQueryView", S::Forward, 32870},
    {32850, "CQueryView", S::AskClearAll, 32850},
    {32852, "CQueryView", S::Forward, 32852},
    {32853, "CQueryView", S::Forward, 32853},
    {32858, "CQueryView", S::Forward, 32858},
    {32859, "CQueryView", S::Forward, 32859},
    {32861, "CQueryView", S::Forward, 32861},
    // Result tabs of CQueryView, CLogView, CFilterGroup: OnSaveMatchedLines, OnCloseResultTab,
    // OnFind, FindPrevious, FindNext, OnCopyToClipboard, OnSelectResult
    {32851, kResultViews, S::Forward, 32851},
    {32854, kResultViews, S::Forward, 32854},
    {32855, kResultViews, S::Forward, 32855},
    {32856, kResultViews, S::Forward, 32856},
    {32857, kResultViews, S::Forward, 32857},
    {32936, kResultViews, S::Forward, 32936},
    {32940, kSelectViews, S::Forward, 32940},
    // CFilterGroup: OnSignatureCommand(32931 new, 32930 edit, 32929 delete, 32928 apply)
    {10276, "CFilterGroup", S::Forward, 32931},
    {10277, "CFilterGroup", S::Forward, 32930},
    {10278, "CFilterGroup", S::Forward, 32929},
    {10279, "CFilterGroup", S::Forward, 32928},
    // CLogFiles: ShowLogNewDialog + RefreshList; OpenReferenceLog 0 edit, 1 delete, 2 open
    {10246, "CLogFiles", S::Forward, 10246},
    {10247, "CLogFiles", S::Forward, 10247},
    {10248, "CLogFiles", S::Forward, 10248},
    {10406, "CLogFiles", S::Forward, 10406},
    // CLogCollect: OnCollectCommand(op)
    {10241, "CLogCollect", S::Forward, 10241},
    {10242, "CLogCollect", S::Forward, 10242},
    {10243, "CLogCollect", S::Forward, 10243},
    {10244, "CLogCollect", S::Forward, 10244},
    {10234, "CLogCollect", S::Forward, 10234},
    {10296, "CLogCollect", S::Forward, 10296},
    {10297, "CLogCollect", S::Forward, 10297},
    {10298, "CLogCollect", S::Forward, 10244},
    {10500, "CLogCollect", S::Forward, 10234},
    // CJobLog: OnNewJob, OnEditJob, OnDeleteJob, OnRunJob, OnStopJob, OnPauseJob, OnSaveJob;
    // "Reset" asks first and then runs OnNewJob; "Resume a job" does nothing
    {10266, "CJobLog", S::Forward, 10266},
    {10267, "CJobLog", S::Forward, 10267},
    {10268, "CJobLog", S::Forward, 10268},
    {10269, "CJobLog", S::Forward, 10269},
    {10380, "CJobLog", S::Forward, 10380},
    {10381, "CJobLog", S::Forward, 10381},
    {10385, "CJobLog", S::Forward, 10385},
    {10384, "CJobLog", S::AskClearAll, 10266},
    {10382, nullptr, S::Nothing, 0},
    // SchedulerView: OnNewTask; OnEditTask, OnDeleteTask need a selected row
    {32781, "SchedulerView", S::Forward, 32781},
    {33836, "SchedulerView", S::SelectedRow, 33836},
    {32782, "SchedulerView", S::SelectedRow, 32782},
    // CRules: OnNewRule (10161), OnResetRule (10165), OnEditRule, OnDeleteRule, OnSaveStatus, OnSaveDefinition
    {10161, "CRules", S::Forward, 10161},
    {10165, "CRules", S::Forward, 10165},
    {10162, "CRules", S::Forward, 10162},
    {10163, "CRules", S::Forward, 10163},
    {10164, "CRules", S::Forward, 10164},
    {10166, "CRules", S::Forward, 10166},
    // CSummary: OnClearAll (10420, 120), OnShowResult, OnDeleteSummary, OnSummaryInfo,
    // OnSaveDefinition, OnSaveResultAs, OnSaveSortOrder, CloseResultTab(-1), OnFind(1, 0, 2 for
    // 109, 110, 111), OnPreviousTuple, OnNextTuple, OnCopyToClipboard
    {10420, "CSummary", S::Forward, 120},
    {120, "CSummary", S::Forward, 120},
    {10157, "CSummary", S::Forward, 10157},
    {10158, "CSummary", S::Forward, 10158},
    {10159, "CSummary", S::Forward, 10159},
    {121, "CSummary", S::Forward, 121},
    {112, "CSummary", S::Forward, 112},
    {117, "CSummary", S::Forward, 117},
    {113, "CSummary", S::Forward, 113},
    {109, "CSummary", S::Forward, 109},
    {110, "CSummary", S::Forward, 110},
    {111, "CSummary", S::Forward, 111},
    {114, "CSummary", S::Forward, 114},
    {115, "CSummary", S::Forward, 115},
    {116, "CSummary", S::Forward, 116},
    // CGraphLV (no kind test): OnGraphCommand(32875 new, 32876 edit, 32877 delete, 32955 open)
    {10371, nullptr, S::Forward, 32875},
    {10372, nullptr, S::Forward, 32876},
    {10373, nullptr, S::Forward, 32877},
    {10405, nullptr, S::Forward, 32955},
    // CViewChart chart list (no kind test): OnChartListCommand(32871, 32872, 32873, 33890);
    // "Profile" opens the default profile dialog (a frame-level command of the charts module)
    {10341, nullptr, S::Forward, 32871},
    {10359, nullptr, S::Forward, 32871},
    {10342, nullptr, S::Forward, 32872},
    {10343, nullptr, S::Forward, 32873},
    {10360, nullptr, S::Forward, 32873},
    {10404, nullptr, S::Forward, 33890},
    {10344, nullptr, S::FrameHook, 10344},
    // CViewChart chart window: OnChartMenu, OnSplitMenu, OnGraphMenu, OnArrowMenu; play/stop
    // (32890 when running, else 32889); stop; bookmarks of the graph named in the graph box;
    // ShowParameters, AddSplit, LayoutSplits of the current chart (the view runs each by its
    // command id), save, SaveChartAs
    {10415, "CViewChart", S::Forward, 10415},
    {10417, "CViewChart", S::Forward, 10417},
    {10416, "CViewChart", S::Forward, 10416},
    {10413, "CViewChart", S::Forward, 10413},
    {10418, "CViewChart", S::Forward, 10418},
    {33846, "CViewChart", S::Forward, 33846},
    {10419, "CViewChart", S::GraphBoxText, 10419},
    {10361, "CViewChart", S::Forward, 10361},
    {10354, "CViewChart", S::Forward, 10354},
    {10356, "CViewChart", S::Forward, 10356},
    {10357, "CViewChart", S::Forward, 10357},
    {10358, "CViewChart", S::Forward, 10358},
    // CServices: DoCommand(op)
    {10177, "CServices", S::Forward, 10177},
    {10178, "CServices", S::Forward, 10178},
    {10179, "CServices", S::Forward, 10179},
    // CWinconsoleView (no kind test): OnNew, OnEdit, OnDelete
    {32815, nullptr, S::Forward, 32815},
    {32816, nullptr, S::Forward, 32816},
    {32817, nullptr, S::Forward, 32817},
    // CSysConfigView (no kind test): EditOption when its tab 0 is selected
    {32843, nullptr, S::Forward, 32843},
    // CMainToolsView: the list page (New, Edit, Delete, Run) and the editor pages (Reset, Save,
    // Run) take them and show their own questions and messages.
    {30046, "CMainToolsView", S::Forward, 30046},
    {30047, "CMainToolsView", S::Forward, 30047},
    {30048, "CMainToolsView", S::Forward, 30048},
    {30049, "CMainToolsView", S::Forward, 30049},
    {30037, "CMainToolsView", S::Forward, 30037},
    {30038, "CMainToolsView", S::Forward, 30038},
    {30039, "CMainToolsView", S::Forward, 30039},
    // Does nothing.
    {32874, nullptr, S::Nothing, 0},
};

void WarnNoSelection()
{
    promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
}

bool AskYesNo(const std::string& caption, const std::string& text)
{
    return promptQuestion(caption, text, PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) == PROMPT_YES;
}

} // namespace

const CommandRoute* FindCommandRoute(int command)
{
    for (const auto& r : kRoutes)
        if (r.command == command)
            return &r;
    return nullptr;
}

size_t CommandRouteCount()
{
    return std::size(kRoutes);
}

const CommandRoute& CommandRouteAt(size_t index)
{
    return kRoutes[index];
}

bool ViewMatchesKinds(const RoutedView& view, const char* kinds)
{
    if (!kinds)
        return true;
    std::string_view list(kinds);
    while (!list.empty()) {
        size_t bar = list.find('|');
        std::string_view one = list.substr(0, bar);
        if (view.IsKindOf(one))
            return true;
        if (bar == std::string_view::npos)
            break;
        list.remove_prefix(bar + 1);
    }
    return false;
}

bool ExecuteCommandRoute(const CommandRoute& route, RoutedView* view, const RouteEnvironment& env)
{
    switch (route.step) {
    case S::Nothing:
        return true;
    case S::FrameHook:
        if (env.frameHook)
            env.frameHook(route.command);
        return true;
    default:
        break;
    }
    if (!view || !ViewMatchesKinds(*view, route.viewKinds))
        return true;  // the command's view is not shown: nothing happens
    // Rights before anything the command asks, shows or sends.
    if (env.refuse && env.refuse(route.command, view->CommandObject(route.command)))
        return true;

    switch (route.step) {
    case S::Forward:
        view->OnRoutedCommand(route.op, {});
        break;
    case S::GraphBoxText:
        view->OnRoutedCommand(route.op, env.graphBoxText ? env.graphBoxText() : std::string());
        break;
    case S::AskClearAll:
        if (AskYesNo("Tessaron", "Are you sure you want to clear all ?"))
            view->OnRoutedCommand(route.op, {});
        break;
    case S::SelectedRow:
        if (view->SelectedRow() < 0)
            WarnNoSelection();
        else
            view->OnRoutedCommand(route.op, {});
        break;
    case S::SelectedName:
    case S::ConfirmCollectorDelete:
    case S::ConfirmGatewayDelete:
    case S::GatewayEdit: {
        std::string name = view->SelectedName();
        if (name.size() > 127)
            name.resize(127);  // the name is read into a 128-byte buffer
        if (name.empty()) {
            WarnNoSelection();
            break;
        }
        // Rights before the question: a refused delete is never confirmed first (the refusal is
        // shown and recorded there).
        GodNode* environment = g_god.find_child("environment");
        if (route.step == S::ConfirmCollectorDelete && environment &&
            conf_RefuseDeleteListItem(name.c_str(), "Collector_List", *environment))
            break;
        if (route.step == S::ConfirmGatewayDelete && environment &&
            conf_RefuseDeleteListItem(name.c_str(), "Gateway_List", *environment))
            break;
        if (route.step == S::ConfirmCollectorDelete) {
            int answer = promptQuestion("Confirm Collector Delete",
                                        "Are you sure you want to delete the collector \"" + name + "\" ?",
                                        PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question);
            if (answer == PROMPT_NO)
                break;
        } else if (route.step == S::ConfirmGatewayDelete) {
            if (!AskYesNo("Confirm Gateway Delete", "Are you sure you want to delete the gateway \"" + name + "\" ?"))
                break;
        } else if (route.step == S::GatewayEdit) {
            // A gateway the profile may view opens read-only (its dialog says why), as equipment,
            // types and collectors do; only one it may not see is refused here.
            int level = env.gatewayLevel ? env.gatewayLevel(name) : 0;
            if (level != 1 && level != 2) {
                if (env.addHistory)
                    env.addHistory(3, "Gateway_List", name);
                promptMessage("", conf_RefusalText(confCurrentProfile(), conf_EntryText("Gateway_List", name)),
                              PromptIcon::None);
                break;
            }
        }
        view->OnRoutedCommand(route.op, name);
        break;
    }
    default:
        break;
    }
    return true;
}
