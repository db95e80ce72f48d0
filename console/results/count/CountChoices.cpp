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
// Keys up to which each counting thread keeps a table of its own (as
// kApartKeys in CountApart.h).
constexpr double kApartKeys = double(uint64_t{1} << 19);
}  // namespace

bool SummaryCountCountsApart(uint64_t sampled, uint64_t keys, int64_t expectedRecords)
{
    keys = std::min(keys, sampled);
    if (sampled == 0)
        return true;
    if (keys > kApartKeys)
        return false;
    if (expectedRecords <= static_cast<int64_t>(sampled))
        return true;
    const uint64_t duplicates = sampled - keys;
    if (duplicates == 0)
        return static_cast<double>(expectedRecords) <= kApartKeys;
    // As in SummaryCountKeepsSorting: keys drawn evenly from a key space the
    // sample's repeats size.
    const double n = static_cast<double>(sampled);
    const double keySpace = n * n / (2.0 * static_cast<double>(duplicates));
    const double expected = -keySpace * std::expm1(-static_cast<double>(expectedRecords) / keySpace);
    return expected <= kApartKeys;
}

namespace {
// Keys from which COUNT's table (16 bytes and more a key, at most seven
// slots in ten used: from 64 MB on) is so far beyond one core's caches that
// several threads, each holding a share of it, pay for their setting up,
// their partitions and their memory: 10 M keys over 10 M records (three
// fields) counted 4.8 times as fast on 8 threads as on one, and 4 times on
// 2. Fewer keys were counted as fast or faster on one thread, at 8 and at
// 2 cores, on a loaded machine where each page of new memory costs tens of
// microseconds.
constexpr double kThreadsFromKeys = double(uint64_t{1} << 22);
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
