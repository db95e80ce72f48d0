#pragma once
// The collector without a window: gatherlyn --headless [--workdir DIR] [--interface ADDR].
// The same engine as the tray program; the log goes to stderr; SIGTERM and SIGINT shut it
// down. Exit 0 after a shutdown (or when another collector runs on the same folder), 1 with
// a message on stderr when it cannot start.

#include <filesystem>
#include <string>

// Name of the single-instance lock of a collector working in `folder`.
std::string CollectorInstanceName(const std::filesystem::path& folder);

int RunHeadless(int argc, char** argv);
