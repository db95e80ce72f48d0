// The held lists beside capture and result files.

#include "console/results/CaptureMarks.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "console/results/CaptureFile.h"

namespace value_marks {

namespace {

// Stored low byte first, which puts the bytes 54 53 48 4C, the four letters in reading order, at
// the start of the file.
constexpr int32_t kMagic = 0x4C485354;  // "TSHL"
constexpr int32_t kVersion = 1;

}  // namespace

// Decides, while the found value is still at hand, whether its word needs an entry. An entry is
// needed only where MeaningOf would otherwise read the word wrongly, so a word that already reads
// correctly returns kMark.
int32_t KindOfFound(const FieldValue& value, int32_t word)
{
    if (value.text == nullptr || value.length <= 0 || !IsMarkWord(word))
        return kMark;
    switch (value.format) {
    case FF_HEXADECIMAL:
        if (word != -1)
            return kMark;
        // The value ffffffff and any longer one share the word -1; only the value itself can tell
        // them apart here.
        return valueBeyondWord(value) ? kOutOfRange : kHeldValue;
    case FF_DECIMAL:
        if (word == -1)
            return kHeldValue;  // a found decimal's number: -1 itself
        // The opposite of the hexadecimal case: this word without an entry already reads as out of
        // range, so it is the genuine -2147483648 that needs one.
        if (word == kDecimalOutOfRange)
            return valueBeyondWord(value) ? kMark : kHeldValue;
        return kMark;
    case FF_IPV4:
        return word == 0 ? kHeldValue : kMark;  // 0.0.0.0 itself
    case FF_TIME_HMS: case FF_TIME_AMPM: case FF_TIME_HM:
        return kMark;
    default:
        // Dates and stamps: held at a limit past 32 bits; -1 is also the
        // word of one not found (0 is the first second of 1970, no mark).
        if (word == -1)
            return kHeldValue;
        if (word == 0)
            return kMark;
        // Only the two limits get this far. A stamp that falls exactly on a limit gets no entry
        // and reads as that date.
        return valueBeyondWord(value) ? kOutOfRange : kMark;
    }
}

// The entry is consulted before the word, because it exists to overrule what the word alone would
// say. Any other kind, such as a side note, falls through to the word.
Meaning MeaningOf(int32_t type, int32_t word, int32_t kind, bool known)
{
    if (kind == kHeldValue)
        return Meaning::kValue;
    if (kind == kOutOfRange)
        return Meaning::kOutOfRange;
    switch (type) {
    case FF_DECIMAL:
        if (word == kDecimalOutOfRange)
            return Meaning::kOutOfRange;
        // With kMark, the word -1 is not found if the file has a held list and the number -1 if it
        // has none.
        return word == -1 && known ? Meaning::kNotFound : Meaning::kValue;
    case FF_HEXADECIMAL:
        return word == -1 ? Meaning::kNotFound : Meaning::kValue;
    case FF_IPV4:
        return word == 0 ? Meaning::kNotFound : Meaning::kValue;
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATETIME_COMPACT: case FF_TIME_HMS:
    case FF_DATE_DMONY: case FF_DATE_MONDY: case FF_DATE_YMOND: case FF_TIMESTAMP: case FF_TIME_AMPM:
    case FF_DATE_DMON: case FF_DATE_MOND: case FF_TIME_HM:
        // As a capture keeps a date or time not found (the word 0 is a value).
        return word == -1 ? Meaning::kNotFound : Meaning::kValue;
    default:
        return Meaning::kValue;
    }
}

// Resets `out` first, so a false return leaves it with a null text and length 0. Text formats use
// the label or the stored text; the others go through MeaningOf and have their text rebuilt from
// the word. `out.text` points into `buffer`, so changing the buffer afterwards invalidates it.
bool FoundValueOf(int32_t format, const StoredValue& stored, FieldValue& out, std::string& buffer)
{
    out.format = format;
    out.offset = 0;
    out.value = 0;
    out.text = nullptr;
    out.length = 0;
    buffer.clear();
    if (format == FF_VARIABLE_STRING || format == FF_FIXED_STRING) {
        // The label is taken before `found` is looked at, so a mapped value counts as found even
        // when the log held no text for it.
        if (stored.mapped) {
            buffer = stored.label.substr(0, kMaxValueLength);
        } else {
            if (!stored.found)
                return false;
            buffer = stored.text.substr(0, kMaxValueLength);
        }
        out.text = buffer.c_str();
        out.length = static_cast<int32_t>(buffer.size());
        return true;
    }
    const int32_t word = stored.word;
    const bool time = format != FF_DECIMAL && format != FF_HEXADECIMAL && format != FF_IPV4;
    const bool timeOfDay = format == FF_TIME_HMS || format == FF_TIME_AMPM || format == FF_TIME_HM;
    // For numbers the word and its entry decide whether there is a value; `stored.found` is not
    // consulted.
    const Meaning meaning = MeaningOf(format, word, stored.kind, stored.known);
    if (meaning == Meaning::kNotFound)
        return false;
    // Dates and date-times as their seconds, which the time stamp's reader reads.
    if (time && !timeOfDay)
        out.format = FF_TIMESTAMP;
    // Room enough for the longest text written here, a dotted address of 15 characters and its
    // terminator.
    char text[32];
    if (meaning == Meaning::kOutOfRange) {
        // The number just past the limit the word is held at, on its side.
        const bool below = format == FF_DECIMAL ? !stored.above : format != FF_HEXADECIMAL && word == INT32_MIN;
        // A hexadecimal value can only be too large, and 100000000 is the first number past
        // ffffffff. A decimal has one word for both sides, so the side comes from `stored.above`;
        // a date's side shows in the word itself.
        if (format == FF_HEXADECIMAL) {
            out.value = -1;
            buffer = "100000000";
        } else {
            // For a decimal above its range this restores INT32_MAX, the value SideNoteOf tests
            // for, so the side is noted again if the value is stored once more.
            out.value = below ? INT32_MIN : INT32_MAX;
            buffer = below ? "-2147483649" : "2147483648";
        }
    } else {
        out.value = word;
        if (format == FF_HEXADECIMAL) {
            std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(word));
        } else if (format == FF_IPV4) {
            // Unsigned, so that the top part shifts down without its sign: the word -1 gives 255
            // four times, where a signed shift would leave -1 in the first place.
            const auto v = static_cast<uint32_t>(word);
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
        } else {
            std::snprintf(text, sizeof text, "%d", word);
        }
        buffer = text;
    }
    out.text = buffer.c_str();
    out.length = static_cast<int32_t>(buffer.size());
    return true;
}

std::filesystem::path HeldListPath(const std::filesystem::path& file)
{
    std::filesystem::path path = file;
    path.replace_extension(".held");
    return path;
}

void PutHeader(std::string& out)
{
    capture_io::PutLE32(out, kMagic);
    capture_io::PutLE32(out, kVersion);
}

// Writes 16 bytes, the step Load advances by; the two must change together.
void PutEntry(std::string& out, const Entry& entry)
{
    // Split as unsigned: record 4294967298 becomes low word 2 and high word 1. All 64 bits matter,
    // since a kExactResult entry carries the bits of a double here.
    const auto record = static_cast<uint64_t>(entry.record);
    capture_io::PutLE32(out, static_cast<int32_t>(record & 0xFFFFFFFFu));
    capture_io::PutLE32(out, static_cast<int32_t>(record >> 32));
    capture_io::PutLE32(out, entry.field);
    capture_io::PutLE32(out, entry.kind);
}

std::string ExactNumberText(double value)
{
    char buffer[64];
    // Whole numbers below 1e18 print in full, at most 18 digits and a sign. Larger ones take the
    // 15-digit form, so 1e18 prints as 1e+18, as do fractions, infinities and NaN.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e18)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// Only the first of the value parts carries the noun. Counts 0, 1, 0, 3 give "left out 1 value not
// found and 3 events out of range from First and Last Event".
std::string LeftOutWords(int64_t outOfRange, int64_t notFound, int64_t unknown, int64_t events)
{
    auto values = [](int64_t n) { return std::to_string(n) + (n == 1 ? " value " : " values "); };
    std::vector<std::string> parts;
    if (outOfRange > 0)
        parts.push_back(values(outOfRange) + "out of range");
    if (notFound > 0)
        parts.push_back((parts.empty() ? values(notFound) : std::to_string(notFound) + " ") + "not found");
    if (unknown > 0)
        parts.push_back((parts.empty() ? values(unknown) : std::to_string(unknown) + " ") +
                        "out of range or not found");
    if (events > 0)
        parts.push_back(std::to_string(events) + (events == 1 ? " event" : " events") +
                        " out of range from First and Last Event");
    if (parts.empty())
        return {};
    std::string text = "left out " + parts[0];
    // Three parts are joined as "a, b and c": the last gets " and ", those before it a comma.
    for (size_t i = 1; i < parts.size(); ++i)
        text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

std::string LeftOutWords(const HeldList& notes)
{
    // In these kinds `record` is a count, not a row, so several entries of one kind add up. Exact
    // results and word kinds are passed over.
    int64_t n[4] = {0, 0, 0, 0};
    for (const Entry& e : notes.Entries()) {
        if (e.kind == kLeftOutOfRange)
            n[0] += e.record;
        else if (e.kind == kLeftNotFound)
            n[1] += e.record;
        else if (e.kind == kLeftUnknown)
            n[2] += e.record;
        else if (e.kind == kLeftEvents)
            n[3] += e.record;
    }
    return LeftOutWords(n[0], n[1], n[2], n[3]);
}

// Forgets the previous list first, so a failed load leaves the list unknown and empty rather than
// holding another file's entries.
bool HeldList::Load(const std::filesystem::path& file)
{
    m_known = false;
    m_entries.clear();
    std::ifstream in(HeldListPath(file), std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 8 || capture_io::GetLE32(p) != kMagic || capture_io::GetLE32(p + 4) != kVersion)
        return false;
    // The header alone makes the list known. A list without entries still matters, because
    // MeaningOf then reads a decimal -1 as not found.
    m_known = true;
    // An incomplete entry at the end is ignored: a 30-byte file yields the entry at bytes 8 to 23
    // and drops the last 6.
    for (size_t at = 8; at + 16 <= bytes.size(); at += 16) {
        Entry e;
        // Each half goes through uint32_t before widening; a low word of ffffffff would otherwise
        // extend its sign over the high half.
        e.record = static_cast<int64_t>(uint64_t{static_cast<uint32_t>(capture_io::GetLE32(p + at))} |
                                        uint64_t{static_cast<uint32_t>(capture_io::GetLE32(p + at + 4))} << 32);
        e.field = capture_io::GetLE32(p + at + 8);
        e.kind = capture_io::GetLE32(p + at + 12);
        m_entries.push_back(e);
    }
    // Written in record order; sorted here all the same for the look-ups.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        // The same order as the searches in KindOf and AboveRange, which would miss entries if it
        // differed. Entries with equal keys stay in file order.
        return a.record != b.record ? a.record < b.record : a.field < b.field;
    });
    return true;
}

// A binary search that relies on the entries being sorted by record, then field. Load sorts them;
// whoever adds entries through Entries() has to keep that order before asking.
int32_t HeldList::KindOf(int64_t record, int32_t field) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), std::pair{record, field},
                               [](const Entry& e, const std::pair<int64_t, int32_t>& k) {
                                   return e.record != k.first ? e.record < k.first : e.field < k.second;
                               });
    // (A result's list also holds notes of other kinds, whose `record` is no
    // row: only the kinds of words answer.)
    for (; it != m_entries.end() && it->record == record && it->field == field; ++it)
        if (IsWordKind(it->kind))
            return it->kind;
    return kMark;
}

bool HeldList::AboveRange(int64_t record, int32_t field) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), std::pair{record, field},
                               [](const Entry& e, const std::pair<int64_t, int32_t>& k) {
                                   return e.record != k.first ? e.record < k.first : e.field < k.second;
                               });
    // One word may have several entries, so the whole run with this record and field is searched,
    // not just its first.
    for (; it != m_entries.end() && it->record == record && it->field == field; ++it)
        if (it->kind == kAboveRange)
            return true;
    return false;
}

// Writes the entries in their present order without sorting, and writes the header even when there
// are none, so that a later Load finds the list known.
bool HeldList::Save(const std::filesystem::path& file) const
{
    std::string out;
    PutHeader(out);
    for (const Entry& e : m_entries)
        PutEntry(out, e);
    std::ofstream f(HeldListPath(file), std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    // A failed open or write leaves the stream in its failed state, so this one test covers those
    // steps as well as the flush.
    return static_cast<bool>(f.flush());
}

}  // namespace value_marks
