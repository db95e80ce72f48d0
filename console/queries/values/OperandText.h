#pragma once
// The conversions of operand texts (queries, mapping conditions, alert
// statements) into the numbers compared with field values, and the split of a
// dotted address into the four octets of an address editor.
// Thread-safe: no state is kept between calls.
//
// Every number is read as the C library's decimal conversion reads it: optional
// blanks and sign, then digits up to the first other character; no digits
// read as 0. Each field sits at a fixed position of the text; a position at or
// beyond the end of the text reads as 0.

#include <cstdint>
#include <ctime>
#include <string_view>

// Seconds of the day of "hh:mm:ss" (hours at 0, minutes at 3, seconds at 6),
// without range checks: "25:70:99" gives 25*3600 + 70*60 + 99.
int32_t ParseTimeOfDay(std::string_view text);

// A dotted IPv4 address in host order (first octet most significant); a text
// that the sockets interface's dotted-address parser refuses gives 0xFFFFFFFF.
uint32_t ParseIpHostOrder(std::string_view text);

// "mm/dd/yyyy" at local midnight (month at 0, day at 3, year at 6), out-of-range
// fields normalised (02/30/2005 is 2 March 2005); -1 when the C library cannot
// represent the date. Local times by LocalToTime, as the values' own.
time_t ParseDate(std::string_view text);

// "mm/dd/yyyy hh:mm:ss" in local time (hours at 11, minutes at 14, seconds at 17).
time_t ParseDateTime(std::string_view text);

// The operand words of those, as a date value's: held at 2038-01-19 03:14:07
// UTC beyond it, never wrapped to an earlier date.
int32_t DateWord(std::string_view text);
int32_t DateTimeWord(std::string_view text);

// A number operand of a field of `format` (Decimal or Hexadecimal Value, read
// in the field's notation: hexadecimal digits with or without "0x" for a
// Hexadecimal Value, operandNumberOf): read in 64 bits and held at the limits of the
// field's word (operandWord).
int32_t NumberOperand(std::string_view text, int32_t format);

// The octets of "a.b.c.d": each the number after the start or after the first,
// second, third '.', cut to its low eight bits; all 0 first, and those after a
// missing '.' stay 0.
void SplitIpv4Octets(std::string_view text, uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d);

// The decimal conversion of the C library (atoi) on the text from `position`,
// read in 64 bits and held at the limits of a signed 32-bit word (never
// wrapped); 0 when the position is at or beyond the end.
int32_t DecimalAt(std::string_view text, size_t position);
