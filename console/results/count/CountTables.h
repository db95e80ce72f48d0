#pragma once
// The tables one COUNT counts its keys in, and the choice among them: keys of
// one field as numbers, texts by their bytes, keys of several fields as fixed
// keys of two to four words (or in key order once their lengths differ); and
// for a block of records which table takes them and how: read apart on
// threads, partitioned as they are read, or a block at a time.
// Not thread-safe: one SummaryFunction drives it; the threads it starts for a
// block are joined before the call returns.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "console/results/ByteKey.h"
#include "console/results/SummaryFunction.h"
#include "console/results/count/BytesCountTable.h"
#include "console/results/count/CountCell.h"
#include "console/results/count/CountChoices.h"
#include "console/results/count/CountReadRecords.h"
#include "console/results/count/CountRecords.h"
#include "console/results/count/FixedKeyCountTable.h"
#include "console/results/count/PackedCountTable.h"
#include "console/results/count/PartitionRecords.h"
#include "console/results/count/RowWriter.h"

namespace summary_count {
namespace {

// Whether the records still to come are read and counted apart into `table`
// (CountReadRecords), after `seen` records of `expected`: while the table
// counts in one hash table and its keys stay within `limit`, from the start
// only when the keys the whole file is expected to bring do too (once counting
// apart, the tables themselves tell).
template <class Table>
bool ReadsApartInto(const Table& table, size_t limit, int64_t seen, int64_t expected)
{
    if (table.Sorting() || table.Shards() != 1 || table.Size() > limit)
        return false;
    return table.ApartShards() > 0 ||
           SummaryCountCountsApart(static_cast<uint64_t>(std::max<int64_t>(0, seen)), table.Size(), expected, limit);
}

// Whether the records still to come are read and partitioned over the
// shards of `table` (PartitionReadRecords): while it counts by hashing in a
// shard for each of `threads` threads, keys of several fields once past the
// records after which they may still go to sorting (until then CountRecords
// counts them, and decides).
template <size_t W, class Table>
bool ReadsPartitionedInto(const Table& table, unsigned threads)
{
    return threads >= 2 && threads <= kMaxPartitionParts && !table.Sorting() && table.ApartShards() == 0 &&
           table.Shards() == threads && (W == 1 || table.Seen() >= kDecideSortingAt);
}

// The keys one COUNT has counted, by the kind of its values.
class CountTables {
public:
    // The key a block of records ended with and its count, which the function
    // keeps as its current key and result (a count below 0: found when asked).
    struct Last {
        uint8_t key[16];
        size_t length = 0;
        int32_t count = 0;
    };

    void Clear()
    {
        m_numbers.Clear();
        m_bytes.Clear();
        m_keys.Clear();
        m_mixedKeys.clear();
        m_mixed = false;
        m_outgrew = false;
        m_threads = 1;
    }

    // Adds up the keys the threads counted apart, before the tables are
    // counted into a key at a time, or written.
    void Gather()
    {
        m_numbers.GatherApart(m_threads);
        m_keys.GatherApart(m_threads);
    }

    // Whether COUNT over `fields` fields of `valueType` counts its keys as
    // numbers (one field), or as keys of two to four words.
    static bool CountsWords(int32_t valueType, size_t fields)
    {
        return fields == 1 && valueType != SV_TEXT && valueType != SV_BYTE_KEY && valueType != SV_FIXED_STRING;
    }
    bool CountsFixedKeys(int32_t valueType, size_t fields) const
    {
        return valueType == SV_BYTE_KEY && fields >= 2 && fields <= 4 && !m_mixed && m_keys.KeyLength() == 4 * fields;
    }

    // Counts one value (`word`, or the `length` bytes of `data` for texts and
    // byte keys) at time `t`; returns the value's count so far.
    int32_t Add(int32_t valueType, int32_t word, const uint8_t* data, size_t length, int32_t t)
    {
        Gather();
        switch (valueType) {
        case SV_TEXT: {
            const void* zero = std::memchr(data, 0, length);
            if (zero != nullptr)
                length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
            return m_bytes.Add(data, length, t);
        }
        case SV_BYTE_KEY:
            if (!m_mixed && m_keys.Size() == 0 && m_keys.KeyLength() != length)
                m_keys.SetKeyLength(length);
            if (!m_mixed && m_keys.KeyLength() != length) {
                // A key of another length: from now on keys are kept in key order,
                // where keys that agree over the shorter length are one key.
                m_mixed = true;
                m_keys.ForEach([&](std::string_view key, const CountCell& cell) {
                    // (Keys counted by sorting come in key order: each then goes at the end.)
                    m_mixedKeys.emplace_hint(m_mixedKeys.end(), std::string(key), cell);
                });
                m_keys.Clear();
            }
            if (m_mixed) {
                const std::string_view key(reinterpret_cast<const char*>(data), length);
                auto it = m_mixedKeys.find(key);
                if (it == m_mixedKeys.end())
                    it = m_mixedKeys.emplace(std::string(key), CountCell{}).first;
                return it->second.Add(t);
            }
            return m_keys.Add(data, t);
        case SV_FIXED_STRING:
            return AddWord(-1, t);
        default:
            return AddWord(word, t);
        }
    }

    // Whether the records to come are read and counted apart (after `seen`
    // records of `expected`).
    bool ReadsApart(int32_t valueType, size_t fields, int64_t seen, int64_t expected) const
    {
        bool apart = false;
        if (!m_outgrew)
            WithTable(*this, valueType, fields, [&](const auto& table, auto w) {
                apart = ReadsApartInto(table, w == 1 ? kReadApartKeys : kReadApartKeysOfFields, seen, expected);
            });
        return apart;
    }

    // Whether the records to come are read and partitioned over the shards
    // its `threads` threads count.
    bool ReadsPartitioned(int32_t valueType, size_t fields, unsigned threads) const
    {
        bool partitioned = false;
        WithTable(*this, valueType, fields, [&](const auto& table, auto w) {
            partitioned = ReadsPartitionedInto<decltype(w)::value>(table, threads);
        });
        return partitioned;
    }

    // Counts `n` records read through `read` when they are to be read apart
    // or partitioned; the records counted (`last` filled when above 0), -1
    // when they are to be counted the other ways.
    int64_t AddReadRecords(int32_t valueType, const SummaryFunction::RecordReader& read, size_t n, size_t stride,
                           size_t timeOffset, const size_t* offsets, size_t fields, unsigned threads, int64_t seen,
                           int64_t expected, Last& last)
    {
        // Keys once too many to count apart are counted the other ways from then
        // on, as are keys expected to be too many: partitioned as they are read
        // once the table is split over the threads, else a block at a time.
        const bool apart = ReadsApart(valueType, fields, seen, expected);
        if (!apart && (n < kPartitionFrom || !ReadsPartitioned(valueType, fields, threads)))
            return -1;
        int64_t counted = -1;
        WithTable(*this, valueType, fields, [&](auto& table, auto w) {
            constexpr size_t W = decltype(w)::value;
            if (apart) {
                counted = CountReadRecords<W>(table, read, n, stride, timeOffset, offsets, threads, last.key, m_outgrew);
            } else {
                counted = static_cast<int64_t>(
                    PartitionReadRecords<W>(table, read, n, stride, timeOffset, offsets, threads, last.key));
                table.AddSeen(static_cast<size_t>(counted));
            }
            if (counted <= 0)
                return;
            last.count = table.CountOf(last.key);
            last.length = 4 * W;
        });
        if (counted >= 0)
            m_threads = std::max(1u, threads);
        return counted;
    }

    // Counts a block of `n` records in memory into the table of their keys;
    // false when COUNT does not count them a block at a time (texts, byte keys
    // of other lengths).
    bool AddRecords(int32_t valueType, const uint8_t* records, size_t n, size_t stride, size_t timeOffset,
                    const size_t* offsets, size_t fields, unsigned threads, int64_t expected, Last& last)
    {
        m_threads = std::max(1u, threads);
        if (CountsWords(valueType, fields)) {
            last.count = CountRecords<1>(m_numbers, records, n, stride, timeOffset, offsets, threads, last.key, expected);
            last.length = 4;
            return true;
        }
        if (valueType != SV_BYTE_KEY || fields < 2 || fields > 4 || m_mixed)
            return false;
        const size_t length = 4 * fields;
        if (m_keys.Size() == 0 && m_keys.KeyLength() != length)
            m_keys.SetKeyLength(length);
        if (m_keys.KeyLength() != length)
            return false;
        if (fields == 2)
            last.count = CountRecords<2>(m_keys.Two(), records, n, stride, timeOffset, offsets, threads, last.key, expected);
        else if (fields == 3)
            last.count = CountRecords<3>(m_keys.Three(), records, n, stride, timeOffset, offsets, threads, last.key, expected);
        else
            last.count = CountRecords<4>(m_keys.Four(), records, n, stride, timeOffset, offsets, threads, last.key, expected);
        last.length = length;
        return true;
    }

    // The threads COUNT would gain from for its next block, of `available`,
    // after `seen` records of `expected`.
    unsigned Threads(int32_t valueType, int64_t seen, int64_t expected, unsigned available) const
    {
        uint64_t keys = 0;
        if (valueType == SV_BYTE_KEY && !m_mixed && m_keys.KeyLength() >= 8 && m_keys.KeyLength() <= 16)
            keys = m_keys.Size();
        else if (valueType != SV_TEXT && valueType != SV_BYTE_KEY && valueType != SV_FIXED_STRING)
            keys = m_numbers.Size();
        else
            return 1;
        return SummaryCountGainsFromThreads(static_cast<uint64_t>(std::max<int64_t>(0, seen)), keys, expected)
                   ? available
                   : 1;
    }

    // The count of a fixed key of two to four words that a block left to be
    // found when asked; false (nothing found) for a key of another length.
    bool CountOfKey(const std::string& key, int32_t& count)
    {
        const auto* data = reinterpret_cast<const uint8_t*>(key.data());
        switch (key.size()) {
        case 8: count = m_keys.Two().CountOf(data); return true;
        case 12: count = m_keys.Three().CountOf(data); return true;
        case 16: count = m_keys.Four().CountOf(data); return true;
        default: return false;
        }
    }

    // Writes every key with its count and times, in the order of its table.
    void Write(RowWriter& out, int32_t valueType)
    {
        Gather();
        if (m_mixed) {
            for (const auto& [key, cell] : m_mixedKeys)
                PutKeyCell(out, key, cell);
        } else if (valueType == SV_BYTE_KEY) {
            m_keys.Write(out);
        } else if (valueType == SV_TEXT) {
            m_bytes.Write(out);
        } else {
            m_numbers.Write(out);
        }
    }

private:
    int32_t AddWord(int32_t word, int32_t t)
    {
        uint8_t key[4];
        std::memcpy(key, &word, 4);
        return m_numbers.Add(key, t);
    }

    // Calls f(table, W) with the table COUNT over `fields` fields counts its
    // keys in, as numbers (W is 1) or as keys of two to four words (W is 2 to
    // 4). False when it counts them neither way (texts, byte keys of other
    // lengths).
    template <class Self, class F>
    static bool WithTable(Self& self, int32_t valueType, size_t fields, F&& f)
    {
        if (CountsWords(valueType, fields)) {
            f(self.m_numbers, std::integral_constant<size_t, 1>{});
            return true;
        }
        if (!self.CountsFixedKeys(valueType, fields))
            return false;
        if (fields == 2)
            f(self.m_keys.Two(), std::integral_constant<size_t, 2>{});
        else if (fields == 3)
            f(self.m_keys.Three(), std::integral_constant<size_t, 3>{});
        else
            f(self.m_keys.Four(), std::integral_constant<size_t, 4>{});
        return true;
    }

    WordCountTable m_numbers;
    BytesCountTable m_bytes;     // texts (value type 0)
    FixedKeyCountTable m_keys;   // byte keys (22) while they all have one length
    std::map<std::string, CountCell, ByteKeyLess> m_mixedKeys;  // byte keys of unequal lengths
    bool m_mixed = false;
    bool m_outgrew = false;      // keys outgrew counting apart (AddReadRecords)
    unsigned m_threads = 1;      // the threads the last block was counted on
};

}  // namespace
}  // namespace summary_count
