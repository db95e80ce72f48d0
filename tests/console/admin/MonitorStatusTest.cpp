/*
 * Checks the row builders and colour rules of the status monitor against small trees built by
 * hand. Each row test fills a local GodNode, puts lambdas into the set that Modules() returns
 * where a state comes from a running module, and compares the resulting MonitorRow values with
 * expected ones. Modules() is shared by the tests, so those that replace hooks first take a
 * HooksGuard, which puts the former set back at the end. The readers are also held to leaving the
 * tree as they found it.
 */
#include "common/config/GodNode.h"
#include "console/admin/MonitorStatus.h"
#include "console/frame/ModuleServices.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Installs fake read hooks for one test and restores the previous ones.
class HooksGuard {
public:
    // Copies the set as it stands now, so the guard has to be declared before the first assignment
    // to Modules().
    HooksGuard() : m_saved(Modules()) {}
    // Runs too when an ASSERT leaves the test early, so a lambda that captured the test's locals
    // by reference does not stay installed.
    ~HooksGuard() { Modules() = m_saved; }

private:
    ModuleServices m_saved;
};

// One case: the rule letter picks which words are green or blue, and a text outside them is
// expected to be red.
struct ColourCase {
    char rule;
    const char* text;
    StatusTint tint;
};

TEST(MonitorStatus, ColourRulesTable)
{
    // Matching is exact. Under 'A', "Up" is green but "up" and the empty text are red, and under
    // 'C' a trailing blank turns "Idle " red. The same word can change with the rule: "Paused" is
    // green under 'B' and red under 'C'.
    const ColourCase cases[] = {
        {'A', "Up", StatusTint::Green},      {'A', "Running", StatusTint::Green}, {'A', "Idle", StatusTint::Blue},
        {'A', "Down", StatusTint::Red},      {'A', "up", StatusTint::Red},        {'A', "", StatusTint::Red},
        {'A', "Error in configuration", StatusTint::Red},
        {'B', "Running", StatusTint::Green}, {'B', "Paused", StatusTint::Green},  {'B', "Stand by", StatusTint::Blue},
        {'B', "Idle", StatusTint::Blue},     {'B', "Stopping", StatusTint::Red},  {'B', "Up", StatusTint::Red},
        {'C', "Running", StatusTint::Green}, {'C', "Idle", StatusTint::Blue},     {'C', "Paused", StatusTint::Red},
        {'C', "Idle ", StatusTint::Red},
        {'D', "On", StatusTint::Green},      {'D', "Off", StatusTint::Blue},      {'D', "on", StatusTint::Red},
        {'D', "Running", StatusTint::Red},   {'E', "Running", StatusTint::Red},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusColour(c.rule, c.text), c.tint) << c.rule << " '" << c.text << "'";
    // Only the main channel of each tint is pinned, so the other two may be tuned without breaking
    // this test.
    EXPECT_EQ(TintRgb(StatusTint::Green).g, 255);
    EXPECT_EQ(TintRgb(StatusTint::Blue).b, 255);
    EXPECT_EQ(TintRgb(StatusTint::Red).r, 255);
}

TEST(MonitorStatus, ProcessRowsFollowQueriesJobsAndTasks)
{
    HooksGuard guard;
    GodNode god;
    god["requester"]["q1"]["Statement"].set_str("x");
    god["requester"]["q2"]["Statement"].set_str("y");
    for (const char* job : {"jfailed", "jidle", "jpaused", "jrun", "jstop", "junknown"})
        god["process"]["Job_List"][job]["x"].set_int(1);
    // Tasks are keyed by index and take the row's name from their "name" child, so the second one
    // still gives a row, with an empty name.
    god["process"]["Scheduler"]["task"][0]["name"].set_str("nightly");
    god["process"]["Scheduler"]["task"][1]["when"].set_int(5);  // no name
    // The rows below show the mapping: 0 is Idle, 1 Running, 2 Stopping and 3 Paused. "junknown"
    // is left out so that the hook answers -1 for it, which also reads as Idle.
    const std::map<std::string, int> jobs = {{"jfailed", 0}, {"jidle", 0}, {"jpaused", 3}, {"jrun", 1}, {"jstop", 2}};
    Modules().jobStatus = [&](const std::string& name) {
        auto it = jobs.find(name);
        return it == jobs.end() ? -1 : it->second;
    };
    // The engine keeps the failure of a job's last run; a job running again shows its run.
    Modules().jobLastFailure = [](const std::string& name) {
        // Both jobs report the same failure. "jfailed" has state 0, so its row becomes "Failed"
        // with this text after "Last run "; "jrun" has state 1 and stays "Running" without it.
        return name == "jfailed" || name == "jrun" ? std::string("at stage 1 : Apply Filter f : Cannot open the file : x")
                                                   : std::string();
    };
    Modules().isQueryRunning = [](const std::string& name) { return name == "q2"; };

    // Queries come first, then jobs, then tasks, and the comparison includes that order. Rows
    // given with four values leave the fifth at its default.
    const std::vector<MonitorRow> expected = {
        {"q1", "Query", "Idle", 259},     {"q2", "Query", "Running", 259},
        {"jfailed", "Job", "Failed", 192, "Last run failed at stage 1 : Apply Filter f : Cannot open the file : x"},
        {"jidle", "Job", "Idle", 192},
        {"jpaused", "Job", "Paused", 192}, {"jrun", "Job", "Running", 192},  {"jstop", "Job", "Stopping", 192},
        {"junknown", "Job", "Idle", 192}, {"nightly", "Task", "Idle", 133}, {"", "Task", "Idle", 133},
    };
    EXPECT_EQ(ProcessStatusRows(god), expected);
}

TEST(MonitorStatus, EmptyHooksGiveDefaults)
{
    HooksGuard guard;
    // Replaces the whole set, not just the hooks a row needs, so each reader below has to answer
    // without one.
    Modules() = ModuleServices{};
    GodNode god;
    god["requester"]["q"]["a"].set_int(1);
    god["process"]["Job_List"]["j"]["a"].set_int(1);
    god["process"]["Collect_List"]["c"]["a"].set_int(1);
    // Row 0 is the query and row 1 the job, because queries are listed first.
    EXPECT_EQ(ProcessStatusRows(god)[0].status, "Idle");
    EXPECT_EQ(ProcessStatusRows(god)[1].status, "Idle");
    // The exact list also shows that no tool rows appear when there is no toolStates hook.
    EXPECT_EQ(LogStatusRows(god), (std::vector<MonitorRow>{{"c", "Collect", "Idle", 188}}));
    EXPECT_EQ(monitor_read::IpLinkText("1.2.3.4"), "Down");
    EXPECT_EQ(monitor_read::IpStatusText("1.2.3.4"), "Idle");
    EXPECT_EQ(monitor_read::HostState("1.2.3.4"), -1);
}

TEST(MonitorStatus, LogRowsNeverCreateCollectList)
{
    HooksGuard guard;
    // The third tool is one the monitor has no kind for: it must still get a row, marked "Unknown
    // Tool", rather than be dropped.
    Modules().toolStates = [] {
        return std::vector<MonitorToolState>{{"merge", 0, false}, {"split", 1, true}, {"unzip", 2, false}};
    };
    GodNode god;
    // Makes "process" exist without a Collect_List. Indexing with [] creates what it names, so a
    // reader that used it on the missing list would leave an empty one behind.
    god["process"]["Job_List"].make_smp();
    const std::vector<MonitorRow> expected = {
        {"merge", "Merge Tool", "Idle", 30001}, {"split", "Split Tool", "Running", 30001},
        {"unzip", "Unknown Tool", "Idle", 30001}};
    EXPECT_EQ(LogStatusRows(god), expected);
    // Asked with has_key, since [] on the list itself would create the very node whose absence is
    // being checked.
    EXPECT_FALSE(god["process"].has_key("Collect_List"));

    god["process"]["Collect_List"]["c1"]["x"].set_int(1);
    god["process"]["Collect_List"]["c2"]["x"].set_int(1);
    Modules().collectState = [](const std::string& name) { return name == "c2" ? 1 : 0; };
    const auto rows = LogStatusRows(god);
    // Two collects and three tools. This is an ASSERT because the next lines index into the
    // vector.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (MonitorRow{"c1", "Collect", "Idle", 188}));
    EXPECT_EQ(rows[1], (MonitorRow{"c2", "Collect", "Running", 188}));
}

TEST(MonitorStatus, ViewAlertAndDashboardRowsTable)
{
    GodNode god;
    // The charts are added out of order, yet the rows are expected by key: "c-int" comes before
    // "c-none". A status that is missing or not text reads as Idle, while an unknown word such as
    // "Broken" is passed through.
    god["graph"]["Chart_List"]["c-none"]["x"].set_int(1);
    god["graph"]["Chart_List"]["c-run"]["status"].set_str("Running");
    god["graph"]["Chart_List"]["c-odd"]["status"].set_str("Broken");
    god["graph"]["Chart_List"]["c-int"]["status"].set_int(1);
    god["graph"]["Graph_List"]["g"]["status"].set_str("Idle");
    const std::vector<MonitorRow> view = {
        {"c-int", "Chart", "Idle", 304}, {"c-none", "Chart", "Idle", 304}, {"c-odd", "Chart", "Broken", 304},
        {"c-run", "Chart", "Running", 304}, {"g", "View", "Idle", 303}};
    EXPECT_EQ(ViewStatusRows(god), view);

    GodNode& alerts = god["alert"]["alerts"];
    // Rules differ from charts in their default: a missing status is "Off", and so is "Path
    // Error", but "Broken" is again shown as it is.
    alerts["a-on"]["status"].set_str("On");
    alerts["b-off"]["status"].set_str("Off");
    alerts["c-none"]["x"].set_int(1);
    alerts["d-path"]["status"].set_str("Path Error");
    alerts["e-odd"]["status"].set_str("Broken");
    const std::vector<MonitorRow> alert = {
        {"a-on", "Rule", "On", 465}, {"b-off", "Rule", "Off", 465}, {"c-none", "Rule", "Off", 465},
        {"d-path", "Rule", "Off", 465}, {"e-odd", "Rule", "Broken", 465}};
    EXPECT_EQ(AlertStatusRows(god), alert);

    GodNode& rules = god["process"]["Rule_List"];
    // Here the status is a number: the integer 1 means On, while 0, a missing status and the text
    // "1" all give Off.
    rules["r1"]["status"].set_int(1);
    rules["r0"]["status"].set_int(0);
    rules["rnone"]["x"].set_int(1);
    rules["rtext"]["status"].set_str("1");
    const std::vector<MonitorRow> dash = {
        {"r0", "Data Mapping", "Off", 171}, {"r1", "Data Mapping", "On", 171},
        {"rnone", "Data Mapping", "Off", 171}, {"rtext", "Data Mapping", "Off", 171}};
    EXPECT_EQ(DashboardStatusRows(god), dash);
}

TEST(MonitorStatus, MissingOrOtherKindListsGiveNoRows)
{
    GodNode god;
    // A text where a list belongs, and a number where a parent belongs, must both be read as no
    // rows.
    god["graph"]["Chart_List"].set_str("not a list");
    god["alert"].set_int(3);
    EXPECT_TRUE(ViewStatusRows(god).empty());
    EXPECT_TRUE(AlertStatusRows(god).empty());
    EXPECT_TRUE(DashboardStatusRows(god).empty());
    EXPECT_TRUE(ProcessStatusRows(god).empty());
    // "process" was never set, so this shows that neither the process nor the dashboard reader
    // created it while looking.
    EXPECT_FALSE(god.has_key("process"));
}

} // namespace

// A collect's row says what its collector reports, whichever session started it: one the
// collector runs that this session never started (counted -1) is running, and the collectors
// module's own words ("Port in use") go through as they are.
TEST(MonitorStatus, CollectRowsShowTheStateTheCollectorReports)
{
    HooksGuard guard;
    GodNode god;
    for (const char* name : {"mine", "other", "held", "idle"})
        god["process"]["Collect_List"][name]["x"].set_int(1);
    Modules().collectState = [](const std::string& name) {
        return name == "mine" ? 1 : name == "other" || name == "held" ? -1 : 0;
    };
    // Takes the tree by reference and reads the rows anew at each call, so it can be used before
    // and after the hook changes. Keying by name keeps the expectations free of row order.
    auto states = [&] {
        std::map<std::string, std::string> out;
        for (const MonitorRow& row : LogStatusRows(god))
            out[row.name] = row.status;
        return out;
    };
    // Without the text hook the number decides: 1 and -1 both give "Running", 0 gives "Idle".
    EXPECT_EQ(states(), (std::map<std::string, std::string>{
                            {"held", "Running"}, {"idle", "Idle"}, {"mine", "Running"}, {"other", "Running"}}));
    // Once installed, the text wins over the number: "held" still counts -1 but its row now reads
    // "Port in use".
    Modules().collectStateText = [](const std::string& name) {
        return name == "held" ? std::string("Port in use") : name == "idle" ? std::string("Idle") : std::string("Running");
    };
    EXPECT_EQ(states(), (std::map<std::string, std::string>{
                            {"held", "Port in use"}, {"idle", "Idle"}, {"mine", "Running"}, {"other", "Running"}}));
    EXPECT_EQ(StatusColour('C', "Port in use"), StatusTint::Red);
}
