#pragma once
// JobCollectManager: the live collects that Apply Collect steps analyse. Starts
// a collect on the collector serving its equipment, makes the job engine that
// collector's job consumer, hands each forwarded line to the queue of every
// step running that collect, and ends the collect on the collector when its
// last step stops.
// Thread-safety: all public operations may be called from any thread; a
// listener thread of its own takes the forwarded messages. Lock order: the
// entries lock, then the collectors lock; a queue is locked under the entries lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the manager uses of the collector poller, keyed by collector address.
class JobCollectPoller {
public:
    virtual ~JobCollectPoller() = default;
    // 1 when connected.
    virtual int IsConnected(const std::string& address) = 0;
    virtual bool StartCollect(const std::string& address, const std::string& collect) = 0;
    // StartCollect that waits for the collector's answer: false when it refused the collect, with
    // its words in `refusal` (may be null).
    virtual bool StartCollectAnswered(const std::string& address, const std::string& collect, std::string* refusal)
    {
        (void)refusal;
        return StartCollect(address, collect);
    }
    // Sends the collector its configuration (and waits for its reload) when it does not hold the
    // one the console would send it now, as a collect run by hand does. False, with why in
    // `why` (may be null), when it does not hold it afterwards.
    virtual bool BringConfigurationUpToDate(const std::string& address, std::string* why)
    {
        (void)address;
        (void)why;
        return true;
    }
    virtual bool StopCollect(const std::string& address, const std::string& collect) = 0;
    // Kind 3: jobs.
    virtual bool SetConsumer(const std::string& address, int kind, bool on) = 0;
    // Waits up to `timeout` for one of the collector's job events: 0 a message was queued,
    // 1 stop, 2 the connection was lost; -1 on time-out or failure.
    virtual int WaitJobEvent(const std::string& address, std::chrono::milliseconds timeout) = 0;
    // Takes one unit of the collector's count of queued job messages without waiting.
    virtual bool TryTakeForwarded(const std::string& address) = 0;
    // The oldest queued job message of the collector; empty when none.
    virtual std::string PeekJobLine(const std::string& address) = 0;
    virtual void DropJobLine(const std::string& address) = 0;
    // The forwarded lines of the collector that its full job queue could not take since the last
    // call, per collect name.
    virtual std::map<std::string, std::uint64_t> TakeJobDropped(const std::string& /*address*/) { return {}; }
};

class JobCollectManager {
public:
    static constexpr int32_t kMaxId = 1000000000;
    // The lines a step's queue holds before it counts what it cannot take (TakeDropped).
    static constexpr std::size_t kLineLimit = 100000;

    // `poller` may be null: then no collect can start. Starts the listener thread.
    explicit JobCollectManager(std::shared_ptr<JobCollectPoller> poller, std::size_t lineLimit = kLineLimit);
    // Stops the listener thread, then every entry.
    ~JobCollectManager();
    JobCollectManager(const JobCollectManager&) = delete;
    JobCollectManager& operator=(const JobCollectManager&) = delete;

    // Identifier of a new entry of the collect, or -1 (collect, filter, equipment or its
    // collector missing in the configuration, collector not connected, its configuration not
    // brought up to date, start refused), with `why` (may be null) saying so in the words of the
    // Collect view or of the collector. The collector is first sent its configuration when it does
    // not hold the one the console would send it now.
    int StartCollect(const std::string& collect, std::string* why = nullptr);
    bool GetFilterName(int id, std::string& filter);
    // True when lines arrived within the time; false at once for an unknown id.
    bool WaitForLines(int id, int timeoutMs);
    // 1 with the oldest line, 0 when the queue is empty, -1 for an unknown id.
    int PopLine(int id, std::string& line);
    // The forwarded lines of the collect that this step could not take since the last call (its
    // queue was full, or the collector link's job queue was); 0 for an unknown id.
    std::uint64_t TakeDropped(int id);
    bool StopCollect(int id);

    // Tests: the next identifier to try.
    void SetNextId(int32_t id);
    // The collector address a collect's equipment is served by; empty when none.
    static std::string CollectorAddressOf(const std::string& collect, std::string* filter);

private:
    struct Entry {
        std::string collect;
        std::string address;
        std::string filter;
        std::mutex queueLock;
        std::deque<std::string> queue;
        std::uint64_t dropped = 0;
        std::condition_variable event;
        bool signalled = false;
    };
    bool Register(const std::string& address, const std::string& collect, std::string* refusal);
    void Release(const std::string& address, const std::string& collect);
    void Listen(std::stop_token stop);
    void Dispatch(const std::string& message);
    // Adds what the collector's job queue could not take to every step of each collect.
    void CountDropped(const std::map<std::string, std::uint64_t>& dropped);

    std::shared_ptr<JobCollectPoller> m_poller;
    std::size_t m_lineLimit;
    std::mutex m_entriesLock;
    int32_t m_nextId = 0;
    std::map<int, std::shared_ptr<Entry>> m_entries;
    std::map<std::string, std::vector<int>> m_idsByCollect;
    std::mutex m_collectorsLock;
    std::map<std::string, std::map<std::string, int>> m_collectors;
    std::jthread m_listener;
};
