#pragma once
// One collect file of Logs/ open for appending, as the collector's core keeps
// it for each attached collect (written by CollectLogFile.cpp). Not
// thread-safe: the core's main loop is its only writer.

#include <cstddef>
#include <cstdint>
#include <string>

#include <unistd.h>

#include "collector/CollectorCore.h"

// One collect file open for appending. Lines gather in `pending` and go out whole, in one
// write() per batch of whole lines (written once kFlushSize bytes have gathered, and at the
// end of each wake-up of the main loop), so every write ends at a line end.
// - A full disk never leaves half a line: a write that stops short is cut back to its last
//   line end, and the lines that did not fit are counted as not saved.
// - A kill -9 (or a crash) while a write() is under way can leave half a line: the kernel
//   copies a write into the file page by page (4 KiB of the file) and a fatal signal ends the
//   copy between two pages, so the file may end in the front part of one line, with no line
//   end; everything before it is whole lines. The collector cannot prevent this (a write
//   within one page is never cut, but lines cross page boundaries). The next start cuts that
//   torn last line off when it opens the file, and says so in its log.
// - A power cut or a system crash can lose the lines the system had not yet written to disk
//   (lines are not synced one by one).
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
