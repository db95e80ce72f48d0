// Every datagram the real gatherlyn loses is counted in its log: numbered datagrams are sent
// while the collector is held (SIGSTOP), so that its socket's buffer overflows and the system
// drops the rest, and the drops its log reports for the port are compared with the system's own
// count (the drops column of /proc/net/udp): at the stop, at the removal of the port by an
// upload, at the report that a held-back count is due for, with no further traffic, and at the
// interval's report of a stopped collector that no console talks to.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/ConsoleUpload.h"
#include "collector/headless/DropLog.h"
#include "collector/headless/NumberedLines.h"

using namespace collector_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The numbers of a saved file: each at most once, in order, none cut; their count.
std::size_t ExpectOrderedUnique(const std::vector<long>& numbers, const char* what)
{
    long previous = -1;
    for (long n : numbers) {
        EXPECT_GT(n, previous) << what;   // a cut, doubled or disordered line
        previous = n;
    }
    return numbers.size();
}

struct DropCount : ::testing::Test {
    static constexpr long kBurst = 150000;
    WorkDir dir;
    int commandPort = FreePort();
    int streamPort = FreePort(SOCK_DGRAM);
    int sidePort = FreePort(SOCK_DGRAM);
    std::unique_ptr<CollectorProcess> collector;
    std::unique_ptr<ConsoleClient> console;

    std::string Config(bool withSide) const
    {
        std::vector<Equip> equipment = {{"fw1", "127.0.0.1", std::to_string(streamPort)}};
        std::vector<Collect> collects = {{"web", "fw1", true, false, false, false}};
        if (withSide) {
            equipment.push_back({"fw2", "127.0.0.1", std::to_string(sidePort)});
            collects.push_back({"side", "fw2", true, false, false, false});
        }
        return ConfigText("127.0.0.1", equipment, collects);
    }
    void SetUp() override
    {
        dir.StandardSettings(commandPort);
        dir.Config(Config(true));
        collector = std::make_unique<CollectorProcess>(dir);
        ASSERT_TRUE(collector->WaitForLog("Collector is ready", 30000)) << collector->Log();
        console = std::make_unique<ConsoleClient>(commandPort);
        console->Command("RUN");
        console->Command("COLLECT 1 web");
        console->Command("COLLECT 1 side");
        console->Command("LISTCOLLECT");
        std::vector<std::string> seen;
        ASSERT_TRUE(ReplyComes(*console, "Info,LISTCOLLECT:127.0.0.1(fw1)[web/0/0/1/0;]:127.0.0.1(fw2)[side/0/0/1/0;]:",
                               seen));
    }
    // Numbered datagrams tag-first .. tag-(first+kBurst-1) sent to `port` while the collector is
    // held, which goes on afterwards; the system's drop count of the port after the burst.
    long Burst(int port, const std::string& tag, long first)
    {
        ::kill(collector->pid(), SIGSTOP);
        for (int i = 0; i < 3000 && !Stopped(collector->pid()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Sender sender(port);
        for (long n = first; n < first + kBurst; ++n)
            sender.Send(Numbered(tag, n));
        const long drops = KernelDrops(port);
        ::kill(collector->pid(), SIGCONT);
        return drops;
    }
    // Waits, without a command (which would wake the collector), until the log reports `drops`
    // by the system for `port`; false after `ms`.
    bool LogReports(int port, unsigned long long drops, int ms) const
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            if (LoggedDrops(collector->Log(), port).system >= drops)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

}  // namespace

TEST_F(DropCount, AtTheStopTheLoggedDropsAreTheSystemsCount)
{
    const long kernel = Burst(streamPort, "t", 0);
    ASSERT_GT(kernel, 0) << "the burst overflowed nothing";
    EXPECT_EQ(collector->Stop(), 0);
    const Logged logged = LoggedDrops(collector->Log(), streamPort);
    const std::size_t saved = ExpectOrderedUnique(SavedNumbers(dir.logs() / "web_org.log", "t"), "web");
    std::printf("%ld sent, %zu saved, %ld dropped by the system, logged: %llu by the system, %llu in the queue\n",
                kBurst, saved, kernel, logged.system, logged.queue);
    EXPECT_EQ(logged.system, static_cast<unsigned long long>(kernel)) << collector->Log();
    EXPECT_EQ(saved + logged.queue + logged.system, static_cast<unsigned long long>(kBurst));
}

TEST_F(DropCount, AtThePortsRemovalTheLoggedDropsAreTheSystemsCount)
{
    const long kernel = Burst(sidePort, "s", 0);
    ASSERT_GT(kernel, 0) << "the burst overflowed nothing";
    // The upload that takes the side port away, at once.
    Upload(*console, Config(false));
    std::vector<std::string> seen;
    ASSERT_TRUE(ReplyComes(*console, "Info,STATUS:111000", seen)) << collector->Log().substr(0, 3000);
    for (const auto& m : seen)
        EXPECT_EQ(m.find("Upload ko"), std::string::npos) << m;
    EXPECT_EQ(KernelDrops(sidePort), -1) << "the side port is still open";
    // The log is written beside the main loop: its line may come just after the reply.
    EXPECT_TRUE(LogReports(sidePort, static_cast<unsigned long long>(kernel), 10000)) << collector->Log().substr(0, 3000);
    const Logged logged = LoggedDrops(collector->Log(), sidePort);
    const std::size_t saved = ExpectOrderedUnique(SavedNumbers(dir.logs() / "side_org.log", "s"), "side");
    std::printf("%ld sent, %zu saved, %ld dropped by the system, logged: %llu by the system, %llu in the queue\n",
                kBurst, saved, kernel, logged.system, logged.queue);
    EXPECT_EQ(logged.system, static_cast<unsigned long long>(kernel)) << collector->Log().substr(0, 3000);
    EXPECT_EQ(saved + logged.queue + logged.system, static_cast<unsigned long long>(kBurst));
}

// The first burst is reported at once; the second one comes within the report interval (10 s),
// so its count is held back, and it is reported when the interval has passed although nothing
// else comes.
TEST_F(DropCount, ACountHeldBackByTheIntervalIsReportedWhenItHasPassed)
{
    const long first = Burst(streamPort, "t", 0);
    ASSERT_GT(first, 0) << "the burst overflowed nothing";
    ASSERT_TRUE(LogReports(streamPort, static_cast<unsigned long long>(first), 30000))
        << collector->Log().substr(0, 3000);
    const long both = Burst(streamPort, "t", kBurst);
    ASSERT_GT(both, first);
    EXPECT_TRUE(LogReports(streamPort, static_cast<unsigned long long>(both), 30000))
        << collector->Log().substr(0, 3000);
    const Logged logged = LoggedDrops(collector->Log(), streamPort);
    EXPECT_EQ(logged.system, static_cast<unsigned long long>(both));
    EXPECT_EQ(logged.lines, 2);
    // Every line has been handled by then; the saved ones and the dropped ones make the whole.
    console->Command("FILES");
    console->NextInfo(30000);
    const std::size_t saved = ExpectOrderedUnique(SavedNumbers(dir.logs() / "web_org.log", "t"), "web");
    EXPECT_EQ(saved + logged.queue + logged.system, static_cast<unsigned long long>(2 * kBurst));
}

// A stopped collector queues nothing and hears no command: the drops of a burst the system
// could not hold are logged all the same once the interval has passed.
TEST_F(DropCount, WhileStoppedAndIdleTheDropsAreLoggedWithoutACommand)
{
    console->Command("STOP");
    std::vector<std::string> seen;
    ASSERT_TRUE(ReplyComes(*console, "Info,STATUS:010000", seen));
    console.reset();   // no console: nothing wakes the collector
    const long kernel = Burst(streamPort, "t", 0);
    ASSERT_GT(kernel, 0) << "the burst overflowed nothing";
    EXPECT_TRUE(LogReports(streamPort, static_cast<unsigned long long>(kernel), 25000))
        << collector->Log().substr(0, 3000);
    const Logged logged = LoggedDrops(collector->Log(), streamPort);
    EXPECT_EQ(logged.system, static_cast<unsigned long long>(kernel));
    EXPECT_EQ(logged.queue, 0u);
    EXPECT_TRUE(SavedNumbers(dir.logs() / "web_org.log", "t").empty());
}
