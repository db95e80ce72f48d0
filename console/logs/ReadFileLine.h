#pragma once
// The line reader of every analysis loop of the console.

#include <cstdint>
#include <cstdio>
#include <string>

// Reads the next line of `file` into `text` (emptied first; the line feed, when
// there is one, stays at its end). Returns the number of bytes the line took in
// the file, line feed included; a last line without a line feed comes back
// without one, with its length. NUL bytes are kept and counted like any other.
// Returns 0 at the end of the file or on a read error. Lines may be of any
// length. Thread-safe for distinct files.
int64_t ReadFileLine(std::FILE* file, std::string& text);
