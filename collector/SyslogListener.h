#pragma once
// Receives the Syslog datagrams of one UDP port and queues them, with their
// sender, for the main loop while the collector runs. One datagram is one
// line. The queue is bounded by bytes; what does not fit is dropped and
// counted, and the system's own drop count of the socket is kept beside it.
// An empty datagram is skipped and never ends the port.
// Thread-safe: the port's thread runs Run(); the main loop takes the queue,
// switches Active and ends the listener with Stop().

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "common/net/NetSocket.h"

struct Datagram {
    std::string text;     // the datagram's bytes
    in_addr_t sender;     // network order
};

class SyslogListener : public NetSocket, public ListenerBase {
public:
    static constexpr std::size_t kMaxQueuedBytes = 64 * 1024 * 1024;
    static constexpr int kReceiveBuffer = 8 * 1024 * 1024;   // the socket's receive buffer
    static constexpr int kBatch = 64;                        // datagrams per system call

    // Binds the port (socket and bind only); Alive() is false when that failed.
    SyslogListener(int port, int family, int type, int protocol);
    ~SyslogListener() override;

    // The receive loop; returns after Stop().
    void Run() override;
    // Ends the loop: the blocked receive wakes and the thread returns.
    void Stop();
    // Ends the loop once the datagrams the socket holds have been taken (queued while active):
    // for a port that goes away, whose queue is then handled before it closes.
    void Finish();

    bool Alive() const { return m_alive; }
    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    int Index() const { return m_index; }
    void SetIndex(int index) { m_index = index; }

    // Appends every queued datagram to `out`, oldest first, and empties the queue.
    void Take(std::vector<Datagram>& out);
    // Datagrams dropped because the queue was full (since construction).
    std::uint64_t Dropped() const { return m_dropped; }
    // Datagrams received and queued (since construction).
    std::uint64_t Queued() const { return m_queued; }
    // Datagrams the system dropped before they reached the collector (a full socket buffer),
    // as the socket last reported it with a received datagram; -1 when the system does not say.
    std::int64_t KernelDrops() const { return m_kernelDrops; }

private:
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_finishing{false};
    std::atomic<int> m_index{-1};
    std::mutex m_queueLock;
    std::vector<Datagram> m_queue;
    std::size_t m_queuedBytes = 0;
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_queued{0};
    std::atomic<std::int64_t> m_kernelDrops{-1};
};
