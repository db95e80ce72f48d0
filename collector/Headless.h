#pragma once
// The collector without a window: gatherlyn --headless [--workdir DIR] [--interface ADDR]
// [--verbose] [--queue-limit MIB]. The same engine as the tray program; the log goes to stderr, written by a
// thread of its own that never blocks the collector (lines that stderr cannot take are
// dropped and counted); SIGTERM and SIGINT shut it down. Exit 0 after a shutdown (or when
// another collector runs on the same folder), 1 with a message on stderr when it cannot start.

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

// Name of the single-instance lock of a collector working in `folder`.
std::string CollectorInstanceName(const std::filesystem::path& folder);

int RunHeadless(int argc, char** argv);
