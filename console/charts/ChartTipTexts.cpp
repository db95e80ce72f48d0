// The tool-tip texts of a chart: the value axis's under the mouse, and the
// values of the graphs of a split at the column under the mouse.
#include "console/charts/ChartModel.h"

#include "console/frame/SharedHelpers.h"

#include <algorithm>
#include <string>

bool CViewChartDrv::AxisTipText(int split, int y, std::string& tip)
{
    ChartSplit* s = Split(split);
    if (!s || !(s->flags & (SPLIT_STRING | SPLIT_IP)))
        return false;
    ChartGraph* g = FirstGraphOfSplit(split);
    if (!g)
        return false;
    if (s->flags & SPLIT_STRING) {
        // Rows are 10 pixels high, counted up from the bottom: with bottom 200, y = 180 gives row
        // 1. Below bottom - 4 the row is set to cachedCount to reach the total text, as a small
        // negative quotient would truncate to row 0.
        int r = y > s->bottom - 4 ? g->cachedCount : (s->bottom - y - 4) / 10;
        if (r >= 0 && r < g->cachedCount && !g->stringCache.empty()) {
            // A cache slot is 256 bytes: a length byte, then the text. The slot is the row on
            // screen, without firstVisible.
            const unsigned char* slot = g->stringCache.data() + r * 256;
            tip.assign(reinterpret_cast<const char*>(slot + 1), slot[0]);
        } else {
            tip = "Total strings : " + std::to_string(static_cast<int32_t>(g->largest));
        }
        return true;
    }
    if (y > s->bottom - 2) {
        tip = "Total IP Address : " + std::to_string(static_cast<int32_t>(g->largest));
        return true;
    }
    // With firstVisible 20 and bottom 200, y = 180 gives position 22. Address 0 leaves the tip as
    // the caller passed it, yet the result is still true.
    uint32_t address = IPAtPosition(*g, int64_t(s->firstVisible) + (s->bottom - y + 6) / 10);
    if (address != 0)
        tip = FormatIPv4(address);
    return true;
}

bool CViewChartDrv::ValueTipText(int split, int x, int y, std::string& tip)
{
    ChartSplit* s = Split(split);
    if (!s)
        return false;
    // Columns are 3 pixels wide from x = 91, so x = 100 is column 3. The test x < 91 is needed
    // because 90 would also truncate to column 0.
    const int k = (x - 91) / 3;
    if (x < 91 || k >= g_chartColumns)
        return false;
    const int64_t q = int64_t(s->firstVisible) + (s->bottom - y + 4) / 10;
    std::string text;
    int matches = 0;
    for (int i = 0; i < graphCount && matches < 16; ++i) {
        ChartGraph& g = *graphs[i];
        if (g.split != split)
            continue;
        const GraphColumn& c = g.columns[k];
        // Skips empty columns and those whose run of values does not lie inside the graph's
        // values.
        if (c.count <= 0 || c.first < 0 || c.first + c.count > g.valueCount)
            continue;
        bool match = false;
        uint32_t value = 0;
        for (int j = 0; j < c.count && !match; ++j) {
            uint32_t v = g.values[size_t(c.first + j)];
            if (g.type == GRAPH_EVENT) {
                // An event matches at any height of the mouse; the other types must lie at y.
                match = true;
            } else if (g.type == GRAPH_IP || g.type == GRAPH_STRING) {
                // Zero and values past the index are ruled out before EntryA is asked for the row
                // to compare with the mouse's.
                match = g.indexMap && v != 0 && int64_t(v) < g.IndexEntries() && g.EntryA(v) == q;
            } else if (s->maximum > s->minimum) {
                // Computed in 64 bits because key times pixel height can exceed 32. With range
                // 0..100, top 10 and bottom 210, key 50 is drawn at 110 and matches y from 107 to
                // 113.
                int64_t vy = s->bottom - (int64_t(v) - s->minimum) * (s->bottom - s->top) /
                                              (int64_t(s->maximum) - s->minimum);
                match = vy >= y - 3 && vy <= y + 3;
            }
            if (match)
                value = v;
        }
        if (!match)
            continue;
        // The time heading is made once, at the first match, and centred in 60 characters; its
        // detail follows the column width, from seconds down to the date alone.
        if (matches == 0) {
            const char* format = scaleIndex <= 3   ? "%d %b %Y  %Hh%M:%Ss"
                                 : scaleIndex <= 7  ? "%d %b %Y  %Hh%M"
                                 : scaleIndex <= 11 ? "%d %b %Y  %Hh"
                                                    : "%d %b %Y  ";
            std::string head =
                TimeText(leftTime + int64_t(k) * step + s->timeShift, format, "%d %b %Y  %Hh%M", kNoEventTimeText);
            size_t pad = head.size() < 60 ? (60 - head.size()) / 2 : 0;
            text = std::string(pad, ' ') + head;
            text.resize(std::max<size_t>(text.size(), 60), ' ');
        }
        ++matches;
        std::string line = "\n";
        // Both forms take 23 characters, so the values line up below each other.
        if (g.name.size() >= 20) {
            line += g.name.substr(0, 19) + "..: ";
        } else {
            std::string n = g.name;
            n.resize(19, ' ');
            line += n + "  : ";
        }
        // Stored keys are turned back into what the user knows; for a signed graph, key 0x7FFFFFFB
        // prints as -5.
        if (g.type == GRAPH_IP)
            line += FormatIPv4(IPOfValue(g, value));
        else if (g.type == GRAPH_STRING) {
            std::string str;
            StringOfValue(g, value, str);
            line += str;
        } else
            line += std::to_string(ChartNumberOfKey(g.order, value)) + " ";
        text += line;
    }
    if (matches == 0)
        return false;
    tip = text;
    return true;
}
