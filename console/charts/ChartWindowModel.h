#pragma once
// The widget-free part of the chart window: the chart list read from the
// Charts folder, the deletion of a saved chart, zooming a chart between its
// time scales, the Split Properties shift and range, the Goto Specific Date
// conversion and the per-user chart defaults ("Profile" key). Free functions
// over their arguments; UI thread only where a chart is passed.

#include "console/charts/ChartModel.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class GodNode;
class SettingsStore;

// One row of the chart list (tab 0 of the chart window).
struct ChartListRow {
    std::string name;                 // the chart folder's name
    bool detailed = false;            // the chart file's root is a map of keys
    std::string comment;
    COLORREF background = 0;          // "BGColor" (0 when absent)
    std::vector<std::string> graphs;  // graph names, split after split in file order
    // A chart file that is there but could not be read whole: what a person is told of it (its
    // file, line and reason, where it is kept); the row then shows nothing else of the chart.
    std::string damage;
};

// The rows of every sub-folder (not beginning with ".") of the Charts folder that holds a
// "Chart.gcf", sorted by folder name; folders without one are left out. A chart file that does
// not read whole is kept (KeepDamagedCopy) and its row says so in `damage`.
std::vector<ChartListRow> ScanChartList(const std::filesystem::path& chartsFolder);
// The largest "G_Count" of graph/Chart_List (0 when that list is not a map).
int MaxChartGraphCount(const GodNode* graphTree);
// The keys of graph/Chart_List (empty when it is not a map).
std::vector<std::string> ChartListKeys(const GodNode* graphTree);

// False when a saved chart ("RefFile") or a declared graph ("File") still
// refers to a file in the folder of chart `name`.
bool IsChartFolderFree(const std::filesystem::path& chartsFolder, const std::string& name, const GodNode* graphTree);
// Deletes the chart file of chart `name`, then its folder with all it holds
// when IsChartFolderFree. A name that cannot be a folder of the Charts folder
// deletes nothing and gives false; so does a profile that may not change the chart
// (ChartChangeRefusal; its text in `refusal` when given).
bool DeleteSavedChart(const std::filesystem::path& chartsFolder, const std::string& name, const GodNode* graphTree,
                      std::string* refusal = nullptr);
// Deletes `target` with everything below it when it lies inside `folder`
// (links are removed, never followed). False when it is outside or cannot be removed.
bool RemoveTreeInside(const std::filesystem::path& folder, const std::filesystem::path& target);

// The finest scale the chart shows: where its graphs' logs give dates alone, the one its data
// fills (a day at most, see FitScaleToEventTimes), else a second.
int FinestScale(const CViewChartDrv& chart);
// Zoom of a chart one scale finer (`in`) or coarser. Returns the new
// right-edge time, or 0 when the scale cannot change (finest/last row, or a
// cursor time before 1970 going coarser); on change the scale row is taken
// and every graph rewound, the view itself is not moved.
int64_t FinerScale(CViewChartDrv& chart);
int64_t CoarserScale(CViewChartDrv& chart);
// FinerScale/CoarserScale, split ranges reset and recomputed, the view moved
// and painted. False when nothing changed. The caller stops the run first.
bool ZoomChart(CViewChartDrv& chart, bool in);

// The units of the Split Properties dialog, and their seconds.
inline constexpr int kShiftUnitCount = 6;
extern const char* const kShiftUnitNames[kShiftUnitCount];
extern const int64_t kShiftUnitSeconds[kShiftUnitCount];
enum class ShiftResult { Applied, Unchanged, TooLarge };
// Shift of split `split` by `count` units `unit` (count 0: unchanged). A
// product outside 32 bits changes nothing and gives TooLarge; a unit outside
// 0..5 gives a shift of 0.
ShiftResult ApplySplitShift(ChartSplit& split, uint32_t count, int unit);
// Fixed range min..max, keys of the split's order (ChartValueKeys.h); false
// (nothing changed) when max <= min.
bool ApplySplitRange(ChartSplit& split, uint32_t minimum, uint32_t maximum);
void ApplySplitAutoFit(ChartSplit& split);

// The Goto Specific Date time: local time of the date and time fields, the
// year clamped to 1970..2106 (the years a graph file's time word reaches,
// GraphTimeWord.h), daylight saving left to the conversion.
int64_t GotoDateTime(int year, int month, int day, int hour, int minute, int second);

// The per-user chart defaults under SOFTWARE\Tessaron\Pilotdesk\Profile.
inline constexpr const char* kProfileKey = "SOFTWARE\\Tessaron\\Pilotdesk\\Profile";
// The value `name`: "BkColor" 0xFFFFFF when missing; the four widths 2 when
// missing or outside 1..3; any other name 2 when missing. Creates the key, writes no value.
uint32_t ReadProfileValue(const SettingsStore& store, const std::string& name);
struct ChartProfile {
    int eventWidth = 2, stringWidth = 2, ipWidth = 2, decimalWidth = 2;  // 1..3
    uint32_t background = 0xFFFFFF;
    bool atEnd = true;
};
// The values as the Default Profile dialog shows them; missing widths and
// "BkColor" are written with their defaults. False when the key cannot be opened.
bool LoadChartProfile(const SettingsStore& store, ChartProfile& profile);
bool SaveChartProfile(const SettingsStore& store, const ChartProfile& profile);

// The tab title of a graph opened from the graph list: "[name]", cut to
// the first 18 characters and "..]" when longer than 20.
std::string GraphTabTitle(const std::string& name);
