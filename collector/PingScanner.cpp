#include "collector/PingScanner.h"

#include <future>
#include <vector>

#include "common/net/IcmpPing.h"

PingScanner::PingScanner(Echo echo, std::chrono::milliseconds period)
    : m_echo(echo ? std::move(echo) : Echo([](const std::string& host) { return PingHost(host); })), m_period(period)
{
    m_thread = std::thread([this] { Loop(); });
}

PingScanner::~PingScanner()
{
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
        out += host + (state == 1 ? ":ok," : ":ko,");
    return out;
}

void PingScanner::RefreshAll()
{
    std::vector<std::string> hosts;
    {
        std::lock_guard lock(m_mapLock);
        for (const auto& entry : m_hosts)
            hosts.push_back(entry.first);
    }
    std::vector<std::future<int>> results;
    results.reserve(hosts.size());
    for (const auto& host : hosts)
        results.push_back(std::async(std::launch::async, [this, host] { return m_echo(host); }));
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const int answered = results[i].get();
        std::lock_guard lock(m_mapLock);
        const auto it = m_hosts.find(hosts[i]);
        if (it != m_hosts.end())
            it->second = answered != 0 ? 1 : 0;
    }
}
