#include "common/net/DwlUpl.h"

#include "common/platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

// Up to `size` bytes of `fd` from `offset` (fewer at its end, none when it cannot be read).
std::string ReadAt(int fd, std::uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace

DwlUpl::DwlUpl(int port, std::string fileName, const std::string& bindAddress)
    : NetSocket(port), m_fileName(std::move(fileName))
{
    if (!SetBindAddress(bindAddress)) {
        m_setupFailure = FormatErrorNumber("bind", EINVAL);
        SetError("Server socket initialization in DwlUpl failed.");
    } else if (!InitServer()) {
        m_setupFailure = ErrorText();
        SetError("Server socket initialization in DwlUpl failed.");
    }
}

bool DwlUpl::AcceptClient(const std::string& allowedPeer, int timeoutMs)
{
    if (OwnSocket() == kNoSocket) {
        SetError(FormatErrorNumber("accept", EBADF));
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const SocketHandle peer = AcceptWithin(static_cast<int>(std::max<long long>(0, left.count())));
        if (peer == kNoSocket)
            return false;
        if (allowedPeer.empty() || PeerAddress() == allowedPeer)
            return true;
        // Not the console that asked: closed at once, the wait goes on.
        m_peerSocket = kNoSocket;
        m_connected = false;
        ::shutdown(peer, SHUT_RDWR);
        ::close(peer);
    }
}

DwlUpl::DwlUpl(const std::string& host, int port, std::string fileName, int retryMs)
    : NetSocket(port), m_fileName(std::move(fileName))
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMs);
    for (;;) {
        if (ConnectTo(host)) {
            m_errorFlag = false;
            m_errorText = "no error";
            return;
        }
        if ((m_lastError != ECONNREFUSED && m_lastError != EAGAIN) || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    SetError("Client socket initialization in DwlUpl failed.");
}

DwlUpl::~DwlUpl()
{
    Abort();
    CloseSockets();
    if (m_sourceFd >= 0)
        ::close(m_sourceFd);
}

void DwlUpl::SendFrom(int fd, int openError)
{
    if (m_sourceFd >= 0)
        ::close(m_sourceFd);
    m_hasSource = true;
    m_sourceFd = fd;
    m_sourceError = fd < 0 ? (openError != 0 ? openError : EBADF) : 0;
    m_sourceSize = 0;
    m_head.clear();
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0)
        m_sourceSize = static_cast<std::uint64_t>(st.st_size);
    if (fd >= 0)
        m_head = ReadAt(fd, 0, static_cast<std::size_t>(std::min<std::uint64_t>(m_sourceSize, kWitnessBytes)));
}

std::string DwlUpl::AlteredSince(int fd, std::uint64_t read, const char* chunk, std::size_t chunkSize,
                                 const std::string& previous, bool endOfFile)
{
    const std::uint64_t asked = m_fileSize;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return FormatErrorNumber("CreateFile", errno);
    const auto now = static_cast<std::uint64_t>(st.st_size);
    // Shorter than what was read, or found at its end short of the size asked for.
    if (now < read || (endOfFile && now < asked))
        return "the file " + m_fileName + " was cut to " + std::to_string(now) + " bytes while it was sent (" +
               std::to_string(asked) + " when asked for)";
    // The first bytes, as the file held them when it was asked for: the chunk holds them when it
    // is the first one, the file itself afterwards.
    const std::uint64_t chunkStart = read - chunkSize;
    bool same = true;
    if (chunkStart == 0)
        same = std::string_view(chunk, std::min(chunkSize, m_head.size())) ==
               std::string_view(m_head).substr(0, std::min(chunkSize, m_head.size()));
    else
        same = ReadAt(fd, 0, m_head.size()) == m_head;
    // The bytes just before the chunk, as they were read with the chunk before.
    if (same && !previous.empty())
        same = ReadAt(fd, chunkStart - previous.size(), previous.size()) == previous;
    // Found at its end short of the size asked for, yet as long as that now: it was cut and has
    // grown again since.
    if (same && !endOfFile)
        return {};
    return "the file " + m_fileName + " was written over while it was sent (" + std::to_string(asked) +
           " bytes when asked for, " + std::to_string(now) +
           " now): it was cut and written again, or rewritten, and what it held when asked for can no longer be "
           "sent whole";
}

void DwlUpl::Abort()
{
    Stop();
    std::lock_guard hold(m_closing);
    for (const SocketHandle handle : {PeerSocket(), OwnSocket()})
        if (handle != kNoSocket)
            ::shutdown(handle, SHUT_RDWR);
}

void DwlUpl::CloseSockets()
{
    std::lock_guard hold(m_closing);
    Close();
}

void DwlUpl::ApplyIdleTimeout(SocketHandle handle, int ms)
{
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void DwlUpl::ResetPeer()
{
    std::lock_guard hold(m_closing);
    const SocketHandle peer = m_peerSocket.exchange(kNoSocket);
    if (peer == kNoSocket)
        return;
    // Closed without a shutdown first: with a zero linger the close sends a reset, never an
    // end of file that the peer could take for the end of a whole file.
    linger l{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    SocketHandle own = peer;
    m_socket.compare_exchange_strong(own, kNoSocket);
    ::close(peer);
}

bool DwlUpl::SendFile()
{
    bool fileFailed = false;
    int fd = -1;
    if (m_hasSource) {
        fd = m_sourceFd;
        m_sourceFd = -1;
    } else {
        // Only a regular file is sent, and a named pipe never holds the transfer at its open.
        fd = OpenRegularFileRead(m_fileName);
    }
    if (fd < 0) {
        if (m_hasSource)
            SetError(FormatErrorNumber("CreateFile", m_sourceError));
        else
            SetError(FormatError("CreateFile"));
        fileFailed = true;
    } else {
        // What is sent is the file as long as it was when it was asked for: bytes written to it
        // afterwards (a collect still saving into it) are not part of this transfer.
        if (!m_hasSource)
            SendFrom(fd);   // its size and its first bytes now
        m_sourceFd = -1;
        m_fileSize = m_sourceSize;
        const std::uint64_t size = m_fileSize;
        std::uint64_t taken = 0;
        std::string previous;   // the end of the chunk sent last
        ApplyIdleTimeout(PeerSocket(), m_idleTimeoutMs);
        std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, std::max<std::uint64_t>(size, 1))));
        while (m_transferOn && taken < size) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - taken));
            const ssize_t n = ::read(fd, chunk.data(), want);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                SetError(FormatError("CreateFile"));
                fileFailed = true;
                break;
            }
            // Cut shorter than it was (n == 0), or written over since it was asked for: what it
            // held then can no longer be sent whole, and this chunk does not go out.
            const std::string altered = AlteredSince(fd, taken + static_cast<std::uint64_t>(n), chunk.data(),
                                                     static_cast<std::size_t>(n), previous, n == 0);
            if (!altered.empty()) {
                SetError(altered);
                fileFailed = true;
                break;
            }
            taken += static_cast<std::uint64_t>(n);
            const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(n), kWitnessBytes);
            previous.assign(chunk.data() + n - static_cast<std::ptrdiff_t>(keep), keep);
            const int sent = Send(chunk.data(), static_cast<int>(n), true);
            FreeSent();
            if (sent <= 0)
                break;
            m_bytesSent += static_cast<std::uint64_t>(sent);
            if (m_publishSent)
                m_publishSent->store(static_cast<std::int64_t>(m_bytesSent.load()), std::memory_order_relaxed);
        }
        ::close(fd);
    }
    // A file that could not be opened or read is not an empty or short file: the receiver is
    // told so with a reset instead of an end of file.
    if (fileFailed)
        ResetPeer();
    CloseSockets();
    return !m_errorFlag;
}

namespace {

// A scratch file of its own in the folder of `target`, created now (its descriptor; -1 with
// errno when none can be made): the target's name cut to its first kScratchStem bytes, then
// ".part-", the process and a serial, so that a target whose name takes the 255 bytes a name
// may have still gets one.
constexpr std::size_t kScratchStem = 64;
int CreateScratch(const std::string& target, std::string& scratch)
{
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.parent_path();
    const std::string stem = path.filename().string().substr(0, kScratchStem);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        scratch = (folder / name).string();
        const int fd = ::open(scratch.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

bool DwlUpl::ReceiveFile()
{
    std::string scratch;
    const int fd = CreateScratch(m_fileName, scratch);
    bool complete = false;
    bool reset = false;
    if (fd < 0) {
        SetError(FormatError("CreateFile"));
    } else {
        const auto start = std::chrono::steady_clock::now();
        auto overTime = [&] {
            return m_totalTimeoutMs > 0 &&
                   std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(m_totalTimeoutMs);
        };
        auto failOverTime = [&] {
            SetError("the transfer took longer than " +
                     (m_totalTimeoutMs % 1000 == 0 ? std::to_string(m_totalTimeoutMs / 1000) + " seconds"
                                                   : std::to_string(m_totalTimeoutMs) + " ms"));
            reset = true;
        };
        while (m_transferOn) {
            int wait = m_idleTimeoutMs;
            bool untilDeadline = false;   // the wait is the time left before the time limit
            if (m_totalTimeoutMs > 0) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                                      start + std::chrono::milliseconds(m_totalTimeoutMs) - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0) {
                    failOverTime();
                    break;
                }
                untilDeadline = left <= wait;
                wait = static_cast<int>(std::min<long long>(wait, left));
            }
            ApplyIdleTimeout(PeerSocket(), std::max(wait, 1));
            const bool wasFailing = m_errorFlag;
            const int count = Receive();
            if (count < 0) {
                // The system counts a receive's wait in its own ticks and may end it a little
                // before the time it was given: a wait for the time limit that ends is the time
                // limit, and the rest of the time is waited for, never the receive's time-out
                // said instead.
                const bool timedOut = LastError() == EAGAIN || LastError() == EWOULDBLOCK;
                if (timedOut && untilDeadline && m_transferOn) {
                    if (!wasFailing) {
                        m_errorFlag = false;
                        m_errorText = "no error";
                    }
                    continue;
                }
                if (overTime())
                    failOverTime();
                break;
            }
            if (count == 0) {
                complete = m_transferOn;
                break;
            }
            if (m_maxBytes > 0 && m_bytesWritten + static_cast<std::uint64_t>(count) > m_maxBytes) {
                SetError("the file is larger than " + std::to_string(m_maxBytes) + " bytes");
                reset = true;
                FreeReceived();
                break;
            }
            int written = 0;
            bool failed = false;
            while (written < count) {
                const ssize_t n = ::write(fd, ReceivedData() + written, static_cast<size_t>(count - written));
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    SetError(FormatError("CreateFile"));
                    failed = true;
                    break;
                }
                if (n == 0) {
                    SetError("WriteFile: invalide size");
                    failed = true;
                    break;
                }
                written += static_cast<int>(n);
            }
            m_bytesWritten += static_cast<std::uint64_t>(written);
            FreeReceived();
            if (failed) {
                reset = true;
                break;
            }
        }
        if (!complete && !m_errorFlag)
            SetError("the transfer was aborted");
        if (::close(fd) != 0 && !m_errorFlag)
            SetError(FormatError("CreateFile"));
    }
    if (reset)
        ResetPeer();
    CloseSockets();
    if (fd >= 0) {
        std::error_code ec;
        if (!m_errorFlag) {
            std::filesystem::rename(scratch, m_fileName, ec);
            if (ec)
                SetError("rename failed with error " + std::to_string(ec.value()) + ": " + ec.message());
        }
        if (m_errorFlag)
            std::filesystem::remove(scratch, ec);
    }
    return !m_errorFlag;
}
