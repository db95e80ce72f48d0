#include "common/platform/FileCrc32.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

CFileCrc32::~CFileCrc32()
{
    FreeTable();
}

void CFileCrc32::BuildTable()
{
    FreeTable();
    static_assert(sizeof(z_crc_t) == sizeof(std::uint32_t));
    m_table = reinterpret_cast<const std::uint32_t*>(get_crc_table());
}

void CFileCrc32::FreeTable()
{
    m_table = nullptr;
}

int CFileCrc32::ComputeFile(const char* path, std::uint32_t& out)
{
    // zlib keeps the running value complemented: 0 here is the start value 0xFFFFFFFF.
    uLong crc = 0;
    out = 0;
    if (!m_table)
        return kDataError;
    if (!path)
        return ENOENT;
    // Non-blocking open: a named pipe at the path must not hold the caller until a writer comes.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return kBadLength;  // only regular files have a length to checksum (not folders, pipes, devices)
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    int result = 0;
    if (size > 0) {
        // Windows are read, not mapped: a file cut short while it is read must end the
        // computation with an error, not bring the process down.
        const std::size_t windowBytes = size < kViewSize ? static_cast<std::size_t>(size) : kViewSize;
        std::unique_ptr<unsigned char[]> window(new unsigned char[windowBytes]);
        std::uint64_t offset = 0;
        while (offset < size && result == 0) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kViewSize, size - offset));
            std::size_t got = 0;
            while (got < want) {
                ssize_t n = ::pread(fd, window.get() + got, want - got, static_cast<off_t>(offset + got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    result = kDataError;
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            crc = crc32_z(crc, window.get(), got);
            offset += got;
        }
    }
    ::close(fd);
    out = static_cast<std::uint32_t>(crc);
    return result;
}

std::uint32_t FileCrc32(const std::string& path)
{
    if (path.empty())
        return 0;
    CFileCrc32 crc;
    crc.BuildTable();
    std::uint32_t value = 0;
    crc.ComputeFile(path.c_str(), value);
    crc.FreeTable();
    return value;
}
