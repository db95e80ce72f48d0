#include "console/Environment/NetworkDocument.h"

#include "EnvTestSupport.h"
#include "MapXmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using envtest::Compact;
using envtest::EnvFixture;
using envtest::Parse;

// Collectors c1 (top level) and c2 (under c1), a gateway g1 under c1, equipment e1 under g1,
// e2 with both a Collector and a Gateway link, e3 with a text Gateway, e4 in another location.
void Fill(EnvFixture& f)
{
    f.Set("Collector_List", "c1", "Collector", "Tessaron");
    f.Set("Collector_List", "c1", "Location", "Paris");
    f.Set("Collector_List", "c1", "_posx", "100");
    f.Link("Collector_List", "c2", "Collector", "Collector_List", "c1");
    f.Set("Collector_List", "c2", "Location", "Paris");
    f.Link("Gateway_List", "g1", "Collector", "Collector_List", "c1");
    f.Set("Gateway_List", "g1", "Location", "Paris");
    f.Link("Equip_List", "e1", "Gateway", "Gateway_List", "g1");
    f.Set("Equip_List", "e1", "Location", "Paris");
    f.Set("Equip_List", "e1", "IPAddr", "10.0.0.1");
    f.Link("Equip_List", "e2", "Collector", "Collector_List", "c2");
    f.Link("Equip_List", "e2", "Gateway", "Gateway_List", "g1");
    f.Set("Equip_List", "e2", "Location", "Paris");
    f.Set("Equip_List", "e3", "Gateway", "g1");
    f.Set("Equip_List", "e3", "_posx", "5");
    f.Set("Equip_List", "e4", "Location", "Lyon");
}

// Building the document (opening the map) writes nothing: the defaults are shown.
TEST(NetworkDocument, BuildsTheTreeOfPlacedNodesAndShowsTheDefaults)
{
    EnvFixture f;
    Fill(f);
    NetworkDocument doc(f.Login());
    doc.Build();
    EXPECT_EQ(Compact(*doc.Assigned()),
              "<assigned><collector Collector=\"Tessaron\" Location=\"Paris\" _posx=\"100\" name=\"c1\" _id=\"0\">"
              "<collector Location=\"Paris\" name=\"c2\" _id=\"1\"><equipment Location=\"Paris\" name=\"e2\" _id=\"4\" />"
              "</collector><gateway Location=\"Paris\" name=\"g1\" _id=\"2\">"
              "<equipment IPAddr=\"10.0.0.1\" Location=\"Paris\" name=\"e1\" _id=\"3\" /></gateway></collector></assigned>");
    // e3: text Gateway, not placed, layout dropped
    EXPECT_EQ(Compact(*doc.Unassigned()),
              "<unassigned><equipment Gateway=\"g1\" name=\"e3\" _id=\"5\" />"
              "<equipment Location=\"Lyon\" name=\"e4\" _id=\"6\" /></unassigned>");
    EXPECT_EQ(Compact(*doc.Config()), "<config backgroundColor=\"16777215\" color=\"0\" font=\"Arial\" size=\"14\" />");
    EXPECT_EQ(f.FileText(), "");
    EXPECT_EQ(f.Env().find_child("font"), nullptr);
}

// A profile that may only view the map: the defaults are shown, nothing is written (the tree
// file is not even created).
TEST(NetworkDocument, AViewersBuildShowsTheDefaultsAndWritesNothing)
{
    EnvFixture f;
    Fill(f);
    NetworkDocument doc(f.Login(1));
    doc.Build();
    EXPECT_EQ(Compact(*doc.Config()), "<config backgroundColor=\"16777215\" color=\"0\" font=\"Arial\" size=\"14\" />");
    EXPECT_EQ(f.FileText(), "");
    EXPECT_EQ(f.Env().find_child("font"), nullptr);
    EXPECT_FALSE(doc.LastRightsRefusal().has_value());
}

TEST(NetworkDocument, LinkCycleIsBrokenAtBuild)
{
    EnvFixture f;
    f.Link("Collector_List", "a", "Collector", "Collector_List", "b");
    f.Link("Collector_List", "b", "Collector", "Collector_List", "a");
    NetworkDocument doc(f.Login());
    doc.Build();
    EXPECT_EQ(Compact(*doc.Assigned()),
              "<assigned><collector name=\"b\" _id=\"1\"><collector name=\"a\" _id=\"0\" /></collector></assigned>");
}

TEST(NetworkDocument, RefusedMessagesChangeNothing)
{
    const char* cases[] = {
        "<assigned _target=\"0\"><equipment name=\"e6\"/></assigned>",              // no _id
        "<assigned _target=\"0\"><equipment _id=\"x\"/></assigned>",                // not an integer
        "<assigned _target=\"0\"><equipment _id=\"99\"/></assigned>",               // out of range
        "<assigned _target=\"0\"/>",                                                 // no child
        "<assigned _target=\"3\"><equipment _id=\"6\"/></assigned>",                // equipment as parent
        "<assigned _target=\"1\"><collector _id=\"0\"/></assigned>",                // parent in the child's branch
        "<assigned _target=\"2\"><equipment _id=\"6\"/></assigned>",                // other location
        "<assigned><gateway _id=\"2\"/></assigned>",                                 // gateway at the top level
        "<assigned _target=\"0\"><gateway _id=\"3\"/></assigned>",                  // element does not match id
        "<unassigned><equipment _id=\"3\"/>text</unassigned>",                       // not an element
        "<update><equipment _id=\"3\" _posx=\"1\"/><equipment _id=\"77\"/></update>", // second id unknown
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EnvFixture f;
        Fill(f);
        NetworkDocument doc(f.Login());
        doc.Build();
        const std::string before = f.FileText();
        const std::string assigned = Compact(*doc.Assigned());
        EXPECT_EQ(doc.Apply(Parse(text)), NetworkDocument::Outcome::Refused);
        EXPECT_EQ(f.FileText(), before);
        EXPECT_EQ(Compact(*doc.Assigned()), assigned);
    }
}

TEST(NetworkDocument, LevelOneEntryIsRefused)
{
    EnvFixture f;
    Fill(f);
    NetworkDocument doc(f.Login());
    f.SetLevel(f.Entry("Equip_List", "e4"), 1);
    doc.Build();
    const std::string before = f.FileText();
    EXPECT_EQ(doc.Apply(Parse("<update><equipment _id=\"6\" _posx=\"3\"/></update>")), NetworkDocument::Outcome::Refused);
    EXPECT_EQ(f.FileText(), before);
}

TEST(NetworkDocument, AssignUnassignAndUpdateReachTheConfiguration)
{
    EnvFixture f;
    Fill(f);
    NetworkDocument doc(f.Login());
    doc.Build();
    // e1 from gateway g1 to collector c2: the Gateway link goes, Collector links to c2.
    EXPECT_EQ(doc.Apply(Parse("<assigned _target=\"1\"><equipment _id=\"3\"/></assigned>")), NetworkDocument::Outcome::Done);
    EXPECT_EQ(doc.NodeElement(3)->Parent(), doc.NodeElement(1));
    EXPECT_EQ(f.Entry("Equip_List", "e1").find_child("Collector")->link_name(), "c2");
    EXPECT_EQ(f.Entry("Equip_List", "e1").find_child("Gateway"), nullptr);

    EXPECT_EQ(doc.Apply(Parse("<assigned><collector _id=\"1\"/></assigned>")), NetworkDocument::Outcome::Done);
    EXPECT_TRUE(f.Entry("Collector_List", "c2")["Collector"] == "Tessaron");
    // Each written move is recorded as the assignment view records it.
    EXPECT_EQ(f.history, (std::vector<envtest::HistoryEntry>{{6, "Equip_List", "e1", ""}, {6, "Collector_List", "c2", ""}}));
    f.history.clear();

    EXPECT_EQ(doc.Apply(Parse("<update><equipment _id=\"3\" _posx=\"12.5\" _style=\"dash\" _thick=\"11\" _color=\"0x1000000\" "
                              "IPAddr=\"6.6.6.6\" status=\"Down\" name=\"zz\" _lposy=\"inf\"/></update>")),
              NetworkDocument::Outcome::Done);
    GodNode& e1 = f.Entry("Equip_List", "e1");
    EXPECT_TRUE(e1["_posx"] == "12.5");
    EXPECT_TRUE(e1["_style"] == "dash");
    EXPECT_FALSE(e1.has_key("_thick"));
    EXPECT_FALSE(e1.has_key("_color"));
    EXPECT_FALSE(e1.has_key("status"));
    EXPECT_FALSE(e1.has_key("_lposy"));
    EXPECT_TRUE(e1["IPAddr"] == "10.0.0.1");
    EXPECT_NE(f.FileText().find("12.5"), std::string::npos);
    EXPECT_EQ(f.history, (std::vector<envtest::HistoryEntry>{{2, "Equip_List", "e1", ""}}));
    // The same place again changes nothing: nothing written, nothing recorded.
    const std::string written = f.FileText();
    EXPECT_EQ(doc.Apply(Parse("<update><equipment _id=\"3\" _posx=\"12.5\"/></update>")), NetworkDocument::Outcome::Done);
    EXPECT_EQ(f.FileText(), written);
    EXPECT_EQ(f.history.size(), 1u);
    f.history.clear();

    EXPECT_EQ(doc.Apply(Parse("<unassigned><equipment _id=\"3\"/><equipment _id=\"4\"/></unassigned>")),
              NetworkDocument::Outcome::Done);
    EXPECT_EQ(doc.NodeElement(3)->Parent(), doc.Unassigned());
    EXPECT_EQ(doc.NodeElement(4)->Parent(), doc.Unassigned());
    EXPECT_EQ(doc.NodeElement(3)->Attribute("_posx"), nullptr); // dropped from the element
    EXPECT_TRUE(e1["_posx"] == "12.5");                          // kept in the entry
    EXPECT_EQ(f.history, (std::vector<envtest::HistoryEntry>{{8, "Equip_List", "e1", ""}, {8, "Equip_List", "e2", ""}}));
    EXPECT_EQ(doc.Apply(Parse("<size width=\"3\" height=\"4\"/>")), NetworkDocument::Outcome::NotMine);
}

// A node moves on the map only where the profile may change it and the collector or gateway it
// leaves or joins (levels given after the entries exist): otherwise the message is refused with
// nothing written, and the refusal names the entry moved, its attempt and the entry that refused.
TEST(NetworkDocument, AssignmentOnTheMapFollowsTheLevelsOfBothEnds)
{
    struct Case {
        const char* what;
        const char* list;
        const char* name;
        const char* message;
        int attempt;
        const char* refusedList;
        const char* refused;
    };
    const Case cases[] = {
        {"onto a collector it may only view", "Collector_List", "c2",
         "<assigned _target=\"1\"><equipment _id=\"3\"/></assigned>", 7, "Collector_List", "c2"},
        {"away from a gateway it may only view", "Gateway_List", "g1",
         "<assigned _target=\"1\"><equipment _id=\"3\"/></assigned>", 7, "Gateway_List", "g1"},
        {"off a gateway it may only view", "Gateway_List", "g1", "<unassigned><equipment _id=\"3\"/></unassigned>", 9,
         "Gateway_List", "g1"},
        {"an equipment it may only view", "Equip_List", "e1", "<unassigned><equipment _id=\"3\"/></unassigned>", 9,
         "Equip_List", "e1"},
        // The collector left is hidden from the profile: the equipment is named in its place.
        {"off a hidden collector", "Collector_List", "c2", "<unassigned><equipment _id=\"4\"/></unassigned>", 9,
         "Equip_List", "e2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvFixture f;
        Fill(f);
        NetworkDocument doc(f.Login());
        doc.Build();
        f.SetLevel(f.Entry(c.list, c.name), std::string(c.what).find("hidden") != std::string::npos ? 0 : 1);
        const std::string before = f.FileText();
        const std::string assigned = Compact(*doc.Assigned());
        f.history.clear();
        EXPECT_EQ(doc.Apply(Parse(c.message)), NetworkDocument::Outcome::Refused);
        ASSERT_TRUE(doc.LastRightsRefusal().has_value());
        const NetworkDocument::RightsRefusal& r = *doc.LastRightsRefusal();
        EXPECT_EQ(r.attempt, c.attempt);
        EXPECT_EQ(r.refusedList, c.refusedList);
        EXPECT_EQ(r.refusedName, c.refused);
        EXPECT_EQ(f.FileText(), before);
        EXPECT_EQ(Compact(*doc.Assigned()), assigned);
        EXPECT_TRUE(f.history.empty());
    }
}

// A move on the map whose file cannot be written: the entry is as it was, and the attempt is
// recorded (the map then shows the configuration again).
TEST(NetworkDocument, AMoveThatCannotBeWrittenIsPutBackAndRecordedAsAnAttempt)
{
    EnvFixture f;
    Fill(f);
    NetworkDocument doc(f.Login());
    doc.Build();
    f.context.file = f.Folder() / "missing-folder" / "tsr_equip.gcf";
    EXPECT_EQ(doc.Apply(Parse("<assigned _target=\"1\"><equipment _id=\"3\"/></assigned>")),
              NetworkDocument::Outcome::Refused);
    EXPECT_EQ(f.Entry("Equip_List", "e1").find_child("Collector"), nullptr);
    EXPECT_EQ(f.Entry("Equip_List", "e1").find_child("Gateway")->link_name(), "g1");
    EXPECT_EQ(doc.NodeElement(3)->Parent(), doc.NodeElement(2));
    EXPECT_EQ(doc.Apply(Parse("<unassigned><equipment _id=\"4\"/></unassigned>")), NetworkDocument::Outcome::Refused);
    EXPECT_EQ(f.Entry("Equip_List", "e2").find_child("Collector")->link_name(), "c2");
    EXPECT_EQ(f.Entry("Equip_List", "e2").find_child("Gateway")->link_name(), "g1");
    EXPECT_EQ(doc.Apply(Parse("<update><equipment _id=\"3\" _posx=\"44\"/></update>")), NetworkDocument::Outcome::Refused);
    EXPECT_EQ(f.Entry("Equip_List", "e1").find_child("_posx"), nullptr);
    EXPECT_EQ(f.history, (std::vector<envtest::HistoryEntry>{{7, "Equip_List", "e1", ""},
                                                             {9, "Equip_List", "e2", ""},
                                                             {3, "Equip_List", "e1", ""}}));
}

TEST(NetworkDocument, LayoutValueRules)
{
    struct Case {
        const char* key;
        const char* value;
        bool valid;
    };
    const Case cases[] = {{"_posx", "12.5", true}, {"_posx", "nan", false},   {"_posx", "", false},
                          {"_color", "16777215", true}, {"_color", "-1", false}, {"_thick", "10", true},
                          {"_thick", "0", false},  {"_style", "dot", true},   {"_style", "dotted", false}};
    for (const Case& c : cases)
        EXPECT_EQ(NetworkDocument::ValidLayoutValue(c.key, c.value), c.valid) << c.key << "=" << c.value;
    EXPECT_FALSE(NetworkDocument::IsLayoutKey("status"));
}

} // namespace
