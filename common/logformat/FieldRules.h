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

// Both tests of the rule hold for the text. Operands are taken without their
// leading and trailing blanks and word separators; an operator that does not
// apply to text holds.
bool testStringRule(const FieldRule* rule, std::string_view text, const char* wordSeparators = " ");
// Both tests of the rule hold for the number (operands read as decimal numbers,
// low 32 bits, compared unsigned); an operator that does not apply to numbers holds.
bool testNumericRule(const FieldRule* rule, uint32_t value);

// The value just stored for `field` passes one of its rules: text for Variable
// and Fixed String, seconds of the day (modulo 86,400) for times of day, the
// number otherwise. False when the field has no rule (cRules 0 or below);
// at most the 16 rule slots are tested.
bool checkFieldRules(const FieldDef& field, const FieldValue& value, const char* wordSeparators);

// Every byte of `pattern` is 255 or equals the same byte of `address`.
bool ipv4MaskMatch(uint32_t pattern, uint32_t address);
