// Field format names, value scanners, the windowed search and the conversions.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "FormatHelpers.h"
#include "common/logformat/EventTimeFormat.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/TextClass.h"

using namespace lftest;

namespace {

// Checks field recognition from raw text to stored number. One group of tests runs value scanners
// over sample text and compares the exact stretch found; the next layer tests the windowed search
// and the narrowing step that choose a scanner by format code. The conversion tests then turn a
// found stretch into a number, a date or a time of day, and collect these in a LineTimes from
// which the time of the event is built. Expected dates come from midnight() in the zone held by a
// ZoneGuard, so the guard has to exist before either side is computed.
struct ScanCase {
    const char* scannerName;
    ValueScanner scanner;
    const char* input;
    const char* expected;  // the value found; "" when none
};

// The # operator turns the function's own name into the label, so the name printed on failure
// cannot differ from the scanner that ran.
#define SC(fn, in, out) ScanCase{#fn, fn, in, out}

// A value that breaks a rule is refused whole rather than shortened: 12/03/20510 gives nothing,
// not 12/03/2051. Some trailing text is simply left out, though: 1.2.3.4.5 gives its first four
// parts, and 2006-03-12 15:30xx stops after the minutes. Keep both kinds of row when changing a
// scanner, as they mark where it must refuse and where it must stop.
const ScanCase kScanCases[] = {
    // Decimal: digits and at most one '.', of any length (past the word: out of range)
    SC(scanDecimal, "len=1234 bytes", "1234"),
    SC(scanDecimal, "12.5", "12.5"),
    SC(scanDecimal, "1.2.3", ""),
    SC(scanDecimal, "x123456789012", "123456789012"),
    SC(scanDecimal, "1234567890123", "1234567890123"),
    SC(scanDecimal, "no digits", ""),
    // IPv4
    SC(scanIpV4, "from 10.0.0.1 port", "10.0.0.1"),
    SC(scanIpV4, "255.255.255.255", "255.255.255.255"),
    SC(scanIpV4, "256.1.1.1", ""),
    SC(scanIpV4, "10.0.0", ""),
    SC(scanIpV4, "10..0.1", ""),
    SC(scanIpV4, "1.2.3.4.5", "1.2.3.4"),
    // day month year with one separator kind
    SC(scanDateDmy, "on 31/12/2006 at", "31/12/2006"),
    SC(scanDateDmy, "12-03-06", "12-03-06"),
    SC(scanDateDmy, "12  03  2006", "12  03  2006"),
    SC(scanDateDmy, "12/03-2006", ""),
    SC(scanDateDmy, "32/03/2006", ""),
    SC(scanDateDmy, "12/13/2006", ""),
    // Every year four digits hold, past 2038 and 2106 too; no year of five digits.
    SC(scanDateDmy, "12/03/2051", "12/03/2051"),
    SC(scanDateDmy, "01/01/2150", "01/01/2150"),
    SC(scanDateDmy, "31/12/9999", "31/12/9999"),
    SC(scanDateDmy, "12/03/20510", ""),
    SC(scanDateMdy, "06/30/2051", "06/30/2051"),
    SC(scanDateMdy, "06/30/10000", ""),
    SC(scanDateYmd, "2099-06-15", "2099-06-15"),
    SC(scanDateYmd, "10000-06-15", ""),
    SC(scanDateTimeCompact, "20410301100000", "20410301100000"),
    SC(scanDateTimeCompact, "2150-01-01 00:00:00", "2150-01-01 00:00:00"),
    SC(scanDateDMonY, "15-Jun-2099", "15-Jun-2099"),
    SC(scanDateDMonY, "15-Jun-10000", ""),
    SC(scanDateMonDY, "Jun 15 2150", "Jun 15 2150"),
    SC(scanDateYMonD, "2051 Mar 12", "2051 Mar 12"),
    SC(scanDateDmy, "12.03.2006", ""),
    SC(scanDateMdy, "12/31/2006", "12/31/2006"),
    SC(scanDateMdy, "13/12/2006", ""),
    SC(scanDateYmd, "2006_03_12", "2006_03_12"),
    SC(scanDateYmd, "2006-13-12", ""),
    // compact date and time
    SC(scanDateTimeCompact, "20060312153000", "20060312153000"),
    SC(scanDateTimeCompact, "2006-03-12 15:30:00", "2006-03-12 15:30:00"),
    SC(scanDateTimeCompact, "2006-03-12 15:30xx", "2006-03-12 15:30"),
    SC(scanDateTimeCompact, "1969-03-12 15:30:00", "1969-03-12 15:30:00"),
    SC(scanDateTimeCompact, "19691231235959", "19691231235959"),
    SC(scanDateTimeCompact, "0999-03-12 15:30:00", ""),
    SC(scanDateTimeCompact, "2006-03-12 24:30:00", ""),
    SC(scanDateTimeCompact, "2006-03-12 5:30:00", ""),
    SC(scanDateTimeCompact, "2006031215", ""),
    SC(scanDateTimeCompact, "20240000000000", ""),
    SC(scanDateTimeCompact, "20240010120000", ""),
    SC(scanDateTimeCompact, "20241000120000", ""),
    SC(scanDateTimeCompact, "3000000000;192.168.1.7", ""),
    SC(scanDateTimeCompact, "20240310023000", "20240310023000"),
    // hh:mm:ss
    SC(scanTimeHms, "at 10:30:00 ok", "10:30:00"),
    SC(scanTimeHms, "10 30 00", ""),
    SC(scanTimeHms, "9h3015", "9h3015"),
    SC(scanTimeHms, "10h3015", ""),
    SC(scanTimeHms, "24:00:00", ""),
    SC(scanTimeHms, "10:60:00", ""),
    SC(scanTimeHms, "10:30", ""),
    SC(scanTimeHms, "10.5:30:00", ""),
    // hh:mm
    SC(scanTimeHm, "10:30", "10:30"),
    SC(scanTimeHm, "7h05", "7h05"),
    SC(scanTimeHm, "10::30", "10::30"),
    SC(scanTimeHm, "10-30", ""),
    // am/pm: lower case only, the first digit before it
    SC(scanTimeAmPm, "at 10:30:00 pm x", "10:30:00 pm"),
    SC(scanTimeAmPm, "10:30am", "10:30am"),
    SC(scanTimeAmPm, "10:30:00 PM", ""),
    SC(scanTimeAmPm, "pm 10:30", ""),
    SC(scanTimeAmPm, "10:30:15pm", "10:30:15pm"),
    SC(scanTimeAmPm, "1:05  am", "1:05  am"),
    SC(scanTimeAmPm, "10:30 pm from camera", "10:30 pm"),
    SC(scanTimeAmPm, "10:30 from camera", ""),
    SC(scanTimeAmPm, "10:30 amount", ""),
    SC(scanTimeAmPm, "13/Dec/2026:13:35:25 +0000] \"GET https://example.com", ""),
    // time stamp: 9 or 10 digits
    SC(scanTimeStamp, "t=1142176200 s", "1142176200"),
    SC(scanTimeStamp, "123456789", "123456789"),
    SC(scanTimeStamp, "12345678", ""),
    SC(scanTimeStamp, "12345678901", ""),
    // dates with a month name
    SC(scanDateDMonY, "12 Mar 2006", "12 Mar 2006"),
    SC(scanDateDMonY, "Mar 12 2006", ""),
    SC(scanDateDMonY, "12 Mar 1969", "12 Mar 1969"),
    SC(scanDateDMonY, "31-Dec-1969", "31-Dec-1969"),
    SC(scanDateDMonY, "12 Mar 999", ""),
    SC(scanDateMonDY, "Mar 12 2006", "Mar 12 2006"),
    SC(scanDateMonDY, "March 12, 2006", ""),
    SC(scanDateMonDY, "12 Mar 2006", ""),
    SC(scanDateYMonD, "2006 Mar 12", "2006 Mar 12"),
    SC(scanDateYMonD, "12 Mar 2006", ""),
    SC(scanDateDMon, "12 Mar", "12 Mar"),
    SC(scanDateDMon, "Mar 12", ""),
    SC(scanDateMonD, "Mar  5 10:30:00", "Mar  5"),
    SC(scanDateMonD, "DEC 31", "DEC 31"),
    SC(scanDateMonD, "Mar 32", ""),
    SC(scanDateMonD, "Mar: 12", ""),
};

// Needs no state of its own. Each parameter holds pointers to string literals, which last for the
// whole run, so copying a ScanCase is harmless.
class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, FindsTheExpectedValue)
{
    const ScanCase& c = GetParam();
    const char* start = nullptr;
    // The scanner returns the length of the value and reports where it begins through the last
    // argument; the length passed in leaves out the terminator.
    const int n = c.scanner(c.input, static_cast<int>(std::strlen(c.input)), &start);
    // A result of 0 means nothing was found, and start may then still be null, so the string is
    // built from it only when n is positive. "No value" thus compares equal to the table's "".
    const std::string found = n > 0 ? std::string(start, static_cast<size_t>(n)) : std::string();
    EXPECT_EQ(found, c.expected) << c.scannerName << " on \"" << c.input << "\"";
}

INSTANTIATE_TEST_SUITE_P(Scanners, ScanTable, ::testing::ValuesIn(kScanCases));

TEST(FieldFormats, NamesAndCodes)
{
    EXPECT_STREQ(fieldFormatName(0), "Variable String");
    EXPECT_STREQ(fieldFormatName(13), "hh:mm:ss (AM/PM)");
    EXPECT_STREQ(fieldFormatName(768), "Date/Time");
    // Codes have gaps. An unused one gives a null name here, while the short name of 7 or 18 below
    // is an empty string, so callers need a different check for each function.
    EXPECT_EQ(fieldFormatName(17), nullptr);
    EXPECT_EQ(fieldFormatName(19), nullptr);
    EXPECT_EQ(fieldFormatCode("YYYYmmddHHmmss"), 7);
    EXPECT_EQ(fieldFormatCode("Fixed String"), 20);
    // The lookup is case-sensitive. An unknown or null name gives 0, which is also the code of
    // "Variable String", so the result alone does not tell a failed lookup from that format.
    EXPECT_EQ(fieldFormatCode("fixed string"), 0);
    EXPECT_EQ(fieldFormatCode(nullptr), 0);
    EXPECT_STREQ(fieldTypeShortName(7), "");
    EXPECT_STREQ(fieldTypeShortName(3), "IP Addr");
    EXPECT_STREQ(fieldTypeShortName(12), "Time stamp");
    EXPECT_STREQ(fieldTypeShortName(18), "");
    EXPECT_STREQ(fieldTypeShortName(768), "Date/Time");
}

TEST(FieldFormats, ScannersLookAtMost255Characters)
{
    std::string text(300, 'x');
    // The address fills positions 260 to 267, wholly past the first 255 characters, so the scan
    // must miss it even though the length passed covers it.
    text.replace(260, 8, "10.0.0.1");
    const char* start = nullptr;
    EXPECT_EQ(scanIpV4(text.c_str(), static_cast<int>(text.size()), &start), 0);
    // Now a second address fills positions 240 to 247, inside the limit, and is the one found.
    text.replace(240, 8, "10.0.0.2");
    EXPECT_EQ(scanIpV4(text.c_str(), static_cast<int>(text.size()), &start), 8);
    // Comparing pointers, not text, shows that start points into the caller's own buffer at the
    // right offset.
    EXPECT_EQ(start, text.c_str() + 240);
}

TEST(FieldFormats, WindowedSearchGivesEachPositionSixteenCharacters)
{
    // A 14-digit stamp needs its whole length inside one window.
    const std::string text = "id 20060312153000 end";
    int n = 0;
    // The search returns the start of the value and writes its length to n. The stamp's 14 digits
    // fit a window of 16, but not if the window begins more than two characters before it.
    const char* s = scanFieldValue(text.c_str(), static_cast<int>(text.size()), FF_DATETIME_COMPACT, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s, static_cast<size_t>(n)), "20060312153000");
    // A number past 32 bits is a value whole (out of range): no window reads its tail.
    const std::string longNumber = "v=1234567890123";
    s = scanFieldValue(longNumber.c_str(), static_cast<int>(longNumber.size()), FF_DECIMAL, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s, static_cast<size_t>(n)), "1234567890123");
    // Formats without a scanner give the whole stretch; empty gives none.
    s = scanFieldValue("abc", 3, FF_HEXADECIMAL, &n);
    EXPECT_EQ(n, 3);
    // Zero length gives null here even for a variable string, whereas locateFieldValue accepts an
    // empty variable string. Callers that must allow empty fields depend on that difference.
    EXPECT_EQ(scanFieldValue("abc", 0, FF_VARIABLE_STRING, &n), nullptr);
    // Far from any digit.
    std::string far(100, 'a');
    // The address begins at offset 101, after many windows without a digit, so the search has to
    // keep moving instead of giving up on the first empty ones.
    far += " 10.1.2.3";
    s = scanFieldValue(far.c_str(), static_cast<int>(far.size()), FF_IPV4, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s, static_cast<size_t>(n)), "10.1.2.3");
}

TEST(FieldFormats, MonthNamesInAnyCaseAndNothingElse)
{
    // Every three bytes against the names, case folded for ASCII letters only.
    static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Works on values 0 to 255 and folds A to Z only, independent of the locale; bytes from 128 up
    // pass through unchanged and so can match no name.
    auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    int found = 0;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            for (int c = 0; c < 256; ++c) {
                // Stays 0 when no name matches; months count from 1, so January cannot be mistaken
                // for "none".
                int expected = 0;
                for (int m = 0; m < 12; ++m)
                    if (lower(a) == names[m][0] && lower(b) == names[m][1] && lower(c) == names[m][2]) expected = m + 1;
                // There is no terminator after the third byte, so monthAt has to decide from
                // exactly three bytes.
                const char t[3] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                // A plain comparison keeps this loop of 256 * 256 * 256 = 16,777,216 steps quick.
                // The first mismatch is reported and ends the test, which avoids a flood of
                // messages.
                if (logformat_text::monthAt(t) != expected) {
                    ADD_FAILURE() << a << " " << b << " " << c;
                    return;
                }
                found += expected != 0;
            }
    // Twelve names with 2 * 2 * 2 ways to case three letters make 96 matches. The count also
    // guards the test's own expectation: if the loop above never set it, agreement on 0 everywhere
    // would not pass.
    EXPECT_EQ(found, 12 * 8);
}

TEST(FieldFormats, LocateNarrowsOrRefuses)
{
    const char* text = " 10.0.0.1, ";
    const char* s = text;
    // Blank, eight characters of address, comma and blank make 11. Start and length are both input
    // and output: they go in as the whole stretch and come back as the value alone.
    int n = 11;
    ASSERT_TRUE(locateFieldValue(FF_IPV4, &s, &n));
    EXPECT_EQ(std::string(s, static_cast<size_t>(n)), "10.0.0.1");
    s = "abc";
    n = 3;
    // A format with a scanner refuses text in which it finds nothing. The next call reuses the
    // same s and n, so the check for 3 also shows that the refusal did not spoil the length.
    EXPECT_FALSE(locateFieldValue(FF_DECIMAL, &s, &n));
    EXPECT_TRUE(locateFieldValue(FF_VARIABLE_STRING, &s, &n));
    EXPECT_EQ(n, 3);
    n = 0;
    // An empty variable string is a valid value; the Event format refuses the same empty stretch.
    EXPECT_TRUE(locateFieldValue(FF_VARIABLE_STRING, &s, &n));
    EXPECT_FALSE(locateFieldValue(FF_EVENT, &s, &n));
    n = 2;
    EXPECT_TRUE(locateFieldValue(FF_HEXADECIMAL, &s, &n));
}

TEST(Conversions, DigitsAndAddresses)
{
    // Characters that are not digits are dropped, not treated as an end: 12.5 becomes 125 and a1b2
    // becomes 12.
    EXPECT_EQ(digitsToInt("12.5"), 125);
    EXPECT_EQ(digitsToInt("a1b2"), 12);
    EXPECT_EQ(digitsToInt(""), 0);
    // Signed, and held at the nearest limit beyond 32 bits, never wrapped.
    struct Case {
        const char* text;
        int32_t value;
        bool beyondMax;  // digits, without the sign, above 2,147,483,647
    } cases[] = {
        {"-2000000000", -2'000'000'000, false}, {"+5", 5, false},          {"-5", -5, false},
        {"x=-5", -5, false},                    {"(-7)", -7, false},       {"id-42", 42, false},
        {"5-3", 53, false},                     {"2147483647", INT32_MAX, false},
        {"2147483648", INT32_MAX, true},        {"3000000000", INT32_MAX, true},
        {"99999999999", INT32_MAX, true},       {"-2147483648", INT32_MIN, true},
        {"-2147483649", INT32_MIN, true},      {"-", 0, false},
    };
    // A minus counts as a sign after = or an opening bracket, so x=-5 is -5. After a letter or
    // digit it only joins, so id-42 is 42 and 5-3 is 53.
    for (const Case& c : cases) {
        EXPECT_EQ(digitsToInt(c.text), c.value) << c.text;
        // The flag looks at the size of the digits only. For -2147483648 it is true although that
        // number fits, so the flag means "may have been held at a limit", not "was changed".
        EXPECT_EQ(decimalDigitsBeyondMax(c.text, static_cast<int>(std::strlen(c.text))), c.beyondMax) << c.text;
    }
    // The first part goes into the highest byte, so comparing the numbers as unsigned puts
    // addresses in their usual order.
    EXPECT_EQ(ipToInt("10.0.0.1"), 0x0A000001u);
    EXPECT_EQ(ipToInt("192.168.1.200"), 0xC0A801C8u);
    EXPECT_EQ(ipToInt("10.0.0"), 0u);
    EXPECT_EQ(ipToInt("1.2.3.4.5"), 0x01020304u);
    EXPECT_EQ(ipToInt(std::string(100, '1').c_str()), 0u);
    EXPECT_EQ(monthFromName("Dec Jan", 7), 1);  // calendar order decides
    // Mar begins at offset 16 and the length of 19 covers it, yet the result is 0: the search for
    // a name stops short of the end of a long text.
    EXPECT_EQ(monthFromName("xxxxxxxxxxxxxxxxMar", 19), 0);
}

// A row with year 0 expects fieldTime to return 0. That number is also midnight of 1 January 1970
// in UTC, so a row for that day could not be told from a failed parse.
struct DateCase {
    const char* text;
    int format;
    int year, month, day;  // 0: does not parse
};

// Two-digit years turn over between 70 and 71: 70 is read as 2070, 71 as 1971 and 99 as 1999.
// Four-digit years are taken as written.
const DateCase kDateCases[] = {
    {"31/12/2006", FF_DATE_DMY, 2006, 12, 31},
    {"12/31/2006", FF_DATE_MDY, 2006, 12, 31},
    {"2006-12-31", FF_DATE_YMD, 2006, 12, 31},
    {"12 Mar 2006", FF_DATE_DMONY, 2006, 3, 12},
    {"Mar 12 2006", FF_DATE_MONDY, 2006, 3, 12},
    {"2006 Mar 12", FF_DATE_YMOND, 2006, 3, 12},
    {"01/02/70", FF_DATE_DMY, 2070, 2, 1},
    {"01/02/71", FF_DATE_DMY, 1971, 2, 1},
    {"01/02/1969", FF_DATE_DMY, 1969, 2, 1},
    {"12/31/1969", FF_DATE_MDY, 1969, 12, 31},
    {"31-Dec-1969", FF_DATE_DMONY, 1969, 12, 31},
    {"1969 Dec 31", FF_DATE_YMOND, 1969, 12, 31},
    {"01/02/0999", FF_DATE_DMY, 0, 0, 0},
    // A year written with four digits below 1000 is no year (never 1999, 2050 or 2000).
    {"01/02/0099", FF_DATE_DMY, 0, 0, 0},
    {"01/02/0050", FF_DATE_DMY, 0, 0, 0},
    {"01/02/0000", FF_DATE_DMY, 0, 0, 0},
    {"0050-02-01", FF_DATE_YMD, 0, 0, 0},
    {"01/02/99", FF_DATE_DMY, 1999, 2, 1},
};

class DateTable : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTable, LocalMidnightInBothZones)
{
    const DateCase& c = GetParam();
    for (const char* zone : {"UTC", "Europe/Paris"}) {
        // The guard lives for one pass of the loop. It must come before midnight() and
        // fieldTime(), since both depend on the zone in force.
        ZoneGuard tz(zone);
        const int64_t expected = c.year ? midnight(c.year, c.month, c.day) : 0;
        // The last argument picks the part wanted: these tests pass 1 for the date, 2 for the time
        // of day and 3 for both together.
        EXPECT_EQ(fieldTime(c.text, static_cast<int>(std::strlen(c.text)), c.format, 1), expected)
            << c.text << " in " << zone;
    }
}

INSTANTIATE_TEST_SUITE_P(Dates, DateTable, ::testing::ValuesIn(kDateCases));

TEST(Conversions, YearlessDatesFollowTheCompileDate)
{
    ZoneGuard tz("Europe/Paris");
    // With March 2006 as the reference, 15 Dec would lie ahead and falls back to 2005, while Mar
    // 12, in the same month, stays in 2006. 29 Feb goes back to 2004, the last leap year before
    // it.
    setCompileDate(2006, 3);
    EXPECT_EQ(fieldTime("29 Feb", 6, FF_DATE_DMON, 1), midnight(2004, 2, 29));
    EXPECT_EQ(fieldTime("15 Dec", 6, FF_DATE_DMON, 1), midnight(2005, 12, 15));
    EXPECT_EQ(fieldTime("Mar 12", 6, FF_DATE_MOND, 1), midnight(2006, 3, 12));
    // No month name: month 0, which the library makes December of the year before.
    EXPECT_EQ(fieldTime("12 xyz", 6, FF_DATE_DMON, 1), midnight(2005, 12, 12));
    // The compile date is shared state that outlives this test, so it is recorded again here. Keep
    // to EXPECT checks above: a failing ASSERT would return before this line and leave March 2006
    // in force for later tests.
    recordCompileDate();
}

struct TimeCase {
    const char* text;
    int format;
    int64_t seconds;
};

// The afternoon adds 12 hours except when the hour is 12: 10:30 pm is 22:30, or 81,000 seconds,
// while 12:30 am is 1,800. Capital PM converts here although scanTimeAmPm does not find it. Text
// without a time gives 0, the same number as midnight.
const TimeCase kTimeCases[] = {
    {"10:30:15", FF_TIME_HMS, 10 * 3600 + 30 * 60 + 15},
    {"9h3015", FF_TIME_HMS, 9 * 3600 + 30 * 60 + 15},
    {"07:05", FF_TIME_HM, 7 * 3600 + 5 * 60},
    {"10:30:00 pm", FF_TIME_AMPM, 22 * 3600 + 30 * 60},
    {"10:30:00 am", FF_TIME_AMPM, 10 * 3600 + 30 * 60},
    {"12:30 pm", FF_TIME_AMPM, 12 * 3600 + 30 * 60},  // noon
    {"12:30 am", FF_TIME_AMPM, 30 * 60},              // just after midnight
    {"12:30:00 PM", FF_TIME_AMPM, 12 * 3600 + 30 * 60},
    {"abc", FF_TIME_HMS, 0},
};

class TimeTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTable, SecondsOfTheDay)
{
    const TimeCase& c = GetParam();
    EXPECT_EQ(fieldTime(c.text, static_cast<int>(std::strlen(c.text)), c.format, 2), c.seconds) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Times, TimeTable, ::testing::ValuesIn(kTimeCases));

TEST(Conversions, CompactDateAndTimeAcrossDaylightSaving)
{
    ZoneGuard tz("Europe/Paris");
    // 26 March 2006: the clocks went forward at 02:00 in Paris, so 15:30
    // is 14 h 30 after midnight (the local time of the date and the time of
    // day, not midnight plus the seconds of the day).
    const int64_t m = midnight(2006, 3, 26);
    EXPECT_EQ(fieldTime("20060326153000", 14, FF_DATETIME_COMPACT, 3), m + 14 * 3600 + 30 * 60);
    EXPECT_EQ(fieldTime("2006-03-26 15:30:00", 19, FF_DATETIME_COMPACT, 3), m + 14 * 3600 + 30 * 60);
    // 01:30 comes before the clocks change, so here the distance from midnight is the full 5,400
    // seconds.
    EXPECT_EQ(fieldTime("20060326013000", 14, FF_DATETIME_COMPACT, 3), m + 3600 + 30 * 60);
    // The day is 23 hours long. This also proves that the zone rules are really loaded; without
    // them the checks above would be measuring an ordinary day.
    EXPECT_EQ(midnight(2006, 3, 27) - m, 23 * 3600);
}

TEST(Conversions, ConvertRecordsTheLineDateAndTime)
{
    ZoneGuard tz("UTC");
    LineTimes times;
    FieldValue v;
    v.format = FF_DATE_YMD;
    v.text = "2006-03-12 trailing";
    // Ten characters cover the date alone. The text carries on after it, so conversion has to go
    // by the length and not look for a terminator.
    v.length = 10;
    convertFieldValue(&v, &times);
    EXPECT_EQ(v.value, midnight(2006, 3, 12));
    EXPECT_EQ(times.lineDate, midnight(2006, 3, 12));
    v.text = "2007-01-01";
    convertFieldValue(&v, &times);
    EXPECT_EQ(times.lineDate, midnight(2006, 3, 12));  // the first date of the line stays
    v.format = FF_TIME_HMS;
    v.text = "01:02:03";
    v.length = 8;
    convertFieldValue(&v, &times);
    // 1 * 3600 + 2 * 60 + 3 = 3723. The date stored by the earlier calls is still in times, so
    // lineEventTime can add the two.
    EXPECT_EQ(times.lineTimeOfDay, 3723);
    EXPECT_EQ(lineEventTime(times), midnight(2006, 3, 12) + 3723);

    // A time stamp sets the date and a zero time of day when none is known.
    LineTimes stamp;
    v.format = FF_TIMESTAMP;
    v.text = "1142176200";
    v.length = 10;
    convertFieldValue(&v, &stamp);
    EXPECT_EQ(v.value, 1142176200);
    // The event time equals the stamp only because the time of day was set to zero; left unknown,
    // it would be filled in as for a line that has just a date.
    EXPECT_EQ(lineEventTime(stamp), 1142176200);

    // Hexadecimal and Event values never keep an earlier number: a
    // hexadecimal value gets the number of its hexadecimal digits (-1 beyond
    // 32 bits), an Event 0.
    v.format = FF_HEXADECIMAL;
    // 77 is a marker: if conversion left the field alone, it would still be there afterwards. The
    // text is still the ten digits of the stamp, now read as hexadecimal.
    v.value = 77;
    convertFieldValue(&v, &stamp);
    EXPECT_EQ(v.value, -1);  // ten digits
    // A leading 0x and a colon between digits do not disturb the number. FFFFFFFF is -1 because
    // its 32 bits are all set, so -1 does not by itself mean that the value was too long.
    const std::pair<const char*, int32_t> hexCases[] = {
        {"0x1F", 31}, {"ff", 255}, {"FFFFFFFF", -1}, {"7fffffff", 0x7fffffff}, {"zz", 0}, {"de:ad", 0xdead}};
    for (const auto& [text, number] : hexCases) {
        v.text = text;
        v.length = static_cast<int32_t>(std::strlen(text));
        v.value = 77;
        convertFieldValue(&v, &stamp);
        EXPECT_EQ(v.value, number) << text;
    }
    v.format = FF_EVENT;
    v.value = 77;
    convertFieldValue(&v, &stamp);
    EXPECT_EQ(v.value, 0);
}

TEST(Conversions, EventTimeWithOnlyOnePart)
{
    ZoneGuard tz("Europe/Paris");
    const time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0, while midnight() takes calendar numbers, hence
    // the two additions.
    const int64_t today = midnight(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    LineTimes onlyTime;
    onlyTime.lineTimeOfDay = 3600;
    // With only a time of day known, the date is today in the local zone.
    EXPECT_EQ(lineEventTime(onlyTime), today + 3600);
    LineTimes onlyDate;
    onlyDate.lineDate = midnight(2006, 3, 12);
    // With only a date known, the time of day is not fixed by the line, so the test can only
    // require that the result stays within that day, from 0 to 86,399 seconds.
    const int64_t t = lineEventTime(onlyDate) - midnight(2006, 3, 12);
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 86400);
    LineTimes none;
    // With neither part known the result is the current time. Two seconds of tolerance cover the
    // clock moving on between the two calls.
    EXPECT_LE(std::abs(static_cast<long>(lineEventTime(none) - std::time(nullptr))), 2);
}

}  // namespace

// A time format cut to what a log holds: the date parts alone, the time
// parts alone, nothing; the text between two parts kept stays, the text
// that belongs to a part left out goes with it.
TEST(Conversions, EventTimeFormatKeepsOnlyWhatTheLogHolds)
{
    // In the second row the time sits between date parts: taking it out leaves one blank, "%a %b
    // %e %Y", not two. Text around a lone part, as in (%H), stays with that part and disappears
    // with it. %x counts as a date part.
    const struct {
        const char* format;
        const char* dateOnly;
        const char* timeOnly;
    } cases[] = {
        {"%d %b %Y  %Hh%M:%Ss", "%d %b %Y", "%Hh%M:%Ss"},
        {"%a %b %e %H:%M:%S %Y", "%a %b %e %Y", "%H:%M:%S"},
        {"%d/%m/%Y %H:%M:%S", "%d/%m/%Y", "%H:%M:%S"},
        {"%x - %Hh%M:%S", "%x", "%Hh%M:%S"},
        {"%Hh%M", "", "%Hh%M"},
        {"%a %d %b", "%a %d %b", ""},
        {"%b %Y", "%b %Y", ""},
        {"%Y", "%Y", ""},
        {"(%H)", "", "(%H)"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // A log that holds both parts gets its format back unchanged, character for character.
        EXPECT_EQ(eventTimeFormat(c.format, EventTimeHolds::DateAndTime), c.format);
        EXPECT_EQ(eventTimeFormat(c.format, EventTimeHolds::DateOnly), c.dateOnly) << c.format;
        EXPECT_EQ(eventTimeFormat(c.format, EventTimeHolds::TimeOnly), c.timeOnly) << c.format;
        EXPECT_EQ(eventTimeFormat(c.format, EventTimeHolds::Nothing), "") << c.format;
    }
    // Times of two logs shown together: what either holds.
    EXPECT_EQ(eventTimeHoldsJoined(EventTimeHolds::DateOnly, EventTimeHolds::TimeOnly), EventTimeHolds::DateAndTime);
    // Nothing adds nothing: joined with another value it gives that value, and joined with itself
    // it stays Nothing.
    EXPECT_EQ(eventTimeHoldsJoined(EventTimeHolds::Nothing, EventTimeHolds::DateOnly), EventTimeHolds::DateOnly);
    EXPECT_EQ(eventTimeHoldsJoined(EventTimeHolds::Nothing, EventTimeHolds::Nothing), EventTimeHolds::Nothing);
}
