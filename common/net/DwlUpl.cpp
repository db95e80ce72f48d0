#include "common/net/DwlUpl.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

DwlUpl::DwlUpl(int port, std::string fileName, const std::string& bindAddress)
    : NetSocket(port), m_fileName(std::move(fileName))
{
    if (!SetBindAddress(bindAddress) || !InitServer())
        SetError("Server socket initialization in DwlUpl failed.");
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

void DwlUpl::ApplyIdleTimeout(SocketHandle handle)
{
    timeval tv{};
    tv.tv_sec = m_idleTimeoutMs / 1000;
    tv.tv_usec = (m_idleTimeoutMs % 1000) * 1000;
    ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool DwlUpl::SendFile()
{
    const int fd = ::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(FormatError("CreateFile"));
    } else {
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            m_fileSize = static_cast<std::uint64_t>(st.st_size);
        ApplyIdleTimeout(PeerSocket());
        std::vector<char> chunk(kChunkSize);
        while (m_transferOn) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                SetError(FormatError("CreateFile"));
                break;
            }
            if (n == 0)
                break;
            const int sent = Send(chunk.data(), static_cast<int>(n), true);
            FreeSent();
            if (sent <= 0)
                break;
            m_bytesSent += static_cast<std::uint64_t>(sent);
        }
        ::close(fd);
    }
    CloseSockets();
    return !m_errorFlag;
}

bool DwlUpl::ReceiveFile()
{
    const int fd = ::open(m_fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(FormatError("CreateFile"));
    } else {
        ApplyIdleTimeout(PeerSocket());
        for (;;) {
            const int count = Receive();
            if (count <= 0)
                break;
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
            if (failed)
                break;
        }
        if (::close(fd) != 0 && !m_errorFlag)
            SetError(FormatError("CreateFile"));
    }
    CloseSockets();
    return !m_errorFlag;
}
