#include "collector/SyslogListener.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <thread>

#include "common/platform/NamedSync.h"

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
    // Each received datagram then carries the count of datagrams the socket dropped.
    const int on = 1;
    if (::setsockopt(OwnSocket(), SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) == 0)
        m_kernelDrops = 0;
}

SyslogListener::~SyslogListener()
{
    Stop();
}

void SyslogListener::Stop()
{
    m_alive = false;
    Interrupt();
}

void SyslogListener::Finish()
{
    // The socket is shut down: its receives no longer wait, and give what it still holds.
    m_finishing = true;
    Interrupt();
}

void SyslogListener::Run()
{
    std::vector<char> buffers(static_cast<std::size_t>(kBatch) * 65536);
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    sockaddr_in senders[kBatch];
    // Room for the drop count that comes with each datagram.
    alignas(cmsghdr) char controls[kBatch][CMSG_SPACE(sizeof(std::uint32_t))];
    std::vector<Datagram> batch;
    std::optional<std::chrono::steady_clock::time_point> finishBy;
    while (m_alive) {
        for (int i = 0; i < kBatch; ++i) {
            vectors[i].iov_base = buffers.data() + static_cast<std::size_t>(i) * 65536;
            vectors[i].iov_len = 65536;   // the largest UDP payload fits
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
            messages[i].msg_hdr.msg_control = controls[i];
            messages[i].msg_hdr.msg_controllen = sizeof controls[i];
        }
        const bool finishing = m_finishing;
        // A sender that goes on sending to a port that goes away does not hold it open.
        if (finishing && !finishBy)
            finishBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        if (finishBy && std::chrono::steady_clock::now() >= *finishBy)
            break;
        const int n = ::recvmmsg(OwnSocket(), messages, kBatch, finishing ? MSG_DONTWAIT : MSG_WAITFORONE, nullptr);
        if (!m_alive)
            break;
        if (n < 0) {
            if (finishing)
                break;   // nothing left
            if (errno != EINTR && errno != EAGAIN)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (n > 0) {
            // The last datagram's count is the newest.
            msghdr& last = messages[n - 1].msg_hdr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&last); c; c = CMSG_NXTHDR(&last, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                    std::uint32_t drops = 0;
                    std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
                    m_kernelDrops = drops;
                }
            }
        }
        if (!m_active) {
            if (finishing)
                break;
            continue;   // nothing is queued while the collector is stopped
        }
        batch.clear();
        for (int i = 0; i < n; ++i) {
            const auto length = messages[i].msg_len;
            if (length == 0)
                continue;
            batch.push_back({std::string(static_cast<const char*>(vectors[i].iov_base), length),
                             senders[i].sin_addr.s_addr});
        }
        if (batch.empty()) {
            // A shut-down socket with nothing left gives empty receives at once.
            if (finishing)
                break;
            continue;
        }
        {
            std::lock_guard lock(m_queueLock);
            for (auto& d : batch) {
                if (m_queuedBytes + d.text.size() > kMaxQueuedBytes) {
                    ++m_dropped;
                    continue;
                }
                m_queuedBytes += d.text.size();
                m_queue.push_back(std::move(d));
                ++m_queued;
            }
        }
        if (m_notifyEvent)
            m_notifyEvent->set();
    }
}

void SyslogListener::Take(std::vector<Datagram>& out)
{
    std::lock_guard lock(m_queueLock);
    if (out.empty()) {
        out.swap(m_queue);
    } else {
        for (auto& d : m_queue)
            out.push_back(std::move(d));
        m_queue.clear();
    }
    m_queuedBytes = 0;
}
