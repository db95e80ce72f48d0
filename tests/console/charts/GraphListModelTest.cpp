// Graph list rows, the refusals of Delete, the deletion of graph copies and
// the declaration of graphs.
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "console/charts/GraphDefinition.h"
#include "console/charts/GraphListModel.h"
#include "tests/console/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

// Makes the parent folders first, so a caller can name a chart folder that does not exist yet. The
// temporary stream closes at the end of its statement, so the text is on disk on return; binary
// mode keeps "\r\n" as given.
void WriteText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// One graph entry of a chart file: Name, and RefFile / RefGraph when given.
struct Entry {
    std::string name;
    // Empty leaves the RefFile key out, which makes the entry one of the chart's own graphs.
    std::string refFile;
    bool refGraph = false;
};

// Builds the tree a chart file holds, a Data list whose one element has a Graph list with an item
// per entry, and writes it as plain text. With no entries the Graph list is still there, but
// empty.
void WriteChart(const fs::path& file, const std::vector<Entry>& entries)
{
    GodNode tree;
    GodNode& data = tree["Data"];
    data.make_vec();
    GodNode& list = data.push_back()["Graph"];
    list.make_vec();
    for (const Entry& e : entries) {
        GodNode& g = list.push_back();
        g["Name"].set_str(e.name);
        if (!e.refFile.empty())
            g["RefFile"].set_str(e.refFile);
        if (e.refGraph)
            g["RefGraph"].set_int(1);
    }
    std::ostringstream out;
    tree.write_plain(out, "\"__root__\"", -1);
    tree.clear();
    WriteText(file, out.str());
}

struct GraphListTest : ::testing::Test {
    tess_test::ScratchResultFolder folder{"graphlist"};
    // Initialised from folder, so it has to stay declared after it. Nothing exists at this path
    // until a test writes something below it.
    fs::path charts = folder.path() / "Charts";
    GodNode tree;

    ~GraphListTest() override { tree.clear(); }

    // Puts a graph copy on disk: a 16-byte .grf, its .ini, and empty .idx and .str files when
    // asked for. The flags are independent of the type, so a test can make a copy that lacks the
    // companion file its type needs.
    void Copy(const std::string& chart, const std::string& name, int type, bool idx = false, bool str = false,
              const std::string& comment = "")
    {
        const fs::path base = charts / chart / name;
        WriteText(fs::path(base.string() + ".grf"), std::string(16, '\0'));
        std::string ini = "[Profile]\r\n";
        // -2 is this helper's own mark for leaving the Type key out; -1 is written as it stands,
        // so a missing type and a negative one can be tested apart.
        if (type != -2)
            ini += "Type=" + std::to_string(type) + "\r\n";
        if (!comment.empty())
            ini += "Comment=" + comment + "\r\n";
        WriteText(fs::path(base.string() + ".ini"), ini);
        if (idx)
            WriteText(fs::path(base.string() + ".idx"), "");
        if (str)
            WriteText(fs::path(base.string() + ".str"), "");
    }
    // Adds the entry straight to the tree, without DeclareGraph and its checks, and creates no
    // file. An empty file or comment leaves that key out.
    void Declare(const std::string& name, int type, const std::string& file, const std::string& comment = "")
    {
        GodNode& e = tree["Graph_List"][name];
        e["Type"].set_int(type);
        if (!file.empty())
            e["File"].set_str(file);
        if (!comment.empty())
            e["Comment"].set_str(comment);
    }
    // Compares names exactly, letter case included. The result points into rows, so it holds only
    // while that vector lives unchanged.
    const GraphListRow* Find(const std::vector<GraphListRow>& rows, const std::string& name)
    {
        for (const GraphListRow& r : rows)
            if (r.name == name)
                return &r;
        return nullptr;
    }
};

} // namespace

TEST_F(GraphListTest, RowsOfBothKinds)
{
    Copy("c1", "a", GRAPH_STRING, true, false);     // String without its .str: "Error"
    Copy("c1", "s", GRAPH_STRING, true, true, "texts");
    Copy("c1", "b", GRAPH_DECIMAL);
    Copy("c1", "ip", GRAPH_IP, true);
    Copy("c1", "ipx", GRAPH_IP, false);
    Copy("c1", "u", 7);
    Copy("c1", "none", -2);                          // no Type: no row
    Copy("c1", "neg", -1);
    // Neither these two files nor the graph in the dot folder below gives a row.
    WriteText(charts / "c1" / "x.GRF", "");
    WriteText(charts / "c1" / ".grf", "");
    Copy(".hidden", "h", GRAPH_EVENT);
    Declare("d1", 0, (folder.path() / "missing" / "d1.grf").string(), "declared");
    Declare("d2", 3, "");
    Declare("d3", 2, (charts / "c1" / "b.grf").string());

    const std::vector<GraphListRow> rows = ScanGraphList(charts, &tree);
    std::vector<std::string> names;
    for (const GraphListRow& r : rows)
        names.push_back(r.name);
    // Chart copies come first, ordered by name and not by when they were made, and the declared
    // graphs follow. "none" and "neg" are absent.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "ip", "ipx", "s", "u", "d1", "d2", "d3"}));
    struct Expect {
        const char* name;
        const char* type;
        // Empty for declared graphs, which belong to no chart folder. d3 shows that a declared
        // graph's type comes from the tree: it is "IP Addr" although the file it names is the
        // Decimal copy b.
        const char* chart;
    } table[] = {{"a", "Error", "c1"},   {"b", "Decimal", "c1"},  {"ip", "IP Addr", "c1"}, {"ipx", "Error", "c1"},
                 {"s", "String", "c1"},  {"u", "Unknown", "c1"},  {"d1", "Event", ""},     {"d2", "Decimal", ""},
                 {"d3", "IP Addr", ""}};
    for (const Expect& e : table) {
        const GraphListRow* r = Find(rows, e.name);
        ASSERT_NE(r, nullptr) << e.name;
        EXPECT_EQ(r->type, e.type) << e.name;
        EXPECT_EQ(r->chart, e.chart) << e.name;
    }
    const GraphListRow* b = Find(rows, "b");
    EXPECT_EQ(b->size, "0 Kbytes");
    EXPECT_EQ(b->path, (charts / "c1").string());
    // Only the length can be checked, as the time depends on when the test wrote the file.
    EXPECT_EQ(b->modified.size(), 24u) << b->modified;
    EXPECT_EQ(Find(rows, "s")->comment, "texts");
    const GraphListRow* d1 = Find(rows, "d1");
    // d1 names a file that is not there and gets placeholder texts; d2 names no file at all, and
    // its cells stay empty.
    EXPECT_EQ(d1->modified, "Unknow");
    EXPECT_EQ(d1->size, "Unknow");
    EXPECT_EQ(d1->path, "Error: can't find graph");
    EXPECT_EQ(d1->comment, "declared");
    const GraphListRow* d2 = Find(rows, "d2");
    EXPECT_EQ(d2->modified, "");
    EXPECT_EQ(d2->path, "");
    EXPECT_EQ(Find(rows, "d3")->path, (charts / "c1").string());
    // Whole kilobytes, rounded down: 3071 / 1024 gives 2, and the 16-byte copy above gives 0.
    EXPECT_EQ(FormatKbytes(2048 + 1023), "2 Kbytes");
}

TEST_F(GraphListTest, DeleteRefusals)
{
    Copy("c1", "used", GRAPH_DECIMAL);
    Copy("c1", "refd", GRAPH_DECIMAL);
    Copy("c1", "own", GRAPH_DECIMAL);
    Copy("c1", "free", GRAPH_DECIMAL);
    // Names the copy "used" in another letter case, and the refusal expected below shows that the
    // match ignores case.
    Declare("Decl", 1, (charts / "c1" / "USED.grf").string());
    Declare("plain", 1, "/nowhere/p.grf");
    WriteChart(charts / "c1" / "Chart.gcf", {{"own", ""}});
    // The two ways a chart refers to a graph outside its folder: RefFile gives the path of a
    // copy's definition, RefGraph marks the name as that of a declared graph. The refusal quotes
    // the name as the chart spells it, hence "DECL" for the row "Decl".
    WriteChart(charts / "c2" / "Chart.gcf",
               {{"refd", (charts / "c1" / "refd.ini").string()}, {"DECL", "", true}});
    const std::vector<GraphListRow> rows = ScanGraphList(charts, &tree);

    struct Case {
        const char* name;
        std::string refusal;
    } cases[] = {
        {"Decl", "Cannot delete  \"Decl\"\nGraph \"DECL\" is part of Chart \"c2\""},
        {"plain", ""},
        {"used", "Cannot delete  \"used\"\nit is used by the graph \"Decl\""},
        {"refd", "Cannot delete  \"refd\"\nGraph \"refd\" is part of Chart \"c2\""},
        {"own", "Cannot delete  \"own\"\nit is part of Chart \"c1\""},
        {"free", ""},
    };
    for (const Case& c : cases) {
        const GraphListRow* r = Find(rows, c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(GraphDeleteRefusal(charts, &tree, *r), c.refusal) << c.name;
    }
}

// The first deletion takes the copy's .grf, .idx and .ini but keeps the folder, since g2 is still
// in it. The second leaves no graph, so the folder goes together with its Chart.gcf.
TEST_F(GraphListTest, DeletingTheLastCopyRemovesItsFolder)
{
    Copy("c1", "g1", GRAPH_IP, true);
    Copy("c1", "g2", GRAPH_DECIMAL);
    WriteChart(charts / "c1" / "Chart.gcf", {});
    std::vector<GraphListRow> rows = ScanGraphList(charts, &tree);
    GraphListRow g1 = *Find(rows, "g1");
    // The Path cell is text; the files are found through the row's folder.
    g1.path = "Error: can't find graph";
    EXPECT_EQ(DeleteGraphCopy(charts, &tree, g1), GraphDeleteResult::Deleted);
    EXPECT_FALSE(fs::exists(charts / "c1" / "g1.grf"));
    EXPECT_FALSE(fs::exists(charts / "c1" / "g1.idx"));
    EXPECT_FALSE(fs::exists(charts / "c1" / "g1.ini"));
    EXPECT_TRUE(fs::exists(charts / "c1" / "Chart.gcf"));
    EXPECT_EQ(DeleteGraphCopy(charts, &tree, *Find(rows, "g2")), GraphDeleteResult::Deleted);
    EXPECT_FALSE(fs::exists(charts / "c1"));
}

TEST_F(GraphListTest, CopiesOutsideTheChartsFolderAreNotTouched)
{
    WriteText(folder.path() / "victim.grf", "x");
    GraphListRow row;
    row.name = "victim";
    // Points at the folder that really holds victim.grf, so only the check on chart and name
    // stands between the row and the file.
    row.folder = folder.path();
    for (const char* chart : {"..", ".", "a/b"}) {
        row.chart = chart;
        EXPECT_EQ(DeleteGraphCopy(charts, &tree, row), GraphDeleteResult::Refused) << chart;
    }
    row.chart = "c1";
    // From Charts/c1 two steps up lead to the scratch folder, so the name alone would reach
    // victim.grf although the chart is now an ordinary one.
    row.name = "../../victim";
    fs::create_directories(charts / "c1");
    EXPECT_EQ(DeleteGraphCopy(charts, &tree, row), GraphDeleteResult::Refused);
    EXPECT_TRUE(fs::exists(folder.path() / "victim.grf"));
}

TEST_F(GraphListTest, DeclaredGraphAndItsDefinition)
{
    GodNode guarded;
    guarded.set_user("alice");
    // The user set on this tree has been given no right, so the graph is refused before anything
    // is declared.
    EXPECT_EQ(DeclareGraph(guarded, "new", 5, "", "/x.grf"), DeclareResult::Refused);
    guarded.clear();
    tree.set_user("superusers");
    // DeclareGraph needs this: the same call without a right is the refused case above.
    tree.set_right("superusers", 2);
    EXPECT_EQ(DeclareGraph(tree, "new", 5, "a comment", "/data/new.grf"), DeclareResult::Declared);
    EXPECT_EQ(DeclareGraph(tree, "new", 1, "", "/other.grf"), DeclareResult::Exists);
    // Another letter case of a graph's name is that graph's: nothing is declared beside it.
    EXPECT_EQ(DeclareGraph(tree, "NeW", 1, "", "/other.grf"), DeclareResult::Exists);
    EXPECT_EQ(tree.find_child("Graph_List")->find_child("NeW"), nullptr);
    GraphListRow row;
    row.name = "new";
    std::string definition;
    // The row has no chart, so it is looked up by name in the tree. The type is returned and the
    // definition's path is handed back through the last argument; /data/new.grf need not exist.
    EXPECT_EQ(GraphRowType(&tree, row, definition), 5);
    EXPECT_EQ(definition, "/data/new.ini");
    EXPECT_EQ(RowDefinitionPath(&tree, row), fs::path("/data/new.ini"));

    const fs::path file = folder.path() / "tsr_graph.gcf";
    ASSERT_TRUE(SaveGraphTree(tree, file));
    GodNode back;
    ASSERT_TRUE(god_load(file.string(), back));
    EXPECT_EQ(back["Graph_List"]["new"]["File"].str_value(), "/data/new.grf");
    back.clear();
    // Saving does not create missing folders; it reports failure instead.
    EXPECT_FALSE(SaveGraphTree(tree, folder.path() / "no" / "such" / "tsr_graph.gcf"));

    // Edit under the same name writes the definition beside the data file.
    fs::create_directories(folder.path() / "data");
    const fs::path ini = folder.path() / "data" / "g.ini";
    const std::string dataFile = (folder.path() / "data" / "g.grf").string();
    tree["Graph_List"]["g"]["File"].set_str(dataFile);
    row.name = "g";
    ASSERT_TRUE(WriteRowDefinition(&tree, row, "edited", dataFile, 2));
    const GraphDefinition def = GraphDefinition::Read(ini);
    EXPECT_EQ(def.type, 2);
    EXPECT_EQ(def.comment, "edited");
    // With a chart set the row stands for a copy, and its folder and name lead to the same
    // definition; no c9 folder has to exist.
    row.chart = "c9";
    row.folder = folder.path() / "data";
    EXPECT_EQ(RowDefinitionPath(&tree, row), ini);
}
