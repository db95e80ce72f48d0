#include "common/platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string NotRegularFileText(unsigned mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a regular file";
    if (S_ISSOCK(mode))
        return "a socket, not a regular file";
    return "not a regular file";
}

std::string NotRegularFileText(const std::filesystem::path& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    return NotRegularFileText(static_cast<unsigned>(st.st_mode));
}

int BlockingAgain(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int OpenRegularFileRead(const std::filesystem::path& path, std::string* refusal)
{
    if (refusal)
        refusal->clear();
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK: a named pipe without a writer opens at once instead of
    // waiting; O_NOCTTY: a terminal never becomes ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A socket does not open at all: still say what it is.
        const int error = errno;
        if (refusal)
            *refusal = NotRegularFileText(path);
        errno = error;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (refusal)
            *refusal = NotRegularFileText(static_cast<unsigned>(st.st_mode));
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return BlockingAgain(fd);
}

std::FILE* OpenRegularFileStream(const std::filesystem::path& path, std::string* refusal)
{
    const int fd = OpenRegularFileRead(path, refusal);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

std::string WithRefusal(std::string message, const std::string& refusal)
{
    if (!refusal.empty())
        message += " (" + refusal + ")";
    return message;
}
