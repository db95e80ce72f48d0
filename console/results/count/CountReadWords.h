#pragma once
// COUNT over one field holding few keys, of records read on demand: each
// thread reads a slice of the records a small chunk at a time and counts it
// into cells of its own while the chunk is in its cache (small keys in cells
// indexed by the key); the cells are added to the table after.
// Starts and joins its threads within the call; the table is used by that
// call alone, `read` is called from every thread at once.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "console/results/SummaryFunction.h"
#include "console/results/count/ByteOrder.h"
#include "console/results/count/CountCell.h"
#include "console/results/count/HashRecords.h"

namespace summary_count {
namespace {

// Single-field keys from 0 to kDenseKeys - 1 (dictionary ids, small numbers)
// that CountReadWords counts in cells indexed by the key.
constexpr size_t kDenseKeys = 1024;

// Counts the single-word keys of `count` records (at `offset`, the time at
// `timeOffset`) into `shard`, those below kDenseKeys into `dense` instead.
template <class Shard>
void CountWordRecords(Shard& shard, CountCell* dense, const uint8_t* records, size_t count, size_t stride,
                      size_t timeOffset, size_t offset)
{
    constexpr size_t kGroup = 16;
    uint8_t keys[kGroup][4];
    uint64_t hashes[kGroup];
    int32_t times[kGroup];
    const uint8_t* record = records;
    const uint8_t* const end = records + count * stride;
    while (record != end) {
        size_t n = 0;
        for (; n < kGroup && record != end; record += stride) {
            const int32_t word = LoadLE32(record + offset);
            const int32_t t = LoadLE32(record + timeOffset);
            if (static_cast<uint32_t>(word) < kDenseKeys) {
                dense[word].Add(t);
                continue;
            }
            std::memcpy(keys[n], &word, 4);
            hashes[n] = Shard::Hash(keys[n]);
            times[n] = t;
            shard.Prefetch(hashes[n]);
            ++n;
        }
        if (n == 0)
            continue;
        shard.Reserve(n);
        for (size_t i = 0; i < n; ++i)
            shard.AddHashed(keys[i], hashes[i], times[i]);
    }
}

// Counts the single-word keys of up to `count` records that `read` gives on
// demand into the one shard of `table`, which holds few keys: each of
// `threads` threads reads a slice of them a small chunk at a time and counts
// it into cells of its own while the chunk is in its cache; the cells are
// added to the table after. Once a slice holds more than kShardFrom keys in
// its hash table, every slice stops after its chunk. The records counted are
// those before the first that a slice did not count (a short read, or a
// stop): the cells of later slices are dropped. The last counted record's key
// goes to `lastKey`; `outgrew` tells whether the slices stopped for their
// keys. Returns the records counted, or -1 when the table does not count this
// way now (nothing is read then).
template <class Table>
int64_t CountReadWords(Table& table, const SummaryFunction::RecordReader& read, size_t count, size_t stride,
                       size_t timeOffset, size_t offset, unsigned threads, uint8_t* lastKey, bool& outgrew)
{
    if (threads < 2 || table.Sorting() || table.Shards() != 1 || table.Size() > kShardFrom ||
        count < kApartStep * threads)
        return -1;
    constexpr size_t kChunkBytes = size_t{96} << 10;
    const size_t perChunk = std::max<size_t>(1, kChunkBytes / stride);
    using Shard = typename Table::Shard;
    struct Slice {
        Shard shard;
        std::vector<CountCell> dense = std::vector<CountCell>(kDenseKeys);  // keys below kDenseKeys
        size_t counted = 0;
        int32_t last = 0;
    };
    std::vector<Slice> slices(threads);
    std::atomic<bool> outgrown{false};
    auto work = [&](size_t s) {
        const size_t from = count * s / threads, to = count * (s + 1) / threads;
        Slice& slice = slices[s];
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[perChunk * stride]);
        size_t at = from;
        while (at < to && (at == from || !outgrown.load(std::memory_order_relaxed))) {
            const size_t want = std::min(perChunk, to - at);
            const size_t got = std::min(want, read(at, want * stride, chunk.get()) / stride);
            if (got > 0) {
                CountWordRecords(slice.shard, slice.dense.data(), chunk.get(), got, stride, timeOffset, offset);
                slice.last = LoadLE32(chunk.get() + (got - 1) * stride + offset);
            }
            at += got;
            if (got < want)
                break;
            // Keys too many to count apart stop every slice.
            if (slice.shard.Size() > kShardFrom)
                outgrown.store(true, std::memory_order_relaxed);
        }
        slice.counted = at - from;
    };
    {
        std::vector<std::jthread> helpers;
        for (size_t w = 1; w < threads; ++w)
            helpers.emplace_back(work, w);
        work(0);
    }
    size_t total = 0;
    Shard& shard = table.ShardAt(0);
    for (size_t s = 0; s < threads; ++s) {
        const Slice& slice = slices[s];
        shard.AddShard(slice.shard);
        for (size_t k = 0; k < kDenseKeys; ++k) {
            if (slice.dense[k].count == 0)
                continue;
            const auto word = static_cast<int32_t>(k);
            uint8_t key[4];
            std::memcpy(key, &word, 4);
            shard.Reserve(1);
            shard.AddCell(key, Shard::Hash(key), slice.dense[k]);
        }
        if (slice.counted > 0)
            std::memcpy(lastKey, &slice.last, 4);
        total += slice.counted;
        if (slice.counted < count * (s + 1) / threads - count * s / threads)
            break;
    }
    table.AddSeen(total);
    outgrew = outgrown.load(std::memory_order_relaxed);
    return static_cast<int64_t>(total);
}

}  // namespace
}  // namespace summary_count
