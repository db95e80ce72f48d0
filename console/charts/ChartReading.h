#pragma once
// What the parts of the chart that read graph files share.

#include "console/charts/ChartModel.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace chart_reading {

// The writer may still rewrite the last 131,072 bytes of a graph file (its view).
inline constexpr int64_t kWriterView = 131072;
// A period of fewer records is read again rather than kept: reading it costs
// less than keeping it.
inline constexpr int64_t kKeptBytes = 64 * 8;

// Offset of the reader's next record (the pending one when there is one).
inline int64_t NextRecordOffset(const ChartGraph& g)
{
    return g.position - (g.pending ? 8 : 0);
}

// Takes a column's largest and smallest results, at column time `t`, into the
// graph's extremes.
inline void NoteExtremes(ChartGraph& g, uint32_t high, uint32_t low, int64_t t)
{
    if (high > g.largest) {
        g.largest = high;
        g.timeOfLargest = t;
    }
    if (g.smallest == kNoValue || low < g.smallest) {
        g.smallest = low;
        g.timeOfSmallest = t;
    }
}

inline int64_t FileSizeOf(int fd)
{
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Why the graph data file open at `fd` is no graph's data (empty when it may be one). The
// writers leave 8-byte records of a time and a value (any word); the readers take a record whose
// time is 0 or below for an empty slot. The points of a graph follow the times of its log: in
// order, or back a little (a late point), or in runs of their own (two logs joined, a clock set
// back, a log written newest first), so that a point lies more than a year from the one before
// it only where a run starts. In random bytes nearly every point does: a file in whose first or
// last kDamageScanRecords records more than kDamageJumpsAllowed points, and more than one in
// eight, do is refused.
inline constexpr int64_t kDamageScanRecords = 8192;
inline constexpr int64_t kDamageJump = 366 * 86400;
inline constexpr int64_t kDamageJumpsAllowed = 16;
std::string GraphDataDamage(int fd);

// A value buffer that would be set aside at kLargeBuffer bytes or more, and
// finds no buffer a closed graph left, is first set aside at this many
// values (fewer than a spare buffer holds): a graph that shows fewer values
// never takes the huge pages of the larger one.
inline constexpr size_t kFirstValues = spare_values::kSmallestSpare / 2;

// The places of a value buffer that stopped doubling at `size` (over
// `limit`) that are kept for the first values of the columns shown: as many
// as a chart has columns, while the buffer stays over the limit without them.
inline size_t PlacesForFirstValues(size_t size, int32_t limit)
{
    return size > size_t(limit) ? std::min(size_t(kMaxChartColumns), size - size_t(limit) - 1) : 0;
}

// How many values reading may put into a buffer grown to `size`: all of them,
// but for the places kept for first values once it stopped doubling.
inline size_t ReadingCapacity(size_t size, int32_t limit)
{
    return size - PlacesForFirstValues(size, limit);
}

// Grows the graph's value buffer to `size` values (its capacity as reading
// sees it, less the places kept for first values once over `limit`; the
// values it gains are not set); the memory for the largest it
// can grow to (doubling while not over `limit`) is set aside at once, so
// growing does not move it, but for a buffer of kLargeBuffer bytes or more
// that moves once, past kFirstValues. That memory is a buffer a closed graph
// left (spare_values) when one fits.
inline void GrowValues(ChartGraph& g, size_t size, int32_t limit)
{
    if (g.values.capacity() < size) {
        size_t largest = std::max<size_t>(g.values.size(), 1);
        while (largest <= size_t(limit))
            largest *= 2;
        const size_t want = std::max(largest, size);
        spare_values::Buffer spare = spare_values::Take(want);
        if (spare.capacity() >= want) {
            spare.resize(g.values.size());
            std::copy(g.values.begin(), g.values.end(), spare.begin());
            g.values.swap(spare);
        } else if (want >= kLargeBuffer / sizeof(uint32_t) && size <= kFirstValues) {
            g.values.reserve(kFirstValues);
        } else {
            g.values.reserve(want);
        }
    }
    g.values.resize(ReadingCapacity(size, limit));
    if (size > size_t(limit))
        g.valueCap = size;
}

// Before a column is read, once the value buffer has stopped doubling:
// reading has room up to the places kept for first values, and none once the
// columns before took that room; a column that then finds no room for its
// first value takes one of those places (TakeFirstValuePlace). The buffer
// never moves for them.
inline void SetReadingRoom(ChartGraph& g, int32_t limit)
{
    const size_t cap = g.valueCap;
    if (cap == 0 || g.values.capacity() < cap)
        return;
    g.values.resize(std::max(ReadingCapacity(cap, limit), size_t(g.valueCount)));
}

// A column's first value found the value buffer full with `count` values:
// true when a place kept for first values is left, the buffer then holding
// one place more, for it, at `count`.
inline bool TakeFirstValuePlace(ChartGraph& g, size_t count)
{
    if (g.valueCap == 0 || count != g.values.size() || count >= g.valueCap || count >= g.values.capacity())
        return false;
    g.values.resize(count + 1);
    return true;
}

// A sum held in a key: every 32-bit key is a value (hexadecimal ffffffff, Decimal 2147483647),
// a larger sum stops at the largest.
inline uint32_t Saturate(uint64_t v)
{
    return v >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// How a graph mode makes one result of the values of a column (or of the results of its finer
// periods): counts of an Event graph and, for Average, decimals are added (the decimals' sum then
// divided by their number), Max and Min keep the largest and the smallest, every other mode and
// type the first value. The one place that says so for every reader of the charts.
class ModeFold {
public:
    ModeFold(int32_t mode, int32_t type) : m_mode(mode), m_type(type) {}

    // Whether the mode adds the values.
    static bool Sums(int32_t mode, int32_t type)
    {
        return (type == GRAPH_EVENT && (mode == GRAPH_MODE_DEFAULT || mode == GRAPH_MODE_AVERAGE)) ||
               (mode == GRAPH_MODE_AVERAGE && type == GRAPH_DECIMAL);
    }
    bool Sums() const { return Sums(m_mode, m_type); }

    // One value; `records` values when it stands for several (their sum, largest or smallest).
    void Add(uint64_t value, uint64_t records = 1)
    {
        if (Sums())
            m_acc += value;
        else if (m_mode == GRAPH_MODE_MAX)
            m_acc = m_count == 0 ? value : std::max(m_acc, value);
        else if (m_mode == GRAPH_MODE_MIN)
            m_acc = m_count == 0 ? value : std::min(m_acc, value);
        else if (m_count == 0)
            m_acc = value;
        m_count += records;
    }
    bool Any() const { return m_count > 0; }
    uint32_t Result() const
    {
        const uint64_t v = m_mode == GRAPH_MODE_AVERAGE && m_type == GRAPH_DECIMAL && m_count > 0 ? m_acc / m_count : m_acc;
        return Saturate(v);
    }

private:
    int32_t m_mode, m_type;
    uint64_t m_acc = 0;
    uint64_t m_count = 0;
};

} // namespace chart_reading
