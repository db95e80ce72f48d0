#pragma once
// Tests of field values against conditions written as an operator text and
// one or two operand texts (data-mapping rules, the field-result list).
// Thread-safe, no state.

#include <cstdint>
#include <string>
#include <string_view>

// The operand text as a value of the field format:
//   1, 2          a number in the field's notation (a Hexadecimal Value's in hexadecimal),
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

// A number operand as a person types it in the notation of a field of
// `format`: for a Hexadecimal Value hexadecimal digits, with or without
// "0x" ("ffffffff", "0xFFFFFFFF"); for every other format an optional sign
// and decimal digits ("-7", "+5"). Blanks may stand around it. False when
// the text is anything else (empty, "0x" alone, "12ab" for a Decimal Value);
// else `number` gets it in 64 bits, held at +/- 9,223,372,036,854,775,807
// beyond (numberRangeOf tells what the field holds).
bool readNumberOperand(std::string_view text, int32_t format, int64_t& number);

// The number of an operand in the notation of a field of `format`, read as
// far as it goes (the engines that take stored operands): a Hexadecimal
// Value's hexadecimal digits after an optional "0x", else operandNumber.
int64_t operandNumberOf(std::string_view text, int32_t format);

// An operand typed for a field of `format`, checked: the one reading of
// every dialog that takes an operand (and of the engines on what it stored).
//   Decimal Value       an optional sign and digits ("+5", "-7")
//   Hexadecimal Value   hexadecimal digits, with or without "0x"
//   IP V4 Address       four dotted numbers of 0 to 255 (255.255.255.255 too)
//   dates, times        the forms of ParseConditionValue, each part in its
//                       range (a time before 1970 is one: 12/31/1969 23:59:59)
// Malformed: the text is no operand of the format. OutOfRange: a number the
// field's word cannot hold (operandRangeWords gives the words a dialog
// refuses it with; `word` is then the limit the engines hold it at).
enum class OperandCheck { Ok, Malformed, OutOfRange };
OperandCheck readConditionOperand(const char* text, int format, int32_t& word);
// The same check, giving the number the operand stands for: a number, an
// address (unsigned), seconds of a time of day, and for a date or time the
// time it is in 64 bits (past 2038 too, where `word` above is held at the
// word's limit): what compareFoundNumber takes.
OperandCheck readConditionOperandNumber(const char* text, int format, int64_t& number);

// The words an operand outside the field's range is refused with, in the
// field's notation: "The value must be between -2147483648 and 2147483647",
// for a Hexadecimal Value "The value must be between 0 and FFFFFFFF".
std::string operandRangeWords(int format);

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
