// The texts of the result grid's cells: local dates and times (kept per
// minute, so a change of zone must not show the old zone's text) and the
// percent cell.

#include "console/results/ResultCellText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

using namespace result_grid;

namespace {

void SetZone(const char* zone)
{
    ::setenv("TZ", zone, 1);
    ::tzset();
}

std::string DateTime(uint32_t value, bool withTime)
{
    std::string out = "<";
    EXPECT_TRUE(AppendLocalDateTime(out, value, withTime));
    return out;
}

TEST(ResultCellText, LocalDateAndTimeFollowTheZoneInForce)
{
    struct Case {
        const char* zone;
        uint32_t value;
        bool withTime;
        const char* text;
    };
    // The same minute asked in turn in several zones, and neighbouring
    // seconds and minutes that share or do not share a cached minute.
    const Case cases[] = {
        {"UTC0", 0, true, "<1970/01/01 00:00:00"},
        {"UTC0", 59, true, "<1970/01/01 00:00:59"},
        {"UTC0", 60, true, "<1970/01/01 00:01:00"},
        {"UTC0", 1700000000, true, "<2023/11/14 22:13:20"},
        {"UTC0", 1700000000, false, "<2023/11/14"},
        {"XYZ-2", 1700000000, true, "<2023/11/15 00:13:20"},
        {"XYZ-2", 1700000000, false, "<2023/11/15"},
        {"ABC+5", 1700000000, true, "<2023/11/14 17:13:20"},
        {"UTC0", 1700000001, true, "<2023/11/14 22:13:21"},
        // Same offset, other zone names: the text stays right.
        {"DEF-2", 1700000000, true, "<2023/11/15 00:13:20"},
        // 4096 minutes later shares the cache slot of the first value.
        {"UTC0", 1700000000 + 4096 * 60, true, "<2023/11/17 18:29:20"},
        {"UTC0", 1700000000, true, "<2023/11/14 22:13:20"},
        {"UTC0", 4294967295u, true, "<2106/02/07 06:28:15"},
    };
    for (const Case& c : cases) {
        SetZone(c.zone);
        EXPECT_EQ(DateTime(c.value, c.withTime), c.text) << c.zone << " " << c.value;
    }
    SetZone("UTC");
}

// An event time shows what the log holds of it: a log that gives the date
// alone shows the date, one that gives the time of day alone the time, one
// that gives neither says so; never a date or time the apply made up.
TEST(ResultCellText, EventTimesShowOnlyWhatTheLogHolds)
{
    SetZone("UTC0");
    const struct {
        EventTimeHolds holds;
        const char* text;
    } cases[] = {
        {EventTimeHolds::DateAndTime, "<2023/11/14 22:13:20"},
        {EventTimeHolds::DateOnly, "<2023/11/14"},
        {EventTimeHolds::TimeOnly, "<22:13:20"},
        {EventTimeHolds::Nothing, "<(no time in the log)"},
    };
    for (const auto& c : cases) {
        std::string out = "<";
        EXPECT_TRUE(AppendEventTime(out, 1700000000, c.holds));
        EXPECT_EQ(out, c.text);
    }
    // What a log format's fields give.
    const struct {
        std::vector<int32_t> formats;
        EventTimeHolds holds;
    } formats[] = {
        {{FF_DATE_DMONY, FF_VARIABLE_STRING}, EventTimeHolds::DateOnly},
        {{FF_DATE_MOND, FF_TIME_HMS}, EventTimeHolds::DateAndTime},
        {{FF_TIMESTAMP}, EventTimeHolds::DateAndTime},
        {{FF_DATETIME_COMPACT}, EventTimeHolds::DateAndTime},
        {{FF_IPV4, FF_TIME_HM}, EventTimeHolds::TimeOnly},
        {{FF_VARIABLE_STRING, FF_EVENT}, EventTimeHolds::Nothing},
    };
    for (const auto& f : formats)
        EXPECT_EQ(eventTimeHoldsOf(f.formats.data(), f.formats.size()), f.holds);
    SetZone("UTC");
}

TEST(ResultCellText, PercentCellIsAShareOfTheTotalOrOfTheRows)
{
    struct Case {
        bool share;
        int64_t total;
        int64_t rows;
        int32_t word;
        const char* text;
    };
    const Case cases[] = {
        {true, 4, 10, 1, "25.00"},
        {true, 3, 10, 2, "66.67"},
        {true, 0, 10, 5, "99.99"},
        {true, 1, 1, -1, "429496729600.00"},   // the result word is unsigned
        {false, 4, 3, 1, "33.33"},
        {false, 4, 0, 1, "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentOf(c.share, c.total, c.rows, c.word), c.text) << c.total << " " << c.rows << " " << c.word;
}

} // namespace
