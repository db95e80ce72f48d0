/*
 * Counts events per byte key when the keys of a table share one length, and writes the counts in
 * key order. SetKeyLength comes first; from then on the length alone decides whether a call goes
 * to one of three packed tables or to the slots kept here, so one store is in use at a time. The
 * slots are found by hash with linear probing, grow by doubling and are sorted only when written.
 * Callers may also count straight into a packed table, and keys counted apart there must be
 * gathered before ForEach or Write.
 */
#pragma once
// COUNT's table of byte keys of one length (the keys of several fields): keys
// of two, three or four words in PackedCountTables, keys of other lengths in
// an open-addressing table of its own.
// Owns its tables. Not thread-safe.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/results/count/CountCell.h"
#include "console/results/count/KeyBytes.h"
#include "console/results/count/PackedCountTable.h"
#include "console/results/count/RowWriter.h"

namespace summary_count {
namespace {

// Counts of byte keys of one length (the keys of several fields): keys of
// two, three or four words in packed tables, keys of other lengths in a
// generic one.
class FixedKeyCountTable {
public:
    void SetKeyLength(size_t length)
    {
        // The old slots go first: they were laid out with the old stride, and Size and Write
        // choose their table by the length.
        Clear();
        m_keyLength = length;
        // A slot is the cell followed by the key, rounded up to whole words: a 12-byte cell and a
        // 5-byte key would take (12 + 5 + 3) / 4 * 4 = 20 bytes.
        m_stride = (sizeof(CountCell) + length + 3) / 4 * 4;
    }
    size_t KeyLength() const { return m_keyLength; }
    size_t Size() const
    {
        switch (m_keyLength) {
        case 8: return m_two.Size();
        case 12: return m_three.Size();
        case 16: return m_four.Size();
        default: return m_size;
        }
    }
    PackedCountTable<2, false>& Two() { return m_two; }
    PackedCountTable<3, false>& Three() { return m_three; }
    PackedCountTable<4, false>& Four() { return m_four; }
    const PackedCountTable<2, false>& Two() const { return m_two; }
    const PackedCountTable<3, false>& Three() const { return m_three; }
    const PackedCountTable<4, false>& Four() const { return m_four; }

    // Gathers the keys the packed tables counted apart (PackedCountTable::GatherApart).
    void GatherApart(unsigned threads)
    {
        // No choice by length is needed, since a table with nothing counted apart returns at once.
        m_two.GatherApart(threads);
        m_three.GatherApart(threads);
        m_four.GatherApart(threads);
    }

    int32_t Add(const uint8_t* key, int32_t t)
    {
        switch (m_keyLength) {
        case 8: return m_two.Add(key, t);
        case 12: return m_three.Add(key, t);
        case 16: return m_four.Add(key, t);
        default: break;
        }
        // Keeps at least half the slots free, so that probing always ends: with 64 slots the 32nd
        // key still fits, and the next Add grows the table first, even for a known key. A capacity
        // of 0 also grows here, before the mask is used.
        if ((m_size + 1) * 2 > m_capacity)
            Grow();
        size_t i = static_cast<size_t>(HashBytes(key, m_keyLength) >> 32) & m_mask;
        for (;; i = (i + 1) & m_mask) {
            uint8_t* slot = m_slots.data() + i * m_stride;
            CountCell cell;
            // The slots are plain bytes, so the cell is copied out, changed and copied back.
            std::memcpy(&cell, slot, sizeof cell);
            // A count of 0 marks a free slot; reaching one proves the key is new, as keys are not
            // removed singly.
            if (cell.count == 0) {
                std::memcpy(slot + sizeof cell, key, m_keyLength);
                ++m_size;
            } else if (!SameKey(slot + sizeof cell, key, m_keyLength)) {
                continue;
            }
            const int32_t count = cell.Add(t);
            std::memcpy(slot, &cell, sizeof cell);
            return count;
        }
    }
    // Each used slot: its key and its cell.
    template <class F>
    void ForEach(F&& f) const
    {
        switch (m_keyLength) {
        case 8: m_two.ForEach(f); return;
        case 12: m_three.ForEach(f); return;
        case 16: m_four.ForEach(f); return;
        default: break;
        }
        // Keys come in slot order, as views into m_slots that the next growth or Clear ends.
        for (size_t i = 0; i < m_capacity; ++i) {
            const uint8_t* slot = m_slots.data() + i * m_stride;
            CountCell cell;
            std::memcpy(&cell, slot, sizeof cell);
            if (cell.count != 0)
                f(std::string_view(reinterpret_cast<const char*>(slot + sizeof cell), m_keyLength), cell);
        }
    }
    void Write(RowWriter& out) const
    {
        switch (m_keyLength) {
        case 8: m_two.Write(out); return;
        case 12: m_three.Write(out); return;
        case 16: m_four.Write(out); return;
        default: break;
        }
        struct Used {
            uint64_t prefix;
            std::string_view key;
            CountCell cell;
        };
        std::vector<Used> used;
        used.reserve(m_size);
        ForEach([&](std::string_view key, const CountCell& cell) { used.push_back({KeyPrefix(key), key, cell}); });
        // The big-endian prefix settles most comparisons without reading the slots; BytesLess
        // decides between keys that share their first eight bytes.
        std::sort(used.begin(), used.end(), [](const Used& a, const Used& b) {
            return a.prefix != b.prefix ? a.prefix < b.prefix : BytesLess(a.key, b.key);
        });
        for (const auto& [prefix, key, cell] : used)
            PutKeyCell(out, key, cell);
    }
    void Clear()
    {
        m_two.Clear();
        m_three.Clear();
        m_four.Clear();
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_capacity = m_size = 0;
        m_mask = 0;
    }

private:
    void Grow()
    {
        std::vector<uint8_t> old;
        old.swap(m_slots);
        const size_t oldCapacity = m_capacity;
        m_capacity = std::max<size_t>(64, m_capacity * 2);
        // The capacity is 64 doubled some number of times, a power of two, so this mask wraps a
        // slot index.
        m_mask = m_capacity - 1;
        m_slots.assign(m_capacity * m_stride, 0);
        for (size_t o = 0; o < oldCapacity; ++o) {
            const uint8_t* from = old.data() + o * m_stride;
            CountCell cell;
            std::memcpy(&cell, from, sizeof cell);
            if (cell.count == 0)
                continue;
            // The wider mask can move a key: hash bits of 70 give slot 6 among 64 and slot 70
            // among 128.
            size_t i = static_cast<size_t>(HashBytes(from + sizeof cell, m_keyLength) >> 32) & m_mask;
            // The old keys are distinct, so a free slot is sought without comparing keys.
            while (true) {
                CountCell other;
                std::memcpy(&other, m_slots.data() + i * m_stride, sizeof other);
                if (other.count == 0)
                    break;
                i = (i + 1) & m_mask;
            }
            std::memcpy(m_slots.data() + i * m_stride, from, m_stride);
        }
    }

    PackedCountTable<2, false> m_two;
    PackedCountTable<3, false> m_three;
    PackedCountTable<4, false> m_four;
    std::vector<uint8_t> m_slots;
    size_t m_keyLength = 0;
    size_t m_stride = sizeof(CountCell);
    size_t m_capacity = 0;
    size_t m_size = 0;
    size_t m_mask = 0;
};

}  // namespace
}  // namespace summary_count
