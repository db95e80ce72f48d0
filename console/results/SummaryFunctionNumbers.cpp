// The running totals of MIN, MAX, AVERAGE and SUM.

#include "console/results/SummaryFunctionNumbers.h"

#include "console/results/EventWord.h"

#include <algorithm>

namespace summary_function {

void NumberTotals::Add(int32_t code, int32_t valueType, int32_t word, int32_t t, int64_t taken, int32_t& result,
                       int32_t& first, int32_t& last)
{
    const int64_t number = NumberOf(valueType, word);
    switch (code) {
    case SF_MIN:
        // The first value is always taken, so that a first value of
        // 2,147,483,647 gets its time too.
        if (taken == 1 || number < NumberOf(valueType, smallest)) {
            smallest = word;
            first = last = t;
        }
        result = smallest;
        break;
    case SF_MAX:
        if (taken == 1 || number > NumberOf(valueType, largest)) {
            largest = word;
            first = last = t;
        }
        result = largest;
        break;
    case SF_AVERAGE:
    case SF_SUM:
        // A double holds every sum of 2^21 values of 32 bits exactly, and
        // rounds beyond as awk does.
        sum += static_cast<double>(number);
        averageCount += 1;
        result = FloatWord(code == SF_SUM ? sum : sum / averageCount);
        if (taken == 1) {
            first = last = t;
        } else {
            first = EarlierEvent(first, t);
            last = LaterEvent(last, t);
        }
        break;
    default:
        break;
    }
}

}  // namespace summary_function
