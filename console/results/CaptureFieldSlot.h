#pragma once
// One field slot of a capture stream: slot 0 is the pseudo-field "[Filter event]",
// slot i (1 to 128) the i-th field of the log format. A slot holds the field's
// name and format, its value statistics (count and bounds, read by View Graph
// while the run goes on) and the writers of its files:
//   <base>.grf  graph value file (streams with graphs; formats 0, 1, 2, 3, 21)
//   <base>.idx  dictionary index (formats 0 Variable String and 3 IP V4 Address)
//   <base>.str  dictionary texts (format 0 only)
// where <base> is tmp/VF<serial>-<stream>_<slot> under the result folder, or any
// base a data mapping chooses for its "_x" copies.
//
// Thread-safety: the writer state belongs to the run's thread; the statistics
// are atomics that any thread may read.

#include "console/results/GraphValueFile.h"
#include "console/results/NumberDictionary.h"
#include "console/results/StringDictionary.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class CaptureStream;

// The statistics of a slot at one moment.
struct CaptureSlotStatistics {
    uint32_t valueCount = 0;
    uint32_t lowestValue = 0xFFFFFFFFu;   // unsigned; for text and address slots a dictionary id
    int32_t lowestTime = 0;
    uint32_t highestValue = 0;
    int32_t highestTime = 0;
};

class CaptureFieldSlot {
public:
    static constexpr int32_t kMaxNameLength = 63;
    static constexpr const char* kEventSlotName = "[Filter event]";

    CaptureFieldSlot() = default;
    ~CaptureFieldSlot();
    CaptureFieldSlot(const CaptureFieldSlot&) = delete;
    CaptureFieldSlot& operator=(const CaptureFieldSlot&) = delete;

    // Clears the slot and gives it a name (cut to 63 characters) and a format.
    void Setup(const std::string& name, int32_t type);

    // Creates the slot's files for slot `slot` of `stream`, as its type and the
    // stream's graph flag ask. A type that has no files is no failure. False,
    // with `error`, when a file cannot be created; files made so far are removed.
    bool OpenFiles(const CaptureStream& stream, int32_t slot, std::string* error);
    // The same with an explicit base path (no extension), e.g. a data mapping's
    // "VF12-1_3_x" copy written through a slot of its own: Setup (name, 0), then
    // OpenFilesAt (base, true), then StringDictionaryInsert, then UnmapFiles.
    bool OpenFilesAt(const std::filesystem::path& base, bool graphs, std::string* error);

    // Writes the dictionaries out and releases the graph view and the
    // dictionaries' memory; the files stay. Nothing when already released.
    // A dictionary that cannot be written is kept in FailedPath.
    void UnmapFiles();
    // The dictionary file whose write at UnmapFiles failed (empty: none).
    const std::filesystem::path& FailedPath() const { return m_failedPath; }
    // Writes what the dictionaries hold so far, and the open event count of the
    // graph, so that readers of a running capture see it. False when a write fails.
    bool SyncFiles();
    // Deletes the slot's files and their "_x" copies (a missing file is no
    // error) and empties the graph path.
    void DeleteFiles();

    const std::string& Name() const { return m_name; }
    int32_t Type() const { return m_type; }
    // Full path of the graph value file; empty when the slot has none.
    const std::filesystem::path& GraphPath() const { return m_graphPath; }
    // Base path of the slot's files (no extension); empty before OpenFiles.
    const std::filesystem::path& BasePath() const { return m_base; }
    CaptureSlotStatistics Statistics() const;
    uint32_t ValueCount() const { return m_valueCount.load(std::memory_order_relaxed); }

    // Writer state, used on the run's thread.
    StringDictionary* Strings() { return m_strings.get(); }
    NumberDictionary* Numbers() { return m_numbers.get(); }
    GraphValueFile& Graph() { return m_graph; }
    int32_t lastValue = 0;       // last value counted: a dictionary id, or the number itself
    int32_t lastGraphTime = 0;   // time of the last point appended at the end of the graph file
    bool lastLeftOut = false;    // lastValue, a number past its word, got no point (CountNumberPoint)

    // Counts one value of a number slot (Decimal, Hexadecimal) at time t.
    void CountNumber(uint32_t value, int32_t t);
    // The lowest and highest values of CountNumber without counting one.
    void NoteNumberBounds(uint32_t value, int32_t t);
    // Counts `n` values of a number slot at once, the highest of them `high`
    // first met at `highTime`, the lowest `low` first met at `lowTime`: as
    // CountNumber for each of them in turn.
    void CountNumbers(uint32_t n, uint32_t high, int32_t highTime, uint32_t low, int32_t lowTime);
    // Adds `n` values of ids already counted once (CountId) to the count.
    void AddValueCount(uint32_t n)
    {
        m_valueCount.store(m_valueCount.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
    // Counts one value of a text or address slot: its dictionary id and the
    // position the dictionary reported (1 first, id last, 0 between).
    void CountId(int32_t id, int32_t position, int32_t t);

private:
    std::string m_name;
    int32_t m_type = 0;
    std::filesystem::path m_base;
    std::filesystem::path m_graphPath;
    std::filesystem::path m_failedPath;
    GraphValueFile m_graph;
    std::unique_ptr<StringDictionary> m_strings;
    std::unique_ptr<NumberDictionary> m_numbers;
    std::atomic<uint32_t> m_valueCount{0};
    std::atomic<uint32_t> m_lowestValue{0xFFFFFFFFu};
    std::atomic<int32_t> m_lowestTime{0};
    std::atomic<uint32_t> m_highestValue{0};
    std::atomic<int32_t> m_highestTime{0};
};

// Called for every value of every captured line: inline.
inline void CaptureFieldSlot::CountNumber(uint32_t value, int32_t t)
{
    m_valueCount.store(m_valueCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    NoteNumberBounds(value, t);
}

inline void CaptureFieldSlot::NoteNumberBounds(uint32_t value, int32_t t)
{
    if (value > m_highestValue.load(std::memory_order_relaxed)) {
        m_highestValue.store(value, std::memory_order_relaxed);
        m_highestTime.store(t, std::memory_order_relaxed);
    }
    if (value < m_lowestValue.load(std::memory_order_relaxed)) {
        m_lowestValue.store(value, std::memory_order_relaxed);
        m_lowestTime.store(t, std::memory_order_relaxed);
    }
}

inline void CaptureFieldSlot::CountNumbers(uint32_t n, uint32_t high, int32_t highTime, uint32_t low,
                                           int32_t lowTime)
{
    if (n == 0)
        return;
    AddValueCount(n);
    if (high > m_highestValue.load(std::memory_order_relaxed)) {
        m_highestValue.store(high, std::memory_order_relaxed);
        m_highestTime.store(highTime, std::memory_order_relaxed);
    }
    if (low < m_lowestValue.load(std::memory_order_relaxed)) {
        m_lowestValue.store(low, std::memory_order_relaxed);
        m_lowestTime.store(lowTime, std::memory_order_relaxed);
    }
}

inline void CaptureFieldSlot::CountId(int32_t id, int32_t position, int32_t t)
{
    m_valueCount.store(m_valueCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    const auto m = static_cast<uint32_t>(id);
    // A new id is the highest one; its place in sorted order moves the bounds'
    // times: sorting last moves the time of the highest value, sorting first
    // makes id 1 the lowest value at this time.
    if (m > m_highestValue.load(std::memory_order_relaxed)) {
        m_highestValue.store(m, std::memory_order_relaxed);
        if (position == id)
            m_highestTime.store(t, std::memory_order_relaxed);
        if (position == 1) {
            m_lowestValue.store(1, std::memory_order_relaxed);
            m_lowestTime.store(t, std::memory_order_relaxed);
        }
    }
}

// Whether a slot of this format gets a graph value file in a stream with graphs.
bool CaptureSlotHasGraph(int32_t type);

// The dictionary and graph operations on a slot, as the capture and the data
// mapping use them.
// The text's id in the slot's StringDictionary (see StringDictionary::Insert);
// 0 when the slot has no dictionary.
int32_t StringDictionaryInsert(CaptureFieldSlot& slot, const char* text, int32_t length, int32_t* position);
// The id of text `kept` standing for `whole` in the slot's StringDictionary (see
// StringDictionary::InsertKept); 0 when the slot has no dictionary.
int32_t StringDictionaryInsertKept(CaptureFieldSlot& slot, std::string_view kept, std::string_view whole,
                                   int32_t* position);
// The number's id in the slot's NumberDictionary; 0 when it has none or cannot grow.
int32_t NumberDictionaryInsert(CaptureFieldSlot& slot, uint32_t number, int32_t* position);
// Adds a point to the slot's graph value file; false when time is 0, when the
// slot has no graph file, or when growing failed.
bool GraphValueFileAppend(CaptureFieldSlot& slot, int32_t time, int32_t value);

// A number found at time `t` with the word `v` on a Decimal or Hexadecimal
// slot: its point, through `append(t, v)`, and its count (CountNumber). A
// value that repeats the slot's last value in the same second is neither
// counted nor drawn again. A value past its word (`beyond`,
// value_marks::PastItsWord) gets no point, so that no chart shows it as the
// word's value, and is counted without being the slot's lowest or highest
// value (the graph's bounds are values it draws); its second still becomes
// the graph's last, as its point's would, so that what is counted stays as
// it is. A value its word holds that repeats the word of one that got no
// point gets the point that one did not (and is the slot's lowest or highest
// value where it is one), the count that one had.
template <class AppendPoint>
void CountNumberPoint(CaptureFieldSlot& slot, int32_t t, int32_t v, bool beyond, AppendPoint&& append)
{
    if (t == slot.lastGraphTime && v == slot.lastValue) {
        if (slot.lastLeftOut && !beyond) {
            slot.lastLeftOut = false;
            append(t, v);
            slot.NoteNumberBounds(static_cast<uint32_t>(v), t);
        }
        return;
    }
    slot.lastValue = v;
    slot.lastLeftOut = beyond;
    if (!beyond) {
        append(t, v);
        slot.CountNumber(static_cast<uint32_t>(v), t);
        return;
    }
    if (t != 0 && static_cast<uint32_t>(t) >= static_cast<uint32_t>(slot.lastGraphTime) && slot.Graph().IsOpen())
        slot.lastGraphTime = t;
    slot.AddValueCount(1);
}
