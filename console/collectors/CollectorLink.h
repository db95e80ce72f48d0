#pragma once
// The console's TCP connection to one collector's command port: a connect
// bounded in time, sends with a deadline (a text and its NUL in one go) and
// receives that give up on a link silent for too long.
// Thread-safety: one thread receives while another sends (the socket is full
// duplex); Interrupt() may come from any thread to end a blocked receive.

#include <atomic>
#include <string>

class CollectorLink {
public:
    CollectorLink() = default;
    ~CollectorLink();
    CollectorLink(const CollectorLink&) = delete;
    CollectorLink& operator=(const CollectorLink&) = delete;

    // Connects to the dotted IPv4 `address` and `port` within `timeoutMs`; false (ErrorText set)
    // on refusal, time-out or a bad address.
    bool Connect(const std::string& address, int port, int timeoutMs);
    // Sends `text` followed by one NUL byte, all of it within `timeoutMs`; false otherwise.
    bool SendText(const std::string& text, int timeoutMs);
    // One receive of at most `capacity` bytes: the count, 0 when the peer closed or the link was
    // interrupted, -1 on error, -2 when nothing came for `silentMs`.
    int Receive(char* buffer, int capacity, int silentMs);
    // Shuts the connection down in both directions: a blocked receive returns 0.
    void Interrupt();
    bool IsOpen() const { return m_fd.load() >= 0; }
    const std::string& ErrorText() const { return m_error; }

private:
    std::atomic<int> m_fd{-1};
    std::string m_error;
};
