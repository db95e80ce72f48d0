#include "console/results/CaptureFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace capture_io {

int CreateExclusive(const std::filesystem::path& path, std::string* error)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && error) {
        if (errno == EEXIST)
            *error = "File already exists: " + path.string();
        else
            *error = "Cannot create " + path.string() + ": " + std::strerror(errno);
    }
    return fd;
}

bool WriteAllAt(int fd, const void* data, size_t size, uint64_t offset)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

namespace {

// Fills `size` bytes from `read(out, size)` calls (as read(2) answers them).
template <class Read>
bool ReadFull(void* data, size_t size, Read&& read)
{
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(out, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool ReadAllAt(int fd, void* data, size_t size, int64_t offset)
{
    return ReadFull(data, size, [fd, &offset](char* out, size_t left) {
        const ssize_t n = ::pread(fd, out, left, offset);
        if (n > 0)
            offset += n;
        return n;
    });
}

bool ReadAll(int fd, void* data, size_t size)
{
    return ReadFull(data, size, [fd](char* out, size_t left) { return ::read(fd, out, left); });
}

} // namespace capture_io

int64_t CaptureFileRecordCount(uint64_t fileSize, int32_t fieldCount)
{
    if (fieldCount < 0)
        return 0;
    const uint64_t header = 4ull * (static_cast<uint64_t>(fieldCount) + 1);
    if (fileSize < header)
        return 0;
    return static_cast<int64_t>((fileSize - header) / (4ull * (static_cast<uint64_t>(fieldCount) + 2)));
}

CaptureFile::~CaptureFile()
{
    Close();
}

bool CaptureFile::Create(const std::filesystem::path& path, const std::vector<int32_t>& formats, std::string* error)
{
    Close();
    m_error = false;
    m_written = 0;
    m_buffer.clear();
    m_fd = capture_io::CreateExclusive(path, error);
    if (m_fd < 0)
        return false;
    m_buffer.reserve(kBufferSize + 4 * 256);
    capture_io::PutLE32(m_buffer, static_cast<int32_t>(formats.size()));
    for (int32_t f : formats)
        capture_io::PutLE32(m_buffer, f);
    return true;
}

void CaptureFile::AppendRecord(int32_t lineNumber, int32_t eventTime, const int32_t* values, int32_t count)
{
    if (m_fd < 0 || m_error)
        return;
    capture_io::PutLE32(m_buffer, lineNumber);
    capture_io::PutLE32(m_buffer, eventTime);
    for (int32_t i = 0; i < count; ++i)
        capture_io::PutLE32(m_buffer, values[i]);
    if (m_buffer.size() >= kBufferSize)
        Flush();
}

bool CaptureFile::Flush()
{
    if (m_fd < 0)
        return !m_error;
    if (!m_error && !m_buffer.empty()) {
        if (capture_io::WriteAllAt(m_fd, m_buffer.data(), m_buffer.size(), m_written))
            m_written += m_buffer.size();
        else
            m_error = true;
    }
    m_buffer.clear();
    return !m_error;
}

bool CaptureFile::Close()
{
    if (m_fd < 0)
        return !m_error;
    Flush();
    ::close(m_fd);
    m_fd = -1;
    std::string().swap(m_buffer);
    return !m_error;
}
