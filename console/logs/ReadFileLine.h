#pragma once
// The line reader of every analysis loop of the console.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The most bytes of one log line the analysis loops keep in memory. A longer
// line is still one line, counted with all its bytes (its offset and the
// offsets after it stay right), but only its first kLongLineBytes bytes are
// read into memory and split: the split looks at far fewer anyway.
inline constexpr size_t kLongLineBytes = size_t{1} << 20;

// Reads the next line of `file` into `text` (emptied first; the line feed, when
// there is one, stays at its end). Returns the number of bytes the line took in
// the file, line feed included; a last line without a line feed comes back
// without one, with its length. NUL bytes are kept and counted like any other.
// Returns 0 at the end of the file or on a read error. Lines may be of any
// length. Thread-safe for distinct files.
int64_t ReadFileLine(std::FILE* file, std::string& text);

// As ReadFileLine, but keeps at most `keep` bytes of the line in `text`: a
// longer line is read to its end and counted whole (the result), while
// `text` holds its first `keep` bytes only (without its line feed). Memory
// stays bounded by `keep` whatever the line's length. While a long line is
// read, `progress` (when given) is called now and then with the bytes of the
// line taken so far, so that a reader can show how far it got.
int64_t ReadFileLine(std::FILE* file, std::string& text, size_t keep,
                     const std::function<void(int64_t taken)>& progress = {});
