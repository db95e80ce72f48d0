#pragma once
// Rule operands of the Field Rules dialog: how an operand entered with the
// controls that suit the field's format is stored (the text for strings, a
// decimal number for every other format) and how a stored operand is shown
// again (FormatRuleOperand) in the rules dialog, the editor's fields list and
// the Filter Info dialog. Dates and times are local time. Thread-safe.

#include "common/logformat/LogFormat.h"

#include <cstdint>
#include <string>

// The display text of a stored operand for a field format; empty for formats
// without one.
std::string FormatRuleOperand(const std::string& stored, int format);

// Puts a stored operand into a rule's operand member, cut to the member's 63 bytes.
void SetRuleOperand(char (&member)[64], const std::string& stored);

// What the operand controls hold.
struct OperandInput {
    std::string text;       // the edit field (strings, numbers)
    uint32_t address = 0;   // the IP field, first part most significant
    std::string addressText;  // the IP field as typed ("10.0.0.1"); checked when set
    int year = 2000, month = 1, day = 1;        // the date picker
    int hour = 0, minute = 0, second = 0;       // the time picker
};

struct OperandResult {
    std::string stored;     // empty: no operand
    std::string display;
    std::string error;      // "Invalid Format", "Date must be greater than 1970", "Date must be before 01/19/2038"
};

// Reads an operand for the format named `formatName` (a name of fieldFormatName).
OperandResult ReadRuleOperand(const std::string& formatName, const OperandInput& input);

// The rule lists' line of a rule: "%s %s  and  %s  %s " with both tests,
// else "%s %s " (operator names and operands shown for the format).
std::string RuleListText(const FieldRule& rule, int format);
// The Filter Info dialog's form: "%s %s and %s %s", else "%s %s".
std::string RuleInfoText(const FieldRule& rule, int format);

// The edit buffer shared by the Field dialog and the rules dialog.
struct RuleEditBuffer {
    int count = 0;
    FieldRule rules[kRuleSlots];
};

// The rules dialog's "<<< Add" (16 at most: "You can't have more than %d
// rules") and "Remove >>>". Add returns the listed line or "" when nothing was added.
std::string AddRule(RuleEditBuffer& buffer, const std::string& formatName, const std::string& operator1,
                    const OperandInput& operand1, bool useSecond, const std::string& operator2,
                    const OperandInput& operand2);
bool RemoveRule(RuleEditBuffer& buffer, int index);
