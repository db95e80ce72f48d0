#include "collector/PingScanner.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <deque>
#include <netdb.h>
#include <unistd.h>
#include <unordered_map>

#include "common/net/IcmpPing.h"
#include "common/net/NetSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each round has an identifier of its own, so that a late reply to an earlier round, or to
// another program's echo, is never taken for an answer.
std::atomic<std::uint32_t> g_roundIdentifier{static_cast<std::uint32_t>(::getpid()) * 40503u};

std::uint32_t TickCount()
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// A per-host echo in the socket's place: each request sent is answered at once, or never.
class EchoChannel : public IcmpChannel {
public:
    explicit EchoChannel(PingScanner::Echo echo) : m_echo(std::move(echo)) {}

    IcmpSend Send(const std::vector<std::uint8_t>& message, in_addr_t destination) override
    {
        const std::string host = Ipv4Text(destination);
        if (m_echo(host) > 0 && message.size() >= 8) {
            std::vector<std::uint8_t> reply = message;
            reply[0] = 0;
            m_replies.emplace_back(std::move(reply), host);
        }
        return IcmpSend::Sent;
    }

    int ReceiveWithin(int timeoutMs, std::vector<std::uint8_t>& message, std::string& source) override
    {
        if (m_replies.empty()) {
            if (timeoutMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return 0;
        }
        message = std::move(m_replies.front().first);
        source = std::move(m_replies.front().second);
        m_replies.pop_front();
        return 1;
    }

private:
    PingScanner::Echo m_echo;
    std::deque<std::pair<std::vector<std::uint8_t>, std::string>> m_replies;
};

// One address of a round: the hosts that resolve to it and the echoes sent to it.
struct Target {
    in_addr_t address = 0;
    std::vector<std::size_t> hosts;   // indices in the round's host list
    std::uint16_t sequences[PingScanner::kAttempts] = {};
    int sent = 0;
    bool done = false;
};

// The address of a host: dotted text as it is, a name by the system's look-up.
bool Resolve(const std::string& host, in_addr_t& address)
{
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.c_str(), &parsed) == 1) {
        address = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

}  // namespace

PingScanner::PingScanner(Opener open, std::chrono::milliseconds period, std::chrono::milliseconds wait)
    : m_open(open ? std::move(open) : Opener([] { return OpenIcmpChannel(); })), m_period(period), m_wait(wait)
{
    m_thread = std::thread([this] { Loop(); });
}

PingScanner::PingScanner(Echo echo, std::chrono::milliseconds period, std::chrono::milliseconds wait)
    : PingScanner(echo ? Opener([echo] { return std::unique_ptr<IcmpChannel>(new EchoChannel(echo)); }) : Opener(),
                  period, wait)
{
}

PingScanner::~PingScanner()
{
    // A round under way sees the stop within kStopCheck and ends there: hosts that do not
    // answer never hold the collector's stop.
    m_stopping = true;
    {
        std::lock_guard lock(m_stopLock);
        m_stop = true;
    }
    m_stopSignal.notify_all();
    m_thread.join();
}

void PingScanner::Loop()
{
    std::unique_lock lock(m_stopLock);
    for (;;) {
        if (m_stopSignal.wait_for(lock, m_period, [this] { return m_stop; }))
            return;
        lock.unlock();
        RefreshAll();
        lock.lock();
    }
}

bool PingScanner::AddHost(const std::string& host)
{
    std::lock_guard lock(m_mapLock);
    m_hosts[host] = -1;
    return true;
}

void PingScanner::SetHosts(const std::vector<std::string>& hosts)
{
    Table table;
    for (const auto& host : hosts)
        table.emplace(host, -1);
    SwapTable(table);
}

void PingScanner::SwapTable(Table& table)
{
    std::lock_guard lock(m_mapLock);
    // Both tables are in the same order: one walk gives each host kept its known state.
    auto old = m_hosts.begin();
    for (auto& [host, state] : table) {
        while (old != m_hosts.end() && old->first < host)
            ++old;
        state = old != m_hosts.end() && old->first == host ? old->second : -1;
    }
    m_hosts.swap(table);
}

bool PingScanner::Untestable() const
{
    std::lock_guard lock(m_mapLock);
    return m_untestable;
}

bool PingScanner::Knows(const std::string& host) const
{
    std::lock_guard lock(m_mapLock);
    return m_hosts.count(host) != 0;
}

int PingScanner::GetHostState(const std::string& host) const
{
    std::lock_guard lock(m_mapLock);
    const auto it = m_hosts.find(host);
    return it == m_hosts.end() ? -1 : it->second;
}

std::string PingScanner::ListStates() const
{
    std::lock_guard lock(m_mapLock);
    std::string out;
    for (const auto& [host, state] : m_hosts)
        out += host + (state == 1 ? ":ok," : state == 0 ? ":ko," : ":untested,");
    return out;
}

void PingScanner::Store(std::vector<std::pair<std::string, int>>& results)
{
    if (results.empty() || m_stopping)
        return;
    {
        std::lock_guard lock(m_mapLock);
        for (const auto& [host, state] : results) {
            const auto it = m_hosts.find(host);
            if (it != m_hosts.end())
                it->second = state;
        }
    }
    results.clear();
}

void PingScanner::RefreshAll()
{
    std::vector<std::string> hosts;
    {
        // The hosts that did not answer last time go last: the others' results come first.
        std::lock_guard lock(m_mapLock);
        hosts.reserve(m_hosts.size());
        for (const auto& [host, state] : m_hosts)
            if (state != 0)
                hosts.push_back(host);
        for (const auto& [host, state] : m_hosts)
            if (state == 0)
                hosts.push_back(host);
    }
    if (hosts.empty())
        return;
    std::vector<std::pair<std::string, int>> results;
    const std::unique_ptr<IcmpChannel> channel = m_open();
    if (!channel) {
        // No ICMP socket (the reason is logged once): no host can be tested, which says nothing
        // of whether it answers. The hosts stay untested and PING says why.
        std::lock_guard lock(m_mapLock);
        m_untestable = true;
        return;
    }
    {
        std::lock_guard lock(m_mapLock);
        m_untestable = false;
    }

    // One target per address, in the hosts' order; a host that does not resolve is silent.
    std::vector<Target> targets;
    std::unordered_map<in_addr_t, std::size_t> byAddress;
    targets.reserve(hosts.size());
    byAddress.reserve(hosts.size());
    for (std::size_t i = 0; i < hosts.size() && !m_stopping; ++i) {
        in_addr_t address;
        if (!Resolve(hosts[i], address)) {
            results.emplace_back(hosts[i], 0);
            continue;
        }
        const auto [it, added] = byAddress.emplace(address, targets.size());
        if (added) {
            targets.emplace_back();
            targets.back().address = address;
        }
        targets[it->second].hosts.push_back(i);
    }
    Store(results);

    const auto identifier = static_cast<std::uint16_t>(g_roundIdentifier.fetch_add(1));
    std::uint16_t wireIdentifier = identifier;
    bool wireKnown = false;
    std::uint16_t sequence = 0;
    std::size_t next = 0;              // the next target never sent to
    std::deque<std::size_t> retries;   // targets whose echo went unanswered, to send again
    struct Deadline {
        Clock::time_point when;
        std::size_t target;
        int attempt;
    };
    std::deque<Deadline> deadlines;    // in sending order, which is the order of their ends
    std::size_t open = targets.size();
    // A bucket of kBurst echoes refilled at kEchoesPerSecond: a burst, then a wait for the next.
    double tokens = kBurst;
    auto refilled = Clock::now();
    // A send the socket could not take (its buffer full of echoes to neighbours that do not
    // answer ARP) is made again after a pause that grows while the socket stays full; the echo
    // counts as sent, and its wait starts, only once it has left.
    auto resumeAt = Clock::time_point::min();
    auto pause = kBusyPauseFirst;
    auto lastSent = Clock::now();
    auto finish = [&](Target& target, int state) {
        target.done = true;
        --open;
        for (const std::size_t host : target.hosts)
            results.emplace_back(hosts[host], state);
    };
    std::vector<std::uint8_t> message;
    std::string source;

    while (open > 0 && !m_stopping) {
        auto now = Clock::now();
        // The echoes whose wait is over: sent again, or the target is silent.
        while (!deadlines.empty() && deadlines.front().when <= now) {
            const Deadline d = deadlines.front();
            deadlines.pop_front();
            Target& target = targets[d.target];
            if (target.done || target.sent != d.attempt)
                continue;
            if (target.sent < kAttempts)
                retries.push_back(d.target);
            else
                finish(target, 0);
        }
        // The echoes due, paced at kEchoesPerSecond, at most kBurst before the socket is read.
        tokens = std::min<double>(kBurst, tokens + std::chrono::duration<double>(now - refilled).count() * kEchoesPerSecond);
        refilled = now;
        while (tokens >= 1 && now >= resumeAt && (!retries.empty() || next < targets.size()) && !m_stopping) {
            const bool retry = !retries.empty();
            const std::size_t index = retry ? retries.front() : next;
            auto taken = [&] {
                if (retry)
                    retries.pop_front();
                else
                    ++next;
            };
            Target& target = targets[index];
            if (target.done) {
                taken();
                continue;
            }
            const std::uint16_t seq = ++sequence;
            const IcmpSend sent = channel->Send(BuildEchoRequest(identifier, seq, TickCount()), target.address);
            if (sent == IcmpSend::Busy) {
                // Not sent: the target keeps its place and its attempts, and the sending pauses
                // while the replies of what did leave are read.
                now = Clock::now();
                if (now - lastSent >= kBusyGiveUp) {
                    // The socket has taken nothing for that long: what was not sent is not known
                    // to answer or not, and keeps the state it had.
                    auto leave = [&](Target& left) {
                        if (!left.done) {
                            left.done = true;
                            --open;
                        }
                    };
                    for (const std::size_t r : retries)
                        leave(targets[r]);
                    for (; next < targets.size(); ++next)
                        leave(targets[next]);
                    retries.clear();
                    break;
                }
                resumeAt = now + pause;
                pause = std::min(pause * 2, kBusyPauseLongest);
                break;
            }
            taken();
            // A send refused for good (no route to the host) is an echo that no reply answers.
            target.sequences[target.sent++] = seq;
            lastSent = Clock::now();
            pause = kBusyPauseFirst;
            deadlines.push_back({lastSent + m_wait, index, target.sent});
            tokens -= 1;
            if (!wireKnown && sent == IcmpSend::Sent) {
                // A datagram socket's identifier is its port, bound by the first send.
                wireIdentifier = channel->WireIdentifier(identifier);
                wireKnown = true;
            }
        }
        Store(results);
        if (open == 0 || m_stopping)
            break;

        // Reads the socket until the next echo is due, the next wait ends, or kStopCheck.
        now = Clock::now();
        auto until = now + kStopCheck;
        if (!retries.empty() || next < targets.size()) {
            auto due = now + std::chrono::microseconds(
                                 static_cast<long long>((kBurst - tokens) * 1000000 / kEchoesPerSecond));
            due = std::max(due, resumeAt);
            until = std::min(until, due);
        }
        if (!deadlines.empty())
            until = std::min(until, deadlines.front().when);
        int timeoutMs = static_cast<int>(
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()));
        for (;;) {
            const int r = channel->ReceiveWithin(timeoutMs, message, source);
            if (r < 0) {
                // The socket failed: what has not answered yet cannot be seen to answer.
                for (Target& target : targets)
                    if (!target.done)
                        finish(target, 0);
                break;
            }
            if (r == 0)
                break;
            timeoutMs = 0;   // what else is already there, without waiting
            if (message.size() < 8 || message[0] != 0 || message[1] != 0)
                continue;
            const auto id = static_cast<std::uint16_t>(message[4] | (message[5] << 8));
            const auto seq = static_cast<std::uint16_t>(message[6] | (message[7] << 8));
            in_addr from{};
            if (id != wireIdentifier || ::inet_pton(AF_INET, source.c_str(), &from) != 1)
                continue;
            const auto it = byAddress.find(from.s_addr);
            if (it == byAddress.end())
                continue;
            Target& target = targets[it->second];
            if (target.done)
                continue;
            const bool ours = std::find(target.sequences, target.sequences + target.sent, seq) !=
                              target.sequences + target.sent;
            if (ours)
                finish(target, 1);
        }
        Store(results);
    }
}
