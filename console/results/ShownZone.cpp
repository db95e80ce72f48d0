/*
 * Keeps a time zone as two parallel lists, start times and offsets from UTC, and turns times into
 * clock fields with them. The lists come either from probing the process's zone or from a flat
 * list of number pairs, and Numbers() gives that list back. Every look-up then goes through
 * OffsetAt, so a stored zone no longer depends on TZ.
 */
#include "console/results/ShownZone.h"

#include <algorithm>

namespace {

constexpr int64_t kFirst = 0;
constexpr int64_t kLast = int64_t(0xFFFFFFFFu);
constexpr int64_t kDay = 86400;

int32_t OffsetOf(int64_t t)
{
    const time_t tt = static_cast<time_t>(t);
    struct tm local {};
    return ::localtime_r(&tt, &local) != nullptr ? static_cast<int32_t>(local.tm_gmtoff) : 0;
}

}  // namespace

std::shared_ptr<const ShownZone> ShownZone::OfCurrentZone()
{
    ::tzset();
    auto zone = std::make_shared<ShownZone>();
    int64_t at = kFirst;
    int32_t offset = OffsetOf(at);
    zone->m_starts.push_back(at);
    zone->m_offsets.push_back(offset);
    while (at < kLast) {
        const int64_t next = std::min(at + kDay, kLast);
        const int32_t nextOffset = OffsetOf(next);
        if (nextOffset != offset) {
            // The first second of the new offset, between at and next.
            int64_t lo = at, hi = next;
            // The old offset holds at lo and not at hi; when they are one second apart, hi is the
            // first second of the new one.
            while (hi - lo > 1) {
                const int64_t mid = lo + (hi - lo) / 2;
                (OffsetOf(mid) == offset ? lo : hi) = mid;
            }
            zone->m_starts.push_back(hi);
            zone->m_offsets.push_back(nextOffset);
            offset = nextOffset;
        }
        at = next;
    }
    return zone;
}

std::shared_ptr<const ShownZone> ShownZone::FromNumbers(const std::vector<int64_t>& numbers)
{
    if (numbers.empty() || numbers.size() % 2 != 0)
        return nullptr;
    auto zone = std::make_shared<ShownZone>();
    for (size_t i = 0; i < numbers.size(); i += 2) {
        // Equal starts are refused too, and the bound on the offset keeps the cast to 32 bits
        // lossless.
        if ((!zone->m_starts.empty() && numbers[i] <= zone->m_starts.back()) || numbers[i + 1] < -kDay ||
            numbers[i + 1] > kDay)
            return nullptr;
        zone->m_starts.push_back(numbers[i]);
        zone->m_offsets.push_back(static_cast<int32_t>(numbers[i + 1]));
    }
    return zone;
}

std::vector<int64_t> ShownZone::Numbers() const
{
    std::vector<int64_t> numbers;
    for (size_t i = 0; i < m_starts.size(); ++i) {
        numbers.push_back(m_starts[i]);
        numbers.push_back(m_offsets[i]);
    }
    return numbers;
}

int32_t ShownZone::OffsetAt(int64_t t) const
{
    if (m_starts.empty())
        return 0;
    // With starts 0 and 100, time 99 gives index 0 and time 100 index 1; a time before the first
    // start also gets index 0.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), t);
    const size_t i = it == m_starts.begin() ? 0 : static_cast<size_t>(it - m_starts.begin()) - 1;
    return m_offsets[i];
}

bool ShownZone::LocalTime(int64_t t, struct tm& local) const
{
    const int32_t offset = OffsetAt(t);
    // Shifted by the offset, the time read as UTC shows the zone's own clock.
    const time_t wall = static_cast<time_t>(t + offset);
    if (::gmtime_r(&wall, &local) == nullptr)
        return false;
    local.tm_gmtoff = offset;
    local.tm_zone = nullptr;
    // Unknown: the offsets do not tell whether daylight saving is on.
    local.tm_isdst = -1;
    return true;
}

bool ShownLocalTime(const ShownZone* zone, int64_t t, struct tm& local)
{
    if (zone != nullptr)
        return zone->LocalTime(t, local);
    const time_t tt = static_cast<time_t>(t);
    return ::localtime_r(&tt, &local) != nullptr;
}
