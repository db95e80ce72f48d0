#pragma once
// The summary functions by name: their codes, the value types they take, and
// the properties and parameters of each, as the dialogs and the run ask them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/logformat/ValueCompare.h"
#include "console/results/TypedValue.h"

// Code of a function name (exact, case-sensitive).
enum SummaryFunctionKind : int32_t {
    SF_NONE = 0,
    SF_VALUE = 1,
    SF_COUNT = 2,
    SF_LENGTH = 3,
    SF_MIN = 4,
    SF_MAX = 5,
    SF_AVERAGE = 6,
    SF_SUM = 7,
    SF_SQUARE = 8,
    SF_ROOT = 9,
    SF_TOPMAX = 10,
    SF_TOPMIN = 11,
    SF_FIRST = 12,
    SF_LAST = 13,
    SF_COUNTRATE = 14,
    SF_OTHER = 15,  // any other name
};

// Value types a function is set up with, besides the field formats 1 to 16
// (32-bit values of that format).
enum SummaryValueType : int32_t {
    SV_TEXT = 0,            // raw text bytes (pointer and length)
    SV_FIXED_STRING = 20,   // the value is not used; the function keeps the fixed text
    SV_EVENT = 21,          // the event time
    SV_BYTE_KEY = 22,       // the 32-bit values of several fields, one after the other
    SV_DICTIONARY_ID = 23,  // a string dictionary id, its text found under the base path
};

// How the summaries read the 32-bit words of a value type as numbers where
// they order keys or values (COUNT's rows of one field; the values of MIN to
// TOPMIN, which take Decimal and Hexadecimal Values only): Hexadecimal Values
// and event times (EventWord.h) unsigned, so that ffffffff is the largest
// value and an event of 2040 comes after one of 2037; every other type signed
// (Decimal Values, and addresses in the order of their words as signed
// numbers, 128.0.0.0 on first).
inline WordOrder SummaryWordOrder(int32_t valueType)
{
    constexpr int32_t kHexadecimal = 2;   // the field format Hexadecimal Value
    return valueType == kHexadecimal || valueType == SV_EVENT ? WordOrder::Unsigned : WordOrder::Signed;
}

// One parameter of a function: its label, its TypedValue type and default.
struct SummaryParameterSpec {
    std::string label;
    int32_t type = 0;
    TypedValue defaultValue;
};

// ---- properties of function names and codes ----
SummaryFunctionKind SummaryFunctionCode(std::string_view name);
bool SummaryFunctionApplies(int32_t code, int32_t valueType);
bool SummaryFunctionApplies(std::string_view name, int32_t valueType);
bool SummaryFunctionIsCount(int32_t code);
bool SummaryFunctionIsCount(std::string_view name);
bool SummaryFunctionIsPerKey(int32_t code);
bool SummaryFunctionIsPerKey(std::string_view name);
bool SummaryFunctionHasValue(int32_t code);
bool SummaryFunctionHasValue(std::string_view name);
bool SummaryFunctionIsPercent(int32_t code);
bool SummaryFunctionIsPercent(std::string_view name);
bool SummaryFunctionHasParameters(int32_t code);
bool SummaryFunctionHasParameters(std::string_view name);
// 0 when valid, -1 for a wrong number of parameters, else the 1-based number
// of the first bad parameter.
int SummaryFunctionCheckParameters(int32_t code, const std::vector<TypedValue>& parameters);
int SummaryFunctionCheckParameters(std::string_view name, const std::vector<TypedValue>& parameters);
// Whether the one integer `items` is a valid parameter list for the function.
bool SummaryFunctionIsValidItemCount(std::string_view name, int32_t items);
// Replaces `specs` by the function's parameter descriptions; false (and an
// empty list) for an unknown function.
bool SummaryFunctionDefaultParameters(int32_t code, std::vector<SummaryParameterSpec>& specs);
bool SummaryFunctionDefaultParameters(std::string_view name, std::vector<SummaryParameterSpec>& specs);
// Replaces `names` by the names offered to users, "VALUE" to "LAST".
void SummaryFunctionNames(std::vector<std::string>& names);
