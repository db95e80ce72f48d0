/*
 * Writes to a mkstemp file in the target's own folder, because rename cannot cross file systems,
 * and renames it only after mode, write, fsync and close have succeeded.
 */
#include "console/frame/FrameFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode)
{
    if (mode == 0) {
        struct stat st {};
        mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    }
    std::string tmp = path + ".tmpXXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, mode) == 0;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, or the loop might not end.
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // Closed even after a failure, so the descriptor does not leak.
    ok = (::close(fd) == 0) && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return false;
}
