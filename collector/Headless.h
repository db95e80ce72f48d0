#pragma once
// The collector without a window: gatherlyn --headless [--workdir DIR] [--interface ADDR]
// [--verbose] [--queue-limit MIB]. The same engine as the tray program; the log goes to stderr, written by a
// thread of its own that never blocks the collector (lines that stderr cannot take are
// dropped and counted); SIGTERM, SIGINT, SIGHUP and SIGQUIT shut it down alike. Exit 0 after a
// shutdown, 1 with a message on stderr when it cannot start (another collector runs on the same
// folder, for one).

#include <filesystem>
#include <string>

#include "collector/CollectorLoop.h"

// The command line of both modes of the program.
struct CollectorArguments {
    bool headless = false;
    std::filesystem::path workdir;   // absolute; the current folder unless --workdir
    std::string interfaceAddress;    // --interface: the address when none is stored yet
    bool verbose = false;            // --verbose: a log line for every datagram handled
    // --queue-limit: the MiB the queues of all Syslog ports may hold together; 0: the default.
    std::size_t queueLimitMiB = 0;
};

// The main loop's options that the arguments set.
CollectorLoop::Options LoopOptions(const CollectorArguments& arguments);

// Reads the arguments; false with the reason in `error` for one it does not know.
bool ParseCollectorArguments(int argc, char** argv, CollectorArguments& arguments, std::string& error);

// The single-instance lock file of a collector working in `folder`: in the folder itself, so
// that every copy started on it meets the same lock, whatever its environment
// (XDG_RUNTIME_DIR, TMPDIR) or the path it was given to the folder.
std::filesystem::path CollectorLockFile(const std::filesystem::path& folder);

int RunHeadless(int argc, char** argv);
