#pragma once
// COUNT's table of keys of W 32-bit words (one field, or two to four fields):
// the keys in one CountShard, or split by hash over one shard per counting
// thread, or, while nearly every record brings a key of its own, kept as rows
// and sorted; written as one list in key order. The class is one piece of
// about 700 lines because its ways of counting (shards, sorting) hand their
// keys to each other and share the writing.
// Owns its shards and rows. Not thread-safe: one caller at a time; the table
// runs its own parts on threads inside a call (RunOnThreads), and callers
// that count on several threads (CountShardRecords and its kin) give each
// thread a shard of its own through ShardAt.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "console/results/count/BigArray.h"
#include "console/results/count/BigList.h"
#include "console/results/count/ByteOrder.h"
#include "console/results/count/ByteSink.h"
#include "console/results/count/CountCell.h"
#include "console/results/count/CountChoices.h"
#include "console/results/count/CountShard.h"
#include "console/results/count/OnThreads.h"
#include "console/results/count/RowWriter.h"

namespace summary_count {
namespace {

// Counts of keys of W words in one shard, or split by hash over several
// shards, one for each thread that counts; written as one list in key order.
template <size_t W, bool SignedOrder>
class PackedCountTable {
public:
    using Shard = CountShard<W, SignedOrder>;

    PackedCountTable() : m_shards(1) {}

    static uint64_t Hash(const uint8_t* key) { return Shard::Hash(key); }
    // Bytes of keys and times on their way to the shards (PartitionRecords):
    // one area cut into a list per slice of a block and shard, and a list
    // of its own for each that outgrows its room. Kept from block to block,
    // so that a block's lists take no new memory.
    struct PartitionLists {
        BigArray<uint8_t> area;
        std::vector<BigArray<uint8_t>> spills;
    };
    PartitionLists& Partitions(size_t lists)
    {
        if (m_lists.spills.size() != lists) {
            m_lists.spills.clear();
            m_lists.spills.resize(lists);
        }
        return m_lists;
    }
    // Keys held: exact while counting in the shards, at most the rows held
    // while sorting.
    size_t Size() const
    {
        if (m_sorting)
            return m_singleCount + m_held.size();
        size_t n = 0;
        for (const Shard& shard : m_shards)
            n += shard.Size();
        return n + ApartSize();
    }
    size_t Shards() const { return m_shards.size(); }
    Shard& ShardAt(size_t i) { return m_shards[i]; }

    // ---- counting apart -----------------------------------------------------
    // While the keys are few enough for a table per thread, each counting
    // thread counts the records it takes in a shard of its own that holds
    // any key (CountApart); those shards are kept from block to block and
    // gathered into the table's shards once (GatherApart) before the table
    // is read, written or counted another way. A cell's count, first and
    // last time do not depend on the order its keys come in.
    size_t ApartShards() const { return m_apart.size(); }
    Shard& ApartAt(size_t i) { return m_apart[i]; }
    // Memory the threads that read records on demand read them into, each
    // kReadChunkBytes at a time, kept from block to block (CountReadRecords,
    // PartitionReadRecords).
    static constexpr size_t kReadChunkBytes = size_t{96} << 10;
    BigArray<uint8_t>& ReadBuffer() { return m_readBuffer; }
    // Keys of the shard counted apart that holds the most (the keys counted
    // apart are at least as many, at most their sum).
    size_t ApartSize() const
    {
        size_t most = 0;
        for (const Shard& shard : m_apart)
            most = std::max(most, shard.Size());
        return most;
    }
    // Makes `n` shards for counting apart (gathering those of another count first).
    void MakeApart(size_t n)
    {
        if (m_apart.size() != n) {
            GatherApart(static_cast<unsigned>(std::max<size_t>(1, m_apart.size())));
            m_apart.resize(n);
        }
    }
    // Adds the keys counted apart to the table's shards and lets their shards
    // go: few keys into the one shard, more split by hash over one shard per
    // thread, each thread gathering the keys of its own shard.
    void GatherApart(unsigned threads)
    {
        if (m_apart.empty())
            return;
        std::vector<Shard> apart;
        apart.swap(m_apart);
        size_t most = 0;
        for (const Shard& shard : apart)
            most = std::max(most, shard.Size());
        if (m_shards.size() == 1 && (threads < 2 || most <= kGatherOne)) {
            // Into the shard that holds the most keys, which then grows least.
            Shard* base = &m_shards[0];
            for (Shard& shard : apart)
                if (shard.Size() > base->Size())
                    base = &shard;
            if (base != &m_shards[0])
                std::swap(*base, m_shards[0]);
            for (const Shard& shard : apart)
                m_shards[0].AddShard(shard);
            return;
        }
        if (m_shards.size() == 1)
            Reshard(threads);
        const size_t shards = m_shards.size();
        OnThreads(std::min<size_t>(shards, std::max(1u, threads)), [&](size_t part) {
            const size_t parts = std::min<size_t>(shards, std::max(1u, threads));
            for (const Shard& from : apart)
                from.ForEach([&](std::string_view key, const CountCell& cell) {
                    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
                    const uint64_t h = Hash(bytes);
                    const size_t to = ShardOf(h, shards);
                    if (to % parts != part)
                        return;
                    m_shards[to].Reserve(1);
                    m_shards[to].AddCell(bytes, h, cell);
                });
        });
    }
    // Spreads the keys over `n` shards by their hashes, a shard on each of
    // `n` threads.
    void Reshard(size_t n)
    {
        GatherApart(static_cast<unsigned>(n));
        std::vector<Shard> old(std::max<size_t>(1, n));
        old.swap(m_shards);
        const size_t shards = m_shards.size();
        // Each shard is given its final size first: keys come in the order
        // of their slots, and a shard growing under them would take them all
        // into its first slots. The keys share themselves out evenly by hash:
        // an eighth more than an even share (and a little) is room enough.
        // The shards' memory is mapped here and taken in by their own
        // threads, so that the threads do not wait on one another's changes
        // to the process's memory map.
        size_t keys = 0;
        for (const Shard& shard : old)
            keys += shard.Size();
        const size_t share = keys / shards + keys / (8 * shards) + 64;
        for (size_t i = 0; i < shards; ++i)
            m_shards[i].Reserve(share, false);
        OnThreads(shards, [&](size_t i) {
            m_shards[i].Populate();
            for (const Shard& shard : old)
                shard.ForEach([&](std::string_view key, const CountCell& cell) {
                    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
                    const uint64_t h = Hash(bytes);
                    if (ShardOf(h, shards) != i)
                        return;
                    m_shards[i].Reserve(1);
                    m_shards[i].Put(bytes, h, cell);
                });
        });
    }
    // The shard of a key of hash `h` among `shards` (the low half of the
    // hash; a shard's slots are chosen by the high bits).
    static size_t ShardOf(uint64_t h, size_t shards) { return static_cast<size_t>(((h & 0xFFFFFFFFu) * shards) >> 32); }

    int32_t Add(const uint8_t* key, int32_t t)
    {
        if (!m_apart.empty())
            GatherApart(m_threads);
        if (m_sorting)
            LeaveSorting(1);
        const uint64_t h = Hash(key);
        Shard& shard = m_shards[ShardOf(h, m_shards.size())];
        shard.Reserve(1);
        return shard.AddHashed(key, h, t);
    }
    // The cell of a key, or null; the keys counted apart must be gathered.
    const CountCell* Find(const uint8_t* key) const
    {
        const uint64_t h = Hash(key);
        return m_shards[ShardOf(h, m_shards.size())].Find(key, h);
    }
    template <class F>
    void ForEach(F&& f) const
    {
        if (m_sorting) {
            const Sorted sorted = SortRows();
            uint8_t key[Shard::kKeyBytes];
            for (size_t b = 0; b < sorted.starts.size(); ++b)
                for (size_t i = sorted.starts[b]; i < sorted.ends[b]; ++i) {
                    const Flat& row = sorted.rows[i];
                    Shard::KeyOfRow(row.high, row.low, key);
                    f(std::string_view(reinterpret_cast<const char*>(key), Shard::kKeyBytes),
                      CountCell{row.count, row.first, row.last});
                }
            return;
        }
        for (const Shard& shard : m_shards)
            shard.ForEach(f);
    }

    // ---- counting by sorting ----------------------------------------------
    // When nearly every record brings a key of its own, a hash table only
    // adds random memory traffic: the keys are then kept as they come, a row
    // per record, and sorted once when written (equal neighbours summed).
    // Rows already summed are sorted again and summed now and then, so that
    // the rows held stay within a few times the keys.
    bool Sorting() const { return m_sorting; }
    size_t Seen() const { return m_seen; }
    void AddSeen(size_t n) { m_seen += n; }
    // Moves the keys of the shards to rows and counts by sorting from now on.
    void EnterSorting(unsigned threads)
    {
        GatherApart(threads);
        m_threads = std::max(1u, threads);
        m_sorting = true;
        m_held.reserve(m_held.size() + Size());
        for (const Shard& shard : m_shards)
            shard.ForEach([&](std::string_view key, const CountCell& cell) {
                const auto row = Shard::RowOfKey(reinterpret_cast<const uint8_t*>(key.data()), cell);
                Note(row.high, row.low);
                m_held.push_back({row.high, row.low, cell.count, cell.first, cell.last});
            });
        m_shards.clear();
        m_shards.emplace_back();
    }
    // Counts by sorting from the first key on.
    void StartSorting(unsigned threads)
    {
        GatherApart(threads);
        m_threads = std::max(1u, threads);
        m_sorting = true;
    }
    // Sums the rows held; the keys go to one hash table per thread unless
    // SummaryCountKeepsSorting, given the keys among the records seen and the
    // records the whole file is expected to hold (0: unknown), says otherwise.
    void Decide(int64_t expectedRecords)
    {
        SumRows(0, 1);
        if (m_sorting && !SummaryCountKeepsSorting(m_seen, m_seen - std::min(m_seen, m_summed), expectedRecords))
            LeaveSorting(m_threads);
    }
    // Keeps the keys of `count` records (as CountShardRecords reads them), on
    // up to `threads` threads.
    void AppendRecords(const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                       const size_t* offsets, unsigned threads)
    {
        if (count == 0)
            return;
        m_threads = std::max(1u, threads);
        const size_t parts = count >= (size_t{1} << 16) ? m_threads : 1;
        std::vector<uint64_t> diffHigh(parts, 0);
        std::vector<Low> diffLow(parts, 0);
        if (!m_haveReference) {
            const auto row = Shard::RowOfKey(KeyAt(records, offsets, m_scratch), CountCell{});
            m_referenceHigh = row.high;
            m_referenceLow = row.low;
            m_haveReference = true;
        }
        // Each chunk is kept in buckets of the leading varying bits as the
        // keys so far show them, so that writing needs no distribution of
        // all the rows when no later key varies in bits above them.
        if (!m_bucketsSet) {
            m_bucketsSet = true;
            m_bucketByHigh = m_diffHigh != 0;
            m_bucketLead = LeadOf(m_bucketByHigh ? m_diffHigh : static_cast<uint64_t>(m_diffLow));
        }
        if (m_stage.size() < count)
            m_stage.Reset(count, false);
        Single* const stage = m_stage.data();
        std::vector<std::vector<size_t>> counts(parts, std::vector<size_t>(kBuckets, 0));
        auto extract = [&](size_t part) {
            const size_t from = count * part / parts, to = count * (part + 1) / parts;
            uint64_t dh = 0;
            Low dl = 0;
            uint8_t key[Shard::kKeyBytes];
            std::vector<size_t>& c = counts[part];
            for (size_t i = from; i < to; ++i) {
                const uint8_t* record = records + i * stride;
                const auto row = Shard::RowOfKey(KeyAt(record, offsets, key), CountCell{});
                dh |= row.high ^ m_referenceHigh;
                dl |= row.low ^ m_referenceLow;
                stage[i] = {row.high, row.low, LoadLE32(record + timeOffset)};
                ++c[BucketOf(row.high, row.low, m_bucketByHigh, m_bucketLead)];
            }
            diffHigh[part] = dh;
            diffLow[part] = dl;
        };
        OnThreads(parts, extract);
        Chunk chunk{BigArray<Single>(count, false), count, std::vector<size_t>(kBuckets + 1, 0)};
        {
            size_t at = 0;
            for (size_t bucket = 0; bucket < kBuckets; ++bucket) {
                chunk.starts[bucket] = at;
                for (size_t part = 0; part < parts; ++part) {
                    const size_t n = counts[part][bucket];
                    counts[part][bucket] = at;
                    at += n;
                }
            }
            chunk.starts[kBuckets] = at;
        }
        Single* const rows = chunk.rows.data();
        OnThreads(parts, [&](size_t part) {
            std::vector<size_t>& next = counts[part];
            for (size_t i = count * part / parts, e = count * (part + 1) / parts; i < e; ++i)
                rows[next[BucketOf(stage[i].high, stage[i].low, m_bucketByHigh, m_bucketLead)]++] = stage[i];
        });
        for (size_t part = 0; part < parts; ++part) {
            m_diffHigh |= diffHigh[part];
            m_diffLow |= diffLow[part];
        }
        m_singles.push_back(std::move(chunk));
        m_singleCount += count;
        if (m_singleCount + m_held.size() >= 2 * m_summed + kSumFrom)
            SumRows(1, 2);
    }
    // The count of the key at `key` over every row held.
    int32_t CountOf(const uint8_t* key) const
    {
        if (!m_sorting) {
            const CountCell* cell = Find(key);
            int64_t n = cell != nullptr ? cell->count : 0;
            const uint64_t h = Hash(key);
            for (const Shard& shard : m_apart)
                if (const CountCell* apart = shard.Find(key, h))
                    n += apart->count;
            return static_cast<int32_t>(n);
        }
        const auto wanted = Shard::RowOfKey(key, CountCell{});
        int64_t n = 0;
        for (const Chunk& chunk : m_singles)
            for (size_t i = 0; i < chunk.size; ++i)
                n += chunk.rows[i].high == wanted.high && chunk.rows[i].low == wanted.low;
        for (const Flat& row : m_held)
            if (row.high == wanted.high && row.low == wanted.low)
                n += row.count;
        return static_cast<int32_t>(n);
    }

    // Writes the rows of every shard in key order: each shard sorted on a
    // thread of its own, then merged. The keys counted apart must be gathered.
    void Write(RowWriter& out) const
    {
        if (m_sorting) {
            WriteSorted(out);
            return;
        }
        if (m_shards.size() == 1) {
            m_shards[0].Write(out);
            return;
        }
        using Row = typename Shard::Row;
        constexpr size_t kRowBytes = Shard::kKeyBytes + 12;
        const size_t shards = m_shards.size();
        // Every shard's rows, sorted, one after the other in one array.
        std::vector<size_t> at(shards + 1, 0);
        for (size_t i = 0; i < shards; ++i)
            at[i + 1] = at[i] + m_shards[i].Size();
        if (at.back() == 0)
            return;
        BigArray<Row> all(at.back(), false);
        OnThreads(shards, [&](size_t i) { m_shards[i].SortedRows(all.data() + at[i]); });
        std::vector<std::span<const Row>> lists;
        size_t longest = 0;
        for (size_t i = 0; i < shards; ++i) {
            lists.emplace_back(all.data() + at[i], at[i + 1] - at[i]);
            if (lists[i].size() > lists[longest].size())
                longest = i;
        }
        // The key space is cut into pieces at keys evenly spread over the
        // longest list (the shards share the keys by hash, so every list is
        // spread alike). A piece's rows are merged from every list (they hold
        // distinct keys: the next row is the least of their heads) into the
        // bytes of the file.
        constexpr size_t kPieces = 256;
        // starts[i * (kPieces + 1) + p]: where piece p begins in list i.
        std::vector<size_t> starts(shards * (kPieces + 1));
        for (size_t i = 0; i < shards; ++i) {
            starts[i * (kPieces + 1) + kPieces] = lists[i].size();
            for (size_t piece = 1; piece < kPieces; ++piece) {
                const uint64_t from = lists[longest][lists[longest].size() * piece / kPieces].high;
                const auto at = std::partition_point(lists[i].begin(), lists[i].end(),
                                                     [from](const Row& r) { return r.high < from; });
                starts[i * (kPieces + 1) + piece] = static_cast<size_t>(at - lists[i].begin());
            }
        }
        // The bytes before piece p among those of the pieces `first` on.
        std::vector<size_t> offsets(kPieces + 1);
        auto mergePiece = [&](size_t piece, uint8_t* to) {
            std::vector<size_t> next(shards), end(shards);
            for (size_t i = 0; i < shards; ++i) {
                next[i] = starts[i * (kPieces + 1) + piece];
                end[i] = starts[i * (kPieces + 1) + piece + 1];
            }
            RowSink sink{to};
            while (true) {
                const Row* best = nullptr;
                size_t from = 0;
                for (size_t i = 0; i < shards; ++i) {
                    if (next[i] == end[i])
                        continue;
                    const Row& head = lists[i][next[i]];
                    if (best == nullptr || Shard::RowLess(head, *best)) {
                        best = &head;
                        from = i;
                    }
                }
                if (best == nullptr)
                    break;
                Shard::PutRow(sink, *best);
                ++next[from];
            }
        };
        // The pieces are merged a batch of at most kMergeBytes (or one piece)
        // at a time into one buffer, on every thread, and written.
        BigArray<uint8_t> bytes;
        for (size_t first = 0, last = 0; first < kPieces && out.Ok(); first = last) {
            offsets[first] = 0;
            for (last = first; last < kPieces; ++last) {
                size_t rows = 0;
                for (size_t i = 0; i < shards; ++i)
                    rows += starts[i * (kPieces + 1) + last + 1] - starts[i * (kPieces + 1) + last];
                if (last > first && offsets[last] + rows * kRowBytes > kMergeBytes)
                    break;
                offsets[last + 1] = offsets[last] + rows * kRowBytes;
            }
            bytes.Grow(offsets[last], false);
            const size_t parts = std::min(shards, last - first);
            OnThreads(parts, [&](size_t t) {
                for (size_t piece = first + t; piece < last; piece += parts)
                    mergePiece(piece, bytes.data() + offsets[piece]);
            });
            out.Put(bytes.data(), offsets[last]);
        }
    }
    void Clear()
    {
        m_apart.clear();
        m_readBuffer.Reset();
        m_shards.clear();
        m_shards.emplace_back();
        m_lists = PartitionLists{};
        m_sorting = false;
        m_singles.clear();
        m_singleCount = 0;
        m_held.release();
        m_seen = m_summed = 0;
        m_haveReference = false;
        m_diffHigh = 0;
        m_diffLow = 0;
        m_bucketsSet = false;
        m_stage.Reset();
    }

private:
    using Low = typename Shard::Low;
    // A record's key and time, kept while sorting.
    struct Single {
        uint64_t high;
        Low low;
        int32_t time;
    };
    // A key with its count, first and last time (no initialisers: arrays of
    // them are filled before they are read).
    struct Flat {
        uint64_t high;
        Low low;
        int32_t count;
        int32_t first;
        int32_t last;
    };
    static bool FlatLess(const Flat& a, const Flat& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }
    // Rows sorted by key, distributed over buckets of the key's leading
    // varying bits; bucket b's summed rows are rows[starts[b], ends[b]).
    struct Sorted {
        BigArray<Flat> rows;
        std::vector<size_t> starts, ends;
    };
    static constexpr size_t kSumFrom = size_t{1} << 24;  // rows held before they are first summed
    // Bytes of the file Write merges at a time.
    static constexpr size_t kMergeBytes = size_t{32} << 20;
    // Keys of the fullest shard counted apart up to which GatherApart adds
    // them all to one shard (on one thread).
    static constexpr size_t kGatherOne = size_t{1} << 18;

    static constexpr unsigned kBucketBits = 12;
    static constexpr size_t kBuckets = size_t{1} << kBucketBits;
    static unsigned LeadOf(uint64_t varying) { return varying == 0 ? 0 : static_cast<unsigned>(std::countl_zero(varying)); }
    // The bucket of a key among kBuckets: the kBucketBits bits from bit
    // `lead` down of its high or its low word.
    static size_t BucketOf(uint64_t high, Low low, bool byHigh, unsigned lead)
    {
        const uint64_t v = byHigh ? high : static_cast<uint64_t>(low);
        return static_cast<size_t>((v << lead) >> (64 - kBucketBits));
    }
    static const uint8_t* KeyAt(const uint8_t* record, const size_t* offsets, uint8_t* key)
    {
        for (size_t f = 0; f < W; ++f)
            std::memcpy(key + 4 * f, record + offsets[f], 4);
        return key;
    }
    void Note(uint64_t high, Low low)
    {
        if (!m_haveReference) {
            m_referenceHigh = high;
            m_referenceLow = low;
            m_haveReference = true;
        }
        m_diffHigh |= high ^ m_referenceHigh;
        m_diffLow |= low ^ m_referenceLow;
    }
    // Runs f(part) for part 0 .. parts-1, at once on threads that stay.
    template <class F>
    static void OnThreads(size_t parts, F&& f)
    {
        RunOnThreads(parts, [&f](size_t part) { f(part); });
    }

    // Sorts every row held and sums equal keys. The rows are distributed by
    // the leading bits of the key that vary (bits above them are the same in
    // every key, so the buckets keep the key order), each thread placing its
    // own share; the buckets are then sorted and summed in parallel.
    Sorted SortRows() const
    {
        Sorted sorted = Distribute();
        const size_t buckets = sorted.ends.size();
        std::atomic<size_t> nextBucket{0};
        OnThreads(Parts(), [&](size_t) {
            constexpr size_t kTake = 64;
            for (size_t first = nextBucket.fetch_add(kTake); first < buckets; first = nextBucket.fetch_add(kTake))
                for (size_t b = first; b < std::min(buckets, first + kTake); ++b)
                    sorted.ends[b] = sorted.starts[b] +
                                     SortBucket(sorted.rows.data() + sorted.starts[b], sorted.rows.data() + sorted.starts[b + 1]);
        });
        sorted.starts.pop_back();
        return sorted;
    }
    size_t Parts() const { return m_singleCount + m_held.size() >= (size_t{1} << 16) ? m_threads : 1; }
    // Distributes every row held over buckets of the leading varying bits of
    // the key (bits above them are the same in every key, so the buckets keep
    // the key order), each thread placing its own share. Bucket b's rows are
    // rows[starts[b], starts[b + 1]), not yet sorted.
    Sorted Distribute() const
    {
        Sorted sorted;
        const size_t total = m_singleCount + m_held.size();
        unsigned bits = 1;
        while (bits < 16 && (total >> (bits + 8)) > 0)
            ++bits;
        const size_t buckets = size_t{1} << bits;
        const bool byHigh = m_diffHigh != 0;
        const uint64_t varying = byHigh ? m_diffHigh : static_cast<uint64_t>(m_diffLow);
        const unsigned lead = varying == 0 ? 0 : static_cast<unsigned>(std::countl_zero(varying));
        auto bucketOf = [&](uint64_t high, Low low) -> size_t {
            const uint64_t v = byHigh ? high : static_cast<uint64_t>(low);
            return static_cast<size_t>((v << lead) >> (64 - bits));
        };
        const size_t parts = Parts();
        // Each part takes the same share of every chunk and of the held rows.
        auto forShare = [&](size_t part, auto&& single, auto&& held) {
            for (const Chunk& chunk : m_singles)
                for (size_t i = chunk.size * part / parts, e = chunk.size * (part + 1) / parts; i < e; ++i)
                    single(chunk.rows[i]);
            for (size_t i = m_held.size() * part / parts, e = m_held.size() * (part + 1) / parts; i < e; ++i)
                held(m_held[i]);
        };
        std::vector<std::vector<size_t>> counts(parts, std::vector<size_t>(buckets, 0));
        OnThreads(parts, [&](size_t part) {
            std::vector<size_t>& c = counts[part];
            forShare(
                part, [&](const Single& r) { ++c[bucketOf(r.high, r.low)]; },
                [&](const Flat& r) { ++c[bucketOf(r.high, r.low)]; });
        });
        sorted.starts.assign(buckets + 1, 0);
        sorted.ends.assign(buckets, 0);
        {
            size_t at = 0;
            for (size_t b = 0; b < buckets; ++b) {
                sorted.starts[b] = at;
                for (size_t part = 0; part < parts; ++part) {
                    const size_t n = counts[part][b];
                    counts[part][b] = at;
                    at += n;
                }
            }
            sorted.starts[buckets] = at;
        }
        sorted.rows.Reset(std::max<size_t>(1, total), false);
        Flat* const rows = sorted.rows.data();
        OnThreads(parts, [&](size_t part) {
            std::vector<size_t>& next = counts[part];
            forShare(
                part, [&](const Single& r) { rows[next[bucketOf(r.high, r.low)]++] = {r.high, r.low, 1, r.time, r.time}; },
                [&](const Flat& r) { rows[next[bucketOf(r.high, r.low)]++] = r; });
        });
        return sorted;
    }
    // Sorts the rows [begin, end) and sums equal keys into the first of them;
    // returns the rows left.
    static size_t SortBucket(Flat* begin, Flat* end)
    {
        std::sort(begin, end, FlatLess);
        Flat* kept = begin;
        for (Flat* r = begin; r != end; ++r) {
            if (kept != begin && kept[-1].high == r->high && kept[-1].low == r->low) {
                Flat& k = kept[-1];
                k.count += r->count;
                k.first = EarlierEvent(k.first, r->first);
                k.last = LaterEvent(k.last, r->last);
            } else {
                *kept++ = *r;
            }
        }
        return static_cast<size_t>(kept - begin);
    }
    // Replaces the rows held by their sums; counts in shards again when the
    // keys are fewer than `part`/`whole` of the records seen (summing again
    // and again would then hold more rows than a hash table holds keys).
    void SumRows(size_t part, size_t whole)
    {
        {
            // The chunks and the old rows are let go as soon as they are
            // sorted, the sorted copy once its sums are taken.
            Sorted sorted = SortRows();
            m_singles.clear();
            m_singleCount = 0;
            m_held.release();
            size_t keys = 0;
            for (size_t b = 0; b < sorted.starts.size(); ++b)
                keys += sorted.ends[b] - sorted.starts[b];
            m_held.reserve(keys);
            for (size_t b = 0; b < sorted.starts.size(); ++b)
                m_held.append(sorted.rows.data() + sorted.starts[b], sorted.rows.data() + sorted.ends[b]);
        }
        m_summed = m_held.size();
        // The chunks to come are placed in buckets of the bits the keys vary in now.
        m_bucketsSet = false;
        if (m_summed * whole < m_seen * part)
            LeaveSorting(m_threads);
    }
    // Moves the rows held to `shards` shards and counts there from now on.
    void LeaveSorting(size_t shards)
    {
        // The held rows are distinct keys (from hash tables, or summed):
        // without chunks they move as they are.
        BigList<Flat> rows;
        if (m_singles.empty()) {
            rows.swap(m_held);
        } else {
            const Sorted sorted = SortRows();
            for (size_t b = 0; b < sorted.starts.size(); ++b)
                rows.append(sorted.rows.data() + sorted.starts[b], sorted.rows.data() + sorted.ends[b]);
        }
        m_sorting = false;
        m_singles.clear();
        m_singleCount = 0;
        m_held.release();
        m_summed = 0;
        std::vector<Shard> fresh(std::max<size_t>(1, shards));
        m_shards.swap(fresh);
        // Each shard is filled by a thread of its own, with its final size given first.
        const size_t shardCount = m_shards.size();
        OnThreads(rows.size() >= (size_t{1} << 14) ? shardCount : 1, [&](size_t part) {
            const size_t parts = rows.size() >= (size_t{1} << 14) ? shardCount : 1;
            uint8_t key[Shard::kKeyBytes];
            std::vector<size_t> mine(shardCount, 0);
            for (const Flat& row : rows) {
                Shard::KeyOfRow(row.high, row.low, key);
                const size_t to = ShardOf(Hash(key), shardCount);
                mine[to] += to % parts == part;
            }
            for (size_t i = part; i < shardCount; i += parts)
                m_shards[i].Reserve(mine[i]);
            for (const Flat& row : rows) {
                Shard::KeyOfRow(row.high, row.low, key);
                const uint64_t h = Hash(key);
                const size_t to = ShardOf(h, shardCount);
                if (to % parts == part)
                    m_shards[to].Put(key, h, CountCell{row.count, row.first, row.last});
            }
        });
    }
    // Writes the rows held in key order. The buckets are taken in order by
    // the threads a piece at a time, sorted, summed and turned into the bytes
    // of the file in the rows' own memory (a row's bytes take no more room
    // than the row); the pieces are written in order as soon as they are done.
    void WriteSorted(RowWriter& out) const
    {
        if (m_bucketsSet && (m_diffHigh != 0) == m_bucketByHigh &&
            LeadOf(m_bucketByHigh ? m_diffHigh : static_cast<uint64_t>(m_diffLow)) == m_bucketLead) {
            WriteBucketed(out);
            return;
        }
        constexpr size_t kRowBytes = Shard::kKeyBytes + 12;
        static_assert(kRowBytes <= sizeof(Flat));
        Sorted sorted = Distribute();
        const size_t buckets = sorted.ends.size();
        const size_t pieces = std::min<size_t>(buckets, 256);
        auto* const base = reinterpret_cast<uint8_t*>(sorted.rows.data());
        std::vector<size_t> bytes(pieces, 0);
        std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[pieces]);
        for (size_t p = 0; p < pieces; ++p)
            done[p].store(false);
        std::atomic<size_t> nextPiece{0};
        auto work = [&] {
            for (size_t piece = nextPiece.fetch_add(1); piece < pieces; piece = nextPiece.fetch_add(1)) {
                const size_t from = buckets * piece / pieces, to = buckets * (piece + 1) / pieces;
                ByteSink sink;  // over the piece's own rows
                uint8_t* const start = base + sorted.starts[from] * sizeof(Flat);
                for (size_t b = from; b < to; ++b) {
                    Flat* const first = sorted.rows.data() + sorted.starts[b];
                    const size_t kept = SortBucket(first, sorted.rows.data() + sorted.starts[b + 1]);
                    for (size_t i = 0; i < kept; ++i) {
                        const Flat r = first[i];
                        uint8_t row[kRowBytes];
                        RowSink rowSink{row};
                        Shard::PutRow(rowSink, typename Shard::Row{r.high, r.low, CountCell{r.count, r.first, r.last}});
                        std::memcpy(start + sink.used, row, kRowBytes);
                        sink.used += kRowBytes;
                    }
                }
                bytes[piece] = sink.used;
                done[piece].store(true, std::memory_order_release);
                done[piece].notify_one();
            }
        };
        {
            std::vector<std::jthread> workers;
            for (size_t t = 0; t < m_threads; ++t)
                workers.emplace_back(work);
            for (size_t piece = 0; piece < pieces; ++piece) {
                done[piece].wait(false, std::memory_order_acquire);
                if (out.Ok())
                    out.Put(base + sorted.starts[buckets * piece / pieces] * sizeof(Flat), bytes[piece]);
            }
        }
    }
    // Writes the rows held in key order when every chunk is held in buckets
    // that keep the key order. A piece of buckets at a time, the threads
    // gather a bucket's rows from every chunk, sort and sum them, and turn
    // them into the bytes of the file in a buffer of a small ring; the pieces
    // are written in order as soon as they are done.
    void WriteBucketed(RowWriter& out) const
    {
        // The held rows in buckets too.
        std::vector<size_t> heldStarts(kBuckets + 1, 0);
        BigArray<Flat> held(m_held.size());
        for (const Flat& r : m_held)
            ++heldStarts[BucketOf(r.high, r.low, m_bucketByHigh, m_bucketLead) + 1];
        for (size_t b = 0; b < kBuckets; ++b)
            heldStarts[b + 1] += heldStarts[b];
        {
            std::vector<size_t> next(heldStarts.begin(), heldStarts.end() - 1);
            for (const Flat& r : m_held)
                held[next[BucketOf(r.high, r.low, m_bucketByHigh, m_bucketLead)]++] = r;
        }
        const size_t threads = m_threads;
        constexpr size_t kPieces = 256;
        const size_t ring = 2 * threads + 2;
        std::vector<ByteSink> sinks(ring);
        std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[kPieces]);
        for (size_t p = 0; p < kPieces; ++p)
            done[p].store(false);
        std::atomic<size_t> written{0};
        std::atomic<size_t> nextPiece{0};
        auto work = [&] {
            std::vector<Flat> rows;
            for (size_t piece = nextPiece.fetch_add(1); piece < kPieces; piece = nextPiece.fetch_add(1)) {
                for (size_t w = written.load(std::memory_order_acquire); piece >= w + ring;
                     w = written.load(std::memory_order_acquire))
                    written.wait(w, std::memory_order_acquire);
                ByteSink& sink = sinks[piece % ring];
                sink.used = 0;
                for (size_t b = kBuckets * piece / kPieces, e = kBuckets * (piece + 1) / kPieces; b < e; ++b) {
                    rows.clear();
                    for (const Chunk& chunk : m_singles)
                        for (size_t i = chunk.starts[b]; i < chunk.starts[b + 1]; ++i) {
                            const Single& r = chunk.rows[i];
                            rows.push_back({r.high, r.low, 1, r.time, r.time});
                        }
                    rows.insert(rows.end(), held.begin() + heldStarts[b], held.begin() + heldStarts[b + 1]);
                    const size_t kept = SortBucket(rows.data(), rows.data() + rows.size());
                    sink.Reserve(kept * (Shard::kKeyBytes + 12));
                    for (size_t i = 0; i < kept; ++i) {
                        const Flat& r = rows[i];
                        Shard::PutRow(sink, typename Shard::Row{r.high, r.low, CountCell{r.count, r.first, r.last}});
                    }
                }
                done[piece].store(true, std::memory_order_release);
                done[piece].notify_one();
            }
        };
        std::vector<std::jthread> workers;
        for (size_t t = 0; t < threads; ++t)
            workers.emplace_back(work);
        for (size_t piece = 0; piece < kPieces; ++piece) {
            done[piece].wait(false, std::memory_order_acquire);
            const ByteSink& sink = sinks[piece % ring];
            if (out.Ok())
                out.Put(sink.bytes.data(), sink.used);
            written.store(piece + 1, std::memory_order_release);
            written.notify_all();
        }
    }
    // Takes the bytes of one row.
    struct RowSink {
        uint8_t* at;
        void Put(const void* data, size_t length)
        {
            std::memcpy(at, data, length);
            at += length;
        }
        void Put32(int32_t word)
        {
            StoreLE32(at, static_cast<uint32_t>(word));
            at += 4;
        }
    };

    std::vector<Shard> m_shards;
    std::vector<Shard> m_apart;  // see ApartAt
    BigArray<uint8_t> m_readBuffer;  // see ReadBuffer
    PartitionLists m_lists;  // see Partitions
    // counting by sorting
    bool m_sorting = false;
    unsigned m_threads = 1;
    // A block's records' keys, by bucket of m_bucketLead: bucket b is rows[starts[b], starts[b + 1]).
    struct Chunk {
        BigArray<Single> rows;
        size_t size = 0;
        std::vector<size_t> starts;
    };
    std::vector<Chunk> m_singles;
    BigArray<Single> m_stage;  // a block's keys before they go to their buckets
    bool m_bucketsSet = false;
    bool m_bucketByHigh = false;
    unsigned m_bucketLead = 0;
    size_t m_singleCount = 0;
    BigList<Flat> m_held;  // rows with their cells (summed, or taken from the shards)
    size_t m_seen = 0;         // records counted through CountRecords
    size_t m_summed = 0;       // keys at the last summing
    bool m_haveReference = false;
    uint64_t m_referenceHigh = 0;  // the first key's words: the bits where
    Low m_referenceLow = 0;        // any key differs from it are the varying bits
    uint64_t m_diffHigh = 0;
    Low m_diffLow = 0;
    uint8_t m_scratch[Shard::kKeyBytes] = {};
};

// Open-addressing table of 32-bit keys ordered as signed numbers.
using WordCountTable = PackedCountTable<1, true>;

}  // namespace
}  // namespace summary_count
