/*
 * Keeps a table of host states and refreshes it from a background thread. Each cycle copies the
 * host names, tests them on several short-lived threads and stores each result, taking the table
 * lock just for the copy and the stores. Clearing m_running ends both the wait between cycles and
 * the handing out of further hosts; Shutdown then joins the thread.
 */
#include "console/collectors/HostStatusCache.h"

#include "common/net/IcmpPing.h"

#include <algorithm>
#include <vector>

HostStatusCache::HostStatusCache(Options options) : m_options(std::move(options))
{
    if (!m_options.ping)
        m_options.ping = [](const std::string& host) { return PingHost(host); };
    // Started last, because the loop uses the ping function filled in above.
    if (m_options.startThread)
        m_thread = std::thread([this] { Loop(); });
}

HostStatusCache::~HostStatusCache()
{
    Shutdown();
}

void HostStatusCache::Shutdown()
{
    {
        // Clearing the flag under the lock keeps the change from falling between the loop's check
        // and its sleep, where the wake-up would be missed for a whole period.
        std::lock_guard lock(m_stopLock);
        m_running = false;
    }
    m_stopSignal.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void HostStatusCache::Loop()
{
    for (;;) {
        {
            std::unique_lock lock(m_stopLock);
            // The wait comes before the first refresh, so a new cache tests nothing on its own for
            // one period.
            if (m_stopSignal.wait_for(lock, m_options.period, [this] { return !m_running.load(); }))
                return;
        }
        RefreshAll();
    }
}

bool HostStatusCache::AddHost(const std::string& host)
{
    std::lock_guard lock(m_mapLock);
    // A host already in the table goes back to -1 too.
    m_hosts[host] = -1;
    return true;
}

bool HostStatusCache::RemoveHost(const std::string& host)
{
    std::lock_guard lock(m_mapLock);
    return m_hosts.erase(host) > 0;
}

int HostStatusCache::GetHostState(const std::string& host) const
{
    std::lock_guard lock(m_mapLock);
    const auto it = m_hosts.find(host);
    return it == m_hosts.end() ? -1 : it->second;
}

void HostStatusCache::SetHostState(const std::string& host, int state)
{
    std::lock_guard lock(m_mapLock);
    m_hosts[host] = state;
}

int HostStatusCache::Test(const std::string& host)
{
    if (m_options.ping(host) != 0)
        return 1;
    if (m_options.linkState)
        return m_options.linkState(host) == "Up" ? 1 : 0;
    return 0;
}

int HostStatusCache::RefreshHost(const std::string& host)
{
    const int state = Test(host);
    std::lock_guard lock(m_mapLock);
    // Looked up again instead of assigned with [], so a host removed during the ping does not come
    // back.
    const auto it = m_hosts.find(host);
    if (it != m_hosts.end())
        it->second = state;
    return state;
}

void HostStatusCache::RefreshAll()
{
    std::vector<std::string> hosts;
    {
        std::lock_guard lock(m_mapLock);
        for (const auto& [host, state] : m_hosts)
            hosts.push_back(host);
    }
    // Echoes in parallel, a bounded number at a time; each stores its own result.
    std::atomic<std::size_t> next{0};
    // The calling thread is one of the workers: 40 hosts with a limit of 16 start 15 threads, 3
    // hosts start 2.
    const int workers = std::max(1, std::min<int>(m_options.parallelEchoes, static_cast<int>(hosts.size())));
    std::vector<std::thread> threads;
    auto work = [&] {
        for (;;) {
            const std::size_t i = next++;
            if (i >= hosts.size() || !m_running)
                return;
            RefreshHost(hosts[i]);
        }
    };
    if (hosts.empty())
        return;
    for (int i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (auto& t : threads)
        t.join();
}
