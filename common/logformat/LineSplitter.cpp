// The line splitter: applies a compiled log format (SplitPlan.h) to one
// line. The class Splitter holds the working state of a split; its members
// are separator mode, word mode's loop over the fields, and the storing of
// the values. The searches that find a value in word mode are beside it,
// one concept a file, all inlined into the one loop of each build (the
// baseline and the x86-64 v3 one, see splitLine), so that the loop keeps its
// state in registers:
//  - SplitLine.h: the line a word-mode search works on (its padded copy,
//    word mask, word walks, needle search), which the splitter is;
//  - SearchPlainValues.h: a short number after its prefix, an address, a
//    "MMM dd" date and a "hh:mm:ss" time, each searched straight away;
//  - SearchOneWord.h: text of one word, and text up to its suffix;
//  - SearchRestOfLine.h: text that is the rest of the line after its prefix;
//  - SearchGeneral.h: the general search, for every other field and every
//    line the searches above leave undecided;
//  - SearchHexadecimal.h: where a hexadecimal value starts and ends;
//  - KeyedValues.h: values after their keys, in both modes;
//  - TillNextField.h: text that runs on up to the next field.
// Further beside it: the plan (SplitPlan.h), the line's copy and word mask
// (LineCopy.h), the needle search (NeedleSearch.h), the runs of a value
// (ValueRuns.h) and the scanners of plain values (PlainValueScan.h).

#include "common/logformat/LineSplitter.h"

#include "common/platform/CpuLevel.h"

#include <cstring>

#include "common/logformat/FieldFormats.h"
#include "common/logformat/FieldRules.h"
#include "common/logformat/LineCopy.h"
#include "common/logformat/NeedleSearch.h"
#include "common/logformat/PlainValueScan.h"
#include "common/logformat/SplitBuilds.h"
#include "common/logformat/SplitPlan.h"
#include "common/logformat/TextClass.h"
#include "common/logformat/TextMember.h"
#include "common/logformat/ValueConvert.h"
#include "common/logformat/KeyedValues.h"
#include "common/logformat/SearchGeneral.h"
#include "common/logformat/SearchOneWord.h"
#include "common/logformat/SearchPlainValues.h"
#include "common/logformat/SearchRestOfLine.h"
#include "common/logformat/SplitLine.h"
#include "common/logformat/TillNextField.h"
#include "common/logformat/ValueRuns.h"
#include "common/logformat/ValueScan.h"

using namespace logformat_text;
using logformat_scan::locateValue;

namespace {

using namespace logformat_split;

// Where field k failed a line, written into `out`. The split calls these
// out of line and hands them values only: the splitter's state stays in
// registers, as if the failures were not there.
__attribute__((noinline, cold)) int recordFailure(ParsedLine* out, int k, int start, int length)
{
    out->failedField = k;
    out->failedStart = start;
    out->failedLength = length;
    return 0;
}

// Field k's value, stored, failed its rules.
__attribute__((noinline, cold)) int recordStoredFailure(ParsedLine* out, int k)
{
    return recordFailure(out, k, out->values[k].offset, out->values[k].length);
}

// Separator mode: the value of field k in the column of `line` that ends at
// `columnEnd` did not do; the column starts after the separator before it.
// With `skipBlanks`, the place is the column less its leading blanks.
__attribute__((noinline, cold)) int recordColumnFailure(ParsedLine* out, int k, const char* line, int columnEnd,
                                                        char separator, bool skipBlanks)
{
    int start = columnEnd;
    while (start > 0 && line[start - 1] != separator) --start;
    if (skipBlanks)
        while (start < columnEnd && isBlank(line[start])) ++start;
    return recordFailure(out, k, start, columnEnd - start);
}

// Word mode: field k (step `st`) was not found from the scan position
// `pos` of the padded copy `buf` (`length` bytes, word mask `words`); the
// place it was sought is the first word after its prefix, when the prefix
// follows, else the first word from there.
__attribute__((noinline, cold)) int recordWordFailure(ParsedLine* out, int k, const SplitStep& st, const char* buf,
                                                      int length, WordMask words, int pos)
{
    int from = pos;
    if (st.prefixLength > 0 && st.def->Format != FF_FIXED_STRING) {
        const int at = findKey<false>(buf, length, st.anywhere ? 0 : st.prefixLength <= pos ? pos - st.prefixLength : pos,
                                      st);
        if (at >= 0) from = at + st.prefixLength;
    }
    const int start = from < length ? words.nextWord(from) : length;
    const int end = start < length ? words.wordEnd(start) : length;
    return recordFailure(out, k, start, end - start);
}

// The working state of one split. Lives on the caller's stack; nothing of it
// outlives the call, and it allocates nothing.
//
// Word mode works on a copy of the line followed by 64 NUL bytes, so that the
// needle search and the byte classification can read 16 bytes at a time past
// the line's end, and on a bit mask of the line's word bytes (neither blank
// nor word separator), classified 64 bytes at a time when the line is copied:
// word starts, word ends and word counts are bit operations.
// The usual shapes of the usual fields (a number after its prefix, one word,
// text up to a suffix, a plain address, hh:mm:ss, a month and day) are
// searched in lanes of their own that read the value once, 16 bytes at a time
// where they can. The general search, instantiated per format, takes every
// other field and any line a lane leaves undecided, and finds what the
// general steps (windowed scan, runs, second scan, conversion) would find.
// Wide: the build for x86-64 v3 processors, whose lanes read 32 bytes at a
// time and use its byte shuffles (only in members inlined into that build).
// Names: the split writes the slots' names too (else it leaves them as they
// are, for a caller that put them in once).
template <bool Wide, bool Names>
class Splitter : SplitLine {
public:
    Splitter(const SplitPlan& plan, const char* line, int length, ParsedLine* out, LineCopy& copy)
        : SplitLine(plan.set, copy.word, copy.buf, length), m_plan(plan), m_format(plan.format), m_line(line),
          m_out(out)
    {
        m_times.formatHasDate = plan.hasDate;
    }

    __attribute__((always_inline)) int split()
    {
        if (m_format->separator == 0) return splitWordFields();
        return m_plan.keyed ? splitSeparatorFields<true>() : splitSeparatorFields<false>();
    }

    // Word mode, after a line that failed without telling which field: the
    // field the split stopped at is a mandatory one that was not found, and
    // its search started at the end of the slot before it. Told here, after
    // the split, so that the loop over the fields keeps nothing for it.
    __attribute__((always_inline)) void noteMissingField()
    {
        if (m_format->separator != 0 || m_out->failedField >= 0 || m_done >= m_plan.fields || m_length <= 0) return;
        const int k = m_done;
        int pos = k == 0 ? 0 : m_out->values[k - 1].offset + m_out->values[k - 1].length;
        if (pos < 0) pos = 0;
        if (pos > m_length) pos = m_length;
        recordWordFailure(m_out, k, m_plan.steps[k], m_buf, m_length, words(), pos);
    }

    // Slots of the format that this line did not write get the cleared state,
    // so that nothing of an earlier line stays in them. The split writes the
    // slots in field order without gaps, so the written ones are 0 .. m_done-1
    // and the fields left start at m_rest.
    void clearUnwritten()
    {
        int k = m_done;
        for (const FieldDef* f = k == 0 ? m_format->head : m_rest; f != nullptr; f = f->next, ++k)
            clearFieldValue(k, *f, 0);
    }

private:
    // The word separators as a terminated text, for the rules.
    const char* separators() const { return m_plan.separators; }


    // Slots are written in field order: k is the last one so far.
    void markWritten(int k, const FieldDef& f)
    {
        m_done = k + 1;
        m_rest = f.next;
    }

    // A Decimal Value's number, with its sign: the search starts the value at
    // its first digit, so a sign is the line's byte before it (never a
    // separator of the format). A number beyond 32 bits is held at the
    // nearest limit (decimalWord), never wrapped.
    __attribute__((always_inline)) void storeDecimal(FieldValue& v, int start)
    {
        int first = 0;
        uint64_t magnitude = 0;
        if (m_hasPreset) {
            // Nine digits at most: worked out by the search from the same text.
            magnitude = static_cast<uint32_t>(m_preset);
            m_hasPreset = false;
        } else {
            magnitude = logformat_convert::decimalMagnitudeCounted(v.text, v.length, first);
            if (first < 0) first = 0;
        }
        const int at = start + first;
        const bool negative = at > 0 && m_line[at - 1] == '-' && !isSep('-') && m_format->separator != '-' &&
                              logformat_convert::decimalIsNegative(m_line + at, at);
        bool outOfRange = false;
        v.value = logformat_convert::decimalWord(magnitude, negative, outOfRange);
    }

    // Stores a value of field k found in the line, with its number. Word
    // mode records the slots written once, when it stops; its searches give
    // values of kMaxValueLength bytes at most, and its line is in the padded
    // copy.
    template <bool WordMode = false>
    __attribute__((always_inline)) void storeFieldValue(int k, const FieldDef& f, int start, int length)
    {
        const int format = f.Format;
        FieldValue& v = m_out->values[k];
        // Word mode names its slots once, when it stops.
        if (!WordMode && Names) copyName(v.Name, f.Name);
        v.format = format;
        v.text = m_line + start;
        v.offset = start;
        v.length = WordMode || length <= kMaxValueLength ? length : kMaxValueLength;
        if (!WordMode) markWritten(k, f);
        if (format == FF_DECIMAL) {
            storeDecimal(v, start);
            return;
        }
        if (m_hasPreset) {
            // Worked out by the search from the same text, as the conversion would.
            v.value = m_preset;
            m_hasPreset = false;
            if (format == FF_TIME_HMS && m_times.lineTimeOfDay == kTimeNotKnown) m_times.lineTimeOfDay = m_preset;
            return;
        }
        if (format == FF_VARIABLE_STRING) {
            // Text, the most common field, has no number.
            v.value = 0;
            return;
        }
        if (logformat_convert::convertWithoutDate(format, &v, v.length, &m_times)) return;
        if (format == FF_DATETIME_COMPACT || !WordMode) {
            // (Through a copy: the splitter's members never leave it.)
            LineTimes times = m_times;
            convertSplitValue(&v, &times);
            m_times = times;
        } else {
            // A date: read from the padded copy (word mode), which allows 16-byte reads.
            const int64_t t = logformat_convert::splitFieldDate(m_buf + start, v.length, format);
            v.value = logformat_convert::timeWord(t);
            if (m_times.lineDate == kTimeNotKnown) m_times.lineDate = t;
        }
    }

    template <bool WordMode = false>
    void clearFieldValue(int k, const FieldDef& f, int offset)
    {
        FieldValue& v = m_out->values[k];
        if (!WordMode && Names) copyName(v.Name, f.Name);
        v.format = f.Format;
        v.text = nullptr;
        v.offset = offset;
        v.length = 0;
        v.value = 0;
        if (!WordMode) markWritten(k, f);
    }

    // ---- the padded copy and its word mask (word mode) -----------------------

    // Copies the line and classifies its bytes; false when a NUL cuts it to
    // nothing (the wide build finds the NUL here, while copying).
    __attribute__((always_inline)) bool copyLine()
    {
#ifdef TESS_SPLIT_V3
        if constexpr (Wide) {
            const int n = m_length;
            if (n >= 32 && copyWide(m_buf, m_line, n, m_set, m_word)) {
                m_lastBlock = n >> 6;
                return true;
            }
            // Short, or a NUL ends it early.
            const void* nulAt = std::memchr(m_line, '\0', static_cast<size_t>(n));
            if (nulAt != nullptr) m_length = static_cast<int>(static_cast<const char*>(nulAt) - m_line);
            if (m_length == 0) return false;
        }
#endif
        std::memcpy(m_buf, m_line, static_cast<size_t>(m_length));
        std::memset(m_buf + m_length, 0, kPad);
        m_lastBlock = m_length >> 6;
        // The word mask of the whole line at once: its fields look at most of
        // it, and every read of the mask is then a plain load.
        for (int b = 0; b <= m_lastBlock; ++b) m_word[b] = classifyBlock(m_buf, m_length, m_set, b);
        return true;
    }

    // ---- separator mode ----------------------------------------------------

    // The bytes of m_line[64 * b .. 64 * b + 64) that are the separator, as
    // bits, read no further than `end`: sixteen at a time while whole, the
    // last few one by one.
    uint64_t separatorBlock(int b, char separator, int end) const
    {
        const int at = b << 6;
        int stop = end - at;
        if (stop > 64) stop = 64;
        uint64_t bits = 0;
        int i = 0;
#if defined(__SSE2__)
        const __m128i sep = _mm_set1_epi8(separator);
        for (; i + 16 <= stop; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_line + at + i));
            bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, sep)))) << i;
        }
#endif
        for (; i < stop; ++i)
            if (m_line[at + i] == separator) bits |= uint64_t{1} << i;
        return bits;
    }

    // Separator mode: field k after its prefix, as keyedColumn read it
    // (`read`, a ColumnRead, with line[from .. to)): stored, or cleared when
    // no column holds the key (not found) or the key's value is empty. -1
    // when the field is done, else the line's result (it fails).
    __attribute__((always_inline)) int storeKeyed(int k, const FieldDef& f, int read, int from, int to, int end)
    {
        if (read == kColumnAbsent) {
            if (f.Mandatory) return recordFailure(m_out, k, end, 0);
            clearFieldValue(k, f, 0);
            return -1;
        }
        if (read == kColumnEmpty) {
            if (f.cRules != 0) return recordFailure(m_out, k, from, 0);
            clearFieldValue(k, f, -1);
            return -1;
        }
        const char* s = m_line + from;
        int length = to - from;
        if (read == kColumnText && !locateValue(f.Format, &s, &length)) return recordFailure(m_out, k, from, to - from);
        storeFieldValue(k, f, static_cast<int>(s - m_line), length);
        if (f.cRules != 0 && !checkFieldRules(f, m_out->values[k], separators())) return recordStoredFailure(m_out, k);
        ++m_out->count;
        return -1;
    }

    // Keyed: some field is read after its key (keyedColumn).
    template <bool Keyed>
    int splitSeparatorFields()
    {
        int end = m_length;
        while (end > 0 && isBlank(m_line[end - 1])) --end;
        if (end <= 1) return 0;
        const char separator = m_format->separator;
        // The separators of the line as bits, 64 bytes a block, classified as
        // far as the columns are sought.
        int built = 0;
        // (Both inlined: the loop keeps their state in registers.)
        auto block = [&](int b) __attribute__((always_inline)) -> uint64_t {
            for (; built <= b; ++built) m_word[built] = separatorBlock(built, separator, end);
            return m_word[b];
        };
        const int lastBlock = (end - 1) >> 6;
        auto nextSeparator = [&](int from) __attribute__((always_inline)) -> int {
            if (from >= end) return -1;
            int b = from >> 6;
            uint64_t m = block(b) & (~uint64_t{0} << (from & 63));
            while (m == 0) {
                if (++b > lastBlock) return -1;
                m = block(b);
            }
            return (b << 6) + __builtin_ctzll(m);
        };
        int searches = 0, columnStart = 0, k = 0;
        bool lastColumn = false;
        const FieldDef* f = m_format->head;
        for (; f != nullptr; f = f->next, ++k) {
            if (Keyed && f->Prefix[0] != '\0') {
                // A field after its key: the column that begins with the key,
                // wherever it stands; no column holds it: not found.
                int from = 0, to = 0;
                const int read = keyedColumn(m_line, end, separator, *f, from, to);
                const int r = storeKeyed(k, *f, read, from, to, end);
                if (r < 0) continue;
                return r;
            }
            if (lastColumn) break;
            const int sepNum = f->SepNum == 255 ? k : f->SepNum;
            int sep = nextSeparator(columnStart);
            ++searches;
            bool noColumn = false;
            while (searches <= sepNum) {
                if (sep < 0) {
                    noColumn = true;
                    break;
                }
                columnStart = sep + 1;
                sep = nextSeparator(columnStart);
                ++searches;
            }
            if (noColumn) break;
            const int columnEnd = sep < 0 ? end : sep;
            if (sep < 0) lastColumn = true;
            int i = columnStart;
            while (i < columnEnd && isBlank(m_line[i])) ++i;
            if (i == columnEnd) {
                if (f->cRules != 0) return recordColumnFailure(m_out, k, m_line, columnEnd, separator, false);
                clearFieldValue(k, *f, -1);
            } else {
                const char* s = m_line + i;
                int length = columnEnd - i;
                if (!locateValue(f->Format, &s, &length))
                    return recordColumnFailure(m_out, k, m_line, columnEnd, separator, true);
                storeFieldValue(k, *f, static_cast<int>(s - m_line), length);
                if (f->cRules != 0 && !checkFieldRules(*f, m_out->values[k], separators()))
                    return recordStoredFailure(m_out, k);
                ++m_out->count;
            }
            columnStart = columnEnd + 1;
        }
        if (f != nullptr) {
            // Fields left without a column (a field after its key is read
            // wherever its key stands).
            for (; f != nullptr; f = f->next, ++k) {
                if (Keyed && f->Prefix[0] != '\0') {
                    int from = 0, to = 0;
                    const int read = keyedColumn(m_line, end, m_format->separator, *f, from, to);
                    const int r = storeKeyed(k, *f, read, from, to, end);
                    if (r < 0) continue;
                    return r;
                }
                if (f->Mandatory) return recordFailure(m_out, k, end, 0);
                clearFieldValue(k, *f, 0);
            }
            if (searches < m_plan.fields / 3) return 0;
        }
        const LineTimes times = m_times;
        m_out->event.eventTime = lineEventTime(times);
        return m_plan.fields;
    }

    // ---- word mode ------------------------------------------------------------

    // lineEventTime of `times`, out of line, through a copy.
    __attribute__((noinline)) static time_t eventTimeOf(LineTimes times) { return lineEventTime(times); }

    // The value of a field other than a Fixed String from the scan position
    // `pos`: its lane's search (1 found, 0 not found, -1 undecided), else the
    // rest of the line's or the general search. True with the value in
    // (start, length), length possibly 0.
    __attribute__((always_inline)) bool findValue(const SplitStep& st, int pos, int& start, int& length)
    {
        SplitLine& line = *this;
        int r = -1;
#if defined(__SSE2__)
        switch (st.lane) {
        case kLaneDecimalAfterPrefix: r = searchDecimalAfterPrefix<Wide>(line, st, pos, start, length); break;
        case kLaneOneWord: r = searchOneWord<Wide>(line, st, pos, start, length); break;
        case kLaneTextToSuffix: r = searchTextToSuffix<Wide>(line, st, pos, start, length); break;
        case kLaneAddress: r = searchAddress<Wide>(line, st, pos, start, length); break;
        case kLaneAddressAfterPrefix: r = searchAddressAfterPrefix<Wide>(line, st, pos, start, length); break;
        case kLaneMonthDay: r = searchMonthDay<Wide>(line, st, pos, start, length); break;
        case kLaneTime: r = searchTime<Wide>(line, st, pos, start, length); break;
        case kLaneGeneral: break;
        default: __builtin_unreachable();  // a plan holds lanes only
        }
#endif
        if (r >= 0) return r != 0;
        if (st.restOfLine) return searchRestOfLine(line, st, pos, start, length);
        const Found g = searchGeneral(line, st, pos);
        m_hasPreset = g.hasPreset;
        m_preset = g.preset;
        start = g.start;
        length = g.length;
        return g.found;
    }

    // A value after its key that was not found from the scan position: the
    // key may stand before it (a line whose keys come in another order than
    // the sample's), so it is sought from the line's start, by the general
    // search (which finds what every lane finds). Out of line, and its value
    // handed back whole, so that the loop's own stay in registers: the keys of
    // most lines come in their order.
    __attribute__((noinline)) Found findEarlierKey(const SplitStep& st)
    {
        const Found g = searchGeneral(*this, st, 0);
        m_hasPreset = g.hasPreset;
        m_preset = g.preset;
        return g;
    }

    // findValue, and when it finds nothing for a value after its key,
    // findEarlierKey.
    __attribute__((always_inline)) bool findKeyedValue(const SplitStep& st, int pos, int& start, int& length)
    {
        if (findValue(st, pos, start, length)) return true;
        if (!st.anywhere || pos == 0) [[likely]]
            return false;
        const Found g = findEarlierKey(st);
        start = g.start;
        length = g.length;
        return g.found;
    }

    // Word mode: the values, then the names of the slots written (when the
    // split writes names).
    __attribute__((always_inline)) int splitWordFields()
    {
        const int result = splitWordValues();
        if (!Names) return result;
        // (Locals: the names' bytes could otherwise be taken for members.)
        FieldValue* const values = m_out->values;
        const char(*const names)[64] = m_plan.names.name;
        const int done = m_done;
        for (int k = 0; k < done; ++k) stepName(values[k].Name, names[k]);
        return result;
    }

    // A name of the plan into a slot.
    __attribute__((always_inline)) static void stepName(char* dst, const char* name)
    {
#ifdef TESS_SPLIT_V3
        if constexpr (Wide) {
            copyName64(dst, name);
            return;
        }
#endif
        std::memcpy(dst, name, 64);
    }

    // Word mode's values of slots 0 .. m_done-1, all but their names.
    __attribute__((always_inline)) int splitWordValues()
    {
        if (!copyLine()) return 0;
        return m_plan.plain ? splitWordSteps<true>() : splitWordSteps<false>();
    }

    // The loop over the fields; Plain: the plan has no rules, fixed texts
    // or "till the next field" values, which the loop then need not test.
    template <bool Plain>
    __attribute__((always_inline)) int splitWordSteps()
    {
        int pos = 0;
        int count = 0;                // values stored
        int pending = -1;             // the slot of a "Till the next field" value that runs on
                                      // up to the next field found,
        int limit = 0;                // and no further than this
        const int fields = m_plan.fields;
        int k = 0;
        for (; k < fields; ++k) {
            const SplitStep& st = m_plan.steps[k];
            const FieldDef& f = *st.def;
            int start = 0, length = 0;
            bool found = false, stored = false;
            m_hasPreset = false;
            if (!Plain && st.format == FF_FIXED_STRING) {
                const int at = find<Wide>(pos, f.rules[0].Operand1, st.fixedLength);
                if (at >= 0) {
                    start = at;
                    length = st.fixedLength;
                    storeFieldValue<true>(k, f, start, length);
                    found = stored = true;
                }
            } else if (findKeyedValue(st, pos, start, length)) {
                found = true;
                if (length > 0) {
                    storeFieldValue<true>(k, f, start, length);
                    stored = true;
                    if (!Plain && st.rules && !checkFieldRules(f, m_out->values[k], separators())) {
                        m_out->count = count;
                        markWritten(k, f);
                        return recordStoredFailure(m_out, k);
                    }
                } else {
                    clearFieldValue<true>(k, f, start);
                }
            }
            if (!found) {
                if (st.mandatory) {
                    m_out->count = count;
                    m_done = k;
                    m_rest = &f;
                    return 0;
                }
                const int offset = k == 0 ? 0 : m_out->values[k - 1].offset + m_out->values[k - 1].length;
                clearFieldValue<true>(k, f, offset);
                pos = offset;
                if (!Plain && pending >= 0) [[unlikely]]
                    limit = keyOfMissingField(m_buf, m_length, m_out->values[pending], st, limit);
                continue;
            }
            count += stored;
            if (!Plain && pending >= 0)
                growTillNext(m_buf, m_length, m_set, m_out->values[pending], m_plan.steps[pending], st, start, limit);
            pending = !Plain && stored && st.tillNext ? k : -1;
            limit = m_length;
            pos = start + length;
        }
        if (!Plain && pending >= 0) [[unlikely]]
            growTillLineEnd(m_buf, m_length, m_set, m_out->values[pending], m_plan.steps[pending], limit);
        m_out->count = count;
        m_done = k;
        m_rest = nullptr;
        // A line with its date and its time of day, the usual case, needs no
        // clock: the local time of the two.
        m_out->event.eventTime = m_times.lineDate != kTimeNotKnown && m_times.lineTimeOfDay != kTimeNotKnown
                                     ? static_cast<time_t>(localDateAndTime(m_times.lineDate, m_times.lineTimeOfDay))
                                     : eventTimeOf(m_times);
        return k;
    }

    const SplitPlan& m_plan;
    const LogFormat* m_format;
    const char* m_line;
    ParsedLine* m_out;
    LineTimes m_times;
    int m_done = 0;                        // slots written: 0 .. m_done-1
    const FieldDef* m_rest = nullptr;      // the field after slot m_done-1
};

}  // namespace

int formatFieldCount(const LogFormat* format)
{
    if (format == nullptr) return 0;
    int n = 0;
    for (const FieldDef* f = format->head; f != nullptr; f = f->next)
        if (++n > kMaxFields) return kMaxFields + 1;
    return n;
}

namespace {

// Names: whether the slots' names are written (see applySplitPlanValues).
template <bool Wide, bool Names>
__attribute__((always_inline)) inline int splitLine(const SplitPlan& plan, const char* line, int length,
                                                    ParsedLine* out)
{
    if (plan.fields > kMaxFields) {
        // Refused: no slot keeps anything of an earlier line (but the name
        // its caller put in, when the names are left to it).
        for (FieldValue& v : out->values) {
            FieldValue cleared;
            if (!Names) std::memcpy(cleared.Name, v.Name, sizeof v.Name);
            v = cleared;
        }
        out->splitLength = 0;
        return 0;
    }
    if (line == nullptr || length < 2) length = 0;
    // Trailing blanks go, the line is cut at the working size, and a NUL ends it.
    while (length > 0 && isBlank(line[length - 1])) --length;
    if (length > kMaxLineLength) length = kMaxLineLength;
    out->splitLength = length;
    // (The wide build's word mode finds the NUL as it copies the line.)
    if (length > 0 && (!Wide || plan.format->separator != 0)) {
        const void* nul = std::memchr(line, '\0', static_cast<size_t>(length));
        if (nul) length = static_cast<int>(static_cast<const char*>(nul) - line);
    }
    LineCopy copy;
    Splitter<Wide, Names> splitter(plan, line, length, out, copy);
    const int result = length > 0 ? splitter.split() : 0;
    if (result == 0 && length > 0) [[unlikely]]
        splitter.noteMissingField();
    splitter.clearUnwritten();
    return out->count > 0 ? result : 0;
}

// The split is built twice: for the x86-64 baseline, and for processors of
// its v3 level (AVX2, BMI1, BMI2: vector instructions of three operands, and
// the shifts and bit scans that the word masks use all the time). The
// general search of unusual fields is built once, for the baseline.
// Each build is made with the names and without them (a test per line
// would weigh on the one split with names).
template <bool Names>
int splitBaseline(const SplitPlan& plan, const char* line, int length, ParsedLine* out)
{
    return splitLine<false, Names>(plan, line, length, out);
}

#ifdef TESS_SPLIT_V3
template <bool Names>
__attribute__((target("arch=x86-64-v3"))) int splitV3(const SplitPlan& plan, const char* line, int length,
                                                      ParsedLine* out)
{
    return splitLine<true, Names>(plan, line, length, out);
}
#endif

// Whether this processor runs the v3 build.
bool runsV3()
{
    return cpu_level::RunsX86_64V3();
}

using SplitBuild = int (*)(const SplitPlan&, const char*, int, ParsedLine*);

// The build for this processor, chosen once.
template <bool Names = true>
int splitWithPlan(const SplitPlan& plan, const char* line, int length, ParsedLine* out)
{
#ifdef TESS_SPLIT_V3
    static const SplitBuild build = runsV3() ? &splitV3<Names> : &splitBaseline<Names>;
#else
    static const SplitBuild build = &splitBaseline<Names>;
#endif
    return build(plan, line, length, out);
}

}  // namespace

int splitBuildCount()
{
    return runsV3() ? 2 : 1;
}

namespace {

// applySplitPlanWithBuild, and its form without the names.
template <bool Names>
int splitWithBuild(int build, const SplitPlan* plan, const char* line, int length, ParsedLine* out)
{
    if (out == nullptr) return 0;
    out->count = 0;
    out->failedField = -1;
    if (plan == nullptr) return 0;
#ifdef TESS_SPLIT_V3
    if (build == 1 && runsV3()) return splitV3<Names>(*plan, line, length, out);
#endif
    (void)build;
    return splitBaseline<Names>(*plan, line, length, out);
}

}  // namespace

int applySplitPlanWithBuild(int build, const SplitPlan* plan, const char* line, int length, ParsedLine* out)
{
    return splitWithBuild<true>(build, plan, line, length, out);
}

int applySplitPlanValuesWithBuild(int build, const SplitPlan* plan, const char* line, int length, ParsedLine* out)
{
    return splitWithBuild<false>(build, plan, line, length, out);
}

int applySplitPlan(const SplitPlan* plan, const char* line, int length, ParsedLine* out)
{
    if (out == nullptr) return 0;
    out->count = 0;
    out->failedField = -1;
    if (plan == nullptr) return 0;
    return splitWithPlan(*plan, line, length, out);
}

int applySplitPlanValues(const SplitPlan* plan, const char* line, int length, ParsedLine* out)
{
    if (out == nullptr) return 0;
    out->count = 0;
    out->failedField = -1;
    if (plan == nullptr) return 0;
    return splitWithPlan<false>(*plan, line, length, out);
}

void presetSplitNames(const SplitPlan* plan, ParsedLine* out)
{
    if (plan == nullptr || out == nullptr) return;
    if (plan->fields > kMaxFields) {
        // A refused line leaves every slot cleared, its name too.
        for (FieldValue& v : out->values) std::memset(v.Name, 0, sizeof v.Name);
        return;
    }
    // Every split names slots 0 .. fields-1 after the fields, found or not.
    int k = 0;
    for (const FieldDef* f = plan->format->head; f != nullptr; f = f->next, ++k) copyName(out->values[k].Name, f->Name);
}

int applyFilter(const LogFormat* format, const char* line, int length, ParsedLine* out)
{
    if (out == nullptr) return 0;
    out->count = 0;
    out->failedField = -1;
    if (format == nullptr) return 0;
    // The plan of this one line: only the steps of its fields are written.
    SplitPlan plan;
    logformat_split::compilePlan(format, plan);
    return splitWithPlan(plan, line, length, out);
}

int applyFilterWithAlerts(const LogFormat* format, const char* line, int length, ParsedLine* out,
                          AlertCheck* alerts)
{
    const int result = applyFilter(format, line, length, out);
    if (alerts != nullptr) alerts->CheckEvent(format, line, length, result, out);
    return result;
}

int applySplitPlanWithAlerts(const SplitPlan* plan, const char* line, int length, ParsedLine* out,
                             AlertCheck* alerts)
{
    const int result = applySplitPlan(plan, line, length, out);
    if (alerts != nullptr) alerts->CheckEvent(splitPlanFormat(plan), line, length, result, out);
    return result;
}
