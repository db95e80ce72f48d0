#pragma once
// One open-addressing hash table of COUNT keys of W 32-bit words with their
// cells: all keys of one field or of two to four fields, or the share of them
// that one counting thread holds.
// Owns its slots (a BigArray). Not thread-safe: one thread adds to a shard at
// a time; const members may be called from several threads at once.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/results/count/BigArray.h"
#include "console/results/count/ByteOrder.h"
#include "console/results/count/CountCell.h"
#include "console/results/count/RowWriter.h"

namespace summary_count {
namespace {

inline uint64_t Mix64(uint64_t h)
{
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

inline void PrefetchForWrite(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p, 1, 1);
#else
    (void)p;
#endif
}

// Open-addressing table of keys of W 32-bit words (a field value, or the
// values of two to four fields), key and count side by side in each slot, so
// that a look-up touches one cache line. Keys are kept as their bytes; a table
// of single words orders them as signed numbers when written (`SignedOrder`),
// else by their bytes. Keys are sorted only when written.
template <size_t W, bool SignedOrder>
class CountShard {
public:
    static constexpr size_t kKeyBytes = 4 * W;

    size_t Size() const { return m_size; }

    // The hash of the key at `key` (kKeyBytes bytes).
    static uint64_t Hash(const uint8_t* key)
    {
        if constexpr (W == 1) {
            uint32_t w;
            std::memcpy(&w, key, 4);
            return Mix64(w * 0x9E3779B97F4A7C15ull);
        } else {
            uint64_t a;
            std::memcpy(&a, key, 8);
            uint64_t h = a * 0x9E3779B97F4A7C15ull;
            if constexpr (W > 2) {
                uint64_t b = 0;
                std::memcpy(&b, key + 8, kKeyBytes - 8);
                h ^= (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
            }
            return Mix64(h);
        }
    }
    // Makes room for `more` new keys without a growth in between. An empty
    // table's slots are made present now unless `populate` is false (the
    // thread that counts in them then calls Populate first).
    void Reserve(size_t more, bool populate = true)
    {
        if (m_size == 0 && (more * 10 > m_capacity * 7)) {
            // An empty table takes its final size at once: growing it step
            // by step would take in every size's pages on the way.
            size_t capacity = std::max<size_t>(64, m_capacity);
            while (more * 10 > capacity * 7)
                capacity *= 2;
            SetCapacity(capacity);
            m_slots.Reset(capacity, populate);
            return;
        }
        while ((m_size + more) * 10 > m_capacity * 7)
            Grow();
    }
    // Makes the slots' pages present (see Reserve), before any key is added.
    void Populate() { m_slots.Populate(); }
    // Hints the processor at the slot a key of hash `h` starts its search at. A table that has
    // no slots yet (room is reserved after a group's hints) has nothing to hint at.
    void Prefetch(uint64_t h) const
    {
        if (m_capacity != 0)
            PrefetchForWrite(&m_slots[Index(h)]);
    }
    // Counts the key at `key`, of hash `h`, at time t; room must be reserved.
    int32_t AddHashed(const uint8_t* key, uint64_t h, int32_t t)
    {
        Slot& slot = m_slots[SlotOf(key, h)];
        if (slot.cell.count == 0) {
            std::memcpy(slot.key, key, kKeyBytes);
            ++m_size;
        }
        return slot.cell.Add(t);
    }
    int32_t Add(const uint8_t* key, int32_t t)
    {
        Reserve(1);
        return AddHashed(key, Hash(key), t);
    }
    // Adds the cell of a key counted apart (counts summed, the earlier first
    // and the later last time kept); room must be reserved.
    void AddCell(const uint8_t* key, uint64_t h, const CountCell& cell)
    {
        Slot& slot = m_slots[SlotOf(key, h)];
        if (slot.cell.count == 0) {
            std::memcpy(slot.key, key, kKeyBytes);
            slot.cell = cell;
            ++m_size;
            return;
        }
        slot.cell.count += cell.count;
        slot.cell.first = EarlierEvent(slot.cell.first, cell.first);
        slot.cell.last = LaterEvent(slot.cell.last, cell.last);
    }
    // Adds every key of `other` with its cell (AddCell).
    void AddShard(const CountShard& other)
    {
        Reserve(other.Size());
        for (const Slot& slot : other.m_slots)
            if (slot.cell.count != 0)
                AddCell(slot.key, Hash(slot.key), slot.cell);
    }
    // Places a key that the shard does not hold, with its cell; room must be reserved.
    void Put(const uint8_t* key, uint64_t h, const CountCell& cell)
    {
        size_t i = Index(h);
        while (m_slots[i].cell.count != 0)
            i = (i + 1) & m_mask;
        std::memcpy(m_slots[i].key, key, kKeyBytes);
        m_slots[i].cell = cell;
        ++m_size;
    }
    // Each used slot: its key bytes and its cell, in no particular order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const Slot& slot : m_slots)
            if (slot.cell.count != 0)
                f(std::string_view(reinterpret_cast<const char*>(slot.key), kKeyBytes), slot.cell);
    }
    // A row to write: the key as numbers that order as the file orders keys
    // (a single word in the high bits, where the sort's first pass looks),
    // and its cell.
    using Low = std::conditional_t<(W > 3), uint64_t, uint32_t>;
    struct Row {
        uint64_t high;
        Low low;
        CountCell cell;
    };
    static bool RowLess(const Row& a, const Row& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }

    // The row of the key at `k` (kKeyBytes bytes) with `cell`.
    static Row RowOfKey(const uint8_t* k, const CountCell& cell)
    {
        if constexpr (W == 1 && SignedOrder) {
            uint32_t w;
            std::memcpy(&w, k, 4);
            return {uint64_t{w ^ 0x80000000u} << 32, 0, cell};
        } else if constexpr (W == 1) {
            return {BigEndian32(k) << 32, 0, cell};
        } else {
            const uint64_t high = BigEndian32(k) << 32 | BigEndian32(k + 4);
            Low low = 0;
            if constexpr (W == 3)
                low = static_cast<Low>(BigEndian32(k + 8));
            if constexpr (W == 4)
                low = BigEndian32(k + 8) << 32 | BigEndian32(k + 12);
            return {high, low, cell};
        }
    }
    // The key bytes of a row of several words (the inverse of RowOfKey).
    static void KeyOfRow(uint64_t high, Low low, uint8_t* key)
    {
        PutBigEndian32(key, high >> 32);
        if constexpr (W > 1)
            PutBigEndian32(key + 4, high);
        if constexpr (W == 3)
            PutBigEndian32(key + 8, low);
        if constexpr (W == 4) {
            PutBigEndian32(key + 8, low >> 32);
            PutBigEndian32(key + 12, low);
        }
    }

    // Puts the rows of the used slots (Size() of them) at `rows`, in key
    // order. Large tables are first distributed by the top 16 bits of the
    // key, straight from the slots, and each share is then sorted on its own.
    void SortedRows(Row* rows) const
    {
        constexpr size_t kBuckets = size_t{1} << 16;
        if (m_size < kBuckets) {
            Row* end = rows;
            for (const Slot& slot : m_slots)
                if (slot.cell.count != 0)
                    *end++ = MakeRow(slot);
            std::sort(rows, end, RowLess);
            return;
        }
        // next[b + 1] counts bucket b's rows, then (summed) is where its
        // rows start; placing them moves next[b] on to where bucket b ends.
        BigArray<size_t> next(kBuckets + 1);
        for (const Slot& slot : m_slots)
            if (slot.cell.count != 0)
                ++next[(MakeRow(slot).high >> 48) + 1];
        for (size_t b = 0; b < kBuckets; ++b)
            next[b + 1] += next[b];
        for (const Slot& slot : m_slots) {
            if (slot.cell.count == 0)
                continue;
            const Row row = MakeRow(slot);
            rows[next[row.high >> 48]++] = row;
        }
        for (size_t b = 0, from = 0; b < kBuckets; from = next[b++])
            if (next[b] - from > 1)
                std::sort(rows + from, rows + next[b], RowLess);
    }
    // Writes a row: the key (its bytes, or one word), count, first, last.
    template <class Out>
    static void PutRow(Out& out, const Row& row)
    {
        if constexpr (W == 1 && SignedOrder) {
            out.Put32(static_cast<int32_t>(static_cast<uint32_t>(row.high >> 32) ^ 0x80000000u));
        } else {
            uint8_t key[kKeyBytes];
            KeyOfRow(row.high, row.low, key);
            out.Put(key, kKeyBytes);
        }
        out.Put32(row.cell.count);
        out.Put32(row.cell.first);
        out.Put32(row.cell.last);
    }
    // Writes the rows in key order.
    void Write(RowWriter& out) const
    {
        BigArray<Row> rows(m_size, false);
        SortedRows(rows.data());
        for (const Row& row : rows)
            PutRow(out, row);
    }
    // The cell of the key at `key` of hash `h`, or null.
    const CountCell* Find(const uint8_t* key, uint64_t h) const
    {
        if (m_capacity == 0)
            return nullptr;
        const Slot& slot = m_slots[SlotOf(key, h)];
        return slot.cell.count == 0 ? nullptr : &slot.cell;
    }
    void Clear()
    {
        m_slots.Reset();
        m_capacity = m_size = 0;
        m_mask = 0;
        m_shift = 64;
    }

private:
    struct Slot {
        uint8_t key[kKeyBytes];
        CountCell cell;  // count 0: a free slot
    };
    static Row MakeRow(const Slot& slot) { return RowOfKey(slot.key, slot.cell); }
    // The slot that holds the key at `key` of hash `h`, else the free slot
    // its search ends at (the table has slots, and a free one).
    size_t SlotOf(const uint8_t* key, uint64_t h) const
    {
        size_t i = Index(h);
#if defined(__SSE2__)
        if constexpr (W == 1 && sizeof(Slot) == 16) {
            // Four slots looked at at once (key and count of each, side by
            // side in their first eight bytes): a search that goes on past
            // its first slot costs no mispredicted branch.
            uint32_t word;
            std::memcpy(&word, key, 4);
            const __m128i wanted = _mm_set1_epi32(static_cast<int>(word));
            const __m128i zero = _mm_setzero_si128();
            for (; i + 4 <= m_capacity; i += 4) {
                const auto* four = reinterpret_cast<const __m128i*>(&m_slots[i]);
                const __m128i low = _mm_unpacklo_epi32(_mm_loadu_si128(four), _mm_loadu_si128(four + 1));
                const __m128i high = _mm_unpacklo_epi32(_mm_loadu_si128(four + 2), _mm_loadu_si128(four + 3));
                const __m128i keys = _mm_unpacklo_epi64(low, high), counts = _mm_unpackhi_epi64(low, high);
                const int stop = _mm_movemask_ps(
                    _mm_castsi128_ps(_mm_or_si128(_mm_cmpeq_epi32(keys, wanted), _mm_cmpeq_epi32(counts, zero))));
                if (stop != 0)
                    return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(stop)));
            }
            i &= m_mask;  // the search goes on round the end of the table
        }
#endif
        for (;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.cell.count == 0 || std::memcmp(slot.key, key, kKeyBytes) == 0)
                return i;
        }
    }
    size_t Index(uint64_t h) const { return static_cast<size_t>(h >> m_shift) & m_mask; }
    // Makes the table `capacity` slots long (a power of two) for Index.
    void SetCapacity(size_t capacity)
    {
        m_capacity = capacity;
        m_mask = m_capacity - 1;
        m_shift = 64 - static_cast<unsigned>(std::countr_zero(m_capacity));
    }
    // Doubles the slots where they lie: the table's memory grows (its new
    // half free) and its keys move to their places in the larger table.
    void Grow()
    {
        const size_t old = m_capacity;
        SetCapacity(std::max<size_t>(64, m_capacity * 2));
        m_slots.Grow(m_capacity);
        // The old slots are taken from the top down. A key whose place in
        // the larger table (its home there, 2h or 2h + 1 for an old home h)
        // lies at or above its old slot goes to the first free slot from its
        // home: every slot at or above its old slot is free or holds a key
        // already moved, so the keys between its home and it stay in their
        // places for good. The others (keys that had wrapped round the end
        // of the table, keys far from their homes near its start, and keys
        // whose search would wrap round now) are put in afterwards, when
        // every key left is in its new place.
        std::vector<Slot> later;
        for (size_t p = old; p-- > 0;) {
            if (m_slots[p].cell.count == 0)
                continue;
            const Slot slot = m_slots[p];
            m_slots[p].cell.count = 0;
            size_t i = Index(Hash(slot.key));
            if (i < p) {
                later.push_back(slot);
                continue;
            }
            while (i < m_capacity && m_slots[i].cell.count != 0)
                ++i;
            if (i == m_capacity)
                later.push_back(slot);
            else
                m_slots[i] = slot;
        }
        for (const Slot& slot : later) {
            size_t i = Index(Hash(slot.key));
            while (m_slots[i].cell.count != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    BigArray<Slot> m_slots;
    size_t m_capacity = 0;
    size_t m_size = 0;
    size_t m_mask = 0;
    unsigned m_shift = 64;
};

}  // namespace
}  // namespace summary_count
