// What peers can make the real gatherlyn spend: a stranger that connects in a loop, a console
// that sends long unknown commands, and downloads whose clients never read. The log stays a
// few short lines (without --verbose), every download past the cap is refused with a reply
// that says so, and the threads and memory of the downloads are given back when they end.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <poll.h>
#include <regex>
#include <thread>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"

using namespace collector_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct BoundedCollector : ::testing::Test {
    WorkDir dir;
    int commandPort = FreePort();
    int syslogPort = FreePort(SOCK_DGRAM);

    void SetUp() override
    {
        dir.StandardSettings(commandPort, "str( \"Consoles\", 0 ) = \"127.0.0.1\"");
        dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(syslogPort)}},
                              {{"web", "fw1", true, false, true, false}}));
    }
};

// AddressSanitizer holds freed blocks in its quarantine before they are used again: what the
// process gives back cannot be read from its memory then.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryIsGivenBack = false;
#else
constexpr bool kFreedMemoryIsGivenBack = true;
#endif

// A connection from `from` to 127.0.0.1:port; -1 when it failed.
int Connect(int port, const char* from, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

TEST_F(BoundedCollector, StrangersAndLongCommandsLeaveAFewShortLogLines)
{
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
    const std::size_t before = collector.Log().size();
    // A stranger connects 600 times, each time until the collector closes the connection: a
    // connection the client closes before the collector took it from the system's queue is
    // one the collector never sees.
    const auto start = Clock::now();
    int refused = 0;
    for (int i = 0; i < 600; ++i) {
        const int fd = Connect(commandPort, "127.0.0.2");
        if (fd < 0)
            continue;
        pollfd p{fd, POLLIN, 0};
        char byte;
        if (::poll(&p, 1, 10000) == 1 && ::recv(fd, &byte, 1, 0) <= 0)
            ++refused;
        ::close(fd);
    }
    ASSERT_GT(refused, 500);
    // The allowed console sends long unknown commands; each is answered whole.
    ConsoleClient console(commandPort);
    const std::string longWord(100000, 'w');
    for (int i = 0; i < 40; ++i) {
        console.Command("BOGUS" + std::to_string(i) + " " + longWord);
        EXPECT_EQ(console.NextInfo(), "Info,error: unknown command BOGUS" + std::to_string(i) + " " + longWord) << i;
    }
    // A command longer than a message may be is answered in its turn, never run.
    console.Command("STATUS");
    console.Command("STATUS " + std::string(200000, 's'));
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:010000");
    EXPECT_EQ(console.NextInfo(), "Info,error: command too long (more than 131072 bytes)");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:010000");
    ASSERT_TRUE(collector.WaitForLog("Server: [STATUS]"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(collector.Stop(), 0);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    const std::string log = collector.Log().substr(before);
    // Far below what the commands and replies weigh (8 MB), and no line is long.
    EXPECT_LT(log.size(), 40000u) << log.substr(0, 2000);
    std::size_t refusalLines = 0, said = 0;
    unsigned long long inAll = 0;
    const std::regex summed("^Refused consoles: (\\d+) connections since the last report \\((\\d+) in all\\), the last "
                            "from 127\\.0\\.0\\.2$");
    std::size_t longLines = 0;
    for (const std::string& line : LinesOf(log)) {
        longLines += line.size() >= 300;
        std::smatch m;
        if (line == "Refused console 127.0.0.2") {
            ++refusalLines;
            ++said;
        } else if (std::regex_match(line, m, summed)) {
            ++refusalLines;
            said += std::stoull(m[1]);
            inAll = std::stoull(m[2]);
        }
    }
    EXPECT_EQ(longLines, 0u);
    // The first refusal at once, the rest summed (one line per 10 s and one at the stop).
    EXPECT_GE(refusalLines, 2u);
    EXPECT_LE(refusalLines, 2u + static_cast<std::size_t>(seconds) / 10) << log.substr(0, 3000);
    EXPECT_EQ(said, static_cast<std::size_t>(refused));
    EXPECT_EQ(inAll, static_cast<unsigned long long>(refused));
    // Each command and reply is quoted by its first bytes and its length.
    EXPECT_NE(log.find("Server: [a command of more than 131072 bytes]\n"), std::string::npos);
    const std::string command = "BOGUS0 " + longWord;
    const std::string reply = "Info,error: unknown command BOGUS39 " + longWord;
    EXPECT_NE(log.find("Server: [" + command.substr(0, 80) + "...] (" + std::to_string(command.size()) + " bytes)\n"),
              std::string::npos)
        << log.substr(0, 3000);
    EXPECT_NE(log.find("Output: [" + reply.substr(0, 80) + "...] (" + std::to_string(reply.size()) + " bytes)\n"),
              std::string::npos)
        << log.substr(0, 3000);
}

TEST_F(BoundedCollector, DownloadsPastTheCapAreRefusedAndEndedOnesGiveTheirMemoryBack)
{
    // One allocator arena: on a busy machine threads that meet in the allocator make arenas of
    // their own, each keeping a small heap, and the rounds would differ by those heaps rather
    // than by what the downloads keep.
    CollectorProcess::Options options;
    options.environment = {"MALLOC_ARENA_MAX=1"};
    CollectorProcess collector(dir, options);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
    SparseFile(dir.logs() / "big.log", 8ull << 20, "end\r\n");
    ConsoleClient console(commandPort);
    console.Command("STATUS");
    ASSERT_EQ(console.NextInfo(), "Info,STATUS:010000");
    const int threadsBefore = collector.Threads();
    const double memoryBefore = collector.MemoryMiB("VmRSS:");
    // Rounds of 40 downloads whose clients connect and never read, then go.
    auto round = [&](int n, double bound) {
        std::vector<int> clients;
        int launched = 0, refusedForCap = 0;
        for (int i = 0; i < 40; ++i) {
            const int port = FreePort();
            console.Command("DOWNLOAD big.log " + std::to_string(port));
            const std::string reply = console.NextInfo();
            if (reply == "Info,launched") {
                ++launched;
                const int fd = Connect(port, "127.0.0.1", 4096);
                EXPECT_GE(fd, 0) << i;
                pollfd p{fd, POLLIN, 0};
                EXPECT_EQ(::poll(&p, 1, 30000), 1) << i;   // it sends
                clients.push_back(fd);
            } else {
                EXPECT_EQ(reply, "Info,Download ko - 32 downloads are in progress; try again once one has ended") << i;
                ++refusedForCap;
            }
        }
        EXPECT_EQ(launched, 32);
        EXPECT_EQ(refusedForCap, 8);
        const int threadsDuring = collector.Threads();
        EXPECT_LE(threadsDuring, threadsBefore + 32);
        // The clients go: the downloads end, their threads are joined and their memory freed.
        for (int fd : clients) {
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            ::close(fd);
        }
        // Waited for within a deadline far above what a machine busy with other work takes.
        int threadsAfter = -1;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            threadsAfter = collector.Threads();
            if (threadsAfter <= threadsBefore || Clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The memory of the ended downloads goes back as the loop joins them: waited for too,
        // down to the bound (`bound` MiB; none: a moment).
        const auto memoryBy = Clock::now() + std::chrono::seconds(30);
        double memoryAfter = collector.MemoryMiB("VmRSS:");
        while (bound > 0 && memoryAfter >= bound && Clock::now() < memoryBy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            memoryAfter = collector.MemoryMiB("VmRSS:");
        }
        std::printf("round %d: threads %d before, %d with 32 downloads, %d after; memory %.1f MiB before, %.1f MiB "
                    "after\n",
                    n, threadsBefore, threadsDuring, threadsAfter, memoryBefore, memoryAfter);
        EXPECT_EQ(threadsAfter, threadsBefore) << n;
        return memoryAfter;
    };
    const double afterFirst = round(1, kFreedMemoryIsGivenBack ? memoryBefore + 16.0 : 0);
    const double afterSecond = round(2, kFreedMemoryIsGivenBack ? afterFirst + 2.0 : 0);
    // What stays is what the allocator keeps for threads to come (a small heap per arena): it
    // does not grow from one round to the next.
    if (kFreedMemoryIsGivenBack) {
        EXPECT_LT(afterFirst - memoryBefore, 16.0);
        EXPECT_LT(afterSecond - afterFirst, 2.0);
    }
    // And a download is taken again.
    const int port = FreePort();
    console.Command("DOWNLOAD big.log " + std::to_string(port));
    EXPECT_EQ(console.NextInfo(), "Info,launched");
}

// Far more commands than the queue holds, sent at once and not read meanwhile: those the full
// queue cannot take are not run, but each one is answered with a refusal, and the log counts
// them; the replies make the whole count.
TEST_F(BoundedCollector, EveryCommandPastAFullQueueIsAnsweredWithARefusal)
{
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
    ConsoleClient console(commandPort);
    const int sent = 20000;
    std::string burst;
    for (int i = 0; i < sent; ++i)
        burst += "STATUS " + std::to_string(i) + std::string(1, '\0');
    console.SendRaw(burst);
    const std::string refusal = "Info,error: command not run, the collector's command queue was full";
    int answered = 0, refused = 0, other = 0;
    for (int i = 0; i < sent; ++i) {
        bool ok = false;
        const std::string reply = console.Next(30000, &ok);
        if (!ok)
            break;
        if (reply == "Info,STATUS:010000")
            ++answered;
        else if (reply == refusal)
            ++refused;
        else
            ++other;
    }
    std::printf("%d commands: %d answered, %d refused, %d other replies\n", sent, answered, refused, other);
    EXPECT_EQ(answered + refused, sent);
    EXPECT_EQ(other, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GE(answered, 1001);
    // The commands after them are run again.
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(30000), "Info,STATUS:010000");
    // The log counts every refused command.
    ASSERT_TRUE(collector.WaitForLog("Server: [STATUS]", 30000));
    const std::string log = collector.Log();
    const std::regex said("Commands dropped, the command queue was full: (\\d+) \\((\\d+) in all\\)");
    long long sum = 0, total = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), said); it != std::sregex_iterator(); ++it) {
        sum += std::stoll((*it)[1]);
        total = std::stoll((*it)[2]);
    }
    EXPECT_EQ(sum, refused);
    EXPECT_EQ(total, refused);
}
