#include "common/platform/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock(std::string name) : m_path(lockPathFor(name)) {}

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
    m_fd = fd;
    m_error.clear();
    return State::Acquired;
}

void SingleInstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
