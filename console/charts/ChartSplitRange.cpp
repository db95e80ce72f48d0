// The value range of a split: the one its graphs' values give it (widened
// by drawing, as ComputeSplitRange), and its reset to their bounds.
#include "console/charts/ChartModel.h"

#include <algorithm>

void CViewChartDrv::ComputeSplitRange(int split)
{
    uint32_t minimum = 0, maximum = 0;
    if (!SplitRangeOf(split, minimum, maximum))
        return;
    ChartSplit* s = Split(split);
    s->minimum = minimum;
    s->maximum = maximum;
}

// False for a missing split or a fixed range, with the outputs untouched. A split without graphs
// counts as low = high = 0.
bool CViewChartDrv::SplitRangeOf(int split, uint32_t& minimum, uint32_t& maximum) const
{
    const ChartSplit* s = Split(split);
    if (!s || s->fixedRange)
        return false;
    uint32_t high = 0, low = 0;
    bool any = false;
    for (int i = 0; i < graphCount; ++i) {
        const ChartGraph& g = *graphs[i];
        if (g.split != split)
            continue;
        // A graph's declared maximum can raise the top of the range but not lower it.
        uint32_t gh = std::max(g.largest, g.defMaxValue == kNoValue ? 0u : g.defMaxValue);
        if (!any) {
            high = gh;
            low = g.smallest;
            any = true;
        } else {
            high = std::max(high, gh);
            low = std::min(low, g.smallest);
        }
    }
    if (low > high)
        low = high;
    // Event splits start at 0 and reach at least 1, so the range is not empty.
    if (s->flags & SPLIT_EVENT) {
        minimum = 0;
        maximum = std::max<uint32_t>(high, 1);
        return true;
    }
    // One key of room is added on each side without wrapping at 0 or 0xFFFFFFFF: 5..9 becomes
    // 4..10, and 0..0 becomes 0..1 and then 0..2 below.
    uint32_t max = high == 0xFFFFFFFFu ? high : high + 1;
    uint32_t min = low == 0 ? low : low - 1;
    if (uint64_t(max) - min < 2 && max >= min) {
        if (high >= 0xFFFFFFFEu)
            min = high - 1;
        else
            max = min + 1;
    }
    minimum = min;
    maximum = max;
    return true;
}

void CViewChartDrv::ResetSplitRange(int split)
{
    ChartSplit* s = Split(split);
    if (!s || s->fixedRange)
        return;
    // Starts inverted so that the first graph's bounds replace both ends; a split without graphs
    // stays inverted until ComputeSplitRange runs.
    s->minimum = 0xFFFFFFFFu;
    s->maximum = 0;
    for (int i = 0; i < graphCount; ++i) {
        ChartGraph& g = *graphs[i];
        if (g.split != split)
            continue;
        // Must come first, as the graph's smallest and largest are read right after.
        ApplyGraphBounds(g);
        s->minimum = std::min(s->minimum, g.smallest);
        s->maximum = std::max(s->maximum, g.largest);
    }
}
