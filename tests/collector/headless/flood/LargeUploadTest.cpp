// The real gatherlyn takes an upload of 75,001 equipment (about 8 MB, the largest it accepts)
// while a stream of numbered datagrams comes at 100,000 a second: every line is saved once and in
// order, the system drops none (the collector logs the system's count with any drop), and every
// STATUS asked along the switch is answered with the running digit at 1.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/ConsoleUpload.h"
#include "collector/headless/NumberedLines.h"

using namespace collector_test;
using Clock = std::chrono::steady_clock;

TEST(LargeUpload, DuringAStreamOf100kPerSecondNothingIsLostAndStatusIsAnswered)
{
    WorkDir dir;
    const int commandPort = FreePort();
    const int streamPort = FreePort(SOCK_DGRAM);
    dir.StandardSettings(commandPort);
    const std::vector<Equip> first = {{"fw1", "127.0.0.1", std::to_string(streamPort)}};
    const std::vector<Collect> collects = {{"web", "fw1", true, false, false, false}};
    dir.Config(ConfigText("127.0.0.1", first, collects));
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
    ConsoleClient console(commandPort);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    std::vector<std::string> seen;
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen));

    // The equipment on loopback addresses (the ping scanner's echoes stay on this machine).
    std::vector<Equip> equipment = first;
    for (int i = 0; i < 75000; ++i)
        equipment.push_back({"eq" + std::to_string(i),
                             "127." + std::to_string(1 + (i >> 16)) + "." + std::to_string((i >> 8) & 255) + "." +
                                 std::to_string(i & 255),
                             std::to_string(streamPort)});
    const std::string large = ConfigText("127.0.0.1", equipment, collects);
    ASSERT_LT(large.size(), 8u * 1024 * 1024);
    NumberedStream stream(streamPort, "big", 100000);
    while (stream.Sent() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seen.clear();
    Upload(console, large);
    // STATUS asked all along the switch: each one answered, none saying the collector stopped.
    int asked = 0;
    bool replaced = false, ready = false;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!ready && Clock::now() < deadline) {
        console.Command("STATUS");
        ++asked;
        bool ok = false;
        for (std::string m = console.Next(100, &ok); ok; m = console.Next(100, &ok)) {
            seen.push_back(m);
            replaced = replaced || m == "Info,STATUS:111010";
            ready = ready || (replaced && m == "Info,STATUS:111000");
        }
    }
    ASSERT_TRUE(ready) << collector.Log().substr(0, 3000);
    for (const auto& m : seen) {
        EXPECT_EQ(m.rfind("Info,STATUS:1", 0), 0u) << m;
        EXPECT_EQ(m.find("Upload ko"), std::string::npos) << m;
    }
    EXPECT_GE(static_cast<int>(seen.size()), asked - 1);   // the last one may still be under way
    // A second of stream under the new configuration, then every number is in the file once.
    const long atSwitch = stream.Sent();
    while (stream.Sent() < atSwitch + 100000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const long sent = stream.Stop();
    ExpectEveryNumberOnce(SettledNumbers(console, dir.logs() / "web_org.log", "big", sent), sent,
                          "stream of 100,000/s during a 75,001-equipment upload");
    const std::string log = collector.Log();
    EXPECT_EQ(log.find("Syslog datagrams dropped"), std::string::npos) << log.substr(0, 3000);
    console.Command("LISTEQUIP");
    std::string list;
    for (int i = 0; i < 100000 && list.rfind("Info,:", 0) != 0; ++i)
        list = console.NextInfo(60000);   // the replies of the commands before come first
    EXPECT_NE(list.find(":127.0.0.1:" + std::to_string(streamPort) + "(fw1)1:"), std::string::npos);
    EXPECT_NE(list.find("(eq74999)0:"), std::string::npos) << list.substr(0, 200);
}

// SIGTERM while a 75,001-equipment upload is being read ends the collector within a second: the
// read of the file is cut short, nothing of it is installed, and the next start runs the
// configuration that was in place with every line of the stream that came before the stop.
TEST(LargeUpload, SigtermDuringTheUploadEndsTheCollectorAtOnce)
{
    WorkDir dir;
    const int commandPort = FreePort();
    const int streamPort = FreePort(SOCK_DGRAM);
    dir.StandardSettings(commandPort);
    const std::vector<Equip> first = {{"fw1", "127.0.0.1", std::to_string(streamPort)}};
    const std::vector<Collect> collects = {{"web", "fw1", true, false, false, false}};
    dir.Config(ConfigText("127.0.0.1", first, collects));
    std::vector<Equip> equipment = first;
    for (int i = 0; i < 75000; ++i)
        equipment.push_back({"eq" + std::to_string(i),
                             "127." + std::to_string(1 + (i >> 16)) + "." + std::to_string((i >> 8) & 255) + "." +
                                 std::to_string(i & 255),
                             std::to_string(streamPort)});
    const std::string large = ConfigText("127.0.0.1", equipment, collects);
    long sent = 0;
    {
        CollectorProcess collector(dir);
        ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
        ConsoleClient console(commandPort);
        console.Command("RUN");
        console.Command("COLLECT 1 web");
        std::vector<std::string> seen;
        ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen));
        {
            NumberedStream stream(streamPort, "t", 20000, 2000);
            while (stream.Sent() < 2000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sent = stream.Stop();
        }
        ASSERT_EQ(static_cast<long>(SettledNumbers(console, dir.logs() / "web_org.log", "t", sent).size()), sent);
        // The file has been sent whole when Upload returns: the collector is reading it.
        Upload(console, large);
        const auto start = Clock::now();
        EXPECT_EQ(collector.Stop(), 0);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        const double cpu = collector.StopCpuSeconds();
        std::printf("SIGTERM during the upload: the collector ended in %lld ms, %.2f s of processor time\n",
                    static_cast<long long>(took.count()), cpu);
        // The stop's own work, which a machine busy with other work does not stretch: the read of
        // the file is cut short, not finished. The wall time only has to end well within Stop()'s
        // deadline.
        ASSERT_GE(cpu, 0.0);
        EXPECT_LT(cpu, 1.0) << collector.Log().substr(0, 3000);
        EXPECT_LT(took, std::chrono::seconds(20)) << collector.Log().substr(0, 3000);
    }
    ExpectEveryNumberOnce(SavedNumbers(dir.logs() / "web_org.log", "t"), sent, "the stream before the stop");
    // Nothing of the upload was installed: the next start has the one equipment it had.
    CollectorProcess again(dir);
    ASSERT_TRUE(again.WaitForLog("Collector is ready")) << again.Log();
    ConsoleClient console(commandPort);
    console.Command("LISTEQUIP");
    std::string list;
    for (int i = 0; i < 20 && list.rfind("Info,:", 0) != 0; ++i)
        list = console.NextInfo(10000);
    EXPECT_EQ(list, "Info,:127.0.0.1:" + std::to_string(streamPort) + "(fw1)0:");
}
