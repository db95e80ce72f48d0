// The files beside a graph's data file are written only as that graph's own: what is at the name
// is judged by its kind (a definition of that graph, a bookmark file) and by the installation's
// protected files; the bookmark store asks before anything is written or kept aside.
#include "console/charts/GraphSideFiles.h"

#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "console/charts/BookmarkStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Folder {
    Folder()
    {
        char tmpl[] = "/tmp/tess-side-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void Write(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string BookmarkHeader(const std::string& name, int32_t classes, int32_t nextId)
{
    std::string out(48, '\0');
    out.replace(0, name.size(), name);
    out.append(reinterpret_cast<const char*>(&classes), 4);
    out.append(reinterpret_cast<const char*>(&nextId), 4);
    return out;
}

} // namespace

TEST(GraphSideFileKinds, WhatIsAtTheNameDecides)
{
    Folder dir;
    const std::string data = (dir.path / "g.grf").string();
    const fs::path ini = dir.path / "g.ini";
    const fs::path bkm = dir.path / "g.bkm";
    struct Case {
        const char* what;
        GraphSideFile kind;
        std::string bytes;  // "<none>": nothing at the name
        std::string refusal;  // the part after "is "; empty: may be written
    };
    const Case cases[] = {
        {"no definition yet", GraphSideFile::Definition, "<none>", ""},
        {"an empty file", GraphSideFile::Definition, "", ""},
        {"the console's definition", GraphSideFile::Definition,
         "[Profile]\r\nComment=c\r\nFile=" + data + "\r\nType=0\r\nMinTS=-1\r\nMaxTS=-1\r\nMinValue=-1\r\nMaxValue=0\r\n", ""},
        {"a definition that names no graph, outside the charts folder", GraphSideFile::Definition,
         "[profile]\nComment=\nType=1\nMinTS=1\nMaxTS=2\nMinValue=0\nMaxValue=9\nMin_TS=3\n",
         "a graph definition that names no graph (no \"File\" nor \"Graph\"), so it may be another graph's"},
        {"a chart copy's definition of the graph", GraphSideFile::Definition, "[Profile]\nComment=\nType=1\nGraph=G\n",
         ""},
        {"a chart copy's definition of another graph", GraphSideFile::Definition,
         "[Profile]\nComment=\nType=1\nGraph=OtherGraph\n", "the definition of another graph, \"OtherGraph\""},
        {"another section", GraphSideFile::Definition, "[Profile]\nType=0\n[Colours]\nback=1\n",
         "a file of another kind (its section [Colours] is none of a graph definition)"},
        {"a key no graph writes", GraphSideFile::Definition, "[Profile]\nType=0\nWidth=3\n",
         "a file of another kind (its line 3 is none of a graph definition)"},
        {"lines before any section", GraphSideFile::Definition, "limit=4\n[Profile]\nType=0\n",
         "a file of another kind (its line 1 is none of a graph definition)"},
        {"another graph's definition", GraphSideFile::Definition, "[Profile]\nFile=/x/h.grf\nType=0\n",
         "the definition of another graph file, \"/x/h.grf\""},
        {"no bookmarks yet", GraphSideFile::Bookmarks, "<none>", ""},
        {"a bookmark file", GraphSideFile::Bookmarks, BookmarkHeader("g", 0, 1), ""},
        {"text", GraphSideFile::Bookmarks, std::string(80, 'x'),
         "a file of another kind (its first bytes are not a bookmark file's header)"},
        {"a few bytes", GraphSideFile::Bookmarks, "abc",
         "a file of another kind (shorter than a bookmark file's header)"},
        {"a negative class count", GraphSideFile::Bookmarks, BookmarkHeader("g", -2, 1),
         "a file of another kind (its first bytes are not a bookmark file's header)"},
        {"another graph's bookmarks", GraphSideFile::Bookmarks, BookmarkHeader("OtherGraph", 0, 1),
         "the bookmarks of another graph, \"OtherGraph\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = c.kind == GraphSideFile::Definition ? ini : bkm;
        fs::remove(file);
        if (c.bytes != "<none>")
            Write(file, c.bytes);
        const std::string refusal = GraphSideFileRefusal(file, c.kind, data, {}, {}, false, "g");
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_EQ(refusal, "\"" + file.string() + "\" (" +
                                   (c.kind == GraphSideFile::Definition ? "the graph's definition file"
                                                                        : "the graph's bookmark file") +
                                   ") is " + c.refusal);
        }
    }
    // The console's chart copies, in the charts folder at their graphs' names, written before they
    // named their graph: their own. Elsewhere, or for another graph's name, not.
    Write(ini, "[Profile]\nComment=\nType=1\n");
    EXPECT_EQ(GraphSideFileRefusal(ini, GraphSideFile::Definition, data, dir.path, {}, false, "g"), "");
    EXPECT_NE(GraphSideFileRefusal(ini, GraphSideFile::Definition, data, {}, {}, false, "g"), "");
    // A graph renamed by Edit: the bookmarks of its name before are its own.
    Write(bkm, BookmarkHeader("before", 0, 1));
    EXPECT_EQ(GraphSideFileRefusal(bkm, GraphSideFile::Bookmarks, data, {}, {}, false, "after", "before"), "");
    EXPECT_NE(GraphSideFileRefusal(bkm, GraphSideFile::Bookmarks, data, {}, {}, false, "after"), "");
    // A graph name longer than the header's field: its bookmarks hold it cut, as the store writes it.
    const std::string longName(60, 'L');
    Write(bkm, BookmarkHeader(longName.substr(0, 47), 0, 1));
    EXPECT_EQ(GraphSideFileRefusal(bkm, GraphSideFile::Bookmarks, data, {}, {}, false, longName), "");
    fs::remove(bkm);
    // A hard link to a file of the person's: refused without a word of what that file holds.
    Write(dir.path / "secret.txt", "password=hunter2 and the rest of a private line\n");
    fs::remove(ini);
    fs::create_hard_link(dir.path / "secret.txt", ini);
    const std::string linked = GraphSideFileRefusal(ini, GraphSideFile::Definition, data, {}, {}, false, "g");
    EXPECT_NE(linked, "");
    EXPECT_EQ(linked.find("hunter2"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("password"), std::string::npos) << linked;
    // A folder or a link at the name.
    fs::remove(ini);
    fs::create_directory(ini);
    EXPECT_NE(GraphSideFileRefusal(ini, GraphSideFile::Definition, data, {}), "");
    fs::remove(ini);
    Write(dir.path / "real.ini", "[Profile]\nType=0\n");
    fs::create_symlink(dir.path / "real.ini", ini);
    EXPECT_NE(GraphSideFileRefusal(ini, GraphSideFile::Definition, data, {}).find("a link"), std::string::npos);
    // Both side files of a data file: the first refused is said.
    fs::remove(ini);
    Write(bkm, "notes");
    EXPECT_NE(GraphFileRefusal(data, {}).find("the graph's bookmark file"), std::string::npos);
}

TEST(GraphSideFileKinds, AnInstallationFileIsRefusedOutsideTheChartsFolderOnly)
{
    Folder dir;
    const fs::path machine = dir.path / "machine.ini";
    Write(machine, "[SOFTWARE\\Tessaron]\nInstallPath=/opt\n");
    const fs::path charts = dir.path / "Charts";
    fs::create_directories(charts / "c1");
    ProtectedFiles::Hold settings =
        ProtectedFiles::Protect(machine, "the installation's machine settings", ProtectedFiles::Kind::Installation);
    ProtectedFiles::Hold results = ProtectedFiles::ProtectFolder(charts, "a result the console keeps");
    EXPECT_EQ(GraphSideFileRefusal(machine, GraphSideFile::Definition, (dir.path / "machine.grf").string(), charts),
              "\"" + machine.string() +
                  "\" (the graph's definition file) is the installation's machine settings, which only its own store "
                  "writes");
    // A chart copy's own definition inside the Charts folder.
    EXPECT_EQ(GraphSideFileRefusal(charts / "c1" / "g.ini", GraphSideFile::Definition,
                                   (charts / "c1" / "g.grf").string(), charts),
              "");
}

// The bookmark store asks its file check before anything is written or kept aside: a refused
// write leaves the file as it was.
TEST(GraphSideFileKinds, TheBookmarkStoreWritesNothingOverARefusedFile)
{
    Folder dir;
    const std::string data = (dir.path / "g.grf").string();
    const std::string bkm = (dir.path / "g.bkm").string();
    const std::string notes(200, 'n');
    Write(bkm, notes);
    BookmarkStore store;
    store.SetFileCheck([&](const std::string& path, bool keptAside) {
        return GraphSideFileRefusal(path, GraphSideFile::Bookmarks, data, {}, {}, keptAside);
    });
    store.AddItem("default", "mark", 100, 1, BookmarkRule());
    EXPECT_FALSE(store.Write(bkm, "g"));
    EXPECT_NE(store.Refusal().find("a file of another kind"), std::string::npos) << store.Refusal();
    EXPECT_EQ(Read(bkm), notes);
    EXPECT_FALSE(fs::exists(bkm + ".damaged"));
    {
        // A store that read that file (not read whole, said when it opened) keeps it aside and
        // writes its own: the bytes are never lost.
        ScriptedPrompt prompt;
        PromptGuard guard(prompt);
        BookmarkStore reader;
        reader.SetFileCheck([&](const std::string& path, bool keptAside) {
            return GraphSideFileRefusal(path, GraphSideFile::Bookmarks, data, {}, {}, keptAside);
        });
        reader.Read(bkm);
        ASSERT_TRUE(reader.Damaged());
        EXPECT_TRUE(reader.Write(bkm, "g")) << reader.Refusal();
        EXPECT_EQ(Read(bkm + ".damaged"), notes);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_NE(prompt.asked[0].text.find("is kept as \"" + bkm + ".damaged\""), std::string::npos);
        reader.CloseFile();
    }
    fs::remove(bkm);
    EXPECT_TRUE(store.Write(bkm, "g"));
    EXPECT_EQ(store.Refusal(), "");
    // Its own file, written again.
    store.AddItem("default", "mark2", 200, 2, BookmarkRule());
    EXPECT_TRUE(store.Write(bkm, "g")) << store.Refusal();
}
