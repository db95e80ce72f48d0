#pragma once
// The socket wrapper of both programs for TCP and UDP over IPv4: one own
// socket (listening, connecting or datagram), one peer socket, copies of the
// last received and sent bytes and the text of the last failure
// ("%s failed with error %d: %s"), so that callers never see raw error numbers.
// Not thread-safe: one thread uses an object, except that another thread may
// Close() it (or shut its sockets down) to end a blocked accept or receive.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <netinet/in.h>

class NamedEvent;

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

class NetSocket {
public:
    static constexpr int kReceiveSize = 131072;   // most bytes one receive takes
    static constexpr int kUdp = 17;

    // TCP object (IPv4, stream, protocol 6) on `port`.
    explicit NetSocket(int port);
    // Object of the given family, type and protocol; protocol 17 selects the datagram paths.
    NetSocket(int port, int family, int type, int protocol);
    virtual ~NetSocket();
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // Server side: creates the socket, sets SO_REUSEADDR (TCP only: a UDP port is never
    // shared with another program), binds to the bind address (every interface unless
    // SetBindAddress was called) and the port, and listens unless UDP.
    // False at the first step that fails (error state set).
    bool InitServer();
    // Address the server binds to (dotted IPv4; empty: every interface). False for a bad text.
    bool SetBindAddress(const std::string& address);
    // Blocks in accept; the new handle (or kNoSocket) also goes to peerSocket.
    SocketHandle Accept();
    // As Accept, but waits at most `timeoutMs` (negative: no limit). kNoSocket on time-out
    // (error text "accept failed with error 110: ...").
    SocketHandle AcceptWithin(int timeoutMs);
    // UDP: error, false. Otherwise Accept and whether a connection came.
    bool AcceptStream();
    // Client side: connects to the dotted IPv4 `address` (no name look-up) and the port.
    bool ConnectTo(const std::string& address);

    // One receive on the peer socket (TCP) or the own socket (UDP): the count, 0 when the peer
    // closed, -1 on failure. The bytes stay in ReceivedData() until the next receive.
    int Receive();
    int ReceiveOn(SocketHandle handle);
    // Sends `length` bytes, followed by one NUL byte unless `raw`, completing partial sends.
    // Returns the count put on the wire, or -1 (error state set). UDP objects send nothing (0).
    int Send(const char* data, int length, bool raw);
    int SendOn(SocketHandle handle, const char* data, int length, bool raw);

    const char* ReceivedData() const { return m_received.data(); }
    int ReceivedLength() const { return m_receivedLength; }
    const char* SentData() const { return m_sent.data(); }
    int SendLength() const { return m_sendLength; }
    void FreeReceived();
    void FreeSent();
    std::string PeerAddress() const { return m_peerAddress; }

    // Shuts down and closes the peer socket (when it differs from the own one), then the own
    // socket; both become kNoSocket. Safe against a second call.
    void Close();
    // Shuts the own socket down (both directions) without closing it: wakes a thread blocked
    // in accept or receive on it from another thread; Close() then frees it.
    void Interrupt();

    // "%s failed with error %d: %s" with `call`, errno and its message; sets lastError.
    std::string FormatError(const char* call);
    // Same with an explicit error number.
    std::string FormatErrorNumber(const char* call, int error);
    // Sets the error state to `text`.
    void SetError(std::string text);

    bool ErrorFlag() const { return m_errorFlag; }
    const std::string& ErrorText() const { return m_errorText; }
    int LastError() const { return m_lastError; }
    bool Connected() const { return m_connected; }
    int Port() const { return m_port; }
    // The port the own socket is bound to (useful when it was 0); -1 when unknown.
    int BoundPort() const;
    SocketHandle OwnSocket() const { return m_socket.load(); }
    SocketHandle PeerSocket() const { return m_peerSocket.load(); }
    int Protocol() const { return m_protocol; }

protected:
    int m_lastError = 0;
    int m_port;
    std::atomic<SocketHandle> m_socket{kNoSocket};
    std::atomic<SocketHandle> m_peerSocket{kNoSocket};
    bool m_connected = false;
    std::string m_host;
    bool m_errorFlag = false;
    std::string m_errorText = "no error";
    in_addr_t m_bindAddress;   // network order
    std::string m_peerAddress;
    std::vector<char> m_received;   // last received bytes and a NUL
    std::vector<char> m_sent;       // last sent bytes and a NUL
    int m_receivedLength = 0;
    int m_sendLength = 0;
    int m_family;
    int m_type;
    int m_protocol;
    std::vector<char> m_buffer;     // receive buffer, kReceiveSize bytes, made on first use
};

// Base of listeners and transfers: a loop to run on a thread and the event it signals when it
// has queued something. The owner sets the event before the thread starts.
class ListenerBase {
public:
    virtual ~ListenerBase();
    virtual void Run() = 0;
    void SetNotifyEvent(std::shared_ptr<NamedEvent> event) { m_notifyEvent = std::move(event); }
    const std::shared_ptr<NamedEvent>& NotifyEvent() const { return m_notifyEvent; }

protected:
    std::shared_ptr<NamedEvent> m_notifyEvent;
};

// Dotted text of an IPv4 address in network order.
std::string Ipv4Text(in_addr_t address);
