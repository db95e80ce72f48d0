/*
 * Turns the interval list stored under a key of an item node into SubdivInterval values and back,
 * and tells which interval a number falls in. Reading makes picture paths absolute and writing
 * makes them relative again, so both sides need the same install path. Image and symbol entries
 * store different fields, so a round trip keeps only those of the kind in use.
 */
#include "console/reports/SubdivIntervals.h"

#include "common/platform/StoredPath.h"
#include "console/reports/ChartSymbols.h"
#include "console/reports/ReportChartHelpers.h"
#include "common/config/GodValues.h"

using namespace report_charts;

std::vector<SubdivInterval> ReadSubdivIntervals(const GodNode& item, const std::string& key,
                                                const std::string& installPath)
{
    std::vector<SubdivInterval> out;
    const GodNode* list = Child(item, key);
    if (!list || !list->is_vec())
        return out;
    for (const auto& e : *list->vec_list()) {
        if (!e || !e->is_smp())
            continue;
        SubdivInterval s;
        s.minimum = IntOf(*e, "Value Min");
        // An entry without a maximum reads as -1, the mark for no upper bound.
        s.maximum = IntOf(*e, "Value Max", -1);
        s.isImage = IntOf(*e, "Is Image") != 0;
        if (s.isImage) {
            s.imageFile = StrOf(*e, "Image File");
            if (!installPath.empty())
                s.imageFile = MakeAbsolutePath(s.imageFile, installPath);
        } else {
            s.symbol = IntOf(*e, "Symbol");
            s.symbolSize = IntOf(*e, "Symbol Size", 5);
            s.fillColor = IntOf(*e, "Symbol Fill Color");
            s.edgeColor = IntOf(*e, "Symbol Edge Color");
        }
        out.push_back(std::move(s));
    }
    return out;
}

void WriteSubdivIntervals(GodNode& item, const std::string& key, const std::vector<SubdivInterval>& intervals,
                          const std::string& installPath)
{
    // Dropping the old node first means an empty vector leaves an empty list, not the former
    // entries.
    item.erase(key);
    GodNode& list = item[key];
    list.make_vec();
    for (const SubdivInterval& s : intervals) {
        GodNode& e = list.push_back();
        e["Value Min"].set_int(s.minimum);
        e["Value Max"].set_int(s.maximum);
        e["Is Image"].set_int(s.isImage ? 1 : 0);
        if (s.isImage) {
            e["Image File"].set_str(MakeRelativePath(s.imageFile, installPath));
        } else {
            e["Symbol"].set_int(s.symbol);
            e["Symbol Size"].set_int(s.symbolSize);
            e["Symbol Fill Color"].set_int(s.fillColor);
            e["Symbol Edge Color"].set_int(s.edgeColor);
        }
    }
}

int IntervalOf(const std::vector<SubdivInterval>& intervals, double value)
{
    int found = -1;
    // Both bounds are inclusive and the loop runs on after a match: with 0-10 and 10-20, the value
    // 10 gives index 1. A value in a gap, such as 10.5 between 0-10 and 11-20, gives -1.
    for (size_t i = 0; i < intervals.size(); ++i)
        if (double(intervals[i].minimum) <= value && (intervals[i].maximum < 0 || double(intervals[i].maximum) >= value))
            found = int(i);
    return found;
}

std::string IntervalLabel(const SubdivInterval& s)
{
    if (s.maximum == -1)
        return "> " + std::to_string(s.minimum);
    return std::to_string(s.minimum) + "-" + std::to_string(s.maximum);
}
