// The distinct values of the column being filled (ColumnValueSet): the flags
// of small values with their list, the table of large ones, and the memory of
// sets that went, kept for the next sets.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"
#include "console/charts/KeptBlocks.h"
#include "console/charts/RecordScan.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

using namespace chart_reading;

namespace {

// The flags (cleared) and lists of sets that went, for the next sets: a
// chart's sets go with it, the workers' stay.
struct SpareSet {
    unsigned char* flags;
    std::vector<uint32_t> list;
};
constexpr size_t kSpareSets = 4;

using SpareSets = kept_blocks::Shelf<SpareSet>;

} // namespace

void ColumnValueSet::FreeFlags::operator()(unsigned char* p) const
{
    std::free(p);
}

ColumnValueSet::~ColumnValueSet()
{
    if (!m_flags)
        return;
    NewColumn();
    SpareSets& spare = SpareSets::Of();
    std::lock_guard lock(spare.mutex);
    if (spare.items.size() < kSpareSets)
        spare.items.push_back({m_flags.release(), std::move(m_list)});
}

void ColumnValueSet::Allocate()
{
    m_listed = 0;
    {
        SpareSets& spare = SpareSets::Of();
        std::lock_guard lock(spare.mutex);
        if (!spare.items.empty()) {
            m_flags.reset(spare.items.back().flags);
            if (spare.items.back().list.size() > m_list.size())
                m_list = std::move(spare.items.back().list);
            spare.items.pop_back();
            return;
        }
    }
    m_flags.reset(static_cast<unsigned char*>(std::calloc(kDirect, 1)));
    if (!m_flags)
        throw std::bad_alloc();
}

size_t ColumnValueSet::AddRecords(const int32_t* records, size_t n, uint32_t* out, uint32_t& high, uint32_t& low)
{
    if (!m_flags)
        Allocate();
    if (m_list.size() < m_listed + n)
        m_list.resize(std::max(m_listed + n, 2 * m_list.size()));
    unsigned char* const flags = m_flags.get();
    size_t added = 0;
    uint32_t hi = high, lo = low;
    record_scan::ValueRange(records, n, hi, lo);
    // The extremes of the values taken are those of the values read.
    high = Saturate(hi);
    low = Saturate(lo);
    if (hi < kDirect) {
        // Every value flagged, without branches on the value: written always,
        // counted when new; the new ones listed once all are taken.
        for (size_t i = 0; i < n; ++i) {
            const uint32_t v = static_cast<uint32_t>(records[2 * i + 1]);
            const unsigned char was = flags[v];
            flags[v] = 1;
            out[added] = v;
            added += was == 0;
        }
        std::memcpy(m_list.data() + m_listed, out, added * sizeof(uint32_t));
        m_listed += added;
        return added;
    }
    uint32_t* const list = m_list.data();
    size_t listed = m_listed;
    for (size_t i = 0; i < n; ++i) {
        uint32_t v = static_cast<uint32_t>(records[2 * i + 1]);
        if (v >= kDirect) {
            v = Saturate(v);
            if (!SeenLarge(v))
                out[added++] = v;
        } else {
            const unsigned char was = flags[v];
            flags[v] = 1;
            list[listed] = v;
            listed += was == 0;
            out[added] = v;
            added += was == 0;
        }
    }
    m_listed = listed;
    return added;
}

bool ColumnValueSet::SeenLarge(uint32_t value)
{
    // The values of a short column are compared directly.
    if (m_count < 8) {
        for (int32_t i = 0; i < m_count; ++i)
            if (m_small[size_t(i)] == value)
                return true;
        m_small[size_t(m_count++)] = value;
        if (m_count < 8)
            return false;
        // The eighth value moves the column into the table.
        NewTableColumn();
        for (uint32_t v : m_small)
            Insert(v);
        return false;
    }
    if (size_t(m_count) * 2 >= m_keys.size())
        Grow();
    const uint32_t shift = m_shift;
    size_t mask = m_keys.size() - 1;
    size_t j = (value * 2654435761u) >> shift;
    while (m_stamps[j] == m_stamp) {
        if (m_keys[j] == value)
            return true;
        j = (j + 1) & mask;
    }
    m_keys[j] = value;
    m_stamps[j] = m_stamp;
    ++m_count;
    return false;
}

void ColumnValueSet::NewTableColumn()
{
    if (m_keys.empty()) {
        m_keys.assign(64, 0);
        m_stamps.assign(64, 0);
        m_shift = 32 - 6;
    }
    if (++m_stamp == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_stamp = 1;
    }
}

void ColumnValueSet::Insert(uint32_t value)
{
    size_t mask = m_keys.size() - 1;
    size_t j = (value * 2654435761u) >> m_shift;
    while (m_stamps[j] == m_stamp)
        j = (j + 1) & mask;
    m_keys[j] = value;
    m_stamps[j] = m_stamp;
}

void ColumnValueSet::Grow()
{
    // Indexed by the high bits of a multiplicative hash.
    std::vector<uint32_t> keys;
    keys.reserve(size_t(m_count));
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_stamps[i] == m_stamp)
            keys.push_back(m_keys[i]);
    size_t size = m_keys.size() * 2;
    m_keys.assign(size, 0);
    m_stamps.assign(size, 0);
    m_stamp = 1;
    --m_shift;
    for (uint32_t v : keys)
        Insert(v);
}
