/*
 * Converts between time_t, broken-down local or UTC time, FILETIME ticks and 32-bit seconds. Local
 * fields become a time_t in two steps: timegm reads them as if they were UTC, giving wall seconds,
 * and LocalWallSecondsToTime subtracts the zone offset that fits. The way back is left to
 * localtime_r and gmtime_r.
 */
#include "common/platform/TimeUtil.h"

#include <chrono>
#include <limits>

namespace {

SystemTime fromTm(const std::tm& tm)
{
    SystemTime st;
    st.year = tm.tm_year + 1900;
    st.month = tm.tm_mon + 1;
    st.dayOfWeek = tm.tm_wday;
    st.day = tm.tm_mday;
    st.hour = tm.tm_hour;
    st.minute = tm.tm_min;
    st.second = tm.tm_sec;
    return st;
}

// The weekday and the milliseconds are not carried over.
std::tm toTm(const SystemTime& st)
{
    std::tm tm{};
    tm.tm_year = st.year - 1900;
    tm.tm_mon = st.month - 1;
    tm.tm_mday = st.day;
    tm.tm_hour = st.hour;
    tm.tm_min = st.minute;
    tm.tm_sec = st.second;
    tm.tm_isdst = -1;
    return tm;
}

constexpr std::int64_t kFileTimeEpochOffset = 11644473600LL;   // seconds from 1601 to 1970
constexpr std::int64_t kTicksPerSecond = 10000000LL;

} // namespace

SystemTime LocalTimeOf(std::time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return SystemTime{};
    return fromTm(tm);
}

SystemTime UtcTimeOf(std::time_t t)
{
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return SystemTime{};
    return fromTm(tm);
}

SystemTime CurrentLocalTime()
{
    auto now = std::chrono::system_clock::now();
    // Seconds and milliseconds come from one clock reading, so they belong together.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    SystemTime st = LocalTimeOf(static_cast<std::time_t>(ms / 1000));
    st.milliseconds = static_cast<int>(ms % 1000);
    return st;
}

std::int64_t LocalOffsetAt(std::time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return 0;
    return tm.tm_gmtoff;
}

std::time_t LocalWallSecondsToTime(std::int64_t wall)
{
    // The zone's offsets a day before and a day after: one of them holds at
    // the instant, unless the zone changes twice within two days.
    constexpr std::int64_t kDay = 86400;
    const std::int64_t before = LocalOffsetAt(static_cast<std::time_t>(wall - kDay));
    const std::int64_t after = LocalOffsetAt(static_cast<std::time_t>(wall + kDay));
    const std::int64_t early = wall - before;
    const bool earlyHolds = LocalOffsetAt(static_cast<std::time_t>(early)) == before;
    if (before == after)
        return static_cast<std::time_t>(earlyHolds ? early : wall - after);
    const std::int64_t late = wall - after;
    // In a gap neither candidate holds: 02:30 with offsets 3600 before and 7200 after gives early
    // as 01:30 UTC, already past a jump at 01:00 UTC, and late as 00:30 UTC, still ahead of it.
    const bool lateHolds = LocalOffsetAt(static_cast<std::time_t>(late)) == after;
    // When clocks go back from 7200 to 3600, early lies one hour before late and both show the
    // same wall time.
    if (earlyHolds && lateHolds)
        return static_cast<std::time_t>(early < late ? early : late);   // the time occurs twice: the first
    if (earlyHolds)
        return static_cast<std::time_t>(early);
    if (lateHolds)
        return static_cast<std::time_t>(late);
    // The clocks skipped the time: read it with the offset before the jump,
    // which lands as far after the jump as the time lies after its start.
    return static_cast<std::time_t>(early);
}

std::optional<std::time_t> LocalToTime(const SystemTime& st)
{
    std::tm tm = toTm(st);
    tm.tm_isdst = 0;
    tm.tm_wday = -1;   // timegm sets it on success; -1 remains only on failure
    const std::time_t wall = timegm(&tm);
    // A result of -1 alone is no failure: it is also the last second before 1970, for which timegm
    // sets the weekday to 3.
    if (wall == static_cast<std::time_t>(-1) && tm.tm_wday == -1)
        return std::nullopt;
    return LocalWallSecondsToTime(wall);
}

std::time_t LocalWallToTime(int year, int month, int day, int hour, int minute, int second)
{
    SystemTime st;
    st.year = year;
    st.month = month;
    st.day = day;
    st.hour = hour;
    st.minute = minute;
    st.second = second;
    // The -1 is also a real time, so a caller that must tell the two apart needs LocalToTime.
    return LocalToTime(st).value_or(static_cast<std::time_t>(-1));
}

std::time_t UtcToTime(const SystemTime& st)
{
    std::tm tm = toTm(st);
    tm.tm_isdst = 0;
    return timegm(&tm);
}

std::int64_t TimeToFileTime(std::time_t t)
{
    return (static_cast<std::int64_t>(t) + kFileTimeEpochOffset) * kTicksPerSecond;
}

std::time_t FileTimeToTime(std::int64_t fileTime)
{
    std::int64_t seconds = fileTime / kTicksPerSecond;
    // Division rounds toward zero, so a negative remainder takes one more second off: -1 tick
    // gives -1, not 0.
    if (fileTime % kTicksPerSecond < 0)
        --seconds;
    return static_cast<std::time_t>(seconds - kFileTimeEpochOffset);
}

std::int32_t TimeToTime32(std::time_t t)
{
    if (t > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (t < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(t);
}

std::time_t Time32ToTime(std::int32_t t)
{
    return static_cast<std::time_t>(t);
}
