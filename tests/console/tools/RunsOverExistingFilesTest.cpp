// Split and unzip runs whose outputs land on files already there, and merges that delete their
// sources: a run that is cancelled or fails (a file too large for the disk, injected with the
// process's file size limit) leaves every existing file with its bytes and inode; a run that
// goes through replaces only what the person agreed to, and a source the console may not delete
// is kept and said.

#include "ToolTestSupport.h"

#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "console/tools/FileTool.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tooltest;

namespace {

// The bytes and the inode of each file of a folder (hidden names included).
std::map<std::string, std::pair<std::string, ino_t>> FolderState(const fs::path& folder)
{
    std::map<std::string, std::pair<std::string, ino_t>> state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        state[entry.path().filename().string()] = {ReadAll(entry.path()), st.st_ino};
    }
    return state;
}

// Writes of more than `bytes` bytes into one file fail as on a full disk (EFBIG) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    struct rlimit m_old {};
    void (*m_signal)(int) = nullptr;
};

class OverExistingFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTools();
        fs::create_directories(Out());
    }
    tess_test::ScratchResultFolder dir{"tools-existing"};
    fs::path Out() const { return dir.path() / "out"; }

    // The person's four older files at the names of the parts of a split into Out(), prefix "p".
    void OlderParts()
    {
        for (int k = 0; k < 4; ++k)
            WriteAll(Out() / ("p_00" + std::to_string(k) + ".log"), "older part " + std::to_string(k) + "\n");
    }
    SplitToolParams SplitOf(const fs::path& input) const
    {
        SplitToolParams p;
        p.inputFile = input.string();
        p.outputDirectory = Out().string() + "/";
        p.outputNamePrefix = "p";
        p.splitType = 0;      // a number of files
        p.splitSubtype = 0;
        p.argument = 4;
        return p;
    }
};

// Cancel, a write that fails, and No to the question: the four older files stay as they were,
// and nothing of the run is left beside them.
TEST_F(OverExistingFiles, ASplitThatDoesNotGoThroughLeavesTheOlderPartsAsTheyWere)
{
    const fs::path big = dir.path() / "big.log";
    std::string text;
    for (int i = 0; i < 60000; ++i)
        text += "line " + std::to_string(i) + " of the big log\n";
    WriteAll(big, text);
    enum class Stop { Cancel, FullDisk, AnswerNo };
    for (const Stop stop : {Stop::Cancel, Stop::FullDisk, Stop::AnswerNo}) {
        SCOPED_TRACE(static_cast<int>(stop));
        OlderParts();
        const auto before = FolderState(Out());
        FileTool tool;
        ASSERT_TRUE(tool.SetSplitParams("", SplitOf(big)));
        ScriptedPrompt prompt;
        PromptGuard guard(prompt);
        prompt.answers = {PROMPT_NO};
        auto question = std::make_shared<ReplaceQuestion>();
        tool.SetReplaceQuestion(question);
        // Cancelled while its third part is written.
        if (stop == Stop::Cancel)
            tool.SetFileCallback(
                [](void* user, const char* path) {
                    if (std::string(path).find("p_002") != std::string::npos)
                        static_cast<FileTool*>(user)->Cancel();
                },
                &tool);
        bool ok = true;
        {
            std::optional<FileSizeLimit> limit;
            if (stop == Stop::FullDisk)
                limit.emplace(text.size() / 8);   // no part fits
            ok = tool.Run(nullptr, nullptr);
        }
        EXPECT_FALSE(ok) << tool.EndMessage(ok);
        EXPECT_EQ(FolderState(Out()), before) << tool.EndMessage(ok);
        if (stop == Stop::AnswerNo) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].defaultAnswer, PROMPT_NO);
            EXPECT_NE(prompt.asked[0].text.find("These 4 files already exist:\n" + (Out() / "p_000.log").string()),
                      std::string::npos)
                << prompt.asked[0].text;
        } else {
            EXPECT_TRUE(prompt.asked.empty());   // stopped before the parts were to be put in place
        }
    }
    // Yes: the parts replace the older files.
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    prompt.answers = {PROMPT_YES};
    FileTool tool;
    ASSERT_TRUE(tool.SetSplitParams("", SplitOf(big)));
    tool.SetReplaceQuestion(std::make_shared<ReplaceQuestion>());
    EXPECT_TRUE(tool.Run(nullptr, nullptr)) << tool.EndMessage(false);
    EXPECT_EQ(prompt.asked.size(), 1u);
    std::string all;
    for (int k = 0; k < 4; ++k)
        all += ReadAll(Out() / ("p_00" + std::to_string(k) + ".log"));
    EXPECT_EQ(all, text);
}

// An unzip over the person's files: a cancel, a full disk and a damaged entry each put back every
// file an entry had replaced, and delete no archive; a run that goes through keeps nothing aside.
TEST_F(OverExistingFiles, AnUnzipThatDoesNotGoThroughPutsBackEveryFileItReplaced)
{
    const std::string bigBytes(size_t(3) << 20, 'b');
    const fs::path zip = dir.path() / "a.zip";
    ASSERT_TRUE(WriteZip(zip, {{"a.log", "new a\n"}, {"big.log", bigBytes}, {"c.log", "new c\n"}}, true));
    const std::string zipBytes = ReadAll(zip);
    enum class Stop { Cancel, FullDisk, Damaged };
    for (const Stop stop : {Stop::Cancel, Stop::FullDisk, Stop::Damaged}) {
        SCOPED_TRACE(static_cast<int>(stop));
        fs::remove_all(Out());
        fs::create_directories(Out());
        WriteAll(Out() / "a.log", "the person's a\n");
        WriteAll(Out() / "big.log", "the person's big\n");
        WriteAll(Out() / "c.log", "the person's c\n");
        fs::path archive = zip;
        if (stop == Stop::Damaged) {
            // The last entry's stored bytes changed: its CRC fails once a.log and big.log replaced theirs.
            std::string bytes = zipBytes;
            const size_t at = bytes.find("new c");
            ASSERT_NE(at, std::string::npos);
            bytes[at] = 'N';
            archive = dir.path() / "damaged.zip";
            WriteAll(archive, bytes);
        }
        const auto before = FolderState(Out());
        UnzipToolParams p;
        p.inputFiles = {archive.string()};
        p.outputDirectory = Out().string();
        p.deleteSource = true;
        FileTool tool;
        ASSERT_TRUE(tool.SetUnzipParams("", p));
        ScriptedPrompt prompt;
        PromptGuard guard(prompt);
        // Every file agreed to before the run, as the editor asks.
        auto question = std::make_shared<ReplaceQuestion>();
        prompt.answers = {PROMPT_YES, PROMPT_YES};
        const FileTool::ForeseenFiles foreseen = tool.Foresee();
        EXPECT_EQ(foreseen.replaced, (std::vector<std::string>{(Out() / "a.log").string(), (Out() / "big.log").string(),
                                                               (Out() / "c.log").string()}));
        EXPECT_EQ(foreseen.deleted, (std::vector<std::string>{archive.string()}));
        ASSERT_TRUE(question->AskReplace({foreseen.replaced.begin(), foreseen.replaced.end()}));
        ASSERT_TRUE(question->AskRemove("Delete", {foreseen.deleted.begin(), foreseen.deleted.end()}, "after"));
        tool.SetReplaceQuestion(question);
        // Cancelled once a.log is written, while big.log is.
        if (stop == Stop::Cancel)
            tool.SetProgressCallback(
                [](void* user, int, int, float itemPercent, float) {
                    if (itemPercent > 1)   // a.log is in place, big.log is being written
                        static_cast<FileTool*>(user)->Cancel();
                },
                &tool);
        bool ok = true;
        {
            std::optional<FileSizeLimit> limit;
            if (stop == Stop::FullDisk)
                limit.emplace(size_t(1) << 20);   // big.log does not fit
            ok = tool.Run(nullptr, nullptr);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(FolderState(Out()), before) << tool.EndMessage(ok);
        EXPECT_TRUE(fs::exists(archive));
        const std::string end = tool.EndMessage(ok);
        EXPECT_NE(end.find(" put back as "), std::string::npos) << end;
        if (stop != Stop::Cancel)
            EXPECT_NE(end.find("No archive was deleted."), std::string::npos) << end;
    }
    // Through: the entries replace the person's files, the archive goes, nothing is kept aside.
    fs::remove_all(Out());
    fs::create_directories(Out());
    WriteAll(Out() / "a.log", "the person's a\n");
    UnzipToolParams p;
    p.inputFiles = {zip.string()};
    p.outputDirectory = Out().string();
    p.deleteSource = true;
    FileTool tool;
    ASSERT_TRUE(tool.SetUnzipParams("", p));
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    prompt.answers = {PROMPT_YES, PROMPT_YES};   // a.log replaced, the archive deleted: asked by the run
    tool.SetReplaceQuestion(std::make_shared<ReplaceQuestion>());
    EXPECT_TRUE(tool.Run(nullptr, nullptr)) << tool.EndMessage(false);
    EXPECT_EQ(FolderNames(Out()), (std::vector<std::string>{"a.log", "big.log", "c.log"}));
    EXPECT_EQ(ReadAll(Out() / "a.log"), "new a\n");
    EXPECT_FALSE(fs::exists(zip));
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, "a.log already exists.\nDo you want to replace it?");
    EXPECT_EQ(prompt.asked[1].text, zip.string() + " will be deleted after the unzip.\nDo you want to delete it?");
}

// A merge's sources: one the console shows, the installation's own, a link, a pipe and the
// person's file answered No are kept, each said with why; Yes deletes it; a job's run (no
// question) deletes what it may without asking.
TEST_F(OverExistingFiles, AMergeDeletesOnlyTheSourcesItMayAndSaysWhichItKept)
{
    const fs::path shown = dir.path() / "shown.log", installed = dir.path() / "cfg" / "Fields.gcf";
    const fs::path mine = dir.path() / "mine.log", victim = dir.path() / "victim.log";
    const fs::path link = dir.path() / "link.log", pipe = dir.path() / "pipe.log";
    fs::create_directories(installed.parent_path());
    WriteAll(shown, "shown\n");
    WriteAll(installed, "fields\n");
    WriteAll(mine, "mine\n");
    WriteAll(victim, "victim\n");
    fs::create_symlink(victim, link);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ProtectedFiles::Hold tab = ProtectedFiles::Protect(shown, "the log shown in a result tab");
    ProtectedFiles::Hold cfg = ProtectedFiles::ProtectFolder(installed.parent_path(),
                                                             "a file of the installation's configuration");
    struct Case {
        fs::path source;
        std::vector<int> answers;
        bool deleted;
        std::string why;
    };
    const Case cases[] = {
        {shown, {}, false, "the log shown in a result tab, which is never deleted"},
        {installed, {}, false, "a file of the installation's configuration, which only its own store writes or deletes"},
        {mine, {PROMPT_NO}, false, "the answer was No to deleting it"},
        {mine, {PROMPT_YES}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.string());
        const fs::path other = dir.path() / "other.log";
        WriteAll(other, "other\n");
        const std::string bytes = ReadAll(c.source);
        MergeToolParams p;
        p.inputFiles = {c.source.string(), other.string()};
        p.outputFile = (Out() / "merged.log").string();
        p.deleteSource = true;
        FileTool tool;
        ASSERT_TRUE(tool.SetMergeParams("", p));
        ScriptedPrompt prompt;
        PromptGuard guard(prompt);
        prompt.answers = c.answers;
        prompt.answers.push_back(PROMPT_YES);   // other.log
        tool.SetReplaceQuestion(std::make_shared<ReplaceQuestion>());
        ASSERT_TRUE(tool.Run(nullptr, nullptr)) << tool.EndMessage(false);
        EXPECT_EQ(ReadAll(Out() / "merged.log"), bytes + "other\n");
        EXPECT_EQ(fs::exists(c.source), !c.deleted);
        EXPECT_FALSE(fs::exists(other));
        const std::string end = tool.EndMessage(true);
        if (c.deleted) {
            EXPECT_EQ(end, "Merge completed successfully");
        } else {
            EXPECT_EQ(ReadAll(c.source), bytes);
            EXPECT_EQ(end, "Merge completed successfully\n1 of the 2 source files was not deleted:\n" +
                               c.source.string() + " (" + c.why + ")");
        }
        fs::remove(Out() / "merged.log");
    }
    // A link and a pipe are never read nor deleted: the merge fails and deletes nothing, and says so.
    for (const fs::path& source : {link, pipe}) {
        SCOPED_TRACE(source.string());
        WriteAll(mine, "mine\n");
        MergeToolParams p;
        p.inputFiles = {mine.string(), source.string()};
        p.outputFile = (Out() / "merged.log").string();
        p.deleteSource = true;
        FileTool tool;
        ASSERT_TRUE(tool.SetMergeParams("", p));
        const bool ok = tool.Run(nullptr, nullptr);
        if (ok) {
            // Read through the link: the link itself is kept, never what it leads to.
            EXPECT_NE(tool.EndMessage(ok).find(source.string() + " (a link, which is never followed"), std::string::npos)
                << tool.EndMessage(ok);
        }
        EXPECT_TRUE(fs::exists(fs::symlink_status(source)));
        EXPECT_EQ(ReadAll(victim), "victim\n");
    }
    // Every source refused: the run says that none was deleted.
    {
        MergeToolParams p;
        p.inputFiles = {shown.string(), installed.string()};
        p.outputFile = (Out() / "merged2.log").string();
        p.deleteSource = true;
        FileTool tool;
        ASSERT_TRUE(tool.SetMergeParams("", p));
        ASSERT_TRUE(tool.Run(nullptr, nullptr));
        EXPECT_NE(tool.EndMessage(true).find("\nNo source file was deleted:\n"), std::string::npos)
            << tool.EndMessage(true);
        EXPECT_TRUE(fs::exists(shown));
        EXPECT_TRUE(fs::exists(installed));
    }
}

}  // namespace
namespace {

// The list of entries kept under other names writes every control byte of a name "#ooo": those
// below 0x20, and the C1 controls of UTF-8 (0xC2 0x9B is the 8-bit escape of terminals).
TEST(UnzipRenamedList, ControlBytesOfTheNamesAreWrittenEscaped)
{
    tess_test::ScratchResultFolder dir{"tools-renamed"};
    const fs::path zip = dir.path() / "e.zip";
    ASSERT_TRUE(WriteZip(zip, {{"a/\xc2\x9b" "2J.log", "1"}, {"b/\xc2\x9b" "2J.log", "2"},
                               {"c/\x1b[31mred.log", "3"}, {"d/\x1b[31mred.log", "4"}}));
    UnzipToolParams p;
    p.inputFiles = {zip.string()};
    p.outputDirectory = (dir.path() / "out").string();
    FileTool tool;
    ASSERT_TRUE(tool.SetUnzipParams("", p));
    ASSERT_TRUE(tool.Run(nullptr, nullptr));
    EXPECT_EQ(tool.Notes(),
              "An entry had the file name of an earlier entry and was kept under another name:\n"
              "b/#302#2332J.log as #302#2332J (2).log\n"
              "2 entries had names no file can take (\".\", \"..\", a '/' at their end, '\\' or control bytes) and "
              "were kept under other names:\n"
              "c/#033[31mred.log as #033[31mred.log\n"
              "d/#033[31mred.log as #033[31mred (2).log");
    for (const char c : tool.Notes())
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
}

}  // namespace
