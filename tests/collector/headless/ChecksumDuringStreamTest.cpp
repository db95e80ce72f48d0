// The real gatherlyn checksums a big file (LOGCRC of a log, CONFCRC of its configuration)
// while a stream of numbered datagrams comes in. The file is read beside the main loop:
// the saved file grows while the checksum is read, a STATUS asked after a LOGCRC is answered
// before it, the commands after a CONFCRC are answered after it and in order, and every
// datagram is saved once.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/NumberedLines.h"

using namespace collector_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A collector whose collect "web" saves every line of 127.0.0.1 on the stream's port.
struct ChecksumCollector : ::testing::Test {
    WorkDir dir;
    int commandPort = FreePort();
    int streamPort = FreePort(SOCK_DGRAM);

    void SetUp() override
    {
        dir.StandardSettings(commandPort);
        dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(streamPort)}},
                              {{"web", "fw1", true, false, false, false}}));
    }
    fs::path Saved() const { return dir.logs() / "web_org.log"; }
    std::uintmax_t SavedSize() const
    {
        std::error_code ec;
        const auto size = fs::file_size(Saved(), ec);
        return ec ? 0 : size;
    }
};

// A big file: 1 GiB of zeros (sparse, so that making it costs nothing) and a last line.
constexpr std::uint64_t kZeros = 1ull << 30;
const std::string kTail = "last line\r\n";

}  // namespace

TEST_F(ChecksumCollector, ChecksumsOfABigFileNeverStopIntakeNorTheReplies)
{
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
    ConsoleClient console(commandPort);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    ASSERT_EQ(console.NextInfo(), "Info,STATUS:110000");
    ASSERT_EQ(console.NextInfo(), "Info,STATUS:111000");
    SparseFile(dir.logs() / "old_org.log", kZeros, kTail);
    const std::string bigCrc = ZerosThenCrcHex(kZeros, kTail);

    struct Case {
        const char* what;
        std::function<void()> bigFile;   // puts the big file in place
        std::string command;             // the checksum
        std::string marker;              // the command sent right after it
        std::vector<std::string> replies;   // in the order they must come
        std::size_t checksumReply;          // which of them answers the checksum
    };
    const Case cases[] = {
        // A LOGCRC's reply names its file: what is asked after it is answered first.
        {"LOGCRC", [] {}, "LOGCRC old_org.log", "STATUS",
         {"Info,STATUS:111000", "Info,CRC:.\\Logs\\old_org.log:" + bigCrc}, 1},
        // A CONFCRC's reply is a STATUS text: what is asked after it is answered after it.
        {"CONFCRC", [&] { SparseFile(dir.cfg() / "TessaronConfiguration.gcf", kZeros, kTail); },
         "CONFCRC " + bigCrc, "LISTCOLLECT", {"Info,STATUS:111001", "Info,LISTCOLLECT:127.0.0.1(fw1)[web/0/0/1/0;]:"},
         0},
    };
    NumberedStream stream(streamPort, "c", 20000);
    for (const Case& c : cases) {
        c.bigFile();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        console.Command(c.command);
        console.Command(c.marker);
        const std::uintmax_t sizeAsked = SavedSize();
        std::vector<std::string> seen;
        bool grewBeforeChecksum = false;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (seen.size() < c.replies.size() && Clock::now() < deadline) {
            bool ok = false;
            std::string m = console.Next(10, &ok);
            if (ok && m.rfind("Collect,", 0) != 0)
                seen.push_back(m);
            // Lines are saved while the checksum is read (the main loop goes on).
            if (seen.size() <= c.checksumReply && SavedSize() > sizeAsked)
                grewBeforeChecksum = true;
        }
        EXPECT_EQ(seen, c.replies) << c.what;
        EXPECT_TRUE(grewBeforeChecksum) << c.what << ": nothing was saved while the checksum was read";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long sent = stream.Stop();
    // FILES writes out what the collector holds; then every number is in the saved file once.
    std::vector<long> numbers;
    for (int i = 0; i < 200; ++i) {
        console.Command("FILES");
        console.NextInfo();
        numbers = SavedNumbers(Saved(), "c");
        if (static_cast<long>(numbers.size()) >= sent)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(sent, 5000);
    ExpectEveryNumberOnce(numbers, sent, "stream during a LOGCRC and a CONFCRC of 1 GiB");
    const std::string log = collector.Log();
    EXPECT_EQ(log.find("Syslog datagrams dropped"), std::string::npos) << log.substr(0, 3000);
}
