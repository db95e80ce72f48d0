// Graph data access: the graph files read while a writer may append, the
// positioning at a time, and the filling of the columns.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"
#include "console/charts/ChartTable.h"
#include "console/charts/ChartWorkers.h"
#include "console/charts/FinalRecordReader.h"
#include "console/charts/RecordScan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace chart_reading;

namespace {

constexpr int64_t kIndexFirstMap = 65536;

// The reader of final records of the fills on this thread (a thread fills
// one group of graphs at a time): kept from one fill to the next, of any
// chart, so that its buffer, grown once, is memory written already.
FinalRecordReader& FillReader()
{
    thread_local FinalRecordReader reader;
    return reader;
}

// Floor of t to a multiple of step (also for negative times).
int64_t FloorTo(int64_t t, int64_t step)
{
    int64_t r = t % step;
    return r < 0 ? t - r - step : t - r;
}

} // namespace

bool CViewChartDrv::OpenGraphFiles(ChartGraph& g, std::string& path)
{
    if (path.empty())
        return false;
    path = ReplaceTail(path, 4, ".grf");
    g.dataFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (g.dataFd < 0)
        return false;
    g.position = 0;
    g.bufferLength = 0;
    if (g.type != GRAPH_IP && g.type != GRAPH_STRING)
        return true;
    path = ReplaceTail(path, 4, ".idx");
    g.indexFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (g.indexFd >= 0) {
        // Never map past the end of the file: a short index would fault on access.
        int64_t size = std::min(kIndexFirstMap, FileSizeOf(g.indexFd)) & ~int64_t(7);
        if (size >= 8) {
            void* map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, g.indexFd, 0);
            if (map != MAP_FAILED) {
                g.indexMap = static_cast<const unsigned char*>(map);
                g.mappedSize = size;
                RemapIndex(g);
            }
        }
    }
    if (g.type == GRAPH_STRING) {
        path = ReplaceTail(path, 4, ".str");
        g.stringFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (g.stringFd >= 0)
            g.stringCache.assign(16384, 0);
    }
    return true;
}

bool CViewChartDrv::CloseGraphFiles(ChartGraph& g)
{
    if (g.dataFd >= 0)
        ::close(g.dataFd);
    if (g.indexMap)
        ::munmap(const_cast<unsigned char*>(g.indexMap), size_t(g.mappedSize));
    if (g.indexFd >= 0)
        ::close(g.indexFd);
    if (g.stringFd >= 0)
        ::close(g.stringFd);
    g.dataFd = g.indexFd = g.stringFd = -1;
    g.indexMap = nullptr;
    g.mappedSize = 0;
    // What was kept of the files goes with them.
    g.periods.Clear();
    g.drawn.Clear();
    g.knownIds = 0;
    g.bufferLength = 0;
    return true;
}

const unsigned char* CViewChartDrv::RemapIndex(ChartGraph& g)
{
    if (!g.indexMap)
        return nullptr;
    int64_t claimed = static_cast<uint32_t>(g.EntryB(0));
    int64_t wanted = std::min(claimed, FileSizeOf(g.indexFd)) & ~int64_t(7);
    if (wanted > g.mappedSize) {
        void* map = ::mmap(nullptr, size_t(wanted), PROT_READ, MAP_SHARED, g.indexFd, 0);
        if (map != MAP_FAILED) {
            ::munmap(const_cast<unsigned char*>(g.indexMap), size_t(g.mappedSize));
            g.indexMap = static_cast<const unsigned char*>(map);
            g.mappedSize = wanted;
        }
    }
    return g.indexMap;
}

bool CViewChartDrv::ReadRecord(ChartGraph& g)
{
    // The usual case: a whole record in the buffer.
    const int64_t at = g.position - g.bufferStart;
    if (at >= 0 && at + 8 <= g.bufferLength) {
        int32_t rec[2];
        std::memcpy(rec, g.readBuffer.data() + at, 8);
        if (rec[0] > 0) {
            g.recordTime = rec[0];
            g.recordValue = static_cast<uint32_t>(rec[1]);
            g.pending = true;
            g.position += 8;
            return true;
        }
    }
    return ReadRecordFromFile(g);
}

bool CViewChartDrv::ReadRecordFromFile(ChartGraph& g)
{
    if (g.dataFd < 0) {
        g.pending = false;
        g.endOfData = true;
        return false;
    }
    int64_t avail = g.bufferStart + g.bufferLength - g.position;
    // An empty slot in the buffer may have been filled since the buffer was
    // read: it is looked at again in the file before the data ends there.
    for (bool fresh = false; !fresh;) {
        if (g.position < g.bufferStart || avail < 8 || g.bufferLength == 0) {
            // What the writer could no longer change before the read (see FillColumn).
            if (keepPeriods)
                g.bufferFinal = FileSizeOf(g.dataFd) - kWriterView;
            ssize_t n = ::pread(g.dataFd, g.readBuffer.data(), g.readBuffer.size(), g.position);
            g.bufferStart = g.position;
            g.bufferLength = n > 0 ? n : 0;
            avail = g.bufferLength;
            fresh = true;
        } else {
            int32_t time;
            std::memcpy(&time, g.readBuffer.data() + (g.position - g.bufferStart), 4);
            if (time > 0)
                break;
            g.bufferLength = 0;
        }
    }
    if (avail >= 8) {
        int32_t rec[2];
        std::memcpy(rec, g.readBuffer.data() + (g.position - g.bufferStart), 8);
        g.recordTime = rec[0];
        // Time 0 is never written: it is a slot of a growing file that the
        // writer has not filled with its 0xFF bytes yet, as is a negative time.
        if (rec[0] > 0) {
            g.recordValue = static_cast<uint32_t>(rec[1]);
            g.pending = true;
            g.position += 8;
            return true;
        }
    }
    // An empty slot or a record still being written: read it again next time,
    // from the file rather than from the buffer.
    g.bufferLength = 0;
    g.pending = false;
    g.endOfData = true;
    return false;
}

void CViewChartDrv::ReadFirstRecord(ChartGraph& g)
{
    g.position = 0;
    g.bufferLength = 0;
    int64_t first = 0;
    if (ReadRecord(g))
        first = g.recordTime;
    g.position = 0;
    g.firstTime = first;
    g.pending = false;
}

int64_t CViewChartDrv::ReadRecordAt(ChartGraph& g, int64_t offset)
{
    int32_t rec[2];
    if (g.dataFd < 0 || offset < 0 || ::pread(g.dataFd, rec, 8, offset) != 8)
        return 0;
    // An empty slot lies past the end of the data.
    return rec[0] < 0 ? 0 : rec[0];
}

int64_t CViewChartDrv::FindLastRecord(ChartGraph& g)
{
    g.pending = false;
    int64_t lo = 0;
    int64_t hi = FileSizeOf(g.dataFd) & ~int64_t(3);
    int64_t last = 1;
    // As in LowerBoundRecord, the last offsets looked at are read at once.
    constexpr int64_t kAtOnce = 32768;
    while (hi - lo >= 256) {
        if (hi - lo <= kAtOnce && g.dataFd >= 0) {
            int32_t records[kAtOnce / 4];
            const ssize_t n = ::pread(g.dataFd, records, size_t(hi - lo), lo);
            const int64_t first = lo, got = n > 0 ? n : 0;
            while (hi - lo >= 256) {
                const int64_t mid = ((lo + hi) / 2) & ~int64_t(7);
                if (mid + 8 <= first + got && records[(mid - first) / 4] > 0)
                    lo = mid;
                else
                    hi = mid;
            }
            break;
        }
        int64_t mid = ((lo + hi) / 2) & ~int64_t(7);
        last = ReadRecordAt(g, mid);
        if (last != 0)
            lo = mid;
        else
            hi = mid;
    }
    g.position = lo;
    g.bufferLength = 0;
    int64_t result = 0;
    while (ReadRecord(g))
        result = g.recordTime;
    if (result != 0 || g.lastTime == 0)
        g.lastTime = std::max(g.lastTime, result);
    g.pending = false;
    g.endOfData = false;
    return result;
}

int64_t CViewChartDrv::LowerBoundRecord(const ChartGraph& g, int64_t target, int64_t& before) const
{
    // Binary search on the ascending times (an empty slot counts as past every
    // time): the first record at or after the target whose predecessor lies
    // before it. Its index; the file's record count when there is none.
    int64_t lo = -1;
    int64_t hi = FileSizeOf(g.dataFd) / 8;
    auto atOrAfter = [&](int64_t index) {
        int32_t rec[2];
        if (::pread(g.dataFd, rec, 8, index * 8) != 8 || rec[0] <= 0)
            return true;
        return rec[0] >= target;
    };
    // Once the records left to look at fit in one read, they are read at
    // once and the search goes on among them, looking at the same records (a
    // record the read did not reach counts as one that cannot be read).
    constexpr int64_t kAtOnce = 4096;
    while (hi - lo > 1) {
        if (hi - lo - 1 <= kAtOnce) {
            int32_t records[2 * kAtOnce];
            const int64_t first = lo + 1;
            const ssize_t n = ::pread(g.dataFd, records, size_t(hi - first) * 8, first * 8);
            const int64_t got = n > 0 ? n / 8 : 0;
            while (hi - lo > 1) {
                const int64_t mid = lo + (hi - lo) / 2;
                const int32_t time = mid - first < got ? records[2 * (mid - first)] : 0;
                if (time <= 0 || time >= target)
                    hi = mid;
                else
                    lo = mid;
            }
            break;
        }
        int64_t mid = lo + (hi - lo) / 2;
        if (atOrAfter(mid))
            hi = mid;
        else
            lo = mid;
    }
    before = lo;
    return hi;
}

int64_t CViewChartDrv::SeekGraph(ChartGraph& g, int64_t t)
{
    ClearColumns(g);
    g.pending = false;
    const ChartSplit* s = Split(g.split);
    // From the step boundary at or before the left edge: the first column is whole.
    int64_t target = FloorTo(t - Span() + (s ? s->timeShift : 0), step);
    if (target < g.firstTime) {
        g.position = 0;
        g.bufferLength = 0;
        g.columnResult = kNoValue;
        return target;
    }
    int64_t lo = -1;
    int64_t hi = LowerBoundRecord(g, target, lo);
    if (lo >= 0) {
        int32_t rec[2];
        if (::pread(g.dataFd, rec, 8, lo * 8) == 8 && rec[0] > 0)
            g.lastTime = std::max<int64_t>(g.lastTime, rec[0]);
    }
    g.position = hi * 8;
    g.bufferLength = 0;
    if (ReadRecord(g)) {
        g.lastTime = std::max(g.lastTime, g.recordTime);
        return g.recordTime;
    }
    g.pending = false;
    return target;
}

bool CViewChartDrv::AggregateColumn(ChartGraph& g)
{
    if (m_seen.empty())
        m_seen.resize(1);
    FillState f{T, latestTime, &m_seen[0]};
    const bool more = AggregateColumn(g, f);
    latestTime = f.latest;
    return more;
}

bool CViewChartDrv::AggregateColumn(ChartGraph& g, FillState& f)
{
    if (!g.pending && !ReadRecord(g)) {
        g.endOfData = true;
        return false;
    }
    const ChartSplit* s = Split(g.split);
    int64_t start = f.T + (s ? s->timeShift : 0);
    int64_t end = start + step;
    g.lastTime = std::max(g.lastTime, g.recordTime);
    f.latest = std::max(f.latest, g.lastTime);
    if (g.recordTime >= end) {
        g.columnResult = kNoValue;
        return true;
    }
    uint64_t acc = 0;
    bool have = false;
    uint64_t count = 0;
    for (;;) {
        if (!g.pending && !ReadRecord(g)) {
            g.endOfData = true;
            break;
        }
        int64_t time = g.recordTime;
        if (time < start) {
            g.pending = false;
            f.early = true;
            continue;
        }
        if (time >= end)
            break;
        uint32_t v = g.recordValue;
        g.pending = false;
        ++count;
        bool stop = false;
        switch (graphMode) {
        case GRAPH_MODE_AVERAGE:
            if (g.type == GRAPH_EVENT || g.type == GRAPH_DECIMAL)
                acc += v;
            else if (!have)
                acc = v;
            break;
        case GRAPH_MODE_MAX:
            if (!have || v > acc)
                acc = v;
            break;
        case GRAPH_MODE_MIN:
            if (!have || v < acc)
                acc = v;
            break;
        default:
            if (g.type == GRAPH_EVENT) {
                acc += v;
            } else {
                acc = v;
                stop = true;
            }
            break;
        }
        have = true;
        g.lastTime = std::max(g.lastTime, time);
        if (stop)
            break;
    }
    if (count == 0) {
        g.columnResult = kNoValue;
    } else {
        if (graphMode == GRAPH_MODE_AVERAGE && g.type == GRAPH_DECIMAL)
            acc /= count;
        g.columnResult = Saturate(acc);
        NoteExtremes(g, g.columnResult, g.columnResult, f.T);
    }
    f.latest = std::max(f.latest, g.lastTime);
    return true;
}

namespace {

// The flags (cleared) and lists of sets that went, for the next sets: a
// chart's sets go with it, the workers' stay.
struct SpareSet {
    unsigned char* flags;
    std::vector<uint32_t> list;
};
constexpr size_t kSpareSets = 4;

using SpareSets = kept_blocks::Shelf<SpareSet>;

} // namespace

void ColumnValueSet::FreeFlags::operator()(unsigned char* p) const
{
    std::free(p);
}

ColumnValueSet::~ColumnValueSet()
{
    if (!m_flags)
        return;
    NewColumn();
    SpareSets& spare = SpareSets::Of();
    std::lock_guard lock(spare.mutex);
    if (spare.items.size() < kSpareSets)
        spare.items.push_back({m_flags.release(), std::move(m_list)});
}

void ColumnValueSet::Allocate()
{
    m_listed = 0;
    {
        SpareSets& spare = SpareSets::Of();
        std::lock_guard lock(spare.mutex);
        if (!spare.items.empty()) {
            m_flags.reset(spare.items.back().flags);
            if (spare.items.back().list.size() > m_list.size())
                m_list = std::move(spare.items.back().list);
            spare.items.pop_back();
            return;
        }
    }
    m_flags.reset(static_cast<unsigned char*>(std::calloc(kDirect, 1)));
    if (!m_flags)
        throw std::bad_alloc();
}

size_t ColumnValueSet::AddRecords(const int32_t* records, size_t n, uint32_t* out, uint32_t& high, uint32_t& low)
{
    if (!m_flags)
        Allocate();
    if (m_list.size() < m_listed + n)
        m_list.resize(std::max(m_listed + n, 2 * m_list.size()));
    unsigned char* const flags = m_flags.get();
    size_t added = 0;
    uint32_t hi = high, lo = low;
    record_scan::ValueRange(records, n, hi, lo);
    // Saturating keeps the order: the extremes of the values taken are
    // those of the values read, saturated.
    high = Saturate(hi);
    low = Saturate(lo);
    if (hi < kDirect) {
        // Every value flagged, without branches on the value: written always,
        // counted when new; the new ones listed once all are taken.
        for (size_t i = 0; i < n; ++i) {
            const uint32_t v = static_cast<uint32_t>(records[2 * i + 1]);
            const unsigned char was = flags[v];
            flags[v] = 1;
            out[added] = v;
            added += was == 0;
        }
        std::memcpy(m_list.data() + m_listed, out, added * sizeof(uint32_t));
        m_listed += added;
        return added;
    }
    uint32_t* const list = m_list.data();
    size_t listed = m_listed;
    for (size_t i = 0; i < n; ++i) {
        uint32_t v = static_cast<uint32_t>(records[2 * i + 1]);
        if (v >= kDirect) {
            v = Saturate(v);
            if (!SeenLarge(v))
                out[added++] = v;
        } else {
            const unsigned char was = flags[v];
            flags[v] = 1;
            list[listed] = v;
            listed += was == 0;
            out[added] = v;
            added += was == 0;
        }
    }
    m_listed = listed;
    return added;
}

bool ColumnValueSet::SeenLarge(uint32_t value)
{
    // The values of a short column are compared directly.
    if (m_count < 8) {
        for (int32_t i = 0; i < m_count; ++i)
            if (m_small[size_t(i)] == value)
                return true;
        m_small[size_t(m_count++)] = value;
        if (m_count < 8)
            return false;
        // The eighth value moves the column into the table.
        NewTableColumn();
        for (uint32_t v : m_small)
            Insert(v);
        return false;
    }
    if (size_t(m_count) * 2 >= m_keys.size())
        Grow();
    const uint32_t shift = m_shift;
    size_t mask = m_keys.size() - 1;
    size_t j = (value * 2654435761u) >> shift;
    while (m_stamps[j] == m_stamp) {
        if (m_keys[j] == value)
            return true;
        j = (j + 1) & mask;
    }
    m_keys[j] = value;
    m_stamps[j] = m_stamp;
    ++m_count;
    return false;
}

void ColumnValueSet::NewTableColumn()
{
    if (m_keys.empty()) {
        m_keys.assign(64, 0);
        m_stamps.assign(64, 0);
        m_shift = 32 - 6;
    }
    if (++m_stamp == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_stamp = 1;
    }
}

void ColumnValueSet::Insert(uint32_t value)
{
    size_t mask = m_keys.size() - 1;
    size_t j = (value * 2654435761u) >> m_shift;
    while (m_stamps[j] == m_stamp)
        j = (j + 1) & mask;
    m_keys[j] = value;
    m_stamps[j] = m_stamp;
}

void ColumnValueSet::Grow()
{
    // Indexed by the high bits of a multiplicative hash.
    std::vector<uint32_t> keys;
    keys.reserve(size_t(m_count));
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_stamps[i] == m_stamp)
            keys.push_back(m_keys[i]);
    size_t size = m_keys.size() * 2;
    m_keys.assign(size, 0);
    m_stamps.assign(size, 0);
    m_stamp = 1;
    --m_shift;
    for (uint32_t v : keys)
        Insert(v);
}

void CViewChartDrv::ShiftColumns(ChartGraph& g, int n)
{
    int cols = g_chartColumns;
    int32_t base = g.columns[n].first;
    if (base < 0 || base > g.valueCount)
        base = g.valueCount;
    for (int k = 0; k + n < cols; ++k) {
        g.columns[k] = g.columns[k + n];
        g.columns[k].first -= base;
    }
    std::memmove(g.values.data(), g.values.data() + base, size_t(g.valueCount - base) * sizeof(uint32_t));
    g.valueCount -= base;
}

bool CViewChartDrv::FillGraph(ChartGraph& g, int firstRefill, int64_t T0, FillState& f)
{
    const int cols = g_chartColumns;
    bool any = false;
    f.T = T0;
    ChartSplit* s = Split(g.split);
    const int64_t fileSize = keepPeriods ? FileSizeOf(g.dataFd) : 0;
    if (f.records)
        f.records->Reset(g.dataFd, keepPeriods ? fileSize - kWriterView : 0);
    for (int j = firstRefill; j < cols; ++j) {
        GraphColumn& c = g.columns[j];
        c = GraphColumn{};
        c.first = g.valueCount;
        c.serial = ++g.fillSerial;
        if (f.T < 0) {
            f.T += step;
            continue;
        }
        SetReadingRoom(g, valueBufferLimit);
        if (TakeColumn(g, s, c, fileSize, f))
            any = true;
        f.T += step;
    }
    return any;
}

void CViewChartDrv::EachGraph(const std::function<void(int)>& each)
{
    if (keepPeriods && parallelFill && graphCount > 1 && ChartWorkers::Shared().Threads() > 0) {
        ChartWorkers::Shared().Start(graphCount, each, true).Finish();
        return;
    }
    for (int i = 0; i < graphCount; ++i)
        each(i);
}

void CViewChartDrv::ExpectWideFill() const
{
    if (keepPeriods && parallelFill && graphCount > 0)
        ChartWorkers::Shared().Expect();
}

bool CViewChartDrv::FillGraphs(int firstRefill, int64_t T0)
{
    const int cols = g_chartColumns;
    // A graph changes only itself and its split (autofit), so the graphs of
    // different splits are filled side by side, each split's in their order.
    // The selected split's group stays on this thread: autofit tells the
    // window about it.
    std::vector<std::vector<int>> groups;
    {
        std::vector<int> splitOf;
        for (int gi = 0; gi < graphCount; ++gi) {
            const int key = Split(graphs[gi]->split) ? graphs[gi]->split : -1 - gi;
            const auto at = std::find(splitOf.begin(), splitOf.end(), key);
            if (at == splitOf.end()) {
                splitOf.push_back(key);
                groups.push_back({gi});
            } else {
                groups[size_t(at - splitOf.begin())].push_back(gi);
            }
        }
        const auto selected = std::find(splitOf.begin(), splitOf.end(), selectedSplit);
        if (selected != splitOf.end())
            std::swap(groups[0], groups[size_t(selected - splitOf.begin())]);
    }
    // Worth it when many columns are read: a step of a column or two is not.
    constexpr int kParallelColumns = 8;
    const bool parallel = parallelFill && groups.size() > 1 && cols - firstRefill >= kParallelColumns;
    const size_t sets = parallel ? groups.size() : 1;
    if (m_seen.size() < sets)
        m_seen.resize(sets);
    std::vector<FillState> states(groups.size());
    std::vector<char> anyOf(groups.size(), 0);
    const std::function<void(int)> fillGroup = [&](int i) {
        FillState& f = states[size_t(i)];
        f.latest = latestTime;
        f.seen = &m_seen[parallel ? size_t(i) : 0];
        f.records = &FillReader();
        for (int gi : groups[size_t(i)]) {
            f.ahead = m_aheadOn ? &m_ahead[size_t(gi)] : nullptr;
            if (FillGraph(*graphs[gi], firstRefill, T0, f))
                anyOf[size_t(i)] = 1;
        }
    };
    // Many columns: their records are read ahead on every worker, the groups
    // filled side by side meanwhile, each column once its records are read
    // (filled one after the other, once all are read).
    const bool ahead = ReadAhead(firstRefill, T0, parallel ? int(groups.size()) : 0, &fillGroup);
    if (parallel) {
        if (!ahead)
            ChartWorkers::Shared().Run(int(groups.size()), fillGroup);
        if (ahead)
            DropAhead();
        for (size_t i = 0; i < groups.size(); ++i)
            latestTime = std::max(latestTime, states[i].latest);
        return std::find(anyOf.begin(), anyOf.end(), 1) != anyOf.end();
    }
    FillState f{T0, latestTime, &m_seen[0], &FillReader()};
    bool any = false;
    for (int gi = 0; gi < graphCount; ++gi) {
        f.ahead = ahead ? &m_ahead[size_t(gi)] : nullptr;
        if (FillGraph(*graphs[gi], firstRefill, T0, f))
            any = true;
    }
    if (ahead)
        DropAhead();
    latestTime = f.latest;
    return any;
}

bool CViewChartDrv::Advance(int n)
{
    if (n < 1)
        return false;
    const int cols = g_chartColumns;
    const int64_t T0 = T;
    const int firstRefill = n < cols ? cols - n : 0;
    if (cols - firstRefill >= 16)
        ExpectWideFill();
    for (int gi = 0; gi < graphCount; ++gi) {
        ChartGraph& g = *graphs[gi];
        if (n < cols)
            ShiftColumns(g, n);
        else
            g.valueCount = 0;
    }
    const bool any = FillGraphs(firstRefill, T0);
    T = T0 + int64_t(n) * step;
    SetCursorTime();
    leftTime = T - Span();
    if (leftTime < 10000 && latestTime > 10000 && !m_inAdvance) {
        m_inAdvance = true;
        T = latestTime;
        Rewind();
        GotoLast(-1);
        m_inAdvance = false;
    }
    RefreshSliderValues();
    return any;
}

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
    if (::pread(g.dataFd, rec, 8, before->endPos) != 8 || rec[0] < start || rec[0] >= start + step)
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

void CViewChartDrv::AutofitSplit(ChartGraph& g, ChartSplit* s)
{
    if (!s || !(s->flags & SPLIT_AUTOFIT))
        return;
    if (!(s->flags & SPLIT_KEEP_MIN) && g.smallest < s->minimum)
        s->minimum = g.smallest;
    if (!(s->flags & SPLIT_KEEP_MAX) && g.largest > s->maximum) {
        s->maximum = g.largest;
        if (g.split == selectedSplit)
            SelectSplit(g.split);
    }
}

bool CViewChartDrv::NextValue(ChartGraph& g, FillState& f, int64_t start, int64_t end)
{
    // AggregateColumn of a column of several values, shorter for the usual
    // case: the next record lies in the column and is its next value.
    if (!g.pending && !ReadRecord(g)) {
        g.endOfData = true;
        return false;
    }
    const int64_t time = g.recordTime;
    if (time < start || time >= end)
        return AggregateColumn(g, f);
    g.pending = false;
    g.lastTime = std::max(g.lastTime, time);
    f.latest = std::max(f.latest, g.lastTime);
    const uint32_t v = Saturate(g.recordValue);
    g.columnResult = v;
    NoteExtremes(g, v, v, f.T);
    return true;
}

bool CViewChartDrv::FillColumn(ChartGraph& g, ChartSplit* s, GraphColumn& c, int64_t fileSize, FillState& f)
{
    f.seen->NewColumn();
    const bool multi = graphMode == GRAPH_MODE_DEFAULT && g.type != GRAPH_EVENT;
    // Kept: where the reader stood, the latest time this column reads, its results.
    const bool keep = keepPeriods;
    const int64_t startPos = NextRecordOffset(g);
    const int64_t lastBefore = g.lastTime;
    // Records taken from a buffer read while the writer could still change
    // them are not kept: the buffer read first bounds what may be.
    int64_t finalLimit = g.bufferLength > 0 || g.pending ? g.bufferFinal : std::numeric_limits<int64_t>::max();
    if (keep)
        g.lastTime = std::numeric_limits<int64_t>::min();
    bool any = false;
    bool whole = true;
    bool anyResult = false;
    uint32_t high = 0, low = 0;
    int64_t firstEndPos = -1, firstLast = 0;
    uint32_t firstResult = 0;
    // The chart reading everything (the reference) takes every value through AggregateColumn.
    const bool shortcut = multi && keep;
    const int64_t columnStart = f.T + (s ? s->timeShift : 0), columnEnd = columnStart + step;
    FastOutcome fast;
    f.early = false;
    const bool fastDone = keep && f.records && FastColumn(g, s, c, f, columnStart, columnEnd, fast);
    if (fastDone || fast.stopped) {
        // Stopped: taken up to the end of the final records, the rest read below.
        any = true;
        whole = fast.whole;
        anyResult = fast.anyResult;
        high = fast.high;
        low = fast.low;
        firstEndPos = fast.firstEndPos;
        firstLast = fast.firstLast;
        firstResult = fast.firstResult;
        f.early = fast.early;
        // Every byte it used was read from the final part of the file.
        if (fastDone)
            finalLimit = f.records->Limit();
    } else {
        f.seen->NewColumn();
    }
    while (!fastDone && (shortcut ? NextValue(g, f, columnStart, columnEnd) : AggregateColumn(g, f))) {
        if (!any && multi) {
            firstEndPos = NextRecordOffset(g);
            firstLast = g.lastTime;
            firstResult = g.columnResult;
        }
        any = true;
        if (g.columnResult == kNoValue)
            break;
        const uint32_t v = g.columnResult;
        if (!anyResult) {
            high = low = v;
            anyResult = true;
        } else {
            high = std::max(high, v);
            low = std::min(low, v);
        }
        AutofitSplit(g, s);
        bool seen = multi ? f.seen->Seen(v) : c.count > 0;
        if (!seen) {
            if (g.valueCount >= static_cast<int32_t>(g.values.size())) {
                if (g.values.size() > size_t(valueBufferLimit)) {
                    // A full buffer keeps a column's first value in a place
                    // kept for it and cuts the column there; a column of one
                    // result is then whole.
                    if (c.count == 0 && TakeFirstValuePlace(g, size_t(g.valueCount))) {
                        g.values[size_t(g.valueCount++)] = v;
                        ++c.count;
                        if (!multi)
                            break;
                    }
                    whole = false;
                    break;
                }
                GrowValues(g, g.values.size() * 2, valueBufferLimit);
            }
            g.values[size_t(g.valueCount++)] = v;
            ++c.count;
        }
        if (!multi)
            break;
    }
    if (!keep)
        return any;
    const int64_t read = g.lastTime;
    g.lastTime = std::max(lastBefore, read);
    // Reading folds the graph's latest time into the chart's once it has read a record.
    if (any)
        f.latest = std::max(f.latest, g.lastTime);
    // Only a period whose records, and the record after it, lie before the
    // part of the file the writer may still rewrite is kept.
    const int64_t endPos = NextRecordOffset(g);
    finalLimit = std::min({finalLimit, g.bufferFinal, fileSize - kWriterView});
    if (any && whole && g.pending && read != std::numeric_limits<int64_t>::min() && endPos - startPos >= kKeptBytes &&
        endPos + 8 <= finalLimit) {
        PeriodSummary p;
        p.startPos = startPos;
        p.endPos = endPos;
        p.lastTime = read;
        p.high = high;
        p.low = low;
        p.anyResult = anyResult;
        p.inOrder = !f.early;
        p.values.assign(g.values.begin() + c.first, g.values.begin() + c.first + c.count);
        if (multi && anyResult && firstEndPos >= startPos && firstEndPos <= endPos) {
            int32_t rec[2] = {0, 0};
            if (firstEndPos == endPos || (::pread(g.dataFd, rec, 8, firstEndPos) == 8 && rec[0] > 0)) {
                p.firstEndPos = firstEndPos;
                p.firstLast = firstLast;
                p.secondTime = rec[0];
            }
        }
        c.periodStart = f.T + (s ? s->timeShift : 0);
        c.periodStep = step;
        c.periodMode = graphMode;
        c.periodId = g.periods.Store(c.periodStart, step, graphMode, std::move(p));
    } else if (any && !whole && multi && anyResult && firstEndPos >= startPos && firstEndPos <= finalLimit) {
        // Cut by a full value buffer: kept with its first value only, for the
        // next time the buffer is full here, and its end, where reading the
        // next column skips to.
        const int64_t end = f.T + (s ? s->timeShift : 0) + step;
        const int64_t endAt = FirstRecordFrom(g, firstEndPos, end, fileSize - kWriterView);
        int32_t rec[2] = {0, 0};
        if (endAt - startPos >= kKeptBytes &&
            (endAt == firstEndPos || (::pread(g.dataFd, rec, 8, firstEndPos) == 8 && rec[0] > 0))) {
            PeriodSummary p;
            p.startPos = startPos;
            p.endPos = endAt;
            p.anyResult = true;
            p.truncated = true;
            p.firstEndPos = firstEndPos;
            p.firstLast = firstLast;
            p.secondTime = rec[0];
            p.values.push_back(firstResult);
            g.periods.Store(end - step, step, graphMode, std::move(p));
        }
    }
    return any;
}

int64_t CViewChartDrv::FirstRecordFrom(const ChartGraph& g, int64_t from, int64_t time, int64_t limit) const
{
    // The offset of the first record at or after `from` whose time is at or
    // after `time`; -1 when an empty slot or the end of the file comes first,
    // or when it lies at or past `limit`.
    // Kept from one call to the next: memory written already.
    thread_local std::vector<int32_t> chunk(16384);
    for (int64_t at = from; at + 8 <= limit;) {
        const int64_t want = std::min<int64_t>(int64_t(chunk.size()) * 4, (limit - at) & ~int64_t(7));
        const ssize_t n = ::pread(g.dataFd, chunk.data(), size_t(want), at);
        if (n < 8)
            return -1;
        const int64_t records = n / 8;
        for (int64_t i = 0; i < records; ++i) {
            const int32_t t = chunk[size_t(2 * i)];
            if (t <= 0)
                return -1;
            if (t >= time)
                return at + i * 8 + 8 <= limit ? at + i * 8 : -1;
        }
        at += records * 8;
    }
    return -1;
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

void CViewChartDrv::SetCursorTime()
{
    cursorTime = T - int64_t(g_chartColumns - cursorColumn) * step;
}

void CViewChartDrv::GotoTime(int64_t t)
{
    t = std::clamp<int64_t>(t, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    ExpectWideFill();
    int64_t d = t - Span();
    std::array<int64_t, kMaxGraphs> found{};
    EachGraph([&](int i) { found[size_t(i)] = SeekGraph(*graphs[i], t); });
    for (int i = 0; i < graphCount; ++i) {
        const int64_t r = found[size_t(i)];
        if (r != 0 && r < d)
            d = r;
    }
    T = FloorTo(d, step);
    int64_t n = (t - T) / step;
    Advance(static_cast<int>(std::min<int64_t>(n, kMaxChartColumns + 1)));
    T = t;
    leftTime = T - Span();
    SetCursorTime();
    Paint();
}

int64_t CViewChartDrv::GotoLast(int index)
{
    int64_t time = 0;
    if (index < 0 || index >= kMaxGraphs) {
        if (graphCount == 0)
            return 0;
        ExpectWideFill();
        std::array<int64_t, kMaxGraphs> last{};
        EachGraph([&](int i) { last[size_t(i)] = FindLastRecord(*graphs[i]); });
        for (int i = 0; i < graphCount; ++i)
            time = std::max(time, last[size_t(i)]);
    } else {
        if (index >= graphCount)
            return 0;
        time = graphs[index]->lastTime;
    }
    if (time == 0)
        return 0;
    GotoTime(time + step);
    return time;
}

void CViewChartDrv::Rewind()
{
    ExpectWideFill();
    int64_t first = T;
    for (int i = 0; i < graphCount; ++i) {
        ChartGraph& g = *graphs[i];
        ReadFirstRecord(g);
        ClearColumns(g);
        first = g.firstTime;
    }
    T = FloorTo(first, step);
    leftTime = T - Span();
    int width = m_host.ClientWidth();
    if (width > 300) {
        Advance((width - 150) / 3);
        Paint();
    }
}

void CViewChartDrv::ClearColumns(ChartGraph& g)
{
    g.columns.fill(GraphColumn{});
    g.valueCount = 0;
    g.endOfData = false;
}

void CViewChartDrv::ComputeSplitRange(int split)
{
    uint32_t minimum = 0, maximum = 0;
    if (!SplitRangeOf(split, minimum, maximum))
        return;
    ChartSplit* s = Split(split);
    s->minimum = minimum;
    s->maximum = maximum;
}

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
    if (s->flags & SPLIT_EVENT) {
        minimum = 0;
        maximum = std::max<uint32_t>(high, 1);
        return true;
    }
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
    s->minimum = 0xFFFFFFFFu;
    s->maximum = 0;
    for (int i = 0; i < graphCount; ++i) {
        ChartGraph& g = *graphs[i];
        if (g.split != split)
            continue;
        ApplyGraphBounds(g);
        s->minimum = std::min(s->minimum, g.smallest);
        s->maximum = std::max(s->maximum, g.largest);
    }
}

int CViewChartDrv::ReadStringAt(const ChartGraph& g, int64_t position, unsigned char* slot) const
{
    slot[0] = 0;
    int64_t p = position + 1;
    if (!g.indexMap || g.stringFd < 0 || p <= 0 || p >= g.IndexEntries())
        return 0;
    int32_t offset = g.EntryB(p);
    if (offset < 0)
        return 0;
    ssize_t n = ::pread(g.stringFd, slot, 256, offset);
    if (n < 1)
        return 0;
    // Never take more text than was read.
    if (slot[0] > n - 1)
        slot[0] = static_cast<unsigned char>(n - 1);
    return slot[0];
}

int CViewChartDrv::StringAtPosition(const ChartGraph& g, int64_t position, std::string& out) const
{
    out.clear();
    if (!g.indexMap || g.stringFd < 0 || position <= 0 || position >= g.IndexEntries())
        return 0;
    unsigned char slot[256];
    if (ReadStringAt(g, position - 1, slot) == 0)
        return 0;
    out.assign(reinterpret_cast<const char*>(slot + 1), slot[0]);
    return static_cast<int>(out.size());
}

int CViewChartDrv::StringOfValue(const ChartGraph& g, uint32_t id, std::string& out) const
{
    out.clear();
    if (!g.indexMap || id == 0 || int64_t(id) >= g.IndexEntries())
        return 0;
    int32_t p = g.EntryA(id);
    if (p == 0)
        return 0;
    return StringAtPosition(g, p, out);
}

uint32_t CViewChartDrv::IPAtPosition(const ChartGraph& g, int64_t position) const
{
    if (!g.indexMap || position <= 0 || position >= g.IndexEntries())
        return 0;
    return static_cast<uint32_t>(g.EntryB(position));
}

uint32_t CViewChartDrv::IPOfValue(const ChartGraph& g, uint32_t id) const
{
    if (!g.indexMap || id == 0 || int64_t(id) >= g.IndexEntries())
        return 0;
    int32_t p = g.EntryA(id);
    if (p == 0)
        return 0;
    return IPAtPosition(g, p);
}

void CViewChartDrv::FillStringCache(ChartGraph& g)
{
    if (g.stringCache.size() < 16384)
        return;
    const ChartSplit* s = Split(g.split);
    int32_t p = s ? s->firstVisible : 0;
    int32_t f = g.firstCached;
    unsigned char* cache = g.stringCache.data();
    if (g.largest != g.cacheLargest) {
        g.cachedCount = 0;
        g.cacheLargest = g.largest;
    } else if (p > f) {
        int32_t d = p - f;
        if (d >= g.cachedCount) {
            g.cachedCount = 0;
        } else {
            std::memmove(cache, cache + d * 256, size_t(g.cachedCount - d) * 256);
            g.cachedCount -= d;
        }
    } else if (p < f) {
        int32_t d = f - p;
        if (d >= g.cachedCount) {
            g.cachedCount = 0;
        } else {
            int32_t keep = std::min(g.cachedCount, 64 - d);
            std::memmove(cache + d * 256, cache, size_t(keep) * 256);
            g.cachedCount = keep + d;
            for (int32_t k = 0; k < d; ++k)
                ReadStringAt(g, int64_t(p) + k, cache + k * 256);
        }
    }
    g.firstCached = p;
    // Positions beyond the largest id read hold no text yet (their words are 0).
    while (g.cachedCount < 64 && int64_t(p) + g.cachedCount < int64_t(g.largest)) {
        if (ReadStringAt(g, int64_t(p) + g.cachedCount, cache + g.cachedCount * 256) == 0)
            break;
        ++g.cachedCount;
    }
}
