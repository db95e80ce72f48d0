#pragma once
// The inner loop of COUNT over records: the keys of a run of records counted
// into one CountShard.
// Thread-safe as far as each thread counts into a shard of its own.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/results/count/ByteOrder.h"

namespace summary_count {
namespace {

// Counts into `shard` the keys of `count` records (W words at `offsets`, the
// time at `timeOffset`) that belong to shard `part` of `parts`, a group at a
// time: the slots of a group are asked for before the first of them is used.
template <size_t W, class Table>
void CountShardRecords(typename Table::Shard& shard, const uint8_t* records, size_t count, size_t stride,
                       size_t timeOffset, const size_t* offsets, size_t part, size_t parts)
{
    constexpr size_t kGroup = 16;
    uint8_t keys[kGroup][4 * W];
    uint64_t hashes[kGroup];
    int32_t times[kGroup];
    const uint8_t* record = records;
    const uint8_t* const end = records + count * stride;
    while (record != end) {
        shard.Reserve(kGroup);
        size_t n = 0;
        for (; n < kGroup && record != end; record += stride) {
            if constexpr (W == 1) {
                // A single field is a number: its key is the word itself.
                const int32_t word = LoadLE32(record + offsets[0]);
                std::memcpy(keys[n], &word, 4);
            } else {
                for (size_t f = 0; f < W; ++f)
                    std::memcpy(keys[n] + 4 * f, record + offsets[f], 4);
            }
            const uint64_t h = Table::Hash(keys[n]);
            if (parts > 1 && Table::ShardOf(h, parts) != part)
                continue;
            hashes[n] = h;
            times[n] = LoadLE32(record + timeOffset);
            shard.Prefetch(h);
            ++n;
        }
        for (size_t i = 0; i < n; ++i)
            shard.AddHashed(keys[i], hashes[i], times[i]);
    }
}

}  // namespace
}  // namespace summary_count
