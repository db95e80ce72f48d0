// Unzip runs on archives made here by Info-ZIP zip, with entry names changed
// by zipnote: flattened names, names that try to leave the folder, long names,
// a planted link and a corrupt stored entry.

#include "ToolTestSupport.h"

#include "console/tools/FileTool.h"
#include "console/tools/ZipExtractor.h"

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

class Unzip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTools();
        fs::create_directories(Src());
        fs::create_directories(Out());
    }
    tess_test::ScratchResultFolder dir{"tools-unzip"};
    fs::path Src() const { return dir.path() / "src"; }
    fs::path Out() const { return dir.path() / "out"; }

    // Zips the named files of Src() (stored when `store`), then renames entries with zipnote.
    fs::path MakeZip(const std::string& name, const std::vector<std::string>& files, bool store,
                     const std::vector<std::pair<std::string, std::string>>& renames = {})
    {
        const fs::path zip = dir.path() / name;
        std::vector<std::string> argv{"zip", "-q", "-X", store ? "-0" : "-9", zip.string()};
        argv.insert(argv.end(), files.begin(), files.end());
        EXPECT_EQ(RunProgram(argv, Src()), 0);
        if (!renames.empty()) {
            const fs::path notes = dir.path() / "notes.txt";
            EXPECT_EQ(RunProgram({"zipnote", zip.string()}, {}, {}, notes), 0);
            std::string text = ReadAll(notes);
            for (const auto& [from, to] : renames) {
                const std::string line = "@ " + from + "\n";
                const auto at = text.find(line);
                EXPECT_NE(at, std::string::npos) << from;
                if (at != std::string::npos)
                    text.insert(at + line.size(), "@=" + to + "\n");
            }
            WriteAll(notes, text);
            EXPECT_EQ(RunProgram({"zipnote", "-w", zip.string()}, {}, notes), 0);
        }
        return zip;
    }

    bool RunUnzip(const std::vector<fs::path>& archives, bool deleteSource = false)
    {
        UnzipToolParams p;
        for (const auto& a : archives)
            p.inputFiles.push_back(a.string());
        p.outputDirectory = Out().string() + "/";
        p.deleteSource = deleteSource;
        FileTool tool;
        tool.SetUnzipParams("", p);
        return tool.Run(nullptr, nullptr);
    }

    std::string UnzipPrint(const fs::path& zip, const std::string& entry)
    {
        const fs::path printed = dir.path() / "printed";
        EXPECT_EQ(RunProgram({"unzip", "-p", zip.string(), entry}, {}, {}, printed), 0);
        return ReadAll(printed);
    }
};

std::string Text(int n, char c)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>(c + i % 7), s += (i % 60 == 59 ? '\n' : ' ');
    return s;
}

TEST_F(Unzip, StoredAndDeflatedEntriesEqualWhatUnzipPrints)
{
    fs::create_directories(Src() / "deep/er");
    WriteAll(Src() / "a.log", Text(50000, 'a'));
    WriteAll(Src() / "deep/er/b.log", Text(3000, 'k'));
    WriteAll(Src() / "empty.log", "");
    for (bool store : {true, false}) {
        SCOPED_TRACE(store ? "stored" : "deflated");
        fs::remove_all(Out());
        const fs::path zip = MakeZip(store ? "s.zip" : "d.zip", {"a.log", "deep/er/b.log", "empty.log", "deep/"}, store);
        ASSERT_TRUE(RunUnzip({zip}));
        EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"a.log", "b.log", "empty.log"}));
        EXPECT_EQ(ReadAll(Out() / "a.log"), UnzipPrint(zip, "a.log"));
        EXPECT_EQ(ReadAll(Out() / "b.log"), UnzipPrint(zip, "deep/er/b.log"));
        EXPECT_EQ(ReadAll(Out() / "b.log"), Text(3000, 'k'));
    }
}

TEST_F(Unzip, NamesThatLeaveTheFolderAreFlattenedOrSkipped)
{
    WriteAll(Src() / "one", "1");
    WriteAll(Src() / "two", "2");
    WriteAll(Src() / "three", "3");
    const std::string longPath = std::string(290, 'd') + "/short.log";
    WriteAll(Src() / "four", "4");
    const fs::path zip = MakeZip("evil.zip", {"one", "two", "three", "four"}, false,
                                 {{"one", "../../x"}, {"two", "/abs/y"}, {"three", "a/.."}, {"four", longPath}});
    // "../../x" from the output folder names this folder's parent, a shared temporary folder
    // where another program may own an "x": it must be exactly as it was before the run.
    const fs::path above = dir.path().parent_path() / "x";
    const bool aboveExisted = fs::exists(above);
    const auto aboveTime = aboveExisted ? fs::last_write_time(above) : fs::file_time_type{};
    ASSERT_TRUE(RunUnzip({zip}));
    EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"short.log", "x", "y"}));
    EXPECT_EQ(ReadAll(Out() / "x"), "1");
    EXPECT_EQ(ReadAll(Out() / "short.log"), "4");
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
    EXPECT_EQ(fs::exists(above), aboveExisted);
    if (aboveExisted) {
        EXPECT_EQ(fs::last_write_time(above), aboveTime);
    }
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"evil.zip", "notes.txt", "out", "src", "tmp"}));
}

TEST_F(Unzip, AnEntryNameTooLongForOneComponentFailsTheRun)
{
    WriteAll(Src() / "one", "1");
    const fs::path zip = MakeZip("long.zip", {"one"}, true, {{"one", std::string(300, 'n')}});
    EXPECT_FALSE(RunUnzip({zip}));
    EXPECT_TRUE(FolderNames(Out()).empty());
}

TEST_F(Unzip, APlantedLinkIsReplacedNotFollowed)
{
    WriteAll(dir.path() / "victim", "keep me");
    fs::create_symlink(dir.path() / "victim", Out() / "x.log");
    WriteAll(Src() / "x.log", "from the archive");
    const fs::path zip = MakeZip("x.zip", {"x.log"}, false);
    ASSERT_TRUE(RunUnzip({zip}));
    EXPECT_EQ(ReadAll(dir.path() / "victim"), "keep me");
    EXPECT_FALSE(fs::is_symlink(Out() / "x.log"));
    EXPECT_EQ(ReadAll(Out() / "x.log"), "from the archive");
}

TEST_F(Unzip, ACorruptEntryLeavesNoFileAndStopsTheRun)
{
    WriteAll(Src() / "good.log", "good entry\n");
    WriteAll(Src() / "bad.log", "UNIQUE-CONTENT-OF-THE-BAD-ENTRY\n");
    const fs::path zip = MakeZip("c.zip", {"good.log", "bad.log"}, true);
    std::string bytes = ReadAll(zip);
    const auto at = bytes.find("UNIQUE-CONTENT");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 3] ^= 0x20;
    WriteAll(zip, bytes);
    EXPECT_NE(RunProgram({"unzip", "-t", zip.string()}), 0);  // unzip sees the CRC error too

    WriteAll(Src() / "later.log", "later\n");
    const fs::path later = MakeZip("later.zip", {"later.log"}, true);
    EXPECT_FALSE(RunUnzip({zip, later}));
    EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"good.log"}));
    EXPECT_EQ(ReadAll(Out() / "good.log"), UnzipPrint(zip, "good.log"));
}

TEST_F(Unzip, FolderRunsAndDeletedArchives)
{
    UnzipToolParams p;
    p.sourceDirectory = Src().string() + "/";
    p.allFiles = true;
    p.outputDirectory = Out().string();
    p.deleteSource = true;
    {
        FileTool tool;
        tool.SetUnzipParams("", p);
        EXPECT_FALSE(tool.Run(nullptr, nullptr));  // no archive there
    }
    WriteAll(Src() / "a.log", "A");
    WriteAll(Src() / "b.log", "B");
    MakeZip("a.zip", {"a.log"}, false);
    MakeZip("b.zip", {"b.log"}, false);
    fs::rename(dir.path() / "a.zip", Src() / "a.zip");
    fs::rename(dir.path() / "b.zip", Src() / "b.ZIP");
    FileTool tool;
    tool.SetUnzipParams("", p);
    std::vector<float> totals;
    tool.SetProgressCallback(
        [](void* u, int, int, float, float total) { static_cast<std::vector<float>*>(u)->push_back(total); }, &totals);
    int count = 0, item = 0;
    ASSERT_TRUE(tool.Run(&count, &item));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(item, 2);
    EXPECT_EQ(totals, (std::vector<float>{50, 100}));
    EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"a.log", "b.log"}));
    EXPECT_EQ(FolderNames(Src()), (std::vector<std::string>{"a.log", "b.log"}));
    std::string name, date;
    UnzipToolParams after;
    tool.GetUnzipParams(name, date, after);
    EXPECT_TRUE(after.inputFiles.empty());
}

TEST_F(Unzip, CancelStopsBetweenBlocks)
{
    std::string big(size_t(8) << 20, 'z');
    WriteAll(Src() / "big.log", big);
    const fs::path zip = MakeZip("big.zip", {"big.log"}, false);
    UnzipToolParams p;
    p.inputFiles = {zip.string()};
    p.outputDirectory = Out().string();
    FileTool tool;
    tool.SetUnzipParams("", p);
    tool.SetFileCallback([](void* u, const char*) { static_cast<FileTool*>(u)->Cancel(); }, &tool);
    EXPECT_FALSE(tool.Run(nullptr, nullptr));
    EXPECT_TRUE(FolderNames(Out()).empty());
}

TEST(ZipNames, FlatNameTakesTheLastComponent)
{
    EXPECT_EQ(ZipExtractor::FlatName("a/b/c.log"), "c.log");
    EXPECT_EQ(ZipExtractor::FlatName("a\\b\\c.log"), "c.log");
    EXPECT_EQ(ZipExtractor::FlatName("a\\b/c\\d"), "c\\d");
    EXPECT_EQ(ZipExtractor::FlatName("dir/"), "");
    EXPECT_EQ(ZipExtractor::FlatName("plain"), "plain");
}

} // namespace
