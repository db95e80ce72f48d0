#pragma once
// Receives the Syslog datagrams of one UDP port and queues them, with their
// sender, for the main loop while the collector runs. One datagram is one
// line. The queue is bounded by bytes, its own and those all ports share
// (QueueBudget): what does not fit is dropped and counted, and the system's own
// drop count of the socket can be read at any time beside it. An empty datagram (no byte: no
// line to save) is counted, never queued, and never ends the port.
// The receiving is done in turns (ReceiveReady) by whichever thread serves
// the port: a SyslogReceivers thread that serves many ports, or Run() on a
// thread of the port's own.
// Thread-safe: one thread receives; the main loop takes the queue, switches
// Active, reads the counts and ends the listener with Stop() or Finish().

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "common/net/NetSocket.h"

struct Datagram {
    std::string text;     // the datagram's bytes
    in_addr_t sender;     // network order
};

// The batch buffers of one receiving thread: room for kBatch datagrams of the largest size.
// The memory is mapped on the first receive, never filled beforehand (a small datagram touches
// one page of its slot), and given back by Release(). Not thread-safe: one thread uses it.
class ReceiveBuffers {
public:
    static constexpr int kBatch = 64;                // datagrams per system call
    static constexpr std::size_t kSlot = 65536;      // the largest UDP payload fits
    ReceiveBuffers() = default;
    ~ReceiveBuffers() { Release(); }
    ReceiveBuffers(const ReceiveBuffers&) = delete;
    ReceiveBuffers& operator=(const ReceiveBuffers&) = delete;
    // The slots' memory, mapped now when it is not yet; null when it cannot be mapped.
    char* Slots();
    // Gives the memory back to the system (mapped again at the next use).
    void Release();
    bool Held() const { return m_slots != nullptr; }
    // The datagrams of one receive, copied out of the slots.
    std::vector<Datagram> batch;

private:
    char* m_slots = nullptr;
};

// The memory that the queues of all ports may hold together, from the receive of a datagram
// until the main loop has handled it; what would pass it is dropped and counted by the port.
// Thread-safe: the receiving threads take, the main loop gives back.
class QueueBudget {
public:
    static constexpr std::size_t kDefaultLimit = 256 * 1024 * 1024;
    explicit QueueBudget(std::size_t limit = kDefaultLimit) : m_limit(limit) {}
    // The bytes a queued datagram is counted for: its text, its entry and the allocator's share.
    static std::size_t Cost(const Datagram& d) { return d.text.size() + sizeof(Datagram) + 16; }
    // Takes `bytes` when they fit under the limit; false (nothing taken) when they do not.
    bool Take(std::size_t bytes);
    void Give(std::size_t bytes) { m_used.fetch_sub(bytes, std::memory_order_relaxed); }
    std::size_t InUse() const { return m_used.load(std::memory_order_relaxed); }
    std::size_t Limit() const { return m_limit; }
    // The most held at once since the last call, which starts a new count.
    std::size_t TakePeak() { return m_peak.exchange(InUse(), std::memory_order_relaxed); }

private:
    const std::size_t m_limit;
    std::atomic<std::size_t> m_used{0};
    std::atomic<std::size_t> m_peak{0};
};

class SyslogListener : public NetSocket, public ListenerBase {
public:
    // The most one port may hold (QueueBudget::Cost of its datagrams), whatever the shared bound.
    static constexpr std::size_t kMaxQueuedBytes = 64 * 1024 * 1024;
    static constexpr int kReceiveBuffer = 8 * 1024 * 1024;   // the socket's receive buffer
    static constexpr int kBatch = ReceiveBuffers::kBatch;
    // How long a port that goes away goes on taking what a sender still sends (Finish).
    static constexpr std::chrono::milliseconds kFinishLimit{250};

    // Binds the port (socket and bind only); Alive() is false when that failed. The socket
    // does not wait in its receives: ReceiveReady takes what it holds.
    SyslogListener(int port, int family, int type, int protocol);
    ~SyslogListener() override;

    // The receive loop on a thread of the port's own: waits for datagrams and receives them in
    // turns; returns after Stop(), or after Finish() once what the socket held has been taken.
    void Run() override;
    // Ends the receiving: the port's thread (or the next turn) ends it without taking more.
    void Stop();
    // Ends the receiving once the datagrams the socket holds have been taken (queued while
    // active): for a port that goes away, whose queue is then handled before it closes. What a
    // sender still sends past kFinishLimit is received and counted as dropped, not queued.
    void Finish();

    // What one turn of receiving found.
    enum class Turn {
        Empty,   // the socket holds nothing more now: wait until it is readable again
        More,    // the turn ended with datagrams left: another turn takes them
        Ended,   // Stop(), or Finish() and the socket is empty: no more turns
    };
    // One turn: receives, without waiting, at most `maxBatches` batches of what the socket holds
    // now into `buffers`, and queues them while active. Called by one thread at a time.
    Turn ReceiveReady(ReceiveBuffers& buffers, int maxBatches);

    bool Alive() const { return m_alive; }
    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    int Index() const { return m_index; }
    void SetIndex(int index) { m_index = index; }

    // The bound the queues of all ports share; none when never set. Set before receiving.
    void SetBudget(QueueBudget* budget) { m_budget = budget; }
    // Appends every queued datagram to `out`, oldest first, and empties the queue. Returns what
    // they cost; with a budget, that stays taken from it until Release(cost) once they are
    // handled.
    std::size_t Take(std::vector<Datagram>& out);
    // Gives the room of an empty queue back (after a flood).
    void ReleaseRoom();
    // A batch taken from the queue that the main loop left part way (to answer a command): it
    // keeps `batch` from `from` on, and its cost, and gives them back before anything queued
    // since. The main loop's thread only.
    void Hold(std::vector<Datagram>& batch, std::size_t from, std::size_t cost);
    bool HasHeld() const { return m_heldFrom < m_held.size(); }
    // The held batch into `out` (empty), with where to go on from; returns its cost.
    std::size_t TakeHeld(std::vector<Datagram>& out, std::size_t& from);
    void Release(std::size_t cost)
    {
        if (m_budget)
            m_budget->Give(cost);
    }
    // Whether the queue holds a datagram (a hint, without the lock).
    bool HasQueued() const { return m_hasQueued; }
    // Datagrams dropped by the collector (since construction): the queue was full, they came
    // past the finish limit of a port that went away, or the stop left them unsaved.
    std::uint64_t Dropped() const { return m_dropped; }
    // Datagrams received while the collector was stopped (not active), not saved (since
    // construction).
    std::uint64_t WhileStopped() const { return m_whileStopped; }
    // Takes, once no thread receives for the port any more (after SyslogReceivers::Remove), what
    // its socket still holds, and lets nothing more in (the socket is tied to its own address):
    // queued when `keep` and the port is active (as the budget allows; else dropped), counted as
    // dropped when not `keep`, and counted as received while stopped when not active. What a
    // socket holds at its close is so never lost unseen. The main loop's thread.
    void Seal(bool keep);
    // Counts taken datagrams that the collector ends without handling (at the stop).
    void CountDropped(std::uint64_t count) { m_dropped += count; }
    // Datagrams received and queued (since construction).
    std::uint64_t Queued() const { return m_queued; }
    // Empty datagrams received (since construction), whoever sent them and whatever the state:
    // they hold no line, and are counted here only.
    std::uint64_t Empty() const { return m_empty; }
    // Datagrams the system dropped before they reached the collector (a full socket buffer),
    // as the system counts them for the socket now (the drops column of /proc/net/udp); -1 when
    // the system does not say. The main loop's thread reads it; the socket must be open.
    std::int64_t KernelDrops() const;

    // Datagrams from a sender that is no equipment of this port: counted, with the first
    // distinct senders since the last report. The main loop's thread only.
    static constexpr std::size_t kStrangersNamed = 5;
    void CountStranger(in_addr_t sender);
    std::uint64_t Strangers() const { return m_strangers; }
    // Datagrams from an equipment of this port that no running collect takes (its collects are
    // stopped): counted, not saved. The main loop's thread only.
    void CountNotCollected() { ++m_notCollected; }
    std::uint64_t NotCollected() const { return m_notCollected; }
    // The senders seen since the last call (at most kStrangersNamed, in the order they came) and
    // whether others came too; starts a new list.
    std::vector<in_addr_t> TakeStrangerSenders(bool& more);

private:
    // Ends a port that went on receiving past its finish limits: what its socket still holds is
    // counted as dropped.
    Turn EndCountingWhatIsLeft();
    // Ends a finishing port whose socket held nothing more: no sender reaches it any more.
    Turn EndFinished();
    // Queues the datagrams of `batch` (emptied) as the port's own bound and the shared one allow;
    // those that do not fit are counted as dropped.
    void QueueBatch(std::vector<Datagram>& batch);
    // Ties the socket to its own address: no other sender's datagram reaches it any more.
    void TieToItself();

    std::atomic<bool> m_active{false};
    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_finishing{false};
    std::atomic<int> m_index{-1};
    std::optional<std::chrono::steady_clock::time_point> m_finishBy;   // the receiving thread's
    std::mutex m_queueLock;
    std::vector<Datagram> m_queue;
    std::size_t m_queuedBytes = 0;          // QueueBudget::Cost of the queue
    QueueBudget* m_budget = nullptr;
    std::atomic<bool> m_hasQueued{false};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_whileStopped{0};
    std::atomic<std::uint64_t> m_queued{0};
    std::atomic<std::uint64_t> m_empty{0};
    mutable std::atomic<std::int64_t> m_kernelDrops{-1};   // the last count the system gave
    std::uint64_t m_strangers = 0;              // the main loop's
    std::uint64_t m_notCollected = 0;           // the main loop's
    std::vector<Datagram> m_held;               // the main loop's, see Hold
    std::size_t m_heldFrom = 0;
    std::size_t m_heldCost = 0;
    std::vector<in_addr_t> m_strangerSenders;   // since the last report, the first few
    bool m_moreStrangerSenders = false;
};
