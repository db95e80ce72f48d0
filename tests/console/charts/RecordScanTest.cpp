#include "console/charts/RecordScan.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

using namespace record_scan;

namespace {

// What a run answers, read record by record.
struct Answer {
    int64_t count = 0;
    uint32_t top = 0;
    uint64_t sum = 0;
    bool operator==(const Answer&) const = default;
};

// Time words are unsigned: a time past 2038 is later than one before.
Answer Model(const std::vector<int32_t>& r, int64_t n, TimeWindow w, uint32_t top, uint64_t sum)
{
    Answer a{0, top, sum};
    for (; a.count < n; ++a.count) {
        const int64_t t = static_cast<uint32_t>(r[size_t(2 * a.count)]);
        if (t < int64_t(w.lo) || t >= int64_t(w.lo) + int64_t(w.width))
            break;
        a.top = std::max(a.top, uint32_t(t));
        a.sum += static_cast<uint32_t>(r[size_t(2 * a.count + 1)]);
    }
    return a;
}

using RunFunction = int64_t (*)(const int32_t*, int64_t, TimeWindow, uint32_t&, uint64_t*);

// The builds of a run this processor runs: their names, and whether they are
// asked for the sum (else given no sum to add to).
struct RunBuild {
    std::string name;
    RunFunction run;
    bool sum;
};

std::vector<RunBuild> RunBuilds()
{
    std::vector<RunBuild> builds = {{"baseline", &RunInsideBaseline, true},
                                    {"baseline without sum", &RunInsideBaseline, false},
                                    {"chosen", &RunInside, true},
                                    {"chosen without sum", &RunInside, false}};
#ifdef TESS_CHART_SCAN_V3
    if (WideScans()) {
        builds.push_back({"v3", &RunInsideWide<true>, true});
        builds.push_back({"v3 without sum", &RunInsideWide<false>, false});
    }
#endif
    return builds;
}

} // namespace

// Every build of the run counts, widens the latest time and sums as reading
// the records one by one does: runs of every length up to a few blocks, cut by
// one record at every place (before the window, at its end, an empty slot, a
// time of 0), windows from the first second on, across 01/19/2038 03:14:07
// and up to the largest time a word holds (02/07/2106), empty windows,
// values either side of 2^31 and 2^32 - 1.
TEST(RecordScanTest, RunsAnswerAsReadingRecordByRecord)
{
    struct Window {
        const char* name;
        TimeWindow w;
    };
    const Window windows[] = {
        {"a day", {1600000000u, 86400u}},
        {"from the first second", {1u, 1600000000u}},
        {"up to 2038", {2147483000u, 648u}},
        {"across 2038", {2147400000u, 200000u}},
        {"up to the largest time", {0xFFFFFFFEu - 647u, 648u}},
        {"a second", {1600000000u, 1u}},
        {"empty", {1600000000u, 0u}},
    };
    std::mt19937 rng(7);
    const auto builds = RunBuilds();
    for (const Window& win : windows) {
        const TimeWindow w = win.w;
        for (int64_t n = 0; n <= 40; ++n) {
            // -1: no cut; else the record at `cut` lies outside, as `how` says.
            for (int64_t cut = -1; cut < n; ++cut) {
                const int how = int(rng() % 5);
                std::vector<int32_t> r;
                for (int64_t i = 0; i < n; ++i) {
                    int64_t t = int64_t(w.lo) + (w.width > 0 ? int64_t(rng() % w.width) : 0);
                    if (i == cut) {
                        const int64_t outside[5] = {int64_t(w.lo) - 1 - int64_t(rng() % 5),
                                                    int64_t(w.lo) + int64_t(w.width), -1, 0, INT32_MIN};
                        t = outside[how];
                    }
                    r.push_back(static_cast<int32_t>(static_cast<uint32_t>(t)));
                    const uint32_t values[3] = {uint32_t(rng()), 0xFFFFFFFFu - uint32_t(rng() % 3),
                                                0x80000000u + uint32_t(rng() % 3) - 1};
                    r.push_back(static_cast<int32_t>(values[rng() % 3]));
                }
                for (const uint32_t top0 : {0u, 1600000000u + 50000u, 0x7FFFFFFFu, 0x80000010u, 0xFFFFFFFEu}) {
                    const Answer expected = Model(r, n, w, top0, 5);
                    for (const RunBuild& b : builds) {
                        Answer got{0, top0, 5};
                        got.count = b.run(r.data(), n, w, got.top, b.sum ? &got.sum : nullptr);
                        const Answer want = b.sum ? expected : Answer{expected.count, expected.top, 5};
                        ASSERT_EQ(got, want)
                            << b.name << ", " << win.name << ", " << n << " records, cut at " << cut << " (" << how
                            << "), top " << top0;
                    }
                }
            }
        }
    }
}

// Every build finds the largest and smallest value (unsigned) of runs of
// every length, widening what it is given.
TEST(RecordScanTest, ValueRangesAnswerAsReadingRecordByRecord)
{
    using RangeFunction = void (*)(const int32_t*, size_t, uint32_t&, uint32_t&);
    std::vector<std::pair<std::string, RangeFunction>> builds = {{"baseline", &ValueRangeBaseline},
                                                                 {"chosen", &ValueRange}};
#ifdef TESS_CHART_SCAN_V3
    if (WideScans())
        builds.emplace_back("v3", &ValueRangeWide);
#endif
    std::mt19937 rng(3);
    for (size_t n = 0; n <= 70; ++n) {
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<int32_t> r;
            for (size_t i = 0; i < n; ++i) {
                r.push_back(1600000000 + int32_t(i));
                const uint32_t values[4] = {uint32_t(rng()), uint32_t(rng() % 5000), 0x80000000u + uint32_t(rng() % 5) - 2,
                                            0xFFFFFFFFu - uint32_t(rng() % 4)};
                r.push_back(static_cast<int32_t>(values[kind]));
            }
            const std::pair<uint32_t, uint32_t> starts[3] = {{0u, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0u}, {3000u, 2000u}};
            for (const auto& [hi0, lo0] : starts) {
                uint32_t hi = hi0, lo = lo0;
                for (size_t i = 0; i < n; ++i) {
                    hi = std::max(hi, static_cast<uint32_t>(r[2 * i + 1]));
                    lo = std::min(lo, static_cast<uint32_t>(r[2 * i + 1]));
                }
                for (const auto& [name, range] : builds) {
                    uint32_t h = hi0, l = lo0;
                    range(r.data(), n, h, l);
                    ASSERT_EQ(h, hi) << name << ", " << n << " values of kind " << kind;
                    ASSERT_EQ(l, lo) << name << ", " << n << " values of kind " << kind;
                }
            }
        }
    }
}
