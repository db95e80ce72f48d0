// Who may change saved charts, declared graphs and bookmark files, and the stores that refuse
// everyone else before they write, copy or delete a byte: the chart file and its folder, the
// graph copies of a chart, the definition files and entries of the graphs, the bookmark files.
#include "tests/console/charts/ChartTestSupport.h"
#include "common/platform/ProfileIni.h"

#include "common/config/GodNode.h"
#include "console/charts/BookmarkStore.h"
#include "console/charts/ChartRights.h"
#include "console/charts/ChartWindowModel.h"
#include "console/charts/GraphDefinition.h"
#include "console/charts/GraphListModel.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

std::string Refusal(const std::string& profile, const std::string& what)
{
    return "Your profile \"" + profile + "\" does not allow changes to " + what + ".";
}

// Every file below `root`, by its path inside it, as bytes.
std::map<std::string, std::string> Bytes(const fs::path& root)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[fs::relative(it->path(), root).string()] = text.str();
    }
    return files;
}

// The configuration database as an administrator leaves it: "viewers" may pass through every
// tree and list (level 1, as a new profile gets), "editors" may change the lists of the tree
// "graph", "owner" only the chart "mine".
struct ChartRightsTest : ::testing::Test {
    tess_test::ScratchResultFolder folder{"chartrights"};
    GodTree god{"superusers"};
    GodNode* graph = nullptr;
    TestHost host;
    std::unique_ptr<ChartTable> table;

    void SetUp() override
    {
        graph = &god["graph"];
        GodNode& charts = (*graph)["Chart_List"];
        GodNode& graphs = (*graph)["Graph_List"];
        charts["mine"]["Scale"].set_int(1);
        for (const char* profile : {"viewers", "editors", "owner"}) {
            god.set_right(profile, 2);
            graph->set_right(profile, 1);
            charts.set_right(profile, std::string(profile) == "editors" ? 2 : 1);
            graphs.set_right(profile, std::string(profile) == "editors" ? 2 : 1);
        }
        charts["mine"].set_right("owner", 2);
        table = std::make_unique<ChartTable>(host, ChartEnvironment{folder.path(), graph, nullptr});
        LayOut(*table, host);
        fs::create_directories(Charts());
    }
    void TearDown() override
    {
        table.reset();
        god.clear();
    }
    fs::path Charts() const { return folder.path() / "Charts"; }
    // A saved chart `name` of one Event split holding the copy "ev" of a captured graph.
    void SaveAsAdministrator(const std::string& name)
    {
        god.set_user("superusers");
        fs::create_directories(folder.path() / "tmp");
        WriteGraph(folder.path() / "tmp" / "cap.grf", {{1000, 2}, {1060, 3}});
        CViewChartDrv* c = table->AddChart(name);
        c->InitChart(0xFFFFFF, 0);
        c->AddSplit();
        c->splits[1]->flags = 0x82;
        ChartGraph* g = c->AddGraph("ev", ORIGIN_CAPTURE, (folder.path() / "tmp" / "cap.grf").string(), GRAPH_EVENT);
        c->SetGraphStyle(g, 1, 0x0000FF, 2);
        ASSERT_TRUE(c->SaveChart());
        ASSERT_TRUE(fs::exists(Charts() / name / "ev.grf"));
        table->CloseChart(table->FindChart(name));
    }
};

}  // namespace

TEST_F(ChartRightsTest, TheLevelOnTheEntryOrOnItsListDecides)
{
    struct Case {
        const char* profile;
        bool chart;
        const char* name;
        std::string refusal;
    } cases[] = {
        {"superusers", true, "fwchart", ""},
        {"", true, "fwchart", ""},  // no login yet
        {"viewers", true, "fwchart", Refusal("viewers", "the chart \"fwchart\"")},
        {"viewers", true, "mine", Refusal("viewers", "the chart \"mine\"")},
        {"viewers", true, "", Refusal("viewers", "the charts")},
        {"viewers", false, "g1", Refusal("viewers", "the graph \"g1\"")},
        {"viewers", false, "", Refusal("viewers", "the graphs")},
        {"owner", true, "mine", ""},
        {"owner", true, "other", Refusal("owner", "the chart \"other\"")},
        {"owner", true, "", Refusal("owner", "the charts")},
        {"editors", true, "new", ""},
        {"editors", true, "", ""},
        {"editors", false, "g1", ""},
        {"stranger", true, "fwchart", Refusal("stranger", "the chart \"fwchart\"")},  // no level anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.name);
        god.set_user(c.profile);
        EXPECT_EQ(ChartsActingProfile(graph), c.profile);
        EXPECT_EQ(c.chart ? ChartChangeRefusal(graph, c.name) : GraphChangeRefusal(graph, c.name), c.refusal);
    }
}

TEST_F(ChartRightsTest, BookmarksBelongToTheChartFolderOrTheDeclaredGraphOfTheirData)
{
    (*graph)["Graph_List"]["decl"]["File"].set_str((folder.path() / "data" / "decl.grf").string());
    struct Case {
        fs::path data;
        const char* list;
        const char* name;
    } cases[] = {
        {Charts() / "fwchart" / "ev.grf", "Chart_List", "fwchart"},
        {Charts() / "other" / "ev.grf", "Chart_List", "other"},
        {folder.path() / "data" / "decl.grf", "Graph_List", "decl"},
        {folder.path() / "tmp" / "cap.grf", "Chart_List", "[Chart1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.string());
        const BookmarkOwner owner = BookmarkOwnerOf(Charts(), graph, "[Chart1]", c.data.string());
        EXPECT_EQ(owner.list, c.list);
        EXPECT_EQ(owner.name, c.name);
    }
    god.set_user("viewers");
    EXPECT_EQ(BookmarkChangeRefusal(Charts(), graph, "[Chart1]", (Charts() / "fwchart" / "ev.grf").string()),
              Refusal("viewers", "the bookmarks of the chart \"fwchart\""));
    EXPECT_EQ(BookmarkChangeRefusal(Charts(), graph, "[Chart1]", (folder.path() / "data" / "decl.grf").string()),
              Refusal("viewers", "the bookmarks of the graph \"decl\""));
    god.set_user("owner");
    EXPECT_EQ(BookmarkChangeRefusal(Charts(), graph, "x", (Charts() / "mine" / "ev.grf").string()), "");
}

// The chart file: its save, the copies of captured graphs it makes and its deletion.
TEST_F(ChartRightsTest, AViewerSavesCopiesAndDeletesNoChart)
{
    SaveAsAdministrator("fwchart");
    const auto before = Bytes(folder.path());

    god.set_user("viewers");
    CViewChartDrv* opened = table->OpenChartFile("fwchart");
    ASSERT_NE(opened, nullptr);
    opened->RemoveGraph(0);
    std::string refusal;
    EXPECT_FALSE(opened->SaveChart(&refusal));
    EXPECT_EQ(refusal, Refusal("viewers", "the chart \"fwchart\""));

    // A new chart of a captured graph: no folder, no copy.
    CViewChartDrv* fresh = table->AddChart("fresh");
    fresh->InitChart(0xFFFFFF, 0);
    fresh->AddSplit();
    ChartGraph* g = fresh->AddGraph("ev", ORIGIN_CAPTURE, (folder.path() / "tmp" / "cap.grf").string(), GRAPH_EVENT);
    fresh->SetGraphStyle(g, 1, 0x0000FF, 2);
    EXPECT_FALSE(fresh->CopyGraphFiles(*g));
    refusal.clear();
    EXPECT_FALSE(fresh->SaveChart(&refusal));
    EXPECT_EQ(refusal, Refusal("viewers", "the chart \"fresh\""));
    EXPECT_EQ(g->origin, ORIGIN_CAPTURE);

    refusal.clear();
    EXPECT_FALSE(DeleteSavedChart(Charts(), "fwchart", graph, &refusal));
    EXPECT_EQ(refusal, Refusal("viewers", "the chart \"fwchart\""));
    EXPECT_TRUE(Bytes(folder.path()) == before);

    // The administrator still may.
    god.set_user("superusers");
    EXPECT_TRUE(DeleteSavedChart(Charts(), "fwchart", graph));
    EXPECT_FALSE(fs::exists(Charts() / "fwchart"));
}

// The graph list's stores: the definition file written by Edit under the same name (a declared
// graph's beside its data, a copy's in its chart), the declaration, the deletions.
TEST_F(ChartRightsTest, AViewerWritesNoGraphDefinitionAndDeletesNoGraph)
{
    SaveAsAdministrator("fwchart");
    fs::create_directories(folder.path() / "data");
    WriteGraph(folder.path() / "data" / "decl.grf", {{1000, 1}});
    WriteDefinition(folder.path() / "data" / "decl.ini", GRAPH_EVENT);
    // A declared graph's definition names its file, as Graph Edit writes it.
    WritePrivateProfileString("Profile", "File", (folder.path() / "data" / "decl.grf").c_str(),
                              folder.path() / "data" / "decl.ini");
    GodNode& entry = (*graph)["Graph_List"]["decl"];
    entry["File"].set_str((folder.path() / "data" / "decl.grf").string());
    entry["Type"].set_int(GRAPH_EVENT);
    const std::vector<GraphListRow> rows = ScanGraphList(Charts(), graph);
    const GraphListRow* declared = nullptr;
    const GraphListRow* copy = nullptr;
    for (const GraphListRow& r : rows)
        (r.IsChartCopy() ? copy : declared) = &r;
    ASSERT_NE(declared, nullptr);
    ASSERT_NE(copy, nullptr);
    const auto before = Bytes(folder.path());

    god.set_user("viewers");
    struct Case {
        const GraphListRow* row;
        std::string refusal;
    } cases[] = {{declared, Refusal("viewers", "the graph \"decl\"")},
                 {copy, Refusal("viewers", "the chart \"fwchart\"")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row->name);
        EXPECT_EQ(GraphRowChangeRefusal(graph, *c.row), c.refusal);
        std::string refusal;
        EXPECT_FALSE(WriteRowDefinition(graph, *c.row, "edited", "/elsewhere.grf", GRAPH_DECIMAL, &refusal));
        EXPECT_EQ(refusal, c.refusal);
    }
    std::string refusal;
    EXPECT_EQ(DeleteGraphCopy(Charts(), graph, *copy, &refusal), GraphDeleteResult::NotAllowed);
    EXPECT_EQ(refusal, Refusal("viewers", "the chart \"fwchart\""));
    refusal.clear();
    EXPECT_EQ(DeleteDeclaredGraph(graph, "decl", &refusal), GraphDeleteResult::NotAllowed);
    EXPECT_EQ(refusal, Refusal("viewers", "the graph \"decl\""));
    refusal.clear();
    EXPECT_EQ(DeclareGraph(*graph, "new", GRAPH_EVENT, "", "/x.grf", &refusal), DeclareResult::Refused);
    EXPECT_EQ(refusal, Refusal("viewers", "the graph \"new\""));
    EXPECT_TRUE(Bytes(folder.path()) == before);
    EXPECT_TRUE((*graph)["Graph_List"].has_key("decl"));
    EXPECT_FALSE((*graph)["Graph_List"].has_key("new"));

    god.set_user("superusers");
    EXPECT_TRUE(WriteRowDefinition(graph, *declared, "edited", declared->folder.string() + "/decl.grf", GRAPH_DECIMAL));
    EXPECT_EQ(GraphDefinition::Read(folder.path() / "data" / "decl.ini").comment, "edited");
    EXPECT_EQ(DeleteGraphCopy(Charts(), graph, *copy), GraphDeleteResult::Deleted);
    EXPECT_EQ(DeleteDeclaredGraph(graph, "decl"), GraphDeleteResult::Deleted);
}

// The bookmark file of a chart graph, also one that was not read whole (which a write would
// first keep aside).
TEST_F(ChartRightsTest, AViewerWritesNoBookmarkFile)
{
    SaveAsAdministrator("fwchart");
    const std::string bkm = (Charts() / "fwchart" / "ev.bkm").string();
    {
        CViewChartDrv* c = table->OpenChartFile("fwchart");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->graphCount, 1);
        BookmarkStore& store = c->graphs[0]->bookmarks;
        store.AddItem("default", "mark", 1000, 2, {});
        ASSERT_TRUE(store.Write(bkm, "ev"));
        EXPECT_EQ(store.Refusal(), "");
        table->CloseChart(0);
    }
    std::ofstream(bkm, std::ios::binary | std::ios::app) << "cut";   // no longer read whole
    const auto before = Bytes(folder.path());

    god.set_user("viewers");
    CViewChartDrv* c = table->OpenChartFile("fwchart");
    ASSERT_NE(c, nullptr);
    BookmarkStore& store = c->graphs[0]->bookmarks;
    ASSERT_TRUE(store.Read(bkm));
    EXPECT_TRUE(store.Damaged());
    store.RemoveClass("default");
    EXPECT_FALSE(store.Write(bkm, "ev"));
    EXPECT_EQ(store.Refusal(), Refusal("viewers", "the bookmarks of the chart \"fwchart\""));
    EXPECT_EQ(store.WriteRefusal(), store.Refusal());
    EXPECT_TRUE(Bytes(folder.path()) == before) << "a byte changed or the file was kept aside";

    // A store without a check writes for anyone.
    BookmarkStore plain;
    EXPECT_TRUE(plain.Write((folder.path() / "plain.bkm").string(), "plain"));
    EXPECT_EQ(plain.Refusal(), "");
}
