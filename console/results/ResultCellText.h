#pragma once
// How the result grid writes the text of a cell: the longest cell, numbers,
// local dates and times, dictionary ids without text, and the percent cell.
// The row passes call these once per cell, so they stay inline here. Inside
// the results room only.

#include "common/logformat/EventTimeFormat.h"
#include "common/platform/AsciiLowered.h"
#include "console/results/CaptureMarks.h"
#include "console/results/EventWord.h"
#include "console/results/ShownZone.h"
#include "console/results/TextCut.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace result_grid {

// The longest cell text; a longer one is cut to it and marked (CutCellText).
inline constexpr size_t kMaxCellBytes = 199;

// The text of a Decimal Value a capture kept as out of range
// (kDecimalOutOfRange): its number is not shown as another number.
inline constexpr std::string_view kOutOfRangeText = value_marks::kOutOfRangeText;

inline void CutCellText(std::string& text)
{
    CutTextMarked(text, kMaxCellBytes);
}

inline std::string FloatText(float value, bool scientific)
{
    char buffer[64];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, value,
                             scientific ? std::chars_format::scientific : std::chars_format::fixed, 2);
    if (res.ec != std::errc())
        return {};
    return std::string(buffer, res.ptr);
}

inline std::string IntText(int64_t value)
{
    char buffer[32];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, res.ptr);
}

// Appends "YYYY/MM/DD hh:mm:ss" (or "YYYY/MM/DD") of a local time to `out`
// (on the clock of `zone` where it is given: a saved summary's);
// false, appending nothing, when it cannot be converted. Every zone's offset
// is a whole number of minutes, so the text up to the minute is kept per
// minute (per thread, for the zone set when it was made) and only the
// seconds are written for each value.
inline bool AppendLocalDateTime(std::string& out, uint32_t value, bool withTime, const ShownZone* zone = nullptr)
{
    if (zone != nullptr) [[unlikely]] {
        // A saved summary's own clock (ShownZone.h): no cache.
        struct tm tm {};
        if (!zone->LocalTime(int64_t{value}, tm))
            return false;
        char buffer[64];
        if (withTime)
            std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        else
            std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        out += buffer;
        return true;
    }
    struct Entry {
        int64_t minute = -1;
        long zone = 0;
        const char* names[2] = {nullptr, nullptr};
        char text[20] = {};
        size_t length = 0;
    };
    thread_local std::vector<Entry> cache(4096);
    const int64_t minute = value / 60;
    Entry& e = cache[static_cast<size_t>(minute) & 4095];
    if (e.minute != minute || e.zone != timezone || e.names[0] != tzname[0] || e.names[1] != tzname[1]) {
        const time_t t = static_cast<time_t>(value);
        struct tm tm {};
        if (::localtime_r(&t, &tm) == nullptr)
            return false;
        char buffer[64];
        const int n = std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:", tm.tm_year + 1900,
                                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
        if (n != 17) {   // a year beyond four digits: no cache
            out += buffer;
            out += std::to_string(tm.tm_sec / 10) + std::to_string(tm.tm_sec % 10);
            return true;
        }
        std::memcpy(e.text, buffer, 17);
        e.length = 17;
        e.minute = minute;
        e.zone = timezone;
        e.names[0] = tzname[0];
        e.names[1] = tzname[1];
    }
    if (!withTime) {
        out.append(e.text, 10);
        return true;
    }
    const unsigned second = value % 60;
    out.append(e.text, e.length);
    out.push_back(static_cast<char>('0' + second / 10));
    out.push_back(static_cast<char>('0' + second % 10));
    return true;
}


// Appends event time `value` as far as the log holds it (`holds`): date and
// time "YYYY/MM/DD hh:mm:ss", the date alone, the time of day alone, or
// kNoEventTimeText; never a date or time the apply made up. False, appending
// nothing, when the time cannot be converted.
inline bool AppendEventTime(std::string& out, uint32_t value, EventTimeHolds holds,
                            const ShownZone* zone = nullptr)
{
    // A time its word cannot hold (EventWord.h) is said to be one.
    if (value == kEventOutOfRange && holds != EventTimeHolds::Nothing) [[unlikely]] {
        out += kOutOfRangeText;
        return true;
    }
    switch (holds) {
    case EventTimeHolds::DateOnly:
        return AppendLocalDateTime(out, value, false, zone);
    case EventTimeHolds::TimeOnly: {
        std::string full;
        if (!AppendLocalDateTime(full, value, true, zone) || full.size() < 8)
            return false;
        out.append(full, full.size() - 8, 8);
        return true;
    }
    case EventTimeHolds::Nothing:
        out += kNoEventTimeText;
        return true;
    case EventTimeHolds::DateAndTime:
    default:
        return AppendLocalDateTime(out, value, true, zone);
    }
}

inline std::string BracketId(int32_t id)
{
    return "[" + IntText(id) + "]";
}

// The percent cell: a COUNT or COUNTRATE row's share of the total, else 100
// divided by the number of rows.
inline std::string PercentOf(bool share, int64_t total, int64_t rows, int32_t resultWord)
{
    float percent;
    if (share)
        percent = total != 0 ? static_cast<float>(static_cast<double>(static_cast<uint32_t>(resultWord)) * 100.0 /
                                                  static_cast<double>(total))
                             : 99.99f;
    else
        percent = rows > 0 ? 100.0f / static_cast<float>(rows) : 0.0f;
    return FloatText(percent, false);
}

}  // namespace result_grid
