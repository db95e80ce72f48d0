// The rights of the nodes the console makes by itself, their repair at load,
// and the checks and words of refused changes.

#include "common/config/ConfRights.h"

#include "common/config/GodLoad.h"
#include "god_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every node of a tree with its path, links not followed.
template <class F>
void ForEachNode(const GodNode& root, F&& f)
{
    std::vector<const GodNode*> work{&root};
    while (!work.empty()) {
        const GodNode* n = work.back();
        work.pop_back();
        f(*n);
        if (n->is_link())
            continue;
        if (auto* m = n->smp_map())
            for (auto& [k, c] : *m)
                work.push_back(c.get());
        if (auto* i = n->imp_map())
            for (auto& [k, c] : *i)
                work.push_back(c.get());
        if (auto* v = n->vec_list())
            for (auto& c : *v)
                work.push_back(c.get());
    }
}

}  // namespace

// The fault of a list made with the unchecked access: no rights, so that the
// administrators' first guarded access made "superusers:0" and was refused.
TEST(MadeNodes, AListMadeOnTheFlyLetsSuperusersCreateEntries)
{
    GodTree god("superusers");
    GodNode& environment = god.get("environment");
    environment.make_smp();
    environment.rights()["operators"] = 1;

    GodNode& list = conf_MakeChild(environment, "Collector_List");
    list.make_smp();
    EXPECT_EQ(list.rights(), (GodNode::Rights{{"operators", 1}, {"superusers", 2}}));

    GodNode& entry = god.get("environment").get("Collector_List").get("c1");
    EXPECT_NE(&entry, &list) << list.status();
    EXPECT_EQ(entry.get("IPAddr").put("127.0.0.1"), "#Ok Key IPAddr was set to 127.0.0.1");

    // The view-only profile may not create in it.
    god.rights()["operators"] = 1;
    god.set_user("operators");
    GodNode& refused = god.get("environment").get("Collector_List").get("c2");
    EXPECT_EQ(&refused, &god["environment"]["Collector_List"]);
    EXPECT_FALSE(god["environment"]["Collector_List"].has_key("c2"));
}

TEST(MadeNodes, AnExistingChildIsLeftAsItIs)
{
    GodTree god("superusers");
    GodNode& admin = god.get("admin");
    GodNode& port = admin.get("monitor_port");
    port.put(27401);
    port.rights()["operators"] = 1;
    const GodNode::Rights before = port.rights();

    GodNode& again = conf_MakeChild(admin, "monitor_port");
    EXPECT_EQ(&again, &port);
    EXPECT_EQ(again.rights(), before);
    EXPECT_EQ(again.int_value(), 27401);
}

TEST(MadeNodes, IntegerKeysAndANilParent)
{
    GodNode scheduler;  // nil, no rights: the made child still gives "superusers" level 2
    GodNode& task = conf_MakeChild(scheduler, "task");
    task.make_imp();
    GodNode& first = conf_MakeChild(task, 0);
    EXPECT_TRUE(scheduler.is_smp());
    EXPECT_EQ(task.rights(), (GodNode::Rights{{"superusers", 2}}));
    EXPECT_EQ(first.rights(), (GodNode::Rights{{"superusers", 2}}));
    EXPECT_TRUE(task.has_key(0));
}

TEST(MadeNodes, ShareRightsDownFillsOnlyNodesWithout)
{
    GodNode entry;
    entry.rights() = {{"admin", 2}, {"superusers", 2}};
    entry["Comment"].set_str("x");
    entry["Jobs"].push_back()["Name"].set_str("step");
    entry["Kept"].rights()["other"] = 1;
    conf_ShareRightsDown(entry);
    EXPECT_EQ(entry["Comment"].rights(), entry.rights());
    EXPECT_EQ(entry["Jobs"][0]["Name"].rights(), entry.rights());
    EXPECT_EQ(entry["Kept"].rights(), (GodNode::Rights{{"other", 1}}));
}

// A file written by an earlier build: lists and options with "superusers:0" or no entry.
TEST(RightsRepair, SuperusersGetLevelTwoEverywhereOthersKeepTheirs)
{
    const std::string text =
        "smp( \"__root__\", 0, superusers:2 ) {\r\n"
        "\tsmp( \"admin\", 0, superusers:2, operators:1 ) {\r\n"
        "\t\tint( \"monitor_port\", 0, superusers:0 ) = 4242\r\n"
        "\t\tint( \"files_transfert_port\", 0 ) = 4243\r\n"
        "\t\tstr( \"smtp_host\", 0, operators:2, superusers:2 ) = \"\"\r\n"
        "\t}\r\n"
        "\tsmp( \"environment\", 0, superusers:2, operators:1 ) {\r\n"
        "\t\tsmp( \"Collector_List\", 0, superusers:0, operators:1 ) {\r\n"
        "\t\t\tsmp( \"c1\", 0 ) {\r\n"
        "\t\t\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\r\n"
        "\t\t\t}\r\n"
        "\t\t}\r\n"
        "\t}\r\n"
        "\tsmp( \"process\", 0, superusers:2 ) {\r\n"
        "\t\tsmp( \"Scheduler\", 0 ) {\r\n"
        "\t\t\timp( \"task\", 0, superusers:1 ) {\r\n"
        "\t\t\t}\r\n"
        "\t\t}\r\n"
        "\t}\r\n"
        "}\r\n";
    GodTree god("superusers");
    ASSERT_TRUE(god_load_text(text, god).clean());

    // Nodes that do not give "superusers" level 2 (an entry below 2, or none on them nor above
    // them): each is given an entry; a node that holds level 2 from above is left as written, so
    // that a repaired tree reads and writes back unchanged.
    std::vector<std::string> inheriting;
    ForEachNode(god, [&](const GodNode& n) {
        if (!n.rights().contains("superusers"))
            inheriting.push_back(godtest::path_of(&n));
    });
    // monitor_port and Collector_List (level 0), task (level 1); the nodes below them that name
    // no level hold the repaired one.
    EXPECT_EQ(conf_RepairSuperusersRights(god), 3u);
    ForEachNode(god, [&](const GodNode& n) { EXPECT_EQ(conf_LevelOf(n, "superusers"), 2) << godtest::path_of(&n); });
    std::vector<std::string> stillInheriting;
    ForEachNode(god, [&](const GodNode& n) {
        if (!n.rights().contains("superusers"))
            stillInheriting.push_back(godtest::path_of(&n));
    });
    EXPECT_EQ(stillInheriting, inheriting);
    EXPECT_EQ(god["admin"]["monitor_port"].rights().at("superusers"), 2);
    EXPECT_EQ(god["process"]["Scheduler"]["task"].rights().at("superusers"), 2);

    EXPECT_EQ(god["admin"].rights().at("operators"), 1);
    EXPECT_EQ(god["admin"]["smtp_host"].rights().at("operators"), 2);
    EXPECT_FALSE(god["admin"]["monitor_port"].rights().contains("operators"));
    EXPECT_EQ(god["environment"]["Collector_List"].rights().at("operators"), 1);
    EXPECT_EQ(conf_RepairSuperusersRights(god), 0u);  // a repaired tree needs nothing more

    // And the administrators' writes that were refused now pass.
    EXPECT_EQ(god.get("admin").get("monitor_port").put(27401), "#Ok Key monitor_port was set to 27401");
    EXPECT_NE(&god.get("environment").get("Collector_List").get("c2"), &god["environment"]["Collector_List"]);
}

TEST(RightsRepair, LinksAreNotFollowed)
{
    GodTree god("superusers");
    GodNode& target = god["a"]["t"];
    target.set_str("x");
    target.rights()["superusers"] = 2;
    god["b"]["l"].set_link(target);
    god["b"]["l"].rights() = {{"superusers", 0}};
    conf_RepairSuperusersRights(god);
    EXPECT_EQ(god["b"]["l"].rights(), (GodNode::Rights{{"superusers", 2}}));
    EXPECT_EQ(target.rights(), (GodNode::Rights{{"superusers", 2}}));
}

// A profile's users made an entry with its Modify of the time; the level given later on the
// entry reaches what they made in it, lower levels and other names stay, links are left alone.
TEST(LoweredLevels, WhatLiesBelowHoldsNoHigherLevelThanTheEntry)
{
    GodTree god("superusers");
    GodNode& list = god["environment"]["Equip_List"];
    list.rights() = {{"superusers", 2}, {"envops", 2}};
    GodNode& entry = list["eqC"];
    entry.rights() = {{"superusers", 2}, {"envops", 2}};
    entry["IPAddr"].set_str("10.0.0.3");
    entry["IPAddr"].rights() = {{"superusers", 2}, {"envops", 2}};
    entry["Notes"]["a"].set_str("x");
    entry["Notes"].rights() = {{"envops", 2}, {"viewers", 2}};
    entry["Notes"]["a"].rights() = {{"envops", 0}};
    GodNode& collector = god["environment"]["Collector_List"]["c1"];
    collector["IPAddr"].set_str("127.0.0.1");
    collector.rights() = {{"envops", 2}};
    entry["Collector"].set_link(collector);

    entry.set_right("envops", 1);
    EXPECT_EQ(conf_LowerBelow(entry, "envops"), 2u);
    EXPECT_EQ(conf_LevelOf(entry["IPAddr"], "envops"), 1);
    EXPECT_EQ(entry["IPAddr"].rights(), (GodNode::Rights{{"superusers", 2}}));
    EXPECT_EQ(entry["Notes"].rights(), (GodNode::Rights{{"viewers", 2}}));
    EXPECT_EQ(conf_LevelOf(entry["Notes"]["a"], "envops"), 0);
    EXPECT_EQ(entry["Collector"].rights().at("envops"), 2);  // a link: its target's
    EXPECT_EQ(collector.rights().at("envops"), 2);
    // The guarded write of a field is refused now, as on the entry.
    god.set_user("envops");
    god.set_right("envops", 2);
    god["environment"].rights() = {{"superusers", 2}, {"envops", 1}};
    GodNode& asEnvops = god.get("environment").get("Equip_List").get("eqC").get("IPAddr");
    EXPECT_EQ(&asEnvops, &entry["IPAddr"]);
    EXPECT_EQ(asEnvops.put("10.0.0.4"), "#Cannot write in IPAddr");
    EXPECT_EQ(entry["IPAddr"].str_value(), "10.0.0.3");
    EXPECT_EQ(conf_LowerBelow(entry, "envops"), 0u);  // nothing more to lower
}

// The dry run agrees with what the guarded write then does, and touches nothing.
TEST(WriteChecks, WriteRefusedAtMatchesTheGuardedWrite)
{
    struct Case {
        const char* name;
        const char* user;
        std::vector<std::string> path;
        std::optional<std::string> refusedAt;
    };
    const std::vector<Case> cases = {
        {"existing value, level 2", "editor", {"list", "e1", "v"}, std::nullopt},
        {"existing value, view only", "viewer", {"list", "e1", "v"}, std::string("v")},
        {"new key in an entry of level 2", "editor", {"list", "e1", "w"}, std::nullopt},
        {"new key in an entry of level 1", "viewer", {"list", "e1", "w"}, std::string("e1")},
        {"new entry in a list of level 2", "editor", {"list", "e9", "v"}, std::nullopt},
        {"new entry in a list of level 1", "viewer", {"list", "e9", "v"}, std::string("list")},
        {"no passage at the top", "stranger", {"list", "e1", "v"}, std::string("__root__")},
        {"no passage on the way", "blocked", {"list", "e1", "v"}, std::string("list")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GodTree god("superusers");
        GodNode& e1 = god["list"]["e1"];
        e1["v"].set_str("old");
        for (GodNode* n : {static_cast<GodNode*>(&god), &god["list"], &e1, &e1["v"]}) {
            n->rights()["editor"] = 2;
            n->rights()["viewer"] = 1;
        }
        god["list"].rights()["editor"] = 2;
        god["list"].rights()["blocked"] = 0;
        god.rights()["blocked"] = 1;
        const std::string before = godtest::text_of(god);
        const std::optional<std::string> refused =
            conf_WriteRefusedAt(god, {c.path[0], c.path[1], c.path[2]}, c.user);
        EXPECT_EQ(refused, c.refusedAt);
        EXPECT_EQ(godtest::text_of(god), before);

        god.set_user(c.user);
        GodNode* node = &god;
        for (const std::string& k : c.path) {
            GodNode& next = node->get(k);
            if (&next == node)
                break;
            node = &next;
        }
        const std::string message = node->put("new");
        EXPECT_EQ(GodNode::is_ok_status(message), !c.refusedAt.has_value()) << message;
    }
}

TEST(WriteChecks, DeleteRefusedAt)
{
    GodTree god("superusers");
    god["list"]["mine"].rights() = {{"ops", 2}};
    god["list"]["theirs"].rights() = {{"ops", 0}};
    god.rights()["ops"] = 1;
    god["list"].rights()["ops"] = 1;
    EXPECT_EQ(conf_DeleteRefusedAt(god, {"list", "mine"}, "ops"), std::nullopt);
    EXPECT_EQ(conf_DeleteRefusedAt(god, {"list", "theirs"}, "ops"), std::optional<std::string>("theirs"));
    EXPECT_EQ(conf_DeleteRefusedAt(god, {"list", "missing"}, "ops"), std::nullopt);
    EXPECT_EQ(conf_DeleteRefusedAt(god, {"list", "mine"}, "nobody"), std::optional<std::string>("__root__"));
    // The administrators are never refused, not even where a module left a node without their level.
    god["list"]["theirs"].rights()["superusers"] = 0;
    EXPECT_EQ(conf_DeleteRefusedAt(god, {"list", "theirs"}, "superusers"), std::nullopt);
    EXPECT_EQ(conf_WriteRefusedAt(god, {"list", "theirs", "x"}, "superusers"), std::nullopt);
    EXPECT_EQ(conf_ChangeRefusedAt(god, god["list"]["theirs"], "superusers"), std::nullopt);
}

TEST(WriteChecks, ChangeRefusedAtAndCreatorRights)
{
    GodTree god("superusers");
    GodNode& task = god["process"]["Scheduler"]["task"];
    task.make_imp();
    GodNode& entry = task[0];
    entry.rights() = {{"ops", 2}};
    for (GodNode* n : {static_cast<GodNode*>(&god), &god["process"], &god["process"]["Scheduler"], &task})
        n->rights()["ops"] = 1;
    EXPECT_EQ(conf_ChangeRefusedAt(god, entry, "ops"), std::nullopt);
    EXPECT_EQ(conf_ChangeRefusedAt(god, task, "ops"), std::optional<std::string>("task"));
    god["process"]["Scheduler"].rights()["ops"] = 0;
    EXPECT_EQ(conf_ChangeRefusedAt(god, entry, "ops"), std::optional<std::string>("Scheduler"));
    EXPECT_EQ(conf_ChangeRefusedAt(entry, entry, "ops"), std::nullopt);
    GodNode elsewhere;
    elsewhere.rights()["ops"] = 2;
    EXPECT_TRUE(conf_ChangeRefusedAt(god, elsewhere, "ops").has_value());

    EXPECT_EQ(conf_CreatorRights(task, "ops"), (GodNode::Rights{{"ops", 1}, {"superusers", 2}}));
    EXPECT_EQ(conf_CreatorRights(task, "superusers"), (GodNode::Rights{{"superusers", 2}}));
}

// The checks of a list's entry found from the list itself: an existing entry as
// conf_ChangeRefusedAt from the root of its tree, a new one (or the list as a whole) by the
// list's Modify and the passage above it.
TEST(WriteChecks, EntryAndListChangesFoundFromTheList)
{
    GodTree god("superusers");
    GodNode& list = god["process"]["Job_List"];
    GodNode& job = list["job1"];
    job["Comment"].set_str("nightly");
    for (GodNode* n : {static_cast<GodNode*>(&god), &god["process"], &list})
        n->rights()["ops"] = 1;
    EXPECT_EQ(conf_ListChangeRefusedAt(list, "ops"), std::optional<std::string>("Job_List"));
    EXPECT_EQ(conf_EntryChangeRefusedAt(list, "job1", "ops"), std::optional<std::string>("job1"));
    EXPECT_EQ(conf_EntryChangeRefusedAt(list, "job2", "ops"), std::optional<std::string>("Job_List"));
    EXPECT_EQ(conf_EntryChangeRefusedAt(list, "", "ops"), std::optional<std::string>("Job_List"));
    // Modify on the list reaches its entries ("(all)"); an entry's own View caps it.
    list.rights()["ops"] = 2;
    EXPECT_EQ(conf_ListChangeRefusedAt(list, "ops"), std::nullopt);
    EXPECT_EQ(conf_EntryChangeRefusedAt(list, "job1", "ops"), std::nullopt);
    EXPECT_EQ(conf_EntryChangeRefusedAt(list, "job2", "ops"), std::nullopt);
    job.rights()["ops"] = 1;
    EXPECT_EQ(conf_EntryChangeRefusedAt(list, "job1", "ops"), std::optional<std::string>("job1"));
    // No passage through the tree: nothing below it may be changed.
    god["process"].rights()["ops"] = 0;
    EXPECT_EQ(conf_ListChangeRefusedAt(list, "ops"), std::optional<std::string>("process"));
    EXPECT_EQ(conf_EntryChangeRefusedAt(list, "job2", "superusers"), std::nullopt);
    EXPECT_EQ(conf_EntryChangeRefusedAt(list, "job2", "strangers"), std::optional<std::string>("Job_List"));
}

TEST(RefusalWords, GuardedMessagesBecomeWords)
{
    struct Case {
        std::string message;
        bool refusal;
    };
    const std::vector<Case> cases = {
        {"#Key Collector_List access denied", true},
        {"#Cannot write in monitor_port read only", true},
        {"#Cannot write in smtp_host", true},
        {"#Key Count is not string", false},
        {"#Key x type error", false},
        {"#Ok Key a was set to b", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(conf_IsRightsRefusal(c.message), c.refusal);
        const std::string shown = conf_UserMessage(c.message, "operators", "the option \"smtp_host\"");
        EXPECT_EQ(shown, c.refusal ? "Your profile \"operators\" does not allow changes to the option \"smtp_host\"."
                                   : c.message);
    }
    EXPECT_EQ(conf_EntryText("Collector_List", "c1"), "the collector \"c1\"");
    EXPECT_EQ(conf_EntryText("Odd_List", "x"), "\"x\" in Odd_List");
    // A list as a whole, and several of its entries.
    EXPECT_EQ(conf_ListText("actions"), "the actions");
    EXPECT_EQ(conf_ListText("Admin_List"), "the equipment types");
    EXPECT_EQ(conf_ListText("task"), "the tasks of the scheduler");
    EXPECT_EQ(conf_ListText("Odd_List"), "the list \"Odd_List\"");
    EXPECT_EQ(conf_EntriesText("actions", {"cmdact", "mailact"}), "the actions \"cmdact\", \"mailact\"");
    EXPECT_EQ(conf_EntriesText("actions", {"mailact"}), "the action \"mailact\"");
    EXPECT_EQ(conf_EntriesText("actions", {}), "the actions");
    EXPECT_EQ(conf_EntriesText("Odd_List", {"a", "b"}), "\"a\", \"b\" in Odd_List");
}

// A configuration as an earlier version wrote it: every node holds "superusers:2", the profile
// "envops" was given Modify on the entry eqhost and View on the list after eqhost was made, and
// a look-up left "envops:0" and "viewers:0" on nodes no administrator gives a level on.
const char* const kEarlierFile =
    "smp( \"__root__\", 0, envops:2, superusers:2, viewers:2 ) {\r\n"
    "\tsmp( \"alert\", 0, envops:1, superusers:2, viewers:1 ) {\r\n"
    "\t\tsmp( \"alerts\", 0, envops:1, superusers:2, viewers:1 ) {\r\n"
    "\t\t\tsmp( \"alert1\", 0, superusers:2, viewers:0 ) {\r\n"
    "\t\t\t\tstr( \"status\", 0, superusers:2 ) = \"On\"\r\n"
    "\t\t\t}\r\n"
    "\t\t}\r\n"
    "\t}\r\n"
    "\tsmp( \"environment\", 0, envops:1, superusers:2, viewers:1 ) {\r\n"
    "\t\tsmp( \"Equip_List\", 0, envops:1, superusers:2, viewers:1 ) {\r\n"
    "\t\t\tsmp( \"eqhost\", 0, envops:2, superusers:2, viewers:1 ) {\r\n"
    "\t\t\t\tstr( \"Comment\", 0, superusers:2 ) = \"old\"\r\n"
    "\t\t\t\tstr( \"IPAddr\", 0, envops:0, superusers:2 ) = \"10.0.0.1\"\r\n"
    "\t\t\t}\r\n"
    "\t\t\tsmp( \"sw1\", 0, envops:0, superusers:2, viewers:1 ) {\r\n"
    "\t\t\t\tstr( \"IPAddr\", 0, superusers:2 ) = \"10.0.0.2\"\r\n"
    "\t\t\t}\r\n"
    "\t\t}\r\n"
    "\t}\r\n"
    "}\r\n";

TEST(InheritedLevels, AProfilesLevelReachesTheNodesBelowThatDoNotNameIt)
{
    const auto path = fs::temp_directory_path() / "tess-inherited-levels.gcf";
    {
        std::ofstream out(path, std::ios::binary);
        out << kEarlierFile;
    }
    GodTree god("superusers");
    ASSERT_TRUE(god_load(path.string(), god));
    fs::remove(path);
    GodNode& eqhost = god["environment"]["Equip_List"]["eqhost"];
    // Before the stray zeros go: the comment takes the entry's level, the address keeps its 0.
    EXPECT_EQ(conf_LevelOf(eqhost["Comment"], "envops"), 2);
    EXPECT_EQ(conf_LevelOf(eqhost["IPAddr"], "envops"), 0);

    EXPECT_EQ(conf_DropStrayZeroLevels(god), 2u);  // IPAddr's envops:0, alert1's viewers:0
    struct Case {
        std::vector<const char*> path;
        const char* profile;
        int level;
    };
    const std::vector<Case> cases = {
        {{"environment", "Equip_List", "eqhost", "Comment"}, "envops", 2},
        {{"environment", "Equip_List", "eqhost", "IPAddr"}, "envops", 2},
        {{"environment", "Equip_List", "eqhost", "IPAddr"}, "viewers", 1},
        {{"environment", "Equip_List", "sw1"}, "envops", 0},  // the administrator's 0 stays
        {{"environment", "Equip_List", "sw1", "IPAddr"}, "envops", 0},
        {{"alert", "alerts", "alert1", "status"}, "viewers", 1},
        {{"alert", "alerts", "alert1"}, "nobody", 0},
        {{"alert", "alerts", "alert1"}, "superusers", 2},
    };
    for (const Case& c : cases) {
        GodNode* node = &god;
        std::string where;
        for (const char* key : c.path) {
            node = node->find_child(key);
            where += std::string("/") + key;
            ASSERT_NE(node, nullptr) << where;
        }
        EXPECT_EQ(conf_LevelOf(*node, c.profile), c.level) << c.profile << " on " << where;
        EXPECT_EQ(node->get_right(c.profile), c.level) << c.profile << " on " << where;
    }
    // The guarded write of the comment goes through for envops, and names nobody new.
    god.set_user("envops");
    GodNode& comment = god.get("environment").get("Equip_List").get("eqhost").get("Comment");
    EXPECT_EQ(comment.put(std::string("new")), "#Ok Key Comment was set to new");
    EXPECT_EQ(god["environment"]["Equip_List"]["eqhost"]["Comment"].rights().size(), 1u);
    // A refused look-up adds no entry either.
    god.set_user("viewers");
    GodNode& refused = god.get("environment").get("Equip_List").get("sw1").get("IPAddr");
    EXPECT_EQ(refused.put(std::string("x")), "#Cannot write in IPAddr");
    EXPECT_EQ(god["environment"]["Equip_List"]["sw1"]["IPAddr"].rights().count("viewers"), 0u);
}
