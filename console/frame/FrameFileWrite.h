#pragma once
// Whole-file writes of the frame (history, users file, main configuration):
// the new contents replace the file in one step, so a crash never leaves a
// half-written file. Thread-safe for distinct paths.

#include <string>
#include <string_view>
#include <sys/types.h>

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. The file gets `mode`, or with mode 0 the mode of the
// file it replaces (0644 for a new file). False on any failure (the old file
// is then untouched; errno tells why).
bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode = 0);
