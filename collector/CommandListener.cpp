#include "collector/CommandListener.h"

#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

#include "common/platform/NamedSync.h"

struct CommandListener::Connection {
    int fd = kNoSocket;
    std::string peer;
    std::atomic<bool> done{false};
    std::atomic<bool> sending{false};
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> out;
    std::size_t outBytes = 0;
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
            if (m_connection && m_connection->done)
                previous = std::move(m_connection);
        }
        if (previous)
            Retire(previous);
        if (check && !check(peer)) {
            Log("Refused console " + peer);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            continue;
        }
        std::lock_guard lock(m_lock);
        if (m_connection || !m_alive) {
            // One console at a time: the second one is closed at once.
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->peer = peer;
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

void CommandListener::Retire(std::shared_ptr<Connection>& connection)
{
    connection->done = true;
    ::shutdown(connection->fd, SHUT_RDWR);
    connection->wake.notify_all();
    if (connection->receiver.joinable())
        connection->receiver.join();
    if (connection->sender.joinable())
        connection->sender.join();
    ::close(connection->fd);
    connection.reset();
}

void CommandListener::ReceiveLoop(const std::shared_ptr<Connection>& connection)
{
    CommandFramer framer;
    std::vector<char> buffer(kReceiveSize);
    std::vector<std::string> commands;
    bool orderlyClose = false;
    while (m_alive && !connection->done) {
        const ssize_t n = ::recv(connection->fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        orderlyClose = n == 0;
        if (n <= 0)
            break;
        commands.clear();
        const std::uint64_t oversizedBefore = framer.Oversized();
        framer.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), commands);
        m_droppedCommands += framer.Oversized() - oversizedBefore;
        if (commands.empty())
            continue;
        {
            std::lock_guard lock(m_queueLock);
            for (auto& command : commands) {
                if (m_queue.size() >= kMaxQueuedCommands || m_queuedBytes + command.size() > kMaxQueuedBytes) {
                    ++m_droppedCommands;
                    continue;
                }
                m_queuedBytes += command.size();
                m_queue.push_back(std::move(command));
                ++m_unfinished;
            }
        }
        if (m_notifyEvent)
            m_notifyEvent->set();
    }
    if (orderlyClose) {
        // The console closed its side: the replies to what it sent still go out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (m_alive && !connection->done && std::chrono::steady_clock::now() < deadline) {
            bool idle = m_unfinished == 0;
            if (idle) {
                // `sending` is set under this lock when the sender takes the messages.
                std::lock_guard lock(connection->lock);
                idle = connection->out.empty() && !connection->sending;
            }
            if (idle)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    for (;;) {
        std::deque<std::string> messages;
        {
            std::unique_lock lock(connection->lock);
            connection->wake.wait(lock, [&] { return connection->done || !connection->out.empty(); });
            if (connection->out.empty())
                return;
            messages.swap(connection->out);
            connection->outBytes = 0;
            connection->sending = true;
        }
        batch.clear();
        for (const auto& m : messages) {
            batch += m;
            batch += '\0';
        }
        std::size_t done = 0;
        while (done < batch.size()) {
            const ssize_t n = ::send(connection->fd, batch.data() + done, batch.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                connection->done = true;
                connection->sending = false;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
        connection->sending = false;
    }
}

std::vector<std::string> CommandListener::TakeCommands()
{
    std::lock_guard lock(m_queueLock);
    std::vector<std::string> out(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
    m_queue.clear();
    m_queuedBytes = 0;
    return out;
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

bool CommandListener::Queue(const std::string& text, bool isForward)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(m_lock);
        connection = m_connection;
    }
    if (!connection || connection->done)
        return false;   // no console: nothing to send to, as a failed send
    {
        std::lock_guard lock(connection->lock);
        if (isForward && connection->outBytes + text.size() + 1 > m_outgoingLimit) {
            ++m_droppedForwards;
            return false;
        }
        connection->outBytes += text.size() + 1;
        connection->out.push_back(text);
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
                if (connection->outBytes + line.size() + 1 > m_outgoingLimit) {
                    ++m_droppedForwards;
                    continue;
                }
                connection->outBytes += line.size() + 1;
                connection->out.push_back(std::move(line));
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
        ::shutdown(connection->fd, SHUT_RDWR);
        connection->wake.notify_all();
    }
}
