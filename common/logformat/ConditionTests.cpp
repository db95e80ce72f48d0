#include "common/logformat/ConditionTests.h"

#include <arpa/inet.h>

#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/logformat/LogFormat.h"
#include "common/logformat/TextClass.h"
#include "common/logformat/ValueCompare.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/TimeUtil.h"

using namespace logformat_text;

namespace {

// atoi of the text from `pos` on; 0 when the text is shorter.
int32_t atoiAt(const char* text, size_t pos)
{
    if (text == nullptr || std::strlen(text) <= pos) return 0;
    const char* t = text + pos;
    while (*t == ' ' || (*t >= '\t' && *t <= '\r')) ++t;
    bool negative = false;
    if (*t == '+' || *t == '-') negative = *t++ == '-';
    int64_t v = 0;
    while (isDigit(*t)) {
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
    return TimeToTime32(LocalToTime(st).value_or(-1));
}

std::string lowered(const char* text)
{
    return AsciiLowered(text ? text : "");
}

constexpr const char* kMonthNames[] = {"january", "february", "march", "april", "may", "june", "july",
                                       "august", "september", "october", "november", "december"};
constexpr const char* kDayNames[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// A word that abbreviates (3 letters or more) or spells out a name of the list.
int nameIndex(std::string_view word, const char* const* names, int count)
{
    if (word.size() < 3) return -1;
    for (int i = 0; i < count; ++i) {
        const std::string_view name(names[i]);
        if (word.size() <= name.size() && name.substr(0, word.size()) == word) return i;
    }
    return -1;
}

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
    return static_cast<int32_t>(ntohl(a));
}

int32_t parseConditionDate(const char* text)
{
    return localTime(atoiAt(text, 6), atoiAt(text, 0), atoiAt(text, 3), 0, 0, 0);
}

int32_t parseConditionDateTime(const char* text)
{
    return localTime(atoiAt(text, 6), atoiAt(text, 0), atoiAt(text, 3), atoiAt(text, 11), atoiAt(text, 14),
                     atoiAt(text, 17));
}

int32_t parseConditionTimeOfDay(const char* text)
{
    return atoiAt(text, 0) * 3600 + atoiAt(text, 3) * 60 + atoiAt(text, 6);
}

int32_t parseConditionLongDate(const char* text)
{
    if (text == nullptr) return 0;
    const std::string s = lowered(text);
    struct Number {
        int value;
        int digits;
    };
    std::vector<Number> numbers;
    int month = 0;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (isDigit(c)) {
            size_t j = i;
            int64_t v = 0;
            while (j < s.size() && isDigit(s[j])) {
                if (v < 1000000) v = v * 10 + (s[j] - '0');
                ++j;
            }
            const bool timePart = (j < s.size() && s[j] == ':') || (i > 0 && s[i - 1] == ':');
            if (!timePart) numbers.push_back({static_cast<int>(v), static_cast<int>(j - i)});
            i = j;
        } else if (isLetter(c)) {
            size_t j = i;
            while (j < s.size() && isLetter(s[j])) ++j;
            const std::string_view word(s.data() + i, j - i);
            const int m = nameIndex(word, kMonthNames, 12);
            if (m >= 0) {
                if (month != 0) return 0;
                month = m + 1;
            } else if (nameIndex(word, kDayNames, 7) < 0 && word != "am" && word != "pm") {
                return 0;
            }
            i = j;
        } else if (c == ' ' || c == '\t' || c == ',' || c == '/' || c == '-' || c == '.' || c == ':') {
            ++i;
        } else {
            return 0;
        }
    }
    std::tm now{};
    const time_t t = std::time(nullptr);
    localtime_r(&t, &now);
    int year = 0, day = 0;
    bool twoDigitYear = false;
    auto isYear = [](const Number& n) { return n.digits >= 3 || n.value > 31; };
    if (month != 0) {
        if (numbers.size() == 2) {
            const Number& a = numbers[0];
            const Number& b = numbers[1];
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
            if (isYear(numbers[0])) {
                year = numbers[0].value;
                day = 1;
            } else {
                day = numbers[0].value;
                year = now.tm_year + 1900;
            }
        } else {
            return 0;
        }
    } else if (numbers.size() == 3) {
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
        month = numbers[0].value;
        day = numbers[1].value;
        year = now.tm_year + 1900;
    } else {
        return 0;
    }
    if (twoDigitYear) year += year < 30 ? 2000 : 1900;
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return 0;
    return localTime(year, month, day, 0, 0, 0);
}

int32_t ParseConditionValue(const char* text, int format)
{
    switch (format) {
    case FF_VARIABLE_STRING: case FF_FIXED_STRING: return 0;
    case FF_DECIMAL: case FF_HEXADECIMAL: return operandWord(operandNumber(text ? text : ""), format);
    case FF_IPV4: return parseConditionIpV4(text);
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
