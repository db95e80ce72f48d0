#pragma once
// Tests of field values against conditions written as an operator text and
// one or two operand texts (data-mapping rules, the field-result list).
// Thread-safe, no state.

#include <cstdint>

// The operand text as a value of the field format:
//   1, 2          decimal number (a Hexadecimal Value operand is read as decimal too),
//                 held at the limits of the field's word (operandWord)
//   3             dotted IPv4 address, first byte most significant; 0xFFFFFFFF when it does not parse
//   4-6, 10, 11, 14, 15   "MM/DD/YYYY" -> local midnight (time_t)
//   7, 12         "MM/DD/YYYY hh:mm:ss" -> that local time (time_t)
//                 (dates and times by LocalToTime, held at 2038-01-19 as values are)
//   8, 13, 16     "hh:mm:ss" -> seconds since midnight
//   9             an English date in a free form ("Jan 2, 2006", "2 January 2006",
//                 "01/02/2006", "2006-01-02") -> local midnight; 0 when it does not parse
//   0, 20         0: text formats are compared as texts, not parsed
//   any other     -1
int32_t ParseConditionValue(const char* text, int format);

int32_t parseConditionIpV4(const char* text);
int32_t parseConditionDate(const char* text);
int32_t parseConditionDateTime(const char* text);
int32_t parseConditionTimeOfDay(const char* text);
int32_t parseConditionLongDate(const char* text);

// Text test on lower-cased copies (ASCII case ignored), byte-wise order:
// "=", ">", "<", "#", ">=", "<=", "BETWEEN", "NOT BETWEEN" (inclusive),
// "CONTAINS", "MISSES", "STARTS WITH" (at the start), "ENDS WITH" (at the
// end); any other operator text gives false. Null texts count as empty.
bool TestStringCondition(const char* op, const char* value, const char* low, const char* high);

// Number test of the stored word of a field of `format` (a FieldFormat code)
// against operand words of the same format (ParseConditionValue): addresses
// and hexadecimal values unsigned, every other format signed; "=", ">", "<",
// "#", ">=", "<=", "BETWEEN", "NOT BETWEEN" (inclusive), "IPMASK" (every byte
// of `low` is 255 or equals the byte of `value`); any other operator gives false.
bool TestIntegerCondition(const char* op, int32_t value, int32_t low, int32_t high, int format);
