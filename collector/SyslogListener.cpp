#include "collector/SyslogListener.h"

#include <algorithm>
#include <cerrno>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>

#include "common/platform/NamedSync.h"

char* ReceiveBuffers::Slots()
{
    if (!m_slots) {
        // Mapped, not allocated: the pages are the system's until a datagram is written in them,
        // and Release gives them back whatever the allocator would keep.
        void* p = ::mmap(nullptr, static_cast<std::size_t>(kBatch) * kSlot, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED)
            m_slots = static_cast<char*>(p);
    }
    return m_slots;
}

void ReceiveBuffers::Release()
{
    if (m_slots)
        ::munmap(m_slots, static_cast<std::size_t>(kBatch) * kSlot);
    m_slots = nullptr;
    std::vector<Datagram>().swap(batch);
}

SyslogListener::SyslogListener(int port, int family, int type, int protocol) : NetSocket(port, family, type, protocol)
{
    if (!InitServer()) {
        m_alive = false;
        return;
    }
    // A large receive buffer carries bursts while the main loop runs a command.
    const int size = kReceiveBuffer;
    if (::setsockopt(OwnSocket(), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(OwnSocket(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    KernelDrops();
}

bool QueueBudget::Take(std::size_t bytes)
{
    std::size_t used = m_used.load(std::memory_order_relaxed);
    do {
        if (used + bytes > m_limit)
            return false;
    } while (!m_used.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    std::size_t peak = m_peak.load(std::memory_order_relaxed);
    while (used + bytes > peak && !m_peak.compare_exchange_weak(peak, used + bytes, std::memory_order_relaxed)) {
    }
    return true;
}

SyslogListener::~SyslogListener()
{
    Stop();
    // What is still queued or held gives its share of the shared bound back.
    Release(m_heldCost);
    std::lock_guard lock(m_queueLock);
    Release(m_queuedBytes);
}

void SyslogListener::Stop()
{
    m_alive = false;
    Interrupt();
}

void SyslogListener::Finish()
{
    // The socket is shut down: it wakes whoever waits for it, and its receives give what it
    // still holds.
    m_finishing = true;
    Interrupt();
}

std::int64_t SyslogListener::KernelDrops() const
{
    const SocketHandle fd = OwnSocket();
    if (fd != kNoSocket) {
        std::uint32_t info[SK_MEMINFO_VARS] = {};
        socklen_t length = sizeof info;
        if (::getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &length) == 0 &&
            length > SK_MEMINFO_DROPS * sizeof info[0])
            m_kernelDrops = info[SK_MEMINFO_DROPS];
    }
    return m_kernelDrops;
}

void SyslogListener::Run()
{
    ReceiveBuffers buffers;
    for (;;) {
        const Turn turn = ReceiveReady(buffers, 16);
        if (turn == Turn::Ended)
            return;
        if (turn == Turn::Empty) {
            // Stop and Finish shut the socket down, which makes it readable at once.
            pollfd p{OwnSocket(), POLLIN, 0};
            ::poll(&p, 1, -1);
        }
    }
}

SyslogListener::Turn SyslogListener::ReceiveReady(ReceiveBuffers& buffers, int maxBatches)
{
    if (!m_alive)
        return Turn::Ended;
    const bool finishing = m_finishing;
    const auto now = std::chrono::steady_clock::now();
    if (finishing && !m_finishBy)
        m_finishBy = now + kFinishLimit;
    // A sender that goes on sending to a port that goes away does not hold it open: past the
    // limit what comes is counted as dropped, and past twice the limit the port ends.
    const bool late = finishing && now >= *m_finishBy;
    if (late && now >= *m_finishBy + kFinishLimit)
        return EndCountingWhatIsLeft();
    char* slots = buffers.Slots();
    if (!slots) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return finishing ? Turn::Ended : Turn::Empty;
    }
    std::vector<Datagram>& batch = buffers.batch;
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    sockaddr_in senders[kBatch];
    for (int round = 0; round < maxBatches; ++round) {
        for (int i = 0; i < kBatch; ++i) {
            vectors[i].iov_base = slots + static_cast<std::size_t>(i) * ReceiveBuffers::kSlot;
            vectors[i].iov_len = ReceiveBuffers::kSlot;
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
        const int n = ::recvmmsg(OwnSocket(), messages, kBatch, MSG_DONTWAIT, nullptr);
        if (!m_alive)
            return Turn::Ended;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (finishing)
                return EndFinished();   // nothing left
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return Turn::Empty;
        }
        batch.clear();
        int empty = 0;
        bool shutDown = false;
        for (int i = 0; i < n; ++i) {
            const auto length = messages[i].msg_len;
            if (length == 0) {
                // An empty datagram has a sender; a shut-down socket's empty receive has none.
                if (messages[i].msg_hdr.msg_namelen > 0)
                    ++empty;
                else
                    shutDown = true;
                continue;
            }
            batch.push_back({std::string(static_cast<const char*>(vectors[i].iov_base), length),
                               senders[i].sin_addr.s_addr});
        }
        if (empty > 0)
            m_empty += static_cast<std::uint64_t>(empty);
        if (batch.empty()) {
            // A shut-down socket with nothing left gives empty receives at once.
            if (shutDown || n == 0)
                return finishing ? EndFinished() : Turn::Empty;
            continue;
        }
        if (!m_active) {
            // Nothing is queued while the collector is stopped, but every datagram is counted.
            m_whileStopped += batch.size();
            continue;
        }
        if (late) {
            m_dropped += batch.size();
            continue;
        }
        QueueBatch(batch);
        if (m_notifyEvent)
            m_notifyEvent->set();
    }
    batch.clear();
    return Turn::More;
}

SyslogListener::Turn SyslogListener::EndFinished()
{
    // A port that goes away takes nothing more once it has taken what its socket held: tied to
    // its own address now, it leaves Seal only what came in between, however long the owner
    // takes to seal it (a sender that goes on sending is refused by the system, which says so).
    TieToItself();
    return Turn::Ended;
}

SyslogListener::Turn SyslogListener::EndCountingWhatIsLeft()
{
    // What the socket still holds would go unseen at its close (the system does not count it as
    // dropped): the socket is tied to its own address, so that no sender adds to it any more,
    // and what it holds is received and counted as dropped.
    TieToItself();
    const SocketHandle fd = OwnSocket();
    char byte = 0;
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    sockaddr_in senders[kBatch];
    for (bool more = true; more;) {
        for (int i = 0; i < kBatch; ++i) {
            vectors[i] = {&byte, 1};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
        const int n = ::recvmmsg(fd, messages, kBatch, MSG_DONTWAIT, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::uint64_t taken = 0, empty = 0;
        for (int i = 0; i < n; ++i) {
            if (messages[i].msg_len > 0)
                ++taken;
            else if (messages[i].msg_hdr.msg_namelen > 0)
                ++empty;   // an empty datagram is counted as such, never queued
            else
                more = false;   // a shut-down socket with nothing left
        }
        (m_active ? m_dropped : m_whileStopped) += taken;
        m_empty += empty;
    }
    return Turn::Ended;
}

void SyslogListener::TieToItself()
{
    const SocketHandle fd = OwnSocket();
    sockaddr_in self{};
    socklen_t length = sizeof self;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) == 0 && self.sin_family == AF_INET) {
        if (self.sin_addr.s_addr == htonl(INADDR_ANY))
            self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&self), sizeof self);
    }
}

void SyslogListener::QueueBatch(std::vector<Datagram>& batch)
{
    {
        std::lock_guard lock(m_queueLock);
        // The whole batch is taken from the shared bound at once when it fits; else datagram
        // by datagram, each that does not fit dropped.
        std::size_t cost = 0;
        for (const auto& d : batch)
            cost += QueueBudget::Cost(d);
        const bool whole = m_queuedBytes + cost <= kMaxQueuedBytes && (!m_budget || m_budget->Take(cost));
        for (auto& d : batch) {
            const std::size_t one = QueueBudget::Cost(d);
            if (!whole && (m_queuedBytes + one > kMaxQueuedBytes || (m_budget && !m_budget->Take(one)))) {
                ++m_dropped;
                continue;
            }
            m_queuedBytes += one;
            m_queue.push_back(std::move(d));
            ++m_queued;
        }
        m_hasQueued = !m_queue.empty();
    }
    batch.clear();
}

void SyslogListener::Seal(bool keep)
{
    const SocketHandle fd = OwnSocket();
    if (fd == kNoSocket)
        return;
    if (!keep || !m_active) {
        EndCountingWhatIsLeft();   // tied, and what is left counted without being copied
        return;
    }
    TieToItself();
    // What came between the last receive and the tie (a sender that went on sending) is taken
    // now; nothing comes after it.
    std::vector<char> buffer(ReceiveBuffers::kSlot);
    std::vector<Datagram> batch;
    for (;;) {
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&sender), &length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        if (n == 0) {
            // An empty datagram (counted, never queued) has a sender; a shut-down socket with
            // nothing left has none.
            if (length == 0)
                break;
            ++m_empty;
            continue;
        }
        if (!m_active)
            ++m_whileStopped;
        else if (!keep)
            ++m_dropped;
        else
            batch.push_back({std::string(buffer.data(), static_cast<std::size_t>(n)), sender.sin_addr.s_addr});
    }
    if (!batch.empty())
        QueueBatch(batch);
}

void SyslogListener::ReleaseRoom()
{
    if (!HasHeld())
        std::vector<Datagram>().swap(m_held);
    std::lock_guard lock(m_queueLock);
    if (m_queue.empty())
        std::vector<Datagram>().swap(m_queue);
}

void SyslogListener::Hold(std::vector<Datagram>& batch, std::size_t from, std::size_t cost)
{
    m_held.clear();
    m_held.swap(batch);
    m_heldFrom = from;
    m_heldCost = cost;
}

std::size_t SyslogListener::TakeHeld(std::vector<Datagram>& out, std::size_t& from)
{
    out.clear();
    out.swap(m_held);
    from = m_heldFrom;
    m_heldFrom = 0;
    const std::size_t cost = m_heldCost;
    m_heldCost = 0;
    return cost;
}

std::size_t SyslogListener::Take(std::vector<Datagram>& out)
{
    std::lock_guard lock(m_queueLock);
    const std::size_t cost = m_queuedBytes;
    if (out.empty()) {
        out.swap(m_queue);
    } else {
        for (auto& d : m_queue)
            out.push_back(std::move(d));
        m_queue.clear();
    }
    m_queuedBytes = 0;
    m_hasQueued = false;
    return cost;
}

void SyslogListener::CountStranger(in_addr_t sender)
{
    ++m_strangers;
    if (std::find(m_strangerSenders.begin(), m_strangerSenders.end(), sender) != m_strangerSenders.end())
        return;
    if (m_strangerSenders.size() < kStrangersNamed)
        m_strangerSenders.push_back(sender);
    else
        m_moreStrangerSenders = true;
}

std::vector<in_addr_t> SyslogListener::TakeStrangerSenders(bool& more)
{
    more = m_moreStrangerSenders;
    m_moreStrangerSenders = false;
    std::vector<in_addr_t> senders;
    senders.swap(m_strangerSenders);
    return senders;
}
