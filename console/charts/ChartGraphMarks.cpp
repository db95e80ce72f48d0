// The graphs' marks on a paint: where an Event, Decimal, String or IP graph's
// values land in its split, the marks of each column kept from one paint to
// the next, and the marks of many columns computed on the shared workers
// before the graphs are drawn (PlanMarks).
#include "console/charts/ChartModel.h"

#include "console/charts/ChartMarksWork.h"
#include "console/charts/ChartWorkers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Where a Decimal value sits in its split: diff * height / span + 2 pixels up
// (diff: the value less the split's minimum), a value below the minimum at
// the bottom (2), one above the maximum at the top (height). Without a
// division per value: the quotient taken through the span's inverse, then
// made exact (it is below the height, so the estimate is within one of it).
struct DecimalOffsets {
    DecimalOffsets(int64_t span, int height)
        : span(std::max<int64_t>(span, 1)), height(height), inverse(1.0 / double(this->span))
    {
    }
    int Of(int64_t diff) const
    {
        if (diff <= 0)
            return std::min(2, height);
        if (diff >= span)
            return height;
        const int64_t n = diff * height;
        int64_t q = static_cast<int64_t>(double(n) * inverse);
        if (q * span > n)
            --q;
        else if ((q + 1) * span <= n)
            ++q;
        return static_cast<int>(std::min<int64_t>(q + 2, height));
    }
    int64_t span;
    int height;
    double inverse;
};

} // namespace

void CViewChartDrv::DrawGraph(ChartCanvas& dc, ChartGraph& g)
{
    dc.SetTextColour(g.colour);
    ChartSplit* s = Split(g.split);
    if (s) {
        switch (g.type) {
        case GRAPH_EVENT: DrawEventGraph(dc, g, *s); break;
        case GRAPH_STRING:
        case GRAPH_IP: DrawDictionaryGraph(dc, g, *s); break;
        case GRAPH_DECIMAL: DrawDecimalGraph(dc, g, *s); break;
        default: break;
        }
    }
    FormatLegend(g);
}

void CViewChartDrv::DrawEventGraph(ChartCanvas& dc, ChartGraph& g, ChartSplit& s)
{
    dc.SetPen(ChartPenStyle::Solid, std::clamp(g.width, 1, 3), g.colour);
    if (s.bottom - s.top < 6)
        return;
    dc.Line(90, s.bottom + 1, plotRight, s.bottom + 1);
    if (g.largest >= s.maximum)
        ComputeSplitRange(g.split);
    // (A maximum of 0xFFFFFFFF is a count the column reached: drawn too.)
    if (s.maximum == 0)
        return;
    const int64_t height = s.bottom - s.top - 5;
    for (int k = 0; k < g_chartColumns; ++k) {
        uint32_t v;
        if (!g.FirstValue(k, v))
            continue;
        int x = 92 + 3 * k;
        int64_t l = int64_t(v) * height / s.maximum;
        l = std::min<int64_t>(l, height);
        dc.Line(x, s.bottom + 1, x, s.bottom - 5 - static_cast<int>(l));
    }
}

template <class Compute>
const ColumnDraw& CViewChartDrv::MarksOf(ChartGraph& g, const GraphColumn& c, const int64_t (&key)[4],
                                         ColumnDraw& scratch, Compute&& compute)
{
    if (!keepPeriods || c.serial == 0) {
        compute(c, scratch);
        return scratch;
    }
    ColumnDraw& slot = g.drawn.Slot(c.serial);
    if (slot.serial == c.serial && std::equal(key, key + 4, slot.key))
        return slot;
    // A column taken from a kept period: the marks kept with the period.
    PeriodSummary* period =
        c.periodId != 0 ? g.periods.Entry(c.periodStart, c.periodStep, c.periodMode, c.periodId) : nullptr;
    if (period && period->draw.serial != 0 && std::equal(key, key + 4, period->draw.key))
        return period->draw;
    compute(c, slot);
    slot.serial = c.serial;
    std::copy(key, key + 4, slot.key);
    if (period) {
        period->draw = slot;
        period->draw.serial = 1;
    }
    return slot;
}

bool CViewChartDrv::DecimalGeometryOf(ChartGraph& g, ChartSplit& s, DecimalGeometry& out)
{
    // Only values outside the split's range widen it: a range that holds them
    // all (one a dialog set, as 6..7 for values of 7) stays as it is.
    if (g.largest > s.maximum || g.smallest < s.minimum)
        ComputeSplitRange(g.split);
    return DecimalGeometryAt(g, s.minimum, s.maximum, s.bottom - s.top, out);
}

bool CViewChartDrv::DecimalGeometryAt(const ChartGraph& g, uint32_t minimum, uint32_t maximum, int height,
                                      DecimalGeometry& out)
{
    if (minimum == 0 && maximum == 0) {
        minimum = g.smallest == kNoValue ? 0 : g.smallest;
        maximum = g.largest;
    }
    // A range up to the largest key (hexadecimal ffffffff, Decimal 2147483647) is drawn as any
    // other: the span is taken in 64 bits.
    int64_t span = int64_t(maximum) - int64_t(minimum);
    if (span <= 0)
        span = span == 0 ? 1 : 1;
    if (height <= 0)
        return false;
    out.minimum = minimum;
    out.span = span;
    out.height = height;
    // More values to place than the span has steps: every offset once.
    out.offsets.clear();
    if (span <= 65536 && span < g.valueCount) {
        const DecimalOffsets place(span, height);
        out.offsets.resize(size_t(span));
        for (int64_t diff = 0; diff < span; ++diff)
            out.offsets[size_t(diff)] = place.Of(diff);
    }
    const int64_t key[4] = {GRAPH_DECIMAL, minimum, span, height};
    std::copy(key, key + 4, out.key);
    return true;
}

void CViewChartDrv::DecimalMarks(const ChartGraph& g, const GraphColumn& c, const DecimalGeometry& geo,
                                 std::vector<unsigned char>& seen, ColumnDraw& d)
{
    // The distinct offsets of a column's values, in the order they first occur.
    if (seen.size() < size_t(geo.height) + 3)
        seen.assign(size_t(geo.height) + 3, 0);
    d.marks.clear();
    const DecimalOffsets place(geo.span, geo.height);
    const int64_t tabled = int64_t(geo.offsets.size());
    for (int i = 0; i < c.count; ++i) {
        uint32_t v = g.values[size_t(c.first + i)];
        const int64_t diff = int64_t(v) - int64_t(geo.minimum);
        const int off = diff >= 0 && diff < tabled ? geo.offsets[size_t(diff)] : place.Of(diff);
        if (i == 0)
            d.first = off;
        d.last = off;
        if (!seen[size_t(off)]) {
            seen[size_t(off)] = 1;
            d.marks.push_back(off);
        }
    }
    for (int32_t off : d.marks)
        seen[size_t(off)] = 0;
}

void CViewChartDrv::DrawDecimalGraph(ChartCanvas& dc, ChartGraph& g, ChartSplit& s)
{
    const COLORREF pale = ((g.colour >> 2) & 0x3E3E3E) + 0xC0C0C0;
    const int mark = g.width == 1 ? 2 : g.width;
    DecimalGeometry geo;
    if (!DecimalGeometryOf(g, s, geo))
        return;
    const int64_t(&key)[4] = geo.key;
    std::vector<unsigned char> seen;
    ColumnDraw scratch;
    auto compute = [&](const GraphColumn& c, ColumnDraw& d) { DecimalMarks(g, c, geo, seen, d); };
    bool havePrevious = false;
    int previousX = 0, previousLast = 0;
    for (int k = 0; k < g_chartColumns; ++k) {
        const GraphColumn& c = g.columns[k];
        if (c.count <= 0 || c.first < 0 || c.first + c.count > g.valueCount)
            continue;
        int x = 92 + 3 * k;
        const ColumnDraw& d = MarksOf(g, c, key, scratch, compute);
        if (havePrevious) {
            dc.SetPen(ChartPenStyle::Solid, 1, pale);
            dc.Line(previousX, s.bottom - previousLast, x, s.bottom - d.first);
        }
        dc.SetPen(ChartPenStyle::Solid, g.width, g.colour);
        dc.ColumnMarks(x, s.bottom, d.marks.data(), d.marks.size(), mark);
        havePrevious = true;
        previousX = x;
        previousLast = d.last;
    }
}

bool CViewChartDrv::DictionaryGeometryOf(ChartGraph& g, const ChartSplit& s, DictionaryGeometry& out)
{
    if (!g.indexMap)
        return false;
    const int64_t c = s.firstVisible;
    int64_t e = c + (s.bottom - s.top + 8) / 10;
    if (e == c)
        e = c + 1;
    const int64_t entries = g.IndexEntries();
    // The rows hang on the dictionary's sorted positions, which move when it
    // gains an id: its id count is part of the key. Ids are given in order and
    // every used id has a position (1 ..), every unused one 0.
    // Many ids not seen yet (a chart's first paint): the index is looked at
    // in slices on the workers, each up to its first unused id, and the ids
    // seen reach the first unused one of all.
    constexpr int64_t kSharedIds = 32768;
    if (entries - (g.knownIds + 1) >= 2 * kSharedIds && MarksAhead()) {
        const int64_t from = g.knownIds + 1;
        std::array<int64_t, 8> unused{};
        const int parts = int(std::min<int64_t>({int64_t(unused.size()), ChartWorkers::Shared().Threads() + 1,
                                                 (entries - from) / kSharedIds}));
        const std::function<void(int)> look = [&](int i) {
            const int64_t begin = from + (entries - from) * i / parts, end = from + (entries - from) * (i + 1) / parts;
            int64_t e = begin;
            while (e < end && g.EntryA(e) != 0)
                ++e;
            unused[size_t(i)] = e;
        };
        ChartWorkers::Shared().Start(parts, look, true).Finish();
        for (int i = 0; i < parts; ++i) {
            g.knownIds = unused[size_t(i)] - 1;
            if (unused[size_t(i)] < from + (entries - from) * (i + 1) / parts)
                break;
        }
    }
    while (g.knownIds + 1 < entries && g.EntryA(g.knownIds + 1) != 0)
        ++g.knownIds;
    out.first = c;
    out.end = e;
    out.entries = entries;
    const int64_t key[4] = {c, e, entries, g.knownIds};
    std::copy(key, key + 4, out.key);
    return true;
}

bool CViewChartDrv::RowsFit(const ChartGraph& g, const DictionaryGeometry& geo)
{
    return geo.end - geo.first <= 32767 && geo.entries > 0 && geo.entries <= g.IndexEntries();
}

void CViewChartDrv::DictionaryRows(const ChartGraph& g, const DictionaryGeometry& geo, int16_t* rows, int64_t from,
                                   int64_t to)
{
    const int64_t c = geo.first, e = geo.end;
    for (int64_t v = std::max<int64_t>(from, 0); v < to; ++v) {
        const int64_t p = v == 0 ? 0 : g.EntryA(v);
        rows[v] = v == 0 ? kRowNone : p >= 0 && p <= c ? kRowBelow : p < 0 || p >= e ? kRowAbove : int16_t(p - c);
    }
}

void CViewChartDrv::DictionaryMarks(const ChartGraph& g, const GraphColumn& col, const DictionaryGeometry& geo,
                                    std::vector<unsigned char>& rowDrawn, ColumnDraw& d, const int16_t* rows)
{
    // One tick per row and column, however many values share the row.
    const int64_t c = geo.first, e = geo.end;
    if (rowDrawn.size() < size_t(e - c) + 1)
        rowDrawn.assign(size_t(e - c) + 1, 0);
    d.marks.clear();
    d.below = d.above = false;
    const auto take = [&](int64_t r) {
        if (r == kRowBelow) {
            d.below = true;
        } else if (r == kRowAbove) {
            d.above = true;
        } else if (r >= 0 && !rowDrawn[size_t(r)]) {
            rowDrawn[size_t(r)] = 1;
            d.marks.push_back(static_cast<int32_t>(r));
        }
    };
    const uint32_t* values = g.values.data() + col.first;
    if (rows) {
        // Each id's row from the table.
        for (int i = 0; i < col.count; ++i)
            if (const uint32_t v = values[i]; int64_t(v) < geo.entries)
                take(rows[v]);
    } else {
        for (int i = 0; i < col.count; ++i) {
            const uint32_t v = values[i];
            if (v == 0 || int64_t(v) >= geo.entries)
                continue;
            const int64_t p = g.EntryA(v);
            take(p >= 0 && p <= c ? kRowBelow : p < 0 || p >= e ? kRowAbove : p - c);
        }
    }
    for (int32_t r : d.marks)
        rowDrawn[size_t(r)] = 0;
}

void CViewChartDrv::DrawDictionaryGraph(ChartCanvas& dc, ChartGraph& g, ChartSplit& s)
{
    dc.SetPen(ChartPenStyle::Solid, std::clamp(g.width, 1, 3), g.colour);
    DictionaryGeometry geo;
    if (!DictionaryGeometryOf(g, s, geo))
        return;
    const int64_t(&key)[4] = geo.key;
    std::vector<unsigned char> rowDrawn;
    ColumnDraw scratch;
    auto compute = [&](const GraphColumn& col, ColumnDraw& d) { DictionaryMarks(g, col, geo, rowDrawn, d); };
    for (int k = 0; k < g_chartColumns; ++k) {
        const GraphColumn& col = g.columns[k];
        if (col.count <= 0 || col.first < 0 || col.first + col.count > g.valueCount)
            continue;
        int x = 92 + 3 * k;
        const ColumnDraw& d = MarksOf(g, col, key, scratch, compute);
        for (int32_t r : d.marks) {
            int y = s.bottom - 10 * r + 4;
            dc.Line(x, y - 3, x, y + 3);
        }
        if (d.below)
            dc.Line(x, s.bottom - 2, x, s.bottom + 2);
        if (d.above)
            dc.Line(x, s.top - 2, x, s.top + 2);
    }
}

bool CViewChartDrv::MarksAhead() const
{
    return keepPeriods && parallelFill && ChartWorkers::Shared().Threads() > 0;
}

std::unique_ptr<CViewChartDrv::MarksWork> CViewChartDrv::PlanMarks()
{
    auto work = std::make_unique<MarksWork>();
    std::vector<MarksWork::Job>& jobs = work->jobs;
    size_t total = 0;
    // The split ranges as drawing the graphs in order widens them, the
    // splits left as they are (the frame is drawn at their ranges first).
    std::array<std::pair<uint32_t, uint32_t>, kMaxSplits + 1> ranges{};
    for (int k = 1; k <= splitCount; ++k)
        ranges[size_t(k)] = {splits[size_t(k)]->minimum, splits[size_t(k)]->maximum};
    const auto widen = [&](int split) {
        uint32_t minimum = 0, maximum = 0;
        if (SplitRangeOf(split, minimum, maximum))
            ranges[size_t(split)] = {minimum, maximum};
    };
    for (int i = 0; i < graphCount; ++i) {
        ChartGraph& g = *graphs[size_t(i)];
        ChartSplit* s = Split(g.split);
        if (!s)
            continue;
        auto& [minimum, maximum] = ranges[size_t(g.split)];
        MarksWork::Job job{&g, g.type == GRAPH_DECIMAL, {}, {}, {}, {}};
        const int64_t* key = nullptr;
        if (g.type == GRAPH_EVENT) {
            // As DrawEventGraph widens the split.
            if (s->bottom - s->top >= 6 && g.largest >= maximum)
                widen(g.split);
            continue;
        } else if (g.type == GRAPH_DECIMAL) {
            // As DecimalGeometryOf widens it.
            if (g.largest > maximum || g.smallest < minimum)
                widen(g.split);
            if (!DecimalGeometryAt(g, minimum, maximum, s->bottom - s->top, job.decimalGeometry))
                continue;
            key = job.decimalGeometry.key;
        } else if (g.type == GRAPH_IP || g.type == GRAPH_STRING) {
            if (!DictionaryGeometryOf(g, *s, job.dictionaryGeometry))
                continue;
            key = job.dictionaryGeometry.key;
        } else {
            continue;
        }
        size_t values = 0;
        for (int k = 0; k < g_chartColumns; ++k) {
            const GraphColumn& c = g.columns[size_t(k)];
            if (c.count <= 0 || c.first < 0 || c.first + c.count > g.valueCount || c.serial == 0)
                continue;
            const ColumnDraw& slot = g.drawn.Slot(c.serial);
            if (slot.serial == c.serial && std::equal(key, key + 4, slot.key))
                continue;
            const PeriodSummary* period =
                c.periodId != 0 ? g.periods.Entry(c.periodStart, c.periodStep, c.periodMode, c.periodId) : nullptr;
            if (period && period->draw.serial != 0 && std::equal(key, key + 4, period->draw.key))
                continue;
            job.columns.push_back(k);
            values += size_t(c.count);
        }
        if (!job.decimal && int64_t(values) >= job.dictionaryGeometry.entries && RowsFit(g, job.dictionaryGeometry))
            job.rows.resize(size_t(job.dictionaryGeometry.entries));
        total += values;
        if (!job.columns.empty())
            jobs.push_back(std::move(job));
    }
    if (total == 0 || int64_t(total) < parallelMarkValues)
        return nullptr;
    const size_t threads = size_t(ChartWorkers::Shared().Threads()) + 1;
    const size_t share = std::max<size_t>(total / (4 * threads), 1);
    work->slicesLeft = std::make_unique<std::atomic<size_t>[]>(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
        const int64_t ids = int64_t(jobs[j].rows.size());
        constexpr int64_t kSliceIds = 16384;
        for (int64_t from = 0; from < ids; from += kSliceIds)
            work->slices.push_back({j, from, std::min(from + kSliceIds, ids)});
        work->slicesLeft[j].store(size_t((ids + kSliceIds - 1) / kSliceIds), std::memory_order_relaxed);
    }
    for (size_t j = 0; j < jobs.size(); ++j) {
        size_t from = 0, values = 0;
        for (size_t i = 0; i < jobs[j].columns.size(); ++i) {
            values += size_t(jobs[j].graph->columns[size_t(jobs[j].columns[i])].count);
            if (values >= share || i + 1 == jobs[j].columns.size()) {
                work->parts.push_back({j, from, i + 1});
                from = i + 1;
                values = 0;
            }
        }
    }
    work->threads = int(std::min(threads, work->parts.size() + work->slices.size()));
    work->run = [w = work.get()](int) {
        // The tables first, then the columns (a column of a table not set
        // yet waits for the parts setting it, which wait for nothing).
        for (size_t i; (i = w->nextSlice.fetch_add(1, std::memory_order_relaxed)) < w->slices.size();) {
            const MarksWork::Slice& slice = w->slices[i];
            MarksWork::Job& job = w->jobs[slice.job];
            DictionaryRows(*job.graph, job.dictionaryGeometry, job.rows.data(), slice.from, slice.to);
            if (w->slicesLeft[slice.job].fetch_sub(1, std::memory_order_acq_rel) == 1)
                w->slicesLeft[slice.job].notify_all();
        }
        std::vector<unsigned char> scratch;
        for (size_t p; (p = w->next.fetch_add(1, std::memory_order_relaxed)) < w->parts.size();) {
            const MarksWork::Job& job = w->jobs[w->parts[p].job];
            for (size_t left; (left = w->slicesLeft[w->parts[p].job].load(std::memory_order_acquire)) != 0;)
                w->slicesLeft[w->parts[p].job].wait(left, std::memory_order_acquire);
            ChartGraph& g = *job.graph;
            const int64_t* key = job.decimal ? job.decimalGeometry.key : job.dictionaryGeometry.key;
            for (size_t i = w->parts[p].first; i < w->parts[p].last; ++i) {
                const GraphColumn& c = g.columns[size_t(job.columns[i])];
                // As MarksOf keeps them; every column has its own slot and period.
                ColumnDraw& slot = g.drawn.Slot(c.serial);
                if (job.decimal)
                    DecimalMarks(g, c, job.decimalGeometry, scratch, slot);
                else
                    DictionaryMarks(g, c, job.dictionaryGeometry, scratch, slot,
                                    job.rows.empty() ? nullptr : job.rows.data());
                slot.serial = c.serial;
                std::copy(key, key + 4, slot.key);
                PeriodSummary* period =
                    c.periodId != 0 ? g.periods.Entry(c.periodStart, c.periodStep, c.periodMode, c.periodId) : nullptr;
                if (period) {
                    period->draw = slot;
                    period->draw.serial = 1;
                }
            }
        }
    };
    return work;
}
