#pragma once
// The inner loops of COUNT over records: the key of a record as the tables
// hold it, the keys of a run of records counted into one CountShard, and a
// slice of records read on demand a chunk at a time.
// Thread-safe as far as each thread counts into a shard of its own.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/results/count/ByteOrder.h"

namespace summary_count {
namespace {

// Puts the key of W fields (at `offsets`) of `record` at `key` as the tables
// hold it: a single field as a number, several as their bytes.
template <size_t W>
inline void RecordKey(const uint8_t* record, const size_t* offsets, uint8_t* key)
{
    if constexpr (W == 1) {
        const int32_t word = LoadLE32(record + offsets[0]);
        std::memcpy(key, &word, 4);
    } else {
        for (size_t f = 0; f < W; ++f)
            std::memcpy(key + 4 * f, record + offsets[f], 4);
    }
}

// Reads records [from, to) that `read` gives on demand, up to `perChunk` at a
// time into `chunk`, handing each chunk to take(records, n), and the key of
// the last record taken to `lastKey`. Stops at a read that comes back short
// (the file ends there now). Returns the records taken.
template <size_t W, class Reader, class Take>
size_t ReadRecordChunks(const Reader& read, size_t from, size_t to, size_t perChunk, size_t stride, uint8_t* chunk,
                        const size_t* offsets, uint8_t* lastKey, Take&& take)
{
    size_t at = from;
    while (at < to) {
        const size_t want = std::min(perChunk, to - at);
        const size_t got = std::min(want, read(at, want * stride, chunk) / stride);
        if (got > 0) {
            take(chunk, got);
            RecordKey<W>(chunk + (got - 1) * stride, offsets, lastKey);
        }
        at += got;
        if (got < want)
            break;
    }
    return at - from;
}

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
            RecordKey<W>(record, offsets, keys[n]);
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
