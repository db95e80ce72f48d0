#include "collector/PingScanner.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "common/net/IcmpPing.h"

PingScanner::PingScanner(Echo echo, std::chrono::milliseconds period)
    : m_echo(echo ? std::move(echo) : Echo([](const std::string& host) { return PingHost(host); })), m_period(period)
{
    m_thread = std::thread([this] { Loop(); });
}

PingScanner::~PingScanner()
{
    // A round under way ends after the echoes in flight: a long list of hosts that do not answer
    // never holds the collector's stop.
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
    m_hosts.swap(table);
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

void PingScanner::RefreshAll()
{
    std::vector<std::string> hosts;
    {
        // The hosts that did not answer last time go last: however many of them hold the
        // pinging threads, the others are not waited behind them.
        std::lock_guard lock(m_mapLock);
        hosts.reserve(m_hosts.size());
        for (const auto& [host, state] : m_hosts)
            if (state != 0)
                hosts.push_back(host);
        for (const auto& [host, state] : m_hosts)
            if (state == 0)
                hosts.push_back(host);
    }
    // A few threads share the round: each takes the next host not yet pinged, and its result is
    // stored as soon as it is known, so that a host that does not answer delays only itself.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < hosts.size() && !m_stopping; i = next++) {
            const int answered = m_echo(hosts[i]);
            if (m_stopping)
                return;   // an echo cut by the stop tells nothing of the host
            std::lock_guard lock(m_mapLock);
            const auto it = m_hosts.find(hosts[i]);
            if (it != m_hosts.end())
                it->second = answered != 0 ? 1 : 0;
        }
    };
    const std::size_t helpers = std::min(hosts.size(), kMaxPingThreads) - (hosts.empty() ? 0 : 1);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
}
