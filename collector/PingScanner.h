#pragma once
// Whether each equipment address of the collector answers ICMP echoes, refreshed every 20
// seconds: 1 answered, 0 did not, -1 not yet tested (also for an unknown host).
// Thread-safe. A round sends every echo on one ICMP socket, paced, and matches each reply to its
// echo by source address, identifier and sequence: no host waits behind another, a reply is
// never read by a socket that was not waiting for it, and the cost of a round grows with the
// number of hosts only (a few system calls each). An echo the socket cannot take at once (its
// send buffer full of echoes that wait for neighbours that never answer) is sent again after a
// pause, never taken for a host that does not answer. Each result is stored as soon as it is known;
// the table is never held while the round waits. A new table keeps the results of the hosts it
// still holds, and the end of the scanner cuts a round short at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IcmpChannel;

class PingScanner {
public:
    // Opens the ICMP socket of one round (OpenIcmpChannel when empty); null when none can be had.
    using Opener = std::function<std::unique_ptr<IcmpChannel>()>;
    // One host's echo given by the caller in the socket's place: the number of answered echoes.
    using Echo = std::function<int(const std::string& host)>;
    // Each host with its state (1, 0, -1).
    using Table = std::map<std::string, int>;
    static constexpr std::chrono::milliseconds kRefreshPeriod{20000};
    // How long an echo waits for its reply; a host is silent after kAttempts such waits.
    static constexpr std::chrono::milliseconds kEchoWait{5000};
    static constexpr int kAttempts = 2;
    // Echoes sent per second at most, and per burst (between two readings of the socket).
    static constexpr int kEchoesPerSecond = 10000;
    static constexpr int kBurst = 50;
    // The longest the round waits on the socket without looking whether the scanner ends.
    static constexpr std::chrono::milliseconds kStopCheck{50};
    // A send the socket cannot take (its buffer is full) is made again after a pause, doubled
    // while the socket stays full up to the longest; the attempt counts only once the echo has
    // left. A socket that takes nothing for kBusyGiveUp ends the round, the hosts not yet sent to
    // keeping their states.
    static constexpr std::chrono::milliseconds kBusyPauseFirst{2};
    static constexpr std::chrono::milliseconds kBusyPauseLongest{100};
    static constexpr std::chrono::milliseconds kBusyGiveUp{60000};

    // Starts the refresh thread; `open` gives each round's socket, `period` is the wait before
    // each round, `wait` the wait for each echo's reply.
    explicit PingScanner(Opener open = {}, std::chrono::milliseconds period = kRefreshPeriod,
                         std::chrono::milliseconds wait = kEchoWait);
    // The same with a per-host echo in the socket's place: each echo the round sends is
    // answered at once when `echo` says the host answers, never otherwise.
    PingScanner(Echo echo, std::chrono::milliseconds period, std::chrono::milliseconds wait = kEchoWait);
    // Stops the thread; a round under way ends at once and stores nothing more.
    ~PingScanner();
    PingScanner(const PingScanner&) = delete;
    PingScanner& operator=(const PingScanner&) = delete;

    // Adds the host (or finds it) and marks it not yet tested.
    bool AddHost(const std::string& host);
    // The table becomes exactly these hosts: a host that is not among them is forgotten (PING
    // and PINGALL no longer answer for it), one that was already there keeps its state, a new
    // one is not yet tested.
    void SetHosts(const std::vector<std::string>& hosts);
    // The same with a table built beforehand (the states it holds are replaced by the known
    // ones), which takes the old one's place: `table` holds the old one after the call (the
    // caller frees it where it suits).
    void SwapTable(Table& table);
    // Whether the host is in the table.
    bool Knows(const std::string& host) const;
    // Whether the last round could open no ICMP socket: no host can be tested (they stay -1).
    bool Untestable() const;
    // The host's state; -1 for a host not in the table.
    int GetHostState(const std::string& host) const;
    // "host:ok," (answered), "host:ko," (did not answer) or "host:untested," (not pinged yet) for
    // every host in byte order, joined; empty for an empty table.
    std::string ListStates() const;
    // One round: pings every host of the table on one socket (the hosts that answered or were
    // never tested first, those silent last time after them), storing each result as soon as
    // it is known.
    void RefreshAll();

private:
    void Loop();
    // Stores the results gathered (host, state) for the hosts still in the table.
    void Store(std::vector<std::pair<std::string, int>>& results);

    Opener m_open;
    std::chrono::milliseconds m_period;
    std::chrono::milliseconds m_wait;
    mutable std::mutex m_mapLock;
    Table m_hosts;
    bool m_untestable = false;   // the last round had no ICMP socket (under m_mapLock)
    std::mutex m_stopLock;
    std::condition_variable m_stopSignal;
    bool m_stop = false;
    std::atomic<bool> m_stopping{false};   // read by the round
    std::thread m_thread;
};
