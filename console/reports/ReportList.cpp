#include "console/reports/ReportList.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"

#include "common/platform/FileOps.h"
#include "common/platform/PathName.h"
#include "common/platform/ProfileIni.h"
#include "common/platform/RegularFile.h"
#include "console/reports/ReportDefinition.h"
#include "common/config/GodValues.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// A value of report.ini's "Profile" section, cut to 255 characters.
std::string Profile(const std::filesystem::path& ini, const char* key)
{
    return GetPrivateProfileString("Profile", key, "", 256, ini);
}

void AddDefinitionRows(const GodNode& reportList, std::vector<ReportListRow>& rows)
{
    if (!reportList.smp_map())
        return;
    // The definitions the profile may view (the one level-filtered reading).
    for (const std::string& name : conf_VisibleKeys(reportList, confCurrentProfile())) {
        const GodNode* node = reportList.find_child(name);
        if (!node)
            continue;
        ReportListRow row;
        row.name = name;
        row.type = "Definition";
        row.date = StrOf(*node, "last_modif");
        const GodNode* count = node->is_smp() ? node->find_child("nb_item") : nullptr;
        row.items = count ? (count->is_int() ? std::to_string(count->int_value()) : StrOf(*node, "nb_item")) : "???";
        row.content = ReportContentText(*node);
        row.comment = StrOf(*node, "comment");
        rows.push_back(std::move(row));
    }
}

void AddResultRows(const std::filesystem::path& resultPath, std::vector<ReportListRow>& rows)
{
    if (resultPath.empty())
        return;
    std::error_code ec;
    std::filesystem::directory_iterator it(resultPath / "Reports", ec);
    if (ec)
        return;
    for (const auto& entry : it) {
        std::error_code sec;
        if (!entry.is_directory(sec))
            continue;
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        ReportListRow row;
        row.name = name;
        const std::filesystem::path ini = entry.path() / "report.ini";
        const std::string date = Profile(ini, "last_gen");
        if (date.empty()) {
            row.type = "Unknown";
            row.filledColumns = 2;
        } else {
            row.type = "Result";
            row.date = date;
            row.items = std::to_string(GetPrivateProfileInt("Profile", "nb_Item", 0, ini));
            row.content = Profile(ini, "Content");
            row.comment = Profile(ini, "Comment");
            row.filledColumns = row.comment.empty() ? (row.content.empty() ? 4 : 5) : 6;
        }
        rows.push_back(std::move(row));
    }
}

} // namespace

std::vector<ReportListRow> ReadReportListRows(const GodNode& reportList, const std::filesystem::path& resultPath)
{
    std::vector<ReportListRow> rows;
    AddDefinitionRows(reportList, rows);
    AddResultRows(resultPath, rows);
    return rows;
}

int RememberedRowAfterFill(int remembered, int rowCount)
{
    if (rowCount <= 0)
        return -1;
    if (remembered < 0)
        return 0;
    return remembered >= rowCount ? rowCount - 1 : remembered;
}

namespace {

namespace fs = std::filesystem;

// One output of an archive copy: a folder, a file or a link, at `to`, from `from`.
struct ArchiveItem {
    enum class Kind { Folder, File, Link } kind;
    fs::path from;
    fs::path to;
    fs::path temporary;   // the written file or link, before it is put in place
    bool made = false;    // a folder this copy made
};

// Why nothing may be written at `path` as a folder of the copy; empty when it is free or is a
// folder itself (not a link to one).
std::string FolderOutputRefusal(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return {};
    if (S_ISREG(st.st_mode))
        return "a file, not a folder";
    return OutputNameRefusal(path);
}

// A new file or link beside `to`, created exclusively and never through a link; its descriptor
// (-1 for a link or on failure) and its path in `temporary`.
bool MakeTemporaryBeside(const ArchiveItem& item, fs::path& temporary, int& fd, std::string& failure)
{
    static std::atomic<unsigned> counter{0};
    fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = item.to.parent_path() /
                    (".tess-archive-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
        if (item.kind == ArchiveItem::Kind::Link) {
            std::error_code ec;
            const fs::path linked = fs::read_symlink(item.from, ec);
            if (ec) {
                failure = item.from.string() + " (" + ec.message() + ")";
                return false;
            }
            if (::symlink(linked.c_str(), temporary.c_str()) == 0)
                return true;
        } else {
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0)
                return true;
        }
        if (errno != EEXIST)
            break;
    }
    failure = item.to.parent_path().string() + " (" + std::strerror(errno) + ")";
    temporary.clear();
    return false;
}

// Copies the bytes of `from` into the open `out`; false with the reason in `failure`.
bool CopyFileBytes(const fs::path& from, int out, std::string& failure)
{
    std::string refusal;
    const int in = OpenRegularFileRead(from, &refusal);
    if (in < 0) {
        failure = from.string() + " (" + (refusal.empty() ? std::strerror(errno) : refusal) + ")";
        return false;
    }
    std::vector<char> buffer(std::size_t(1) << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failure = from.string() + " (" + std::strerror(errno) + ")";
            ok = false;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                failure = std::string("(") + std::strerror(w < 0 ? errno : ENOSPC) + ")";
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    return ok;
}

// Removes what the copy wrote or made: the temporary files and links, then the folders it made
// (deepest first), which are empty once their temporaries are gone.
void UndoArchive(std::vector<ArchiveItem>& items)
{
    for (ArchiveItem& item : items)
        if (!item.temporary.empty()) {
            ::unlink(item.temporary.c_str());
            item.temporary.clear();
        }
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->made)
            ::rmdir(it->to.c_str());
}

} // namespace

ArchiveOutcome ArchiveReport(const std::filesystem::path& resultPath, const std::string& name,
                             const std::filesystem::path& chosenFolder, std::filesystem::path& target,
                             std::string* detail)
{
    std::string sink;
    std::string& said = detail ? *detail : sink;
    said.clear();
    if (resultPath.empty() || chosenFolder.empty() || CheckPathComponent(name) != PathNameProblem::None)
        return ArchiveOutcome::BadName;
    const auto source = ChildPathInFolder(resultPath / "Reports", name);
    if (!source)
        return ArchiveOutcome::BadName;
    target = chosenFolder / name;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(*source, ec))) {
        said = source->string() + " (not a report folder)";
        return ArchiveOutcome::CopyFailed;
    }
    // The chosen folder is the person's choice (a link to a folder is taken as that folder);
    // everything below it is checked, never followed.
    if (!fs::is_directory(chosenFolder, ec))
        return ArchiveOutcome::CannotCreate;

    // Every output, in the order of their making: the report's folder, then what it holds.
    std::vector<ArchiveItem> items;
    items.push_back({ArchiveItem::Kind::Folder, *source, target, {}, false});
    for (auto it = fs::recursive_directory_iterator(*source, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        const fs::path to = target / it->path().lexically_relative(*source);
        if (fs::is_symlink(status))
            items.push_back({ArchiveItem::Kind::Link, it->path(), to, {}, false});
        else if (fs::is_directory(status))
            items.push_back({ArchiveItem::Kind::Folder, it->path(), to, {}, false});
        else if (fs::is_regular_file(status))
            items.push_back({ArchiveItem::Kind::File, it->path(), to, {}, false});
        else {
            said = it->path().string() + " (" + NotRegularFileText(it->path()) + ")";
            return ArchiveOutcome::CopyFailed;
        }
    }
    if (ec) {
        said = source->string() + " (" + ec.message() + ")";
        return ArchiveOutcome::CopyFailed;
    }

    // Every output name is checked before anything is written.
    for (const ArchiveItem& item : items) {
        const std::string refusal =
            item.kind == ArchiveItem::Kind::Folder ? FolderOutputRefusal(item.to)
                                                   : NamedOutputRefusal(item.to, nullptr, false);
        if (!refusal.empty()) {
            said = item.to.string() + " (" + refusal + ")";
            // A file where the report's own folder should be: that folder cannot be made.
            if (&item == &items.front() && fs::is_regular_file(fs::symlink_status(item.to, ec)))
                return ArchiveOutcome::CannotCreate;
            return ArchiveOutcome::Refused;
        }
    }

    // Folders made and files written beside their names.
    for (ArchiveItem& item : items) {
        if (item.kind == ArchiveItem::Kind::Folder) {
            if (::mkdir(item.to.c_str(), 0777) == 0) {
                item.made = true;
                continue;
            }
            const int error = errno;
            const std::string refusal = FolderOutputRefusal(item.to);
            struct stat st {};
            if (error == EEXIST && refusal.empty() && ::lstat(item.to.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            UndoArchive(items);
            said = item.to.string() + " (" + (refusal.empty() ? std::strerror(error) : refusal) + ")";
            if (&item == &items.front() && refusal.empty())
                return ArchiveOutcome::CannotCreate;
            return refusal.empty() ? ArchiveOutcome::CopyFailed : ArchiveOutcome::Refused;
        }
        int fd = -1;
        std::string failure;
        bool ok = MakeTemporaryBeside(item, item.temporary, fd, failure);
        if (ok && fd >= 0) {
            ok = CopyFileBytes(item.from, fd, failure);
            if (!ok && failure.front() == '(')
                failure = item.to.string() + " " + failure;
            if (::close(fd) != 0 && ok) {
                failure = item.to.string() + " (" + std::strerror(errno) + ")";
                ok = false;
            }
        }
        if (!ok) {
            UndoArchive(items);
            said = failure;
            return ArchiveOutcome::CopyFailed;
        }
    }

    // Put in place, each name checked again at the last moment.
    for (ArchiveItem& item : items) {
        if (item.kind == ArchiveItem::Kind::Folder)
            continue;
        if (const std::string refusal = NamedOutputRefusal(item.to, nullptr, false); !refusal.empty()) {
            UndoArchive(items);
            said = item.to.string() + " (" + refusal + ")";
            return ArchiveOutcome::Refused;
        }
        if (::rename(item.temporary.c_str(), item.to.c_str()) != 0) {
            const int error = errno;
            UndoArchive(items);
            said = item.to.string() + " (" + std::strerror(error) + ")";
            return ArchiveOutcome::CopyFailed;
        }
        item.temporary.clear();
    }
    return ArchiveOutcome::Copied;
}
