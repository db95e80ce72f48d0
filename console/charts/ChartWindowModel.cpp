// The chart window's widget-free operations: chart list, chart deletion,
// zoom, split properties, goto date and the chart defaults.
#include "console/charts/ChartWindowModel.h"

#include "common/config/DamagedCopies.h"

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/PathName.h"
#include "common/platform/SettingsStore.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/TimeUtil.h"
#include "console/charts/ChartRights.h"
#include "console/frame/SharedHelpers.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>

namespace fs = std::filesystem;

namespace {

// The part of a stored path before its last backslash (or slash); the whole text when it has none.
std::string FolderPart(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(0, cut);
}

// The chart file of a chart folder ("Chart.gcf", or "chart.gcf" as older saves named it).
fs::path ChartFileOf(const fs::path& folder)
{
    std::error_code ec;
    fs::path file = folder / "Chart.gcf";
    // When neither name exists the "Chart.gcf" path is returned, so callers must cope with a file
    // that is not there.
    if (!fs::exists(file, ec) && fs::exists(folder / "chart.gcf", ec))
        file = folder / "chart.gcf";
    return file;
}

} // namespace

std::vector<ChartListRow> ScanChartList(const fs::path& chartsFolder)
{
    std::vector<ChartListRow> rows;
    for (const std::string& name : ListSubfolderNames(chartsFolder)) {
        GodNode tree;
        const fs::path file = ChartFileOf(chartsFolder / name);
        std::error_code ec;
        // The link itself is examined, not its target: a dangling link named as the chart file
        // still gets a row, reported as damaged, instead of vanishing from the list.
        if (fs::symlink_status(file, ec).type() == fs::file_type::not_found)
            continue;
        const GodLoadResult read = god_load_report(file.string(), tree);
        ChartListRow row;
        row.name = name;
        if (!read.clean()) {
            // Never shown as a whole chart, nor left out as if it were not there.
            tree.clear();
            row.damage = KeepDamagedFileNotice(file, "The chart file", LoadFailureReason(file, read.messages));
            rows.push_back(std::move(row));
            continue;
        }
        // A file that reads whole but whose root is not a map still gets a row, with the name
        // alone. Inside a map, a "Comment" or "BGColor" of another type leaves that field at its
        // default.
        row.detailed = tree.is_smp();
        if (row.detailed) {
            if (const GodNode* c = tree.find_child("Comment"); c && c->is_str())
                row.comment = c->str_value();
            if (const GodNode* b = tree.find_child("BGColor"); b && b->is_int())
                row.background = static_cast<COLORREF>(b->int_value());
            // "Data" is a list of splits, each with a "Graph" list whose items carry "Name"; a
            // level that is missing or not a list is passed over.
            if (const GodNode* data = tree.find_child("Data"); data && data->vec_list())
                for (const auto& split : *data->vec_list())
                    if (const GodNode* list = ChildOf(split.get(), "Graph"); list && list->vec_list())
                        for (const auto& g : *list->vec_list())
                            if (const GodNode* n = ChildOf(g.get(), "Name"))
                                row.graphs.push_back(n->str_value());
        }
        rows.push_back(std::move(row));
        tree.clear();
    }
    return rows;
}

int MaxChartGraphCount(const GodNode* graphTree)
{
    const GodNode* list = ChildOf(graphTree, "Chart_List");
    int largest = 0;
    // Entries without an integer "G_Count" are passed over, and as the search starts at 0 a
    // negative count has no effect.
    if (list && list->is_smp())
        for (const auto& [key, entry] : *list->smp_map())
            if (const GodNode* n = entry->find_child("G_Count"); n && n->is_int())
                largest = std::max(largest, n->int_value());
    return largest;
}

std::vector<std::string> ChartListKeys(const GodNode* graphTree)
{
    std::vector<std::string> keys;
    const GodNode* list = ChildOf(graphTree, "Chart_List");
    if (list && list->is_smp())
        for (const auto& entry : *list->smp_map())
            keys.push_back(entry.first);
    return keys;
}

bool IsChartFolderFree(const fs::path& chartsFolder, const std::string& name, const GodNode* graphTree)
{
    // Stored paths name the folder in either separator style.
    auto sameFolder = [&](const std::string& stored) {
        // Only the folder part is compared, as text and without regard to case: a stored
        // "C:\R\Charts\Web\a.gcf" matches chart "web" under "C:/R/Charts".
        std::string a = FolderPart(stored), b = (chartsFolder / name).string();
        std::replace(a.begin(), a.end(), '\\', '/');
        std::replace(b.begin(), b.end(), '\\', '/');
        return EqualNoCase(a, b);
    };
    // The chart `name` is searched as well while its file exists, so its references to its own
    // folder would keep that folder in use.
    for (const std::string& chart : ListSubfolderNames(chartsFolder)) {
        GodNode tree;
        if (!god_load(ChartFileOf(chartsFolder / chart).string(), tree) || !tree.is_smp()) {
            tree.clear();
            continue;
        }
        bool used = false;
        if (const GodNode* data = tree.find_child("Data"); data && data->vec_list())
            for (const auto& split : *data->vec_list())
                if (const GodNode* list = ChildOf(split.get(), "Graph"); list && list->vec_list())
                    for (const auto& g : *list->vec_list())
                        if (const GodNode* ref = ChildOf(g.get(), "RefFile"); ref && sameFolder(ref->str_value()))
                            used = true;
        tree.clear();
        if (used)
            return false;
    }
    // Declared graphs can read a data file out of a chart's folder too, so their entries are
    // searched after the saved charts.
    const GodNode* graphs = ChildOf(graphTree, "Graph_List");
    if (graphs && graphs->is_smp())
        for (const auto& [key, entry] : *graphs->smp_map())
            if (const GodNode* file = entry->find_child("File"); file && sameFolder(file->str_value()))
                return false;
    return true;
}

bool RemoveTreeInside(const fs::path& folder, const fs::path& target)
{
    std::error_code ec;
    // Both paths are resolved before they are compared, so "..", links and different spellings of
    // the same folder do not affect the result.
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    // The target's parent is resolved, the target itself is not: a link is removed, not followed.
    const fs::path parent = fs::weakly_canonical(target.parent_path(), ec);
    if (ec)
        return false;
    // Compared component by component, so "Charts2" does not count as inside "Charts" as it would
    // with a text prefix. The folder itself is refused, since its parent lies outside. An empty,
    // "." or ".." last component is refused because it would name the parent or something above it
    // instead of an entry in it.
    auto [b, p] = std::mismatch(base.begin(), base.end(), parent.begin(), parent.end());
    if (b != base.end() || target.filename().empty() || target.filename() == "." || target.filename() == "..")
        return false;
    // A target that does not exist is no error, so the result is then true.
    fs::remove_all(parent / target.filename(), ec);
    return !ec;
}

bool DeleteSavedChart(const fs::path& chartsFolder, const std::string& name, const GodNode* graphTree,
                      std::string* refusal)
{
    // The right is checked before anything on disk is touched; `refusal` is filled only in this
    // case, so a false with an empty text has another cause.
    if (std::string refused = ChartChangeRefusal(graphTree, name); !refused.empty()) {
        if (refusal)
            *refusal = std::move(refused);
        return false;
    }
    std::optional<fs::path> folder = ChildPathInFolder(chartsFolder, name);
    if (!folder)
        return false;
    std::error_code ec;
    // The chart file goes first: its "RefFile" entries usually point into its own folder, and
    // IsChartFolderFree would otherwise find the folder in use by the very chart being deleted.
    fs::remove(ChartFileOf(*folder), ec);
    if (IsChartFolderFree(chartsFolder, name, graphTree))
        return RemoveTreeInside(chartsFolder, *folder);
    // Another chart or a declared graph still reads from the folder, so it stays with its data
    // files. Without its chart file it no longer appears in ScanChartList, and the deletion counts
    // as done.
    return true;
}

namespace {

// Takes every graph back to the start of its data after a change of scale, since columns gathered
// at the old step do not fit the new one. Position, buffer length and flags are reset before
// ReadRecord so that the first record is read anew.
void RewindGraphs(CViewChartDrv& chart)
{
    for (int i = 0; i < chart.graphCount; ++i) {
        ChartGraph& g = *chart.graphs[size_t(i)];
        g.position = 0;
        g.bufferLength = 0;
        g.endOfData = false;
        g.pending = false;
        chart.ReadRecord(g);
        chart.ClearColumns(g);
    }
}

} // namespace

int FinestScale(const CViewChartDrv& chart)
{
    return chart.EventTimes() == EventTimeHolds::DateOnly ? chart.dateScale : 0;
}

int64_t FinerScale(CViewChartDrv& chart)
{
    if (chart.scaleIndex <= FinestScale(chart))
        return 0;
    // Right edge and step are copied before SetScale replaces the step; gc is the number of
    // columns from the cursor to the right edge.
    const int64_t t = chart.T, s0 = chart.step, gc = g_chartColumns - chart.cursorColumn;
    chart.SetScale(chart.scaleIndex - 1);
    RewindGraphs(chart);
    // Keeps the time under the cursor in place. With T = 100000, gc = 100 and the step going from
    // 60 to 30, the cursor's time is 94000 and the new right edge 97000, which is again 100
    // columns after it.
    return t + gc * chart.step - gc * s0;
}

int64_t CoarserScale(CViewChartDrv& chart)
{
    if (chart.scaleIndex >= kChartScaleCount - 1)
        return 0;
    const int64_t gc = g_chartColumns - chart.cursorColumn;
    // k is the time under the cursor. It is tested before SetScale, so a refusal leaves scale and
    // graphs as they were. With T = 100000, gc = 100 and the step going from 30 to 60, k is 97000
    // and the new edge 103000.
    const int64_t k = chart.T - gc * chart.step;
    if (k < 0)
        return 0;
    chart.SetScale(chart.scaleIndex + 1);
    RewindGraphs(chart);
    return k + gc * chart.step;
}

bool ZoomChart(CViewChartDrv& chart, bool in)
{
    const int64_t t = in ? FinerScale(chart) : CoarserScale(chart);
    if (t == 0)
        return false;
    // Splits are numbered from 1. The reset comes first because it restores the graphs' own
    // bounds, from which ComputeSplitRange then makes the widened range; splits with a fixed range
    // pass through both unchanged.
    for (int i = 1; i <= chart.splitCount; ++i) {
        chart.ResetSplitRange(i);
        chart.ComputeSplitRange(i);
    }
    // The new edge is aligned to the new step, which SetScale has already stored in the chart.
    const int64_t target = ColumnStart(t, chart.step);
    // A start before 1970 is not passed on; the largest signed 32-bit time takes its place.
    chart.GotoTime(target < 0 ? 0x7FFFFFFF : target);
    chart.Paint();
    return true;
}

const char* const kShiftUnitNames[kShiftUnitCount] = {"Minute (s)", "Hour (s)", "Day (s)",
                                                      "Week (s)",   "Month (s)", "Year (s)"};
const int64_t kShiftUnitSeconds[kShiftUnitCount] = {60, 3600, 86400, 432000, 2592000, 946080000};

ShiftResult ApplySplitShift(ChartSplit& split, uint32_t count, int unit)
{
    if (count == 0)
        return ShiftResult::Unchanged;
    // The product is taken in 64 bits, which hold any 32-bit count times the largest unit, so the
    // limit can be tested afterwards. In days, 24855 gives 2147472000 and fits, while 24856 gives
    // 2147558400 and is TooLarge.
    const int64_t seconds = unit >= 0 && unit < kShiftUnitCount ? int64_t(count) * kShiftUnitSeconds[unit] : 0;
    if (seconds > INT32_MAX)
        return ShiftResult::TooLarge;
    // Unit and count are kept beside the seconds, which alone would not tell which unit was
    // chosen.
    split.shiftUnit = unit;
    split.shiftCount = static_cast<int32_t>(count);
    split.timeShift = static_cast<int32_t>(seconds);
    return ShiftResult::Applied;
}

bool ApplySplitRange(ChartSplit& split, uint32_t minimum, uint32_t maximum)
{
    if (maximum <= minimum)
        return false;
    split.maximum = maximum == 0xFFFFFFFFu ? 0xFFFFFFFEu : maximum;
    split.flags |= SPLIT_KEEP_MIN | SPLIT_KEEP_MAX;
    split.minimum = minimum;
    // From here on ComputeSplitRange and ResetSplitRange leave the split alone, until
    // ApplySplitAutoFit clears the mark.
    split.fixedRange = true;
    return true;
}

void ApplySplitAutoFit(ChartSplit& split)
{
    // The inverted range is the same empty start that ResetSplitRange uses. No graph is looked at
    // here, so ComputeSplitRange has to run before the range is of use.
    split.minimum = 0xFFFFFFFFu;
    split.maximum = 0;
    split.fixedRange = false;
}

int64_t GotoDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // Only the year is clamped; the other fields go to the conversion as given.
    return static_cast<int64_t>(LocalWallToTime(std::clamp(year, 1970, 2106), month, day, hour, minute, second));
}

namespace {

bool IsWidthName(const std::string& name)
{
    return name == "EventWidth" || name == "StringWidth" || name == "IpWidth" || name == "DecimalWidth";
}

} // namespace

uint32_t ReadProfileValue(const SettingsStore& store, const std::string& name)
{
    std::optional<SettingsKey> key = store.createKey(SettingsHive::User, kProfileKey);
    std::optional<uint32_t> v = key ? key->readDword(name) : std::nullopt;
    if (!v)
        return name == "BkColor" ? 0xFFFFFFu : 2u;
    if (IsWidthName(name) && (*v < 1 || *v > 3))
        return 2;
    return *v;
}

bool LoadChartProfile(const SettingsStore& store, ChartProfile& profile)
{
    std::optional<SettingsKey> key = store.createKey(SettingsHive::User, kProfileKey);
    if (!key)
        return false;
    auto width = [&](const char* name, int& out) {
        std::optional<uint32_t> v = key->readDword(name);
        if (!v) {
            // Only a missing width is written back. A stored one outside 1..3 stays in the store
            // and is shown as 1, so 7 gives 1 here, while ReadProfileValue gives 2 for it.
            key->writeDword(name, 2);
            out = 2;
        } else {
            out = *v >= 1 && *v <= 3 ? int(*v) : 1;
        }
    };
    width("EventWidth", profile.eventWidth);
    width("StringWidth", profile.stringWidth);
    width("IpWidth", profile.ipWidth);
    width("DecimalWidth", profile.decimalWidth);
    std::optional<uint32_t> bk = key->readDword("BkColor");
    if (!bk) {
        key->writeDword("BkColor", 0xFFFFFF);
        bk = 0xFFFFFF;
    }
    profile.background = *bk;
    std::optional<uint32_t> pos = key->readDword("ChartPosition");
    // Only a stored 0 means the start; a missing value counts as the end and, unlike the widths
    // and the colour, is not written.
    profile.atEnd = !(pos && *pos == 0);
    return true;
}

bool SaveChartProfile(const SettingsStore& store, const ChartProfile& profile)
{
    std::optional<SettingsKey> key = store.createKey(SettingsHive::User, kProfileKey);
    if (!key)
        return false;
    bool ok = key->writeDword("EventWidth", uint32_t(profile.eventWidth));
    // The write stands before "&& ok" so that it is still tried after an earlier one failed; the
    // other way round, the first failure would skip all the rest.
    ok = key->writeDword("StringWidth", uint32_t(profile.stringWidth)) && ok;
    ok = key->writeDword("IpWidth", uint32_t(profile.ipWidth)) && ok;
    ok = key->writeDword("DecimalWidth", uint32_t(profile.decimalWidth)) && ok;
    ok = key->writeDword("BkColor", profile.background) && ok;
    ok = key->writeDword("ChartPosition", profile.atEnd ? 1u : 0u) && ok;
    return ok;
}

std::string GraphTabTitle(const std::string& name)
{
    std::string title = "[" + name + "]";
    // A name of 18 characters gives exactly 20 with its brackets and stays whole. One of 19 is cut
    // to the bracket, 17 characters and "..]", 21 in all.
    if (title.size() > 20)
        title = title.substr(0, 18) + "..]";
    return title;
}
