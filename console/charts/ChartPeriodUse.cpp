// How a fill takes a column from what was read before instead of reading
// it: a kept period of the chart's scale, one made of kept periods of a
// finer scale, or the column read ahead (TakeColumn, else it reads it);
// the values laid into the value buffer as reading would lay them
// (ReplayColumn), and a column read ahead kept as reading keeps it.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"

#include <algorithm>
#include <limits>
#include <span>
#include <unistd.h>

using namespace chart_reading;

bool CViewChartDrv::TakeColumn(ChartGraph& g, ChartSplit* s, GraphColumn& c, int64_t fileSize, FillState& f)
{
    if (!keepPeriods)
        return FillColumn(g, s, c, fileSize, f);
    const int64_t start = f.T + (s ? s->timeShift : 0), at = NextRecordOffset(g);
    const int64_t noTime = std::numeric_limits<int64_t>::min();
    if (const PeriodSummary* kept = g.periods.Find(start, step, graphMode, at))
        if (ReplayColumn(g, s, c, *kept, noTime, f))
            return true;
    if (TakeFinerPeriods(g, s, c, start, at, noTime, f))
        return true;
    PeriodSummary* ahead = f.ahead ? f.ahead->Column(f.T) : nullptr;
    if (ahead && ahead->startPos == at && ReplayAhead(g, s, c, *ahead, noTime, f))
        return true;
    // Left inside the period before by a full value buffer: reading skips what
    // is left of it, taking only the time of the first record it skips, and
    // goes on as from the start of this period when this period holds a
    // record (empty, reading from its start would take the record after it
    // now rather than with the next column).
    const PeriodSummary* before = nullptr;
    if (!g.pending) {
        const PeriodSummary* read = f.ahead ? f.ahead->Column(f.T - step) : nullptr;
        before = read && read->firstEndPos == at ? read : g.periods.Peek(start - step, step, graphMode);
    }
    if (!before || before->firstEndPos != at || at >= before->endPos)
        return FillColumn(g, s, c, fileSize, f);
    int32_t rec[2];
    if (::pread(g.dataFd, rec, 8, before->endPos) != 8 || GraphWordTime(rec[0]) < start ||
        GraphWordTime(rec[0]) >= start + step)
        return FillColumn(g, s, c, fileSize, f);
    const int64_t fold = before->secondTime, from = before->endPos;
    if (const PeriodSummary* kept = g.periods.Find(start, step, graphMode, from))
        if (ReplayColumn(g, s, c, *kept, fold, f))
            return true;
    if (TakeFinerPeriods(g, s, c, start, from, fold, f))
        return true;
    if (ahead && ahead->startPos == from && ReplayAhead(g, s, c, *ahead, fold, f))
        return true;
    g.position = from;
    g.pending = false;
    const bool any = FillColumn(g, s, c, fileSize, f);
    g.lastTime = std::max(g.lastTime, fold);
    f.latest = std::max(f.latest, g.lastTime);
    return any;
}

bool CViewChartDrv::TakeFinerPeriods(ChartGraph& g, ChartSplit* s, GraphColumn& c, int64_t start, int64_t at,
                                     int64_t fold, FillState& f)
{
    // Only where no period of this scale is kept (one kept from elsewhere is
    // not replaced).
    if (g.periods.Peek(start, step, graphMode))
        return false;
    const PeriodSummary* made = ComposePeriod(g, start, at, f);
    if (!made || !ReplayColumn(g, s, c, *made, fold, f))
        return false;
    ++g.composedColumns;
    return true;
}

bool CViewChartDrv::ReplayColumn(ChartGraph& g, ChartSplit* s, GraphColumn& c, const PeriodSummary& p, int64_t fold,
                                 FillState& f)
{
    return ReplayColumn(g, s, c, p, p.values, fold, f);
}

bool CViewChartDrv::ReplayColumn(ChartGraph& g, ChartSplit* s, GraphColumn& c, const PeriodSummary& p,
                                 std::span<const uint32_t> values, int64_t fold, FillState& f)
{
    // The value buffer grows as reading would grow it.
    const size_t n = values.size();
    const size_t need = size_t(g.valueCount) + n;
    const bool full = g.valueCount >= static_cast<int32_t>(g.values.size()) &&
                      g.values.size() > size_t(valueBufferLimit);
    const bool multi = graphMode == GRAPH_MODE_DEFAULT && g.type != GRAPH_EVENT;
    // A column of one result takes a place kept for first values in a full
    // buffer, whole, as reading it does.
    if (full && !multi && !p.truncated && n == 1)
        TakeFirstValuePlace(g, size_t(g.valueCount));
    size_t capacity = g.values.size();
    while (capacity < need && capacity <= size_t(valueBufferLimit))
        capacity *= 2;
    const size_t room = capacity == g.values.size() ? capacity : ReadingCapacity(capacity, valueBufferLimit);
    if (p.truncated || room < need) {
        // Reading stops at the first value that finds no room. With no room
        // at all that is the column's first value, read into a place kept
        // for it when one is left; a column cut further on is read again.
        if (!full || p.firstEndPos < 0 || n == 0)
            return false;
        g.position = p.firstEndPos;
        g.pending = false;
        g.lastTime = std::max({g.lastTime, fold, p.firstLast});
        f.latest = std::max(f.latest, g.lastTime);
        const uint32_t first = values.front();
        if (TakeFirstValuePlace(g, size_t(g.valueCount))) {
            g.values[size_t(g.valueCount++)] = first;
            c.count = 1;
        }
        NoteExtremes(g, first, first, f.T);
        AutofitSplit(g, s);
        return true;
    }
    if (capacity != g.values.size())
        GrowValues(g, capacity, valueBufferLimit);
    std::copy(values.begin(), values.end(), g.values.begin() + g.valueCount);
    g.valueCount += static_cast<int32_t>(n);
    c.count = static_cast<int32_t>(n);
    c.periodId = p.id;
    c.periodStart = f.T + (s ? s->timeShift : 0);
    c.periodStep = step;
    c.periodMode = graphMode;
    g.position = p.endPos;
    g.pending = false;
    g.lastTime = std::max({g.lastTime, fold, p.lastTime});
    f.latest = std::max(f.latest, g.lastTime);
    if (p.anyResult) {
        NoteExtremes(g, p.high, p.low, f.T);
        AutofitSplit(g, s);
    }
    return true;
}

bool CViewChartDrv::ReplayAhead(ChartGraph& g, ChartSplit* s, GraphColumn& c, PeriodSummary& p, int64_t fold,
                                FillState& f)
{
    if (!ReplayColumn(g, s, c, p, fold, f))
        return false;
    ++g.aheadColumns;
    // Kept as reading the column would have kept it.
    if (p.endPos - p.startPos < kKeptBytes)
        return true;
    const int64_t start = f.T + (s ? s->timeShift : 0);
    if (!p.truncated && size_t(c.count) == p.values.size()) {
        const uint64_t id = g.periods.Store(start, step, graphMode, std::move(p));
        c.periodId = id;
    } else if (p.firstEndPos >= 0 && !p.values.empty()) {
        PeriodSummary cut;
        cut.startPos = p.startPos;
        cut.endPos = p.endPos;
        cut.anyResult = true;
        cut.truncated = true;
        cut.firstEndPos = p.firstEndPos;
        cut.firstLast = p.firstLast;
        cut.secondTime = p.secondTime;
        cut.values.push_back(p.values.front());
        g.periods.Store(start, step, graphMode, std::move(cut));
    }
    return true;
}
