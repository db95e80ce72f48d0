#pragma once
// Whether each equipment address of the collector answers ICMP echoes, refreshed every 20
// seconds: 1 answered, 0 did not, -1 not yet tested (also for an unknown host).
// Thread-safe. A refresh pings the hosts on at most kMaxPingThreads threads at once, outside
// the table's lock, so that the PING and PINGALL commands never wait on a scan and a long
// equipment list never starts a thread per host; each result is stored as soon as it is known,
// so that a host that does not answer delays only itself.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PingScanner {
public:
    using Echo = std::function<int(const std::string& host)>;
    // Each host with its state (1, 0, -1).
    using Table = std::map<std::string, int>;
    static constexpr std::chrono::milliseconds kRefreshPeriod{20000};
    static constexpr std::size_t kMaxPingThreads = 16;

    // Starts the refresh thread; `echo` pings one host (PingHost when empty), `period` is the
    // wait before each round.
    explicit PingScanner(Echo echo = {}, std::chrono::milliseconds period = kRefreshPeriod);
    // Stops the thread; a round under way ends once the echoes in flight have (at most one per
    // pinging thread), and stores nothing.
    ~PingScanner();
    PingScanner(const PingScanner&) = delete;
    PingScanner& operator=(const PingScanner&) = delete;

    // Adds the host (or finds it) and marks it not yet tested.
    bool AddHost(const std::string& host);
    // The table becomes exactly these hosts, each marked not yet tested: a host that is not
    // among them is forgotten (PING and PINGALL no longer answer for it).
    void SetHosts(const std::vector<std::string>& hosts);
    // The same with a table built beforehand (every state -1), which takes the old one's place:
    // `table` holds the old one after the call (the caller frees it where it suits).
    void SwapTable(Table& table);
    // Whether the host is in the table.
    bool Knows(const std::string& host) const;
    // The host's state; -1 for a host not in the table.
    int GetHostState(const std::string& host) const;
    // "host:ok," (answered), "host:ko," (did not answer) or "host:untested," (not pinged yet) for
    // every host in byte order, joined; empty for an empty table.
    std::string ListStates() const;
    // One round: pings every host of the table (kMaxPingThreads at a time), storing each result
    // as soon as it is known.
    void RefreshAll();

private:
    void Loop();

    Echo m_echo;
    std::chrono::milliseconds m_period;
    mutable std::mutex m_mapLock;
    Table m_hosts;
    std::mutex m_stopLock;
    std::condition_variable m_stopSignal;
    bool m_stop = false;
    std::atomic<bool> m_stopping{false};   // read by the pinging threads
    std::thread m_thread;
};
