// The result grid's results and cells: the shown results with their tuples
// and files, the current result and tuple, the header and cell texts, and
// the total.

#include "console/results/ResultGrid.h"

#include <bit>

#include "common/logformat/LogFormat.h"
#include "console/results/CaptureFile.h"
#include "console/results/CaptureStream.h"
#include "console/results/ResultCellText.h"
#include "console/results/ResultFileIo.h"
#include "console/results/SummaryFunction.h"
#include "console/results/TupleList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace result_grid;

namespace {

constexpr size_t kBlockBytes = size_t{4} << 20;

// The slot types that get a field entry in AddResult. Slots of other types are skipped, so an
// entry's place in the field list can differ from its slot number, which the entry keeps in
// `slot`.
bool IsKeyType(int32_t type)
{
    return type == 0 || type == 1 || type == 2 || type == 3 || type == 20 || type == 21;
}

}  // namespace

// The path of a temporary file of one stream: serial 12, stream 3, n 0, mapped, with ".bin" gives
// tmp/VF12-3_0_x.bin. AddResult passes the slot number as n for a dictionary's base path, and the
// tuple's number for a record file.
std::string TemporaryResultPath(const std::filesystem::path& resultFolder, int32_t serial, int32_t stream,
                                int32_t n, bool mapped, const char* extension)
{
    std::string name = "VF" + IntText(serial) + "-" + IntText(stream) + "_" + IntText(n) + (mapped ? "_x" : "") +
                       extension;
    return (resultFolder / "tmp" / name).string();
}

// ---------------------------------------------------------------- tuple entry

ResultTupleEntry::~ResultTupleEntry()
{
    CloseFile();
}

// The path is kept and the notes are loaded even when the file then fails to open; fd is negative
// in that case, which the reading methods check.
bool ResultTupleEntry::OpenFile(const std::string& path)
{
    CloseFile();
    filePath = path;
    notes.Load(path);
    fd = OpenReadOnly(path);
    if (fd < 0) {
        sizeNote = 0;
        return false;
    }
    const int64_t size = FileSize(fd);
    sizeNote = size > 0 ? size / 16 : 0;
    return true;
}

// Setting fd to -1 lets this run again without closing a descriptor twice: OpenFile calls it
// before each open, and the destructor calls it at the end.
void ResultTupleEntry::CloseFile()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// ---------------------------------------------------------------- results

ResultGrid::ResultGrid(std::filesystem::path resultFolder) : m_resultFolder(std::move(resultFolder)) {}

ResultGrid::~ResultGrid() = default;

// Takes over what the grid needs from the stream and its tuples: first the field entries with
// their dictionaries, then each tuple with its record file and column layout. AddSource then makes
// the result the current one.
void ResultGrid::AddResult(const CaptureStream& stream, const std::string& sourceName, const TupleList& tuples,
                           const FieldMappedTest& isFieldMapped)
{
    auto source = std::make_unique<ResultSource>();
    source->name = "VF";
    source->sourceName = sourceName;
    source->filterName = stream.FieldList() != nullptr ? std::string(stream.FieldList()->Name) : std::string();
    source->fieldCount = stream.FieldCount();
    source->runSerial = stream.RunSerial();
    source->streamNumber = stream.StreamNumber();
    source->mapped = tuples.IsMapped();
    if (stream.FieldList() != nullptr)
        source->eventTimes = eventTimeHoldsOf(*stream.FieldList());
    const bool mapped = source->mapped;
    // The loop includes FieldCount itself, since slot 0 comes before the numbered slots. Slot 0 is
    // never marked as rewritten below.
    for (int32_t slot = 0; slot <= stream.FieldCount(); ++slot) {
        const int32_t type = stream.SlotType(slot);
        if (!IsKeyType(type))
            continue;
        auto entry = std::make_unique<ResultFieldEntry>();
        entry->name = stream.SlotName(slot);
        // The first field definition with the slot's name gives the fixed text. FormatValue shows
        // that text for type 20, whatever word the record holds.
        for (int32_t k = 0; k < stream.FieldCount(); ++k) {
            const FieldDef* field = stream.Field(k);
            if (field != nullptr && entry->name == field->Name) {
                entry->fixedText = field->Value;
                break;
            }
        }
        entry->slot = slot;
        entry->basePath = TemporaryResultPath(m_resultFolder, source->runSerial, source->streamNumber, slot, false, "");
        entry->displayType = type;
        entry->rewritten = slot != 0 && isFieldMapped && isFieldMapped(source->filterName, entry->name, sourceName);
        // The words of a rewritten field in a mapped result are read as dictionary ids, whatever
        // the slot's own type, so the entry becomes type 0 and opens the "_x" dictionary below.
        // Type 20 is left out because its text does not come from the word.
        if (mapped && type != 20 && entry->rewritten)
            entry->displayType = 0;
        if (entry->displayType == 0) {
            // The entry keeps the reader only if it opens. Without one, KeyText shows the id in
            // brackets, such as [5].
            auto reader = std::make_unique<DictionaryReader>();
            if (reader->Open(entry->basePath + (mapped ? "_x" : ""), true))
                entry->dictionary = std::move(reader);
        }
        source->fields.push_back(std::move(entry));
    }
    for (int32_t j = 0; j < tuples.GetCount(); ++j) {
        const TupleSpec& spec = tuples.GetTuple(j);
        auto tuple = std::make_unique<ResultTupleEntry>();
        for (int32_t i = 0; i < spec.GetFieldCount(); ++i)
            tuple->fieldIndexes.push_back(spec.GetFieldIndex(i));
        if (!tuple->fieldIndexes.empty())
            tuple->OpenFile(TemporaryResultPath(m_resultFolder, source->runSerial, source->streamNumber, j, mapped,
                                                ".bin"));
        tuple->functionName = spec.GetFunctionName();
        tuple->parameters = spec.GetParameters();
        // Five columns come on top of the keys: line number, result, percent, first event and last
        // event. With two keys, column 0 is the line number, 1 and 2 the keys, 3 the result, 4 the
        // percent, 5 and 6 the events.
        const int32_t columns = tuple->KeyCount() + 5;
        for (int32_t c = 0; c < columns; ++c)
            tuple->layout.emplace_back(-1, c);
        source->tuples.push_back(std::move(tuple));
    }
    AddSource(std::move(source));
}

// Renews only the rewritten marks; display types and dictionaries stay as they were. Entry 0 is
// never marked, and an empty test clears the marks of all entries.
void ResultGrid::NoteRewrittenFields(ResultSource& source, const FieldMappedTest& isFieldMapped)
{
    for (size_t i = 0; i < source.fields.size(); ++i)
        source.fields[i]->rewritten =
            i != 0 && isFieldMapped && isFieldMapped(source.filterName, source.fields[i]->name, source.sourceName);
}

// One rewritten field used by some tuple is enough for the mark. A rewritten field that no tuple
// uses does not count, and the text is empty when none is found.
std::string ResultGrid::ValuesMark(const ResultSource& source)
{
    for (const auto& tuple : source.tuples)
        for (const int32_t index : tuple->fieldIndexes)
            if (index >= 0 && index < static_cast<int32_t>(source.fields.size()) &&
                source.fields[static_cast<size_t>(index)]->rewritten)
                return source.mapped ? "mapped" : "as captured";
    return {};
}

// Takes ownership of the source and shows its first tuple. The row order is not built here:
// m_order stays as it was until Reload builds it from the new tuple's file and computes the total
// again.
void ResultGrid::AddSource(std::unique_ptr<ResultSource> source)
{
    m_results.push_back(std::move(source));
    m_current = static_cast<int32_t>(m_results.size()) - 1;
    m_tuple = 0;
    m_sortedColumn = -1;
    ComputeTotal();
}

ResultSource* ResultGrid::CurrentSource()
{
    return Source(m_current);
}

const ResultSource* ResultGrid::CurrentSource() const
{
    if (m_current < 0 || m_current >= GetResultCount())
        return nullptr;
    return m_results[static_cast<size_t>(m_current)].get();
}

ResultSource* ResultGrid::Source(int32_t index)
{
    if (index < 0 || index >= GetResultCount())
        return nullptr;
    return m_results[static_cast<size_t>(index)].get();
}

// An index outside the list selects the nearest result, so -1 gives the first. m_tuple is kept; if
// the selected result has fewer tuples, CurrentTupleEntry gives null. As with AddSource, the row
// order waits for Reload.
void ResultGrid::SelectResult(int32_t index)
{
    if (m_results.empty())
        return;
    m_current = std::clamp(index, 0, GetResultCount() - 1);
    m_sortedColumn = -1;
    ComputeTotal();
}

int32_t ResultGrid::GetTupleCount() const
{
    const ResultSource* source = CurrentSource();
    return source != nullptr ? static_cast<int32_t>(source->tuples.size()) : 0;
}

// Later results move down by one while m_current keeps its number. When that number is past the
// end, CurrentSource gives null until another result is selected.
void ResultGrid::RemoveResult(int32_t index)
{
    if (index < 0 || index >= GetResultCount())
        return;
    m_results.erase(m_results.begin() + index);
    if (index == m_current || m_current >= GetResultCount()) {
        m_order.clear();
        m_sortedColumn = -1;
    }
}

// A tuple returned here means that CurrentSource is not null either. HeaderText and KeyField rely
// on this and use the source without testing it again.
const ResultTupleEntry* ResultGrid::CurrentTupleEntry() const
{
    const ResultSource* source = CurrentSource();
    if (source == nullptr || m_tuple < 0 || m_tuple >= static_cast<int32_t>(source->tuples.size()))
        return nullptr;
    return source->tuples[static_cast<size_t>(m_tuple)].get();
}

int32_t ResultGrid::KeyCount() const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    return tuple != nullptr ? tuple->KeyCount() : 0;
}

int32_t ResultGrid::ColumnCount() const
{
    return CurrentTupleEntry() != nullptr ? KeyCount() + 5 : 0;
}

// Builds the row order for the current tuple in file order, unsorted. Without an open file or
// without keys the order stays empty, so there are no rows.
void ResultGrid::Reload()
{
    m_order.clear();
    m_sortedColumn = -1;
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    if (tuple == nullptr || tuple->fd < 0 || tuple->KeyCount() < 1) {
        ComputeTotal();
        return;
    }
    const int64_t size = FileSize(tuple->fd);
    // A record is one word per key, then the result, the first event and the last event. With two
    // keys that is 20 bytes, and the division leaves out an incomplete record at the end: 1,010
    // bytes give 50 rows.
    const int64_t recordBytes = 4 * int64_t{tuple->KeyCount() + 3};
    int64_t rows = size > 0 ? size / recordBytes : 0;
    // m_order holds record numbers as 32-bit words, so no more rows than such a word can count are
    // taken.
    rows = std::min<int64_t>(rows, UINT32_MAX);
    m_order.resize(static_cast<size_t>(rows));
    for (size_t r = 0; r < m_order.size(); ++r)
        m_order[r] = static_cast<uint32_t>(r);
    ComputeTotal();
}

// ---------------------------------------------------------------- cells

std::string ResultGrid::HeaderText(int32_t column) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultSource* source = CurrentSource();
    if (tuple == nullptr)
        return {};
    const int32_t k = tuple->KeyCount();
    // A function that is not per key has the number of values in its key columns instead of the
    // values, hence the "# " before the name and the singular "Result" further down.
    const bool perKey = SummaryFunctionIsPerKey(tuple->functionName);
    if (column == 0)
        return "Line #";
    if (column >= 1 && column <= k) {
        const int32_t index = tuple->fieldIndexes[static_cast<size_t>(column - 1)];
        std::string name;
        std::string mark;
        if (index >= 0 && index < static_cast<int32_t>(source->fields.size())) {
            const ResultFieldEntry& field = *source->fields[static_cast<size_t>(index)];
            name = field.name;
            if (field.rewritten)
                mark = source->mapped ? " (mapped)" : " (as captured)";
        }
        // MIN to SUM count the values they took: what they left out beside it.
        std::string leftOut;
        // For MIN over a field named Size with three values left out, the header reads "# Size
        // Values (3 left out)".
        if (!perKey)
            if (const int64_t n = LeftOutCount(); n > 0)
                leftOut = " (" + std::to_string(n) + " left out)";
        return (perKey ? "" : "# ") + name + " Values" + mark + leftOut;
    }
    if (column == k + 1) {
        std::string text = tuple->functionName;
        if (SummaryFunctionHasParameters(tuple->functionName) && !tuple->parameters.empty()) {
            text += "(";
            for (size_t i = 0; i < tuple->parameters.size(); ++i)
                text += (i > 0 ? ", " : "") + tuple->parameters[i].ToString();
            text += ")";
        }
        return text + (perKey ? " Results" : " Result");
    }
    if (column == k + 2)
        return "%";
    if (column == k + 3 || column == k + 4) {
        // The events the capture does not hold, left out of both.
        std::string leftOut;
        if (const int64_t n = EventsLeftOut(); n > 0)
            leftOut = " (" + std::to_string(n) + " out of range left out)";
        return (column == k + 3 ? "First Event" : "Last Event") + leftOut;
    }
    return {};
}

bool ResultGrid::IsRightAligned(int32_t column) const
{
    const int32_t k = KeyCount();
    return column == 0 || column > k;
}

int32_t ResultGrid::DefaultWidth(int32_t column, int32_t keyCount)
{
    if (column == 0)
        return 75;
    if (column <= keyCount)
        return 150;
    if (column == keyCount + 1)
        return 120;
    if (column == keyCount + 2)
        return 70;
    return 150;
}

// The offset is counted in words, not bytes: record 5 of a tuple with two keys starts at word 25,
// and its result (word 2) is at byte 4 * 27 = 108. A failed read gives -1, which a record can also
// hold, so a caller cannot tell the two apart.
int32_t ResultGrid::ReadWordAt(int64_t recordWordOffset, int32_t word) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    unsigned char bytes[4];
    if (tuple == nullptr || tuple->fd < 0 || recordWordOffset < 0 ||
        !capture_io::ReadAllAt(tuple->fd, bytes, 4, 4 * (recordWordOffset + word)))
        return -1;
    return capture_io::GetLE32(bytes);
}

// `row` is a place in the shown order, and m_order turns it into the record's number in the file.
// The product is made in 64 bits, since a record number times the record's words can exceed 32
// bits.
int32_t ResultGrid::ReadWord(int64_t row, int32_t word) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    return ReadWordAt(int64_t{m_order[static_cast<size_t>(row)]} * (KeyCount() + 3), word);
}

// Null for a key index outside the tuple or a field index outside the source. The result and event
// columns pass -1 as the key index, so they get no field.
const ResultFieldEntry* ResultGrid::KeyField(int32_t keyIndex) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultSource* source = CurrentSource();
    if (tuple == nullptr || keyIndex < 0 || keyIndex >= tuple->KeyCount())
        return nullptr;
    const int32_t index = tuple->fieldIndexes[static_cast<size_t>(keyIndex)];
    if (index < 0 || index >= static_cast<int32_t>(source->fields.size()))
        return nullptr;
    return source->fields[static_cast<size_t>(index)].get();
}

// Where the key columns hold counts, the field's own type must not be used, or a count would be
// written as an address or looked up as an id. The type -1 of an unknown field makes FormatValue
// return an empty text.
int32_t ResultTupleEntry::KeyColumnType(const ResultFieldEntry* field) const
{
    if (!SummaryFunctionIsPerKey(functionName))
        return kValueCountDisplayType;
    return field != nullptr ? field->displayType : -1;
}

// The words 0 and -1 give a single space without a lookup. The lock covers both the read and the
// copy into the returned string, so the view is not used once another caller can reach the reader.
std::string ResultGrid::KeyText(int32_t value, int32_t keyIndex) const
{
    if (value == 0 || value == -1)
        return " ";
    const ResultFieldEntry* field = KeyField(keyIndex);
    if (field == nullptr || field->dictionary == nullptr)
        return BracketId(value);
    std::lock_guard lock(field->dictionaryLock);
    std::string_view text;
    if (!field->dictionary->ReadText(value, text))
        return BracketId(value);
    return std::string(text);
}

// Like KeyText, but with the text from ReadFileText. The cases handed to KeyText are those it
// answers without the dictionary, and they are handed on before the lock is taken here.
std::string ResultGrid::KeyWholeText(int32_t value, int32_t keyIndex) const
{
    const ResultFieldEntry* field = KeyField(keyIndex);
    if (value == 0 || value == -1 || field == nullptr || field->dictionary == nullptr)
        return KeyText(value, keyIndex);
    std::lock_guard lock(field->dictionaryLock);
    std::string text;
    if (!field->dictionary->ReadFileText(value, text))
        return BracketId(value);
    return text;
}

std::string ResultGrid::FormatValue(int32_t value, int32_t type, int32_t keyIndex) const
{
    char buffer[64];
    switch (type) {
    case 0:
        return KeyText(value, keyIndex);
    case 1:
        // This one word stands for a number the capture could not keep, so it is shown as words.
        // FormatKey and FormatResult write the number themselves where the word is known to be a
        // real value.
        return value == kDecimalOutOfRange ? std::string(kOutOfRangeText) : IntText(value);
    case 2:
        if (value == -1)
            return " ";
        std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
        return buffer;
    case 3: {
        if (value == 0)
            return " ";
        const auto u = static_cast<uint32_t>(value);
        // Writes the address from the highest byte down: 0xC0A80001 becomes 192.168.0.1.
        char* p = buffer;
        for (int shift = 24; shift >= 0; shift -= 8) {
            p = std::to_chars(p, buffer + sizeof buffer, (u >> shift) & 0xFF).ptr;
            if (shift > 0)
                *p++ = '.';
        }
        return std::string(buffer, p);
    }
    case 21:   // an event time: as far as the log holds it (0 without its note: no date)
        if (value == 0)
            return "Not found";
        return EventText(value);
    case 4: case 5: case 6: case 9: case 10: case 11: case 14: case 15:
    case 7: case 12: {
        if (value == 0)
            return "Not found";
        // A date or stamp's word is the signed time it is: before 1970 it is out of range.
        if (!CaptureTimeHeld(value))
            return std::string(kOutOfRangeText);
        // In this group only types 7 and 12 show the time of day; the others show the date alone.
        const bool withTime = type == 7 || type == 12;
        const ResultSource* source = CurrentSource();
        std::string text;
        if (!AppendLocalDateTime(text, static_cast<uint32_t>(value), withTime,
                                 source != nullptr ? source->savedZone.get() : nullptr))
            return "Not found";
        return text;
    }
    case 8: case 13: case 16:
        if (value == 0)
            return "Not found";
        // The word is a number of seconds: 3661 gives 01:01:01.
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", value / 3600, (value / 60) % 60, value % 60);
        return buffer;
    case 20: {
        const ResultFieldEntry* field = KeyField(keyIndex);
        return field != nullptr ? field->fixedText : std::string(" ");
    }
    case kValueCountDisplayType:
        return IntText(value);
    case 24: {
        // The word holds the bits of a float, not an integer, so they are copied instead of
        // converted.
        float f;
        std::memcpy(&f, &value, sizeof f);
        // The limit is tested on the whole part: 10000.9 is still written as 10000.90, while 10001
        // becomes 1.00e+04. An infinite value is not small and takes the scientific form.
        const bool small = std::isfinite(f) && std::trunc(f) >= -10000.0f && std::trunc(f) <= 10000.0f;
        if (std::isnan(f))
            return "nan";
        return FloatText(f, !small);
    }
    default:
        return {};
    }
}

// Without a current source the value is written as date and time on the local clock; otherwise the
// source says how much of the time its log held and which saved zone applies.
std::string ResultGrid::EventText(int32_t value) const
{
    const ResultSource* source = CurrentSource();
    std::string text;
    if (!AppendEventTime(text, static_cast<uint32_t>(value),
                         source != nullptr ? source->eventTimes : EventTimeHolds::DateAndTime,
                         source != nullptr ? source->savedZone.get() : nullptr))
        return "Not found";
    return text;
}

// Some words can be either a real value or a mark such as "not found". The tuple's notes decide
// which one it is for this record and key; when the notes are not known, the word alone decides,
// as in FormatValue.
std::string ResultGrid::FormatKey(uint32_t record, int32_t value, int32_t type, int32_t keyIndex) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    if (type == kValueCountDisplayType || tuple == nullptr || !tuple->notes.Known())
        return FormatValue(value, type, keyIndex);
    int32_t kind = value_marks::kMark;
    // The entries are searched only for a word that can be a mark, and only when there are
    // entries, so ordinary cells are spared the search.
    if (value_marks::IsMarkWord(value) && !tuple->notes.Entries().empty()) [[unlikely]]
        kind = tuple->notes.KindOf(record, keyIndex);
    // An event key of the time 0 (a word 0 its note says is that time).
    if (type == FF_EVENT && value == 0 && kind == value_marks::kHeldValue) [[unlikely]]
        return EventText(value);
    switch (value_marks::MeaningOf(type, value, kind, true)) {
    case value_marks::Meaning::kOutOfRange:
        return std::string(kOutOfRangeText);
    case value_marks::Meaning::kNotFound:
        // (A date or time not found is the word -1 a capture keeps.)
        return type == 1 ? std::string(" ") : type >= 4 && type <= 16 ? std::string("Not found")
                                                                        : FormatValue(value, type, keyIndex);
    case value_marks::Meaning::kValue:
        break;
    }
    // From here on the word is a real value, so the cases that FormatValue would take for marks
    // are written directly: a decimal equal to the out of range word as its number, a hexadecimal
    // -1 as ffffffff, and the address 0 as 0.0.0.0.
    if (type == 1)
        return IntText(value);
    if (type == 3 && value == 0)
        return "0.0.0.0";  // held as itself (a word 0 without an entry is no address)
    if (type == 2) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
        return buffer;
    }
    return FormatValue(value, type, keyIndex);
}

// Integer results skip the mark tests of FormatValue: a result of -1 in hexadecimal is written as
// ffffffff, not as a blank.
std::string ResultGrid::FormatResult(uint32_t record, int32_t value, int32_t type) const
{
    switch (type) {
    case 1:
        return IntText(value);
    case 2: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
        return buffer;
    }
    case 24: {
        const ResultTupleEntry* tuple = CurrentTupleEntry();
        // In an entry of this kind `field` holds the record number and `record` the bits of a
        // double. That exact number is shown in place of the float in the record, when there is
        // one.
        if (tuple != nullptr)
            for (const value_marks::Entry& e : tuple->notes.Entries())
                if (e.kind == value_marks::kExactResult && static_cast<uint32_t>(e.field) == record)
                    return value_marks::ExactNumberText(std::bit_cast<double>(e.record));
        return FormatValue(value, type, -1);
    }
    default:
        return FormatValue(value, type, -1);
    }
}

std::string ResultGrid::LeftOutText() const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    return tuple != nullptr ? value_marks::LeftOutWords(tuple->notes) : std::string();
}

// In these entries `record` is a number of values, not a place in the file, so it is added up.
// Left out events have a kind of their own, which EventsLeftOut counts.
int64_t ResultGrid::LeftOutCount() const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    int64_t n = 0;
    if (tuple != nullptr)
        for (const value_marks::Entry& e : tuple->notes.Entries())
            if (e.kind == value_marks::kLeftOutOfRange || e.kind == value_marks::kLeftNotFound ||
                e.kind == value_marks::kLeftUnknown)
                n += e.record;
    return n;
}

int64_t ResultGrid::EventsLeftOut() const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    int64_t n = 0;
    if (tuple != nullptr)
        for (const value_marks::Entry& e : tuple->notes.Entries())
            if (e.kind == value_marks::kLeftEvents)
                n += e.record;
    return n;
}

// Gives a sentence that starts with the function and its first key, such as "MIN(Size)", and ends
// with the words of LeftOutText. It is empty when nothing was left out.
std::string ResultGrid::LeftOutNote() const
{
    const std::string words = LeftOutText();
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    if (words.empty() || tuple == nullptr)
        return {};
    const ResultFieldEntry* field = KeyField(0);
    return tuple->functionName + "(" + (field != nullptr ? field->name : std::string()) + ") " + words + ".";
}

// The result words of these functions are read as float bits (type 24); ResultDisplayType asks
// this before it looks at the key field.
bool ResultGrid::IsFloatFunction() const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    if (tuple == nullptr)
        return false;
    const std::string& f = tuple->functionName;
    return f == "SUM" || f == "SQUARE" || f == "ROOT" || f == "AVERAGE";
}

// These four functions give one of the first key's own values, so a hexadecimal or address field
// passes its form on: the MAX 0x0A000001 of an address field shows as 10.0.0.1. Other integer
// results are plain decimals.
int32_t ResultGrid::ResultDisplayType() const
{
    if (IsFloatFunction())
        return 24;
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultFieldEntry* field = KeyField(0);
    if (tuple == nullptr || field == nullptr)
        return 1;
    const std::string& f = tuple->functionName;
    const bool value = f == "MIN" || f == "MAX" || f == "TOPMAX" || f == "TOPMIN";
    return value && (field->displayType == 2 || field->displayType == 3) ? field->displayType : 1;
}

// For a function that shows shares this needs the total from ComputeTotal. For others the word is
// not used: with 8 rows each row shows 12.50.
std::string ResultGrid::PercentText(int32_t resultWord) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    return PercentOf(tuple != nullptr && SummaryFunctionIsPercent(tuple->functionName), GetTotal(), RowCount(),
                     resultWord);
}

std::string ResultGrid::GetCellText(int64_t row, int32_t column) const
{
    const int32_t k = KeyCount();
    std::string text;
    if (column == 0) {
        text = IntText(row + 1);
    } else if (column >= 1 && column <= k) {
        const ResultTupleEntry* tuple = CurrentTupleEntry();
        // The notes are kept by record number, so FormatKey gets the record behind the row, not
        // the row itself.
        text = FormatKey(RecordAt(row), ReadWord(row, column - 1),
                         tuple != nullptr ? tuple->KeyColumnType(KeyField(column - 1)) : -1, column - 1);
    } else if (column == k + 1) {
        text = FormatResult(RecordAt(row), ReadWord(row, k), ResultDisplayType());
    } else if (column == k + 2) {
        text = PercentText(ReadWord(row, k));
    } else if (column == k + 3 || column == k + 4) {
        // The event words follow the result: with two keys, column 5 reads word 3 and column 6
        // reads word 4.
        text = FormatValue(ReadWord(row, column - 2), 21, -1);
    }
    CutCellText(text);
    return text;
}

int64_t ResultGrid::GetTotal() const
{
    const ResultSource* source = CurrentSource();
    return source != nullptr ? source->total : 0;
}

// Reads `count` records that lie together in the file, from record `first` on, without regard to
// m_order. After a false return the contents of `words` are not to be used.
bool ResultGrid::ReadRecords(const ResultTupleEntry& tuple, int64_t first, int64_t count,
                             std::vector<int32_t>& words) const
{
    const int32_t recordWords = tuple.KeyCount() + 3;
    const size_t n = static_cast<size_t>(count) * static_cast<size_t>(recordWords);
    words.resize(n);
    std::vector<unsigned char> bytes(n * 4);
    if (!capture_io::ReadAllAt(tuple.fd, bytes.data(), bytes.size(), first * recordWords * 4))
        return false;
    for (size_t i = 0; i < n; ++i)
        words[i] = capture_io::GetLE32(bytes.data() + 4 * i);
    return true;
}

// The total is set to 0 first, so it stays 0 for a tuple without an open file or rows. The records
// are added in file order, since the sum does not depend on the order shown.
void ResultGrid::ComputeTotal()
{
    ResultSource* source = CurrentSource();
    if (source == nullptr)
        return;
    source->total = 0;
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    if (tuple == nullptr || tuple->fd < 0 || m_order.empty())
        return;
    const int32_t k = tuple->KeyCount();
    const int64_t rows = RowCount();
    // With one key a record has 16 bytes, so a block holds 262,144 records. The lower limit of 1
    // keeps the loop moving even if a record were larger than a block.
    const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes) / (4 * (k + 3)));
    std::vector<int32_t> words;
    int64_t total = 0;
    for (int64_t first = 0; first < rows; first += perBlock) {
        const int64_t count = std::min(perBlock, rows - first);
        // A failed read ends the sum, and the total then covers the blocks read before it.
        if (!ReadRecords(*tuple, first, count, words))
            break;
        // Result words are added as unsigned, as PercentOf reads them; a count above 2,147,483,647
        // would otherwise lower the total.
        for (int64_t i = 0; i < count; ++i)
            total += static_cast<uint32_t>(words[static_cast<size_t>(i * (k + 3) + k)]);
    }
    source->total = total;
}
