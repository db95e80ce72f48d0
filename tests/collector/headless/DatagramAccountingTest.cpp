// Every numbered datagram that reaches a Syslog port of the real gatherlyn is saved once or
// counted in its log with the port named, however the collect ends or changes: STOP, COLLECT 0,
// an upload that removes the port or moves the equipment to another one, SIGTERM, SIGHUP (the
// terminal or ssh session that started it closes), SIGQUIT, and a stopped
// collector or collect that goes on receiving. The stream runs through the change and a backlog
// is made first (the collector held by SIGSTOP while the stream goes on). What the test counts:
// sent = saved + the log's drops (queue, system, strangers, stopped, no running collect) + what
// reached the port once it was closed (the system refused it: the sender's error queue names each).
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <set>

#include <linux/errqueue.h>
#include <netinet/ip.h>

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

const std::string kTag = "acct";

// Sends Numbered(kTag, n) to 127.0.0.1:port at about `rate` a second until stopped, and reads
// the system's refusals back (IP_RECVERR): the number of every datagram that reached the port
// while no socket took it. Sent() counts the datagrams the system took from the sender.
class RefusableStream {
public:
    RefusableStream(int port, long rate)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
        const int room = 8 * 1024 * 1024;   // room for the refusals between two reads
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        m_thread = std::thread([this, port, rate] {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const auto start = Clock::now();
            long n = 0;
            while (!m_stop) {
                const auto due = static_cast<long>(std::chrono::duration<double>(Clock::now() - start).count() * rate);
                for (; n < due && !m_stop; ++n) {
                    const std::string text = Numbered(kTag, n);
                    // A refusal the system noted makes the next send fail once: that one is sent again.
                    int tries = 0;
                    while (::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0 &&
                           ++tries < 100) {
                    }
                    if (tries >= 100) {
                        m_failed = true;
                        return;
                    }
                    m_sent = n + 1;
                }
                ReadRefusals();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~RefusableStream()
    {
        Stop();
        ::close(m_fd);
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    long Sent() const { return m_sent; }
    bool Failed() const { return m_failed; }
    // Waits until `more` datagrams beyond those sent now have been sent.
    void WaitForMore(long more) const
    {
        const long until = m_sent + more;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (m_sent < until && !m_failed && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The numbers refused so far (read once the stream has stopped).
    const std::set<long>& Refused()
    {
        ReadRefusals();
        return m_refused;
    }
    long Unreadable() const { return m_unreadable; }

private:
    void ReadRefusals()
    {
        char data[2048];
        char control[512];
        for (;;) {
            iovec v{data, sizeof data};
            msghdr m{};
            m.msg_iov = &v;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(m_fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT);
            if (n < 0)
                return;
            // The refused datagram's own bytes: "acct-<n>-xxx".
            const std::string text(data, static_cast<std::size_t>(n));
            const std::regex number("^" + kTag + "-(\\d+)-");
            std::smatch match;
            if (std::regex_search(text, match, number))
                m_refused.insert(std::stol(match[1]));
            else
                ++m_unreadable;
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<long> m_sent{0};
    std::set<long> m_refused;   // the stream's thread until it stops, then the caller's
    long m_unreadable = 0;
    std::thread m_thread;
};

// What the log says the collector received on `port` and did not save.
struct NotSaved {
    unsigned long long queue = 0, system = 0, strangers = 0, stopped = 0, notCollected = 0;
    unsigned long long Total() const { return queue + system + strangers + stopped + notCollected; }
};

unsigned long long Summed(const std::string& log, const std::string& pattern)
{
    const std::regex line(pattern);
    unsigned long long sum = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        sum += std::stoull((*it)[1]);
    return sum;
}

NotSaved LoggedNotSaved(const std::string& log, int port)
{
    const std::string on = "Syslog datagrams on port " + std::to_string(port);
    NotSaved n;
    const Logged drops = LoggedDrops(log, port);
    n.queue = drops.queue;
    n.system = drops.system;
    n.strangers = Summed(log, on + " from senders that are no equipment of the port, not saved: (\\d+)");
    n.stopped = Summed(log, on + " received while the collector was stopped, not saved: (\\d+)");
    n.notCollected = Summed(log, on + " from equipment that no running collect takes, not saved: (\\d+)");
    return n;
}

enum class Way {
    Stop,            // STOP while the ports hold a backlog
    CollectZero,     // COLLECT 0 of the collect while its port holds a backlog
    UploadRemoves,   // an upload whose configuration has no equipment on the port any more
    UploadMoves,     // an upload that moves the collect's equipment to another port
    Sigterm,         // SIGTERM while the ports hold a backlog
    Sighup,          // SIGHUP while the ports hold a backlog: as SIGTERM
    Sigquit,         // SIGQUIT while the ports hold a backlog: as SIGTERM
    StoppedCollector,   // the collector is stopped before the stream begins
    StoppedCollect,     // the collect is stopped before the stream begins
};

struct Case {
    const char* name;
    Way way;
};

}  // namespace

TEST(DatagramAccounting, EveryDatagramIsSavedOrCountedWithItsPortHoweverTheCollectEnds)
{
    const Case cases[] = {
        {"STOP", Way::Stop},
        {"COLLECT 0", Way::CollectZero},
        {"an upload that removes the port", Way::UploadRemoves},
        {"an upload that moves the equipment to another port", Way::UploadMoves},
        {"SIGTERM", Way::Sigterm},
        {"SIGHUP", Way::Sighup},
        {"SIGQUIT", Way::Sigquit},
        {"a stopped collector receiving", Way::StoppedCollector},
        {"a stopped collect receiving", Way::StoppedCollect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir dir;
        const int commandPort = FreePort();
        const int port = FreePort(SOCK_DGRAM);
        int other = FreePort(SOCK_DGRAM);
        while (other == port)
            other = FreePort(SOCK_DGRAM);
        int moved = FreePort(SOCK_DGRAM);
        while (moved == port || moved == other)
            moved = FreePort(SOCK_DGRAM);
        const std::vector<Collect> collects = {{"c", "e1", true, false, false, false}, {"d", "e2", true, false, false, false}};
        dir.StandardSettings(commandPort);
        dir.Config(ConfigText("127.0.0.1", {{"e1", "127.0.0.1", std::to_string(port)}, {"e2", "127.0.0.1", std::to_string(other)}},
                              collects));
        CollectorProcess collector(dir);
        ASSERT_TRUE(collector.WaitForLog("Collector is ready", 30000)) << collector.Log();
        ConsoleClient console(commandPort);
        std::vector<std::string> seen;
        console.Command("RUN");
        console.Command("COLLECT 1 c");
        console.Command("COLLECT 1 d");
        ASSERT_TRUE(ReplyComes(console, "Info,STATUS:110000", seen)) << collector.Log();
        ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen)) << collector.Log();
        ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen)) << collector.Log();
        if (c.way == Way::StoppedCollector) {
            console.Command("STOP");
            ASSERT_TRUE(ReplyComes(console, "Info,STATUS:010000", seen)) << collector.Log();
        } else if (c.way == Way::StoppedCollect) {
            console.Command("COLLECT 0 c");
            ASSERT_TRUE(ReplyComes(console, "Info,Collect Stop ok", seen)) << collector.Log();
        }

        RefusableStream stream(port, 50000);
        stream.WaitForMore(5000);
        // A backlog: the collector is held while the stream goes on; the change comes as it
        // goes on again.
        ASSERT_EQ(::kill(collector.pid(), SIGSTOP), 0);
        stream.WaitForMore(8000);
        if (c.way == Way::Stop)
            console.Command("STOP");
        else if (c.way == Way::CollectZero)
            console.Command("COLLECT 0 c");
        else if (c.way == Way::Sigterm || c.way == Way::Sighup || c.way == Way::Sigquit)
            ::kill(collector.pid(), c.way == Way::Sigterm ? SIGTERM : c.way == Way::Sighup ? SIGHUP : SIGQUIT);
        ASSERT_EQ(::kill(collector.pid(), SIGCONT), 0);
        if (c.way == Way::UploadRemoves)
            Upload(console, ConfigText("127.0.0.1", {{"e2", "127.0.0.1", std::to_string(other)}}, collects));
        else if (c.way == Way::UploadMoves)
            Upload(console, ConfigText("127.0.0.1",
                                       {{"e1", "127.0.0.1", std::to_string(moved)}, {"e2", "127.0.0.1", std::to_string(other)}},
                                       collects));
        // The change has been made, then the stream goes on a while.
        switch (c.way) {
        case Way::Stop:
            ASSERT_TRUE(ReplyComes(console, "Info,STATUS:010000", seen)) << collector.Log();
            break;
        case Way::CollectZero:
            ASSERT_TRUE(ReplyComes(console, "Info,Collect Stop ok", seen)) << collector.Log();
            break;
        case Way::UploadRemoves:
        case Way::UploadMoves:
            ASSERT_TRUE(collector.WaitForLog("Syslog port " + std::to_string(port) + ": closed")) << collector.Log();
            break;
        case Way::Sigterm:
        case Way::Sighup:
        case Way::Sigquit:
            // Ended as a stop, not by the signal: exit status 0 and the closing line logged.
            EXPECT_EQ(collector.Wait(), 0);
            EXPECT_NE(collector.Log().find("*** Closing Gatherlyn ***"), std::string::npos) << collector.Log();
            break;
        default:
            break;
        }
        stream.WaitForMore(5000);
        stream.Stop();
        ASSERT_FALSE(stream.Failed());
        const bool signalled = c.way == Way::Sigterm || c.way == Way::Sighup || c.way == Way::Sigquit;
        if (!signalled) {
            EXPECT_EQ(collector.Stop(), 0);
        }
        const long sent = stream.Sent();
        const std::set<long>& refused = stream.Refused();
        EXPECT_EQ(stream.Unreadable(), 0);

        // Saved: the collect's file and the archives a COLLECT 0 made of it.
        std::vector<long> saved;
        long unnumbered = 0, doubled = 0, alsoRefused = 0;
        std::set<long> once;
        for (const auto& entry : fs::directory_iterator(dir.logs())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("c_org", 0) != 0)
                continue;
            for (long n : SavedNumbers(entry.path(), kTag)) {
                if (n < 0 || n >= sent) {
                    ++unnumbered;
                    continue;
                }
                doubled += once.insert(n).second ? 0 : 1;
                alsoRefused += refused.count(n) ? 1 : 0;
            }
        }
        const std::string log = collector.Log();
        const NotSaved logged = LoggedNotSaved(log, port);
        std::printf("%s: %ld sent, %zu saved, logged not saved: %llu queue, %llu system, %llu strangers, %llu while "
                    "stopped, %llu no running collect; %zu refused once the port was closed\n",
                    c.name, sent, once.size(), logged.queue, logged.system, logged.strangers, logged.stopped,
                    logged.notCollected, refused.size());
        EXPECT_EQ(unnumbered, 0);
        EXPECT_EQ(doubled, 0);
        EXPECT_EQ(alsoRefused, 0);
        EXPECT_EQ(static_cast<unsigned long long>(once.size()) + logged.Total() + refused.size(),
                  static_cast<unsigned long long>(sent))
            << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
        // What the port received before a STOP or a COLLECT 0 is saved, not dropped.
        if (c.way == Way::Stop || c.way == Way::CollectZero) {
            EXPECT_EQ(logged.queue, 0u);
        }
        if (c.way == Way::StoppedCollector) {
            EXPECT_TRUE(once.empty());
            EXPECT_GT(logged.stopped, 0u);
        }
        if (c.way == Way::StoppedCollect) {
            EXPECT_TRUE(once.empty());
            EXPECT_GT(logged.notCollected, 0u);
        }
        if (c.way == Way::UploadRemoves || c.way == Way::UploadMoves) {
            EXPECT_GT(refused.size(), 0u) << "the stream did not go on past the close";
        }
    }
}
