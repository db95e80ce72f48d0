#pragma once
// COUNT of a block of records into a PackedCountTable, choosing between
// counting by sorting and counting by hashing as the records come: keys of
// several fields start by sorting and keep to it while nearly every record
// brings a key of its own (SummaryCountKeepsSorting), else go to hash tables.
// Runs on threads that stay (RunOnThreads); the table is used by that call alone.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/results/count/ByteOrder.h"
#include "console/results/count/CountApart.h"
#include "console/results/count/CountChoices.h"
#include "console/results/count/HashRecords.h"

namespace summary_count {
namespace {

// Records of keys of several fields after which COUNT no longer chooses
// between sorting and hashing (see CountRecords).
constexpr size_t kDecideSortingAt = size_t{1} << 20;

// Whether the records to come of `table` are counted apart on `threads`
// threads: while the table counts apart, or when it counts in one hash table
// and the keys the whole file is expected to bring (`expectedRecords`, 0 when
// not known) fit a table per thread. A table of several fields that has seen
// nothing yet starts by sorting instead.
template <size_t W, class Table>
bool CountsApart(const Table& table, unsigned threads, int64_t expectedRecords)
{
    if (threads < 2 || table.Sorting() || table.Shards() != 1)
        return false;
    if (table.ApartShards() > 0)
        return true;
    if (W > 1 && table.Seen() == 0 && table.Size() == 0)
        return false;
    return SummaryCountCountsApart(table.Seen(), table.Size(), expectedRecords,
                                   W == 1 ? kApartKeys : kApartKeysOfFields);
}

// Counts the keys of `count` records into `table` with up to `threads`
// threads; the bytes of the last record's key go to `lastKey`. Returns that
// key's count, or -1 when it is not known yet (the table is counting by
// sorting: Table::CountOf finds it when asked).
template <size_t W, class Table>
int32_t CountRecords(Table& table, const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                     const size_t* offsets, unsigned threads, uint8_t* lastKey, int64_t expectedRecords = 0)
{
    size_t done = 0;
    if (CountsApart<W>(table, threads, expectedRecords)) {
        // Keys that outgrew a table per thread are split by hash from the next block on.
        if (!CountApart<W, Table>(table, records, count, stride, timeOffset, offsets, threads))
            table.GatherApart(threads);
        table.AddSeen(count);
        done = count;
    } else {
        table.GatherApart(threads);
    }
    if constexpr (W > 1) {
        if (done < count) {
            // Keys of several fields count by sorting when, after the first
            // records, nearly half of the records brought a key of their own.
            // A table that starts empty counts its first records by sorting;
            // once it has seen enough of them, their rows are summed, and the
            // keys go to hash tables when they are few.
            if (threads > 1 && !table.Sorting() && table.Seen() == 0 && table.Size() == 0)
                table.StartSorting(threads);
            if (table.Sorting() && table.Seen() < kDecideSortingAt) {
                done = std::min(count, kDecideSortingAt - table.Seen());
                table.AppendRecords(records, done, stride, timeOffset, offsets, threads);
                table.AddSeen(done);
                if (table.Seen() >= kDecideSortingAt)
                    table.Decide(expectedRecords);
            }
            if (threads > 1 && !table.Sorting() && table.Seen() < kDecideSortingAt) {
                done = std::min(count, kDecideSortingAt - table.Seen());
                HashRecords<W>(table, records, done, stride, timeOffset, offsets, threads);
                table.AddSeen(done);
                if (table.Seen() >= kDecideSortingAt &&
                    SummaryCountSortsAfterHashing(table.Seen(), table.Size(), expectedRecords))
                    table.EnterSorting(threads);
            }
            if (table.Sorting() && done < count) {
                table.AppendRecords(records + done * stride, count - done, stride, timeOffset, offsets, threads);
                table.AddSeen(count - done);
                done = count;
            }
        }
    }
    if (done < count) {
        HashRecords<W>(table, records + done * stride, count - done, stride, timeOffset, offsets, threads);
        table.AddSeen(count - done);
    }
    RecordKey<W>(records + (count - 1) * stride, offsets, lastKey);
    if (table.Sorting())
        return -1;
    return table.CountOf(lastKey);
}

}  // namespace
}  // namespace summary_count
