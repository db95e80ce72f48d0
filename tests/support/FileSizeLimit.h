#pragma once
// Tests of write failures: while a FileSizeLimit lives, no file of the process
// grows past the given size; a write beyond it fails (EFBIG), as on a full
// disk, instead of killing the process (SIGXFSZ is ignored meanwhile).

#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <utility>

namespace tess_test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        struct rlimit small = m_old;
        small.rlim_cur = bytes;
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return m_set; }

private:
    struct rlimit m_old {};
    bool m_set = false;
    void (*m_handler)(int) = SIG_DFL;
};

// What `run` returns, run while no file may grow past `bytes`; nothing when
// the limit could not be set.
template <class Run>
auto UnderFileSizeLimit(rlim_t bytes, Run&& run) -> std::optional<decltype(run())>
{
    FileSizeLimit limit(bytes);
    if (!limit.Set())
        return std::nullopt;
    return std::forward<Run>(run)();
}

} // namespace tess_test
