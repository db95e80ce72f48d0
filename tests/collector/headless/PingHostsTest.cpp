// The real gatherlyn pinging its equipment on loopback addresses (127.0.0.0/8 answers on this
// machine; nothing leaves it): every host that answers is told ok, the results stay across
// uploads for the hosts still configured, and SIGTERM during a round does not wait for it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/PingScanner.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/ConsoleUpload.h"
#include "common/net/IcmpPing.h"

using namespace collector_test;
using Clock = std::chrono::steady_clock;

namespace {

// `count` equipment on loopback addresses from 127.0.0.1 on, all on one Syslog port.
std::vector<Equip> LoopbackEquipment(int count, const std::string& port, int first = 0)
{
    std::vector<Equip> equipment;
    for (int i = first; i < first + count; ++i)
        equipment.push_back({"e" + std::to_string(i),
                             "127." + std::to_string(i / 62500) + "." + std::to_string(i / 250 % 250) + "." +
                                 std::to_string(1 + i % 250),
                             port});
    return equipment;
}

std::size_t Count(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

struct PingingCollector : ::testing::Test {
    WorkDir dir;
    int commandPort = FreePort();
    std::string port = std::to_string(FreePort(SOCK_DGRAM));

    void SetUp() override
    {
        if (AvailableIcmpSocketKind() == IcmpSocketKind::None)
            GTEST_SKIP() << "no ICMP socket for this process";
        dir.StandardSettings(commandPort);
    }
    std::unique_ptr<CollectorProcess> Start(const std::vector<Equip>& equipment)
    {
        dir.Config(ConfigText("127.0.0.1", equipment, {}));
        auto c = std::make_unique<CollectorProcess>(dir);
        EXPECT_TRUE(c->WaitForLog("Collector is ready", 60000)) << c->Log().substr(0, 3000);
        return c;
    }
    // PINGALL until no host is untested (the first round comes 20 s after the start); the
    // last reply.
    std::string Tested(ConsoleClient& console, int ms = 90000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        std::string reply;
        do {
            console.Command("PINGALL");
            reply = console.NextInfo(30000);
            if (reply.find(":untested,") == std::string::npos)
                return reply;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        } while (Clock::now() < deadline);
        return reply;
    }
};

}  // namespace

// A thousand answering hosts are all ok, and stay so through an upload of the same
// configuration and through one that drops a host and adds another: only the new host is not
// tested yet, the dropped one is forgotten.
TEST_F(PingingCollector, AThousandAnsweringHostsAreOkAndStayOkAcrossUploads)
{
    const std::vector<Equip> first = LoopbackEquipment(1000, port);
    auto collector = Start(first);
    ConsoleClient console(commandPort);
    const std::string before = Tested(console);
    EXPECT_EQ(Count(before, ":ok,"), 1000u) << before.substr(0, 2000);
    EXPECT_EQ(Count(before, ":ko,"), 0u);

    std::vector<Equip> changed = first;
    changed.back() = LoopbackEquipment(1, port, 5000).front();   // 127.0.20.1 in place of 127.0.3.250
    struct Case {
        const char* name;
        std::vector<Equip> equipment;
        std::size_t ok, untested;
    };
    const Case cases[] = {{"the same configuration", first, 1000, 0}, {"one host dropped, one added", changed, 999, 1}};
    for (const Case& c : cases) {
        Upload(console, ConfigText("127.0.0.1", c.equipment, {}));
        std::vector<std::string> seen;
        ASSERT_TRUE(ReplyComes(console, "Info,STATUS:010000", seen)) << c.name << collector->Log().substr(0, 3000);
        console.Command("PINGALL");
        const std::string after = console.NextInfo(30000);
        EXPECT_EQ(Count(after, ":ok,"), c.ok) << c.name;
        EXPECT_EQ(Count(after, ":untested,"), c.untested) << c.name;
        EXPECT_EQ(Count(after, ":ko,"), 0u) << c.name;
    }
    console.Command("PING 127.0.3.250");
    EXPECT_EQ(console.NextInfo(30000), "Info,PING 127.0.3.250 - not an equipment address of this collector");
    console.Command("PING 127.0.0.1");
    EXPECT_EQ(console.NextInfo(30000), "Info,PING 127.0.0.1:ok");
    const std::string later = Tested(console);
    EXPECT_EQ(Count(later, ":ok,"), 1000u) << later.substr(0, 2000);
    EXPECT_EQ(collector->Stop(), 0);
}

// SIGTERM while a round over 100,000 answering hosts is under way (some told ok, others not yet
// tested): the collector ends within one echo's wait, whole.
TEST_F(PingingCollector, SigtermDuringARoundDoesNotWaitForIt)
{
    // 100,000 hosts: the round sends its echoes for ten seconds (10,000 a second) before it waits
    // for the last ones, far longer than the bound below.
    auto collector = Start(LoopbackEquipment(100000, port));
    ConsoleClient console(commandPort);
    bool underWay = false;
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (!underWay && Clock::now() < deadline) {
        console.Command("PINGALL");
        const std::string reply = console.NextInfo(30000);
        underWay = reply.find(":ok,") != std::string::npos && reply.find(":untested,") != std::string::npos;
        if (!underWay)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(underWay);
    const auto stopped = Clock::now();
    EXPECT_EQ(collector->Stop(), 0);
    // Within one echo's wait on an idle machine; twice that is the margin for a machine busy
    // with other work, and still far below what is left of the round.
    EXPECT_LT(Clock::now() - stopped, 2 * PingScanner::kEchoWait);
    EXPECT_NE(collector->Log().find("*** Closing Gatherlyn ***"), std::string::npos);
}
