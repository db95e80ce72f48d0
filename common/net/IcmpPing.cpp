/*
 * Counts the echo requests a host answers, over a socket opened for that one call. IcmpPing
 * resolves the host, gets a channel and, for each attempt, sends a request with fresh identifier
 * and sequence numbers, then reads datagrams until the matching reply or the deadline. The channel
 * hides how the two socket kinds differ: it strips the IP header a raw socket delivers and reports
 * the identifier the kernel puts into datagram requests. Calls share the two counters, the log
 * sink and the flag that limits the missing-rights line to one.
 */
#include "common/net/IcmpPing.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <algorithm>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/net/NetSocket.h"

namespace {

// Both counters are cut to 16 bits where they are used, so they wrap from 65535 to 0; requests
// running at the same time get different numbers.
std::atomic<std::uint32_t> g_identifier{1};
std::atomic<std::uint32_t> g_sequence{1};
std::atomic<bool> g_reported{false};
std::mutex g_sinkLock;
std::function<void(const std::string&)> g_sink;

void ReportNoIcmp()
{
    // The exchange lets one thread through. The flag is spent even when no sink is set yet, so a
    // sink set later does not get the line.
    if (g_reported.exchange(true))
        return;
    const std::string line =
        "ICMP echo unavailable: no datagram ICMP socket (net.ipv4.ping_group_range does not admit this "
        "group) and no raw socket (needs CAP_NET_RAW: root or setcap cap_net_raw+ep); pings stay unanswered";
    // The sink runs under this lock, so it must not call SetIcmpLogSink, which would wait for the
    // same lock.
    std::lock_guard lock(g_sinkLock);
    if (g_sink)
        g_sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// Owns the descriptor until destruction. The raw flag decides whether received data starts with an
// IP header and whose identifier the replies carry.
class SocketChannel : public IcmpChannel {
public:
    SocketChannel(int fd, bool raw) : m_fd(fd), m_raw(raw)
    {
        // One socket may carry the echoes of many hosts at once (and a raw one sees every ICMP
        // datagram of the machine): room for the replies of a few bursts between two readings.
        const int room = 1 << 20;
        // The forced size passes the system's limit but needs a privilege; the plain option is the
        // fallback, capped by that limit. Neither result is fatal, since a smaller buffer only
        // drops replies sooner.
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    ~SocketChannel() override { ::close(m_fd); }

    IcmpSend Send(const std::vector<std::uint8_t>& message, in_addr_t destination) override
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = destination;
        // Never waits for room: the echoes of hosts that do not answer (a neighbour that does
        // not answer ARP holds them for seconds) can fill the send buffer, and the caller goes on
        // reading replies meanwhile.
        const ssize_t n =
            ::sendto(m_fd, message.data(), message.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (n == static_cast<ssize_t>(message.size()))
            return IcmpSend::Sent;
        if (n >= 0)
            return IcmpSend::Failed;
        // Busy makes IcmpPing send again within its wait; Failed ends its attempts.
        switch (errno) {
        case ENOBUFS:   // a raw socket's send buffer is full
        case EAGAIN:    // a datagram socket's (EWOULDBLOCK is the same number)
        case ENOMEM:
        case EINTR:
            return IcmpSend::Busy;
        default:
            return IcmpSend::Failed;
        }
    }

    int ReceiveWithin(int timeoutMs, std::vector<std::uint8_t>& message, std::string& source) override
    {
        pollfd p{m_fd, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        if (r <= 0)
            return r < 0 ? -1 : 0;
        // Room enough for the expected reply: 45 bytes behind an IP header of at most 60 make 105.
        std::uint8_t buffer[1500];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return -1;
        std::size_t offset = 0;
        if (m_raw) {
            // 20 bytes is the shortest IPv4 header, and the check also covers the reads of bytes 0
            // and 12 to 15 below.
            if (n < 20) {
                // Too short to be an IP datagram: handed on empty, it matches nothing.
                message.clear();
                source.clear();
                return 1;
            }
            // The low four bits give the header length in 32-bit words: 5 means 20 bytes, 15 means
            // 60. A length beyond the data is cut to it, so that the copy below gets a valid,
            // perhaps empty, range.
            offset = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
            if (offset > static_cast<std::size_t>(n))
                offset = static_cast<std::size_t>(n);
            in_addr_t src;
            std::memcpy(&src, buffer + 12, 4);
            source = Ipv4Text(src);
        } else {
            source = Ipv4Text(from.sin_addr.s_addr);
        }
        message.assign(buffer + offset, buffer + n);
        return 1;
    }

    // For a datagram socket this has to be asked after a send, when the kernel has bound the
    // socket to its identifier; IcmpPing does so.
    std::uint16_t WireIdentifier(std::uint16_t requested) const override
    {
        if (m_raw)
            return requested;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return requested;
        // The kernel writes its port, in network order, as the identifier bytes.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&local.sin_port);
        // Puts the first wire byte low, as IsEchoReplyFor reads it: identifier bytes 12 34 (hex)
        // give 0x3412 in both places.
        return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }

private:
    int m_fd;
    bool m_raw;
};

// Tries the datagram socket first, as it needs no capability. Sets `kind` on every path, so
// callers may pass it uninitialised; the caller closes the descriptor.
int OpenSocket(IcmpSocketKind& kind)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        kind = IcmpSocketKind::Datagram;
        return fd;
    }
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        kind = IcmpSocketKind::Raw;
        return fd;
    }
    kind = IcmpSocketKind::None;
    return -1;
}

// Wraps after about 49.7 days, which does no harm: the value only fills the request and is not
// compared in the reply.
std::uint32_t TickCount()
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

IcmpChannel::~IcmpChannel() = default;

// Opens a socket just to learn its kind and closes it again; unlike OpenIcmpChannel it logs
// nothing when there is none.
IcmpSocketKind AvailableIcmpSocketKind()
{
    IcmpSocketKind kind;
    const int fd = OpenSocket(kind);
    if (fd >= 0)
        ::close(fd);
    return kind;
}

std::unique_ptr<IcmpChannel> OpenIcmpChannel()
{
    IcmpSocketKind kind;
    const int fd = OpenSocket(kind);
    if (fd < 0) {
        ReportNoIcmp();
        return nullptr;
    }
    return std::make_unique<SocketChannel>(fd, kind == IcmpSocketKind::Raw);
}

void SetIcmpLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(g_sinkLock);
    g_sink = std::move(sink);
}

// Words are added in the machine's own byte order. The ones' complement sum allows that as long as
// the result is also stored in that order, as BuildEchoRequest does with memcpy.
std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t length)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < length; i += 2) {
        std::uint16_t word;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    if (i < length) {
        // An odd last byte is the low byte of a word whose high byte is zero.
        sum += data[i];
    }
    // The first fold can carry again, hence the second: 0x1FFFF becomes 0x10000, then 0x0001, and
    // the result is 0xFFFE.
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// The 45 bytes are 8 of ICMP header, 1 pad, 4 of ticks and 32 of filler.
std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence, std::uint32_t ticks)
{
    std::vector<std::uint8_t> m(45, 0);
    m[0] = 8;
    m[1] = 0;
    m[4] = static_cast<std::uint8_t>(identifier & 0xFF);
    m[5] = static_cast<std::uint8_t>(identifier >> 8);
    m[6] = static_cast<std::uint8_t>(sequence & 0xFF);
    m[7] = static_cast<std::uint8_t>(sequence >> 8);
    m[8] = 0;
    for (int i = 0; i < 4; ++i)
        m[9 + i] = static_cast<std::uint8_t>(ticks >> (8 * i));
    for (int i = 0; i < 32; ++i)
        m[13 + i] = static_cast<std::uint8_t>(32 + i);
    // Has to come last: the sum covers all other bytes, with its own field (bytes 2 and 3) still
    // zero.
    const std::uint16_t sum = InternetChecksum(m.data(), m.size());
    std::memcpy(&m[2], &sum, 2);
    return m;
}

// The size check guards the reads up to byte 7. Requiring type 0 also drops our own request (type
// 8), which a raw socket sees when the host is this machine. Addresses compare as text because
// both sides come from Ipv4Text.
bool IsEchoReplyFor(const std::vector<std::uint8_t>& message, const std::string& source,
                    const std::string& destination, std::uint16_t wireIdentifier, std::uint16_t sequence)
{
    if (message.size() < 8 || message[0] != 0 || message[1] != 0)
        return false;
    if (source != destination)
        return false;
    const std::uint16_t id = static_cast<std::uint16_t>(message[4] | (message[5] << 8));
    const std::uint16_t seq = static_cast<std::uint16_t>(message[6] | (message[7] << 8));
    return id == wireIdentifier && seq == sequence;
}

int IcmpPing(const std::string& host, const IcmpOptions& options)
{
    in_addr_t destination;
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.c_str(), &parsed) == 1) {
        destination = parsed.s_addr;
    } else {
        // Asking for IPv4 only is what makes the cast of the result to sockaddr_in valid; the
        // first address found is used.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
            return 0;
        destination = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        ::freeaddrinfo(found);
    }
    std::unique_ptr<IcmpChannel> channel = options.open ? options.open() : OpenIcmpChannel();
    if (!channel)
        return 0;
    // The host may be a name, so replies are matched against the resolved address in the form
    // ReceiveWithin returns.
    const std::string destinationText = Ipv4Text(destination);
    int answered = 0;
    // Stops at the first attempt without an answer: with the defaults a silent host costs 5
    // seconds, not 10, and a result of 1 means that only the second attempt failed.
    for (int attempt = 0; attempt < options.attempts; ++attempt) {
        const auto identifier = static_cast<std::uint16_t>(g_identifier.fetch_add(1));
        const auto sequence = static_cast<std::uint16_t>(g_sequence.fetch_add(1));
        // One deadline covers both the repeated sends and the wait for the reply.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.waitMs);
        // A send the socket cannot take now is made again, a little later each time, within
        // the attempt's wait.
        IcmpSend sent = IcmpSend::Busy;
        // Pauses run 1, 2, 4 up to 64 and then stay at 100 ms. Each try keeps its identifier and
        // sequence but carries new ticks. With a wait of zero nothing is sent and the result stays
        // Busy.
        for (int pause = 1; std::chrono::steady_clock::now() < deadline; pause = std::min(pause * 2, 100)) {
            sent = channel->Send(BuildEchoRequest(identifier, sequence, TickCount()), destination);
            if (sent != IcmpSend::Busy)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
        if (sent != IcmpSend::Sent)
            break;
        const std::uint16_t wireId = channel->WireIdentifier(identifier);
        bool got = false;
        // The time left is worked out anew for each datagram, so a stream of foreign ones cannot
        // prolong the attempt.
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            // Also keeps a negative time from poll, which would take it as no limit.
            if (left <= 0)
                break;
            std::vector<std::uint8_t> message;
            std::string source;
            const int r = channel->ReceiveWithin(static_cast<int>(left), message, source);
            if (r <= 0)
                break;
            if (IsEchoReplyFor(message, source, destinationText, wireId, sequence)) {
                got = true;
                break;
            }
        }
        if (!got)
            break;
        ++answered;
    }
    return answered;
}

int PingHost(const std::string& host)
{
    return IcmpPing(host);
}
