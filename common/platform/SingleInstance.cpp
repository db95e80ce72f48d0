#include "common/platform/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock(std::string name) : m_path(lockPathFor(name)) {}

SingleInstanceLock::SingleInstanceLock(File file) : m_path(std::move(file.path)) {}

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

std::filesystem::path SingleInstanceLock::lockPathFor(const std::string& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        return std::filesystem::path(runtime) / (name + ".lock");
    return std::filesystem::path("/tmp") / (name + "-" + std::to_string(::getuid()) + ".lock");
}

SingleInstanceLock::State SingleInstanceLock::tryAcquire()
{
    if (m_fd >= 0)
        return State::Acquired;
    // A holder that lets the lock go removes the file; one that did so after
    // this process opened it leaves a lock on a file no longer at the path,
    // which locks nothing, so the path is opened again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_error = m_path.string() + ": " + std::strerror(errno);
            return State::Failed;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            m_error = m_path.string() + ": not a lock file of this user";
            ::close(fd);
            return State::Failed;
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                return State::AlreadyRunning;
            m_error = m_path.string() + ": " + std::strerror(err);
            return State::Failed;
        }
        struct stat atPath {};
        if (::stat(m_path.c_str(), &atPath) == 0 && atPath.st_dev == st.st_dev && atPath.st_ino == st.st_ino) {
            m_fd = fd;
            m_error.clear();
            return State::Acquired;
        }
        ::close(fd);
    }
    m_error = m_path.string() + ": the lock file keeps being replaced";
    return State::Failed;
}

void SingleInstanceLock::release()
{
    if (m_fd >= 0) {
        // Removed while still locked, so that no other process can lock the
        // file in between and then lose it.
        ::unlink(m_path.c_str());
        ::close(m_fd);
        m_fd = -1;
    }
}
