#pragma once
// Field formats: their names, the value scanners that find a value of a
// format inside a stretch of text, and the conversion of a found value into
// its number (dates, times of day, addresses, decimal numbers).
// Every function here is thread-safe; conversions keep no state between calls
// except the per-thread caches of local midnights (see resetTimeCaches).

#include <climits>
#include <cstdint>
#include <ctime>

#include "common/logformat/LogFormat.h"

// ---- names ----------------------------------------------------------------
// Name shown by the definition dialogs ("Variable String", "hh:mm:ss", ...);
// null for a code outside the table (17 to 19 among them).
const char* fieldFormatName(int code);
// Code of a name (exact comparison); 0 for a name outside the table.
int fieldFormatCode(const char* name);
// Short type name of result headers ("String", "IP Addr", "Date", ...); never null.
const char* fieldTypeShortName(int code);

// ---- scanners ---------------------------------------------------------------
// Each looks at most at the first 255 characters of text (and stops at a NUL),
// returns the length of the value found (0 when none) and stores its first
// character through start. All start at the first decimal digit.
int scanDecimal(const char* text, int length, const char** start);
int scanIpV4(const char* text, int length, const char** start);
int scanDateDmy(const char* text, int length, const char** start);
int scanDateMdy(const char* text, int length, const char** start);
int scanDateYmd(const char* text, int length, const char** start);
int scanDateTimeCompact(const char* text, int length, const char** start);
int scanTimeHms(const char* text, int length, const char** start);
int scanDateDMonY(const char* text, int length, const char** start);
int scanDateMonDY(const char* text, int length, const char** start);
int scanDateYMonD(const char* text, int length, const char** start);
int scanTimeStamp(const char* text, int length, const char** start);
int scanTimeAmPm(const char* text, int length, const char** start);
int scanDateDMon(const char* text, int length, const char** start);
int scanDateMonD(const char* text, int length, const char** start);
int scanTimeHm(const char* text, int length, const char** start);

// The scanner of a format used by the splitter; null for the formats that have
// none there (0, 2, 11, 20, 21 and codes outside the table).
using ValueScanner = int (*)(const char* text, int length, const char** start);
ValueScanner valueScanner(int format);

// Searches a value of `format` from `text` on: each start position gets the
// format's scanner on a window of 16 characters (or the rest when shorter);
// the first hit wins. Formats without a scanner give the whole stretch.
// Returns the value's start (its length in *outLength), null when none.
// Like locateFieldValue, it reads exactly `length` bytes (a NUL among them is
// an ordinary byte): the splitter has cut the line at its first NUL already.
const char* scanFieldValue(const char* text, int length, int format, int* outLength);

// Narrows a value (start, length) with its format's scanner run once over the
// whole value. False when the format has a scanner that finds nothing, or when
// a format without scanner (other than Variable String) has length 0.
bool locateFieldValue(int format, const char** start, int* length);

// ---- conversions ------------------------------------------------------------
// What a line's date or time of day is while not known: no time a log's
// date reads as (a date of 1969 is negative, and a stamp of
// 1969-12-31 23:59:59 UTC is -1).
inline constexpr int64_t kTimeNotKnown = INT64_MIN;

// The date and time of day of the line being split, kTimeNotKnown while not
// known.
struct LineTimes {
    int64_t lineDate = kTimeNotKnown;
    int64_t lineTimeOfDay = kTimeNotKnown;
    // The line's format has a date field: a line whose date was not found
    // has no event time (lineEventTime), never a date the apply makes up.
    bool formatHasDate = false;
};

// Computes value->value from its text and format and records the line's date
// and time of day in *times. A Hexadecimal Value gets the number of its
// hexadecimal digits (-1 beyond 32 bits), an Event 0.
void convertFieldValue(FieldValue* value, LineTimes* times);

// The time value of a text by format: mode 1 the date (local midnight as
// time_t), 2 the time of day (seconds since midnight), 3 both added.
// 0 when the text does not parse.
int64_t fieldTime(const char* text, int length, int format, int mode);
int32_t fieldTime(const FieldValue* value, int mode);

// The local time of a date and a time of day: `midnight` is the date's local
// midnight as the conversions give it, `secondsOfDay` the time of day. The
// local time of that date and time (LocalToTime), never the midnight plus
// the seconds on a day whose clocks change; `midnight` itself for 0 (a time
// stamp, or a date-and-time already whole, passes as a date of time 0).
int64_t localDateAndTime(int64_t midnight, int64_t secondsOfDay);

// convertFieldValue for a value whose text holds no NUL (the splitter's).
void convertSplitValue(FieldValue* value, LineTimes* times);

// The event time of a line from its date and time of day: both known: their
// sum; only the date: plus the current local time of day; only the time of
// day: today's local midnight plus it; neither: now. A line of a format with
// a date field whose date was not found has none: kNoEventTime, which every
// view shows as "Not found" and a chart gives no point (no date is made up
// for it); the time 0 is the date 1970-01-01 00:00:00 UTC it is.
time_t lineEventTime(const LineTimes& times);

// What the event times of a log format's lines hold of the log (see
// lineEventTime): its date and time of day; its date alone (the time of day
// is the apply's); its time of day alone (the date is the apply's); or
// neither (the time of the apply). Wherever an event time is shown, only
// what the log holds is shown. The numbers are stored.
enum class EventTimeHolds : int32_t { DateAndTime = 0, DateOnly = 1, TimeOnly = 2, Nothing = 3 };
// From the formats of a log format's fields.
EventTimeHolds eventTimeHoldsOf(const int32_t* formats, size_t count);
EventTimeHolds eventTimeHoldsOf(const LogFormat& format);
// A stored number back (an unknown one: DateAndTime).
EventTimeHolds eventTimeHoldsFromNumber(int32_t number);

// Dotted IPv4 text (first four '.'-separated parts read as atoi does) as a
// number, first byte most significant; 0 with fewer than four parts.
uint32_t ipToInt(const char* text);
uint32_t ipToInt(const char* text, int length);
// Every decimal digit of the text read as one number, other characters
// skipped, negative when a '-' stands just before the first digit at the
// start of the text or after a byte that is no part of a word ("-5", "x=-5";
// not "id-5"). A number beyond 32 bits is held at the nearest of
// -2,147,483,648 and 2,147,483,647, never wrapped.
int32_t digitsToInt(const char* text);
int32_t digitsToInt(const char* text, int length);

// The word a run keeps of a number value where it stores and sums up its
// values (captures, summaries): a Decimal Value beyond 32 bits, which the
// split holds at its nearest limit, gets the mark kDecimalOutOfRange; every
// other value its number. (A Hexadecimal Value beyond 32 bits is -1, the
// word of a value not found, already.)
inline constexpr int32_t kDecimalOutOfRange = INT32_MIN;
// Whether the digits of a decimal text, read without its sign, pass 2,147,483,647.
bool decimalDigitsBeyondMax(const char* text, int length);
// Whether a found value's number lies past what its 32-bit word holds, by
// one rule for every format: a Decimal Value below -2,147,483,648 or above
// 2,147,483,647, a Hexadecimal Value of more than 32 bits (its word -1), a
// date, date-time or time stamp after 2038-01-19 03:14:07 UTC or before
// 1901-12-13 20:45:52 UTC (its word held at that limit). False for a value
// not found and for the other formats.
bool valueBeyondWord(const FieldValue& v);
// The time a found date, date-time or time stamp stands for, in 64 bits:
// past 2038 (or before 1901) its own time where its word is held at the
// limit, read from its text as valueBeyondWord reads it; its word for any
// other value.
int64_t foundTimeOf(const FieldValue& v);
inline int32_t keptNumberWord(const FieldValue& v)
{
    if (v.value == INT32_MAX && v.format == FF_DECIMAL && decimalDigitsBeyondMax(v.text, v.length)) [[unlikely]]
        return kDecimalOutOfRange;
    return v.value;
}
// The month (1-12) named in the first 16 characters ("jan" .. "dec", any case,
// calendar order decides); 0 when none.
int monthFromName(const char* text, int length);

// ---- reference year of dates without a year ---------------------------------
// The local year and month recorded when the last LogFormat was created; dates
// without a year are placed relative to them.
void recordCompileDate();                     // now, local time
void setCompileDate(int year, int month);     // explicit (tests, tools)
int compileYear();
int compileMonth();

// Forgets the cached local midnights of every thread. Call after changing TZ.
// Creating a LogFormat does it too.
void resetTimeCaches();
