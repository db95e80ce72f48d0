#pragma once
// What a save cut short (the program killed, the power gone) leaves behind in the console's own
// folders, and its removal at the next start. Stateless; call it at start-up, before anything
// of this run writes.

#include <filesystem>
#include <string>
#include <vector>

// The name of the marker a chart save puts in a chart folder it makes, and removes once the
// chart file is written: a folder still holding it at a start was never saved whole.
inline constexpr const char* kChartSavingMarker = ".saving";

// Whether `name` is the temporary name of an atomic file write (".<file>.tmp-<pid>-<n>-<t>"),
// and then the id of the process that wrote it.
bool IsAtomicWriteTemp(const std::string& name, long* pid = nullptr);

// Removes what saves cut short left: temporary files of atomic writes whose process is gone
// (in `configPath` and up to three folder levels under `resultPath`), the staging folders of
// reports (".<name>.new") and summaries (".<name>.saving"), a report's ".<name>.old" once its
// result is there (else it is put back under its name), and chart folders still holding
// kChartSavingMarker. Links are never followed. Returns what was removed or put back, one
// line each, for the person to be told.
std::vector<std::string> RemoveSaveLeftovers(const std::filesystem::path& configPath,
                                             const std::filesystem::path& resultPath);
