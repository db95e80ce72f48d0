/*
 * Checks the path of a console command from raw bytes to its execution. Chunks of a stream are fed
 * to a CommandFramer, which keeps an unfinished message between calls and gives out those ended by
 * a NUL; messages over its bound are left out and their places noted. Random lines then go
 * straight to the Dispatch of a CollectorCore, to check its return codes and what it leaves on
 * disk.
 */
#include <gtest/gtest.h>

#include <random>

#include "collector/CollectorCore.h"
#include "collector/CollectorMessage.h"
#include "collector/CollectorTestUtil.h"

TEST(CommandFramer, SplitsJoinsAndBounds)
{
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> expected;
    };
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs; a plain literal would be cut at the first one. In the
    // last case the x's and the y form one message of 21 bytes across two chunks, so the y must
    // not come out as a command.
    const Case cases[] = {
        {{"STATUS\0RUN\0"s}, {"STATUS", "RUN"}},
        {{"STA", "TUS\0"s}, {"STATUS"}},
        {{"STATUS"}, {}},
        {{"\0\0"s}, {"", ""}},
        {{"A\0B"s, "C\0"s}, {"A", "BC"}},
        {{std::string(20, 'x'), "y\0OK\0"s}, {"OK"}},   // over the bound (16): dropped whole
    };
    for (const auto& c : cases) {
        CommandFramer framer(16);
        std::vector<std::string> out;
        for (const auto& chunk : c.chunks)
            framer.Feed(chunk, out);
        EXPECT_EQ(out, c.expected);
    }
}

// A message dropped for its length is placed among those that were kept, so that it can be
// answered in its turn.
TEST(CommandFramer, DroppedMessagesKeepTheirPlace)
{
    using namespace std::string_literals;
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> expected;
        // For each dropped message, how many kept ones precede it in out, which gathers over all
        // chunks. After "A" two long messages in a row both give 1.
        std::vector<std::size_t> oversizedAt;
    };
    const std::string tooLong(20, 'x');
    const Case cases[] = {
        {{tooLong + "\0"s}, {}, {0}},
        {{"A\0"s + tooLong + "\0B\0"s}, {"A", "B"}, {1}},
        {{"A\0"s + tooLong, tooLong, "\0"s, tooLong + "\0"s}, {"A"}, {1, 1}},
        {{tooLong}, {}, {}},   // not ended yet: not counted
        {{"ABC\0"s, std::string(16, 'y') + "\0"s}, {"ABC", std::string(16, 'y')}, {}},   // at the bound: kept
    };
    for (const auto& c : cases) {
        CommandFramer framer(16);
        std::vector<std::string> out;
        std::vector<std::size_t> oversizedAt;
        for (const auto& chunk : c.chunks)
            framer.Feed(chunk, out, &oversizedAt);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(oversizedAt, c.oversizedAt);
    }
}

TEST(CommandFramer, AnyCuttingGivesTheSameCommands)
{
    // A fixed seed, so that a failing round comes back on the next run.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> commands;
        std::string stream;
        const int n = 1 + static_cast<int>(rng() % 20);
        for (int i = 0; i < n; ++i) {
            std::string c;
            const int len = static_cast<int>(rng() % 40);
            for (int k = 0; k < len; ++k)
                c += static_cast<char>(1 + rng() % 255);
            commands.push_back(c);
            stream += c;
            stream += '\0';
        }
        CommandFramer framer;
        std::vector<std::string> out;
        std::size_t pos = 0;
        while (pos < stream.size()) {
            // Pieces of 1 to 17 bytes cut a command of 39 bytes and its NUL into at least three.
            // substr shortens the last piece when it passes the end.
            const std::size_t len = 1 + rng() % 17;
            framer.Feed(std::string_view(stream).substr(pos, len), out);
            pos += len;
        }
        ASSERT_EQ(out, commands);
        EXPECT_EQ(framer.Pending(), 0u);
    }
}

TEST(Dispatch, RandomLinesNeverBreakTheCore)
{
    collector_test::WorkDir dir;
    dir.StandardSettings(4242);
    CollectorCore core(dir.path(), [](const std::string&) { return 0; }, std::chrono::hours(1));
    ASSERT_TRUE(core.LoadCoreConfig());
    dir.Config(collector_test::ConfigText("127.0.0.1", {{"fw1", "10.1.1.5", "514"}}, {{"web", "fw1", true}}));
    core.LoadConfiguration();
    std::mt19937 rng(11);
    const char* words[] = {"RUN", "STOP", "LISTEQUIP", "PING", "PINGALL", "LISTCOLLECT", "STATUS", "COLLECT",
                           "FILES", "LOGCRC", "CONFCRC", "status", "collect"};
    for (int i = 0; i < 3000; ++i) {
        // About one line in four starts without a command word. The 13 must match the size of
        // words.
        std::string line = rng() % 4 == 0 ? "" : words[rng() % 13];
        const int len = static_cast<int>(rng() % 30);
        for (int k = 0; k < len; ++k) {
            // Dots and slashes can form paths such as "../a" in an argument, which the directory
            // check at the end is there to catch. The -1 below leaves out the literal's own NUL.
            const char pool[] = " 01.a/\\,\x01\xff";
            line += pool[rng() % (sizeof pool - 1)];
        }
        const int code = core.Dispatch(line);
        EXPECT_TRUE(code >= -1 && code <= 5) << line;
        core.ClearReply();
    }
    // Nothing was written outside Logs/.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path().filename() == "Cfg" || e.path().filename() == "Logs") << e.path();
}
