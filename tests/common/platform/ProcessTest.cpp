/*
 * Starts real programs and checks how their end is reported. SpawnProcess gives a process id, or
 * -1 with an error code, and WaitProcess gives the result, or nothing if time runs out. The result
 * tells a normal exit and its code from an end by signal.
 */
#include "common/platform/Process.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

TEST(Process, ExitCodesComeBack)
{
    struct Case {
        std::vector<std::string> argv;
        int code;
    };
    const Case cases[] = {
        {{"true"}, 0},
        {{"false"}, 1},
        // Arguments travel as they are: no shell splits or interprets them.
        {{"test", "a b;c $(x)", "=", "a b;c $(x)"}, 0},
        {{"test", "a b", "=", "a"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv[0]);
        std::error_code ec;
        pid_t pid = SpawnProcess(c.argv, {}, ec);
        ASSERT_GT(pid, 0) << ec.message();
        auto exit = WaitProcess(pid, 10s);
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->code, c.code);
    }
}

TEST(Process, WorkingDirectoryAndMissingProgram)
{
    TestDir dir;
    TestDir::write(dir / "marker", "");
    SpawnOptions options;
    options.workingDirectory = dir.path();
    std::error_code ec;
    // The name is relative, so the exit code is 0 only if the child really runs in the test
    // folder.
    pid_t pid = SpawnProcess({"test", "-f", "marker"}, options, ec);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitProcess(pid, 10s)->code, 0);

    EXPECT_EQ(SpawnProcess({"no-such-program-here"}, {}, ec), -1);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_EQ(SpawnProcess({}, {}, ec), -1);
    // Without the search, the bare name "true" is not looked for in the PATH folders.
    SpawnOptions noSearch;
    noSearch.searchPath = false;
    EXPECT_EQ(SpawnProcess({"true"}, noSearch, ec), -1);
}

TEST(Process, WaitTimesOutAndKillEnds)
{
    std::error_code ec;
    pid_t pid = SpawnProcess({"sleep", "30"}, {}, ec);
    ASSERT_GT(pid, 0);
    // A timed-out wait leaves the child running and still waitable, so the same pid can be killed
    // and waited for again.
    EXPECT_FALSE(WaitProcess(pid, 50ms));
    EXPECT_TRUE(KillProcess(pid));
    auto exit = WaitProcess(pid, 10s);
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->exited);
    EXPECT_EQ(exit->signal, SIGTERM);
    EXPECT_FALSE(WaitProcess(pid, 0ms)) << "reaped once";
}

} // namespace
