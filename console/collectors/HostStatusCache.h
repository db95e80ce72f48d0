#pragma once
// The reachability of the declared equipment addresses: 1 reachable, 0 not
// reachable, -1 not yet tested (or unknown). A refresh thread tests every host
// every period: an ICMP echo from the console, and when that gets no answer,
// the link state that the collector poller keeps for the address ("Up" when a
// collector reaches it).
// Thread-safe. Readers never wait on a refresh: the echoes of a cycle run
// without the table lock (several at once) and readers keep seeing the last
// state until the cycle stores the new one. Lock order: the table lock is
// never held while pinging or while asking the poller.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class HostStatusCache {
public:
    struct Options {
        // Number of echo replies from a host (PingHost when empty).
        std::function<int(const std::string&)> ping;
        // The poller's link text of an address; empty when there is no poller.
        std::function<std::string(const std::string&)> linkState;
        std::chrono::milliseconds period{20000};
        int parallelEchoes = 16;
        bool startThread = true;
    };

    explicit HostStatusCache(Options options);
    virtual ~HostStatusCache();   // stops the refresh thread (after the echoes under way)
    HostStatusCache(const HostStatusCache&) = delete;
    HostStatusCache& operator=(const HostStatusCache&) = delete;

    // Adds the host (or finds it) with state -1. True.
    bool AddHost(const std::string& host);
    // Removes the host; false when it was not there.
    bool RemoveHost(const std::string& host);
    // 1, 0, or -1 (not tested, or not in the table).
    int GetHostState(const std::string& host) const;
    void SetHostState(const std::string& host, int state);
    // Tests one host now (echo, then the link fallback) and stores the result when the host is
    // still in the table; returns the new state.
    int RefreshHost(const std::string& host);
    // One cycle over every host.
    void RefreshAll();
    // Asks the refresh thread to end and waits for it (safe to call twice).
    void Shutdown();
    bool Running() const { return m_running; }

private:
    int Test(const std::string& host);
    void Loop();

    Options m_options;
    mutable std::mutex m_mapLock;
    std::map<std::string, int> m_hosts;
    std::mutex m_stopLock;
    std::condition_variable m_stopSignal;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};
