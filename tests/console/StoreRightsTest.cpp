// Every store that writes what an administrator configures checks the acting profile's level on
// the object it changes before it writes or deletes anything: one table over the stores, each
// change given by a profile with View ("viewers": refused, the configuration and its files byte
// for byte as they were, nothing recorded as done), by a profile with Modify on the list
// ("editors") and by "superusers" (both change it; a query stored before the profiles were made
// is changed by "superusers" alone, as each profile holds level 0 on it). The installation's rights are made as the
// console makes them: the entries by the administrators first, then each profile given passage
// (conf_GrantRequesterAccess) and its level on the lists.

#include "common/config/ConfAccess.h"
#include "common/config/ConfCascade.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfigHooks.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/alerts/AlertActions.h"
#include "console/alerts/AlertRules.h"
#include "console/alerts/UserFunctions.h"
#include "console/datamapping/MappingRules.h"
#include "console/frame/HistoryManager.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/SchedulerStore.h"
#include "console/logs/LogsConfig.h"
#include "console/queries/QueryStore.h"
#include "console/reports/ReportDefinition.h"
#include "console/results/SummaryDefinition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a change gave: done, or refused with the words shown (or returned) to the user.
struct Outcome {
    // Starts as false, so an Outcome left at its defaults counts as not done. The cases fill it by
    // position, Outcome{done, words}, and a done change has to leave the words empty.
    bool done = false;
    std::string words;
};

// Collects what the stores report through whichever callback reaches them: the general hook, the
// logs hook, or the history function of a context. Each entry pairs the action code with the name
// of the item.
struct History {
    std::vector<std::pair<int, std::string>> entries;
    // Counts just the five codes that stand for a finished change. Any other code, such as
    // HIST_DELETE_ATTEMPT, is passed over, so a refusal may be recorded as an attempt and still
    // give false here.
    bool AnyDone() const
    {
        for (const auto& [action, item] : entries)
            if (action == HIST_CREATE || action == HIST_MODIFY || action == HIST_DELETE || action == HIST_ENABLE ||
                action == HIST_DISABLE)
                return true;
        return false;
    }
};

// Each test runs on an installation of its own in a temporary folder, but the tree itself is the
// global g_god, shared by the whole process. SetUp therefore replaces the config set, the prompt
// and the hooks and keeps the previous ones, and TearDown has to put each of them back.
class StoreRights : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's in place, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/tess-store-rights-XXXXXX";
        m_folder = mkdtemp(pattern);
        m_configSet = std::make_unique<ConfigSet>(m_folder);
        m_previousSet = installConfigSet(m_configSet.get());
        m_previousPrompt = installPrompt(&m_prompt);
        ConfigHooks hooks;
        // Keeps the action and the item and drops the other two arguments. The lambda holds this,
        // so it must be uninstalled before the fixture is destroyed.
        hooks.addHistory = [this](int action, const std::string&, const std::string& item, const std::string&) {
            m_history.entries.emplace_back(action, item);
        };
        // Reads the user at the time of each call, so g_god.set_user is enough to change the
        // acting profile, and the hooks need not be installed again.
        hooks.currentProfile = [] { return g_god.user(); };
        m_previousHooks = setConfigHooks(hooks);
        m_previousLogsHook = logsconf::SetHistoryHook(
            [this](int action, const std::string&, const std::string& item) { m_history.entries.emplace_back(action, item); });
        // Puts the logs tree inside the temporary folder, where Files() sees a write to it and
        // TearDown removes it.
        logsconf::SetLogsTreeFile((m_folder / "tsr_logs.gcf").string());
        // Comes last because it already saves a task and writes the trees: the config set, prompt,
        // hooks and logs path must be the test's own by then. A fatal failure in it keeps the test
        // body from running.
        Install();
    }

    void TearDown() override
    {
        // Returns to the administrators and empties the global tree and its rights first, so
        // nothing of this installation stays behind for the next test.
        g_god.set_user("superusers");
        g_god.clear();
        g_god.rights().clear();
        logsconf::SetLogsTreeFile({});
        // The two hooks hold the fixture's address, and the config set and prompt are its members.
        // All four are swapped for the previous ones while the fixture still exists, since a later
        // call through them would otherwise reach destroyed objects.
        logsconf::SetHistoryHook(m_previousLogsHook);
        setConfigHooks(m_previousHooks);
        installPrompt(m_previousPrompt);
        installConfigSet(m_previousSet);
        // With an error code, remove_all reports a failed removal there and does not throw out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    // The administrators' entries, one in each list, then the two profiles.
    void Install()
    {
        // Called by SetUp and again before every change in the table test, so it must start from
        // an empty tree and empty rights. Without that, what one change left behind would be the
        // starting state of the next.
        g_god.clear();
        g_god.rights().clear();
        // Level 2 is Modify, 1 is View and 0 is none. The administrators get theirs, and become
        // the acting user, before the first entry is made.
        g_god.set_right("superusers", 2);
        g_god.set_user("superusers");
        // Walks from the root one key at a time, making the nodes that are missing, and returns
        // the last. With {"alert", "actions", "mailact"} it ends on the mailact node below alert
        // and actions.
        const auto entry = [](std::initializer_list<const char*> path) -> GodNode& {
            GodNode* n = &g_god;
            for (const char* key : path)
                n = &n->get(key);
            return *n;
        };
        entry({"alert", "actions", "mailact"}).get("type").put(int32_t(AT_EMAIL));
        entry({"alert", "functions", "fn1"}).get("comment").put(std::string("mine"));
        entry({"alert", "alerts", "alert1"}).get("status").put(std::string("On"));
        entry({"process", "Report_List", "rep1"}).get("comment").put(std::string("weekly"));
        entry({"process", "Summary_List", "sum1"}).get("comment").put(std::string("daily"));
        entry({"process", "Rule_List", "rule1"}).get("status").put(int32_t(1));
        entry({"process", "Job_List", "job1"}).get("Comment").put(std::string("nightly"));
        // Makes the empty Scheduler node. Its task is not written by hand but saved below through
        // the scheduler's own store.
        entry({"process", "Scheduler"});
        entry({"requester", "q1"}).get("source").put(std::string("[ANY] "));
        entry({"Logs", "Signatures", "sig1"}).get("FilterList").put(std::string("(NoType)->fw;"));
        entry({"environment", "Equip_List", "eq1"}).get("IPAddr").put(std::string("10.0.0.1"));
        entry({"process", "Collect_List", "live1"}).get("Equipment").put(std::string("eq1"));
        {
            // The log formats are a vector, not children under their names: the name is a value
            // inside each element, so the format is added with push_back_user and then given its
            // Name.
            GodNode& filters = entry({"Logs", "Filters"});
            filters.make_vec();
            GodNode& format = filters.push_back_user();
            format.get("Name").put(std::string("(NoType)->fw"));
        }
        SchedulerTask task;
        task.name = "task1";
        task.item = "job1";
        // Saved while "superusers" still acts. ASSERT leaves only Install when it fails: a caller
        // in the middle of a loop goes on, with the failure recorded.
        ASSERT_TRUE(SaveSchedulerTask(task, -1));
        // The profiles, made after the entries: passage everywhere, View or Modify on the lists.
        for (const char* profile : {"viewers", "editors"}) {
            // Passage is given before the levels, in the order the console uses. The levels then
            // apply to the lists named below and not to whole trees.
            conf_GrantRequesterAccess(profile);
            const int level = std::string(profile) == "editors" ? 2 : 1;
            // "requester" is not among these pairs, so neither profile is given a level on the
            // stored query q1; the cases marked onlyAdministrators depend on that. A case for a
            // store with another list needs its pair here, or "editors" would have no level on it.
            for (auto [tree, list] : std::initializer_list<std::pair<const char*, const char*>>{
                     {"alert", "actions"}, {"alert", "functions"}, {"alert", "alerts"}, {"process", "Report_List"},
                     {"process", "Summary_List"}, {"process", "Rule_List"}, {"process", "Job_List"},
                     {"process", "Collect_List"}, {"Logs", "Signatures"}, {"Logs", "Filters"},
                     {"environment", "Equip_List"}})
                g_god[tree][list].set_right(profile, level);
            // The scheduler's level is set on the node "task" below Scheduler, one step deeper
            // than the lists above, so it does not fit the table of pairs.
            g_god["process"]["Scheduler"]["task"].set_right(profile, level);
        }
        // Puts the trees on disk, so that Files() has contents to compare with before a change is
        // tried.
        ASSERT_TRUE(conf_WriteAllTrees());
    }

    // The configuration as text with its rights, and the files of the configuration folder.
    std::string Configuration() const
    {
        // Writes the whole tree to a string, so one comparison covers every list, including those
        // a change had no business touching.
        std::ostringstream out;
        g_god.write(out);
        return out.str();
    }

public:
    // What the prompt showed last, for the stores that show their refusal themselves.
    std::string Shown() const { return m_prompt.asked.empty() ? std::string() : m_prompt.asked.back().text; }
    // Maps each file name to its contents. Comparing two such maps shows a changed file as well as
    // one that was added or removed.
    std::map<std::string, std::string> Files() const;

    // The members from here on are public because the cases reach them through a StoreRights
    // reference: the body of a TEST_F is a derived class, and protected members of its base are
    // not open to it through a base reference.
    fs::path m_folder;
    std::unique_ptr<ConfigSet> m_configSet;
    ConfigSet* m_previousSet = nullptr;
    // Stands in for the user's dialogs and keeps each request in asked, from which Shown() takes
    // the text of the last one.
    ScriptedPrompt m_prompt;
    Prompt* m_previousPrompt = nullptr;
    ConfigHooks m_previousHooks;
    logsconf::HistoryHook m_previousLogsHook;
    History m_history;
};

std::map<std::string, std::string> StoreRights::Files() const
{
    std::map<std::string, std::string> files;
    // Reads only the folder's own entries and does not go down into subfolders. The files are
    // opened as binary so that the comparison is byte for byte.
    for (const auto& e : fs::directory_iterator(m_folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[e.path().filename().string()] = text.str();
    }
    return files;
}

// Builds the full sentence expected from most stores. For "viewers" and the job "job1" it gives:
// Your profile "viewers" does not allow changes to the job "job1". The comparison is exact, down
// to the quotes and the final stop.
std::string Refusal(const std::string& profile, const std::string& what)
{
    return "Your profile \"" + profile + "\" does not allow changes to " + what + ".";
}

// Drops the message of a change that was done, since a done change must come back without words.
// For any other outcome the message is kept, so a failure for a reason other than the rights shows
// up as the wrong words.
Outcome FromFunctionResult(const FunctionChangeResult& r)
{
    return {r.outcome == FunctionChange::Done, r.outcome == FunctionChange::Done ? std::string() : r.message};
}

// One row of the table. Rows are filled by position and the two flags may be left out: a row
// ending in "{}, true" sets everyProfileMay, and one ending in "false, true" sets
// onlyAdministrators.
struct StoreCase {
    const char* what;
    // The change, made as the acting profile (g_god's user); `t` is the test for its files.
    std::function<Outcome(StoreRights& t, const std::string& profile)> change;
    // The viewer's refusal: its words (with the profile's name to put in), or empty when the
    // store shows nothing of its own (the refusal is then only its outcome).
    std::function<std::string(const std::string& profile)> words;
    bool everyProfileMay = false;  // a new query of the profile's own
    bool onlyAdministrators = false;  // a query stored before the profiles were made
};

}  // namespace

// Runs each row once per profile on a fresh installation: take the tree and files as they are,
// make the change as that profile, go back to "superusers", then compare. A new store is covered
// by adding a row and, if it needs one, an entry and a level in Install.
TEST_F(StoreRights, AViewerIsRefusedByEveryStoreAndAnEditorOrAnAdministratorChanges)
{
    // Both paths lie in the temporary folder, so what the stores write to them is part of what
    // Files() compares. The job file is shared by the alert rules and the data mapping rules.
    const fs::path alertFile = m_folder / "tsr_alert.gcf";
    const fs::path jobFile = m_folder / "tsr_job.gcf";
    // This helper and the three after it build a new context for each call. Its history function
    // refers to the History passed in, which belongs to the fixture and so outlives the context.
    const auto actions = [](auto& h) {
        AlertActionContext c;
        c.root = &g_god;
        c.history = [&h](int action, const std::string& item) { h.entries.emplace_back(action, item); };
        return c;
    };
    const auto functions = [&](auto& h) {
        UserFunctionContext c;
        c.root = &g_god;
        c.file = alertFile;
        c.history = [&h](int action, const std::string& item) { h.entries.emplace_back(action, item); };
        return c;
    };
    const auto rules = [&](auto& h) {
        AlertRuleContext c;
        c.root = &g_god;
        c.alertFile = alertFile;
        c.jobFile = jobFile;
        c.history = [&h](int action, const std::string& item) { h.entries.emplace_back(action, item); };
        return c;
    };
    const auto mapping = [&](auto& h) {
        MappingRuleContext c;
        c.root = &g_god;
        c.treeFile = jobFile;
        c.history = [&h](int action, const std::string& item) { h.entries.emplace_back(action, item); };
        return c;
    };
    // Looks the list up at the moment of the change. Install clears and rebuilds the tree before
    // each run, so a reference taken once, outside the cases, would point at a node that is gone.
    // Both nodes must exist, as the pointers are not tested.
    const auto list = [](const char* tree, const char* name) -> GodNode& { return *g_god.find_child(tree)->find_child(name); };
    const std::vector<StoreCase> cases = {
        {"action save",
         [&](StoreRights& t, const std::string&) {
             ActionForm form;
             form.name = "act2";
             // The second argument is empty, so the expected refusal can take the name "act2" only
             // from the form.
             return FromFunctionResult(SaveAlertAction(actions(t.m_history), "", form));
         },
         [](const std::string& p) { return Refusal(p, "the action \"act2\""); }},
        {"action delete",
         [&](StoreRights& t, const std::string&) { return FromFunctionResult(DeleteAlertAction(actions(t.m_history), "mailact")); },
         [](const std::string& p) { return Refusal(p, "the action \"mailact\""); }},
        {"actions delete all",
         [&](StoreRights& t, const std::string&) {
             // The third argument is left out here, so the entries really are deleted; the next
             // test passes true there to run the check alone.
             return FromFunctionResult(DeleteAllAlertActions(actions(t.m_history), nullptr));
         },
         [](const std::string& p) { return Refusal(p, "the actions"); }},
        {"function save",
         [&](StoreRights& t, const std::string&) {
             return FromFunctionResult(SaveUserFunction(functions(t.m_history), "", "fn2", "", FunctionFormula()));
         },
         [](const std::string& p) { return Refusal(p, "the function \"fn2\""); }},
        {"functions delete all",
         [&](StoreRights& t, const std::string&) {
             return FromFunctionResult(DeleteAllUserFunctions(functions(t.m_history), nullptr));
         },
         [](const std::string& p) { return Refusal(p, "the functions"); }},
        {"alert on/off",
         [&](StoreRights& t, const std::string&) { return FromFunctionResult(ToggleAlertStatus(rules(t.m_history), "alert1")); },
         [](const std::string& p) { return Refusal(p, "the alert \"alert1\""); }},
        {"alerts delete all",
         [&](StoreRights& t, const std::string&) { return FromFunctionResult(DeleteAllAlerts(rules(t.m_history), nullptr)); },
         [](const std::string& p) { return Refusal(p, "the alerts"); }},
        {"report save",
         [&](StoreRights&, const std::string& profile) {
             ReportDefinitionModel model;
             model.name = "rep2";
             model.items.push_back(std::make_unique<GodNode>());
             bool modify = false;
             // The report and summary stores are handed the list and the profile as arguments,
             // where the other stores go by g_god's acting user.
             const auto outcome = model.Save(list("process", "Report_List"), std::time(nullptr),
                                             [] { return true; }, modify, profile);
             // Only Denied is turned into refusal words. Any other failure leaves them empty, so a
             // viewer stopped for another reason fails the comparison of the words.
             return Outcome{outcome == ReportDefinitionModel::Outcome::Ok,
                            outcome == ReportDefinitionModel::Outcome::Denied
                                ? ReportChangeRefusal(g_god, profile, "rep2")
                                : std::string()};
         },
         [](const std::string& p) { return Refusal(p, "the report \"rep2\""); }},
        {"report delete",
         [&](StoreRights&, const std::string& profile) {
             // Returns the refusal itself, and an empty string means the report was deleted. The
             // two summary functions below follow the same convention.
             const std::string refusal = DeleteReportDefinition(list("process", "Report_List"), "rep1", profile);
             return Outcome{refusal.empty(), refusal};
         },
         [](const std::string& p) { return Refusal(p, "the report \"rep1\""); }},
        {"summary save",
         [&](StoreRights&, const std::string& profile) {
             SummaryDefinitionPage page;
             const std::string refusal = page.Save(list("process", "Summary_List"), "sum1", {}, profile);
             return Outcome{refusal.empty(), refusal};
         },
         [](const std::string& p) { return Refusal(p, "the summary \"sum1\""); }},
        {"summary delete",
         [&](StoreRights&, const std::string& profile) {
             const std::string refusal = DeleteSummaryDefinition(list("process", "Summary_List"), "sum1", profile);
             return Outcome{refusal.empty(), refusal};
         },
         [](const std::string& p) { return Refusal(p, "the summary \"sum1\""); }},
        {"data mapping rule save",
         [&](StoreRights& t, const std::string&) {
             MappingRuleDefinition rule;
             rule.name = "rule2";
             rule.conditions.push_back({"=", "a", "", {"b"}});
             std::string loaded;
             const MappingSaveResult r = SaveMappingRule(mapping(t.m_history), rule, false, loaded);
             return Outcome{r.saved, r.message};
         },
         [](const std::string& p) { return Refusal(p, "the data mapping rule \"rule2\""); }},
        {"data mapping rule delete",
         [&](StoreRights& t, const std::string&) {
             const RuleDeletion r = DeleteMappingRule(mapping(t.m_history), "rule1");
             // The deletion gives a code without words, so the text is asked for separately. This
             // must happen inside the change, while the refused profile is still the acting user,
             // because the text names it.
             return Outcome{r == RuleDeletion::Deleted,
                            r == RuleDeletion::Refused ? MappingRuleRefusalText(mapping(t.m_history), "rule1")
                                                       : std::string()};
         },
         [](const std::string& p) { return Refusal(p, "the data mapping rule \"rule1\""); }},
        {"data mapping rule status",
         [&](StoreRights& t, const std::string&) {
             const StatusWrite r = ClickRuleStatus(mapping(t.m_history), "rule1", false);
             // The store returns no words here. The text "refused" is never compared, as this row
             // has no expected words; it matters only that a written status leaves the words
             // empty.
             return Outcome{r == StatusWrite::Written, r == StatusWrite::Refused ? "refused" : ""};
         },
         {}},
        {"job create",
         [&](StoreRights&, const std::string&) {
             JobEngine engine;
             std::string refusal;
             // The job and scheduler functions return success as a bool and put the refusal in the
             // string passed by address.
             const bool created = engine.CreateJob("job2", "", true, true, &refusal);
             return Outcome{created, refusal};
         },
         [](const std::string& p) { return Refusal(p, "the job \"job2\""); }},
        {"job delete",
         [&](StoreRights&, const std::string&) {
             JobEngine engine;
             std::string refusal;
             const bool removed = engine.RemoveJob("job1", true, &refusal);
             return Outcome{removed, refusal};
         },
         [](const std::string& p) { return Refusal(p, "the job \"job1\""); }},
        {"task save",
         [&](StoreRights&, const std::string&) {
             SchedulerTask task;
             task.name = "task2";
             task.item = "job1";
             std::string refusal;
             // A refused save names the scheduler's tasks as a whole, while the refused deletion
             // in the next row names the one task.
             const bool saved = SaveSchedulerTask(task, -1, &refusal);
             return Outcome{saved, refusal};
         },
         [](const std::string& p) { return Refusal(p, "the tasks of the scheduler"); }},
        {"task delete",
         [&](StoreRights&, const std::string&) {
             std::string refusal;
             const bool deleted = DeleteSchedulerTask("task1", &refusal);
             return Outcome{deleted, refusal};
         },
         [](const std::string& p) { return Refusal(p, "the task \"task1\""); }},
        {"log format save",
         [&](StoreRights& t, const std::string&) {
             FilterModel model;
             std::strcpy(model.Name, "(NoType)->fw2");
             const bool saved = saveFilter(&model);
             // This store shows its refusal in the prompt and returns just false, so the words are
             // read from there, and only after a failure. The text has a form of its own, without
             // the profile's name.
             return Outcome{saved, saved ? std::string() : t.Shown()};
         },
         [](const std::string&) { return std::string("(NoType)->fw2 Access denied"); }},
        {"log format delete",
         [&](StoreRights&, const std::string&) {
             // The result is judged by the number of formats: Install makes one, so a deletion
             // takes the size from 1 to 0 and a refusal leaves it at 1.
             const size_t before = g_god["Logs"]["Filters"].size();
             deleteFilter("(NoType)->fw");
             return Outcome{g_god["Logs"]["Filters"].size() < before, {}};
         },
         {}},
        {"signature write",
         [&](StoreRights& t, const std::string&) {
             const bool written = logsconf::WriteSignatureValue("sig1", "FilterList", "(NoType)->fw2;");
             return Outcome{written, written ? std::string() : t.Shown()};
         },
         [](const std::string& p) { return Refusal(p, "the signature \"sig1\""); }},
        {"signature delete",
         [&](StoreRights& t, const std::string&) {
             const bool deleted = logsconf::DeleteSignature("sig1");
             return Outcome{deleted, deleted ? std::string() : t.Shown()};
         },
         [](const std::string& p) { return Refusal(p, "the signature \"sig1\""); }},
        {"equipment write",
         [&](StoreRights& t, const std::string&) {
             const bool written =
                 conf_WritePrivateProfileString("eq1", "Comment", "rack 4", "Equip_List", g_god.get("environment"));
             return Outcome{written, written ? std::string() : t.Shown()};
         },
         [](const std::string& p) { return Refusal(p, "the equipment \"eq1\""); }},
        {"equipment delete",
         [&](StoreRights& t, const std::string&) {
             const bool deleted = conf_DeleteListItem("eq1", "Equip_List", g_god.get("environment"));
             return Outcome{deleted, deleted ? std::string() : t.Shown()};
         },
         [](const std::string& p) { return Refusal(p, "the equipment \"eq1\""); }},
        {"collect write",
         [&](StoreRights& t, const std::string&) {
             const bool written =
                 conf_WritePrivateProfileString("live1", "SaveOriginal", "false", "Collect_List", g_god.get("process"));
             return Outcome{written, written ? std::string() : t.Shown()};
         },
         [](const std::string& p) { return Refusal(p, "the collect \"live1\""); }},
        {"query save",
         [&](StoreRights&, const std::string&) {
             QueryDefinition query;
             query.source = "[ANY] ";
             query.statements.push_back(QueryStatement{});
             // A new query belongs to the profile that saves it, so even "viewers" must succeed,
             // and the row needs no refusal words.
             const QuerySaveResult r = SaveQuery(g_god.get("requester"), "q2", "", query);
             return Outcome{r.saved, r.message};
         },
         {}, true},
        {"query delete",
         [&](StoreRights&, const std::string&) {
             const bool removed = RemoveQuery(g_god.get("requester"), "q1") == QueryRemoval::Removed;
             // As with the data mapping rule, the refusal text is fetched before the change
             // returns, while the profile still acts.
             return Outcome{removed, removed ? std::string() : QueryChangeRefusal(g_god.get("requester"), "q1")};
         },
         [](const std::string& p) { return Refusal(p, "the query \"q1\""); }, false, true},
        {"query save over the stored one",
         [&](StoreRights&, const std::string&) {
             QueryDefinition query;
             query.source = "[ANY] ";
             query.statements.push_back(QueryStatement{});
             const QuerySaveResult r = SaveQuery(g_god.get("requester"), "q1", "q1", query);
             return Outcome{r.saved, r.message};
         },
         [](const std::string& p) { return Refusal(p, "the query \"q1\""); }, false, true},
    };

    for (const StoreCase& c : cases) {
        for (const std::string profile : {"viewers", "editors", "superusers"}) {
            SCOPED_TRACE(std::string(c.what) + " as " + profile);
            Install();
            // Cleared after Install and not before, so that anything its own saves showed or
            // recorded is not counted against the change.
            m_prompt.asked.clear();
            m_history.entries.clear();
            const std::string configuration = Configuration();
            const auto files = Files();
            g_god.set_user(profile);
            const Outcome outcome = c.change(*this, profile);
            // The profile acts for the change alone; the comparisons run as "superusers" again.
            g_god.set_user("superusers");
            // In an ordinary row only "viewers" is refused. With everyProfileMay nobody is, and
            // with onlyAdministrators both "viewers" and "editors" are. For "query delete", for
            // example, only the third run may succeed.
            const bool refused = c.onlyAdministrators ? profile != "superusers"
                                                      : profile == "viewers" && !c.everyProfileMay;
            if (refused) {
                EXPECT_FALSE(outcome.done);
                // An empty std::function tests as false, and calling it would throw, so rows
                // without expected words skip the comparison.
                if (c.words) {
                    EXPECT_EQ(outcome.words, c.words(profile));
                }
                // Compared inside EXPECT_TRUE, so a failure prints the short message and not two
                // complete trees.
                EXPECT_TRUE(Configuration() == configuration) << "the configuration changed";
                EXPECT_TRUE(Files() == files) << "a file of the configuration changed";
                EXPECT_FALSE(m_history.AnyDone()) << "a refused change was recorded as done";
                // Goes through every text shown during the refused change, not just the last one,
                // and allows no '#' in any of them.
                for (const PromptRequest& shown : m_prompt.asked)
                    EXPECT_EQ(shown.text.find('#'), std::string::npos) << shown.text;
            } else {
                EXPECT_TRUE(outcome.done) << outcome.words;
                EXPECT_TRUE(outcome.words.empty()) << outcome.words;
                // Guards against a store that reports success without doing anything. It also
                // means each row must ask for a real difference: writing a value equal to the one
                // from Install would fail here.
                EXPECT_FALSE(Configuration() == configuration) << "nothing changed";
            }
        }
    }
}

// Delete All is refused before its question to a profile that may not change the list, in the
// words of the list, and recorded once as the attempt of "(all)"; the check alone changes
// nothing.
TEST_F(StoreRights, DeleteAllIsRefusedBeforeItsQuestionNamingTheList)
{
    g_god.set_user("viewers");
    AlertActionContext context;
    context.root = &g_god;
    context.history = [this](int action, const std::string& item) { m_history.entries.emplace_back(action, item); };
    // Taken while "viewers" acts and compared at the end as "superusers", so the written text must
    // not depend on who is acting.
    const std::string before = Configuration();
    const FunctionChangeResult check = DeleteAllAlertActions(context, nullptr, true);
    EXPECT_EQ(check.outcome, FunctionChange::Denied);
    EXPECT_EQ(check.message, "Your profile \"viewers\" does not allow changes to the actions.");
    // Fatal on purpose of the next line: entries[0] may be read only if there is exactly one
    // entry.
    ASSERT_EQ(m_history.entries.size(), 1u);
    EXPECT_EQ(m_history.entries[0], std::make_pair(int(HIST_DELETE_ATTEMPT), std::string("(all)")));
    g_god.set_user("editors");
    // Drops the viewer's attempt, so the empty history expected below speaks for the editor's
    // check alone.
    m_history.entries.clear();
    EXPECT_EQ(DeleteAllAlertActions(context, nullptr, true).outcome, FunctionChange::Done);
    EXPECT_TRUE(m_history.entries.empty());
    g_god.set_user("superusers");
    EXPECT_EQ(Configuration(), before);
}

// A click that leaves an alert's status as it is writes the alert file again for a profile that
// may change the alert, and nothing at all for one that may only view it.
TEST_F(StoreRights, AnUnchangedAlertStatusWritesNothingForAViewer)
{
    const fs::path alertFile = m_folder / "tsr_alert.gcf";
    AlertRuleContext context;
    context.root = &g_god;
    context.alertFile = alertFile;
    context.jobFile = m_folder / "tsr_job.gcf";
    for (const char* profile : {"viewers", "superusers"}) {
        SCOPED_TRACE(profile);
        // Removes any copy left by Install or by the previous round; otherwise the file would
        // exist whether or not the call wrote it. Removing a file that is not there is no error.
        fs::remove(alertFile);
        g_god.set_user(profile);
        // Starts as true, so the false expected below can only have been set by the call.
        bool changed = true;
        // Install stores the status "On", and true asks for On again, so there is nothing to
        // change. The viewer therefore gets Done and not a refusal, and only the file tells the
        // two profiles apart.
        EXPECT_EQ(SetAlertStatus(context, "alert1", true, &changed).outcome, FunctionChange::Done);
        g_god.set_user("superusers");
        EXPECT_FALSE(changed);
        EXPECT_EQ(fs::exists(alertFile), std::string(profile) == "superusers");
    }
}
