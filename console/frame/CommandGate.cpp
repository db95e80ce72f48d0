#include "console/frame/CommandGate.h"

#include "common/config/ConfRights.h"
#include "console/frame/CommandIds.h"
#include "console/frame/ConfigurationRights.h"
#include "console/frame/HistoryManager.h"

#include <iterator>

namespace {

using G = GateCheck;

constexpr const char* kEnv = "environment";
constexpr const char* kProcess = "process";
constexpr const char* kAlert = "alert";

// Shorthands for the rows: a command that changes nothing, and one that needs Modify.
constexpr CommandGate Free(int command)
{
    return {command, G::None, 0, nullptr, nullptr, nullptr, 0, nullptr};
}
constexpr CommandGate Needs(int command, G check, const char* tree, const char* list, const char* module,
                            int attempt, const char* doing = nullptr)
{
    return {command, check, 2, tree, list, module, attempt, doing};
}
// A command that starts a new entry of a list (its dialog or an empty form): refused before
// anything opens to a profile that may not add to the list.
constexpr CommandGate NewIn(int command, const char* tree, const char* list, const char* module)
{
    return {command, G::Before, 2, tree, list, module, HIST_CREATE_ATTEMPT, nullptr, true};
}
// A change decided by the list alone, whatever the entry: the stored queries, which every
// profile that may write in the tree "requester" may change.
constexpr CommandGate OnListOf(int command, const char* tree, const char* module, int attempt)
{
    return {command, G::Before, 2, tree, nullptr, module, attempt, nullptr, true};
}

// Every command the frame routes, the view menus that act on a selected entry, and the frame's
// own changes of the configuration. Grouped by view as the route table is.
const CommandGate kGates[] = {
    // Alert rules: new (clears the form), edit (loads it), delete, on/off, reset (a new alert's
    // form again), save.
    NewIn(32865, kAlert, "alerts", "rules"),
    Free(32866),
    Needs(32867, G::Handler, kAlert, "alerts", "rules", HIST_DELETE_ATTEMPT),
    Needs(32790, G::Handler, kAlert, "alerts", "rules", HIST_MODIFY_ATTEMPT),
    NewIn(32868, kAlert, "alerts", "rules"),
    Needs(32869, G::Handler, kAlert, "alerts", "rules", HIST_MODIFY_ATTEMPT),
    // Alert functions: clear (two buttons: a new function's form), edit, delete, save.
    NewIn(33854, kAlert, "functions", "functions"),
    NewIn(33857, kAlert, "functions", "functions"),
    Free(33855),
    Needs(33856, G::Handler, kAlert, "functions", "functions", HIST_DELETE_ATTEMPT),
    Needs(33858, G::Handler, kAlert, "functions", "functions", HIST_MODIFY_ATTEMPT),
    // Alert actions: clear (two buttons: a new action's form), edit, delete, save.
    NewIn(33849, kAlert, "actions", "actions"),
    NewIn(33852, kAlert, "actions", "actions"),
    Free(33850),
    Needs(33851, G::Handler, kAlert, "actions", "actions", HIST_DELETE_ATTEMPT),
    Needs(33853, G::Handler, kAlert, "actions", "actions", HIST_MODIFY_ATTEMPT),
    // Raised alerts: clear the list shown, export it to a file of the user's choice.
    Free(33889),
    Free(33888),
    // Collectors: new (refused before its dialog), edit (refused before its dialog), delete
    // (before its question); run, stop and the control dialog change what the collector does.
    NewIn(10226, kEnv, "Collector_List", "Collector_List"),
    Needs(10227, G::Handler, kEnv, "Collector_List", "Collector_List", HIST_MODIFY_ATTEMPT),
    Needs(10228, G::Handler, kEnv, "Collector_List", "Collector_List", HIST_DELETE_ATTEMPT),
    Needs(10422, G::Before, kEnv, "Collector_List", "Collector_List", HIST_RUN_ATTEMPT, "running"),
    Needs(10423, G::Before, kEnv, "Collector_List", "Collector_List", HIST_STOP_ATTEMPT, "stopping"),
    Needs(10412, G::Before, kEnv, "Collector_List", "Collector_List", HIST_CONTROL_ATTEMPT, "controlling"),
    // ... and the same from the list's menu.
    NewIn(32827, kEnv, "Collector_List", "Collector_List"),
    Needs(32828, G::Handler, kEnv, "Collector_List", "Collector_List", HIST_MODIFY_ATTEMPT),
    Needs(32829, G::Handler, kEnv, "Collector_List", "Collector_List", HIST_DELETE_ATTEMPT),
    Needs(33891, G::Before, kEnv, "Collector_List", "Collector_List", HIST_RUN_ATTEMPT, "running"),
    Needs(33892, G::Before, kEnv, "Collector_List", "Collector_List", HIST_STOP_ATTEMPT, "stopping"),
    Needs(32927, G::Before, kEnv, "Collector_List", "Collector_List", HIST_CONTROL_ATTEMPT, "controlling"),
    // A new configuration sent to a collector.
    Needs(gate::kUploadCollectorConfig, G::Before, kEnv, "Collector_List", "Collector_List",
          HIST_CONTROL_ATTEMPT, "uploading the configuration of"),
    // Gateways: new (refused before its dialog), edit and delete (refused by their routes
    // before the dialog or the question).
    NewIn(10231, kEnv, "Gateway_List", "Gateway_List"),
    Needs(10232, G::Handler, kEnv, "Gateway_List", "Gateway_List", HIST_MODIFY_ATTEMPT),
    Needs(10233, G::Handler, kEnv, "Gateway_List", "Gateway_List", HIST_DELETE_ATTEMPT),
    // Equipment and equipment types: new (refused before its dialog), edit (the dialog opens
    // read-only; its OK checks the entry), delete (refused before its question); the
    // reachability test changes nothing.
    NewIn(10236, kEnv, "Equip_List", "Equip_List"),
    NewIn(10286, kEnv, "Admin_List", "Admin_List"),
    Needs(10237, G::Handler, kEnv, "Equip_List", "Equip_List", HIST_MODIFY_ATTEMPT),
    Needs(10287, G::Handler, kEnv, "Admin_List", "Admin_List", HIST_MODIFY_ATTEMPT),
    Needs(10238, G::Handler, kEnv, "Equip_List", "Equip_List", HIST_DELETE_ATTEMPT),
    Needs(10288, G::Handler, kEnv, "Admin_List", "Admin_List", HIST_DELETE_ATTEMPT),
    Free(10239),
    // Log formats: new (refused before the form is cleared), edit (the Define page read-only;
    // its save checks the format), delete (refused before its question); apply and information
    // change nothing.
    NewIn(10271, "Logs", "Filters", "Filters"),
    Needs(10272, G::Handler, "Logs", "Filters", "Filters", HIST_MODIFY_ATTEMPT),
    Needs(10273, G::Handler, "Logs", "Filters", "Filters", HIST_DELETE_ATTEMPT),
    Free(10403),
    Free(10414),
    // Opening a log, applying a format, finding in the log.
    Free(10201),
    Free(10301),
    Free(10426),
    Free(10313),
    Free(10314),
    Free(10211),
    Free(10315),
    Free(10210),
    // Queries: new, clear, save, run, load, delete, apply.
    // Every profile that may write in the tree of the queries may change any of them; the
    // query store checks the same before it writes or deletes.
    NewIn(32870, "requester", nullptr, "requester"),
    NewIn(32850, "requester", nullptr, "requester"),
    OnListOf(32852, "requester", "requester", HIST_MODIFY_ATTEMPT),
    Free(32853),
    Free(32858),
    OnListOf(32859, "requester", "requester", HIST_DELETE_ATTEMPT),
    Free(32861),
    // Result tabs: save the matched lines to a file of the user's choice, close, find, copy,
    // select.
    Free(32851),
    Free(32854),
    Free(32855),
    Free(32856),
    Free(32857),
    Free(32936),
    Free(32940),
    // Signatures: new (refused before its dialog), edit (the dialog read-only; its OK checks the
    // signature), delete (refused before its question); apply changes nothing.
    NewIn(10276, "Logs", "Signatures", "Signatures"),
    Needs(10277, G::Handler, "Logs", "Signatures", "Signatures", HIST_MODIFY_ATTEMPT),
    Needs(10278, G::Handler, "Logs", "Signatures", "Signatures", HIST_DELETE_ATTEMPT),
    Free(10279),
    // Reference logs: new (refused before its dialog), edit (its dialog read-only), delete
    // (refused before its question), each checked again by the reference log list before it
    // writes; open changes nothing (a collector's file it would download into LogFiles is a new
    // reference log: the view checks it as New before it asks).
    Needs(10246, G::Handler, kProcess, "LogFile_List", "LogFile_List", HIST_CREATE_ATTEMPT),
    Needs(10247, G::Handler, kProcess, "LogFile_List", "LogFile_List", HIST_MODIFY_ATTEMPT),
    Needs(10248, G::Handler, kProcess, "LogFile_List", "LogFile_List", HIST_DELETE_ATTEMPT),
    Free(10406),
    // Live collects: new and edit (the dialog's OK checks the entry), delete, run and stop from
    // the list and from a collect tab; saving the lines shown and closing the tab change
    // nothing (closing a running collect's tab stops it: checked as the stop).
    NewIn(10241, kProcess, "Collect_List", "Collect_List"),
    Needs(10242, G::Handler, kProcess, "Collect_List", "Collect_List", HIST_MODIFY_ATTEMPT),
    Needs(10243, G::Before, kProcess, "Collect_List", "Collect_List", HIST_DELETE_ATTEMPT),
    Needs(10244, G::Before, kProcess, "Collect_List", "Collect_List", HIST_RUN_ATTEMPT, "running"),
    Needs(10234, G::Before, kProcess, "Collect_List", "Collect_List", HIST_STOP_ATTEMPT, "stopping"),
    Free(10296),
    Free(10297),
    Needs(10298, G::Before, kProcess, "Collect_List", "Collect_List", HIST_RUN_ATTEMPT, "running"),
    Needs(10500, G::Before, kProcess, "Collect_List", "Collect_List", HIST_STOP_ATTEMPT, "stopping"),
    // Jobs: new (refused before the form is shown) and edit (the form read-only) fill the form;
    // delete, run, stop, pause and save are checked by the job view against the job it acts
    // on; reset (a new job's form again, after its question) is checked as new; resume does
    // nothing.
    NewIn(10266, kProcess, "Job_List", "Jobs"),
    Free(10267),
    Needs(10268, G::Handler, kProcess, "Job_List", "Jobs", HIST_DELETE_ATTEMPT),
    Needs(10269, G::Handler, kProcess, "Job_List", "Jobs", HIST_RUN_ATTEMPT, "running"),
    Needs(10380, G::Handler, kProcess, "Job_List", "Jobs", HIST_STOP_ATTEMPT, "stopping"),
    Needs(10381, G::Handler, kProcess, "Job_List", "Jobs", HIST_PAUSE_ATTEMPT, "pausing"),
    Needs(10385, G::Handler, kProcess, "Job_List", "Jobs", HIST_MODIFY_ATTEMPT),
    NewIn(10384, kProcess, "Job_List", "Jobs"),
    Free(10382),
    // Scheduler: new, edit and delete of a task (also its on/off, in the task dialog).
    Needs(32781, G::Handler, kProcess, "Scheduler", "Scheduler", HIST_CREATE_ATTEMPT),
    Needs(33836, G::Handler, kProcess, "Scheduler", "Scheduler", HIST_MODIFY_ATTEMPT),
    Needs(32782, G::Handler, kProcess, "Scheduler", "Scheduler", HIST_DELETE_ATTEMPT),
    // Data mapping rules: new (two buttons, refused before the form is shown) and edit (the form
    // read-only) fill the form; delete, status, save.
    NewIn(10161, kProcess, "Rule_List", "datamapping"),
    // Reset of the define page: checked by the view, whose attempt names the rule it shows.
    Needs(10165, G::Handler, kProcess, "Rule_List", "datamapping", HIST_MODIFY_ATTEMPT),
    Free(10162),
    Needs(10163, G::Handler, kProcess, "Rule_List", "datamapping", HIST_DELETE_ATTEMPT),
    Needs(10164, G::Handler, kProcess, "Rule_List", "datamapping", HIST_MODIFY_ATTEMPT),
    Needs(10166, G::Handler, kProcess, "Rule_List", "datamapping", HIST_MODIFY_ATTEMPT),
    // Summaries: new and clear (a new definition's form, refused before it is shown), show a
    // result, delete (a definition or a saved summary, before its question), information, save
    // the definition, save a result as a new saved summary of the list (refused before its name
    // is asked), keep a result's sort order (it rewrites the summary's result), close, find,
    // previous, next, copy.
    NewIn(10420, kProcess, "Summary_List", "summary"),
    NewIn(120, kProcess, "Summary_List", "summary"),
    Free(10157),
    Needs(10158, G::Handler, kProcess, "Summary_List", "summary", HIST_DELETE_ATTEMPT),
    Free(10159),
    Needs(121, G::Handler, kProcess, "Summary_List", "summary", HIST_MODIFY_ATTEMPT),
    NewIn(112, kProcess, "Summary_List", "summary"),
    Needs(117, G::Handler, kProcess, "Summary_List", "summary", HIST_MODIFY_ATTEMPT),
    Free(113),
    Free(109),
    Free(110),
    Free(111),
    Free(114),
    Free(115),
    Free(116),
    // Graphs: new, edit, delete; open changes nothing. The graph list checks the graph of the
    // row (a copy belongs to its chart): New and Delete are refused before their dialog or
    // question, Edit opens read-only.
    Needs(10371, G::Handler, "graph", "Graph_List", "Graph_List", HIST_CREATE_ATTEMPT),
    Needs(10372, G::Handler, "graph", "Graph_List", "Graph_List", HIST_MODIFY_ATTEMPT),
    Needs(10373, G::Handler, "graph", "Graph_List", "Graph_List", HIST_DELETE_ATTEMPT),
    Free(10405),
    // Charts: new (two buttons), edit, delete (two buttons), open, the default profile. The chart
    // window checks the chart it acts on (the list's row or the current chart): New and Delete
    // are refused before their dialog or question, Edit and the default profile open read-only.
    Needs(10341, G::Handler, "graph", "Chart_List", "Chart_List", HIST_CREATE_ATTEMPT),
    Needs(10359, G::Handler, "graph", "Chart_List", "Chart_List", HIST_CREATE_ATTEMPT),
    Needs(10342, G::Handler, "graph", "Chart_List", "Chart_List", HIST_MODIFY_ATTEMPT),
    Needs(10343, G::Handler, "graph", "Chart_List", "Chart_List", HIST_DELETE_ATTEMPT),
    Needs(10360, G::Handler, "graph", "Chart_List", "Chart_List", HIST_DELETE_ATTEMPT),
    Free(10404),
    Needs(10344, G::Handler, "graph", "Chart_List", "Chart_List", HIST_MODIFY_ATTEMPT),
    // Chart window: its menus (each command chosen is checked as it runs), play/stop of the
    // display and the tiling of the splits shown change nothing; a split added, the split
    // properties and the bookmarks change the current chart (the properties and the bookmarks
    // open read-only); save and save as write it. Checked by the window on the current chart.
    Free(10415),
    Free(10417),
    Free(10416),
    Free(10413),
    Free(10418),
    Free(33846),
    Needs(10419, G::Handler, "graph", "Chart_List", "Chart_List", HIST_MODIFY_ATTEMPT),
    Needs(10361, G::Handler, "graph", "Chart_List", "Chart_List", HIST_MODIFY_ATTEMPT),
    Needs(10354, G::Handler, "graph", "Chart_List", "Chart_List", HIST_MODIFY_ATTEMPT),
    Free(10356),
    Needs(10357, G::Handler, "graph", "Chart_List", "Chart_List", HIST_MODIFY_ATTEMPT),
    Needs(10358, G::Handler, "graph", "Chart_List", "Chart_List", HIST_CREATE_ATTEMPT),
    // Services (a catalogue of the tree admin, as the options): new (refused before its
    // dialog), edit (its dialog read-only), delete (refused before its question); the
    // catalogue checks again before it writes its file.
    Needs(10177, G::Handler, "admin", nullptr, "Configuration", HIST_CREATE_ATTEMPT),
    Needs(10178, G::Handler, "admin", nullptr, "Configuration", HIST_MODIFY_ATTEMPT),
    Needs(10179, G::Handler, "admin", nullptr, "Configuration", HIST_DELETE_ATTEMPT),
    // Users and profiles: new, edit, delete (the administration view checks the login).
    Needs(32815, G::Handler, nullptr, nullptr, "Configuration", HIST_CREATE_ATTEMPT),
    Needs(32816, G::Handler, nullptr, nullptr, "Configuration", HIST_MODIFY_ATTEMPT),
    Needs(32817, G::Handler, nullptr, nullptr, "Configuration", HIST_DELETE_ATTEMPT),
    // Options.
    Needs(32843, G::Handler, "admin", nullptr, "Configuration", HIST_MODIFY_ATTEMPT),
    // Tools: new (refused before its menu), edit (the editor read-only), delete (refused before
    // its question), run from the list; reset (clears the form), save, run from the editor. A
    // run writes the tool's output files and may add them to the reference logs: it is a change
    // of the tool, refused before anything is read or written; the tools check every save,
    // delete and run again themselves.
    Needs(30046, G::Handler, kProcess, "Tools", "Tools", HIST_CREATE_ATTEMPT),
    Needs(30047, G::Handler, kProcess, "Tools", "Tools", HIST_MODIFY_ATTEMPT),
    Needs(30048, G::Handler, kProcess, "Tools", "Tools", HIST_DELETE_ATTEMPT),
    Needs(30049, G::Handler, kProcess, "Tools", "Tools", HIST_RUN_ATTEMPT, "running"),
    Needs(30037, G::Handler, kProcess, "Tools", "Tools", HIST_MODIFY_ATTEMPT),
    Needs(30038, G::Handler, kProcess, "Tools", "Tools", HIST_MODIFY_ATTEMPT),
    Needs(30039, G::Handler, kProcess, "Tools", "Tools", HIST_RUN_ATTEMPT, "running"),
    Free(32874),
    // Reports (offered to the report view as they are): new and reset (a new report's form, refused
    // before it is shown); edit, open, close and print change nothing, nor does the archive, which
    // copies a result into a folder of the user's choice; delete (a definition or a result) and
    // save check the report before their question; generating one writes its result and is
    // checked by the definition page against the report it generates.
    NewIn(17220, kProcess, "Report_List", "reports"),
    Free(17221),
    Needs(17222, G::Handler, kProcess, "Report_List", "reports", HIST_DELETE_ATTEMPT),
    Free(17223),
    Free(17225),
    Free(17226),
    NewIn(17227, kProcess, "Report_List", "reports"),
    Needs(17228, G::Handler, kProcess, "Report_List", "reports", HIST_MODIFY_ATTEMPT),
    Needs(17230, G::Handler, kProcess, "Report_List", "reports", HIST_RUN_ATTEMPT, "generating"),
    Free(17439),
    Needs(20140, G::Handler, kProcess, "Report_List", "reports", HIST_RUN_ATTEMPT, "generating"),
    // The frame's own: save, restore, import/export of the configuration; reload and log off
    // change nothing by themselves (their save question is the save).
    Needs(cmd::ID_CONF_SAVE, G::Handler, nullptr, nullptr, "Configuration", HIST_MODIFY_ATTEMPT),
    Needs(cmd::ID_RESTORE_CONFIGURATION, G::Handler, nullptr, nullptr, "Configuration", HIST_MODIFY_ATTEMPT),
    Needs(cmd::ID_IMPORT_EXPORT, G::Handler, nullptr, nullptr, "Configuration", HIST_MODIFY_ATTEMPT),
    Free(cmd::ID_CONF_RELOAD),
    Free(cmd::ID_CONF_LOGOFF),
    // File > Archive > Configuration writes the whole configuration into a file of the archive
    // folder: only "superusers" may, and the archive refuses every other profile in these words
    // before it makes anything.
    Needs(cmd::ID_ARCHIVE_CONFIGURATION, G::Handler, nullptr, nullptr, "Configuration", HIST_MODIFY_ATTEMPT,
          "archiving"),
    // Clear of a monitor's history page empties the history's entries: only "superusers" may,
    // refused by the handler before its question.
    Needs(cmd::ID_CLEAR_HISTORY, G::Handler, nullptr, nullptr, "Configuration", HIST_MODIFY_ATTEMPT, "clearing"),
};

const GodNode* Child(const GodNode* node, const char* key)
{
    return node && key ? node->find_child(key) : nullptr;
}

// What a refusal of `g` says of `what` and records under `item`.
CommandRefusal MakeRefusal(const CommandGate& g, const std::string& profile, const std::string& what,
                           const std::string& item)
{
    CommandRefusal r;
    r.attempt = g.attempt;
    r.module = g.module ? g.module : "";
    r.item = item;
    r.text = g.doing ? "Your profile \"" + profile + "\" does not allow " + g.doing + " " + what + "."
                     : conf_RefusalText(profile, what);
    return r;
}

}  // namespace

const CommandGate* FindCommandGate(int command)
{
    for (const auto& g : kGates)
        if (g.command == command)
            return &g;
    return nullptr;
}

size_t CommandGateCount()
{
    return std::size(kGates);
}

const CommandGate& CommandGateAt(size_t index)
{
    return kGates[index];
}

std::optional<CommandRefusal> CommandRefusedFor(int command, const std::string& name, const GodNode& god,
                                                const std::string& profile, bool anyCheck)
{
    const CommandGate* g = FindCommandGate(command);
    if (!g || g->level <= 0 || (g->check != GateCheck::Before && !anyCheck))
        return std::nullopt;
    if (profile.empty() || profile == kConfSuperusers)
        return std::nullopt;

    bool refused = false;
    std::string what;
    std::string item = name;
    if (g->wholeList && g->tree) {
        // Whatever entry is selected: the list the new entry would join decides.
        const GodNode* tree = Child(&god, g->tree);
        const GodNode* list = g->list ? Child(tree, g->list) : tree;
        refused = !list || conf_ListChangeRefusedAt(*list, profile).has_value();
        what = conf_ListText(g->list ? g->list : g->tree);
        if (g->attempt == HIST_CREATE_ATTEMPT)
            item.clear();  // nothing is named yet
    } else if (!g->tree) {
        refused = !ProfileMayChangeConfiguration(god, profile);
        what = "the configuration";
        if (item.empty())
            item = "Configuration";
    } else {
        const GodNode* tree = Child(&god, g->tree);
        const GodNode* list = g->list ? Child(tree, g->list) : tree;
        if (name.empty() && g->list)
            return std::nullopt;  // no entry chosen: the handler says so and changes nothing
        const GodNode* entry = name.empty() ? nullptr : Child(list, name.c_str());
        if (entry) {
            refused = conf_ChangeRefusedAt(god, *entry, profile).has_value();
            what = conf_EntryText(g->list ? g->list : g->tree, name);
        } else {
            // A new entry, one no longer there, or a tree as a whole: the list or tree decides.
            refused = !list || conf_LevelOf(*list, profile) < g->level;
            what = name.empty() ? std::string("the ") + g->tree : conf_EntryText(g->list ? g->list : g->tree, name);
        }
    }
    if (!refused)
        return std::nullopt;
    return MakeRefusal(*g, profile, what, item);
}

std::optional<CommandRefusal> CommandRefusalOf(int command, const std::string& name, const std::string& profile)
{
    const CommandGate* g = FindCommandGate(command);
    if (!g || g->level <= 0)
        return std::nullopt;
    std::string what;
    if (!g->tree)
        what = "the configuration";
    else if (name.empty())
        what = std::string("the ") + (g->list ? g->list : g->tree);
    else
        what = conf_EntryText(g->list ? g->list : g->tree, name);
    return MakeRefusal(*g, profile, what, name.empty() && !g->tree ? std::string("Configuration") : name);
}
