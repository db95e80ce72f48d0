/*
 * Works out, from numeric field types and function names, which operators, argument control and
 * error text a condition gets, and edits the statement list in place. ConditionArgumentType comes
 * first: its result is the type that ConditionOperators takes. FiltersForType and FieldsOfFilter
 * read names from the configuration tree. The statement moves share one rule, that row 0 keeps the
 * operator "If", and StatementCellChoices relies on it by offering no choice there.
 */
#include "console/alerts/ConditionModel.h"

#include "common/logformat/FormatsOfType.h"

#include "common/config/GodNode.h"
#include "common/config/GodValues.h"

namespace {

} // namespace

const std::vector<std::string>& ConditionFunctionNames()
{
    static const std::vector<std::string> names = {"VALUE", "COUNT", "LENGTH", "MAX", "MIN",
                                                   "AVERAGE", "SUM", "SQUARE", "ROOT"};
    return names;
}

// Field type 2 with MAX stays 2, while the same field with SUM or COUNT gives 1. A name that is
// not in the function list falls through and keeps the field type.
int32_t ConditionArgumentType(int32_t fieldType, bool predefined, const std::string& function)
{
    // MIN and MAX keep a value of the field: a Decimal or Hexadecimal Value's
    // operand is typed in the field's notation, as the alert reads it.
    if (predefined && (function == "MIN" || function == "MAX") && (fieldType == 1 || fieldType == 2))
        return fieldType;
    if (predefined && function != "VALUE")
        for (const std::string& f : ConditionFunctionNames())
            if (f == function)
                return 1;
    return fieldType;
}

std::vector<std::string> ConditionOperators(int32_t argumentType)
{
    std::vector<std::string> ops = {"=", "#", ">", ">=", "<", "<=", "BETWEEN", "NOT BETWEEN"};
    if (argumentType == 0)
        ops.insert(ops.end(), {"CONTAINS", "MISSES", "STARTS WITH", "ENDS WITH"});
    else if (argumentType == 3)
        ops.push_back("IPMASK");
    return ops;
}

ArgumentControl ArgumentControlFor(int32_t t)
{
    if (t == 0 || t == 1 || t == 2 || t == 20)
        return ArgumentControl::Text;
    if (t == 3)
        return ArgumentControl::Address;
    if (t >= 4 && t <= 16)
        return ArgumentControl::Picker;
    return ArgumentControl::Unchanged;
}

std::string CheckConditionFunction(const std::string& function, int32_t fieldType)
{
    bool ok = true;
    // LENGTH needs type 0 or 20, and VALUE and COUNT pass on any type. The remaining names need
    // type 1, so SUM on type 0 returns the error text.
    if (function == "LENGTH")
        ok = fieldType == 0 || fieldType == 20;
    else if (function != "VALUE" && function != "COUNT")
        ok = fieldType == 1;
    return ok ? std::string() : "This function can't be applied on this type of field.";
}

bool IsTwoArgumentOperator(const std::string& op)
{
    return op == "BETWEEN" || op == "NOT BETWEEN";
}

std::vector<std::string> FiltersForType(GodNode& root, const std::string& filterType)
{
    return LogFormatsOfType(root, filterType, root.user());
}

std::vector<std::string> FieldsOfFilter(GodNode& root, const std::string& filter)
{
    std::vector<std::string> fields;
    GodNode* logs = root.find_child("Logs");
    GodNode* filters = logs ? logs->find_child("Filters") : nullptr;
    if (!filters || !filters->vec_list())
        return fields;
    // The loop goes on after a match, so entries sharing the name all add their fields. A Format
    // that is absent, not an integer or -1 leaves the field out.
    for (const auto& f : *filters->vec_list()) {
        if (StrOf(f.get(), "Name") != filter)
            continue;
        const GodNode* data = f->find_child("Data");
        if (!data || !data->vec_list())
            continue;
        for (const auto& d : *data->vec_list()) {
            const GodNode* fmt = d->find_child("Format");
            if (fmt && fmt->is_int() && fmt->int_value() != -1)
                fields.push_back(StrOf(d.get(), "Name"));
        }
    }
    return fields;
}

bool MoveStatementUp(std::vector<StatementRow>& rows, size_t index)
{
    if (index == 0 || index >= rows.size())
        return false;
    // The operators are swapped before the rows, so that they stay in place while the statements
    // move. From "If A, And B", moving row 1 gives "And A, If B" and then "If B, And A".
    if (index == 1)
        std::swap(rows[0].oper, rows[1].oper);
    std::swap(rows[index], rows[index - 1]);
    return true;
}

bool MoveStatementDown(std::vector<StatementRow>& rows, size_t index)
{
    if (index + 1 >= rows.size())
        return false;
    // Moving a row down is moving the next one up, so the "If" rule is kept in one place.
    return MoveStatementUp(rows, index + 1);
}

void RemoveStatement(std::vector<StatementRow>& rows, size_t index)
{
    if (index >= rows.size())
        return;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    if (!rows.empty())
        rows[0].oper = "If";
}

std::vector<std::string> StatementCellChoices(int column, size_t row, int32_t fieldFormat)
{
    switch (column) {
    case 0:
        if (row == 0)
            return {};
        return {"And", "Or"};
    case 1: return {"", "(", "((", "(((", "((((", "((((("};
    case 4: {
        // Unlike ConditionOperators, this list has no BETWEEN forms.
        std::vector<std::string> ops = {"=", "#", ">", ">=", "<", "<="};
        if (fieldFormat == 0)
            ops.insert(ops.end(), {"CONTAINS", "MISSES", "STARTS WITH", "ENDS WITH"});
        else if (fieldFormat == 3)
            ops.push_back("IPMASK");
        return ops;
    }
    case 7: return {"", ")", "))", ")))", "))))", ")))))"};
    default: return {};
    }
}
