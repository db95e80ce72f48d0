#pragma once
// COUNT of a block of records into the hash shards of a table on up to a
// given number of threads: few keys counted apart by slice and added up, more
// keys split over one shard per thread (partitioned for large blocks).
// Runs on threads that stay (RunOnThreads); the table is used by that call alone.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/results/count/CountShardRecords.h"
#include "console/results/count/OnThreads.h"
#include "console/results/count/PartitionRecords.h"

namespace summary_count {
namespace {

// Records of a slice between two looks at the size of the shard it is
// counted into, in SliceRecordsApart.
constexpr size_t kApartStep = size_t{1} << 14;
// Keys up to which a table counted on several threads stays one shard.
constexpr size_t kShardFrom = size_t{1} << 14;

// Counts `count` records split into `threads` slices, each into a shard of
// its own on a thread of its own, and adds those shards to `into`. A slice
// stops once its shard holds more than `limit` keys; the records it left
// (from, count) are added to `left`.
template <size_t W, class Table>
void SliceRecordsApart(typename Table::Shard& into, const uint8_t* records, size_t count, size_t stride,
                       size_t timeOffset, const size_t* offsets, unsigned threads, size_t limit,
                       std::vector<std::pair<size_t, size_t>>& left)
{
    std::vector<typename Table::Shard> shards(threads);
    std::vector<size_t> ends(threads);
    auto work = [&](size_t slice) {
        const size_t from = count * slice / threads, to = count * (slice + 1) / threads;
        size_t at = from;
        while (at < to && shards[slice].Size() <= limit) {
            const size_t n = std::min(kApartStep, to - at);
            CountShardRecords<W, Table>(shards[slice], records + at * stride, n, stride, timeOffset, offsets, 0, 1);
            at += n;
        }
        ends[slice] = at;
    };
    RunOnThreads(threads, work);
    for (size_t slice = 0; slice < threads; ++slice) {
        into.AddShard(shards[slice]);
        const size_t to = count * (slice + 1) / threads;
        if (ends[slice] < to)
            left.emplace_back(ends[slice], to - ends[slice]);
    }
}

// Counts the keys of `count` records into the shards of `table` with up to
// `threads` threads, one shard each.
template <size_t W, class Table>
void HashRecords(Table& table, const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                 const size_t* offsets, unsigned threads)
{
    // Keys that fit in a core's cache are counted by each thread in a table
    // of its own over a slice of the records, the tables added up after; the
    // table is split over the threads only once it holds more keys.
    constexpr size_t kProbe = size_t{1} << 16;  // records counted between two looks at the table's size
    size_t done = 0;
    if (threads > 1 && table.Shards() == 1) {
        if (table.Size() <= kShardFrom && count >= kApartStep * threads) {
            std::vector<std::pair<size_t, size_t>> left;
            SliceRecordsApart<W, Table>(table.ShardAt(0), records, count, stride, timeOffset, offsets, threads,
                                        kShardFrom, left);
            // A slice left records only when its keys outgrew the limit: the
            // table now holds more keys, and is split for the rest.
            for (const auto& [from, n] : left)
                HashRecords<W>(table, records + from * stride, n, stride, timeOffset, offsets, threads);
            return;
        }
        while (done < count && table.Size() <= kShardFrom) {
            const size_t n = std::min(kProbe, count - done);
            CountShardRecords<W, Table>(table.ShardAt(0), records + done * stride, n, stride, timeOffset, offsets, 0, 1);
            done += n;
        }
        if (table.Size() > kShardFrom)
            table.Reshard(threads);
    }
    const size_t parts = table.Shards();
    const size_t workers = std::min<size_t>(std::max(1u, threads), parts);
    if (workers > 1 && parts == workers && workers <= kMaxPartitionParts && count - done >= kPartitionFrom) {
        PartitionRecords<W, Table>(table, records + done * stride, count - done, stride, timeOffset, offsets,
                                   workers);
        return;
    }
    auto work = [&](size_t first) {
        for (size_t part = first; part < parts; part += workers)
            CountShardRecords<W, Table>(table.ShardAt(part), records + done * stride, count - done, stride,
                                        timeOffset, offsets, part, parts);
    };
    if (done < count)
        RunOnThreads(workers, work);
}

}  // namespace
}  // namespace summary_count
