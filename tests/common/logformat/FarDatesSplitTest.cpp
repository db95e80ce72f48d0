// Dates of 1969 and 2107 in every notation a log writes them, split by word mode and by
// separator mode in UTC and two other zones: each is found with the log's own text, and the
// line's event time is the time the line says (never the time of day moved to 01/01/1970,
// never "now"); a date that does not read is not found.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FormatHelpers.h"
#include "common/logformat/LineSplitter.h"

using namespace lftest;

namespace {

struct Notation {
    int format;
    const char* text1969;   // 31 December 1969
    const char* text2107;   // 5 November 2107
    bool withTime;          // the text holds its time of day (23:59:59, 06:07:08)
};

const Notation kNotations[] = {
    {FF_DATE_MDY, "12/31/1969", "11/05/2107", false},
    {FF_DATE_DMY, "31/12/1969", "05/11/2107", false},
    {FF_DATE_YMD, "1969-12-31", "2107-11-05", false},
    {FF_DATE_DMONY, "31-Dec-1969", "05-Nov-2107", false},
    {FF_DATE_MONDY, "Dec/31/1969", "Nov/05/2107", false},
    {FF_DATETIME_COMPACT, "19691231235959", "21071105060708", true},
};

// The local time of a wall clock in the current zone.
int64_t LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace

TEST(FarDatesSplit, DatesOf1969And2107AreFoundAndTheEventIsTheTimeTheLineSays)
{
    for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Kolkata"}) {
        ZoneGuard tz(zone);
        for (const Notation& n : kNotations) {
            for (const bool early : {true, false}) {
                const std::string date = early ? n.text1969 : n.text2107;
                const std::string time = early ? "23:59:59" : "06:07:08";
                const int64_t expected = early ? LocalTime(1969, 12, 31, 23, 59, 59) : LocalTime(2107, 11, 5, 6, 7, 8);
                for (const char separator : {'\0', ';'}) {
                    TestFormat f(separator);
                    FieldDef& ev = f.add("ev");
                    FieldDef& day = f.add("day", n.format);
                    if (separator == 0) {
                        ev.WordCount = 1;
                        std::strcpy(day.Prefix, "day=");
                    }
                    if (!n.withTime) {
                        FieldDef& at = f.add("at", FF_TIME_HMS);
                        if (separator == 0)
                            std::strcpy(at.Prefix, "at=");
                    }
                    std::string line = separator == 0 ? "ev day=" + date + (n.withTime ? "" : " at=" + time) + " x"
                                                      : "ev;" + date + (n.withTime ? "" : ";" + time);
                    ParsedLine out;
                    const int fields = n.withTime ? 2 : 3;
                    ASSERT_EQ(applyFilter(f, line.data(), static_cast<int>(line.size()), &out), fields)
                        << line << " in " << zone;
                    EXPECT_EQ(slotText(out, 1), date) << line << " in " << zone;
                    EXPECT_EQ(static_cast<int64_t>(out.event.eventTime), expected) << line << " in " << zone;
                }
            }
        }
    }
}

// 12/31/1969 23:59:59 UTC is the time -1: a line of it is that second, never "now" (the
// value -1 once meant "no date yet").
TEST(FarDatesSplit, TheLastSecondOf1969IsThatSecond)
{
    ZoneGuard tz("UTC");
    TestFormat f;
    f.add("stamp", FF_DATETIME_COMPACT);
    std::string line = "19691231235959";
    ParsedLine out;
    ASSERT_EQ(applyFilter(f, line.data(), static_cast<int>(line.size()), &out), 1);
    EXPECT_EQ(out.event.eventTime, -1);
}

// A year of three digits is no year a log writes: such a date is not found, never 01/01/1970.
TEST(FarDatesSplit, AThreeDigitYearIsNotFound)
{
    ZoneGuard tz("UTC");
    for (const char* text : {"31-Dec-999", "09991231235959"}) {
        TestFormat f;
        FieldDef& ev = f.add("ev");
        ev.WordCount = 1;
        FieldDef& day = f.add("day", std::strlen(text) == 14 ? FF_DATETIME_COMPACT : FF_DATE_DMONY);
        std::strcpy(day.Prefix, "day=");
        day.Mandatory = 0;
        std::string line = std::string("ev day=") + text + " x";
        ParsedLine out;
        applyFilter(f, line.data(), static_cast<int>(line.size()), &out);
        EXPECT_EQ(slotText(out, 1), "") << text;
    }
}

// One rule for the year in every notation: a year written with three or four digits below
// 1000 is no date (never 01/01/1970, never 2050 for 0050 or 2000 for 0000); two-digit years
// stay the reader's century. In both modes, with the line's time of day beside it.
TEST(FarDatesSplit, AYearBelow1000IsNoDateInEveryNotation)
{
    struct Row {
        int format;
        const char* text;
        bool found;
    } rows[] = {
        {FF_DATE_MDY, "01/01/0999", false},  {FF_DATE_MDY, "01/01/0100", false},
        {FF_DATE_MDY, "01/01/0050", false},  {FF_DATE_MDY, "01/01/0000", false},
        {FF_DATE_DMY, "01/01/0999", false},  {FF_DATE_DMY, "31/12/0050", false},
        {FF_DATE_YMD, "0999-01-01", false},  {FF_DATE_YMD, "0050-01-01", false},
        {FF_DATE_YMD, "0000/01/01", false},  {FF_DATE_DMONY, "01-Jan-0999", false},
        {FF_DATE_MONDY, "Jan/01/0050", false}, {FF_DATETIME_COMPACT, "09990101100000", false},
        {FF_DATE_MDY, "01/01/1000", true},   {FF_DATE_MDY, "01/01/50", true},
        {FF_DATE_YMD, "1000-01-01", true},   {FF_DATE_DMONY, "01-Jan-1000", true},
    };
    for (const char* zone : {"UTC", "Asia/Kolkata"}) {
        ZoneGuard tz(zone);
        for (const Row& r : rows) {
            const bool compact = r.format == FF_DATETIME_COMPACT;
            for (const char separator : {'\0', ';'}) {
                TestFormat f(separator);
                FieldDef& ev = f.add("ev");
                FieldDef& day = f.add("day", r.format);
                day.Mandatory = 0;
                if (separator == 0) {
                    ev.WordCount = 1;
                    std::strcpy(day.Prefix, "day=");
                }
                if (!compact) {
                    FieldDef& at = f.add("at", FF_TIME_HMS);
                    if (separator == 0)
                        std::strcpy(at.Prefix, "at=");
                }
                const std::string line = separator == 0
                                             ? std::string("ev day=") + r.text + (compact ? "" : " at=10:00:00") + " x"
                                             : std::string("ev;") + r.text + (compact ? "" : ";10:00:00");
                ParsedLine out;
                applyFilter(f, line.data(), static_cast<int>(line.size()), &out);
                SCOPED_TRACE(line + " in " + zone);
                if (r.found) {
                    EXPECT_EQ(slotText(out, 1), r.text);
                    EXPECT_NE(out.event.eventTime, kNoEventTime);
                } else {
                    EXPECT_EQ(slotText(out, 1), "");
                    // Not an event of 1970 (nor of 2000 or 2050): no date at all.
                    EXPECT_EQ(out.event.eventTime, kNoEventTime);
                }
            }
        }
    }
}

// A line of a format with a date field whose date is not there has no event time (kNoEventTime:
// shown "Not found", no chart point), never today's date with the line's time of day; a format
// without a date field still places its time of day on today, in both modes.
TEST(FarDatesSplit, ALineWithoutItsDateGetsNoMadeUpDate)
{
    ZoneGuard tz("UTC");
    for (const char separator : {'\0', ';'}) {
        TestFormat dated(separator);
        FieldDef& day = dated.add("day", FF_DATE_MDY);
        day.Mandatory = 0;
        FieldDef& at = dated.add("at", FF_TIME_HMS);
        if (separator == 0) {
            std::strcpy(day.Prefix, "day=");
            std::strcpy(at.Prefix, "at=");
        }
        std::string line = separator == 0 ? "ev at=14:00:35 x" : ";14:00:35";
        ParsedLine out;
        ASSERT_EQ(applyFilter(dated, line.data(), static_cast<int>(line.size()), &out), 2) << line;
        EXPECT_EQ(slotText(out, 0), "");
        EXPECT_EQ(out.event.eventTime, kNoEventTime) << line;

        TestFormat timeOnly(separator);
        FieldDef& t = timeOnly.add("at", FF_TIME_HMS);
        if (separator == 0)
            std::strcpy(t.Prefix, "at=");
        std::string timed = separator == 0 ? "ev at=14:00:35 x" : "14:00:35";
        const time_t now = std::time(nullptr);
        ASSERT_EQ(applyFilter(timeOnly, timed.data(), static_cast<int>(timed.size()), &out), 1) << timed;
        EXPECT_EQ(out.event.eventTime, now - now % 86400 + 14 * 3600 + 35) << timed;
    }
}
