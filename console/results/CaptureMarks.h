#pragma once
// What a number word of a capture or of a result stands for where it equals
// a mark: the word of a value not found (-1, Decimal and Hexadecimal Values)
// or of a Decimal Value out of range (kDecimalOutOfRange), or the limit a
// date or time stamp past 32 bits is held at (2,147,483,647, 2038-01-19
// 03:14:07 UTC; -2,147,483,648 before 1901). A 32-bit word holds every value
// of its field, so the marks are values too (hexadecimal ffffffff, decimal -1
// and -2,147,483,648, the date of the limit); what such a word is is kept
// beside the file, in a list of the words that are not what the mark says
// (the "held list", <file without extension>.held):
//   kHeldValue    the word is the value the log holds;
//   kOutOfRange   a Hexadecimal Value past 32 bits (word -1), which without
//                 an entry is a value not found; a date or stamp past what
//                 its word holds, which without an entry is the limit's date.
// A capture's list also notes, for a Decimal Value out of range, the side of
// its range it lies on (kAboveRange past 2,147,483,647; without the note
// below -2,147,483,648), so that a word read back compares as the value it
// stands for; the readers of the kinds pass such notes over.
// (An address 0.0.0.0 is a kHeldValue: its word 0 is also an address not found.)
// A word equal to a mark without an entry is the mark. A file without a held
// list was written before there were any: its marks read as they always did
// (Decimal -1 the number -1 for the summaries, Hexadecimal -1 out of range
// or not found, a date at the limit that date).
//
// The list beside a result file holds, besides the kinds of its key words
// (the field of an entry: the key's field from 0),
// what its function left out and the exact results of SUM and AVERAGE (whose
// result word is a float).
//
// Layout of a held list: little-endian 32-bit words, a header "TSHL" and the
// version 1, then entries of four words: the record (or row) number from 0,
// low and high word, the field (or key) index from 0, the kind.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"

namespace value_marks {

enum Kind : int32_t {
    kMark = 0,
    kHeldValue = 1,
    kOutOfRange = 2,
    // Entries of a result's list only (see ResultNotes below).
    kExactResult = 3,     // `record` holds the bits of the double result of row `field`
    kLeftOutOfRange = 4,  // `record` values left out out of range
    kLeftNotFound = 5,    // `record` values left out not found
    kLeftUnknown = 6,     // `record` hexadecimal values left out out of range or not found
    // Entries of a capture's list only: a note of the side of a value out of range.
    kAboveRange = 7,      // a Decimal Value past 2,147,483,647 (word kDecimalOutOfRange)
    // Entries of a result's list only: `record` lines whose event the capture
    // does not hold (before 1970, from 02/07/2106 on), left out of First and
    // Last Event.
    kLeftEvents = 8,
    // Entries of a capture's list only, under the event (field -1): the
    // record's event is one the capture does not hold (word kEventOutOfRange).
    kEventNotHeld = 9,
};

// The words of a value out of range, wherever a value is shown.
inline constexpr std::string_view kOutOfRangeText = "(out of range)";

// Whether a number word may have an entry in a held list: it equals a mark
// (0 is an address not found, and the address 0.0.0.0) or the limits a time
// is held at.
inline bool IsMarkWord(int32_t word)
{
    return word == -1 || word == 0 || word == kDecimalOutOfRange || word == INT32_MAX;
}

// What the word `word` (keptNumberWord) of a found value is, where it equals
// a mark: kHeldValue for decimal -1 and -2,147,483,648, hexadecimal
// ffffffff and the address 0.0.0.0, kOutOfRange for a hexadecimal value past 32 bits and a date or
// stamp past its word (valueBeyondWord, the one rule of both), kMark for a
// decimal out of range and any other word (a date or time of word -1 is
// kHeldValue too: -1 is also the word of one not found).
int32_t KindOfFound(const FieldValue& value, int32_t word);

// The note of the side a found value out of range lies on (kAboveRange for
// a Decimal Value past 2,147,483,647, whose word `word` is
// kDecimalOutOfRange); kMark when it needs none.
inline int32_t SideNoteOf(const FieldValue& value, int32_t word)
{
    return value.format == FF_DECIMAL && word == kDecimalOutOfRange && value.value == INT32_MAX ? kAboveRange
                                                                                                : kMark;
}
// Whether an entry's kind says what a word is (kHeldValue, kOutOfRange):
// the entries the readers of kinds take; notes of other kinds are passed over.
inline bool IsWordKind(int32_t kind)
{
    return kind == kHeldValue || kind == kOutOfRange;
}

// What a number word of a capture or result file stands for.
enum class Meaning { kValue, kNotFound, kOutOfRange };
// The one reading of the word `word` of a field of format `type` (its column
// or key type) whose entry in the file's held list is `kind` (kMark where it
// has none); `known`: the file has a held list. A held value is the value;
// a value out of range (kOutOfRange, a Decimal's kDecimalOutOfRange) is out
// of range; -1 of a Hexadecimal Value, a date or a time (as a capture keeps
// them), 0 of an address, and -1 of a Decimal Value of a file with a held
// list are not found; every other word is its value.
Meaning MeaningOf(int32_t type, int32_t word, int32_t kind, bool known);

// Whether a found number of format `type` whose word is `word` and whose kind
// is `kind` (KindOfFound) lies past what its word holds: a Decimal Value at
// kDecimalOutOfRange that is not -2,147,483,648 itself, a Hexadecimal Value
// past 32 bits. Such a value gets no point in a graph file, as a value not
// found gets none: a graph file keeps no list of what its words are.
inline bool PastItsWord(int32_t type, int32_t word, int32_t kind)
{
    return MeaningOf(type, word, kind, true) == Meaning::kOutOfRange;
}
// Whether the word of a found number of format `type` may stand for a value
// past its word (PastItsWord then tells).
inline bool MayBePastItsWord(int32_t type, int32_t word)
{
    return (type == FF_DECIMAL && word == kDecimalOutOfRange) || (type == FF_HEXADECIMAL && word == -1);
}

// A field's value as a capture holds it, read back: its word, what the held
// list says of it, for a text the whole value (DictionaryReader::
// ReadWholeValue) with `found` false for none, and the label a data-mapping
// rule gives it (a field whose values are mapped is read as that text).
struct StoredValue {
    int32_t word = 0;
    int32_t kind = kMark;     // its entry in the held list (kMark: none)
    bool above = false;       // a kAboveRange note
    bool known = false;       // the capture has a held list
    bool found = true;        // a text is there (a number: the text of its value is)
    std::string text;         // a text's whole value; a number's text as its cell shows it
    bool mapped = false;      // a mapping rule holds for it
    std::string label;        // that rule's label
};

// The one reading of a stored value back into the value the split found, for
// a field of format `format` (its column type, or a Variable String for a
// field whose values are mapped: then its label where a rule holds, else the
// text of its value): `out` gets the format, the
// word and a text of the value that the format's readers read as that value
// (the digits of a number, a dotted address; a date or time as its seconds
// in `out.format` FF_TIMESTAMP; a value past its word as the number just
// past the limit it is held at, on its side); a value not found gets no text
// and length 0. `buffer` holds the text and must outlive `out`. Returns
// whether the value was found.
bool FoundValueOf(int32_t format, const StoredValue& stored, FieldValue& out, std::string& buffer);

struct Entry {
    int64_t record = 0;
    int32_t field = 0;
    int32_t kind = 0;
};

// The held list beside a capture or result file: its path ends ".held"
// in place of the file's extension.
std::filesystem::path HeldListPath(const std::filesystem::path& file);

// The entries of a held list, in the order they were written (record order).
class HeldList {
public:
    // Reads the list beside `file`; Known() is false when there is none.
    bool Load(const std::filesystem::path& file);
    bool Known() const { return m_known; }
    void SetKnown(bool known) { m_known = known; }
    const std::vector<Entry>& Entries() const { return m_entries; }
    std::vector<Entry>& Entries() { return m_entries; }
    // The kind of the word of field `field` of record `record` (kHeldValue or
    // kOutOfRange): kMark when it has none.
    int32_t KindOf(int64_t record, int32_t field) const;
    // Whether the word of field `field` of record `record` has a kAboveRange note.
    bool AboveRange(int64_t record, int32_t field) const;
    // Writes the list beside `file` (replacing one there); false on failure.
    bool Save(const std::filesystem::path& file) const;

private:
    bool m_known = false;
    std::vector<Entry> m_entries;
};

// A number with every digit it has, as awk prints it: an integer with all
// its digits, any other number with up to 15 significant digits.
std::string ExactNumberText(double value);
// What a function left out, in words: "left out 4 values out of range and
// 2 not found" (kLeftUnknown: "out of range or not found"), and the events
// First and Last Event left out: "left out 3 events out of range from First
// and Last Event"; empty when nothing.
std::string LeftOutWords(int64_t outOfRange, int64_t notFound, int64_t unknown, int64_t events = 0);
// The same from the entries of a result's list.
std::string LeftOutWords(const HeldList& notes);

// Appends the header of a held list to `out`.
void PutHeader(std::string& out);
// Appends an entry to `out`.
void PutEntry(std::string& out, const Entry& entry);

}  // namespace value_marks
