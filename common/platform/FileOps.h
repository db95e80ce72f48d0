#pragma once
// File and folder operations the system relies on: atomic replacement of a
// file's content, a rename that never overwrites, birth times, folder creation
// and safe emptying, whole-file reads and the program's own folder.
// All functions are thread-safe (they keep no state); failures are reported
// through their result and, where given, an error_code.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>

// Writes a new content for `target` under a temporary name beside it and renames it over the
// target on commit(), so readers see either the old or the new file, never a part.
// Not thread-safe (one writer per object). Without commit() the temporary file is removed.
class AtomicFileWriter {
public:
    // `newFileMode` (less the umask) applies when the target does not exist; an existing target's
    // permission bits are kept.
    explicit AtomicFileWriter(std::filesystem::path target, mode_t newFileMode = 0666);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; false (ec set) when the folder does not allow it.
    bool open(std::error_code& ec);
    // Appends bytes; false (ec set) on a write failure, after which commit() fails.
    bool write(std::string_view data, std::error_code& ec);
    // Flushes to disk, renames over the target and syncs the folder; false (ec set) leaves the
    // target as it was and removes the temporary file.
    bool commit(std::error_code& ec);
    // Drops the temporary file; the target is untouched.
    void abort();
    const std::filesystem::path& target() const { return m_target; }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    mode_t m_mode;
    int m_fd = -1;
    bool m_failed = false;
};

// Replaces the content of `target` atomically (see AtomicFileWriter). False (ec set) on failure,
// the old file then being left as it was.
bool AtomicReplaceFile(const std::filesystem::path& target, std::string_view content, std::error_code& ec,
                       mode_t newFileMode = 0666);

// Renames `from` to `to` only when `to` does not exist (ec = file_exists otherwise). Atomic where
// the file system supports RENAME_NOREPLACE or hard links; otherwise checks first.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Flushes the file or folder at `path` to disk. False (ec set) when it cannot be opened, or
// when a file cannot be synced; a folder whose file system refuses to sync it counts as synced.
bool SyncToDisk(const std::filesystem::path& path, std::error_code& ec);

// Puts the file `from` in the place of `to` so that a power cut cannot lose both: `from` is
// synced first, then renamed over `to`, then the folder of `to` is synced. False (ec set) when
// the sync or the rename fails; `from` is then left where it was.
bool DurableRename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// The file's birth time in seconds since 1970; its modification time where the file system keeps
// no birth time; nullopt when the file cannot be examined.
std::optional<std::time_t> FileBirthTime(const std::filesystem::path& path);

// The whole content of a file; nullopt (ec set) when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, std::error_code& ec);

// Creates every missing folder along `path`; true when the final folder exists and is writable.
bool CreateFolderPath(const std::filesystem::path& path);

enum class FolderEmptying {
    FilesOnly,   // removes the entries that are not folders (files, links, ...); sub-folders stay
    Everything,  // removes every entry, sub-folders with their content (links are never followed)
};

// Removes the content of `folder`, which stays. Refuses (false, ec = invalid_argument or
// no_such_file_or_directory / not_a_directory) an empty or relative path, the root folder or
// what resolves to it, and a path that is not an existing folder. Failures of single entries
// are skipped; the result is then false with the first error in ec.
bool EmptyFolder(const std::filesystem::path& folder, FolderEmptying mode, std::error_code& ec);

// Path of the running program (/proc/self/exe); empty when it cannot be read.
std::filesystem::path ProgramPath();
// Folder of the running program; empty when it cannot be read.
std::filesystem::path ProgramFolder();
