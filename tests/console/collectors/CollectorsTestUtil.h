/*
 * Plays the collector's end of the link for console tests and fills in the tree that tells the
 * console where to connect. A thread of the fake polls the listening socket and at most one
 * client, cuts the received bytes at NULs and stores the commands under a mutex. The test's thread
 * sends through the same client descriptor, which is atomic because both threads read and close
 * it. Tests wait by asking again at short intervals, so no condition variable has to be signalled.
 */
#pragma once
// Test peers of the collector link: a fake collector (a loopback TCP server
// that records the commands it gets and sends what the test tells it), and a
// configuration tree that declares collectors, equipment and collects.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/config/GodNode.h"

namespace collectors_test {

// Waits until `pred` holds, at most `ms` (a bound generous enough for a loaded machine).
template <typename P>
bool WaitFor(P pred, int ms = 30000)
{
    // The steady clock is not moved by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, since the condition may have come true during the final sleep.
    return pred();
}

class FakeCollector {
public:
    // Listens on `address` and `port` (0: a free one).
    explicit FakeCollector(const char* address = "127.0.0.1", int port = 0)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        // Lets a fixed port be bound again while connections of an earlier test are still in
        // TIME_WAIT.
        int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address, &a.sin_addr);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // With port 0 the system picks the port, and it has to be read back before port() can tell
        // it.
        socklen_t n = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        ::listen(m_listen, 4);
        // Started last, since Run uses the listening socket at once.
        m_thread = std::thread([this] { Run(); });
    }
    ~FakeCollector()
    {
        // The flag is set before the shutdown that wakes poll, so the thread sees it and leaves.
        // The listening socket is closed only after the join; otherwise the thread could poll a
        // number already given to another file.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        CloseClient();
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    bool connected() const { return m_client.load() >= 0; }
    // Counts every connection taken and never goes down, so a reconnect shows as a higher number.
    int accepted() const { return m_accepted; }
    // Sends raw bytes to the connected console.
    void Send(const std::string& bytes)
    {
        // Without a client the bytes are dropped silently, so a test should wait for connected()
        // first.
        const int fd = m_client.load();
        if (fd >= 0)
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // The NUL that ends a message is built with a count, because appending "\0" as a literal would
    // add nothing.
    void SendMessage(const std::string& text) { Send(text + std::string(1, '\0')); }
    void CloseClient()
    {
        // The exchange gives the descriptor to one caller only, so two threads closing at once
        // cannot close it twice.
        const int fd = m_client.exchange(-1);
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }
    std::vector<std::string> Commands()
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    // Commands that came before the call count too; use ClearCommands first to wait for a new one.
    bool WaitCommand(const std::string& text, int ms = 30000)
    {
        return WaitFor(
            [&] {
                for (const auto& c : Commands())
                    if (c == text)
                        return true;
                return false;
            },
            ms);
    }
    void ClearCommands()
    {
        std::lock_guard lock(m_mutex);
        m_commands.clear();
    }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p[2] = {{m_listen, POLLIN, 0}, {m_client.load(), POLLIN, 0}};
            // The 20 ms limit bounds how long a stop goes unnoticed. The second slot is left out
            // while there is no client.
            if (::poll(p, p[1].fd >= 0 ? 2 : 1, 20) <= 0)
                continue;
            if (m_stop)
                break;
            if (p[0].revents & POLLIN) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd >= 0) {
                    int on = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    CloseClient();
                    m_client = fd;
                    ++m_accepted;
                    // Half a command from the old client must not be joined to the first bytes of
                    // the new one.
                    m_pending.clear();
                }
                // p[1] still describes the client that was just replaced, so its events must not
                // be used in this round.
                continue;
            }
            if (p[1].fd >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[4096];
                const ssize_t n = ::recv(p[1].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    if (m_client.load() == p[1].fd)
                        CloseClient();
                    continue;
                }
                m_pending.append(buf, static_cast<std::size_t>(n));
                std::size_t nul;
                // One read may hold several commands or a part of one: "RUN\0ST" stores "RUN" and
                // leaves "ST" for the next read.
                while ((nul = m_pending.find('\0')) != std::string::npos) {
                    std::lock_guard lock(m_mutex);
                    m_commands.push_back(m_pending.substr(0, nul));
                    m_pending.erase(0, nul + 1);
                }
            }
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stop{false};
    // Used by the thread alone, so it needs no lock.
    std::string m_pending;
    std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};

// Declares a collector in `god` (environment/Collector_List/<name>/IPAddr).
inline void AddCollector(GodNode& god, const std::string& name, const std::string& address)
{
    god["environment"]["Collector_List"][name]["IPAddr"].set_str(address);
}

inline void SetMonitorPort(GodNode& god, int port)
{
    god["admin"]["monitor_port"].set_int(port);
}

}  // namespace collectors_test
