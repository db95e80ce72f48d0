#pragma once
// Starting and ending other programs from an argument vector (never through a
// shell string), waiting for them with a time limit.
// Thread-safe (no shared state). A started process must be waited for
// (WaitProcess) once it is done, or it stays a zombie until this program ends.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

struct SpawnOptions {
    std::filesystem::path workingDirectory;   // empty: the caller's
    bool searchPath = true;                   // argv[0] without '/' looked up in PATH
    int stdinFd = -1;                         // >= 0: the child's standard input (the caller keeps its fd)
    bool discardOutput = false;               // standard output and error to /dev/null
    std::vector<std::string> environment;     // "NAME=value": set in the child's environment (the caller's
                                              // own, with these added or replacing its values)
};

// Starts argv[0] with the arguments argv[1..]; the child's pid, or -1 (ec set) when it cannot start
// (empty argv, program not found, bad working folder).
pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options, std::error_code& ec);

struct ProcessExit {
    bool exited = false;   // ended through exit(): `code` is its exit status
    int code = 0;
    int signal = 0;        // otherwise: the signal that ended it
};

// Waits until the process ends (reaping it) or `timeout` passes (nullopt; the process runs on).
// Also nullopt when `pid` is not a child of this process.
std::optional<ProcessExit> WaitProcess(pid_t pid, std::chrono::milliseconds timeout);

// Sends `signal` (SIGTERM by default) to the process; false when it cannot be sent.
bool KillProcess(pid_t pid, int signal = 15);
