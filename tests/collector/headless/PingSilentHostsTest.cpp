// The real gatherlyn pinging answering hosts and hosts that never answer, in a network namespace
// of the test's own (nothing leaves the machine): the answering hosts are loopback addresses,
// the silent ones sit on a subnet of a veth pair where nobody answers ARP. Each echo to a silent
// neighbour waits in the kernel until its ARP gives up (about 3 s), and hundreds of them fill the
// send buffer of the collector's one ICMP socket: the sends it refuses meanwhile are sent again,
// so no host that answers is told "ko", on the raw socket and on the datagram one alike.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "common/net/IcmpPing.h"

using namespace collector_test;
using Clock = std::chrono::steady_clock;

namespace {

// The test's thread in a network namespace of its own, with loopback up and a veth pair whose
// first end holds 10.77.0.1/16; back in the namespace it came from at the end. Ready() is false
// (with Why()) where namespaces cannot be made.
class OwnNetwork {
public:
    OwnNetwork()
    {
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_home < 0) {
            m_why = "the thread's network namespace cannot be opened";
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            m_why = std::string("no network namespace can be made here (unshare: ") + std::strerror(errno) + ")";
            return;
        }
        m_inside = true;
        const char* steps[] = {
            "ip link set lo up",
            "ip link add tessping0 type veth peer name tessping1",
            "ip addr add 10.77.0.1/16 dev tessping0",
            "ip link set tessping0 up",
            "ip link set tessping1 up",
        };
        for (const char* step : steps)
            if (std::system((std::string(step) + " >/dev/null 2>&1").c_str()) != 0) {
                m_why = std::string("the namespace's network cannot be set up: ") + step + " failed";
                return;
            }
        m_ready = true;
    }
    ~OwnNetwork()
    {
        if (m_inside)
            ::setns(m_home, CLONE_NEWNET);
        if (m_home >= 0)
            ::close(m_home);
    }
    bool Ready() const { return m_ready; }
    const std::string& Why() const { return m_why; }
    // Who may open a datagram ICMP socket in this namespace: every group, or none (then the
    // collector, as root, pings on a raw socket).
    bool AllowDatagramSockets(bool allow) const
    {
        std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
        range << (allow ? "0 2147483647" : "1 0");
        range.close();
        return static_cast<bool>(range);
    }

private:
    int m_home = -1;
    bool m_inside = false;
    bool m_ready = false;
    std::string m_why;
};

std::size_t Count(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

}  // namespace

// 5,000 answering loopback hosts and 600 silent neighbours, on the raw socket and on the datagram
// one: every answering host is ok and every silent one ko, and none is told otherwise meanwhile.
TEST(PingSilentHosts, NoAnsweringHostIsKoWhateverTheSilentOnesFill)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace of the test's own needs root";
    OwnNetwork network;
    if (!network.Ready())
        GTEST_SKIP() << network.Why();
    constexpr int kAnswering = 5000, kSilent = 600;
    std::vector<Equip> equipment;
    std::set<std::string> silent;
    const std::string port = std::to_string(FreePort(SOCK_DGRAM));
    for (int i = 0; i < kSilent; ++i) {
        const std::string address = "10.77." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
        equipment.push_back({"s" + std::to_string(i), address, port});
        silent.insert(address);
    }
    for (int i = 0; i < kAnswering; ++i)
        equipment.push_back({"a" + std::to_string(i),
                             "127.1." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250), port});
    struct Case {
        const char* name;
        bool datagram;
        IcmpSocketKind kind;
    };
    const Case cases[] = {{"raw socket", false, IcmpSocketKind::Raw},
                          {"datagram socket", true, IcmpSocketKind::Datagram}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(network.AllowDatagramSockets(c.datagram));
        ASSERT_EQ(AvailableIcmpSocketKind(), c.kind);
        WorkDir dir;
        const int commandPort = FreePort();
        dir.StandardSettings(commandPort);
        dir.Config(ConfigText("127.0.0.1", equipment, {}));
        CollectorProcess collector(dir);
        ASSERT_TRUE(collector.WaitForLog("Collector is ready", 60000)) << collector.Log().substr(0, 3000);
        ConsoleClient console(commandPort);
        // PINGALL all along the first round (it starts 20 s after the start), until no host is
        // untested: no answering host is ever told ko, nor a silent one ok.
        std::string reply;
        std::size_t answeringKo = 0, silentOk = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(150);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            console.Command("PINGALL");
            reply = console.NextInfo(30000);
            for (std::size_t start = reply.find(' ') + 1, end; (end = reply.find(',', start)) != std::string::npos;
                 start = end + 1) {
                const std::string item = reply.substr(start, end - start);
                const auto colon = item.rfind(':');
                const std::string host = item.substr(0, colon), state = item.substr(colon + 1);
                if (silent.count(host))
                    silentOk += state == "ok";
                else
                    answeringKo += state == "ko";
            }
        } while (reply.find(":untested,") != std::string::npos && Clock::now() < deadline);
        EXPECT_EQ(Count(reply, ":untested,"), 0u);
        EXPECT_EQ(answeringKo, 0u) << "answering hosts told ko over the round's replies";
        EXPECT_EQ(silentOk, 0u) << "silent hosts told ok over the round's replies";
        EXPECT_EQ(Count(reply, ":ok,"), static_cast<std::size_t>(kAnswering));
        EXPECT_EQ(Count(reply, ":ko,"), static_cast<std::size_t>(kSilent));
        EXPECT_EQ(collector.Stop(), 0);
    }
}
