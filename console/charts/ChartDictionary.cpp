// The dictionary of a String or IP graph: its entries read through the
// mapped index (by id and by position) and the string file, and the cache of
// the strings a String split shows as labels.
#include "console/charts/ChartModel.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

// Looks up dictionary entries in two steps: word A of an index entry turns an id into a position,
// and word B at that position gives either a string file offset or the IP value itself. Index
// entry 0 is never used, so 0 can mean "none" throughout. The label cache is a window of 64 slots
// of 256 bytes, each a length byte followed by text, that slides with the split's first visible
// row and rereads only the rows that were not already held.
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
    // ReadStringAt counts from 0 and adds the 1 back, so position 5 here reads index entry 5.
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
    // 64 slots of 256 bytes; a smaller buffer would be overrun below.
    if (g.stringCache.size() < 16384)
        return;
    const ChartSplit* s = Split(g.split);
    int32_t p = s ? s->firstVisible : 0;
    int32_t f = g.firstCached;
    unsigned char* cache = g.stringCache.data();
    // Slots are reused only while largest is unchanged; otherwise the window is reread from slot
    // 0.
    if (g.largest != g.cacheLargest) {
        g.cachedCount = 0;
        g.cacheLargest = g.largest;
    } else if (p > f) {
        int32_t d = p - f;
        if (d >= g.cachedCount) {
            g.cachedCount = 0;
        } else {
            // Scrolling from 100 to 110 with 64 cached moves slots 10-63 down to 0-53; the last
            // loop then reads the other 10.
            std::memmove(cache, cache + d * 256, size_t(g.cachedCount - d) * 256);
            g.cachedCount -= d;
        }
    } else if (p < f) {
        int32_t d = f - p;
        if (d >= g.cachedCount) {
            g.cachedCount = 0;
        } else {
            // Scrolling back by 10 leaves room for 54 old slots, so the bottom 10 drop out. The
            // move must precede the reads, which overwrite slots 0-9.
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
        // An empty or failed read ends the fill uncounted, so the next call tries that slot again.
        if (ReadStringAt(g, int64_t(p) + g.cachedCount, cache + g.cachedCount * 256) == 0)
            break;
        ++g.cachedCount;
    }
}
