#pragma once
// What the Add Condition dialog and the Define page's statement list decide
// without widgets: the argument type of a condition, its operators, which
// argument control it shows and the texts it gives back, the function check
// of OK, the log formats a filter type lists, and the statement moves.
// Thread-safe: functions without state (those taking a GodNode read it only).

#include "console/alerts/AlertRules.h"

#include <cstdint>
#include <string>
#include <vector>

class GodNode;

// VALUE, COUNT, LENGTH, MAX, MIN, AVERAGE, SUM, SQUARE, ROOT (list order).
const std::vector<std::string>& ConditionFunctionNames();

// Decimal Value (1) for a predefined function other than VALUE, else the field type.
int32_t ConditionArgumentType(int32_t fieldType, bool predefined, const std::string& function);
// "=" ... "NOT BETWEEN", then the four text operators for type 0 or "IPMASK" for type 3.
std::vector<std::string> ConditionOperators(int32_t argumentType);

enum class ArgumentControl { Text, Address, Picker, Unchanged };
ArgumentControl ArgumentControlFor(int32_t argumentType);

// The function check of OK with the Predefined radio: "" or
// "This function can't be applied on this type of field.".
std::string CheckConditionFunction(const std::string& function, int32_t fieldType);
// True when the operator takes two arguments.
bool IsTwoArgumentOperator(const std::string& op);

// The log formats a filter type lists to the tree's user (LogFormatsOfType, the one rule of
// every view). Names in Logs/Filters order.
std::vector<std::string> FiltersForType(GodNode& root, const std::string& filterType);
// The typed fields of a log format, in its order.
std::vector<std::string> FieldsOfFilter(GodNode& root, const std::string& filter);

// Moves the statement at `index` up or down, keeping "If" on the first row;
// false when it cannot move.
bool MoveStatementUp(std::vector<StatementRow>& rows, size_t index);
bool MoveStatementDown(std::vector<StatementRow>& rows, size_t index);
// Removes a statement; the new first row reads "If".
void RemoveStatement(std::vector<StatementRow>& rows, size_t index);
// The entries after "Edit..." of a statement cell's menu (column 3 not included);
// empty when the cell offers none. `fieldFormat` is the row's field format.
std::vector<std::string> StatementCellChoices(int column, size_t row, int32_t fieldFormat);
