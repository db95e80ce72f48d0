#include "ReferenceSplitter.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/logformat/FieldFormats.h"
#include "common/logformat/FieldRules.h"

namespace reference {
namespace {

// Bytes from 0x80 up are text: never blanks, never word separators.
bool blank(char c) { return static_cast<unsigned char>(c) < 33; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ---- scanners on copies --------------------------------------------------------

const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// Copies at most 255 characters of the input, terminated; returns the copy's length.
int scanCopy(char (&copy)[256], const char* text, int length)
{
    if (length > 255) length = 255;
    if (length < 0) length = 0;
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    return static_cast<int>(std::strlen(copy));
}

void lowerCopy(char* s)
{
    for (; *s; ++s)
        if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s + 32);
}

// Earliest month name of the lower-cased copy (equal positions: the earlier month).
char* earliestMonthName(char* copy)
{
    char* best = nullptr;
    for (const char* m : kMonths) {
        char* at = std::strstr(copy, m);
        if (at && (!best || at < best)) best = at;
    }
    return best;
}

int monthDateScan(const char* text, int length, const char** start, int kind)
{
    char copy[256];
    scanCopy(copy, text, length);
    lowerCopy(copy);
    char* name = earliestMonthName(copy);
    if (!name) return 0;
    char* p = name - 5 < copy ? copy : name - 5;
    while (*p && !digit(*p)) {
        if (*p == ':') return 0;
        ++p;
    }
    if (!*p) return 0;
    char* firstBegin = p;
    long first = 0;
    while (digit(*p)) {
        if (first < 1000000) first = first * 10 + (*p - '0');
        ++p;
    }
    char* valueStart = firstBegin < name ? firstBegin : name;
    char* q = p;
    while (*q && !digit(*q)) ++q;
    long second = 0;
    bool hasSecond = false;
    char* valueEnd = p;
    if (*q) {
        hasSecond = true;
        while (digit(*q)) {
            if (second < 1000000) second = second * 10 + (*q - '0');
            ++q;
        }
        valueEnd = q;
    }
    const bool leadingDigit = digit(*valueStart);
    bool ok = false;
    if (kind == FF_DATE_DMONY)
        ok = leadingDigit && hasSecond && first >= 1 && first <= 31 && second >= 1000 && second <= 9999;
    else if (kind == FF_DATE_MONDY)
        ok = !leadingDigit && hasSecond && valueEnd - valueStart <= 12 && first >= 1 && first <= 31 &&
             second >= 1000 && second <= 9999;
    else if (kind == FF_DATE_YMOND)
        ok = leadingDigit && hasSecond && first >= 1000 && first <= 9999 && second >= 1 && second <= 31;
    if (!ok) return 0;
    *start = text + (valueStart - copy);
    return static_cast<int>(valueEnd - valueStart);
}

int monthDayScan(const char* text, int length, const char** start, bool wantLeadingDigit)
{
    char copy[256];
    scanCopy(copy, text, length);
    lowerCopy(copy);
    char* name = earliestMonthName(copy);
    if (!name) return 0;
    char* p = name - 4 < copy ? copy : name - 4;
    while (*p && !digit(*p)) {
        if (*p == ':') return 0;
        ++p;
    }
    if (!*p) return 0;
    char* numberBegin = p;
    long day = 0;
    while (digit(*p)) {
        if (day < 1000000) day = day * 10 + (*p - '0');
        ++p;
    }
    if (day < 1 || day > 31) return 0;
    const bool leadingDigit = numberBegin < name;
    if (leadingDigit != wantLeadingDigit) return 0;
    char* b = leadingDigit ? numberBegin : name;
    char* e = leadingDigit ? name + 3 : p;
    *start = text + (b - copy);
    return static_cast<int>(e - b);
}

// The scanners of the other formats, each on a terminated copy of its text.
// `p` walks the copy; every scanner starts at the copy's first digit.

char* firstDigitOf(char* s)
{
    while (*s && !digit(*s)) ++s;
    return *s ? s : nullptr;
}

// Reads at most `most` digits (0: any number of them), the number saturating
// at a million; returns how many were read.
int digitsAt(char*& p, int most, long& value)
{
    int count = 0;
    value = 0;
    while (digit(*p) && (most == 0 || count < most)) {
        if (value < 1000000) value = value * 10 + (*p - '0');
        ++p;
        ++count;
    }
    return count;
}

void skipToDigit(char*& p)
{
    while (*p && !digit(*p)) ++p;
}

int found(const char* text, const char* copy, const char* b, const char* e, const char** start)
{
    *start = text + (b - copy);
    return static_cast<int>(e - b);
}

int decimalScan(const char* text, char* copy, const char** start)
{
    char* d = firstDigitOf(copy);
    if (!d) return 0;
    char* p = d;
    int dots = 0;
    while (digit(*p) || *p == '.') dots += *p++ == '.';
    if (dots > 1) return 0;  // a number of any length (past its word: out of range)
    return found(text, copy, d, p, start);
}

int ipV4Scan(const char* text, char* copy, const char** start)
{
    char* d = firstDigitOf(copy);
    if (!d) return 0;
    char* p = d;
    for (int group = 0; group < 4; ++group) {
        long v;
        if (digitsAt(p, 0, v) == 0 || v > 255) return 0;
        if (group < 3 && *p++ != '.') return 0;
    }
    return found(text, copy, d, p, start);
}

// day/month/year in some order: three digit runs; the byte after the first
// is the separator (blank, '/', '-' or '_'), repeated as often as it likes.
int threeRunScan(const char* text, char* copy, const char** start, int format)
{
    char* d = firstDigitOf(copy);
    if (!d) return 0;
    char* p = d;
    long a, b, c;
    const int aDigits = digitsAt(p, 0, a);
    const char sep = *p;
    if (sep != ' ' && sep != '/' && sep != '-' && sep != '_') return 0;
    while (*p == sep) ++p;
    if (digitsAt(p, 0, b) == 0 || *p != sep) return 0;
    while (*p == sep) ++p;
    const int cDigits = digitsAt(p, 0, c);
    if (cDigits == 0) return 0;
    // A year of one or two digits is a two-digit year; one of more digits is 1000 to 9999.
    const auto year = [](long y, int digits) { return digits <= 2 || (y >= 1000 && y <= 9999); };
    bool ok = false;
    if (format == FF_DATE_DMY) ok = a >= 1 && a <= 31 && b >= 1 && b <= 12 && year(c, cDigits);
    if (format == FF_DATE_MDY) ok = a >= 1 && a <= 12 && b >= 1 && b <= 31 && year(c, cDigits);
    if (format == FF_DATE_YMD) ok = year(a, aDigits) && b >= 1 && b <= 12 && c >= 1 && c <= 31;
    return ok ? found(text, copy, d, p, start) : 0;
}

int compactScan(const char* text, char* copy, const char** start)
{
    char* d = firstDigitOf(copy);
    if (!d || std::strlen(d) < 12) return 0;
    char* p = d;
    long year, month, day, hour, minute, second = 0;
    digitsAt(p, 4, year);
    skipToDigit(p);
    if (digitsAt(p, 2, month) == 0) return 0;
    skipToDigit(p);
    if (digitsAt(p, 2, day) == 0) return 0;
    skipToDigit(p);
    if (digitsAt(p, 2, hour) != 2 || *p == '.') return 0;
    skipToDigit(p);
    if (digitsAt(p, 2, minute) != 2) return 0;
    // Seconds: two digits right after the minutes or after one mark.
    char* q = p;
    if (*q && !digit(*q) && !blank(*q) && !letter(*q) && digit(q[1])) ++q;
    if (digit(*q)) {
        if (digitsAt(q, 2, second) != 2) return 0;
        p = q;
    }
    if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59)
        return 0;
    return found(text, copy, d, p, start);
}

int hmsScan(const char* text, char* copy, const char** start)
{
    char* d = firstDigitOf(copy);
    if (!d) return 0;
    char* p = d;
    long hour, minute, second;
    digitsAt(p, 2, hour);
    if (hour > 23 || *p == '.') return 0;
    const char sep = *p;
    if (sep != ':' && sep != 'h') return 0;
    ++p;
    if (digitsAt(p, 2, minute) == 0 || minute > 59) return 0;
    if (sep == ':') {
        if (*p++ != ':' || digitsAt(p, 2, second) == 0) return 0;
    } else if (digitsAt(p, 2, second) == 0 || p - d != 6 || digit(*p)) {
        return 0;
    }
    return second <= 59 ? found(text, copy, d, p, start) : 0;
}

int hmScan(const char* text, char* copy, const char** start)
{
    char* d = firstDigitOf(copy);
    if (!d) return 0;
    char* p = d;
    long hour, minute;
    digitsAt(p, 2, hour);
    if (hour > 23 || *p == '.' || (*p != ':' && *p != 'h')) return 0;
    while (*p == ':' || *p == 'h') ++p;
    if (digitsAt(p, 2, minute) == 0 || minute > 59) return 0;
    return found(text, copy, d, p, start);
}

// A lower-case "am" or "pm" after at most two blanks, not starting a longer word.
char* ampmEnd(char* p)
{
    for (int blanks = 0; blanks < 2 && *p == ' '; ++blanks) ++p;
    if ((p[0] != 'a' && p[0] != 'p') || p[1] != 'm' || letter(p[2])) return nullptr;
    return p + 2;
}

int ampmScan(const char* text, char* copy, const char** start)
{
    char* d = firstDigitOf(copy);
    if (!d) return 0;
    char* p = d;
    long hour, minute, second;
    digitsAt(p, 2, hour);
    if (hour > 23 || *p == '.') return 0;
    skipToDigit(p);
    if (!*p) return 0;
    digitsAt(p, 2, minute);
    if (minute > 59) return 0;
    char* e = ampmEnd(p);
    if (!e) {
        skipToDigit(p);
        if (!*p) return 0;
        digitsAt(p, 2, second);
        if (second > 59) return 0;
        e = ampmEnd(p);
        if (!e) return 0;
    }
    return found(text, copy, d, e, start);
}

int stampScan(const char* text, char* copy, const char** start)
{
    char* d = firstDigitOf(copy);
    if (!d) return 0;
    char* p = d;
    while (digit(*p)) ++p;
    return p - d == 9 || p - d == 10 ? found(text, copy, d, p, start) : 0;
}

int copiedScan(int format, const char* text, int length, const char** start)
{
    char copy[256];
    scanCopy(copy, text, length);
    switch (format) {
    case FF_DECIMAL: return decimalScan(text, copy, start);
    case FF_IPV4: return ipV4Scan(text, copy, start);
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: return threeRunScan(text, copy, start, format);
    case FF_DATETIME_COMPACT: return compactScan(text, copy, start);
    case FF_TIME_HMS: return hmsScan(text, copy, start);
    case FF_TIMESTAMP: return stampScan(text, copy, start);
    case FF_TIME_AMPM: return ampmScan(text, copy, start);
    case FF_TIME_HM: return hmScan(text, copy, start);
    default: return -1;
    }
}

int scan(int format, const char* text, int length, const char** start)
{
    switch (format) {
    case FF_DATE_DMONY: case FF_DATE_MONDY: return monthDateScan(text, length, start, format);
    case FF_DATE_DMON: return monthDayScan(text, length, start, true);
    case FF_DATE_MOND: return monthDayScan(text, length, start, false);
    default: return copiedScan(format, text, length, start);
    }
}

}  // namespace

int scanValue(int format, const char* text, int length, const char** start)
{
    return scan(format, text, length, start);
}

namespace {

bool hasScanner(int format)
{
    switch (format) {
    case FF_DECIMAL: case FF_IPV4: case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATETIME_COMPACT:
    case FF_TIME_HMS: case FF_DATE_DMONY: case FF_DATE_MONDY: case FF_TIMESTAMP: case FF_TIME_AMPM:
    case FF_DATE_DMON: case FF_DATE_MOND: case FF_TIME_HM:
        return true;
    default:
        return false;
    }
}

const char* scanFieldValue(const char* text, int length, int format, int* outLength)
{
    if (!hasScanner(format)) {
        if (length <= 0) return nullptr;
        *outLength = length;
        return text;
    }
    // A value never starts inside a number of the text: after a digit, nor
    // (decimals and addresses) after a dot that follows a digit.
    const char* const origin = text;
    auto insideNumber = [&](const char* s) {
        if (s == origin || !digit(*s)) return false;
        if (digit(s[-1])) return true;
        return (format == FF_DECIMAL || format == FF_IPV4) && s[-1] == '.' && s - 1 > origin && digit(s[-2]);
    };
    while (length > 0) {
        const char* s = nullptr;
        const int n = scan(format, text, length < 16 ? length : 16, &s);
        if (n > 0 && !insideNumber(s)) {
            *outLength = n;
            // A date and time that reaches the end of a window its 16 bytes
            // cut may run on: read whole from where it was found.
            if (format == FF_DATETIME_COMPACT && length > 16 && s + n == text + 16) {
                const char* w = nullptr;
                const int rest = static_cast<int>(text + length - s);
                const int whole = scan(format, s, rest < 255 ? rest : 255, &w);
                if (whole > n && w == s) *outLength = whole;
            }
            return s;
        }
        ++text;
        --length;
    }
    return nullptr;
}

bool locateFieldValue(int format, const char** start, int* length)
{
    if (format == FF_VARIABLE_STRING) return true;
    if (format == FF_HEXADECIMAL) {
        // The run of hexadecimal digits (after its "0x") that the text begins
        // with, past signs and blanks; none when another letter or digit, or
        // a blank after a sign, comes first.
        const char* p = *start;
        const char* const end = p + *length;
        bool sign = false;
        for (; p < end && !std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (std::isalnum(c) || c >= 0x80) return false;
            if (c < 33 || c == ';' || c == ',') {
                if (sign) return false;
            } else {
                sign = true;
            }
        }
        if (p >= end) return false;
        const char* q = p;
        if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
            q += 2;
        while (q < end && std::isxdigit(static_cast<unsigned char>(*q))) ++q;
        *start = p;
        *length = static_cast<int>(q - p);
        return true;
    }
    if (!hasScanner(format)) return *length != 0;
    const char* s = nullptr;
    const int n = scan(format, *start, *length, &s);
    if (n <= 0) return false;
    *start = s;
    *length = n;
    return true;
}

// ---- conversions with mktime ------------------------------------------------------

int monthFromName(const char* text)
{
    char copy[17];
    std::strncpy(copy, text, 16);
    copy[16] = '\0';
    lowerCopy(copy);
    for (int m = 0; m < 12; ++m)
        if (std::strstr(copy, kMonths[m])) return m + 1;
    return 0;
}

// The instant of a local wall time (its seconds since 1970 read as if the
// local clock were UTC): the earliest instant whose local reading it is; a
// reading the clocks skip is read with the offset in force a day before.
long long localWall(long long wall)
{
    auto offsetAt = [](long long t) {
        const time_t at = static_cast<time_t>(t);
        std::tm lt{};
        localtime_r(&at, &lt);
        return static_cast<long long>(lt.tm_gmtoff);
    };
    long long best = LLONG_MAX;
    for (long long probe : {wall - 86400, wall, wall + 86400}) {
        const long long off = offsetAt(probe);
        if (offsetAt(wall - off) == off && wall - off < best) best = wall - off;
    }
    return best != LLONG_MAX ? best : wall - offsetAt(wall - 86400);
}

long long localMidnightOf(int year, int month, int day)
{
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    return localWall(static_cast<long long>(timegm(&tm)));
}

// A date and a time of day: the local time of both.
long long localDateTime(long long date, long long tod)
{
    if (tod == 0) return date;
    const time_t at = static_cast<time_t>(date);
    std::tm lt{};
    localtime_r(&at, &lt);
    const long long wall = date + lt.tm_gmtoff;
    const long long day = (wall >= 0 ? wall / 86400 : (wall - 86399) / 86400) * 86400;
    return localWall(day + tod);
}

int clampedWord(long long t)
{
    return t > INT_MAX ? INT_MAX : t < INT_MIN ? INT_MIN : static_cast<int>(t);
}

bool parseDate(const char* t, int format, long long& result)
{
    int yearGroup = -1;
    if (format == 4 || format == 5) yearGroup = 2;
    if (format == 6 || format == 7 || format == 11) yearGroup = 0;
    if (format == 9 || format == 10 || format == 14 || format == 15) yearGroup = 1;
    int g[3] = {0, 0, 0};
    int gi = 0, digits = 0, yearDigits = 0;
    for (const char* p = t; *p && gi < 3; ++p) {
        if (digit(*p)) {
            if (digits == (gi == yearGroup ? 4 : 2)) {
                ++gi;
                digits = 0;
                if (gi == 3) break;
            }
            g[gi] = g[gi] * 10 + (*p - '0');
            ++digits;
            if (gi == yearGroup) yearDigits = digits;
        } else if (digits) {
            ++gi;
            digits = 0;
        }
    }
    int day, month, year;
    switch (format) {
    case 4: day = g[0]; month = g[1]; year = g[2]; break;
    case 5: month = g[0]; day = g[1]; year = g[2]; break;
    case 6: case 7: year = g[0]; month = g[1]; day = g[2]; break;
    case 9: case 10: month = monthFromName(t); day = g[0]; year = g[1]; break;
    case 11: month = monthFromName(t); year = g[0]; day = g[1]; break;
    case 14: case 15:
        month = monthFromName(t);
        day = g[0];
        year = compileYear();
        if (month > compileMonth()) --year;
        if (month == 2 && day == 29 && year % 4 != 0) year -= year % 4;
        break;
    default: return false;
    }
    // A year of one or two digits is a two-digit year; one of three or four below 1000 is none.
    if (format != 14 && format != 15) {
        if (yearDigits <= 2) year += year <= 70 ? 2000 : 1900;
        else if (year < 1000) return false;
    }
    result = localMidnightOf(year, month, day);
    return true;
}

bool parseTime(const char* t, int format, long long& result)
{
    const char* p = t;
    auto skip = [&] { while (*p && !digit(*p)) ++p; };
    auto forward = [&](int n) { while (n-- > 0 && *p) ++p; };
    if (format == 7) {
        skip();
        forward(4);
        skip();
        forward(2);
        skip();
        forward(2);
    }
    auto part = [&]() {
        int v = *p++ - '0';
        if (digit(*p)) v = v * 10 + (*p++ - '0');
        return v;
    };
    skip();
    if (!*p) return false;
    int hour = part();
    skip();
    if (!*p) return false;
    const int minute = part();
    skip();
    const int second = *p ? part() : 0;
    if (format == 13) {
        char copy[1024];
        std::strncpy(copy, t, sizeof copy - 1);
        copy[sizeof copy - 1] = '\0';
        lowerCopy(copy);
        if (std::strstr(copy, "pm")) {
            if (hour < 12) hour += 12;
        } else if (std::strstr(copy, "am") && hour == 12) {
            hour = 0;
        }
    }
    result = hour * 3600LL + minute * 60LL + second;
    return true;
}

long long fieldTime(const char* t, int format, int mode)
{
    long long date = 0, tod = 0;
    if ((mode & 1) && !parseDate(t, format, date)) return 0;
    if ((mode & 2) && !parseTime(t, format, tod)) return 0;
    return mode == 3 ? localDateTime(date, tod) : date + tod;
}

// Not known yet: no time a date reads as (a date of 1969 is negative).
constexpr long long kUnknown = INT64_MIN;

struct Times {
    long long lineDate = kUnknown;
    long long lineTimeOfDay = kUnknown;
    bool hasDate = false;   // the format has a date field
};

void convert(FieldValue* v, Times& times)
{
    char text[1024];
    std::memcpy(text, v->text, static_cast<size_t>(v->length));
    text[v->length] = '\0';
    switch (v->format) {
    case 1: {
        unsigned n = 0;
        int result = 0;
        bool wrapped = false;
        for (const char* p = text; *p; ++p) {
            if (!digit(*p)) continue;
            const unsigned next = n * 10u + static_cast<unsigned>(*p - '0');
            if (next < n) {
                wrapped = true;
                break;
            }
            n = next;
        }
        result = wrapped ? -1 : static_cast<int>(n);
        v->value = result;
        break;
    }
    case 3: {
        unsigned parts[4];
        int count = 0;
        char* save = text;
        for (char* p = text;; ++p) {
            if (*p == '.' || *p == '\0') {
                const bool last = *p == '\0';
                *p = '\0';
                if (count < 4) parts[count++] = static_cast<unsigned>(std::atoi(save));
                save = p + 1;
                if (last) break;
            }
        }
        v->value = count < 4 ? 0 : static_cast<int>(((parts[0] * 256u + parts[1]) * 256u + parts[2]) * 256u + parts[3]);
        break;
    }
    case 2: {
        // the hexadecimal digits, others skipped; -1 beyond 32 bits
        unsigned long long n = 0;
        for (const char* p = text; *p; ++p) {
            const char* digits = "0123456789abcdef";
            const char* at = std::strchr(digits, *p >= 'A' && *p <= 'F' ? *p + ('a' - 'A') : *p);
            if (*p == '\0' || at == nullptr) continue;
            n = n * 16 + static_cast<unsigned long long>(at - digits);
            if (n > 0xFFFFFFFFull) break;
        }
        v->value = n > 0xFFFFFFFFull ? -1 : static_cast<int>(static_cast<unsigned>(n));
        break;
    }
    case 4: case 5: case 6: case 9: case 10: case 11: case 14: case 15: {
        const long long t = fieldTime(text, v->format, 1);
        v->value = clampedWord(t);
        if (times.lineDate == kUnknown) times.lineDate = t;
        break;
    }
    case 7: {
        const long long t = fieldTime(text, 7, 3);
        v->value = clampedWord(t);
        if (times.lineDate == kUnknown) {
            times.lineDate = t;
            times.lineTimeOfDay = 0;
        }
        break;
    }
    case 8: case 13: case 16: {
        const long long t = fieldTime(text, v->format, 2);
        v->value = static_cast<int>(t);
        if (times.lineTimeOfDay == kUnknown) times.lineTimeOfDay = t;
        break;
    }
    case 12: {
        const long long t = std::strtoll(text, nullptr, 10);
        v->value = clampedWord(t);
        if (times.lineDate == kUnknown) times.lineDate = t;
        if (times.lineTimeOfDay == kUnknown) times.lineTimeOfDay = 0;
        break;
    }
    default:
        v->value = 0;
        break;
    }
}

time_t eventTime(const Times& t)
{
    if (t.lineDate != kUnknown && t.lineTimeOfDay != kUnknown)
        return static_cast<time_t>(localDateTime(t.lineDate, t.lineTimeOfDay));
    // A format with a date field, a line without its date: no event time, no date made up.
    if (t.lineDate == kUnknown && t.hasDate) return kNoEventTime;
    const time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    if (t.lineDate != kUnknown)
        return static_cast<time_t>(localDateTime(t.lineDate, tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec));
    if (t.lineTimeOfDay != kUnknown)
        return static_cast<time_t>(localDateTime(localMidnightOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), t.lineTimeOfDay));
    return now;
}

// ---- the split --------------------------------------------------------------------

template <int N>
void terminatedCopy(char (&dst)[N + 1], const char (&src)[N])
{
    std::memcpy(dst, src, N);
    dst[N] = '\0';
}

struct Split {
    const LogFormat* format;
    char* line;
    int length;
    ParsedLine* out;
    int fields;
    Times times;
    char seps[33];
    bool written[kMaxFields] = {};
    char work[kMaxLineLength + 1];

    bool isSep(char c) const { return c && std::strchr(seps, c); }
    bool isWordChar(char c) const { return !blank(c) && !isSep(c); }

    // Keys: a prefix whose last byte but blanks is a mark after a letter,
    // digit or '_' names the key that starts at its first byte of a name
    // (letters, digits, '_', '-', '.', bytes from 0x80 up); the key is found
    // only where no such byte stands before it.
    static bool nameByte(char c)
    {
        return letter(c) || digit(c) || c == '_' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
    }
    bool keyBegins(int at) const { return at == 0 || !nameByte(line[at - 1]); }
    // The prefix of field f as the search looks for it (terminated, into
    // `out`): the key it names, else the whole prefix; whether it is a key.
    static bool searchedPrefix(const FieldDef& f, char (&out)[65])
    {
        terminatedCopy<64>(out, f.Prefix);
        if (f.Format == 20 || keyMark(out) == 0) return false;
        const char* k = out;
        while (*k && !nameByte(*k)) ++k;
        std::memmove(out, k, std::strlen(k) + 1);
        return true;
    }
    // The first place of `prefix` at or after `from` of the line, where a key
    // begins when it is a key; -1 when none.
    int findPrefix(const char* prefix, bool key, int from) const
    {
        if (from > length) return -1;
        for (const char* p = std::strstr(line + from, prefix); p; p = std::strstr(p + 1, prefix))
            if (!key || keyBegins(static_cast<int>(p - line))) return static_cast<int>(p - line);
        return -1;
    }

    void store(int k, const FieldDef& f, const char* value, int len)
    {
        FieldValue& v = out->values[k];
        std::memcpy(v.Name, f.Name, 64);
        v.Name[63] = '\0';
        v.format = f.Format;
        v.text = value;
        v.offset = static_cast<int>(value - line);
        v.length = len > 1023 ? 1023 : len;
        out->count++;
        written[k] = true;
        convert(&v, times);
        if (v.format == 1) decimal(v);
    }

    // A decimal's number from its digits, signed by a '-' just before the
    // first one (in the line) that begins a word and is no separator; beyond
    // 32 bits the nearest limit.
    void decimal(FieldValue& v) const
    {
        unsigned long long n = 0;
        const char* first = nullptr;
        for (int i = 0; i < v.length; ++i) {
            if (!digit(v.text[i])) continue;
            if (!first) first = v.text + i;
            if (n < (1ull << 40)) n = n * 10 + static_cast<unsigned>(v.text[i] - '0');
        }
        bool negative = false;
        if (first && first > line && first[-1] == '-' && !isSep('-') && format->separator != '-') {
            const char b = first - 1 > line ? first[-2] : ' ';
            negative = !(digit(b) || letter(b) || b == '_' || b == '.' || static_cast<unsigned char>(b) >= 0x80);
        }
        const long long signedValue = negative ? -static_cast<long long>(n) : static_cast<long long>(n);
        v.value = static_cast<int>(signedValue < INT32_MIN ? INT32_MIN : signedValue > INT32_MAX ? INT32_MAX : signedValue);
    }

    void clear(int k, const FieldDef& f, int offset)
    {
        FieldValue& v = out->values[k];
        std::memcpy(v.Name, f.Name, 64);
        v.Name[63] = '\0';
        v.format = f.Format;
        v.text = nullptr;
        v.offset = offset;
        v.length = 0;
        v.value = 0;
        written[k] = true;
    }

    bool rulesFail(const FieldDef& f, int k) { return f.cRules != 0 && !checkFieldRules(f, out->values[k], seps); }

    // Separator mode, a field after its prefix. A prefix that names a key:
    // each place of the key where a key begins, its value right after it up
    // to the column's end or the next key of the column; the first one the
    // format reads, else an empty one, else not found. Another prefix: the
    // first column that begins with it (the prefix without the separators
    // and blanks before it) and holds a value after it, else the first that
    // begins with it. False when the line fails.
    bool keyedColumn(const FieldDef& f, int k, char* end)
    {
        char prefix[65];
        terminatedCopy<64>(prefix, f.Prefix);
        if (keyMark(prefix) != 0) {
            char key[65];
            searchedPrefix(f, key);
            const size_t klen = std::strlen(key);
            bool empty = false;
            int emptyAt = 0;
            for (char* p = std::strstr(line, key); p && p + klen <= end; p = std::strstr(p + 1, key)) {
                if (!keyBegins(static_cast<int>(p - line))) continue;
                char* v = p + klen;
                char* columnEnd = v;
                while (columnEnd < end && *columnEnd != format->separator) ++columnEnd;
                char* to = v < columnEnd && !blank(*v) ? keyEnd(key, v, columnEnd, false) : v;
                if (to <= v) {
                    if (!empty) emptyAt = static_cast<int>(v - line);
                    empty = true;
                    continue;
                }
                const char* s = v;
                int n = static_cast<int>(to - v);
                if (!locateFieldValue(f.Format, &s, &n)) continue;
                store(k, f, s, n);
                if (rulesFail(f, k)) {
                    out->count--;
                    return false;
                }
                return true;
            }
            if (empty) {
                if (f.cRules != 0) return false;
                clear(k, f, -1);
                (void)emptyAt;
                return true;
            }
            if (f.Mandatory) return false;
            clear(k, f, 0);
            return true;
        }
        const char* key = prefix;
        while (*key == format->separator || blank(*key)) ++key;
        const size_t klen = std::strlen(key);
        char* from = nullptr;
        char* to = nullptr;
        for (char* column = line; column <= end;) {
            char* sep = std::strchr(column, format->separator);
            char* columnEnd = sep ? sep : end;
            char* v = column;
            while (v < columnEnd && blank(*v)) ++v;
            if (klen && static_cast<size_t>(columnEnd - v) >= klen && std::strncmp(v, key, klen) == 0) {
                char* value = v + klen;
                while (value < columnEnd && blank(*value)) ++value;
                if (!from || value < columnEnd) {
                    from = value;
                    to = columnEnd;
                }
                if (value < columnEnd) break;
            }
            if (!sep) break;
            column = sep + 1;
        }
        if (!from) {
            if (f.Mandatory) return false;
            clear(k, f, 0);
            return true;
        }
        if (from >= to) {
            if (f.cRules != 0) return false;
            clear(k, f, -1);
            return true;
        }
        const char* s = from;
        int n = static_cast<int>(to - from);
        if (!locateFieldValue(f.Format, &s, &n)) return false;
        store(k, f, s, n);
        if (rulesFail(f, k)) {
            out->count--;
            return false;
        }
        return true;
    }

    int separatorMode()
    {
        char* end = line + std::strlen(line);
        while (end > line && blank(end[-1])) --end;
        if (end - line <= 1) return 0;
        *end = '\0';
        int searches = 0, k = 0;
        char* column = line;
        const FieldDef* f = format->head;
        bool last = false;
        for (; f; f = f->next, ++k) {
            if (f->Prefix[0]) {
                if (!keyedColumn(*f, k, end)) return 0;
                continue;
            }
            if (last) break;
            const int sepNum = f->SepNum == 255 ? k : f->SepNum;
            char* sep = std::strchr(column, format->separator);
            ++searches;
            bool none = false;
            while (searches <= sepNum) {
                if (!sep) {
                    none = true;
                    break;
                }
                column = sep + 1;
                sep = std::strchr(column, format->separator);
                ++searches;
            }
            if (none) break;
            char* columnEnd = sep ? sep : end;
            if (!sep) last = true;
            char* v = column;
            while (v < columnEnd && blank(*v)) ++v;
            if (v == columnEnd) {
                if (f->cRules != 0) return 0;
                clear(k, *f, -1);
            } else {
                const char* s = v;
                int n = static_cast<int>(columnEnd - v);
                if (!locateFieldValue(f->Format, &s, &n)) return 0;
                store(k, *f, s, n);
                if (rulesFail(*f, k)) {
                    out->count--;
                    return 0;
                }
            }
            column = columnEnd + 1;
        }
        if (f) {
            for (; f; f = f->next, ++k) {
                if (f->Prefix[0]) {
                    if (!keyedColumn(*f, k, end)) return 0;
                    continue;
                }
                if (f->Mandatory) return 0;
                clear(k, *f, 0);
            }
            if (searches < fields / 3) return 0;
        }
        out->event.eventTime = eventTime(times);
        return fields;
    }

    // n-th word from p (a word cut by p counts); p itself for n 0; null when fewer.
    const char* seekWord(const char* p, int n) const
    {
        if (n <= 0) return p;
        for (int w = 1;; ++w) {
            while (*p && !isWordChar(*p)) ++p;
            if (!*p) return nullptr;
            if (w == n) return p;
            while (*p && isWordChar(*p)) ++p;
        }
    }

    // Letters 0, digits 1 (with '.' for a Decimal Value, with a-f and A-F for
    // a Hexadecimal Value), others 2.
    static int runClass(char c, bool dot, bool hex = false)
    {
        if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return 1;
        if (letter(c)) return 0;
        if (digit(c) || (dot && c == '.')) return 1;
        return 2;
    }

    static int backRuns(int format)
    {
        if (format == 3 || format == 13) return 4;
        if (format == 7) return 11;   // six groups and the five separators between them
        if (format >= 4 && format <= 11) return 3;
        if (format >= 14 && format <= 16) return 2;
        return 1;
    }

    static int forwardRuns(int format)
    {
        if (format == 3) return 4;
        if ((format >= 4 && format <= 6) || (format >= 8 && format <= 11)) return 3;
        if (format == 7) return 12;
        if (format == 13) return 6;
        if (format >= 14 && format <= 16) return 2;
        return 1;
    }

    char* runStartBack(char* start, char* end, int n, bool hex) const
    {
        if (n < 1) n = 1;
        int previous = runClass(*end, false, hex), changes = 0;
        for (char* p = end - 1; p >= start; --p) {
            const int c = runClass(*p, false, hex);
            if (c != previous && previous != 2 && ++changes >= n) return p + 1;
            previous = c;
        }
        return start;
    }

    // A Hexadecimal Value (hex) is its whole first run: no digit count cuts it.
    char* runEnd(char* start, char* end, int n, bool dot, bool hex) const
    {
        if (start >= end) return start;
        if (n < 1) n = 1;
        char* from = start;
        // A hexadecimal value's "0x" or "0X" belongs to it.
        if (hex && end - start > 2 && start[0] == '0' && (start[1] == 'x' || start[1] == 'X') &&
            runClass(start[2], false, true) == 1)
            from = start + 2;
        int previous = runClass(*from, dot, hex), changes = 0, digits = digit(*from) ? 1 : 0;
        for (char* p = from + 1; p < end && *p; ++p) {
            const int c = runClass(*p, dot, hex);
            if (c != previous && previous != 2 && ++changes >= n) return p;
            if (!hex && !dot && digit(*p) && ++digits == 14) return p + 1;
            previous = c;
        }
        return end;
    }

    char* skipToValue(char* p, char* end, int format, bool afterPrefix = false) const
    {
        if (format == 2) {
            auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
            auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || static_cast<unsigned char>(c) >= 0x80; };
            if (afterPrefix) {
                const char* s = p;
                int n = static_cast<int>(end - p);
                return locateFieldValue(2, &s, &n) ? const_cast<char*>(s) : nullptr;
            }
            // Searched: the first hexadecimal digit that begins a run.
            for (char* q = p; q < end; ++q)
                if (hex(*q) && (q == p || !alnum(q[-1]))) return q;
            return nullptr;
        }
        if (format == 10 || format == 15) {
            for (; p < end; ++p)
                if (letter(*p)) return p;
            return nullptr;
        }
        if (format == 0 || format == 12 || (format >= 17 && format <= 21)) {
            for (; p < end; ++p)
                if (!blank(*p) && *p != ';' && *p != ',' && *p != '(') return p;
            return nullptr;
        }
        bool other = false;
        for (; p < end; ++p) {
            if (digit(*p)) return p;
            if (blank(*p) || *p == ';' || *p == ',') {
                if (other) return nullptr;
            } else {
                other = true;
            }
        }
        return nullptr;
    }

    // The byte that ends the key a prefix names ('=' of "user="): the last
    // byte but blanks, a mark after a letter, digit or '_'; 0 for none.
    static char keyMark(const char* prefix)
    {
        int i = static_cast<int>(std::strlen(prefix)) - 1;
        while (i >= 0 && blank(prefix[i])) --i;
        if (i < 1) return 0;
        auto name = [](char c) { return letter(c) || digit(c) || c == '_'; };
        const char c = prefix[i];
        return static_cast<unsigned char>(c) < 0x80 && !blank(c) && !name(c) && name(prefix[i - 1]) ? c : 0;
    }

    // Text after a key's prefix ends before the next key of the text (a
    // word: a letter, then letters, digits, '_', '-' or '.', then the mark).
    // (`words`: the word separators bound the words too, as in word mode.)
    char* keyEnd(const char* prefix, char* v, char* end, bool words = true) const
    {
        auto apart = [&](char c) { return blank(c) || (words && isSep(c)); };
        const char mark = keyMark(prefix);
        if (!mark) return end;
        for (char* p = v + 1; p < end; ++p) {
            if (!letter(*p) || !apart(p[-1])) continue;
            char* q = p + 1;
            while (q < end && (letter(*q) || digit(*q) || *q == '_' || *q == '-' || *q == '.')) ++q;
            if (q >= end || *q != mark) continue;
            while (p > v && apart(p[-1])) --p;
            return p;
        }
        return end;
    }

    // Word mode for one field other than a Fixed String. Works in `work`, the
    // copy of the line from the scan position on.
    bool wordValue(const FieldDef& f, int k, int& pos, int& copyStart, int& start, int& len)
    {
        char prefix[65], suffix[65];
        const bool key = searchedPrefix(f, prefix);
        terminatedCopy<64>(suffix, f.Suffix);
        const int plen = static_cast<int>(std::strlen(prefix));
        const int slen = static_cast<int>(std::strlen(suffix));
        const char* base = (f.BaseWordNum == 'b' || k == 0) ? line : line + pos;
        if (plen && plen <= pos) pos -= plen;
        if (pos >= length) return false;
        std::strcpy(work, line + pos);
        copyStart = pos;
        char* const begin = work;
        char* ws = work;
        char* we = work + std::strlen(work);
        auto inLine = [&](const char* w) { return static_cast<int>(w - begin) + pos; };
        if (f.WordNumber >= 1) {
            const char* w = seekWord(base, f.WordNumber);
            if (!w) return false;
            const int wpos = static_cast<int>(w - line);
            if (wpos >= pos) ws = work + (wpos - pos);
            if (plen) ws = ws - plen < begin ? begin : ws - plen;
        }
        bool retry = false;
        char* lastSuffix = nullptr;
        const char* value = nullptr;
        int vlen = 0;
        for (;;) {
            if (plen && !retry) {
                const int at = findPrefix(prefix, key, inLine(ws));
                if (at < 0) return false;
                char* p = begin + (at - pos);
                ws = p + plen;
                if (f.BaseWordNum != 0 && f.WordNumber >= 0) {
                    const char* w = seekWord(base, f.WordNumber);
                    if (w && inLine(ws) < static_cast<int>(w - line)) {
                        char* terminator = work + std::strlen(work);
                        ws = ws + plen < terminator ? ws + plen : terminator;
                    }
                }
            }
            if (slen) {
                char* s = std::strstr(retry ? lastSuffix : ws, suffix);
                if (!s) return false;
                we = s;
                while (we > ws && (blank(we[-1]) || isSep(we[-1]))) --we;
                lastSuffix = s + slen;
                if (f.Format != 0 && !plen) ws = runStartBack(ws, we, backRuns(f.Format), f.Format == 2);
            }
            value = we > ws ? scanFieldValue(ws, static_cast<int>(we - ws), f.Format, &vlen) : nullptr;
            if (!value) {
                if (!slen) return false;
                ws = lastSuffix;
                continue;
            }
            if (f.Format == FF_DECIMAL) {
                // The whole number, past the search's 16 bytes, when it holds one dot at most.
                const char* e = value;
                int dots = 0;
                while (e < we && (digit(*e) || *e == '.')) dots += *e++ == '.';
                if (dots <= 1) vlen = static_cast<int>(e - value);
            }
            if (slen) {
                if (f.Format == FF_DATETIME_COMPACT && we - (value + vlen) > 1) {
                    // Longer than the search's 16 bytes: read whole from where it was found.
                    const char* s = nullptr;
                    const int length = static_cast<int>(we - value);
                    const int n = scan(f.Format, value, length < 255 ? length : 255, &s);
                    if (n > vlen && s == value) vlen = n;
                }
                if (we - (value + vlen) > 1) {
                    ws = vlen > 0 ? const_cast<char*>(value) + vlen : lastSuffix + slen;
                    continue;
                }
                if (f.Format == 0) {
                    int words = 0;
                    for (const char* p = value; p < we; ++p)
                        if (isWordChar(*p) && (p == value || !isWordChar(p[-1]))) ++words;
                    if (f.WordCount > 0 && f.WordCount < words) {
                        // the first of the last WordCount words, found in the copy
                        char keep = *we;
                        *we = '\0';
                        value = seekWord(value, words - f.WordCount + 1);
                        *we = keep;
                    } else if (f.WordCount > words && f.WordCount != -1) {
                        retry = true;
                        continue;
                    }
                }
            }
            if (!plen || value == ws || value == ws + 1) break;
        }
        char* v = skipToValue(const_cast<char*>(value), we, f.Format, plen != 0);
        if (!v) return false;
        while (v < we && (blank(*v) || isSep(*v))) ++v;
        if (v >= we) return false;
        char* end;
        if (f.Format == 0) {
            auto words = [&](char* p, int n) -> char* {
                for (int w = 0; w < n; ++w) {
                    while (p < we && !isWordChar(*p)) ++p;
                    if (p >= we) return nullptr;
                    while (p < we && isWordChar(*p)) ++p;
                }
                return p;
            };
            if (f.WordCount == -1) {
                end = f.next ? words(v, 1) : keyEnd(prefix, v, work + std::strlen(work));
                if (!end) return false;
            } else if (f.WordCount > 0 && !slen) {
                if (key) {
                    // After a key: its words, up to the next key at most.
                    char* bound = keyEnd(prefix, v, we);
                    char* const saved = we;
                    we = bound;
                    end = words(v, f.WordCount);
                    we = saved;
                    if (!end) end = bound;
                } else {
                    end = words(v, f.WordCount);
                    if (!end) return false;
                }
            } else {
                end = slen ? we : keyEnd(prefix, v, we);
            }
        } else {
            end = runEnd(v, we, forwardRuns(f.Format), f.Format == 1, f.Format == 2);
        }
        while (end > v && (isSep(end[-1]) || end[-1] == '\0')) --end;
        len = static_cast<int>(end - v);
        if (len > 1023) len = 1023;
        start = inLine(v);
        if (len > 0) {
            const char* s = line + start;
            if (!locateFieldValue(f.Format, &s, &len)) return false;
            start = static_cast<int>(s - line);
        }
        return true;
    }

    // A value after the field's prefix belongs to it when no blank stands
    // between them; else the key's value is empty and the field not found.
    // Where the prefix occurrence that the value at `start` follows begins
    // (no blank nor separator between them); -1 when none.
    int keyOf(const char* prefix, int plen, int start, bool key) const
    {
        for (int e = start; e >= plen; --e) {
            if (std::memcmp(line + e - plen, prefix, static_cast<size_t>(plen)) == 0 && (!key || keyBegins(e - plen)))
                return e - plen;
            if (blank(line[e - 1]) || isSep(line[e - 1])) return -1;
        }
        return -1;
    }

    // A key whose value is empty (the value found is another key's, or
    // nothing was found after a key followed by a blank) is looked for again
    // after that occurrence.
    bool keyedValue(const FieldDef& f, int k, int& pos, int& copyStart, int& start, int& len)
    {
        char prefix[65];
        const bool key = searchedPrefix(f, prefix);
        const int plen = static_cast<int>(std::strlen(prefix));
        for (int from = pos;;) {
            int at = from;
            const bool found = wordValue(f, k, at, copyStart, start, len);
            if (plen == 0) return found;
            // At its word number after a key: only a value that follows the key.
            if (f.WordNumber > 0) return found && !(key && len > 0 && keyOf(prefix, plen, start, key) < 0);
            const int low = from >= plen ? from - plen : from;
            int used = -1;
            if (found) {
                if (keyOf(prefix, plen, start, key) >= 0) {
                    pos = at;
                    return true;
                }
                for (int e = start - plen; e >= low && used < 0; --e)
                    if (std::memcmp(line + e, prefix, static_cast<size_t>(plen)) == 0 && (!key || keyBegins(e))) used = e;
            } else {
                used = findPrefix(prefix, key, low);
                if (used < 0) return false;
                const char after = line[used + plen];
                if (after && !blank(after) && !isSep(after)) return false;
            }
            if (used < 0) return false;
            from = used + 2 * plen;   // searched again after it (wordValue moves back by plen)
            if (from - plen >= length) return false;
        }
    }

    int wordMode()
    {
        int pos = 0, pending = -1, k = 0, limit = 0;
        for (const FieldDef* f = format->head; f; f = f->next, ++k) {
            int start = 0, len = 0, copyStart = pos;
            bool found = false, stored = false;
            if (f->Format == 20) {
                char text[65];
                terminatedCopy<64>(text, f->rules[0].Operand1);
                const char* at = std::strstr(line + pos, text);
                if (at) {
                    start = static_cast<int>(at - line);
                    len = static_cast<int>(std::strlen(text));
                    store(k, *f, at, len);
                    found = stored = true;
                }
            } else if (int from = pos; keyedValue(*f, k, from, copyStart, start, len) ||
                                      (anywhere(*f) && pos > 0 && keyedValue(*f, k, from = 0, copyStart, start, len))) {
                found = true;
                if (len > 0) {
                    store(k, *f, line + start, len);
                    stored = true;
                    if (rulesFail(*f, k)) {
                        out->count--;
                        return 0;
                    }
                } else {
                    clear(k, *f, start);
                }
            }
            if (!found) {
                if (f->Mandatory) return 0;
                const int offset = k == 0 ? 0 : out->values[k - 1].offset + out->values[k - 1].length;
                clear(k, *f, offset);
                pos = offset;
                if (pending >= 0 && f->Format != 20) {
                    // The key of a field not found bounds the value that runs on.
                    char key[65];
                    const bool isKey = searchedPrefix(*f, key);
                    const FieldValue& p = out->values[pending];
                    const int at = key[0] ? findPrefix(key, isKey, p.offset + p.length) : -1;
                    if (at >= 0 && at < limit) limit = at;
                }
                continue;
            }
            if (pending >= 0) {
                // Up to this field's prefix (the value's own start without
                // one), without the blanks and separators before it.
                char prefix[65];
                const bool isKey = searchedPrefix(*f, prefix);
                const int plen = static_cast<int>(std::strlen(prefix));
                int end = start;
                if (plen && f->Format != 20) {
                    const int at = keyOf(prefix, plen, start, isKey);
                    if (at >= 0) end = at;
                }
                FieldValue& p = out->values[pending];
                const int from = p.offset + p.length;
                // A keyed value ends at its next key; its next field before it: it runs to there.
                const int bound = keyedBound(pending, p);
                if (bound >= 0 && (end <= from || end > bound)) end = bound;
                if (end > limit) end = limit;
                while (end > from && (blank(line[end - 1]) || isSep(line[end - 1]))) --end;
                if (end > from) p.length = end - p.offset > 1023 ? 1023 : end - p.offset;
            }
            pending = (stored && f->Format == 0 && f->WordCount == -1) ? k : -1;
            limit = length;
            pos = start + (len > 1023 ? 1023 : len);
        }
        if (pending >= 0) {
            // A keyed value whose next fields are all missing runs to its next key or the line's end.
            FieldValue& p = out->values[pending];
            int end = keyedBound(pending, p);
            if (end > limit) end = limit;
            const int from = p.offset + p.length;
            while (end > from && (blank(line[end - 1]) || isSep(line[end - 1]))) --end;
            if (end > from) p.length = end - p.offset > 1023 ? 1023 : end - p.offset;
        }
        out->event.eventTime = eventTime(times);
        return fields;
    }

    // A field after its key without a word number: its key is sought from the scan
    // position, then, when it is not found there, from the line's start.
    static bool anywhere(const FieldDef& f)
    {
        char key[65];
        return searchedPrefix(f, key) && f.WordNumber <= 0;
    }

    // Where the value of field number k (`v`) that runs on may end at most when
    // its prefix is a key: its next key or the line's end; -1 for another field.
    int keyedBound(int k, const FieldValue& v)
    {
        const FieldDef* f = format->head;
        for (int i = 0; i < k; ++i) f = f->next;
        char key[65];
        if (!searchedPrefix(*f, key) || v.length <= 0) return -1;
        return static_cast<int>(keyEnd(key, line + v.offset, line + length) - line);
    }
};

}  // namespace

int applyFilter(const LogFormat* format, char* line, int length, ParsedLine* out)
{
    out->count = 0;
    if (!format) return 0;
    int fields = 0;
    for (const FieldDef* f = format->head; f; f = f->next)
        if (++fields > kMaxFields) {
            for (FieldValue& v : out->values) v = FieldValue{};
            return 0;
        }
    Split s{format, line, 0, out, fields, {}, {}, {}, {}};
    for (const FieldDef* f = format->head; f; f = f->next)
        switch (f->Format) {
        case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATETIME_COMPACT: case FF_DATE_DMONY:
        case FF_DATE_MONDY: case FF_DATE_YMOND: case FF_DATE_DMON: case FF_DATE_MOND: case FF_TIMESTAMP:
            s.times.hasDate = true;
            break;
        default: break;
        }
    terminatedCopy<32>(s.seps, format->WordSeparators);
    char* kept = s.seps;
    for (const char* c = s.seps; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x80) *kept++ = *c;
    *kept = '\0';
    int result = 0;
    if (line && length >= 2) {
        while (length > 0 && blank(line[length - 1])) --length;
        if (length > kMaxLineLength) length = kMaxLineLength;
        const char saved = line[length];
        line[length] = '\0';
        s.length = static_cast<int>(std::strlen(line));
        if (s.length > 0) result = format->separator ? s.separatorMode() : s.wordMode();
        line[length] = saved;
    }
    int k = 0;
    for (const FieldDef* f = format->head; f; f = f->next, ++k)
        if (!s.written[k]) s.clear(k, *f, 0);
    return out->count > 0 ? result : 0;
}

}  // namespace reference
