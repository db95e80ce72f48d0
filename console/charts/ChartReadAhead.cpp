// The read ahead of a wide fill on the chart workers. A fill of many columns
// first reads ranges of columns of every graph on the workers, each range
// from where the reader would stand at its first column (ReadAhead);
// filling the columns in order then takes each column read ahead from where
// the reader really stands, as it takes a kept period (ReplayAhead, in
// ChartPeriodUse.cpp), and reads the others. The fills of the groups of
// graphs may run on the workers at the same time, each waiting for the range
// of the column it needs and reading other ranges meanwhile (AheadWait).
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"
#include "console/charts/ChartWorkers.h"
#include "console/charts/ColumnScan.h"
#include "console/charts/FinalRecordReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

using namespace chart_reading;
using namespace column_scan;

namespace {

// A fill reads ahead when it refills at least this many columns.
constexpr int kAheadColumns = 16;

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
    const auto after = [&](int64_t i) {
        const int64_t t = GraphWordTime(r[2 * i]);
        return t <= 0 || t >= start;
    };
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
                    probe.Reset(g.dataFd, a.limit, g.order);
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
        src.Reset(g.dataFd, a.limit, g.order);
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
                    scan.lastTime = GraphWordTime(last[0]);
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
