#pragma once
// The events TOPMAX, TOPMIN, FIRST and LAST keep: the best `items` values of
// TOPMAX and TOPMIN (a heap whose front leaves first), the first `items`
// events of FIRST, the last `items` events of LAST (a ring).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace summary_function {

// One kept event.
struct KeptRow {
    int32_t key = 0;
    int32_t time = 0;
    uint64_t serial = 0;  // event order
    std::string bytes;    // the key of value type 0
    int32_t kind = 0;     // of a key word equal to a mark (value_marks)
};

class KeptRows {
public:
    void Clear()
    {
        m_rows.clear();
        m_ringHead = 0;
    }
    size_t Size() const { return m_rows.size(); }

    // TOPMAX (`max`) or TOPMIN: takes `value` at time `t` into the best
    // `items`. `best` holds the best value so far and becomes the new best
    // when this value is better (true is then returned).
    bool AddToTop(bool max, int32_t valueType, size_t items, int32_t value, int32_t t, uint64_t serial,
                  int32_t& best, int32_t kind = 0);
    // FIRST: keeps the row while fewer than `items` are kept.
    void AddFirst(size_t items, KeptRow row);
    // LAST: keeps the row; once `items` are kept, in place of the oldest.
    void AddLast(size_t items, int32_t key, int32_t t, uint64_t serial, const std::string& bytes, int32_t kind = 0);

    // The rows of TOPMAX or TOPMIN, best first (equal values in event order).
    std::vector<const KeptRow*> TopOrder(bool max, int32_t valueType) const;
    // The row `i` of FIRST or LAST, oldest first.
    const KeptRow& InOrder(size_t i) const { return m_rows[(m_ringHead + i) % m_rows.size()]; }

private:
    std::vector<KeptRow> m_rows;  // TOPMAX/TOPMIN heap, FIRST list, LAST ring
    size_t m_ringHead = 0;        // LAST: index of the oldest entry once full
};

}  // namespace summary_function
