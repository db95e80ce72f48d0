#pragma once
// Conversions of a found value's text into its number that need no state:
// decimal digits, dotted addresses, atoi-style stamps and times of day.
// Shared by the public conversions and the line splitter, which calls them
// inline. The texts are counted and hold no NUL. Pure and thread-safe.

#include <climits>
#include <cstdint>

#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"
#include "common/logformat/TextClass.h"
#include "common/platform/AsciiLowered.h"

namespace logformat_convert {

using namespace logformat_text;

// The date of a value (local midnight, 0 when it does not parse) for a date
// format (4 to 6, 9 to 11, 14, 15): fieldTime mode 1. `text` holds n bytes
// and may be read 16 bytes on. Remembers the last text of the thread.
int64_t splitFieldDate(const char* text, int n, int format);

// The 32-bit word of a time (a date, a date-time, a time stamp): the time
// itself up to 2038-01-19 03:14:07 UTC; beyond, held at that limit, as a
// Decimal Value beyond 32 bits is held at its own (never wrapped to an
// earlier date).
inline int32_t timeWord(int64_t t)
{
    return t > int64_t{INT32_MAX} ? INT32_MAX : t < int64_t{INT32_MIN} ? INT32_MIN : static_cast<int32_t>(t);
}

// Whether a time lies past what timeWord holds (it is then held at a limit).
inline bool timeBeyondWord(int64_t t)
{
    return t > int64_t{INT32_MAX} || t < int64_t{INT32_MIN};
}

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
            const char a = AsciiLower(t[k]), b = AsciiLower(t[k + 1]);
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

// Whether the '-' or '+' just before a number's first digit is the number's
// sign: it is when it begins the text or follows a byte that is no part of a
// word (a blank, '=', '(', ':' ...), so "x=-5" and "(-5)" are negative and
// "id-42" and "5-3" are not. `before` bytes may be read before `digit`.
inline bool decimalIsNegative(const char* digit, int64_t before)
{
    if (before < 1 || digit[-1] != '-') return false;
    if (before < 2) return true;
    const char c = digit[-2];
    return !(isDigit(c) || isLetter(c) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80);
}

// Every decimal digit of the text read as one unsigned number (other bytes
// skipped, so "12.5" is 125), held at 2^40 once it passes it; `first` gets
// the index of the first digit, -1 when there is none.
inline uint64_t decimalMagnitudeCounted(const char* text, int n, int& first)
{
    constexpr uint64_t kHeld = uint64_t{1} << 40;
    uint64_t v = 0;
    first = -1;
    for (int i = 0; i < n; ++i) {
        if (!isDigit(text[i])) continue;
        if (first < 0) first = i;
        if (v < kHeld) v = v * 10u + static_cast<uint64_t>(text[i] - '0');
    }
    return v;
}

// The 32-bit word of a signed decimal number: the number itself from
// -2,147,483,648 to 2,147,483,647; beyond, the nearest of the two, with
// `outOfRange` set (a word never wraps to another number).
inline int32_t decimalWord(uint64_t magnitude, bool negative, bool& outOfRange)
{
    outOfRange = negative ? magnitude > uint64_t{1} << 31 : magnitude > uint64_t{INT32_MAX};
    if (outOfRange) return negative ? INT32_MIN : INT32_MAX;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
}

// A Decimal Value's text as its signed number: the digits as
// decimalMagnitudeCounted reads them, negative when a sign stands before the
// first digit (decimalIsNegative; `before` bytes may be read before `text`,
// as the splitter's values start at their first digit and their sign is the
// line's byte before). Out of range: see decimalWord.
inline int32_t decimalValueCounted(const char* text, int n, int64_t before, bool& outOfRange)
{
    int first = -1;
    const uint64_t magnitude = decimalMagnitudeCounted(text, n, first);
    const bool negative = first >= 0 && decimalIsNegative(text + first, before + first);
    return decimalWord(magnitude, negative, outOfRange);
}

inline int32_t digitsToIntCounted(const char* text, int n)
{
    bool outOfRange = false;
    return decimalValueCounted(text, n, 0, outOfRange);
}

// Every hexadecimal digit read as one unsigned number, other characters
// skipped (so 0x1F gives 31). `fits` is false when the number passes 32 bits
// (more than eight digits after the leading zeros): the one rule of a
// Hexadecimal Value out of range, for the split and the capture's marks.
inline uint32_t hexDigitsNumber(const char* text, int n, bool& fits)
{
    uint32_t v = 0;
    fits = true;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (!isHexDigit(c)) continue;
        if (v > 0x0FFFFFFFu) {
            fits = false;
            return 0;
        }
        const uint32_t digit = isDigit(c) ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        v = v * 16u + digit;
    }
    return v;
}

// hexDigitsNumber as a value's word: -1 when it does not fit in 32 bits.
inline int32_t hexDigitsToIntCounted(const char* text, int n)
{
    bool fits = true;
    const uint32_t v = hexDigitsNumber(text, n, fits);
    return fits ? static_cast<int32_t>(v) : -1;
}

// Computes v->value from its text (n bytes) for every format but the dates
// (4 to 7, 9 to 11, 14, 15), and records the time of day or the stamp in
// *times. False for a date, with nothing done: dates need the caches of
// local midnights (convertSplitValue).
inline __attribute__((always_inline)) bool convertWithoutDate(int format, FieldValue* v, int n, LineTimes* times)
{
    switch (format) {
    case FF_DECIMAL: {
        bool outOfRange = false;
        v->value = decimalValueCounted(v->text, n, v->offset > 0 ? v->offset : 0, outOfRange);
        return true;
    }
    case FF_IPV4:
        v->value = static_cast<int32_t>(ipToIntCounted(v->text, n));
        return true;
    case FF_TIME_HMS: case FF_TIME_AMPM: case FF_TIME_HM: {
        int64_t t = 0;
        if (!parseFieldTimeOfDay(v->text, n, v->format, t)) t = 0;
        v->value = static_cast<int32_t>(t);
        if (times->lineTimeOfDay == kTimeNotKnown) times->lineTimeOfDay = t;
        return true;
    }
    case FF_TIMESTAMP: {
        const int64_t t = atoiCounted(v->text, n);
        v->value = timeWord(t);
        if (times->lineDate == kTimeNotKnown) times->lineDate = t;
        if (times->lineTimeOfDay == kTimeNotKnown) times->lineTimeOfDay = 0;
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
