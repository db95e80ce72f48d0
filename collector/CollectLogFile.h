#pragma once
// One collect file of Logs/ open for appending, as the collector's core keeps
// it for each attached collect (written by CollectLogFile.cpp). Not
// thread-safe: the core's main loop is its only writer.

#include <cstddef>
#include <cstdint>
#include <string>

#include <unistd.h>

#include "collector/CollectorCore.h"

// One collect file open for appending. Lines gather in `pending` and go out whole: every
// write ends at a line end, so a crash or a full disk never leaves half a line behind.
struct CollectorCore::LogFile {
    static constexpr std::size_t kFlushSize = 64 * 1024;
    int fd = -1;
    std::uint64_t size = 0;          // bytes in the file: this is its only writer
    std::string pending;             // whole lines, each ending in CR LF
    std::uint64_t pendingLines = 0;
    bool failing = false;            // the last write failed
    std::uint64_t notSaved = 0;      // lines dropped since it started failing
    ~LogFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
