#pragma once
// COUNT of a block of records into the shards of a table on one thread per
// shard, by partitioning: each thread first copies its slice's keys and times
// into one list per shard, then counts the lists of its own shard.
// Runs on threads that stay (RunOnThreads); the table is used by that call alone.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/results/count/BigArray.h"
#include "console/results/count/ByteOrder.h"
#include "console/results/count/CountShardRecords.h"
#include "console/results/count/OnThreads.h"

namespace summary_count {
namespace {

// From this many records a sharded table is fed by partitioning them first,
// rather than by every thread reading every record for the keys of its shard.
constexpr size_t kPartitionFrom = size_t{1} << 16;

// Counts the keys of `count` records into the `parts` shards of `table` on
// `parts` threads in two steps: each thread copies the key and time bytes of
// its own slice of the records into one list per shard, then each thread
// counts the lists of its shard. A cell's count, first and last time do not
// depend on the order its keys come in.
template <size_t W, class Table>
void PartitionRecords(Table& table, const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                      const size_t* offsets, size_t parts)
{
    constexpr size_t kEntry = 4 * W + 4;  // the key words as in the record, then the time
    std::vector<BigArray<uint8_t>>& lists = table.PartitionLists(parts * parts);  // [slice * parts + shard]
    // List i holds bytes [Start(i), ends[i]) of lists[i]. The lists a thread
    // fills at once start at different offsets within their pages, so that
    // their ends do not compete for the same sets of the processor's cache.
    auto start = [](size_t list) { return 64 * ((7 * list) % 61); };
    std::vector<size_t> ends(parts * parts, 0);
    auto split = [&](size_t slice) {
        const size_t from = count * slice / parts, to = count * (slice + 1) / parts;
        BigArray<uint8_t>* mine = &lists[slice * parts];
        // Room for a quarter more than an even share, of slices rounded up to
        // a power of two, so that blocks of about one size find their lists
        // long enough.
        const size_t share = std::bit_ceil(to - from);
        const size_t expected = (share / parts + share / (4 * parts) + 16) * kEntry;
        std::vector<size_t> used(parts);
        for (size_t s = 0; s < parts; ++s) {
            used[s] = start(slice * parts + s);
            // A list too short for this block grows where it lies, keeping
            // the pages the last blocks took in.
            if (mine[s].size() < used[s] + expected)
                mine[s].Grow(used[s] + expected, false);
        }
        uint8_t key[4 * W];
        for (const uint8_t* record = records + from * stride; record != records + to * stride; record += stride) {
            if constexpr (W == 1) {
                const int32_t word = LoadLE32(record + offsets[0]);
                std::memcpy(key, &word, 4);
            } else {
                for (size_t f = 0; f < W; ++f)
                    std::memcpy(key + 4 * f, record + offsets[f], 4);
            }
            const size_t s = Table::ShardOf(Table::Hash(key), parts);
            if (used[s] + kEntry > mine[s].size())
                mine[s].Grow(mine[s].size() * 2, false);
            uint8_t* entry = mine[s].data() + used[s];
            for (size_t f = 0; f < W; ++f)
                std::memcpy(entry + 4 * f, record + offsets[f], 4);
            std::memcpy(entry + 4 * W, record + timeOffset, 4);
            used[s] += kEntry;
        }
        std::copy(used.begin(), used.end(), ends.begin() + static_cast<std::ptrdiff_t>(slice * parts));
    };
    size_t entryOffsets[W];
    for (size_t f = 0; f < W; ++f)
        entryOffsets[f] = 4 * f;
    auto count_ = [&](size_t part) {
        for (size_t slice = 0; slice < parts; ++slice) {
            const size_t list = slice * parts + part;
            CountShardRecords<W, Table>(table.ShardAt(part), lists[list].data() + start(list),
                                        (ends[list] - start(list)) / kEntry, kEntry, 4 * W, entryOffsets, 0, 1);
        }
    };
    RunOnThreads(parts, split);
    RunOnThreads(parts, count_);
}

}  // namespace
}  // namespace summary_count
