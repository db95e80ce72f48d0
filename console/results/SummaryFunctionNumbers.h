#pragma once
// The numbers MIN, MAX, AVERAGE, SUM, SQUARE, ROOT, TOPMAX and TOPMIN take
// from the words of a value type: which words hold a number, the number a
// word stands for, and the running totals of MIN to SUM.

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

#include "common/logformat/FieldFormats.h"
#include "console/results/SummaryFunctionKinds.h"

namespace summary_function {

inline int32_t FloatWord(double value)
{
    return std::bit_cast<int32_t>(static_cast<float>(value));
}

// Whether the functions that take numbers take these values at all.
inline bool TakesNumbers(int32_t code)
{
    return code >= SF_MIN && code <= SF_TOPMIN;
}

// Whether a word of the value type is a number MIN to TOPMIN take: not the
// mark of a decimal out of range, nor, where the marks are known
// (value_marks), the -1 of a decimal not found; for hexadecimal values not
// -1, the word of a value out of range or not found.
inline bool NumberHeld(int32_t valueType, int32_t word, bool marksKnown)
{
    if (valueType == FF_DECIMAL)
        return word != kDecimalOutOfRange && (!marksKnown || word != -1);
    if (valueType == FF_HEXADECIMAL)
        return word != -1;
    return true;
}

// The number a word stands for, in the order of its type (SummaryWordOrder):
// hexadecimal values and event times unsigned, decimal values (and the rest)
// signed.
inline int64_t NumberOf(int32_t valueType, int32_t word)
{
    return wordNumber(SummaryWordOrder(valueType), word);
}

// The result word of SQUARE and ROOT for a value: its square, its root (0 for
// none above 0), as floats.
inline int32_t SquareOrRootWord(int32_t code, int32_t valueType, int32_t word)
{
    const auto number = static_cast<double>(NumberOf(valueType, word));
    if (code == SF_SQUARE)
        return FloatWord(number * number);
    return FloatWord(number > 0 ? std::sqrt(number) : 0.0);
}

// The running state of MIN, MAX, AVERAGE and SUM.
struct NumberTotals {
    int32_t smallest = INT32_MAX;
    int32_t largest = INT32_MIN;
    double sum = 0;
    double averageCount = 0;

    void Clear() { *this = NumberTotals{}; }
    // Takes a value of MIN, MAX, AVERAGE or SUM at time `t`, the `taken`th
    // taken (this one included): `result` becomes the function's result
    // word, `first` and `last` the times of its row.
    void Add(int32_t code, int32_t valueType, int32_t word, int32_t t, int64_t taken, int32_t& result,
             int32_t& first, int32_t& last);
};

}  // namespace summary_function
