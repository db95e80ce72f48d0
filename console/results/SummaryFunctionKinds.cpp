// The properties of the summary functions by name and code.

#include "console/results/SummaryFunctionKinds.h"

#include <iterator>

namespace {
// Answers questions about a summary function from its code alone, by switches and range tests that
// rely on the numeric order of the enum. The overloads taking a name first turn it into a code by
// its position in this table, then pass it to the overload taking a code. No state is kept between
// calls, so they may come in any order. Position i must hold the name of code i + 1: "LENGTH" at
// index 2 gives SF_LENGTH, 3.
const char* const kNames[] = {"VALUE", "COUNT",  "LENGTH", "MIN",    "MAX",   "AVERAGE", "SUM",
                              "SQUARE", "ROOT", "TOPMAX", "TOPMIN", "FIRST", "LAST",    "COUNTRATE"};
}

SummaryFunctionKind SummaryFunctionCode(std::string_view name)
{
    // The bound must equal the number of entries in kNames; a new name needs both changed, and its
    // enum value in step.
    for (int i = 0; i < 14; ++i)
        if (name == kNames[i])
            return static_cast<SummaryFunctionKind>(i + 1);
    // An empty name ends here too; SF_NONE is never returned.
    return SF_OTHER;
}

bool SummaryFunctionApplies(int32_t code, int32_t valueType)
{
    switch (code) {
    case SF_VALUE:
    case SF_COUNT:
    case SF_FIRST:
    case SF_LAST:
    case SF_COUNTRATE:
    // An unknown name passes for every value type, so a true result does not show that the
    // function exists.
    case SF_OTHER:
        return true;
    case SF_LENGTH:
        return valueType == SV_TEXT || valueType == SV_FIXED_STRING || valueType == SV_DICTIONARY_ID;
    case SF_MIN:
    case SF_MAX:
    case SF_AVERAGE:
    case SF_SUM:
    case SF_SQUARE:
    case SF_ROOT:
    case SF_TOPMAX:
    case SF_TOPMIN:
        return valueType == 1 || valueType == 2;
    default:
        return false;
    }
}

bool SummaryFunctionApplies(std::string_view name, int32_t valueType)
{
    return SummaryFunctionApplies(SummaryFunctionCode(name), valueType);
}

bool SummaryFunctionIsCount(int32_t code) { return code == SF_COUNT; }
bool SummaryFunctionIsCount(std::string_view name) { return SummaryFunctionIsCount(SummaryFunctionCode(name)); }

bool SummaryFunctionIsPerKey(int32_t code)
{
    // The range runs from 8 to 14; MIN, MAX, AVERAGE and SUM (4 to 7) fall outside it.
    return code == SF_VALUE || code == SF_COUNT || code == SF_LENGTH || (code >= SF_SQUARE && code <= SF_COUNTRATE);
}
bool SummaryFunctionIsPerKey(std::string_view name) { return SummaryFunctionIsPerKey(SummaryFunctionCode(name)); }

bool SummaryFunctionHasValue(int32_t code)
{
    // Leaves out VALUE, FIRST and LAST.
    return (code >= SF_COUNT && code <= SF_TOPMIN) || code == SF_COUNTRATE;
}
bool SummaryFunctionHasValue(std::string_view name) { return SummaryFunctionHasValue(SummaryFunctionCode(name)); }

bool SummaryFunctionIsPercent(int32_t code) { return code == SF_COUNT || code == SF_COUNTRATE; }
bool SummaryFunctionIsPercent(std::string_view name) { return SummaryFunctionIsPercent(SummaryFunctionCode(name)); }

bool SummaryFunctionHasParameters(int32_t code) { return code >= SF_TOPMAX && code <= SF_COUNTRATE; }
bool SummaryFunctionHasParameters(std::string_view name)
{
    return SummaryFunctionHasParameters(SummaryFunctionCode(name));
}

int SummaryFunctionCheckParameters(int32_t code, const std::vector<TypedValue>& parameters)
{
    // These functions ignore the list, so even a filled one is valid.
    if (code >= SF_VALUE && code <= SF_ROOT)
        return 0;
    if (code == SF_COUNTRATE) {
        if (parameters.size() != 3)
            return -1;
        // Parameters are tested in order and the first bad one is reported: a text of length 5,
        // then 0, then 0 gives 2.
        if (parameters[0].GetType() != TypedValue::Text || parameters[0].GetLength() <= 1)
            return 1;
        if (parameters[1].GetType() != TypedValue::Integer || parameters[1].GetInt() <= 0)
            return 2;
        if (parameters[2].GetType() != TypedValue::Integer || parameters[2].GetInt() <= 0)
            return 3;
        return 0;
    }
    // The size is tested before the code, so an unknown code gives -1 for an empty list and 1 for
    // a single integer.
    if (parameters.size() != 1)
        return -1;
    if (parameters[0].GetType() != TypedValue::Integer || parameters[0].GetInt() <= 0 ||
        code < SF_TOPMAX || code > SF_LAST)
        return 1;
    return 0;
}

int SummaryFunctionCheckParameters(std::string_view name, const std::vector<TypedValue>& parameters)
{
    return SummaryFunctionCheckParameters(SummaryFunctionCode(name), parameters);
}

bool SummaryFunctionIsValidItemCount(std::string_view name, int32_t items)
{
    // True for VALUE to ROOT whatever `items` is, even negative; always false for COUNTRATE, which
    // needs three parameters.
    return SummaryFunctionCheckParameters(name, std::vector<TypedValue>{TypedValue(items)}) == 0;
}

bool SummaryFunctionDefaultParameters(int32_t code, std::vector<SummaryParameterSpec>& specs)
{
    specs.clear();
    if (code >= SF_VALUE && code <= SF_ROOT)
        return true;
    if (code >= SF_TOPMAX && code <= SF_LAST) {
        // The default of 10 passes SummaryFunctionCheckParameters.
        specs.push_back({"# Items", TypedValue::Integer, TypedValue(10)});
        return true;
    }
    if (code == SF_COUNTRATE) {
        // Same order as SummaryFunctionCheckParameters reads them.
        specs.push_back({"Field Value", TypedValue::Text, TypedValue()});
        specs.push_back({"Time Frame", TypedValue::Integer, TypedValue()});
        specs.push_back({"Time Step", TypedValue::Integer, TypedValue()});
        return true;
    }
    return false;
}

bool SummaryFunctionDefaultParameters(std::string_view name, std::vector<SummaryParameterSpec>& specs)
{
    return SummaryFunctionDefaultParameters(SummaryFunctionCode(name), specs);
}

void SummaryFunctionNames(std::vector<std::string>& names)
{
    // Stops before the fourteenth entry, COUNTRATE, which SummaryFunctionCode still recognises.
    names.assign(std::begin(kNames), std::begin(kNames) + 13);
}
