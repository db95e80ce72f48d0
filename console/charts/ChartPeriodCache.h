#pragma once
// What a chart keeps of the graph files it has read, so that the view can
// move back over them without reading their records again, and so that a
// paint does not map every value of every column again.
//
// ChartPeriodCache holds, per graph, the filled column of each whole period
// (one column's time range at one scale and graph mode) that the chart has
// read: its values, exactly as the column got them, and what filling it did
// to the graph (largest and smallest result, latest time read, where the
// reader stood before and after). A period is kept only when every record it
// read lay before the part of the file the writer may still rewrite when it
// was read, so a kept period never changes; one is used only when the reader
// stands where it stood when the period was read, so the column it gives is
// the one the records would give. A column cut by a full value buffer is kept
// with its first value only (all that a full buffer takes of it). Periods of
// few records are not kept. A period of a coarser scale may be made of the
// kept periods of a finer one that it covers (ChartFinerPeriods.cpp). Bounded in periods and values; the least recently
// used go first.
//
// ColumnDrawCache holds, per column on screen, the marks the last paint drew
// for it, with the split geometry they were computed for; a kept period holds
// the marks last drawn for it too, for the next column taken from it.
//
// Not thread-safe: the chart's thread.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The marks of one column as a paint computed them.
struct ColumnDraw {
    uint64_t serial = 0;           // the column fill they belong to; 0: none
    int64_t key[4] = {};           // the geometry they were computed for
    std::vector<int32_t> marks;    // Decimal: distinct offsets; String/IP: rows over the first shown; in drawing order
    int first = 0;                 // Decimal: offsets of the first and the last value
    int last = 0;
    bool below = false;            // String/IP: values below and above the rows shown
    bool above = false;
};

struct PeriodSummary {
    int64_t startPos = 0;          // offset of the reader's next record when the period began
    int64_t endPos = 0;            // offset of the reader's next record after it
    int64_t lastTime = 0;          // latest record time read (the next period's first record included)
    uint32_t high = 0;             // largest and smallest result of the column
    uint32_t low = 0;
    bool anyResult = false;
    // Only the first value is kept: the column was cut by a full value buffer.
    bool truncated = false;
    // Default mode, a column of several values: where reading stood after the
    // column's first value, the latest time read by then, and the time of the
    // record it would read next (a column left there when the value buffer is
    // full; the next one skips what is left of it).
    int64_t firstEndPos = -1;
    int64_t firstLast = 0;
    int64_t secondTime = 0;
    // Every record the period read lay at or after its start (false: one lay
    // before it, or reading did not tell).
    bool inOrder = false;
    std::vector<uint32_t> values;  // the column's values, in order
    ColumnDraw draw;               // its marks as last drawn (serial 1: valid)
    uint64_t id = 0;               // unique among the periods kept
    uint64_t used = 0;
};

class ChartPeriodCache {
public:
    // Limits per graph: a few screens of columns at the widest plot (a
    // screen holds at most 400 columns and about a million values).
    static constexpr size_t kMaxPeriods = 4096;
    static constexpr size_t kMaxValues = size_t(1) << 22;

    // The period starting at `start` (file time) read at `step` and `mode`
    // from the reader offset `readerAt`; null when none is kept.
    const PeriodSummary* Find(int64_t start, int32_t step, int32_t mode, int64_t readerAt);
    // The period whatever the reader offset; null when none is kept.
    const PeriodSummary* Peek(int64_t start, int32_t step, int32_t mode) const;
    // Marks the period (from Peek) as just used: the last to go when the cache is trimmed.
    void Touch(const PeriodSummary& period) { const_cast<PeriodSummary&>(period).used = ++m_clock; }
    // The period stored as `id` (see Store), to keep its marks; null when it
    // is no longer kept.
    PeriodSummary* Entry(int64_t start, int32_t step, int32_t mode, uint64_t id);
    // Keeps the period; its id.
    uint64_t Store(int64_t start, int32_t step, int32_t mode, PeriodSummary&& summary);
    void Clear();
    // True when a period of that step and mode is kept.
    bool Holds(int32_t step, int32_t mode) const;
    size_t Periods() const { return m_periods.size(); }
    size_t Values() const { return m_values; }
    // Periods given by Find so far.
    size_t Hits() const { return m_hits; }
    // Bytes held (approximately).
    size_t Bytes() const;

private:
    struct Key {
        int64_t start;
        int32_t step;
        int32_t mode;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            uint64_t h = uint64_t(k.start) * 0x9E3779B97F4A7C15ull;
            h ^= (uint64_t(uint32_t(k.step)) << 8 | uint32_t(k.mode)) * 0xC2B2AE3D27D4EB4Full;
            return size_t(h ^ (h >> 29));
        }
    };
    void Trim();
    void Count(const Key& key, int delta);

    std::unordered_map<Key, PeriodSummary, KeyHash> m_periods;
    // Periods kept per step and mode (few pairs).
    struct StepCount {
        int32_t step;
        int32_t mode;
        size_t periods;
    };
    std::vector<StepCount> m_steps;
    size_t m_values = 0;
    uint64_t m_clock = 0;
    uint64_t m_ids = 0;
    size_t m_hits = 0;
};

class ColumnDrawCache {
public:
    // Serials of the columns on screen are among the last kMaxChartColumns
    // fills of the graph, so a ring of 512 holds all of them.
    static constexpr size_t kSlots = 512;
    ColumnDraw& Slot(uint64_t serial) { return m_slots[serial % kSlots]; }
    void Clear() { m_slots.assign(kSlots, ColumnDraw{}); }
    ColumnDrawCache() : m_slots(kSlots) {}
    size_t Bytes() const;

private:
    std::vector<ColumnDraw> m_slots;
};
