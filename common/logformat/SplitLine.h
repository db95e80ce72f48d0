#pragma once
// The line that a word-mode split works on: the padded copy of the line and
// its word mask (LineCopy.h), the word separators, and the number that a
// search worked out for the value it found (so that the value is not
// converted a second time). Its members are the steps every search takes:
// the word walks, the needle search, the skip to a value's first byte, and
// whether a value follows its key. The splitter is one (LineSplitter.cpp),
// and the searches (Search*.h) work on it. Internal to the log-format
// engine; inline, as the split runs them per field.
// The functions here have internal linkage (an unnamed namespace), as they
// had in the splitter's own file: the compiler weighs inlining them as it
// did there.

#include <cstdint>
#include <cstring>

#include "common/logformat/KeyedValues.h"
#include "common/logformat/LineCopy.h"
#include "common/logformat/LogFormat.h"
#include "common/logformat/NeedleSearch.h"
#include "common/logformat/PlainValueScan.h"
#include "common/logformat/SplitPlan.h"
#include "common/logformat/TextClass.h"
#include "common/logformat/ValueConvert.h"

namespace logformat_split {
namespace {

using namespace logformat_text;

struct SplitLine {
    SplitLine(const SeparatorSet& set, uint64_t* word, char* buf, int length)
        : m_set(set), m_word(word), m_buf(buf), m_length(length)
    {
    }

    // Whether a byte is a word separator, and whether it is a word byte.
    bool isSep(char c) const { return separates(m_set, c); }
    bool isWord(char c) const { return !isBlank(c) && !isSep(c); }

    // The word mask's walks (see LineCopy.h) over this line.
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
    template <bool Wide>
    __attribute__((always_inline)) int findAfter(int from, const char (&needle)[64], int needleLength) const
    {
        // A short rest of the line, as the last fields of a line have it, is
        // searched at once: one step instead of the whole line's.
        if (m_length - from <= 32) return find<Wide>(from, needle, needleLength);
        const int early = find<Wide>(0, needle, needleLength);
        if (early < 0 || early >= from) return early;
        return find<Wide>(from, needle, needleLength);
    }

    // The place of the prefix of field `st` (the key it names, where a key
    // begins; findKey) at or after `from`; -1 when none.
    template <bool W = false>
    __attribute__((always_inline)) int findPrefix(int from, const SplitStep& st) const
    {
        return findKey<W>(m_buf, m_length, from, st);
    }

    // findPrefix as findAfter searches: from the line's start first, unless
    // the rest of the line is short.
    template <bool Wide>
    __attribute__((always_inline)) int findPrefixAfter(int from, const SplitStep& st) const
    {
        if (m_length - from <= 32) return findPrefix<Wide>(from, st);
        const int early = findPrefix<Wide>(0, st);
        if (early < 0 || early >= from) return early;
        return findPrefix<Wide>(from, st);
    }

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

#if defined(__SSE2__)
    // The plain address and the "hh:mm:ss" time at d (see PlainValueScan.h),
    // their number into m_preset when they are found.
    template <bool Wide>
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

    // Whether the value at `start` belongs to an occurrence of the prefix of
    // field `st` (prefixOfValue).
    __attribute__((always_inline)) bool followsPrefix(const SplitStep& st, int start) const
    {
        return prefixOfValue(m_buf, start, *st.needle, st.prefixLength, m_set, st.keyDelimiter != 0) >= 0;
    }

    const SeparatorSet& m_set;
    uint64_t* const m_word;                // the copy's word mask
    char* const m_buf;                     // the copy of the line
    int m_length;                          // the line's length
    int m_lastBlock = 0;                   // block of the byte at the line's end
    int32_t m_preset = 0;                  // the number of the value just found, when
    bool m_hasPreset = false;              // the search worked it out already
};

}  // namespace
}  // namespace logformat_split
