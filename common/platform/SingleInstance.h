#pragma once
// The lock half of "one instance of a program per user": an flock'd file named
// after the program's instance name ("Tessaron_event") in $XDG_RUNTIME_DIR, else
// in /tmp with the user's id in the name, or a file the program names. The lock goes
// with the process, also when it dies; the file goes when the lock is let go.
// Not thread-safe: one object, used by the start-up thread.

#include <filesystem>
#include <string>

class SingleInstanceLock {
public:
    enum class State {
        Acquired,         // this process is the one instance
        AlreadyRunning,   // another process holds the lock
        Failed,           // the lock file cannot be used (see error())
    };

    explicit SingleInstanceLock(std::string name);
    // The lock file `file` itself, whatever the environment (a program that locks the folder it
    // works in, so that every copy started on that folder meets the same lock).
    struct File {
        std::filesystem::path path;
    };
    explicit SingleInstanceLock(File file);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Tries to take the lock without waiting; Acquired again when this object holds it already.
    // A lock file that is not a regular file owned by the user is refused (Failed).
    State tryAcquire();
    // Lets the lock go and removes the file.
    void release();
    bool held() const { return m_fd >= 0; }
    // Text of the last failure.
    const std::string& error() const { return m_error; }
    const std::filesystem::path& path() const { return m_path; }

    // Where the lock file of `name` lives for the current user and environment.
    static std::filesystem::path lockPathFor(const std::string& name);

private:
    std::filesystem::path m_path;
    std::string m_error;
    int m_fd = -1;
};
