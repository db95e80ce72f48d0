/*
 * Checks a named lock that one process at a time may hold, by forking children that try for it
 * while the parent holds, releases or waits for it. Apart from the test of the fallback path,
 * XDG_RUNTIME_DIR points into a temporary folder, which keeps the lock files apart from those of
 * running programs. Children report through exit codes or a pipe and end by _exit or a signal, so
 * they never return into the test framework.
 */
#include "common/platform/SingleInstance.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs tryAcquire in a child process; its exit code is the state it saw.
int stateSeenByAnotherProcess(const std::string& name)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves by _exit; if it returned instead, its copy of the test's TestDir would
        // delete the folder the parent is still using.
        SingleInstanceLock lock(name);
        ::_exit(static_cast<int>(lock.tryAcquire()));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit code lies between 0 and 255, so -1 for a child ended by a signal cannot be mistaken
    // for a state.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a child that takes the lock, writes the state it saw to `pipeOut` and waits to be killed.
pid_t startHolder(const std::string& name, int pipeOut)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        SingleInstanceLock lock(name);
        // The byte is sent only after the attempt, so whoever has read it knows that the lock has
        // been decided.
        char state = static_cast<char>(lock.tryAcquire());
        (void)!::write(pipeOut, &state, 1);
        // pause returns after a handled signal, so the loop keeps the child, and with it the lock
        // object, alive until it is killed.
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
    // The child that took the lock has ended each time, so only the parent's release decides this
    // result.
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
    // Blocks until the holder has tried; without this wait the parent could get to the lock first
    // and the test would depend on scheduling.
    ASSERT_EQ(::read(fds[0], &seen, 1), 1);
    EXPECT_EQ(seen, kAcquired);

    SingleInstanceLock lock("Gatherlyn_event");
    EXPECT_EQ(lock.tryAcquire(), SingleInstanceLock::State::AlreadyRunning);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // SIGKILL leaves the holder no chance to release, so the lock has to vanish with the process.
    // The waitpid before this is needed because kill only sends the signal. The same object can
    // try again after a refusal.
    EXPECT_EQ(lock.tryAcquire(), SingleInstanceLock::State::Acquired);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SingleInstance, WithoutRuntimeFolderTheUserIdNamesTheFile)
{
    EnvGuard runtime("XDG_RUNTIME_DIR", "");
    ::unsetenv("XDG_RUNTIME_DIR");
    // /tmp is shared by all users, so the user id keeps one user's lock file apart from another's.
    EXPECT_EQ(SingleInstanceLock::lockPathFor("Tessaron_event"),
              std::filesystem::path("/tmp/Tessaron_event-" + std::to_string(::getuid()) + ".lock"));
}

TEST(SingleInstance, ForeignOrLinkedLockFileIsRefused)
{
    TestDir dir;
    EnvGuard runtime("XDG_RUNTIME_DIR", dir.path().string());
    // The link points to a file that does not exist; opening it for creation through the link
    // would make "elsewhere", which is checked below.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "Tessaron_event.lock");
    SingleInstanceLock linked("Tessaron_event");
    EXPECT_EQ(linked.tryAcquire(), SingleInstanceLock::State::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TestDir::write(dir / "Gatherlyn_event.lock", "");
    // Root can open a file of any owner, so the failure expected here has to come from looking at
    // the owner and not from a denied open.
    ASSERT_EQ(::chown((dir / "Gatherlyn_event.lock").c_str(), 12345, 12345), 0);
    SingleInstanceLock foreign("Gatherlyn_event");
    EXPECT_EQ(foreign.tryAcquire(), SingleInstanceLock::State::Failed);
}

TEST(SingleInstance, ReleaseRemovesTheFileAndTheNextHolderMakesItAgain)
{
    TestDir dir;
    EnvGuard runtime("XDG_RUNTIME_DIR", dir.path().string());
    SingleInstanceLock lock("Gatherlyn_event");
    ASSERT_EQ(lock.tryAcquire(), SingleInstanceLock::State::Acquired) << lock.error();
    EXPECT_TRUE(std::filesystem::exists(lock.path()));
    lock.release();
    EXPECT_FALSE(std::filesystem::exists(lock.path()));
    ASSERT_EQ(lock.tryAcquire(), SingleInstanceLock::State::Acquired) << lock.error();
    // Seen from another process, the second acquisition is a real lock on the new file and not
    // just a state kept in the object.
    EXPECT_EQ(stateSeenByAnotherProcess("Gatherlyn_event"), kRunning);
}

// Processes take and let go of the lock as fast as they can; a holder marks
// its turn with a file only one may create. Two holders at once (a lock taken
// on a file another holder had already removed) fail the child.
TEST(SingleInstance, ProcessesTakingAndLettingGoNeverHoldItTogether)
{
    TestDir dir;
    EnvGuard runtime("XDG_RUNTIME_DIR", dir.path().string());
    const std::string inside = (dir / "inside").string();
    std::vector<pid_t> children;
    for (int c = 0; c < 4; ++c) {
        pid_t pid = ::fork();
        if (pid == 0) {
            SingleInstanceLock lock("Tessaron_event");
            int turns = 0;
            // Stops after 200 turns or 2000 attempts, whichever comes first, so a child that is
            // refused often still ends, and succeeds with fewer turns.
            for (int i = 0; i < 2000 && turns < 200; ++i) {
                const SingleInstanceLock::State state = lock.tryAcquire();
                if (state == SingleInstanceLock::State::Failed)
                    ::_exit(2);
                if (state != SingleInstanceLock::State::Acquired) {
                    ::sched_yield();
                    continue;
                }
                // O_EXCL makes creation fail when the file exists, in one atomic step. A mark
                // already there means another holder is inside, reported as exit code 1; code 2
                // stands for a failed lock attempt.
                const int mark = ::open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
                if (mark < 0)
                    ::_exit(1);
                ::close(mark);
                ::sched_yield();
                ::unlink(inside.c_str());
                // The mark has to be gone before the release, or the next rightful holder would
                // find it and report a clash.
                lock.release();
                ++turns;
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << WEXITSTATUS(status);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "Tessaron_event.lock"));
}

} // namespace
