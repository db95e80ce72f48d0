// The copies kept of a file before anything writes over it: "<file>.damaged[.N]" for a file not
// read whole, "<file>.changed[.N]" for a file changed on disk by somebody else.

#include "common/config/ConfigFilesDetail.h"
#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"

#include "common/platform/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Keeps a configuration file's bytes under a free numbered name beside it. KeepCopyAs does the
// work: it reads the file, looks for a copy with the same bytes, and otherwise writes a synced
// temporary file and renames it to the first free name, so a half-written copy never appears under
// a kept name. KeepDamagedFileNotice wraps this for damaged files and puts the outcome into words,
// and KeptCopies lists the damaged copies found.
fs::path DamagedCopyPath(const fs::path& file)
{
    return DamagedCopyPath(file, 1);
}

fs::path DamagedCopyPath(const fs::path& file, int number)
{
    return KeptCopyPath(file, "damaged", number);
}

// The first copy carries no number: for "a.gcf" and "damaged", number 1 gives "a.gcf.damaged" and
// 2 gives "a.gcf.damaged.2".
fs::path KeptCopyPath(const fs::path& file, const std::string& kind, int number)
{
    fs::path copy = file;
    copy += "." + kind;
    if (number > 1)
        copy += "." + std::to_string(number);
    return copy;
}

namespace {

// Writes `bytes` to a new file beside `target` (mode `mode`), synced; its path, or empty (ec set).
fs::path WriteNewFileBeside(const fs::path& target, const std::string& bytes, mode_t mode, std::error_code& ec)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temp = target;
        temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        // O_EXCL makes the open fail on a name already in use, even by a link, so a leftover file
        // is never written into; the loop then tries the next attempt number.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            ec.assign(errno, std::generic_category());
            return {};
        }
        size_t done = 0;
        bool ok = true;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A short write just moves `done` on; a write of zero bytes ends the loop as a
            // failure, so it can't spin forever.
            ok = n > 0;
            if (ok)
                done += static_cast<size_t>(n);
        }
        // open cuts the mode by the umask (0664 becomes 0644 under 022), so it is set again here.
        // The sync comes before the caller's rename, so that the final name doesn't appear ahead
        // of the data.
        ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        // Saved before close, which may change errno; a close error counts only when nothing
        // failed earlier.
        int error = ok ? 0 : errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            ec.assign(error ? error : EIO, std::generic_category());
            ::unlink(temp.c_str());
            return {};
        }
        return temp;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return {};
}

}  // namespace

bool KeepDamagedCopy(const fs::path& file, std::error_code& ec)
{
    return KeepDamagedCopy(file, ec, nullptr);
}

bool KeepDamagedCopy(const fs::path& file, std::error_code& ec, fs::path* kept)
{
    return KeepCopyAs(file, "damaged", ec, kept);
}

// Returns true with `kept` empty when the file doesn't exist, since there is nothing to lose;
// callers tell that case by the empty path. On failure `ec` holds the reason.
bool KeepCopyAs(const fs::path& file, const std::string& kind, std::error_code& ec, fs::path* kept)
{
    ec.clear();
    if (kept)
        kept->clear();
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        // status may report a missing file through `ec` as well, which must not reach the caller
        // as an error.
        ec.clear();
        return true;
    }
    if (ec)
        return false;
    const auto bytes = ReadFileBytes(file, ec);
    if (!bytes)
        return false;
    const auto mode = static_cast<mode_t>(status.permissions() & fs::perms::mask);
    fs::path temp;
    for (int number = 1; number <= 10000; ++number) {
        const fs::path copy = KeptCopyPath(file, kind, number);
        std::error_code probe;
        // Looks at the name itself and not through a link, so a dangling link also counts as
        // taken. A probe that fails otherwise skips the number too.
        const fs::file_status there = fs::symlink_status(copy, probe);
        if (there.type() != fs::file_type::not_found) {
            // The same damage kept before: that copy is this one.
            std::error_code readError;
            if (there.type() == fs::file_type::regular)
                if (const auto held = ReadFileBytes(copy, readError); held && *held == *bytes) {
                    if (!temp.empty())
                        ::unlink(temp.c_str());
                    if (kept)
                        *kept = copy;
                    return true;
                }
            continue;
        }
        // Written only once a free name is found, and kept for the next number if the rename loses
        // that name.
        if (temp.empty() && (temp = WriteNewFileBeside(file, *bytes, mode, ec)).empty())
            return false;
        // Put in place only while the name is still free: a copy made meanwhile is never replaced.
        if (RenameNoReplace(temp, copy, ec)) {
            if (kept)
                *kept = copy;
            return true;
        }
        // file_exists means the name was taken between the probe and the rename, so the next
        // number is tried; another error would not go away by trying again.
        if (ec != std::errc::file_exists) {
            ::unlink(temp.c_str());
            return false;
        }
        ec.clear();
    }
    if (!temp.empty())
        ::unlink(temp.c_str());
    ec = std::make_error_code(std::errc::file_exists);
    return false;
}

std::string LoadFailureReason(const fs::path& file, const std::vector<std::string>& messages)
{
    // A message the reader gave twice (the same error seen again as it recovers) is said once.
    constexpr size_t kShown = 3;
    // Points into `messages` instead of copying. With six messages of which one is a repeat, five
    // are distinct: three are shown, followed by "(2 more errors)".
    std::vector<const std::string*> distinct;
    for (const std::string& message : messages)
        if (std::none_of(distinct.begin(), distinct.end(), [&message](const std::string* m) { return *m == message; }))
            distinct.push_back(&message);
    std::string reason;
    for (size_t i = 0; i < distinct.size() && i < kShown; ++i)
        reason += *distinct[i] + "\n";
    if (distinct.size() > kShown)
        reason += "(" + std::to_string(distinct.size() - kShown) + " more errors)\n";
    if (messages.empty())
        reason += file.string() + ": not read whole\n";
    return reason;
}

// `reason` must end with a line break, as LoadFailureReason's text does, because the next sentence
// is appended straight after it.
std::string KeepDamagedFileNotice(const fs::path& file, const std::string& what, const std::string& reason)
{
    std::string text = what + " \"" + file.string() + "\" could not be read:\n" + reason;
    std::error_code ec;
    fs::path kept;
    if (KeepDamagedCopy(file, ec, &kept))
        text += kept.empty() ? std::string() : "The file is kept as \"" + kept.string() + "\".\n";
    else
        text += "The file could not be kept as \"" + DamagedCopyPath(file).string() + "\": " + ec.message() + "\n";
    return text;
}

namespace confdetail {

// Goes by number from 1 and stops at the first name not found; copies of the "changed" kind are
// not listed.
std::vector<fs::path> KeptCopies(const fs::path& file)
{
    std::vector<fs::path> kept;
    for (int number = 1; number <= 10000; ++number) {
        std::error_code ec;
        const fs::path copy = DamagedCopyPath(file, number);
        if (fs::symlink_status(copy, ec).type() == fs::file_type::not_found)
            break;
        kept.push_back(copy);
    }
    return kept;
}

}  // namespace confdetail
