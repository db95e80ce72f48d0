// The line splitter: applies a compiled log format (SplitPlan.h) to one
// line. One class, Splitter, holds the working state of a split, and its
// members are the split: separator mode, word mode's loop over the fields,
// the lanes that search the usual shapes of the usual fields and the general
// search that takes every other field, and the storing of the values. It is
// kept whole, in one file, because those members share that state in
// registers and are all inlined into one loop per build (the baseline and
// the x86-64 v3 one, see splitLine): split apart, the loop would call out
// for every field of every line. The pieces that stand on their own are
// beside it: the plan (SplitPlan.h), the line's copy and word mask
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
#include "common/logformat/ValueRuns.h"
#include "common/logformat/ValueScan.h"

using namespace logformat_text;
using logformat_scan::locateValue;
using logformat_scan::scanWindowed;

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
        const int at = findNeedle<false>(buf, length, st.prefixLength <= pos ? pos - st.prefixLength : pos,
                                         st.def->Prefix, st.prefixLength);
        if (at >= 0) from = at + st.prefixLength;
    }
    const int start = from < length ? words.nextWord(from) : length;
    const int end = start < length ? words.wordEnd(start) : length;
    return recordFailure(out, k, start, end - start);
}

// Whether the value at `start` of the padded copy `buf` belongs to an
// occurrence of the prefix (`prefixLength` bytes): the prefix ends at
// `start` or before it with no blank in between. A value further on (after
// "code= " the "b" of "bytes=12", after "user= " the "host=web01" of the
// next key) is another key's: the key's own value is empty, and the field is
// not found. Out of line: the searches call it only for a value that does
// not start right at the prefix's end, which is rare.
__attribute__((noinline, cold)) bool valueFollowsPrefix(const char* buf, int start, const char* prefix,
                                                        int prefixLength)
{
    for (int e = start; e >= prefixLength; --e) {
        if (std::memcmp(buf + e - prefixLength, prefix, static_cast<size_t>(prefixLength)) == 0) return true;
        if (isBlank(buf[e - 1])) return false;
    }
    return false;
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
class Splitter {
public:
    Splitter(const SplitPlan& plan, const char* line, int length, ParsedLine* out, LineCopy& copy)
        : m_plan(plan), m_format(plan.format), m_line(line), m_length(length), m_out(out), m_set(plan.set),
          m_word(copy.word), m_buf(copy.buf)
    {
        m_times.formatHasDate = plan.hasDate;
    }

    __attribute__((always_inline)) int split() { return m_format->separator != 0 ? splitSeparatorFields() : splitWordFields(); }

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

    bool isSep(char c) const { return separates(m_set, c); }
    bool isWord(char c) const { return !isBlank(c) && !isSep(c); }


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

    // ---- the word mask's walks (see LineCopy.h) over this line -------------

    __attribute__((always_inline)) WordMask words() const { return WordMask{m_word, m_lastBlock, m_length}; }
    // Word mode: whether the byte at i (at most the line's length) is a word
    // byte, from the word mask.
    __attribute__((always_inline)) bool isWordAt(int i) const { return words().isWordAt(i); }
    __attribute__((always_inline)) int nextWord(int i) const { return words().nextWord(i); }
    __attribute__((always_inline)) int wordEnd(int i) const { return words().wordEnd(i); }
    __attribute__((always_inline)) int nthWordStart(int base, int n) const { return words().nthWordStart(base, n); }
    __attribute__((always_inline)) int countWordsIn(int from, int to) const { return words().countWordsIn(from, to); }
    __attribute__((always_inline)) int endOfWords(int from, int n, int bound) const
    {
        return words().endOfWords(from, n, bound);
    }

    // The needle search (see NeedleSearch.h) in this line; W: the wide
    // build's search (its lanes only).
    template <bool W = false>
    __attribute__((always_inline)) int find(int from, const char (&needle)[64], int needleLength) const
    {
        return findNeedle<W>(m_buf, m_length, from, needle, needleLength);
    }

    // find(from, ...) for the first search of a field, which the search
    // from the line's start gives whenever its place is at or after `from`
    // (or there is none): that search need not wait for the fields before
    // to be found, so the processor runs it beside them. A place before
    // `from` is searched for again from there.
    __attribute__((always_inline)) int findAfter(int from, const char (&needle)[64], int needleLength) const
    {
        // A short rest of the line, as the last fields of a line have it, is
        // searched at once: one step instead of the whole line's.
        if (m_length - from <= 32) return find<Wide>(from, needle, needleLength);
        const int early = find<Wide>(0, needle, needleLength);
        if (early < 0 || early >= from) return early;
        return find<Wide>(from, needle, needleLength);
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

    int splitSeparatorFields()
    {
        int end = m_length;
        while (end > 0 && isBlank(m_line[end - 1])) --end;
        if (end <= 1) return 0;
        const char separator = m_format->separator;
        // The separators of the line as bits, 64 bytes a block, classified as
        // far as the columns are sought.
        int built = 0;
        auto block = [&](int b) -> uint64_t {
            for (; built <= b; ++built) m_word[built] = separatorBlock(built, separator, end);
            return m_word[b];
        };
        const int lastBlock = (end - 1) >> 6;
        auto nextSeparator = [&](int from) -> int {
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
            // Fields left without a column.
            for (; f != nullptr; f = f->next, ++k) {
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

    // First character at or after i (before `end`) that can begin a value of
    // the format; -1 when none.
    __attribute__((always_inline)) int skipToValue(int i, int end, int format) const
    {
        if (format == FF_DATE_MONDY || format == FF_DATE_MOND) {
            for (; i < end; ++i)
                if (isLetter(m_buf[i])) return i;
            return -1;
        }
        if (format == FF_VARIABLE_STRING || format == FF_TIMESTAMP || (format >= 17 && format <= FF_EVENT)) {
            for (; i < end; ++i) {
                const char c = m_buf[i];
                if (!isBlank(c) && c != ';' && c != ',' && c != '(') return i;
            }
            return -1;
        }
        bool skippedOther = false;
        for (; i < end; ++i) {
            const char c = m_buf[i];
            if (isDigit(c)) return i;
            if (isBlank(c) || c == ';' || c == ',') {
                if (skippedOther) return -1;
            } else {
                skippedOther = true;
            }
        }
        return -1;
    }

    // For a Decimal Value, an address or a hh:mm:ss time found at a digit and
    // ending at `vend`: whether the runs that make the value's end (counted
    // from its start, up to the window end `we`) end there too, with no word
    // separator before it. The value's runs are its own: digits (with the
    // dots of a decimal) between other bytes, at most 14 digits in all (a
    // longer decimal is cut after its 14th digit: the caller sees to it).
    __attribute__((always_inline)) bool endsRun(int format, int vend, int we) const
    {
        const char after = m_buf[vend];
        switch (format) {
        case FF_DECIMAL:
            return (vend == we || (!isDigit(after) && after != '.')) && !isSep(m_buf[vend - 1]);
        case FF_IPV4: case FF_TIME_HMS:
            return vend == we || !isDigit(after);
        default:
            return false;
        }
    }

    // The number of the 1 to 8 digits at `at` (nothing else) into m_preset.
    __attribute__((always_inline)) void presetDigits(int at, int n)
    {
        m_preset = digitsValue(m_buf + at, n);
        m_hasPreset = true;
    }

    // The number of a Decimal Value or a hh:mm:ss time that its scanner
    // accepted whole, into m_preset, as the conversion reads it: the digits
    // of a decimal (one '.' at most, twelve bytes at most); hour, minute and
    // second of a time (one or two digits each, after ':' or 'h').
    __attribute__((always_inline)) void presetNumber(int format, int at, int n)
    {
        const char* t = m_buf + at;
        if (format == FF_DECIMAL) {
            if (n > 9) return;  // may pass 2^32: left to the conversion
#if defined(__SSE2__)
            if (n <= 8 && (dotBits(m_buf, at) & ((uint32_t{1} << n) - 1)) == 0) {
                presetDigits(at, n);
                return;
            }
#endif
            uint32_t v = 0;
            for (int i = 0; i < n; ++i)
                if (isDigit(t[i])) v = v * 10 + static_cast<uint32_t>(t[i] - '0');
            m_preset = static_cast<int32_t>(v);
            m_hasPreset = true;
        } else if (format == FF_TIME_HMS) {
            int i = 0;
            auto part = [&] {
                int v = t[i++] - '0';
                if (i < n && isDigit(t[i])) v = v * 10 + (t[i++] - '0');
                return v;
            };
            const int hour = part();
            ++i;  // ':' or 'h'
            const int minute = part();
            if (i < n && t[i] == ':') ++i;
            const int second = part();
            m_preset = hour * 3600 + minute * 60 + second;
            m_hasPreset = true;
        }
    }

    // The address found by the search at `at` (three groups with their dots
    // and the start of a fourth), as its value's end and the scanner make it:
    // the whole fourth group, up to the window end `we` and to the 14th digit
    // of the value, must be 255 or below. Returns the value's length with its
    // number in m_preset, 0 when the fourth group is too large (the field is
    // not found), -1 when the text is not as expected (left to the general
    // steps).
    int addressFrom(int at, int we)
    {
        uint32_t number = 0;
        int i = at, digits = 0;
        for (int g = 0; g < 3; ++g) {
            uint32_t part = 0;
            const int first = i;
            while (i < we && isDigit(m_buf[i])) part = part * 10 + static_cast<uint32_t>(m_buf[i++] - '0');
            digits += i - first;
            if (i == first || i - first > 3 || part > 255 || i >= we || m_buf[i] != '.') return -1;
            number = number * 256 + part;
            ++i;
        }
        if (i >= we || !isDigit(m_buf[i])) return -1;
        uint32_t part = 0;
        for (; i < we && isDigit(m_buf[i]); ++i) {
            if (part < 1000000) part = part * 10 + static_cast<uint32_t>(m_buf[i] - '0');
            if (++digits == 14) {
                ++i;
                break;
            }
        }
        if (part > 255) return 0;
        m_preset = static_cast<int32_t>(number * 256 + part);
        m_hasPreset = true;
        return i - at;
    }

#if defined(__SSE2__)
    // The plain address and the "hh:mm:ss" time at d (see PlainValueScan.h),
    // their number into m_preset when they are found.
    __attribute__((always_inline)) int plainAddressAt(int d, int we)
    {
        int32_t number = 0;
        const int n = logformat_split::plainAddressAt<Wide>(m_buf, d, we, number);
        if (n > 0) {
            m_preset = number;
            m_hasPreset = true;
        }
        return n;
    }
    __attribute__((always_inline)) int plainTimeAt(int d)
    {
        int32_t seconds = 0;
        const int n = logformat_split::plainTimeAt(m_buf, d, seconds);
        if (n > 0) {
            m_preset = seconds;
            m_hasPreset = true;
        }
        return n;
    }
#endif

    // The windowed search's value in m_buf[ws .. we) when it starts at ws or at
    // ws + 1, for a format whose values start at a digit: its start, with its
    // length in vlen; -1 when the search gives no value there (a value further
    // on, or none). The windows tried are the search's own, in its order; a
    // digit inside a number is none of them.
    __attribute__((always_inline)) int valueNearStart(int ws, int we, int format, int& vlen) const
    {
        int lastLength = -1;
        for (int d = ws; d <= ws + 1 && d < we; ++d) {
            // (A digit right after a digit, or after a dot that follows a
            // digit where dots join the value's digits, starts no value.)
            if (!isDigit(m_buf[d]) ||
                (d > ws && logformat_scan::insideDigitRun(m_buf + ws, d - ws, logformat_scan::dotJoinsDigits(format))))
                continue;
            // Windows from q = ws (or the byte after a digit already tried) to d.
            for (int q = d == ws + 1 && isDigit(m_buf[ws]) ? d : ws; q <= d; ++q) {
                const int m = (q + logformat_scan::kScanWindow < we ? q + logformat_scan::kScanWindow : we) - d;
                if (m == lastLength) continue;
                lastLength = m;
                int s = 0;
#if defined(__SSE2__)
                const int n = format == FF_DECIMAL ? decimalAt(m_buf, d, m) : logformat_scan::runScanner(format, m_buf + d, m, s);
#else
                const int n = logformat_scan::runScanner(format, m_buf + d, m, s);
#endif
                if (n > 0) {
                    vlen = n;
                    return d + s;
                }
            }
            lastLength = -1;
        }
        return -1;
    }

    // Finds the value of a field other than a Fixed String. `pos` is the scan
    // position (moved back over a prefix here); `copyStart` receives the start
    // of the rest of the line that the search covered. True with the value in
    // (start, length), length possibly 0; false when the field is not found.
    // F is the field's format, known at compile time (-1: read at run time).
    template <int F>
    __attribute__((always_inline)) bool findWordValue(const SplitStep& st, int& pos, int& copyStart, int& start, int& length)
    {
        const FieldDef& f = *st.def;
        const int format = F >= 0 ? F : st.format;
        const int prefixLength = st.prefixLength;
        const int suffixLength = st.suffixLength;
        const int base = st.baseWordNum == 'b' ? 0 : pos;  // pos is 0 at the first field
        // A value of these formats starts at its first digit, and a digit is a
        // word byte unless the separators have digits.
        const bool digitValue = st.digitValue;
        const bool hasScanner = logformat_scan::boundedScanner(format) != nullptr;

        if (prefixLength <= pos) pos -= prefixLength;
        if (pos >= m_length) return false;
        copyStart = pos;
        int ws = pos, we = m_length;

        if (st.wordNumber >= 1) {
            const int w = nthWordStart(base, st.wordNumber);
            if (w < 0) return false;
            if (w >= pos) ws = w;
            ws = ws - prefixLength < copyStart ? copyStart : ws - prefixLength;
        }

        // A plain address, a "MMM dd" date or a "hh:mm:ss" time without
        // prefix and suffix has been looked for by its lane (see findValue):
        // what comes here is what the lane left undecided.

        bool retry = false;
        int suffixPos = -1;
        int vstart = 0, vlen = 0;
        for (;;) {
            if (prefixLength != 0 && !retry) {
                const int p = find(ws, f.Prefix, prefixLength);
                if (p < 0) return false;
                ws = p + prefixLength;
                if (st.baseWordNum != 0 && st.wordNumber >= 0) {
                    const int w = nthWordStart(base, st.wordNumber);
                    if (w >= 0 && ws < w) ws = ws + prefixLength < m_length ? ws + prefixLength : m_length;
                }
#if defined(__SSE2__)
                if (format == FF_DECIMAL && digitValue && ws < m_length &&
                    (suffixLength == 0 || !isDigit(f.Suffix[0]))) {
                    const int n = shortNumberAt(st, ws);
                    if (n > 0) {
                        start = ws;
                        length = n;
                        presetDigits(ws, n);
                        return true;
                    }
                }
#endif
                // After a prefix only a value at the window start or one byte
                // later is taken: look there first, the whole window only when
                // there is none (a value further on sends the search to the
                // next prefix, none at all ends it).
                if (suffixLength == 0 && digitValue) {
                    const int near = valueNearStart(ws, we, format, vlen);
                    if (near >= 0) {
                        vstart = near;
                        break;
                    }
                }
            }
            if (suffixLength != 0) {
                const int s = find(retry ? suffixPos : ws, f.Suffix, suffixLength);
                if (s < 0) return false;
                we = s;
                while (we > ws && !isWord(m_buf[we - 1])) --we;
                suffixPos = s + suffixLength;
                if (format != FF_VARIABLE_STRING && prefixLength == 0)
                    ws = wordRunStartBack(m_buf, ws, we, runsBack(format), format == FF_HEXADECIMAL ? kRuns.hex : kRuns.plain);
            }
            const char* v = nullptr;
            if (we > ws) {
                if (hasScanner) {
#if defined(__SSE2__)
                    if (format == FF_DECIMAL) {
                        const int at = decimalSearch(m_buf, ws, we, vlen);
                        v = at >= 0 ? m_buf + at : nullptr;
                    } else {
                        v = scanWindowed(m_buf + ws, we - ws, format, &vlen);
                    }
#else
                    v = scanWindowed(m_buf + ws, we - ws, format, &vlen);
#endif
                } else {
                    v = m_buf + ws;
                    vlen = we - ws;
                }
            }
            if (v == nullptr) {
                if (suffixLength == 0) return false;
                ws = suffixPos;
                continue;
            }
            vstart = static_cast<int>(v - m_buf);
            if (suffixLength != 0) {
                if (format == FF_DATETIME_COMPACT && we - (vstart + vlen) > 1) {
                    // A date and time written with separators may run past the
                    // search's window: its scanner reads it whole from where it
                    // was found.
                    int s = 0;
                    const int n = logformat_scan::runScanner(format, v, std::min(we - vstart, 255), s);
                    if (n > vlen && s == 0) vlen = n;
                }
                if (we - (vstart + vlen) > 1) {
                    ws = vlen > 0 ? vstart + vlen : suffixPos + suffixLength;
                    continue;
                }
                if (format == FF_VARIABLE_STRING) {
                    const int words = countWordsIn(vstart, we);
                    if (st.wordCount > 0 && st.wordCount < words) {
                        vstart = nthWordStart(vstart, words - st.wordCount + 1);
                    } else if (st.wordCount > words && st.wordCount != -1) {
                        retry = true;
                        continue;
                    }
                }
            }
            if (prefixLength == 0 || vstart == ws || vstart == ws + 1) break;
        }

        if (digitValue) {
            // The value found starts at a digit inside the window: that is
            // where the skips to the value and over separators stop.
            start = vstart;
        } else if (format == FF_VARIABLE_STRING &&
                   (start = vstart < we && isWord(m_buf[vstart]) ? vstart : nextWord(vstart)) < we &&
                   m_buf[start] != ';' && m_buf[start] != ',' && m_buf[start] != '(') {
            // The first word byte, one that text may begin with: the skip to
            // the value stops before it or on it, the skip over separators
            // on it.
            if ((st.wordCount == 1 && suffixLength == 0) || (st.wordCount == -1 && !st.last)) {
                // One word: it ends at the first byte that is no word byte
                // (or at the window end), so no separator ends it.
                const int end = wordEnd(start);
                length = (end < we ? end : we) - start;
                if (length > kMaxValueLength) length = kMaxValueLength;
                return true;
            }
            if (suffixLength != 0 && st.wordCount != -1) {
                // Up to the suffix, whose search left a word byte before it.
                length = we - start;
                if (length > kMaxValueLength) length = kMaxValueLength;
                return true;
            }
        } else {
            // A hexadecimal value after a prefix is the word that follows it
            // (its letters and digits are hexadecimal digits, or it is not
            // there); searched without one, it begins a word's run.
            int i = format != FF_HEXADECIMAL ? skipToValue(vstart, we, format)
                    : prefixLength != 0     ? logformat_scan::hexValueStart(m_buf, vstart, we)
                                            : logformat_scan::hexValueSearch(m_buf, vstart, we);
            if (i < 0) return false;
            i = nextWord(i);
            if (i >= we) return false;
            start = i;
        }

        if (format == FF_IPV4 && digitValue) {
            const int n = addressFrom(vstart, we);
            if (n == 0) return false;
            if (n > 0) {
                length = n;
                return true;
            }
        }
        if (digitValue && start == vstart && (format != FF_DECIMAL || vlen <= 14) &&
            endsRun(format, vstart + vlen, we)) {
            // The value found ends where its runs end: that is where the
            // value's end is put, and its scanner finds it again, whole.
            length = vlen;
            presetNumber(format, vstart, vlen);
            return true;
        }

        int end;
        if (format == FF_VARIABLE_STRING) {
            if (st.wordCount == -1) {
                if (!st.last) {
                    end = endOfWords(start, 1, we);
                    if (end < 0) return false;
                } else {
                    end = m_length;
                }
            } else if (st.wordCount > 0 && suffixLength == 0) {
                end = endOfWords(start, st.wordCount, we);
                if (end < 0) return false;
            } else {
                end = we;
            }
        } else if (format == FF_HEXADECIMAL) {
            end = hexRunEnd(m_buf, start, we);
        } else {
            end = wordRunEnd(m_buf, start, we, runsForward(format), format == FF_DECIMAL);
        }
        while (end > start && isSep(m_buf[end - 1])) --end;
        length = end - start;
        if (length > kMaxValueLength) length = kMaxValueLength;
        // A value whose text is exactly the one the search found is found
        // again, whole, by its scanner (the date-and-time stamp excepted: its
        // scanner wants 14 bytes from the first digit), so it stands.
        if (start == vstart && length == vlen && format != FF_DATETIME_COMPACT) return true;
        if (length > 0) {
            const char* s = m_buf + start;
            if (!locateValue(format, &s, &length)) return false;
            start = static_cast<int>(s - m_buf);
        }
        return true;
    }

#if defined(__SSE2__)
    // The lanes: each finds what the general search finds for its shape of
    // field, 1 with the value in (start, length), 0 when the field is not
    // found, -1 when the general search must decide. `pos` is the scan
    // position.

    // Where a field without prefix starts its search: the scan position, or
    // the start of its word number when that lies further; -1 when the line
    // has fewer words (or nothing left).
    __attribute__((always_inline)) int bareWindowStart(const SplitStep& st, int pos)
    {
        if (pos >= m_length) return -1;
        if (st.wordNumber < 1) return pos;
        const int w = nthWordStart(st.baseWordNum == 'b' ? 0 : pos, st.wordNumber);
        return w < 0 ? -1 : w > pos ? w : pos;
    }

    // A short number right after the prefix, as in "port 22" or "[1234]", at
    // ws (inside the line): its 1 to 8 digits end before a byte that is no
    // dot, or right at the suffix, which its search then finds there. The
    // search's windows, the value's runs and the conversion all take such
    // digits whole. Their count; 0 for any other text.
    __attribute__((always_inline)) int shortNumberAt(const SplitStep& st, int ws) const
    {
        const int n = __builtin_ctz(~digitBits(m_buf, ws));
        if (n < 1 || n > 8) return 0;
        const int suffixLength = st.suffixLength;
        const char* suffix = st.def->Suffix;
        if (suffixLength == 0) return m_buf[ws + n] != '.' ? n : 0;
        const bool atSuffix = ws + n + suffixLength <= m_length && m_buf[ws + n] == suffix[0] &&
                              (suffixLength == 1 ||
                               std::memcmp(m_buf + ws + n + 1, suffix + 1, static_cast<size_t>(suffixLength - 1)) == 0);
        return atSuffix ? n : 0;
    }

    __attribute__((always_inline)) int decimalAfterPrefix(const SplitStep& st, int pos, int& start, int& length)
    {
        const FieldDef& f = *st.def;
        const int prefixLength = st.prefixLength;
        if (prefixLength <= pos) pos -= prefixLength;
        if (pos >= m_length) return 0;
        for (int from = pos;;) {
            const int p = from == pos ? findAfter(from, f.Prefix, prefixLength)
                                      : find<Wide>(from, f.Prefix, prefixLength);
            if (p < 0) return 0;
            const int ws = p + prefixLength;
            if (ws >= m_length) return 0;
            const int n = shortNumberAt(st, ws);
            if (n > 0) {
                start = ws;
                length = n;
                presetDigits(ws, n);
                return 1;
            }
            if (isDigit(m_buf[ws])) return -1;
            if (st.suffixLength == 0) {
                // A value of the search starts at ws or one byte later, or
                // the search goes on to the next prefix when it sees one
                // further on, else the field is not found.
                if (isDigit(m_buf[ws + 1]) || find<Wide>(ws, f.Prefix, prefixLength) >= 0) return -1;
                return 0;
            }
            // Up to the suffix: a window without a digit ("[UFW BLOCK]")
            // sends the search on to the next prefix after the suffix.
            const int s = find<Wide>(ws, f.Suffix, st.suffixLength);
            if (s < 0) return 0;
            int we = s;
            while (we > ws && !isWordAt(we - 1)) --we;
            if (we > ws && nextDigit(m_buf, ws, we) >= 0) return -1;
            from = s + st.suffixLength;
        }
    }

    __attribute__((always_inline)) int oneWord(const SplitStep& st, int pos, int& start, int& length)
    {
        const int prefixLength = st.prefixLength;
        int ws;
        if (prefixLength != 0) {
            if (prefixLength <= pos) pos -= prefixLength;
            if (pos >= m_length) return 0;
            const int p = findAfter(pos, st.def->Prefix, prefixLength);
            if (p < 0) return 0;
            ws = p + prefixLength;
        } else {
            ws = bareWindowStart(st, pos);
            if (ws < 0) return 0;
        }
        if (ws >= m_length) return 0;
        // The first word byte, one that text may begin with, to the end of its word.
        int s = isWordAt(ws) ? ws : nextWord(ws);
        if (s >= m_length) return 0;
        if (m_buf[s] == ';' || m_buf[s] == ',' || m_buf[s] == '(') {
            // Text does not begin with these ("(root)" gives "root)"): the
            // value is the word at the first byte from ws that is none of
            // them nor a blank, or the next word after it.
            int i = ws;
            while (i < m_length && (isBlank(m_buf[i]) || m_buf[i] == ';' || m_buf[i] == ',' || m_buf[i] == '(')) ++i;
            if (i >= m_length) return 0;
            s = nextWord(i);
            if (s >= m_length) return 0;
        }
        // Past the prefix's end only when no blank stands between (followsPrefix).
        if (prefixLength != 0 && s != ws && !followsPrefix(st, s)) [[unlikely]]
            return 0;
        const int end = wordEnd(s);
        start = s;
        length = (end < m_length ? end : m_length) - s;
        if (length > kMaxValueLength) length = kMaxValueLength;
        return 1;
    }

    __attribute__((always_inline)) int textToSuffix(const SplitStep& st, int pos, int& start, int& length)
    {
        const int ws = bareWindowStart(st, pos);
        if (ws < 0) return 0;
        const int s = findAfter(ws, st.def->Suffix, st.suffixLength);
        if (s < 0) return 0;
        // The text ends at its last word byte before the suffix; none there
        // sends the search to the next suffix.
        int we = s;
        while (we > ws && !isWordAt(we - 1)) --we;
        if (we <= ws) return -1;
        int v;
        if (st.wordCount == 1) {
            // Its last word (there is one, as a word byte ends the text):
            // after the last byte before it that is no word byte.
            v = ws;
            for (int b = (we - 1) >> 6;; --b) {
                uint64_t m = ~m_word[b];
                const int top = we - (b << 6);
                if (top < 64) m &= (uint64_t{1} << top) - 1;
                if (m != 0) {
                    const int i = (b << 6) + 63 - __builtin_clzll(m);
                    if (i >= ws) v = i + 1;
                    break;
                }
                if ((b << 6) <= ws) break;
            }
        } else {
            int vstart = ws;
            if (st.wordCount > 0) {
                // Its last words: fewer than asked for sends the search on.
                const int words = countWordsIn(ws, we);
                if (st.wordCount < words)
                    vstart = nthWordStart(ws, words - st.wordCount + 1);
                else if (st.wordCount > words)
                    return -1;
            }
            v = vstart < we && isWordAt(vstart) ? vstart : nextWord(vstart);
        }
        if (v >= we || m_buf[v] == ';' || m_buf[v] == ',' || m_buf[v] == '(') return -1;
        start = v;
        length = we - v > kMaxValueLength ? kMaxValueLength : we - v;
        return 1;
    }

    __attribute__((always_inline)) int address(const SplitStep& st, int pos, int& start, int& length)
    {
        const int ws = bareWindowStart(st, pos);
        if (ws < 0) return 0;
        // The search tries the digits in turn from the window start; at the
        // first one, a plain address is found, whole.
        const int d = nextDigit(m_buf, ws, m_length);
        if (d < 0) return 0;
        const int n = plainAddressAt(d, m_length);
        if (n <= 0) return -1;
        start = d;
        length = n;
        return 1;
    }

    // A plain address right at the end of the prefix, as in "from 10.1.2.3":
    // the search's first window there begins with it, and its scanner and
    // the address's end take it whole. Anything else at the prefix's end is
    // left to the general search.
    __attribute__((always_inline)) int addressAfterPrefix(const SplitStep& st, int pos, int& start, int& length)
    {
        const int prefixLength = st.prefixLength;
        if (prefixLength <= pos) pos -= prefixLength;
        if (pos >= m_length) return 0;
        const int p = findAfter(pos, st.def->Prefix, prefixLength);
        if (p < 0) return 0;
        const int ws = p + prefixLength;
        if (ws >= m_length) return 0;
        if (!isDigit(m_buf[ws])) {
            // No address at the prefix ("from unknown[10.1.2.3]"): the search
            // takes one a byte later, or goes on to the next prefix when it
            // sees one further on; else the field is not found.
            if (isDigit(m_buf[ws + 1]) || find<Wide>(ws, st.def->Prefix, prefixLength) >= 0) return -1;
            return 0;
        }
        const int n = plainAddressAt(ws, m_length);
        if (n <= 0) return -1;
        start = ws;
        length = n;
        return 1;
    }

    __attribute__((always_inline)) int monthDay(const SplitStep& st, int pos, int& start, int& length)
    {
        const int ws = bareWindowStart(st, pos);
        if (ws < 0) return 0;
        // The search's first window at ws is the one tried when a digit
        // stands in its 16 bytes, as the day found there does; no digit at
        // all means no date.
        int n = 0;
        const int at = plainMonthDayAt(m_buf, ws, m_length, n);
        if (at < 0) return nextDigit(m_buf, ws, m_length) < 0 ? 0 : -1;
        start = at;
        length = n;
        return 1;
    }

    __attribute__((always_inline)) int time(const SplitStep& st, int pos, int& start, int& length)
    {
        const int ws = bareWindowStart(st, pos);
        if (ws < 0) return 0;
        const int we = m_length;
        // The search tries the digits in turn; the time scanner reads at most
        // 8 bytes, so all windows of a digit that show 8 bytes or more give
        // one result. Near the window end the general search takes over.
        for (int p = ws;;) {
            const int d = nextDigit(m_buf, p, we);
            if (d < 0) return 0;
            const int q = d - (logformat_scan::kScanWindow - 1) > p ? d - (logformat_scan::kScanWindow - 1) : p;
            const int m = (q + logformat_scan::kScanWindow < we ? q + logformat_scan::kScanWindow : we) - d;
            if (m < 8) return -1;
            int n = plainTimeAt(d);
            if (n < 0) {
                int s = 0;
                n = logformat_scan::timeHmsIn(m_buf + d, m, s);
                if (n > 0) presetNumber(FF_TIME_HMS, d, n);
            }
            if (n > 0) {
                if (d + n == we || !isDigit(m_buf[d + n])) {
                    start = d;
                    length = n;
                    return 1;
                }
                m_hasPreset = false;
                return -1;
            }
            // The next digit that begins a number (a time never starts
            // inside one).
            p = d + 1;
            while (p < we && isDigit(m_buf[p])) ++p;
        }
    }
#endif

    // findWordValue for a Variable String that is the rest of the line
    // after its prefix (SplitStep::restOfLine), as in ": Accepted password
    // for alice", in line rather than through the general search's call:
    // its window runs from the prefix's end to the line's end, its value
    // from the first word byte that text may begin with to the last byte
    // that is no separator.
    __attribute__((always_inline)) bool findRestOfLine(const SplitStep& st, int pos, int& copyStart, int& start,
                                                       int& length)
    {
        const int prefixLength = st.prefixLength;
        if (prefixLength <= pos) pos -= prefixLength;
        if (pos >= m_length) return false;
        copyStart = pos;
        const int p = find(pos, st.def->Prefix, prefixLength);
        if (p < 0) return false;
        const int ws = p + prefixLength;
        if (ws >= m_length) return false;
        int s = isWord(m_buf[ws]) ? ws : nextWord(ws);
        if (s >= m_length || m_buf[s] == ';' || m_buf[s] == ',' || m_buf[s] == '(') {
            // Text does not begin with these: the value starts at the word
            // at the first byte that is none of them nor a blank.
            const int i = skipToValue(ws, m_length, FF_VARIABLE_STRING);
            if (i < 0) return false;
            s = nextWord(i);
            if (s >= m_length) return false;
        }
        // Past the prefix's end only when no blank stands between (followsPrefix).
        if (s != ws && !followsPrefix(st, s)) [[unlikely]]
            return false;
        int end = m_length;
        while (end > s && isSep(m_buf[end - 1])) --end;
        start = s;
        length = end - s > kMaxValueLength ? kMaxValueLength : end - s;
        return true;
    }

    // What the general search found, with the number it worked out.
    struct Found {
        bool found;
        bool hasPreset;
        int start, length, copyStart;
        int32_t preset;
    };

    // The general search, out of line and on a copy of the splitter: the
    // loop over the fields stays small, and its variables stay in registers.
    __attribute__((noinline)) static Found findGeneral(Splitter s, const SplitStep& st, int pos)
    {
        Found r{};
        r.copyStart = pos;
        r.found = s.findWordValueOf(st, pos, r.copyStart, r.start, r.length);
        // A value that does not follow its prefix is another key's (followsPrefix).
        if (r.found && st.prefixLength != 0 && !s.followsPrefix(st, r.start)) {
            r.found = false;
            s.m_hasPreset = false;
        }
        r.hasPreset = s.m_hasPreset;
        r.preset = s.m_preset;
        return r;
    }

    // lineEventTime of `times`, out of line, through a copy.
    __attribute__((noinline)) static time_t eventTimeOf(LineTimes times) { return lineEventTime(times); }

    // The value of a field other than a Fixed String: see findWordValue.
    // `copyStart` is set by the general search (and the rest of the line's
    // search) only; a lane's search covers the line from the scan position,
    // or from the prefix's length before it.
    __attribute__((always_inline)) bool findValue(const SplitStep& st, int pos, int& copyStart, int& start, int& length)
    {
        int r = -1;
#if defined(__SSE2__)
        switch (st.lane) {
        case kLaneDecimalAfterPrefix: r = decimalAfterPrefix(st, pos, start, length); break;
        case kLaneOneWord: r = oneWord(st, pos, start, length); break;
        case kLaneTextToSuffix: r = textToSuffix(st, pos, start, length); break;
        case kLaneAddress: r = address(st, pos, start, length); break;
        case kLaneAddressAfterPrefix: r = addressAfterPrefix(st, pos, start, length); break;
        case kLaneMonthDay: r = monthDay(st, pos, start, length); break;
        case kLaneTime: r = time(st, pos, start, length); break;
        case kLaneGeneral: break;
        default: __builtin_unreachable();  // a plan holds lanes only
        }
#endif
        if (r >= 0) return r != 0;
        if (st.restOfLine) return findRestOfLine(st, pos, copyStart, start, length);
        const Found g = findGeneral(*this, st, pos);
        m_hasPreset = g.hasPreset;
        m_preset = g.preset;
        copyStart = g.copyStart;
        start = g.start;
        length = g.length;
        return g.found;
    }

    // valueFollowsPrefix for field `st` in this line.
    __attribute__((always_inline)) bool followsPrefix(const SplitStep& st, int start) const
    {
        return valueFollowsPrefix(m_buf, start, st.def->Prefix, st.prefixLength);
    }

    // One instance of the search for each format, where the format's scanner,
    // runs and skips are fixed; codes outside the table use the general one.
    __attribute__((always_inline)) bool findWordValueOf(const SplitStep& st, int& pos, int& copyStart, int& start, int& length)
    {
        switch (st.format) {
        case FF_VARIABLE_STRING: return findWordValue<FF_VARIABLE_STRING>(st, pos, copyStart, start, length);
        case FF_DECIMAL: return findWordValue<FF_DECIMAL>(st, pos, copyStart, start, length);
        case FF_HEXADECIMAL: return findWordValue<FF_HEXADECIMAL>(st, pos, copyStart, start, length);
        case FF_IPV4: return findWordValue<FF_IPV4>(st, pos, copyStart, start, length);
        case FF_DATE_DMY: return findWordValue<FF_DATE_DMY>(st, pos, copyStart, start, length);
        case FF_DATE_MDY: return findWordValue<FF_DATE_MDY>(st, pos, copyStart, start, length);
        case FF_DATE_YMD: return findWordValue<FF_DATE_YMD>(st, pos, copyStart, start, length);
        case FF_DATETIME_COMPACT: return findWordValue<FF_DATETIME_COMPACT>(st, pos, copyStart, start, length);
        case FF_TIME_HMS: return findWordValue<FF_TIME_HMS>(st, pos, copyStart, start, length);
        case FF_DATE_DMONY: return findWordValue<FF_DATE_DMONY>(st, pos, copyStart, start, length);
        case FF_DATE_MONDY: return findWordValue<FF_DATE_MONDY>(st, pos, copyStart, start, length);
        case FF_TIMESTAMP: return findWordValue<FF_TIMESTAMP>(st, pos, copyStart, start, length);
        case FF_TIME_AMPM: return findWordValue<FF_TIME_AMPM>(st, pos, copyStart, start, length);
        case FF_DATE_DMON: return findWordValue<FF_DATE_DMON>(st, pos, copyStart, start, length);
        case FF_DATE_MOND: return findWordValue<FF_DATE_MOND>(st, pos, copyStart, start, length);
        case FF_TIME_HM: return findWordValue<FF_TIME_HM>(st, pos, copyStart, start, length);
        default: return findWordValue<-1>(st, pos, copyStart, start, length);
        }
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
        bool tillNextBefore = false;  // the previous field stored a "Till the next field" value
        const int fields = m_plan.fields;
        int k = 0;
        for (; k < fields; ++k) {
            const SplitStep& st = m_plan.steps[k];
            const FieldDef& f = *st.def;
            int start = 0, length = 0, copyStart = -1;
            bool found = false, stored = false;
            m_hasPreset = false;
            if (!Plain && st.format == FF_FIXED_STRING) {
                const int at = find<Wide>(pos, f.rules[0].Operand1, st.fixedLength);
                if (at >= 0) {
                    start = at;
                    length = st.fixedLength;
                    copyStart = pos;
                    storeFieldValue<true>(k, f, start, length);
                    found = stored = true;
                }
            } else if (findValue(st, pos, copyStart, start, length)) {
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
                tillNextBefore = false;
                continue;
            }
            count += stored;
            if (!Plain && stored && tillNextBefore) {
                // The previous value runs up to this one: over what this
                // field's search covered (from the scan position, or from the
                // prefix's length before it) without the separators before it.
                if (copyStart < 0) copyStart = st.prefixLength <= pos ? pos - st.prefixLength : pos;
                int j = start - 1;
                while (j >= copyStart && isSep(m_buf[j])) --j;
                if (j >= copyStart) {
                    FieldValue& previous = m_out->values[k - 1];
                    int grown = previous.length + (j - copyStart + 1);
                    if (grown > kMaxValueLength) grown = kMaxValueLength;
                    // Never past the line's end: a prefix moves the scan
                    // position back into the value, and the growth counts
                    // those bytes a second time.
                    if (grown > m_length - previous.offset) grown = m_length - previous.offset;
                    previous.length = grown;
                }
            }
            tillNextBefore = !Plain && stored && st.tillNext;
            pos = start + length;
        }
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
    int m_length;
    ParsedLine* m_out;
    LineTimes m_times;
    const SeparatorSet& m_set;
    int m_done = 0;                        // slots written: 0 .. m_done-1
    const FieldDef* m_rest = nullptr;      // the field after slot m_done-1
    // Word mode only.
    int32_t m_preset = 0;                  // the number of the value just found, when
    bool m_hasPreset = false;              // the search worked it out already
    int m_lastBlock = 0;                   // block of the byte at the line's end
    uint64_t* const m_word;                // the copy's word mask
    char* const m_buf;                     // the copy of the line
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
