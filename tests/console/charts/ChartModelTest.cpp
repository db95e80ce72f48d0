#include "tests/console/charts/ChartTestSupport.h"

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {
struct ModelTest : ::testing::Test, ChartFixture {};
} // namespace

TEST_F(ModelTest, OccurrencesFollowTheHighestRemaining)
{
    WriteGraph(Graph("g"), {{1000, 1}});
    CViewChartDrv* c = NewChart();
    EXPECT_EQ(Add(c, "g", GRAPH_DECIMAL)->occurrence, 1);
    EXPECT_EQ(Add(c, "g", GRAPH_DECIMAL)->occurrence, 2);
    c->RemoveGraph(0);
    EXPECT_EQ(c->graphCount, 1);
    EXPECT_EQ(Add(c, "g", GRAPH_DECIMAL)->occurrence, 3);
    EXPECT_GT(host.gotoBarReloads, 0);
}

TEST_F(ModelTest, GraphWithoutDataFileStaysUncounted)
{
    CViewChartDrv* c = NewChart();
    ChartGraph* g = c->AddGraph("none", ORIGIN_LIST, (folder.path() / "none.grf").string(), GRAPH_DECIMAL);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(c->graphCount, 0);
    EXPECT_EQ(BookmarkFilePath(*g), (folder.path() / "none.bkm").string());
}

TEST_F(ModelTest, SixtyFourGraphsAndSixtyFourCharts)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    WriteGraph(Graph("g"), {{1000, 1}});
    CViewChartDrv* c = NewChart();
    for (int i = 0; i < kMaxGraphs; ++i)
        ASSERT_NE(Add(c, "g", GRAPH_DECIMAL), nullptr);
    EXPECT_EQ(c->AddGraph("g", 1, Graph("g").string(), 1), nullptr);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Maximum graph attemp in the chart");
    while (table.Count() < kMaxCharts)
        ASSERT_NE(table.AddChart(""), nullptr);
    EXPECT_EQ(table.Chart(1)->name, "[Chart2]");
    EXPECT_EQ(table.AddChart("x"), nullptr);
    EXPECT_EQ(prompt.asked.back().text, "Too many charts opened");
    EXPECT_EQ(prompt.asked.back().icon, PromptIcon::Warning);
}

TEST_F(ModelTest, StringBoundsAndStyle)
{
    WriteGraph(Graph("s"), {{1000, 1}});
    WriteDefinition(folder.path() / "s.ini", GRAPH_STRING);
    {
        std::ofstream out(folder.path() / "s.ini", std::ios::app);
        out << "MinValue=7\r\nMaxValue=9\r\n";
    }
    CViewChartDrv* c = NewChart(0x40);
    ChartGraph* added = c->AddGraph("s", ORIGIN_LIST, Graph("s").string(), GRAPH_STRING);
    EXPECT_EQ(added->smallest, 1u);
    std::string ini = (folder.path() / "s.ini").string();
    ChartGraph* opened = c->OpenGraph("", "s", ini.c_str());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->smallest, 7u);
    EXPECT_EQ(opened->largest, 9u);
    c->ApplyGraphBounds(*opened);
    EXPECT_EQ(opened->smallest, 1u);

    opened->colour = 0x123456;
    opened->split = 1;
    opened->width = 2;
    c->SetGraphStyle(opened, -1, -1, -1);
    EXPECT_EQ(opened->colour, 0x123456u);
    EXPECT_EQ(opened->split, 1);
    EXPECT_EQ(opened->width, 2);
    EXPECT_EQ(c->OpenGraph("", "unknown", nullptr), nullptr);
}

TEST_F(ModelTest, DeclaredGraphIsFoundThroughGraphList)
{
    WriteGraph(Graph("decl"), {{1000, 1}});
    WriteDefinition(folder.path() / "decl.ini", GRAPH_EVENT);
    GodNode graph;
    graph["Graph_List"]["mine"]["File"].set_str(Graph("decl").string());
    ChartFixture::table.~ChartTable();
    new (&table) ChartTable(host, ChartEnvironment{folder.path(), &graph, nullptr});
    LayOut(table, host);
    CViewChartDrv* c = NewChart(0x80);
    ChartGraph* g = c->OpenGraph("", "mine", nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->origin, ORIGIN_LIST);
    EXPECT_EQ(g->type, GRAPH_EVENT);
    EXPECT_EQ(g->dataPath, Graph("decl").string());
}

TEST_F(ModelTest, Compatibility)
{
    struct Case {
        int type;
        int flags;
        bool ok;
    };
    const Case cases[] = {{2, 0x12, false}, {2, 0x01, true}, {2, 0x20, true}, {0, 0x80, true}, {3, 0x80, true},
                          {1, 0x10, true},  {5, 0x40, true}, {5, 0x10, false}, {4, 0x01, true}, {4, 0xF0, false}};
    for (const Case& c : cases) {
        ChartGraph g;
        g.type = c.type;
        ChartSplit s;
        s.flags = c.flags;
        EXPECT_EQ(CViewChartDrv::IsCompatible(g, s), c.ok) << c.type << " " << c.flags;
    }
}

TEST(ChartColours, CandidatesStandOutAgainstTheBackground)
{
    int last = ChartColorCandidates(0xFFFFFF);
    ASSERT_GE(last, 0);
    ASSERT_LE(last, 14);
    for (int i = 0; i <= last; ++i) {
        EXPECT_TRUE(BrightnessDiffers(0xFFFFFF, ChartColorTable[i]));
        for (int j = 0; j < i; ++j)
            EXPECT_TRUE(ColorDiffers(ChartColorTable[i], ChartColorTable[j], 100));
    }
    EXPECT_FALSE(ColorDiffers(0x000000, 0x000001, 1));
    EXPECT_TRUE(ColorDiffers(0x000000, 0x0000FF, 254));
}

TEST_F(ModelTest, ScaleIndexIsClamped)
{
    CViewChartDrv* c = table.AddChart("");
    c->InitChart(0, 99);
    EXPECT_EQ(c->scaleIndex, 18);
    EXPECT_EQ(c->step, 20736000);
    c->InitChart(0, -4);
    EXPECT_EQ(c->scaleIndex, 0);
    EXPECT_EQ(c->T % 1, 0);
    c->InitChart(0, 12);
    EXPECT_EQ(c->T % 86400, 0);
    SetChartColumns(100000);
    EXPECT_EQ(g_chartColumns, 400);
    SetChartColumns(0);
    EXPECT_EQ(g_chartColumns, 2);
}
