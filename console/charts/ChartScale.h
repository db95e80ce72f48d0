#pragma once
// The 19 time scales of a chart: seconds per column, columns between two major
// labels, the strftime formats of the major and minor labels, and the name.
// Constant data: thread-safe.

#include <cstdint>

struct ChartScale {
    int32_t step;
    int32_t ticks;
    char majorFormat[20];
    char minorFormat[20];
    char name[16];
};

inline constexpr int kChartScaleCount = 19;
// The scale of one day a column ("Scale:1 day").
inline constexpr int kDayScale = 12;
extern const ChartScale kChartScales[kChartScaleCount];

// The start of the column of `t` at `step` seconds a column: columns of a day or more
// start at local midnight, finer ones at the local hour, minute or second they count
// (wall-clock time of the zone, so a day's column holds that day's events where the
// zone is not UTC). Also for negative times.
int64_t ColumnStart(int64_t t, int64_t step);

// The index cut to 0 .. 18.
inline int ClampScaleIndex(int index)
{
    return index < 0 ? 0 : index >= kChartScaleCount ? kChartScaleCount - 1 : index;
}
