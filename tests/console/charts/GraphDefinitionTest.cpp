/*
 * Checks how a graph's definition is read from and written to the [Profile] section of an ini
 * file, and how the path of that file is derived from another path. The file tests put raw text on
 * disk, read it, change a field, write it back through GraphDefinition and read it again, so
 * defaults, out-of-range values and round trips all pass through a real file.
 */
#include "console/charts/GraphDefinition.h"
#include "tests/support/ScratchResultFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

TEST(GraphDefinitionTest, DefaultsAndBounds)
{
    tess_test::ScratchResultFolder folder("graphdef");
    auto ini = folder.path() / "g.ini";
    std::ofstream(ini) << "[Profile]\nComment=hello\n";
    GraphDefinition d = GraphDefinition::Read(ini);
    // A file without a Type key defines no graph, yet its other keys still load.
    EXPECT_FALSE(d.DefinesGraph());
    EXPECT_EQ(d.comment, "hello");
    EXPECT_EQ(d.minTS, -1);
    EXPECT_EQ(d.maxTS, -1);
    EXPECT_EQ(d.minValue, -1);
    EXPECT_EQ(d.maxValue, 0);
    d.type = GRAPH_IP;
    d.maxValue = 77;
    ASSERT_TRUE(d.Write(ini));
    GraphDefinition r = GraphDefinition::Read(ini);
    EXPECT_TRUE(r.DefinesGraph());
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.maxValue, 77);
    std::ofstream(ini) << "[Profile]\nType=-3\n";
    EXPECT_FALSE(GraphDefinition::Read(ini).DefinesGraph());
}

TEST(GraphDefinitionTest, DeclaredDefinitionReplacesTheLastFourCharacters)
{
    EXPECT_EQ(DeclaredDefinitionPath("/r/a.grf"), "/r/a.ini");
    // The tail is cut by count, whatever it holds: "/r/abcdef" loses "cdef" though it has no dot.
    EXPECT_EQ(DeclaredDefinitionPath("/r/abcdef"), "/r/ab.ini");
    EXPECT_EQ(ReplaceTail("x.grf", 3, "bkm"), "x.bkm");
}

// What a graph's times hold of its log is kept beside it; a definition
// written before it was kept (no "EventTimes") reads as date and time, and a
// graph of a log with both writes no key, as those files did.
TEST(GraphDefinitionTest, EventTimesAreKeptAndOlderFilesReadAsDateAndTime)
{
    tess_test::ScratchResultFolder folder("graphdef-times");
    const auto ini = folder.path() / "g.ini";
    std::ofstream(ini) << "[Profile]\nType=0\nMinTS=-1\n";
    EXPECT_EQ(GraphDefinition::Read(ini).eventTimes, EventTimeHolds::DateAndTime);
    // DateAndTime comes last on purpose: it is written over a file that holds a key, so the text
    // check below shows that the key is taken out again.
    for (EventTimeHolds holds : {EventTimeHolds::DateOnly, EventTimeHolds::TimeOnly, EventTimeHolds::Nothing,
                                 EventTimeHolds::DateAndTime}) {
        GraphDefinition d = GraphDefinition::Read(ini);
        d.eventTimes = holds;
        ASSERT_TRUE(d.Write(ini));
        EXPECT_EQ(GraphDefinition::Read(ini).eventTimes, holds) << static_cast<int>(holds);
    }
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("EventTimes"), std::string::npos) << text;
    // 9 matches no known choice and reads as if the key were absent.
    std::ofstream(ini) << "[Profile]\nType=0\nEventTimes=9\n";
    EXPECT_EQ(GraphDefinition::Read(ini).eventTimes, EventTimeHolds::DateAndTime);
}
