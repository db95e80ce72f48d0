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
extern const ChartScale kChartScales[kChartScaleCount];

// The index cut to 0 .. 18.
inline int ClampScaleIndex(int index)
{
    return index < 0 ? 0 : index >= kChartScaleCount ? kChartScaleCount - 1 : index;
}
