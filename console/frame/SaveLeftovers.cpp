/*
 * Clears up after interrupted saves by looking at names, process ids and markers in the config and
 * result folders. Temporary files are swept first, then the staging folders of reports and
 * summaries, then marked chart folders. Staging folders carry no process id, so one belonging to a
 * save in progress would be removed as well; this must run before any save starts. File system
 * errors raise no exception: the entry stays and is not listed.
 */
#include "console/frame/SaveLeftovers.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool ProcessGone(long pid)
{
    // Zero and negative ids address process groups in kill, so they must not reach the call below.
    if (pid <= 0)
        return true;
    if (pid == static_cast<long>(::getpid()))
        return false;
    // Signal 0 sends nothing and only tests for the process. Just ESRCH means gone; a process of
    // another user fails with EPERM and still counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool IsHex(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Looks at the link itself, so a link to a folder is no folder here and is neither entered nor
// removed.
bool IsFolder(const fs::path& p)
{
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

bool Exists(const fs::path& p)
{
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

void RemoveFile(const fs::path& p, std::vector<std::string>& done)
{
    std::error_code ec;
    if (fs::remove(p, ec))
        done.push_back("removed \"" + p.string() + "\"");
}

void RemoveFolder(const fs::path& p, std::vector<std::string>& done)
{
    std::error_code ec;
    if (fs::remove_all(p, ec) != static_cast<std::uintmax_t>(-1) && !ec)
        done.push_back("removed \"" + p.string() + "\"");
}

// The temporary files of atomic writes directly inside `folder`, then in its subfolders down
// to `depth` more levels.
void SweepTemps(const fs::path& folder, int depth, std::vector<std::string>& done)
{
    std::error_code ec;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, so one unreadable entry is skipped without ending the walk.
        std::error_code sec;
        const auto type = it->symlink_status(sec).type();
        if (sec)
            continue;
        const std::string name = it->path().filename().string();
        long pid = 0;
        // The name test must come first, because it fills in the pid.
        if (type == fs::file_type::regular && IsAtomicWriteTemp(name, &pid) && ProcessGone(pid))
            RemoveFile(it->path(), done);
        else if (type == fs::file_type::directory && depth > 0)
            folders.push_back(it->path());
    }
    // Subfolders wait until this folder's iterator is closed. A depth of 1 covers the folder and
    // its direct subfolders.
    for (const fs::path& f : folders)
        SweepTemps(f, depth - 1, done);
}

// Hidden staging folders ".<name><suffix>" directly inside `folder`.
std::vector<std::pair<fs::path, std::string>> Staging(const fs::path& folder, std::string_view suffix)
{
    // Collected before the caller acts, so nothing is renamed or removed during the walk.
    std::vector<std::pair<fs::path, std::string>> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test leaves at least one character for the name: ".Daily.new" with ".new"
        // gives "Daily".
        if (name.size() > suffix.size() + 1 && name[0] == '.' && name.ends_with(suffix) && IsFolder(it->path()))
            out.emplace_back(it->path(), name.substr(1, name.size() - 1 - suffix.size()));
    }
    return out;
}

}  // namespace

// ".a.txt.tmp-412-1f-9c" passes with pid 412 and the hex parts "1f" and "9c". The pid is written
// only on success.
bool IsAtomicWriteTemp(const std::string& name, long* pid)
{
    if (name.size() < 2 || name[0] != '.')
        return false;
    const size_t tmp = name.rfind(".tmp-");
    if (tmp == std::string::npos || tmp < 2)
        return false;
    const std::string_view rest = std::string_view(name).substr(tmp + 5);
    const size_t a = rest.find('-');
    const size_t b = a == std::string_view::npos ? a : rest.find('-', a + 1);
    if (b == std::string_view::npos)
        return false;
    long value = 0;
    const std::string_view digits = rest.substr(0, a);
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Rejects an empty or overflowing number and one with trailing characters, such as "12x".
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
        return false;
    if (!IsHex(rest.substr(a + 1, b - a - 1)) || !IsHex(rest.substr(b + 1)))
        return false;
    if (pid)
        *pid = value;
    return true;
}

std::vector<std::string> RemoveSaveLeftovers(const fs::path& configPath, const fs::path& resultPath)
{
    std::vector<std::string> done;
    if (!configPath.empty() && IsFolder(configPath))
        SweepTemps(configPath, 1, done);
    if (resultPath.empty() || !IsFolder(resultPath))
        return done;
    SweepTemps(resultPath, 3, done);
    const fs::path reports = resultPath / "Reports";
    for (const auto& [path, name] : Staging(reports, ".new"))
        RemoveFolder(path, done);
    for (const auto& [path, name] : Staging(reports, ".old")) {
        // The old result stepped aside and the new one never took its name: it goes back.
        const fs::path result = reports / name;
        std::error_code ec;
        // A result under the final name means the swap went through, so the old copy is no longer
        // needed.
        if (Exists(result)) {
            RemoveFolder(path, done);
        } else {
            // If the rename fails, the old result stays under its hidden name for the next start.
            fs::rename(path, result, ec);
            if (!ec)
                done.push_back("put back \"" + result.string() + "\"");
        }
    }
    for (const auto& [path, name] : Staging(resultPath / "Summaries", ".saving"))
        RemoveFolder(path, done);
    std::error_code ec;
    const fs::path charts = resultPath / "Charts";
    // Only the marker condemns a chart folder; folders without it are left alone.
    for (fs::directory_iterator it(charts, ec), end; !ec && it != end; it.increment(ec))
        if (IsFolder(it->path()) && Exists(it->path() / kChartSavingMarker))
            RemoveFolder(it->path(), done);
    return done;
}
