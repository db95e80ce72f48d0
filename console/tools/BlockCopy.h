#pragma once
// Block copies between open file descriptors for the file tools: kernel copies
// (copy_file_range) where the file systems allow them, else reads and writes
// through one buffer; and the small file helpers the tools share.
// Not thread-safe: one copier per run.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

namespace tools_detail {

// Size of one block: the unit of progress reports and of cancel checks.
inline constexpr std::size_t kCopyBlock = std::size_t(32) << 20;
// Size of the buffer of reads and writes.
inline constexpr std::size_t kBufferSize = std::size_t(1) << 20;

class BlockCopier {
public:
    BlockCopier();
    // Copies up to `count` bytes from the current offset of `in` to that of `out`: the number
    // copied, 0 at the end of the input, -1 on a failure.
    int64_t Copy(int in, int out, std::size_t count);
    // The buffer (kBufferSize bytes) for callers that read themselves.
    char* Buffer() { return m_buffer.get(); }

private:
    std::unique_ptr<char[]> m_buffer;
    bool m_kernel = true;  // copy_file_range still worth trying
};

// Writes all `count` bytes; false on a failure.
bool WriteAll(int fd, const char* data, std::size_t count);
// Opens a regular file for reading (close-on-exec), never blocking on a named pipe or a
// device; -1 on failure, with errno set and `refusal` (may be null) telling what the path
// names when it is not a regular file.
int OpenRead(const std::string& path, std::string* refusal = nullptr);
// Why files cannot be created in `folder` ("The output folder does not exist : <folder>",
// "... is not a folder ...", "... is not writable ..."); empty when they can be tried.
std::string OutputFolderProblem(const std::string& folder);
// Creates or empties a file for writing (OpenRegularFileWrite): a link at that name is refused,
// never followed, and so are a file with other names, a folder, a named pipe or a device, without
// waiting in the open; -1 on failure, errno set and `refusal` (may be null) saying what the name
// holds when it is refused.
int OpenWrite(const std::string& path, std::string* refusal = nullptr);
// Closes `fd` when open and sets it to -1; false when closing reported an error.
bool CloseFd(int& fd);
// True when `path` exists and is the file of `st` (the same device and inode).
bool IsSameFile(const std::string& path, const struct stat& st);
// True when both paths exist and are the same file (any spelling or link).
bool SameFile(const std::string& a, const std::string& b);
// The names of the entries of `folder` that are not folders and that `accept` (may be empty)
// takes, in name order; `entries` (may be null) receives how many entries were read, folders
// included. False when the folder text is empty or the folder cannot be read.
bool ListFileNames(const std::string& folder, const std::function<bool(const std::string&)>& accept,
                   std::vector<std::string>& names, std::size_t* entries = nullptr);

} // namespace tools_detail
