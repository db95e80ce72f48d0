#pragma once
// Event times shown as far as the log holds them (see EventTimeHolds): the
// words for a log that gives no time, what times of several logs shown
// together hold, and time formats cut to what a log holds. Thread-safe.

#include "common/logformat/FieldFormats.h"

#include <string>
#include <string_view>

// What an event time of a log that gives no time shows.
inline constexpr const char* kNoEventTimeText = "(no time in the log)";

// What times of both kinds shown together hold: a date when either holds
// one, a time of day when either holds one.
EventTimeHolds eventTimeHoldsJoined(EventTimeHolds a, EventTimeHolds b);

// A strftime format cut to what `holds` holds: its date conversions (%a %A
// %b %B %d %e %m %y %Y %x ...) alone for DateOnly, its time conversions (%H
// %I %M %S %p %X ...) alone for TimeOnly, nothing for Nothing, all of it for
// DateAndTime. Literal text between two conversions kept stays; text next to
// a conversion left out goes with it (two kept parts it separated get one
// space). "%d %b %Y  %Hh%M" gives "%d %b %Y" or "%Hh%M"; empty when the
// format holds nothing of what the log holds.
std::string eventTimeFormat(std::string_view format, EventTimeHolds holds);
