// One table of comparisons run through every engine that tests a field value
// against an operator, each by its own entry point:
//   - the field rules of a log format (and, for decimals, in the split),
//   - the condition test of data mapping (TestNumberCondition on operands
//     as a mapping rule stores them) and the mapping rules of a result's
//     field-value list (FieldResultCache),
//   - the filter conditions (a value list of typed operands),
//   - a value file of a query statement (the operand as an entry),
//   - the alert engine (a VALUE rule),
//   - the query runner over a log file,
//   - both selects: a Select over a result's field values (the value read
//     back from the capture the filter run wrote, with its held list) and a
//     Select Result over the lines of a result (split again).
// Every engine must give the answer the table states, values and operands
// past 2038 and past 32 bits among them, in UTC and in zones with daylight
// saving. Event times past 2038 go through the capture, the summary's First
// and Last Event and a Select on the event (EventTimesPast2038AreTheTimesTheyAre).

#include "common/config/GodNode.h"
#include "common/logformat/ConditionTests.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/FieldRules.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/ValueCompare.h"
#include "common/platform/Prompt.h"
#include "console/alerts/AlertDefinition.h"
#include "console/alerts/AlertEngine.h"
#include "console/alerts/AlertLog.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/filters/FilterConditions.h"
#include "console/logs/HitLineList.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/ui/FieldResultRows.h"
#include "console/queries/QueryRunner.h"
#include "console/queries/values/ValueList.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/FieldResultCache.h"
#include "tests/console/alerts/AlertTestSupport.h"
#include "tests/console/queries/QueryTestSupport.h"
#include "console/results/AppliedCapture.h"
#include "console/results/EventWord.h"
#include "console/results/ResultCellText.h"
#include "console/results/ResultGrid.h"
#include "console/results/TupleList.h"
#include "console/queries/QueryDefinition.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>

namespace {

struct Case {
    const char* what;
    int format;         // of the field
    const char* text;   // the value as the log line holds it
    int32_t word;       // the number the split stores (numbers only)
    const char* op;     // as every editor names it
    const char* low;    // operands as a person types them
    const char* high;
    bool holds;
    const char* zone = "UTC";   // TZ of the case
};

constexpr int32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return static_cast<int32_t>(a << 24 | b << 16 | c << 8 | d);
}

// Local midnight of a day (the tests pin TZ to UTC).
int32_t Day(int year, int month, int day)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return static_cast<int32_t>(std::mktime(&tm));
}

std::vector<Case> Cases()
{
    const int32_t jan2024 = Day(2024, 1, 15);
    return {
        // Texts: ENDS WITH at the end, whatever occurs earlier.
        {"path ending in .php twice", FF_VARIABLE_STRING, "/a.php/b.php", 0, "ENDS WITH", ".php", "", true},
        {"abab ends with ab", FF_VARIABLE_STRING, "abab", 0, "ENDS WITH", "ab", "", true},
        {"abab does not end with ba", FF_VARIABLE_STRING, "abab", 0, "ENDS WITH", "ba", "", false},
        {"operand is the whole value (ENDS)", FF_VARIABLE_STRING, ".php", 0, "ENDS WITH", ".php", "", true},
        {"operand longer than the value", FF_VARIABLE_STRING, "php", 0, "ENDS WITH", ".php", "", false},
        {"empty operand ends every value", FF_VARIABLE_STRING, "abab", 0, "ENDS WITH", "", "", true},
        {"operand is the whole value (STARTS)", FF_VARIABLE_STRING, "abab", 0, "STARTS WITH", "abab", "", true},
        {"STARTS WITH only at the start", FF_VARIABLE_STRING, "xabab", 0, "STARTS WITH", "ab", "", false},
        {"empty operand starts every value", FF_VARIABLE_STRING, "abab", 0, "STARTS WITH", "", "", true},
        {"CONTAINS anywhere", FF_VARIABLE_STRING, "/a.php/b.php", 0, "CONTAINS", "php/", "", true},
        {"MISSES what occurs", FF_VARIABLE_STRING, "/a.php/b.php", 0, "MISSES", ".php", "", false},
        {"MISSES what does not occur", FF_VARIABLE_STRING, "/a.php/b.php", 0, "MISSES", ".asp", "", true},
        {"text equality", FF_VARIABLE_STRING, "abab", 0, "=", "abab", "", true},

        // Addresses on both sides of 128.0.0.0, in address order.
        {"192.168.0.1 > 10.0.0.1", FF_IPV4, "192.168.0.1", Ip(192, 168, 0, 1), ">", "10.0.0.1", "", true},
        {"10.0.0.1 > 192.168.0.1", FF_IPV4, "10.0.0.1", Ip(10, 0, 0, 1), ">", "192.168.0.1", "", false},
        {"10.0.0.2 > 10.0.0.1", FF_IPV4, "10.0.0.2", Ip(10, 0, 0, 2), ">", "10.0.0.1", "", true},
        {"192.168.0.1 < 10.0.0.1", FF_IPV4, "192.168.0.1", Ip(192, 168, 0, 1), "<", "10.0.0.1", "", false},
        {"10.0.0.1 < 192.168.0.1", FF_IPV4, "10.0.0.1", Ip(10, 0, 0, 1), "<", "192.168.0.1", "", true},
        {"200.1.1.1 >= 128.0.0.0", FF_IPV4, "200.1.1.1", Ip(200, 1, 1, 1), ">=", "128.0.0.0", "", true},
        {"127.255.255.255 >= 128.0.0.0", FF_IPV4, "127.255.255.255", Ip(127, 255, 255, 255), ">=", "128.0.0.0", "",
         false},
        {"127.255.255.255 <= 128.0.0.0", FF_IPV4, "127.255.255.255", Ip(127, 255, 255, 255), "<=", "128.0.0.0", "",
         true},
        {"128.0.0.0 <= 127.255.255.255", FF_IPV4, "128.0.0.0", Ip(128, 0, 0, 0), "<=", "127.255.255.255", "", false},
        {"192.168.0.1 BETWEEN 10.0.0.0 AND 200.0.0.0", FF_IPV4, "192.168.0.1", Ip(192, 168, 0, 1), "BETWEEN",
         "10.0.0.0", "200.0.0.0", true},
        {"BETWEEN holds its upper bound", FF_IPV4, "200.0.0.0", Ip(200, 0, 0, 0), "BETWEEN", "10.0.0.0",
         "200.0.0.0", true},
        {"127.0.0.1 BETWEEN 128.0.0.0 AND 250.0.0.0", FF_IPV4, "127.0.0.1", Ip(127, 0, 0, 1), "BETWEEN", "128.0.0.0",
         "250.0.0.0", false},
        {"192.168.0.1 NOT BETWEEN 10.0.0.0 AND 200.0.0.0", FF_IPV4, "192.168.0.1", Ip(192, 168, 0, 1),
         "NOT BETWEEN", "10.0.0.0", "200.0.0.0", false},
        {"220.0.0.1 NOT BETWEEN 10.0.0.0 AND 200.0.0.0", FF_IPV4, "220.0.0.1", Ip(220, 0, 0, 1), "NOT BETWEEN",
         "10.0.0.0", "200.0.0.0", true},
        {"5.0.0.1 NOT BETWEEN 10.0.0.0 AND 200.0.0.0", FF_IPV4, "5.0.0.1", Ip(5, 0, 0, 1), "NOT BETWEEN",
         "10.0.0.0", "200.0.0.0", true},

        // IPMASK: each byte of the pattern 255 or equal.
        {"IPMASK with 255 bytes", FF_IPV4, "192.168.1.5", Ip(192, 168, 1, 5), "IPMASK", "192.168.255.255", "", true},
        {"IPMASK: the mask rule's 64.0.1.2", FF_IPV4, "64.0.1.2", Ip(64, 0, 1, 2), "IPMASK", "192.168.255.255", "",
         false},
        {"IPMASK: 0.0.0.0 is no member", FF_IPV4, "0.0.0.0", 0, "IPMASK", "192.168.255.255", "", false},
        {"IPMASK exact bytes", FF_IPV4, "10.1.2.3", Ip(10, 1, 2, 3), "IPMASK", "10.1.2.3", "", true},
        {"IPMASK exact bytes, other host", FF_IPV4, "10.1.2.4", Ip(10, 1, 2, 4), "IPMASK", "10.1.2.3", "", false},

        // Decimal numbers as signed words.
        {"-5 > 0", FF_DECIMAL, "-5", -5, ">", "0", "", false},
        {"-5 < 0", FF_DECIMAL, "-5", -5, "<", "0", "", true},
        {"-5 BETWEEN -10 AND 10", FF_DECIMAL, "-5", -5, "BETWEEN", "-10", "10", true},
        {"5 > -5", FF_DECIMAL, "5", 5, ">", "-5", "", true},
        {"2000000000 > -2000000000", FF_DECIMAL, "2000000000", 2000000000, ">", "-2000000000", "", true},
        {"5 NOT BETWEEN -10 AND 10", FF_DECIMAL, "5", 5, "NOT BETWEEN", "-10", "10", false},
        {"2147483647 >= -2147483647", FF_DECIMAL, "2147483647", 2147483647, ">=", "-2147483647", "", true},

        // Hexadecimal values as unsigned words.
        // Their operands are typed in hexadecimal, as the field holds them.
        {"80070005 (hexadecimal) > 10", FF_HEXADECIMAL, "80070005", static_cast<int32_t>(0x80070005u), ">", "10", "", true},
        {"10 (hexadecimal) < 80000000", FF_HEXADECIMAL, "10", 16, "<", "80000000", "", true},
        {"ffffffff (hexadecimal) = ffffffff", FF_HEXADECIMAL, "ffffffff", -1, "=", "ffffffff", "", true},
        {"ffffffff (hexadecimal) = 0xFFFFFFFF", FF_HEXADECIMAL, "ffffffff", -1, "=", "0xFFFFFFFF", "", true},

        // Dates in time order, across years and against a day before 1970.
        {"2024 day > a 2023 day", FF_DATE_MDY, "01/15/2024", jan2024, ">", "12/31/2023", "", true},
        {"2024 day < a 2023 day", FF_DATE_MDY, "01/15/2024", jan2024, "<", "06/01/2023", "", false},
        {"2024 day BETWEEN 2023 and 2025", FF_DATE_MDY, "01/15/2024", jan2024, "BETWEEN", "12/31/2023", "01/01/2025",
         true},
        {"2024 day > a 1960 day", FF_DATE_MDY, "01/15/2024", jan2024, ">", "06/30/1960", "", true},
        {"2024 day NOT BETWEEN 1960 and 2030", FF_DATE_MDY, "01/15/2024", jan2024, "NOT BETWEEN", "06/30/1960",
         "01/01/2030", false},
        {"time stamp of 2023 > 1960", FF_TIMESTAMP, "1700000000", 1700000000, ">", "06/30/1960 12:00:00", "", true},
        {"time stamp of 2023 < 1960", FF_TIMESTAMP, "1700000000", 1700000000, "<", "06/30/1960 12:00:00", "", false},

        // Operands past 32 bits are held at the limit of the field's word, never wrapped.
        {"5 < 3000000000", FF_DECIMAL, "5", 5, "<", "3000000000", "", true},
        {"0 > 4294967295", FF_DECIMAL, "0", 0, ">", "4294967295", "", false},
        {"1 # 4294967297", FF_DECIMAL, "1", 1, "#", "4294967297", "", true},
        {"-1 > -5000000000", FF_DECIMAL, "-1", -1, ">", "-5000000000", "", true},
        {"-1 < 4294967295", FF_DECIMAL, "-1", -1, "<", "4294967295", "", true},
        {"2147483647 = 3000000000", FF_DECIMAL, "2147483647", INT32_MAX, "=", "3000000000", "", false},
        {"2147483647 < 3000000000", FF_DECIMAL, "2147483647", INT32_MAX, "<", "3000000000", "", true},
        {"-2147483648 = -5000000000", FF_DECIMAL, "-2147483648", INT32_MIN, "=", "-5000000000", "", false},
        {"3000000000 = 3000000000", FF_DECIMAL, "3000000000", INT32_MAX, "=", "3000000000", "", true},
        {"3000000000 < 3000000001", FF_DECIMAL, "3000000000", INT32_MAX, "<", "3000000001", "", true},
        {"hexadecimal 0xFFFFFFFE < 100000001", FF_HEXADECIMAL, "0xFFFFFFFE", static_cast<int32_t>(0xFFFFFFFEu), "<",
         "100000001", "", true},
        {"hexadecimal 1 > 100000001", FF_HEXADECIMAL, "1", 1, ">", "100000001", "", false},

        // Hexadecimal values with "0x", as the log holds them.
        {"0x1F = 1F", FF_HEXADECIMAL, "0x1F", 31, "=", "1F", "", true},
        {"0x80070005 > 0x80000000", FF_HEXADECIMAL, "0x80070005", static_cast<int32_t>(0x80070005u), ">",
         "0x80000000", "", true},

        // Dates and stamps past 2038 are held at the word's limit, never earlier dates.
        {"01/22/2040 > 01/01/2030", FF_DATE_MDY, "01/22/2040", INT32_MAX, ">", "01/01/2030", "", true},
        {"01/22/2040 < 01/01/2030", FF_DATE_MDY, "01/22/2040", INT32_MAX, "<", "01/01/2030", "", false},
        {"01/01/2030 < 01/22/2040", FF_DATE_MDY, "01/01/2030", Day(2030, 1, 1), "<", "01/22/2040", "", true},
        {"a 2040 stamp > 2030", FF_TIMESTAMP, "2210000000", INT32_MAX, ">", "01/01/2030 00:00:00", "", true},

        // The local time of the date and the time of day on the days the clocks change.
        {"noon of the day Paris springs forward", FF_DATETIME_COMPACT, "20240331120000", 1711879200, "=",
         "03/31/2024 12:00:00", "", true, "Europe/Paris"},
        {"23:59:59 of that day is before 1 April", FF_DATETIME_COMPACT, "20240331235959", 1711922399, "<",
         "04/01/2024 00:00:00", "", true, "Europe/Paris"},
        {"02:30 twice in Paris: the first", FF_DATETIME_COMPACT, "20241027023000", 1729989000, "=",
         "10/27/2024 02:30:00", "", true, "Europe/Paris"},
        {"the Azores' midnight of 27 October", FF_DATE_MDY, "10/27/2024", 1729987200, "=", "10/27/2024", "", true,
         "Atlantic/Azores"},
        {"the Azores' midnight of 27 October BETWEEN", FF_DATE_MDY, "10/27/2024", 1729987200, "BETWEEN",
         "10/27/2024", "10/27/2024", true, "Atlantic/Azores"},

        // A Decimal Value past 32 bits is held at the limit in its word but
        // compares as the number it is, as awk compares it; the limits
        // themselves compare as themselves.
        {"-5000000000 = -2147483648", FF_DECIMAL, "-5000000000", INT32_MIN, "=", "-2147483648", "", false},
        {"-5000000000 # -2147483648", FF_DECIMAL, "-5000000000", INT32_MIN, "#", "-2147483648", "", true},
        {"-5000000000 >= -2147483648", FF_DECIMAL, "-5000000000", INT32_MIN, ">=", "-2147483648", "", false},
        {"-5000000000 <= -2147483648", FF_DECIMAL, "-5000000000", INT32_MIN, "<=", "-2147483648", "", true},
        {"-5000000000 < -2147483648", FF_DECIMAL, "-5000000000", INT32_MIN, "<", "-2147483648", "", true},
        {"-5000000000 > -2147483648", FF_DECIMAL, "-5000000000", INT32_MIN, ">", "-2147483648", "", false},
        {"-5000000000 <= 2147483647", FF_DECIMAL, "-5000000000", INT32_MIN, "<=", "2147483647", "", true},
        {"-5000000000 BETWEEN -2147483648 AND 0", FF_DECIMAL, "-5000000000", INT32_MIN, "BETWEEN", "-2147483648",
         "0", false},
        {"-5000000000 NOT BETWEEN -2147483648 AND 0", FF_DECIMAL, "-5000000000", INT32_MIN, "NOT BETWEEN",
         "-2147483648", "0", true},
        {"-2147483648 = -2147483648", FF_DECIMAL, "-2147483648", INT32_MIN, "=", "-2147483648", "", true},
        {"-2147483648 >= -2147483648", FF_DECIMAL, "-2147483648", INT32_MIN, ">=", "-2147483648", "", true},
        {"-2147483648 <= -2147483648", FF_DECIMAL, "-2147483648", INT32_MIN, "<=", "-2147483648", "", true},
        {"-2147483648 < -2147483648", FF_DECIMAL, "-2147483648", INT32_MIN, "<", "-2147483648", "", false},
        {"-2147483648 > -2147483648", FF_DECIMAL, "-2147483648", INT32_MIN, ">", "-2147483648", "", false},
        {"-2147483648 BETWEEN -2147483648 AND 0", FF_DECIMAL, "-2147483648", INT32_MIN, "BETWEEN", "-2147483648",
         "0", true},
        {"3000000000 = 2147483647", FF_DECIMAL, "3000000000", INT32_MAX, "=", "2147483647", "", false},
        {"3000000000 # 2147483647", FF_DECIMAL, "3000000000", INT32_MAX, "#", "2147483647", "", true},
        {"3000000000 >= 2147483647", FF_DECIMAL, "3000000000", INT32_MAX, ">=", "2147483647", "", true},
        {"3000000000 <= 2147483647", FF_DECIMAL, "3000000000", INT32_MAX, "<=", "2147483647", "", false},
        {"3000000000 < 2147483647", FF_DECIMAL, "3000000000", INT32_MAX, "<", "2147483647", "", false},
        {"3000000000 > 2147483647", FF_DECIMAL, "3000000000", INT32_MAX, ">", "2147483647", "", true},
        {"3000000000 >= -2147483648", FF_DECIMAL, "3000000000", INT32_MAX, ">=", "-2147483648", "", true},
        {"3000000000 BETWEEN 0 AND 2147483647", FF_DECIMAL, "3000000000", INT32_MAX, "BETWEEN", "0", "2147483647",
         false},
        {"3000000000 NOT BETWEEN 0 AND 2147483647", FF_DECIMAL, "3000000000", INT32_MAX, "NOT BETWEEN", "0",
         "2147483647", true},
        {"2147483647 = 2147483647", FF_DECIMAL, "2147483647", INT32_MAX, "=", "2147483647", "", true},
        {"2147483647 >= 2147483647", FF_DECIMAL, "2147483647", INT32_MAX, ">=", "2147483647", "", true},
        {"2147483647 <= 2147483647", FF_DECIMAL, "2147483647", INT32_MAX, "<=", "2147483647", "", true},
        {"2147483647 < 2147483647", FF_DECIMAL, "2147483647", INT32_MAX, "<", "2147483647", "", false},
        {"2147483647 > 2147483647", FF_DECIMAL, "2147483647", INT32_MAX, ">", "2147483647", "", false},
        {"2147483647 BETWEEN 0 AND 2147483647", FF_DECIMAL, "2147483647", INT32_MAX, "BETWEEN", "0", "2147483647",
         true},
        {"a number past 64 bits = 2147483647", FF_DECIMAL, "99999999999999999999", INT32_MAX, "=", "2147483647", "",
         false},
        {"a number past 64 bits >= 2147483647", FF_DECIMAL, "99999999999999999999", INT32_MAX, ">=", "2147483647",
         "", true},
        {"a number past 64 bits <= 2147483647", FF_DECIMAL, "99999999999999999999", INT32_MAX, "<=", "2147483647",
         "", false},
        {"a number past 64 bits < 2147483647", FF_DECIMAL, "99999999999999999999", INT32_MAX, "<", "2147483647", "",
         false},
        {"a number past 64 bits > 2147483647", FF_DECIMAL, "99999999999999999999", INT32_MAX, ">", "2147483647", "",
         true},
        {"a number past 64 bits BETWEEN the limits", FF_DECIMAL, "99999999999999999999", INT32_MAX, "BETWEEN",
         "-2147483648", "2147483647", false},
        {"a negative number past 64 bits < -2147483648", FF_DECIMAL, "-99999999999999999999", INT32_MIN, "<",
         "-2147483648", "", true},
        {"a negative number past 64 bits >= -2147483648", FF_DECIMAL, "-99999999999999999999", INT32_MIN, ">=",
         "-2147483648", "", false},

        // Decimals of any length compare as the numbers they are, past 2^63
        // and 2^64 too, against operands of any length (as awk compares them
        // as strings of digits: never as the limit of 64 bits).
        {"a number past 64 bits # 9223372036854775807", FF_DECIMAL, "99999999999999999999", INT32_MAX, "#",
         "9223372036854775807", "", true},
        {"a number past 64 bits = 9223372036854775807", FF_DECIMAL, "99999999999999999999", INT32_MAX, "=",
         "9223372036854775807", "", false},
        {"a number past 64 bits > 9223372036854775807", FF_DECIMAL, "99999999999999999999", INT32_MAX, ">",
         "9223372036854775807", "", true},
        {"9223372036854775807 = 9223372036854775807", FF_DECIMAL, "9223372036854775807", INT32_MAX, "=",
         "9223372036854775807", "", true},
        {"9223372036854775807 < 99999999999999999999", FF_DECIMAL, "9223372036854775807", INT32_MAX, "<",
         "99999999999999999999", "", true},
        {"a number past 64 bits = itself", FF_DECIMAL, "99999999999999999999", INT32_MAX, "=",
         "99999999999999999999", "", true},
        {"a number past 64 bits < the next", FF_DECIMAL, "99999999999999999999", INT32_MAX, "<",
         "100000000000000000000", "", true},
        {"12345678901234567009 = 12345678901234567009", FF_DECIMAL, "12345678901234567009", INT32_MAX, "=",
         "12345678901234567009", "", true},
        {"12345678901234567009 = 12345678901234567008", FF_DECIMAL, "12345678901234567009", INT32_MAX, "=",
         "12345678901234567008", "", false},
        {"12345678901234567009 BETWEEN 4294967301 AND 12345678901234567009", FF_DECIMAL, "12345678901234567009",
         INT32_MAX, "BETWEEN", "4294967301", "12345678901234567009", true},
        {"4294967301 > 4294967295", FF_DECIMAL, "4294967301", INT32_MAX, ">", "4294967295", "", true},
        {"4294967301 NOT BETWEEN 0 AND 4294967295", FF_DECIMAL, "4294967301", INT32_MAX, "NOT BETWEEN", "0",
         "4294967295", true},
        {"40 digits > 40 digits one less", FF_DECIMAL, "1234567890123456789012345678901234567890", INT32_MAX, ">",
         "1234567890123456789012345678901234567889", "", true},
        {"40 digits = 40 digits one less", FF_DECIMAL, "1234567890123456789012345678901234567890", INT32_MAX, "=",
         "1234567890123456789012345678901234567889", "", false},
        {"-99999999999999999999 < -9223372036854775807", FF_DECIMAL, "-99999999999999999999", INT32_MIN, "<",
         "-9223372036854775807", "", true},
        {"-99999999999999999999 = -99999999999999999999", FF_DECIMAL, "-99999999999999999999", INT32_MIN, "=",
         "-99999999999999999999", "", true},
        {"-99999999999999999999 > -100000000000000000000", FF_DECIMAL, "-99999999999999999999", INT32_MIN, ">",
         "-100000000000000000000", "", true},
        {"hexadecimal past 64 bits > ffffffffffffffff", FF_HEXADECIMAL, "1ffffffffffffffff", -1, ">",
         "ffffffffffffffff", "", true},
        {"hexadecimal past 64 bits = itself", FF_HEXADECIMAL, "1ffffffffffffffff", -1, "=", "0x1FFFFFFFFFFFFFFFF",
         "", true},
        {"hexadecimal 7fffffffffffffff < 8000000000000000", FF_HEXADECIMAL, "7fffffffffffffff", -1, "<",
         "8000000000000000", "", true},

        // A Hexadecimal Value past 32 bits is held at ffffffff but is none of the numbers of
        // the word; ffffffff itself is 4294967295.
        {"hexadecimal 100000000 = ffffffff", FF_HEXADECIMAL, "100000000", -1, "=", "ffffffff", "", false},
        {"hexadecimal 100000000 > ffffffff", FF_HEXADECIMAL, "100000000", -1, ">", "ffffffff", "", true},
        {"hexadecimal 100000000 <= ffffffff", FF_HEXADECIMAL, "100000000", -1, "<=", "ffffffff", "", false},
        {"hexadecimal 100000000 # 0xffffffff", FF_HEXADECIMAL, "100000000", -1, "#", "0xffffffff", "", true},
        {"hexadecimal ffffffff = 0xFFFFFFFF", FF_HEXADECIMAL, "ffffffff", -1, "=", "0xFFFFFFFF", "", true},
        {"hexadecimal ffffffff > fffffffe", FF_HEXADECIMAL, "ffffffff", -1, ">", "fffffffe", "", true},
        {"hexadecimal 0 = 0", FF_HEXADECIMAL, "0", 0, "=", "0", "", true},
        {"hexadecimal 80000000 = 80000000", FF_HEXADECIMAL, "80000000", INT32_MIN, "=", "80000000", "", true},

        // Dates and stamps past their word equal no date of it, and lie after every one.
        {"01/22/2040 = 06/30/2045 (held at the same limit)", FF_DATE_MDY, "01/22/2040", INT32_MAX, "=", "06/30/2045",
         "", false},
        {"01/22/2040 # 06/30/2045", FF_DATE_MDY, "01/22/2040", INT32_MAX, "#", "06/30/2045", "", true},
        // ... and an operand past 2038 is the time it is too, never the limit its word is held at.
        {"01/22/2040 < 06/30/2045", FF_DATE_MDY, "01/22/2040", INT32_MAX, "<", "06/30/2045", "", true},
        {"06/30/2045 > 01/22/2040", FF_DATE_MDY, "06/30/2045", INT32_MAX, ">", "01/22/2040", "", true},
        {"01/22/2040 = 01/22/2040", FF_DATE_MDY, "01/22/2040", INT32_MAX, "=", "01/22/2040", "", true},
        {"01/22/2040 BETWEEN 01/01/2040 AND 12/31/2040", FF_DATE_MDY, "01/22/2040", INT32_MAX, "BETWEEN",
         "01/01/2040", "12/31/2040", true},
        {"01/22/2040 NOT BETWEEN 06/01/2045 AND 06/30/2045", FF_DATE_MDY, "01/22/2040", INT32_MAX, "NOT BETWEEN",
         "06/01/2045", "06/30/2045", true},
        {"06/30/2045 < 01/01/2030", FF_DATE_MDY, "06/30/2045", INT32_MAX, "<", "01/01/2030", "", false},
        {"stamp 2210000000 (01/13/2040) < 01/01/2045 00:00:00", FF_TIMESTAMP, "2210000000", INT32_MAX, "<",
         "01/01/2045 00:00:00", "", true},
        {"stamp 2210000000 (01/13/2040) > 01/01/2040 00:00:00", FF_TIMESTAMP, "2210000000", INT32_MAX, ">",
         "01/01/2040 00:00:00", "", true},
        {"stamp 2147483648 > 01/19/2038 03:14:07", FF_TIMESTAMP, "2147483648", INT32_MAX, ">", "01/19/2038 03:14:07",
         "", true},
        {"stamp 2147483648 = 01/19/2038 03:14:07", FF_TIMESTAMP, "2147483648", INT32_MAX, "=", "01/19/2038 03:14:07",
         "", false},
        {"stamp 2147483647 = 01/19/2038 03:14:07", FF_TIMESTAMP, "2147483647", INT32_MAX, "=", "01/19/2038 03:14:07",
         "", true},

        // Dates of every notation compare as the day they are.
        {"12/25/2024 = 12/25/2024", FF_DATE_MDY, "12/25/2024", Day(2024, 12, 25), "=", "12/25/2024", "", true},
        {"12/25/2024 < 06/01/2024", FF_DATE_MDY, "12/25/2024", Day(2024, 12, 25), "<", "06/01/2024", "", false},
        {"dd/mm/yyyy 25/12/2024 = 12/25/2024", FF_DATE_DMY, "25/12/2024", Day(2024, 12, 25), "=", "12/25/2024", "",
         true},
        {"dd MMM yyyy 25 Dec 2024 > 06/01/2024", FF_DATE_DMONY, "25-Dec-2024", Day(2024, 12, 25), ">", "06/01/2024",
         "", true},
        {"stamp of 2024 = its date and time", FF_TIMESTAMP, "1735084800", 1735084800, "=", "12/25/2024 00:00:00", "",
         true},

        // An address 0.0.0.0 is the address it is.
        {"0.0.0.0 = 0.0.0.0", FF_IPV4, "0.0.0.0", 0, "=", "0.0.0.0", "", true},
        {"0.0.0.0 < 10.0.0.1", FF_IPV4, "0.0.0.0", 0, "<", "10.0.0.1", "", true},

        // ---- past 2038 and past 32 bits, values and operands alike ----------------
        // A "dd MMM yyyy" date and its operands are the days they are, past 2038 too.
        {"01-Mar-2047 = 03/01/2047", FF_DATE_DMONY, "01-Mar-2047", INT32_MAX, "=", "03/01/2047", "", true},
        {"01-Mar-2047 # 03/01/2047", FF_DATE_DMONY, "01-Mar-2047", INT32_MAX, "#", "03/01/2047", "", false},
        {"01-Mar-2047 = 1 March 2047", FF_DATE_DMONY, "01-Mar-2047", INT32_MAX, "=", "1 March 2047", "", true},
        {"01-Mar-2047 > 02/28/2047", FF_DATE_DMONY, "01-Mar-2047", INT32_MAX, ">", "02/28/2047", "", true},
        {"15-Jun-2040 BETWEEN 01/01/2040 AND 12/31/2040", FF_DATE_DMONY, "15-Jun-2040", INT32_MAX, "BETWEEN",
         "01/01/2040", "12/31/2040", true},
        {"15-Jun-2040 BETWEEN 01/01/2040 AND 12/31/2040 in Paris", FF_DATE_DMONY, "15-Jun-2040", INT32_MAX,
         "BETWEEN", "01/01/2040", "12/31/2040", true, "Europe/Paris"},
        {"15-Jun-2040 NOT BETWEEN 01/01/2041 AND 12/31/2041", FF_DATE_DMONY, "15-Jun-2040", INT32_MAX,
         "NOT BETWEEN", "01/01/2041", "12/31/2041", true},
        {"25-Dec-2024 < 01/01/2040", FF_DATE_DMONY, "25-Dec-2024", Day(2024, 12, 25), "<", "01/01/2040", "", true},
        {"01-Jan-1970 = 01/01/1970 (midnight of 1970 is a day)", FF_DATE_DMONY, "01-Jan-1970", 0, "=", "01/01/1970",
         "", true},
        // A date or stamp at the word's last second is no later time.
        {"20380119031407 = 01/01/2040 00:00:00", FF_DATETIME_COMPACT, "20380119031407", INT32_MAX, "=",
         "01/01/2040 00:00:00", "", false},
        {"20380119031407 >= 01/01/2040 00:00:00", FF_DATETIME_COMPACT, "20380119031407", INT32_MAX, ">=",
         "01/01/2040 00:00:00", "", false},
        {"20380119031407 < 01/01/2040 00:00:00", FF_DATETIME_COMPACT, "20380119031407", INT32_MAX, "<",
         "01/01/2040 00:00:00", "", true},
        {"01/19/2038 = 01/22/2040", FF_DATE_MDY, "01/19/2038", Day(2038, 1, 19), "=", "01/22/2040", "", false},
        {"01/19/2038 < 01/22/2040", FF_DATE_MDY, "01/19/2038", Day(2038, 1, 19), "<", "01/22/2040", "", true},
        {"noon of 1 July 2040 in Paris", FF_DATETIME_COMPACT, "20400701120000", INT32_MAX, "=",
         "07/01/2040 12:00:00", "", true, "Europe/Paris"},
        {"noon of 1 July 2040 in Paris > 11:59:59", FF_DATETIME_COMPACT, "20400701120000", INT32_MAX, ">",
         "07/01/2040 11:59:59", "", true, "Europe/Paris"},
        {"stamp 2147483648 = 01/19/2038 03:14:08", FF_TIMESTAMP, "2147483648", INT32_MAX, "=", "01/19/2038 03:14:08",
         "", true},
        // A hexadecimal operand past 32 bits is the number it is, never ffffffff.
        {"hexadecimal ffffffff = 100000000", FF_HEXADECIMAL, "ffffffff", -1, "=", "100000000", "", false},
        {"hexadecimal ffffffff < 100000000", FF_HEXADECIMAL, "ffffffff", -1, "<", "100000000", "", true},
        {"hexadecimal ffffffff # 0x100000000", FF_HEXADECIMAL, "ffffffff", -1, "#", "0x100000000", "", true},
        {"hexadecimal 100000000 = 100000000", FF_HEXADECIMAL, "100000000", -1, "=", "100000000", "", true},
        {"hexadecimal 100000001 = 100000000", FF_HEXADECIMAL, "100000001", -1, "=", "100000000", "", false},
        {"hexadecimal 100000001 > 100000000", FF_HEXADECIMAL, "100000001", -1, ">", "100000000", "", true},
        {"hexadecimal 100000000 BETWEEN ffffffff AND 1ffffffff", FF_HEXADECIMAL, "100000000", -1, "BETWEEN",
         "ffffffff", "1ffffffff", true},

        // A log's date of any year four digits hold is the day it is, in every
        // notation: past 2038, past 2050, past 2106 (the end of an event's word).
        {"06/30/2051 = 06/30/2051", FF_DATE_MDY, "06/30/2051", INT32_MAX, "=", "06/30/2051", "", true},
        {"06/30/2051 > 01/01/2051", FF_DATE_MDY, "06/30/2051", INT32_MAX, ">", "01/01/2051", "", true},
        {"06/30/2051 < 01/01/2040", FF_DATE_MDY, "06/30/2051", INT32_MAX, "<", "01/01/2040", "", false},
        {"06/30/2051 BETWEEN 01/01/2051 AND 12/31/2051", FF_DATE_MDY, "06/30/2051", INT32_MAX, "BETWEEN",
         "01/01/2051", "12/31/2051", true},
        {"dd/mm/yyyy 30/06/2051 = 06/30/2051", FF_DATE_DMY, "30/06/2051", INT32_MAX, "=", "06/30/2051", "", true},
        {"yyyy/mm/dd 2051/06/30 > 06/29/2051", FF_DATE_YMD, "2051/06/30", INT32_MAX, ">", "06/29/2051", "", true},
        {"06/15/2099 = 06/15/2099", FF_DATE_MDY, "06/15/2099", INT32_MAX, "=", "06/15/2099", "", true},
        {"06/15/2099 NOT BETWEEN 01/01/2099 AND 12/31/2099", FF_DATE_MDY, "06/15/2099", INT32_MAX, "NOT BETWEEN",
         "01/01/2099", "12/31/2099", false},
        {"dd/mm/yyyy 15/06/2099 < 06/16/2099", FF_DATE_DMY, "15/06/2099", INT32_MAX, "<", "06/16/2099", "", true},
        {"yyyy-mm-dd 2099-06-15 = 06/15/2099", FF_DATE_YMD, "2099-06-15", INT32_MAX, "=", "06/15/2099", "", true},
        {"01/01/2150 = 01/01/2150", FF_DATE_MDY, "01/01/2150", INT32_MAX, "=", "01/01/2150", "", true},
        {"01/01/2150 > 12/31/2149", FF_DATE_MDY, "01/01/2150", INT32_MAX, ">", "12/31/2149", "", true},
        {"01/01/2150 < 02/08/2106", FF_DATE_MDY, "01/01/2150", INT32_MAX, "<", "02/08/2106", "", false},
        {"dd/mm/yyyy 02/01/2150 = 01/02/2150", FF_DATE_DMY, "02/01/2150", INT32_MAX, "=", "01/02/2150", "", true},
        {"yyyy-mm-dd 2150-01-01 BETWEEN 02/08/2106 AND 01/01/2150", FF_DATE_YMD, "2150-01-01", INT32_MAX, "BETWEEN",
         "02/08/2106", "01/01/2150", true},
        {"30-Jun-2051 # 06/30/2051", FF_DATE_DMONY, "30-Jun-2051", INT32_MAX, "#", "06/30/2051", "", false},
        {"15-Jun-2099 = 06/15/2099", FF_DATE_DMONY, "15-Jun-2099", INT32_MAX, "=", "06/15/2099", "", true},
        {"01-Jan-2150 > 01/01/2051", FF_DATE_DMONY, "01-Jan-2150", INT32_MAX, ">", "01/01/2051", "", true},
        {"Jun-30-2051 = 06/30/2051", FF_DATE_MONDY, "Jun-30-2051", INT32_MAX, "=", "06/30/2051", "", true},
        {"Jun-15-2099 BETWEEN 06/01/2099 AND 06/30/2099", FF_DATE_MONDY, "Jun-15-2099", INT32_MAX, "BETWEEN",
         "06/01/2099", "06/30/2099", true},
        {"Jan-01-2150 < 12/31/2149", FF_DATE_MONDY, "Jan-01-2150", INT32_MAX, "<", "12/31/2149", "", false},
        {"20410301100000 = 03/01/2041 10:00:00", FF_DATETIME_COMPACT, "20410301100000", INT32_MAX, "=",
         "03/01/2041 10:00:00", "", true},
        {"20510630120000 < 06/30/2051 12:00:01", FF_DATETIME_COMPACT, "20510630120000", INT32_MAX, "<",
         "06/30/2051 12:00:01", "", true},
        {"20990615120000 > 06/15/2099 11:59:59", FF_DATETIME_COMPACT, "20990615120000", INT32_MAX, ">",
         "06/15/2099 11:59:59", "", true},
        {"21500101000000 = 01/01/2150 00:00:00", FF_DATETIME_COMPACT, "21500101000000", INT32_MAX, "=",
         "01/01/2150 00:00:00", "", true},
        {"21500101000000 = 01/01/2150 00:00:01", FF_DATETIME_COMPACT, "21500101000000", INT32_MAX, "=",
         "01/01/2150 00:00:01", "", false},
        {"noon of 1 July 2099 in Paris", FF_DATETIME_COMPACT, "20990701120000", INT32_MAX, "=",
         "07/01/2099 12:00:00", "", true, "Europe/Paris"},
    };
}

// Whether the case's value lies past its word, which the split holds at a
// limit: a Decimal Value or a stamp past 32 bits, a Hexadecimal Value of
// more than 8 digits, a date after 2038.
bool BeyondItsWord(const Case& c)
{
    const std::string text = c.text;
    const auto pastDigits = [&](const std::string& limit) {
        const std::string digits = text[0] == '-' ? text.substr(1) : text;
        return digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit);
    };
    switch (c.format) {
    case FF_DECIMAL: return pastDigits(text[0] == '-' ? "2147483648" : "2147483647");
    case FF_TIMESTAMP: return pastDigits(text[0] == '-' ? "2147483648" : "2147483647");
    case FF_HEXADECIMAL: return text.size() > 8 && !text.starts_with("0x");
    case FF_DATE_MDY: case FF_DATE_DMY: return text.size() == 10 && text.substr(6) > "2038";
    case FF_DATE_YMD: return text.size() == 10 && text.substr(0, 4) > "2038";
    case FF_DATE_DMONY: case FF_DATE_MONDY: return text.size() == 11 && text.substr(7) > "2038";
    case FF_DATETIME_COMPACT: return text > std::string("20380119031407");
    default: return false;
    }
}

bool IsDate(int format)
{
    switch (format) {
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATETIME_COMPACT: case FF_DATE_DMONY:
    case FF_DATE_MONDY: case FF_DATE_YMOND:
        return true;
    default:
        return false;
    }
}

bool IsText(int format)
{
    return format == FF_VARIABLE_STRING || format == FF_FIXED_STRING;
}

std::string Describe(const Case& c)
{
    return std::string(c.what) + " (" + c.text + " " + c.op + " " + c.low + (*c.high ? std::string(" AND ") + c.high : "") +
           ")";
}

class ComparisonEngines : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        apply_test::SetUpApplyConfiguration(m_prompt, m_folder.path());
    }
    void TearDown() override
    {
        installPrompt(nullptr);
        Zone("UTC");
    }

    // Pins TZ for the case (the engines' caches of local times forget the last zone).
    static void Zone(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
        resetTimeCaches();
    }

    // The log format of one field "v" after "v=", with or without rules.
    void Format(apply_test::OwnedFormat& o, int format)
    {
        std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->cmp");
        std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
        FieldDef& f = o.Add("v", format);
        std::strcpy(f.Prefix, " v=");
        if (format == FF_VARIABLE_STRING)
            f.WordCount = 1;
    }

    // The field value the split stores for the case (as the table states it).
    static FieldValue Value(const Case& c)
    {
        FieldValue v;
        std::strcpy(v.Name, "v");
        v.format = c.format;
        v.text = c.text;
        v.length = static_cast<int32_t>(std::strlen(c.text));
        v.value = c.word;
        return v;
    }

    // A format's field rule, as the rule editor stores it: the operator code and
    // operands as texts (numbers of other formats as their stored word).
    static bool RuleHolds(const Case& c)
    {
        FieldDef field;
        Rules(field, c);
        return checkFieldRules(field, Value(c), " ");
    }

    // The field's rules of the case; BETWEEN as >= and <= in one rule, NOT
    // BETWEEN as < and > in two.
    static void Rules(FieldDef& field, const Case& c)
    {
        field.Format = c.format;
        const auto operand = [&](const char* text) {
            if (IsText(c.format) || c.format == FF_DECIMAL)
                return std::string(text);
            // The rule editor stores a typed hexadecimal operand as its number
            // (a stored or imported filter may hold one past 32 bits).
            if (c.format == FF_HEXADECIMAL) {
                int64_t number = 0;
                if (*text && readConditionOperandNumber(text, c.format, number) == OperandCheck::Malformed)
                    ADD_FAILURE() << "a malformed hexadecimal operand " << text;
                WideNumber n = wideOperandOf(text, c.format);
                n.base = 10;
                return wideNumberText(n);
            }
            return std::to_string(static_cast<uint32_t>(ParseConditionValue(text, c.format)));
        };
        const auto set = [&](FieldRule& r, int op1, const char* a, int op2 = RO_NONE, const char* b = "") {
            r.Operator1 = op1;
            std::snprintf(r.Operand1, sizeof r.Operand1, "%s", operand(a).c_str());
            r.Operator2 = op2;
            std::snprintf(r.Operand2, sizeof r.Operand2, "%s", operand(b).c_str());
        };
        const std::string op = c.op;
        field.cRules = 1;
        if (op == "BETWEEN") {
            set(field.rules[0], RO_GREATER_EQ, c.low, RO_LESS_EQ, c.high);
        } else if (op == "NOT BETWEEN") {   // two rules: either holds
            set(field.rules[0], RO_LESS, c.low);
            set(field.rules[1], RO_GREATER, c.high);
            field.cRules = 2;
        } else {
            set(field.rules[0], ruleOperatorCode(c.op), c.low);
        }
    }

    // The same rules tested by the split of the line "x v=<value>": the line
    // is one of the format when they hold (a Decimal Value's sign is then the
    // line's byte before the value).
    bool SplitRuleHolds(const Case& c)
    {
        apply_test::OwnedFormat ruled;
        Format(ruled, c.format);
        Rules(*ruled.fields[0], c);
        const std::string line = std::string("x v=") + c.text;
        ParsedLine parsed;
        return applyFilter(&ruled.format, line.data(), static_cast<int>(line.size()), &parsed) > 0;
    }

    // The condition test of data mapping and field-result lists, on operands
    // as a mapping rule stores them.
    static bool Condition(const Case& c)
    {
        if (IsText(c.format))
            return TestStringCondition(c.op, c.text, c.low, c.high);
        return TestNumberCondition(c.op, c.word, conditionOperandNumber(c.low, c.format),
                                   conditionOperandNumber(c.high, c.format), c.format);
    }

    // A value file's entry of the operand, in the field's own notation, as the log holds
    // its values (the value's text): a date of a mm/dd/yyyy field "06/05/2040".
    static std::string FileEntry(const Case& c)
    {
        if (IsText(c.format) || c.format == FF_DECIMAL || c.format == FF_HEXADECIMAL || c.format == FF_IPV4)
            return c.low;
        int64_t t = 0;
        if (readConditionOperandNumber(c.low, c.format, t) != OperandCheck::Ok)
            return c.low;
        const time_t when = static_cast<time_t>(t);
        std::tm tm{};
        localtime_r(&when, &tm);
        char buffer[32];
        // The separator the case's value is written with ("25/12/2024", "2099-06-15").
        const std::string text = c.text;
        const size_t at = text.find_first_of("/-. ");
        const std::string sep = at == std::string::npos ? "/" : text.substr(at, 1);
        std::string notation = "%m" + sep + "%d" + sep + "%Y";
        switch (c.format) {
        case FF_DATE_DMY: notation = "%d" + sep + "%m" + sep + "%Y"; break;
        case FF_DATE_YMD: notation = "%Y" + sep + "%m" + sep + "%d"; break;
        case FF_DATE_DMONY: notation = "%d" + sep + "%b" + sep + "%Y"; break;
        case FF_DATE_MONDY: notation = "%b" + sep + "%d" + sep + "%Y"; break;
        case FF_DATE_YMOND: notation = "%Y" + sep + "%b" + sep + "%d"; break;
        case FF_DATETIME_COMPACT: notation = "%Y%m%d%H%M%S"; break;
        case FF_TIME_HMS: notation = "%H:%M:%S"; break;
        case FF_TIMESTAMP: return std::to_string(t);
        default: break;
        }
        std::strftime(buffer, sizeof buffer, notation.c_str(), &tm);
        return buffer;
    }

    // Whether an operand lies outside what the field's word holds: the dialogs
    // and the filter conditions refuse it (the stored statements of queries,
    // alerts and rules hold it at the limit).
    static bool OperandRefused(const Case& c)
    {
        if (IsText(c.format))
            return false;
        int32_t word = 0;
        return readConditionOperand(c.low, c.format, word) == OperandCheck::OutOfRange ||
               (*c.high && readConditionOperand(c.high, c.format, word) == OperandCheck::OutOfRange);
    }

    // Whether a date or stamp operand lies past what the word holds (after
    // 2038), a decimal one past 32 bits, or a hexadecimal one past ffffffff.
    static bool OperandPastItsWord(const Case& c)
    {
        if (IsText(c.format))
            return false;
        int64_t number = 0;
        const auto past = [&](const char* text) {
            return *text && readConditionOperandNumber(text, c.format, number) != OperandCheck::Malformed &&
                   (c.format == FF_HEXADECIMAL ? number > int64_t{UINT32_MAX} : number > INT32_MAX || number < INT32_MIN);
        };
        return c.format != FF_IPV4 && (past(c.low) || past(c.high));
    }

    // A statement of the filter conditions dialog: a value list of typed operands.
    static bool FilterCondition(const Case& c)
    {
        ConditionStatement s;
        s.type = c.format;
        s.mode = static_cast<int32_t>(compareOpOfName(c.op)) + 1;
        EXPECT_TRUE(s.SetOperands(c.low, c.high)) << Describe(c);
        return s.Match(Value(c));
    }

    // A query statement's value file holding the operand (the operators a
    // file serves); `entry` in place of the operand's FileEntry when given.
    bool ValueFile(const Case& c, const char* entry = nullptr)
    {
        const std::string path = (m_folder.path() / "values.txt").string();
        std::ofstream(path, std::ios::binary) << (entry ? std::string(entry) : FileEntry(c)) << "\n";
        ValueList list;
        list.type = c.format;
        list.mode = static_cast<int32_t>(compareOpOfName(c.op)) + 1;
        list.fromFile = true;
        list.text1 = path;
        EXPECT_EQ(list.Load(), ValueList::LoadStatus::Ok);
        return list.Match(Value(c));
    }

    // An alert of one VALUE condition; whether it fired on the line.
    bool Alert(const Case& c)
    {
        const std::filesystem::path folder = m_folder.path() / "alerts";
        std::filesystem::remove_all(folder);
        auto tree = std::make_shared<GodTree>("superusers");
        GodNode& a = alerts_test::AddAlert(*tree, "A");
        alerts_test::RuleSpec r;
        r.name = "(NoType)->cmp->v";
        r.type = c.format;
        r.cond = static_cast<int>(compareOpOfName(c.op));
        r.arg1 = c.low;
        r.arg2 = c.high;
        alerts_test::AddRule(a, r);
        alerts_test::AddAction(a, "log", AT_NO_ACTION);
        AlertSnapshot snapshot;
        snapshot.alerts = tree;
        snapshot.logPath = folder / "Alerts.log";
        snapshot.installPath = m_folder.path().string();
        {
            AlertEngine engine(snapshot);
            alerts_test::TestLine line;
            line.format = "(NoType)->cmp";
            line.Add("v", c.format, c.text, c.word);
            line.Check(engine);
        }
        auto log = AlertLog::Open(snapshot.logPath);
        return log && log->GetCount() == 1;
    }

    // A query of one statement run over a log of the one line; with
    // `valueFile`, the statement takes its operands from that file.
    bool Query(const Case& c, const std::string& valueFile = {})
    {
        const std::string path = (m_folder.path() / "one.log").string();
        const std::string line = std::string("x v=") + c.text;
        std::ofstream(path, std::ios::binary) << line << "\n";
        apply_test::OwnedFormat plain;
        Format(plain, c.format);
        ParsedLine parsed;
        EXPECT_GT(applyFilter(&plain.format, line.data(), static_cast<int>(line.size()), &parsed), 0) << Describe(c);
        EXPECT_EQ(parsed.values[0].value, IsText(c.format) ? 0 : c.word) << Describe(c) << ": the split's word";

        QueryDefinition q;
        q.source = "[FLE] " + path;
        q.statements = {query_test::Stmt(0, "v", c.format, static_cast<int>(compareOpOfName(c.op)),
                                         valueFile.empty() ? std::string(c.low) : std::string(kDataFromFile),
                                         valueFile.empty() ? std::string(c.high) : valueFile, 0, 0, "cmp")};
        QueryRunOptions o;
        o.loadFormat = [&plain](const std::string& key) {
            return key == "(NoType)->cmp" ? copyFilter(&plain.format) : nullptr;
        };
        o.programFolder = m_folder.path().string();
        o.splitThreads = 1;
        QueryRunner runner(q, nullptr, nullptr, -1, o);
        EXPECT_EQ(runner.Run(), 0) << Describe(c);
        EXPECT_EQ(runner.Counters().lines.load(), 1) << Describe(c);
        return runner.Counters().matched.load() == 1;
    }

    // A filter run of the one line "x v=<value>" with a capture, its field
    // values shown as the result's field-value list shows them, and a Select
    // over them (a select-mapping run reading the list's rows); whether the
    // row is kept. Also what the new tab's capture holds then: the same word.
    // With `mapped`: whether a data-mapping rule of the case's condition
    // labels the value in the result's field-value list (the list's own
    // test of its mapping rules).
    // With `withLog`, the result's list reads its values' lines of the log again
    // (as the field-value tab of a result does); without, it has the capture alone.
    bool SelectOverResult(const Case& c, size_t* leftOut = nullptr, bool* mapped = nullptr, bool withLog = false)
    {
        const std::filesystem::path folder = m_folder.path() / "select";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string log = (folder / "one.log").string();
        std::ofstream(log, std::ios::binary) << "x v=" << c.text << "\n";
        apply_test::OwnedFormat plain;
        Format(plain, c.format);
        saveFilter(&plain.format);

        HitLineList list;
        CaptureSet first;
        {
            ApplyRequest req;
            req.mode = APPLY_FILTER;
            req.summary = req.dataMapping = true;
            req.itemName = "(NoType)->cmp";
            req.sourcePath = log;
            req.hitLines = &list;
            req.runId = list.CreateRun(MakeHitLineRunBase(folder, "filter", nullptr));
            req.capture = &first;
            req.serial = true;
            ApplyControl control;
            ApplyCounters counters;
            ApplyFilterEngine engine(req, control, counters);
            EXPECT_TRUE(engine.Run()) << Describe(c);
            EXPECT_EQ(counters.matched.load(), 1) << Describe(c) << ": the filter run";
            if (counters.matched.load() != 1)
                return !c.holds;
        }
        FieldResultCache cache;
        cache.SetRuleList(nullptr);
        if (withLog)
            cache.SetLogFormat(&plain.format, log);
        cache.AddColumn({-1, c.format, "v"});
        cache.OpenResult(first.Stream(0)->CapturePath().string());
        if (IsDate(c.format)) {
            // The result's tab shows a date as the log holds it, past 2038, 2106
            // and 2150 too.
            FieldResultCache shown;
            shown.SetRuleList(nullptr);
            shown.SetLogFormat(&plain.format, log);
            shown.AddColumn({-1, c.format, "v"});
            shown.OpenResult(first.Stream(0)->CapturePath().string());
            EXPECT_EQ(shown.CellText(0, 1), c.text) << Describe(c) << ": the result's cell";
        }
        FieldResultRows rows(cache);
        if (mapped) {
            GodNode rules;
            rules.make_smp();
            GodNode& rule = rules["rule"];
            rule["filter"].set_str("(NoType)->cmp");
            rule["field"].set_str("v");
            rule["source"].set_str("");
            rule["header"].set_str("ANY");
            rule["type"].set_int(c.format);
            rule["status"].set_int(1);
            rule["conds"].make_vec();
            GodNode& cond = rule["conds"].push_back();
            cond["op"].set_str(c.op);
            cond["val1"].set_str(c.low);
            cond["val2"].set_str(c.high);
            cond["level 0"].set_str("held");
            // With the log, as a result's tab has it: a value past its word is
            // compared as the number its line holds.
            FieldResultCache labelled;
            labelled.SetRuleList(&rules);
            labelled.SetResultName("(NoType)->cmp");
            labelled.SetLogFormat(&plain.format, log);
            labelled.AddColumn({-1, c.format, "v"});
            labelled.OpenResult(first.Stream(0)->CapturePath().string());
            *mapped = labelled.CellText(0, 1) == "held";
        }

        FilterConditions conditions;
        conditions.ListFields(&plain.format);
        ConditionStatement s;
        s.type = c.format;
        s.mode = static_cast<int32_t>(compareOpOfName(c.op)) + 1;
        EXPECT_TRUE(s.SetOperands(c.low, c.high)) << Describe(c);
        conditions.SetStatement(1, s);
        CaptureSet second;
        ApplyRequest req;
        req.mode = APPLY_SELECT_MAPPING;
        req.summary = true;
        req.itemName = "[Select Mapping]";
        req.format = &plain.format;
        req.rows = &rows;
        req.runId = list.CreateRun(MakeHitLineRunBase(folder, "filter", nullptr));
        req.capture = &second;
        req.conditions = &conditions;
        ApplyControl control;
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control, counters);
        EXPECT_TRUE(engine.Run()) << Describe(c);
        if (leftOut)
            *leftOut = static_cast<size_t>(engine.EndNotes().leftOutOfRange);
        else
            EXPECT_EQ(engine.EndNotes().leftOutOfRange, 0) << Describe(c);
        EXPECT_EQ(counters.lines.load(), 1) << Describe(c);
        if (counters.matched.load() == 1 && !IsText(c.format)) {
            // The new tab's field values: the word and its kind, as the first capture's.
            FieldResultCache again;
            again.SetRuleList(nullptr);
            if (withLog)   // (its records name the same lines of the same log)
                again.SetLogFormat(&plain.format, log);
            again.AddColumn({-1, c.format, "v"});
            again.OpenResult(second.Stream(0)->CapturePath().string());
            EXPECT_EQ(again.CellText(0, 1), cache.CellText(0, 1)) << Describe(c) << ": the new tab's cell";
            EXPECT_EQ(again.StoredValueOf(0, 0).kind, cache.StoredValueOf(0, 0).kind) << Describe(c);
        }
        return counters.matched.load() == 1;
    }

    // A filter run of the one line "x v=<value>" shown in its result, and a
    // Select Result over the lines shown (each split again) with the case's
    // statement: whether the line is kept.
    bool SelectResult(const Case& c)
    {
        const std::filesystem::path folder = m_folder.path() / "select-result";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string log = (folder / "one.log").string();
        std::ofstream(log, std::ios::binary) << "x v=" << c.text << "\n";
        apply_test::OwnedFormat plain;
        Format(plain, c.format);
        saveFilter(&plain.format);
        HitLineList list;
        CaptureSet first;
        {
            ApplyRequest req;
            req.mode = APPLY_FILTER;
            req.display = req.summary = true;
            req.itemName = "(NoType)->cmp";
            req.sourcePath = log;
            req.hitLines = &list;
            req.runId = list.CreateRun(MakeHitLineRunBase(folder, "filter", nullptr));
            req.capture = &first;
            req.serial = true;
            ApplyControl control;
            ApplyCounters counters;
            ApplyFilterEngine engine(req, control, counters);
            EXPECT_TRUE(engine.Run()) << Describe(c);
            list.FlushRun(req.runId);
            list.SelectRun(req.runId);
            list.ShowLineSet(kMatchedSet);
        }
        FilterConditions conditions;
        conditions.ListFields(&plain.format);
        ConditionStatement s;
        s.type = c.format;
        s.mode = static_cast<int32_t>(compareOpOfName(c.op)) + 1;
        EXPECT_TRUE(s.SetOperands(c.low, c.high)) << Describe(c);
        conditions.SetStatement(1, s);
        CaptureSet second;
        ApplyRequest req;
        req.mode = APPLY_SELECT_RESULT;
        req.itemName = "[Select Result]";
        req.sourcePath = first.DisplayName();
        req.format = &plain.format;
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(folder, "filter", nullptr));
        req.capture = &second;
        req.resultFolder = folder;
        req.conditions = &conditions;
        ApplyControl control;
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control, counters);
        EXPECT_TRUE(engine.Run()) << Describe(c);
        EXPECT_EQ(counters.lines.load(), 1) << Describe(c);
        return counters.matched.load() == 1;
    }

    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
};

TEST_F(ComparisonEngines, EveryEngineGivesTheAnswerOfTheTable)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(Describe(c) + " TZ=" + c.zone);
        Zone(c.zone);
        const CompareOp op = compareOpOfName(c.op);
        ASSERT_NE(op, CompareOp::Unknown);
        // Field rules have no BETWEEN: a person writes >= and <= in one rule, or < and > in two.
        // (A rule keeps a date operand as its word: none past 2038. A number
        // operand is the number it is, past 32 bits too.)
        const bool pastOperand = OperandPastItsWord(c);
        if (!pastOperand || c.format == FF_HEXADECIMAL || c.format == FF_DECIMAL) {
            EXPECT_EQ(RuleHolds(c), c.holds) << "field rule";
        }
        // Data mapping and field-result lists test the word a run stored,
        // without its text: a value past 32 bits is its limit there.
        if (!BeyondItsWord(c)) {
            EXPECT_EQ(Condition(c), c.holds) << "data mapping / field-result list condition";
        }
        const bool refused = OperandRefused(c);
        if (refused) {
            ConditionStatement s;
            s.type = c.format;
            s.mode = static_cast<int32_t>(op) + 1;
            EXPECT_FALSE(s.SetOperands(c.low, c.high)) << "an operand outside the field's range is refused";
        } else {
            EXPECT_EQ(FilterCondition(c), c.holds) << "filter condition (value list)";
        }
        if (*c.low && ValueList::ModeTakesFile(static_cast<int32_t>(op) + 1)) {
            EXPECT_EQ(ValueFile(c), c.holds) << "value file of a query statement";
        }
        EXPECT_EQ(Alert(c), c.holds) << "alert condition";
        // The split finds no Decimal Value longer than 12 characters: such a
        // line is no line of the query's format.
        if (!(c.format == FF_DECIMAL && std::strlen(c.text) > 12)) {
            EXPECT_EQ(Query(c), c.holds) << "query statement";
            // A result keeps no time for a date past 2038: against an operand past
            // 2038 the select compares the time its line of the log holds, and
            // without the log leaves it out and says so.
            if (!refused && pastOperand && BeyondItsWord(c)) {
                size_t leftOut = 0;
                bool mapped = !c.holds;
                EXPECT_EQ(SelectOverResult(c, &leftOut, &mapped, true), c.holds)
                    << "Select over the result's field values, its log there";
                EXPECT_EQ(leftOut, 0u) << "nothing left out while the log is there";
                EXPECT_EQ(mapped, c.holds) << "data-mapping rule of the result's field-value list";
                EXPECT_FALSE(SelectOverResult(c, &leftOut)) << "Select over the result's field values";
                EXPECT_EQ(leftOut, 1u) << "the select says it left the value out";
            } else if (!refused) {
                bool mapped = !c.holds;
                EXPECT_EQ(SelectOverResult(c, nullptr, &mapped), c.holds) << "Select over the result's field values";
                // Past its word too: the rule compares the number the value's line holds.
                EXPECT_EQ(mapped, c.holds) << "data-mapping rule of the result's field-value list";
            }
            if (!refused) {
                EXPECT_EQ(SelectResult(c), c.holds) << "Select Result over the lines of the result";
            }
            if (c.format == FF_DECIMAL) {
                EXPECT_EQ(SplitRuleHolds(c), c.holds) << "field rule, in the split of the line";
            }
        }
    }
    Zone("UTC");
}

// A log of 40 lines whose values reach past 32 bits on both sides, selected
// by a query as awk selects it (awk -F'v=' '$2 == -2147483648' and so on).
// (12 characters are the longest Decimal Value the split finds.)
TEST_F(ComparisonEngines, AQuerySelectsValuesPast32BitsAsAwkDoes)
{
    const char* values[] = {
        "-5000000000", "5000", "2147483647", "999999999999", "2147483647", "3000000000", "0", "-9000",
        "3000000000", "3000000000", "9000", "-2147483648", "-2000", "2147483647", "8000", "999999999999",
        "-8000", "1000", "-3000", "-6000", "999999999999", "2000", "-5000000000", "-4000", "7000",
        "2147483647", "-2147483648", "-2147483648", "3000", "999999999999", "-1000", "6000", "-7000",
        "-5000000000", "4000", "-5000000000", "-2147483648", "-5000", "3000000000", "-10000"};
    const std::string path = (m_folder.path() / "forty.log").string();
    {
        std::ofstream out(path, std::ios::binary);
        for (const char* v : values)
            out << "x v=" << v << "\n";
    }
    struct Row {
        const char* op;
        const char* low;
        const char* high;
        int64_t lines;   // as awk counts them
    } rows[] = {
        {"=", "-2147483648", "", 4},
        {"#", "-2147483648", "", 36},
        {">=", "-2147483648", "", 36},
        {"<=", "2147483647", "", 32},
        {"<", "-2147483648", "", 4},
        {">", "2147483647", "", 8},
        {"BETWEEN", "-2147483648", "2147483647", 28},
        {"NOT BETWEEN", "-2147483648", "2147483647", 12},
    };
    apply_test::OwnedFormat plain;
    Format(plain, FF_DECIMAL);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.op) + " " + r.low + " " + r.high);
        QueryDefinition q;
        q.source = "[FLE] " + path;
        q.statements = {query_test::Stmt(0, "v", FF_DECIMAL, static_cast<int>(compareOpOfName(r.op)), r.low, r.high,
                                         0, 0, "cmp")};
        QueryRunOptions o;
        o.loadFormat = [&plain](const std::string& key) {
            return key == "(NoType)->cmp" ? copyFilter(&plain.format) : nullptr;
        };
        o.programFolder = m_folder.path().string();
        o.splitThreads = 1;
        QueryRunner runner(q, nullptr, nullptr, -1, o);
        ASSERT_EQ(runner.Run(), 0);
        EXPECT_EQ(runner.Counters().lines.load(), 40);
        EXPECT_EQ(runner.Counters().matched.load(), r.lines);
    }
}

// An ambiguous local midnight reads the same whatever was converted before:
// each engine, after a summer date and after a winter one.
TEST_F(ComparisonEngines, AnAmbiguousMidnightDoesNotDependOnWhatWasConvertedBefore)
{
    Zone("Atlantic/Azores");
    const Case c{"the Azores' midnight of 27 October", FF_DATE_MDY, "10/27/2024", 1729987200, "=", "10/27/2024", "",
                 true, "Atlantic/Azores"};
    for (const char* before : {"07/01/2024", "01/01/2024", "10/28/2024", "10/26/2024"}) {
        SCOPED_TRACE(before);
        (void)ParseConditionValue(before, FF_DATE_MDY);
        EXPECT_EQ(Condition(c), c.holds) << "data mapping / field-result list condition";
        (void)ParseConditionValue(before, FF_DATE_MDY);
        EXPECT_EQ(RuleHolds(c), c.holds) << "field rule";
        (void)ParseConditionValue(before, FF_DATE_MDY);
        EXPECT_EQ(FilterCondition(c), c.holds) << "filter condition (value list)";
        (void)ParseConditionValue(before, FF_DATE_MDY);
        EXPECT_EQ(Alert(c), c.holds) << "alert condition";
        (void)ParseConditionValue(before, FF_DATE_MDY);
        EXPECT_EQ(Query(c), c.holds) << "query statement";
    }
    Zone("UTC");
}

// Alert functions over the values of several lines: MIN and MAX read their
// operand in the field's range, SUM and AVERAGE compare their exact result
// (as awk adds them), not its float of 7 digits.
TEST_F(ComparisonEngines, AlertFunctionsCompareInTheFieldsRangeAndExactly)
{
    struct Value {
        const char* text;
        int32_t word;
    };
    struct Row {
        const char* what;
        int format;
        std::vector<Value> values;   // one line each, in turn
        const char* fun;
        const char* op;
        const char* arg;
        int fired;   // lines on which the alert fires
    } rows[] = {
        {"MAX = ffffffff over ffffffff", FF_HEXADECIMAL, {{"ffffffff", -1}}, "MAX", "=", "ffffffff", 1},
        {"MAX = 0x80000000 over 80000000", FF_HEXADECIMAL, {{"80000000", INT32_MIN}}, "MAX", "=", "0x80000000", 1},
        {"MIN = FFFFFFFF over ffffffff", FF_HEXADECIMAL, {{"ffffffff", -1}}, "MIN", "=", "FFFFFFFF", 1},
        {"MAX < -1 over 1 (no hexadecimal is below 0)", FF_HEXADECIMAL, {{"1", 1}}, "MAX", "<", "-1", 0},
        {"MAX > 7fffffff over 80000000", FF_HEXADECIMAL, {{"80000000", INT32_MIN}}, "MAX", ">", "7fffffff", 1},
        {"decimal MAX = -1 over -1", FF_DECIMAL, {{"-1", -1}}, "MAX", "=", "-1", 1},
        {"SUM > 2147483647 over 2147483647", FF_DECIMAL, {{"2147483647", INT32_MAX}}, "SUM", ">", "2147483647", 0},
        {"SUM > 16777216 over 16777216 then 1", FF_DECIMAL, {{"16777216", 16777216}, {"1", 1}}, "SUM", ">",
         "16777216", 1},
        {"AVERAGE > 50000000 over 100000000 then 1", FF_DECIMAL, {{"100000000", 100000000}, {"1", 1}}, "AVERAGE",
         ">", "50000000", 2},
        {"SUM = 4294967296 (a sum is no hexadecimal word) over two 80000000", FF_HEXADECIMAL, {{"80000000", INT32_MIN}, {"80000000", INT32_MIN}},
         "SUM", "=", "4294967296", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::filesystem::path folder = m_folder.path() / "functions";
        std::filesystem::remove_all(folder);
        auto tree = std::make_shared<GodTree>("superusers");
        GodNode& a = alerts_test::AddAlert(*tree, "A");
        alerts_test::RuleSpec spec;
        spec.name = "(NoType)->cmp->v";
        spec.fun = r.fun;
        spec.type = r.format;
        spec.cond = static_cast<int>(compareOpOfName(r.op));
        spec.arg1 = r.arg;
        alerts_test::AddRule(a, spec);
        alerts_test::AddAction(a, "log", AT_NO_ACTION);
        AlertSnapshot snapshot;
        snapshot.alerts = tree;
        snapshot.logPath = folder / "Alerts.log";
        snapshot.installPath = m_folder.path().string();
        {
            AlertEngine engine(snapshot);
            int number = 0;
            for (const Value& v : r.values) {
                alerts_test::TestLine line;
                line.format = "(NoType)->cmp";
                line.lineNumber = ++number;
                line.Add("v", r.format, v.text, v.word);
                line.Check(engine);
            }
        }
        auto log = AlertLog::Open(snapshot.logPath);
        EXPECT_EQ(log ? log->GetCount() : 0, r.fired);
    }
}

// A value file of more entries than are walked one by one is looked up by the
// value's start, end and parts: ENDS WITH at the end there too.
TEST_F(ComparisonEngines, LongValueFilesEndAtTheEnd)
{
    const std::string path = (m_folder.path() / "many.txt").string();
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 12; ++i)
            out << ".x" << i << "\n";
        out << ".php\n";
    }
    struct Row {
        int32_t mode;
        const char* value;
        bool holds;
    } rows[] = {
        {VL_ENDS_WITH, "/a.php/b.php", true},
        {VL_ENDS_WITH, "/a.php/b.asp", false},
        {VL_ENDS_WITH, ".php", true},
        {VL_STARTS_WITH, ".php/x", true},
        {VL_CONTAINS, "/a.php/b", true},
        {VL_MISSES, "/a.php/b", false},
        {VL_MISSES, "/a.asp", true},
    };
    for (const Row& r : rows) {
        ValueList list;
        list.type = FF_VARIABLE_STRING;
        list.mode = r.mode;
        list.fromFile = true;
        list.text1 = path;
        ASSERT_EQ(list.Load(), ValueList::LoadStatus::Ok);
        FieldValue v;
        v.text = r.value;
        v.length = static_cast<int32_t>(std::strlen(r.value));
        EXPECT_EQ(list.Match(v), r.holds) << r.mode << " " << r.value;
    }
}

// A value longer than 255 bytes is tested whole: its end is the end of the value.
TEST_F(ComparisonEngines, ALongValueEndsWhereItEnds)
{
    const std::string value = std::string(400, 'a') + ".php";
    FieldValue v;
    v.text = value.c_str();
    v.length = static_cast<int32_t>(value.size());
    ValueList list;
    list.type = FF_VARIABLE_STRING;
    list.mode = VL_ENDS_WITH;
    list.text1 = ".php";
    EXPECT_TRUE(list.Match(v));
    list.mode = VL_CONTAINS;
    EXPECT_TRUE(list.Match(v));
}

// Value files keep each entry as the number it stands for, past 32 bits and
// past 2038 too, each written in the field's own notation (a date of a
// mm/dd/yyyy field "01/22/2040", a date and time "yyyymmddhhmmss", a time
// stamp its seconds): a value of the log equals an entry only when both are
// the same number, by the list of a query statement and by the query run over
// the line.
TEST_F(ComparisonEngines, ValueFileEntriesAreTheNumbersTheyStandFor)
{
    const std::vector<std::pair<Case, const char*>> rows = {
        {{"2147483647 = entry 2147483648", FF_DECIMAL, "2147483647", INT32_MAX, "=", "", "", false}, "2147483648"},
        {{"2147483648 = entry 2147483648", FF_DECIMAL, "2147483648", INT32_MAX, "=", "", "", true}, "2147483648"},
        {{"999999999999 = entry 999999999999", FF_DECIMAL, "999999999999", INT32_MAX, "=", "", "", true},
         "999999999999"},
        {{"-5000000000 # entry -5000000000", FF_DECIMAL, "-5000000000", INT32_MIN, "#", "", "", false},
         "-5000000000"},
        {{"-5000000000 = entry -2147483648", FF_DECIMAL, "-5000000000", INT32_MIN, "=", "", "", false},
         "-2147483648"},
        {{"01/22/2040 = entry 01/22/2040", FF_DATE_MDY, "01/22/2040", INT32_MAX, "=", "", "", true}, "01/22/2040"},
        {{"01/22/2040 = entry 01/22/2040 in Paris", FF_DATE_MDY, "01/22/2040", INT32_MAX, "=", "", "", true,
          "Europe/Paris"},
         "01/22/2040"},
        {{"01/22/2040 = entry 06/30/2045", FF_DATE_MDY, "01/22/2040", INT32_MAX, "=", "", "", false}, "06/30/2045"},
        {{"01/19/2038 = entry 01/22/2040", FF_DATE_MDY, "01/19/2038", Day(2038, 1, 19), "=", "", "", false},
         "01/22/2040"},
        {{"noon of 1 July 2040 in Paris = its entry", FF_DATETIME_COMPACT, "20400701120000", INT32_MAX, "=", "", "",
          true, "Europe/Paris"},
         "20400701120000"},
        {{"stamp 2147483647 = entry 2147483648", FF_TIMESTAMP, "2147483647", INT32_MAX, "=", "", "", false},
         "2147483648"},
        {{"stamp 2147483648 = entry 2147483648", FF_TIMESTAMP, "2147483648", INT32_MAX, "=", "", "", true},
         "2147483648"},
        {{"hexadecimal 100000000 = entry 100000000", FF_HEXADECIMAL, "100000000", -1, "=", "", "", true},
         "100000000"},
        {{"hexadecimal ffffffff = entry 100000000", FF_HEXADECIMAL, "ffffffff", -1, "=", "", "", false},
         "100000000"},
        {{"hexadecimal 100000001 # entry 0x100000000", FF_HEXADECIMAL, "100000001", -1, "#", "", "", true},
         "0x100000000"},
    };
    for (const auto& [c, entry] : rows) {
        SCOPED_TRACE(std::string(c.what) + " TZ=" + c.zone);
        Zone(c.zone);
        EXPECT_EQ(ValueFile(c, entry), c.holds) << "the statement's value list";
        const std::string path = (m_folder.path() / "entries.txt").string();
        std::ofstream(path, std::ios::binary) << entry << "\n";
        EXPECT_EQ(Query(c, path), c.holds) << "a query whose statement takes the file";
    }
    Zone("UTC");
}

// Event times past 2038 keep the time they are wherever a run keeps them:
// the summary's First and Last Event of each key (COUNT), and a Select with a
// [Filter Event] statement over the result's field values, which leaves out
// an event its word cannot hold and counts it. In UTC and in a zone with
// daylight saving.
TEST_F(ComparisonEngines, EventTimesPast2038AreTheTimesTheyAre)
{
    struct Statement {
        int32_t mode;
        const char* low;
        const char* high;
        int64_t matched;   // of the seven lines of 2024 to 2150 (the one of 2150 out of range)
    } statements[] = {
        {COND_LESS, "01/01/2040 00:00:00", "", 2},
        {COND_GREATER, "01/01/2039 00:00:00", "", 4},
        {COND_EQUAL, "01/22/2040 12:00:00", "", 1},
        {COND_EQUAL, "01/19/2038 03:14:07", "", 0},
        {COND_BETWEEN, "01/01/2040 00:00:00", "12/31/2040 23:59:59", 1},
        {COND_GREATER_EQ, "06/30/2045 12:00:00", "", 2},
        {COND_EQUAL, "06/30/2099 12:00:00", "", 1},
    };
    for (const char* zone : {"UTC", "Europe/Paris"}) {
        SCOPED_TRACE(zone);
        Zone(zone);
        const std::filesystem::path folder = m_folder.path() / (zone[0] == 'U' ? "events-utc" : "events-paris");
        std::filesystem::create_directories(folder);
        const std::string log = (folder / "events.log").string();
        std::ofstream(log, std::ios::binary) << "x k=a d=06/01/2024 t=12:00:00\n"
                                                "x k=a d=01/22/2040 t=12:00:00\n"
                                                "x k=b d=03/01/2042 t=00:00:00\n"
                                                "x k=b d=06/30/2045 t=12:00:00\n"
                                                "x k=c d=06/01/2030 t=12:00:00\n"
                                                "x k=d d=06/30/2099 t=12:00:00\n"
                                                "x k=e d=01/01/2150 t=12:00:00\n";
        apply_test::OwnedFormat format;
        std::snprintf(format.format.Name, sizeof format.format.Name, "(NoType)->events");
        std::snprintf(format.format.WordSeparators, sizeof format.format.WordSeparators, " ");
        FieldDef& key = format.Add("k", FF_VARIABLE_STRING);
        std::strcpy(key.Prefix, " k=");
        key.WordCount = 1;
        FieldDef& day = format.Add("d", FF_DATE_MDY);
        std::strcpy(day.Prefix, " d=");
        FieldDef& time = format.Add("t", FF_TIME_HMS);
        std::strcpy(time.Prefix, " t=");
        saveFilter(&format.format);

        applied_capture::AppliedLog applied;
        ASSERT_NO_FATAL_FAILURE(applied.Run(folder, "(NoType)->events", log));
        ASSERT_EQ(applied.counters.matched.load(), 7);

        // The summary: COUNT(k), First and Last Event of each key.
        const TupleList tuples =
            applied_capture::CountTuples("k", FF_VARIABLE_STRING, "(NoType)->events", *applied.stream);
        std::string error;
        ASSERT_TRUE(applied_capture::Summarise(applied.stream->CapturePath().string(), tuples, &error)) << error;
        ResultGrid grid(applied.stream->ResultFolder());
        grid.AddResult(*applied.stream, applied.stream->SourceName(), tuples);
        grid.Reload();
        std::map<std::string, std::pair<std::string, std::string>> events;
        for (int64_t r = 0; r < grid.RowCount(); ++r)
            events[grid.GetCellText(r, 1)] = {grid.GetCellText(r, 4), grid.GetCellText(r, 5)};
        // The line of 2150, whose event the capture does not hold, is left out of both, and said.
        EXPECT_EQ(grid.HeaderText(4), "First Event (1 out of range left out)");
        EXPECT_EQ(grid.HeaderText(5), "Last Event (1 out of range left out)");
        const std::map<std::string, std::pair<std::string, std::string>> expected = {
            {"a", {"2024/06/01 12:00:00", "2040/01/22 12:00:00"}},
            {"b", {"2042/03/01 00:00:00", "2045/06/30 12:00:00"}},
            {"c", {"2030/06/01 12:00:00", "2030/06/01 12:00:00"}},
            {"d", {"2099/06/30 12:00:00", "2099/06/30 12:00:00"}},
            // Past 02/07/2106 the event's word holds no time: said so, never another time.
            {"e", {"(out of range)", "(out of range)"}},
        };
        EXPECT_EQ(events, expected);
        // Sorted by First Event, then by Last Event, by clicks on their headers: in time order.
        for (const auto& [header, keys] : {std::pair{4, std::vector<std::string>{"a", "c", "b", "d", "e"}},
                                           std::pair{5, std::vector<std::string>{"c", "a", "b", "d", "e"}}}) {
            int32_t column = 0, kind = 0;
            grid.SortColumnOf(header, column, kind);
            ASSERT_TRUE(grid.Sort(column, kind));
            std::vector<std::string> sorted;
            for (int64_t r = 0; r < grid.RowCount(); ++r)
                sorted.push_back(grid.GetCellText(r, 1));
            EXPECT_EQ(sorted, keys) << grid.HeaderText(header);
        }

        // A Select over the result's field values with a statement on the event.
        FieldResultCache cache;
        cache.SetRuleList(nullptr);
        cache.AddColumn({-1, FF_VARIABLE_STRING, "k"});
        cache.AddColumn({-1, FF_DATE_MDY, "d"});
        cache.AddColumn({-1, FF_TIME_HMS, "t"});
        cache.OpenResult(applied.stream->CapturePath().string());
        FieldResultRows kept(cache);
        // The same rows, the first line's event (2024) kept as one its word
        // cannot hold, or as it is.
        struct Rows : FieldRowSource {
            FieldRowSource& inner;
            bool outOfRange = false;
            explicit Rows(FieldRowSource& s) : inner(s) {}
            int64_t RowCount() override { return inner.RowCount(); }
            void LoadRows(int64_t first, int64_t end) override { inner.LoadRows(first, end); }
            int32_t RawWord(int64_t row, int32_t column) override
            {
                return outOfRange && row == 0 && column == 1 ? static_cast<int32_t>(kEventOutOfRange)
                                                             : inner.RawWord(row, column);
            }
            value_marks::StoredValue StoredValueOf(int64_t row, int32_t field) override
            {
                return inner.StoredValueOf(row, field);
            }
            void SetBusy(bool busy) override { inner.SetBusy(busy); }
        } rows(kept);
        for (bool outOfRange : {false, true}) {
            for (const Statement& st : statements) {
                SCOPED_TRACE(outOfRange ? "the first event out of range" : "the events as they are");
                rows.outOfRange = outOfRange;
                SCOPED_TRACE(std::string(kConditionModeNames[static_cast<size_t>(st.mode)]) + " " + st.low + " " +
                             st.high);
                FilterConditions conditions;
                conditions.ListFields(&format.format);
                ConditionStatement s;
                s.type = FF_EVENT;
                s.mode = st.mode;
                ASSERT_TRUE(s.SetOperands(st.low, st.high));
                conditions.SetStatement(0, s);
                CaptureSet second;
                ApplyRequest req;
                req.mode = APPLY_SELECT_MAPPING;
                req.summary = true;
                req.itemName = "[Select Mapping]";
                req.format = &format.format;
                req.rows = &rows;
                req.runId = applied.list.CreateRun(MakeHitLineRunBase(folder, "filter", nullptr));
                req.capture = &second;
                req.conditions = &conditions;
                ApplyControl control;
                ApplyCounters counters;
                ApplyFilterEngine engine(req, control, counters);
                ASSERT_TRUE(engine.Run());
                EXPECT_EQ(counters.lines.load(), 7);
                // An event out of range (the line of 2150, and the first one when
                // made so) is left out, and counted.
                EXPECT_EQ(counters.matched.load(), st.matched - (outOfRange && st.mode == COND_LESS ? 1 : 0));
                EXPECT_EQ(engine.EndNotes().leftOutOfRange, outOfRange ? 2 : 1);
            }
        }
    }
    Zone("UTC");
}

// The word an event time is kept in holds every time from 1970 to
// 2106-02-07 06:28:14 UTC as the time it is, in time order; any other is out
// of range and shown so.
TEST(EventWords, HoldTheTimeTheyAre)
{
    const struct {
        time_t t;
        bool held;
    } times[] = {
        {0, true}, {1717243200, true}, {INT32_MAX, true}, {time_t{INT32_MAX} + 1, true},
        {2210000000, true}, {2382264000, true}, {time_t{UINT32_MAX} - 1, true},
        {time_t{UINT32_MAX}, false}, {time_t{1} << 32, false}, {-1, false}, {-43200, false},
    };
    for (const auto& row : times) {
        SCOPED_TRACE(std::to_string(static_cast<long long>(row.t)));
        const int32_t word = CaptureEventWord(row.t);
        EXPECT_EQ(EventWordOutOfRange(word), !row.held);
        if (row.held) {
            EXPECT_EQ(EventWordTime(word), row.t);
        }
    }
    const int32_t y2024 = CaptureEventWord(1717243200), y2040 = CaptureEventWord(2210000000);
    EXPECT_EQ(EarlierEvent(y2024, y2040), y2024);
    EXPECT_EQ(LaterEvent(y2024, y2040), y2040);
    std::string shown;
    EXPECT_TRUE(result_grid::AppendEventTime(shown, kEventOutOfRange, EventTimeHolds::DateAndTime));
    EXPECT_EQ(shown, "(out of range)");
    shown.clear();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_TRUE(result_grid::AppendEventTime(shown, static_cast<uint32_t>(y2040), EventTimeHolds::DateAndTime));
    EXPECT_EQ(shown, "2040/01/12 16:53:20");
    // A graph file's time word holds the time it is too; one it cannot hold gets no point (0).
    EXPECT_EQ(GraphWordTime(GraphEventWord(2210000000)), 2210000000);
    EXPECT_EQ(GraphWordTime(GraphEventWord(time_t{UINT32_MAX} - 1)), time_t{UINT32_MAX} - 1);
    EXPECT_EQ(GraphEventWord(time_t{UINT32_MAX}), 0);
    EXPECT_EQ(GraphEventWord(-5000000000), 0);
    EXPECT_EQ(GraphEventWord(0), 0);
}

} // namespace
