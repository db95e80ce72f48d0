#include "console/frame/CommandGate.h"

#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/frame/CommandIds.h"
#include "console/frame/CommandRoutes.h"
#include "console/frame/HistoryManager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The rights an installation has after an administrator made a collector, a collect and a job,
// then ticked for "viewers" View on the title rows and for "envops" Modify on the equipment
// list's title and its "(all)" row (which gives every entry the level).
void Install(GodTree& god)
{
    const auto entry = [&](const char* tree, const char* list, const char* name) -> GodNode& {
        GodNode& node = god[tree][list][name];
        node["IPAddr"].set_str("127.0.0.1");
        return node;
    };
    entry("environment", "Collector_List", "lab");
    entry("environment", "Equip_List", "eqhost");
    entry("process", "Collect_List", "live1");
    entry("process", "Job_List", "job1");
    god["process"]["Report_List"].make_smp();
    for (const char* profile : {"viewers", "envops", "runner"})
        god.set_right(profile, 2);  // passage on the root, as every profile has it
    for (const char* tree : {"environment", "process"}) {
        god[tree].set_right("viewers", 1);
        god[tree].set_right("envops", 1);
    }
    for (const char* list : {"Collector_List", "Equip_List"})
        god["environment"][list].set_right("viewers", 1);
    for (const char* list : {"Collect_List", "Job_List", "Report_List"})
        god["process"][list].set_right("viewers", 1);
    god["environment"]["Equip_List"].set_right("envops", 2);
    god["environment"]["Equip_List"]["eqhost"].set_right("envops", 2);
    // A profile that may run one collect and nothing else.
    god["process"]["Collect_List"]["live1"].set_right("runner", 2);
    god["process"].set_right("runner", 1);
    god["process"]["Collect_List"].set_right("runner", 1);
}

std::string Words(const std::string& profile, const std::string& rest)
{
    return "Your profile \"" + profile + "\" does not allow " + rest + ".";
}

class SpyView : public RoutedView {
public:
    explicit SpyView(const char* kind, std::string selected) : m_kind(kind), m_selected(std::move(selected)) {}
    bool IsKindOf(std::string_view name) const override { return name == m_kind; }
    std::string SelectedName() const override { return m_selected; }
    bool OnRoutedCommand(int op, const std::string& arg) override
    {
        calls.push_back(std::to_string(op) + " " + arg);
        return true;
    }
    std::vector<std::string> calls;

private:
    std::string m_kind;
    std::string m_selected;
};

} // namespace

// A command reaches its handler only through the table: every command the frame routes, every
// command of the views' own menus that acts on an entry, and the frame's changes of the
// configuration declare what they need.
TEST(CommandGate, EveryCommandDeclaresItsLevel)
{
    std::vector<int> commands;
    for (size_t i = 0; i < CommandRouteCount(); ++i)
        commands.push_back(CommandRouteAt(i).command);
    // The collector list's menu, the report view's toolbars (offered to the view as they are),
    // the frame's own configuration commands and the upload of a collector's configuration.
    for (int id : {32827, 32828, 32829, 33891, 33892, 32927, 17220, 17221, 17222, 17223, 17225, 17226, 17227, 17228,
                   17230, 17439, 20140, cmd::ID_CONF_SAVE, cmd::ID_RESTORE_CONFIGURATION, cmd::ID_IMPORT_EXPORT,
                   gate::kUploadCollectorConfig})
        commands.push_back(id);
    for (int id : commands)
        EXPECT_NE(FindCommandGate(id), nullptr) << "command " << id << " declares no level";

    std::set<int> seen;
    std::set<std::string> modules;
    for (const auto& m : kHistoryModules)
        modules.insert(m.key);
    modules.insert("Configuration");
    const std::set<int> attempts = {HIST_CREATE_ATTEMPT, HIST_MODIFY_ATTEMPT, HIST_DELETE_ATTEMPT, HIST_RUN_ATTEMPT,
                                    HIST_STOP_ATTEMPT,   HIST_PAUSE_ATTEMPT,  HIST_CONTROL_ATTEMPT};
    for (size_t i = 0; i < CommandGateCount(); ++i) {
        const CommandGate& g = CommandGateAt(i);
        EXPECT_TRUE(seen.insert(g.command).second) << "command " << g.command << " is declared twice";
        if (g.check == GateCheck::None) {
            EXPECT_EQ(g.level, 0) << g.command;
            continue;
        }
        EXPECT_EQ(g.level, 2) << g.command;
        EXPECT_TRUE(attempts.count(g.attempt)) << "command " << g.command << " records no attempt";
        EXPECT_TRUE(g.module && modules.count(g.module)) << "command " << g.command << " has no history module";
    }
}

// What changes what runs is checked before its handler: run, stop and control of a collector,
// run, stop and delete of a collect, from the toolbar and from the menus.
TEST(CommandGate, RunTimeCommandsAreCheckedBeforeTheirHandlers)
{
    for (int id : {10422, 10423, 10412, 33891, 33892, 32927, gate::kUploadCollectorConfig, 10243, 10244, 10234,
                   10298, 10500}) {
        const CommandGate* g = FindCommandGate(id);
        ASSERT_NE(g, nullptr) << id;
        EXPECT_EQ(g->check, GateCheck::Before) << id;
    }
}

TEST(CommandGate, RefusalsNameTheProfileTheObjectAndTheAttempt)
{
    GodTree god("superusers");
    Install(god);
    struct Case {
        int command;
        const char* name;
        const char* profile;
        int attempt;
        const char* module;
        std::string text;  // empty: allowed
    } cases[] = {
        {10422, "lab", "viewers", HIST_RUN_ATTEMPT, "Collector_List", Words("viewers", "running the collector \"lab\"")},
        {33892, "lab", "viewers", HIST_STOP_ATTEMPT, "Collector_List", Words("viewers", "stopping the collector \"lab\"")},
        {10412, "lab", "envops", HIST_CONTROL_ATTEMPT, "Collector_List",
         Words("envops", "controlling the collector \"lab\"")},
        {gate::kUploadCollectorConfig, "lab", "viewers", HIST_CONTROL_ATTEMPT, "Collector_List",
         Words("viewers", "uploading the configuration of the collector \"lab\"")},
        {10244, "live1", "viewers", HIST_RUN_ATTEMPT, "Collect_List", Words("viewers", "running the collect \"live1\"")},
        {10500, "live1", "viewers", HIST_STOP_ATTEMPT, "Collect_List", Words("viewers", "stopping the collect \"live1\"")},
        {10243, "live1", "viewers", HIST_DELETE_ATTEMPT, "Collect_List",
         Words("viewers", "changes to the collect \"live1\"")},
        // A profile unknown to the tree holds nothing.
        {10423, "lab", "strangers", HIST_STOP_ATTEMPT, "Collector_List",
         Words("strangers", "stopping the collector \"lab\"")},
        // Modify on the entry is enough, whatever the list gives.
        {10244, "live1", "runner", 0, "", ""},
        {10234, "live1", "runner", 0, "", ""},
        {10422, "lab", "runner", HIST_RUN_ATTEMPT, "Collector_List", Words("runner", "running the collector \"lab\"")},
        // Running its collect does not give the right to send the collector a configuration.
        {gate::kUploadCollectorConfig, "lab", "runner", HIST_CONTROL_ATTEMPT, "Collector_List",
         Words("runner", "uploading the configuration of the collector \"lab\"")},
        // The administrators, and no login yet.
        {10422, "lab", "superusers", 0, "", ""},
        {10422, "lab", "", 0, "", ""},
        // No entry chosen: the handler says so.
        {10422, "", "viewers", 0, "", ""},
        // Commands that change nothing.
        {10297, "live1", "viewers", 0, "", ""},
        {10296, "live1", "viewers", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.name + " as " + c.profile);
        const auto refusal = CommandRefusedFor(c.command, c.name, god, c.profile);
        if (c.text.empty()) {
            EXPECT_FALSE(refusal.has_value()) << refusal->text;
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->text, c.text);
        EXPECT_EQ(refusal->attempt, c.attempt);
        EXPECT_EQ(refusal->module, c.module);
        EXPECT_EQ(refusal->item, c.name);
    }
}

// A row its handler checks is decided by the frame's check only when asked for every check, so
// that a refusal is recorded once.
TEST(CommandGate, HandlerRowsAreLeftToTheirHandlers)
{
    GodTree god("superusers");
    Install(god);
    EXPECT_FALSE(CommandRefusedFor(10227, "lab", god, "viewers").has_value());
    const auto refusal = CommandRefusedFor(10227, "lab", god, "viewers", true);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->text, Words("viewers", "changes to the collector \"lab\""));
    EXPECT_EQ(refusal->attempt, HIST_MODIFY_ATTEMPT);
    // Modify on the title and "(all)" of the equipment list: its entries may be changed.
    EXPECT_FALSE(CommandRefusedFor(10237, "eqhost", god, "envops", true).has_value());
    const auto report = CommandRefusedFor(17230, "rep1", god, "viewers", true);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->text, Words("viewers", "generating the report \"rep1\""));
    EXPECT_EQ(report->attempt, HIST_RUN_ATTEMPT);
}

// The frame's route: a refused command reaches neither its question nor its view, and the
// check is given the object the view names.
TEST(CommandGate, ARefusedRouteAsksNothingAndForwardsNothing)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    struct Case {
        int command;
        const char* kind;
    } cases[] = {{10422, "CCollectorView"}, {10423, "CCollectorView"}, {10412, "CCollectorView"},
                 {10243, "CLogCollect"},    {10244, "CLogCollect"},    {10500, "CLogCollect"},
                 {10384, "CJobLog"}};
    for (const Case& c : cases) {
        SpyView view(c.kind, "lab");
        std::vector<std::string> checked;
        RouteEnvironment env;
        env.refuse = [&](int id, const std::string& object) {
            checked.push_back(std::to_string(id) + " " + object);
            return true;
        };
        prompt.asked.clear();
        ExecuteCommandRoute(*FindCommandRoute(c.command), &view, env);
        EXPECT_TRUE(view.calls.empty()) << c.command;
        EXPECT_TRUE(prompt.asked.empty()) << c.command;
        ASSERT_EQ(checked.size(), 1u) << c.command;
        EXPECT_EQ(checked[0], std::to_string(c.command) + " lab");
    }
    // Allowed: the route goes on as before.
    SpyView view("CCollectorView", "lab");
    RouteEnvironment env;
    env.refuse = [](int, const std::string&) { return false; };
    ExecuteCommandRoute(*FindCommandRoute(10422), &view, env);
    EXPECT_EQ(view.calls, std::vector<std::string>{"10422 lab"});
}

// The tools and the reference logs are kept in the tree process, where a profile's Modify on
// their list reaches them; a tool's run, from the list and from the editor, is a change of the
// tool and is declared as a run. The archive of the configuration is refused in the table's words
// to every profile but "superusers", whatever its levels.
TEST(CommandGate, ToolsReferenceLogsAndTheArchiveAreDeclaredWhereTheyAreKept)
{
    GodTree god("superusers");
    god["process"]["Tools"]["Split tool"]["t1"]["Type"].set_int(0);
    god["process"]["LogFile_List"].make_smp();
    for (const char* profile : {"viewers", "ops"}) {
        god.set_right(profile, 2);
        god["process"].set_right(profile, 1);
    }
    for (const char* list : {"Tools", "LogFile_List"}) {
        god["process"][list].set_right("viewers", 1);
        god["process"][list].set_right("ops", 2);
    }
    struct Case {
        int command;
        const char* name;
        const char* profile;
        int attempt;
        const char* module;
        std::string text;  // empty: allowed
    } cases[] = {
        {30049, "t1", "viewers", HIST_RUN_ATTEMPT, "Tools", Words("viewers", "running the tool \"t1\"")},
        {30039, "t1", "viewers", HIST_RUN_ATTEMPT, "Tools", Words("viewers", "running the tool \"t1\"")},
        {30048, "t1", "viewers", HIST_DELETE_ATTEMPT, "Tools", Words("viewers", "changes to the tool \"t1\"")},
        {30038, "t1", "viewers", HIST_MODIFY_ATTEMPT, "Tools", Words("viewers", "changes to the tool \"t1\"")},
        {10248, "partop_000", "viewers", HIST_DELETE_ATTEMPT, "LogFile_List",
         Words("viewers", "changes to the reference log \"partop_000\"")},
        {30049, "t1", "ops", 0, "", ""},
        {30039, "t1", "ops", 0, "", ""},
        {30048, "t1", "ops", 0, "", ""},
        {10247, "partop_000", "ops", 0, "", ""},
        {10248, "partop_000", "ops", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.name + " as " + c.profile);
        const CommandGate* g = FindCommandGate(c.command);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->check, GateCheck::Handler);
        const auto refusal = CommandRefusedFor(c.command, c.name, god, c.profile, true);
        if (c.text.empty()) {
            EXPECT_FALSE(refusal.has_value()) << refusal->text;
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->text, c.text);
        EXPECT_EQ(refusal->attempt, c.attempt);
        EXPECT_EQ(refusal->module, c.module);
    }

    const CommandGate* archive = FindCommandGate(cmd::ID_ARCHIVE_CONFIGURATION);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->check, GateCheck::Handler);
    const auto refusal = CommandRefusalOf(cmd::ID_ARCHIVE_CONFIGURATION, "", "envops");
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->text, Words("envops", "archiving the configuration"));
    EXPECT_EQ(refusal->attempt, HIST_MODIFY_ATTEMPT);
    EXPECT_EQ(refusal->module, "Configuration");
    EXPECT_FALSE(CommandRefusalOf(10296, "live1", "viewers").has_value());  // changes nothing
}

// A new entry is decided by its list alone, whatever row is selected, before any dialog or form:
// refused to a profile without Modify on the list in words that name the list, recorded as a
// Create Attempt of nothing named yet; allowed where the list gives Modify.
TEST(CommandGate, NewEntriesAreDecidedByTheirListBeforeAnyDialog)
{
    GodTree god("superusers");
    Install(god);
    struct Case {
        int command;
        const char* selected;
        const char* profile;
        std::string text;  // empty: allowed
    } cases[] = {
        {10226, "lab", "viewers", Words("viewers", "changes to the collectors")},
        {32827, "", "viewers", Words("viewers", "changes to the collectors")},
        {10236, "eqhost", "viewers", Words("viewers", "changes to the equipment")},
        {10241, "live1", "runner", Words("runner", "changes to the collects")},
        {10266, "job1", "viewers", Words("viewers", "changes to the jobs")},
        {10384, "", "viewers", Words("viewers", "changes to the jobs")},
        {17220, "", "viewers", Words("viewers", "changes to the reports")},
        // A result saved as a new summary joins the list of summaries.
        {112, "", "viewers", Words("viewers", "changes to the summaries")},
        // Modify on the equipment list: a new equipment may be made, not a new collector.
        {10236, "", "envops", ""},
        {10226, "lab", "envops", Words("envops", "changes to the collectors")},
        {10226, "lab", "superusers", ""},
        {10226, "lab", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.selected + " as " + c.profile);
        const CommandGate* g = FindCommandGate(c.command);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->check, GateCheck::Before);
        const auto refusal = CommandRefusedFor(c.command, c.selected, god, c.profile);
        if (c.text.empty()) {
            EXPECT_FALSE(refusal.has_value()) << refusal->text;
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->text, c.text);
        EXPECT_EQ(refusal->attempt, HIST_CREATE_ATTEMPT);
        EXPECT_EQ(refusal->item, "");
    }
    // The stored queries: every profile that may write in their tree changes any of them.
    god["requester"]["q1"].set_right("viewers", 0);
    god["requester"].set_right("viewers", 2);
    EXPECT_FALSE(CommandRefusedFor(32859, "q1", god, "viewers").has_value());
    god["requester"].set_right("viewers", 1);
    const auto query = CommandRefusedFor(32859, "q1", god, "viewers");
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->text, Words("viewers", "changes to the queries"));
    EXPECT_EQ(query->item, "q1");
}
