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
    Refused,         // an output name holds what is never written through (a link, ...)
    CopyFailed,      // a file or folder could not be read or written
};

// Copies the report folder <resultPath>/Reports/<name> into <chosenFolder>/<name> (made when
// missing; an existing folder is fine). Every output name passes the check of every output
// (OutputNameRefusal): a link (also a dangling one, also at a folder's name), a file with other
// names, a folder at a file's name, a named pipe, a device or a socket is refused, never written
// through, and the refusal is found before anything is written. Each file is written beside its
// name and put in place only once every file has been written, so a failure leaves none of them
// (nor a folder the copy made); existing files of those names are replaced. Links in the report
// are copied as links, never followed. `target` is set to <chosenFolder>/<name> once the name has
// passed the check; `detail` (may be null) receives, for Refused and CopyFailed, the path and what
// was found or what failed ("/a/rep1/index.html (a link, which is never followed)").
ArchiveOutcome ArchiveReport(const std::filesystem::path& resultPath, const std::string& name,
                             const std::filesystem::path& chosenFolder, std::filesystem::path& target,
                             std::string* detail = nullptr);
