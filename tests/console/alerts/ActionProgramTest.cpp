// Command, net send and popup actions: argument vectors and standard input
// proved by a recording program first in PATH, failures reported, and the
// process-wide popup queue.

#include "AlertTestSupport.h"

#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/alerts/ActionTaker.h"
#include "console/alerts/AlertDefinition.h"
#include "console/alerts/PopupQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

using namespace alerts_test;

namespace {

// Runs command, net send and popup actions for real and compares what a started program received
// with what the action node asked for. SetUp puts a shell script first in PATH under two program
// names, and each run of it leaves its arguments and standard input as files in the temporary
// folder, which Recorded reads back. Tests fill the shared node, hand it to an ActionTaker, then
// look at those files and at the prompts collected in prompt. The popup tests start no program and
// work on the process-wide queue, which their own fixture empties around each test.
struct ProgramFixture : ::testing::Test {
    std::filesystem::path folder = TempFolder("program");
    std::filesystem::path bin = folder / "bin";
    // getenv gives a null pointer when PATH is unset, and a std::string must not be built from
    // one, hence the empty fallback.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ScriptedPrompt prompt;
    // Declared after prompt because it is built from a reference to it; members are destroyed in
    // reverse order, so the guard also goes first.
    PromptGuard guard{prompt};
    GodTree node{"superusers"};

    void SetUp() override
    {
        std::filesystem::create_directories(bin);
        // Records its arguments, one a line, and its standard input.
        const std::string script = "#!/bin/sh\nout=\"" + folder.string() +
                                   "/$(basename \"$0\")\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.args\"\n"
                                   "cat > \"$out.stdin\"\nexit 0\n";
        // One script serves both names: it derives its record files from the name it was started
        // by, so tess-record.args and smbclient.args stay apart.
        for (const char* name : {"tess-record", "smbclient"}) {
            // The temporary stream closes at the end of the statement, so the script is fully
            // written before it is made executable and started.
            std::ofstream(bin / name) << script;
            ::chmod((bin / name).c_str(), 0755);
        }
        ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    }
    // PATH belongs to the whole process, so it is put back here for the tests that follow, even
    // when an assertion ended the test early.
    ~ProgramFixture() override
    {
        ::setenv("PATH", oldPath.c_str(), 1);
        std::filesystem::remove_all(folder);
    }
    std::string Recorded(const std::string& name) { return ReadAll(folder / name); }
};

TEST_F(ProgramFixture, CommandArgumentsAreAVectorNeverAShell)
{
    node["type"].set_int(AT_COMMAND);
    node["path"].set_str("tess-record");
    // Splits into seven arguments: a, b c, the semicolon, $(touch, the path with its closing
    // parenthesis, 'q' with its single quotes kept, and an empty one.
    node["params"].set_str("a \"b c\" ; $(touch " + (folder / "pwned").string() + ") 'q' \"\"");
    // Waiting makes the record files complete before they are read below.
    node["wait"].set_int(1);
    ActionTaker taker(false, {});
    ASSERT_TRUE(taker.RunCommand(node));
    EXPECT_EQ(Recorded("tess-record.args"), "a\nb c\n;\n$(touch\n" + (folder / "pwned").string() + ")\n'q'\n\n");
    // A shell would have carried out the touch and created this file.
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
    EXPECT_TRUE(prompt.asked.empty());
}

// A command that is waited for did its work only when it ended with status 0: another status,
// or a signal, fails the action in words (a job's Run Action step then fails with them). One not
// waited for is taken once started.
TEST_F(ProgramFixture, ACommandWaitedForFailsWhenItEndsWithAnotherStatus)
{
    const auto script = bin / "tess-fails";
    // The script ends with its first argument as status, so the params column of the table chooses
    // how the command ends.
    std::ofstream(script) << "#!/bin/sh\nexit \"$1\"\n";
    ::chmod(script.c_str(), 0755);
    // said is the exact failure text, empty when nothing may be prompted. Status 3 appears twice:
    // waited for it fails, not waited for it counts as taken.
    struct Case {
        const char* params;
        int wait;
        bool taken;
        std::string said;
    } const cases[] = {
        {"0", 1, true, ""},
        {"3", 1, false, "The command " + script.string() + " ended with status 3"},
        {"3", 0, true, ""},
    };
    for (const Case& c : cases) {
        // The prompt outlives the loop's rounds, so an earlier failure would otherwise be counted
        // again.
        prompt.asked.clear();
        node["type"].set_int(AT_COMMAND);
        node["path"].set_str(script.string());
        node["params"].set_str(c.params);
        node["wait"].set_int(c.wait);
        ActionTaker taker(false, {});
        EXPECT_EQ(taker.RunCommand(node), c.taken) << c.params << " " << c.wait;
        if (c.said.empty()) {
            EXPECT_TRUE(prompt.asked.empty()) << c.params;
        } else {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, c.said);
            EXPECT_EQ(taker.LastError(), c.said);
        }
    }
}

TEST_F(ProgramFixture, CommandByAbsolutePathAndAMissingProgram)
{
    node["type"].set_int(AT_COMMAND);
    node["path"].set_str((bin / "tess-record").string());
    node["params"].set_str("x");
    node["wait"].set_int(1);
    ActionTaker taker(false, {});
    ASSERT_TRUE(taker.RunCommand(node));
    EXPECT_EQ(Recorded("tess-record.args"), "x\n");
    ::setenv("PATH", bin.string().c_str(), 1);   // no xdg-open either
    node["path"].set_str("no-such-program-here");
    EXPECT_FALSE(taker.RunCommand(node));
    // Exactly one request also shows that the successful run before it prompted nothing.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Cannot start the command no-such-program-here");
}

TEST_F(ProgramFixture, NetSendGivesTheMessageOnStandardInput)
{
    node["type"].set_int(AT_NET_SEND);
    node["host"].set_str("WORKSTATION7");
    // Quotes, a command substitution and a line break must all arrive unchanged, with no newline
    // added at the end.
    node["message"].set_str("disk \"full\"; $(reboot)\nsecond line");
    ActionTaker taker(false, {});
    ASSERT_TRUE(taker.NetSend(node));
    EXPECT_EQ(Recorded("smbclient.args"), "-M\nWORKSTATION7\n-N\n");
    EXPECT_EQ(Recorded("smbclient.stdin"), "disk \"full\"; $(reboot)\nsecond line");
}

TEST_F(ProgramFixture, NetSendRefusesOptionLikeHostsAndReportsAMissingProgram)
{
    node["type"].set_int(AT_NET_SEND);
    node["message"].set_str("m");
    ActionTaker taker(false, {});
    // An option-like name, one with a blank, one with a control character and an empty one are
    // each refused.
    for (const std::string& host : std::vector<std::string>{"-L", "a b", "a\x01", ""}) {
        node["host"].set_str(host);
        EXPECT_FALSE(taker.NetSend(node)) << host;
    }
    // No record file means smbclient was not even started for the refused hosts.
    EXPECT_FALSE(std::filesystem::exists(folder / "smbclient.args"));
    ::setenv("PATH", (folder / "empty").string().c_str(), 1);
    node["host"].set_str("host1");
    EXPECT_FALSE(taker.NetSend(node));
    // Four refused hosts and one failed start make five requests, all with the same text.
    ASSERT_EQ(prompt.asked.size(), 5u);
    for (const PromptRequest& r : prompt.asked)
        EXPECT_EQ(r.text, "Error creating the net send process");
}

TEST_F(ProgramFixture, RealSmbclientWithNobodyListeningFails)
{
    ::setenv("PATH", oldPath.c_str(), 1);
    if (!std::filesystem::exists("/usr/bin/smbclient"))
        GTEST_SKIP() << "smbclient is not installed";
    node["type"].set_int(AT_NET_SEND);
    node["host"].set_str("127.0.0.1");
    node["message"].set_str("hello");
    ActionTaker taker(true, {});
    EXPECT_FALSE(taker.NetSend(node));
}

TEST(ActionParams, SplitAtBlanksWithQuotesGrouping)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(ActionTaker::SplitParams(""), V{});
    EXPECT_EQ(ActionTaker::SplitParams("  a   b "), (V{"a", "b"}));
    // A closing quote does not end the argument: text that follows directly is joined to it, so "a
    // b"c gives a bc.
    EXPECT_EQ(ActionTaker::SplitParams("\"a b\"c d"), (V{"a bc", "d"}));
    EXPECT_EQ(ActionTaker::SplitParams("x \"\" y"), (V{"x", "", "y"}));
}

// The queue and the silenced names outlive a test, so both are cleared before and after each one.
struct PopupFixture : ::testing::Test {
    PopupFixture() { PopupQueue::Instance().DropAll(); ClearDisabledPopupActions(); }
    ~PopupFixture() override { PopupQueue::Instance().DropAll(); ClearDisabledPopupActions(); }
    GodTree node{"superusers"};
};

TEST_F(PopupFixture, QueuedInOrderMergedWhenEqualAndSilencedByName)
{
    ActionTaker taker(false, {});
    node["title"].set_str("T");
    node["message"].set_str("M1");
    EXPECT_TRUE(taker.PopUp("one", node));
    EXPECT_TRUE(taker.PopUp("one", node));   // equal to a waiting one: merged
    node["message"].set_str("M2");
    EXPECT_TRUE(taker.PopUp("two", node));
    // Differs from the waiting "one" by its message and from "two" by its name, so it is queued as
    // the third entry.
    EXPECT_TRUE(taker.PopUp("one", node));
    PopupQueue::Instance().Silence("one");
    EXPECT_TRUE(taker.PopUp("one", node));   // still reported as taken
    // Silencing leaves the entries already waiting in place, and the popup sent after it adds
    // none.
    EXPECT_EQ(PopupQueue::Instance().Waiting(), 3u);
    auto next = PopupQueue::Instance().TakeNext();
    ASSERT_TRUE(next);
    // TakeNext passes over the silenced "one" at the head; the other "one", behind "two", is
    // passed over too, so the next call gives nothing.
    EXPECT_EQ(next->name, "two");
    EXPECT_FALSE(PopupQueue::Instance().TakeNext());
    ClearDisabledPopupActions();
    EXPECT_TRUE(taker.PopUp("one", node));
    ASSERT_TRUE(PopupQueue::Instance().TakeNext());
    GodTree bare{"superusers"};
    bare["title"].set_str("T");
    EXPECT_FALSE(taker.PopUp("three", bare));
}

TEST(PopupSizeTest, FollowsTheMessage)
{
    EXPECT_EQ(PopupDialogSize(50, 16).width, 220);
    EXPECT_EQ(PopupDialogSize(50, 16).height, 140);
    // 492 is 400 plus 92 and 148 is 48 plus 100; the same sums for the small message would give
    // 142 and 116, below the 220 by 140 expected there.
    EXPECT_EQ(PopupDialogSize(400, 48).width, 492);
    EXPECT_EQ(PopupDialogSize(400, 48).height, 148);
}

} // namespace
