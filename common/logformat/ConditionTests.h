#pragma once
// Tests of field values against conditions written as an operator text and
// one or two operand texts (data-mapping rules, the field-result list).
// Thread-safe, no state.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/logformat/ValueCompare.h"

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

// Whether an operand of a field of `format` stands for a number the field's
// word cannot hold (numberRangeOf): a date or date-time past 2038 (or before
// 1901), a Decimal Value past 32 bits, a Hexadecimal Value past ffffffff.
// `number` then gets that number (readConditionOperandNumber). The engines
// that keep stored operands as words (queries, alerts) compare such an
// operand as the number it is, never as the limit its word is held at.
bool operandPastWord(const char* text, int format, int64_t& number);

// The number a stored condition operand of a field of `format` stands for,
// in 64 bits: readConditionOperandNumber where the text reads as an operand
// of the format (a date past 2038 the time it is, a hexadecimal value past
// 32 bits its own number), else the number of the word ParseConditionValue
// reads from it (the lenient reading stored operands always had).
int64_t conditionOperandNumber(const char* text, int format);

// The number a stored condition operand of a field of `format` stands for,
// of any length: a Decimal or Hexadecimal Value's digits however many (a
// 20-digit operand is no other number), every other format
// conditionOperandNumber. Points into `text`, which must outlive it.
WideNumber conditionOperandWide(std::string_view text, int format);

// The words an operand outside the field's range is refused with, in the
// field's notation: "The value must be between -2147483648 and 2147483647",
// for a Hexadecimal Value "The value must be between 0 and FFFFFFFF".
std::string operandRangeWords(int format);

int32_t parseConditionIpV4(const char* text);
int32_t parseConditionDate(const char* text);
int32_t parseConditionDateTime(const char* text);
int32_t parseConditionTimeOfDay(const char* text);
int32_t parseConditionLongDate(const char* text);
// An English date in a free form (as ParseConditionValue reads format 9) as
// its local midnight in 64 bits, past 2038 too; false when it does not parse.
bool readConditionLongDate(const char* text, int64_t& time);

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
// The same test with the operands as the numbers they stand for
// (conditionOperandNumber): an operand past what the word holds compares as
// itself, never as the word's limit. What data mapping and the field-value
// list's mapping rules test a stored word with.
bool TestNumberCondition(const char* op, int32_t value, int64_t low, int64_t high, int format);
