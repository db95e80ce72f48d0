#include "collector/CommandListener.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/platform/NamedSync.h"

namespace {

using Clock = std::chrono::steady_clock;

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

struct CommandListener::Connection {
    struct Message {
        std::string text;   // a source's prefix
        bool forward;
        std::shared_ptr<ReplySource> source = nullptr;   // a reply made as it is sent
    };
    int fd = kNoSocket;
    std::uint64_t id = 0;
    std::string peer;
    std::atomic<bool> done{false};
    std::atomic<bool> dropped{false};     // ended by the collector: its commands are not run
    std::atomic<bool> leaving{false};      // the console closed its side (or the link broke)
    std::atomic<bool> sending{false};
    std::atomic<long long> lastActivity{0};   // ms: a byte received, a forwarded line sent
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Message> out;
    std::size_t forwardBytes = 0;          // queued and being sent
    std::size_t replyBytes = 0;
    std::thread receiver;
    std::thread sender;
};

CommandListener::CommandListener(int port, const std::string& bindAddress) : NetSocket(port)
{
    if (!SetBindAddress(bindAddress)) {
        SetError(FormatErrorNumber("bind", EINVAL));
        m_alive = false;
    } else if (!InitServer()) {
        m_alive = false;
    }
}

CommandListener::~CommandListener()
{
    Stop();
}

void CommandListener::SetPeerCheck(PeerCheck check)
{
    std::lock_guard lock(m_lock);
    m_peerCheck = std::move(check);
}

void CommandListener::SetLog(LogLine log)
{
    std::lock_guard lock(m_lock);
    m_log = std::move(log);
}

void CommandListener::Log(const std::string& line)
{
    LogLine log;
    {
        std::lock_guard lock(m_lock);
        log = m_log;
    }
    if (log)
        log(line);
}

void CommandListener::SetRefusalReports(bool verbose, std::chrono::milliseconds interval)
{
    std::lock_guard lock(m_refusalLock);
    m_verboseRefusals = verbose;
    m_refusalInterval = interval;
}

std::uint64_t CommandListener::RefusedConnections() const
{
    std::lock_guard lock(m_refusalLock);
    return m_refusedTotal;
}

std::string CommandListener::RefusalLineLocked(Clock::time_point now)
{
    if (m_refusedUnsaid == 0)
        return {};
    std::string line;
    if (m_refusedUnsaid == 1)
        line = "Refused console " + m_lastRefused;
    else
        line = "Refused consoles: " + std::to_string(m_refusedUnsaid) + " connections since the last report (" +
               std::to_string(m_refusedTotal) + " in all), the last from " + m_lastRefused;
    m_refusedUnsaid = 0;
    m_nextRefusalReport = now + m_refusalInterval;
    return line;
}

void CommandListener::NoteRefused(const std::string& peer)
{
    std::string line;
    {
        std::lock_guard lock(m_refusalLock);
        ++m_refusedTotal;
        if (m_verboseRefusals) {
            line = "Refused console " + peer;
        } else {
            // A stranger that connects in a loop must not fill the log: the first refusal is said
            // at once, the next ones are summed in one line per interval.
            ++m_refusedUnsaid;
            m_lastRefused = peer;
            const auto now = Clock::now();
            if (now >= m_nextRefusalReport)
                line = RefusalLineLocked(now);
        }
    }
    if (!line.empty())
        Log(line);
}

std::string CommandListener::BusyLineLocked(Clock::time_point now)
{
    if (m_busyUnsaid == 0)
        return {};
    std::string line;
    if (m_busyUnsaid == 1)
        line = "Console " + m_lastBusy + " closed: the collector serves one console at a time, and the console " +
               m_busyServing + " is connected";
    else
        line = "Consoles closed while another one was served: " + std::to_string(m_busyUnsaid) +
               " connections since the last report (" + std::to_string(m_busyTotal) + " in all), the last from " +
               m_lastBusy + " while the console " + m_busyServing + " was connected";
    m_busyUnsaid = 0;
    m_nextBusyReport = now + m_refusalInterval;
    return line;
}

void CommandListener::NoteBusy(const std::string& peer, const std::string& serving)
{
    std::string line;
    {
        std::lock_guard lock(m_refusalLock);
        ++m_busyTotal;
        ++m_busyUnsaid;
        m_lastBusy = peer;
        m_busyServing = serving;
        // As refusals: the first said at once, the next ones summed (each one when verbose).
        const auto now = Clock::now();
        if (m_verboseRefusals || now >= m_nextBusyReport)
            line = BusyLineLocked(now);
    }
    if (!line.empty())
        Log(line);
}

std::string CommandListener::TakeBusyReport(bool force)
{
    std::lock_guard lock(m_refusalLock);
    const auto now = Clock::now();
    if (!force && now < m_nextBusyReport)
        return {};
    return BusyLineLocked(now);
}

std::string CommandListener::TakeRefusalReport(bool force)
{
    std::lock_guard lock(m_refusalLock);
    const auto now = Clock::now();
    if (!force && now < m_nextRefusalReport)
        return {};
    return RefusalLineLocked(now);
}

void CommandListener::Run()
{
    while (m_alive) {
        const SocketHandle fd = Accept();
        if (fd == kNoSocket) {
            if (!m_alive)
                break;
            // A failing accept (no descriptors left, ...) is tried again, not spun on.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        const std::string peer = PeerAddress();
        m_peerSocket = kNoSocket;   // the connection owns the handle from here
        PeerCheck check;
        std::shared_ptr<Connection> previous;
        {
            std::lock_guard lock(m_lock);
            check = m_peerCheck;
            previous = m_connection;
        }
        if (check && !check(peer)) {
            NoteRefused(peer);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            continue;
        }
        if (previous && !previous->done && !Leaving(*previous, 20)) {
            // One console at a time: a second one is told so, then closed at once.
            const std::string reply = "Info,error: the collector serves one console at a time, and the console " +
                                      previous->peer + " is connected";
            ::send(fd, reply.c_str(), reply.size() + 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            NoteBusy(peer, previous->peer);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            continue;
        }
        if (previous) {
            // The console before is going (it closed its side, perhaps to connect again at
            // once): its last replies go out, then this one takes its place.
            const auto deadline = Clock::now() + std::chrono::seconds(6);
            while (m_alive && !previous->done && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            {
                std::lock_guard lock(m_lock);
                if (m_connection == previous)
                    m_connection.reset();
            }
            Retire(previous);
        }
        std::lock_guard lock(m_lock);
        if (m_connection || !m_alive) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->id = m_nextConsole++;
        connection->peer = peer;
        connection->lastActivity = NowMs();
        connection->receiver = std::thread([this, connection] { ReceiveLoop(connection); });
        connection->sender = std::thread([this, connection] { SendLoop(connection); });
        m_connection = connection;
    }
    std::shared_ptr<Connection> last;
    {
        std::lock_guard lock(m_lock);
        last = std::move(m_connection);
    }
    if (last)
        Retire(last);
}

bool CommandListener::Leaving(Connection& connection, int graceMs)
{
    if (connection.leaving || connection.done)
        return true;
    // The console's end of file may be on its way to the receive thread: the socket says so.
    pollfd p{connection.fd, POLLRDHUP, 0};
    if (::poll(&p, 1, graceMs) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
        return true;
    return connection.leaving || connection.done;
}

void CommandListener::Drop(Connection& connection, const std::string& why)
{
    Log("Console " + connection.peer + " dropped: " + why);
    connection.dropped = true;
    connection.done = true;
    {
        // Under the lock Retire closes the handle under: never a handle already given back.
        std::lock_guard lock(connection.lock);
        if (connection.fd != kNoSocket)
            ::shutdown(connection.fd, SHUT_RDWR);
        std::deque<Connection::Message>().swap(connection.out);
    }
    connection.wake.notify_all();
}

void CommandListener::Retire(std::shared_ptr<Connection>& connection)
{
    connection->done = true;
    {
        std::lock_guard lock(connection->lock);
        ::shutdown(connection->fd, SHUT_RDWR);
    }
    connection->wake.notify_all();
    if (connection->receiver.joinable())
        connection->receiver.join();
    if (connection->sender.joinable())
        connection->sender.join();
    {
        std::lock_guard lock(connection->lock);
        ::close(connection->fd);
        connection->fd = kNoSocket;
    }
    connection.reset();
}

void CommandListener::ReceiveLoop(const std::shared_ptr<Connection>& connection)
{
    CommandFramer framer;
    std::vector<char> buffer(kReceiveSize);
    std::vector<std::string> commands;
    std::vector<std::size_t> oversizedAt;
    bool orderlyClose = false;
    while (m_alive && !connection->done) {
        const long long idleLimit = m_idleLimitMs;
        int timeout = -1;
        if (idleLimit > 0) {
            const long long left = connection->lastActivity + idleLimit - NowMs();
            if (left <= 0) {
                Drop(*connection, "it sent nothing and read nothing for " + std::to_string(idleLimit / 1000) +
                                      " seconds");
                break;
            }
            timeout = static_cast<int>(std::min<long long>(left, 1000));
        }
        pollfd p{connection->fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::recv(connection->fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        orderlyClose = n == 0;
        if (n <= 0)
            break;
        connection->lastActivity = NowMs();
        commands.clear();
        oversizedAt.clear();
        framer.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), commands, &oversizedAt);
        if (commands.empty() && oversizedAt.empty())
            continue;
        {
            std::lock_guard lock(m_queueLock);
            auto queue = [&](Command command) {
                if (m_queue.size() >= kMaxQueuedCommands || m_queuedBytes + command.text.size() > kMaxQueuedBytes) {
                    // Not run, but answered in its place: a run of dropped commands takes one entry.
                    ++m_droppedCommands;
                    if (!m_queue.empty() && m_queue.back().dropped > 0 && m_queue.back().console == connection->id) {
                        ++m_queue.back().dropped;
                    } else {
                        m_queue.push_back({{}, connection->id, false, 1});
                        ++m_unfinished;
                    }
                    return;
                }
                m_queuedBytes += command.text.size();
                m_queue.push_back(std::move(command));
                ++m_unfinished;
            };
            // A command too long to be taken keeps its place, so that its error comes in order.
            std::size_t tooLong = 0;
            for (std::size_t i = 0; i <= commands.size(); ++i) {
                for (; tooLong < oversizedAt.size() && oversizedAt[tooLong] == i; ++tooLong)
                    queue({{}, connection->id, true});
                if (i < commands.size())
                    queue({std::move(commands[i]), connection->id, false});
            }
        }
        if (m_notifyEvent)
            m_notifyEvent->set();
    }
    connection->leaving = true;
    if (orderlyClose) {
        // The console closed its side: the replies to what it sent still go out.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (m_alive && !connection->done && Clock::now() < deadline) {
            bool idle = m_unfinished == 0;
            if (idle) {
                // `sending` is set under this lock when the sender takes the messages.
                std::lock_guard lock(connection->lock);
                idle = connection->out.empty() && !connection->sending;
            }
            if (idle)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The console left: its place is free for the next one.
    connection->done = true;
    ::shutdown(connection->fd, SHUT_RDWR);
    connection->wake.notify_all();
    // The accept loop retires it (joins its threads, closes it) at the next connection or at Stop.
}

void CommandListener::SendLoop(const std::shared_ptr<Connection>& connection)
{
    std::string batch;
    std::string page;
    for (;;) {
        std::deque<Connection::Message> messages;
        std::shared_ptr<ReplySource> source;
        std::string prefix;
        {
            std::unique_lock lock(connection->lock);
            connection->wake.wait(lock, [&] { return connection->done || !connection->out.empty(); });
            if (connection->done || connection->out.empty())
                break;
            if (connection->out.front().source) {
                // A reply made as it is sent stays first until its last message has gone: what
                // was queued after it waits behind it.
                source = connection->out.front().source;
                prefix = connection->out.front().text;
            } else {
                // The messages up to the next such reply go in one batch.
                while (!connection->out.empty() && !connection->out.front().source) {
                    messages.push_back(std::move(connection->out.front()));
                    connection->out.pop_front();
                }
            }
            connection->sending = true;
        }
        std::size_t forwardBytes = 0, replyBytes = 0;
        batch.clear();
        if (source) {
            if (source->Next(page)) {
                batch = prefix;
                batch += page;
                batch += '\0';
            } else {
                // Its last message went out: it leaves the queue.
                std::lock_guard lock(connection->lock);
                if (!connection->out.empty() && connection->out.front().source == source) {
                    connection->out.pop_front();
                    connection->replyBytes -= std::min(connection->replyBytes, kSourceBytes);
                }
                connection->sending = false;
                continue;
            }
        }
        for (const auto& m : messages) {
            batch += m.text;
            batch += '\0';
            (m.forward ? forwardBytes : replyBytes) += m.text.size() + 1;
        }
        std::deque<Connection::Message>().swap(messages);
        std::size_t done = 0;
        bool failed = false;
        while (done < batch.size()) {
            const ssize_t n = ::send(connection->fd, batch.data() + done, batch.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = true;
                break;
            }
            done += static_cast<std::size_t>(n);
            // Forwarded lines taken by a console that reads keep its link alive.
            if (forwardBytes > 0)
                connection->lastActivity = NowMs();
        }
        {
            std::lock_guard lock(connection->lock);
            connection->forwardBytes -= std::min(connection->forwardBytes, forwardBytes);
            connection->replyBytes -= std::min(connection->replyBytes, replyBytes);
            connection->sending = false;
        }
        if (failed) {
            connection->done = true;
            break;
        }
        if (batch.capacity() > (1u << 20))
            std::string().swap(batch);
    }
    // Nothing more goes to this console: what it left unread is freed now, not at the next one.
    {
        std::lock_guard lock(connection->lock);
        std::deque<Connection::Message>().swap(connection->out);
        connection->forwardBytes = connection->replyBytes = 0;
        connection->sending = false;
    }
    std::string().swap(batch);
    // At the stop the memory goes back with the process: trimming a flood's heap would only
    // hold the stop up.
    if (m_alive)
        ::malloc_trim(0);
}

std::vector<CommandListener::Command> CommandListener::TakeCommands()
{
    std::lock_guard lock(m_queueLock);
    std::vector<Command> out(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
    m_queue.clear();
    m_queuedBytes = 0;
    return out;
}

bool CommandListener::IsServing(std::uint64_t console) const
{
    std::lock_guard lock(m_lock);
    return m_connection && m_connection->id == console && !m_connection->dropped;
}

void CommandListener::CommandDone()
{
    if (m_unfinished > 0)
        --m_unfinished;
}

std::string CommandListener::CurrentPeer() const
{
    std::lock_guard lock(m_lock);
    return m_connection && !m_connection->done ? m_connection->peer : std::string();
}

bool CommandListener::HasConsole() const
{
    std::lock_guard lock(m_lock);
    return m_connection && !m_connection->done;
}

bool CommandListener::Queue(const std::string& text, bool isForward, std::shared_ptr<ReplySource> source)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(m_lock);
        connection = m_connection;
    }
    if (!connection || connection->done)
        return false;   // no console: nothing to send to, as a failed send
    std::size_t pending = 0;
    bool drop = false;
    {
        std::lock_guard lock(connection->lock);
        std::size_t& bytes = isForward ? connection->forwardBytes : connection->replyBytes;
        const std::size_t size = source ? kSourceBytes : text.size() + 1;
        // One reply always fits when nothing else waits, whatever its size.
        if (bytes > 0 && bytes + size > m_outgoingLimit) {
            if (isForward) {
                ++m_droppedForwards;
                return false;
            }
            pending = bytes;
            drop = true;
        } else {
            bytes += size;
            connection->out.push_back({text, isForward, std::move(source)});
        }
    }
    if (drop) {
        Drop(*connection, "it leaves " + std::to_string(pending) + " bytes of replies unread (the limit is " +
                              std::to_string(m_outgoingLimit) + ")");
        return false;
    }
    connection->wake.notify_one();
    return true;
}

std::size_t CommandListener::ForwardMany(std::vector<std::string>& lines)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(m_lock);
        connection = m_connection;
    }
    std::size_t queued = 0;
    if (connection && !connection->done && !lines.empty()) {
        {
            std::lock_guard lock(connection->lock);
            for (auto& line : lines) {
                if (connection->forwardBytes + line.size() + 1 > m_outgoingLimit) {
                    ++m_droppedForwards;
                    continue;
                }
                connection->forwardBytes += line.size() + 1;
                connection->out.push_back({std::move(line), true});
                ++queued;
            }
        }
        connection->wake.notify_one();
    }
    lines.clear();
    return queued;
}

bool CommandListener::SendReply(const std::string& text)
{
    return Queue(text, false);
}

bool CommandListener::SendReplySource(std::shared_ptr<ReplySource> source, const std::string& prefix)
{
    return source ? Queue(prefix, false, std::move(source)) : false;
}

bool CommandListener::Forward(const std::string& text)
{
    return Queue(text, true);
}

void CommandListener::Stop()
{
    m_alive = false;
    Interrupt();
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(m_lock);
        connection = m_connection;
    }
    if (connection) {
        connection->done = true;
        {
            std::lock_guard lock(connection->lock);
            if (connection->fd != kNoSocket)
                ::shutdown(connection->fd, SHUT_RDWR);
        }
        connection->wake.notify_all();
    }
}
