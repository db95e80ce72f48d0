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
// Seconds since 1970 of a local time, daylight saving left to the library (mktime with isdst -1);
// fields out of range are normalised; nullopt when the C library cannot represent the time.
std::optional<std::time_t> LocalToTime(const SystemTime& st);
// Seconds since 1970 of a UTC time (fields normalised as by timegm).
std::time_t UtcToTime(const SystemTime& st);

// Windows FILETIME ticks (100 ns since 1601-01-01 UTC) and back (whole seconds, rounded down).
std::int64_t TimeToFileTime(std::time_t t);
std::time_t FileTimeToTime(std::int64_t fileTime);

// A time for a 32-bit seconds field: clamped to the range of int32.
std::int32_t TimeToTime32(std::time_t t);
// A 32-bit seconds field as time_t (sign kept: negative values stay negative).
std::time_t Time32ToTime(std::int32_t t);
