#pragma once
// Opening a file that a person named as a log (or as any input to read through):
// only a regular file is taken, and the opening never blocks. A named pipe
// would hold the opening thread until someone writes into it, a device may
// never end, and a folder reads as nothing; each is refused at once with a
// text that says what the path names instead.
// All functions are thread-safe (they keep no state).

#include <cstdio>
#include <filesystem>
#include <string>

// What `mode` (st_mode) names when it is not a regular file ("a folder, not a
// regular file", "a named pipe, not a regular file", ...); empty for a regular file.
std::string NotRegularFileText(unsigned mode);

// Without opening anything: what `path` names when it exists and is not a
// regular file (links followed); empty for a regular file and for a path that
// names nothing or cannot be examined (the open then reports its own error).
std::string NotRegularFileText(const std::filesystem::path& path);

// Opens `path` for reading: opened without blocking, then kept only when it is
// a regular file (links followed); the descriptor then reads as usual
// (blocking, close-on-exec). -1 on failure with errno set (EISDIR for a folder,
// EINVAL for another kind of file that opened, the open's own error else);
// `refusal` (may be null) receives what the path names when it exists and is
// not a regular file, and is emptied otherwise.
int OpenRegularFileRead(const std::filesystem::path& path, std::string* refusal = nullptr);

// The same as a stdio stream in mode "rb"; null on failure.
std::FILE* OpenRegularFileStream(const std::filesystem::path& path, std::string* refusal = nullptr);

// Clears O_NONBLOCK on `fd` (opened so that a pipe never held the open) so that its reads and
// writes block as usual. Returns `fd`; on failure closes it and returns -1, errno kept.
int BlockingAgain(int fd);

// `message`, followed by " (<refusal>)" when `refusal` is not empty:
// "Cannot open the file : /var/log/pipe (a named pipe, not a regular file)".
std::string WithRefusal(std::string message, const std::string& refusal);
