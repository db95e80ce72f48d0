// Next runs of the recurrence kinds: the edge cases as a table, and a seeded
// comparison with a literal day-by-day walk of each rule.

#include "console/jobs/SchedulerTask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

// Gives wall-clock time in the scheduler's unit, 100-nanosecond ticks counted from 1 January 1601.
// No zone conversion takes place here, so the expected values hold wherever the test runs.
int64_t T(int y, int mo, int d, int h = 0, int mi = 0)
{
    return SchedTimeOf(y, mo, d, h, mi);
}

// dateStart is the midnight of the first day and start the time of day; their sum is the base from
// which runs are reckoned. Fields not set here keep the defaults of SchedulerTask, so a task has
// no end until Counted or Dated gives it one.
SchedulerTask Rec(int32_t type, int64_t dateStart, int64_t startOfDay)
{
    SchedulerTask t;
    t.type = type;
    t.dateStart = static_cast<uint64_t>(dateStart);
    t.start = static_cast<uint64_t>(startOfDay);
    return t;
}

// An offset in ticks, to be added to a midnight: today + H(10, 40) is 10:40 of that day.
int64_t H(int h, int m = 0)
{
    return h * kSchedHour + m * kSchedMinute;
}

// One row of the table: the first run strictly after now must be expected, where 0 stands for no
// further run.
struct Case {
    const char* what;
    SchedulerTask task;
    int64_t now;
    int64_t expected;
};

SchedulerTask Minutes(int every, int64_t day, int64_t tod)
{
    SchedulerTask t = Rec(REC_MINUTE, day, tod);
    t.minuteEvery = every;
    return t;
}

// endType 0 limits the number of runs, and for the minute kind the base is the first of them.
// Three runs every 10 minutes from 10:00 are 10:00, 10:10 and 10:20, so at 10:20 nothing is left.
// The task is taken by value, which lets this wrap another builder's result.
SchedulerTask Counted(SchedulerTask t, int64_t runs)
{
    t.endType = 0;
    t.endInfo = runs;
    return t;
}

// endType 1 sets a last moment, endInfo + end, and a run exactly at that moment still counts. With
// endTod left at 0 the limit is the midnight that begins lastDay, so a 06:00 run on that day is
// already too late.
SchedulerTask Dated(SchedulerTask t, int64_t lastDay, int64_t endTod = 0)
{
    t.endType = 1;
    t.endInfo = lastDay;
    t.end = static_cast<uint64_t>(endTod);
    return t;
}

// Bit 0 of the mask is Monday and bit 6 Sunday: 0x10 is Friday, 0x60 the weekend. Weeks are
// counted from the Monday of the start week. With every = 2 and a start on Saturday 12 December
// 2026, the week of the 7th counts but its Friday is past, so the first Friday run is the 25th.
SchedulerTask Weekly(uint8_t mask, int every, int64_t day, int64_t tod)
{
    SchedulerTask t = Rec(REC_WEEK, day, tod);
    t.weekMask = mask;
    t.weekEvery = every;
    return t;
}

// monthWichDay keeps its default, which leaves the choice to the day number. A month without that
// day is skipped, not shortened: day 31 from 1 April first runs on 31 May.
SchedulerTask MonthDay(int day, int every, int64_t start, int64_t tod)
{
    SchedulerTask t = Rec(REC_MONTH, start, tod);
    t.monthDay = day;
    t.monthEvery = every;
    return t;
}

// wich is 1 to 4 for the first to fourth such weekday and 5 for the last one; weekday runs from 1
// for Monday to 7 for Sunday. The last Friday is the fourth in February 2026 (the 27th) and the
// fifth in January 2026 (the 30th).
SchedulerTask MonthNth(int wich, int weekday, int every, int64_t start, int64_t tod)
{
    SchedulerTask t = Rec(REC_MONTH, start, tod);
    t.monthWichDay = wich;
    t.monthSpecificDay = weekday;
    t.monthEvery = every;
    return t;
}

// A date that exists in leap years alone waits for one: 29 February from 2025 first runs in 2028.
// 30 February gives no run.
SchedulerTask YearDay(int month, int day, int64_t start, int64_t tod)
{
    SchedulerTask t = Rec(REC_YEAR, start, tod);
    t.yearMonth = month;
    t.yearDay = day;
    return t;
}

SchedulerTask YearNth(int month, int wich, int weekday, int64_t start, int64_t tod)
{
    SchedulerTask t = Rec(REC_YEAR, start, tod);
    t.yearMonth = month;
    t.yearWichDay = wich;
    t.yearSpecificDay = weekday;
    return t;
}

// An interval of -1 is a special value meaning Monday to Friday; other values below 1 give no run.
SchedulerTask Days(int every, int64_t start, int64_t tod)
{
    SchedulerTask t = Rec(REC_DAY, start, tod);
    t.dayEvery = every;
    return t;
}

// Sets a field that has no builder, such as hourEvery, inside a table row. As edit is a plain
// function pointer, the lambda passed to it cannot capture anything.
SchedulerTask With(SchedulerTask t, void (*edit)(SchedulerTask&))
{
    edit(t);
    return t;
}

}  // namespace

TEST(Recurrence, Calendar)
{
    // Day 0 of the calendar is 1 January 1601. Times are day numbers multiplied by kSchedDay, so
    // the other tests rest on this origin.
    EXPECT_EQ(SchedDaysFromCivil(1601, 1, 1), 0);
    EXPECT_EQ(SchedCivilFromDays(0).dayOfWeek, 1);  // a Monday
    const SchedDate d = SchedCivilFromDays(SchedDaysFromCivil(2024, 2, 29));
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29);
    EXPECT_EQ(d.dayOfWeek, 4);  // Thursday
    // 2023 is no leap year, and neither is 2100, a century not divisible by 400; 2000 is divisible
    // by 400 and has its 29 February.
    EXPECT_FALSE(SchedDateExists(2023, 2, 29));
    EXPECT_FALSE(SchedDateExists(2100, 2, 29));
    EXPECT_TRUE(SchedDateExists(2000, 2, 29));
    // Windows FILETIME of 2024-01-01 00:00 is 133485408000000000.
    EXPECT_EQ(T(2024, 1, 1), 133485408000000000LL);
}

TEST(Recurrence, LocalNowIsTheWallClockOfTheZone)
{
    // TZ belongs to the whole process, so the test must put it back for those that follow. The
    // text is copied because setenv may invalidate the pointer from getenv; the pointer itself
    // then serves just to tell an unset variable from an empty one.
    const char* saved = std::getenv("TZ");
    const std::string keep = saved ? saved : "";
    // 2024-07-01 12:00:00 UTC.
    const int64_t t = 1719835200;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(SchedLocalTimeOf(t), T(2024, 7, 1, 12));
    ::setenv("TZ", "Europe/Paris", 1);
    ::tzset();
    EXPECT_EQ(SchedLocalTimeOf(t), T(2024, 7, 1, 14));  // summer time, UTC+2
    EXPECT_EQ(SchedLocalTimeOf(1704110400), T(2024, 1, 1, 13));  // winter, UTC+1
    if (saved)
        ::setenv("TZ", keep.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(Recurrence, EdgeCases)
{
    const int64_t today = T(2026, 12, 9);  // a Wednesday
    // The rows pair a rule with the values around its limits: now just before, on and after a run,
    // intervals of 0, dates that do not exist, and ends by count and by date. A row where now
    // equals a run expects the following one, since the answer must lie strictly after now.
    const Case cases[] = {
        {"minute every 15 after 10:40", Minutes(15, today, H(10)), today + H(10, 40), today + H(10, 45)},
        {"base in the future is the first run", Minutes(15, today, H(10)), today + H(9), today + H(10)},
        {"now equal to a run gives the next", Minutes(15, today, H(10)), today + H(10, 45), today + H(11)},
        {"three runs: third", Counted(Minutes(10, today, H(10)), 3), today + H(10, 15), today + H(10, 20)},
        {"three runs: over", Counted(Minutes(10, today, H(10)), 3), today + H(10, 20), 0},
        {"hour every 2", With(Rec(REC_HOUR, today, H(1)), [](SchedulerTask& t) { t.hourEvery = 2; }),
         today + H(6), today + H(7)},
        {"every 0 gives no run", Minutes(0, today, H(10)), today + H(11), 0},
        {"every -5 gives no run", Minutes(-5, today, H(10)), today + H(11), 0},
        {"dated end holds the base", Dated(Minutes(15, today, H(10)), today - kSchedDay, H(23)), today, 0},
        {"dated end past the last day", Dated(Minutes(60, today, H(10)), today, H(12)), today + H(12), 0},
        {"dated end on its last run", Dated(Minutes(60, today, H(10)), today, H(12)), today + H(11, 30),
         today + H(12)},
        {"every weekday from a Saturday", Days(-1, T(2026, 12, 12), H(8)), T(2026, 12, 12), T(2026, 12, 14, 8)},
        {"every weekday on a Friday evening", Days(-1, T(2026, 12, 1), H(8)), T(2026, 12, 11, 9),
         T(2026, 12, 14, 8)},
        {"every 3 days", Days(3, T(2026, 12, 1), H(8)), T(2026, 12, 5), T(2026, 12, 7, 8)},
        {"day every 0", Days(0, T(2026, 12, 1), H(8)), T(2026, 12, 5), 0},
        {"week: Monday only, base Monday 18:00", Weekly(0x01, 1, T(2026, 12, 7), H(18)), T(2026, 12, 7, 9),
         T(2026, 12, 14, 18)},
        {"week: mask 0", Weekly(0, 1, T(2026, 12, 7), H(18)), T(2026, 12, 7, 9), 0},
        {"week: every 2 weeks", Weekly(0x01, 2, T(2026, 12, 7), H(18)), T(2026, 12, 15), T(2026, 12, 21, 18)},
        {"week: every 2 counts from the Monday of the start", Weekly(0x10, 2, T(2026, 12, 12), H(6)),
         T(2026, 12, 12), T(2026, 12, 25, 6)},
        {"week: Sat and Sun", Weekly(0x60, 1, T(2026, 12, 7), H(6)), T(2026, 12, 12, 7), T(2026, 12, 13, 6)},
        {"week: every 0", Weekly(0x01, 0, T(2026, 12, 7), H(18)), T(2026, 12, 7, 9), 0},
        {"week: range ends on Wednesday, next is Friday", Dated(Weekly(0x10, 1, T(2026, 12, 1), H(6)),
                                                                 T(2026, 12, 9)),
         T(2026, 12, 8), 0},
        {"week: two runs counted", Counted(Weekly(0x01, 1, T(2026, 11, 30), H(6)), 2), T(2026, 12, 8), T(2026, 12, 14, 6)},
        {"week: two runs over", Counted(Weekly(0x01, 1, T(2026, 11, 30), H(6)), 2), T(2026, 12, 15), 0},
        {"month day 31 from 1 April", MonthDay(31, 1, T(2026, 4, 1), H(9)), T(2026, 4, 1), T(2026, 5, 31, 9)},
        {"month day 15 from 20 March", MonthDay(15, 1, T(2026, 3, 20), H(9)), T(2026, 3, 20), T(2026, 4, 15, 9)},
        {"month day 15 on base day", MonthDay(15, 1, T(2026, 3, 15), H(9)), T(2026, 3, 1), T(2026, 3, 15, 9)},
        {"month every 3", MonthDay(1, 3, T(2026, 1, 1), H(9)), T(2026, 2, 1), T(2026, 4, 1, 9)},
        {"month day 0", MonthDay(0, 1, T(2026, 1, 1), H(9)), T(2026, 2, 1), 0},
        {"month day 32", MonthDay(32, 1, T(2026, 1, 1), H(9)), T(2026, 2, 1), 0},
        {"month every 0", MonthDay(1, 0, T(2026, 1, 1), H(9)), T(2026, 2, 1), 0},
        {"month day 31, every 2 from February: never", MonthDay(31, 12, T(2026, 2, 1), H(9)), T(2026, 2, 1), 0},
        {"month second Tuesday", MonthNth(2, 2, 1, T(2026, 12, 1), H(9)), T(2026, 12, 1), T(2026, 12, 8, 9)},
        {"month last Friday, four Fridays: the fourth", MonthNth(5, 5, 1, T(2026, 2, 1), H(9)), T(2026, 2, 1),
         T(2026, 2, 27, 9)},
        {"month last Friday, five Fridays: the fifth", MonthNth(5, 5, 1, T(2026, 1, 1), H(9)), T(2026, 1, 1),
         T(2026, 1, 30, 9)},
        {"month nth never before the start", MonthNth(1, 1, 1, T(2026, 12, 15), H(9)), T(2026, 12, 1),
         T(2027, 1, 4, 9)},
        {"month wichDay 6", MonthNth(6, 1, 1, T(2026, 12, 1), H(9)), T(2026, 12, 1), 0},
        {"month weekday 8", MonthNth(1, 8, 1, T(2026, 12, 1), H(9)), T(2026, 12, 1), 0},
        {"month range ends before the candidate", Dated(MonthDay(20, 1, T(2026, 12, 1), H(9)), T(2026, 12, 16)),
         T(2026, 12, 15), 0},
        {"year 5 March from 1 January", YearDay(3, 5, T(2026, 1, 1), H(9)), T(2026, 1, 2), T(2026, 3, 5, 9)},
        {"year 5 March from 1 June", YearDay(3, 5, T(2026, 6, 1), H(9)), T(2026, 6, 2), T(2027, 3, 5, 9)},
        {"year 29 February: leap years", YearDay(2, 29, T(2025, 1, 1), H(9)), T(2025, 1, 2), T(2028, 2, 29, 9)},
        {"year 30 February: never", YearDay(2, 30, T(2025, 1, 1), H(9)), T(2025, 1, 2), 0},
        {"year month 13", YearDay(13, 1, T(2025, 1, 1), H(9)), T(2025, 1, 2), 0},
        {"year last Sunday of December", YearNth(12, 5, 7, T(2026, 1, 1), H(9)), T(2026, 1, 2), T(2026, 12, 27, 9)},
        {"year first Monday of January next year", YearNth(1, 1, 1, T(2026, 6, 1), H(9)), T(2026, 6, 1),
         T(2027, 1, 4, 9)},
        {"year two runs counted", Counted(YearDay(3, 5, T(2024, 1, 1), H(9)), 2), T(2025, 3, 6), 0},
        {"unknown kind", Rec(9, today, 0), today, 0},
    };
    // EXPECT, not ASSERT, so one wrong row does not hide the others; the text of the row names it
    // in the output.
    for (const Case& c : cases)
        EXPECT_EQ(NextRunAt(c.task, c.now), c.expected) << c.what;
}

TEST(Recurrence, CostDoesNotGrowWithTheAgeOfTheRange)
{
    // A minute recurrence begun ten years ago answers at once, as the walk would.
    const int64_t start = T(2016, 12, 9);
    // Some 5.26 million minutes after the start, and itself a run, so the answer is 10:08.
    const int64_t now = T(2026, 12, 9, 10, 7);
    EXPECT_EQ(NextRunAt(Minutes(1, start, 0), now), now + kSchedMinute);
    // A thousand one-minute runs from midnight end at 16:39 of the first day, so ten years later
    // none is left.
    EXPECT_EQ(NextRunAt(Counted(Minutes(1, start, 0), 1000), now), 0);
}

// ---- the literal walk -------------------------------------------------------------------

namespace {

// The end rule of one walk, with the count of steps made so far. It holds the task by reference,
// so the task must outlive it, and each walk needs a fresh Walk because counter is not reset.
struct Walk {
    const SchedulerTask& t;
    int64_t counter = 0;
    // False when the end rule ends the walk at v.
    bool Step(int64_t v)
    {
        // An endInfo of 0 means no limit. The base is not passed to Step in the fixed-interval
        // walk, so counter stops one short of the limit: for three runs the steps 1 and 2 pass and
        // step 3 ends the walk.
        if (t.endType == 0 && t.endInfo != 0) {
            ++counter;
            if (counter >= t.endInfo)
                return false;
        } else if (t.endType == 1 && v > t.endInfo + static_cast<int64_t>(t.end)) {
            return false;
        }
        return true;
    }
    // Applies the end date to a candidate about to be returned, which may not have gone through
    // Step, such as a base still in the future. It leaves the count alone.
    int64_t Held(int64_t c) const
    {
        if (t.endType == 1 && c > t.endInfo + static_cast<int64_t>(t.end))
            return 0;
        return c;
    }
};

SchedDate DateOf(int64_t time)
{
    return SchedCivilFromDays(time / kSchedDay);
}

// Counts months from year 0 so that the year carries by itself. Three months after November 2026:
// 2026 * 12 + 10 + 3 = 24325, which is year 2027 with remainder 1, thus 1 February 2027.
int64_t FirstOfMonthsLater(int64_t s, int months, int64_t tod)
{
    SchedDate d = DateOf(s);
    int64_t m = d.year * 12 + d.month - 1 + months;
    return SchedDaysFromCivil(m / 12, static_cast<int>(m % 12) + 1, 1) * kSchedDay + tod;
}

int64_t NthInMonth(int64_t year, int month, int wich, int weekday, int64_t tod)
{
    int64_t c = SchedDaysFromCivil(year, month, 1);
    // The modulo turns Sunday, 7 in a task, into the 0 that dayOfWeek uses. Without it the loop
    // would not end for Sundays.
    while (SchedCivilFromDays(c).dayOfWeek != weekday % 7)
        ++c;
    // Remembers the latest match inside the month. When the fifth one falls into the next month,
    // wich 5 returns this one, the fourth.
    int64_t last = c;
    for (int k = 1; k < wich; ++k) {
        c += 7;
        SchedDate d = SchedCivilFromDays(c);
        if (d.month != month)
            return wich == 5 ? last * kSchedDay + tod : -1;
        last = c;
    }
    return c * kSchedDay + tod;
}

// The reference answer for NextRunAt: it steps through the runs one at a time from the base, asks
// Walk after each whether the task has ended, and returns the first run after now or 0. It is slow
// on purpose of being plain, so callers keep the time span short.
int64_t Model(const SchedulerTask& t, int64_t now)
{
    Walk w{t};
    const int64_t base = static_cast<int64_t>(t.dateStart + t.start);
    const int64_t tod = base % kSchedDay;
    // Walk for the kinds with a constant step. A base after now is itself the next run; otherwise
    // at least one step is made, since a run equal to now does not qualify.
    auto fixed = [&](int64_t step) -> int64_t {
        if (base > now)
            return w.Held(base);
        int64_t c = base;
        do {
            c += step;
            if (!w.Step(c))
                return 0;
        } while (c <= now);
        return w.Held(c);
    };
    switch (t.type) {
    case REC_MINUTE:
        // An interval below 1 must be refused before the walk, because a step of zero or less
        // would not get past now.
        return t.minuteEvery < 1 ? 0 : fixed(t.minuteEvery * kSchedMinute);
    case REC_HOUR:
        return t.hourEvery < 1 ? 0 : fixed(t.hourEvery * kSchedHour);
    case REC_DAY: {
        if (t.dayEvery != -1)
            return t.dayEvery < 1 ? 0 : fixed(t.dayEvery * kSchedDay);
        // The walk goes day by day and Step sees Saturdays and Sundays too, so they use up the run
        // count. With a count of 3 and a base on a Friday, Monday is the third step and ends the
        // task.
        for (int64_t c = base;; c += kSchedDay) {
            if (c != base && !w.Step(c))
                return 0;
            int dow = DateOf(c).dayOfWeek;
            if (c > now && dow >= 1 && dow <= 5)
                return w.Held(c);
        }
    }
    case REC_WEEK: {
        // Without a weekday bit or with an interval of 0 the loop below could not find a day or
        // would divide by zero.
        if ((t.weekMask & 0x7F) == 0 || t.weekEvery < 1)
            return 0;
        const int64_t startDay = static_cast<int64_t>(t.dateStart) / kSchedDay;
        // Days back to Monday: Saturday has dayOfWeek 6, (6 + 6) % 7 = 5, so 12 December 2026 goes
        // back to the 7th. Sunday, 0, goes back 6 days.
        const int64_t monday = startDay - (SchedCivilFromDays(startDay).dayOfWeek + 6) % 7;
        // The weekly kind starts on the day after the base, so the base day itself is not a run. A
        // Monday task starting Monday the 7th first runs on the 14th.
        for (int64_t c = base + kSchedDay;; c += kSchedDay) {
            int64_t day = c / kSchedDay;
            int bit = static_cast<int>((day - monday) % 7);
            if (((day - monday) / 7) % t.weekEvery != 0 || !(t.weekMask & (1 << bit)))
                continue;
            // Tested before Step, so the run being returned is not yet counted. Unlike the minute
            // kind, the base uses no count here: two runs from Monday 30 November are 7 and 14
            // December.
            if (c > now)
                return w.Held(c);
            if (!w.Step(c))
                return 0;
        }
    }
    case REC_MONTH: {
        if (t.monthEvery < 1)
            return 0;
        const bool nth = t.monthWichDay != -1;
        if (nth ? (t.monthWichDay < 1 || t.monthWichDay > 5 || t.monthSpecificDay < 1 || t.monthSpecificDay > 7)
                : (t.monthDay < 1 || t.monthDay > 31))
            return 0;
        int64_t s = base;
        // The bound ends the search for dates that do not come up, such as day 31 every 12 months
        // from February.
        for (int guard = 0; guard < 6000; ++guard) {
            SchedDate sd = DateOf(s);
            if (nth) {
                int64_t c = NthInMonth(sd.year, sd.month, t.monthWichDay, t.monthSpecificDay, tod);
                // The nth weekday is looked up in the whole month, so in the first month it can
                // precede the base. From 15 December 2026 the first Monday, the 7th, is rejected
                // and 4 January 2027 is the answer.
                if (c >= 0 && c > now && c >= base)
                    return w.Held(c);
            } else {
                // Begins at s, which is the base in the first month and the 1st afterwards, so
                // days before the base are not visited.
                for (int64_t c = s; DateOf(c).month == sd.month; c += kSchedDay)
                    if (DateOf(c).day == t.monthDay) {
                        if (c > now)
                            return w.Held(c);
                        break;
                    }
            }
            s = FirstOfMonthsLater(s, t.monthEvery, tod);
            // Moving to a later month costs one count even if the month left had no run, and the
            // end date is compared with the 1st of the new month.
            if (!w.Step(s))
                return 0;
        }
        return 0;
    }
    case REC_YEAR: {
        const bool nth = t.yearWichDay != -1;
        if (t.yearMonth < 1 || t.yearMonth > 12)
            return 0;
        // The date is checked in 2000, a leap year, so 29 February passes and 30 February is
        // refused.
        if (nth ? (t.yearWichDay < 1 || t.yearWichDay > 5 || t.yearSpecificDay < 1 || t.yearSpecificDay > 7)
                : !SchedDateExists(2000, t.yearMonth, t.yearDay))
            return 0;
        for (int64_t y = DateOf(base).year; y < DateOf(base).year + 900; ++y) {
            int64_t c = -1;
            if (nth)
                c = NthInMonth(y, t.yearMonth, t.yearWichDay, t.yearSpecificDay, tod);
            else if (SchedDateExists(y, t.yearMonth, t.yearDay))
                c = SchedDaysFromCivil(y, t.yearMonth, t.yearDay) * kSchedDay + tod;
            // The two forms treat the base differently: an nth weekday may fall on it, a fixed
            // date must lie after it. 5 March with a base on 5 March 2026 first runs in 2027.
            if (c >= 0 && (nth ? c >= base : c > base) && c > now)
                return w.Held(c);
            // A year without the date still takes one count, and its end check uses the 1st of the
            // month instead.
            if (!w.Step(c >= 0 ? c : SchedDaysFromCivil(y, t.yearMonth, 1) * kSchedDay + tod))
                return 0;
        }
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace

TEST(Recurrence, AgreesWithTheLiteralWalk)
{
    // The fixed seed makes a failing case repeatable with the same standard library. Every case
    // draws from this one generator, so adding or moving a pick changes all the cases after it.
    std::mt19937_64 rng(20261213);
    auto pick = [&](int lo, int hi) { return static_cast<int>(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    const int64_t origin = T(2020, 1, 1);
    int runs = 0;
    for (int i = 0; i < 4000; ++i) {
        SchedulerTask t;
        t.type = pick(0, 5);
        const int64_t startDay = origin + pick(0, 3 * 365) * kSchedDay;
        t.dateStart = static_cast<uint64_t>(startDay);
        t.start = static_cast<uint64_t>(pick(0, 24 * 60 - 1) * kSchedMinute);
        // The ranges reach past the valid values on both sides for several fields, so that refused
        // settings are compared as well as working ones.
        t.minuteEvery = pick(-1, 90);
        t.hourEvery = pick(0, 30);
        t.dayEvery = pick(0, 5) == 0 ? -1 : pick(0, 20);
        t.weekEvery = pick(0, 4);
        t.weekMask = static_cast<uint8_t>(pick(0, 127));
        t.monthDay = pick(0, 32);
        t.monthEvery = pick(0, 13);
        t.monthWichDay = pick(0, 2) == 0 ? -1 : pick(0, 6);
        t.monthSpecificDay = pick(0, 8);
        t.yearMonth = pick(0, 13);
        t.yearDay = pick(0, 32);
        t.yearWichDay = pick(0, 2) == 0 ? -1 : pick(0, 6);
        t.yearSpecificDay = pick(0, 8);
        switch (pick(0, 2)) {
        case 0:
            t.endType = 0;
            t.endInfo = 0;
            break;
        case 1:
            t.endType = 0;
            t.endInfo = pick(-1, 60);
            break;
        default:
            t.endType = 1;
            // The end may lie up to five days before the start, which makes even the base too
            // late.
            t.endInfo = startDay + pick(-5, 2 * 365) * kSchedDay;
            t.end = static_cast<uint64_t>(pick(0, 23) * kSchedHour);
        }
        // Keep the walk short for the fine-grained kinds.
        int64_t span = t.type == REC_MINUTE ? 3 * kSchedDay : t.type == REC_HOUR ? 60 * kSchedDay : 4 * 365 * kSchedDay;
        // now may lie up to a day before the first day, so a base still in the future is covered
        // too.
        const int64_t now = startDay + static_cast<int64_t>(std::uniform_int_distribution<int64_t>(-kSchedDay, span)(rng));
        const int64_t expected = Model(t, now);
        ASSERT_EQ(NextRunAt(t, now), expected)
            << "case " << i << " type " << t.type << " now " << now << " start " << t.dateStart + t.start;
        runs += expected != 0;
    }
    // Two answers of 0 also agree, so this guards against a generator that yields hardly any real
    // runs.
    EXPECT_GT(runs, 1000);  // most cases have a run to compare
}
