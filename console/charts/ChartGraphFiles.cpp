// A graph's files: the data file, index file and string file opened and
// closed with the graph (the index mapped, and mapped again as it grows),
// and the places in the data file by time: the first record, the last one,
// the first at or after a time, and a graph sought to the left edge of a view.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace chart_reading;

namespace {

constexpr int64_t kIndexFirstMap = 65536;

} // namespace

std::string chart_reading::GraphDataDamage(int fd)
{
    const int64_t records = FileSizeOf(fd) / 8;
    std::vector<int32_t> block(size_t(2 * kDamageScanRecords));
    // The points (GraphWordTime above 0; the readers take the others for empty slots) of the records
    // from `from` on that are more than a year from the point before them.
    auto scan = [&](int64_t from, int64_t count) -> std::string {
        const ssize_t n = count > 0 ? ::pread(fd, block.data(), size_t(count) * 8, from * 8) : 0;
        if (n < 0)
            return "it cannot be read";
        int64_t points = 0, jumps = 0, firstJump = -1, previous = 0;
        for (int64_t i = 0; i < n / 8; ++i) {
            const int64_t time = GraphWordTime(block[size_t(2 * i)]);
            if (time <= 0)
                continue;
            if (points++ > 0 && (time - previous > kDamageJump || previous - time > kDamageJump) && jumps++ == 0)
                firstJump = i;
            previous = time;
        }
        if (jumps <= std::max<int64_t>(kDamageJumpsAllowed, points / 8))
            return std::string();
        return std::to_string(jumps) + " of the " + std::to_string(points) + " points from byte " +
               std::to_string(from * 8) + " lie more than a year from the point before them (the first at byte " +
               std::to_string((from + firstJump) * 8) + "), where a graph's points follow the times of their log";
    };
    const int64_t head = std::min(records, kDamageScanRecords);
    std::string damage = scan(0, head);
    if (damage.empty()) {
        const int64_t tail = std::max(head, records - kDamageScanRecords);
        damage = scan(tail, records - tail);
    }
    return damage;
}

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
    return GraphWordTime(rec[0]);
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
                if (mid + 8 <= first + got && GraphWordTime(records[(mid - first) / 4]) > 0)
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
        if (::pread(g.dataFd, rec, 8, index * 8) != 8 || GraphWordTime(rec[0]) <= 0)
            return true;
        return GraphWordTime(rec[0]) >= target;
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
                const int64_t time = mid - first < got ? GraphWordTime(records[2 * (mid - first)]) : 0;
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
    int64_t target = ColumnStart(t - Span() + (s ? s->timeShift : 0), step);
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
        if (::pread(g.dataFd, rec, 8, lo * 8) == 8 && GraphWordTime(rec[0]) > 0)
            g.lastTime = std::max(g.lastTime, GraphWordTime(rec[0]));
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
