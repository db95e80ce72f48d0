// The fast way through columns. A column whose records all lie in the part of
// the graph file the writer can no longer change is read straight from memory,
// one tight loop per graph mode (FastColumn). A fill of many columns first
// reads ranges of columns of every graph on the chart workers, each range from
// where the reader would stand at its first column (ReadAhead); filling the
// columns in order then takes each column read ahead from where the reader
// really stands, as it takes a kept period, and reads the others. Either way
// the columns, the reader and the chart come out exactly as reading every
// value through AggregateColumn leaves them; everything unusual (an empty
// slot, the end of what is final, a record the reader holds that the file no
// longer does) is left to that reading. A column of distinct values in which
// the final records end after a value is read fast up to there and by that
// reading from there on.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"
#include "console/charts/ChartWorkers.h"
#include "console/charts/FinalRecordReader.h"
#include "console/charts/RecordScan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>

using namespace chart_reading;

namespace {

constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();
// A fill reads ahead when it refills at least this many columns.
constexpr int kAheadColumns = 16;
// A column's records are taken together when at least this many have room
// to be new values (fewer are taken one by one).
constexpr int64_t kFewestTogether = 64;

// One column read from final records.
struct Scan {
    int64_t at = 0;              // in: offset of its first record; out: of the reader's next record
    int64_t fold = kNoTime;      // latest time folded as AggregateColumn folds them
    int32_t lastTime = 0;        // the last record read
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
    int32_t secondTime = 0;
    bool early = false;          // a record before the column's start was passed over
    // Default mode, asked for: stopped at the end of the final records inside
    // the column, after a value, where reading it record by record goes on
    // (at `at`); `result` the last value taken.
    bool stopped = false;
};

using record_scan::RunInside;
using record_scan::TimeWindow;

// Records of times from max(start, 1) up to end (excluded): the times a
// column takes.
inline TimeWindow WindowOf(int64_t start, int64_t end)
{
    const int64_t lo = std::max<int64_t>(start, 1);
    const int64_t hi = std::min<int64_t>(end, int64_t(1) << 31);
    if (lo >= hi)
        return {1, 0};
    return {uint32_t(lo), uint32_t(hi - lo)};
}

// The records from r on, at most n, that lie in the column one after the
// other (at least the first, which does); their latest time in `top`.
inline int64_t RunInColumn(const int32_t* r, int64_t n, TimeWindow column, int32_t& top, uint64_t* sum = nullptr)
{
    int32_t latest = r[0];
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
                int32_t top = int32_t(fold);
                const int64_t m = RunInside(r, n, untilEnd, top, nullptr);
                fold = top;
                n -= m;
                r += 2 * m;
                at += 8 * m;
                if (n == 0)
                    break;
            }
            const int32_t t = r[0];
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
                int32_t top = 0;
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
bool ScanResult(FinalRecordReader& src, int32_t mode, int32_t type, int64_t start, int64_t end, Scan& o)
{
    const int32_t* r = nullptr;
    int64_t at = o.at;
    int64_t n = 0;
    int64_t fold = kNoTime;
    uint64_t acc = 0, taken = 0;
    const bool sum = mode == GRAPH_MODE_DEFAULT ||
                     (mode == GRAPH_MODE_AVERAGE && (type == GRAPH_EVENT || type == GRAPH_DECIMAL));
    const TimeWindow column = WindowOf(start, end);
    for (bool first = true;;) {
        if (n == 0 && (n = src.At(at, r)) == 0)
            return false;
        if (first) {
            // Only the first record of the call is folded, whatever its time.
            fold = r[0];
            first = false;
        }
        for (; n > 0; --n, r += 2, at += 8) {
            const int32_t t = r[0];
            if (t <= 0)
                return false;
            if (t >= end) {
                o.at = at;
                o.lastTime = t;
                o.lastValue = r[1];
                o.pending = true;
                o.fold = fold;
                if (taken > 0) {
                    if (mode == GRAPH_MODE_AVERAGE && type == GRAPH_DECIMAL)
                        acc /= taken;
                    o.result = o.high = o.low = Saturate(acc);
                    o.anyResult = true;
                }
                return true;
            }
            if (t < start) {
                o.early = true;
                continue;
            }
            // This record and those that follow it in the column.
            int32_t top = 0;
            const int64_t m = RunInColumn(r, n, column, top, sum ? &acc : nullptr);
            fold = std::max<int64_t>(fold, top);
            // A sum has its values added by RunInColumn.
            if (!sum && (mode == GRAPH_MODE_MAX || mode == GRAPH_MODE_MIN)) {
                uint32_t x = static_cast<uint32_t>(r[1]);
                for (int64_t i = 1; i < m; ++i) {
                    const uint32_t v = static_cast<uint32_t>(r[2 * i + 1]);
                    x = mode == GRAPH_MODE_MAX ? std::max(x, v) : std::min(x, v);
                }
                if (taken == 0 || (mode == GRAPH_MODE_MAX ? x > acc : x < acc))
                    acc = x;
            } else if (!sum && taken == 0) {
                acc = static_cast<uint32_t>(r[1]);
            }
            taken += uint64_t(m);
            n -= m - 1;
            r += 2 * (m - 1);
            at += 8 * (m - 1);
        }
    }
}

// True when reading the graph from where it stands may start from final
// records: what its buffer holds from there on was final when read, and a
// record it holds is the file's.
bool ReaderOnFinalRecords(const ChartGraph& g, FinalRecordReader& src)
{
    const int64_t at = NextRecordOffset(g);
    if (g.bufferLength > 0 && at >= g.bufferStart && at < g.bufferStart + g.bufferLength &&
        g.bufferStart + g.bufferLength > g.bufferFinal)
        return false;
    const int32_t* r = nullptr;
    if (src.At(at, r) == 0)
        return false;
    return !g.pending || (r[0] == g.recordTime && static_cast<uint32_t>(r[1]) == g.recordValue);
}

// The largest the value buffer grows to (it doubles while not over the limit).
size_t BufferCapacity(const ChartGraph& g, int32_t limit)
{
    size_t capacity = std::max<size_t>(g.values.size(), 1);
    if (capacity > size_t(limit))
        return capacity;
    while (capacity <= size_t(limit))
        capacity *= 2;
    return ReadingCapacity(capacity, limit);
}

// The offset of a record at or after `start` whose record before lies before
// it (a record that cannot be read counts as after), looked for among the
// records read up to `near`, one at or after `start` within kNearStartBytes
// after such a record; -1 when they do not hold one. Where the file is in
// time order, the first record at or after `start`, as LowerBoundRecord finds
// it; the records read are the ones reading from there takes first.
constexpr int64_t kNearStartBytes = 65536;
int64_t StartNear(FinalRecordReader& src, int64_t start, int64_t near)
{
    const int64_t from = std::max<int64_t>(near + 8 - kNearStartBytes, 0) & ~int64_t(7);
    const int32_t* r = nullptr;
    const int64_t n = std::min(src.At(from, r), (near - from) / 8 + 1);
    const auto after = [&](int64_t i) { return r[2 * i] <= 0 || r[2 * i] >= start; };
    if (n <= 0 || !after(n - 1))
        return -1;
    if (after(0))
        return from == 0 ? 0 : -1;
    int64_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (after(mid) ? hi : lo) = mid;
    }
    return from + hi * 8;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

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
    int32_t lastTime = 0;     // the last record taken
    int32_t lastValue = 0;
    std::vector<uint32_t> values;   // the values taken that were new, in order
};

bool CViewChartDrv::FastColumn(ChartGraph& g, ChartSplit* s, GraphColumn& c, FillState& f, int64_t start,
                               int64_t end, FastOutcome& out)
{
    FinalRecordReader& src = *f.records;
    if (!ReaderOnFinalRecords(g, src))
        return false;
    Scan o;
    o.at = NextRecordOffset(g);
    int32_t added = 0;
    // What the values taken did to the graph and the chart, and what the
    // column found, for the caller.
    const auto took = [&] {
        g.valueCount += added;
        c.count += added;
        g.lastTime = std::max(g.lastTime, o.fold);
        f.latest = std::max(f.latest, g.lastTime);
        if (o.anyResult) {
            NoteExtremes(g, o.high, o.low, f.T);
            AutofitSplit(g, s);
        }
        out.whole = o.whole;
        out.anyResult = o.anyResult;
        out.high = o.high;
        out.low = o.low;
        out.firstEndPos = o.firstEndPos;
        out.firstLast = o.firstLast;
        out.firstResult = o.firstResult;
        out.early = o.early;
    };
    if (graphMode == GRAPH_MODE_DEFAULT && g.type != GRAPH_EVENT) {
        // The value buffer grows as reading grows it: doubled when a value
        // finds it full, never past the limit.
        struct Sink {
            ChartGraph& g;
            size_t limit;
            size_t count;
            int32_t& added;
            bool Add(uint32_t v)
            {
                if (count >= g.values.size()) {
                    if (g.values.size() > limit) {
                        // No room: the column ends here, keeping its first
                        // value in a place kept for it when one is left.
                        if (added == 0 && TakeFirstValuePlace(g, count)) {
                            g.values[count++] = v;
                            ++added;
                        }
                        return false;
                    }
                    GrowValues(g, g.values.size() * 2, static_cast<int32_t>(limit));
                }
                g.values[count++] = v;
                ++added;
                return true;
            }
            uint32_t* Room(size_t n) { return count + n <= g.values.size() ? g.values.data() + count : nullptr; }
            size_t Free() const { return g.values.size() - count; }
            void Commit(size_t k)
            {
                count += k;
                added += static_cast<int32_t>(k);
            }
        } sink{g, size_t(valueBufferLimit), size_t(g.valueCount), added};
        // Read ahead up to the end of the final records: taken as reading
        // them takes them when the value buffer, grown as reading grows it,
        // holds them all; the rest is read record by record, as below.
        const StoppedScan* scan = f.ahead ? f.ahead->Stopped(f.T) : nullptr;
        if (scan && scan->startPos == o.at) {
            const size_t need = size_t(g.valueCount) + scan->values.size();
            size_t capacity = g.values.size();
            while (capacity < need && capacity <= size_t(valueBufferLimit))
                capacity *= 2;
            const size_t room = capacity == g.values.size() ? capacity : ReadingCapacity(capacity, valueBufferLimit);
            if (room >= need) {
                if (capacity != g.values.size())
                    GrowValues(g, capacity, valueBufferLimit);
                std::copy(scan->values.begin(), scan->values.end(), g.values.begin() + g.valueCount);
                added = static_cast<int32_t>(scan->values.size());
                f.seen->NewColumn();
                for (uint32_t v : scan->values)
                    f.seen->Seen(v);
                o.at = scan->at;
                o.fold = scan->fold;
                o.result = scan->result;
                o.high = scan->high;
                o.low = scan->low;
                o.anyResult = true;
                o.firstEndPos = scan->firstEndPos;
                o.firstLast = scan->firstLast;
                o.firstResult = scan->firstResult;
                o.early = scan->early;
                g.position = scan->at;
                g.pending = false;
                g.recordTime = scan->lastTime;
                g.recordValue = static_cast<uint32_t>(scan->lastValue);
                g.columnResult = scan->result;
                g.bufferLength = 0;
                took();
                ++g.aheadColumns;
                out.stopped = true;
                return false;
            }
        }
        if (!ScanValues(src, f.seen, start, end, o, sink, true))
            return false;
        if (o.stopped) {
            // The rest of the column is read record by record (FillColumn),
            // as after the last record taken here.
            const int32_t* r = nullptr;
            if (src.At(o.at - 8, r) == 0)
                return false;
            g.position = o.at;
            g.pending = false;
            g.recordTime = r[0];
            g.recordValue = static_cast<uint32_t>(r[1]);
            g.columnResult = o.result;
            g.bufferLength = 0;
            took();   // a value was taken: ScanValues stops only after one
            out.stopped = true;
            return false;
        }
    } else {
        if (!ScanResult(src, graphMode, g.type, start, end, o))
            return false;
        if (o.anyResult) {
            if (g.valueCount >= static_cast<int32_t>(g.values.size())) {
                if (g.values.size() <= size_t(valueBufferLimit))
                    GrowValues(g, g.values.size() * 2, valueBufferLimit);
                else if (!TakeFirstValuePlace(g, size_t(g.valueCount)))
                    o.whole = false;
            }
            if (o.whole) {
                g.values[size_t(g.valueCount)] = o.result;
                added = 1;
            }
        }
        o.firstEndPos = -1;
    }

    // What reading the column did to the graph and the chart.
    g.position = o.at + (o.pending ? 8 : 0);
    g.pending = o.pending;
    g.recordTime = o.lastTime;
    g.recordValue = static_cast<uint32_t>(o.lastValue);
    g.columnResult = o.result;
    g.bufferLength = 0;
    g.bufferFinal = src.Limit();
    took();
    ++g.fastColumns;
    return true;
}

// The ranges of a read ahead, taken by whichever thread is free; a fill that
// needs a column waits for its range, reading others meanwhile.
struct CViewChartDrv::AheadWait {
    explicit AheadWait(size_t ranges) : done(ranges), stopped(ranges) {}
    std::function<void(size_t)> read;
    std::vector<std::atomic<uint32_t>> done;
    // Per range, the column it stopped in (its last).
    std::vector<StoppedScan> stopped;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::exception_ptr error;

    // Reads the next range no thread has taken; false when there is none.
    bool ReadOne()
    {
        const size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= done.size())
            return false;
        try {
            read(i);
        } catch (...) {
            // Its columns not read are read when the view is filled.
            std::lock_guard lock(mutex);
            if (!error)
                error = std::current_exception();
        }
        done[i].store(1, std::memory_order_release);
        done[i].notify_all();
        return true;
    }
    void ReadAll()
    {
        while (ReadOne()) {
        }
    }
    void Await(size_t i)
    {
        while (done[i].load(std::memory_order_acquire) == 0)
            if (!ReadOne())
                done[i].wait(0, std::memory_order_acquire);
    }
};

PeriodSummary* CViewChartDrv::AheadColumns::Column(int64_t t)
{
    if (step <= 0 || t < T0 || (t - T0) % step != 0)
        return nullptr;
    const int64_t i = (t - T0) / step;
    if (i >= int64_t(columns.size()))
        return nullptr;
    if (wait && rangeOf[size_t(i)] >= 0)
        wait->Await(size_t(rangeOf[size_t(i)]));
    return columns[size_t(i)].startPos >= 0 ? &columns[size_t(i)] : nullptr;
}

const CViewChartDrv::StoppedScan* CViewChartDrv::AheadColumns::Stopped(int64_t t)
{
    if (!wait || step <= 0 || t < T0 || (t - T0) % step != 0)
        return nullptr;
    const int64_t i = (t - T0) / step;
    if (i >= int64_t(rangeOf.size()) || rangeOf[size_t(i)] < 0)
        return nullptr;
    wait->Await(size_t(rangeOf[size_t(i)]));
    const StoppedScan& scan = wait->stopped[size_t(rangeOf[size_t(i)])];
    return scan.column == i ? &scan : nullptr;
}


bool CViewChartDrv::ReadAhead(int firstRefill, int64_t T0, int fillParts, const std::function<void(int)>* fill)
{
    const int cols = g_chartColumns;
    const int workers = ChartWorkers::Shared().Threads();
    if (!keepPeriods || !parallelFill || workers == 0 || cols - firstRefill < kAheadColumns)
        return false;
    struct Range {
        int graph;
        int first;      // columns first .. last - 1
        int last;
        int64_t from;   // offset of the first record; -2: found by time; -3: none (not read)
        int index;      // among the graph's ranges
        // Found by time: a record of its first column not far after its
        // start, where the search for the start begins (-1: none).
        int64_t near = -1;
    };
    // What the ranges need of a graph, taken before the fill may change it.
    struct Plan {
        int64_t shift = 0;
        size_t room = 0;                  // values the value buffer can hold
        // Per column: the kept period's reader offsets (startPos -1: none).
        std::vector<std::pair<int64_t, int64_t>> kept;
        // Per column from the first read on: the bytes and (about) the
        // values of the kept periods before it.
        std::vector<int64_t> keptBytesBefore;
        std::vector<size_t> keptValuesBefore;
        // Per column: the reader offsets of finer periods that give the
        // column only as a full value buffer takes it, at its first value
        // ({-1, -1}: none).
        std::vector<std::pair<int64_t, int64_t>> cut;
    };
    std::vector<int> rangesOf(size_t(graphCount), 0);
    std::vector<Plan> plans(static_cast<size_t>(graphCount));
    std::vector<std::vector<Range>> rangesBy{size_t(graphCount)};
    std::vector<int64_t> bytesOf(size_t(graphCount), 0);
    m_ahead.resize(size_t(graphCount));
    // A graph's plan changes only the graph (the finer periods it uses are
    // marked as used) and what is planned for it.
    const auto planGraph = [&](int gi) {
        ChartGraph& g = *graphs[size_t(gi)];
        AheadColumns& a = m_ahead[size_t(gi)];
        a.T0 = T0;
        a.step = step;
        a.columns.clear();
        a.rangeOf.clear();
        a.wait = nullptr;
        if (g.dataFd < 0)
            return;
        a.limit = FileSizeOf(g.dataFd) - kWriterView;
        const ChartSplit* s = Split(g.split);
        const int64_t shift = s ? s->timeShift : 0;
        Plan& plan = plans[size_t(gi)];
        plan.shift = shift;
        plan.room = BufferCapacity(g, valueBufferLimit);
        // Columns made of the kept periods of a finer scale count as kept.
        plan.kept.assign(size_t(cols - firstRefill), {-1, -1});
        plan.cut.assign(size_t(cols - firstRefill), {-1, -1});
        std::vector<size_t> keptValues(size_t(cols - firstRefill), 0);
        for (int j = firstRefill; j < cols; ++j) {
            const int64_t start = T0 + int64_t(j - firstRefill) * step + shift;
            if (const PeriodSummary* kept = g.periods.Peek(start, step, graphMode)) {
                plan.kept[size_t(j - firstRefill)] = {kept->startPos, kept->endPos};
                keptValues[size_t(j - firstRefill)] = kept->values.size();
            } else {
                plan.kept[size_t(j - firstRefill)] =
                    FinerSpan(g, start, &keptValues[size_t(j - firstRefill)], &plan.cut[size_t(j - firstRefill)]);
            }
        }
        int first = firstRefill;
        while (first < cols && T0 + int64_t(first - firstRefill) * step < 0)
            ++first;
        // Columns kept from where the reader stands need no reading ahead,
        // nor do views whose records are nearly all in kept periods.
        int64_t begin = NextRecordOffset(g);
        const int firstRead = first;
        for (; first < cols; ++first) {
            const auto [keptStart, keptEnd] = plan.kept[size_t(first - firstRefill)];
            if (keptStart < 0 || keptStart != begin)
                break;
            begin = keptEnd;
        }
        int64_t keptBytes = 0;
        size_t keptValuesSum = 0;
        plan.keptBytesBefore.assign(size_t(cols - firstRefill), 0);
        plan.keptValuesBefore.assign(size_t(cols - firstRefill), 0);
        for (int j = first; j < cols; ++j) {
            plan.keptBytesBefore[size_t(j - firstRefill)] = keptBytes;
            plan.keptValuesBefore[size_t(j - firstRefill)] = keptValuesSum;
            if (const auto [keptStart, keptEnd] = plan.kept[size_t(j - firstRefill)]; keptStart >= 0) {
                keptBytes += keptEnd - keptStart;
                keptValuesSum += keptValues[size_t(j - firstRefill)];
            }
        }
        if (first >= cols)
            return;
        // Ranges of about equal bytes, cut at column boundaries.
        a.begin = begin;
        int64_t before = -1;
        const int64_t endTime = T0 + int64_t(cols - firstRefill) * step + shift;
        const int64_t end = std::min(LowerBoundRecord(g, endTime, before) * 8, a.limit);
        // What is left to read once the kept periods are taken.
        const int64_t unread = end - begin - keptBytes;
        if (unread < aheadRangeBytes)
            return;
        bytesOf[size_t(gi)] = unread;
        const int64_t parts = std::clamp<int64_t>(unread / std::max<int64_t>(aheadRangeBytes, 8), 1,
                                                  4 * (workers + 1));
        int last = first;
        // Columns of a few records: the record that cuts two ranges lies
        // near the start of the second one's first column.
        const bool nearCuts = (end - begin) / std::max(cols - first, 1) <= kNearStartBytes / 2;
        int64_t nearLast = -1;
        for (int64_t k = 0; k < parts; ++k) {
            int next = cols;
            int64_t cut = -1;
            if (k + 1 < parts) {
                cut = (begin + (end - begin) * (k + 1) / parts) & ~int64_t(7);
                const int64_t t = ReadRecordAt(g, cut);
                if (t <= 0)
                    break;
                const int64_t column = firstRefill + FloorDiv(t - (T0 + shift), step);
                next = int(std::clamp<int64_t>(column, last, cols));
            }
            if (next > last || k + 1 == parts) {
                int64_t from = last != first ? -2 : begin;
                if (last == first && first == firstRead) {
                    // From where the reader stands, when that is among final records.
                    thread_local FinalRecordReader probe;
                    probe.Reset(g.dataFd, a.limit);
                    from = ReaderOnFinalRecords(g, probe) ? NextRecordOffset(g) : -3;
                }
                rangesBy[size_t(gi)].push_back({gi, last, next, from, rangesOf[size_t(gi)]++, nearLast});
                last = next;
                nearLast = nearCuts ? cut : -1;
            }
            if (last >= cols)
                break;
        }
        if (rangesOf[size_t(gi)] > 0) {
            a.columns.resize(size_t(cols - firstRefill));
            for (PeriodSummary& p : a.columns)
                p.startPos = -1;
            a.rangeOf.assign(size_t(cols - firstRefill), -1);
        }
    };
    // Planning a graph that leaves many bytes to read reads a few dozen
    // records here and there: such graphs are planned side by side.
    int wide = 0;
    for (int gi = 0; gi < graphCount; ++gi) {
        const ChartGraph& g = *graphs[size_t(gi)];
        if (g.dataFd >= 0 && FileSizeOf(g.dataFd) - NextRecordOffset(g) >= 8 * aheadRangeBytes)
            ++wide;
    }
    if (wide > 1) {
        std::atomic<int> nextGraph{0};
        const std::function<void(int)> planSome = [&](int) {
            for (int gi; (gi = nextGraph.fetch_add(1, std::memory_order_relaxed)) < graphCount;)
                planGraph(gi);
        };
        ChartWorkers::Shared().Start(std::min(graphCount, workers + 1), planSome, true).Finish();
    } else {
        for (int gi = 0; gi < graphCount; ++gi)
            planGraph(gi);
    }
    std::vector<Range> ranges;
    int64_t bytes = 0;
    for (int gi = 0; gi < graphCount; ++gi) {
        ranges.insert(ranges.end(), rangesBy[size_t(gi)].begin(), rangesBy[size_t(gi)].end());
        bytes += bytesOf[size_t(gi)];
    }
    // A few records are read faster than the workers start.
    if (ranges.size() < 2 || bytes < 2 * aheadRangeBytes) {
        for (AheadColumns& a : m_ahead) {
            a.columns.clear();
            a.rangeOf.clear();
        }
        return false;
    }
    // The first ranges of every graph first: the workers take the parts in
    // turn, so a range mostly starts once those before it have gone far.
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.index < b.index; });
    for (size_t i = 0; i < ranges.size(); ++i)
        for (int j = ranges[i].first; j < ranges[i].last; ++j)
            m_ahead[size_t(ranges[i].graph)].rangeOf[size_t(j - firstRefill)] = int32_t(i);
    // Values gathered so far by each range, per graph: once those before a
    // range hold more than the value buffer can, it gathers first values only.
    std::vector<size_t> firstRange(size_t(graphCount) + 1, 0);
    for (int gi = 0; gi < graphCount; ++gi)
        firstRange[size_t(gi) + 1] = firstRange[size_t(gi)] + size_t(rangesOf[size_t(gi)]);
    std::vector<std::atomic<size_t>> gatheredBy(firstRange.back());
    for (auto& n : gatheredBy)
        n.store(0, std::memory_order_relaxed);

    AheadWait wait(ranges.size());
    const int fills = fill ? std::max(fillParts, 0) : 0;
    auto readRange = [&](int i) {
        const Range& range = ranges[size_t(i)];
        // A column's values are gathered here, then copied to the column.
        thread_local std::vector<uint32_t, UnsetAllocator<uint32_t>> gatheredValues;
        // Only what the fill does not change of the graph is used here: its
        // file, its type and the plan.
        const ChartGraph& g = *graphs[size_t(range.graph)];
        AheadColumns& a = m_ahead[size_t(range.graph)];
        const Plan& plan = plans[size_t(range.graph)];
        thread_local FinalRecordReader src;
        thread_local ColumnValueSet seen;
        src.Reset(g.dataFd, a.limit);
        const int64_t shift = plan.shift;
        int64_t at = 0;
        if (range.from == -3)
            return;
        if (range.from >= 0) {
            at = range.from;
        } else {
            // The reader stands at the first record at or after the range's
            // start where the file is in time order (checked when used).
            const int64_t start = T0 + int64_t(range.first - firstRefill) * step + shift;
            at = range.near >= 0 ? StartNear(src, start, range.near) : -1;
            if (at < 0) {
                int64_t before = -1;
                at = LowerBoundRecord(g, start, before) * 8;
            }
        }
        const int64_t rangeStart = at;
        const bool values = graphMode == GRAPH_MODE_DEFAULT && g.type != GRAPH_EVENT;
        // Values past what the value buffer can hold are not gathered: only
        // the first value of each column is used once it is full.
        const size_t room = plan.room;
        std::atomic<size_t>* const counts = gatheredBy.data() + firstRange[size_t(range.graph)];
        size_t gathered = 0;
        bool all = true, lost = false;
        for (int j = range.first; j < range.last; ++j) {
            const int64_t T = T0 + int64_t(j - firstRefill) * step;
            if (T < 0)
                continue;
            PeriodSummary& p = a.columns[size_t(j - firstRefill)];
            const int64_t start = T + shift, end = start + step;
            // A period kept from where the reader would stand is taken from
            // there; one kept from elsewhere leaves the reader's place to be
            // found again.
            if (const auto [keptStart, keptEnd] = plan.kept[size_t(j - firstRefill)]; keptStart >= 0) {
                if (keptStart == at) {
                    at = keptEnd;
                } else {
                    lost = true;
                }
                continue;
            }
            if (lost) {
                int64_t before = -1;
                at = LowerBoundRecord(g, start, before) * 8;
                lost = false;
            }
            Scan o;
            o.at = at;
            if (all && values) {
                // Kept periods among the columns before hold their own values.
                const size_t keptBefore = plan.keptValuesBefore[size_t(range.first - firstRefill)];
                size_t before = gathered + keptBefore;
                for (int q = 0; q < range.index; ++q)
                    before += counts[q].load(std::memory_order_relaxed);
                // The ranges before hold about as many values a byte read as
                // this one (where they do not, a column gathered in vain is
                // read again when the view is filled).
                const int64_t readBefore =
                    std::max<int64_t>(rangeStart - a.begin - plan.keptBytesBefore[size_t(range.first - firstRefill)], 0);
                if (at > rangeStart)
                    before = std::max<size_t>(before, keptBefore + size_t(double(gathered) * double(readBefore) /
                                                                          double(at - rangeStart)));
                all = before <= room;
            }
            // Once the value buffer is full, a column that finer periods
            // give cut at its first value is taken from them.
            if (values && !all) {
                if (const auto [cutStart, cutEnd] = plan.cut[size_t(j - firstRefill)]; cutStart == at) {
                    at = cutEnd;
                    continue;
                }
            }
            // A run of records is written to the end of what is gathered
            // (every value, the new ones kept).
            struct Sink {
                std::vector<uint32_t, UnsetAllocator<uint32_t>>& values;
                size_t count = 0;
                uint32_t* Room(size_t n)
                {
                    if (values.size() < count + n)
                        values.resize(std::max(count + n, 2 * values.size()));
                    return values.data() + count;
                }
                void Commit(size_t k) { count += k; }
                size_t Free() const { return std::numeric_limits<size_t>::max(); }
                bool Add(uint32_t v)
                {
                    *Room(1) = v;
                    ++count;
                    return true;
                }
            } sink{gatheredValues};
            // While the fills wait for the ranges, a column in which the final
            // records end after a value is read up to there for its fill.
            const bool ok = values ? ScanValues(src, all ? &seen : nullptr, start, end, o, sink, fills > 0)
                                   : ScanResult(src, graphMode, g.type, start, end, o);
            if (!ok)
                break;
            if (o.stopped) {
                const int32_t* last = nullptr;
                if (src.At(o.at - 8, last) > 0) {
                    StoppedScan& scan = wait.stopped[size_t(i)];
                    scan.values.assign(gatheredValues.data(), gatheredValues.data() + sink.count);
                    scan.startPos = at;
                    scan.at = o.at;
                    scan.fold = o.fold;
                    scan.result = o.result;
                    scan.high = o.high;
                    scan.low = o.low;
                    scan.firstEndPos = o.firstEndPos;
                    scan.firstLast = o.firstLast;
                    scan.firstResult = o.firstResult;
                    scan.early = o.early;
                    scan.lastTime = last[0];
                    scan.lastValue = last[1];
                    scan.column = j - firstRefill;
                }
                break;
            }
            if (!values && o.anyResult)
                sink.Add(o.result);
            p.values.assign(gatheredValues.data(), gatheredValues.data() + sink.count);
            gathered += p.values.size();
            counts[range.index].store(gathered, std::memory_order_relaxed);
            p.startPos = at;
            p.endPos = o.at;
            p.lastTime = o.fold;
            p.high = o.high;
            p.low = o.low;
            p.anyResult = o.anyResult;
            p.truncated = values && !all;
            p.inOrder = !o.early;
            if (values && o.anyResult) {
                p.firstEndPos = o.firstEndPos;
                p.firstLast = o.firstLast;
                p.secondTime = o.firstEndPos < o.at ? o.secondTime : 0;
            }
            at = o.at;
        }
    };
    // Every thread takes the next range left until none is: a thread the
    // system holds back does not hold the others back. Fill parts go first,
    // part 0 on this thread, the others to whichever threads start first;
    // they read ranges while they wait for one.
    wait.read = [&](size_t i) { readRange(int(i)); };
    if (fills > 0)
        for (int gi = 0; gi < graphCount; ++gi)
            if (!m_ahead[size_t(gi)].columns.empty())
                m_ahead[size_t(gi)].wait = &wait;
    m_aheadOn = true;
    const size_t parts = std::max<size_t>(size_t(fills), std::min<size_t>(size_t(workers) + 1, ranges.size()));
    std::atomic<int> nextFill{1};
    // Every part takes its work as it comes, so the parts a late worker has
    // not begun are left to this thread once it is done with its own.
    const std::function<void(int)> fillAndRead = [&](int part) {
        if (part == 0 && fills > 0)
            (*fill)(0);
        else
            for (int k; (k = nextFill.fetch_add(1, std::memory_order_relaxed)) < fills;)
                (*fill)(k);
        wait.ReadAll();
        // The paint that mostly follows a wide fill computes marks on the
        // workers: they wait for it awake a little longer.
        ChartWorkers::Shared().Expect(std::chrono::milliseconds(5));
    };
    ChartWorkers::Shared().Start(int(parts), fillAndRead, true).Finish();
    for (AheadColumns& a : m_ahead)
        a.wait = nullptr;
    if (wait.error)
        std::rethrow_exception(wait.error);

    return true;
}

void CViewChartDrv::DropAhead()
{
    // What they gathered goes too: memory follows the columns on screen.
    for (AheadColumns& a : m_ahead) {
        a.columns.clear();
        a.rangeOf.clear();
    }
    m_aheadOn = false;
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
