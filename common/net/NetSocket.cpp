/*
 * Wraps one IPv4 socket, either as a server with one current peer or as a client. InitServer
 * followed by an accept, or ConnectTo alone, sets m_peerSocket, which Receive and Send then use;
 * for a client it is the same descriptor as m_socket. Failures are put into words by FormatError
 * and kept by SetError, while the methods return false, a negative count or kNoSocket. InitServer
 * and ConnectTo both begin with Close, so an object can be set up again.
 */
#include "common/net/NetSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/platform/NamedSync.h"

std::string Ipv4Text(in_addr_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

NetSocket::NetSocket(int port) : NetSocket(port, AF_INET, SOCK_STREAM, IPPROTO_TCP) {}

NetSocket::NetSocket(int port, int family, int type, int protocol)
    : m_port(port), m_bindAddress(htonl(INADDR_ANY)), m_family(family), m_type(type), m_protocol(protocol)
{
}

NetSocket::~NetSocket()
{
    Close();
}

std::string NetSocket::FormatErrorNumber(const char* call, int error)
{
    m_lastError = error;
    char message[512];
    // This form of strerror_r may return a text of its own and leave the buffer untouched, so the
    // returned pointer is the one to use.
    const char* text = ::strerror_r(error, message, sizeof message);
    char out[1024];
    std::snprintf(out, sizeof out, "%s failed with error %d: %s", call, error, text);
    return out;
}

// Reads errno, so it has to follow the failed call directly, before another call can change it.
// Where a failure sets no errno, FormatErrorNumber is given the number instead.
std::string NetSocket::FormatError(const char* call)
{
    return FormatErrorNumber(call, errno);
}

// The flag stays up after a later success, as no method below lowers it.
void NetSocket::SetError(std::string text)
{
    m_errorFlag = true;
    m_errorText = std::move(text);
}

// Takes effect at the next InitServer. Text that is not dotted IPv4 returns false and keeps the
// address set before.
bool NetSocket::SetBindAddress(const std::string& address)
{
    if (address.empty()) {
        m_bindAddress = htonl(INADDR_ANY);
        return true;
    }
    in_addr a{};
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1)
        return false;
    m_bindAddress = a.s_addr;
    return true;
}

bool NetSocket::InitServer()
{
    Close();
    const int fd = ::socket(m_family, m_type | SOCK_CLOEXEC, m_protocol);
    if (fd < 0) {
        SetError(FormatError("socket"));
        return false;
    }
    // Stored before bind and listen, so that a failure of either leaves the descriptor for Close
    // or the destructor to release.
    m_socket = fd;
    // A TCP listener is bound again at once after a restart, while connections of the last run
    // still wait out their close. A UDP port never shares: without SO_REUSEADDR no other
    // program can bind it beside this one (its bind fails, "Address already in use"), and a
    // port another program holds, with SO_REUSEADDR or not, fails this bind instead of being
    // shared silently (the system would then give each datagram to one of them only).
    if (m_protocol != kUdp) {
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = m_bindAddress;
    // With port 0 the system picks a free one, which BoundPort then reports.
    local.sin_port = htons(static_cast<uint16_t>(m_port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        SetError(FormatError("bind"));
        return false;
    }
    if (m_protocol != kUdp && ::listen(fd, 1) != 0) {
        SetError(FormatError("listen"));
        return false;
    }
    return true;
}

int NetSocket::BoundPort() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (m_socket < 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    return ntohs(local.sin_port);
}

SocketHandle NetSocket::Accept()
{
    return AcceptWithin(-1);
}

// A negative time-out skips the poll and blocks in accept. The peer fields are reset first, so a
// failed accept leaves no peer behind.
SocketHandle NetSocket::AcceptWithin(int timeoutMs)
{
    m_connected = false;
    m_peerAddress.clear();
    m_peerSocket = kNoSocket;
    // Taken once, so that poll and accept use the same number even if m_socket changes meanwhile.
    const SocketHandle own = m_socket;
    if (timeoutMs >= 0) {
        pollfd p{own, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        // A time-out sets no errno, so ETIMEDOUT is supplied. A failed poll (below zero) goes on
        // to accept, which reports the error.
        if (r == 0) {
            SetError(FormatErrorNumber("accept", ETIMEDOUT));
            return kNoSocket;
        }
    }
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd;
    do {
        fd = ::accept4(own, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetError(FormatError("accept"));
        return kNoSocket;
    }
    m_peerSocket = fd;
    m_connected = true;
    m_peerAddress = Ipv4Text(peer.sin_addr.s_addr);
    return fd;
}

bool NetSocket::AcceptStream()
{
    if (m_protocol == kUdp) {
        SetError(FormatErrorNumber("accept", EOPNOTSUPP));
        return false;
    }
    return Accept() != kNoSocket;
}

bool NetSocket::ConnectTo(const std::string& address)
{
    m_host = address;
    Close();
    const int fd = ::socket(m_family, m_type | SOCK_CLOEXEC, m_protocol);
    if (fd < 0) {
        SetError(FormatError("socket"));
        return false;
    }
    m_socket = fd;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(m_port));
    // Takes dotted IPv4 only and looks up no names; inet_pton sets no errno for bad text, hence
    // EINVAL.
    if (::inet_pton(AF_INET, address.c_str(), &remote.sin_addr) != 1) {
        m_connected = false;
        SetError(FormatErrorNumber("connect", EINVAL));
        return false;
    }
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
    } while (r < 0 && errno == EINTR);
    if (r != 0) {
        m_connected = false;
        SetError(FormatError("connect"));
        return false;
    }
    m_connected = true;
    // Both handles now name one descriptor, which Close has to allow for.
    m_peerSocket = fd;
    return true;
}

int NetSocket::Receive()
{
    return ReceiveOn(m_peerSocket);
}

// Returns the byte count, 0 when a TCP peer has closed, or -1 with the error set. Only a positive
// count replaces m_received, so after 0 or -1 it still holds the earlier data. On UDP the handle
// is ignored and m_socket is read.
int NetSocket::ReceiveOn(SocketHandle handle)
{
    if (m_buffer.empty())
        m_buffer.resize(kReceiveSize);
    ssize_t count;
    if (m_protocol == kUdp) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        do {
            count = ::recvfrom(m_socket, m_buffer.data(), kReceiveSize, 0, reinterpret_cast<sockaddr*>(&from), &length);
        } while (count < 0 && errno == EINTR);
        if (count < 0)
            SetError(FormatError("recvfrom"));
        m_peerAddress = count > 0 ? Ipv4Text(from.sin_addr.s_addr) : "0.0.0.0";
    } else {
        do {
            count = ::recv(handle, m_buffer.data(), kReceiveSize, 0);
        } while (count < 0 && errno == EINTR);
        if (count < 0)
            SetError(FormatError("recv"));
    }
    if (count > 0) {
        m_received.assign(m_buffer.data(), m_buffer.data() + count);
        // The added NUL lets the data be read as a C string and is not counted: 5 bytes received
        // make m_received 6 long and m_receivedLength 5.
        m_received.push_back('\0');
        m_receivedLength = static_cast<int>(count);
    }
    return static_cast<int>(count);
}

int NetSocket::Send(const char* data, int length, bool raw)
{
    return SendOn(m_peerSocket, data, length, raw);
}

// Unless `raw` is set, the closing NUL goes out too and is counted: "PING" with length 4 sends 5
// bytes and returns 5. On UDP the data is only kept in m_sent and the result is 0.
int NetSocket::SendOn(SocketHandle handle, const char* data, int length, bool raw)
{
    if (length < 0)
        length = 0;
    m_sent.assign(data, data + length);
    m_sent.push_back('\0');
    m_sendLength = raw ? length : length + 1;
    if (m_protocol == kUdp)
        return 0;
    // One send may take only part of the data, so the loop goes on from there. MSG_NOSIGNAL turns
    // a closed peer into an error instead of a SIGPIPE that would end the process. After -1 some
    // bytes may already have left.
    int done = 0;
    while (done < m_sendLength) {
        const ssize_t n = ::send(handle, m_sent.data() + done, static_cast<size_t>(m_sendLength - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetError(FormatError("send"));
            return -1;
        }
        done += static_cast<int>(n);
    }
    return done;
}

void NetSocket::FreeReceived()
{
    m_received.clear();
    m_receivedLength = 0;
}

void NetSocket::FreeSent()
{
    m_sent.clear();
    m_sendLength = 0;
}

void NetSocket::Close()
{
    // The exchange hands each descriptor to one caller only, so repeated or concurrent calls do
    // not close a number twice.
    const SocketHandle own = m_socket.exchange(kNoSocket);
    const SocketHandle peer = m_peerSocket.exchange(kNoSocket);
    // For a client both are the same descriptor, which the second block then closes once.
    if (peer != kNoSocket && peer != own) {
        ::shutdown(peer, SHUT_RDWR);
        ::close(peer);
    }
    if (own != kNoSocket) {
        ::shutdown(own, SHUT_RDWR);
        ::close(own);
    }
}

// Wakes a thread blocked on the socket but leaves it open and m_socket set, so the number cannot
// pass to another file while that thread still uses it; Close releases it later. On a server this
// reaches the listener, not the accepted peer.
void NetSocket::Interrupt()
{
    const SocketHandle own = m_socket;
    if (own != kNoSocket)
        ::shutdown(own, SHUT_RDWR);
}

ListenerBase::~ListenerBase() = default;
