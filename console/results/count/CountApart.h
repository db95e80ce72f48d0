#pragma once
// COUNT of a block of records on several threads, each counting the runs of
// records it takes in a table of its own (the keys of few, or not too many,
// keys); the tables are kept from block to block and added up once.
// Counts on threads that stay (RunOnThreads); the table is used by that call alone.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/results/count/CountShardRecords.h"
#include "console/results/count/OnThreads.h"

namespace summary_count {
namespace {

// Keys up to which each counting thread keeps a table of its own: every
// table may come to hold every key, so that their memory is the threads
// times that of one table (at most some 24 MB each).
constexpr size_t kApartKeys = size_t{1} << 19;
// The same for keys of several fields (see SummaryCountCountsApart).
constexpr size_t kApartKeysOfFields = size_t{1} << 16;
// Records a thread takes at a time: the threads take runs as they finish
// the last, so that a thread the machine holds back only counts fewer.
constexpr size_t kApartRun = size_t{1} << 12;

// Counts the keys of `count` records into the shards `table` counts apart,
// one per thread, on `threads` threads. False when a thread's shard came to
// hold more than kApartKeys keys: the keys are then too many to go on this
// way (the block is counted all the same).
template <size_t W, class Table>
bool CountApart(Table& table, const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                const size_t* offsets, unsigned threads)
{
    table.MakeApart(threads);
    std::atomic<size_t> next{0};
    std::atomic<bool> outgrown{false};
    auto work = [&](size_t t) {
        auto& shard = table.ApartAt(t);
        for (size_t from = next.fetch_add(kApartRun, std::memory_order_relaxed); from < count;
             from = next.fetch_add(kApartRun, std::memory_order_relaxed))
            CountShardRecords<W, Table>(shard, records + from * stride, std::min(kApartRun, count - from), stride,
                                        timeOffset, offsets, 0, 1);
        if (shard.Size() > kApartKeys)
            outgrown.store(true, std::memory_order_relaxed);
    };
    // No more threads than runs of records (the shards of the others stay as they are).
    RunOnThreads(std::min<size_t>(threads, (count + kApartRun - 1) / kApartRun), work);
    return !outgrown.load(std::memory_order_relaxed);
}

}  // namespace
}  // namespace summary_count
