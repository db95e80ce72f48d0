#pragma once
// The runs of a value: a value's text seen as runs of letters, of digits and
// of other bytes, as the split bounds a value by counting them (a date of
// three runs, an address of four). Here are the byte classes of the runs, the
// number of runs a value of each format takes, and the walks over the runs
// of the padded copy of a line (see LineCopy.h). Pure and thread-safe;
// inline, as the split's general search runs them per field. Internal to
// the log-format engine.
// The functions here have internal linkage (an unnamed namespace), as they
// had in the splitter's own file: the compiler weighs inlining them as it
// did there.

#include <cstdint>

#include "common/logformat/LogFormat.h"
#include "common/logformat/TextClass.h"
#include "common/logformat/ValueScan.h"

namespace logformat_split {
namespace {

using logformat_text::isDigit;

enum RunClass : uint8_t { kLetters = 0, kDigits = 1, kOther = 2 };

// Run classes of every byte; the second table counts '.' as a digit (Decimal
// Value), the third the letters a-f and A-F (Hexadecimal Value: its digits
// make one run, so that 1a2b is one value and not four).
struct RunTables {
    uint8_t plain[256];
    uint8_t decimal[256];
    uint8_t hex[256];
    constexpr RunTables() : plain(), decimal(), hex()
    {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            plain[c] = static_cast<uint8_t>(letter ? kLetters : digit ? kDigits : kOther);
            decimal[c] = c == '.' ? static_cast<uint8_t>(kDigits) : plain[c];
            hex[c] = hexLetter ? static_cast<uint8_t>(kDigits) : plain[c];
        }
    }
};
inline constexpr RunTables kRuns;

inline uint8_t runClass(char c, const uint8_t* table) { return table[static_cast<uint8_t>(c)]; }

// Runs that make a value of the format, counted back from its end when a
// suffix bounds it, and forward from its start.
constexpr int runsBack(int format)
{
    if (format == FF_IPV4 || format == FF_TIME_AMPM) return 4;
    // A date and time with separators between its six groups is eleven
    // runs; written without, one.
    if (format == FF_DATETIME_COMPACT) return 11;
    if (format >= FF_DATE_DMY && format <= FF_DATE_YMOND) return 3;
    if (format >= FF_DATE_DMON && format <= FF_TIME_HM) return 2;
    return 1;
}

constexpr int runsForward(int format)
{
    switch (format) {
    case FF_IPV4: return 4;
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD:
    case FF_TIME_HMS: case FF_DATE_DMONY: case FF_DATE_MONDY: case FF_DATE_YMOND: return 3;
    case FF_DATETIME_COMPACT: return 12;
    case FF_TIME_AMPM: return 6;
    case FF_DATE_DMON: case FF_DATE_MOND: case FF_TIME_HM: return 2;
    default: return 1;
    }
}

// Start of the value of n runs that ends at `end`: walks back from the
// character at `end` (included) down to `start`.
__attribute__((always_inline)) inline int wordRunStartBack(const char* buf, int start, int end, int n,
                                                           const uint8_t* table)
{
    const int need = n < 1 ? 1 : n;
    uint8_t previous = runClass(buf[end], table);
    int changes = 0;
    for (int i = end - 1; i >= start; --i) {
        const uint8_t c = runClass(buf[i], table);
        if (c != previous && previous != kOther && ++changes >= need) return i + 1;
        previous = c;
    }
    return start;
}

// End of the value of n runs that starts at `start`, or right after its
// 14th digit (a date's groups: a longer run of digits holds a date and time
// in its first 14); never beyond `end`. A Decimal Value (dotIsDigit) is
// never cut: a number of any length is read whole, as separator mode reads
// it. Walks a run at a time.
__attribute__((always_inline)) inline int wordRunEnd(const char* buf, int start, int end, int n, bool dotIsDigit)
{
    if (start >= end) return start;
    const uint8_t* table = dotIsDigit ? kRuns.decimal : kRuns.plain;
    const int need = n < 1 ? 1 : n;
    int changes = 0, digits = 0, i = start;
    for (;;) {
        const uint8_t run = runClass(buf[i], table);
        if (run == kDigits) {
            if (dotIsDigit) {
                while (++i < end && runClass(buf[i], table) == kDigits) {
                }
            } else {
                do {
                    if (++digits == 14) return i + 1;
                } while (++i < end && isDigit(buf[i]));
            }
        } else {
            while (++i < end && runClass(buf[i], table) == run) {
            }
        }
        if (i >= end) return end;
        if (run != kOther && ++changes >= need) return i;
    }
}

// The length of the Decimal Value found at the digit `at` with `vlen`
// bytes by a search whose windows show 16 bytes at most: its whole run of
// digits and dots before `end` when that holds one dot at most (the value
// the decimal scanner reads from `at`), else `vlen` as found.
inline int wholeDecimalLength(const char* buf, int at, int end, int vlen)
{
    int i = at + vlen, dots = 0;
    for (int j = at; j < i; ++j) dots += buf[j] == '.';
    for (; i < end; ++i) {
        const char c = buf[i];
        if (c == '.') {
            if (++dots > 1) return vlen;
        } else if (!isDigit(c)) {
            break;
        }
    }
    return i - at;
}

}  // namespace
}  // namespace logformat_split
