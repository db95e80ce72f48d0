// Access rights and the guarded operations: their status texts and results.

#include "common/config/GodGlobals.h"
#include "god_test_util.h"

#include <functional>

namespace {

// A database as "superusers" made it: Logs (smp) with Filters (str),
// Count (int) and Split (imp); List (vec of three strs); Empty (nil).
struct Db {
    // The tree acts as "superusers" while the constructor runs, so the get calls below may create
    // the keys they name.
    GodTree root{"superusers"};
    Db()
    {
        GodNode& logs = root.get("Logs");
        logs.get("Filters").put("f1");
        logs.get("Count").put(3);
        // No value is put here, so Split starts out the same way as Empty below; the first integer
        // key it receives comes from the get(7) case of the table.
        logs.get("Split");
        GodNode& list = root.get("List");
        // The vector has to exist before elements are appended. It ends with indexes 0 to 2
        // holding e0, e1 and e2, which the index cases below count on.
        list.make_vec();
        for (int i = 0; i < 3; ++i)
            list.push_back_user().put("e" + std::to_string(i));
        root.get("Empty");
    }
    // Acts as `user` with `level` on every node.
    void act_as(const std::string& user, int level)
    {
        // An explicit stack replaces recursion. The order of the visits does not matter, because
        // each node reached gets the same level. Only smp and vec children are followed, which
        // covers the nodes the constructor makes.
        std::vector<GodNode*> work{&root};
        while (!work.empty()) {
            GodNode* n = work.back();
            work.pop_back();
            n->rights()[user] = level;
            if (auto* m = n->smp_map())
                for (auto& [k, c] : *m)
                    work.push_back(c.get());
            if (auto* v = n->vec_list())
                for (auto& c : *v)
                    work.push_back(c.get());
        }
        // The user is switched on the root after the walk, so the rights are already in place when
        // the first guarded call is made as that user.
        root.set_user(user);
    }
};

}  // namespace

TEST(GodRights, GuardedOperationTexts)
{
    struct Case {
        const char* name;
        int level;  // of "bob" on every node
        std::function<std::string(GodNode& root)> run;
        std::string expected;
    };
    // Reading an existing key passes at level 1, while creating one or changing a value takes
    // level 2, and so does fetching a text. Level -1 stands for staying "superusers". A refused
    // get returns the node it was called on, so a chained call runs there: with level 0,
    // get("Logs") hands back the root, and the del_key text names __root__ instead of Logs. A
    // vector is not extended by get: index 9 of List is refused even at level 2.
    const std::vector<Case> cases = {
        {"get existing", 1, [](GodNode& r) { r.get("Logs"); return r.status(); }, "#Ok Logs"},
        {"get missing, level 1", 1, [](GodNode& r) { r.get("New"); return r.status(); }, "#Cannot write in __root__"},
        {"get missing, level 2", 2, [](GodNode& r) { r.get("New"); return r.status(); }, "#Ok New"},
        {"get on a str", 2, [](GodNode& r) { GodNode& f = r.get("Logs").get("Filters"); f.get("x"); return f.status(); },
         "#Key x type error"},
        {"get integer on imp", 2, [](GodNode& r) { GodNode& s = r.get("Logs").get("Split"); s.get(7); return s.status(); },
         "#Ok 7"},
        {"get integer on smp", 2, [](GodNode& r) { GodNode& l = r.get("Logs"); l.get(7); return l.status(); },
         "#Key 7 type error"},
        {"get vec index", 1, [](GodNode& r) { GodNode& l = r.get("List"); return l.get(2).status() + "|" + l.status(); },
         "|#Ok 2"},
        {"get missing vec index", 2, [](GodNode& r) { GodNode& l = r.get("List"); l.get(9); return l.status(); },
         "#Cannot write in List"},
        {"put text", 2, [](GodNode& r) { return r.get("Logs").get("Filters").put("f2"); },
         "#Ok Key Filters was set to f2"},
        {"put text, level 1", 1, [](GodNode& r) { return r.get("Logs").get("Filters").put("f2"); },
         "#Cannot write in Filters"},
        {"put text on int", 2, [](GodNode& r) { return r.get("Logs").get("Count").put("x"); },
         "#Key Count is not string"},
        {"put int", 2, [](GodNode& r) { return r.get("Logs").get("Count").put(-12); },
         "#Ok Key Count was set to -12"},
        {"put int, level 1", 1, [](GodNode& r) { return r.get("Logs").get("Count").put(4); },
         "#Cannot write in Count read only"},
        {"put int on str", 2, [](GodNode& r) { return r.get("Logs").get("Filters").put(4); },
         "#Key Filters is not int"},
        {"fetch", 1, [](GodNode& r) { std::string out; return r.get("Logs").get("Filters").fetch(out) + "|" + out; },
         "#Key Filters access denied|"},
        {"fetch level 2", 2, [](GodNode& r) { std::string out; return r.get("Logs").get("Filters").fetch(out) + "|" + out; },
         "f1|f1"},
        {"fetch int", 2, [](GodNode& r) { std::string out; return r.get("Logs").get("Count").fetch(out); },
         "#Key Count type error"},
        {"del_key", 0, [](GodNode& r) { return r.get("Logs").del_key("Count").status(); }, "#Key __root__ access denied"},
        {"del_key as superusers", -1, [](GodNode& r) { return r.get("Logs").del_key("Count").status(); },
         "#Ok key Count deleted"},
        {"del_key missing", -1, [](GodNode& r) { return r.get("Logs").del_key("Nope").status(); }, "Cannot find Nope"},
        {"del_key on nil", -1, [](GodNode& r) { return r.get("Empty").del_key(5).status(); }, "Cannot delete empty key 5"},
        {"del_key vec out of range", -1, [](GodNode& r) { return r.get("List").del_key(5).status(); }, ""},
        {"del_key vec element", -1, [](GodNode& r) { GodNode& l = r.get("List"); l.del_key(1); return l.status() + "|" + l[1].str_value(); },
         "#Ok key 1 deleted|e2"},
        {"chain keeps the first failure", 1,
         [](GodNode& r) { std::string out = "untouched"; return r.get("Missing").get("Nope").fetch(out) + "|" + out; },
         "#Cannot write in __root__|untouched"},
    };
    // The operations change the tree and leave statuses behind, so each case works on a Db of its
    // own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db db;
        if (c.level >= 0)
            db.act_as("bob", c.level);
        EXPECT_EQ(c.run(db.root), c.expected);
    }
}

TEST(GodRights, AccessByAUserWithoutEntryLeavesNoEntry)
{
    // A look-up changes nothing, so that a profile that only looks leaves the files as they are.
    Db db;
    // carl is given no level anywhere, unlike the users set through act_as.
    db.root.set_user("carl");
    GodNode& r = db.root.get("Logs");
    // A refused get answers with the same node, not with a new or null one, which is what lets
    // calls be chained without a check in between.
    EXPECT_EQ(&r, &db.root);
    EXPECT_EQ(db.root.status(), "#Key __root__ access denied");
    // The check uses count because indexing the map would itself add the entry.
    EXPECT_EQ(db.root.rights().count("carl"), 0u);
    EXPECT_EQ(godtest::text_of(db.root).find("carl"), std::string::npos);
}

TEST(GodRights, CreatedChildGetsTheUserLevelAndSuperusers)
{
    Db db;
    db.act_as("bob", 2);
    GodNode& n = db.root.get("New");
    EXPECT_EQ(n.rights(), (GodNode::Rights{{"bob", 2}, {"superusers", 2}}));
    EXPECT_EQ(n.user(), "bob");
    // An element appended to a vector gets the same two entries as a child created by key.
    GodNode& e = db.root.get("List").push_back_user();
    EXPECT_EQ(e.rights(), (GodNode::Rights{{"bob", 2}, {"superusers", 2}}));
}

// The refusal stops the value, not the change of kind: Empty is nil before the put and an empty
// str after it, so a refused put still alters a nil node.
TEST(GodRights, RefusedTextPutLeavesAnEmptyStr)
{
    Db db;
    db.act_as("bob", 1);
    GodNode& empty = db.root.get("Empty");
    EXPECT_EQ(empty.put("x"), "#Cannot write in Empty");
    EXPECT_TRUE(empty.is_str());
    EXPECT_EQ(empty.str_value(), "");
}

TEST(GodRights, AnEarlierSuccessDoesNotHideAFailure)
{
    Db db;
    db.act_as("bob", 1);
    db.root.get("Logs");
    ASSERT_EQ(db.root.status(), "#Ok Logs");
    GodNode& r = db.root.get("Missing");
    EXPECT_EQ(&r, &db.root);
    EXPECT_EQ(db.root.status(), "#Cannot write in __root__");
    std::string out;
    // r is the root, still carrying the failed get, and fetch returns that failure as its result.
    EXPECT_EQ(r.fetch(out), "#Cannot write in __root__");
}

TEST(GodRights, ErrorStatusBlocksRightsAccessUntilASuccessfulGet)
{
    Db db;
    db.act_as("bob", 1);
    db.root.get("Missing");
    // With a failure pending on the root this call is ignored, so eve gets no entry. For the same
    // reason get_right answers 0 next, although bob holds level 1.
    db.root.set_right("eve", 2);
    EXPECT_EQ(db.root.get_right("bob"), 0);
    EXPECT_FALSE(db.root.rights().count("eve"));
    // A get is still carried out after a failure, and its success replaces the error status, which
    // opens the rights calls again.
    db.root.get("Logs");
    EXPECT_EQ(db.root.get_right("bob"), 1);
    // The "#Ok Logs" left by the get is gone: the successful get_right emptied the status.
    EXPECT_EQ(db.root.status(), "");
}

TEST(GodRights, Owner)
{
    struct Case {
        GodNode::Rights rights;
        std::string owner;
    };
    // Ownership goes with level 2 exactly: bob at 1 and ann at 1 are passed over, and so is carl
    // at 3, which leaves "superusers". A node without entries also belongs to "superusers".
    const Case cases[] = {
        {{{"admin", 2}, {"bob", 1}, {"superusers", 2}}, "admin"},
        {{{"carl", 3}, {"superusers", 2}}, "superusers"},
        {{{"ann", 1}, {"zed", 2}}, "zed"},
        {{}, "superusers"},
    };
    for (const Case& c : cases) {
        GodNode n;
        n.rights() = c.rights;
        EXPECT_EQ(n.owner(), c.owner);
    }
}

TEST(GodRights, AliasListNamesTheListsThatLinkToANode)
{
    GodTree root("superusers");
    GodNode& equip = root["environment"]["Equipment"]["fw1"];
    equip["ip"].set_str("10.0.0.1");
    GodNode& collectors = root["environment"]["Collectors"];
    collectors["c1"]["Equip_List"].push_back().set_link(equip);
    collectors["c1"]["dep"].set_dependency(equip);  // dependencies are not aliases
    collectors["c2"]["Equip_List"].push_back().set_link(equip);
    // Each path leaves out the root's name and stops at the list, without the index of the
    // element. The link made last comes first, so c2 stands before c1.
    EXPECT_EQ(equip.alias_list(),
              "environment:Collectors:c2:Equip_List;environment:Collectors:c1:Equip_List");

    GodNode lone;
    EXPECT_EQ(lone.alias_list(), "");
    GodTree other("superusers");
    other["t"].set_int(1);
    other["x"]["Alias_List"].push_back().set_link(other["t"]);
    // Being linked from a list is not enough to be named: the element of x's Alias_List does link
    // to t, yet the result is empty.
    EXPECT_EQ(other["t"].alias_list(), "");
}

TEST(GodRights, RightsMaintenance)
{
    GodTree root("superusers");
    GodNode& a = root["a"];
    a["b"]["c"]["d"].set_int(1);
    // Indexing creates t as an empty node here, and the set_int on the next line fills that same
    // node, so the link made beforehand stays good.
    a["b"]["l"].set_link(root["t"]);
    root["t"].set_int(0);
    root["t"].rights()["bob"] = 2;
    // The grant gives level 2 to the starting node and two levels below it: a is depth 0, b is 1,
    // c is 2, and d at depth 3 is left out.
    a.grant_right_recursive("bob");
    EXPECT_EQ(a.rights().at("bob"), 2);
    EXPECT_EQ(a["b"].rights().at("bob"), 2);
    EXPECT_EQ(a["b"]["c"].rights().at("bob"), 2);
    EXPECT_FALSE(a["b"]["c"]["d"].rights().count("bob"));  // depth 3 untouched

    a["b"]["l"].remove_right_recursive("bob");
    EXPECT_FALSE(a["b"]["l"].rights().count("bob"));
    EXPECT_EQ(root["t"].rights().at("bob"), 2);  // a link is not descended
    a.remove_right_recursive("bob");
    EXPECT_FALSE(a["b"]["c"].rights().count("bob"));
    root["t"].remove_right("bob");
    EXPECT_FALSE(root["t"].rights().count("bob"));
}

TEST(GodGlobals, DatabaseActsAsSuperusersUntilALogin)
{
    // g_god is shared by the whole process, so the test empties it before use.
    g_god.clear();
    EXPECT_EQ(g_god.user(), "superusers");
    GodNode& logs = g_god.get("Logs");
    EXPECT_EQ(g_god.status(), "#Ok Logs");
    logs.get("Filters").put("x");
    g_god.get("admin");

    // A login: the profile gets level 2 on the root only.
    g_god.set_user("ops");
    // The level is set after the switch of user and on the root alone. Getting admin is checked
    // against the root and passes; getting x is checked against admin, which has no entry for ops,
    // and is refused. Rights are not inherited from the parent.
    g_god.set_right("ops", 2);
    GodNode& admin = g_god.get("admin");
    EXPECT_EQ(g_god.status(), "#Ok admin");
    admin.get("x");
    EXPECT_EQ(admin.status(), "#Key admin access denied");
    // The user is put back and the tree emptied so that later tests do not run as ops.
    g_god.set_user("superusers");
    g_god.clear();
    // The login on g_god did not carry over to the other global tree.
    EXPECT_EQ(g_fieldsGod.user(), "superusers");
}
