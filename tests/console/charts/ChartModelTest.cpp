/*
 * Checks charts in memory: how graphs are numbered and counted, the limits of a chart and of the
 * table, value bounds, the pairing of graphs with splits, colours, scales, and which graph files a
 * chart accepts. The tests create charts with NewChart and put graphs in with Add or directly
 * through the chart. A returned graph does not prove that it is charted, because a missing or
 * refused data file still gives a pointer, so graphCount is what tells the two apart.
 */
#include "tests/console/charts/ChartTestSupport.h"

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {
struct ModelTest : ::testing::Test, ChartFixture {};

// Reads without translating line ends, so two results are equal only if the files are equal byte
// for byte. A file that cannot be opened gives an empty string.
std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST_F(ModelTest, OccurrencesFollowTheHighestRemaining)
{
    WriteGraph(Graph("g"), {{1000, 1}});
    CViewChartDrv* c = NewChart();
    EXPECT_EQ(Add(c, "g", GRAPH_DECIMAL)->occurrence, 1);
    EXPECT_EQ(Add(c, "g", GRAPH_DECIMAL)->occurrence, 2);
    // Removes occurrence 1 and leaves 2. The next graph gets 2 + 1 = 3; numbering by count would
    // give a second 2.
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
    // The bookmark file's path follows from the data path by its extension, so it is known even
    // when there is no data.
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
    // At the limit the answer is a null pointer and one message, unlike a missing data file, which
    // still gives a graph.
    EXPECT_EQ(c->AddGraph("g", 1, Graph("g").string(), 1), nullptr);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Maximum graph attemp in the chart");
    // NewChart has already taken one place, so the loop goes by the table's count and not by a
    // number of its own.
    while (table.Count() < kMaxCharts)
        ASSERT_NE(table.AddChart(""), nullptr);
    // A chart added without a name is called after its place counted from 1, so index 1 is
    // "[Chart2]".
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
        // The inner scope closes the stream, so the added bounds are on disk before OpenGraph
        // reads the definition.
        std::ofstream out(folder.path() / "s.ini", std::ios::app);
        out << "MinValue=7\r\nMaxValue=9\r\n";
    }
    CViewChartDrv* c = NewChart(0x40);
    ChartGraph* added = c->AddGraph("s", ORIGIN_LIST, Graph("s").string(), GRAPH_STRING);
    // AddGraph does not take up the definition's MinValue of 7; OpenGraph, below, does.
    // ApplyGraphBounds then puts the smallest value back to 1.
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
    // -1 means "leave as it is" for each of the three settings.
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
    // The fixture's table has to know the tree with Graph_List, so it is destroyed and built again
    // in the same place. That leaves exactly one live table for the fixture to destroy at its end,
    // and the layout has to be repeated for the new one.
    ChartFixture::table.~ChartTable();
    new (&table) ChartTable(host, ChartEnvironment{folder.path(), &graph, nullptr});
    LayOut(table, host);
    CViewChartDrv* c = NewChart(0x80);
    // "mine" is not the name of a file: Graph_List leads from it to decl.grf, and the type comes
    // from the decl.ini beside that.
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
    // IsCompatible is static and looks only at the graph and the split, so bare objects with a
    // type and flags are enough.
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
    // The result is the last usable index and not a count, hence the loops that include it.
    int last = ChartColorCandidates(0xFFFFFF);
    ASSERT_GE(last, 0);
    ASSERT_LE(last, 14);
    for (int i = 0; i <= last; ++i) {
        EXPECT_TRUE(BrightnessDiffers(0xFFFFFF, ChartColorTable[i]));
        for (int j = 0; j < i; ++j)
            EXPECT_TRUE(ColorDiffers(ChartColorTable[i], ChartColorTable[j], 100));
    }
    // The difference has to exceed the limit: 1 is not more than 1, while 255 is more than 254.
    EXPECT_FALSE(ColorDiffers(0x000000, 0x000001, 1));
    EXPECT_TRUE(ColorDiffers(0x000000, 0x0000FF, 254));
}

TEST_F(ModelTest, ScaleIndexIsClamped)
{
    CViewChartDrv* c = table.AddChart("");
    c->InitChart(0, 99);
    EXPECT_EQ(c->scaleIndex, 18);
    // The last scale is 240 days a column: 240 * 86400 = 20736000 seconds.
    EXPECT_EQ(c->step, 20736000);
    c->InitChart(0, -4);
    EXPECT_EQ(c->scaleIndex, 0);
    EXPECT_EQ(c->T % 1, 0);
    c->InitChart(0, 12);
    // With a day a column, the chart's time is brought to a whole day.
    EXPECT_EQ(c->T % 86400, 0);
    SetChartColumns(100000);
    EXPECT_EQ(g_chartColumns, 400);
    SetChartColumns(0);
    EXPECT_EQ(g_chartColumns, 2);
}

// A graph file of random bytes is refused when a chart takes it: said with its path and how its
// points jump in time, left as it was, not charted. Every shape the writers leave is charted:
// points in order, a late point that starts a run of its own, a log written newest first, two
// logs of other years joined, empty slots among the last records (an open count, a killed
// writer, a slot whose time a live writer has not set, times 0 or below), an all-empty file (a
// column the data-mapping job leaves without values), an empty file, an exported bookmark class
// (records without a tail) and points at the word's last second.
TEST_F(ModelTest, AGraphFileOfRandomBytesIsRefusedAndEveryWritersShapeIsCharted)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    auto raw = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(Graph(name), std::ios::binary | std::ios::trunc) << bytes;
    };
    // A late point more than 512 records back starts a run: the file's times go back.
    {
        std::vector<Point> points;
        for (int i = 0; i < 600; ++i)
            points.push_back({1700000000 + i, i});
        // 600 records stand before this point, more than the 512 within which it could still be
        // sorted in.
        points.push_back({1600000000, 7});
        points.push_back({1700000700, 8});
        WriteGraph(Graph("runs"), points);
    }
    {
        // Newest first: after the first 512, every point starts a run of its own.
        std::vector<Point> points;
        for (int i = 0; i < 3000; ++i)
            points.push_back({1700000000 - 60 * i, i});
        WriteGraph(Graph("newestfirst"), points);
        // Logs of 2004, 2024 and 2014 joined, and lines without a date (the apply's time).
        points.clear();
        for (const int32_t start : {1080000000, 1700000000, 1400000000})
            for (int i = 0; i < 700; ++i)
                points.push_back({start + 30 * i, i});
        // Neighbours here lie about 397 million seconds apart, over 12 years. With the two joins
        // that makes 41 jumps of more than a year among 2140 points, and the file still has to be
        // accepted.
        for (int i = 0; i < 40; ++i)
            points.push_back({i % 2 ? 1797500000 + i : 1400030000 + i, i});
        WriteGraph(Graph("joined"), points);
    }
    // The times -1, 0 and -3710 mark empty slots in the middle and at the end; the real points
    // around them stay in order.
    WriteRawGraph(Graph("holes"), {{1700000000, 1}, {1700000001, 2}, {-1, -1}, {1700000003, 4}, {0, -1},
                                   {-3710, 1}, {1700000009, 5}, {-1, -1}});
    WriteRawGraph(Graph("unset"), {{1700000000, 1}, {-1, 9}});
    WriteRawGraph(Graph("exported"), {{1700000000, -1}, {1700000500, INT32_MIN}});
    // A single jump of some 14 years, up to the largest time a signed word holds, is no reason to
    // refuse.
    WriteRawGraph(Graph("lastsecond"), {{1700000000, 1}, {INT32_MAX, 2}});
    raw("allempty", std::string(65536, '\xFF'));
    raw("nothing", std::string());
    // The fixed seed gives the same bytes on every run, so the outcome does not vary.
    std::mt19937 rng(108);
    std::string random(65536, '\0');
    for (char& b : random)
        b = static_cast<char>(rng());
    raw("random", random);
    for (const char* name : {"runs", "newestfirst", "joined", "holes", "unset", "exported", "lastsecond", "allempty", "nothing"}) {
        SCOPED_TRACE(name);
        CViewChartDrv* c = NewChart();
        ChartGraph* g = Add(c, name, GRAPH_DECIMAL);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(c->graphCount, 1);
        // The text after << is built only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(prompt.asked.empty()) << prompt.asked.front().text;
        prompt.asked.clear();
        // The chart just made is the last in the table, so its index is the count less one.
        table.CloseChart(table.Count() - 1);
    }
    for (const char* name : {"random"}) {
        SCOPED_TRACE(name);
        const std::string before = Bytes(Graph(name));
        CViewChartDrv* c = NewChart();
        // The refused graph is returned but not counted, as with a missing data file.
        ASSERT_NE(Add(c, name, GRAPH_DECIMAL), nullptr);
        EXPECT_EQ(c->graphCount, 0);
        ASSERT_EQ(prompt.asked.size(), 1u);
        const std::string& said = prompt.asked[0].text;
        EXPECT_EQ(said.rfind("The graph file \"" + Graph(name).string() + "\" cannot be charted: ", 0), 0u) << said;
        // The number of jumping points and the place of the first are left out of the comparison;
        // only the fixed wording around them is checked.
        EXPECT_NE(said.find(" points from byte 0 lie more than a year from the point before them (the first at byte "),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("), where a graph's points follow the times of their log. The file is kept as it is."),
                  std::string::npos)
            << said;
        EXPECT_EQ(Bytes(Graph(name)), before);
        prompt.asked.clear();
        table.CloseChart(table.Count() - 1);
    }
}
