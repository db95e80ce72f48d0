/*
 * Finds the next run of a recurring task by calendar arithmetic. NextRunAt makes the base time
 * from the start date and the time of day and hands it to the function for the task's kind. That
 * function jumps close to now by division, picks the first fitting time later than now and asks
 * EndRule whether the range still covers it; 0 means no run. The conversions between day counts
 * and dates carry the month and year kinds.
 */
#include "console/jobs/SchedulerTask.h"

#include "common/platform/TimeUtil.h"

#include <bit>

namespace {

// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;

// Rounds down, where C++ division rounds towards zero, so that days before 1601 fall into the
// right week or era: FloorDiv(-1, 7) is -1 and Mod(-1, 7) is 6.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t Mod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

int DaysInMonth(int64_t year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return kDays[month - 1];
}

// Weekday of a day count, 0 Sunday.
int DayOfWeek(int64_t days)
{
    return static_cast<int>(Mod(days + 1, 7));  // 1601-01-01 was a Monday
}

// The end of a recurrence's range.
struct EndRule {
    bool counted = false;
    int64_t runs = 0;
    bool dated = false;
    int64_t limit = 0;

    explicit EndRule(const SchedulerTask& t)
    {
        // endType 0 with endInfo 0 sets neither flag, which means a range without end.
        if (t.endType == 0 && t.endInfo != 0) {
            counted = true;
            runs = t.endInfo;
        } else if (t.endType != 0) {
            dated = true;
            limit = t.endInfo + static_cast<int64_t>(t.end);
        }
    }
    // The candidate found after `steps` steps of the walk is still a run.
    bool Holds(int64_t steps, int64_t candidate) const
    {
        // With runs 3 the steps 0, 1 and 2 hold and step 3 does not, which makes three runs. Step
        // 0 passes this test for any count.
        if (counted && steps >= 1 && steps >= runs)
            return false;
        if (dated && candidate > limit)
            return false;
        return true;
    }
};

int64_t FixedStep(const SchedulerTask& t, int64_t base, int64_t now, int64_t every, int64_t unit)
{
    if (every < 1)
        return 0;
    const int64_t step = every * unit;
    EndRule end(t);
    int64_t k = 0;
    // Adding 1 makes the result strictly later than now. With base 08:00 and a step of 15 minutes,
    // both 08:15 and 08:20 give k 2 and so 08:30. A base still ahead keeps k 0 and is the
    // candidate itself.
    if (base <= now)
        k = (now - base) / step + 1;
    int64_t c = base + k * step;
    return end.Holds(k, c) ? c : 0;
}

int64_t EveryWeekday(const SchedulerTask& t, int64_t base, int64_t now)
{
    EndRule end(t);
    int64_t k = base > now ? 0 : (now - base) / kSchedDay + 1;
    int64_t day = FloorDiv(base, kSchedDay) + k;
    // Three rounds are enough: from a Saturday two days are stepped over and the third round stops
    // at Monday. k moves along with day, since the returned time is built from k.
    for (int i = 0; i < 3; ++i) {
        int dow = DayOfWeek(day);
        if (dow >= 1 && dow <= 5)
            break;
        ++k;
        ++day;
    }
    int64_t c = base + k * kSchedDay;
    return end.Holds(k, c) ? c : 0;
}

int64_t Weeks(const SchedulerTask& t, int64_t base, int64_t now)
{
    const unsigned mask = t.weekMask & 0x7F;
    if (mask == 0 || t.weekEvery < 1)
        return 0;
    const int64_t every = t.weekEvery;
    const int64_t startDay = FloorDiv(static_cast<int64_t>(t.dateStart), kSchedDay);
    // Week 0 begins on the Monday of the week of dateStart. The + 6 turns the weekday into days
    // since Monday, the order of the mask bits: Monday 1 gives 0, Sunday 0 gives 6.
    const int64_t monday = startDay - Mod(DayOfWeek(startDay) + 6, 7);
    const int64_t baseDay = FloorDiv(base, kSchedDay);
    const int64_t tod = base - baseDay * kSchedDay;
    const int perWeek = std::popcount(mask);
    // Candidate days from `monday` up to x included.
    auto count = [&](int64_t x) -> int64_t {
        int64_t n = x - monday + 1;
        if (n <= 0)
            return 0;
        int64_t full = n / 7;
        int64_t rem = n % 7;
        // Rounds up, as weeks 0, every, 2 * every and so on are the active ones: 3 full weeks with
        // every 2 contain weeks 0 and 2, so (3 + 1) / 2 = 2. A week only begun adds its days so
        // far if it is active itself.
        int64_t total = (full + every - 1) / every * perWeek;
        if (full % every == 0)
            total += std::popcount(mask & ((1u << rem) - 1));
        return total;
    };
    const int64_t lastDay = FloorDiv(now - tod, kSchedDay);  // last day whose run time is not later than now
    int64_t past = lastDay > baseDay ? count(lastDay) - count(baseDay) : 0;
    int64_t d = (lastDay > baseDay ? lastDay : baseDay) + 1;
    // Ends because the mask has a bit set and every is at least 1. In an inactive week d jumps to
    // the Monday of the next active one: with every 2, week 3 goes to 3 + 2 - 1 = 4.
    for (;;) {
        int64_t week = FloorDiv(d - monday, 7);
        if (Mod(week, every) != 0) {
            d = monday + 7 * (week + every - Mod(week, every));
            continue;
        }
        if (mask & (1u << Mod(d - monday, 7)))
            break;
        ++d;
    }
    int64_t c = d * kSchedDay + tod;
    EndRule end(t);
    return end.Holds(past, c) ? c : 0;
}

// Day of the month of the wich-th `weekday` (1 Monday .. 7 Sunday) of a month; 5 is the last.
// 0 when the month has no such day.
int NthWeekday(int64_t year, int month, int wich, int weekday)
{
    int64_t first = SchedDaysFromCivil(year, month, 1);
    int target = weekday % 7;
    // For a month that begins on a Wednesday (3) and Monday as target (1) the offset is 5, so the
    // first Monday is the 6th and the second the 13th.
    int offset = static_cast<int>(Mod(target - DayOfWeek(first), 7));
    int day = 1 + offset + (wich - 1) * 7;
    int dim = DaysInMonth(year, month);
    // Only the fifth can pass the month's end, as the fourth is day 28 at most. With a first
    // Monday on the 6th, the fifth would be day 34 and becomes the 27th.
    if (day > dim)
        day = wich == 5 ? day - 7 : 0;
    return day;
}

int64_t Months(const SchedulerTask& t, int64_t base, int64_t now)
{
    const bool nth = t.monthWichDay != -1;
    if (t.monthEvery < 1)
        return 0;
    if (nth) {
        if (t.monthWichDay < 1 || t.monthWichDay > 5 || t.monthSpecificDay < 1 || t.monthSpecificDay > 7)
            return 0;
    } else if (t.monthDay < 1 || t.monthDay > 31) {
        return 0;
    }
    const int64_t baseDay = FloorDiv(base, kSchedDay);
    const int64_t tod = base - baseDay * kSchedDay;
    const SchedDate b = SchedCivilFromDays(baseDay);
    const SchedDate n = SchedCivilFromDays(FloorDiv(now, kSchedDay));
    const int64_t m0 = b.year * 12 + (b.month - 1);
    const int64_t mn = n.year * 12 + (n.month - 1);
    const int64_t every = t.monthEvery;
    // Starts at the last step not after the month of now; the loop drops its candidate if that has
    // passed. From January with every 3 and now in May, j is 4 / 3 = 1, April, and the next round
    // takes July.
    int64_t j = mn > m0 ? (mn - m0) / every : 0;
    // The pattern of months repeats within 400 years.
    for (int64_t tries = 0; tries <= 4800; ++tries, ++j) {
        int64_t m = m0 + j * every;
        int64_t year = m / 12;
        int month = static_cast<int>(m % 12) + 1;
        int day = 0;
        if (nth) {
            day = NthWeekday(year, month, t.monthWichDay, t.monthSpecificDay);
        } else if (SchedDateExists(year, month, t.monthDay) && (j > 0 || t.monthDay >= b.day)) {
            day = t.monthDay;
        }
        if (day == 0)
            continue;
        int64_t c = SchedDaysFromCivil(year, month, day) * kSchedDay + tod;
        // The first time found decides. When EndRule refuses it, later ones would fail as well,
        // since step and time only grow.
        if (c > now && c >= base)
            return EndRule(t).Holds(j, c) ? c : 0;
    }
    // Reached by a pattern that never meets a real date, such as day 30 every 12 months from a
    // February.
    return 0;
}

int64_t Years(const SchedulerTask& t, int64_t base, int64_t now)
{
    const bool nth = t.yearWichDay != -1;
    if (t.yearMonth < 1 || t.yearMonth > 12)
        return 0;
    if (nth) {
        if (t.yearWichDay < 1 || t.yearWichDay > 5 || t.yearSpecificDay < 1 || t.yearSpecificDay > 7)
            return 0;
    } else if (!SchedDateExists(2000, t.yearMonth, t.yearDay)) {
        return 0;  // no year has that date
    }
    const int64_t baseDay = FloorDiv(base, kSchedDay);
    const int64_t tod = base - baseDay * kSchedDay;
    const int64_t y0 = SchedCivilFromDays(baseDay).year;
    const int64_t yn = SchedCivilFromDays(FloorDiv(now, kSchedDay)).year;
    int64_t j = yn > y0 ? yn - y0 : 0;
    for (int64_t tries = 0; tries <= 800; ++tries, ++j) {
        int64_t year = y0 + j;
        int day = 0;
        if (nth)
            day = NthWeekday(year, t.yearMonth, t.yearWichDay, t.yearSpecificDay);
        else if (SchedDateExists(year, t.yearMonth, t.yearDay))
            day = t.yearDay;
        if (day == 0)
            continue;
        int64_t c = SchedDaysFromCivil(year, t.yearMonth, day) * kSchedDay + tod;
        bool afterBase = nth ? c >= base : c > base;
        if (afterBase && c > now)
            return EndRule(t).Holds(j, c) ? c : 0;
    }
    return 0;
}

}  // namespace

// Counts years from March, so that the leap day comes last and one formula fits the month lengths.
// For 1601-01-01 y becomes 1600, era 4, yoe 0 and doy 306, and 4 * 146097 + 306 - 719468 + 134774
// is 0.
int64_t SchedDaysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + kDays1601To1970;
}

// Reverses SchedDaysFromCivil with the same years from March. Day 0 gives era 4, doe 306, yoe 0
// and mp 10, which is January; January and February belong to the previous year in that count, so
// 1 is added to reach 1601.
SchedDate SchedCivilFromDays(int64_t days)
{
    int64_t z = days - kDays1601To1970 + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    SchedDate r;
    r.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    r.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    r.year = yoe + era * 400 + (r.month <= 2);
    r.dayOfWeek = DayOfWeek(days);
    return r;
}

bool SchedDateExists(int64_t year, int month, int day)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

int64_t SchedTimeOf(int64_t year, int month, int day, int hour, int minute, int second)
{
    return SchedDaysFromCivil(year, month, day) * kSchedDay + hour * kSchedHour + minute * kSchedMinute +
           second * 10000000LL;
}

// Takes the fields of the local clock as they stand, so in the hour repeated when summer time
// ends, two moments an hour apart give the same scheduler time.
int64_t SchedLocalTimeOf(int64_t unixSeconds)
{
    SystemTime st = LocalTimeOf(static_cast<std::time_t>(unixSeconds));
    return SchedTimeOf(st.year, st.month, st.day, st.hour, st.minute, st.second) + st.milliseconds * 10000LL;
}

int64_t NextRunAt(const SchedulerTask& t, int64_t now)
{
    const int64_t base = static_cast<int64_t>(t.dateStart + t.start);
    switch (t.type) {
    case REC_MINUTE:
        return FixedStep(t, base, now, t.minuteEvery, kSchedMinute);
    case REC_HOUR:
        return FixedStep(t, base, now, t.hourEvery, kSchedHour);
    case REC_DAY:
        if (t.dayEvery == -1)
            return EveryWeekday(t, base, now);
        return FixedStep(t, base, now, t.dayEvery, kSchedDay);
    case REC_WEEK:
        return Weeks(t, base, now);
    case REC_MONTH:
        return Months(t, base, now);
    case REC_YEAR:
        return Years(t, base, now);
    default:
        return 0;
    }
}
