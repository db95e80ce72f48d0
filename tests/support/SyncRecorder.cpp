/*
 * Defines fsync, fdatasync, renameat2 and rename for the program it is linked into, and logs them
 * in one mutex-guarded list. Each wrapper turns its descriptor or names into path text, then
 * reaches the kernel through syscall(), since calling the function by name would re-enter the
 * wrapper.
 */
#include "support/SyncRecorder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace tess_test {
namespace {

// Built on first use, so a sync made during another file's static initialization still finds a
// live mutex.
std::mutex& EventLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<SyncEvent>& Events()
{
    static std::vector<SyncEvent> events;
    return events;
}

void Record(SyncEvent event)
{
    std::lock_guard hold(EventLock());
    Events().push_back(std::move(event));
}

std::string PathOfFd(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    // readlink adds no terminator, so the length comes from n; failure gives an empty path.
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// With dirfd open on /a, "b" becomes "/a/b"; symbolic links within path stay unresolved.
std::string Absolute(int dirfd, const char* path)
{
    if (path == nullptr)
        return {};
    if (path[0] == '/')
        return path;
    if (dirfd != AT_FDCWD)
        return PathOfFd(dirfd) + "/" + path;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : std::string(path);
}

}  // namespace

std::vector<SyncEvent> SyncEvents()
{
    std::lock_guard hold(EventLock());
    // The copy is made before the lock is released.
    return Events();
}

void ClearSyncEvents()
{
    std::lock_guard hold(EventLock());
    Events().clear();
}

}  // namespace tess_test

using tess_test::Record;
using tess_test::SyncEvent;

extern "C" int fsync(int fd)
{
    // Logged before the call, so a failed sync is listed too.
    Record({SyncEvent::Sync, tess_test::PathOfFd(fd), {}});
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    Record({SyncEvent::Sync, tess_test::PathOfFd(fd), {}});
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags)
{
    std::string from = tess_test::Absolute(olddirfd, oldpath);
    std::string to = tess_test::Absolute(newdirfd, newpath);
    const int result = static_cast<int>(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
    // Only successful renames are logged; on failure errno stays as the kernel call set it.
    if (result == 0)
        Record({SyncEvent::Rename, std::move(from), std::move(to)});
    return result;
}

extern "C" int rename(const char* oldpath, const char* newpath)
{
    return renameat2(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}
