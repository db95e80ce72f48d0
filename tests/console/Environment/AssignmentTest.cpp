/*
 * Checks how collectors, gateways and equipments are assigned to each other under the root
 * "Tessaron", from the stored entries through the model to the tree and its drag and drop. A test
 * first writes entries into the environment held by the fixture, then logs in, which yields the
 * context that Load, Save and the drop functions work on. The model takes changes in memory, and
 * Save brings them to the entries and the file. Results are therefore read at several places: the
 * model, the entries, the file text, the history and the messages shown to the user. The first
 * tests call the model directly, while the later ones mostly go through the drop functions on a
 * fixed set of locations.
 */
#include "console/Environment/AssignmentModel.h"
#include "console/Environment/AssignmentTree.h"
#include "console/Environment/EnvironmentLists.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace envtest;

namespace {

// The helpers write raw entries, not through the model, so a test can set up states that the
// model's own setters would not produce, such as a cycle of collectors. The tests call them before
// f.Login().
class AssignmentTest : public ::testing::Test {
protected:
    // The root has no entry in Collector_List to link to, so "Tessaron" is written as plain text
    // and another parent becomes a link. A parent may be named before its own entry is created, as
    // B under C is in the tree test. With no parent the "Collector" key is not written at all,
    // which the has_key checks depend on.
    void Collector(const std::string& name, const std::string& parent = {}, const std::string& location = {})
    {
        f.Set("Collector_List", name, "IPAddr", "10.2.0.1");
        if (!location.empty())
            f.Set("Collector_List", name, "Location", location);
        if (parent == "Tessaron")
            f.Set("Collector_List", name, "Collector", parent);
        else if (!parent.empty())
            f.Link("Collector_List", name, "Collector", "Collector_List", parent);
    }
    // A collector given here becomes a link even if it is "Tessaron", so tests that need plain
    // text in this field set it with f.Set instead.
    void Gateway(const std::string& name, const std::string& collector = {}, const std::string& location = {})
    {
        f.Set("Gateway_List", name, "IPAddr", "10.3.0.1");
        if (!location.empty())
            f.Set("Gateway_List", name, "Location", location);
        if (!collector.empty())
            f.Link("Gateway_List", name, "Collector", "Collector_List", collector);
    }
    // Collector and gateway are independent of each other: an equipment may get both, as e-both
    // does in the tree test, or neither.
    void Equipment(const std::string& name, const std::string& collector = {}, const std::string& gateway = {},
                   const std::string& location = {})
    {
        f.Set("Equip_List", name, "IPAddr", "10.4.0.1");
        if (!location.empty())
            f.Set("Equip_List", name, "Location", location);
        if (!collector.empty())
            f.Link("Equip_List", name, "Collector", "Collector_List", collector);
        if (!gateway.empty())
            f.Link("Equip_List", name, "Gateway", "Gateway_List", gateway);
    }
    // "label(children...)" of a tree.
    static std::string Shape(const AssignmentItem& item)
    {
        // Works depth first, so one string comparison checks labels, nesting and the order of
        // siblings together. A leaf gives its bare label; an item A with the leaves C and e-both
        // gives "A(C e-both)".
        std::string out = item.label;
        if (!item.children.empty()) {
            out += "(";
            // The blank goes before each child except the first, so there is none after "(" or
            // before ")".
            for (size_t i = 0; i < item.children.size(); ++i)
                out += (i ? " " : "") + Shape(item.children[i]);
            out += ")";
        }
        return out;
    }
    template <class R>
    static std::vector<std::string> Names(const std::vector<R>& records)
    {
        // The order of the records is kept, so comparing the result also checks how the model
        // sorts them.
        std::vector<std::string> out;
        for (const R& r : records)
            out.push_back(r.GetName());
        return out;
    }
    // The test framework builds a new fixture object for each test, so entries, history and
    // prompts do not carry over from one test to the next.
    EnvFixture f;
};

TEST_F(AssignmentTest, LoadReadsLinksTextsAndOrder)
{
    // Created as b, a, C but expected back as C, a, b: the order follows character codes, where
    // 'C' (67) comes before 'a' (97), and not the order of creation.
    Collector("b");
    Collector("a", "Tessaron");
    Collector("C", "a");
    f.Set("Gateway_List", "g", "Collector", "C");  // a plain text naming a collector
    Gateway("g-root");
    f.Set("Gateway_List", "g-root", "Collector", "Tessaron");  // the map's root: unassigned here
    EnvironmentContext& ctx = f.Login();
    AssignmentModel model;
    model.Load(ctx);
    const auto collectors = model.GetCollectors();
    EXPECT_EQ(Names(collectors), (std::vector<std::string>{"C", "a", "b"}));
    EXPECT_EQ(collectors[0].GetCollector(), "a");
    EXPECT_EQ(collectors[1].GetCollector(), "Tessaron");
    EXPECT_EQ(collectors[0].GetLevel(), 2);
    EXPECT_EQ(model.GetGateways()[0].GetCollector(), "C");
    // The root's name is a valid parent for a collector but not for a gateway, so it loads as an
    // empty collector and g-root counts as unassigned.
    EXPECT_EQ(model.GetGateways()[1].GetCollector(), "");
    EXPECT_EQ(Names(UnassignedGateways(model)), std::vector<std::string>{"g-root"});
}

TEST_F(AssignmentTest, SaveWritesOnlyChangedRecordsAsLinksOrRootText)
{
    Collector("a");
    Collector("b");
    Gateway("g");
    f.Set("Gateway_List", "g", "Collector", "b");  // text: left alone unless changed
    Equipment("e");
    EnvironmentContext& ctx = f.Login();
    AssignmentModel model;
    model.Load(ctx);
    model.SetCollectorParent("a", "Tessaron");
    // The new parent a is itself changed in the same save. Both changes must arrive: a as root
    // text, b as a link that reads "a".
    model.SetCollectorParent("b", "a");
    model.SetEquipmentGateway("e", "g");
    model.SetEquipmentCollector("e", "");
    ASSERT_TRUE(model.Save(ctx));
    GodNode& a = f.Entry("Collector_List", "a");
    EXPECT_TRUE(a["Collector"].is_str());
    // Checked beside is_str so that a link which merely reads as text would not pass.
    EXPECT_FALSE(a["Collector"].is_link());
    EXPECT_EQ(a["Collector"].str_value(), "Tessaron");
    EXPECT_TRUE(f.Entry("Collector_List", "b")["Collector"].is_link());
    EXPECT_EQ(env::ReadValue(ctx, "Collector_List", "b", "Collector"), "a");
    EXPECT_FALSE(f.Entry("Gateway_List", "g")["Collector"].is_link());  // not changed: kept as it was
    EXPECT_TRUE(f.Entry("Equip_List", "e")["Gateway"].is_link());
    // Clearing an assignment has to leave no "Collector" key, not an empty one.
    EXPECT_FALSE(f.Entry("Equip_List", "e").has_key("Collector"));
    EXPECT_FALSE(model.HasChanges());

    // A second model on the same context shows that what Save stored can be loaded again. This
    // reads the context, so the file text is checked separately below.
    AssignmentModel reloaded;
    reloaded.Load(ctx);
    EXPECT_EQ(reloaded.GetCollectors()[0].GetCollector(), "Tessaron");
    EXPECT_EQ(reloaded.GetCollectors()[1].GetCollector(), "a");
    EXPECT_NE(f.FileText().find("Tessaron"), std::string::npos);
}

TEST_F(AssignmentTest, SaveNeverLinksToListNodeOrCreatesEntries)
{
    Collector("a");
    Gateway("g");
    Equipment("e");
    EnvironmentContext& ctx = f.Login();
    AssignmentModel model;
    model.Load(ctx);
    model.SetGatewayCollector("g", "ghost");       // no such collector
    model.SetEquipmentCollector("e", "Tessaron");  // the root is no collector
    // Save succeeds although neither target can be used: the fields stay absent instead of holding
    // a dangling link or the root's name.
    ASSERT_TRUE(model.Save(ctx));
    EXPECT_FALSE(f.Entry("Gateway_List", "g").has_key("Collector"));
    EXPECT_FALSE(f.Entry("Equip_List", "e").has_key("Collector"));
    // A link written by looking up its target could create that target as a side effect, so the
    // list itself is checked for new names.
    EXPECT_FALSE(f.Env()["Collector_List"].has_key("ghost"));
    EXPECT_FALSE(f.Env()["Collector_List"].has_key("Tessaron"));
}

TEST_F(AssignmentTest, SaveRechecksLevelAndSkipsHiddenEntries)
{
    Collector("a", "Tessaron");
    Collector("hidden", "a");
    Gateway("g");
    EnvironmentContext& ctx = f.Login();
    // Set before Load, so the model never holds this entry. Unassigning its parent a therefore
    // cannot reach it, and its link to a must survive the save.
    f.SetLevel(f.Entry("Collector_List", "hidden"), 0);
    AssignmentModel model;
    model.Load(ctx);
    EXPECT_EQ(Names(model.GetCollectors()), std::vector<std::string>{"a"});
    model.SetGatewayCollector("g", "a");
    f.SetLevel(f.Entry("Gateway_List", "g"), 1);  // lowered since the load
    model.UnassignCollector("a");
    ASSERT_TRUE(model.Save(ctx));
    EXPECT_FALSE(f.Entry("Gateway_List", "g").has_key("Collector"));
    EXPECT_FALSE(f.Entry("Collector_List", "a").has_key("Collector"));
    EXPECT_TRUE(f.Entry("Collector_List", "hidden")["Collector"].is_link());  // untouched
}

TEST_F(AssignmentTest, UnassignCollectorTakesItsSubtree)
{
    // The branch is C1 over C2 over G over E1, with E2 and E3 directly on C1. E1 has no collector
    // of its own and is reached only through its gateway, three steps below C1.
    Collector("C1", "Tessaron");
    Collector("C2", "C1");
    Gateway("G", "C2");
    Equipment("E1", "", "G");
    Equipment("E2", "C1");
    Equipment("E3", "C1");
    EnvironmentContext& ctx = f.Login();
    AssignmentModel model;
    model.Load(ctx);
    // One call has to clear both collectors, the gateway and all three equipments, not just the
    // parent of C1.
    model.UnassignCollector("C1");
    for (const auto& c : model.GetCollectors())
        EXPECT_EQ(c.GetCollector(), "");
    EXPECT_EQ(model.GetGateways()[0].GetCollector(), "");
    for (const auto& e : model.GetEquipments()) {
        EXPECT_EQ(e.GetCollector(), "");
        EXPECT_EQ(e.GetGateway(), "");
    }
    ASSERT_TRUE(model.Save(ctx));
    // The cleared values must also reach the entries, where both keys have to be gone.
    for (const char* e : {"E1", "E2", "E3"}) {
        EXPECT_FALSE(f.Entry("Equip_List", e).has_key("Collector"));
        EXPECT_FALSE(f.Entry("Equip_List", e).has_key("Gateway"));
    }
    EXPECT_FALSE(f.Entry("Collector_List", "C2").has_key("Collector"));
}

TEST_F(AssignmentTest, SelfParentAndCaseDifferences)
{
    Collector("loop");
    EnvironmentContext& ctx = f.Login();
    AssignmentModel model;
    model.Load(ctx);
    // A collector that is its own parent would send a plain walk down the subtree round forever;
    // the next call must still end.
    model.SetCollectorParent("loop", "loop");
    model.UnassignCollector("loop");  // returns
    EXPECT_EQ(model.GetCollectors()[0].GetCollector(), "");
    // Names are matched by exact case: "LOOP" finds no collector, so loop keeps its empty parent.
    model.SetCollectorParent("LOOP", "Tessaron");
    EXPECT_EQ(model.GetCollectors()[0].GetCollector(), "");
}

TEST_F(AssignmentTest, TreePlacesNestedCollectorsInAnyOrder)
{
    Collector("A", "Tessaron");
    Collector("B", "C");  // listed before its parent C, which is nested too
    Collector("C", "A");
    Collector("x1", "x2");  // a cycle
    Collector("x2", "x1");
    Collector("free");
    Gateway("G", "B");
    Gateway("G-free");
    // Has both a collector and a gateway. The collector decides the place, so it appears under A
    // and not under G.
    Equipment("e-both", "A", "G");
    Equipment("e-gw", "", "G");
    Equipment("e-lost", "", "G-free");
    EnvironmentContext& ctx = f.Login();
    AssignmentModel model;
    model.Load(ctx);
    const AssignmentItem root = BuildAssignmentTree(model);
    // The branch runs A, C, B, G, e-gw, although B was created before its parent C. Under A the
    // nested collector C comes before the equipment e-both.
    EXPECT_EQ(Shape(root), "Tessaron(A(C(B(G(e-gw))) e-both))");
    // x1 and x2 have parents, but their chain never reaches the root, so they are listed as
    // unassigned next to free. Otherwise they would show up nowhere.
    EXPECT_EQ(Names(UnassignedCollectors(model)), (std::vector<std::string>{"free", "x1", "x2"}));
    EXPECT_EQ(Names(UnassignedGateways(model)), std::vector<std::string>{"G-free"});
    EXPECT_TRUE(UnassignedEquipments(model).empty());  // e-lost hangs under an unplaced gateway
    // The collector was made without location or comment; those lines stay in the tip with nothing
    // after the colon, and lines are parted by "\r\n".
    EXPECT_EQ(root.children[0].tip, "Location:\r\nIp:10.2.0.1\r\nComment:");
    EXPECT_EQ(root.tip, "");
}

TEST_F(AssignmentTest, EmptyEnvironment)
{
    EnvironmentContext& ctx = f.Login();
    AssignmentModel model;
    model.Load(ctx);
    EXPECT_EQ(Shape(BuildAssignmentTree(model)), "Tessaron");
    // A save with no entries and no changes succeeds and still leaves a file with content.
    EXPECT_TRUE(model.Save(ctx));
    EXPECT_FALSE(f.FileText().empty());
}

// ---- drops ------------------------------------------------------------------------------

class DropTest : public AssignmentTest {
protected:
    // Runs before each test body, so the entries exist when Loaded() logs in. Paris holds a placed
    // and a free object of each kind; Lyon-c is the only object elsewhere, for refusals by
    // location, and "nowhere" has no location at all.
    void SetUp() override
    {
        Collector("Lyon-c", "Tessaron", "Lyon");
        Collector("Paris-c", "Tessaron", "Paris");
        Collector("new-c", "", "Paris");
        Gateway("Paris-g", "Paris-c", "Paris");
        Gateway("free-g", "", "Paris");
        Equipment("fw", "", "", "Paris");
        Equipment("placed", "Paris-c", "", "Paris");
        Equipment("nowhere");
    }
    // Logs in and loads again at each call, so the model drops what it held before, while entries
    // written by an earlier save stay. The returned reference is to the fixture's own member.
    AssignmentModel& Loaded()
    {
        EnvironmentContext& ctx = f.Login();
        model.Load(ctx);
        return model;
    }
    AssignmentModel model;
};

TEST_F(DropTest, RowOnTreeTable)
{
    struct Case {
        int rowKind;
        const char* name;
        int targetKind;
        const char* target;
        DropResult result;
        const char* message;
    };
    // The first four pairs do not fit by kind and are refused without a message. In the fifth the
    // kinds fit but Paris and Lyon differ, which the user is told. The one case that is applied
    // stands last, because the checks after the loop look at what it wrote.
    const Case cases[] = {
        {kKindGateway, "free-g", kKindRoot, "Tessaron", DropResult::Refused, ""},
        {kKindGateway, "free-g", kKindGateway, "Paris-g", DropResult::Refused, ""},
        {kKindGateway, "free-g", kKindEquipment, "placed", DropResult::Refused, ""},
        {kKindCollector, "new-c", kKindGateway, "Paris-g", DropResult::Refused, ""},
        {kKindEquipment, "fw", kKindCollector, "Lyon-c", DropResult::Refused,
         "Equipment 'fw' and Collector 'Lyon-c' are not at the same location"},
        {kKindEquipment, "fw", kKindGateway, "Paris-g", DropResult::Applied, ""},
    };
    for (const Case& c : cases) {
        // One operand must be a std::string, since two plain character pointers cannot be added.
        SCOPED_TRACE(c.name + std::string(" on ") + c.target);
        AssignmentModel& m = Loaded();
        // Cleared for each case so that the message and the history count belong to this drop
        // alone.
        f.prompt.asked.clear();
        f.history.clear();
        EXPECT_EQ(DropRowOnTree(f.context, m, c.rowKind, c.name, c.targetKind, c.target), c.result);
        EXPECT_EQ(f.LastText(), c.message);
        EXPECT_EQ(f.history.size(), c.result == DropResult::Applied ? 1u : 0u);
    }
    EXPECT_TRUE(f.Entry("Equip_List", "fw")["Gateway"].is_link());
    EXPECT_FALSE(f.Entry("Equip_List", "fw").has_key("Collector"));
    // The history is cleared at the start of a pass, so the entry of the last case is still there
    // after the loop. Action 6 marks an assignment that was carried out.
    EXPECT_EQ(f.history.back(), (HistoryEntry{6, "Equip_List", "fw", ""}));
}

TEST_F(DropTest, CollectorRowOnRootNeedsNoLocation)
{
    AssignmentModel& m = Loaded();
    // The root has no location to compare with, so a collector from Paris is accepted without a
    // message.
    ASSERT_EQ(DropRowOnTree(f.context, m, kKindCollector, "new-c", kKindRoot, "Tessaron"), DropResult::Applied);
    EXPECT_EQ(f.Entry("Collector_List", "new-c")["Collector"].str_value(), "Tessaron");
    EXPECT_EQ(f.history.back(), (HistoryEntry{6, "Collector_List", "new-c", ""}));
    EXPECT_TRUE(f.prompt.asked.empty());
}

TEST_F(DropTest, MovesInsideTree)
{
    AssignmentModel& m = Loaded();
    // An equipment from a collector onto a gateway at the same location.
    ASSERT_EQ(MoveItemOnTree(f.context, m, kKindEquipment, "placed", kKindGateway, "Paris-g", false),
              DropResult::Applied);
    EXPECT_TRUE(f.Entry("Equip_List", "placed")["Gateway"].is_link());
    // Moving onto a gateway replaces the direct collector; the equipment now belongs to Paris-c
    // only by way of Paris-g.
    EXPECT_FALSE(f.Entry("Equip_List", "placed").has_key("Collector"));
    // A move is a reassignment as any other: recorded once it is written.
    EXPECT_EQ(f.history, (std::vector<HistoryEntry>{{6, "Equip_List", "placed", ""}}));
    // Onto its own branch, onto an equipment, elsewhere: refused.
    EXPECT_EQ(MoveItemOnTree(f.context, m, kKindCollector, "Paris-c", kKindCollector, "Paris-c", true),
              DropResult::Refused);
    EXPECT_EQ(MoveItemOnTree(f.context, m, kKindEquipment, "fw", kKindEquipment, "placed", false),
              DropResult::Refused);
    // The two refusals above are silent, so the text checked next can only come from the move to
    // Lyon-c.
    EXPECT_TRUE(f.prompt.asked.empty());
    EXPECT_EQ(MoveItemOnTree(f.context, m, kKindGateway, "Paris-g", kKindCollector, "Lyon-c", false),
              DropResult::Refused);
    EXPECT_EQ(f.LastText(), "Gateway 'Paris-g' and Collector 'Lyon-c' are not at the same location");
    // A collector moved under the root keeps its branch.
    ASSERT_EQ(MoveItemOnTree(f.context, m, kKindCollector, "Paris-c", kKindRoot, "Tessaron", false),
              DropResult::Applied);
    // Paris-c already hung under the root, yet the move counts as applied, and the link of Paris-g
    // to it is still in place.
    EXPECT_EQ(env::ReadValue(f.context, "Gateway_List", "Paris-g", "Collector"), "Paris-c");
}

TEST_F(DropTest, ItemOnListUnassignsWithOneHistoryEntry)
{
    AssignmentModel& m = Loaded();
    // An item can be dropped only on the list of its own kind, so a gateway on the equipment list
    // is refused.
    EXPECT_EQ(DropItemOnList(f.context, m, kKindGateway, "Paris-g", kKindEquipment), DropResult::Refused);
    ASSERT_EQ(DropItemOnList(f.context, m, kKindCollector, "Paris-c", kKindCollector), DropResult::Applied);
    // Paris-g and placed lose their assignment along with Paris-c, but only the collector that was
    // dropped is recorded. Action 8 marks an unassignment that was carried out.
    EXPECT_EQ(f.history, (std::vector<HistoryEntry>{{8, "Collector_List", "Paris-c", ""}}));
    EXPECT_EQ(Names(UnassignedGateways(m)), (std::vector<std::string>{"Paris-g", "free-g"}));
    EXPECT_EQ(Names(UnassignedEquipments(m)), (std::vector<std::string>{"fw", "nowhere", "placed"}));
}

TEST_F(DropTest, DragNeedsLevelTwoAndBusySaveReloads)
{
    AssignmentModel& m = Loaded();
    EXPECT_TRUE(CanStartDrag(f.context, kKindRoot, "Tessaron"));
    EXPECT_TRUE(CanStartDrag(f.context, kKindEquipment, "fw"));
    // An entry the profile may only view is dragged too (its drop is refused in words); one it
    // may not see is not.
    f.SetLevel(f.Entry("Equip_List", "fw"), 1);
    EXPECT_TRUE(CanStartDrag(f.context, kKindEquipment, "fw"));
    EXPECT_EQ(DropRowOnTree(f.context, m, kKindEquipment, "fw", kKindCollector, "Paris-c"), DropResult::Refused);
    // The refused drop leaves one entry, its attempt.
    EXPECT_EQ(f.history.size(), 1u);
    f.SetLevel(f.Entry("Equip_List", "fw"), 0);
    EXPECT_FALSE(CanStartDrag(f.context, kKindEquipment, "fw"));
    f.history.clear();
    // The count starts at 0, so the save cannot get the lock. The short wait set next keeps the
    // test from standing still until the save gives up.
    f.context.lock = NamedSemaphore::create("envtest-drop-busy", 0, 1);
    f.context.lockWait = std::chrono::milliseconds(10);
    EXPECT_EQ(DropRowOnTree(f.context, m, kKindCollector, "new-c", kKindRoot, "Tessaron"), DropResult::SaveFailed);
    EXPECT_EQ(f.LastText(), "The configuration is busy, try again.");
    // After the failed save the model shows the configuration again: new-c is back among the
    // unassigned collectors. Unlike a refusal, a busy save leaves no history entry.
    EXPECT_EQ(Names(UnassignedCollectors(m)), std::vector<std::string>{"new-c"});
    EXPECT_TRUE(f.history.empty());
}

// The store checks every assignment itself, whatever view asked for it (here none: the model's
// operations called directly, as a view that forgot its checks would). The profile is given its
// levels after the entries exist, as an administrator makes a profile. Moving an entry needs
// Modify on it, on the collector or gateway it leaves and on the one it goes to; a refusal
// writes nothing, changes nothing in the tree, says which entry refuses it and is recorded once
// as the operation's attempt on the entry it was asked for.
TEST_F(DropTest, TheStoreRefusesAnAssignmentTheProfileMayNotMake)
{
    // Added here and not in SetUp, because other tests compare whole lists of unassigned objects
    // and "ro" would appear in them.
    Collector("hid-c", "Tessaron", "Paris");
    Equipment("under-hid", "hid-c", "", "Paris");
    Equipment("ro", "", "", "Paris");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> levels;  // "list/name" and the level it is given
        std::function<void(AssignmentModel&)> change;
        int attempt;  // 7 Reassign Attempt, 9 Unassign Attempt, -1 allowed
        const char* asked;  // the entry the operation was asked for
        const char* words;  // the entry the refusal names
    };
    // The entry asked for and the one named in the refusal can differ. Unassigning Paris-c is
    // refused because of "placed", which would lose its collector with it: the attempt is recorded
    // for Paris-c, the message names placed.
    const Case cases[] = {
        {"onto a collector it may only view", {{"Collector_List/Paris-c", 1}},
         [](AssignmentModel& m) { m.SetEquipmentCollector("fw", "Paris-c"); }, 7, "fw", "the collector \"Paris-c\""},
        {"onto a gateway it may only view", {{"Gateway_List/Paris-g", 1}},
         [](AssignmentModel& m) { m.SetEquipmentGateway("fw", "Paris-g"); }, 7, "fw", "the gateway \"Paris-g\""},
        {"away from a collector it may only view", {{"Collector_List/Paris-c", 1}},
         [](AssignmentModel& m) { m.UnassignEquipment("placed"); }, 9, "placed", "the collector \"Paris-c\""},
        {"an equipment it may only view", {{"Equip_List/ro", 1}},
         [](AssignmentModel& m) { m.SetEquipmentCollector("ro", "Paris-c"); }, 7, "ro", "the equipment \"ro\""},
        {"a collector whose equipment it may only view", {{"Equip_List/placed", 1}},
         [](AssignmentModel& m) { m.UnassignCollector("Paris-c"); }, 9, "Paris-c", "the equipment \"placed\""},
        {"a collector under the root it may only view", {{"Collector_List/new-c", 1}},
         [](AssignmentModel& m) { m.SetCollectorParent("new-c", "Tessaron"); }, 7, "new-c", "the collector \"new-c\""},
        // The collector it leaves is hidden from the profile: never named, the equipment is.
        {"away from a hidden collector", {{"Collector_List/hid-c", 0}},
         [](AssignmentModel& m) { m.UnassignEquipment("under-hid"); }, 9, "under-hid", "the equipment \"under-hid\""},
        {"onto a collector it may change", {}, [](AssignmentModel& m) { m.SetEquipmentCollector("fw", "Paris-c"); }, -1,
         "fw", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case depends on this login to restore the levels. The first case puts Paris-c at 1,
        // and the last one, which sets no levels, needs it changeable again.
        EnvironmentContext& ctx = f.Login();
        // The path is cut at the first slash: "Collector_List/Paris-c" gives the list
        // "Collector_List" and the name "Paris-c". The levels must be set after the login and
        // before the load.
        for (const auto& [path, level] : c.levels)
            f.SetLevel(f.Entry(path.substr(0, path.find('/')), path.substr(path.find('/') + 1)), level);
        AssignmentModel m;
        m.Load(ctx);
        ASSERT_TRUE(m.Save(ctx));  // the file as the configuration is
        // Taken after a save without changes, so a later difference in the file comes from the
        // change under test.
        const std::string fileBefore = f.FileText();
        // Read beforehand instead of written as fixed text, so the test need not assume how a link
        // to a hidden collector reads.
        const std::string placedBefore = env::ReadValue(ctx, "Equip_List", "placed", "Collector");
        const std::string underBefore = env::ReadValue(ctx, "Equip_List", "under-hid", "Collector");
        f.prompt.asked.clear();
        f.history.clear();
        c.change(m);
        bool refused = false;
        // The flag tells a refusal by the profile from another failure, since Save returns false
        // for both.
        const bool saved = m.Save(ctx, &refused);
        if (c.attempt < 0) {
            EXPECT_TRUE(saved);
            EXPECT_FALSE(refused);
            EXPECT_EQ(f.history, (std::vector<HistoryEntry>{{6, "Equip_List", c.asked, ""}}));
            EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "fw", "Collector"), "Paris-c");
            EXPECT_NE(f.FileText(), fileBefore);
            // Put back for the next case.
            m.Load(ctx);
            // fw started with neither collector nor gateway, so unassigning it restores the state
            // that the checks of the refused cases expect.
            m.UnassignEquipment("fw");
            ASSERT_TRUE(m.Save(ctx));
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(refused);
        // This must stop the test on failure, because the next lines read the first history entry.
        ASSERT_EQ(f.history.size(), 1u);
        EXPECT_EQ(f.history[0].action, c.attempt);
        EXPECT_EQ(f.history[0].item, c.asked);
        // Comparing the whole list of texts also proves that the refusal is said just once.
        EXPECT_EQ(f.Texts(), std::vector<std::string>{"Your profile \"admins\" does not allow changes to " +
                                                      std::string(c.words) + "."});
        EXPECT_EQ(f.FileText(), fileBefore);
        // All entries that a case might touch are checked in each case, so a stray write to an
        // entry other than the one asked for is noticed too.
        EXPECT_FALSE(f.Entry("Equip_List", "fw").has_key("Collector"));
        EXPECT_FALSE(f.Entry("Equip_List", "fw").has_key("Gateway"));
        EXPECT_FALSE(f.Entry("Equip_List", "ro").has_key("Collector"));
        EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "placed", "Collector"), placedBefore);
        EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "under-hid", "Collector"), underBefore);
        EXPECT_EQ(env::ReadValue(ctx, "Collector_List", "Paris-c", "Collector"), "Tessaron");
        EXPECT_FALSE(f.Entry("Collector_List", "new-c").has_key("Collector"));
    }
}

// A drop the store refuses is a refused drop: the view's model shows the configuration again.
TEST_F(DropTest, ADropOntoACollectorTheProfileMayOnlyViewIsRefusedByTheStore)
{
    AssignmentModel& m = Loaded();
    // Lowered after the load, so the refusal must come from the entry's present level and not from
    // what the model read.
    f.SetLevel(f.Entry("Collector_List", "Paris-c"), 1);
    EXPECT_EQ(DropRowOnTree(f.context, m, kKindEquipment, "fw", kKindCollector, "Paris-c"), DropResult::Refused);
    EXPECT_EQ(f.history, (std::vector<HistoryEntry>{{7, "Equip_List", "fw", ""}}));
    EXPECT_EQ(Names(UnassignedEquipments(m)), (std::vector<std::string>{"fw", "nowhere"}));
    f.history.clear();
    // The target gateway may be changed; the move is refused because the equipment would leave
    // Paris-c, which may only be viewed.
    EXPECT_EQ(MoveItemOnTree(f.context, m, kKindEquipment, "placed", kKindGateway, "Paris-g", false),
              DropResult::Refused);
    EXPECT_EQ(f.history, (std::vector<HistoryEntry>{{7, "Equip_List", "placed", ""}}));
    EXPECT_TRUE(f.Entry("Equip_List", "placed")["Collector"].is_link());
}

// A file that cannot be written: said, recorded once as the attempt, and the tree put back as
// the configuration had it.
TEST_F(DropTest, AnAssignmentThatCannotBeWrittenIsPutBackAndRecordedAsAnAttempt)
{
    AssignmentModel& m = Loaded();
    // The folder does not exist, so opening the file for writing fails after the change has been
    // accepted.
    f.context.file = f.Folder() / "missing-folder" / "tsr_equip.gcf";
    // The two calls together make one move from collector to gateway, so a single attempt is
    // expected for them.
    m.SetEquipmentGateway("placed", "Paris-g");
    m.SetEquipmentCollector("placed", "");
    EXPECT_FALSE(m.Save(f.context));
    EXPECT_EQ(f.history, (std::vector<HistoryEntry>{{7, "Equip_List", "placed", ""}}));
    EXPECT_NE(f.LastText().find("could not be written"), std::string::npos) << f.LastText();
    // The entry in the configuration must be restored as well: the collector is a link again and
    // the new gateway key is gone.
    EXPECT_TRUE(f.Entry("Equip_List", "placed")["Collector"].is_link());
    EXPECT_EQ(env::ReadValue(f.context, "Equip_List", "placed", "Collector"), "Paris-c");
    EXPECT_FALSE(f.Entry("Equip_List", "placed").has_key("Gateway"));
}

TEST_F(DropTest, LocationsOfObjectsWithoutLocation)
{
    EnvironmentContext& ctx = f.Login();
    EXPECT_EQ(GetObjectLocation(ctx, kKindEquipment, "nowhere"), "Unknown");
    EXPECT_EQ(GetObjectLocation(ctx, kKindRoot, "Tessaron"), "Unknown");
    // "nowhere" has no location and "missing" names no entry, and such a pair counts as being at
    // the same location. The name comes before the kind here, the reverse of GetObjectLocation.
    EXPECT_TRUE(CheckSameLocation(ctx, "nowhere", kKindEquipment, "missing", kKindCollector));
    EXPECT_EQ(KindName(kKindGateway), "Gateway");
    // A number that stands for no kind gives an empty name.
    EXPECT_EQ(KindName(7), "");
}

} // namespace
