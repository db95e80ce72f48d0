// The collect files of Logs/: opening, appending whole lines, flushing,
// closing and rotating them.

#include "collector/CollectorCore.h"
#include "collector/CollectLogFile.h"
#include "common/platform/ControlBytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/platform/FileOps.h"

namespace fs = std::filesystem;

// Lines for a collect gather in memory in an entry of m_openLogFiles and go to disk in batches.
// OpenLogFile makes such an entry, after cutting a half-written end off the file; WriteLogLine
// escapes a line into its buffer, and FlushLogFile writes the buffer when it is full, when
// FlushLogs asks or before CloseLogFile drops the entry. A failed write loses its lines but counts
// them, per file and in total, for ReportLinesNotSaved. RotateLogFile renames by path and leaves
// open entries alone, so a file is closed before it is rotated, or its descriptor would go on
// writing into the archive.
std::string FileTimeStamp(std::time_t t)
{
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

void CollectorCore::RotateLogFile(const std::string& fileName)
{
    const auto dot = fileName.rfind(".log");
    if (dot == std::string::npos)
        return;
    const fs::path from = LogsFolder() / fileName;
    const auto born = FileBirthTime(from);
    if (!born)
        return;
    // Two archives of one second (a collect stopped twice within it) get distinct names: the
    // second "_2", and so on; an archive is never replaced, nor a file left unarchived.
    const std::string stem = fileName.substr(0, dot) + FileTimeStamp(*born);
    // The stamp is the file's birth in local time: "a.log" born on 1 December 2024 at 08:05:09
    // becomes "a20241201080509.log", then "a20241201080509_2.log" if that is taken.
    std::string newName = stem + ".log";
    std::error_code ec;
    for (int n = 2; !RenameNoReplace(from, LogsFolder() / newName, ec); ++n) {
        // Only a name already taken is worth another try; "_1000" is the last one tried.
        if (ec != std::errc::file_exists || n > 1000) {
            Log("Unable to rename " + fileName + " to " + newName + ": " + ec.message());
            return;
        }
        newName = stem + "_" + std::to_string(n) + ".log";
        ec.clear();
    }
}

namespace {

// The text as one saved line: a last line feed dropped, every other control byte written as
// '#' and its three octal digits (a line feed is "#012", a NUL "#000"), as rsyslog saves
// received lines; then CR LF.
void AppendEscapedLine(std::string& out, std::string_view text)
{
    // Only one line feed goes, so "a\n\n" is saved as "a#012". After escaping, the sole '\n' of a
    // saved line is its end, which FlushLogFile relies on to find and count whole lines.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    control_bytes::AppendEscaped(out, text);
    out += "\r\n";
}

std::string ErrorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

// Never returns null: when the open fails the entry has fd -1, still gathers lines, and
// FlushLogFile tries to open it again.
std::unique_ptr<CollectorCore::LogFile> CollectorCore::OpenLogFile(const std::string& name)
{
    auto file = std::make_unique<LogFile>();
    const fs::path path = LogsFolder() / name;
    // Reading is needed for the search for the last line end; O_APPEND puts each write at the
    // current end, also after a cut.
    file->fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file->fd < 0) {
        Log("Unable to open " + path.string() + ": " + ErrorText(errno));
        return file;
    }
    struct stat st {};
    if (::fstat(file->fd, &st) != 0)
        return file;
    file->size = static_cast<std::uint64_t>(st.st_size);
    if (file->size == 0)
        return file;
    // Find the end of the last whole line, reading backwards.
    std::uint64_t end = file->size;
    char block[4096];
    std::uint64_t keep = 0;
    bool found = false;
    while (end > 0 && !found) {
        // A file of 10000 bytes is read as 5904-9999, 1808-5903, then 0-1807.
        const std::uint64_t from = end > sizeof block ? end - sizeof block : 0;
        const ssize_t n = ::pread(file->fd, block, static_cast<std::size_t>(end - from), static_cast<off_t>(from));
        if (n <= 0)
            return file;   // unreadable: left as it is
        for (ssize_t i = n; i-- > 0;) {
            if (block[i] == '\n') {
                // With from 5904 and the line feed at i = 4000, keep is 9905 and the last 95 bytes
                // are cut. With no line feed in the whole file keep stays 0 and the file is
                // emptied.
                keep = from + static_cast<std::uint64_t>(i) + 1;
                found = true;
                break;
            }
        }
        end = from;
    }
    if (keep == file->size)
        return file;
    if (::ftruncate(file->fd, static_cast<off_t>(keep)) != 0) {
        Log("Unable to cut the torn last line of " + path.string() + ": " + ErrorText(errno));
        return file;
    }
    Log("The last line of " + path.string() + " was torn (" + std::to_string(file->size - keep) +
        " bytes without a line end): it was cut off");
    file->size = keep;
    return file;
}

void CollectorCore::CloseLogFile(const std::string& name)
{
    const auto it = m_openLogFiles.find(name);
    if (it == m_openLogFiles.end())
        return;
    // The destructor of LogFile only closes the descriptor, so pending lines must be written
    // before the entry is erased.
    if (it->second)
        FlushLogFile(name, *it->second);
    m_openLogFiles.erase(it);
}

void CollectorCore::WriteLogLine(const std::string& suffix, const std::string& collect, std::string_view text)
{
    const std::string name = collect + suffix;
    const auto it = m_openLogFiles.find(name);
    // A line for a file that is not open is dropped without being counted.
    if (it == m_openLogFiles.end() || !it->second)
        return;
    LogFile& file = *it->second;
    AppendEscapedLine(file.pending, text);
    ++file.pendingLines;
    if (file.pending.size() >= LogFile::kFlushSize)
        FlushLogFile(name, file);
}

void CollectorCore::FlushLogFile(const std::string& name, LogFile& file)
{
    if (file.pending.empty())
        return;
    const fs::path path = LogsFolder() / name;
    int error = 0;
    std::size_t done = 0;
    // If this open fails too, the write loop is skipped, done stays 0 and the whole batch counts
    // as lost.
    if (file.fd < 0) {
        // It could not be opened: tried again, the disk may have room now.
        file.fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        struct stat st {};
        if (file.fd < 0)
            error = errno;
        else if (::fstat(file.fd, &st) == 0)
            file.size = static_cast<std::uint64_t>(st.st_size);
    }
    // One write() may take only part of the batch; the loop goes on from done until all is out or
    // an error comes.
    while (error == 0 && done < file.pending.size()) {
        const ssize_t n = ::write(file.fd, file.pending.data() + done, file.pending.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else if (n == 0)
            error = ENOSPC;
        else
            done += static_cast<std::size_t>(n);
    }
    std::uint64_t lost = 0;
    // Example: pending holds two lines of 5 bytes and 7 bytes went out. The last '\n' before done
    // is at index 4, so keep is 5, the file is cut to size + 5, and one line is kept and one lost.
    // The test for done == 0 matters because done - 1 would wrap round and search the whole
    // buffer.
    if (error != 0) {
        // Keep the whole lines that went out; the torn rest is cut off again.
        const std::size_t lineEnd = done == 0 ? std::string::npos : file.pending.rfind('\n', done - 1);
        const std::size_t keep = lineEnd == std::string::npos ? 0 : lineEnd + 1;
        if (keep < done && ::ftruncate(file.fd, static_cast<off_t>(file.size + keep)) != 0)
            Log("Unable to cut the torn last line of " + path.string() + ": " + ErrorText(errno));
        const auto kept = static_cast<std::uint64_t>(std::count(file.pending.begin(),
                                                                file.pending.begin() + static_cast<std::ptrdiff_t>(keep), '\n'));
        lost = file.pendingLines - kept;
        file.size += keep;
    } else {
        file.size += done;
    }
    // Cleared after a failure as well, so the buffer cannot grow while the disk is full.
    file.pending.clear();
    file.pendingLines = 0;
    if (error != 0) {
        m_linesNotSaved += lost;
        file.notSaved += lost;
        // Logged once when an outage begins, not at each failed flush.
        if (!file.failing) {
            file.failing = true;
            Log("Lines cannot be saved in " + path.string() + ": " + ErrorText(error) +
                "; they are dropped until writing works again");
        }
    } else if (file.failing) {
        file.failing = false;
        Log("Lines are saved again in " + path.string() + ": " + std::to_string(file.notSaved) +
            " lines could not be saved");
        // Counts one outage only, whereas m_linesNotSaved keeps the running total.
        file.notSaved = 0;
    }
}

void CollectorCore::FlushLogs()
{
    for (auto& [name, file] : m_openLogFiles)
        if (file)
            FlushLogFile(name, *file);
}

// Tells the result of each file's last real write: a flush with nothing pending returns early and
// leaves failing as it was.
bool CollectorCore::SavingFails() const
{
    for (const auto& [name, file] : m_openLogFiles)
        if (file && file->failing)
            return true;
    return false;
}

void CollectorCore::ReportLinesNotSaved()
{
    // Flushed first, so that lines still in memory are saved or counted before the figures are
    // given. Files closed earlier are not listed, but their losses are in the total.
    FlushLogs();
    for (const auto& [name, file] : m_openLogFiles) {
        if (file && file->failing)
            Log("Lines still cannot be saved in " + (LogsFolder() / name).string() + " at the stop: " +
                std::to_string(file->notSaved) + " lines could not be saved");
    }
    if (m_linesNotSaved > 0)
        Log("Lines that could not be saved since the collector started: " + std::to_string(m_linesNotSaved));
}
