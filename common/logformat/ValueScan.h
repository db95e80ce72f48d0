#pragma once
// The value scanners on bounded texts and the windowed search, shared by the
// public scanners and the line splitter, which calls them inline.
// Every function is pure and thread-safe. The texts given here are already
// bounded (at most 255 characters for a scanner) and hold no NUL.

#include "common/logformat/LogFormat.h"
#include "common/logformat/TextClass.h"

namespace logformat_scan {

using namespace logformat_text;

constexpr int kScanCopy = 255;   // scanners look at most this far
constexpr int kScanWindow = 16;  // window of the searching scan

// Whether a date's year is one a log's date is read in: a numeric date's
// by dateYearRead (two-digit years, else kFirstDateYear to kLastDateYear); a
// compact stamp's and a date's with a month name from kFirstDateYear (a date
// of 1969 is one). The conversion works in 64 bits, so a date before 1970 or
// after 2038 is the day it is.
inline bool fourDigitYear(int year)
{
    return year >= kFirstDateYear && year <= kLastDateYear;
}

inline int firstDigit(const char* t, int n)
{
    for (int i = 0; i < n; ++i)
        if (isDigit(t[i])) return i;
    return -1;
}

// Reads the digit run at i (at most maxDigits digits, 0 for no limit); the
// value saturates at a million. Returns the number of digits read.
inline int readDigits(const char* t, int n, int& i, int maxDigits, int& value)
{
    const int from = i;
    const int limit = (maxDigits == 0 || n - i < maxDigits) ? n : i + maxDigits;
    int v = 0;
    if (maxDigits != 0 && maxDigits <= 6) {
        while (i < limit && isDigit(t[i])) v = v * 10 + (t[i++] - '0');
    } else {
        for (; i < limit && isDigit(t[i]); ++i)
            if (v < 1000000) v = v * 10 + (t[i] - '0');
    }
    value = v;
    return i - from;
}

inline void skipNonDigits(const char* t, int n, int& i)
{
    while (i < n && !isDigit(t[i])) ++i;
}

// Whether a value found at t[d], a digit, would begin inside a number of the
// text: right after a digit, or, where dots join the digits of a value (a
// Decimal Value, an address), right after a dot that follows a digit. Such a
// start is never a value's: "256.1.1.1" holds no address "56.1.1.1",
// "24:00:00" no time "4:00:00", "1234567890123" no number "234567890123";
// the text's own start is always one. `d` is an index into t.
inline bool insideDigitRun(const char* t, int d, bool dotJoins)
{
    if (d < 1) return false;
    const char before = t[d - 1];
    if (isDigit(before)) return true;
    return dotJoins && before == '.' && d >= 2 && isDigit(t[d - 2]);
}

// Whether dots join the digits of a value of the format (see insideDigitRun).
constexpr bool dotJoinsDigits(int format)
{
    return format == FF_DECIMAL || format == FF_IPV4;
}

// ---- scanners on an already bounded text (n <= 255, no NUL inside) ----------

inline int decimalIn(const char* t, int n, int& start)
{
    const int d = firstDigit(t, n);
    if (d < 0) return 0;
    int i = d, dots = 0;
    while (i < n && (isDigit(t[i]) || t[i] == '.')) {
        if (t[i] == '.') ++dots;
        ++i;
    }
    // A number of any length is a value: past what its word holds it is
    // out of range, never left for a later number.
    const int len = i - d;
    if (dots > 1) return 0;
    start = d;
    return len;
}

inline int ipV4In(const char* t, int n, int& start)
{
    const int d = firstDigit(t, n);
    if (d < 0) return 0;
    int i = d;
    for (int g = 0; g < 4; ++g) {
        int v = 0;
        if (readDigits(t, n, i, 0, v) == 0 || v > 255) return 0;
        if (g < 3) {
            if (i >= n || t[i] != '.') return 0;
            ++i;
        }
    }
    start = d;
    return i - d;
}

// Three digit runs joined by one or more of the same separator character
// (the one right after the first run: blank, '/', '-' or '_').
inline bool threeRuns(const char* t, int n, int& d, int& end, int& a, int& b, int& c, int* aDigits = nullptr,
                      int* cDigits = nullptr)
{
    d = firstDigit(t, n);
    if (d < 0) return false;
    int i = d;
    const int firstDigits = readDigits(t, n, i, 0, a);
    if (aDigits) *aDigits = firstDigits;
    if (i >= n) return false;
    const char sep = t[i];
    if (sep != ' ' && sep != '/' && sep != '-' && sep != '_') return false;
    while (i < n && t[i] == sep) ++i;
    if (readDigits(t, n, i, 0, b) == 0) return false;
    if (i >= n || t[i] != sep) return false;
    while (i < n && t[i] == sep) ++i;
    const int lastDigits = readDigits(t, n, i, 0, c);
    if (lastDigits == 0) return false;
    if (cDigits) *cDigits = lastDigits;
    end = i;
    return true;
}

inline int dateDmyIn(const char* t, int n, int& start)
{
    int d, e, a, b, c, cDigits;
    if (!threeRuns(t, n, d, e, a, b, c, nullptr, &cDigits)) return 0;
    if (a < 1 || a > 31 || b < 1 || b > 12 || !dateYearRead(c, cDigits)) return 0;
    start = d;
    return e - d;
}

inline int dateMdyIn(const char* t, int n, int& start)
{
    int d, e, a, b, c, cDigits;
    if (!threeRuns(t, n, d, e, a, b, c, nullptr, &cDigits)) return 0;
    if (a < 1 || a > 12 || b < 1 || b > 31 || !dateYearRead(c, cDigits)) return 0;
    start = d;
    return e - d;
}

inline int dateYmdIn(const char* t, int n, int& start)
{
    int d, e, a, b, c, aDigits;
    if (!threeRuns(t, n, d, e, a, b, c, &aDigits)) return 0;
    if (!dateYearRead(a, aDigits) || b < 1 || b > 12 || c < 1 || c > 31) return 0;
    start = d;
    return e - d;
}

inline int dateTimeCompactIn(const char* t, int n, int& start)
{
    // yyyymmddhhmm at least: the seconds may be left out.
    const int d = firstDigit(t, n);
    if (d < 0 || n - d < 12) return 0;
    int i = d, year, month, day, hour, minute, second = 0;
    readDigits(t, n, i, 4, year);
    skipNonDigits(t, n, i);
    if (readDigits(t, n, i, 2, month) == 0) return 0;
    skipNonDigits(t, n, i);
    if (readDigits(t, n, i, 2, day) == 0) return 0;
    skipNonDigits(t, n, i);
    if (readDigits(t, n, i, 2, hour) != 2) return 0;
    if (i < n && t[i] == '.') return 0;
    skipNonDigits(t, n, i);
    if (readDigits(t, n, i, 2, minute) != 2) return 0;
    // The seconds follow the minutes straight away or after one mark
    // ("12:00:00", "12.00.00"); a number further on is none of the date's
    // ("202401311200 size=5").
    int j = i;
    if (j + 1 < n && !isDigit(t[j]) && !isBlank(t[j]) && !isLetter(t[j]) && isDigit(t[j + 1])) ++j;
    if (j < n && isDigit(t[j])) {
        if (readDigits(t, n, j, 2, second) != 2) return 0;
        i = j;
    }
    // A month or a day of 00 is no date ("3000000000;192" holds none).
    if (!fourDigitYear(year) || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59)
        return 0;
    start = d;
    return i - d;
}

inline int timeHmsIn(const char* t, int n, int& start)
{
    const int d = firstDigit(t, n);
    if (d < 0) return 0;
    int i = d, hour, minute, second;
    readDigits(t, n, i, 2, hour);
    if (hour > 23 || (i < n && t[i] == '.')) return 0;
    if (i >= n) return 0;
    const char sep = t[i];
    if (sep != ':' && sep != 'h') return 0;
    ++i;
    if (readDigits(t, n, i, 2, minute) == 0 || minute > 59) return 0;
    if (sep == ':') {
        if (i >= n || t[i] != ':') return 0;
        ++i;
        if (readDigits(t, n, i, 2, second) == 0) return 0;
    } else {
        if (readDigits(t, n, i, 2, second) == 0) return 0;
        if (i - d != 6) return 0;
        if (i < n && isDigit(t[i])) return 0;
    }
    if (second > 59) return 0;
    start = d;
    return i - d;
}

inline int timeHmIn(const char* t, int n, int& start)
{
    const int d = firstDigit(t, n);
    if (d < 0) return 0;
    int i = d, hour, minute;
    readDigits(t, n, i, 2, hour);
    if (hour > 23 || (i < n && t[i] == '.')) return 0;
    if (i >= n || (t[i] != ':' && t[i] != 'h')) return 0;
    while (i < n && (t[i] == ':' || t[i] == 'h')) ++i;
    if (readDigits(t, n, i, 2, minute) == 0 || minute > 59) return 0;
    start = d;
    return i - d;
}

// End of a lower-case "am" or "pm" that starts at k after at most two blanks
// and is not the beginning of a longer word; -1 when there is none.
inline int ampmMarkerEnd(const char* t, int n, int k)
{
    for (int blanks = 0; blanks < 2 && k < n && t[k] == ' '; ++blanks) ++k;
    if (k + 2 > n || (t[k] != 'a' && t[k] != 'p') || t[k + 1] != 'm') return -1;
    if (k + 2 < n && isLetter(t[k + 2])) return -1;
    return k + 2;
}

// Hour, minute and optional second followed by "am" or "pm". The marker must
// follow the time: an "am" inside a later word ("example", "camera") is none.
inline int timeAmPmIn(const char* t, int n, int& start)
{
    const int d = firstDigit(t, n);
    if (d < 0) return 0;
    int i = d, hour, minute, second;
    readDigits(t, n, i, 2, hour);
    if (hour > 23 || (i < n && t[i] == '.')) return 0;
    skipNonDigits(t, n, i);
    if (i >= n) return 0;
    readDigits(t, n, i, 2, minute);
    if (minute > 59) return 0;
    int end = ampmMarkerEnd(t, n, i);
    if (end < 0) {
        skipNonDigits(t, n, i);
        if (i >= n) return 0;
        readDigits(t, n, i, 2, second);
        if (second > 59) return 0;
        end = ampmMarkerEnd(t, n, i);
        if (end < 0) return 0;
    }
    start = d;
    return end - d;
}

inline int timeStampIn(const char* t, int n, int& start)
{
    const int d = firstDigit(t, n);
    if (d < 0) return 0;
    int i = d;
    while (i < n && isDigit(t[i])) ++i;
    const int len = i - d;
    if (len != 9 && len != 10) return 0;
    start = d;
    return len;
}

// Earliest month name in t[0..n); -1 when none.
// The bytes that can begin a month name: j f m a s o n d, either case.
struct MonthLeadTable {
    bool lead[256];
    constexpr MonthLeadTable() : lead()
    {
        for (const char c : {'j', 'f', 'm', 'a', 's', 'o', 'n', 'd'}) {
            lead[static_cast<uint8_t>(c)] = true;
            lead[static_cast<uint8_t>(c - 32)] = true;
        }
    }
};
inline constexpr MonthLeadTable kMonthLead;

inline int earliestMonth(const char* t, int n)
{
    for (int i = 0; i + 3 <= n; ++i)
        if (kMonthLead.lead[static_cast<uint8_t>(t[i])] && monthAt(t + i) != 0) return i;
    return -1;
}

// The parts of a date written with a month name.
struct MonthDate {
    int start = 0, end = 0;  // the value
    bool leadingDigit = false;
    int first = 0, second = 0;
    bool hasSecond = false;
};

inline bool findMonthDate(const char* t, int n, MonthDate& out)
{
    const int m = earliestMonth(t, n);
    if (m < 0) return false;
    int i = m > 5 ? m - 5 : 0;
    while (i < n && !isDigit(t[i])) {
        if (t[i] == ':') return false;
        ++i;
    }
    if (i >= n) return false;
    const int f0 = i;
    readDigits(t, n, i, 0, out.first);
    const int f1 = i;
    out.start = f0 < m ? f0 : m;
    out.leadingDigit = f0 < m;
    int j = f1;
    skipNonDigits(t, n, j);
    if (j < n) {
        readDigits(t, n, j, 0, out.second);
        out.hasSecond = true;
        out.end = j;
    } else {
        out.end = f1;
    }
    return true;
}

inline int dateDMonYIn(const char* t, int n, int& start)
{
    MonthDate md;
    if (!findMonthDate(t, n, md) || !md.leadingDigit || !md.hasSecond) return 0;
    if (md.first < 1 || md.first > 31 || !fourDigitYear(md.second)) return 0;
    start = md.start;
    return md.end - md.start;
}

inline int dateMonDYIn(const char* t, int n, int& start)
{
    MonthDate md;
    if (!findMonthDate(t, n, md) || md.leadingDigit || !md.hasSecond) return 0;
    if (md.end - md.start > 12) return 0;
    if (md.first < 1 || md.first > 31 || !fourDigitYear(md.second)) return 0;
    start = md.start;
    return md.end - md.start;
}

inline int dateYMonDIn(const char* t, int n, int& start)
{
    MonthDate md;
    if (!findMonthDate(t, n, md) || !md.leadingDigit || !md.hasSecond) return 0;
    if (!fourDigitYear(md.first) || md.second < 1 || md.second > 31) return 0;
    start = md.start;
    return md.end - md.start;
}

// Day and month name without a year.
inline bool findMonthDay(const char* t, int n, int& start, int& end, bool& leadingDigit)
{
    const int m = earliestMonth(t, n);
    if (m < 0) return false;
    int i = m > 4 ? m - 4 : 0;
    while (i < n && !isDigit(t[i])) {
        if (t[i] == ':') return false;
        ++i;
    }
    if (i >= n) return false;
    const int f0 = i;
    int day;
    readDigits(t, n, i, 0, day);
    if (day < 1 || day > 31) return false;
    leadingDigit = f0 < m;
    if (leadingDigit) {
        start = f0;
        end = m + 3;
    } else {
        start = m;
        end = i;
    }
    return true;
}

inline int dateDMonIn(const char* t, int n, int& start)
{
    int s, e;
    bool lead;
    if (!findMonthDay(t, n, s, e, lead) || !lead) return 0;
    start = s;
    return e - s;
}

inline int dateMonDIn(const char* t, int n, int& start)
{
    int s, e;
    bool lead;
    if (!findMonthDay(t, n, s, e, lead) || lead) return 0;
    start = s;
    return e - s;
}

// ---- Hexadecimal Value --------------------------------------------------------
// A hexadecimal value is one run of hexadecimal digits, after a "0x" or "0X"
// that belongs to it: it ends at the first byte that is no hexadecimal digit,
// in separator mode and in word mode alike ("ff:ee" is ff, "0x1F.5" is 0x1F,
// "DEADBEEF.5" is DEADBEEF), as awk's strtonum reads it.

// End of the hexadecimal value that starts at t[s] (a hexadecimal digit),
// never beyond n.
inline int hexValueEnd(const char* t, int s, int n)
{
    int i = s;
    if (t[s] == '0' && s + 2 < n && (t[s + 1] | 0x20) == 'x' && isHexDigit(t[s + 2])) i = s + 2;
    while (i < n && isHexDigit(t[i])) ++i;
    return i;
}

// Where the field's own hexadecimal value begins in t[i .. n): its first
// hexadecimal digit, reached over bytes that are neither letters nor digits
// (leading blanks, or signs such as '(' and '#'; a blank, ';' or ',' after
// such a sign ends the search, as for the numbers). -1 when a letter or digit
// that is no hexadecimal digit comes first (the word is not hexadecimal: the
// value is not there, and a later word's letters are never taken for it),
// or when there is none.
inline int hexValueStart(const char* t, int i, int n)
{
    bool skippedOther = false;
    for (; i < n; ++i) {
        const char c = t[i];
        if (isHexDigit(c)) return i;
        if (isLetter(c) || static_cast<unsigned char>(c) >= 0x80) return -1;
        if (isBlank(c) || c == ';' || c == ',') {
            if (skippedOther) return -1;
        } else {
            skippedOther = true;
        }
    }
    return -1;
}

// The first hexadecimal value of t[i .. n) searched in free text: the first
// hexadecimal digit that begins a word's run (no letter or digit before it
// from i on); -1 when none.
inline int hexValueSearch(const char* t, int i, int n)
{
    const int from = i;
    for (; i < n; ++i) {
        if (!isHexDigit(t[i])) continue;
        if (i == from || !(isLetter(t[i - 1]) || isDigit(t[i - 1]) || static_cast<unsigned char>(t[i - 1]) >= 0x80))
            return i;
    }
    return -1;
}

// Narrows a text that should hold a hexadecimal value to that value; false
// when it holds none (see hexValueStart).
inline bool locateHexValue(const char** start, int* length)
{
    const int s = hexValueStart(*start, 0, *length);
    if (s < 0) return false;
    const int e = hexValueEnd(*start, s, *length);
    *start += s;
    *length = e - s;
    return true;
}

using BoundedScanner = int (*)(const char* t, int n, int& start);

// The scanner of a format on a text already known to hold no NUL.
inline __attribute__((always_inline)) BoundedScanner boundedScanner(int format)
{
    switch (format) {
    case FF_DECIMAL: return decimalIn;
    case FF_IPV4: return ipV4In;
    case FF_DATE_DMY: return dateDmyIn;
    case FF_DATE_MDY: return dateMdyIn;
    case FF_DATE_YMD: return dateYmdIn;
    case FF_DATETIME_COMPACT: return dateTimeCompactIn;
    case FF_TIME_HMS: return timeHmsIn;
    case FF_DATE_DMONY: return dateDMonYIn;
    case FF_DATE_MONDY: return dateMonDYIn;
    case FF_TIMESTAMP: return timeStampIn;
    case FF_TIME_AMPM: return timeAmPmIn;
    case FF_DATE_DMON: return dateDMonIn;
    case FF_DATE_MOND: return dateMonDIn;
    case FF_TIME_HM: return timeHmIn;
    default: return nullptr;
    }
}


// Windowed search for the month-name formats, whose scanners look around the
// month name and so depend on where the window starts.
template <BoundedScanner scanner>
inline const char* monthWindowedSearch(const char* text, int length, int* outLength)
{
    int nextDigit = -1;  // position of the next digit at or after pos
    int pos = 0;
    while (length > 0) {
        if (nextDigit < pos) {
            nextDigit = pos;
            while (nextDigit < pos + length && !isDigit(text[nextDigit])) ++nextDigit;
            if (nextDigit >= pos + length) return nullptr;
        }
        if (nextDigit - pos >= kScanWindow) {  // no digit in this window: no value either
            const int skip = nextDigit - pos - (kScanWindow - 1);
            pos += skip;
            length -= skip;
            continue;
        }
        const int window = length < kScanWindow ? length : kScanWindow;
        int s = 0;
        const int n = scanner(text + pos, window, s);
        if (n > 0 && !(isDigit(text[pos + s]) && insideDigitRun(text, pos + s, false))) {
            *outLength = n;
            return text + pos + s;
        }
        ++pos;
        --length;
    }
    return nullptr;
}

// A date and time found at a digit t[0] in a window that its 16 bytes cut
// (not the text's end) with `n` bytes: when it reaches the window's end it
// may run on past it (its seconds may be left out, "202401311200", or its
// separators make it longer than the window), and it is read whole from
// there, in the n bytes of the text that follow.
inline int compactPastWindow(const char* t, int rest, int n)
{
    int s = 0;
    const int whole = dateTimeCompactIn(t, rest < kScanCopy ? rest : kScanCopy, s);
    return whole > n && s == 0 ? whole : n;
}

// Windowed search for the scanners that start at the first digit of their
// window: every window q whose first digit is d gives the same result as the
// scanner started at d on the rest of that window, so each d is tried with the
// growing window ends of the windows q <= d, smallest first. A digit inside
// a number (insideDigitRun) starts no value.
template <BoundedScanner scanner, bool DotJoins = false>
inline const char* digitWindowedSearch(const char* text, int end, int* outLength)
{
    int p = 0;
    while (p < end) {
        int d = p;
        for (; d < end && (!isDigit(text[d]) || insideDigitRun(text, d, DotJoins)); ++d)
            if (isDigit(text[d])) p = d + 1;  // windows from here on begin at d
        if (d >= end) return nullptr;
        int lastLength = -1;
        for (int q = d - (kScanWindow - 1) > p ? d - (kScanWindow - 1) : p; q <= d; ++q) {
            const int m = (q + kScanWindow < end ? q + kScanWindow : end) - d;
            if (m == lastLength) continue;  // the line's end bounds both: same text, same result
            lastLength = m;
            int s = 0;
            const int n = scanner(text + d, m, s);
            if (n > 0) {
                *outLength = n;
                if (scanner == dateTimeCompactIn && q + kScanWindow < end && s + n == m)
                    *outLength = compactPastWindow(text + d, end - d, n);
                return text + d + s;
            }
        }
        p = d + 1;
    }
    return nullptr;
}

// The same for IPv4 addresses, worked out from one reading per digit: the
// first window that shows the three first groups, their dots and a digit of
// the fourth group succeeds, with the part of the fourth group it shows,
// unless that part is already above 255 (then every later window fails too).
// Only the digits that begin a number are tried (insideDigitRun), so the
// search stays linear in the text.
inline const char* ipV4WindowedSearch(const char* text, int end, int* outLength)
{
    int p = 0;
    while (p < end) {
        int d = p;
        for (; d < end && (!isDigit(text[d]) || insideDigitRun(text, d, true)); ++d)
            if (isDigit(text[d])) p = d + 1;  // windows from here on begin at d
        if (d >= end) return nullptr;
        const int limit = d + kScanWindow < end ? d + kScanWindow : end;
        int i = d;
        bool groups = true;
        for (int g = 0; g < 3 && groups; ++g) {
            int v = 0;
            if (readDigits(text, limit, i, 0, v) == 0 || v > 255 || i >= limit || text[i] != '.') groups = false;
            else ++i;
        }
        if (groups && i < limit && isDigit(text[i])) {
            const int fourth = i;
            int q = d - (kScanWindow - 1) > p ? d - (kScanWindow - 1) : p;
            if (q < fourth - (kScanWindow - 1)) q = fourth - (kScanWindow - 1);
            const int windowEnd = q + kScanWindow < end ? q + kScanWindow : end;
            int v = 0;
            readDigits(text, windowEnd, i, 0, v);
            if (v <= 255) {
                *outLength = i - d;
                return text + d;
            }
        }
        p = d + 1;
    }
    return nullptr;
}

// Searches a value of `format` in text[0 .. length): see scanFieldValue.


inline __attribute__((always_inline)) const char* scanWindowed(const char* text, int length, int format, int* outLength)
{
    *outLength = 0;
    if (length <= 0) return nullptr;
    switch (format) {
    case FF_DECIMAL: return digitWindowedSearch<decimalIn, true>(text, length, outLength);
    case FF_IPV4: return ipV4WindowedSearch(text, length, outLength);
    case FF_DATE_DMY: return digitWindowedSearch<dateDmyIn>(text, length, outLength);
    case FF_DATE_MDY: return digitWindowedSearch<dateMdyIn>(text, length, outLength);
    case FF_DATE_YMD: return digitWindowedSearch<dateYmdIn>(text, length, outLength);
    case FF_DATETIME_COMPACT: return digitWindowedSearch<dateTimeCompactIn>(text, length, outLength);
    case FF_TIME_HMS: return digitWindowedSearch<timeHmsIn>(text, length, outLength);
    case FF_DATE_DMONY: return monthWindowedSearch<dateDMonYIn>(text, length, outLength);
    case FF_DATE_MONDY: return monthWindowedSearch<dateMonDYIn>(text, length, outLength);
    case FF_TIMESTAMP: return digitWindowedSearch<timeStampIn>(text, length, outLength);
    case FF_TIME_AMPM: return digitWindowedSearch<timeAmPmIn>(text, length, outLength);
    case FF_DATE_DMON: return monthWindowedSearch<dateDMonIn>(text, length, outLength);
    case FF_DATE_MOND: return monthWindowedSearch<dateMonDIn>(text, length, outLength);
    case FF_TIME_HM: return digitWindowedSearch<timeHmIn>(text, length, outLength);
    default:
        *outLength = length;
        return text;
    }
}

// The scanner of a format on t[0 .. n) (n at most 255), dispatched without a
// call through a pointer; 0 for the formats without one.
inline __attribute__((always_inline)) int runScanner(int format, const char* t, int n, int& start)
{
    switch (format) {
    case FF_DECIMAL: return decimalIn(t, n, start);
    case FF_IPV4: return ipV4In(t, n, start);
    case FF_DATE_DMY: return dateDmyIn(t, n, start);
    case FF_DATE_MDY: return dateMdyIn(t, n, start);
    case FF_DATE_YMD: return dateYmdIn(t, n, start);
    case FF_DATETIME_COMPACT: return dateTimeCompactIn(t, n, start);
    case FF_TIME_HMS: return timeHmsIn(t, n, start);
    case FF_DATE_DMONY: return dateDMonYIn(t, n, start);
    case FF_DATE_MONDY: return dateMonDYIn(t, n, start);
    case FF_TIMESTAMP: return timeStampIn(t, n, start);
    case FF_TIME_AMPM: return timeAmPmIn(t, n, start);
    case FF_DATE_DMON: return dateDMonIn(t, n, start);
    case FF_DATE_MOND: return dateMonDIn(t, n, start);
    case FF_TIME_HM: return timeHmIn(t, n, start);
    default: return 0;
    }
}

// The formats whose scanner starts its value at the first digit of its text.
constexpr bool startsAtDigit(int format)
{
    switch (format) {
    case FF_DECIMAL: case FF_IPV4: case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATETIME_COMPACT:
    case FF_TIME_HMS: case FF_TIMESTAMP: case FF_TIME_AMPM: case FF_TIME_HM:
        return true;
    default:
        return false;
    }
}

// Narrows a value with its format's scanner run once over it: see locateFieldValue.
inline __attribute__((always_inline)) bool locateValue(int format, const char** start, int* length)
{
    if (format == FF_VARIABLE_STRING) return true;
    if (format == FF_HEXADECIMAL) return *length > 0 && locateHexValue(start, length);
    if (boundedScanner(format) == nullptr) return *length != 0;
    if (*length <= 0) return false;
    int s = 0;
    const int n = runScanner(format, *start, *length < kScanCopy ? *length : kScanCopy, s);
    if (n == 0) return false;
    *start += s;
    *length = n;
    return true;
}

}  // namespace logformat_scan
