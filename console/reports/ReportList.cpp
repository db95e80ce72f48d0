#include "console/reports/ReportList.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"

#include "common/platform/PathName.h"
#include "common/platform/ProfileIni.h"
#include "console/reports/ReportDefinition.h"

#include <system_error>

namespace {

std::string TextOf(const GodNode& node, std::string_view key)
{
    const GodNode* c = node.is_smp() ? node.find_child(key) : nullptr;
    return c && c->is_str() ? c->str_value() : std::string();
}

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
        row.date = TextOf(*node, "last_modif");
        const GodNode* count = node->is_smp() ? node->find_child("nb_item") : nullptr;
        row.items = count ? (count->is_int() ? std::to_string(count->int_value()) : TextOf(*node, "nb_item")) : "???";
        row.content = ReportContentText(*node);
        row.comment = TextOf(*node, "comment");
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

ArchiveOutcome ArchiveReport(const std::filesystem::path& resultPath, const std::string& name,
                             const std::filesystem::path& chosenFolder, std::filesystem::path& target)
{
    namespace fs = std::filesystem;
    if (resultPath.empty() || chosenFolder.empty() || CheckPathComponent(name) != PathNameProblem::None)
        return ArchiveOutcome::BadName;
    const auto source = ChildPathInFolder(resultPath / "Reports", name);
    if (!source)
        return ArchiveOutcome::BadName;
    target = chosenFolder / name;
    std::error_code ec;
    fs::create_directories(target, ec);
    if (!fs::is_directory(target, ec))
        return ArchiveOutcome::CannotCreate;
    if (!fs::is_directory(fs::symlink_status(*source, ec)))
        return ArchiveOutcome::CopyFailed;
    ec.clear();
    fs::copy(*source, target,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing, ec);
    return ec ? ArchiveOutcome::CopyFailed : ArchiveOutcome::Copied;
}
