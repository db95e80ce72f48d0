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

// The keys `records` draws are expected to bring, when `sampled` draws
// brought `keys` different ones, the draws taken evenly from a key space of
// K keys: K is the one for which `sampled` draws bring `keys` keys on
// average, K (1 - e^(-sampled / K)) = keys (found by halving: the left side
// grows with K, from below `keys` at K = keys towards `sampled`); `records`
// draws then bring K (1 - e^(-records / K)). A sample that repeats no key
// says every record brings a key of its own.
double ExpectedKeys(uint64_t sampled, uint64_t keys, int64_t records)
{
    keys = std::min(keys, sampled);
    if (keys == sampled)
        return static_cast<double>(records);
    const double n = static_cast<double>(sampled), d = static_cast<double>(keys);
    auto brought = [n](double space) { return -space * std::expm1(-n / space); };
    double low = d, high = 2 * d;
    while (brought(high) < d)
        high *= 2;
    for (int i = 0; i < 64 && high - low > 0.5; ++i) {
        const double middle = (low + high) / 2;
        (brought(middle) < d ? low : high) = middle;
    }
    const double space = (low + high) / 2;
    return -space * std::expm1(-static_cast<double>(records) / space);
}

}  // namespace

bool SummaryCountSortsAfterHashing(uint64_t seen, uint64_t keys, int64_t expectedRecords)
{
    keys = std::min(keys, seen);
    if (keys * 2 <= seen)
        return false;
    if (expectedRecords <= static_cast<int64_t>(seen))
        return true;
    return ExpectedKeys(seen, keys, expectedRecords) * 4 >= static_cast<double>(expectedRecords);
}

bool SummaryCountCountsApart(uint64_t sampled, uint64_t keys, int64_t expectedRecords, uint64_t limit)
{
    keys = std::min(keys, sampled);
    if (sampled == 0)
        return true;
    if (keys > limit)
        return false;
    if (expectedRecords <= static_cast<int64_t>(sampled))
        return true;
    return ExpectedKeys(sampled, keys, expectedRecords) <= static_cast<double>(limit);
}

namespace {
// Keys from which COUNT's table (16 bytes and more a key, at most seven
// slots in ten used: from 64 MB on) is so far beyond one core's caches that
// several threads, each holding a share of it, pay for their setting up,
// their partitions and their memory: 10 M keys over 10 M records (three
// fields) counted 4.8 times as fast on 8 threads as on one, and 4 times on
// 2.
constexpr double kThreadsFromKeys = double(uint64_t{1} << 22);
// Records still to count from which the threads pay whatever the keys: the
// shares each thread counts then outweigh what the threads cost to set up
// (their tables or lists taken in, the keys split or added up), which on a
// virtual machine where each page of new memory costs microseconds comes to
// tens of milliseconds. 10 M records of 10,000 to 1 M keys (one to three
// fields) counted 1.4 to 2.6 times as fast on 8 threads as on one; 2 M
// records of 1 M keys of one field counted slower.
constexpr int64_t kThreadsFromRecords = int64_t{1} << 22;
}  // namespace

bool SummaryCountGainsFromThreads(uint64_t sampled, uint64_t keys, int64_t expectedRecords)
{
    keys = std::min(keys, sampled);
    if (keys >= kThreadsFromKeys)
        return true;
    if (sampled == 0 || expectedRecords <= static_cast<int64_t>(sampled))
        return false;
    if (expectedRecords - static_cast<int64_t>(sampled) >= kThreadsFromRecords)
        return true;
    return ExpectedKeys(sampled, keys, expectedRecords) >= kThreadsFromKeys;
}
