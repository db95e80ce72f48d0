// The network monitor with fake status hooks: statuses as colours, a host going down recolours
// its node through an "update" without a rebuild, nothing is sent while nothing changes.

#include "console/Environment/ui/CNetMonitor.h"

#include "console/Environment/ui/BoardView.h"
#include "console/Environment/ui/CMapPane.h"
#include "console/frame/StatusChanges.h"
#include "EnvUiTestSupport.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using envtest::EnvFixture;
using envtest::Settle;

// Drives the monitor from an in-memory table of host states and reads the outcome back as node
// colours. ColourOf finds a node by name on the map's board and gives None when there is no such
// node, so a missing node fails the colour check instead of crashing the test. The test shows the
// monitor, refreshes it with nothing altered, then edits the table and publishes one address,
// comparing build and update counts between the steps.
StatusColour ColourOf(CMapPane& map, const char* name)
{
    for (const auto& node : map.Board().Nodes())
        if (node->Name() == name)
            return node->status;
    return StatusColour::None;
}

TEST(NetMonitor, StatusesColourTheNodesAndAHostGoingDownIsPushedWithoutRebuild)
{
    EnvFixture f;
    f.Set("Collector_List", "coll", "Collector", "Tessaron");
    f.Set("Collector_List", "coll", "IPAddr", "127.0.0.10");
    f.Place("Collector_List", "coll", 40, 40);
    f.Link("Gateway_List", "gate", "Collector", "Collector_List", "coll");
    f.Set("Gateway_List", "gate", "IPAddr", "127.0.0.20");
    f.Place("Gateway_List", "gate", 200, 60);
    f.StyleLine("Gateway_List", "gate", "dash", 2, "255");
    f.Link("Equip_List", "host", "Gateway", "Gateway_List", "gate");
    f.Set("Equip_List", "host", "IPAddr", "127.0.0.30");
    f.Place("Equip_List", "host", 220, 180);
    f.Set("Equip_List", "host", "_color", "16711680");
    std::map<std::string, int> hosts{{"127.0.0.20", 1}, {"127.0.0.30", 1}};
    MonitorHooks hooks;
    hooks.ipLinkText = [](const std::string&) { return std::string("Up"); };
    hooks.ipStatusText = [](const std::string&) { return std::string("Running"); };
    // The table is captured by reference, so a later edit changes the answer. The count comes
    // first because hosts[a] would insert 0 for an unknown address, and 0 is the state this test
    // uses for a host that is down.
    hooks.hostState = [&](const std::string& a) { return hosts.count(a) ? hosts[a] : -1; };

    CNetMonitor monitor(f.Login(), hooks, nullptr);
    monitor.resize(600, 360);
    monitor.OnInitialUpdate();
    monitor.OnUpdate();
    monitor.show();
    Settle();
    ASSERT_EQ(monitor.Map()->BuildNumber(), 1);
    EXPECT_EQ(ColourOf(*monitor.Map(), "coll"), StatusColour::Green);
    EXPECT_EQ(ColourOf(*monitor.Map(), "host"), StatusColour::Green);
    const std::string file = f.FileText();

    // Nothing changed: nothing is built or sent.
    EXPECT_FALSE(monitor.Refresh());
    EXPECT_EQ(monitor.Updates(), 0);

    // The zoom survives a status push.
    monitor.SetZoom(125);
    Settle();
    // Editing the table tells the monitor nothing by itself; the publish names the address, and
    // Settle lets the posted work run before the counters are read.
    hosts["127.0.0.30"] = 0;
    PublishStatusChange(StatusTopic::Host, "127.0.0.30");
    Settle();
    EXPECT_EQ(monitor.Updates(), 1);
    EXPECT_EQ(monitor.Map()->BuildNumber(), 1);
    EXPECT_EQ(ColourOf(*monitor.Map(), "host"), StatusColour::Red);
    EXPECT_EQ(ColourOf(*monitor.Map(), "gate"), StatusColour::Green);
    EXPECT_EQ(monitor.Map()->Board().Scale(), 125);
    EXPECT_EQ(f.FileText(), file); // statuses never reach the configuration
    EXPECT_TRUE(monitor.grab().save(QDir(TESS_BINARY_DIR).filePath("environment_net_monitor.png")));
}

} // namespace
