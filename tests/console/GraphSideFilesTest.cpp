// Graph New and Edit by clicks from a fresh installation, where the file a person picks already
// has files beside it: a graph's definition ("<base>.ini") and bookmarks ("<base>.bkm") are written
// there only when they are that graph's own. A person's settings file, another program's file and
// the installation's machine settings are refused with their path and reason before anything is
// saved, and kept byte for byte.
#include "tests/console/EntryMakers.h"

#include <fstream>

using namespace fresh_install;

namespace {

void Write(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The header of a bookmark file of the graph "OtherGraph", with no bookmark.
std::string OtherGraphsBookmarks()
{
    std::string out(48, '\0');
    out.replace(0, 10, "OtherGraph");
    const int32_t classes = 0, nextId = 1;
    out.append(reinterpret_cast<const char*>(&classes), 4);
    out.append(reinterpret_cast<const char*>(&nextId), 4);
    return out;
}

// An event graph's data file as a picked file (what is in it does not matter to the dialog).
void GraphFile(const fs::path& p)
{
    Write(p, std::string(16, '\0'));
}

}  // namespace

class GraphSideFiles : public EntryMakers {
protected:
    // Graph New: the name typed, the file picked with Browse, OK; Cancel when it stays open.
    void NewGraph(const QString& name, const fs::path& file)
    {
        ASSERT_NE(qobject_cast<CGraphLV*>(Select(kGraphs)), nullptr);
        m_nextFile = file.string();
        Then<CGraphEditDlg>([name](CGraphEditDlg& d) {
            Type(d.NameEdit(), name);
            Press(d, QStringLiteral("Browse"));
            Choose(d.TypeBox(), QStringLiteral("Event graph"));
            Press(d, QStringLiteral("OK"));
            if (d.isVisible())
                Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("New"));
        EXPECT_TRUE(m_script.empty()) << Texts();
    }

    // Graph Edit of the listed graph: a new comment, OK; Cancel when it stays open.
    void EditGraph(const QString& name, const QString& comment)
    {
        auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
        ASSERT_NE(graphs, nullptr);
        ClickRow(graphs->List(), name);
        Then<CGraphEditDlg>([comment](CGraphEditDlg& d) {
            Type(d.CommentEdit(), comment);
            Press(d, QStringLiteral("OK"));
            if (d.isVisible())
                Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(m_script.empty()) << Texts();
    }

    bool Declared(const std::string& name) { return Path(g_god, {"graph", "Graph_List", name.c_str()}) != nullptr; }
};

// New: a file of another kind beside the picked file (a person's settings under the ".ini", a text
// under the ".bkm") or the installation's machine settings refuse the graph before it is declared.
TEST_F(GraphSideFiles, NewRefusesAFileBesideThePickedOneThatIsNotTheGraphsOwn)
{
    const fs::path data = fs::path(m_root) / "data";
    fs::create_directories(data);
    const fs::path machine = fs::path(m_root) / "machine.ini";
    ASSERT_TRUE(fs::exists(machine));
    const std::string machineBytes = Read(machine);
    struct Case {
        const char* what;
        const char* name;
        fs::path picked;
        fs::path beside;  // written before, when `bytes` is not empty
        std::string bytes;
        std::string words;
    };
    const Case cases[] = {
        {"a person's settings under the definition's name", "gv", data / "gv.grf", data / "gv.ini",
         "[Window]\r\nWidth=800\r\nHeight=600\r\n", "(the graph's definition file) is a file of another kind (its section [Window] is none of a graph definition)"},
        {"a text under the bookmarks' name", "gb", data / "gb.grf", data / "gb.bkm",
         "these are my notes about the graph, kept beside it by hand\n",
         "(the graph's bookmark file) is a file of another kind (its first bytes are not a bookmark file's header)"},
        {"the definition of another graph file", "go", data / "go.grf", data / "go.ini",
         "[Profile]\r\nComment=\r\nFile=/elsewhere/other.grf\r\nType=0\r\n",
         "(the graph's definition file) is the definition of another graph file, \"/elsewhere/other.grf\""},
        {"the bookmarks of another graph", "gk", data / "gk.grf", data / "gk.bkm", OtherGraphsBookmarks(),
         "(the graph's bookmark file) is the bookmarks of another graph, \"OtherGraph\""},
        {"another graph's definition as the console writes a chart copy's, without File", "gc", data / "gc.grf",
         data / "gc.ini", "[Profile]\r\nComment=theirs\r\nType=0\r\nMinTS=-1\r\nMaxTS=-1\r\n",
         "(the graph's definition file) is a graph definition that names no graph (no \"File\" nor \"Graph\"), so it "
         "may be another graph's"},
        {"the installation's machine settings", "machine", fs::path(m_root) / "machine.grf", machine, "",
         "(the graph's definition file) is the installation's machine settings, which only its own store writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphFile(c.picked);
        if (!c.bytes.empty())
            Write(c.beside, c.bytes);
        const std::string before = Read(c.beside);
        const auto graphTree = InstallBytes(m_install).at("cfg/tsr_graph.gcf");
        m_prompt.texts.clear();
        NewGraph(QString::fromLatin1(c.name), c.picked);
        ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
        EXPECT_EQ(m_prompt.texts[0], "The graph \"" + std::string(c.name) + "\" is not saved: \"" + c.beside.string() +
                                         "\" " + c.words +
                                         ". That file is kept as it is; choose another graph file, or move that "
                                         "file away.");
        EXPECT_FALSE(Declared(c.name));
        EXPECT_EQ(Read(c.beside), before);
        EXPECT_EQ(InstallBytes(m_install).at("cfg/tsr_graph.gcf"), graphTree);
    }
    EXPECT_EQ(Read(machine), machineBytes);
    // A hard link to a file of the person's at the definition's name: refused without a word of
    // what that file holds.
    const fs::path secret = fs::path(m_root) / "secret.txt";
    Write(secret, "password=hunter2 and the rest of a private line\n");
    GraphFile(data / "gh.grf");
    fs::create_hard_link(secret, data / "gh.ini");
    m_prompt.texts.clear();
    NewGraph(QStringLiteral("gh"), data / "gh.grf");
    ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
    EXPECT_NE(m_prompt.texts[0].find("\"" + (data / "gh.ini").string() + "\" (the graph's definition file) is"),
              std::string::npos)
        << m_prompt.texts[0];
    EXPECT_EQ(m_prompt.texts[0].find("hunter2"), std::string::npos) << m_prompt.texts[0];
    EXPECT_EQ(m_prompt.texts[0].find("password"), std::string::npos) << m_prompt.texts[0];
    EXPECT_FALSE(Declared("gh"));
    EXPECT_EQ(Read(secret), "password=hunter2 and the rest of a private line\n");
    // Nothing beside the picked file: declared.
    GraphFile(data / "free.grf");
    m_prompt.texts.clear();
    NewGraph(QStringLiteral("free"), data / "free.grf");
    EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
    EXPECT_TRUE(Declared("free"));
}

// Edit: the definition is written beside the graph's file while nothing is there or what is there
// is the definition the console wrote for it; a person's file put there since is refused and kept.
TEST_F(GraphSideFiles, EditWritesOnlyTheGraphsOwnDefinition)
{
    const fs::path data = fs::path(m_root) / "data";
    fs::create_directories(data);
    GraphFile(data / "free.grf");
    NewGraph(QStringLiteral("free"), data / "free.grf");
    ASSERT_TRUE(Declared("free")) << Texts();
    const fs::path ini = data / "free.ini";

    m_prompt.texts.clear();
    EditGraph(QStringLiteral("free"), QStringLiteral("first"));
    EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
    EXPECT_NE(Read(ini).find("Comment=first"), std::string::npos) << Read(ini);
    // Its own definition, written again.
    EditGraph(QStringLiteral("free"), QStringLiteral("second"));
    EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
    EXPECT_NE(Read(ini).find("Comment=second"), std::string::npos) << Read(ini);

    // A person's file put at that name since.
    const std::string mine = "[Values]\nlimit=42\nowner=ana\n";
    Write(ini, mine);
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    const size_t historyLines = Lines(history).size();
    EditGraph(QStringLiteral("free"), QStringLiteral("third"));
    ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
    EXPECT_EQ(m_prompt.texts[0], "The graph \"free\" is not saved: \"" + ini.string() +
                                     "\" (the graph's definition file) is a file of another kind (its section "
                                     "[Values] is none of a graph definition). That file is kept as it is; choose "
                                     "another graph file, or move that file away.");
    EXPECT_EQ(Read(ini), mine);
    // One attempt recorded, nothing else.
    const auto made = HistoryLinesOf(history, "superusers:admin", historyLines);
    ExpectOnlyAttempts(made, 1);
}
