#pragma once
// Field rules: the operator codes with their texts and the tests of a value
// against the rules of its field. Thread-safe, no state.

#include <cstdint>
#include <string_view>

#include "common/logformat/LogFormat.h"

// Text of an operator ("None", "=", "#", ">", ..., "IPMASK"); null for a code
// outside the table (7 to 9 among them).
const char* ruleOperatorName(int code);
// Code of an operator text (exact, case-sensitive); 0 for any other text.
int ruleOperatorCode(const char* text);

// Both tests of the rule hold for the text, compared as bytes (= # > >= < <=
// in byte order, STARTS WITH at the start, ENDS WITH at the end, CONTAINS and
// MISSES anywhere). Operands are taken without their leading and trailing
// blanks and word separators; "None" and IPMASK hold.
bool testStringRule(const FieldRule* rule, std::string_view text, const char* wordSeparators = " ");
// Both tests of the rule hold for the stored word of a field of `format`
// (operands read as decimal numbers: of a Decimal or Hexadecimal Value the
// number in 64 bits, past 32 bits too; of any other format the low 32 bits,
// its stored word; words of addresses and hexadecimal values compared
// unsigned, all others signed; IPMASK by bytes); "None" and the text
// operators hold.
bool testNumericRule(const FieldRule* rule, uint32_t value, int format);

// The value just stored for `field` passes one of its rules: text for Variable
// and Fixed String, seconds of the day (modulo 86,400) for times of day, the
// number otherwise (a value beyond its word, which the split holds at a
// limit, as the number its text reads: compareFoundNumber). False when the field has no rule (cRules 0 or below);
// at most the 16 rule slots are tested.
bool checkFieldRules(const FieldDef& field, const FieldValue& value, const char* wordSeparators);
