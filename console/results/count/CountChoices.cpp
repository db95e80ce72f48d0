#include "console/results/count/CountChoices.h"

#include <algorithm>
#include <cmath>

bool SummaryCountKeepsSorting(uint64_t sampled, uint64_t duplicates, int64_t expectedRecords)
{
    duplicates = std::min(duplicates, sampled);
    if (expectedRecords <= 0)
        return (sampled - duplicates) * 4 >= sampled * 3;
    if (duplicates == 0)
        return true;
    // Keys drawn evenly from K keys repeat in n draws about n^2 / (2 K)
    // times; N draws then bring K (1 - e^(-N/K)) different keys.
    const double n = static_cast<double>(sampled);
    const double records = std::max(n, static_cast<double>(expectedRecords));
    const double keySpace = n * n / (2.0 * static_cast<double>(duplicates));
    const double keys = -keySpace * std::expm1(-records / keySpace);
    return keys >= 0.75 * records;
}

namespace {
// Keys from which COUNT's table (16 bytes and more a key, at most seven
// slots in ten used: from 256 MB on) is so far beyond one core's caches that
// several threads, each holding a share of it, pay for their setting up,
// their partitions and their memory. Measured with up to 10 M keys over up
// to 100 M records, at 8 and at 2 cores, one thread was never slower.
constexpr double kThreadsFromKeys = double(uint64_t{1} << 24);
}  // namespace

bool SummaryCountGainsFromThreads(uint64_t sampled, uint64_t keys, int64_t expectedRecords)
{
    keys = std::min(keys, sampled);
    if (keys >= kThreadsFromKeys)
        return true;
    if (sampled == 0 || expectedRecords <= static_cast<int64_t>(sampled))
        return false;
    const uint64_t duplicates = sampled - keys;
    if (duplicates == 0)
        return static_cast<double>(expectedRecords) >= kThreadsFromKeys;
    // As in SummaryCountKeepsSorting: keys drawn evenly from a key space the
    // sample's repeats size.
    const double n = static_cast<double>(sampled);
    const double keySpace = n * n / (2.0 * static_cast<double>(duplicates));
    const double expected = -keySpace * std::expm1(-static_cast<double>(expectedRecords) / keySpace);
    return expected >= kThreadsFromKeys;
}
