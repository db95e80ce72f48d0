#include "common/platform/SingleInstance.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs tryAcquire in a child process; its exit code is the state it saw.
int stateSeenByAnotherProcess(const std::string& name)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        SingleInstanceLock lock(name);
        ::_exit(static_cast<int>(lock.tryAcquire()));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a child that takes the lock, writes the state it saw to `pipeOut` and waits to be killed.
pid_t startHolder(const std::string& name, int pipeOut)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        SingleInstanceLock lock(name);
        char state = static_cast<char>(lock.tryAcquire());
        (void)!::write(pipeOut, &state, 1);
        for (;;)
            ::pause();
    }
    return pid;
}

constexpr int kAcquired = static_cast<int>(SingleInstanceLock::State::Acquired);
constexpr int kRunning = static_cast<int>(SingleInstanceLock::State::AlreadyRunning);

TEST(SingleInstance, SecondProcessSeesTheFirst)
{
    TestDir dir;
    EnvGuard runtime("XDG_RUNTIME_DIR", dir.path().string());
    EXPECT_EQ(SingleInstanceLock::lockPathFor("Tessaron_event"), dir / "Tessaron_event.lock");

    SingleInstanceLock lock("Tessaron_event");
    ASSERT_EQ(lock.tryAcquire(), SingleInstanceLock::State::Acquired) << lock.error();
    EXPECT_EQ(stateSeenByAnotherProcess("Tessaron_event"), kRunning);
    EXPECT_EQ(stateSeenByAnotherProcess("Gatherlyn_event"), kAcquired) << "other programs have their own lock";

    lock.release();
    EXPECT_EQ(stateSeenByAnotherProcess("Tessaron_event"), kAcquired);
}

TEST(SingleInstance, LockGoesWithAProcessThatEnds)
{
    TestDir dir;
    EnvGuard runtime("XDG_RUNTIME_DIR", dir.path().string());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t holder = startHolder("Gatherlyn_event", fds[1]);
    char seen = 0;
    ASSERT_EQ(::read(fds[0], &seen, 1), 1);
    EXPECT_EQ(seen, kAcquired);

    SingleInstanceLock lock("Gatherlyn_event");
    EXPECT_EQ(lock.tryAcquire(), SingleInstanceLock::State::AlreadyRunning);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(lock.tryAcquire(), SingleInstanceLock::State::Acquired);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SingleInstance, WithoutRuntimeFolderTheUserIdNamesTheFile)
{
    EnvGuard runtime("XDG_RUNTIME_DIR", "");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstanceLock::lockPathFor("Tessaron_event"),
              std::filesystem::path("/tmp/Tessaron_event-" + std::to_string(::getuid()) + ".lock"));
}

TEST(SingleInstance, ForeignOrLinkedLockFileIsRefused)
{
    TestDir dir;
    EnvGuard runtime("XDG_RUNTIME_DIR", dir.path().string());
    std::filesystem::create_symlink(dir / "elsewhere", dir / "Tessaron_event.lock");
    SingleInstanceLock linked("Tessaron_event");
    EXPECT_EQ(linked.tryAcquire(), SingleInstanceLock::State::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TestDir::write(dir / "Gatherlyn_event.lock", "");
    ASSERT_EQ(::chown((dir / "Gatherlyn_event.lock").c_str(), 12345, 12345), 0);
    SingleInstanceLock foreign("Gatherlyn_event");
    EXPECT_EQ(foreign.tryAcquire(), SingleInstanceLock::State::Failed);
}

} // namespace
