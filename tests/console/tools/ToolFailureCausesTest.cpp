// A split or a merge that cannot run says why (the input is missing or no
// regular file, the output folder is missing, no folder or not writable, an
// output would overwrite the input), and leaves every file as it was. A named
// pipe as input is refused without waiting on it.

#include "ToolTestSupport.h"

#include "console/tools/FileTool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>

using namespace tooltest;

namespace {

// Every file under `folder` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = ReadAll(e.path());
    return files;
}

class ToolFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTools();
        WriteAll(In("in.log"), "one\ntwo\nthree\n");
        fs::create_directories(In("parts"));
        fifo = In("fifo.log");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);   // nobody ever writes to it
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(In("locked"), fs::perms::owner_all, ec);
    }
    fs::path In(const std::string& name) const { return dir.path() / name; }

    // A split of `input` by 2 lines into `folder` with prefix "p": its result and message.
    std::pair<bool, std::string> Split(const fs::path& input, const std::string& folder)
    {
        SplitToolParams p;
        p.inputFile = input.string();
        p.outputDirectory = folder;
        p.outputNamePrefix = "p";
        p.splitType = 0;
        p.splitSubtype = 1;
        p.argument = 2;
        FileTool tool;
        tool.SetSplitParams("", p);
        const bool ok = tool.Run(nullptr, nullptr);
        return {ok, tool.LastError()};
    }
    std::pair<bool, std::string> Merge(std::vector<std::string> inputs, const std::string& output)
    {
        MergeToolParams m;
        m.inputFiles = std::move(inputs);
        m.outputFile = output;
        FileTool tool;
        tool.SetMergeParams("", m);
        const bool ok = tool.Run(nullptr, nullptr);
        return {ok, tool.LastError()};
    }

    tess_test::ScratchResultFolder dir{"tools-failures"};
    fs::path fifo;
};

TEST_F(ToolFailures, SplitSaysWhyAndWritesNothing)
{
    WriteAll(In("parts") / "p_001.log", "1\n2\n3\n");   // its own name is that of a part
    WriteAll(In("file.txt"), "x\n");
    const std::string parts = In("parts").string() + "/";
    struct Case {
        const char* what;
        fs::path input;
        std::string folder;
        std::string message;
    };
    const Case cases[] = {
        {"output folder missing", In("in.log"), In("nowhere").string() + "/",
         "The output folder does not exist : " + In("nowhere").string() + "/"},
        {"output folder under a regular file", In("in.log"), In("file.txt").string() + "/sub/",
         "The output folder is not a folder : " + In("file.txt").string() + "/sub/"},
        {"output folder is a file", In("in.log"), In("file.txt").string(),
         "The output folder is not a folder : " + In("file.txt").string()},
        {"a part would be the input", In("parts") / "p_001.log", parts,
         "A part would overwrite the input file " + (In("parts") / "p_001.log").string()},
        {"input missing", In("missing.log"), parts,
         "Cannot open the input file : " + In("missing.log").string() + " (No such file or directory)"},
        {"input a named pipe", fifo, parts,
         "Cannot open the input file : " + fifo.string() + " (a named pipe, not a regular file)"},
        {"input a folder", In("parts"), parts,
         "Cannot open the input file : " + In("parts").string() + " (a folder, not a regular file)"},
    };
    const auto before = Snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [ok, message] = Split(c.input, c.folder);
        EXPECT_FALSE(ok);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

TEST_F(ToolFailures, SplitIntoAFolderItMayNotWriteSaysSo)
{
    if (::geteuid() == 0) {
        // Root writes into a read-only folder all the same, so the folder check lets it try:
        // /proc takes no new file even from root, and the part that cannot be made is named.
        std::cout << "[   NOTE   ] running as root: the read-only folder case is left out, /proc stands for it\n";
        const auto [ok, message] = Split(In("in.log"), "/proc/");
        EXPECT_FALSE(ok);
        EXPECT_EQ(message.rfind("Cannot create the part /proc/p_000.log (", 0), 0u) << message;
        EXPECT_FALSE(fs::exists("/proc/p_000.log"));
        return;
    }
    fs::create_directories(In("locked"));
    fs::permissions(In("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const auto [ok, message] = Split(In("in.log"), In("locked").string());
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "The output folder is not writable : " + In("locked").string());
    EXPECT_TRUE(fs::is_empty(In("locked")));
}

TEST_F(ToolFailures, MergeSaysWhyAndWritesNothing)
{
    WriteAll(In("other.log"), "other\n");
    fs::create_symlink(In("in.log"), In("link.log"));
    const std::string in = In("in.log").string(), other = In("other.log").string();
    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        std::string output;
        std::string message;
    };
    const Case cases[] = {
        {"no input", {}, In("merged.log").string(), "There is no file to merge"},
        {"output folder missing", {in, other}, In("nowhere/merged.log").string(),
         "The output folder does not exist : " + In("nowhere").string()},
        // A link at the output's name is never followed, wherever it points.
        {"output is an input through a link", {other, in}, In("link.log").string(),
         "Cannot create the output file : " + In("link.log").string() + " (a link, which is never followed)"},
        {"output is an input", {other, in}, in, "The output file would overwrite the input file " + in},
        {"input missing", {in, In("missing.log").string()}, In("merged.log").string(),
         "Cannot open the input file : " + In("missing.log").string() + " (No such file or directory)"},
        {"input a named pipe", {in, fifo.string()}, In("merged.log").string(),
         "Cannot open the input file : " + fifo.string() + " (a named pipe, not a regular file)"},
        {"output a named pipe nobody reads", {in, other}, fifo.string(),
         "Cannot create the output file : " + fifo.string() + " (a named pipe, not a regular file)"},
    };
    const auto before = Snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [ok, message] = Merge(c.inputs, c.output);
        EXPECT_FALSE(ok);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

} // namespace
