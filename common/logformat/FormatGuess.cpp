/*
 * Guesses which field format a token of a sample line has by trying it against a chain of shape
 * tests, and supplies text helpers around keys and suffixes. guessFieldFormat trims the token and
 * asks the recognisers in a fixed order; the first to accept decides, so a test must come before
 * any wider one that would take the same text. The date and time recognisers share Token, a cursor
 * that only moves forward, so their reads follow the order of the numbers in the text. Nothing is
 * kept between calls.
 */
#include "common/logformat/FormatGuess.h"

#include <cstring>

#include "common/logformat/KeyedValues.h"
#include "common/logformat/LogFormat.h"
#include "common/logformat/TextClass.h"

using namespace logformat_text;

namespace {

// The part of a token a recogniser looks at: its first 16 characters.
struct Token {
    const char* t;
    int n;      // examined length
    int full;   // whole length
    int i = 0;  // read position

    Token(const char* text, int length) : t(text), n(length < 16 ? length : 16), full(length) {}

    bool atDigit() const { return i < n && isDigit(t[i]); }
    // Reads up to maxDigits digits; false when there is none.
    bool number(int maxDigits, int& value)
    {
        value = 0;
        int count = 0;
        while (i < n && isDigit(t[i]) && count < maxDigits) {
            // Further digits are still consumed but no longer added, so the int cannot overflow:
            // sixteen nines leave 9999999, which is still above every range limit tested here.
            if (value < 1000000) value = value * 10 + (t[i] - '0');
            ++i;
            ++count;
        }
        return count > 0;
    }
    // Stays put when already at a digit, which makes separators optional: "20240315" and
    // "2024-03-15" are read by the same calls.
    bool skipToDigit()
    {
        while (i < n && !isDigit(t[i])) ++i;
        return i < n;
    }
    // The token goes on for at most two characters after position `end`.
    bool fewAfter(int end) const { return n - end <= 2; }
};

// The usual conditions: under 30 characters and a leading digit.
bool usual(const char* t, int n)
{
    return t != nullptr && n > 0 && n < 30 && isDigit(t[0]);
}

// Returns the month of the first name found and sets `at` to its position; `at` is left untouched
// when the result is 0.
int monthIn(const char* t, int n, int& at)
{
    for (int i = 0; i + 3 <= n; ++i)
        if (monthAt(t + i) != 0) {
            at = i;
            return monthAt(t + i);
        }
    return 0;
}

bool hmsSeparator(char c, char unit)
{
    // Subtracting 32 turns an ASCII lower-case letter into its capital ('h' 104, 'H' 72), so
    // `unit` must be passed in lower case.
    return c == ':' || c == unit || c == static_cast<char>(unit - 32) || isBlank(c);
}

}  // namespace

bool isIpV4Token(const char* t, int n)
{
    if (t == nullptr || n <= 0 || n > 16) return false;
    Token k(t, n);
    int v;
    for (int g = 0; g < 3; ++g) {
        if (!k.number(16, v) || v > 255) return false;
        if (k.i >= k.n || t[k.i] != '.') return false;
        ++k.i;
    }
    for (int i = k.i; i < k.n; ++i)
        if (!isDigit(t[i]) && t[i] != '.') return false;
    if (!k.number(16, v) || v > 255) return false;
    return k.fewAfter(k.i);
}

bool isMonthDateToken(const char* t, int n)
{
    if (t == nullptr || n <= 0 || n >= 16) return false;
    int at = 0;
    if (monthIn(t, n, at) == 0) return false;
    Token k(t, n);
    int v;
    // Day and year are read in that order wherever the name stands. The cap of 16 takes a whole
    // run of digits, so "2024/Mar/12" fails with day 2024 instead of being read as day 20.
    if (!k.skipToDigit() || !k.number(16, v) || v > 31) return false;
    if (!k.skipToDigit() || !k.number(16, v) || v > 9999) return false;
    return k.fewAfter(k.i > at + 3 ? k.i : at + 3);
}

bool isMonthDayToken(const char* t, int n)
{
    if (t == nullptr || n <= 0 || n >= 16) return false;
    int at = 0;
    if (monthIn(t, n, at) == 0) return false;
    Token k(t, n);
    int v;
    if (!k.skipToDigit() || !k.number(16, v) || v > 31) return false;
    // The name may stand on either side of the day, so the tail is measured from whichever ends
    // later: in "12Mar" the digits end at 2, the name at 5.
    return k.fewAfter(k.i > at + 3 ? k.i : at + 3);
}

bool isDateTimeToken(const char* t, int n)
{
    if (!usual(t, n)) return false;
    Token k(t, n);
    int v;
    if (!k.number(4, v)) return false;
    if (!k.skipToDigit() || !k.number(2, v) || v < 1 || v > 12) return false;
    if (!k.skipToDigit() || !k.number(2, v) || v < 1 || v > 31) return false;
    if (!k.skipToDigit() || !k.number(2, v) || v > 23) return false;
    // A dot after the hour marks a dotted number list, not a time: "10.1.2.3.44" would otherwise
    // go on as year 10, month 1, day 2, hour 3.
    if (k.i < k.n && t[k.i] == '.') return false;
    if (!k.skipToDigit() || !k.number(2, v) || v > 59) return false;
    // Seconds are optional. "2024-03-15 12:30:45" also ends here, since the 16 examined characters
    // stop right after the minute.
    if (!k.skipToDigit()) return true;
    if (!k.number(2, v) || v > 59) return false;
    return k.fewAfter(k.i);
}

bool isTimeAmPmToken(const char* t, int n)
{
    if (!usual(t, n)) return false;
    Token k(t, n);
    int ap = -1;
    for (int i = 0; i + 1 < k.n && ap < 0; ++i)
        if (t[i] == 'a' && t[i + 1] == 'm') ap = i;
    for (int i = 0; i + 1 < k.n && ap < 0; ++i)
        if (t[i] == 'p' && t[i + 1] == 'm') ap = i;
    if (ap < 0) return false;
    int v;
    if (!k.number(2, v) || v > 12) return false;
    if (k.i < k.n && t[k.i] == '.') return false;
    if (!k.skipToDigit() || k.i >= ap) return false;
    if (!k.number(2, v) || v > 59) return false;
    // Looks for seconds between the minute and the marker. The marker's two letters are no digits,
    // so j reaches ap + 2 when there are none, as in "10:30pm".
    int j = k.i;
    while (j < ap + 2 && !isDigit(t[j])) ++j;
    if (j >= ap + 2) return true;
    k.i = j;
    if (!k.number(2, v) || v > 59) return false;
    return ap + 2 - k.i <= 2 && ap + 2 >= k.i;
}

bool isTimeHmsToken(const char* t, int n)
{
    if (!usual(t, n)) return false;
    Token k(t, n);
    int v;
    if (!k.number(3, v) || v > 23) return false;
    if (k.i >= k.n || !hmsSeparator(t[k.i], 'h')) return false;
    while (k.i < k.n && hmsSeparator(t[k.i], 'h')) ++k.i;
    if (!k.atDigit()) return false;
    if (!k.number(3, v) || v > 59) return false;
    if (k.i >= k.n || !hmsSeparator(t[k.i], 'm')) return false;
    if (!k.skipToDigit()) return false;
    const int begin = k.i;
    // Seconds need at least two digits, counted from `begin`: "12:30:45" passes, "12:30:5" does
    // not.
    if (!k.number(3, v) || k.i - begin < 2 || v > 59) return false;
    return k.fewAfter(k.i);
}

// The three numbers of a numeric date in their order: digits and range of each.
struct DatePart {
    // `digits` caps how much one number takes, which splits a date without separators: "03152024"
    // in month, day, year order reads 3, 15 and 2024.
    int digits, min, max;
};
// Years of four digits, every one of them: a date before 1970 or after 2037 is a date all the same.
// A month or day of 0 is none: "1700000000" is a number, not the year 1700.
constexpr DatePart kYear{4, 1000, 9999}, kMonth{2, 1, 12}, kDay{2, 1, 31};

// A token of three numbers in the given order, any non-digits between them,
// and at most a few characters after the last.
bool isNumericDateToken(const char* t, int n, const DatePart (&parts)[3])
{
    if (!usual(t, n)) return false;
    Token k(t, n);
    for (int p = 0; p < 3; ++p) {
        int v;
        if (p > 0 && !k.skipToDigit()) return false;
        if (!k.number(parts[p].digits, v) || v < parts[p].min || v > parts[p].max) return false;
    }
    return k.fewAfter(k.i);
}

bool isDateYmdToken(const char* t, int n) { return isNumericDateToken(t, n, {kYear, kMonth, kDay}); }

bool isDateMdyToken(const char* t, int n) { return isNumericDateToken(t, n, {kMonth, kDay, kYear}); }

bool isDateDmyToken(const char* t, int n) { return isNumericDateToken(t, n, {kDay, kMonth, kYear}); }

bool isDecimalToken(const char* t, int n)
{
    if (t == nullptr || n <= 0 || !isDigit(t[0])) return false;
    for (int i = 0; i < n; ++i)
        if (!isDigit(t[i]) && t[i] != '.') return false;
    return true;
}

int guessFieldFormat(const char* token, int length)
{
    if (token == nullptr || length <= 0) return FF_VARIABLE_STRING;
    // Cutting at the first NUL comes before the trimming, so that blanks in front of it count as
    // trailing ones.
    const void* nul = std::memchr(token, '\0', static_cast<size_t>(length));
    if (nul) length = static_cast<int>(static_cast<const char*>(nul) - token);
    while (length > 0 && isBlank(token[length - 1])) --length;
    int b = 0;
    while (b < length && (isBlank(token[b]) || token[b] == '"')) ++b;
    const char* t = token + b;
    const int n = length - b;
    if (n <= 0) return FF_VARIABLE_STRING;
    if (isIpV4Token(t, n)) return FF_IPV4;
    if (isMonthDateToken(t, n)) return isDigit(t[0]) ? FF_DATE_DMONY : FF_DATE_MONDY;
    if (isMonthDayToken(t, n)) return isDigit(t[0]) ? FF_DATE_DMON : FF_DATE_MOND;
    if (isDateTimeToken(t, n)) return FF_DATETIME_COMPACT;
    if (isTimeAmPmToken(t, n)) return FF_TIME_AMPM;
    if (isTimeHmsToken(t, n)) return FF_TIME_HMS;
    if (isDateYmdToken(t, n)) return FF_DATE_YMD;
    // A date that fits both orders is taken as month first: "03/04/2024" stops here, while
    // "15/03/2024" fails on month 15 and falls through to day first.
    if (isDateMdyToken(t, n)) return FF_DATE_MDY;
    if (isDateDmyToken(t, n)) return FF_DATE_DMY;
    if (isDecimalToken(t, n)) return FF_DECIMAL;
    return FF_VARIABLE_STRING;
}

std::string keyPrefix(std::string_view line, int keyStart, int valueStart)
{
    const int size = static_cast<int>(line.size());
    // valueStart may equal the line's size, for a key that ends the line; the other cases would
    // wrap in the casts to size_t below.
    if (keyStart < 0 || keyStart >= valueStart || valueStart > size) return {};
    return std::string(line.substr(static_cast<size_t>(keyStart), static_cast<size_t>(valueStart - keyStart)));
}

bool keyValueEndsALine(std::string_view prefix, std::string_view suffix, const std::vector<std::string>& lines)
{
    if (prefix.empty() || suffix.empty()) return false;
    // The key where a key begins, as the split finds it ("n=" never inside "action=").
    const bool key = logformat_split::isKeyByte(prefix.front());
    for (const std::string& line : lines) {
        size_t at = line.find(prefix);
        // For prefix "n=" in "action=1 n=5" the hit at 5 follows 'o' and is passed over; the one
        // at 9 follows a blank and counts.
        while (key && at != std::string::npos && !logformat_split::keyBeginsAt(line.data(), static_cast<int>(at)))
            at = line.find(prefix, at + 1);
        // Only text after the key counts, so a suffix character standing earlier in the line does
        // not hide a value that runs to its end.
        if (at != std::string::npos && line.find(suffix, at + prefix.size()) == std::string::npos) return true;
    }
    return false;
}

void copyCounted(char* dst, const char* src, int n)
{
    if (dst == nullptr) return;
    // A null source or negative count yields an empty string, so dst is terminated in every case
    // but a null dst.
    if (n < 0 || src == nullptr) n = 0;
    if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
    dst[n] = '\0';
}

int countChar(const char* text, char c)
{
    if (text == nullptr) return 0;
    int count = 0;
    for (; *text != '\0'; ++text)
        if (*text == c) ++count;
    return count;
}
