// Every value a log holds is read as that value, or said not found, the same
// in separator mode and in word mode (after a prefix, and searched without
// one): hexadecimal values with and without "0x", invalid addresses, dates,
// times and numbers (never the tail of their digits), dates and stamps past
// what the word holds, and date-times on the days the clocks change.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "FormatHelpers.h"
#include "common/logformat/LineSplitter.h"
#include "common/platform/TimeUtil.h"

using namespace lftest;

namespace {

int split(LogFormat* format, std::string& line, ParsedLine& out)
{
    return applyFilter(format, line.data(), static_cast<int>(line.size()), &out);
}

struct ReadCase {
    const char* what;
    int format;
    const char* text;   // the value as the log holds it
    bool found;
    int32_t word;       // what the split stores when found
    const char* zone;   // TZ of the case
    bool beyond = false;  // past what the word holds (valueBeyondWord)
};

// Local midnight of a day, as the system's local-time conversion gives it.
int32_t Day(int year, int month, int day)
{
    return static_cast<int32_t>(LocalWallToTime(year, month, day, 0, 0, 0));
}

const char* const kUtc = "UTC";
const char* const kParis = "Europe/Paris";
const char* const kAzores = "Atlantic/Azores";

std::vector<ReadCase> Cases()
{
    return {
        // Hexadecimal values with and without "0x".
        {"0x1F", FF_HEXADECIMAL, "0x1F", true, 31, kUtc},
        {"0X1F", FF_HEXADECIMAL, "0X1F", true, 31, kUtc},
        {"bare 1F", FF_HEXADECIMAL, "1F", true, 31, kUtc},
        {"0x80070005", FF_HEXADECIMAL, "0x80070005", true, static_cast<int32_t>(0x80070005u), kUtc},
        {"bare 80070005", FF_HEXADECIMAL, "80070005", true, static_cast<int32_t>(0x80070005u), kUtc},
        {"0xff3a", FF_HEXADECIMAL, "0xff3a", true, 0xff3a, kUtc},

        // Invalid values are not found, never read from the tail of their digits.
        {"address 256.1.1.1", FF_IPV4, "256.1.1.1", false, 0, kUtc},
        {"address 300.1.2.3", FF_IPV4, "300.1.2.3", false, 0, kUtc},
        {"address 999.10.20.30", FF_IPV4, "999.10.20.30", false, 0, kUtc},
        {"address 10.1.2.3", FF_IPV4, "10.1.2.3", true, static_cast<int32_t>(0x0A010203u), kUtc},
        {"time 24:00:00", FF_TIME_HMS, "24:00:00", false, 0, kUtc},
        {"time 123:00:00", FF_TIME_HMS, "123:00:00", false, 0, kUtc},
        {"time 23:59:59", FF_TIME_HMS, "23:59:59", true, 86399, kUtc},
        {"dd/mm/yyyy 32/01/2024", FF_DATE_DMY, "32/01/2024", false, 0, kUtc},
        {"dd/mm/yyyy 31/01/2024", FF_DATE_DMY, "31/01/2024", true, Day(2024, 1, 31), kUtc},
        {"mm/dd/yyyy 13/25/2024", FF_DATE_MDY, "13/25/2024", false, 0, kUtc},
        {"mm/dd/yyyy 12/25/2024", FF_DATE_MDY, "12/25/2024", true, Day(2024, 12, 25), kUtc},
        {"dd Mon yyyy 32 Jan 2024", FF_DATE_DMONY, "32 Jan 2024", false, 0, kUtc},
        {"decimal of 13 digits", FF_DECIMAL, "1234567890123", true, INT32_MAX, kUtc, true},
        {"decimal of 13 digits, negative", FF_DECIMAL, "-1234567890123", true, INT32_MIN, kUtc, true},
        {"decimal with two dots", FF_DECIMAL, "2.5.3", false, 0, kUtc},
        {"decimal 1234567", FF_DECIMAL, "1234567", true, 1234567, kUtc},
        {"time stamp of 13 digits", FF_TIMESTAMP, "1700000000123", false, 0, kUtc},

        // Past what the word holds: held at its limit, never an earlier date.
        {"a 2040 date", FF_DATE_MDY, "01/22/2040", true, INT32_MAX, kUtc, true},
        {"a 2040 time stamp", FF_TIMESTAMP, "2210000000", true, INT32_MAX, kUtc, true},
        {"a 2040 date-time", FF_DATETIME_COMPACT, "20400122120000", true, INT32_MAX, kUtc, true},
        {"the stamp of the word's last second", FF_TIMESTAMP, "2147483647", true, INT32_MAX, kUtc, false},
        {"the stamp a second later", FF_TIMESTAMP, "2147483648", true, INT32_MAX, kUtc, true},
        {"the date of the word's last second", FF_DATE_MDY, "01/19/2038", true, Day(2038, 1, 19), kUtc, false},
        {"the word's last second", FF_DATETIME_COMPACT, "20380119031407", true, INT32_MAX, kUtc, false},
        {"a second later", FF_DATETIME_COMPACT, "20380119031408", true, INT32_MAX, kUtc, true},
        // Every year four digits hold is read, in every date notation, past 2106 too.
        {"a 2051 date", FF_DATE_MDY, "06/30/2051", true, INT32_MAX, kUtc, true},
        {"a 2051 dd/mm/yyyy date", FF_DATE_DMY, "30/06/2051", true, INT32_MAX, kUtc, true},
        {"a 2099 yyyy-mm-dd date", FF_DATE_YMD, "2099-06-15", true, INT32_MAX, kUtc, true},
        {"a 2150 date", FF_DATE_MDY, "01/01/2150", true, INT32_MAX, kUtc, true},
        {"the last day of 9999", FF_DATE_MDY, "12/31/9999", true, INT32_MAX, kUtc, true},
        {"a year of five digits", FF_DATE_MDY, "12/31/10000", false, 0, kUtc},
        {"a 2041 date-time with separators", FF_DATETIME_COMPACT, "2041-03-01 10:00:00", true, INT32_MAX, kUtc, true},
        {"a 2150 date-time", FF_DATETIME_COMPACT, "21500101000000", true, INT32_MAX, kUtc, true},
        {"a 2099 dd-MMM-yyyy date", FF_DATE_DMONY, "15-Jun-2099", true, INT32_MAX, kUtc, true},
        {"a 2150 MMM dd yyyy date", FF_DATE_MONDY, "Jan-01-2150", true, INT32_MAX, kUtc, true},
        {"a dd-MMM-yyyy date of five digits", FF_DATE_DMONY, "15-Jun-20999", false, 0, kUtc},
        {"hexadecimal past 32 bits", FF_HEXADECIMAL, "1ffffffff", true, -1, kUtc, true},
        {"hexadecimal ffffffff", FF_HEXADECIMAL, "ffffffff", true, -1, kUtc, false},
        {"hexadecimal ffffffff after zeros", FF_HEXADECIMAL, "0x00000000ffffffff", true, -1, kUtc, false},
        {"decimal 2147483647", FF_DECIMAL, "2147483647", true, INT32_MAX, kUtc, false},
        {"decimal 3000000000", FF_DECIMAL, "3000000000", true, INT32_MAX, kUtc, true},
        {"decimal -2147483648", FF_DECIMAL, "-2147483648", true, INT32_MIN, kUtc, false},
        {"decimal -5000000000", FF_DECIMAL, "-5000000000", true, INT32_MIN, kUtc, true},

        // The local time of the date and the time of day on the days the clocks change.
        {"noon on the day Paris springs forward", FF_DATETIME_COMPACT, "20240331120000", true, 1711879200, kParis},
        {"02:30, skipped in Paris, moves on by the gap", FF_DATETIME_COMPACT, "20240331023000", true,
         1711848600, kParis},
        {"02:30, twice in Paris, is the first", FF_DATETIME_COMPACT, "20241027023000", true, 1729989000, kParis},
        {"the Azores' first midnight of 27 October", FF_DATE_MDY, "10/27/2024", true, 1729987200, kAzores},
        {"the Azores' skipped midnight of 31 March", FF_DATE_MDY, "03/31/2024", true, 1711846800, kAzores},
    };
}

// The line of a case in each mode, and its format.
enum class Mode { Separator, WordAfterPrefix, WordSearched };

const char* ModeName(Mode m)
{
    switch (m) {
    case Mode::Separator: return "separator mode";
    case Mode::WordAfterPrefix: return "word mode after a prefix";
    case Mode::WordSearched: return "word mode, searched";
    }
    return "";
}

int SplitCase(const ReadCase& c, Mode mode, ParsedLine& out, std::string& line, int& slot)
{
    if (mode == Mode::Separator) {
        TestFormat f(';');
        f.add("a");
        f.add("v", c.format);
        f.add("b");
        line = std::string("x;") + c.text + ";y";
        slot = 1;
        return split(f, line, out);
    }
    TestFormat f;
    FieldDef& d = f.add("v", c.format);
    if (mode == Mode::WordAfterPrefix) {
        std::strcpy(d.Prefix, "v=");
        line = std::string("x v=") + c.text + " y";
    } else {
        line = std::string("x ") + c.text + " y";
    }
    slot = 0;
    return split(f, line, out);
}

TEST(ValueReading, EveryModeReadsTheValueTheLogHolds)
{
    std::vector<ReadCase> cases;
    {
        ZoneGuard utc(kUtc);   // the table's days are UTC days
        cases = Cases();
    }
    for (const ReadCase& c : cases) {
        ZoneGuard zone(c.zone);
        for (Mode mode : {Mode::Separator, Mode::WordAfterPrefix, Mode::WordSearched}) {
            SCOPED_TRACE(std::string(c.what) + ", " + ModeName(mode) + ", TZ=" + c.zone);
            ParsedLine out;
            std::string line;
            int slot = 0;
            const int result = SplitCase(c, mode, out, line, slot);
            if (!c.found) {
                EXPECT_EQ(result, 0) << "found " << (result > 0 ? slotText(out, slot) : std::string());
                continue;
            }
            ASSERT_GT(result, 0);
            EXPECT_EQ(out.values[slot].value, c.word) << slotText(out, slot);
            EXPECT_EQ(valueBeyondWord(out.values[slot]), c.beyond) << slotText(out, slot);
        }
    }
}

// Whatever was converted before, an ambiguous local time reads the same.
TEST(ValueReading, AnAmbiguousMidnightDoesNotDependOnTheDateBefore)
{
    ZoneGuard zone(kAzores);
    for (const char* before : {"07/01/2024", "01/01/2024", "10/28/2024", "10/26/2024"}) {
        SCOPED_TRACE(before);
        resetTimeCaches();
        TestFormat f;
        std::strcpy(f.add("v", FF_DATE_MDY).Prefix, "v=");
        ParsedLine out;
        std::string first = std::string("x v=") + before + " y";
        ASSERT_GT(split(f, first, out), 0);
        std::string line = "x v=10/27/2024 y";
        ASSERT_GT(split(f, line, out), 0);
        EXPECT_EQ(out.values[0].value, 1729987200);
    }
}

// The event time of a line is the local time of its date and its time of
// day: never midnight plus the seconds of the day.
TEST(ValueReading, TheEventTimeIsTheLocalTimeOfTheDateAndTheTimeOfDay)
{
    ZoneGuard zone(kParis);
    struct Row {
        const char* date;
        const char* time;
        int64_t expected;
    } rows[] = {
        {"03/31/2024", "23:59:59", 1711922399},   // 23:59:59 CEST, not 1 April 00:59:59
        {"03/31/2024", "12:00:00", 1711879200},
        {"03/31/2024", "01:30:00", 1711845000},   // before the change: CET
        {"10/27/2024", "12:00:00", 1730026800},   // after the change: CET
        {"07/01/2024", "12:00:00", 1719828000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.date) + " " + r.time);
        for (char separator : {';', '\0'}) {
            TestFormat f(separator);
            FieldDef& d = f.add("d", FF_DATE_MDY);
            FieldDef& t = f.add("t", FF_TIME_HMS);
            std::string line;
            if (separator) {
                line = std::string(r.date) + ";" + r.time;
            } else {
                std::strcpy(d.Prefix, "d=");
                std::strcpy(t.Prefix, "t=");
                line = std::string("d=") + r.date + " t=" + r.time;
            }
            ParsedLine out;
            ASSERT_EQ(split(f, line, out), 2) << (separator ? "separator mode" : "word mode");
            EXPECT_EQ(static_cast<int64_t>(out.event.eventTime), r.expected)
                << (separator ? "separator mode" : "word mode");
        }
    }
}

// The one local-time conversion: a time the clocks skip moves on by the gap,
// a time that occurs twice is its first instant.
TEST(ValueReading, LocalTimesResolveTheSameWayEveryTime)
{
    ZoneGuard zone(kParis);
    EXPECT_EQ(LocalWallToTime(2024, 3, 31, 2, 30, 0), 1711848600);   // 03:30 CEST
    EXPECT_EQ(LocalWallToTime(2024, 10, 27, 2, 30, 0), 1729989000);  // 02:30 CEST, the first
    EXPECT_EQ(LocalWallToTime(2024, 10, 27, 3, 30, 0), 1729996200);  // 03:30 CET
    EXPECT_EQ(LocalWallToTime(2024, 3, 31, 12, 0, 0), 1711879200);
}

// A hexadecimal value is its run of hexadecimal digits (after its "0x"): it
// ends at the same byte in separator mode and in word mode, as awk's
// strtonum reads it; a word whose letters are not hexadecimal holds none.
TEST(ValueReading, AHexadecimalValueEndsAtTheSameByteInEveryMode)
{
    struct Row {
        const char* text;
        const char* shown;   // nullptr: not found
        uint32_t number;
    } rows[] = {
        {"ff:ee", "ff", 0xFFu},
        {"0x1F.5", "0x1F", 0x1Fu},
        {"DEAD-BEEF", "DEAD", 0xDEADu},
        {"DEADBEEF.5", "DEADBEEF", 0xDEADBEEFu},
        {"0xff3a", "0xff3a", 0xFF3Au},
        {"(1a2b)", "1a2b", 0x1A2Bu},
        {"zz", nullptr, 0},
        {"size", nullptr, 0},
    };
    for (const Row& r : rows) {
        for (Mode mode : {Mode::Separator, Mode::WordAfterPrefix, Mode::WordSearched}) {
            SCOPED_TRACE(std::string(r.text) + ", " + ModeName(mode));
            const ReadCase c{r.text, FF_HEXADECIMAL, r.text, r.shown != nullptr, 0, kUtc};
            ParsedLine out;
            std::string line;
            int slot = 0;
            const int result = SplitCase(c, mode, out, line, slot);
            if (r.shown == nullptr) {
                EXPECT_EQ(result, 0) << "found " << (result > 0 ? slotText(out, slot) : std::string());
                continue;
            }
            ASSERT_GT(result, 0);
            EXPECT_EQ(slotText(out, slot), r.shown);
            EXPECT_EQ(static_cast<uint32_t>(out.values[slot].value), r.number);
        }
    }
}

// After its key, a field reads that key's value or nothing: never the value
// of a later key when its own is not one of its format.
TEST(ValueReading, AFieldAfterItsKeyNeverReadsALaterKey)
{
    struct Row {
        int format;
        const char* prefix;
        const char* line;
        const char* shown;   // nullptr: not found
    } rows[] = {
        {FF_DECIMAL, " size=", "x size=1234567890123 day=32/01/2024 y", "1234567890123"},
        {FF_DECIMAL, " size=", "x size=zz day=32/01/2024 y", nullptr},
        {FF_DECIMAL, " size=", "x filesize=4 size=zz y", nullptr},
        {FF_DECIMAL, " size=", "x size=77 day=01/01/2024 y", "77"},
        {FF_DECIMAL, " size=", "x day=3 size=-9 y", "9"},
        {FF_HEXADECIMAL, " code=", "x code=zz size=7 y", nullptr},
        {FF_HEXADECIMAL, " code=", "x code=size y", nullptr},
        {FF_HEXADECIMAL, " code=", "x code=10 size=5 y", "10"},
        {FF_HEXADECIMAL, "code=", "code=ff:ee", "ff"},
        {FF_HEXADECIMAL, "=", "x code=zz size=7 y", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.line) + " after [" + r.prefix + "]");
        TestFormat f;
        std::strcpy(f.add("v", r.format).Prefix, r.prefix);
        ParsedLine out;
        std::string line = r.line;
        const int result = split(f, line, out);
        if (r.shown == nullptr) {
            EXPECT_EQ(result, 0) << "found " << (result > 0 ? slotText(out, 0) : std::string());
            continue;
        }
        ASSERT_GT(result, 0);
        EXPECT_EQ(slotText(out, 0), r.shown);
    }
}

}  // namespace
