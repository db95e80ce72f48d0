/*
 * Moves bytes between open descriptors and wraps the POSIX calls the tools use to open, close,
 * compare and list files. A copy step tries copy_file_range first; once an error says that the
 * pair of files cannot use it, the copier stays with read and WriteAll for the rest of its life.
 * Both ways work at the descriptors' current offsets, so a caller repeats Copy until it returns 0,
 * and the buffer takes over exactly where the kernel copy stopped.
 */
#include "console/tools/BlockCopy.h"

#include "common/platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace tools_detail {

BlockCopier::BlockCopier() : m_buffer(new char[kBufferSize]) {}

int64_t BlockCopier::Copy(int in, int out, std::size_t count)
{
    if (count == 0)
        return 0;
    if (m_kernel) {
        for (;;) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, count, 0);
            // A count below the one asked for is a success too: the caller goes on with what
            // remains.
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
                errno == EPERM) {
                m_kernel = false;  // these files need the buffer
                break;
            }
            return -1;
        }
    }
    // One call moves at most one buffer here: a request of kCopyBlock (32 MiB) comes back after 1
    // MiB or less, so the block takes at least 32 calls.
    const std::size_t want = std::min(count, kBufferSize);
    ssize_t n;
    do {
        n = ::read(in, m_buffer.get(), want);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return n < 0 ? -1 : 0;
    // After a failed write the input offset is already past these n bytes, so calling Copy again
    // would leave a gap in the output.
    return WriteAll(out, m_buffer.get(), static_cast<std::size_t>(n)) ? n : -1;
}

bool WriteAll(int fd, const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // No progress without an error counts as a failure, since going on could loop forever.
        if (n == 0)
            return false;
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

int OpenRead(const std::string& path, std::string* refusal)
{
    const int fd = OpenRegularFileRead(path, refusal);
    if (fd >= 0)
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // read ahead further
    return fd;
}

std::string OutputFolderProblem(const std::string& folder)
{
    // No folder means the current one, as the paths made from it do.
    const std::string shown = folder.empty() ? std::string(".") : folder;
    struct stat st {};
    if (::stat(shown.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return "The output folder does not exist : " + shown;
        if (errno == ENOTDIR)
            return "The output folder is not a folder : " + shown;
        return "Cannot reach the output folder : " + shown + " (" + std::strerror(errno) + ")";
    }
    if (!S_ISDIR(st.st_mode))
        return "The output folder is not a folder : " + shown;
    // Creating an entry in a folder needs search permission as well as write permission.
    if (::access(shown.c_str(), W_OK | X_OK) != 0)
        return "The output folder is not writable : " + shown;
    return {};
}

int OpenWrite(const std::string& path, std::string* refusal)
{
    return OpenRegularFileWrite(path, refusal);
}

bool CloseFd(int& fd)
{
    if (fd < 0)
        return true;
    const int rc = ::close(fd);
    // Cleared even when close failed: Linux has released the number by then, and a second close
    // could hit a descriptor opened since.
    fd = -1;
    return rc == 0;
}

bool IsSameFile(const std::string& path, const struct stat& st)
{
    struct stat other {};
    return ::stat(path.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat st {};
    return ::stat(a.c_str(), &st) == 0 && IsSameFile(b, st);
}

bool ListFileNames(const std::string& folder, const std::function<bool(const std::string&)>& accept,
                   std::vector<std::string>& names, std::size_t* entries)
{
    names.clear();
    if (entries)
        *entries = 0;
    if (folder.empty())
        return false;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        if (entries)
            ++*entries;
        // An entry whose type cannot be read counts as no folder and is still offered to `accept`.
        // Links are followed, so a link to a folder is skipped.
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        std::string name = it->path().filename().string();
        if (!accept || accept(name))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return true;
}

} // namespace tools_detail
