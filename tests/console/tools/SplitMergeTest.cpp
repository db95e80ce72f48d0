// Merge and split runs on real files: part sizes, line parts against split -l,
// merges against the concatenation, refusals, clean-up and cancel.

#include "ToolTestSupport.h"

#include "console/frame/ModuleServices.h"
#include "console/tools/FileTool.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

class ToolRun : public ::testing::Test {
protected:
    void SetUp() override { ResetTools(); }
    tess_test::ScratchResultFolder dir{"tools-split"};
    fs::path In(const std::string& name) const { return dir.path() / name; }

    // Runs a split of `input` into dir/parts with prefix "p"; the part names afterwards.
    bool RunSplit(const fs::path& input, int type, int subtype, int argument, int* itemCount = nullptr,
                  const std::string& prefix = "p")
    {
        fs::create_directories(Parts());
        SplitToolParams p;
        p.inputFile = input.string();
        p.outputDirectory = Parts().string() + "/";
        p.outputNamePrefix = prefix;
        p.splitType = type;
        p.splitSubtype = subtype;
        p.argument = argument;
        FileTool tool;
        tool.SetSplitParams("", p);
        int count = 0, item = 0;
        const bool ok = tool.Run(itemCount ? itemCount : &count, &item);
        return ok;
    }
    fs::path Parts() const { return dir.path() / "parts"; }
    std::vector<std::string> PartNames() const { return FolderNames(Parts()); }
    std::string Concatenated() const
    {
        std::string all;
        for (const std::string& name : PartNames())
            all += ReadAll(Parts() / name);
        return all;
    }
};

struct SizeCase {
    const char* what;
    int size;
    int type, subtype, argument;
    std::vector<uintmax_t> parts;
    int foreseen;
};

TEST_F(ToolRun, SizeSplitsCutWhereExpected)
{
    const SizeCase cases[] = {
        {"100 bytes in 4 parts", 100, 0, 0, 4, {26, 26, 26, 22}, 4},
        {"12 bytes in 5 parts", 12, 0, 0, 5, {3, 3, 3, 3, 0}, 5},
        {"2048 bytes by 1 KBytes", 2048, 1, 0, 1, {1024, 1024, 0}, 3},
        {"1000 bytes at 50 percent", 1000, 1, 3, 50, {501, 499}, 2},
        {"chunk past the size", 100, 1, 1, 1, {100}, 1},
        {"percent above 100", 100, 1, 3, 250, {100}, 1},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Parts());
        std::string bytes;
        for (int i = 0; i < c.size; ++i)
            bytes += static_cast<char>('a' + i % 26);
        WriteAll(In("in.log"), bytes);
        int foreseen = 0;
        ASSERT_TRUE(RunSplit(In("in.log"), c.type, c.subtype, c.argument, &foreseen));
        EXPECT_EQ(foreseen, c.foreseen);
        std::vector<uintmax_t> sizes;
        std::vector<std::string> expectedNames;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p_%03zu.log", i);
            expectedNames.push_back(name);
        }
        EXPECT_EQ(PartNames(), expectedNames);
        for (const std::string& name : PartNames())
            sizes.push_back(fs::file_size(Parts() / name));
        EXPECT_EQ(sizes, c.parts);
        EXPECT_EQ(Concatenated(), bytes);
    }
}

// The nginx fixture with LF line ends, or with CR LF ones.
std::string NginxLog(bool crlf)
{
    const std::string lf = ReadAll(fs::path(TESS_SOURCE_DIR) / "tests/console/logs/data/nginx_access.log");
    if (!crlf)
        return lf;
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

TEST_F(ToolRun, LinePartsEqualThoseOfSplitAndMergeBackToTheInput)
{
    for (bool crlf : {false, true}) {
        for (int lines : {1000, 300, 2100, 5000}) {
            SCOPED_TRACE(std::string(crlf ? "CR LF" : "LF") + " " + std::to_string(lines));
            fs::remove_all(Parts());
            fs::remove_all(In("ref"));
            fs::create_directories(In("ref"));
            const std::string log = NginxLog(crlf);
            WriteAll(In("access.log"), log);
            int count = 0;
            ASSERT_TRUE(RunSplit(In("access.log"), 0, 1, lines, &count));
            EXPECT_EQ(count, -1);
            ASSERT_EQ(RunProgram({"split", "-l", std::to_string(lines), "-a", "3", "-d",
                                  In("access.log").string(), "r_"},
                                 In("ref")),
                      0);
            const auto ours = PartNames();
            const auto theirs = FolderNames(In("ref"));
            ASSERT_EQ(ours.size(), theirs.size());
            for (size_t i = 0; i < ours.size(); ++i)
                EXPECT_EQ(ReadAll(Parts() / ours[i]), ReadAll(In("ref") / theirs[i])) << ours[i];

            MergeToolParams m;
            for (const std::string& name : ours)
                m.inputFiles.push_back((Parts() / name).string());
            m.outputFile = In("merged.log").string();
            FileTool merge;
            merge.SetMergeParams("", m);
            ASSERT_TRUE(merge.Run(nullptr, nullptr));
            EXPECT_EQ(ReadAll(In("merged.log")), log);
        }
    }
}

TEST_F(ToolRun, LinePartsKeepLineEndsAndMakeNoEmptyLastPart)
{
    WriteAll(In("three.log"), "a\nb\nc\n");
    ASSERT_TRUE(RunSplit(In("three.log"), 0, 1, 2));
    EXPECT_EQ(PartNames(), (std::vector<std::string>{"p_000.log", "p_001.log"}));
    EXPECT_EQ(ReadAll(Parts() / "p_000.log"), "a\nb\n");
    EXPECT_EQ(ReadAll(Parts() / "p_001.log"), "c\n");

    fs::remove_all(Parts());
    WriteAll(In("two.log"), "a\r\nb\r\n");
    ASSERT_TRUE(RunSplit(In("two.log"), 0, 1, 2));
    EXPECT_EQ(PartNames(), (std::vector<std::string>{"p_000.log"}));
    EXPECT_EQ(ReadAll(Parts() / "p_000.log"), "a\r\nb\r\n");

    fs::remove_all(Parts());
    WriteAll(In("open.log"), "a\nb\nc");
    ASSERT_TRUE(RunSplit(In("open.log"), 0, 1, 2));
    EXPECT_EQ(ReadAll(Parts() / "p_001.log"), "c");
}

// Every part holds exactly the lines asked for (the last one the rest), whatever the line
// length: short lines put hundreds of line feeds into every few kilobytes the split counts at once.
TEST_F(ToolRun, LinePartsHoldTheCountAskedForWhateverTheLineLength)
{
    struct Case {
        const char* what;
        std::string line;  // one line, its line end included
        int lines;         // lines in the input
        int perPart;
    };
    const Case cases[] = {
        {"empty lines", "\n", 3000, 1000},
        {"five digits", "12345\n", 100000, 1000},
        {"one byte", "x\n", 70000, 4096},
        {"empty CR LF lines", "\r\n", 9000, 2500},
        {"long lines", std::string(3000, 'y') + "\n", 400, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Parts());
        std::string log;
        for (int i = 0; i < c.lines; ++i)
            log += c.line;
        WriteAll(In("short.log"), log);
        ASSERT_TRUE(RunSplit(In("short.log"), 0, 1, c.perPart));
        const auto names = PartNames();
        const size_t want = static_cast<size_t>((c.lines + c.perPart - 1) / c.perPart);
        ASSERT_EQ(names.size(), want);
        std::string all;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string part = ReadAll(Parts() / names[i]);
            const auto count = std::count(part.begin(), part.end(), '\n');
            const int rest = c.lines - static_cast<int>(i) * c.perPart;
            EXPECT_EQ(count, std::min(rest, c.perPart)) << names[i];
            all += part;
        }
        EXPECT_EQ(all, log);
    }
}

TEST_F(ToolRun, ExtensionComesFromTheFileName)
{
    fs::create_directories(In("a.b"));
    WriteAll(In("a.b/messages"), "x\n");
    ASSERT_TRUE(RunSplit(In("a.b/messages"), 0, 0, 1));
    EXPECT_EQ(PartNames(), (std::vector<std::string>{"p_000."}));
}

TEST_F(ToolRun, MergeEqualsTheConcatenationAndReportsProgress)
{
    std::string expected;
    MergeToolParams m;
    for (int i = 0; i < 3; ++i) {
        const std::string bytes = std::string(size_t(1000) * (i + 1), static_cast<char>('a' + i)) + "\n";
        WriteAll(In("in" + std::to_string(i)), bytes);
        expected += bytes;
        m.inputFiles.push_back(In("in" + std::to_string(i)).string());
    }
    m.outputFile = In("out.log").string();
    FileTool tool;
    tool.SetMergeParams("", m);
    struct Seen {
        std::vector<std::string> files;
        float lastTotal = -1;
    } seen;
    tool.SetFileCallback([](void* u, const char* path) { static_cast<Seen*>(u)->files.push_back(path); }, &seen);
    tool.SetProgressCallback(
        [](void* u, int, int, float, float total) { static_cast<Seen*>(u)->lastTotal = total; }, &seen);
    int count = 0, item = 0;
    ASSERT_TRUE(tool.Run(&count, &item));
    EXPECT_EQ(ReadAll(In("out.log")), expected);
    EXPECT_EQ(seen.files, m.inputFiles);
    EXPECT_EQ(seen.lastTotal, 100.0f);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(item, 3);
    EXPECT_EQ(tool.Progress().totalPercent, 100.0f);
}

TEST_F(ToolRun, MergeOfAFolderLeavesItsOutputOutAndDeletesWhatItTook)
{
    fs::create_directories(In("src"));
    WriteAll(In("src/a.log"), "A\n");
    WriteAll(In("src/b.log"), "B\n");
    WriteAll(In("src/c.txt"), "C\n");
    WriteAll(In("src/out.log"), "old output\n");
    fs::create_symlink(In("src/out.log"), In("src/z.log"));  // the output under another name
    MergeToolParams m;
    m.sourceDirectory = In("src").string() + "/";
    m.allFiles = true;
    m.withExtension = true;
    m.inputFilesExtension = ".log";
    m.outputFile = In("src/out.log").string();
    m.deleteSource = true;
    FileTool tool;
    tool.SetMergeParams("", m);
    ASSERT_TRUE(tool.Run(nullptr, nullptr));
    EXPECT_EQ(ReadAll(In("src/out.log")), "A\nB\n");
    EXPECT_EQ(FolderNames(In("src")), (std::vector<std::string>{"c.txt", "out.log", "z.log"}));
    std::string name, date;
    MergeToolParams after;
    tool.GetMergeParams(name, date, after);
    EXPECT_TRUE(after.inputFiles.empty());
}

TEST_F(ToolRun, RefusedRunsLeaveInputsIntactAndCreateNothing)
{
    WriteAll(In("in.log"), "one\ntwo\n");
    fs::create_directories(In("sub"));
    fs::create_symlink(In("in.log"), In("link.log"));
    for (int argument : {0, -1}) {
        for (auto [type, subtype] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 3}}) {
            SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(subtype) + " argument " +
                         std::to_string(argument));
            EXPECT_FALSE(RunSplit(In("in.log"), type, subtype, argument));
            EXPECT_TRUE(PartNames().empty());
        }
    }
    EXPECT_FALSE(RunSplit(In("in.log"), 0, 0, 2, nullptr, "a/b"));
    EXPECT_FALSE(RunSplit(In("in.log"), 0, 0, 2, nullptr, "../x"));
    EXPECT_TRUE(PartNames().empty());
    EXPECT_FALSE(fs::exists(dir.path() / "x_000.log"));

    // A part that would be the input, reached by its name or by a link.
    WriteAll(Parts() / "p_001.log", "one\ntwo\nthree\n");
    EXPECT_FALSE(RunSplit(Parts() / "p_001.log", 0, 1, 1));
    EXPECT_EQ(PartNames(), (std::vector<std::string>{"p_001.log"}));
    EXPECT_EQ(ReadAll(Parts() / "p_001.log"), "one\ntwo\nthree\n");
    fs::create_symlink(In("in.log"), Parts() / "p_000.log");
    EXPECT_FALSE(RunSplit(In("in.log"), 0, 0, 2));
    EXPECT_EQ(ReadAll(In("in.log")), "one\ntwo\n");

    // A merge whose output is one of its inputs under another spelling or through a link.
    for (const fs::path& output : {In("sub/../in.log"), In("link.log")}) {
        MergeToolParams m;
        WriteAll(In("other.log"), "other\n");
        m.inputFiles = {In("other.log").string(), In("in.log").string()};
        m.outputFile = output.string();
        FileTool tool;
        tool.SetMergeParams("", m);
        EXPECT_FALSE(tool.Run(nullptr, nullptr)) << output;
        EXPECT_EQ(ReadAll(In("in.log")), "one\ntwo\n");
    }

    // A missing second input: no output.
    MergeToolParams m;
    m.inputFiles = {In("in.log").string(), In("missing.log").string()};
    m.outputFile = In("merged.log").string();
    FileTool tool;
    tool.SetMergeParams("", m);
    EXPECT_FALSE(tool.Run(nullptr, nullptr));
    EXPECT_FALSE(fs::exists(In("merged.log")));
}

TEST_F(ToolRun, CancelRemovesWhatWasMade)
{
    std::string bytes(size_t(3) << 20, 'x');
    for (size_t i = 0; i < bytes.size(); i += 100)
        bytes[i] = '\n';
    WriteAll(In("big.log"), bytes);
    for (auto [type, subtype, argument] : {std::tuple{1, 0, 512}, {0, 1, 4000}}) {
        SCOPED_TRACE(std::to_string(type));
        fs::remove_all(Parts());
        fs::create_directories(Parts());
        SplitToolParams p;
        p.inputFile = In("big.log").string();
        p.outputDirectory = Parts().string();
        p.outputNamePrefix = "p";
        p.splitType = type;
        p.splitSubtype = subtype;
        p.argument = argument;
        p.deleteSource = true;
        FileTool tool;
        tool.SetSplitParams("", p);
        // Cancel once the second part has been reported.
        tool.SetFileCallback(
            [](void* u, const char* path) {
                if (std::string(path).find("_001.") != std::string::npos)
                    static_cast<FileTool*>(u)->Cancel();
            },
            &tool);
        EXPECT_FALSE(tool.Run(nullptr, nullptr));
        EXPECT_TRUE(PartNames().empty());
        EXPECT_TRUE(fs::exists(In("big.log")));
    }

    MergeToolParams m;
    m.inputFiles = {In("big.log").string(), In("big.log").string()};
    m.outputFile = In("merged.log").string();
    m.deleteSource = true;
    FileTool merge;
    merge.SetMergeParams("", m);
    merge.SetFileCallback(
        [](void* u, const char*) { static_cast<FileTool*>(u)->Cancel(); }, &merge);
    EXPECT_FALSE(merge.Run(nullptr, nullptr));
    EXPECT_FALSE(fs::exists(In("merged.log")));
    EXPECT_TRUE(fs::exists(In("big.log")));
}

TEST_F(ToolRun, SplitDeletesItsInputOnlyAfterSuccessAndRegistersParts)
{
    WriteAll(In("in.log"), "1\n2\n3\n");
    fs::create_directories(Parts());
    SplitToolParams p;
    p.inputFile = In("in.log").string();
    p.outputDirectory = Parts().string() + "/";
    p.outputNamePrefix = "q";
    p.argument = 2;
    p.deleteSource = true;
    p.addToFiles = true;
    p.addToFilesEquipment = "gw1";
    std::vector<std::string> registered;
    Modules().saveReferenceLogs = [&](const std::string& name, const std::string& file, const std::string& equipment,
                                      const std::string&, bool jobStep) {
        registered.push_back(name + " " + file + " " + equipment + (jobStep ? "" : " (console)"));
        return true;
    };
    FileTool tool;
    tool.SetSplitParams("", p);
    std::vector<std::string> files;
    tool.SetFileCallback([](void* u, const char* path) { static_cast<std::vector<std::string>*>(u)->push_back(path); },
                         &files);
    ASSERT_TRUE(tool.Run(nullptr, nullptr));
    EXPECT_FALSE(fs::exists(In("in.log")));
    EXPECT_EQ(files, (std::vector<std::string>{(Parts() / "q_000.log").string(), (Parts() / "q_001.log").string()}));
    EXPECT_EQ(registered, (std::vector<std::string>{"q_000 " + files[0] + " gw1", "q_001 " + files[1] + " gw1"}));
    Modules().saveReferenceLogs = nullptr;
}

} // namespace
