#pragma once
// Conversions of a found value's text into its number that need no state:
// decimal digits, dotted addresses, atoi-style stamps and times of day.
// Shared by the public conversions and the line splitter, which calls them
// inline. The texts are counted and hold no NUL. Pure and thread-safe.

#include <cstdint>

#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"
#include "common/logformat/TextClass.h"

namespace logformat_convert {

using namespace logformat_text;

// The date of a value (local midnight, 0 when it does not parse) for a date
// format (4 to 6, 9 to 11, 14, 15): fieldTime mode 1. `text` holds n bytes
// and may be read 16 bytes on. Remembers the last text of the thread.
int64_t splitFieldDate(const char* text, int n, int format);

// atoi of a counted text: leading white space, a sign, digits; wraps like a
// 64-bit accumulator cut to 32 bits.
inline int64_t atoiCounted(const char* t, int n)
{
    int i = 0;
    while (i < n && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    uint64_t v = 0;
    while (i < n && isDigit(t[i])) {
        v = v * 10 + static_cast<uint64_t>(t[i] - '0');
        ++i;
    }
    return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

// Seconds since midnight of a value's time of day; false when it does not parse.
inline bool parseFieldTimeOfDay(const char* t, int n, int format, int64_t& seconds)
{
    int i = 0;
    auto skipToDigit = [&] { while (i < n && !isDigit(t[i])) ++i; };
    auto advance = [&](int count) { i = i + count < n ? i + count : n; };
    if (format == FF_DATETIME_COMPACT) {
        skipToDigit();
        advance(4);
        skipToDigit();
        advance(2);
        skipToDigit();
        advance(2);
    }
    auto readPart = [&](int& part) {
        part = t[i] - '0';
        ++i;
        if (i < n && isDigit(t[i])) {
            part = part * 10 + (t[i] - '0');
            ++i;
        }
    };
    int hour = 0, minute = 0, second = 0;
    skipToDigit();
    if (i >= n) return false;
    readPart(hour);
    skipToDigit();
    if (i >= n) return false;
    readPart(minute);
    skipToDigit();
    if (i < n) readPart(second);
    if (format == FF_TIME_AMPM) {
        // Standard 12-hour clock: 12 pm is noon, 12 am is midnight.
        bool pm = false, am = false;
        for (int k = 0; k + 1 < n; ++k) {
            const char a = toLowerAscii(t[k]), b = toLowerAscii(t[k + 1]);
            if (b == 'm') {
                if (a == 'p') pm = true;
                else if (a == 'a') am = true;
            }
        }
        if (pm) {
            if (hour < 12) hour += 12;
        } else if (am && hour == 12) {
            hour = 0;
        }
    }
    seconds = hour * 3600 + minute * 60 + second;
    return true;
}

// Dotted IPv4 text as a number, first byte most significant; 0 with fewer
// than four parts.
inline uint32_t ipToIntCounted(const char* text, int n)
{
    // A plain dotted address (what the scanner lets through): read directly.
    {
        uint32_t result = 0, part = 0;
        int dots = 0, i = 0;
        for (; i < n; ++i) {
            const char c = text[i];
            if (isDigit(c)) {
                part = part * 10u + static_cast<uint32_t>(c - '0');
                if (part > 0xFFFFFFu) break;  // leave long runs to the general reading
            } else if (c == '.' && dots < 3) {
                result = result * 256u + part;
                part = 0;
                ++dots;
            } else {
                break;
            }
        }
        if (i == n && dots == 3) return result * 256u + part;
    }

    uint32_t parts[4] = {0, 0, 0, 0};
    int count = 0, begin = 0;
    for (int i = 0; i <= n && count < 4; ++i) {
        if (i == n || text[i] == '.') {
            parts[count++] = static_cast<uint32_t>(atoiCounted(text + begin, i - begin));
            begin = i + 1;
        }
    }
    if (count < 4) return 0;
    return ((parts[0] * 256u + parts[1]) * 256u + parts[2]) * 256u + parts[3];
}

// Every decimal digit read as one unsigned number; -1 when it wrapped.
inline int32_t digitsToIntCounted(const char* text, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        if (!isDigit(text[i])) continue;
        const uint32_t next = v * 10u + static_cast<uint32_t>(text[i] - '0');
        if (next < v) return -1;
        v = next;
    }
    return static_cast<int32_t>(v);
}

// Every hexadecimal digit read as one unsigned number, other characters
// skipped (so 0x1F gives 31); -1 when it does not fit in 32 bits.
inline int32_t hexDigitsToIntCounted(const char* text, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (!isHexDigit(c)) continue;
        if (v > 0x0FFFFFFFu) return -1;
        const uint32_t digit = isDigit(c) ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        v = v * 16u + digit;
    }
    return static_cast<int32_t>(v);
}

// Computes v->value from its text (n bytes) for every format but the dates
// (4 to 7, 9 to 11, 14, 15), and records the time of day or the stamp in
// *times. False for a date, with nothing done: dates need the caches of
// local midnights (convertSplitValue).
inline __attribute__((always_inline)) bool convertWithoutDate(int format, FieldValue* v, int n, LineTimes* times)
{
    switch (format) {
    case FF_DECIMAL:
        v->value = digitsToIntCounted(v->text, n);
        return true;
    case FF_IPV4:
        v->value = static_cast<int32_t>(ipToIntCounted(v->text, n));
        return true;
    case FF_TIME_HMS: case FF_TIME_AMPM: case FF_TIME_HM: {
        int64_t t = 0;
        if (!parseFieldTimeOfDay(v->text, n, v->format, t)) t = 0;
        v->value = static_cast<int32_t>(t);
        if (times->lineTimeOfDay == -1) times->lineTimeOfDay = t;
        return true;
    }
    case FF_TIMESTAMP: {
        const int64_t t = atoiCounted(v->text, n);
        v->value = static_cast<int32_t>(t);
        if (times->lineDate == -1) times->lineDate = static_cast<int32_t>(t);
        if (times->lineTimeOfDay == -1) times->lineTimeOfDay = 0;
        return true;
    }
    case FF_HEXADECIMAL:
        // Its number, which the rules (whose operands are numbers) and the
        // captures compare and count.
        v->value = hexDigitsToIntCounted(v->text, n);
        return true;
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATETIME_COMPACT: case FF_DATE_DMONY:
    case FF_DATE_MONDY: case FF_DATE_YMOND: case FF_DATE_DMON: case FF_DATE_MOND:
        return false;
    default:
        // Text formats, and the Event, which has no number: 0, so that
        // nothing of an earlier line stays in the slot.
        v->value = 0;
        return true;
    }
}

inline bool convertWithoutDate(FieldValue* v, int n, LineTimes* times)
{
    return convertWithoutDate(v->format, v, n, times);
}

}  // namespace logformat_convert
