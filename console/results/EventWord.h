#pragma once
// The 32-bit word in which a capture record, a result's First and Last Event
// and a result's event keys keep a line's event time, and the word a graph
// value file keeps it in. Plain inline functions, thread-safe.
//
// An event word holds the seconds since 1970-01-01 00:00:00 UTC read as an
// unsigned number, so that every event from 1970 to 2106-02-07 06:28:14 UTC
// keeps the time it is (an event of 2040 is 2040, never 2038-01-19 03:14:07).
// A time the word cannot hold (before 1970, or from 2106-02-07 06:28:15 on,
// by the clock or by the log's date: CaptureTimeHeld) gets kEventOutOfRange: shown "(out of range)", and a comparison of it
// leaves its line out and counts it. Event words order as unsigned numbers
// (EarlierEvent, LaterEvent). Files written before held an event past 2038
// at 2038-01-19 03:14:07, which reads back as that time; their other events
// read as they always did.
//
// A graph value file keeps its points' times in unsigned words too
// (GraphTimeWord.h): an event it cannot hold gets no point (GraphEventWord).

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>

#include "common/logformat/LogFormat.h"
#include "console/results/GraphTimeWord.h"

inline constexpr uint32_t kEventOutOfRange = 0xFFFFFFFFu;

// The one rule of what a capture holds of a time, for every path that turns
// a time into a word, a shown time or a chart point: a time from 1970-01-01
// 00:00:00 to 2106-02-07 06:28:14, read both as the instant (UTC) and as the
// local clock shows it, so that a date the log writes in 1969 (or after
// 02/07/2106) is out of range in every time zone, never a time of 1970 in a
// zone west of UTC. Only the hours next to either end need the zone.
inline bool CaptureTimeHeld(int64_t t)
{
    constexpr int64_t kLatest = int64_t(kEventOutOfRange) - 1;
    constexpr int64_t kWidestOffset = 26 * 3600;   // more than any zone's offset
    if (t < 0 || t > kLatest)
        return false;
    if (t >= kWidestOffset && t <= kLatest - kWidestOffset) [[likely]]
        return true;
    const time_t tt = static_cast<time_t>(t);
    struct tm local {};
    if (::localtime_r(&tt, &local) == nullptr)
        return false;
    const int64_t wall = t + local.tm_gmtoff;
    return wall >= 0 && wall <= kLatest;
}

// The local clock of a capture's time (an event, or a date or time stamp
// field's word read as the signed time it is), for showing it; false, for a
// time the capture does not hold (CaptureTimeHeld), which is shown
// value_marks::kOutOfRangeText.
inline bool CaptureLocalTime(int64_t t, struct tm& local)
{
    if (!CaptureTimeHeld(t))
        return false;
    const time_t tt = static_cast<time_t>(t);
    return ::localtime_r(&tt, &local) != nullptr;
}

// The event word of a time. A line whose date was not found (kNoEventTime,
// lineEventTime) gets the word 0, which every view shows "Not found", in
// every zone. The time 0 (1970-01-01 00:00:00 UTC) gets the word 0 too, and
// a note that says it is that time (EventIsTimeZero): a capture notes it in
// its held list (field kEventField, value_marks::kHeldValue), a result in
// its notes as for any key word, and a reader of word 0 without the note
// reads no date.
inline int32_t CaptureEventWord(time_t t)
{
    if (t == kNoEventTime)
        return 0;
    return static_cast<int32_t>(CaptureTimeHeld(t) ? static_cast<uint32_t>(t) : kEventOutOfRange);
}

// Whether a time's event word 0 needs the note that it is the time 0 (a
// time 0 the capture holds: not where the log's clock says 1969).
inline bool EventIsTimeZero(time_t t)
{
    return t == 0 && CaptureTimeHeld(t);
}

// The field index under which a held list notes the event of a record (the
// word before field 0).
inline constexpr int32_t kEventField = -1;

// The time an event word of a capture or a result stands for, with the note
// a held list keeps of its word 0 (`timeZero`): kNoEventTime for a line
// without its date. (Not for kEventOutOfRange.)
inline time_t EventWordTimeNoted(int32_t word, bool timeZero)
{
    return word == 0 && !timeZero ? kNoEventTime : static_cast<time_t>(static_cast<uint32_t>(word));
}

// Whether an event word stands for a time its word cannot hold.
inline bool EventWordOutOfRange(int32_t word)
{
    return static_cast<uint32_t>(word) == kEventOutOfRange;
}

// The time an event word stands for (not for kEventOutOfRange).
inline time_t EventWordTime(int32_t word)
{
    return static_cast<time_t>(static_cast<uint32_t>(word));
}

// The earlier and the later of two event words: of the events a capture
// holds, the first and the last; a word of a time it does not hold
// (kEventOutOfRange) or of a line without its date (0) only where no held
// time is there, so that First and Last Event never show them in place of
// an event that is. (Ordered as unsigned numbers shifted by one: the
// earlier puts 0 and kEventOutOfRange after every time, the later before.)
inline int32_t EarlierEvent(int32_t a, int32_t b)
{
    return static_cast<uint32_t>(a) - 1u <= static_cast<uint32_t>(b) - 1u ? a : b;
}
inline int32_t LaterEvent(int32_t a, int32_t b)
{
    return static_cast<uint32_t>(a) + 1u >= static_cast<uint32_t>(b) + 1u ? a : b;
}

// The word of a time in a graph value file (GraphTimeWord): 0, which a
// graph file refuses, for a time before 1970 or from 2106-02-07 06:28:15 on.
inline int32_t GraphEventWord(time_t t)
{
    return CaptureTimeHeld(t) ? GraphTimeWord(static_cast<int64_t>(t)) : 0;
}
