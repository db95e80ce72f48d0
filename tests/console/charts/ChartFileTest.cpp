/*
 * Checks how a chart is saved as Chart.gcf in a folder of its own under Charts, how it is opened
 * again, and what opening does with missing, cut or out-of-range input. The tests write graph
 * files and definitions, drive a ChartTable or one of its charts, and then look at the result from
 * two sides: the files on disk, and the chart that OpenChartFile builds from them. A saved chart
 * has to be closed before it is read back, because opening a name the table already holds hands
 * back the open chart. Messages meant for the user are caught by a ScriptedPrompt that a
 * PromptGuard puts in place.
 */
#include "tests/console/charts/ChartTestSupport.h"
#include "common/platform/ProfileIni.h"

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/results/StringDictionary.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

// ChartFixture brings the folder, the host and the table. The test framework builds a new fixture
// for each test, so charts opened in one test are not in the table of the next.
struct FileTest : ::testing::Test, ChartFixture {
    // Only forms the path. A test that writes there without saving a chart first has to create the
    // folder itself.
    fs::path ChartDir(const std::string& name) const { return folder.path() / "Charts" / name; }
    void WriteGcf(const std::string& chart, const std::string& text)
    {
        fs::create_directories(ChartDir(chart));
        // Binary mode keeps the \r\n of the text as given. The stream is a temporary that closes
        // at the end of the statement, so the file is complete before a chart opens it.
        std::ofstream(ChartDir(chart) / "Chart.gcf", std::ios::binary) << text;
    }
};

} // namespace

TEST_F(FileTest, SaveAndReopen)
{
    WriteGraph(Graph("ev"), {{1000, 2}, {1001, 3}});
    WriteDefinition(folder.path() / "ev.ini", GRAPH_EVENT);
    fs::create_directories(folder.path() / "tmp");
    // The capture's file lies outside the chart's folder, so the save has to bring a copy of it
    // in. The graph "ev" comes from a definition and is saved as a reference instead.
    fs::path capture = folder.path() / "tmp" / "VF1-0_2.grf";
    WriteGraph(capture, {{1000, 5}});

    CViewChartDrv* c = table.AddChart("daily");
    c->InitChart(0xEEEEEE, 4);
    c->AddSplit();
    c->AddSplit();
    c->splits[1]->flags = 0x80;
    c->splits[2]->flags = 0x10;
    c->splits[2]->timeShift = 60;
    c->comment = "note";
    std::string ini = (folder.path() / "ev.ini").string();
    ChartGraph* listed = c->OpenGraph("", "ev", ini.c_str());
    c->SetGraphStyle(listed, 1, 0x0000FF, 3);
    ChartGraph* cap = c->AddGraph("cap", ORIGIN_CAPTURE, capture.string(), GRAPH_DECIMAL);
    c->SetGraphStyle(cap, 2, 0x00FF00, 1);
    ASSERT_TRUE(c->SaveChart());

    GodNode tree;
    ASSERT_TRUE(god_load((ChartDir("daily") / "Chart.gcf").string(), tree));
    EXPECT_EQ(tree["Scale"].int_value(), 4);
    EXPECT_EQ(tree["BGColor"].int_value(), 0xEEEEEE);
    EXPECT_EQ(tree["Comment"].str_value(), "note");
    EXPECT_EQ(tree["G_Count"].int_value(), 2);
    // Data holds one entry per split and starts at split 1, so split 2, with its time shift of 60,
    // is Data[1].
    ASSERT_EQ(tree["Data"].size(), 2u);
    GodNode& g0 = tree["Data"][0]["Graph"][0];
    EXPECT_EQ(g0["Name"].str_value(), "ev");
    // A graph opened through a definition keeps that definition's path and is not copied. The
    // capture's graph below has neither reference key, which leaves the chart's own folder as the
    // place of its data.
    EXPECT_EQ(g0["RefFile"].str_value(), ini);
    EXPECT_EQ(g0["RefGraph"].int_value(), 1);
    GodNode& g1 = tree["Data"][1]["Graph"][0];
    EXPECT_EQ(g1["Name"].str_value(), "cap");
    EXPECT_FALSE(g1.has_key("RefFile"));
    EXPECT_FALSE(g1.has_key("RefGraph"));
    EXPECT_EQ(tree["Data"][1]["Dtime"].int_value(), 60);
    tree.clear();
    EXPECT_TRUE(fs::exists(ChartDir("daily") / "cap.grf"));
    EXPECT_EQ(GraphDefinition::Read(ChartDir("daily") / "cap.ini").type, GRAPH_DECIMAL);
    // The copy's definition names the graph it belongs to.
    EXPECT_EQ(GetPrivateProfileString("Profile", "Graph", "", 256, ChartDir("daily") / "cap.ini"), "cap");
    // The save also turns the live graph over to the copy: its origin and data path change in
    // memory, not only in the file.
    EXPECT_EQ(cap->origin, ORIGIN_CHART);
    EXPECT_EQ(cap->dataPath, (ChartDir("daily") / "cap.grf").string());

    // The copy is never overwritten.
    std::ofstream(ChartDir("daily") / "cap.grf", std::ios::binary | std::ios::app) << "XXXXXXXX";
    // The eight added bytes make the copy longer than the capture's file, so copying again on the
    // second save would show as a change of size.
    auto size = fs::file_size(ChartDir("daily") / "cap.grf");
    ASSERT_TRUE(c->SaveChart());
    EXPECT_EQ(fs::file_size(ChartDir("daily") / "cap.grf"), size);

    // Without this close, OpenChartFile would return the chart in memory and the checks below
    // would say nothing of the file.
    table.CloseChart(table.FindChart("daily"));
    CViewChartDrv* r = table.OpenChartFile("daily");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->scaleIndex, 4);
    EXPECT_EQ(r->splitCount, 2);
    ASSERT_EQ(r->graphCount, 2);
    EXPECT_EQ(r->graphs[0]->name, "ev");
    EXPECT_EQ(r->graphs[0]->width, 3);
    // Once read from a chart file, even the graph that is kept by reference has the chart as its
    // origin.
    EXPECT_EQ(r->graphs[0]->origin, ORIGIN_CHART);
    EXPECT_EQ(r->graphs[1]->split, 2);
    EXPECT_EQ(r->graphs[1]->dataPath, (ChartDir("daily") / "cap.grf").string());
    EXPECT_EQ(r->splits[2]->timeShift, 60);
    // Opening again selects the open chart.
    EXPECT_EQ(table.OpenChartFile("daily"), r);
    EXPECT_EQ(table.Count(), 1);
}

// A Decimal graph of a hexadecimal field reads its values unsigned, one of a
// decimal field signed: a saved chart opens each again in its own order.
TEST_F(FileTest, SavedDecimalGraphsKeepTheOrderOfTheirValues)
{
    fs::create_directories(folder.path() / "tmp");
    const fs::path decimal = folder.path() / "tmp" / "VF1-0_1.grf";
    const fs::path hexadecimal = folder.path() / "tmp" / "VF1-0_2.grf";
    // The word of -5 read unsigned is 4294967291, so it lies below 10 in one order and above it in
    // the other. Both files hold the same points, which leaves the order as the only difference
    // between the graphs.
    WriteGraph(decimal, {{1000, -5}, {1001, 10}});
    WriteGraph(hexadecimal, {{1000, -5}, {1001, 10}});
    CViewChartDrv* c = table.AddChart("orders");
    c->InitChart(0xFFFFFF, 0);
    c->AddSplit();
    c->AddSplit();
    ChartGraph* d = c->AddGraph("bytes", ORIGIN_CAPTURE, decimal.string(), GRAPH_DECIMAL);
    ChartGraph* h = c->AddGraph("flags", ORIGIN_CAPTURE, hexadecimal.string(), GRAPH_DECIMAL);
    c->SetGraphStyle(d, 1, 0x0000FF, 1);
    c->SetGraphStyle(h, 2, 0x00FF00, 1);
    // A new Decimal graph starts out signed, as the next check shows for the other one, so the
    // unsigned order has to be set by hand before the save.
    c->SetGraphOrder(*h, WordOrder::Unsigned);
    ASSERT_EQ(d->order, WordOrder::Signed);
    ASSERT_TRUE(c->SaveChart());

    table.CloseChart(table.FindChart("orders"));
    CViewChartDrv* r = table.OpenChartFile("orders");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->graphCount, 2);
    for (int i = 0; i < 2; ++i) {
        const ChartGraph& g = *r->graphs[i];
        SCOPED_TRACE(g.name);
        EXPECT_EQ(g.order, g.name == "flags" ? WordOrder::Unsigned : WordOrder::Signed);
        // Each graph has a split to itself, so the split's order can be compared with that of its
        // one graph.
        EXPECT_EQ(r->SplitOrder(g.split), g.order);
    }
    // The order is kept beside each copy, only for the unsigned one.
    EXPECT_FALSE(GraphDefinition::Read(ChartDir("orders") / "bytes.ini").unsignedValues);
    EXPECT_TRUE(GraphDefinition::Read(ChartDir("orders") / "flags.ini").unsignedValues);
}

// G_Count comes from the chart's graphs and not from the splits' entries: with no split there is
// no Data entry to hold the graph, yet it is counted.
TEST_F(FileTest, ChartWithoutSplitsCountsItsGraphs)
{
    WriteGraph(Graph("g"), {{1000, 1}});
    CViewChartDrv* c = table.AddChart("bare");
    c->InitChart(0xFFFFFF, 0);
    c->AddGraph("g", ORIGIN_LIST, Graph("g").string(), GRAPH_DECIMAL);
    ASSERT_TRUE(c->SaveChart());
    GodNode tree;
    ASSERT_TRUE(god_load((ChartDir("bare") / "Chart.gcf").string(), tree));
    EXPECT_EQ(tree["G_Count"].int_value(), 1);
    EXPECT_EQ(tree["Data"].size(), 0u);
    tree.clear();
}

TEST_F(FileTest, NamesThatLeaveTheChartsFolderAreRefused)
{
    WriteGraph(Graph("g"), {{1000, 1}});
    for (const char* name : {"../evil", "a/b", ".."}) {
        // AddChart takes these names without complaint; the refusal comes from SaveChart, when the
        // name would become a folder.
        CViewChartDrv* c = table.AddChart(name);
        c->InitChart(0xFFFFFF, 0);
        EXPECT_FALSE(c->SaveChart()) << name;
        table.CloseChart(table.CurrentIndex());
    }
    // From the Charts folder, "../evil" would lead to "evil" beside it.
    EXPECT_FALSE(fs::exists(folder.path() / "evil"));
    CViewChartDrv* c = table.AddChart("ok");
    c->InitChart(0xFFFFFF, 0);
    c->AddSplit();
    ChartGraph* g = c->AddGraph("../../escape", ORIGIN_CAPTURE, Graph("g").string(), GRAPH_DECIMAL);
    c->SetGraphStyle(g, 1, 0, 2);
    // The result of this save is left open. What counts is where files land: from Charts/ok, two
    // steps up is the test's folder and one step up is Charts, and neither may receive the graph.
    c->SaveChart();
    EXPECT_FALSE(fs::exists(folder.path() / "escape.grf"));
    EXPECT_FALSE(fs::exists(folder.path() / "Charts" / "escape.grf"));
    EXPECT_EQ(table.OpenChartFile("../x"), nullptr);
}

// Each number in the file is beyond what a chart can use, and the chart opens with usable ones
// instead: Scale 99 becomes 18, Pos 0 becomes 200, a width of 1000000 becomes 3, and the 500
// splits stop at kMaxSplits at the latest.
TEST_F(FileTest, HostileChartFileOpensBounded)
{
    WriteGraph(Graph("s"), {{1000, 1}});
    WriteDefinition(folder.path() / "s.ini", GRAPH_STRING);
    std::string gcf = "smp( \"__root__\", 0 ) {\r\n\tint( \"Scale\", 0 ) = 99\r\n\tvec( \"Data\", 0 ) {\r\n";
    for (int i = 0; i < 500; ++i) {
        std::string n = std::to_string(i);
        gcf += "\t\tsmp( " + n + ", 0 ) {\r\n\t\t\tint( \"Axe\", 0 ) = 66\r\n\t\t\tint( \"Pos\", 0 ) = 0\r\n"
               "\t\t\tint( \"Ymax\", 0 ) = 5\r\n";
        // Only the first split carries a graph, so its flags can be checked against that graph's
        // type: Axe 66 is 0x42 and is read back as 0x40.
        if (i == 0)
            gcf += "\t\t\tvec( \"Graph\", 0 ) {\r\n\t\t\t\tsmp( 0, 0 ) {\r\n"
                   "\t\t\t\t\tstr( \"Name\", 0 ) = \"s\"\r\n\t\t\t\t\tint( \"Color\", 0 ) = 255\r\n"
                   "\t\t\t\t\tint( \"Width\", 0 ) = 1000000\r\n\t\t\t\t\tstr( \"RefFile\", 0 ) = \"" +
                   (folder.path() / "s.ini").string() + "\"\r\n\t\t\t\t}\r\n\t\t\t}\r\n";
        gcf += "\t\t}\r\n";
    }
    gcf += "\t}\r\n}\r\n";
    WriteGcf("big", gcf);
    CViewChartDrv* c = table.OpenChartFile("big");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->scaleIndex, 18);
    EXPECT_LE(c->splitCount, kMaxSplits);
    EXPECT_EQ(c->splits[1]->pos, 200);
    EXPECT_EQ(c->splits[1]->flags, 0x40);   // a String graph's split
    ASSERT_EQ(c->graphCount, 1);
    EXPECT_EQ(c->graphs[0]->width, 3);
}

// A chart without a file adds nothing to the table. A file named chart.gcf is found too, which
// takes a lookup of its own where file names are case-sensitive. Its missing Scale gives index 1.
TEST_F(FileTest, MissingFileAndLowerCaseName)
{
    EXPECT_EQ(table.OpenChartFile("none"), nullptr);
    EXPECT_EQ(table.Count(), 0);
    fs::create_directories(ChartDir("lower"));
    std::ofstream(ChartDir("lower") / "chart.gcf", std::ios::binary)
        << "smp( \"__root__\", 0 ) {\r\n\tint( \"BGColor\", 0 ) = 255\r\n}\r\n";
    CViewChartDrv* c = table.OpenChartFile("lower");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->background, 255u);
    EXPECT_EQ(c->scaleIndex, 1);
}

// A chart file cut in half is not opened as an empty chart: the message names the file and
// where the reader stopped. Saving a chart of that name keeps the cut file aside first.
TEST_F(FileTest, ACutChartFileIsSaidNotOpenedAndKeptBeforeASave)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    const std::string whole = "smp( \"__root__\", 0 ) {\r\n\tint( \"Scale\", 0 ) = 4\r\n"
                              "\tint( \"BGColor\", 0 ) = 255\r\n\tstr( \"Comment\", 0 ) = \"kept\"\r\n}\r\n";
    const std::string cut = whole.substr(0, whole.size() / 2);
    WriteGcf("cut", cut);
    EXPECT_EQ(table.OpenChartFile("cut"), nullptr);
    EXPECT_EQ(table.Count(), 0);
    ASSERT_EQ(prompt.asked.size(), 1u);
    const std::string file = (ChartDir("cut") / "Chart.gcf").string();
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // prefix. The place where the reader stopped follows it and is left out of the comparison.
    EXPECT_EQ(prompt.asked[0].text.rfind("The chart file \"" + file + "\" cannot be read, the chart is not opened:\n" +
                                             file + ":", 0),
              0u)
        << prompt.asked[0].text;

    // The failed opening left no entry behind, so the name is free for a new chart that saves to
    // the same path.
    CViewChartDrv* c = table.AddChart("cut");
    c->InitChart(0xFFFFFF, 1);
    ASSERT_TRUE(c->SaveChart());
    std::ifstream kept(file + ".damaged", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), cut);
    GodNode tree;
    EXPECT_TRUE(god_load_report(file, tree).clean());
    // A whole file is written over without a copy.
    std::filesystem::remove(file + ".damaged");
    ASSERT_TRUE(c->SaveChart());
    EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
}

// A graph file that ends inside a point was cut: opening the graph says so.
TEST_F(FileTest, AGraphFileCutInsideAPointIsSaid)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    WriteGraph(Graph("ev"), {{1000, 2}, {1001, 3}, {1002, 4}});
    WriteDefinition(folder.path() / "ev.ini", GRAPH_EVENT);
    CViewChartDrv* c = table.AddChart("g");
    c->InitChart(0xFFFFFF, 1);
    c->AddSplit();
    const std::string ini = (folder.path() / "ev.ini").string();
    ASSERT_NE(c->OpenGraph("", "ev", ini.c_str()), nullptr);
    // The whole file brings no message, so the one counted further down can come only from the
    // cut.
    EXPECT_TRUE(prompt.asked.empty());
    // Three points of 8 bytes take 24. At 20 bytes, two are whole and the third has lost its last
    // 4.
    std::filesystem::resize_file(Graph("ev"), 20);
    // The cut is reported but does not stop the opening: the graph is still returned.
    ASSERT_NE(c->OpenGraph("", "ev", ini.c_str()), nullptr);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].text.find("\"" + Graph("ev").string() + "\" is cut"), std::string::npos)
        << prompt.asked[0].text;
}

// The texts of a String graph copied into a chart: whole, the chart opens without a word;
// random bytes in its ".str" are said when the chart opens, naming the file.
TEST_F(FileTest, DamagedTextsOfAChartsStringGraphAreSaid)
{
    const fs::path dir = ChartDir("texts");
    fs::create_directories(dir);
    StringDictionary dict;
    std::string error;
    ASSERT_TRUE(dict.Create((dir / "s.idx").string(), (dir / "s.str").string(), &error)) << error;
    int32_t pos = 0;
    // What Insert returns is the value the graph stores for a text, so the points below refer to
    // the dictionary's records.
    const int32_t a = dict.Insert("alpha", 5, &pos);
    const int32_t b = dict.Insert("beta", 4, &pos);
    ASSERT_TRUE(dict.Close());
    WriteGraph(dir / "s.grf", {{1000, a}, {1001, b}});
    WriteDefinition(dir / "s.ini", GRAPH_STRING);
    // The graph has a name and no RefFile, so its data, definition and texts are those named "s"
    // in the chart's folder.
    WriteGcf("texts", "smp( \"__root__\", 0 ) {\r\n\tvec( \"Data\", 0 ) {\r\n\t\tsmp( 0, 0 ) {\r\n"
                      "\t\t\tvec( \"Graph\", 0 ) {\r\n\t\t\t\tsmp( 0, 0 ) {\r\n"
                      "\t\t\t\t\tstr( \"Name\", 0 ) = \"s\"\r\n\t\t\t\t}\r\n\t\t\t}\r\n\t\t}\r\n\t}\r\n}\r\n");
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    CViewChartDrv* c = table.OpenChartFile("texts");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->graphCount, 1);
    EXPECT_TRUE(prompt.asked.empty()) << prompt.asked.front().text;
    // Closed so that the next opening reads the texts again from the changed file.
    table.CloseChart(table.FindChart("texts"));

    const auto size = std::filesystem::file_size(dir / "s.str");
    ASSERT_EQ(size, 11u);   // two records: a length byte and "alpha", a length byte and "beta"
    // The first length byte now announces 127 bytes where only 10 follow. The size stays 11, so
    // the file's length alone does not give the damage away.
    std::ofstream(dir / "s.str", std::ios::binary | std::ios::trunc) << '\x7f' << std::string(size - 1, 'x');
    ASSERT_NE(table.OpenChartFile("texts"), nullptr);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text.rfind("The texts of the graph \"s\" cannot be read whole: \"" + (dir / "s.str").string() +
                                             "\" is damaged",
                                         0),
              0u)
        << prompt.asked[0].text;
}

TEST_F(FileTest, OpenChartFromConfigDefaults)
{
    GodNode graph;
    // Only the scale is configured. The white background and the absence of splits checked below
    // are defaults.
    graph["Chart_List"]["c1"]["Scale"].set_int(7);
    // The table is given a pointer to the tree, so the tree is declared first and outlives it.
    ChartTable t(host, ChartEnvironment{folder.path(), &graph, nullptr});
    CViewChartDrv* c = t.OpenChartFromConfig("c1");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->scaleIndex, 7);
    EXPECT_EQ(c->background, 0xFFFFFFu);
    EXPECT_EQ(c->splitCount, 0);
    // A name the configuration does not list still opens a chart, at scale index 1. Asking for
    // "c1" again gives the chart that is already open.
    CViewChartDrv* d = t.OpenChartFromConfig("other");
    EXPECT_EQ(d->scaleIndex, 1);
    EXPECT_EQ(t.OpenChartFromConfig("c1"), c);
}

TEST_F(FileTest, ChartBoundsFromTheChartFolder)
{
    WriteGraph(Graph("g"), {{1000, 1}});
    CViewChartDrv* c = table.AddChart("b");
    c->InitChart(0xFFFFFF, 0);
    ChartGraph* g = c->AddGraph("g", ORIGIN_LIST, Graph("g").string(), GRAPH_DECIMAL);
    fs::create_directories(ChartDir("b"));
    // The chart was never saved, so its folder and this file are made by hand. A negative time
    // counts as no bound and reads as 0, as does a command that is neither of the two.
    std::ofstream(ChartDir("b") / "g.ini") << "[Profile]\nMin_TS=1234\nMax_TS=-5\n";
    EXPECT_EQ(c->ReadChartBound(CMD_GOTO_MIN, *g), 1234);
    EXPECT_EQ(c->ReadChartBound(CMD_GOTO_MAX, *g), 0);
    EXPECT_EQ(c->ReadChartBound(1, *g), 0);
}
