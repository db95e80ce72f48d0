// Unzip runs on archives made here by Info-ZIP zip, with entry names changed
// by zipnote: flattened names, names that try to leave the folder, long names,
// a planted link and a corrupt stored entry.

#include "ToolTestSupport.h"

#include "console/tools/FileTool.h"
#include "console/tools/ZipExtractor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

    // Runs an unzip of `archives`; its result, and what the tool says made it fail.
    std::pair<bool, std::string> RunUnzipWithError(const std::vector<fs::path>& archives)
    {
        UnzipToolParams p;
        for (const auto& a : archives)
            p.inputFiles.push_back(a.string());
        p.outputDirectory = Out().string() + "/";
        FileTool tool;
        tool.SetUnzipParams("", p);
        const bool ok = tool.Run(nullptr, nullptr);
        return {ok, tool.LastError()};
    }

    // An archive of the one file `name` of Src() whose entry Info-ZIP writes in the ZIP64 form
    // (sizes in the ZIP64 extra field of the central directory, as for files of 4 GiB and more).
    fs::path MakeZip64(const std::string& zipName, const std::string& name)
    {
        const fs::path zip = dir.path() / zipName;
        EXPECT_EQ(RunProgram({"zip", "-q", "-X", "-fz", "-9", zip.string(), name}, Src()), 0);
        return zip;
    }

    std::string UnzipPrint(const fs::path& zip, const std::string& entry)
    {
        const fs::path printed = dir.path() / "printed";
        EXPECT_EQ(RunProgram({"unzip", "-p", zip.string(), entry}, {}, {}, printed), 0);
        return ReadAll(printed);
    }
};

// The little-endian number of `width` bytes at `at`, and its replacement.
uint64_t GetLE(const std::string& bytes, size_t at, int width)
{
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

void PutLE(std::string& bytes, size_t at, int width, uint64_t v)
{
    for (int i = 0; i < width; ++i, v >>= 8)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
}

// Where the first entry's uncompressed size lies in the ZIP64 extra field of the central
// directory (an archive of MakeZip64), and where its CRC lies in the central directory and in
// the local header.
struct Zip64Places {
    size_t size = 0, centralCrc = 0, localCrc = 0;
};

Zip64Places FindZip64Places(const std::string& bytes)
{
    Zip64Places places;
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    const size_t local = bytes.find(std::string("PK\x03\x04", 4));
    EXPECT_NE(central, std::string::npos);
    EXPECT_NE(local, std::string::npos);
    if (central == std::string::npos || local == std::string::npos)
        return places;
    EXPECT_EQ(GetLE(bytes, central + 24, 4), 0xFFFFFFFFu) << "the size is not in the ZIP64 field";
    places.centralCrc = central + 16;
    places.localCrc = local + 14;
    size_t extra = central + 46 + GetLE(bytes, central + 28, 2);
    const size_t end = extra + GetLE(bytes, central + 30, 2);
    while (extra + 4 <= end) {
        const uint64_t id = GetLE(bytes, extra, 2), length = GetLE(bytes, extra + 2, 2);
        if (id == 1) {
            places.size = extra + 4;  // the uncompressed size comes first
            break;
        }
        extra += 4 + length;
    }
    EXPECT_NE(places.size, 0u);
    return places;
}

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

// An archive that is a named pipe or a folder is refused at once with what it is; nothing is
// extracted and the run does not wait on the pipe.
TEST_F(Unzip, AnArchiveThatIsNoRegularFileIsRefused)
{
    const fs::path fifo = dir.path() / "pipe.zip";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);   // nobody ever writes to it
    const fs::path folder = dir.path() / "folder.zip";
    fs::create_directories(folder);
    const std::pair<fs::path, const char*> cases[] = {
        {fifo, "a named pipe, not a regular file"},
        {folder, "a folder, not a regular file"},
    };
    for (const auto& [archive, what] : cases) {
        const auto [ok, error] = RunUnzipWithError({archive});
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "Cannot read the archive " + archive.string() + ": " + what);
        EXPECT_TRUE(fs::is_empty(Out()));
    }
}

TEST_F(Unzip, NamesThatLeaveTheFolderAreFlattenedOrKeptUnderASafeName)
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
    // "a/.." holds data: it is kept under a name a file can take, inside the folder.
    EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"#056#056", "short.log", "x", "y"}));
    EXPECT_EQ(ReadAll(Out() / "#056#056"), "3");
    EXPECT_EQ(ReadAll(Out() / "x"), "1");
    EXPECT_EQ(ReadAll(Out() / "short.log"), "4");
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
    EXPECT_EQ(fs::exists(above), aboveExisted);
    if (aboveExisted) {
        EXPECT_EQ(fs::last_write_time(above), aboveTime);
    }
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"evil.zip", "notes.txt", "out", "src", "tmp"}));
}

// Entries whose last name part is "." or ".." but that hold data, and entries whose name holds a
// control byte, written by libzip as a hostile archive holds them: each is kept under a name a
// file can take (dots and control bytes written "#ooo"), the end lists them, and the entries
// after them are extracted too. "." and ".." without data, and "dir/", are folders.
TEST_F(Unzip, EntriesNoFileCanBeNamedAfterAreKeptUnderSafeNamesAndListed)
{
    struct Case {
        std::string entry, data, file;  // file: the name it is kept under; empty: a folder entry
    };
    const Case cases[] = {
        {"first.log", "first\n", "first.log"},
        {"a/..", std::string(90, 'd'), "#056#056"},
        {"b/.", "dot of b\n", "#056"},
        {"..", "root dot-dot\n", "#056#056 (2)"},
        {".", "root dot\n", "#056 (2)"},
        {"ctl\x1bname.log", "escape\n", "ctl#033name.log"},
        {"dir/tab\tname\x7f.log", "tab and delete\n", "tab#011name#177.log"},
        {"dir/", "", ""},
        {"c/..", "", ""},
        {"last.log", "last\n", "last.log"},
    };
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> files;
    for (const Case& c : cases) {
        entries.emplace_back(c.entry, c.data);
        if (!c.file.empty())
            files.push_back(c.file);
    }
    std::sort(files.begin(), files.end());
    const fs::path zip = dir.path() / "hostile.zip";
    ASSERT_TRUE(WriteZip(zip, entries));

    UnzipToolParams p;
    p.inputFiles = {zip.string()};
    p.outputDirectory = Out().string();
    FileTool tool;
    tool.SetUnzipParams("", p);
    ASSERT_TRUE(tool.Run(nullptr, nullptr)) << tool.LastError();
    EXPECT_EQ(FolderNames(Out()), files);
    for (const Case& c : cases) {
        if (!c.file.empty()) {
            EXPECT_EQ(ReadAll(Out() / c.file), c.data) << c.file;
        }
    }
    EXPECT_EQ(tool.Notes(), "6 entries had names no file can take (\".\", \"..\", a '/' at their end, '\\' or control "
                            "bytes) and were kept under other names:\n"
                            "a/.. as #056#056\n"
                            "b/. as #056\n"
                            ".. as #056#056 (2)\n"
                            ". as #056 (2)\n"
                            "ctl#033name.log as ctl#033name.log\n"
                            "dir/tab#011name#177.log as tab#011name#177.log");
}

TEST_F(Unzip, AnEntryNameTooLongForOneComponentFailsTheRun)
{
    WriteAll(Src() / "one", "1");
    // 256 bytes, one more than a file name can take: said too long, not nameless.
    const fs::path zip = MakeZip("long.zip", {"one"}, true, {{"one", std::string(256, 'n')}});
    const auto [ok, error] = RunUnzipWithError({zip});
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("\" has a name too long for a file (256 bytes, at most 255)"), std::string::npos) << error;
    EXPECT_TRUE(FolderNames(Out()).empty());
}

TEST_F(Unzip, APlantedLinkIsRefusedNotFollowed)
{
    WriteAll(dir.path() / "victim", "keep me");
    fs::create_symlink(dir.path() / "victim", Out() / "x.log");
    WriteAll(Src() / "x.log", "from the archive");
    const fs::path zip = MakeZip("x.zip", {"x.log"}, false);
    const auto [ok, error] = RunUnzipWithError({zip});
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "\"x.log\" cannot be written to " + (Out() / "x.log").string() + " (a link, which is never followed)");
    EXPECT_EQ(ReadAll(dir.path() / "victim"), "keep me");
    EXPECT_TRUE(fs::is_symlink(Out() / "x.log"));
    EXPECT_EQ(FolderNames(Out()), std::vector<std::string>{"x.log"});
}

// The corrupt entry is said and the run goes on with the next archive.
TEST_F(Unzip, ACorruptEntryLeavesNoFileAndTheRunGoesOn)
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
    const auto [ok, error] = RunUnzipWithError({zip, later});
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "\"bad.log\" cannot be read: CRC error");
    EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"good.log", "later.log"}));
    EXPECT_EQ(ReadAll(Out() / "good.log"), UnzipPrint(zip, "good.log"));
}

// Entries in the ZIP64 form, as Info-ZIP writes files of 4 GiB and more: their sizes and
// CRCs are the ones the archive declares, so a corrupt one is refused as unzip refuses it.
TEST_F(Unzip, Zip64EntriesAreExtractedAndChecked)
{
    const std::string text = Text(200000, 'q');
    WriteAll(Src() / "big.log", text);
    const fs::path zip = MakeZip64("z64.zip", "big.log");
    ASSERT_EQ(RunProgram({"unzip", "-t", zip.string()}), 0);
    const auto [ok, error] = RunUnzipWithError({zip});
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(ReadAll(Out() / "big.log"), text);

    fs::remove_all(Out());
    std::string bytes = ReadAll(zip);
    const Zip64Places places = FindZip64Places(bytes);
    ASSERT_NE(places.size, 0u);
    EXPECT_EQ(GetLE(bytes, places.size, 8), text.size());
    PutLE(bytes, places.centralCrc, 4, GetLE(bytes, places.centralCrc, 4) ^ 0x5A5A);
    PutLE(bytes, places.localCrc, 4, GetLE(bytes, places.localCrc, 4) ^ 0x5A5A);
    WriteAll(zip, bytes);
    EXPECT_NE(RunProgram({"unzip", "-t", zip.string()}), 0);
    const auto [corruptOk, corruptError] = RunUnzipWithError({zip});
    EXPECT_FALSE(corruptOk);
    EXPECT_NE(corruptError.find("big.log"), std::string::npos) << corruptError;
    EXPECT_TRUE(FolderNames(Out()).empty());
}

// An entry's declared size bounds what is written: one larger than the free space is refused
// before anything is written, one whose data outgrow it is stopped; neither leaves a file, and
// the tool says why.
TEST_F(Unzip, DeclaredSizesBoundWhatIsWritten)
{
    const std::string text = Text(300000, 'r');
    WriteAll(Src() / "grow.log", text);
    const fs::path zip = MakeZip64("grow.zip", "grow.log");
    const std::string good = ReadAll(zip);
    const Zip64Places places = FindZip64Places(good);
    ASSERT_NE(places.size, 0u);
    struct Case {
        const char* what;
        uint64_t declared;
        const char* says;
    };
    const Case cases[] = {
        {"larger than any disk", uint64_t(1) << 50, "free space"},
        {"smaller than its data", 1000, "more than the 1000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Out());
        fs::create_directories(Out());
        std::string bytes = good;
        PutLE(bytes, places.size, 8, c.declared);
        WriteAll(zip, bytes);
        const auto [ok, error] = RunUnzipWithError({zip});
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("grow.log"), std::string::npos) << error;
        EXPECT_TRUE(FolderNames(Out()).empty());
    }
}

// A file of more than 4 GiB zipped by Info-ZIP (a sparse file: it takes little room until it
// is extracted) comes out whole. Skipped without zip or without room for the extracted file.
TEST_F(Unzip, AFileOfMoreThanFourGibibytesComesOutWhole)
{
    if (RunProgram({"zip", "-v"}) != 0)
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    const uint64_t size = (uint64_t(4) << 30) + (uint64_t(3) << 20) + 7;
    const fs::space_info space = fs::space(dir.path());
    if (space.available < 2 * size + (uint64_t(1) << 30))
        GTEST_SKIP() << "needs " << (2 * size + (uint64_t(1) << 30)) / (1 << 20) << " MiB free in "
                     << dir.path() << ", has " << space.available / (1 << 20);
    const std::string tail = "the last bytes of a big log\n";
    {
        const fs::path big = Src() / "huge.log";
        WriteAll(big, "the first line\n");
        fs::resize_file(big, size - tail.size());
        std::ofstream out(big, std::ios::binary | std::ios::app);
        out << tail;
    }
    ASSERT_EQ(fs::file_size(Src() / "huge.log"), size);
    const fs::path zip = dir.path() / "huge.zip";
    ASSERT_EQ(RunProgram({"zip", "-q", "-X", "-1", zip.string(), "huge.log"}, Src()), 0);
    fs::remove(Src() / "huge.log");
    const auto [ok, error] = RunUnzipWithError({zip});
    EXPECT_TRUE(ok) << error;
    const fs::path out = Out() / "huge.log";
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(fs::file_size(out), size);
    std::ifstream in(out, std::ios::binary);
    std::string head(15, '\0');
    in.read(head.data(), 15);
    EXPECT_EQ(head, "the first line\n");
    in.seekg(static_cast<std::streamoff>(size - tail.size()));
    std::string last(tail.size(), '\0');
    in.read(last.data(), static_cast<std::streamsize>(last.size()));
    EXPECT_EQ(last, tail);
    fs::remove(out);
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
    // Each archive's share moves as its bytes are written, and never goes back.
    ASSERT_FALSE(totals.empty());
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
    EXPECT_NE(std::find(totals.begin(), totals.end(), 50.0f), totals.end());
    EXPECT_EQ(totals.back(), 100);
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
    EXPECT_EQ(ZipExtractor::FlatName("a\\b\\c.log"), "a\\b\\c.log");   // a '\\' is part of the name
    EXPECT_EQ(ZipExtractor::FlatName("a\\b/c\\d"), "c\\d");
    EXPECT_EQ(ZipExtractor::FlatName("dir/"), "");
    EXPECT_EQ(ZipExtractor::FlatName("plain"), "plain");
}

TEST(ZipNames, LeavesFolderSeesAbsoluteNamesAndClimbingDots)
{
    for (const char* leaves : {"/tmp/x", "../x", "x/../../y", "a/./../../b", "//x"})
        EXPECT_TRUE(ZipExtractor::LeavesFolder(leaves)) << leaves;
    for (const char* stays : {"x", "a/../b", "a/b/../../c", "./x", "a/..", "dir/"})
        EXPECT_FALSE(ZipExtractor::LeavesFolder(stays)) << stays;
}

// A large entry moves the progress while it is written: the current archive's percent passes
// through values between 0 and 100 before the entry ends.
TEST_F(Unzip, ProgressMovesWithinALargeEntry)
{
    WriteAll(Src() / "big.log", std::string(size_t(6) << 20, 'p'));
    const fs::path zip = MakeZip("big.zip", {"big.log"}, true);
    UnzipToolParams p;
    p.inputFiles = {zip.string()};
    p.outputDirectory = Out().string();
    FileTool tool;
    tool.SetUnzipParams("", p);
    std::vector<std::pair<float, float>> seen;
    tool.SetProgressCallback(
        [](void* u, int, int, float item, float total) {
            static_cast<std::vector<std::pair<float, float>>*>(u)->emplace_back(item, total);
        },
        &seen);
    ASSERT_TRUE(tool.Run(nullptr, nullptr)) << tool.LastError();
    int between = 0;
    for (const auto& [item, total] : seen) {
        EXPECT_EQ(item, total);   // one archive: its share is the whole
        between += item > 0 && item < 100;
    }
    EXPECT_GE(between, 4);
    EXPECT_EQ(seen.back().second, 100);
    EXPECT_EQ(tool.Summary(), "1 entry was written.");
}

} // namespace
