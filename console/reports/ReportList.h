#pragma once
// What the reports list shows and does without widgets: the rows of the stored
// definitions and of the generated report folders, the row kept selected after
// a refill, and the archive copy of a report folder. Thread-safe (no state);
// the caller holds "godlock" while it reads the definitions.

#include "common/config/GodNode.h"

#include <filesystem>
#include <string>
#include <vector>

// One row of the list: the six column texts and how many of them were filled
// (a folder without a generation date fills only Name and Type).
struct ReportListRow {
    std::string name;
    std::string type;      // "Definition", "Result" or "Unknown"
    std::string date;
    std::string items;
    std::string content;
    std::string comment;
    int filledColumns = 6;
};

// Rows of the definitions of `reportList` (process/Report_List, ascending name order) and then
// of the sub-folders of <resultPath>/Reports whose names do not begin with "." (folder order),
// each folder read through its report.ini. A missing Reports folder gives definition rows only.
std::vector<ReportListRow> ReadReportListRows(const GodNode& reportList, const std::filesystem::path& resultPath);

// The row to select after a refill of `rowCount` rows when `remembered` was selected before:
// the last row when it is beyond, -1 for an empty list.
int RememberedRowAfterFill(int remembered, int rowCount);

// The outcome of ArchiveReport.
enum class ArchiveOutcome {
    Copied,
    BadName,         // the name cannot be a folder name, or its folder is not under Reports
    CannotCreate,    // <chosen>/<name> is not a folder after the attempt to make it
    CopyFailed,      // a file or folder could not be copied
};

// Copies the report folder <resultPath>/Reports/<name> into <chosenFolder>/<name> (made when
// missing; an existing one is fine). Links are copied as links, never followed; existing files
// are overwritten. `target` is set to <chosenFolder>/<name> once the name has passed the check.
ArchiveOutcome ArchiveReport(const std::filesystem::path& resultPath, const std::string& name,
                             const std::filesystem::path& chosenFolder, std::filesystem::path& target);
