// The real gatherlyn with a thousand Syslog ports: what it holds grows with its traffic, not
// with its ports. A thousand idle ports stay well under 100 MB resident and a few threads, and
// an upload that takes them away again brings the collector back near its one-port figure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/ConsoleUpload.h"

using namespace collector_test;
namespace fs = std::filesystem;

namespace {

std::string ConfigWithPorts(const std::vector<int>& ports)
{
    std::vector<Equip> equipment;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "e%04zu", i);
        equipment.push_back({name, "127.0.0.1", std::to_string(ports[i])});
    }
    return ConfigText("127.0.0.1", equipment, {{"web", "e0000", true, false, false, false}});
}

}  // namespace

TEST(PortMemory, AThousandIdlePortsStayUnder100MBAndAnUploadThatRemovesThemGivesItBack)
{
    WorkDir dir;
    const int commandPort = FreePort();
    std::set<int> distinct;
    while (distinct.size() < 1000)
        distinct.insert(FreePort(SOCK_DGRAM));
    const std::vector<int> many(distinct.begin(), distinct.end());
    const std::vector<int> one = {many.front()};
    dir.StandardSettings(commandPort);
    dir.Config(ConfigWithPorts(one));
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready", 30000)) << collector.Log();
    ConsoleClient console(commandPort);
    std::vector<std::string> seen;
    console.Command("RUN");
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:110000", seen));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double onePort = collector.MemoryMiB("VmRSS:");
    const int onePortThreads = collector.Threads();

    // The upload that assigns a thousand ports: the collector restarts running on all of them.
    Upload(console, ConfigWithPorts(many));
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:110000", seen, 60000)) << collector.Log().substr(0, 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double idle = collector.MemoryMiB("VmRSS:");
    const int idleThreads = collector.Threads();

    // One datagram on every port, and a stream on one of them: the memory of the traffic.
    for (int port : many)
        SendDatagram(port, "a line for port " + std::to_string(port));
    Sender sender(many.front());
    for (int i = 0; i < 20000; ++i)
        sender.Send("stream " + std::to_string(i) + " " + std::string(200, 'x'));
    // Every port's datagram has been taken once every equipment reads as seen. A port another
    // program took between its pick and the collector's bind (the machine runs other tests) is
    // said so in the collector's log and left out.
    std::vector<int> unseen;
    for (int i = 0; i < 300; ++i) {
        console.Command("LISTEQUIP");
        const std::string reply = console.NextInfo(30000);
        unseen.clear();
        if (reply.rfind("Info,:", 0) != 0) {
            unseen = many;
        } else {
            for (std::size_t at = reply.find(")0:"); at != std::string::npos; at = reply.find(")0:", at + 3)) {
                // "...:127.0.0.1:<port>(<name>)0:"
                const std::size_t open = reply.rfind('(', at);
                const std::size_t colon = open == std::string::npos ? open : reply.rfind(':', open);
                if (colon != std::string::npos)
                    unseen.push_back(std::atoi(reply.substr(colon + 1, open - colon - 1).c_str()));
            }
        }
        if (unseen.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string log = collector.Log();
    std::vector<int> missed;
    for (int port : unseen)
        if (log.find("Syslog port " + std::to_string(port) + ": ") == std::string::npos)
            missed.push_back(port);
    EXPECT_TRUE(missed.empty()) << "datagrams not taken on ports " << ::testing::PrintToString(missed);
    EXPECT_LE(unseen.size(), 10u) << "ports taken by other programs: " << ::testing::PrintToString(unseen);
    const double traffic = collector.MemoryMiB("VmRSS:");
    const double peak = collector.MemoryMiB("VmHWM:");

    // The one-port configuration again: the ports, their threads and their memory go.
    Upload(console, ConfigWithPorts(one));
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:110000", seen, 60000)) << collector.Log().substr(0, 3000);
    // The threads end and the memory goes back once the loop is idle: waited for, within a
    // deadline far above what a machine busy with other work takes.
    double back = collector.MemoryMiB("VmRSS:");
    int backThreads = collector.Threads();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((backThreads > onePortThreads + 1 || (kResidentMemoryIsTheCollectors && back >= onePort + 16.0)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        back = collector.MemoryMiB("VmRSS:");
        backThreads = collector.Threads();
    }

    std::printf("resident memory: one port %.1f MiB (%d threads), 1000 idle ports %.1f MiB (%d threads), after "
                "traffic %.1f MiB (peak %.1f), back to one port %.1f MiB (%d threads)\n",
                onePort, onePortThreads, idle, idleThreads, traffic, peak, back, backThreads);
    if (kResidentMemoryIsTheCollectors) {
        EXPECT_LT(idle, 100.0);
        EXPECT_LT(traffic, 100.0);
        EXPECT_LT(back, onePort + 16.0);
    }
    // A few receiving threads serve every port.
    EXPECT_LE(idleThreads, onePortThreads + 8);
    EXPECT_LE(backThreads, onePortThreads + 1);
    EXPECT_EQ(collector.Log().find("nothing can receive on it"), std::string::npos);
}
