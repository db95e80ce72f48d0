/*
 * Starts children with posix_spawn and collects their exit status with waitpid. The pid from
 * SpawnProcess goes to WaitProcess, which can report a given child's end just once, because
 * reaping it frees the pid. From then on the system may give that number to another process, so it
 * must not be passed to KillProcess any more.
 */
#include "common/platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <string_view>
#include <thread>
#include <unistd.h>

extern char** environ;

pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options, std::error_code& ec)
{
    if (argv.empty() || argv[0].empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return -1;
    }
    // These pointers refer to the strings in argv, which must stay unchanged until the spawn call
    // returns. The list needs a null pointer at its end.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The child performs these actions in the order added, before the program is loaded. So a
    // relative argv[0] containing a slash is looked up from the new working directory, and
    // descriptor 1 is opened before it is copied to 2.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    if (options.stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.stdinFd, 0);
    if (options.discardOutput) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // The caller's environment, with the given variables added or replacing theirs.
    std::vector<char*> env;
    if (!options.environment.empty()) {
        // "PATH=/bin" gives "PATH"; an entry without '=' is taken whole.
        const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
        for (char** e = environ; e && *e; ++e) {
            const std::string_view name = nameOf(*e);
            const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                              [&](const std::string& v) { return nameOf(v) == name; });
            if (!replaced)
                env.push_back(*e);
        }
        for (const auto& v : options.environment)
            env.push_back(const_cast<char*>(v.c_str()));
        env.push_back(nullptr);
    }
    // Once filled, env holds at least the closing null, so empty means that no variables were
    // given.
    char** childEnv = env.empty() ? environ : env.data();
    pid_t pid = -1;
    int rc = options.searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), childEnv)
                                : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), childEnv);
    posix_spawn_file_actions_destroy(&actions);
    // The posix_spawn calls return the error number itself and do not report through errno.
    if (rc != 0) {
        ec = std::error_code(rc, std::generic_category());
        return -1;
    }
    ec.clear();
    return pid;
}

namespace {

std::optional<ProcessExit> reap(pid_t pid, bool block)
{
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child is still running and -1 that it cannot be waited for; both
    // become nullopt.
    if (r != pid)
        return std::nullopt;
    ProcessExit e;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    return e;
}

} // namespace

std::optional<ProcessExit> WaitProcess(pid_t pid, std::chrono::milliseconds timeout)
{
    if (pid <= 0)
        return std::nullopt;
    // Handled apart because adding the maximum duration to the current time would overflow.
    if (timeout == std::chrono::milliseconds::max())
        return reap(pid, true);
    if (auto done = reap(pid, false))
        return done;
    // A pidfd turns readable when the process ends, so poll wakes at once instead of at the next
    // look.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // A negative timeout would make poll wait without limit. The time left is worked out
            // anew on each pass, so interrupting signals do not restart the full wait.
            if (left.count() < 0)
                left = std::chrono::milliseconds(0);
            pollfd p{fd, POLLIN, 0};
            int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        ::close(fd);
        // The reap decides the result, not poll's return value: nullopt if the child is still
        // running.
        return reap(pid, false);
    }
    // No pidfd: look every few milliseconds.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (auto done = reap(pid, false))
            return done;
    }
    return std::nullopt;
}

bool KillProcess(pid_t pid, int signal)
{
    // kill() treats zero and negative pids as process groups, so these are turned away first.
    return pid > 0 && ::kill(pid, signal) == 0;
}
