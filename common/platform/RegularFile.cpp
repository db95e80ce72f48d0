#include "common/platform/RegularFile.h"

#include "common/platform/InputFiles.h"

#include <cerrno>
#include <cstring>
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

std::string InputRefusalMessage(const std::filesystem::path& path, const std::string& refusal)
{
    return WithRefusal("Cannot open the file : " + path.string(), refusal);
}

std::string InputFileRefusal(const std::filesystem::path& path)
{
    const std::string refusal = NotRegularFileText(path);
    return refusal.empty() ? std::string() : InputRefusalMessage(path, refusal);
}

namespace {

constexpr const char* kLinkRefusal = "a link, which is never followed";
constexpr const char* kHardLinkRefusal = "a file with other names (hard links), which is never written through";

// The refusal for a name whose lstat gave `st`; empty for a regular file of one name.
std::string OutputRefusalOf(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return kLinkRefusal;
    if (!S_ISREG(st.st_mode))
        return NotRegularFileText(static_cast<unsigned>(st.st_mode));
    if (st.st_nlink > 1)
        return kHardLinkRefusal;
    return {};
}

int RefusalErrno(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (S_ISREG(st.st_mode))
        return EMLINK;
    return EINVAL;
}

// Closes `fd` (when open) and returns -1 with errno `error`.
int Failed(int fd, int error)
{
    if (fd >= 0)
        ::close(fd);
    errno = error;
    return -1;
}

// Refuses the output `fd` (-1: not opened) whose name holds what `st` tells: -1 with the text
// and errno of that refusal.
int Refused(int fd, const struct stat& st, const std::string& text, std::string* refusal)
{
    if (refusal)
        *refusal = text;
    return Failed(fd, RefusalErrno(st));
}

} // namespace

std::string OutputNameRefusal(const std::filesystem::path& path, bool byRename)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return {};
    if (byRename && S_ISREG(st.st_mode))
        return {};
    return OutputRefusalOf(st);
}

int OpenRegularFileWrite(const std::filesystem::path& path, std::string* refusal, unsigned mode)
{
    if (refusal)
        refusal->clear();
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // A name that comes and goes between the two opens is tried again a few times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // A new file: O_EXCL fails on any name that exists, a link (even a dangling one) included.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                        static_cast<mode_t>(mode));
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
        // An existing name: never through a link (ELOOP), never waiting on a pipe (O_NONBLOCK),
        // and emptied only once it is known to be a regular file of one name.
        fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT)
                continue;
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0)
                if (const std::string text = OutputRefusalOf(st); !text.empty())
                    return Refused(-1, st, text, refusal);
            if (error == ELOOP && refusal)
                *refusal = kLinkRefusal;
            return Failed(-1, error);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return Failed(fd, errno);
        if (const std::string text = OutputRefusalOf(st); !text.empty())
            return Refused(fd, st, text, refusal);
        if (::ftruncate(fd, 0) != 0)
            return Failed(fd, errno);
        return BlockingAgain(fd);
    }
    errno = EAGAIN;
    return -1;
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

std::string WithOpenFailure(std::string message, const std::string& refusal, int error)
{
    return WithRefusal(std::move(message), refusal.empty() ? std::string(std::strerror(error)) : refusal);
}
