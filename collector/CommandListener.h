#pragma once
// The command server on MonitorPort: serves one console at a time, cuts its
// byte stream into commands (CommandFramer) and queues them for the main
// loop, and sends the collector's replies and forwarded lines back through an
// outgoing buffer of its own, so that a console that does not read never
// holds the main loop nor grows the collector: forwarded lines are dropped
// (and counted) while their part of the buffer holds its limit, and a console
// whose unread replies pass the same limit is dropped, with a log line.
// Peers that the allow-list refuses are closed at once and never take the
// console's place; their connections are logged summed, one line per
// interval (each one with verbose reports). A console that closes its sending side still gets the
// replies to the commands it sent (for up to 5 seconds) before its
// connection is closed; a console that connects meanwhile is served once the
// leaving one has gone. A console that sends nothing and reads no forwarded
// line within the idle limit is closed, so that it cannot hold the place.
// Commands that come while the queue is full are not run, but each is
// answered, in its place, with an error that says so.
// Thread-safe: the accept loop (Run), one receive and one send thread per
// connection, and the main loop (TakeCommands, SendReply, Forward) meet
// under its locks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "collector/CollectorMessage.h"
#include "common/net/NetSocket.h"

class CommandListener : public NetSocket, public ListenerBase {
public:
    static constexpr std::size_t kMaxQueuedCommands = 1001;
    static constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kOutgoingLimit = 16 * 1024 * 1024;

    using PeerCheck = std::function<bool(const std::string& address)>;
    using LogLine = std::function<void(const std::string& line)>;

    // Binds and listens on `bindAddress` (every interface when empty) and the port; Alive()
    // is false when that failed (ErrorText tells why).
    CommandListener(int port, const std::string& bindAddress);
    ~CommandListener() override;

    bool Alive() const { return m_alive; }
    // Which peers may be served (all when not set) and where refusals are logged.
    void SetPeerCheck(PeerCheck check);
    void SetLog(LogLine log);
    // Refused connections: each one logged (`verbose`), or the first one at once and the others
    // summed, one line per `interval` at most.
    void SetRefusalReports(bool verbose, std::chrono::milliseconds interval);
    // The line that tells of the refused connections not yet logged, once the interval since the
    // last such line has passed (at once with `force`); empty when there is nothing to tell.
    std::string TakeRefusalReport(bool force);
    // Connections refused since the start.
    std::uint64_t RefusedConnections() const;
    // The line that tells of the consoles closed while another one was served, not yet logged,
    // as TakeRefusalReport does for refused peers.
    std::string TakeBusyReport(bool force);
    // Most bytes of forwarded lines, and apart from them of replies, a console may leave unread.
    void SetOutgoingLimit(std::size_t bytes) { m_outgoingLimit = bytes; }
    // A console silent in both directions this long is closed (zero or less: never).
    void SetIdleLimit(std::chrono::milliseconds limit) { m_idleLimitMs = limit.count(); }

    // The accept loop; returns after Stop().
    void Run() override;
    // Ends the accept loop and the connection; waits for their threads.
    void Stop();

    // One command and the console link it came from.
    struct Command {
        std::string text;
        std::uint64_t console = 0;
        bool tooLong = false;   // a command longer than CommandFramer::kMaxMessage, dropped: it is
                                // answered with an error in its place
        std::uint64_t dropped = 0;   // not 0: stands for that many commands the full queue dropped,
                                     // each answered with an error in their place
    };
    // Every queued command, oldest first, and the queue emptied.
    std::vector<Command> TakeCommands();
    // Whether the console link `console` is still the one served: the commands of a console
    // that was dropped, or that another one has replaced, are not run (their replies would go
    // to the wrong console).
    bool IsServing(std::uint64_t console) const;
    // The main loop has run one command taken with TakeCommands (its reply, if any, queued).
    void CommandDone();
    // The served console's address; empty when none.
    std::string CurrentPeer() const;
    bool HasConsole() const;
    // Queues one message (a NUL is added) for the console; false when none is connected, or
    // when the console already leaves more than the limit of replies unread (it is dropped).
    bool SendReply(const std::string& text);
    // Queues a reply made as the console reads it: each message of `source`, `prefix` before
    // it, goes out once the one before has been sent, and the messages queued after it follow
    // it. It counts as kSourceBytes of unread replies while it lasts. As SendReply otherwise.
    static constexpr std::size_t kSourceBytes = 256 * 1024;
    bool SendReplySource(std::shared_ptr<ReplySource> source, const std::string& prefix);
    // Queues a forwarded line unless the outgoing buffer holds its limit; false when it was
    // dropped or no console is connected.
    bool Forward(const std::string& text);
    // Forward for each line of `lines` (emptied), under one lock; the count queued.
    std::size_t ForwardMany(std::vector<std::string>& lines);
    // Forwarded lines dropped because the console did not read (since start).
    std::uint64_t DroppedForwards() const { return m_droppedForwards; }
    // Commands dropped because the queue was full (since the start). They keep their place in the
    // queue, summed in one entry per run of them, to be answered; one too long is queued as such.
    std::uint64_t DroppedCommands() const { return m_droppedCommands; }

private:
    struct Connection;
    void ReceiveLoop(const std::shared_ptr<Connection>& connection);
    void SendLoop(const std::shared_ptr<Connection>& connection);
    void Retire(std::shared_ptr<Connection>& connection);
    // Ends a connection from the collector's side (its queue is freed at once).
    void Drop(Connection& connection, const std::string& why);
    // Whether the served console is going (it closed its side); waits up to `graceMs` to see.
    static bool Leaving(Connection& connection, int graceMs);
    bool Queue(const std::string& text, bool isForward, std::shared_ptr<ReplySource> source = nullptr);
    void Log(const std::string& line);
    void NoteRefused(const std::string& peer);
    std::string RefusalLineLocked(std::chrono::steady_clock::time_point now);
    // A console that came while `serving` was served (it was told so and closed).
    void NoteBusy(const std::string& peer, const std::string& serving);
    std::string BusyLineLocked(std::chrono::steady_clock::time_point now);

    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_stopped{false};
    mutable std::mutex m_lock;        // m_connection, m_peerCheck, m_log
    std::shared_ptr<Connection> m_connection;
    PeerCheck m_peerCheck;
    LogLine m_log;
    std::mutex m_queueLock;
    std::deque<Command> m_queue;
    std::atomic<std::uint64_t> m_nextConsole{1};
    std::size_t m_queuedBytes = 0;
    std::size_t m_outgoingLimit = kOutgoingLimit;
    std::atomic<long long> m_idleLimitMs{0};
    std::atomic<int> m_unfinished{0};   // commands queued or being run
    std::atomic<std::uint64_t> m_droppedForwards{0};
    std::atomic<std::uint64_t> m_droppedCommands{0};
    mutable std::mutex m_refusalLock;   // the fields of refused connections below
    bool m_verboseRefusals = false;
    std::chrono::milliseconds m_refusalInterval{10000};
    std::uint64_t m_refusedTotal = 0;
    std::uint64_t m_refusedUnsaid = 0;
    std::string m_lastRefused;
    std::chrono::steady_clock::time_point m_nextRefusalReport{};
    std::uint64_t m_busyTotal = 0;
    std::uint64_t m_busyUnsaid = 0;
    std::string m_lastBusy;
    std::string m_busyServing;
    std::chrono::steady_clock::time_point m_nextBusyReport{};
};
