// The alert rules view's logic: the name, source and rules checks, the page
// written into an alert and loaded back, the rows, and the status and delete
// operations with rights, "godlock" and the alert file.

#include "AlertTestSupport.h"

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "console/alerts/AlertRules.h"
#include "console/frame/HistoryManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace alerts_test;

namespace {

// A configuration with one equipment type "FW" (alias) and two log formats.
void AddFormat(GodNode& root, const std::string& name, std::vector<std::pair<std::string, int>> fields)
{
    // Each call appends to the Filters list, so a format is found by its Name value and not by a
    // key.
    GodNode& f = root["Logs"]["Filters"].push_back();
    f["Name"].set_str(name);
    f["Data"].make_vec();
    for (auto& [field, format] : fields) {
        // A field's place in Data is its place in the initializer list.
        GodNode& d = f["Data"].push_back();
        d["Name"].set_str(field);
        d["Format"].set_int(format);
    }
}

// gtest builds a new fixture for each TEST_F, so the folder, tree, history and semaphore start
// fresh in each test and nothing carries over from one to the next.
struct RulesFixture : ::testing::Test {
    std::filesystem::path folder = TempFolder("rules");
    GodTree root{"superusers"};
    // Filled by the callback that Context() installs, in the order the operations report; tests
    // check both the action codes and their order.
    std::vector<std::pair<int, std::string>> history;
    // rand() is not seeded here, so two processes may draw the same numbers; the process id in the
    // name keeps parallel runs from blocking each other.
    std::shared_ptr<NamedSemaphore> lock =
        NamedSemaphore::create("rules-godlock-" + std::to_string(::getpid()) + "-" + std::to_string(rand()), 1, 1);

    void SetUp() override
    {
        root.get("alert");
        root.get("process");
        // The numbers are field formats, and later tests rely on them: Client's 4 comes back as
        // the rule type in the saved file and from GetRuleFieldFormat.
        AddFormat(root, "(NoType)->nginx", {{"Client", 4}, {"Status", 1}, {"Date", 3}, {"Request", 0}});
        // Skipped is declared with -1, the same value the format lookup gives for a name it cannot
        // resolve.
        AddFormat(root, "FW->pf", {{"Src", 4}, {"Skipped", -1}});
        // The key FW is the part before the first arrow in "FW->pf"; it makes "FW->pf->Src" pass
        // the rules check, while "XX->pf->Src" is refused for its type.
        root["environment"]["Alias_List"]["FW"]["name"].set_str("Firewall");
        // With this collect declared, "[COL] daily" gives one finding; the undeclared "[COL]
        // nothing" gives two.
        root["process"]["Collect_List"]["daily"].make_smp();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The reference logs as the list file declares them: a name and its stored file.
    std::map<std::string, std::string> referenceLogs;
    // The lambda reads referenceLogs when it is called, so a test may fill the map before or after
    // taking the resolver. It holds `this` and must not outlive the fixture. An undeclared name
    // gives an empty string, not an error.
    ReferenceLogResolver Resolver()
    {
        return [this](const std::string& name) {
            const auto it = referenceLogs.find(name);
            return it == referenceLogs.end() ? std::string() : it->second;
        };
    }

    // Every call returns a new context over the same tree, lock and history, so a change made
    // through one is seen through the next. A test may alter its own copy, as the write failure
    // test does with alertFile, without affecting later calls.
    AlertRuleContext Context()
    {
        AlertRuleContext c;
        c.root = &root;
        c.programFolder = folder.string();
        c.alertFile = folder / "tsr_alert.gcf";
        c.jobFile = folder / "tsr_job.gcf";
        c.lock = lock;
        // The limit has to be finite: the busy test frees the lock only after the refused call has
        // returned, so a wait without end would hang there.
        c.wait = std::chrono::milliseconds(200);
        c.history = [this](int action, const std::string& name) { history.emplace_back(action, name); };
        c.resolveReferenceLog = Resolver();
        return c;
    }

    // The eight values are given by position and must follow the order of StatementRow's members;
    // most are strings, so two swapped ones would still compile. The function is fixed to VALUE.
    static StatementRow Row(std::string oper, std::string open, std::string name, std::string cond,
                            std::string arg1, std::string arg2, std::string close)
    {
        return {std::move(oper), std::move(open), "VALUE", std::move(name), std::move(cond),
                std::move(arg1), std::move(arg2), std::move(close)};
    }

    // Returns a new page each time, so a test can edit one and compare the result with an
    // untouched one. The spaces around the name are there to be trimmed: the stored alert is
    // "nginx errors".
    AlertPage SamplePage()
    {
        AlertPage p;
        p.name = " nginx errors ";
        p.comment = "5xx from the office";
        p.sourceType = AST_ANY;
        // The parenthesis opened in the first row closes in the second, so the page passes the
        // rules check. The four rows are what the rule count column later shows as "4".
        p.rows = {Row("If", "(", "(NoType)->nginx->Status", "BETWEEN", "500", "599", ""),
                  Row("Or", "", "(NoType)->nginx->Status", "=", "404", "", ")"),
                  Row("And", "", "(NoType)->nginx->Client", "IPMASK", "10.1.0.0", "", ""),
                  Row("And", "", "(NoType)->nginx->Date", ">", "03/05/2004 07:05:09", "", "")};
        // One action of each of two types, each with its own fields set, so that the load test can
        // tell whether a field was lost or landed in the other action.
        ActionForm pop;
        pop.name = "pop";
        pop.type = AT_POPUP;
        pop.title = "T";
        pop.popupMessage = "M";
        ActionForm mail;
        mail.name = "mail";
        mail.type = AT_EMAIL;
        mail.email = "ops@example.org";
        mail.notify = true;
        p.actions = {pop, mail};
        return p;
    }

    // Read in binary so that two texts are equal only when the bytes are. A file that cannot be
    // opened gives an empty string, so a before and after comparison means something only once the
    // file has been written.
    std::string FileText(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST(AlertNames, CheckTable)
{
    struct Case {
        std::string name;
        const char* message;
        const char* trimmed;
    };
    // Accented letters appear both as single bytes and as UTF-8 pairs: E9 and C3 A9 are the same
    // small letter and pass, C9 and C3 89 are its capital and are refused. The letter t after an
    // escape is no hexadecimal digit, so it ends the escape.
    const std::vector<Case> cases = {
        {"   ", "Please enter a name", ""},
        {"\t root <login> \r\n", "", "root <login>"},
        {"a#(b)-c@[d]_{e}=", "", "a#(b)-c@[d]_{e}="},
        {"\xE9t\xE9 \xEE\xF4\xFB", "", "\xE9t\xE9 \xEE\xF4\xFB"},
        {"\xC3\xA9t\xC3\xA9 \xC3\xAE", "", "\xC3\xA9t\xC3\xA9 \xC3\xAE"},
        {"\xC9t\xE9", "Invalid character in Alert name", "\xC9t\xE9"},
        {"\xC3\x89t\xC3\xA9", "Invalid character in Alert name", "\xC3\x89t\xC3\xA9"},
        {"a.b", "Invalid character in Alert name", "a.b"},
        {"a,b", "Invalid character in Alert name", "a,b"},
    };
    for (const Case& c : cases) {
        // The check trims its argument in place, so it needs a copy of the constant case. Trimming
        // happens on refusal too: three spaces give the message and leave an empty name.
        std::string name = c.name;
        EXPECT_EQ(CheckAlertName(name).message, c.message) << c.name;
        EXPECT_EQ(name, c.trimmed);
    }
}

// A LOG source is held to its reference log's file: declared and there (stored absolute or in
// the ".\" form), declared but its file gone, or not declared.
TEST_F(RulesFixture, SourceCheckPerTag)
{
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // first check. Nothing creates moved.log, which is what its case needs.
    std::ofstream(folder / "present.log") << "x\n";
    // The relative form is resolved against the program folder handed to the check, here the
    // test's own folder, and not against the working directory.
    referenceLogs = {{"access", (folder / "present.log").string()},
                     {"relative", ".\\present.log"},
                     {"moved", (folder / "moved.log").string()}};
    struct Case {
        std::string source;
        int count;
        std::string message;
    };
    // Both LOG failures share the first line of their message; the second tells a declared log
    // whose file is gone, with its path, from a name that is not declared.
    const std::string moved = "The source file does not exist\nThe file \"" + (folder / "moved.log").string() +
                              "\" of the reference log \"moved\" is not found on disk";
    const std::string gone =
        "The source file does not exist\nThe reference log \"gone\" names no file in the current configuration";
    // The count is the number of findings while the message holds just one of them: "[COL]
    // nothing" counts 2 but shows the same text as "[COL] daily".
    const std::vector<Case> cases = {
        {"", 1, "No source specified for this alert"},
        {"[ANY] ", 0, ""},
        {"[LOG] access", 0, ""},
        {"[LOG] relative", 0, ""},
        {"[LOG] moved", 1, moved},
        {"[LOG] gone", 1, gone},
        {"[FLE] .\\present.log", 0, ""},
        {"[FLE] " + (folder / "present.log").string(), 0, ""},
        {"[FLE] .\\missing.log", 1, "The source does not exist in current configuration"},
        {"[COL] daily", 1, "Collect based alerts aren't currently supported"},
        {"[COL] nothing", 2, "Collect based alerts aren't currently supported"},
        {"[XYZ] what", 1, "The source does not exist in current configuration"},
    };
    for (const Case& c : cases) {
        GodTree alert("superusers");
        alert["source"].set_str(c.source);
        const AlertCheckResult r = CheckAlertSource(root, alert, folder.string(), Resolver());
        EXPECT_EQ(r.count, c.count) << c.source;
        EXPECT_EQ(r.message, c.message) << c.source;
    }
    // Without a resolver no reference log is known.
    GodTree alert("superusers");
    // The same source passes in the table above; an empty resolver turns it into an undeclared log
    // rather than a failed call.
    alert["source"].set_str("[LOG] access");
    EXPECT_EQ(CheckAlertSource(root, alert, folder.string(), {}).message,
              "The source file does not exist\nThe reference log \"access\" names no file in the current configuration");
}

TEST_F(RulesFixture, RulesCheckEdgeCases)
{
    // The members are ordered oper, opc, cpc, cond, unlike RuleSpec in the support header, so rows
    // cannot be copied between the two.
    struct Rule {
        int oper, opc, cpc, cond;
        std::string name, arg1, arg2;
    };
    struct Case {
        const char* label;
        std::vector<Rule> rules;
        const char* message;
    };
    const std::string status = "(NoType)->nginx->Status";
    // Closing parentheses are checked against those opened so far. In "too many closing" the first
    // rule opens 1 and closes 1, leaving 0, and the second closes 2 more, so statement 2 is
    // refused. Two left open at the end pass. "last finding" has both an unknown field and an
    // empty argument 1, and the message kept is the one about the argument.
    const std::vector<Case> cases = {
        {"passes", {{0, 0, 0, 0, status, "1", ""}}, ""},
        {"first not If", {{1, 0, 0, 0, status, "1", ""}}, "Statement 0 : Operator must be If"},
        {"second If", {{0, 0, 0, 0, status, "1", ""}, {0, 0, 0, 0, status, "1", ""}},
         "Statement 2 : Operator can't be If"},
        {"too many closing", {{0, 1, 1, 0, status, "1", ""}, {1, 0, 2, 0, status, "1", ""}},
         "Statement 2 : Too many closing parenthesis"},
        {"open left open", {{0, 2, 0, 0, status, "1", ""}}, ""},
        {"last finding", {{0, 0, 0, 0, "(NoType)->nginx->Nope", "", ""}}, "Statement 1 : Argument 1 must be set"},
        {"missing field", {{0, 0, 0, 0, "(NoType)->nginx->Nope", "1", ""}},
         "Rule 1: This field does not exist in current configuration"},
        {"missing format", {{0, 0, 0, 0, "(NoType)->apache->Status", "1", ""}},
         "Rule 1: This filter does not exist in current configuration"},
        {"one arrow", {{0, 0, 0, 0, "nginx->Status", "1", ""}},
         "Rule 1: This filter does not exist in current configuration"},
        {"unknown type", {{0, 0, 0, 0, "XX->pf->Src", "1", ""}},
         "Rule 1: The equipment type does not exist in current configuration"},
        {"known type", {{0, 0, 0, 0, "FW->pf->Src", "1", ""}}, ""},
        {"between without arg2", {{0, 0, 0, RC_NOT_BETWEEN, status, "1", ""}},
         "Statement 1 : Argument 2 must be set with BETWEEN like operators"},
    };
    // The rules are written into the tree directly, since the check reads stored numbers and not
    // the texts of a page's rows.
    for (const Case& c : cases) {
        GodTree alert("superusers");
        alert["rules"].make_vec();
        for (const Rule& r : c.rules) {
            GodNode& e = alert["rules"].push_back();
            e["oper"].set_int(r.oper);
            e["opc"].set_int(r.opc);
            e["cpc"].set_int(r.cpc);
            e["cond"].set_int(r.cond);
            e["name"].set_str(r.name);
            e["arg1"].set_str(r.arg1);
            e["arg2"].set_str(r.arg2);
        }
        EXPECT_EQ(CheckAlertRules(root, alert).message, c.message) << c.label;
    }
    // With no rules key at all the check warns about a missing rule.
    GodTree none("superusers");
    EXPECT_EQ(CheckAlertRules(root, none).message, "Warning : An alert must have at least one rule");
    std::string name = "ok";
    none["source"].set_str("[ANY] ");
    // An empty list is enough to get past the warning above, so CheckAlert goes on to the actions
    // and reports them as the single finding.
    none["rules"].make_vec();
    // No actions: the check fails, and says why.
    EXPECT_EQ(CheckAlert(root, name, none, folder.string(), Resolver()).count, 1);
    EXPECT_EQ(CheckAlert(root, name, none, folder.string(), Resolver()).message,
              "The source and the rules are correct, but the alert has no action: please add at least one Action");
    EXPECT_EQ(CheckAlert(root, name, none, folder.string(), Resolver()).kind, AlertMessageKind::Warning);
    // As with the rules, the key's presence counts here and not its content: an empty action list
    // gives "Syntax OK". SaveAlertPage is stricter and refuses a page with no action.
    none["actions"].make_vec();
    EXPECT_EQ(CheckAlert(root, name, none, folder.string(), Resolver()).message, "Syntax OK");
}

// The result -1 has two meanings that a caller cannot tell apart: a field declared with that
// format, as Skipped is, or a name that does not resolve, here one without its type part.
TEST_F(RulesFixture, FieldFormatLookup)
{
    EXPECT_EQ(GetRuleFieldFormat(root, "(NoType)->nginx->Client"), 4);
    EXPECT_EQ(GetRuleFieldFormat(root, "(NoType)->nginx->Date"), 3);
    EXPECT_EQ(GetRuleFieldFormat(root, "FW->pf->Skipped"), -1);
    EXPECT_EQ(GetRuleFieldFormat(root, "nginx->Client"), -1);
}

TEST_F(RulesFixture, SavedPageLoadsBackFromTheFile)
{
    AlertPage page = SamplePage();
    // An empty second argument creates an alert; the name of a stored one edits it. The page is
    // changed by the call: its name comes back trimmed.
    const FunctionChangeResult r = SaveAlertPage(Context(), "", page);
    ASSERT_EQ(r.outcome, FunctionChange::Done) << r.message;
    EXPECT_EQ(page.name, "nginx errors");
    // Creating an alert that starts switched on leaves two entries, the creation first and then
    // the enabling. The size is asserted first because the next lines index the list.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0], std::make_pair(int(HIST_CREATE), std::string("nginx errors")));
    EXPECT_EQ(history[1].first, HIST_ENABLE);

    // Written through a status write, reloaded into a fresh configuration.
    ASSERT_EQ(SetAlertStatus(Context(), "nginx errors", true).outcome, FunctionChange::Done);
    // Loading into a separate tree makes the following checks depend on what the file holds and
    // not on what is still in memory.
    GodTree reloaded("superusers");
    ASSERT_TRUE(god_load((folder / "tsr_alert.gcf").string(), reloaded["alert"]));
    // The file fills only the alert subtree, while loading a page also looks up formats, types and
    // collects, so those trees are copied from the fixture.
    for (const char* tree : {"Logs", "environment", "process"})
        reloaded[tree].assign(*root.find_child(tree));
    GodNode& stored = *reloaded.find_child("alert")->find_child("alerts")->find_child("nginx errors");
    // The page's rows carry no type; saving took it from the configuration. The rule at index 2 is
    // on Client, whose format is 4.
    EXPECT_EQ(stored.find_child("rules")->vec_list()->at(2)->find_child("type")->int_value(), 4);
    std::string warning;
    const AlertPage loaded = LoadAlertPage(reloaded, "nginx errors", stored, folder.string(), Resolver(), &warning);
    EXPECT_EQ(warning, "");
    // Compared with a new SamplePage, so operators, conditions and parentheses must survive the
    // way from text to stored numbers and back.
    EXPECT_EQ(loaded.rows, SamplePage().rows);
    EXPECT_EQ(loaded.comment, "5xx from the office");
    EXPECT_EQ(loaded.sourceType, AST_ANY);
    // SamplePage sets neither the filter type nor the filter. They are worked out from the rule
    // names: "(NoType)->nginx->Status" without its field gives "(NoType)->nginx".
    EXPECT_EQ(loaded.filterType, "(NO TYPE)");
    EXPECT_EQ(loaded.filter, "(NoType)->nginx");
    ASSERT_EQ(loaded.actions.size(), 2u);
    EXPECT_EQ(loaded.actions[0].popupMessage, "M");
    EXPECT_EQ(loaded.actions[1].email, "ops@example.org");

    const auto rows = ListAlertRows(reloaded, folder.string());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].on);
    EXPECT_EQ(rows[0].columns[2], "pop, mail");
    EXPECT_EQ(rows[0].columns[3], "ANY");
    EXPECT_EQ(rows[0].columns[4], "(NoType)->nginx");
    // One name for each rule, in rule order and with repeats kept: Status shows twice because two
    // rows test it.
    EXPECT_EQ(rows[0].columns[5], "Status, Status, Client, Date");
    EXPECT_EQ(rows[0].columns[7], "4");
}

TEST_F(RulesFixture, SaveRefusalsLeaveTheStoredAlert)
{
    AlertPage page = SamplePage();
    ASSERT_EQ(SaveAlertPage(Context(), "", page).outcome, FunctionChange::Done);
    AlertPage dup = SamplePage();
    // Only the leading space differs from the stored name, so the clash is found only if trimming
    // comes before the comparison.
    dup.name = " nginx errors";
    EXPECT_EQ(SaveAlertPage(Context(), "", dup).message,
              "Alert \"nginx errors\" already exists, please choose another name");
    AlertPage bad = SamplePage();
    // The first row must be If, so this edit fails the rules check although the rest of the page
    // is valid.
    bad.rows[0].oper = "And";
    EXPECT_EQ(SaveAlertPage(Context(), "nginx errors", bad).message, "Syntax Error in alert");
    AlertPage empty = SamplePage();
    empty.actions.clear();
    EXPECT_EQ(SaveAlertPage(Context(), "nginx errors", empty).message, "Please add at least one Action");
    EXPECT_EQ(ListAlertRows(root, folder.string())[0].columns[7], "4");

    // Under its own name every key is replaced; under another both stay.
    AlertPage again = SamplePage();
    // The row that stays opens a parenthesis its lost neighbour closed. The save still succeeds,
    // because parentheses left open pass the check.
    again.rows.resize(1);
    again.comment = "";
    ASSERT_EQ(SaveAlertPage(Context(), "nginx errors", again).outcome, FunctionChange::Done);
    // An edit reports like a creation: first the change itself, then the enabling, so the modify
    // entry is the last but one.
    EXPECT_EQ(history.back().first, HIST_ENABLE);
    EXPECT_EQ(history[history.size() - 2].first, HIST_MODIFY);
    EXPECT_EQ(ListAlertRows(root, folder.string())[0].columns[7], "1");
    // The second argument still names the original, but a new page name stores a second alert
    // instead of renaming the first.
    again.name = "copy";
    ASSERT_EQ(SaveAlertPage(Context(), "nginx errors", again).outcome, FunctionChange::Done);
    EXPECT_EQ(ListAlertRows(root, folder.string()).size(), 2u);
}

TEST_F(RulesFixture, LevelOneProfileChangesNothing)
{
    AlertPage page = SamplePage();
    ASSERT_EQ(SaveAlertPage(Context(), "", page).outcome, FunctionChange::Done);
    // The toggle makes sure the file exists before its text is taken below; two missing files
    // would compare equal as empty strings.
    ASSERT_EQ(ToggleAlertStatus(Context(), "nginx errors").outcome, FunctionChange::Done);  // Off, file written
    GodNode& alerts = *root.find_child("alert")->find_child("alerts");
    // Level 1 is set on the list as well as on the alert, since creating an alert and Delete All
    // act on the list rather than on one alert's own node.
    alerts.set_right("ops", 1);
    alerts.find_child("nginx errors")->set_right("ops", 1);
    const std::string before = FileText(folder / "tsr_alert.gcf");
    // Drops the entries of the setup so that the count of six further down covers only the refused
    // operations.
    history.clear();
    root.set_user("ops");
    AlertPage over = SamplePage();
    EXPECT_EQ(SaveAlertPage(Context(), "nginx errors", over).message, "Your profile \"ops\" does not allow changes to the alert \"nginx errors\".");
    AlertPage fresh = SamplePage();
    fresh.name = "fresh";
    EXPECT_EQ(SaveAlertPage(Context(), "", fresh).message, "Your profile \"ops\" does not allow changes to the alert \"fresh\".");
    EXPECT_EQ(ToggleAlertStatus(Context(), "nginx errors").message, "Your profile \"ops\" does not allow changes to the alert \"nginx errors\".");
    EXPECT_EQ(SetAlertStatus(Context(), "nginx errors", true).message, "Your profile \"ops\" does not allow changes to the alert \"nginx errors\".");
    EXPECT_EQ(DeleteAlert(Context(), "nginx errors").message, "Your profile \"ops\" does not allow changes to the alert \"nginx errors\".");
    // Delete All names the list the profile may not change.
    EXPECT_EQ(DeleteAllAlerts(Context(), nullptr).message, "Your profile \"ops\" does not allow changes to the alerts.");
    // The status it already has: nothing to refuse, nothing written.
    EXPECT_EQ(SetAlertStatus(Context(), "nginx errors", false).outcome, FunctionChange::Done);
    // Back to the full profile, so that the checks below read the tree without the limits of
    // "ops".
    root.set_user("superusers");
    // Each refusal is recorded once, as an attempt.
    ASSERT_EQ(history.size(), 6u);
    for (const auto& entry : history)
        EXPECT_TRUE(entry.first == HIST_MODIFY_ATTEMPT || entry.first == HIST_CREATE_ATTEMPT ||
                    entry.first == HIST_DELETE_ATTEMPT)
            << entry.first;
    EXPECT_EQ(FileText(folder / "tsr_alert.gcf"), before);
    EXPECT_FALSE(IsAlertOn(root, "nginx errors"));
    EXPECT_EQ(ListAlertRows(root, folder.string()).size(), 1u);
}

TEST_F(RulesFixture, ToggleBusyAndWriteFailure)
{
    AlertPage page = SamplePage();
    ASSERT_EQ(SaveAlertPage(Context(), "", page).outcome, FunctionChange::Done);
    history.clear();
    // `held` tells the test that the worker has the lock, `done` tells the worker to let go; they
    // are atomic because two threads use them.
    std::atomic<bool> held{false}, done{false};
    std::thread worker([&] {
        // The hold lasts until the lambda returns, which is after `done` is seen.
        SyncHold hold(lock);
        held = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Without this wait the toggle could run before the worker has the lock, and would then
    // succeed.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ToggleAlertStatus(Context(), "nginx errors").message, "The configuration is in use, please try again");
    // Must come before join(): the worker loops until it sees the flag, so joining first would
    // never return.
    done = true;
    worker.join();
    // A busy refusal leaves no trace: the status stays, and unlike a refused right or a failed
    // write it is not recorded as an attempt.
    EXPECT_TRUE(IsAlertOn(root, "nginx errors"));
    EXPECT_TRUE(history.empty());

    // Two toggles go from on to off and back to on, so the alert is on again for the write
    // failures that follow.
    ASSERT_EQ(ToggleAlertStatus(Context(), "nginx errors").outcome, FunctionChange::Done);
    ASSERT_EQ(ToggleAlertStatus(Context(), "nginx errors").outcome, FunctionChange::Done);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].first, HIST_DISABLE);
    EXPECT_EQ(history[1].first, HIST_ENABLE);
    const std::string before = FileText(folder / "tsr_alert.gcf");
    // A regular file stands where the path below needs a folder, so the write fails whatever
    // rights the user running the tests has.
    std::ofstream(folder / "blocker") << "x";
    AlertRuleContext c = Context();
    c.alertFile = folder / "blocker" / "tsr_alert.gcf";
    const std::string unwritten = "The configuration file could not be written: " + c.alertFile.string() + "\n";
    history.clear();
    EXPECT_EQ(ToggleAlertStatus(c, "nginx errors").message, unwritten + "The alert \"nginx errors\" is not changed.");
    EXPECT_EQ(SetAlertStatus(c, "nginx errors", false).message,
              unwritten + "The alert \"nginx errors\" is not changed.");
    EXPECT_EQ(DeleteAlert(c, "nginx errors").message, unwritten + "The alert \"nginx errors\" is not deleted.");
    EXPECT_EQ(DeleteAllAlerts(c, nullptr).outcome, FunctionChange::WriteFailed);
    AlertPage edited = SamplePage();
    // The changed comment makes a leak visible: if the failed save stayed in memory, the comment
    // column below would read "edited".
    edited.comment = "edited";
    EXPECT_EQ(SaveAlertPage(c, "nginx errors", edited).message,
              unwritten + "The alert \"nginx errors\" is not saved.");
    AlertPage fresh = SamplePage();
    fresh.name = "fresh";
    EXPECT_EQ(SaveAlertPage(c, "", fresh).message, unwritten + "The alert \"fresh\" is not saved.");
    EXPECT_EQ(FileText(folder / "tsr_alert.gcf"), before);
    // Nothing is reported done: the alerts are as the file holds them, each failure one attempt.
    EXPECT_TRUE(IsAlertOn(root, "nginx errors"));
    const auto rows = ListAlertRows(root, folder.string());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].columns[6], "5xx from the office");
    // In call order: toggle, status, delete, Delete All, edit, create. Delete All is recorded
    // under the name of the one alert in the list.
    const std::vector<std::pair<int, std::string>> attempts = {
        {HIST_MODIFY_ATTEMPT, "nginx errors"}, {HIST_MODIFY_ATTEMPT, "nginx errors"},
        {HIST_DELETE_ATTEMPT, "nginx errors"}, {HIST_DELETE_ATTEMPT, "nginx errors"},
        {HIST_MODIFY_ATTEMPT, "nginx errors"}, {HIST_CREATE_ATTEMPT, "fresh"}};
    EXPECT_EQ(history, attempts);
}

} // namespace
