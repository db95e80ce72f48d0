#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "collector/PingScanner.h"
#include "common/net/IcmpPing.h"
#include "common/net/NetSocket.h"

using namespace std::chrono_literals;

namespace {

// A scripted ICMP socket shared by the test and the round's thread: every request sent is
// recorded, and `answer` says whether (and how) the host replies to it.
struct Wire {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::pair<std::string, int>> sent;   // (host, attempt of that host), in order
    std::map<std::string, int> attempts;
    std::deque<std::pair<std::vector<std::uint8_t>, std::string>> queue;
    int opened = 0;
    // What the socket answers to a send, before it is made: Sent, or Busy / Failed (nothing
    // is recorded for a busy send, a failed one is recorded and never answered).
    std::function<IcmpSend(const std::string& host)> accept;
    std::size_t busy = 0;   // sends refused as busy
    // The datagrams that come back for the `attempt`-th request (from 1) to `host`.
    std::function<std::vector<std::pair<std::vector<std::uint8_t>, std::string>>(
        const std::vector<std::uint8_t>& request, const std::string& host, int attempt)>
        answer;

    std::size_t SentCount()
    {
        std::lock_guard hold(lock);
        return sent.size();
    }
};

class WireChannel : public IcmpChannel {
public:
    explicit WireChannel(Wire& wire) : m_wire(wire) {}
    IcmpSend Send(const std::vector<std::uint8_t>& message, in_addr_t destination) override
    {
        const std::string host = Ipv4Text(destination);
        std::lock_guard hold(m_wire.lock);
        const IcmpSend result = m_wire.accept ? m_wire.accept(host) : IcmpSend::Sent;
        if (result == IcmpSend::Busy) {
            ++m_wire.busy;
            return result;
        }
        const int attempt = ++m_wire.attempts[host];
        m_wire.sent.emplace_back(host, attempt);
        if (m_wire.answer && result == IcmpSend::Sent)
            for (auto& d : m_wire.answer(message, host, attempt))
                m_wire.queue.push_back(std::move(d));
        m_wire.arrived.notify_all();
        return result;
    }
    int ReceiveWithin(int timeoutMs, std::vector<std::uint8_t>& message, std::string& source) override
    {
        std::unique_lock hold(m_wire.lock);
        if (!m_wire.arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return !m_wire.queue.empty(); }))
            return 0;
        message = std::move(m_wire.queue.front().first);
        source = std::move(m_wire.queue.front().second);
        m_wire.queue.pop_front();
        return 1;
    }

private:
    Wire& m_wire;
};

PingScanner::Opener OpenOn(Wire& wire)
{
    return [&wire] {
        std::lock_guard hold(wire.lock);
        ++wire.opened;
        return std::unique_ptr<IcmpChannel>(std::make_unique<WireChannel>(wire));
    };
}

// The echo reply to `request` as a host sends it back (type 0, the same identifier, sequence
// and data), from `source`.
std::pair<std::vector<std::uint8_t>, std::string> ReplyTo(const std::vector<std::uint8_t>& request,
                                                          const std::string& source)
{
    std::vector<std::uint8_t> reply = request;
    reply[0] = 0;
    return {reply, source};
}

// Answers every request of the hosts not in `silent`.
void AnswerAllBut(Wire& wire, std::set<std::string> silent)
{
    wire.answer = [silent = std::move(silent)](const std::vector<std::uint8_t>& request, const std::string& host, int) {
        std::vector<std::pair<std::vector<std::uint8_t>, std::string>> out;
        if (!silent.count(host))
            out.push_back(ReplyTo(request, host));
        return out;
    };
}

std::vector<std::string> Hosts(const std::string& prefix, int count)
{
    std::vector<std::string> hosts;
    for (int i = 0; i < count; ++i)
        hosts.push_back(prefix + std::to_string(i / 250) + "." + std::to_string(1 + i % 250));
    return hosts;
}

bool Eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 4000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

}  // namespace

TEST(PingScanner, NewHostsAreUntestedAndListSorted)
{
    PingScanner scanner([](const std::string& host) { return host == "10.0.0.2" ? 2 : 0; }, std::chrono::hours(1), 50ms);
    scanner.AddHost("10.0.0.2");
    scanner.AddHost("10.0.0.10");
    EXPECT_EQ(scanner.GetHostState("10.0.0.2"), -1);
    EXPECT_EQ(scanner.ListStates(), "10.0.0.10:untested,10.0.0.2:untested,");
    scanner.RefreshAll();
    EXPECT_EQ(scanner.GetHostState("10.0.0.2"), 1);
    EXPECT_EQ(scanner.GetHostState("10.0.0.10"), 0);
    EXPECT_EQ(scanner.GetHostState("10.0.0.3"), -1);
    EXPECT_EQ(scanner.ListStates(), "10.0.0.10:ko,10.0.0.2:ok,");
    scanner.AddHost("10.0.0.2");
    EXPECT_EQ(scanner.GetHostState("10.0.0.2"), -1);
}

// Without an ICMP socket nothing can be tested: the hosts stay untested (never "ko", which
// would say they do not answer) and the scanner says why, until a round has a socket again.
TEST(PingScanner, WithoutAnIcmpSocketHostsStayUntested)
{
    std::atomic<bool> socketAllowed{false};
    Wire wire;
    const PingScanner::Opener wired = OpenOn(wire);
    PingScanner scanner(PingScanner::Opener([&] { return socketAllowed ? wired() : std::unique_ptr<IcmpChannel>(); }),
                        std::chrono::hours(1), 50ms);
    scanner.AddHost("10.0.0.2");
    EXPECT_FALSE(scanner.Untestable());
    scanner.RefreshAll();
    EXPECT_TRUE(scanner.Untestable());
    EXPECT_EQ(scanner.GetHostState("10.0.0.2"), -1);
    EXPECT_EQ(scanner.ListStates(), "10.0.0.2:untested,");
    socketAllowed = true;
    scanner.RefreshAll();
    EXPECT_FALSE(scanner.Untestable());
    EXPECT_EQ(scanner.GetHostState("10.0.0.2"), 0);   // the wire answers nobody
}

// The table follows the configuration in place: a host it no longer holds is forgotten, one it
// still holds keeps what the last round found (also the silent ones, pinged last), a new one is
// not tested yet, whether the new table comes as a list or built beforehand.
TEST(PingScanner, ANewTableKeepsTheStatesOfTheHostsItStillHolds)
{
    Wire wire;
    AnswerAllBut(wire, {"10.200.1.1"});
    PingScanner scanner(OpenOn(wire), std::chrono::hours(1), 50ms);
    scanner.SetHosts({"10.200.1.1", "127.0.0.1", "127.0.0.2"});
    scanner.RefreshAll();
    EXPECT_EQ(scanner.ListStates(), "10.200.1.1:ko,127.0.0.1:ok,127.0.0.2:ok,");
    scanner.SetHosts({"10.200.1.1", "127.0.0.1", "127.0.0.3"});
    EXPECT_EQ(scanner.ListStates(), "10.200.1.1:ko,127.0.0.1:ok,127.0.0.3:untested,");
    EXPECT_FALSE(scanner.Knows("127.0.0.2"));
    EXPECT_EQ(scanner.GetHostState("127.0.0.2"), -1);
    PingScanner::Table built{{"127.0.0.1", -1}, {"127.0.0.9", -1}};
    scanner.SwapTable(built);
    EXPECT_EQ(scanner.ListStates(), "127.0.0.1:ok,127.0.0.9:untested,");
    EXPECT_EQ(built.size(), 3u);   // the old table, for the caller to free
    scanner.RefreshAll();
    EXPECT_EQ(scanner.ListStates(), "127.0.0.1:ok,127.0.0.9:ok,");
    scanner.SetHosts({});
    EXPECT_EQ(scanner.ListStates(), "");
}

// A round sends every echo on one socket, each host once while it answers, and the table
// answers while the round waits for its silent hosts: those that answered are told ok at
// once, the silent ones stay untested until their echoes' waits are over, then ko after one
// more echo each.
TEST(PingScanner, OneSocketCarriesTheRoundAndASilentHostDelaysOnlyItself)
{
    Wire wire;
    const std::vector<std::string> hosts = Hosts("10.0.", 300);
    const std::set<std::string> silent{hosts[0], hosts[17], hosts[299]};
    AnswerAllBut(wire, silent);
    PingScanner scanner(OpenOn(wire), std::chrono::hours(1), 3000ms);
    scanner.SetHosts(hosts);
    std::thread round([&] { scanner.RefreshAll(); });
    const bool answered = Eventually([&] {
        for (const auto& host : hosts)
            if (!silent.count(host) && scanner.GetHostState(host) != 1)
                return false;
        return true;
    });
    EXPECT_TRUE(answered) << scanner.ListStates().substr(0, 400);
    for (const auto& host : silent)
        EXPECT_EQ(scanner.GetHostState(host), -1) << host;
    round.join();
    for (const auto& host : silent)
        EXPECT_EQ(scanner.GetHostState(host), 0) << host;
    EXPECT_EQ(wire.opened, 1);
    for (const auto& host : hosts)
        EXPECT_EQ(wire.attempts[host], silent.count(host) ? PingScanner::kAttempts : 1) << host;
}

// Only the reply to an echo of this round, from the address it went to, with its identifier
// and sequence, tells that a host answers: anything else on the shared socket is skipped (the
// request itself as a raw socket sees it on loopback, another program's echo, an earlier round's
// reply, another host's reply); a reply lost to the first echo is made up by the second.
TEST(PingScanner, RepliesAreMatchedToTheirEcho)
{
    using Datagrams = std::vector<std::pair<std::vector<std::uint8_t>, std::string>>;
    struct Case {
        const char* name;
        std::function<Datagrams(const std::vector<std::uint8_t>&, const std::string&)> firstAttempt;
        int state;   // after a round in which the second attempt gets nothing
    };
    auto with = [](std::vector<std::uint8_t> m, std::size_t at, int delta) {
        m[at] = static_cast<std::uint8_t>(m[at] + delta);
        return m;
    };
    const Case cases[] = {
        {"its reply", [](auto& r, auto& h) { return Datagrams{ReplyTo(r, h)}; }, 1},
        {"the request seen again", [](auto& r, auto& h) { return Datagrams{{r, h}}; }, 0},
        {"an unreachable notice", [&](auto& r, auto& h) { return Datagrams{{with(ReplyTo(r, h).first, 0, 3), h}}; }, 0},
        {"another identifier", [&](auto& r, auto& h) { return Datagrams{{with(ReplyTo(r, h).first, 4, 1), h}}; }, 0},
        {"another sequence", [&](auto& r, auto& h) { return Datagrams{{with(ReplyTo(r, h).first, 6, 1), h}}; }, 0},
        {"another source", [](auto& r, auto&) { return Datagrams{ReplyTo(r, "10.0.0.9")}; }, 0},
        {"a short datagram", [](auto&, auto& h) { return Datagrams{{{0, 0, 0}, h}}; }, 0},
        {"others first, then its reply",
         [&](auto& r, auto& h) { return Datagrams{{r, h}, ReplyTo(r, "10.0.0.9"), ReplyTo(r, h)}; }, 1},
    };
    for (const Case& c : cases) {
        Wire wire;
        wire.answer = [&](const std::vector<std::uint8_t>& request, const std::string& host, int attempt) {
            return attempt == 1 ? c.firstAttempt(request, host) : Datagrams{};
        };
        PingScanner scanner(OpenOn(wire), std::chrono::hours(1), 50ms);
        scanner.SetHosts({"10.0.0.1", "10.0.0.9"});
        scanner.RefreshAll();
        EXPECT_EQ(scanner.GetHostState("10.0.0.1"), c.state) << c.name;
    }
    // A reply lost, or an earlier round's reply coming late, never makes a host silent or
    // answered: the second echo's own reply does.
    for (const bool lateFromEarlierRound : {false, true}) {
        Wire wire;
        std::vector<std::uint8_t> earlier;
        wire.answer = [&](const std::vector<std::uint8_t>& request, const std::string& host, int attempt) {
            Datagrams out;
            if (lateFromEarlierRound && !earlier.empty())
                out.push_back(ReplyTo(earlier, host));
            if (attempt == 1)
                earlier = request;
            if (attempt % 2 == 0)
                out.push_back(ReplyTo(request, host));
            return out;
        };
        PingScanner scanner(OpenOn(wire), std::chrono::hours(1), 50ms);
        scanner.SetHosts({"10.0.0.1"});
        scanner.RefreshAll();
        EXPECT_EQ(scanner.GetHostState("10.0.0.1"), 1) << lateFromEarlierRound;
        if (lateFromEarlierRound) {
            // Round two: the first round's first echo answers late, the new echoes never do.
            wire.answer = [&](const std::vector<std::uint8_t>&, const std::string& host, int) {
                return Datagrams{ReplyTo(earlier, host)};
            };
            scanner.RefreshAll();
            EXPECT_EQ(scanner.GetHostState("10.0.0.1"), 0);
        }
    }
}

// A socket whose send buffer fills with the echoes of silent neighbours (each held until its
// ARP gives up) refuses sends as busy meanwhile: those echoes are sent again once there is room,
// never taken for silence, so no answering host is told ko whatever the mix; a send the system
// refuses for good is an echo nobody answers.
TEST(PingScanner, ASendTheSocketCannotTakeIsSentAgainNotTakenForSilence)
{
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        int answering, silent;
        std::size_t room;   // echoes of silent hosts the socket holds at once
    };
    const Case cases[] = {
        {"600 answering, 60 silent, room for 20", 600, 60, 20},
        {"200 answering, 200 silent, room for 5", 200, 200, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wire wire;
        const std::vector<std::string> silentHosts = Hosts("10.1.", c.silent);   // first in the table's order
        const std::set<std::string> silent(silentHosts.begin(), silentHosts.end());
        std::vector<std::string> hosts = silentHosts;
        for (const auto& host : Hosts("10.2.", c.answering))
            hosts.push_back(host);
        AnswerAllBut(wire, silent);
        // Each echo to a silent host holds its room for 30 ms (the neighbour's resolution).
        std::deque<Clock::time_point> held;
        wire.accept = [&](const std::string& host) {
            const auto now = Clock::now();
            while (!held.empty() && held.front() <= now)
                held.pop_front();
            if (held.size() >= c.room)
                return IcmpSend::Busy;
            if (silent.count(host))
                held.push_back(now + 30ms);
            return IcmpSend::Sent;
        };
        PingScanner scanner(OpenOn(wire), std::chrono::hours(1), 100ms);
        scanner.SetHosts(hosts);
        scanner.RefreshAll();
        EXPECT_GT(wire.busy, 0u) << "the socket never filled";
        std::size_t wrong = 0;
        for (const auto& host : hosts)
            wrong += scanner.GetHostState(host) != (silent.count(host) ? 0 : 1);
        EXPECT_EQ(wrong, 0u) << scanner.ListStates().substr(0, 600);
        for (const auto& host : hosts)
            EXPECT_EQ(wire.attempts[host], silent.count(host) ? PingScanner::kAttempts : 1) << host;
    }
    // Refused for good (no route): the host does not answer, after its attempts.
    Wire wire;
    AnswerAllBut(wire, {});
    wire.accept = [](const std::string& host) { return host == "10.3.0.1" ? IcmpSend::Failed : IcmpSend::Sent; };
    PingScanner scanner(OpenOn(wire), std::chrono::hours(1), 50ms);
    scanner.SetHosts({"10.3.0.1", "10.3.0.2"});
    scanner.RefreshAll();
    EXPECT_EQ(scanner.GetHostState("10.3.0.1"), 0);
    EXPECT_EQ(scanner.GetHostState("10.3.0.2"), 1);
}

// Hosts that did not answer in a round are pinged after the others in the next one.
TEST(PingScanner, HostsSilentLastTimeArePingedAfterTheOthers)
{
    Wire wire;
    std::vector<std::string> hosts;
    std::set<std::string> silent;
    for (int i = 1; i <= 20; ++i) {
        hosts.push_back("10.0.1." + std::to_string(i));   // first in the table's order
        silent.insert(hosts.back());
    }
    for (int i = 1; i <= 20; ++i)
        hosts.push_back("10.0.2." + std::to_string(i));
    AnswerAllBut(wire, silent);
    PingScanner scanner(OpenOn(wire), std::chrono::hours(1), 50ms);
    scanner.SetHosts(hosts);
    scanner.RefreshAll();
    ASSERT_EQ(scanner.GetHostState("10.0.1.1"), 0);
    ASSERT_EQ(scanner.GetHostState("10.0.2.1"), 1);
    wire.sent.clear();
    wire.attempts.clear();
    scanner.RefreshAll();
    ASSERT_GE(wire.sent.size(), 40u);
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(wire.sent[i].first.rfind("10.0.2.", 0), 0u) << i << " " << wire.sent[i].first;
}

TEST(PingScanner, RefreshThreadRunsEveryPeriod)
{
    std::atomic<int> calls{0};
    {
        PingScanner scanner(
            [&](const std::string&) {
                ++calls;
                return 1;
            },
            std::chrono::milliseconds(20));
        scanner.AddHost("10.0.0.1");
        for (int i = 0; i < 200 && scanner.GetHostState("10.0.0.1") != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(scanner.GetHostState("10.0.0.1"), 1);
    }
    EXPECT_GE(calls.load(), 1);
}

// The scanner's end (the collector's stop) never waits for echoes: a round waiting for
// thousands of silent hosts, each of which would be waited for an hour, ends at once and sends
// nothing more.
TEST(PingScanner, ItsEndCutsARoundShort)
{
    Wire wire;
    // Nobody answers.
    {
        PingScanner scanner(OpenOn(wire), std::chrono::milliseconds(1), std::chrono::hours(1));
        scanner.SetHosts(Hosts("10.9.", 2000));
        ASSERT_TRUE(Eventually([&] { return wire.SentCount() > 0; }));
    }
    const std::size_t sent = wire.SentCount();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(wire.SentCount(), sent);
    EXPECT_LE(sent, 2000u);
}

// On the machine's own ICMP socket: a thousand loopback addresses (127.0.0.0/8 answers on this
// machine, nothing leaves it) all answer in one round, and in a second round with a second
// scanner pinging the same addresses at the same time.
TEST(PingScanner, AThousandLoopbackHostsAllAnswer)
{
    if (AvailableIcmpSocketKind() == IcmpSocketKind::None)
        GTEST_SKIP() << "no ICMP socket for this process";
    const std::vector<std::string> hosts = Hosts("127.0.", 1000);
    PingScanner first(PingScanner::Opener(), std::chrono::hours(1));
    PingScanner second(PingScanner::Opener(), std::chrono::hours(1));
    first.SetHosts(hosts);
    second.SetHosts(hosts);
    first.RefreshAll();
    EXPECT_EQ(first.ListStates().find(":ko,"), std::string::npos);
    EXPECT_EQ(first.ListStates().find(":untested,"), std::string::npos);
    std::thread other([&] { second.RefreshAll(); });
    first.RefreshAll();
    other.join();
    for (PingScanner* scanner : {&first, &second}) {
        const std::string states = scanner->ListStates();
        std::size_t ok = 0;
        for (std::size_t at = states.find(":ok,"); at != std::string::npos; at = states.find(":ok,", at + 1))
            ++ok;
        EXPECT_EQ(ok, hosts.size()) << states.substr(0, 300);
    }
}
