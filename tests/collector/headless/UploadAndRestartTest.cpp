// The real gatherlyn under a stream of numbered datagrams while a console uploads its
// configuration (accepted, refused, never sent), while it is stopped with SIGTERM during an
// upload, and across a kill -9 or a stop and a new start with a collect running. Every saved
// line is read back and every sequence number counted: a lost, cut or doubled line shows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/ConsoleUpload.h"
#include "collector/headless/NumberedLines.h"
#include "common/net/DwlUpl.h"

using namespace collector_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct UploadingCollector : ::testing::Test {
    WorkDir dir;
    int commandPort = FreePort();
    int streamPort = FreePort(SOCK_DGRAM);   // stays in every configuration
    int sidePort = FreePort(SOCK_DGRAM);     // only in the first configuration
    int newPort = FreePort(SOCK_DGRAM);      // only in the second one

    // The first configuration: "web" saves the stream's port, "side" the side port.
    std::string First() const
    {
        return ConfigText("127.0.0.1",
                          {{"fw1", "127.0.0.1", std::to_string(streamPort)}, {"fw2", "127.0.0.1", std::to_string(sidePort)}},
                          {{"web", "fw1", true, false, false, false}, {"side", "fw2", true, false, false, false}});
    }
    // The second one: the stream's port stays, the side port goes, another one comes.
    std::string Second() const
    {
        return ConfigText("127.0.0.1",
                          {{"fw1", "127.0.0.1", std::to_string(streamPort)}, {"fw3", "127.0.0.1", std::to_string(newPort)}},
                          {{"web", "fw1", true, false, false, false}, {"other", "fw3", true, false, false, false}});
    }
    void SetUp() override
    {
        dir.StandardSettings(commandPort);
        dir.Config(First());
    }
    std::unique_ptr<CollectorProcess> Start()
    {
        std::error_code ec;
        fs::remove(dir.path() / "log.txt", ec);
        auto c = std::make_unique<CollectorProcess>(dir);
        EXPECT_TRUE(c->WaitForLog("Collector is ready")) << c->Log();
        // Every port is bound before the collector is ready: one that another program took
        // shows here, not as lines lost later.
        EXPECT_EQ(c->Log().find("cannot be opened"), std::string::npos) << c->Log();
        return c;
    }
    // RUN and COLLECT 1 web, answered.
    bool RunWeb(ConsoleClient& console, std::vector<std::string>& seen)
    {
        console.Command("RUN");
        console.Command("COLLECT 1 web");
        return ReplyComes(console, "Info,STATUS:111000", seen);
    }
    // Waits until `count` lines of `tag` are in `file` or its count stops growing for 10 s;
    // FILES writes out what the collector holds.
    std::vector<long> Settled(ConsoleClient& console, const fs::path& file, const std::string& tag, long count)
    {
        return SettledNumbers(console, file, tag, count);
    }
};

}  // namespace

TEST_F(UploadingCollector, UploadsDuringAStreamLoseNothingAndAPortThatGoesSavesItsQueue)
{
    auto collector = Start();
    ConsoleClient console(commandPort);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    console.Command("COLLECT 1 side");
    std::vector<std::string> seen;
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen));
    console.Command("LISTCOLLECT");
    ASSERT_TRUE(ReplyComes(console, "Info,LISTCOLLECT:127.0.0.1(fw1)[web/0/0/1/0;]:127.0.0.1(fw2)[side/0/0/1/0;]:", seen));

    NumberedStream stream(streamPort, "u", 20000);
    // What the side port holds when its configuration goes is saved before it closes.
    // A burst of 3000 lines, however late the sending thread comes to send them.
    const long sideLines = 3000;
    long sideSent = 0;
    {
        NumberedStream side(sidePort, "s", 1000000, sideLines);
        while (side.Sent() < sideLines)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sideSent = side.Stop();
    }
    // Uploads every 500 ms, the two configurations in turn, each answered with the status that
    // has the fifth digit, RUN's after the restart, and the plain one: the running digit stays 1
    // all along, as the collecting goes on.
    const int uploads = 8;
    for (int i = 0; i < uploads; ++i) {
        const auto start = Clock::now();
        seen.clear();
        Upload(console, i % 2 == 0 ? Second() : First());
        ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen)) << i;
        const std::vector<std::string> expected = {"Info,STATUS:111010", "Info,STATUS:111010", "Info,STATUS:111000"};
        EXPECT_EQ(seen, expected) << i;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(500));
    }
    const long sent = stream.Stop();
    ASSERT_GT(sent, 50000);
    ExpectEveryNumberOnce(Settled(console, dir.logs() / "web_org.log", "u", sent), sent, "stream during 8 uploads");
    ExpectEveryNumberOnce(SavedNumbers(dir.logs() / "side_org.log", "s"), sideSent, "side port that went away");
    const std::string log = collector->Log();
    const auto dropped = log.find("Syslog datagrams dropped");
    EXPECT_EQ(dropped, std::string::npos) << log.substr(dropped == std::string::npos ? 0 : dropped, 300);
    EXPECT_EQ(log.find("Upload ko"), std::string::npos);
}

TEST_F(UploadingCollector, RefusedAndTimedOutUploadsLoseNothingAndCommandsGoOn)
{
    auto collector = Start();
    ConsoleClient console(commandPort);
    std::vector<std::string> seen;
    ASSERT_TRUE(RunWeb(console, seen));
    NumberedStream stream(streamPort, "r", 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Another collector's file: refused, the collector goes on as it was.
    seen.clear();
    Upload(console, ConfigText("10.0.0.99", {}, {}));
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen));
    EXPECT_EQ(seen, (std::vector<std::string>{"Info,Upload ko - c1_godconf.gcf: the configuration is not for this collector (127.0.0.1)",
                                              "Info,STATUS:111000"}));
    // An upload whose console never connects: commands are answered meanwhile, never held for
    // the 30 s of the wait (the bound is far above what a machine busy with other work takes), a
    // second upload is refused, and the wait ends after 30 s.
    const auto asked = Clock::now();
    Upload(console, "");
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto before = Clock::now();
        console.Command("STATUS");
        EXPECT_EQ(console.NextInfo(30000), "Info,STATUS:111000");
        EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
    }
    seen.clear();
    Upload(console, "", "c1_godconf.gcf");
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen));
    EXPECT_EQ(seen.front(), "Info,Upload ko - c1_godconf.gcf: another upload is in progress");
    seen.clear();
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen, 40000));
    EXPECT_EQ(seen.front().rfind("Info,Upload ko - c1_godconf.gcf: accept failed with error 110", 0), 0u) << seen.front();
    EXPECT_GT(Clock::now() - asked, std::chrono::seconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long sent = stream.Stop();
    ExpectEveryNumberOnce(Settled(console, dir.logs() / "web_org.log", "r", sent), sent,
                          "stream during a refused and a timed-out upload");
    EXPECT_EQ(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"), First());
}

TEST_F(UploadingCollector, SigtermEndsItAtOnceWhileAnUploadWaitsForItsClient)
{
    auto collector = Start();
    ConsoleClient console(commandPort);
    std::vector<std::string> seen;
    ASSERT_TRUE(RunWeb(console, seen));
    NumberedStream stream(streamPort, "t", 20000);
    Upload(console, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto stop = Clock::now();
    EXPECT_EQ(collector->Stop(30000), 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - stop).count();
    std::printf("SIGTERM while an upload waits for its client: ended after %.3f s\n", seconds);
    // Well under a second on an idle machine, never the 30 s the upload would wait; the margin is
    // for a machine busy with other work.
    EXPECT_LT(seconds, 15.0);
    for (const auto& e : fs::directory_iterator(dir.cfg()))
        EXPECT_EQ(e.path().filename().string().find(".upload"), std::string::npos);
}

// A collect that ran when the collector ended runs again after the next start, without any
// command: after a kill -9 and after a stop.
TEST_F(UploadingCollector, ACollectRunsAgainAfterAKillOrAStopAndTheNextStart)
{
    struct Ending {
        const char* name;
        bool kill;
    };
    for (const Ending ending : {Ending{"kill -9", true}, Ending{"SIGTERM", false}}) {
        SCOPED_TRACE(ending.name);
        const std::string tag = ending.kill ? "k" : "t";
        std::error_code ec;
        fs::remove(dir.logs() / "web_org.log", ec);
        auto collector = Start();
        {
            ConsoleClient console(commandPort);
            std::vector<std::string> seen;
            console.Command("RUN");
            console.Command("COLLECT 1 web");
            console.Command("STATUS");
            ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen));
        }
        const long rate = 10000;
        NumberedStream stream(streamPort, tag, rate);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        if (ending.kill)
            collector->Kill();
        else
            EXPECT_EQ(collector->Stop(), 0);
        const auto started = Clock::now();
        collector = std::make_unique<CollectorProcess>(dir);
        // The first line saved after the start tells when collecting goes on.
        const long before = static_cast<long>(SavedNumbers(dir.logs() / "web_org.log", tag).size());
        double resumed = -1;
        while (Clock::now() - started < std::chrono::seconds(60)) {
            if (static_cast<long>(SavedNumbers(dir.logs() / "web_org.log", tag).size()) > before) {
                resumed = std::chrono::duration<double>(Clock::now() - started).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(resumed, 0) << collector->Log();
        ConsoleClient console(commandPort);
        console.Command("STATUS");
        EXPECT_EQ(console.NextInfo(), "Info,STATUS:111000");
        console.Command("LISTCOLLECT");
        EXPECT_EQ(console.NextInfo(), "Info,LISTCOLLECT:127.0.0.1(fw1)[web/0/0/1/0;]:127.0.0.1(fw2)[]:");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long sent = stream.Stop();
        const std::vector<long> numbers = Settled(console, dir.logs() / "web_org.log", tag, sent);
        // Whole numbered lines, in order, with one gap: the time the collector was away.
        long gaps = 0, missing = 0, bad = 0;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (numbers[i] < 0) {
                ++bad;
                continue;
            }
            const long expected = i == 0 ? 0 : numbers[i - 1] + 1;
            if (numbers[i] < expected)
                ++bad;
            else if (numbers[i] > expected) {
                ++gaps;
                missing += numbers[i] - expected;
            }
        }
        std::printf("%s: %ld sent at %ld/s, %zu saved, one gap of %ld datagrams (%.3f s); first line saved %.3f s "
                    "after the start\n",
                    ending.name, sent, rate, numbers.size(), missing, static_cast<double>(missing) / rate, resumed);
        EXPECT_EQ(bad, 0);
        EXPECT_LE(gaps, 1);
        EXPECT_EQ(numbers.empty() ? -1 : numbers.back(), sent - 1);
        // The time the collector was away: a second or so, far more only on a machine busy with
        // other work (a collect that waits for a console never resumes above).
        EXPECT_LT(static_cast<double>(missing) / rate, 30.0);
        EXPECT_EQ(collector->Stop(), 0);
    }
}

// PING and PINGALL answer for the hosts of the configuration in place: an upload that keeps one
// host of three forgets the two others. Every host is on the loopback: nothing is pinged off the machine.
TEST_F(UploadingCollector, PingAnswersOnlyForTheHostsOfTheConfigurationInPlace)
{
    const std::string port = std::to_string(streamPort);
    dir.Config(ConfigText("127.0.0.1",
                          {{"fw1", "127.0.0.1", port}, {"fw2", "127.0.0.2", port}, {"fw3", "127.0.0.3", port}}, {}));
    auto collector = Start();
    ConsoleClient console(commandPort);
    console.Command("PINGALL");
    const std::regex three("Info,PING 127\\.0\\.0\\.1:(ok|ko|untested),127\\.0\\.0\\.2:(ok|ko|untested),"
                           "127\\.0\\.0\\.3:(ok|ko|untested),");
    const std::string before = console.NextInfo(30000);
    EXPECT_TRUE(std::regex_match(before, three)) << before;
    Upload(console, ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", port}}, {}));
    std::vector<std::string> seen;
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:010000", seen)) << collector->Log().substr(0, 3000);
    struct Case {
        std::string command;
        std::string reply;   // a regular expression
    };
    const Case cases[] = {
        {"PINGALL", "Info,PING 127\\.0\\.0\\.1:(ok|ko|untested),"},
        {"PING 127.0.0.3", "Info,PING 127\\.0\\.0\\.3 - not an equipment address of this collector"},
        {"PING 127.0.0.2", "Info,PING 127\\.0\\.0\\.2 - not an equipment address of this collector"},
        {"PING 127.0.0.1", "Info,PING 127\\.0\\.0\\.1(:ok|:ko| - not tested yet)"},
    };
    for (const Case& c : cases) {
        console.Command(c.command);
        const std::string reply = console.NextInfo(30000);
        EXPECT_TRUE(std::regex_match(reply, std::regex(c.reply))) << c.command << ": " << reply;
    }
}
