#pragma once
// Opening a file that a person named as a log (or as any input to read through):
// only a regular file is taken, and the opening never blocks. A named pipe
// would hold the opening thread until someone writes into it, a device may
// never end, and a folder reads as nothing; each is refused at once with a
// text that says what the path names instead.
// Writing a file at a path a person chose (an export, a tool's output): a link
// at that name is never followed, so nothing outside the chosen folder is
// written, and a file that has other names is never written through.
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

// Why no output may be written at `path`, judged by the name itself (a link is not followed):
// "a link, which is never followed", "a file with other names (hard links), which is never
// written through", or what a folder, a named pipe, a device or a socket is (as
// NotRegularFileText says). Empty when the name is free or holds a regular file of one name, and
// when it cannot be examined (the open then reports its own error). With `byRename` (the new
// content is put in place by a rename, which replaces the name only) a file with other names is
// no refusal: its other names keep what they hold.
std::string OutputNameRefusal(const std::filesystem::path& path, bool byRename = false);

// Opens `path` to write a whole new content: a new file is created exclusively (mode `mode` less
// the umask); an existing regular file of one name is opened without following a link and
// emptied (its owner and permissions kept). What OutputNameRefusal refuses is refused, without
// blocking on a named pipe, also when it appears at the name while the file is being opened. The
// descriptor writes as usual (blocking, close-on-exec). -1 on failure with errno set (ELOOP for a
// link, EMLINK for a file with other names, EISDIR for a folder, the open's own error else);
// `refusal` (may be null) receives the refusal text, and is emptied otherwise.
int OpenRegularFileWrite(const std::filesystem::path& path, std::string* refusal = nullptr, unsigned mode = 0666);

// Clears O_NONBLOCK on `fd` (opened so that a pipe never held the open) so that its reads and
// writes block as usual. Returns `fd`; on failure closes it and returns -1, errno kept.
int BlockingAgain(int fd);

// `message`, followed by " (<refusal>)" when `refusal` is not empty:
// "Cannot open the file : /var/log/pipe (a named pipe, not a regular file)".
std::string WithRefusal(std::string message, const std::string& refusal);

// `message`, followed by why an open failed: " (<refusal>)" when `refusal` is not empty, else
// " (<the text of errno value `error`>)": "Cannot open the file : /var/log/a.log (No such file
// or directory)".
std::string WithOpenFailure(std::string message, const std::string& refusal, int error);
