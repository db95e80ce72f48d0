#pragma once
// One file moved over a TCP connection of its own: raw bytes, no header, the
// end of the file at the close. The collector takes the server side (it
// listens on the port named in DOWNLOAD or UPLCONF and accepts one
// connection), the console the client side.
// One thread runs the transfer; Stop() and Abort() may come from another one,
// and the counters may be read from any thread (a progress dialog).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/net/NetSocket.h"

class DwlUpl : public NetSocket, public ListenerBase {
public:
    static constexpr int kChunkSize = 131072;
    static constexpr int kAcceptTimeoutMs = 30000;     // the server waits this long for its client
    static constexpr int kConnectRetryMs = 10000;      // the client retries its connect this long
    static constexpr int kIdleTimeoutMs = 60000;       // a transfer without progress this long ends

    // Server side, step one: binds (to `bindAddress`, every interface when empty) and listens on
    // the port. Failure: error state "Server socket initialization in DwlUpl failed.", and the
    // failed call in SetupFailure().
    DwlUpl(int port, std::string fileName, const std::string& bindAddress);
    // Why the server side could not be set up: the failure of the socket call ("bind failed with
    // error 98: Address already in use"); empty when it was.
    const std::string& SetupFailure() const { return m_setupFailure; }
    // Server side, step two: waits at most `timeoutMs` for the client. When `allowedPeer` is not
    // empty, connections from any other address are closed at once and the wait goes on.
    // False (error state set) when no allowed client came.
    bool AcceptClient(const std::string& allowedPeer, int timeoutMs = kAcceptTimeoutMs);
    // Client side: connects to the host (dotted IPv4) and port, retrying a refused connect for up
    // to `retryMs`. Failure: error state "Client socket initialization in DwlUpl failed.".
    DwlUpl(const std::string& host, int port, std::string fileName, int retryMs = kConnectRetryMs);
    ~DwlUpl() override;

    // Sends the whole file, as long as it was when it was opened (a file still growing is sent
    // up to that size, so the transfer ends whatever the receiver's speed), in chunks of at
    // most 131072 bytes, then closes both sockets. A file that cannot be opened or read, or
    // that is cut shorter while it is sent, ends the connection with a reset, so that the
    // receiver fails instead of taking an empty or short file for the whole one. So does a file
    // seen to be written over while it is sent (a rotation by copy and truncate that grew it
    // again): before each chunk goes out, the file must still be at least as long as what was
    // read, and its first bytes and the bytes just before the chunk must still be those read
    // before (AlteredSince). A rewrite in place that keeps all these is not seen. True when no
    // failure happened in the life of the object.
    bool SendFile();
    // Makes SendFile send from `fd` (owned from now on, closed by the transfer) instead of
    // opening the file by its name: the file checked when the transfer was asked for is the one
    // sent, whatever is put under its name meanwhile, and as it was then: its size at this call
    // is what is sent, however much is written to it afterwards. A negative `fd` (the file could
    // not be opened) makes SendFile end the connection with a reset, with the error `openError`.
    void SendFrom(int fd, int openError = 0);
    // Writes everything received into a scratch file beside the target until the peer closes,
    // then closes both sockets. Only a complete transfer replaces the file under its name; on
    // any failure (a reset, a time-out, Abort, a limit) the scratch file is removed and the
    // target is left as it was. True when no failure happened.
    bool ReceiveFile();
    // Limits of ReceiveFile: the most bytes taken (more is a failure, 0: no limit) and the most
    // milliseconds the whole receive may last (0: no limit). The connection of a peer that
    // passes either is reset.
    void SetReceiveLimits(std::uint64_t maxBytes, int totalMs)
    {
        m_maxBytes = maxBytes;
        m_totalTimeoutMs = totalMs;
    }
    void Run() override {}
    void Stop() { m_transferOn = false; }
    // Whether Stop() or Abort() was called: a failure since then is that end, not a fault.
    bool Stopped() const { return !m_transferOn; }
    // Stop, then shuts both sockets down so that a blocked call ends. The sockets stay open:
    // the transfer closes them on its own thread as it ends (or the destructor does), so a
    // thread blocked on one never meets its number closed and perhaps given to another file.
    void Abort();

    const std::string& FileName() const { return m_fileName; }
    std::uint64_t BytesWritten() const { return m_bytesWritten; }
    std::uint64_t BytesSent() const { return m_bytesSent; }
    std::uint64_t FileSize() const { return m_fileSize; }
    // Milliseconds without progress that end a transfer (tests make it short).
    void SetIdleTimeout(int ms) { m_idleTimeoutMs = ms; }
    // While SendFile runs, the bytes sent so far are also stored in `sent` (kept by pointer;
    // null: nowhere), for a progress display on another thread.
    void PublishSent(std::atomic<std::int64_t>* sent) { m_publishSent = sent; }

private:
    static constexpr std::size_t kWitnessBytes = 4096;   // the bytes compared again at each chunk
    // Why the file at `fd` no longer holds what was read of it, now that `read` bytes were
    // (including `chunk`, the last `chunkSize` of them; `endOfFile`: the last read found the end
    // of the file there, short of the size asked for); empty when it still does. Compares the
    // file's size, its first bytes (m_head, taken when it was asked for) and the bytes before
    // the chunk (the end of the chunk before, in `previous`).
    std::string AlteredSince(int fd, std::uint64_t read, const char* chunk, std::size_t chunkSize,
                             const std::string& previous, bool endOfFile);
    void ApplyIdleTimeout(SocketHandle handle, int ms);
    // Ends the peer connection with a reset instead of an orderly close.
    void ResetPeer();
    // Close() under the lock Abort() shuts the sockets down under.
    void CloseSockets();

    std::string m_fileName;
    std::atomic<std::uint64_t> m_bytesWritten{0};
    std::atomic<std::uint64_t> m_bytesSent{0};
    std::atomic<std::uint64_t> m_fileSize{0};
    std::atomic<bool> m_transferOn{true};
    int m_idleTimeoutMs = kIdleTimeoutMs;
    std::uint64_t m_maxBytes = 0;
    int m_totalTimeoutMs = 0;
    std::mutex m_closing;
    std::string m_setupFailure;
    bool m_hasSource = false;   // SendFrom was called
    int m_sourceFd = -1;
    int m_sourceError = 0;
    std::uint64_t m_sourceSize = 0;   // the size of the source at SendFrom
    std::string m_head;               // its first bytes then (up to kWitnessBytes)
    std::atomic<std::int64_t>* m_publishSent = nullptr;
};
