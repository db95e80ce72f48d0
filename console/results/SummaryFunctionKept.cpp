// The events TOPMAX, TOPMIN, FIRST and LAST keep.

#include "console/results/SummaryFunctionKept.h"

#include <algorithm>

#include "console/results/SummaryFunctionNumbers.h"

namespace summary_function {

namespace {

// The order of TOPMAX (largest first) and TOPMIN (smallest first): by
// number, equal numbers in event order.
bool TopBefore(bool max, int32_t valueType, const KeptRow& a, const KeptRow& b)
{
    const int64_t x = NumberOf(valueType, a.key), y = NumberOf(valueType, b.key);
    if (x != y)
        return max ? x > y : x < y;
    return a.serial < b.serial;
}

}  // namespace

bool KeptRows::AddToTop(bool max, int32_t valueType, size_t items, int32_t value, int32_t t, uint64_t serial,
                        int32_t& best, int32_t kind)
{
    // Heap ordered so that its front is the entry that leaves first: the worst
    // value, and among equal values the latest event.
    auto better = [max, valueType](const KeptRow& a, const KeptRow& b) { return TopBefore(max, valueType, a, b); };
    const int64_t number = NumberOf(valueType, value);
    const bool bestChanges = m_rows.empty() || (max ? number > NumberOf(valueType, best)
                                                    : number < NumberOf(valueType, best));
    if (m_rows.size() < items) {
        m_rows.push_back({value, t, serial, {}, kind});
        std::push_heap(m_rows.begin(), m_rows.end(), better);
    } else if (max ? number > NumberOf(valueType, m_rows.front().key)
                   : number < NumberOf(valueType, m_rows.front().key)) {
        std::pop_heap(m_rows.begin(), m_rows.end(), better);
        m_rows.back() = {value, t, serial, {}, kind};
        std::push_heap(m_rows.begin(), m_rows.end(), better);
    }
    if (bestChanges)
        best = value;
    return bestChanges;
}

void KeptRows::AddFirst(size_t items, KeptRow row)
{
    if (m_rows.size() < items)
        m_rows.push_back(std::move(row));
}

void KeptRows::AddLast(size_t items, int32_t key, int32_t t, uint64_t serial, const std::string& bytes, int32_t kind)
{
    if (m_rows.size() < items) {
        m_rows.push_back({key, t, serial, bytes, kind});
    } else {
        // Full: the oldest entry makes room; its string keeps its capacity.
        KeptRow& row = m_rows[m_ringHead];
        row.key = key;
        row.time = t;
        row.serial = serial;
        row.bytes.assign(bytes);
        row.kind = kind;
        m_ringHead = (m_ringHead + 1) % m_rows.size();
    }
}

std::vector<const KeptRow*> KeptRows::TopOrder(bool max, int32_t valueType) const
{
    std::vector<const KeptRow*> order;
    order.reserve(m_rows.size());
    for (const KeptRow& row : m_rows)
        order.push_back(&row);
    std::sort(order.begin(), order.end(), [max, valueType](const KeptRow* a, const KeptRow* b) {
        return TopBefore(max, valueType, *a, *b);
    });
    return order;
}

}  // namespace summary_function
