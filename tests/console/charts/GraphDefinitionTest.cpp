#include "console/charts/GraphDefinition.h"
#include "tests/support/ScratchResultFolder.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(GraphDefinitionTest, DefaultsAndBounds)
{
    tess_test::ScratchResultFolder folder("graphdef");
    auto ini = folder.path() / "g.ini";
    std::ofstream(ini) << "[Profile]\nComment=hello\n";
    GraphDefinition d = GraphDefinition::Read(ini);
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
    EXPECT_EQ(DeclaredDefinitionPath("/r/abcdef"), "/r/ab.ini");
    EXPECT_EQ(ReplaceTail("x.grf", 3, "bkm"), "x.bkm");
}
