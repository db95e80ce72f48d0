// Columns made of the kept periods of a finer scale. Every scale's step
// divides the next one's, so once a view has been read at one scale, the
// column of a coarser scale that covers r of its periods is their records
// read one after the other: when the periods were read from where the one
// before ended, the coarser column takes the same records, in the same order,
// and gets from them what the periods got, put together by the graph mode.
// It is made only where that is exact (see FindFinerPeriods) and kept as
// reading it would keep it; everything else is left to reading.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"

#include <algorithm>
#include <unistd.h>

using namespace chart_reading;

bool CViewChartDrv::FindFinerPeriods(ChartGraph& g, int64_t start, FinerPeriods& out) const
{
    // A mean of decimals needs the number of records of each period, which
    // none keeps.
    if (graphMode == GRAPH_MODE_AVERAGE && g.type == GRAPH_DECIMAL)
        return false;
    const bool multi = graphMode == GRAPH_MODE_DEFAULT && g.type != GRAPH_EVENT;
    const bool sums = ModeFold::Sums(graphMode, g.type);
    constexpr int64_t kMost = int64_t(sizeof(out.periods) / sizeof(out.periods[0]));
    // The coarsest finer scale first: the fewest periods.
    for (int j = kChartScaleCount - 1; j >= 0; --j) {
        const int32_t fine = kChartScales[j].step;
        if (fine >= step || step % fine != 0)
            continue;
        const int64_t r = step / fine;
        if (r > kMost)
            break;
        if (!g.periods.Holds(fine, graphMode))
            continue;
        // Each period read from where the one before ended. A record that one
        // of them after the first passed over, as lying before its start,
        // lies in the coarser column: only without such records do their
        // values make the column's.
        bool chained = true, whole = true, cut = false;
        int64_t at = -1;
        for (int64_t k = 0; k < r; ++k) {
            const PeriodSummary* p = g.periods.Peek(start + k * fine, fine, graphMode);
            if (!p || (k > 0 && p->startPos != at) || p->endPos <= p->startPos) {
                chained = false;
                break;
            }
            if (p->truncated)
                cut = true;
            if (p->truncated || (k > 0 && !p->inOrder))
                whole = false;
            // A sum that reached the largest result may have been cut there.
            if (sums && !p->values.empty() && p->values.front() == 0xFFFFFFFFu)
                whole = false;
            out.periods[k] = p;
            at = p->endPos;
        }
        if (!chained)
            continue;
        const PeriodSummary& first = *out.periods[0];
        // The column's first value is the first period's: a column of several
        // values needs it, and it is all a cut column takes.
        const bool firstValue = first.anyResult && first.firstEndPos >= first.startPos && !first.values.empty();
        // Else a column of several values can still be cut at its first.
        if (multi ? !firstValue : !whole)
            continue;
        // Kept until they are used (a fill keeps more periods meanwhile).
        for (int64_t k = 0; k < r; ++k)
            g.periods.Touch(*out.periods[k]);
        out.step = fine;
        out.count = int(r);
        out.whole = whole;
        out.cut = cut;
        return true;
    }
    return false;
}

std::pair<int64_t, int64_t> CViewChartDrv::FinerSpan(ChartGraph& g, int64_t start, size_t* values,
                                                 std::pair<int64_t, int64_t>* cut) const
{
    FinerPeriods run;
    if (cut)
        *cut = {-1, -1};
    if (!FindFinerPeriods(g, start, run))
        return {-1, -1};
    // A column that only a full value buffer takes from them is not kept
    // (the buffer may not be full when it is filled).
    if (!run.whole) {
        if (cut)
            *cut = {run.periods[0]->startPos, run.periods[run.count - 1]->endPos};
        return {-1, -1};
    }
    if (values) {
        // At least the most of one period.
        *values = 0;
        for (int k = 0; k < run.count; ++k)
            *values = std::max(*values, run.periods[k]->values.size());
    }
    return {run.periods[0]->startPos, run.periods[run.count - 1]->endPos};
}

const PeriodSummary* CViewChartDrv::ComposePeriod(ChartGraph& g, int64_t start, int64_t at, FillState& f)
{
    FinerPeriods run;
    if (!FindFinerPeriods(g, start, run) || run.periods[0]->startPos != at)
        return nullptr;
    const bool multi = graphMode == GRAPH_MODE_DEFAULT && g.type != GRAPH_EVENT;
    const PeriodSummary& first = *run.periods[0];
    const PeriodSummary& last = *run.periods[run.count - 1];
    PeriodSummary p;
    p.startPos = first.startPos;
    p.endPos = last.endPos;
    if (multi) {
        // Where reading stood after the first value, and the time of the
        // record there (the first period's, or the next period's first).
        p.firstEndPos = first.firstEndPos;
        p.firstLast = first.firstLast;
        if (first.firstEndPos < first.endPos) {
            p.secondTime = first.secondTime;
        } else {
            int32_t rec[2];
            if (::pread(g.dataFd, rec, 8, first.endPos) != 8 || GraphWordTime(rec[0]) <= 0)
                return nullptr;
            p.secondTime = GraphWordTime(rec[0]);
        }
    }
    const bool full = g.valueCount >= static_cast<int32_t>(g.values.size()) &&
                      g.values.size() > size_t(valueBufferLimit);
    if (multi && full) {
        // A full value buffer takes the column's first value only.
        p.truncated = true;
        p.anyResult = true;
        p.values.push_back(first.values.front());
    } else if (!run.whole) {
        return nullptr;
    } else {
        p.inOrder = first.inOrder;
        p.lastTime = first.lastTime;
        for (int k = 1; k < run.count; ++k)
            p.lastTime = std::max(p.lastTime, run.periods[k]->lastTime);
        if (multi) {
            // The distinct values in the order met.
            size_t total = 0;
            for (int k = 0; k < run.count; ++k)
                total += run.periods[k]->values.size();
            p.values.reserve(total);
            f.seen->NewColumn();
            p.anyResult = true;
            p.high = first.high;
            p.low = first.low;
            for (int k = 0; k < run.count; ++k) {
                const PeriodSummary& q = *run.periods[k];
                for (uint32_t v : q.values)
                    if (!f.seen->Seen(v))
                        p.values.push_back(v);
                if (q.anyResult) {
                    p.high = std::max(p.high, q.high);
                    p.low = std::min(p.low, q.low);
                }
            }
        } else {
            // One result a period (none for a period without records in it).
            ModeFold fold(graphMode, g.type);
            for (int k = 0; k < run.count; ++k) {
                const PeriodSummary& q = *run.periods[k];
                if (!q.values.empty())
                    fold.Add(q.values.front());
            }
            if (fold.Any()) {
                const uint32_t result = fold.Result();
                p.values.push_back(result);
                p.high = p.low = result;
                p.anyResult = true;
            }
        }
    }
    const uint64_t id = g.periods.Store(start, step, graphMode, std::move(p));
    return g.periods.Entry(start, step, graphMode, id);
}
