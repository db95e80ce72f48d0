// What the tools write, on real files: a link planted at the name of a split
// part, of a merge output or of an unzipped entry is refused with a message
// naming it, and nothing it points to is touched; entries that flattening lands
// on one name are all kept; merged parts listed out of the order of their
// numbers are said so at the end.

#include "ToolTestSupport.h"

#include "console/tools/FileTool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tooltest;

namespace {

class ToolOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTools();
        fs::create_directories(Src());
        fs::create_directories(Out());
        WriteAll(Victim(), "victim: keep me\n");
    }
    tess_test::ScratchResultFolder dir{"tools-outputs"};
    fs::path Src() const { return dir.path() / "src"; }
    fs::path Out() const { return dir.path() / "symout"; }
    fs::path Victim() const { return dir.path() / "victim.txt"; }

    // A log of `lines` numbered lines.
    fs::path Log(int lines)
    {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += "line " + std::to_string(i) + " of the viewer log\n";
        WriteAll(dir.path() / "viewer.log", text);
        return dir.path() / "viewer.log";
    }

    // A zip of the files of Src() named in `entries` (paths under Src()), stored as they are named.
    fs::path Zip(const std::string& name, const std::vector<std::string>& entries)
    {
        const fs::path zip = dir.path() / name;
        std::vector<std::string> argv{"zip", "-q", "-X", zip.string()};
        argv.insert(argv.end(), entries.begin(), entries.end());
        EXPECT_EQ(RunProgram(argv, Src()), 0);
        return zip;
    }

    struct Outcome {
        bool ok = false;
        std::string error, notes;
    };
    static Outcome Run(FileTool& tool)
    {
        Outcome o;
        o.ok = tool.Run(nullptr, nullptr);
        o.error = tool.LastError();
        o.notes = tool.Notes();
        return o;
    }
    Outcome Split(const fs::path& input, int type, int subtype, int argument)
    {
        SplitToolParams p;
        p.inputFile = input.string();
        p.outputDirectory = Out().string();
        p.outputNamePrefix = "q";
        p.splitType = type;
        p.splitSubtype = subtype;
        p.argument = argument;
        FileTool tool;
        EXPECT_TRUE(tool.SetSplitParams("", p));
        return Run(tool);
    }
    Outcome Merge(const std::vector<fs::path>& inputs, const fs::path& output)
    {
        MergeToolParams p;
        for (const fs::path& input : inputs)
            p.inputFiles.push_back(input.string());
        p.outputFile = output.string();
        FileTool tool;
        EXPECT_TRUE(tool.SetMergeParams("", p));
        return Run(tool);
    }
    Outcome Unzip(const std::vector<fs::path>& archives, fs::path output = {}, bool deleteSource = false)
    {
        UnzipToolParams p;
        for (const fs::path& a : archives)
            p.inputFiles.push_back(a.string());
        p.outputDirectory = output.empty() ? Out().string() : output.string();
        p.deleteSource = deleteSource;
        FileTool tool;
        EXPECT_TRUE(tool.SetUnzipParams("", p));
        return Run(tool);
    }
};

// `ln -s ../victim.txt symout/q_000.log` and the like, before each kind of run: the run fails
// naming the link, the victim and the link stay as they were, and no output of the run is left.
TEST_F(ToolOutputs, ALinkAtAnOutputNameIsRefusedNeverFollowed)
{
    const fs::path log = Log(30);
    WriteAll(Src() / "x.log", "from the archive\n");
    const fs::path zip = Zip("x.zip", {"x.log"});
    const std::string refused = " (a link, which is never followed)";
    struct Case {
        const char* what;
        std::string link;   // the name in Out() that points to the victim
        std::function<Outcome()> run;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"split by files, the first part", "q_000.log", [&] { return Split(log, 0, 0, 3); },
         "Cannot create the part " + (Out() / "q_000.log").string() + refused},
        {"split by files, the last part", "q_002.log", [&] { return Split(log, 0, 0, 3); },
         "Cannot create the part " + (Out() / "q_002.log").string() + refused},
        {"split by lines, the second part", "q_001.log", [&] { return Split(log, 0, 1, 10); },
         "Cannot create the part " + (Out() / "q_001.log").string() + refused},
        {"merge", "merge-link.log", [&] { return Merge({log, log}, Out() / "merge-link.log"); },
         "Cannot create the output file : " + (Out() / "merge-link.log").string() + refused},
        {"unzip", "x.log", [&] { return Unzip({zip}); }, "\"x.log\" cannot be written to " + (Out() / "x.log").string() + refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Out());
        fs::create_directories(Out());
        fs::create_symlink("../victim.txt", Out() / c.link);
        const Outcome o = c.run();
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(ReadAll(Victim()), "victim: keep me\n");
        EXPECT_TRUE(fs::is_symlink(Out() / c.link));
        EXPECT_EQ(FolderNames(Out()), std::vector<std::string>{c.link});
    }
    // With the link gone, the same split succeeds.
    fs::remove(Out() / "q_001.log");
    EXPECT_TRUE(Split(log, 0, 1, 10).ok);
    EXPECT_EQ(ReadAll(Out() / "q_000.log") + ReadAll(Out() / "q_001.log") + ReadAll(Out() / "q_002.log"), ReadAll(log));
}

// A file with a second name elsewhere is not written through either; a regular output file of one
// name is replaced as before.
TEST_F(ToolOutputs, AFileWithOtherNamesIsRefusedAndARegularOneReplaced)
{
    const fs::path log = Log(6);
    ASSERT_EQ(::link(Victim().c_str(), (Out() / "merged.log").c_str()), 0);
    const Outcome refused = Merge({log}, Out() / "merged.log");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Cannot create the output file : " + (Out() / "merged.log").string() +
                                 " (a file with other names (hard links), which is never written through)");
    EXPECT_EQ(ReadAll(Victim()), "victim: keep me\n");

    fs::remove(Out() / "merged.log");
    WriteAll(Out() / "merged.log", "an older merge\n");
    EXPECT_TRUE(Merge({log, log}, Out() / "merged.log").ok);
    EXPECT_EQ(ReadAll(Out() / "merged.log"), ReadAll(log) + ReadAll(log));
}

// dup.zip holds a/x.log and b/x.log: both come out, the later as "x (2).log", and the end says
// so. Run again with a second archive holding another x.log, the files of the first run are
// replaced as the tool replaces any file, and the third x.log takes the next name.
TEST_F(ToolOutputs, UnzipKeepsEveryEntryThatFlatteningLandsOnOneName)
{
    fs::create_directories(Src() / "a");
    fs::create_directories(Src() / "b");
    fs::create_directories(Src() / "c");
    WriteAll(Src() / "a" / "x.log", "content A");
    WriteAll(Src() / "b" / "x.log", "content B line");
    WriteAll(Src() / "c" / "x.log", "content C");
    WriteAll(Src() / "notes", "no extension");
    WriteAll(Src() / "c" / "notes", "no extension either");
    const fs::path dup = Zip("dup.zip", {"a/x.log", "b/x.log", "notes", "c/notes"});
    const fs::path more = Zip("more.zip", {"c/x.log"});

    Outcome o = Unzip({dup});
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"notes", "notes (2)", "x (2).log", "x.log"}));
    EXPECT_EQ(ReadAll(Out() / "x.log"), "content A");
    EXPECT_EQ(ReadAll(Out() / "x (2).log"), "content B line");
    EXPECT_EQ(ReadAll(Out() / "notes (2)"), "no extension either");
    EXPECT_EQ(o.notes, "2 entries had the file name of an earlier entry and were kept under other names:\n"
                       "b/x.log as x (2).log\nc/notes as notes (2)");

    // Another run into the same folder: an existing x.log is replaced as the tool always did, a
    // second x.log of the run takes a name that no file holds.
    o = Unzip({dup, more});
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(ReadAll(Out() / "x.log"), "content A");
    EXPECT_EQ(ReadAll(Out() / "x (2).log"), "content B line");
    EXPECT_EQ(ReadAll(Out() / "x (3).log"), "content C");
    EXPECT_NE(o.notes.find("c/x.log as x (3).log"), std::string::npos) << o.notes;
    EXPECT_EQ(FolderNames(Out()),
              (std::vector<std::string>{"notes", "notes (2)", "x (2).log", "x (3).log", "x.log"}));
}

// A log split by 3 (parts cut by bytes) and merged as g_002, g_000, g_001: the merge is made as
// listed and its end says the parts are out of the order of their numbers; in order it says nothing.
TEST_F(ToolOutputs, MergeSaysWhenNumberedPartsAreOutOfOrder)
{
    const fs::path log = Log(40);
    SplitToolParams p;
    p.inputFile = log.string();
    p.outputDirectory = Out().string();
    p.outputNamePrefix = "g";
    p.argument = 3;
    FileTool split;
    ASSERT_TRUE(split.SetSplitParams("", p));
    ASSERT_TRUE(split.Run(nullptr, nullptr));
    const fs::path g0 = Out() / "g_000.log", g1 = Out() / "g_001.log", g2 = Out() / "g_002.log";

    const Outcome torn = Merge({g2, g0, g1}, dir.path() / "merged.log");
    ASSERT_TRUE(torn.ok) << torn.error;
    EXPECT_EQ(torn.notes, "The files g_002.log, g_000.log, g_001.log differ only by their number and were merged in "
                          "the order of the list, not in the order of their numbers: the output may hold them out "
                          "of order.");
    const Outcome whole = Merge({g0, g1, g2}, dir.path() / "merged.log");
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.notes, "");
    EXPECT_EQ(ReadAll(dir.path() / "merged.log"), ReadAll(log));
}

// Every output of a tool run against every input of the same run it could land on, each by
// another name than the input's own where one exists: the run refuses the output, names it, and
// the input keeps its bytes. Unzip: an entry named as the archive being read, and as an archive
// still to come. Merge: the output as one of the inputs, by a link to its folder.
TEST_F(ToolOutputs, NoOutputOfARunReplacesAnInputOfThatRun)
{
    fs::create_directories(dir.path() / "own");
    fs::create_directory_symlink(dir.path() / "own", dir.path() / "linked");
    const fs::path own = dir.path() / "own";
    ASSERT_TRUE(WriteZip(own / "self.zip", {{"readme.txt", "r\n"}, {"self.zip", "not a zip\n"}}));
    ASSERT_TRUE(WriteZip(own / "a.zip", {{"later.zip", "not a zip\n"}}));
    ASSERT_TRUE(WriteZip(own / "later.zip", {{"l.txt", "l\n"}}));
    WriteAll(own / "one.log", "one\n");
    WriteAll(own / "two.log", "two\n");
    WriteAll(own / "q_001.log", "a\nb\nc\nd\ne\nf\n");
    struct Case {
        const char* what;
        fs::path input;  // the input that must keep its bytes
        std::function<Outcome()> run;
        std::string said;  // part of the error
    };
    const std::vector<Case> cases = {
        {"unzip: the archive being read", own / "self.zip",
         [&] { return Unzip({own / "self.zip"}, dir.path() / "linked", true); },
         "\"self.zip\" cannot be written to " + (dir.path() / "linked" / "self.zip").string() +
             ": it would replace the archive " + (own / "self.zip").string() + " that this unzip reads"},
        {"unzip: an archive still to come", own / "later.zip",
         [&] { return Unzip({own / "a.zip", own / "later.zip"}, own); },
         "\"later.zip\" cannot be written to " + (own / "later.zip").string() + ": it would replace the archive " +
             (own / "later.zip").string() + " that this unzip reads"},
        {"merge: the output is an input", own / "two.log",
         [&] { return Merge({own / "one.log", own / "two.log"}, dir.path() / "linked" / "two.log"); },
         "The output file would overwrite the input file " + (own / "two.log").string()},
        {"split: a part is the file being split", own / "q_001.log",
         [&] {
             SplitToolParams p;
             p.inputFile = (own / "q_001.log").string();
             p.outputDirectory = (dir.path() / "linked").string();
             p.outputNamePrefix = "q";
             p.splitType = 0;
             p.splitSubtype = 1;
             p.argument = 2;
             p.deleteSource = true;
             FileTool tool;
             EXPECT_TRUE(tool.SetSplitParams("", p));
             return Run(tool);
         },
         "A part would overwrite the input file " + (own / "q_001.log").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = ReadAll(c.input);
        const Outcome o = c.run();
        EXPECT_FALSE(o.ok);
        EXPECT_NE(o.error.find(c.said), std::string::npos) << o.error;
        EXPECT_EQ(ReadAll(c.input), before);
    }
    // The later archive of the chain was read whole; the archive holding itself was not deleted.
    EXPECT_EQ(ReadAll(own / "l.txt"), "l\n");
    EXPECT_TRUE(fs::exists(own / "self.zip"));
    // The refused split left no part of its own.
    EXPECT_FALSE(fs::exists(own / "q_000.log"));
    EXPECT_FALSE(fs::exists(own / "q_002.log"));
}

// Earlier parts at q_000.log and q_001.log, a named pipe at q_002.log: a split by 10 lines of 30
// writes two parts and is refused at the third, naming it; the earlier parts keep their bytes, the
// pipe stays a pipe and no temporary file is left. With the pipe gone, the same split replaces the
// earlier parts whole.
TEST_F(ToolOutputs, AFailedSplitLeavesWhatWasAtThePartsNamesAsItWas)
{
    const fs::path log = Log(30);
    WriteAll(Out() / "q_000.log", "an earlier part 0\n");
    WriteAll(Out() / "q_001.log", "an earlier part 1\n");
    ASSERT_EQ(::mkfifo((Out() / "q_002.log").c_str(), 0600), 0);   // nobody ever reads it

    const Outcome refused = Split(log, 0, 1, 10);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error,
              "Cannot create the part " + (Out() / "q_002.log").string() + " (a named pipe, not a regular file)");
    EXPECT_EQ(ReadAll(Out() / "q_000.log"), "an earlier part 0\n");
    EXPECT_EQ(ReadAll(Out() / "q_001.log"), "an earlier part 1\n");
    EXPECT_TRUE(fs::is_fifo(Out() / "q_002.log"));
    EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"q_000.log", "q_001.log", "q_002.log"}));

    // A split stopped in its second part leaves the earlier parts as they were too.
    int checks = 0;
    {
        SplitToolParams p;
        p.inputFile = log.string();
        p.outputDirectory = Out().string();
        p.outputNamePrefix = "q";
        p.splitType = 1;     // by size: 1 KB parts
        p.splitSubtype = 0;
        p.argument = 1;
        FileTool tool;
        ASSERT_TRUE(tool.SetSplitParams("", p));
        fs::remove(Out() / "q_002.log");
        EXPECT_FALSE(tool.Run(nullptr, nullptr, [&checks] { return ++checks < 2; }));
        EXPECT_EQ(ReadAll(Out() / "q_000.log"), "an earlier part 0\n");
        EXPECT_EQ(ReadAll(Out() / "q_001.log"), "an earlier part 1\n");
        EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"q_000.log", "q_001.log"}));
    }

    const Outcome whole = Split(log, 0, 1, 10);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"q_000.log", "q_001.log", "q_002.log"}));
    EXPECT_EQ(ReadAll(Out() / "q_000.log") + ReadAll(Out() / "q_001.log") + ReadAll(Out() / "q_002.log"),
              ReadAll(log));
}

// A split into 400 parts, in a process that may hold only 24 files open: each part is closed once
// whole, so the split succeeds and every part is in place.
TEST_F(ToolOutputs, ASplitHoldsOnePartOpenAtATime)
{
    const fs::path log = Log(400);
    const pid_t pid = ::fork();
    if (pid == 0) {
        rlimit limit{24, 24};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::_exit(Split(log, 0, 1, 1).ok ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<std::string> names = FolderNames(Out());
    ASSERT_EQ(names.size(), 400u);
    EXPECT_EQ(names.front(), "q_000.log");
    EXPECT_EQ(names.back(), "q_399.log");
    EXPECT_EQ(ReadAll(Out() / "q_399.log"), "line 399 of the viewer log\n");
}

// A folder entry ("hd/") that declares 0 bytes but holds 4,000 deflated ones is said, like a file
// entry of the same lie, and its archive is not deleted.
TEST_F(ToolOutputs, AFolderEntryHoldingDataItsHeaderDoesNotDeclareIsSaid)
{
    const fs::path zip = dir.path() / "hd.zip";
    ASSERT_TRUE(WriteZip(zip, {{"hd/", std::string(4000, 'h')}, {"ok.txt", "fine\n"}}));
    // The central directory of the first entry now declares 0 bytes.
    std::string bytes = ReadAll(zip);
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    bytes.replace(central + 24, 4, std::string(4, '\0'));
    WriteAll(zip, bytes);
    ASSERT_EQ(ZipListing(zip).front(), (std::pair<std::string, uint64_t>{"hd/", 0}));

    const Outcome o = Unzip({zip}, Out(), true);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "\"hd/\" is a folder whose archive declares 0 bytes but holds data: it was not written\n"
                       "No archive was deleted.");
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_EQ(FolderNames(Out()), std::vector<std::string>{"ok.txt"});
}

// Each tool output when the disk fills (a file-size limit stands for it): the run fails with the
// output's path and the system's reason, and nothing partial is left: no part of the new file, no
// temporary file, and what was at the name before is as it was.
TEST_F(ToolOutputs, AFullDiskLeavesNoPartOfAnyToolOutput)
{
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += "line " + std::to_string(i) + " of a log that does not fit\n";
    WriteAll(Src() / "big.log", big);
    const fs::path zip = Zip("big.zip", {"big.log"});
    WriteAll(Out() / "merged.log", "an earlier merge\n");
    WriteAll(Out() / "q_000.log", "an earlier part\n");
    struct Case {
        const char* what;
        std::function<Outcome()> run;
        std::string said;   // part of the error
    };
    const std::string tooLarge = std::make_error_code(std::errc::file_too_large).message();
    const std::vector<Case> cases = {
        {"unzip", [&] { return Unzip({zip}, Out(), true); },
         "\"big.log\" cannot be written to " + (Out() / "big.log").string() + " (" + tooLarge + ")"},
        {"merge", [&] { return Merge({Src() / "big.log"}, Out() / "merged.log"); },
         (Out() / "merged.log").string() + " (" + tooLarge + ")"},
        {"split", [&] { return Split(Src() / "big.log", 0, 0, 2); },
         "Cannot copy the input into the part " + (Out() / "q_000.log").string() + " (" + tooLarge + ")"},
        {"split by lines", [&] { return Split(Src() / "big.log", 0, 1, 1000); },
         "Cannot write the part " + (Out() / "q_000.log").string() + " (" + tooLarge + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{16384, 16384};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const Outcome o = c.run();
            (void)!::write(pipeFds[1], o.error.data(), o.error.size());
            ::_exit(o.ok ? 0 : 3);
        }
        ::close(pipeFds[1]);
        std::string error;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            error.append(buffer, static_cast<size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"merged.log", "q_000.log"}));
        EXPECT_EQ(ReadAll(Out() / "merged.log"), "an earlier merge\n");
        EXPECT_EQ(ReadAll(Out() / "q_000.log"), "an earlier part\n");
        EXPECT_TRUE(fs::exists(zip));
    }
}

// An unzip stopped during its second entry (as a cancel does) says it was cancelled and how many
// entries were written before it, and its archive is not deleted; one run into a folder that
// already holds one of its files says the file was replaced.
TEST_F(ToolOutputs, ACancelledUnzipSaysWhatItWroteAndAReplacedFileIsSaid)
{
    const fs::path zip = dir.path() / "three.zip";
    ASSERT_TRUE(WriteZip(zip, {{"one.txt", "1\n"}, {"two.txt", "2\n"}, {"three.txt", "3\n"}}));
    UnzipToolParams p;
    p.inputFiles = {zip.string()};
    p.outputDirectory = Out().string();
    p.deleteSource = true;
    {
        FileTool tool;
        ASSERT_TRUE(tool.SetUnzipParams("", p));
        // Stopped at the first check once the first entry is in place.
        const fs::path first = Out() / "one.txt";
        EXPECT_FALSE(tool.Run(nullptr, nullptr, [&first] { return !fs::exists(first); }));
        EXPECT_EQ(tool.EndMessage(false), "Unzip failed...\nThe unzip was cancelled: 1 entry was written before the "
                                          "cancel; no archive was deleted after it.");
        EXPECT_TRUE(fs::exists(zip));
        EXPECT_EQ(FolderNames(Out()), std::vector<std::string>{"one.txt"});
    }
    FileTool tool;
    ASSERT_TRUE(tool.SetUnzipParams("", p));
    EXPECT_TRUE(tool.Run(nullptr, nullptr));
    EXPECT_EQ(tool.EndMessage(true), "Unzip completed successfully\n3 entries were written.\nA file already in the "
                                     "output folder was replaced:\none.txt");
    EXPECT_FALSE(fs::exists(zip));
}

namespace {

// Watches a split from its progress reports: once the parts are being put in place (part 000
// holds what the run made, not the older file), `act` runs once.
struct PlacingWatch {
    fs::path first;
    std::string older;
    std::function<void()> act;
    bool done = false;
    static void Report(void* user, int, int, float, float)
    {
        auto* watch = static_cast<PlacingWatch*>(user);
        if (!watch->done && ReadAll(watch->first) != watch->older) {
            watch->done = true;
            watch->act();
        }
    }
};

} // namespace

// A split of 40 lines into 40 parts over 40 older files at the parts' names. Once its parts
// are being put in place, a named pipe is planted at the last part's name (the older file there
// taken away), or the run is cancelled: the run fails, every other older file has its bytes back,
// the pipe stays a pipe, nothing else is left in the folder, and the end says what was left.
TEST_F(ToolOutputs, ASplitFailingWhileItsPartsArePutInPlacePutsBackEveryFileItReplaced)
{
    const fs::path log = Log(40);
    constexpr int kParts = 40;
    auto partName = [](int k) {
        char name[32];
        std::snprintf(name, sizeof name, "q_%03d.log", k);
        return std::string(name);
    };
    const std::string last = (Out() / partName(kParts - 1)).string();
    struct Case {
        const char* what;
        bool cancel;
        std::string message;   // what the end says, up to the count of files put back
    };
    const Case cases[] = {
        {"a pipe at the last part's name", false,
         "Split failed...\nCannot create the part " + last +
             " (a named pipe, not a regular file)\nNo part of this split is left; every file that was at the "
             "parts' names is as it was (39 were put back after a part had replaced them)."},
        {"a cancel", true,
         "Split failed...\nThe split was cancelled.\nNo part of this split is left; every file that was at the "
         "parts' names is as it was ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Out());
        fs::create_directories(Out());
        std::vector<std::string> names;
        for (int k = 0; k < kParts; ++k) {
            names.push_back(partName(k));
            WriteAll(Out() / names.back(), "older file " + std::to_string(k) + "\n");
        }
        SplitToolParams p;
        p.inputFile = log.string();
        p.outputDirectory = Out().string();
        p.outputNamePrefix = "q";
        p.splitSubtype = 1;   // by lines
        p.argument = 1;
        FileTool tool;
        ASSERT_TRUE(tool.SetSplitParams("", p));
        PlacingWatch watch{Out() / names[0], "older file 0\n", {}};
        watch.act = [&] {
            if (c.cancel) {
                tool.Cancel();
                return;
            }
            fs::remove(last);
            ASSERT_EQ(::mkfifo(last.c_str(), 0600), 0);
        };
        tool.SetProgressCallback(&PlacingWatch::Report, &watch);
        EXPECT_FALSE(tool.Run(nullptr, nullptr));
        EXPECT_TRUE(watch.done);
        const std::string end = tool.EndMessage(false);
        EXPECT_EQ(end.substr(0, c.message.size()), c.message);
        EXPECT_EQ(FolderNames(Out()), names);
        for (int k = 0; k < kParts; ++k) {
            if (!c.cancel && k == kParts - 1)
                EXPECT_TRUE(fs::is_fifo(last));
            else
                EXPECT_EQ(ReadAll(Out() / names[k]), "older file " + std::to_string(k) + "\n") << names[k];
        }
    }
}

// Number of Files cuts parts of size / number + 1 bytes: where that makes fewer files than asked
// (120 asked of a 1,000-byte log make 112, as 2,000 of a 339,492-byte one make 1,998), the end
// says so and why; where it makes the
// number asked, it says nothing more.
TEST_F(ToolOutputs, NumberOfFilesSaysWhenTheFileMakesFewerParts)
{
    struct Case {
        int size, asked, made;
        std::string note;
    };
    const Case cases[] = {
        {1000, 120, 112,
         "120 files were asked for and 112 were made: each part but the last holds 9 bytes (the file's 1000 "
         "bytes divided by 120, plus one), and 112 parts hold the whole file."},
        {100, 4, 4, ""},
        {12, 5, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        fs::remove_all(Out());
        fs::create_directories(Out());
        std::string bytes;
        for (int i = 0; i < c.size; ++i)
            bytes += static_cast<char>(i % 50 == 49 ? '\n' : 'a' + i % 26);
        WriteAll(dir.path() / "sized.log", bytes);
        SplitToolParams p;
        p.inputFile = (dir.path() / "sized.log").string();
        p.outputDirectory = Out().string();
        p.outputNamePrefix = "q";
        p.argument = c.asked;
        FileTool tool;
        ASSERT_TRUE(tool.SetSplitParams("", p));
        ASSERT_TRUE(tool.Run(nullptr, nullptr)) << tool.LastError();
        EXPECT_EQ(FolderNames(Out()).size(), static_cast<size_t>(c.made));
        EXPECT_EQ(tool.Notes(), c.note);
        EXPECT_EQ(tool.EndMessage(true), "Split completed successfully" + (c.note.empty() ? "" : "\n" + c.note));
    }
}

// An unzip that finds nothing to read, or cannot make its folder, says why: "ANY" over a folder
// without archives, over a folder that is not there, and an output folder whose name is a named
// pipe or a file.
TEST_F(ToolOutputs, AnUnzipThatCannotStartSaysWhy)
{
    const fs::path zip = dir.path() / "one.zip";
    ASSERT_TRUE(WriteZip(zip, {{"one.txt", "1\n"}}));
    const fs::path noArchives = dir.path() / "plain";
    fs::create_directories(noArchives);
    WriteAll(noArchives / "notes.txt", "not an archive\n");
    const fs::path pipe = dir.path() / "fifo.log";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path file = dir.path() / "file.log";
    WriteAll(file, "a file\n");
    struct Case {
        const char* what;
        bool all;
        std::string source, output, error;
    };
    const Case cases[] = {
        {"ANY over a folder without archives", true, noArchives.string() + "/", Out().string(),
         "There is no archive (a .zip file) to unzip in " + noArchives.string() + "/"},
        {"ANY over a missing folder", true, (dir.path() / "gone").string() + "/", Out().string(),
         "Cannot read the folder : " + (dir.path() / "gone").string() + "/ (No such file or directory)"},
        {"into a named pipe", false, zip.string(), pipe.string(),
         "Cannot create the folder " + pipe.string() + " (a named pipe, not a folder)"},
        {"into a file", false, zip.string(), file.string(),
         "Cannot create the folder " + file.string() + " (a file, not a folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnzipToolParams p;
        p.allFiles = c.all;
        if (c.all)
            p.sourceDirectory = c.source;
        else
            p.inputFiles = {c.source};
        p.outputDirectory = c.output;
        FileTool tool;
        ASSERT_TRUE(tool.SetUnzipParams("", p));
        EXPECT_FALSE(tool.Run(nullptr, nullptr));
        EXPECT_NE(tool.LastError().find(c.error), std::string::npos) << tool.LastError();
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(ReadAll(file), "a file\n");
    EXPECT_TRUE(FolderNames(Out()).empty());
}

TEST(MergeOrder, OnlyNamesThatDifferByTheirNumberAreCompared)
{
    struct Case {
        std::vector<std::string> inputs;
        bool noted;
    };
    const Case cases[] = {
        {{"/l/g_000.log", "/l/g_001.log", "/l/g_002.log"}, false},
        {{"/l/g_9.log", "/l/g_10.log", "/l/g_11.log"}, false},          // as numbers, not as texts
        {{"/l/g_10.log", "/l/g_9.log"}, true},
        {{"/l/b.log", "/l/a.log"}, false},                               // no numbers
        {{"/l/web_2.log", "/l/app_1.log"}, false},                       // not alike but for the number
        {{"/l/g_1.log", "/m/g_0.log"}, false},                           // other folders
        {{"/l/g_1.log", "/l/g_0.txt"}, false},                           // other extensions
        {{"/l/a.log", "/l/g_001.log", "/l/z.log", "/l/g_000.log"}, true},
        {{"/l/app.2024-01-02.log", "/l/app.2024-01-10.log"}, false},
        {{"/l/g_001.log", "/l/g_001.log"}, false},                       // the same file twice
    };
    for (const Case& c : cases) {
        const std::string note = MergeOrderNote(c.inputs);
        EXPECT_EQ(!note.empty(), c.noted) << c.inputs.front() << " ... " << note;
    }
}

} // namespace
