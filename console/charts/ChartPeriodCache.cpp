/*
 * Lookups, storing and trimming share one map keyed by start, step and mode, and a running clock
 * that Find and Store stamp on entries so Trim can order them by age. The value total and the
 * per-step counts mirror the map, so each insertion, replacement or removal has to adjust them
 * too.
 */
#include "console/charts/ChartPeriodCache.h"

#include <algorithm>

const PeriodSummary* ChartPeriodCache::Find(int64_t start, int32_t step, int32_t mode, int64_t readerAt)
{
    auto it = m_periods.find(Key{start, step, mode});
    // A mismatch in reader offset leaves the entry in place, with neither its age nor the hit
    // count changed.
    if (it == m_periods.end() || it->second.startPos != readerAt)
        return nullptr;
    it->second.used = ++m_clock;
    ++m_hits;
    return &it->second;
}

const PeriodSummary* ChartPeriodCache::Peek(int64_t start, int32_t step, int32_t mode) const
{
    auto it = m_periods.find(Key{start, step, mode});
    return it == m_periods.end() ? nullptr : &it->second;
}

PeriodSummary* ChartPeriodCache::Entry(int64_t start, int32_t step, int32_t mode, uint64_t id)
{
    auto it = m_periods.find(Key{start, step, mode});
    // A later Store under the same key gives a new id, so marks meant for the replaced period find
    // nothing.
    return it == m_periods.end() || it->second.id != id ? nullptr : &it->second;
}

uint64_t ChartPeriodCache::Store(int64_t start, int32_t step, int32_t mode, PeriodSummary&& summary)
{
    summary.used = ++m_clock;
    summary.id = ++m_ids;
    const uint64_t id = summary.id;
    auto [it, added] = m_periods.try_emplace(Key{start, step, mode});
    // A replaced period gives back its old values before the move overwrites them; its step count
    // already includes it.
    if (!added)
        m_values -= it->second.values.size();
    else
        Count(it->first, 1);
    m_values += summary.values.size();
    it->second = std::move(summary);
    if (m_periods.size() > kMaxPeriods || m_values > kMaxValues)
        Trim();
    return id;
}

void ChartPeriodCache::Clear()
{
    // The clock and ids run on, so an id from before the clear never matches a later period.
    m_periods.clear();
    m_steps.clear();
    m_values = 0;
}

bool ChartPeriodCache::Holds(int32_t step, int32_t mode) const
{
    for (const StepCount& c : m_steps)
        if (c.step == step && c.mode == mode)
            return c.periods > 0;
    return false;
}

void ChartPeriodCache::Count(const Key& key, int delta)
{
    for (StepCount& c : m_steps)
        if (c.step == key.step && c.mode == key.mode) {
            // A delta of -1 wraps as size_t, and the unsigned addition wraps back: 3 becomes 2.
            c.periods += size_t(delta);
            return;
        }
    m_steps.push_back({key.step, key.mode, size_t(delta)});
}

void ChartPeriodCache::Trim()
{
    // Down to three quarters of both limits, the least recently used first.
    std::vector<std::pair<uint64_t, Key>> order;
    order.reserve(m_periods.size());
    for (const auto& [key, period] : m_periods)
        order.emplace_back(period.used, key);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [used, key] : order) {
        // Stopping below the limits spaces out the sorts: 4097 periods drop to 3072, or further
        // while values exceed 3145728.
        if (m_periods.size() <= kMaxPeriods * 3 / 4 && m_values <= kMaxValues * 3 / 4)
            break;
        auto it = m_periods.find(key);
        m_values -= it->second.values.size();
        Count(key, -1);
        m_periods.erase(it);
    }
}

size_t ChartPeriodCache::Bytes() const
{
    size_t bytes = 0;
    for (const auto& [key, period] : m_periods)
        bytes += sizeof(Key) + sizeof(PeriodSummary) + 16 + period.values.capacity() * sizeof(uint32_t) +
                 period.draw.marks.capacity() * sizeof(int32_t);
    return bytes;
}

size_t ColumnDrawCache::Bytes() const
{
    size_t bytes = m_slots.size() * sizeof(ColumnDraw);
    for (const ColumnDraw& d : m_slots)
        bytes += d.marks.capacity() * sizeof(int32_t);
    return bytes;
}
