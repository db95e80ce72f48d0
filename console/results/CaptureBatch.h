#pragma once
// The capture's share of the work on lines split away from the capture's
// writer: on the thread that split a batch of lines, each line the split
// matched becomes a prepared line (its record words, and the batch's own ids
// of its texts and addresses: 1, 2, ... in order of first appearance in the
// batch). The capture's writer then only turns the batch's ids into the
// dictionaries' ids, looking each distinct value of the batch up once, and
// appends the record (CaptureStream::BeginBatch, AddPrepared). What it writes
// is exactly what AddEvent and WriteRecord write for the same lines: the
// dictionaries still meet the values in line order, and only lines the
// writer is given reach them.
//
// Thread-safety: a batch is filled on one thread, then read on the writer's.
// A layout is immutable once made and may be shared by any threads.

#include "console/results/CaptureMarks.h"
#include "console/results/TextCut.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ParsedLine;

// What a capture stream keeps of each field, as a prepared line needs it.
struct CaptureLayout {
    enum Kind : uint8_t {
        kPlain,     // only its word in the record (dates, times, fixed strings)
        kNumber,    // Decimal, Hexadecimal: counted and graphed as it is
        kAddress,   // IP V4 Address: looked up in the slot's number dictionary
        kText,      // Variable String without list separator: the slot's string dictionary
    };
    int32_t fieldCount = 0;
    std::vector<uint8_t> kinds;       // by field
    std::vector<int32_t> empty;       // by field: the record word of an empty field
    std::vector<int32_t> table;       // by field: its table of batch ids (text and address fields), else -1
    std::vector<int32_t> counted;     // the fields of kinds kNumber, kAddress and kText, in field order
    std::vector<int32_t> textFields;  // the fields of kind kText, in field order
    int32_t tables = 0;
    ReadOnStops readOn;               // where a value cut at a control byte is read on to
};

class CaptureBatch {
public:
    // A distinct text of one field in the batch: its bytes (in the batch's
    // lines), cut to the dictionaries' longest text, its dictionary hash and
    // whether the dictionary keeps it as it is (StringDictionary::HashText).
    struct Text {
        const char* text;
        int32_t length;
        uint32_t hash;
        bool whole;
    };

    CaptureBatch();
    ~CaptureBatch();
    CaptureBatch(const CaptureBatch&) = delete;
    CaptureBatch& operator=(const CaptureBatch&) = delete;

    // Empties the batch for lines of a stream with this layout (kept by the
    // batch), with room made ready at once for `lines` lines (a hint).
    void Begin(std::shared_ptr<const CaptureLayout> layout, size_t lines = 0);
    // Prepares a line the split matched with `count` values (as AddEvent takes
    // them); its texts must stay where they are until the writer is done with
    // the batch. Bytes after a text up to `readable` (when given: the end of
    // the buffer the texts lie in) may be read, never used: short texts are
    // then taken 16 bytes at once. Returns the line's index in the batch.
    uint32_t Add(const ParsedLine& line, int32_t count, const char* readable = nullptr);

    const CaptureLayout* Layout() const { return m_layout.get(); }
    size_t LineCount() const { return m_lines; }
    // Of prepared line `index`: the record words (text fields 0; their ids
    // come from the dictionaries), and by field: text and address fields their
    // batch id (0 when empty), number fields 1 when found, else 0.
    const int32_t* Words(uint32_t index) const { return m_words.get() + size_t{index} * m_fieldCount; }
    const int32_t* Ids(uint32_t index) const { return m_ids.get() + size_t{index} * m_fieldCount; }
    // The words of the prepared lines that equal a mark but are not one
    // (value_marks), in line order: `record` the line's index in the batch.
    const std::vector<value_marks::Entry>& Kinds() const { return m_kinds; }
    // The kind noted for field `field` of prepared line `index` (one of
    // Kinds()); value_marks::kMark when it has none.
    int32_t KindOf(uint32_t index, int32_t field) const;
    // Distinct values of a table (see CaptureLayout::table), by batch id - 1.
    uint32_t TableSize(int32_t table) const;
    const Text& TextOf(int32_t table, uint32_t id) const;
    uint32_t AddressOf(int32_t table, uint32_t id) const;
    // The prepared line where batch id `id` of a table first appears.
    uint32_t FirstLineOf(int32_t table, uint32_t id) const;
    // The bytes of a table's distinct texts, all together.
    uint64_t TextBytes(int32_t table) const;
    // Of an address table: the prepared lines where batch id `id` appears.
    uint32_t UsesOf(int32_t table, uint32_t id) const;

    // A number or address field over the batch's lines, as a walk in line
    // order finds it: the lines with a value, the last value, and the bounds
    // (starting at high 0 and low UINT32_MAX, moved only by a value strictly
    // beyond) with the first line that reached each (kNoLine: never moved).
    static constexpr uint32_t kNoLine = UINT32_MAX;
    struct FieldSummary {
        uint32_t found = 0;
        int32_t last = 0;
        uint32_t high = 0, low = UINT32_MAX;
        uint32_t highLine = kNoLine, lowLine = kNoLine;
    };
    // Of field `field`; all zero for fields of other kinds.
    const FieldSummary& SummaryOf(int32_t field) const { return m_summaries[static_cast<size_t>(field)]; }

private:
    struct Table;
    // A field whose value goes into the record word as the split found it
    // (numbers, addresses and plain fields), and a field looked up in its table.
    struct Valued {
        int32_t field;
        int32_t found;   // its id when it has a value: 1 for numbers, else 0
        FieldSummary* summary;   // numbers and addresses; null for plain fields
    };
    struct Looked {
        int32_t field;
        bool text;
        Table* table;
    };
    std::shared_ptr<const CaptureLayout> m_layout;
    std::vector<std::unique_ptr<Table>> m_tables;
    std::vector<Valued> m_valued;   // of the layout, in field order
    std::vector<Looked> m_looked;   // of the layout, in field order
    // By count of values a line has (0 .. field count): how many of the
    // entries of m_valued and m_looked lie below it, so that a line walks
    // only those, without a test of each entry's field.
    struct Below {
        uint16_t valued = 0;
        uint16_t looked = 0;
    };
    std::vector<Below> m_below = std::vector<Below>(1);
    // The prepared lines' words and ids, m_room of each: grown by hand, the
    // lines so far copied and the new room left as it is (each line writes
    // all of its words and ids), where a vector would clear it.
    std::unique_ptr<int32_t[]> m_words;
    std::unique_ptr<int32_t[]> m_ids;
    size_t m_room = 0;
    void Grow(size_t needed);
    std::vector<FieldSummary> m_summaries;   // by field
    size_t m_lines = 0;
    size_t m_fieldCount = 0;   // of the layout
    std::vector<value_marks::Entry> m_kinds;
};
