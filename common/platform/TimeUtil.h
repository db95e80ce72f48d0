#pragma once
// Calendar time helpers. Time is a 64-bit time_t inside the system; files
// with 32-bit time fields convert at their boundary with the Time32 helpers.
// Local time follows TZ. Thread-safe (the _r forms of the C library).

#include <cstdint>
#include <ctime>
#include <optional>

// A broken-down date and time, laid out as the Windows SYSTEMTIME record (month 1-12, day of
// week 0 = Sunday).
struct SystemTime {
    int year = 1970;
    int month = 1;
    int dayOfWeek = 0;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// The local (TZ) calendar time of `t`.
SystemTime LocalTimeOf(std::time_t t);
// The UTC calendar time of `t`.
SystemTime UtcTimeOf(std::time_t t);
// The current local time, milliseconds included.
SystemTime CurrentLocalTime();
// Seconds since 1970 of a local time; fields out of range are normalised (as by timegm); nullopt
// when the C library cannot represent the time. Every local time of the system is converted here,
// resolved the same way whatever was converted before: a local time that occurs twice (clocks
// going back) is its earlier instant; one that does not occur (clocks going forward) is moved
// forward by the gap (02:30 on a day whose clocks jump from 02:00 to 03:00 is 03:30).
std::optional<std::time_t> LocalToTime(const SystemTime& st);
// LocalToTime of the fields (month 1-12); -1 when it cannot be represented.
std::time_t LocalWallToTime(int year, int month, int day, int hour, int minute, int second);
// LocalToTime of a local date and time given as its seconds since 1970-01-01 00:00 counted as
// if the local clock were UTC ("wall seconds").
std::time_t LocalWallSecondsToTime(std::int64_t wall);
// The offset of local time from UTC at `t`, in seconds (east positive).
std::int64_t LocalOffsetAt(std::time_t t);
// Seconds since 1970 of a UTC time (fields normalised as by timegm).
std::time_t UtcToTime(const SystemTime& st);

// Windows FILETIME ticks (100 ns since 1601-01-01 UTC) and back (whole seconds, rounded down).
std::int64_t TimeToFileTime(std::time_t t);
std::time_t FileTimeToTime(std::int64_t fileTime);

// A time for a 32-bit seconds field: clamped to the range of int32.
std::int32_t TimeToTime32(std::time_t t);
// A 32-bit seconds field as time_t (sign kept: negative values stay negative).
std::time_t Time32ToTime(std::int32_t t);
