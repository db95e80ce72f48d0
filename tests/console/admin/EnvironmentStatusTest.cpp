/*
 * Checks how EnvironmentStatus turns the environment tree into rows with a status. The fixture
 * replaces three read hooks in the shared Modules() with lambdas over its own maps, so a test
 * edits a map or the tree, then calls Refresh with the tree or UpdateAddresses with the changed
 * addresses, and reads the rows back through Find and Row. Both calls also return what they
 * changed, and many checks compare that result. A first Refresh must come before a push, because a
 * push only works on rows that exist already.
 */
#include "common/config/GodNode.h"
#include "console/admin/EnvironmentStatus.h"
#include "console/frame/ModuleServices.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Fake collector link, run and host states, installed as the read hooks.
class EnvironmentStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept before the hooks are replaced and put back in TearDown. The lambdas capture this,
        // so hooks left installed would point into a destroyed fixture.
        saved = Modules();
        // The count() test comes first because operator[] would insert an empty text for an
        // unknown address and return that instead of the default.
        Modules().ipLinkText = [this](const std::string& a) { return link.count(a) ? link[a] : std::string("Down"); };
        Modules().ipStatusText = [this](const std::string& a) { return run.count(a) ? run[a] : std::string("Idle"); };
        // -1 stands for a host that has not been tested, 0 for not reachable and 1 for reachable.
        Modules().hostState = [this](const std::string& a) { return host.count(a) ? host[a] : -1; };
        // Four entries of three kinds. "noaddr" lacks an IPAddr and "gw" lacks a Location, so both
        // gaps are covered by a plain refresh.
        GodNode& env = god["environment"];
        env["Collector_List"]["col1"]["Location"].set_str("Paris");
        env["Collector_List"]["col1"]["IPAddr"].set_str("10.0.0.1");
        env["Equip_List"]["fw1"]["Location"].set_str("Lyon");
        env["Equip_List"]["fw1"]["IPAddr"].set_str("10.0.0.5");
        env["Equip_List"]["noaddr"]["Location"].set_str("Nice");
        env["Gateway_List"]["gw"]["IPAddr"].set_str("10.0.0.9");
    }
    void TearDown() override { Modules() = saved; }

    GodNode& Env() { return god["environment"]; }
    // A missing row gives a marker text, so a wrong look-up fails as a readable mismatch and not
    // as a null dereference.
    std::string StatusOf(const EnvironmentStatus& s, const char* type, const char* name)
    {
        const EnvRow* row = s.Row(s.Find(type, name));
        return row ? row->status : std::string("<no row>");
    }

    ModuleServices saved;
    GodNode god;
    std::map<std::string, std::string> link, run;
    std::map<std::string, int> host;
    std::vector<std::string> logged;
    // Declared after logged, which its callback writes to, so it is destroyed before it.
    EnvironmentStatus status{"/opt/tess", [this](const std::string& l) { logged.push_back(l); }};
};

TEST_F(EnvironmentStatusTest, FirstRefreshAddsRowsInKindOrder)
{
    const auto changes = status.Refresh(&Env());
    ASSERT_EQ(changes.added.size(), 4u);
    // Collectors come first, then equipment, then gateways, and within equipment the keys are in
    // order. The second half of an added pair is the position in the whole list, here 0 to 3.
    const char* order[] = {"col1", "fw1", "noaddr", "gw"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(status.Row(changes.added[i].first)->name, order[i]);
        EXPECT_EQ(changes.added[i].second, i);
    }
    EXPECT_EQ(StatusOf(status, "Collector", "col1"), "Down");   // link down
    EXPECT_EQ(StatusOf(status, "Equipment", "fw1"), "Down");    // untested, nothing before
    EXPECT_EQ(StatusOf(status, "Equipment", "noaddr"), "Down"); // no IPAddr
    EXPECT_EQ(status.Row(status.Find("Gateway", "gw"))->location, "");
    EXPECT_EQ(status.Row(status.Find("Equipment", "fw1"))->location, "Lyon");
}

// One case of the table below. A null before means there is no earlier refresh, so the refresh
// under test creates the row; a hostState of -1 leaves the address out of the map.
struct HostCase {
    const char* what;
    int hostState;
    const char* before;   // status of the row before this refresh (set by an earlier refresh)
    bool collectorUpSameAddress;
    const char* expected;
};

TEST_F(EnvironmentStatusTest, EquipmentHostStatesTable)
{
    const HostCase cases[] = {
        {"reachable", 1, nullptr, false, "Up"},
        {"not reachable", 0, "Up", false, "Down"},
        {"untested keeps Up", -1, "Up", false, "Up"},
        {"untested, nothing before", -1, nullptr, false, "Down"},
        {"untested, collector up at address", -1, nullptr, true, "Up"},
    };
    for (const auto& c : cases) {
        // A new object for each case, since an untested host keeps the status its row had before.
        EnvironmentStatus s;
        host.clear();
        link.clear();
        GodNode tree;
        tree["Equip_List"]["e"]["IPAddr"].set_str("10.1.1.1");
        // The Location is needed, as a collector without one is a configuration error. With the
        // link up and no run state this collector itself reads "Idle", yet the equipment at its
        // address counts as "Up".
        if (c.collectorUpSameAddress) {
            tree["Collector_List"]["c"]["Location"].set_str("x");
            tree["Collector_List"]["c"]["IPAddr"].set_str("10.1.1.1");
            link["10.1.1.1"] = "Up";
        }
        // The earlier status comes from a real refresh. For "untested keeps Up" the host is 1, the
        // row becomes "Up", the map is cleared, and the next refresh reads -1 and leaves "Up"
        // standing.
        if (c.before) {
            host["10.1.1.1"] = std::string(c.before) == "Up" ? 1 : 0;
            s.Refresh(&tree);
        }
        host.clear();
        if (c.hostState >= 0)
            host["10.1.1.1"] = c.hostState;
        s.Refresh(&tree);
        EXPECT_EQ(StatusOf(s, "Equipment", "e"), c.expected) << c.what;
        // The pushed path gives the same answer as the full refresh.
        s.UpdateAddresses({"10.1.1.1"});
        EXPECT_EQ(StatusOf(s, "Equipment", "e"), c.expected) << c.what << " (push)";
    }
}

// The link decides first: when it is up the row shows the run text, "Running" and then "Idle", and
// when it is down the row shows "Down".
TEST_F(EnvironmentStatusTest, CollectorLinkAndRun)
{
    link["10.0.0.1"] = "Up";
    run["10.0.0.1"] = "Running";
    status.Refresh(&Env());
    EXPECT_EQ(StatusOf(status, "Collector", "col1"), "Running");
    run["10.0.0.1"] = "Idle";
    auto changes = status.UpdateAddresses({"10.0.0.1"});
    EXPECT_EQ(changes.updated.size(), 1u);
    EXPECT_EQ(StatusOf(status, "Collector", "col1"), "Idle");
    link["10.0.0.1"] = "Down";
    status.UpdateAddresses({"10.0.0.1"});
    EXPECT_EQ(StatusOf(status, "Collector", "col1"), "Down");
}

TEST_F(EnvironmentStatusTest, PushTouchesOnlyTheRowsOfTheAddress)
{
    status.Refresh(&Env());
    host["10.0.0.5"] = 1;
    host["10.0.0.9"] = 1;  // changed too, but not pushed
    // The second address belongs to no row and is passed over without an error.
    const auto changes = status.UpdateAddresses({"10.0.0.5", "10.99.99.99"});
    ASSERT_EQ(changes.updated.size(), 1u);
    EXPECT_EQ(changes.updated[0], status.Find("Equipment", "fw1"));
    EXPECT_EQ(StatusOf(status, "Equipment", "fw1"), "Up");
    EXPECT_EQ(StatusOf(status, "Gateway", "gw"), "Down");
    // The result lists rows that changed, not rows that were looked at, so a repeated push with
    // the same host state returns nothing.
    EXPECT_TRUE(status.UpdateAddresses({"10.0.0.5"}).empty());  // nothing changed since
}

TEST_F(EnvironmentStatusTest, RowsKeptRemovedAndRenamed)
{
    status.Refresh(&Env());
    const auto fw1 = status.Find("Equipment", "fw1");
    Env()["Equip_List"]["fw1"]["Location"].set_str("Lille");
    Env()["Gateway_List"].erase("gw");
    Env()["Equip_List"].erase("noaddr");
    // A new key is a new row, even where a person would call it a rename: the old name is reported
    // as removed and this one as added.
    Env()["Equip_List"]["renamed"]["IPAddr"].set_str("10.0.0.7");
    const auto changes = status.Refresh(&Env());
    EXPECT_EQ(status.Find("Equipment", "fw1"), fw1);  // same row, updated in place
    // A changed Location alone makes an update; col1, which is the same as before, is not
    // reported.
    EXPECT_EQ(changes.updated, std::vector<EnvironmentStatus::RowId>{fw1});
    EXPECT_EQ(changes.removed.size(), 2u);
    ASSERT_EQ(changes.added.size(), 1u);
    EXPECT_EQ(changes.added[0].second, 2);  // position N: after col1 and fw1
    EXPECT_EQ(status.RowCount(), 3u);
    // Find answers 0 for a name that has no row.
    EXPECT_EQ(status.Find("Gateway", "gw"), 0u);
}

TEST_F(EnvironmentStatusTest, NamesDifferingInCaseOrKindKeepTheirOwnRows)
{
    Env()["Gateway_List"]["FW1"]["IPAddr"].set_str("10.0.0.8");
    Env()["Gateway_List"]["fw1"]["IPAddr"].set_str("10.0.0.6");
    host["10.0.0.5"] = 1;
    status.Refresh(&Env());
    // Four entries from the fixture and two gateways make six rows. Only the equipment's address
    // has a reachable host, so a look-up that mixed up kinds or case would show the wrong status
    // or address.
    EXPECT_EQ(status.RowCount(), 6u);
    EXPECT_EQ(StatusOf(status, "Equipment", "fw1"), "Up");
    EXPECT_EQ(StatusOf(status, "Gateway", "fw1"), "Down");
    EXPECT_EQ(status.Row(status.Find("Gateway", "FW1"))->address, "10.0.0.8");
}

TEST_F(EnvironmentStatusTest, BadCollectorShowsInItsRowAndLogsOnce)
{
    Env()["Collector_List"]["bad"]["IPAddr"].set_str("10.0.0.2");  // no Location
    host["10.0.0.5"] = 1;
    status.Refresh(&Env());
    EXPECT_EQ(StatusOf(status, "Collector", "bad"), EnvironmentStatus::kConfigError);
    EXPECT_EQ(StatusOf(status, "Equipment", "fw1"), "Up");  // the rest is still refreshed
    status.Refresh(&Env());
    status.UpdateAddresses({"10.0.0.2"});
    EXPECT_EQ(StatusOf(status, "Collector", "bad"), EnvironmentStatus::kConfigError);
    // The second refresh and the push find the same error again and add no line. The log grows
    // only when the row turns bad, so repairing the Location and then erasing the IPAddr brings
    // the count to 2.
    EXPECT_EQ(logged.size(), 1u);
    Env()["Collector_List"]["bad"]["Location"].set_str("Rome");
    status.Refresh(&Env());
    EXPECT_EQ(StatusOf(status, "Collector", "bad"), "Down");
    Env()["Collector_List"]["bad"].erase("IPAddr");
    status.Refresh(&Env());
    EXPECT_EQ(logged.size(), 2u);  // turned bad again
}

TEST_F(EnvironmentStatusTest, EquipmentTypeIconPath)
{
    GodNode& type = Env()["Admin_List"]["Firewall"];
    type["IconFile"].set_str(".\\icons\\fw.ico");
    // The type is reached through a link to its node in Admin_List, and the icon is read from
    // there.
    Env()["Equip_List"]["fw1"]["EquipType"].set_link(type);
    status.Refresh(&Env());
    // The leading ".\" is dropped, backslashes become slashes, and the folder given to the
    // constructor goes in front. Equipment without a type has an empty icon path.
    EXPECT_EQ(status.Row(status.Find("Equipment", "fw1"))->iconFile, "/opt/tess/icons/fw.ico");
    EXPECT_EQ(status.Row(status.Find("Equipment", "noaddr"))->iconFile, "");
}

TEST_F(EnvironmentStatusTest, NullTreeRemovesEverything)
{
    status.Refresh(&Env());
    // A null tree acts like an empty one, so the four rows are reported as removed.
    EXPECT_EQ(status.Refresh(nullptr).removed.size(), 4u);
    EXPECT_EQ(status.RowCount(), 0u);
}

} // namespace
