#pragma once
// The graph value file of one capture slot: <base>.grf, the slot's (time, value)
// points in time order, written through a memory-mapped view that grows in
// steps of 64 KB. Readers (View Graph, charts, live charts) read the file by its
// path; a MAP_SHARED view makes every point visible to them as it is written.
//
// Layout: an array of GraphRecord {int32 time, int32 value}, little-endian, no
// header. Used records form the beginning of the file; every unused record has
// all bytes 0xFF (time -1). The size is a multiple of 65,536 bytes.
//   time   seconds since 1970 (the line's event time), an unsigned word
//          (GraphTimeWord.h: 1970 .. 2106-02-07 06:28:14 UTC; 0xFFFFFFFF empty)
//   value  "[Filter event]" slot: events in that second; text slot: StringDictionary id;
//          address slot: NumberDictionary id; number slots: the number itself
// The view covers the first 65,536 bytes until the first growth, then the last
// 131,072 bytes of the file. A point older than the last one written (a late
// point) is sorted in among the last kMaxLateShift records of the view; one that
// would land further back starts a new run instead: it is written at the end
// and becomes the last time. A log whose clock goes back (a year's turn in a
// Syslog date without a year, a clock set back, two logs joined) thus costs the
// same as one in order, instead of shifting the whole view for every later point.
//
// Not thread-safe: one writer at a time (the capture's writer, or a helper it hands the slot to).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

struct GraphRecord {
    int32_t time;
    int32_t value;
};
static_assert(sizeof(GraphRecord) == 8);

class GraphValueFile {
public:
    static constexpr uint64_t kStep = 65536;                       // growth step in bytes
    static constexpr uint32_t kRecordsPerStep = kStep / sizeof(GraphRecord);
    // The most records a late point moves to be sorted in (one 4 KB page).
    static constexpr uint32_t kMaxLateShift = 512;

    GraphValueFile() = default;
    ~GraphValueFile();
    GraphValueFile(const GraphValueFile&) = delete;
    GraphValueFile& operator=(const GraphValueFile&) = delete;

    // Creates the file (never over an existing one) with 65,536 bytes of 0xFF and
    // maps them. False, with `error` set, when it cannot; nothing is left open.
    bool Create(const std::filesystem::path& path, std::string* error);

    // Adds the point (t, v). `lastTime` is the slot's last graph time, read and
    // set here (a late point leaves it, a new run sets it back). With `countEvents` (the "[Filter event]" slot) a point in the
    // last second adds 1 to that second's value instead of adding a record: that
    // count stays open, out of the file, until a later second begins or Publish
    // or Close writes it, so that readers never see a record that still changes;
    // a point in a second whose count was published starts a record of its own.
    // False when t is 0, the file is not open, or growing failed; a failed growth
    // leaves the file and the view as they were, so later points still work.
    bool Append(int32_t t, int32_t v, bool countEvents, int32_t& lastTime);
    // Append of a slot that counts no events, the usual point (not older than
    // the last, in room the view has) written here, any other handed on.
    bool AppendValue(int32_t t, int32_t v, int32_t& lastTime)
    {
        if (static_cast<uint32_t>(t) < static_cast<uint32_t>(lastTime) || t == 0 || m_view == nullptr ||
            m_count == m_capacity)
            return Append(t, v, false, lastTime);
        lastTime = t;
        // As Append: the value first, then the time that makes the record visible.
        GraphRecord& slot = Records()[m_count];
        slot.value = v;
        std::atomic_ref<int32_t>(slot.time).store(t, std::memory_order_release);
        ++m_count;
        return true;
    }

    // Writes the open count of the last second into the file (a live run does
    // at the end of every batch of lines, so that its charts follow).
    void Publish();

    // Publishes the open count and unmaps the view; the file keeps its size.
    void Close();

    bool IsOpen() const { return m_view != nullptr; }
    const std::filesystem::path& Path() const { return m_path; }
    uint64_t FileSize() const { return m_fileSize; }
    // Records in the view, and the view's capacity in records.
    uint32_t ViewCount() const { return m_count; }
    uint32_t ViewCapacity() const { return m_capacity; }

    // Test hook: make the next growths fail as a full disk would.
    void SimulateGrowthFailure(bool fail) { m_failGrowth = fail; }

private:
    bool Grow();
    GraphRecord* Records() { return reinterpret_cast<GraphRecord*>(m_view); }
    void PublishOpenCount(GraphRecord* records);

    // The file is mapped in chunks larger than the view (a mapping may reach past
    // the end of the file; only bytes within the file are touched), so that most
    // growths only extend the file and move the view within the mapping.
    static constexpr uint64_t kMapChunk = 16 * kStep;

    std::filesystem::path m_path;
    unsigned char* m_map = nullptr;
    uint64_t m_mapOffset = 0;          // file offset of m_map
    unsigned char* m_view = nullptr;   // inside m_map
    uint64_t m_viewBytes = 0;
    uint64_t m_fileSize = 0;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    bool m_failGrowth = false;
    // The open count: record m_count - 1 of the view, not written yet.
    bool m_openCount = false;
    int32_t m_openTime = 0;
    int32_t m_openValue = 0;
};
