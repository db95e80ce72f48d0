/*
 * Wraps one IPv4 TCP socket whose descriptor is held in an atomic, with -1 meaning no connection.
 * Connect must succeed before the other calls have anything to work on; SendText, Receive and
 * Interrupt each load the descriptor once and work on that copy. Waiting is done in poll, which is
 * what lets the time limits apply to connecting, sending and receiving. Connect and SendText leave
 * a text in m_error when a system call fails or time runs out, while Receive reports by its return
 * code alone.
 */
#include "console/collectors/CollectorLink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string ErrorOf(const char* call, int error)
{
    return std::string(call) + " failed with error " + std::to_string(error) + ": " + std::strerror(error);
}

}  // namespace

CollectorLink::~CollectorLink()
{
    // The exchange leaves -1 behind, so the descriptor is taken over exactly once and closed once.
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

bool CollectorLink::Connect(const std::string& address, int port, int timeoutMs)
{
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &remote.sin_addr) != 1) {
        m_error = ErrorOf("connect", EINVAL);
        return false;
    }
    // Non-blocking from the start, so that connect returns at once and poll can bound the wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = ErrorOf("socket", errno);
        return false;
    }
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        do {
            r = ::poll(&p, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        if (r == 0) {
            ::close(fd);
            m_error = ErrorOf("connect", ETIMEDOUT);
            return false;
        }
        // Poll reports a refused connection as ready too, so the outcome has to be read from
        // SO_ERROR, where 0 means connected.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (r < 0 || error != 0) {
            ::close(fd);
            m_error = ErrorOf("connect", r < 0 ? errno : error);
            return false;
        }
    } else if (r != 0) {
        const int error = errno;
        ::close(fd);
        m_error = ErrorOf("connect", error);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Stored only once the connection stands, so a failed attempt never makes IsOpen true.
    m_fd = fd;
    return true;
}

bool CollectorLink::SendText(const std::string& text, int timeoutMs)
{
    const int fd = m_fd.load();
    if (fd < 0)
        return false;
    std::string bytes = text;
    bytes.push_back('\0');
    // One deadline covers the whole message: each round waits only for what is left, however many
    // partial sends it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_error = ErrorOf("send", ETIMEDOUT);
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        // The socket is in blocking mode, so MSG_DONTWAIT keeps a large message from blocking past
        // the deadline: send takes what fits and `done` advances by that much. MSG_NOSIGNAL turns
        // a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            m_error = ErrorOf("send", errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int CollectorLink::Receive(char* buffer, int capacity, int silentMs)
{
    const int fd = m_fd.load();
    if (fd < 0)
        return 0;
    // A shutdown or a closing peer also wakes this poll, and recv then returns 0.
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, silentMs);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return -2;
    if (r < 0)
        return -1;
    ssize_t n;
    do {
        n = ::recv(fd, buffer, static_cast<std::size_t>(capacity), 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

void CollectorLink::Interrupt()
{
    // Shut down but not closed: the number stays reserved, so a thread still in poll or recv
    // cannot end up on an unrelated new descriptor. IsOpen stays true until destruction.
    const int fd = m_fd.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}
