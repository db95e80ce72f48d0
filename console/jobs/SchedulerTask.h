#pragma once
// SchedulerTask: one scheduled start of a job and its recurrence, and the
// scheduler's clock: 64-bit counts of 100 ns since 1601-01-01 00:00 of the
// local wall clock (never UTC), so that a time is a plain calendar value.
// Plain values; the helpers keep no state (thread-safe).

#include <cstdint>
#include <string>

inline constexpr int64_t kSchedMinute = 600000000LL;
inline constexpr int64_t kSchedHour = 36000000000LL;
inline constexpr int64_t kSchedDay = 864000000000LL;
inline constexpr int64_t kSchedWeek = 6048000000000LL;

enum RecurrenceKind : int32_t {
    REC_NONE = -1,
    REC_MINUTE = 0,
    REC_HOUR = 1,
    REC_DAY = 2,
    REC_WEEK = 3,
    REC_MONTH = 4,
    REC_YEAR = 5,
};

struct SchedulerTask {
    // Recurrence block.
    uint64_t start = 0;  // time of day of the runs
    uint64_t end = 0;    // time of day of the range end (endType 1)
    int32_t type = REC_NONE;
    int32_t minuteEvery = 1;
    int32_t hourEvery = 1;
    int32_t dayEvery = 1;  // -1: every weekday
    int32_t weekEvery = 1;
    uint8_t weekMask = 0;  // Monday 0x01 ... Saturday 0x20, Sunday 0x40
    int32_t monthDay = -1;
    int32_t monthEvery = 1;
    int32_t monthWichDay = -1;
    int32_t monthSpecificDay = -1;
    int32_t yearMonth = 1;
    int32_t yearDay = -1;
    int32_t yearWichDay = -1;
    int32_t yearSpecificDay = -1;
    uint64_t dateStart = 0;
    uint8_t endType = 0;  // 0: endInfo counts runs (0 = no end); 1: endInfo is the last date
    int64_t endInfo = 0;
    // Task.
    std::string name;
    std::string item;  // the job to start
    std::string priority;
    uint64_t sdate = 0;
    uint64_t edate = 0;
    bool noEnd = false;
    bool imed = false;
    bool imedDone = false;
};

// Calendar fields of a scheduler time (month 1-12, dayOfWeek 0 Sunday).
struct SchedDate {
    int64_t year = 1601;
    int month = 1;
    int day = 1;
    int dayOfWeek = 1;
};

// Days since 1601-01-01 of a date (proleptic Gregorian; the date is not checked).
int64_t SchedDaysFromCivil(int64_t year, int month, int day);
// The date of a day count since 1601-01-01.
SchedDate SchedCivilFromDays(int64_t days);
// Whether year/month/day names a real date.
bool SchedDateExists(int64_t year, int month, int day);
// The scheduler time of a local calendar date and time of day.
int64_t SchedTimeOf(int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The scheduler time of a time_t in the local zone (TZ).
int64_t SchedLocalTimeOf(int64_t unixSeconds);

// The next run of a recurring task later than `now`, 0 when there is none
// (a bad value, the end of the range, or an unknown kind).
int64_t NextRunAt(const SchedulerTask& task, int64_t now);
