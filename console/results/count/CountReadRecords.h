#pragma once
// COUNT over the keys of one to four fields, while they are not too many, of
// records read on demand: each thread reads a slice of the records a small
// chunk at a time and counts it into a table of its own while the chunk is in
// its cache (small keys of one field in cells indexed by the key); the tables
// are kept from block to block and added up once.
// Counts on threads that stay from block to block (RunOnThreads); the
// table is used by that call alone, `read` is called from every thread at once.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/results/SummaryFunction.h"
#include "console/results/count/ByteOrder.h"
#include "console/results/count/CountCell.h"
#include "console/results/count/CountShardRecords.h"
#include "console/results/count/HashRecords.h"
#include "console/results/count/OnThreads.h"

namespace summary_count {
namespace {

// Single-field keys from 0 to kDenseKeys - 1 (dictionary ids, small numbers)
// that CountReadRecords counts in cells indexed by the key.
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

// Keys up to which the threads of CountReadRecords go on counting apart: each
// thread's table may come to hold every key (as kApartKeys and
// kApartKeysOfFields in CountApart.h).
constexpr size_t kReadApartKeys = size_t{1} << 19;
constexpr size_t kReadApartKeysOfFields = size_t{1} << 16;

// Counts the keys of W fields (at `offsets`) of up to `count` records that
// `read` gives on demand into the shards `table` counts apart, one per
// thread, kept from call to call and gathered once
// (PackedCountTable::GatherApart): each of `threads` threads reads a slice of
// the records a small chunk at a time and counts it while the chunk is in its
// cache (keys of one field below kDenseKeys in cells indexed by the key,
// added to its shard at the end of the call). A slice ends at a read that
// comes back short (the file ends there now): the records counted are all
// those read.
// The last counted record's key goes to `lastKey`; `outgrew` tells whether a
// thread's shard came to hold more keys than counting apart allows (the keys
// are then counted the other ways from the next block on). Returns the
// records counted, or -1 when the table does not count this way now (nothing
// is read then).
template <size_t W, class Table>
int64_t CountReadRecords(Table& table, const SummaryFunction::RecordReader& read, size_t count, size_t stride,
                         size_t timeOffset, const size_t* offsets, unsigned threads, uint8_t* lastKey,
                         bool& outgrew)
{
    constexpr size_t kLimit = W == 1 ? kReadApartKeys : kReadApartKeysOfFields;
    if (threads < 2 || table.Sorting() || table.Shards() != 1 || table.Size() > kLimit ||
        count < kApartStep * threads)
        return -1;
    const size_t perChunk = std::max<size_t>(1, Table::kReadChunkBytes / stride);
    // Each thread's table is made at once as large as the keys seen so far
    // ask (rather than grown step by step from empty), and the memory each
    // reads its chunks into is taken once for all blocks: both here, so that
    // the threads, which take their pages in at once, do not wait on one
    // another's changes to the process's memory map.
    const size_t keysSoFar = table.ApartShards() == threads ? 0 : table.Size();
    table.MakeApart(threads);
    for (size_t s = 0; s < threads; ++s)
        table.ApartAt(s).Reserve(keysSoFar, false);
    BigArray<uint8_t>& chunks = table.ReadBuffer();
    chunks.Grow(threads * perChunk * stride, false);
    struct Slice {
        std::vector<CountCell> dense = std::vector<CountCell>(W == 1 ? kDenseKeys : 0);  // keys below kDenseKeys
        size_t counted = 0;
        uint8_t last[4 * W] = {};
    };
    std::vector<Slice> slices(threads);
    auto work = [&](size_t s) {
        const size_t from = count * s / threads, to = count * (s + 1) / threads;
        Slice& slice = slices[s];
        auto& shard = table.ApartAt(s);
        if (keysSoFar > 0)
            shard.Populate();
        slice.counted = ReadRecordChunks<W>(
            read, from, to, perChunk, stride, chunks.data() + s * perChunk * stride, offsets, slice.last,
            [&](const uint8_t* chunk, size_t got) {
                if constexpr (W == 1)
                    CountWordRecords(shard, slice.dense.data(), chunk, got, stride, timeOffset, offsets[0]);
                else
                    CountShardRecords<W, Table>(shard, chunk, got, stride, timeOffset, offsets, 0, 1);
            });
        if constexpr (W == 1) {
            for (size_t k = 0; k < kDenseKeys; ++k) {
                if (slice.dense[k].count == 0)
                    continue;
                const auto word = static_cast<int32_t>(k);
                uint8_t key[4];
                std::memcpy(key, &word, 4);
                shard.Reserve(1);
                shard.AddCell(key, Table::Shard::Hash(key), slice.dense[k]);
            }
        }
    };
    RunOnThreads(threads, work);
    size_t total = 0;
    for (size_t s = 0; s < threads; ++s) {
        if (slices[s].counted > 0)
            std::memcpy(lastKey, slices[s].last, 4 * W);
        total += slices[s].counted;
    }
    table.AddSeen(total);
    outgrew = table.ApartSize() > kLimit;
    return static_cast<int64_t>(total);
}

}  // namespace
}  // namespace summary_count
