#include "console/results/CaptureFile.h"

#include <bit>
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
    m_used = 0;
    m_fd = capture_io::CreateExclusive(path, error);
    if (m_fd < 0)
        return false;
    // The held list beside it, even when empty: it says that the file's
    // marks are marks (value_marks).
    // (A list left there by a file of the same name is no longer of any.)
    std::error_code stale;
    std::filesystem::remove(value_marks::HeldListPath(path), stale);
    m_heldFd = capture_io::CreateExclusive(value_marks::HeldListPath(path), error);
    if (m_heldFd < 0) {
        ::close(m_fd);
        m_fd = -1;
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return false;
    }
    m_heldWritten = 0;
    m_heldPending.clear();
    value_marks::PutHeader(m_heldPending);
    m_headerBytes = 4 * (formats.size() + 1);
    m_recordBytes = 4 * (formats.size() + 2);
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kBufferBytes);
    std::string header;
    capture_io::PutLE32(header, static_cast<int32_t>(formats.size()));
    for (int32_t f : formats)
        capture_io::PutLE32(header, f);
    std::memcpy(m_buffer.get(), header.data(), header.size());   // at most 129 words
    m_used = header.size();
    return true;
}

void CaptureFile::AppendRecord(int32_t lineNumber, int32_t eventTime, const int32_t* values, int32_t count)
{
    if (m_fd < 0 || m_error || count < 0 || count > 254)
        return;   // (a record holds at most 128 fields)
    // Words are stored little-endian, the machine's own order.
    static_assert(std::endian::native == std::endian::little);
    char* out = m_buffer.get() + m_used;
    std::memcpy(out, &lineNumber, 4);
    std::memcpy(out + 4, &eventTime, 4);
    // Copied in pieces of a fixed size: records are short, and a copy of a
    // length known only here costs more to start than these few moves.
    const auto bytes = 4 * static_cast<size_t>(count);
    const auto* from = reinterpret_cast<const char*>(values);
    size_t k = 0;
    for (; k + 16 <= bytes; k += 16)
        std::memcpy(out + 8 + k, from + k, 16);
    for (; k < bytes; k += 4)
        std::memcpy(out + 8 + k, from + k, 4);
    m_used += 8 + bytes;
    if (m_used >= kBufferSize)
        Flush();
}

void CaptureFile::NoteKind(int32_t field, int32_t kind)
{
    if (m_fd < 0 || m_error || m_recordBytes == 0)
        return;
    const uint64_t size = Size();
    value_marks::Entry entry;
    entry.record = static_cast<int64_t>((size - m_headerBytes) / m_recordBytes);
    entry.field = field;
    entry.kind = kind;
    value_marks::PutEntry(m_heldPending, entry);
}

bool CaptureFile::Flush()
{
    if (m_fd < 0)
        return !m_error;
    // The held list first, so that a reader never finds a record whose
    // entry is still to come.
    if (!m_error && !m_heldPending.empty()) {
        if (capture_io::WriteAllAt(m_heldFd, m_heldPending.data(), m_heldPending.size(), m_heldWritten))
            m_heldWritten += m_heldPending.size();
        else
            m_error = true;
    }
    m_heldPending.clear();
    if (!m_error && m_used > 0) {
        if (capture_io::WriteAllAt(m_fd, m_buffer.get(), m_used, m_written))
            m_written += m_used;
        else
            m_error = true;
    }
    m_used = 0;
    return !m_error;
}

bool CaptureFile::Close()
{
    if (m_fd < 0)
        return !m_error;
    Flush();
    ::close(m_fd);
    m_fd = -1;
    if (m_heldFd >= 0)
        ::close(m_heldFd);
    m_heldFd = -1;
    m_buffer.reset();
    return !m_error;
}
