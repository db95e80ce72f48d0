/*
 * Checks how the state of hosts becomes a status on map elements and reaches a board without
 * redrawing the whole map. FakeHosts answers the monitor's hooks from maps that the tests alter
 * between calls. WithStatus supplies the full tree for the board's first Receive and sets what
 * later calls compare with; StatusUpdate then returns only the differences, or null when there are
 * none.
 */
#include "console/Environment/NetworkMonitorModel.h"

#include "console/Environment/BoardModel.h"
#include "MapXmlTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using envtest::Compact;

struct FakeHosts {
    std::map<std::string, std::string> link, run;
    std::map<std::string, int> hosts;
    // The hooks keep a pointer to this object, so it must outlive the monitor, and map changes
    // show at the next call. Unlisted addresses answer "Down", "Idle" and -1, the last meaning
    // that there is no result yet.
    MonitorHooks Hooks()
    {
        return {[this](const std::string& a) { return link.count(a) ? link[a] : std::string("Down"); },
                [this](const std::string& a) { return run.count(a) ? run[a] : std::string("Idle"); },
                [this](const std::string& a) { return hosts.count(a) ? hosts[a] : -1; }};
    }
};

TEST(NetworkMonitorModel, StatusTable)
{
    FakeHosts f;
    NetworkMonitorModel monitor(f.Hooks());
    auto status = [&](const char* type, const char* address) {
        TiXmlElement e(type);
        e.SetAttribute("IPAddr", address);
        return monitor.GetStatusText(e);
    };
    f.link["c"] = "Up";
    f.run["c"] = "Running";
    EXPECT_EQ(status("collector", "c"), "Running");
    f.run["c"] = "Idle";
    EXPECT_EQ(status("collector", "c"), "Idle");
    f.link["c"] = "Down";
    f.run["c"] = "Running";
    // A collector's link is looked at before its run state: with the link down, "Running" is not
    // shown.
    EXPECT_EQ(status("collector", "c"), "Down");
    // With no result now and none remembered, the host counts as down; after a 1 has been seen,
    // the same -1 gives "Up".
    EXPECT_EQ(status("equipment", "h"), "Down"); // never tested
    f.hosts["h"] = 1;
    EXPECT_EQ(status("equipment", "h"), "Up");
    f.hosts["h"] = -1;
    EXPECT_EQ(status("equipment", "h"), "Up");   // keeps the last seen
    EXPECT_EQ(status("gateway", "h"), "Up");     // same address, shared
    f.hosts["h"] = 0;
    EXPECT_EQ(status("gateway", "h"), "Down");
    // An element type the monitor does not know gets an empty status, even though the address
    // itself has one.
    EXPECT_EQ(status("router", "h"), "");
}

TEST(NetworkMonitorModel, AHostGoingDownRecoloursItsNodeWithoutRebuild)
{
    FakeHosts f;
    f.link["10.0.0.1"] = "Up";
    f.run["10.0.0.1"] = "Running";
    f.hosts["10.0.0.2"] = 1;
    f.hosts["10.0.0.3"] = 1;
    TiXmlDocument doc;
    doc.Parse("<assigned><collector name=\"c\" _id=\"0\" IPAddr=\"10.0.0.1\" _posx=\"10\" _posy=\"10\" _lposx=\"0\" _lposy=\"33\">"
              "<equipment name=\"a\" _id=\"1\" IPAddr=\"10.0.0.2\" _posx=\"80\" _posy=\"10\" _lposx=\"0\" _lposy=\"33\"/>"
              "<equipment name=\"b\" _id=\"2\" IPAddr=\"10.0.0.3\" _posx=\"80\" _posy=\"80\" _lposx=\"0\" _lposy=\"33\"/>"
              "</collector></assigned>");
    const TiXmlElement& assigned = *doc.RootElement();
    NetworkMonitorModel monitor(f.Hooks());
    std::vector<std::string> sent;
    BoardModel board([&](const TiXmlElement& e) { sent.push_back(Compact(e)); }, [](const std::string&) {}, 1);
    board.Receive(*monitor.WithStatus(assigned));
    EXPECT_EQ(board.Find(0)->status, StatusColour::Green);
    EXPECT_EQ(board.Find(1)->status, StatusColour::Green);
    EXPECT_EQ(assigned.FirstChildElement()->Attribute("status"), nullptr); // the document stays clean
    // The rectangle covers the nodes at 10,10, 80,10 and 80,80, so all three are selected before
    // the update arrives.
    board.SelectRect({0, 0, 200, 200});
    EXPECT_EQ(monitor.StatusUpdate(), nullptr); // nothing changed: nothing to send
    f.hosts["10.0.0.3"] = 0;
    const auto update = monitor.StatusUpdate();
    ASSERT_NE(update, nullptr);
    // Only node 2 is named, with its id and new status; without any position in the message, the
    // update cannot move it.
    EXPECT_EQ(Compact(*update), "<update><equipment _id=\"2\" status=\"Down\" /></update>");
    // Emptied here so that the later check shows whether receiving a status makes the board send
    // something back.
    sent.clear();
    board.Receive(*update);
    EXPECT_EQ(board.Find(2)->status, StatusColour::Red);
    EXPECT_EQ(board.Find(1)->status, StatusColour::Green);
    EXPECT_EQ(board.Selection().size(), 3u); // the selection survives
    EXPECT_TRUE(sent.empty());
    // The monitor remembers what it has reported, so the same change is not delivered twice.
    EXPECT_EQ(monitor.StatusUpdate(), nullptr);
}

} // namespace
