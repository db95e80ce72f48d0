#pragma once
// One column read straight from the final records of a graph file (those the
// writer can no longer change), in memory, one tight loop per graph mode:
// the distinct values of the default mode (ScanValues) or the one result of
// the others (ScanResult), each leaving the column, the reader and the chart
// as reading every value through AggregateColumn leaves them; and a column
// read ahead that way up to the end of the final records (StoppedScan). Used
// by the fast column fill and the read ahead; internal to the chart's fill.
// Plain functions over their arguments: thread-safe.

#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"
#include "console/charts/FinalRecordReader.h"
#include "console/charts/RecordScan.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace column_scan {

using chart_reading::NextRecordOffset;
using chart_reading::Saturate;

inline constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

// A column's records are taken together when at least this many have room
// to be new values (fewer are taken one by one).
inline constexpr int64_t kFewestTogether = 64;

// One column read from final records.
struct Scan {
    int64_t at = 0;              // in: offset of its first record; out: of the reader's next record
    int64_t fold = kNoTime;      // latest time folded as AggregateColumn folds them
    int64_t lastTime = 0;        // the last record read (GraphWordTime)
    int32_t lastValue = 0;
    bool pending = false;        // it ended at a record of a later column (at `at`)
    uint32_t result = kNoValue;  // AggregateColumn's last result
    bool anyResult = false;
    bool whole = true;           // false: cut after a value that found no room
    uint32_t high = 0;
    uint32_t low = 0;
    // Default mode: where the reader stood after the first value (or at the
    // end), the latest time by then, the value, and the time of the record
    // after it when that one is in the column (else 0).
    int64_t firstEndPos = -1;
    int64_t firstLast = 0;
    uint32_t firstResult = kNoValue;
    int64_t secondTime = 0;
    bool early = false;          // a record before the column's start was passed over
    // Default mode, asked for: stopped at the end of the final records inside
    // the column, after a value, where reading it record by record goes on
    // (at `at`); `result` the last value taken.
    bool stopped = false;
};

using record_scan::RunInside;
using record_scan::TimeWindow;

// Records of times from max(start, 1) up to end (excluded): the times a
// column takes (never the word of an empty slot, GraphTimeWord.h).
inline TimeWindow WindowOf(int64_t start, int64_t end)
{
    const int64_t lo = std::max<int64_t>(start, 1);
    const int64_t hi = std::min<int64_t>(end, kLatestGraphTime + 1);
    if (lo >= hi)
        return {1, 0};
    return {uint32_t(lo), uint32_t(hi - lo)};
}

// The records from r on, at most n, that lie in the column one after the
// other (at least the first, which does); their latest time in `top`.
inline int64_t RunInColumn(const int32_t* r, int64_t n, TimeWindow column, uint32_t& top, uint64_t* sum = nullptr)
{
    uint32_t latest = static_cast<uint32_t>(r[0]);
    if (sum)
        *sum += static_cast<uint32_t>(r[1]);
    const int64_t m = 1 + RunInside(r + 2, n - 1, column, latest, sum);
    top = latest;
    return m;
}

// Default mode of a graph that is not an Event one: the distinct values of
// the column in the order met, handed to `sink`: sink.Add(v) one value (false:
// no room, the column ends after that value), or sink.Room(n) room for n
// values at once (null when there is not) and sink.Commit(k) the k written
// there; sink.Free() how many values there is room for without growing.
// Without `seen`, only the first value is taken and the rest of the column is
// passed over. False when the column does not end within the final
// records or meets an empty slot; with `stop`, true with o.stopped when the
// final records end after a value of the column (see Scan).
template <class Sink>
bool ScanValues(FinalRecordReader& src, ColumnValueSet* seen, int64_t start, int64_t end, Scan& o, Sink& sink,
                bool stop = false)
{
    const int32_t* r = nullptr;
    int64_t at = o.at;
    int64_t n = 0;
    int64_t fold = kNoTime;
    uint32_t high = 0, low = 0;
    bool entry = true;       // the record is the first of a call of AggregateColumn
    bool second = false;     // the record follows the column's first value
    bool passOver = false;   // only the end of the column is wanted now
    int64_t single = 0;      // records still to take one by one
    uint32_t taken = kNoValue;   // the last value taken
    const TimeWindow column = WindowOf(start, end), untilEnd = WindowOf(1, end);
    if (seen)
        seen->NewColumn();
    // The column ends: the reader's next record at `next`, the last result `result`.
    const auto ends = [&](int64_t next, uint32_t result) {
        o.at = next;
        o.result = result;
        o.fold = fold;
        o.high = high;
        o.low = low;
        return true;
    };
    for (;;) {
        if (n == 0 && (n = src.At(at, r)) == 0) {
            // Reading the records one by one goes on from here as it would
            // after the value just taken (a record read after one outside
            // the column is not).
            if (!stop || !entry || !o.anyResult || passOver || at + 8 <= src.Limit())
                return false;
            o.stopped = true;
            return ends(at, taken);
        }
        for (; n > 0; --n, r += 2, at += 8) {
            if (passOver && !second) {
                // Passing over: only the latest time counts, up to the
                // record that ends the column (or an empty slot).
                uint32_t top = uint32_t(std::max<int64_t>(fold, 0));
                const int64_t m = RunInside(r, n, untilEnd, top, nullptr);
                fold = std::max<int64_t>(fold, top);
                n -= m;
                r += 2 * m;
                at += 8 * m;
                if (n == 0)
                    break;
            }
            const int64_t t = GraphWordTime(r[0]);
            if (t <= 0)
                return false;
            if (entry && t > fold)
                fold = t;
            if (second) {
                o.secondTime = t < end ? t : 0;
                second = false;
            }
            if (passOver && t < end)
                continue;
            if (t >= end) {
                // Left for the next column.
                o.lastTime = t;
                o.lastValue = r[1];
                o.pending = true;
                if (!o.anyResult) {
                    o.firstEndPos = at;
                    o.firstLast = fold;
                }
                return ends(at, kNoValue);
            }
            if (single > 0)
                --single;
            if (t < start) {
                entry = false;
                o.early = true;
                continue;
            }
            if (t > fold)
                fold = t;
            entry = true;
            const uint32_t v = Saturate(static_cast<uint32_t>(r[1]));
            taken = v;
            if (!o.anyResult) {
                high = low = v;
                o.anyResult = true;
                o.firstEndPos = at + 8;
                o.firstLast = fold;
                o.firstResult = v;
                second = true;
                if (!seen) {
                    sink.Add(v);
                    passOver = true;
                    continue;
                }
            } else if (n > 1 && single == 0) {
                // The records that follow in the column are taken together.
                uint32_t top = 0;
                const int64_t m = RunInColumn(r, n, column, top);
                // Without room for them all, they are taken together as far
                // as there is room for each record's value to be new, then
                // one by one (the value that finds no room ends the column,
                // or grows the buffer as it fills).
                single = m;
                if (uint32_t* out = m > 1 ? sink.Room(size_t(m)) : nullptr) {
                    single = 0;
                    sink.Commit(seen->AddRecords(r, size_t(m), out, high, low));
                    taken = Saturate(static_cast<uint32_t>(r[2 * (m - 1) + 1]));
                    fold = std::max<int64_t>(fold, top);
                    n -= m - 1;
                    r += 2 * (m - 1);
                    at += 8 * (m - 1);
                    continue;
                }
                int64_t together = 0;
                for (int64_t k; m > 1 && (k = std::min<int64_t>(int64_t(sink.Free()), m - together)) >= kFewestTogether;) {
                    const int32_t* part = r + 2 * together;
                    RunInColumn(part, k, column, top);
                    sink.Commit(seen->AddRecords(part, size_t(k), sink.Room(size_t(k)), high, low));
                    fold = std::max<int64_t>(fold, top);
                    together += k;
                }
                if (together > 0) {
                    taken = Saturate(static_cast<uint32_t>(r[2 * (together - 1) + 1]));
                    // The next record is taken on its own (a run ends there, or no value finds room).
                    single = m - together + 1;
                    n -= together - 1;
                    r += 2 * (together - 1);
                    at += 8 * (together - 1);
                    continue;
                }
                high = std::max(high, v);
                low = std::min(low, v);
            } else {
                high = std::max(high, v);
                low = std::min(low, v);
            }
            if (seen->Seen(v) || sink.Add(v))
                continue;
            // No room: the column ends after this value.
            o.lastTime = t;
            o.lastValue = r[1];
            o.pending = false;
            o.whole = false;
            return ends(at + 8, v);
        }
    }
}

// Every other mode: one result for the column (kNoValue when it holds no record).
inline bool ScanResult(FinalRecordReader& src, int32_t mode, int32_t type, int64_t start, int64_t end, Scan& o)
{
    const int32_t* r = nullptr;
    int64_t at = o.at;
    int64_t n = 0;
    int64_t fold = kNoTime;
    chart_reading::ModeFold result(mode, type);
    const bool sum = result.Sums();
    const TimeWindow column = WindowOf(start, end);
    for (bool first = true;;) {
        if (n == 0 && (n = src.At(at, r)) == 0)
            return false;
        if (first) {
            // Only the first record of the call is folded, whatever its time.
            fold = GraphWordTime(r[0]);
            first = false;
        }
        for (; n > 0; --n, r += 2, at += 8) {
            const int64_t t = GraphWordTime(r[0]);
            if (t <= 0)
                return false;
            if (t >= end) {
                o.at = at;
                o.lastTime = t;
                o.lastValue = r[1];
                o.pending = true;
                o.fold = fold;
                if (result.Any()) {
                    o.result = o.high = o.low = result.Result();
                    o.anyResult = true;
                }
                return true;
            }
            if (t < start) {
                o.early = true;
                continue;
            }
            // This record and those that follow it in the column, taken at once: their sum
            // (added by RunInColumn), their largest or smallest, or the first of them.
            uint32_t top = 0;
            uint64_t runSum = 0;
            const int64_t m = RunInColumn(r, n, column, top, sum ? &runSum : nullptr);
            fold = std::max<int64_t>(fold, top);
            uint32_t x = static_cast<uint32_t>(r[1]);
            if (!sum && (mode == GRAPH_MODE_MAX || mode == GRAPH_MODE_MIN))
                for (int64_t i = 1; i < m; ++i) {
                    const uint32_t v = static_cast<uint32_t>(r[2 * i + 1]);
                    x = mode == GRAPH_MODE_MAX ? std::max(x, v) : std::min(x, v);
                }
            result.Add(sum ? runSum : x, uint64_t(m));
            n -= m - 1;
            r += 2 * (m - 1);
            at += 8 * (m - 1);
        }
    }
}

// True when reading the graph from where it stands may start from final
// records: what its buffer holds from there on was final when read, and a
// record it holds is the file's.
inline bool ReaderOnFinalRecords(const ChartGraph& g, FinalRecordReader& src)
{
    const int64_t at = NextRecordOffset(g);
    if (g.bufferLength > 0 && at >= g.bufferStart && at < g.bufferStart + g.bufferLength &&
        g.bufferStart + g.bufferLength > g.bufferFinal)
        return false;
    const int32_t* r = nullptr;
    if (src.At(at, r) == 0)
        return false;
    return !g.pending || (GraphWordTime(r[0]) == g.recordTime && static_cast<uint32_t>(r[1]) == g.recordValue);
}

} // namespace column_scan

// A column read ahead up to the end of the final records, which ended inside
// it after a value: what the fill of that column takes of it.
struct CViewChartDrv::StoppedScan {
    int column = -1;          // its index among the columns read ahead (-1: none)
    int64_t startPos = -1;    // where reading it began
    int64_t at = 0;           // where reading it goes on, after the last record taken
    int64_t fold = 0;         // the latest time folded so far
    uint32_t result = 0;      // the last value taken
    uint32_t high = 0;
    uint32_t low = 0;
    int64_t firstEndPos = -1;
    int64_t firstLast = 0;
    uint32_t firstResult = 0;
    bool early = false;
    int64_t lastTime = 0;     // the last record taken (GraphWordTime)
    int32_t lastValue = 0;
    std::vector<uint32_t> values;   // the values taken that were new, in order
};
