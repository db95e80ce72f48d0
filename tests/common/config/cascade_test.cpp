// Rights by path and the cascades that rewrite names across the trees, on
// the fixture database.

#include "common/config/ConfCascade.h"
#include "common/config/ConfChange.h"
#include "common/config/ConfRights.h"

#include "conf_test_util.h"
#include "god_test_util.h"

#include "common/config/ConfigHooks.h"

#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace conftest;
namespace fs = std::filesystem;

namespace {

class Cascades : public DbTest {
protected:
    std::string filter_name(int i) { return g_god["Logs"]["Filters"][i]["Name"].str_value(); }
    std::string text(const std::vector<std::string>& path)
    {
        GodNode* node = &g_god;
        for (const std::string& k : path) {
            if (!node->has_key(k))
                return "<missing>";
            node = &(*node)[k];
        }
        return node->is_str() ? node->str_value() : "<not a text>";
    }
    std::string statement_type(const char* query, int i)
    {
        GodNode& t = g_god["requester"][query]["statements"][i]["equiptype"];
        return t.is_str() ? t.str_value() : "<not a text>";
    }
    bool written(const char* tree) { return fs::exists(*configSet.treeFiles().forTree(tree)); }
};

const HistoryEntry Modify(const std::string& module, const std::string& item)
{
    return {CONF_HISTORY_MODIFY, module, item, ""};
}

const HistoryEntry Delete(const std::string& module, const std::string& item)
{
    return {CONF_HISTORY_DELETE, module, item, ""};
}

// A rename: the old name and the new one.
const HistoryEntry Renamed(const std::string& module, const std::string& item, const std::string& to)
{
    return {CONF_HISTORY_MODIFY, module, item, to};
}

}  // namespace

TEST(FilterNames, TypePartAndRest)
{
    struct Case {
        const char* name;
        const char* type;
        const char* rest;
    };
    const std::vector<Case> cases = {
        {"Fw->Daily", "Fw", "Daily"},
        {"Fw", "Fw", "Fw"},
        {"(NoType)->a->b", "(NoType)", "a->b"},
        {"Fw->", "Fw", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conf_FilterTypePart(c.name), c.type);
        EXPECT_EQ(conf_FilterRest(c.name), c.rest);
    }
}

TEST_F(Cascades, EquipTypeDeleted)
{
    g_god.set_user("someone");
    EXPECT_TRUE(conf_OnEquipTypeDeleted("Fw"));

    EXPECT_EQ(filter_name(0), "(NoType)->Daily");
    EXPECT_EQ(filter_name(1), "Rt->Syslog");
    EXPECT_EQ(filter_name(2), "(NoType)->Fw");
    EXPECT_EQ(text({"Logs", "Signatures", "sigA", "FilterList"}), "(NoType)->Daily;Rt->Syslog;");
    EXPECT_EQ(text({"Logs", "Signatures", "sigB", "FilterList"}), "(NoType)->Daily;");
    EXPECT_EQ(text({"Logs", "Signatures", "sigC", "FilterList"}), "");
    EXPECT_EQ(text({"Logs", "Signatures", "sigD", "FilterList"}), "Rt->Syslog;(NoType)->Daily;");  // last name without ';'
    EXPECT_EQ(text({"Logs", "Signatures", "sigE", "FilterList"}), "<not a text>");
    EXPECT_EQ(text({"process", "Collect_List", "col1", "Filter"}), "(NoType)->Daily");
    EXPECT_EQ(text({"process", "Collect_List", "col2", "Filter"}), "Rt->Syslog");
    EXPECT_EQ(text({"process", "Collect_List", "col3", "Filter"}), "(NoType)->Fw");
    EXPECT_EQ(statement_type("q1", 0), "(NoType)");
    EXPECT_EQ(statement_type("q1", 1), "Rt");
    EXPECT_EQ(statement_type("q1", 2), "(NoType)");
    EXPECT_EQ(statement_type("q2", 0), "<not a text>");

    const std::vector<HistoryEntry> expected = {
        Renamed("Filters", "Fw->Daily", "(NoType)->Daily"), Renamed("Filters", "Fw", "(NoType)->Fw"),
        Modify("Signatures", "sigA"),         Modify("Signatures", "sigB"),
        Modify("Signatures", "sigD"),         Modify("Collect_List", "col1"),
        Modify("Collect_List", "col3"),       Modify("requester", "q1"),
    };
    EXPECT_EQ(recorder.history, expected);

    for (const char* t : {"Logs", "environment", "process", "requester", "alert"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(read_file(*configSet.treeFiles().forTree(t)), godtest::text_of(g_god[t]));
    }
    EXPECT_FALSE(written("graph"));
    EXPECT_FALSE(written("admin"));
    EXPECT_EQ(recorder.logFormatRefills, 1);
    EXPECT_EQ(g_god.user(), "admin");
}

TEST_F(Cascades, EquipTypeRenamed)
{
    g_god["environment"]["Admin_List"]["T1"]["AliasName"].set_str("Fw2");
    conf_OnEquipTypeRenamed("T1", "Fw");
    EXPECT_EQ(filter_name(0), "Fw2->Daily");
    EXPECT_EQ(filter_name(2), "Fw2->Fw");  // a name without arrow gets the type in front
    EXPECT_EQ(text({"Logs", "Signatures", "sigD", "FilterList"}), "Rt->Syslog;Fw2->Daily;");
    EXPECT_EQ(text({"process", "Collect_List", "col3", "Filter"}), "Fw2->Fw");
    EXPECT_EQ(statement_type("q1", 2), "Fw2");
    EXPECT_EQ(recorder.logFormatRefills, 1);
    for (const ConfigTreeFile& f : configSet.saveOrder())
        EXPECT_FALSE(fs::exists(f.path)) << f.tree;

    // A type whose new alias cannot be read renames nothing.
    recorder.history.clear();
    const std::string before = godtest::text_of(g_god);
    conf_OnEquipTypeRenamed("T9", "Rt");
    EXPECT_EQ(godtest::text_of(g_god), before);
    EXPECT_TRUE(recorder.history.empty());
    EXPECT_EQ(recorder.logFormatRefills, 2);
}

TEST_F(Cascades, FilterDeleted)
{
    conf_OnFilterDeleted("Fw->Daily");
    GodNode& signatures = g_god["Logs"]["Signatures"];
    EXPECT_EQ(text({"Logs", "Signatures", "sigA", "FilterList"}), "Rt->Syslog;");
    EXPECT_FALSE(signatures.has_key("sigB"));  // its only log format
    EXPECT_FALSE(signatures.has_key("sigC"));  // already empty
    EXPECT_EQ(text({"Logs", "Signatures", "sigD", "FilterList"}), "Rt->Syslog;");
    EXPECT_TRUE(signatures.has_key("sigE"));   // no text list: left alone
    EXPECT_EQ(text({"process", "Collect_List", "col1", "Filter"}), "(NO FILTER)");
    EXPECT_EQ(text({"process", "Collect_List", "col3", "Filter"}), "Fw");

    const std::vector<HistoryEntry> expected = {
        Modify("Signatures", "sigA"),  Delete("Signatures", "sigB"),     Delete("Signatures", "sigC"),
        Modify("Signatures", "sigD"),  Modify("Collect_List", "col1"),
    };
    EXPECT_EQ(recorder.history, expected);
    EXPECT_EQ(recorder.signatureRefills, 1);
    for (const ConfigTreeFile& f : configSet.saveOrder())
        EXPECT_FALSE(fs::exists(f.path)) << f.tree;
}

TEST_F(Cascades, EquipmentDeleted)
{
    conf_OnEquipmentDeleted("fw1");
    EXPECT_EQ(text({"process", "LogFile_List", "ref1", "Equipment"}), "(UNDEFINED)");
    EXPECT_EQ(text({"process", "LogFile_List", "ref2", "Equipment"}), "rt1");
    GodNode& collects = g_god["process"]["Collect_List"];
    EXPECT_FALSE(collects.has_key("col1"));
    EXPECT_TRUE(collects.has_key("col2"));
    EXPECT_FALSE(collects.has_key("col3"));
    const std::vector<HistoryEntry> expected = {
        Modify("LogFile_List", "ref1"), Delete("Collect_List", "col1"), Delete("Collect_List", "col3"),
    };
    EXPECT_EQ(recorder.history, expected);
}

// Every place outside Logs and the collects that names a log format by its full name (the Apply
// Filter steps of the jobs, the alert rules, the summaries, the mapping rules) follows its type's
// new alias and "(NoType)"; a step of another kind keeps its name; in a plan nothing changes and
// every entry the cascade would change is noted once.
TEST_F(Cascades, JobStepsAlertRulesSummariesAndMappingRulesFollowTheAlias)
{
    GodNode& job = g_god["process"]["Job_List"]["job1"];
    GodNode& filterStep = job["Jobs"].push_back();
    filterStep["Type"].set_int(0);
    filterStep["Name"].set_str("Fw->Daily");
    GodNode& signatureStep = job["Jobs"].push_back();
    signatureStep["Type"].set_int(1);
    signatureStep["Name"].set_str("Fw->Daily");
    g_god["alert"]["alerts"]["al1"]["rules"].push_back()["name"].set_str("Fw->Daily->host");
    g_god["alert"]["alerts"]["al2"]["rules"].push_back()["name"].set_str("Rt->Syslog->host");
    g_god["process"]["Summary_List"]["s1"]["filter_name"].set_str("Fw->Daily");
    g_god["process"]["Rule_List"]["r1"]["filter"].set_str("Fw->Daily");
    g_god.set_user("superusers");

    // A plan: nothing changes, nothing is recorded or written, each entry is noted once.
    const std::string before = godtest::text_of(g_god);
    std::vector<ConfCascadeEntry> noted;
    {
        ConfCascadePlan plan;
        conf_OnAliasRenamed("Fw", "Fx");
        conf_OnEquipTypeDeleted("Fw");
        noted = plan.Entries();
    }
    EXPECT_EQ(godtest::text_of(g_god), before);
    EXPECT_TRUE(recorder.history.empty());
    EXPECT_EQ(recorder.logFormatRefills, 0);
    std::set<std::string> names;
    for (const ConfCascadeEntry& e : noted)
        EXPECT_TRUE(names.insert(e.list + "/" + e.key).second) << e.list << "/" << e.key << " noted twice";
    for (const char* entry : {"Filters/Fw->Daily", "Signatures/sigA", "Collect_List/col1", "requester/q1",
                              "Job_List/job1", "alerts/al1", "Summary_List/s1", "Rule_List/r1"})
        EXPECT_TRUE(names.count(entry)) << entry;
    EXPECT_FALSE(names.count("alerts/al2"));
    // What a person reads of it.
    EXPECT_NE(conf_CascadeEntriesText(noted).find("\nThe job \"job1\" would be changed with it."),
              std::string::npos)
        << conf_CascadeEntriesText(noted);
    EXPECT_NE(conf_CascadeEntriesText(noted).find("\nThe alert \"al1\" would be changed with it."), std::string::npos)
        << conf_CascadeEntriesText(noted);

    // A format still named by a job step, an alert, a summary and a mapping rule.
    std::set<std::string> users;
    for (const ConfCascadeEntry& e : conf_FormatUsers("Fw->Daily"))
        users.insert(e.list + "/" + e.key);
    EXPECT_EQ(users, (std::set<std::string>{"Job_List/job1", "alerts/al1", "Summary_List/s1", "Rule_List/r1"}));

    conf_OnAliasRenamed("Fw", "Fx");
    EXPECT_EQ(g_god["process"]["Job_List"]["job1"]["Jobs"][0]["Name"].str_value(), "Fx->Daily");
    EXPECT_EQ(g_god["process"]["Job_List"]["job1"]["Jobs"][1]["Name"].str_value(), "Fw->Daily");  // a signature
    EXPECT_EQ(g_god["alert"]["alerts"]["al1"]["rules"][0]["name"].str_value(), "Fx->Daily->host");
    EXPECT_EQ(g_god["alert"]["alerts"]["al2"]["rules"][0]["name"].str_value(), "Rt->Syslog->host");
    EXPECT_EQ(text({"process", "Summary_List", "s1", "filter_name"}), "Fx->Daily");
    EXPECT_EQ(text({"process", "Rule_List", "r1", "filter"}), "Fx->Daily");
    EXPECT_TRUE(conf_FormatUsers("Fw->Daily").empty());

    conf_OnEquipTypeDeleted("Fx");
    EXPECT_EQ(g_god["process"]["Job_List"]["job1"]["Jobs"][0]["Name"].str_value(), "(NoType)->Daily");
    EXPECT_EQ(g_god["alert"]["alerts"]["al1"]["rules"][0]["name"].str_value(), "(NoType)->Daily->host");
    EXPECT_EQ(filter_name(0), "(NoType)->Daily");
}

// What still names an entry by its name, for its delete: job steps by their kind, the
// scheduler's tasks of a job, the alerts that take an action or read a collect.
TEST_F(Cascades, TheEntriesThatNameAnEntryAreFound)
{
    GodNode& steps = g_god["process"]["Job_List"]["job1"]["Jobs"];
    const std::pair<int, const char*> made[] = {{1, "sigA"}, {3, "col1"}, {7, "mail"}, {2, "col1"}};
    for (const auto& [type, name] : made) {
        GodNode& step = steps.push_back();
        step["Type"].set_int(type);
        step["Name"].set_str(name);
    }
    GodNode& task = g_god["process"]["Scheduler"]["task"].push_back();
    task["name"].set_str("nightly");
    task["item"].set_str("job1");
    GodNode& alert = g_god["alert"]["alerts"]["al1"];
    alert["source"].set_str("[COL] col1");
    alert["actions"].push_back()["name"].set_str("mail");
    const auto users = [](const char* list, const char* name) {
        std::vector<std::string> found;
        for (const ConfCascadeEntry& e : conf_EntryUsers(list, name))
            found.push_back(e.list + "/" + e.key);
        return found;
    };
    EXPECT_EQ(users("Signatures", "sigA"), std::vector<std::string>{"Job_List/job1"});
    EXPECT_EQ(users("Signatures", "sigB"), std::vector<std::string>{});
    EXPECT_EQ(users("Collect_List", "col1"), (std::vector<std::string>{"Job_List/job1", "alerts/al1"}));
    EXPECT_EQ(users("requester", "col1"), std::vector<std::string>{"Job_List/job1"});
    EXPECT_EQ(users("actions", "mail"), (std::vector<std::string>{"Job_List/job1", "alerts/al1"}));
    EXPECT_EQ(users("Job_List", "job1"), std::vector<std::string>{"task/nightly"});
    EXPECT_EQ(conf_UsersRefusalText("the job \"job1\"", conf_EntryUsers("Job_List", "job1")),
              "The job \"job1\" is not deleted: the task \"nightly\" names it.");
    EXPECT_EQ(conf_UsersRefusalText("the collect \"col1\"", conf_EntryUsers("Collect_List", "col1")),
              "The collect \"col1\" is not deleted: the job \"job1\", the alert \"al1\" name it.");
}

// The refusal every delete command of a named kind asks before its question: one per kind a job
// step runs, "" for an entry nothing names.
TEST_F(Cascades, ADeleteOfAnEntryAJobStepRunsIsRefusedNamingTheJob)
{
    const std::tuple<int, const char*, const char*> kinds[] = {
        {2, "requester", "The query \"x\" is not deleted: the job \"job1\" names it."},
        {4, "Rule_List", "The data mapping rule \"x\" is not deleted: the job \"job1\" names it."},
        {5, "alerts", "The alert \"x\" is not deleted: the job \"job1\" names it."},
        {6, "Tools", "The tool \"x\" is not deleted: the job \"job1\" names it."},
        {7, "actions", "The action \"x\" is not deleted: the job \"job1\" names it."},
        {8, "Summary_List", "The summary \"x\" is not deleted: the job \"job1\" names it."},
        {9, "Report_List", "The report \"x\" is not deleted: the job \"job1\" names it."},
        {10, "Chart_List", "The chart \"x\" is not deleted: the job \"job1\" names it."},
    };
    for (const auto& [type, list, said] : kinds) {
        SCOPED_TRACE(list);
        g_god["process"]["Job_List"].erase("job1");
        GodNode& step = g_god["process"]["Job_List"]["job1"]["Jobs"].push_back();
        step["Type"].set_int(type);
        step["Name"].set_str("x");
        EXPECT_EQ(conf_DeleteUsersRefusal(list, "x"), said);
        EXPECT_EQ(conf_DeleteUsersRefusal(list, "y"), "");
    }
    // A step of another kind naming the same text names another entry.
    EXPECT_EQ(conf_DeleteUsersRefusal("alerts", "x"), "");
}

// A plan checks what a cascade would change against a profile as each entry's own edit would:
// passage to it and level 2 on it.
TEST_F(Cascades, APlanNamesTheEntriesAProfileMayNotChange)
{
    g_god.set_right("movers", 2);  // passage, as every profile is given
    g_god["process"]["Collect_List"].set_right("movers", 1);
    g_god["process"].set_right("movers", 1);
    g_god["Logs"].set_right("movers", 1);
    g_god["requester"].set_right("movers", 1);
    g_god["process"]["Collect_List"]["col3"].set_right("movers", 2);
    const ConfCascadeCheck check = conf_CheckCascade([] { conf_OnEquipmentRenamed("fw1", "fw9"); }, "movers");
    std::set<std::string> all, refused;
    for (const ConfCascadeEntry& e : check.entries)
        all.insert(e.list + "/" + e.key);
    for (const ConfCascadeEntry& e : check.refused)
        refused.insert(e.list + "/" + e.key);
    EXPECT_EQ(all, (std::set<std::string>{"LogFile_List/ref1", "Collect_List/col1", "Collect_List/col3"}));
    EXPECT_EQ(refused, (std::set<std::string>{"LogFile_List/ref1", "Collect_List/col1"}));
    EXPECT_EQ(conf_CascadeRefusalText("the equipment \"fw1\"", "saved", check, "movers"),
              "The equipment \"fw1\" is not saved.\n"
              "The reference log \"ref1\" would be changed with it.\n"
              "The collects \"col1\", \"col3\" would be changed with it.\n"
              "Your profile \"movers\" does not allow changes to the reference log \"ref1\" and the collect \"col1\".");
    EXPECT_EQ(text({"process", "Collect_List", "col1", "Equipment"}), "fw1");
    EXPECT_FALSE(conf_CheckCascade([] { conf_OnEquipmentRenamed("fw1", "fw9"); }, "superusers").Refused());
}

TEST_F(Cascades, EveryCascadeLeavesTheDatabaseActingAsTheProfile)
{
    const std::vector<std::pair<const char*, std::function<void()>>> cascades = {
        {"type deleted", [] { conf_OnEquipTypeDeleted("Nothing"); }},
        {"type renamed", [] { conf_OnEquipTypeRenamed("T2", "Rt"); }},
        {"type name changed", [] { conf_OnEquipTypeNameChanged("T2", "T9"); }},
        {"equipment renamed", [] { conf_OnEquipmentRenamed("Nothing", "Other"); }},
        {"filter deleted", [] { conf_OnFilterDeleted("Nothing"); }},
        {"equipment deleted", [] { conf_OnEquipmentDeleted("Nothing"); }},
        {"signature deleted", [] { conf_OnSignatureDeleted("sigA"); }},
        {"collect deleted", [] { conf_OnCollectDeleted("col1"); }},
    };
    recorder.profile = "operators";
    for (const auto& [name, run] : cascades) {
        SCOPED_TRACE(name);
        g_god.set_user("someone");
        run();
        EXPECT_EQ(g_god.user(), "operators");
    }
}

TEST_F(Cascades, RightsByPath)
{
    struct Case {
        const char* user;
        std::vector<const char*> path;  // tree, section, then up to three keys
        int level;
    };
    const std::vector<Case> cases = {
        {"", {"environment", "NoSuch"}, 0},
        {"admin", {"environment", "Equip_List"}, 2},
        {"admin", {"environment", "Equip_List", "fw1", "IPAddr"}, 2},
        {"admin", {"environment", "Equip_List", "fw1.corp"}, 2},
        {"admin", {"Logs", "Filters", "Data"}, -1},
        {"bob", {"environment", "Equip_List"}, 0},
        {"admin", {"environment", "NoSuch"}, -1},
        {"admin", {"environment", "Equip_List", "fw9"}, -1},
        {"admin", {"nosuchtree", "x"}, -1},
    };
    const std::string before = godtest::text_of(g_god);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + ":" + c.path[0] + "/" + c.path[1]);
        auto at = [&](size_t i) { return i < c.path.size() ? c.path[i] : nullptr; };
        EXPECT_EQ(getPrivatePerm(c.user, at(0), at(1), at(2), at(3), at(4)), c.level);
    }
    EXPECT_EQ(godtest::text_of(g_god), before);  // nothing created on the way

    EXPECT_EQ(setPrivatePerm("bob", 1, "environment", "Equip_List", "fw1"), 1);
    EXPECT_EQ(getPrivatePerm("bob", "environment", "Equip_List", "fw1"), 1);
    EXPECT_EQ(setPrivatePerm("bob", 2, "environment", "Nope"), -1);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(setPrivatePerm("bob", 2, "alert", "Rules"), -1);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Conf inconnue pour setPrivatePerm alert");
    EXPECT_EQ(getPrivatePerm("bob", "alert", "Rules"), 2);
    for (const ConfigTreeFile& f : configSet.saveOrder())
        EXPECT_FALSE(fs::exists(f.path)) << f.tree;
}

TEST_F(Cascades, Aliases)
{
    auto pieces = [](const std::string& list) {
        std::set<std::string> out;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(';', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                out.insert(list.substr(start, end - start));
            start = end + 1;
        }
        return out;
    };
    EXPECT_EQ(pieces(getPrivateAliases("environment", "Collector_List", "c1")),
              (std::set<std::string>{"environment:Equip_List:fw1", "environment:Equip_List:rt1:Links"}));
    EXPECT_EQ(pieces(getPrivateAliases("environment", "Admin_List", "T1")),
              (std::set<std::string>{"environment:Equip_List:fw1"}));  // the Alias_List entry is not listed
    EXPECT_EQ(getPrivateAliases("environment", "Collector_List", "c3"), "");
    EXPECT_EQ(getPrivateAliases("environment", "Collector_List", "c9"), "");
}

TEST_F(Cascades, GrantRequesterAccess)
{
    g_god["requester"]["q1"].rights()["newp"] = 1;
    conf_GrantRequesterAccess("newp");
    EXPECT_EQ(g_god.rights().at("newp"), 2);
    // Passage only through the other trees and their lists: writing there is for the
    // lists the profile is given Modify on.
    EXPECT_EQ(g_god["environment"].rights().at("newp"), 1);
    EXPECT_EQ(g_god["environment"]["Equip_List"].rights().at("newp"), 1);
    EXPECT_EQ(g_god["requester"].rights().at("newp"), 2);
    EXPECT_EQ(g_god["requester"]["q1"].rights().at("newp"), 1);  // stored queries keep their level
    // A query made before the profile, which it held no level on, it may see and run but not
    // change.
    EXPECT_EQ(conf_LevelOf(g_god["requester"]["q2"], "newp"), 1);
    EXPECT_FALSE(g_god["environment"]["Equip_List"]["fw1"].rights().contains("newp"));
    for (const ConfigTreeFile& f : configSet.saveOrder())
        EXPECT_FALSE(fs::exists(f.path)) << f.tree;
}

// A profile that an earlier grant let write every list and option loses that: it keeps
// passage only, while "superusers" keeps level 2 whatever is granted.
TEST_F(Cascades, GrantRequesterAccessLowersWritingOutsideTheQueries)
{
    for (GodNode* node : {&g_god["admin"], &g_god["admin"]["Version"], &g_god["alert"]["Rules"],
                          &g_god["Logs"]["Signatures"]})
        node->rights()["newp"] = 2;
    conf_GrantRequesterAccess("newp");
    EXPECT_EQ(g_god["admin"].rights().at("newp"), 1);
    EXPECT_EQ(g_god["admin"]["Version"].rights().at("newp"), 1);
    EXPECT_EQ(g_god["alert"]["Rules"].rights().at("newp"), 1);
    EXPECT_EQ(g_god["Logs"]["Signatures"].rights().at("newp"), 1);

    conf_GrantRequesterAccess("superusers");
    EXPECT_EQ(g_god.rights().at("superusers"), 2);
    EXPECT_EQ(g_god["admin"].rights().at("superusers"), 2);
    EXPECT_EQ(g_god["environment"]["Equip_List"].rights().at("superusers"), 2);
    EXPECT_EQ(g_god["requester"].rights().at("superusers"), 2);
}

TEST_F(Cascades, RemoveUserRights)
{
    ASSERT_TRUE(conf_RemoveUserRights("admin"));
    std::vector<const GodNode*> work{&g_god};
    size_t visited = 0;
    while (!work.empty()) {
        const GodNode* n = work.back();
        work.pop_back();
        ++visited;
        EXPECT_FALSE(n->rights().contains("admin")) << godtest::path_of(n);
        if (n->is_link())
            continue;
        if (auto* m = n->smp_map())
            for (auto& [k, c] : *m)
                work.push_back(c.get());
        if (auto* v = n->vec_list())
            for (auto& c : *v)
                work.push_back(c.get());
    }
    EXPECT_GT(visited, 50u);
    for (const ConfigTreeFile& f : configSet.saveOrder()) {
        SCOPED_TRACE(f.tree);
        // admin included: its levels are those of every other tree.
        EXPECT_EQ(read_file(f.path), godtest::text_of(g_god[f.tree]));
    }
}

// A change with its cascade: while it is open nothing of it is recorded and the main file is left
// alone; written, every tree file and the main file hold it, and only then is it recorded. Where a
// file cannot be written, Writable() says which before anything changes.
TEST_F(Cascades, AChangeIsWrittenWholeBeforeItIsRecorded)
{
    const fs::path main = configSet.mainFilePath();
    write_file(main, godtest::text_of(g_god));
    ASSERT_TRUE(configSet.SaveAllConfigTrees(false));
    const std::string mainBefore = read_file(main);
    {
        ConfChange change(ConfCascade::EquipmentDeleted);
        ASSERT_TRUE(change.Writable());
        conf_OnEquipmentDeleted("fw1");
        ASSERT_TRUE(conf_WriteTreeFile(g_god["process"]));
        EXPECT_TRUE(recorder.history.empty());
        EXPECT_EQ(read_file(main), mainBefore);
        ASSERT_TRUE(change.Write());
    }
    EXPECT_EQ(recorder.history.size(), 3u);
    GodNode stored;
    ASSERT_TRUE(god_load_report(main.string(), stored).clean());
    EXPECT_FALSE(stored["process"]["Collect_List"].has_key("col1"));
    EXPECT_EQ(stored["process"]["LogFile_List"]["ref1"]["Equipment"].str_value(), "(UNDEFINED)");
    stored.clear();
    for (const ConfigTreeFile& f : configSet.saveOrder())
        EXPECT_EQ(read_file(f.path), godtest::text_of(g_god[f.tree])) << f.tree;

    // The process file cannot be written: said before anything is changed.
    recorder.history.clear();
    fs::remove(configSet.treeFiles().process);
    fs::create_directories(configSet.treeFiles().process / "blocked");
    ConfChange blocked(ConfCascade::EquipmentEdited);
    EXPECT_FALSE(blocked.Writable());
    EXPECT_EQ(blocked.FailedFile(), configSet.treeFiles().process);
    EXPECT_TRUE(recorder.history.empty());
}

// A store while the main file on disk does not read: the damaged bytes are kept aside (and said),
// and the whole configuration in use is written in its place.
TEST_F(Cascades, AStoreOverAnUnreadableMainFileKeepsItAndWritesTheWholeConfiguration)
{
    const fs::path main = configSet.mainFilePath();
    const std::string damaged = "smp( \"__root__\", 0, superusers:2 ) {\r\n\tstr( \"Mark\", 0, superusers:2 ) = \"x\"\r\n";
    write_file(main, damaged);
    g_god["environment"]["Equip_List"]["fwnew"]["IPAddr"].set_str("10.0.0.9");
    ASSERT_TRUE(conf_WriteTreeFile(g_god["environment"]));
    EXPECT_EQ(read_file(DamagedCopyPath(main)), damaged);
    GodNode stored;
    ASSERT_TRUE(god_load_report(main.string(), stored).clean());
    EXPECT_EQ(stored["environment"]["Equip_List"]["fwnew"]["IPAddr"].str_value(), "10.0.0.9");
    EXPECT_TRUE(stored["process"].has_key("Collect_List"));
    stored.clear();
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_NE(prompt.asked.back().text.find("It is kept as \"" + DamagedCopyPath(main).string() + "\""),
              std::string::npos)
        << prompt.asked.back().text;
}

// What one change recorded, merged: each entry once under its new name, a Delete in place of the
// Modify before it, attempts and other actions as they are.
TEST(HistoryMerge, EachEntryOnceUnderItsNewName)
{
    const auto e = [](int action, const char* module, const char* item, const char* text = "") {
        return ConfHistoryEntry{action, module, item, text};
    };
    struct Case {
        const char* what;
        std::vector<ConfHistoryEntry> held, recorded;
    };
    const std::vector<Case> cases = {
        {"a rename then the save under the new name",
         {e(2, "Equip_List", "rt2", "rt2b"), e(2, "Equip_List", "rt2b")},
         {e(2, "Equip_List", "rt2", "rt2b")}},
        {"two steps of one cascade", {e(2, "Collect_List", "c"), e(2, "Collect_List", "c")}, {e(2, "Collect_List", "c")}},
        {"changed then deleted", {e(2, "Signatures", "s"), e(2, "Collect_List", "c"), e(4, "Signatures", "s")},
         {e(4, "Signatures", "s"), e(2, "Collect_List", "c")}},
        {"the same name in two modules", {e(2, "Jobs", "x"), e(2, "rules", "x")}, {e(2, "Jobs", "x"), e(2, "rules", "x")}},
        {"attempts stay", {e(3, "Equip_List", "a"), e(3, "Equip_List", "a")}, {e(3, "Equip_List", "a"), e(3, "Equip_List", "a")}},
        {"deleted then made again", {e(4, "Jobs", "j"), e(0, "Jobs", "j")}, {e(4, "Jobs", "j"), e(0, "Jobs", "j")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ConfHistoryEntry> held = c.held;
        confMergeHistory(held);
        ASSERT_EQ(held.size(), c.recorded.size());
        for (size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(held[i].action, c.recorded[i].action) << i;
            EXPECT_EQ(held[i].module + "/" + held[i].item + "/" + held[i].text,
                      c.recorded[i].module + "/" + c.recorded[i].item + "/" + c.recorded[i].text);
        }
    }
}

// A type deleted records each entry it rewrote once, under the history's module of its list: a
// collect whose type and format both follow is one line; job steps and alert rules are recorded
// under "Jobs" and "rules".
TEST_F(Cascades, ATypeDeleteRecordsEachEntryItRewroteOnce)
{
    g_god["process"]["Collect_List"]["col1"]["EquipType"].set_str("Firewall");
    GodNode& step = g_god["process"]["Job_List"]["job1"]["Jobs"].push_back();
    step["Type"].set_int(0);
    step["Name"].set_str("Fw->Daily");
    g_god["alert"]["alerts"]["al1"]["rules"].push_back()["name"].set_str("Fw->Daily->host");
    conf_OnEquipTypeDeleted("Fw", "Firewall");
    std::map<std::string, int> lines;
    for (const HistoryEntry& h : recorder.history)
        ++lines[h.module + "/" + h.item];
    EXPECT_EQ(lines["Collect_List/col1"], 1);
    EXPECT_EQ(lines["Jobs/job1"], 1);
    EXPECT_EQ(lines["rules/al1"], 1);
    EXPECT_EQ(lines.count("Job_List/job1"), 0u);
    EXPECT_EQ(lines.count("alerts/al1"), 0u);
    for (const auto& [entry, count] : lines)
        EXPECT_EQ(count, 1) << entry;
}

// A cascade that would delete, or leave without its format, an entry a job step, an alert or a
// task still names is refused as that entry's own delete is, naming it and who names it.
TEST_F(Cascades, ACascadeNeverTakesAlongWhatAJobOrAnAlertNames)
{
    GodNode& steps = g_god["process"]["Job_List"]["job1"]["Jobs"];
    GodNode& collect = steps.push_back();
    collect["Type"].set_int(3);
    collect["Name"].set_str("col1");
    GodNode& signature = steps.push_back();
    signature["Type"].set_int(1);
    signature["Name"].set_str("sigB");
    g_god["alert"]["alerts"]["al1"]["source"].set_str("[COL] col3");
    g_god.set_user("superusers");
    const std::string before = godtest::text_of(g_god);

    // fw1 takes col1 (job1) and col3 (al1) along.
    const ConfCascadeCheck deleted = conf_CheckCascade([] { conf_OnEquipmentDeleted("fw1"); }, "superusers");
    EXPECT_TRUE(deleted.Refused());
    EXPECT_TRUE(deleted.refused.empty());
    EXPECT_EQ(conf_CascadeRefusalText("the equipment \"fw1\"", "deleted", deleted, "superusers"),
              "The equipment \"fw1\" is not deleted.\n"
              "The reference log \"ref1\" would be changed with it.\n"
              "The collects \"col1\", \"col3\" would be deleted with it.\n"
              "The collect \"col1\" is not deleted: the job \"job1\" names it.\n"
              "The collect \"col3\" is not deleted: the alert \"al1\" names it.");
    // Fw->Daily leaves col1 without its format and empties sigB, which job1 runs.
    const ConfCascadeCheck format = conf_CheckCascade([] { conf_OnFilterDeleted("Fw->Daily"); }, "superusers");
    std::set<std::string> named;
    for (const ConfNamedEntry& n : format.named)
        named.insert(n.entry.list + "/" + n.entry.key);
    EXPECT_EQ(named, (std::set<std::string>{"Signatures/sigB", "Collect_List/col1"}));
    const std::string said = conf_CascadeRefusalText("the log format \"Fw->Daily\"", "deleted", format, "superusers");
    EXPECT_NE(said.find("\nThe signature \"sigB\" is not deleted: the job \"job1\" names it."), std::string::npos) << said;
    EXPECT_NE(said.find("\nThe collect \"col1\" is not changed: the job \"job1\" names it."), std::string::npos) << said;
    // A rename changes what job1 and al1 name with their names kept: not refused.
    EXPECT_FALSE(conf_CheckCascade([] { conf_OnEquipmentRenamed("fw1", "fw9"); }, "superusers").Refused());
    EXPECT_FALSE(conf_CheckCascade([] { conf_OnEquipTypeDeleted("Fw"); }, "superusers").Refused());
    EXPECT_EQ(godtest::text_of(g_god), before);
    EXPECT_TRUE(recorder.history.empty());
}

// A collector or gateway deleted leaves the collects of the equipments it collects (directly, or
// behind a gateway of the collector) without a collector: a job or an alert that names one refuses
// the delete; the equipments are what the delete writes.
TEST_F(Cascades, ACollectorOrGatewayDeleteNeverLeavesAJobsCollectWithoutItsCollector)
{
    GodNode& environment = g_god["environment"];
    GodNode& collector = environment["Collector_List"]["colX"];
    collector["IPAddr"].set_str("127.0.0.1");
    GodNode& gateway = environment["Gateway_List"]["gwX"];
    gateway["Collector"].set_link(collector);
    environment["Equip_List"]["eqA"]["Collector"].set_link(collector);
    environment["Equip_List"]["eqB"]["Gateway"].set_link(gateway);
    environment["Equip_List"]["eqC"]["IPAddr"].set_str("127.0.0.3");
    const std::pair<const char*, const char*> collects[] = {{"cA", "eqA"}, {"cB", "eqB"}, {"cC", "eqC"}};
    for (const auto& [name, equipment] : collects) {
        g_god["process"]["Collect_List"][name]["Equipment"].set_str(equipment);
        GodNode& step = g_god["process"]["Job_List"]["job1"]["Jobs"].push_back();
        step["Type"].set_int(3);
        step["Name"].set_str(name);
    }
    g_god.set_user("superusers");
    const std::string before = godtest::text_of(g_god);

    const ConfCascadeCheck collectorGone =
        conf_CheckCascade([] { conf_OnEnvironmentEntryDeleted("Collector_List", "colX"); }, "superusers");
    std::set<std::string> written;
    for (const ConfCascadeEntry& e : collectorGone.entries)
        written.insert(e.list + "/" + e.key);
    EXPECT_EQ(written, (std::set<std::string>{"Gateway_List/gwX", "Equip_List/eqA"}));
    EXPECT_EQ(conf_CascadeRefusalText("the collector \"colX\"", "deleted", collectorGone, "superusers"),
              "The collector \"colX\" is not deleted.\n"
              "The equipment \"eqA\" would be changed with it.\n"
              "The gateway \"gwX\" would be changed with it.\n"
              "The collect \"cA\" would be left without its collector: the job \"job1\" names it.\n"
              "The collect \"cB\" would be left without its collector: the job \"job1\" names it.");
    const ConfCascadeCheck gatewayGone =
        conf_CheckCascade([] { conf_OnEnvironmentEntryDeleted("Gateway_List", "gwX"); }, "superusers");
    ASSERT_EQ(gatewayGone.named.size(), 1u);
    EXPECT_EQ(gatewayGone.named[0].entry.key, "cB");
    // A rename leaves them collected.
    EXPECT_FALSE(conf_CheckCascade([] { conf_OnEnvironmentEntryMoved("Collector_List", "colX"); }, "superusers").Refused());
    EXPECT_EQ(godtest::text_of(g_god), before);
}
