#pragma once
// The clock a result's times are shown on: the zone the console runs in, or
// the zone a saved summary was saved in, kept with it as the zone's offsets
// from UTC and the times they start at ("time_zone" in sum.gcf), so that a
// summary reopened in another zone shows the times it showed when saved.
// Immutable once made; thread-safe to read.

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

class ShownZone {
public:
    // The offsets of the zone the process runs in (TZ) over every time a
    // capture holds (1970 to 2106), found by looking at its clock once a day
    // and narrowed to the second where it changes.
    static std::shared_ptr<const ShownZone> OfCurrentZone();
    // From the numbers Numbers() gave: pairs of (start time, offset in
    // seconds east of UTC), starts ascending. Null when they do not read
    // (an odd count, starts out of order, an offset past a day).
    static std::shared_ptr<const ShownZone> FromNumbers(const std::vector<int64_t>& numbers);
    std::vector<int64_t> Numbers() const;

    // The offset of this zone at time t.
    int32_t OffsetAt(int64_t t) const;
    // The clock of time t in this zone, as localtime_r gives it (tm_gmtoff
    // set, no zone name); false when it cannot be converted.
    bool LocalTime(int64_t t, struct tm& local) const;

private:
    std::vector<int64_t> m_starts;    // ascending; the first offset holds before the second start too
    std::vector<int32_t> m_offsets;
};

// The clock of time t on `zone`, or in the zone the process runs in for null.
bool ShownLocalTime(const ShownZone* zone, int64_t t, struct tm& local);
