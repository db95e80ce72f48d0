/*
 * Turns operand texts into numbers and hands them, with stored field words, to the comparison
 * functions. Two readings exist side by side. The lenient one, ParseConditionValue, takes dates
 * and times other than free-form ones from fixed columns and returns a word for whatever text it
 * gets; the strict one, readConditionOperandNumber, reports malformed text and yields 64 bits.
 * readConditionOperand and operandPastWord build on the strict reading, while
 * conditionOperandNumber tries it first and falls back to the lenient one. Dates are local time,
 * and a free-form date without a year takes the current one.
 */
#include "common/logformat/ConditionTests.h"

#include <arpa/inet.h>

#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/logformat/LogFormat.h"
#include "common/logformat/TextClass.h"
#include "common/logformat/TypedOperand.h"
#include "common/logformat/ValueCompare.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/TimeUtil.h"

using namespace logformat_text;

namespace {

// atoi of the text from `pos` on; 0 when the text is shorter.
int32_t atoiAt(const char* text, size_t pos)
{
    // The length is checked first so that a column past the end of a short text is not read:
    // "01/02" has no column 6, so its year comes out as 0.
    if (text == nullptr || std::strlen(text) <= pos) return 0;
    const char* t = text + pos;
    while (*t == ' ' || (*t >= '\t' && *t <= '\r')) ++t;
    bool negative = false;
    if (*t == '+' || *t == '-') negative = *t++ == '-';
    int64_t v = 0;
    while (isDigit(*t)) {
        // Once `v` reaches the bound, further digits are consumed but not added. This keeps it
        // below 1,000,000,000,000, clear of 64-bit overflow however long the run is.
        if (v < 100000000000LL) v = v * 10 + (*t - '0');
        ++t;
    }
    return static_cast<int32_t>(negative ? -v : v);
}

// The word of a local time (LocalToTime), held at its limit after 2038 as a
// date value is.
int32_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    const SystemTime st{.year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second};
    // The lenient reading has no way to report failure, so a local time that LocalToTime cannot
    // convert goes on as -1.
    return TimeToTime32(LocalToTime(st).value_or(-1));
}

std::string lowered(const char* text)
{
    return AsciiLowered(text ? text : "");
}

// Lower case because nameIndex compares bytes with lowered text, and in calendar order because
// longDateTime uses the index plus 1 as the month number.
constexpr const char* kMonthNames[] = {"january", "february", "march", "april", "may", "june", "july",
                                       "august", "september", "october", "november", "december"};
constexpr const char* kDayNames[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// A word that abbreviates (3 letters or more) or spells out a name of the list.
int nameIndex(std::string_view word, const char* const* names, int count)
{
    // Three letters are enough to tell the names within each list apart, so the first match is the
    // only one: "mar" gives 2 and "may" gives 4, while "ma" would fit both.
    if (word.size() < 3) return -1;
    for (int i = 0; i < count; ++i) {
        const std::string_view name(names[i]);
        if (word.size() <= name.size() && name.substr(0, word.size()) == word) return i;
    }
    return -1;
}

// `month` must already be 1 to 12, because it indexes the table unchecked. February has 29 days in
// 2000 and 2024 but 28 in 1900.
int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

}  // namespace

int32_t parseConditionIpV4(const char* text)
{
    if (text == nullptr) return static_cast<int32_t>(0xFFFFFFFFu);
    const in_addr_t a = inet_addr(text);
    // inet_addr returns network byte order, so ntohl makes the first number the most significant
    // byte. Its failure value has all bits set and is the same after the swap, which also makes it
    // equal to the address 255.255.255.255.
    return static_cast<int32_t>(ntohl(a));
}

int32_t parseConditionDate(const char* text)
{
    // Columns of "MM/DD/YYYY": month at 0, day at 3, year at 6. Each number ends at the first
    // non-digit, so the separators can be any such character, but the leading zeros are needed to
    // keep the columns in place.
    return localTime(atoiAt(text, 6), atoiAt(text, 0), atoiAt(text, 3), 0, 0, 0);
}

int32_t parseConditionDateTime(const char* text)
{
    // The date columns are those of parseConditionDate; hour, minute and second follow at 11, 14
    // and 17. A text that ends early gives 0 for the missing parts, so a date alone means its
    // midnight.
    return localTime(atoiAt(text, 6), atoiAt(text, 0), atoiAt(text, 3), atoiAt(text, 11), atoiAt(text, 14),
                     atoiAt(text, 17));
}

int32_t parseConditionTimeOfDay(const char* text)
{
    // "02:30:15" gives 2 * 3600 + 30 * 60 + 15 = 9015. Missing seconds count as 0, and the parts
    // are not checked against their ranges here.
    return atoiAt(text, 0) * 3600 + atoiAt(text, 3) * 60 + atoiAt(text, 6);
}

namespace {

// An English date in a free form as its local midnight, in 64 bits (past
// 2038 too); nothing when the text is no date.
std::optional<std::time_t> longDateTime(const char* text)
{
    if (text == nullptr) return std::nullopt;
    const std::string s = lowered(text);
    struct Number {
        int value;
        int digits;
    };
    // Numbers are only collected in the loop. Which one is the day, month or year depends on how
    // many there are and whether a month was named, which is known only at the end of the text.
    std::vector<Number> numbers;
    int month = 0;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (isDigit(c)) {
            size_t j = i;
            int64_t v = 0;
            while (j < s.size() && isDigit(s[j])) {
                // The bound keeps the value at 9,999,999 or less, so it fits an int, while `j`
                // still runs over the whole digit run and gives its true length.
                if (v < 1000000) v = v * 10 + (s[j] - '0');
                ++j;
            }
            // A number touching a colon belongs to a time and is dropped, since only the day
            // matters: in "Jan 2, 2006 10:30" both 10 and 30 go, leaving 2 and 2006.
            const bool timePart = (j < s.size() && s[j] == ':') || (i > 0 && s[i - 1] == ':');
            if (!timePart) numbers.push_back({static_cast<int>(v), static_cast<int>(j - i)});
            i = j;
        } else if (isLetter(c)) {
            size_t j = i;
            while (j < s.size() && isLetter(s[j])) ++j;
            const std::string_view word(s.data() + i, j - i);
            const int m = nameIndex(word, kMonthNames, 12);
            if (m >= 0) {
                // A second month name makes the text ambiguous, so it is no date.
                if (month != 0) return std::nullopt;
                // Weekday names and am/pm are skipped without being checked against the date; any
                // other word rejects the whole text.
                month = m + 1;
            } else if (nameIndex(word, kDayNames, 7) < 0 && word != "am" && word != "pm") {
                return std::nullopt;
            }
            i = j;
        } else if (c == ' ' || c == '\t' || c == ',' || c == '/' || c == '-' || c == '.' || c == ':') {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    std::tm now{};
    const time_t t = std::time(nullptr);
    // localtime_r fills a local struct, where localtime would share a static buffer between
    // threads.
    localtime_r(&t, &now);
    int year = 0, day = 0;
    bool twoDigitYear = false;
    // The digit count matters as well as the value: "2006" is a year by its length and "45"
    // because no day is that high, but "06" is not recognised and gets its role from its position.
    auto isYear = [](const Number& n) { return n.digits >= 3 || n.value > 31; };
    if (month != 0) {
        if (numbers.size() == 2) {
            const Number& a = numbers[0];
            const Number& b = numbers[1];
            // With a named month, a recognisable year may come first ("2006 Jan 2"); otherwise the
            // order is day then year, which covers both "Jan 2, 2006" and "2 January 2006".
            if (isYear(a)) {
                year = a.value;
                day = b.value;
                twoDigitYear = a.digits <= 2;
            } else {
                day = a.value;
                year = b.value;
                twoDigitYear = b.digits <= 2;
            }
        } else if (numbers.size() == 1) {
            // A single number is a year when it looks like one, and the date is then the first of
            // that month ("January 2006"); otherwise it is a day of the current year ("Jan 5").
            if (isYear(numbers[0])) {
                year = numbers[0].value;
                day = 1;
            } else {
                day = numbers[0].value;
                year = now.tm_year + 1900;
            }
        } else {
            return std::nullopt;
        }
    } else if (numbers.size() == 3) {
        // Without a month name the order is year-month-day when the first number looks like a year
        // ("2006-01-02"), else month-day-year, so "01/02/2006" is January 2.
        if (isYear(numbers[0])) {
            year = numbers[0].value;
            month = numbers[1].value;
            day = numbers[2].value;
            twoDigitYear = numbers[0].digits <= 2;
        } else {
            month = numbers[0].value;
            day = numbers[1].value;
            year = numbers[2].value;
            twoDigitYear = numbers[2].digits <= 2;
        }
    } else if (numbers.size() == 2) {
        // Two bare numbers are month and day of the current year.
        month = numbers[0].value;
        day = numbers[1].value;
        year = now.tm_year + 1900;
    } else {
        return std::nullopt;
    }
    // The pivot is 30: 29 becomes 2029 and 30 becomes 1930.
    if (twoDigitYear) year += year < 30 ? 2000 : 1900;
    // The month test has to stand before daysInMonth, which would index outside its table for
    // month 0 or 13. Days a month lacks are refused here rather than rolled over: 02/30 is no
    // date.
    if (year < kFirstDateYear || year > kLastDateYear || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    const SystemTime st{.year = year, .month = month, .day = day};
    return LocalToTime(st);
}

}  // namespace

int32_t parseConditionLongDate(const char* text)
{
    const std::optional<std::time_t> t = longDateTime(text);
    return t ? TimeToTime32(*t) : 0;
}

// `time` is left alone on failure. The return value is needed because 0, which
// parseConditionLongDate gives for unreadable text, can also be a real midnight.
bool readConditionLongDate(const char* text, int64_t& time)
{
    const std::optional<std::time_t> t = longDateTime(text);
    if (!t) return false;
    time = *t;
    return true;
}

namespace {

bool isBlankByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hexDigitOf(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits from i on, after an optional "0x"; `end` gets where they stop.
int64_t hexOperandAt(std::string_view text, size_t i, size_t& end)
{
    // The prefix is skipped only when a hexadecimal digit follows it. "0x" alone is therefore read
    // as the digit 0, with `end` at the x, and readNumberOperand refuses it because text remains.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] | 0x20) == 'x' && hexDigitOf(text[i + 2]) >= 0)
        i += 2;
    constexpr uint64_t kHeld = static_cast<uint64_t>(INT64_MAX);
    uint64_t v = 0;
    // The test is made before multiplying, so the value never wraps: once another digit would pass
    // INT64_MAX it is held there, and it stays held for the rest of the digits.
    for (; i < text.size() && hexDigitOf(text[i]) >= 0; ++i)
        v = v > (kHeld - static_cast<uint64_t>(hexDigitOf(text[i]))) / 16 ? kHeld : v * 16 + static_cast<uint64_t>(hexDigitOf(text[i]));
    end = i;
    return static_cast<int64_t>(v);
}

}  // namespace

bool readNumberOperand(std::string_view text, int32_t format, int64_t& number)
{
    size_t b = 0, e = text.size();
    while (b < e && isBlankByte(text[b])) ++b;
    while (e > b && isBlankByte(text[e - 1])) --e;
    const std::string_view t = text.substr(b, e - b);
    if (t.empty()) return false;
    if (format == FF_HEXADECIMAL) {
        size_t end = 0;
        const int64_t v = hexOperandAt(t, 0, end);
        const size_t digitsFrom = t.size() > 2 && t[0] == '0' && (t[1] | 0x20) == 'x' ? 2 : 0;
        if (end != t.size() || end == digitsFrom) return false;
        number = v;
        return true;
    }
    size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
    if (i == t.size()) return false;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    // The loop above has proved that only digits follow the optional sign, so operandNumber is not
    // left to decide where a number such as "12ab" ends.
    number = operandNumber(t);
    return true;
}

int64_t operandNumberOf(std::string_view text, int32_t format)
{
    if (format != FF_HEXADECIMAL) return operandNumber(text);
    size_t i = 0;
    while (i < text.size() && isBlankByte(text[i])) ++i;
    size_t end = 0;
    // Unlike readNumberOperand, this ignores where the digits stop: "1Fz" gives 31, and a text
    // without hexadecimal digits gives 0.
    return hexOperandAt(text, i, end);
}

int32_t ParseConditionValue(const char* text, int format)
{
    switch (format) {
    case FF_VARIABLE_STRING: case FF_FIXED_STRING: return 0;
    case FF_DECIMAL: case FF_HEXADECIMAL: return operandWord(operandNumberOf(text ? text : "", format), format);
    case FF_IPV4: return parseConditionIpV4(text);
    // The operand is written month first for all of these formats, whatever order the field itself
    // uses.
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATE_MONDY: case FF_DATE_YMOND:
    case FF_DATE_DMON: case FF_DATE_MOND:
        return parseConditionDate(text);
    case FF_DATETIME_COMPACT: case FF_TIMESTAMP: return parseConditionDateTime(text);
    case FF_TIME_HMS: case FF_TIME_AMPM: case FF_TIME_HM: return parseConditionTimeOfDay(text);
    case FF_DATE_DMONY: return parseConditionLongDate(text);
    default: return -1;
    }
}

bool TestStringCondition(const char* op, const char* value, const char* low, const char* high)
{
    return compareText(compareOpOfName(op), lowered(value), lowered(low), lowered(high));
}

bool TestIntegerCondition(const char* op, int32_t value, int32_t low, int32_t high, int format)
{
    return compareWords(compareOpOfName(op), wordOrderOf(format), value, low, high);
}

bool TestNumberCondition(const char* op, int32_t value, int64_t low, int64_t high, int format)
{
    const CompareOp o = compareOpOfName(op);
    // The mask test works byte by byte on 32-bit addresses, so it cannot go through the ordered
    // 64-bit comparison below.
    if (o == CompareOp::IpMask) return IPv4MaskMatch(static_cast<uint32_t>(low), static_cast<uint32_t>(value));
    // The word is widened by the signedness of its format before comparing: a hexadecimal field
    // holding ffffffff compares as 4294967295, not as -1.
    return compareOrder<int64_t>(o, wordNumber(wordOrderOf(format), value), low, high);
}

namespace {

// The digit run of exactly 1 to `width` digits at `pos`, read into `value`.
bool digitsAt(std::string_view t, size_t pos, size_t width, int& value)
{
    size_t i = pos;
    value = 0;
    while (i < t.size() && i - pos < width && isDigit(t[i])) value = value * 10 + (t[i++] - '0');
    // A digit left over after `width` makes the run too long: "123" with width 2 is refused rather
    // than read as 12. A `pos` at or past the end gives false too.
    return i > pos && (i == t.size() || !isDigit(t[i]));
}

// "hh:mm:ss" (seconds optional for a time of day) from `pos`, each part in range.
bool timeOfDayAt(std::string_view t, size_t pos, bool secondsNeeded, int& h, int& m, int& s)
{
    s = 0;
    if (!digitsAt(t, pos, 2, h) || h > 23) return false;
    size_t i = t.find(':', pos);
    if (i == std::string_view::npos || !digitsAt(t, i + 1, 2, m) || m > 59) return false;
    const size_t j = t.find(':', i + 1);
    // Without a second colon only digits may follow the first one up to the end of the text, so
    // "10:30" passes with 0 seconds while "10:30 PM" does not.
    if (j == std::string_view::npos) return !secondsNeeded && t.find_first_not_of("0123456789", i + 1) == std::string_view::npos;
    return digitsAt(t, j + 1, 2, s) && s <= 59 && t.find_first_not_of("0123456789", j + 1) == std::string_view::npos;
}

// "MM/DD/YYYY" from the start (any one non-digit between the parts); `rest`
// gets where the date ends.
bool dateAt(std::string_view t, int& year, int& month, int& day, size_t& rest, size_t* yearDigits = nullptr)
{
    size_t i = 0;
    int* parts[3] = {&month, &day, &year};
    size_t digits = 0;
    for (int k = 0; k < 3; ++k) {
        const size_t from = i;
        int v = 0;
        while (i < t.size() && isDigit(t[i]) && i - from < 4) v = v * 10 + (t[i++] - '0');
        // Month and day take one or two digits and must be followed by a separator, which `++i`
        // then steps over. The year takes up to four digits, and what follows it is left to the
        // caller through `rest`.
        if (i == from || (k < 2 && (i - from > 2 || i >= t.size() || isDigit(t[i])))) return false;
        *parts[k] = v;
        digits = i - from;
        if (k < 2) ++i;
    }
    rest = i;
    if (yearDigits) *yearDigits = digits;
    if (digits <= 2) year += year < 30 ? 2000 : 1900;
    else if (year < kFirstDateYear) return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

std::string_view trimmed(const char* text)
{
    std::string_view t(text ? text : "");
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

}  // namespace

std::string operandRangeWords(int format)
{
    switch (operandNotationOf(format)) {
    case OperandNotation::Date:
        return "The date must be between 01/01/" + std::to_string(kFirstDateYear) + " and 12/31/" +
               std::to_string(kLastDateYear);
    case OperandNotation::DateTime:
        return "The date must be between 01/01/" + std::to_string(kFirstDateYear) + " 00:00:00 and 12/31/" +
               std::to_string(kLastDateYear) + " 23:59:59";
    default: break;
    }
    if (format == FF_HEXADECIMAL) return "The value must be between 0 and FFFFFFFF";
    return operandRangeMessage(format);
}

OperandCheck readConditionOperand(const char* text, int format, int32_t& word)
{
    int64_t number = 0;
    const OperandCheck check = readConditionOperandNumber(text, format, number);
    // `word` is not touched when the text is malformed.
    if (check == OperandCheck::Malformed) return check;
    switch (format) {
    case FF_DECIMAL: case FF_HEXADECIMAL:
        word = operandWord(number, format);   // held at the limit of the word beyond it
        break;
    case FF_IPV4:
        word = static_cast<int32_t>(static_cast<uint32_t>(number));
        break;
    default:
        word = TimeToTime32(number);   // a time past 2038 held at the word's limit, as values are
        break;
    }
    return check;
}

bool operandPastWord(const char* text, int format, int64_t& number)
{
    // Four numbers of 0 to 255 always fit 32 bits, and text formats have no number to compare, so
    // neither can be past the word.
    if (format == FF_IPV4 || format == FF_VARIABLE_STRING || format == FF_FIXED_STRING) return false;
    int64_t n = 0;
    if (readConditionOperandNumber(text, format, n) == OperandCheck::Malformed) return false;
    const NumberRange r = numberRangeOf(format);
    // The strict reading keeps the full number, which is what makes this test possible: the
    // decimal operand 3000000000 is above 2147483647 and is handed back unclamped.
    if (n >= r.low && n <= r.high) return false;
    number = n;
    return true;
}

int64_t conditionOperandNumber(const char* text, int format)
{
    int64_t n = 0;
    if (readConditionOperandNumber(text, format, n) != OperandCheck::Malformed) return n;
    // The lenient word is widened by the format's signedness, so an address that does not parse
    // becomes 4294967295 rather than -1.
    return wordNumber(wordOrderOf(format), ParseConditionValue(text, format));
}

WideNumber conditionOperandWide(std::string_view text, int format)
{
    if (format == FF_DECIMAL || format == FF_HEXADECIMAL) return wideOperandOf(text, format);
    // A string_view need not end in a null byte, hence the copy. It lives until the end of the
    // statement, and the number taken from it does not point into it.
    return WideNumber::of(conditionOperandNumber(std::string(text).c_str(), format));
}

OperandCheck readConditionOperandNumber(const char* text, int format, int64_t& number)
{
    const std::string_view t = trimmed(text);
    switch (format) {
    case FF_DECIMAL: case FF_HEXADECIMAL: {
        int64_t n = 0;
        if (!readNumberOperand(t, format, n)) return OperandCheck::Malformed;
        // Of any length: the comparisons read every digit (conditionOperandWide).
        number = n;
        return OperandCheck::Ok;
    }
    case FF_IPV4: {
        uint32_t a = 0;
        size_t i = 0;
        for (int g = 0; g < 4; ++g) {
            int v = 0;
            if (!digitsAt(t, i, 3, v) || v > 255) return OperandCheck::Malformed;
            while (i < t.size() && isDigit(t[i])) ++i;
            if (g < 3) {
                if (i >= t.size() || t[i] != '.') return OperandCheck::Malformed;
                ++i;
            }
            a = a * 256u + static_cast<uint32_t>(v);
        }
        if (i != t.size()) return OperandCheck::Malformed;
        number = a;
        return OperandCheck::Ok;
    }
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATE_MONDY: case FF_DATE_YMOND:
    case FF_DATE_DMON: case FF_DATE_MOND: {
        int y, mo, d;
        size_t rest = 0;
        // `rest` must reach the end, so a date field refuses a date followed by a time or by extra
        // digits.
        if (!dateAt(t, y, mo, d, rest) || rest != t.size()) return OperandCheck::Malformed;
        if (y < kFirstDateYear) return OperandCheck::OutOfRange;   // no log's date (dateYearRead)
        const SystemTime st{.year = y, .month = mo, .day = d};
        const std::optional<std::time_t> v = LocalToTime(st);
        if (!v) return OperandCheck::Malformed;
        number = *v;
        return OperandCheck::Ok;
    }
    case FF_DATETIME_COMPACT: case FF_TIMESTAMP: {
        int y, mo, d, h = 0, mi = 0, se = 0;
        size_t rest = 0;
        if (!dateAt(t, y, mo, d, rest)) return OperandCheck::Malformed;
        // The time is optional and a date alone means midnight. If there is more text, it must be
        // one blank and then a time; seconds may be left out.
        if (rest < t.size() && (t[rest] != ' ' || !timeOfDayAt(t, rest + 1, false, h, mi, se)))
            return OperandCheck::Malformed;
        // Tested after the time of day, so a bad time is reported as malformed even when the year
        // is also out of range.
        if (y < kFirstDateYear) return OperandCheck::OutOfRange;   // no log's date (dateYearRead)
        const SystemTime st{.year = y, .month = mo, .day = d, .hour = h, .minute = mi, .second = se};
        const std::optional<std::time_t> v = LocalToTime(st);
        if (!v) return OperandCheck::Malformed;
        number = *v;
        return OperandCheck::Ok;
    }
    case FF_TIME_HMS: case FF_TIME_AMPM: case FF_TIME_HM: {
        int h, m, s;
        if (!timeOfDayAt(t, 0, false, h, m, s)) return OperandCheck::Malformed;
        // "10:30:15" gives 36000 + 1800 + 15 = 37815.
        number = h * 3600 + m * 60 + s;
        return OperandCheck::Ok;
    }
    case FF_DATE_DMONY: {
        // The time it is, past 2038 too; midnight of 01/01/1970 (0) is a date as any other.
        int64_t v = 0;
        // This takes the untrimmed `text`, as the free-form reader skips blanks and tabs itself.
        if (!readConditionLongDate(text, v)) return OperandCheck::Malformed;
        number = v;
        return OperandCheck::Ok;
    }
    default:
        return OperandCheck::Malformed;
    }
}
