#pragma once
// COUNT of a block of records into the shards of a table on one thread per
// shard, by partitioning: each thread first copies its slice's keys and times
// (from records in memory, or read on demand) into one list per shard, then
// counts the lists of its own shard.
// Runs on threads that stay (RunOnThreads); the table is used by that call alone.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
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

// The most threads (and shards) PartitionRecords partitions for.
constexpr size_t kMaxPartitionParts = 64;

// From this many records a sharded table is fed by partitioning them first,
// rather than by every thread reading every record for the keys of its shard.
constexpr size_t kPartitionFrom = size_t{1} << 16;

// Counts the keys of `count` records into the `parts` shards of `table` on
// `parts` threads in two steps: each thread copies the key and time bytes of
// its own slice of the records (the runs of records `runs(slice, put)` hands
// to put(records, n)) into one list per shard, then each thread counts the
// lists of its shard. A cell's count, first and last time do not depend on
// the order its keys come in.
template <size_t W, class Table, class Runs>
void PartitionRuns(Table& table, size_t count, size_t stride, size_t timeOffset, const size_t* offsets,
                   size_t parts, Runs&& runs)
{
    constexpr size_t kEntry = 4 * W + 4;  // the key words as in the record, then the time
    const size_t lists = parts * parts;   // list [slice * parts + shard]
    auto& partitions = table.Partitions(lists);
    // Each list has room for an eighth more than an even share of its slice
    // (the many records of a slice share themselves out evenly by hash) in
    // one area, whose pages are taken in once and kept for the blocks after,
    // which are no larger; the entries of a list that fills its room (keys
    // far from even, a larger block) go on in its spill. The lists a thread
    // fills at once start at different offsets within their pages, so that
    // their ends do not compete for the same sets of the processor's cache.
    auto start = [](size_t list) { return 64 * ((7 * list) % 61); };
    const size_t share = (count + parts - 1) / parts;
    const size_t room = ((share / parts + share / (8 * parts) + 64) * kEntry + 64 * 61 + 4095) / 4096 * 4096;
    partitions.area.Grow(lists * room, false);
    uint8_t* const area = partitions.area.data();
    std::vector<size_t> ends(lists, 0), spilled(lists, 0);
    auto split = [&](size_t slice) {
        uint8_t* next[kMaxPartitionParts];
        uint8_t* limit[kMaxPartitionParts];
        for (size_t s = 0; s < parts; ++s) {
            const size_t list = slice * parts + s;
            next[s] = area + list * room + start(list);
            limit[s] = area + (list + 1) * room;
        }
        auto put = [&](const uint8_t* records, size_t n) {
            uint8_t key[4 * W];
            for (const uint8_t* record = records; record != records + n * stride; record += stride) {
                RecordKey<W>(record, offsets, key);
                const size_t s = Table::ShardOf(Table::Hash(key), parts);
                uint8_t* entry = next[s];
                if (entry + kEntry <= limit[s]) {
                    next[s] += kEntry;
                } else {
                    const size_t list = slice * parts + s;
                    BigArray<uint8_t>& spill = partitions.spills[list];
                    if (spilled[list] + kEntry > spill.size())
                        spill.Grow(std::max<size_t>(size_t{64} << 10, spill.size() * 2), false);
                    entry = spill.data() + spilled[list];
                    spilled[list] += kEntry;
                }
                for (size_t f = 0; f < W; ++f)
                    std::memcpy(entry + 4 * f, record + offsets[f], 4);
                std::memcpy(entry + 4 * W, record + timeOffset, 4);
            }
        };
        runs(slice, put);
        for (size_t s = 0; s < parts; ++s)
            ends[slice * parts + s] = static_cast<size_t>(next[s] - area);
    };
    size_t entryOffsets[W];
    for (size_t f = 0; f < W; ++f)
        entryOffsets[f] = 4 * f;
    auto count_ = [&](size_t part) {
        for (size_t slice = 0; slice < parts; ++slice) {
            const size_t list = slice * parts + part;
            const size_t first = list * room + start(list);
            CountShardRecords<W, Table>(table.ShardAt(part), area + first, (ends[list] - first) / kEntry, kEntry,
                                        4 * W, entryOffsets, 0, 1);
            CountShardRecords<W, Table>(table.ShardAt(part), partitions.spills[list].data(), spilled[list] / kEntry,
                                        kEntry, 4 * W, entryOffsets, 0, 1);
        }
    };
    RunOnThreads(parts, split);
    RunOnThreads(parts, count_);
}

// PartitionRuns over `count` records in memory, a slice for each thread.
template <size_t W, class Table>
void PartitionRecords(Table& table, const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                      const size_t* offsets, size_t parts)
{
    PartitionRuns<W>(table, count, stride, timeOffset, offsets, parts, [&](size_t slice, auto& put) {
        const size_t from = count * slice / parts, to = count * (slice + 1) / parts;
        put(records + from * stride, to - from);
    });
}

// PartitionRuns over up to `count` records that `read` gives on demand, each
// thread reading its slice a small chunk at a time (into the table's
// ReadBuffer, kept from block to block) and partitioning it while it is in
// its cache. A slice ends at a read that comes back short (the file ends
// there now): the records counted are all those read. The last counted
// record's key goes to `lastKey`. Returns the records counted.
template <size_t W, class Table, class Reader>
size_t PartitionReadRecords(Table& table, const Reader& read, size_t count, size_t stride, size_t timeOffset,
                            const size_t* offsets, size_t parts, uint8_t* lastKey)
{
    const size_t perChunk = std::max<size_t>(1, Table::kReadChunkBytes / stride);
    BigArray<uint8_t>& chunks = table.ReadBuffer();
    chunks.Grow(parts * perChunk * stride, false);
    struct Slice {
        size_t counted = 0;
        uint8_t last[4 * W] = {};
    };
    std::vector<Slice> slices(parts);
    PartitionRuns<W>(table, count, stride, timeOffset, offsets, parts, [&](size_t s, auto& put) {
        const size_t from = count * s / parts, to = count * (s + 1) / parts;
        slices[s].counted = ReadRecordChunks<W>(read, from, to, perChunk, stride, chunks.data() + s * perChunk * stride,
                                                offsets, slices[s].last, put);
    });
    size_t total = 0;
    for (const Slice& slice : slices) {
        if (slice.counted > 0)
            std::memcpy(lastKey, slice.last, 4 * W);
        total += slice.counted;
    }
    return total;
}

}  // namespace
}  // namespace summary_count
