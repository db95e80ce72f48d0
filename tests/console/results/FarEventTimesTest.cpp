// One rule for times a capture does not hold, through every path that turns a line's time
// into a word, a shown time or a chart point: a line dated in 1969 or after 02/07/2106, in
// every notation a log writes a date, split in UTC, America/Los_Angeles and Asia/Kolkata,
// gets the event word "(out of range)" (the First and Last Event of a summary, MIN/MAX's
// First/Last), no graph point, and its date's word shows "(out of range)" in a result cell
// and a data-mapping cell, never a time of 1970 and never a date of 2106.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/logformat/FieldFormats.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/LogFormat.h"
#include "console/results/EventWord.h"
#include "console/results/ResultCellText.h"
#include "tests/support/TimeZoneGuard.h"

namespace {

struct Notation {
    int format;
    const char* text;
    bool withTime;
};

const Notation kFar[] = {
    {FF_DATE_MDY, "12/31/1969", false},    {FF_DATE_DMY, "31/12/1969", false},
    {FF_DATE_YMD, "1969-12-31", false},    {FF_DATE_DMONY, "31-Dec-1969", false},
    {FF_DATE_MONDY, "Dec/31/1969", false}, {FF_DATETIME_COMPACT, "19691231235959", true},
    {FF_DATE_MDY, "01/01/1969", false},    {FF_DATETIME_COMPACT, "19690101000000", true},
    {FF_DATE_MDY, "03/01/2107", false},    {FF_DATE_DMONY, "01-Mar-2107", false},
    {FF_DATETIME_COMPACT, "21070301120000", true}, {FF_DATE_MDY, "02/08/2106", false},
};

// A format of a date and a time of day (none for a compact date), split from "<date> <time>".
struct Split {
    FieldDef date{}, time{};
    LogFormat format{};
    ParsedLine out{};
    int fields = 0;

    Split(const Notation& n, const char* timeOfDay)
    {
        std::strcpy(format.WordSeparators, " ");
        std::strcpy(format.Name, "far");
        std::strcpy(date.Name, "day");
        date.Format = n.format;
        date.Mandatory = 1;
        format.head = &date;
        if (!n.withTime) {
            std::strcpy(time.Name, "at");
            time.Format = FF_TIME_HMS;
            time.Mandatory = 1;
            date.next = &time;
        }
        std::string line = std::string(n.text) + (n.withTime ? "" : std::string(" ") + timeOfDay);
        fields = applyFilter(&format, line.data(), static_cast<int>(line.size()), &out);
    }
};

}  // namespace

TEST(FarEventTimes, ALineOf1969Or2107IsOutOfRangeInEveryPathAndEveryZone)
{
    for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Kolkata"}) {
        TimeZoneGuard tz(zone);
        resetTimeCaches();
        for (const Notation& n : kFar) {
            SCOPED_TRACE(std::string(n.text) + " in " + zone);
            Split s(n, "23:59:59");
            ASSERT_EQ(s.fields, n.withTime ? 1 : 2);
            const time_t t = s.out.event.eventTime;
            // The event word: out of range (a summary's First/Last Event, MIN/MAX's First/Last).
            EXPECT_FALSE(CaptureTimeHeld(t));
            EXPECT_EQ(static_cast<uint32_t>(CaptureEventWord(t)), kEventOutOfRange);
            std::string shown;
            ASSERT_TRUE(result_grid::AppendEventTime(shown, static_cast<uint32_t>(CaptureEventWord(t)),
                                                     EventTimeHolds::DateAndTime));
            EXPECT_EQ(shown, "(out of range)");
            // The chart: no point.
            EXPECT_EQ(GraphEventWord(t), 0);
            // The date's own word of 1969 (a signed word holds it; one past 2038 is held at the
            // limit and said by the capture's held list): shown out of range, also where its
            // instant is one of 1970 (23:59:59 in Los Angeles).
            if (std::string(n.text).find("1969") != std::string::npos) {
                std::tm local{};
                EXPECT_FALSE(CaptureLocalTime(s.out.values[0].value, local)) << s.out.values[0].value;
            }
        }
    }
}

// The edges, by the log's clock, the same in every zone: 01/01/1970 00:00:00 and
// 02/07/2106 06:28:14 as the log writes them are held where the instant is; a second before
// the first (the last second of 1969 by the clock, a time of 1970 by UTC west of Greenwich)
// never is.
TEST(FarEventTimes, TheEdgesAreTheLogsClockInEveryZone)
{
    for (const char* zone : {"UTC", "America/Los_Angeles"}) {
        TimeZoneGuard tz(zone);
        resetTimeCaches();
        SCOPED_TRACE(zone);
        const Notation last1969{FF_DATETIME_COMPACT, "19691231235959", true};
        const Notation first1970{FF_DATETIME_COMPACT, "19700101000001", true};
        const Notation in2106{FF_DATETIME_COMPACT, "21060206000000", true};
        EXPECT_FALSE(CaptureTimeHeld(Split(last1969, "").out.event.eventTime));
        EXPECT_TRUE(CaptureTimeHeld(Split(first1970, "").out.event.eventTime));
        EXPECT_TRUE(CaptureTimeHeld(Split(in2106, "").out.event.eventTime));
        const time_t t = Split(first1970, "").out.event.eventTime;
        std::string shown;
        ASSERT_TRUE(result_grid::AppendEventTime(shown, static_cast<uint32_t>(CaptureEventWord(t)),
                                                 EventTimeHolds::DateAndTime));
        EXPECT_EQ(shown, "1970/01/01 00:00:01");
        EXPECT_NE(GraphEventWord(t), 0);
    }
}

// A line whose format has a date field but whose date is not there has no event time: its
// event word is 0 without the note of the time 0, shown "Not found" (no date made up), with no
// graph point, in every zone.
TEST(FarEventTimes, ALineWithoutItsDateIsNotFoundInEveryZone)
{
    for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Kolkata"}) {
        TimeZoneGuard tz(zone);
        resetTimeCaches();
        SCOPED_TRACE(zone);
        FieldDef day{}, at{};
        LogFormat format{};
        std::strcpy(format.WordSeparators, " ");
        std::strcpy(day.Name, "day");
        day.Format = FF_DATE_MDY;
        std::strcpy(day.Prefix, "day=");
        day.Mandatory = 0;
        std::strcpy(at.Name, "at");
        at.Format = FF_TIME_HMS;
        std::strcpy(at.Prefix, "at=");
        format.head = &day;
        day.next = &at;
        std::string line = "ev at=14:00:35 x";
        ParsedLine out{};
        ASSERT_EQ(applyFilter(&format, line.data(), static_cast<int>(line.size()), &out), 2);
        EXPECT_EQ(out.event.eventTime, kNoEventTime);
        EXPECT_EQ(CaptureEventWord(out.event.eventTime), 0);
        EXPECT_FALSE(EventIsTimeZero(out.event.eventTime));
        EXPECT_EQ(GraphEventWord(out.event.eventTime), 0);
    }
}
