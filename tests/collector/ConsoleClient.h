/*
 * Turns the TCP byte stream from a collector on loopback back into separate messages. The
 * constructor ends with either a connected socket or none, which connected() tells apart. Next()
 * serves messages from a buffer that outlives the call and reads the socket only when no whole
 * message is waiting; NextInfo() loops over it. A free function sends single UDP datagrams and
 * shares no state with the client.
 */
#pragma once
// The console's side of a test: a TCP connection to a collector's command port that sends
// commands (text and a NUL) and reads the NUL-ended messages back, with time limits.

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace collector_test {

class ConsoleClient {
public:
    // Connects from `from` (0.0.0.0: any) to 127.0.0.1:port, retrying for up to 30 seconds.
    explicit ConsoleClient(int port, const char* from = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // Each attempt takes a new socket, since one whose connect failed can't be relied on
            // for another try.
            m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (from) {
                sockaddr_in local{};
                local.sin_family = AF_INET;
                ::inet_pton(AF_INET, from, &local.sin_addr);
                ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
            }
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
                return;
            ::close(m_fd);
            // Back to -1, so that connected() is false if time runs out here and the destructor
            // doesn't close the descriptor twice.
            m_fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ConsoleClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ConsoleClient(const ConsoleClient&) = delete;
    ConsoleClient& operator=(const ConsoleClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of killing the test
    // process with SIGPIPE.
    void SendRaw(const std::string& bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Command(const std::string& text) { SendRaw(text + std::string(1, '\0')); }

    // The next message; empty with `ok` false when none came in time or the peer closed.
    std::string Next(int timeoutMs = 30000, bool* ok = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The buffer is searched before the socket is read: with "A\0B\0C" buffered, two calls
            // return A and B without waiting, and C stays until its NUL arrives.
            const auto nul = m_buffer.find('\0');
            if (nul != std::string::npos) {
                std::string m = m_buffer.substr(0, nul);
                m_buffer.erase(0, nul + 1);
                if (ok)
                    *ok = true;
                return m;
            }
            // Recomputed on each pass, so bytes that trickle in don't extend the deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            pollfd p{m_fd, POLLIN, 0};
            char chunk[65536];
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                if (ok)
                    *ok = false;
                return {};
            }
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                m_closed = true;
                if (ok)
                    *ok = false;
                return {};
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // The next message that is not a forwarded line.
    std::string NextInfo(int timeoutMs = 30000)
    {
        for (;;) {
            bool ok = false;
            // Each call gets the full timeout again, so a steady flow of forwarded lines can keep
            // this waiting longer than timeoutMs.
            std::string m = Next(timeoutMs, &ok);
            if (!ok || m.rfind("Collect,Network,", 0) != 0)
                return m;
        }
    }
    bool closedByPeer() const { return m_closed; }

private:
    int m_fd = -1;
    std::string m_buffer;
    // Set only when Next() reads an end of stream or a receive error, so a close goes unnoticed
    // until then.
    bool m_closed = false;
};

// Sends one datagram from `from` to 127.0.0.1:port.
inline void SendDatagram(int port, const std::string& text, const char* from = "127.0.0.1")
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

}  // namespace collector_test
