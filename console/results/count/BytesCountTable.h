/*
 * Counts keys in three linked stores: a slot gives a row number, the row holds the count cell and
 * the key's place in the arena, and the arena holds the key bytes. Add finds or appends a row and
 * returns the key's count so far, so 1 marks a new key. Rows stay in order of first appearance
 * until Write puts them out in key order.
 */
#pragma once
// COUNT's table of texts (byte keys of any length): an open-addressing table
// of row numbers, the keys held in one arena.
// Owns its rows and keys. Not thread-safe.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

#include "console/results/count/CountCell.h"
#include "console/results/count/KeyBytes.h"
#include "console/results/count/RowWriter.h"

namespace summary_count {
namespace {

// Open-addressing table of byte keys, the keys held in one arena.
class BytesCountTable {
public:
    int32_t Add(const uint8_t* key, size_t length, int32_t t)
    {
        // Keeps at least half the slots free, so that probing always meets a free one and ends.
        // With 64 slots the 32nd row still fits (64 > 64 is false); with 32 rows held, the next
        // call doubles the table. An empty table gets its first slots here too.
        if ((m_rows.size() + 1) * 2 > m_slots.size())
            Grow();
        const uint64_t h = HashBytes(key, length);
        const uint32_t tag = static_cast<uint32_t>(h);
        // The slot comes from the hash's upper half and the tag from its lower, so keys that share
        // a slot still mostly differ in tag and skip the byte comparison.
        size_t i = static_cast<size_t>(h >> 32) & m_mask;
        while (m_slots[i].row != 0) {
            if (m_slots[i].tag == tag) {
                Row& row = m_rows[m_slots[i].row - 1];
                if (row.length == length && std::memcmp(m_arena.data() + row.offset, key, length) == 0)
                    return row.cell.Add(t);
            }
            i = (i + 1) & m_mask;
        }
        // The offset is the arena's size before the key is appended, so this must come before the
        // insert.
        m_rows.push_back({m_arena.size(), static_cast<uint32_t>(length), tag, CountCell{}});
        m_arena.insert(m_arena.end(), key, key + length);
        m_slots[i] = {tag, static_cast<uint32_t>(m_rows.size())};
        return m_rows.back().cell.Add(t);
    }
    size_t Size() const { return m_rows.size(); }
    std::string_view Key(size_t r) const
    {
        // The view points into the arena: an Add that brings a new key may move it.
        return {reinterpret_cast<const char*>(m_arena.data()) + m_rows[r].offset, m_rows[r].length};
    }
    const CountCell& Cell(size_t r) const { return m_rows[r].cell; }
    void Write(RowWriter& out) const
    {
        std::vector<uint32_t> order(m_rows.size());
        std::iota(order.begin(), order.end(), 0u);
        // Sorts row numbers only, leaving the rows where the slots expect them.
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return BytesLess(Key(a), Key(b)); });
        for (uint32_t r : order)
            PutKeyCell(out, Key(r), m_rows[r].cell);
    }
    void Clear()
    {
        m_slots.clear();
        m_rows.clear();
        m_arena.clear();
        m_mask = 0;
    }

private:
    struct Row {
        size_t offset;
        uint32_t length;
        uint32_t tag;
        CountCell cell;
    };
    struct SlotEntry {
        uint32_t tag = 0;
        uint32_t row = 0;  // 1-based; 0 = free
    };
    void Grow()
    {
        // Capacity stays a power of two, which the mask needs.
        const size_t capacity = std::max<size_t>(64, m_slots.size() * 2);
        m_slots.assign(capacity, SlotEntry{});
        m_mask = capacity - 1;
        for (size_t r = 0; r < m_rows.size(); ++r) {
            const uint64_t h = HashBytes(m_arena.data() + m_rows[r].offset, m_rows[r].length);
            size_t i = static_cast<size_t>(h >> 32) & m_mask;
            // The rows' keys all differ, so the first free slot will do without comparing.
            while (m_slots[i].row != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = {static_cast<uint32_t>(h), static_cast<uint32_t>(r + 1)};
        }
    }

    std::vector<SlotEntry> m_slots;
    std::vector<Row> m_rows;
    std::vector<uint8_t> m_arena;
    size_t m_mask = 0;
};

}  // namespace
}  // namespace summary_count
