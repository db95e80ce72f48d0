// Graph value files: points in time order, per-second event counts, late points,
// growth of the mapped view, and a failed growth that must not break later writes.

#include "console/results/GraphValueFile.h"

#include "CaptureTestSupport.h"
#include "LiteralCaptureModel.h"

#include <gtest/gtest.h>

#include <random>

using namespace capture_test;

namespace {

struct Graph {
    ScratchFolder folder;
    std::filesystem::path path = folder.tmp() / "VF1-1_0.grf";
    GraphValueFile g;
    int32_t last = 0;
    Graph() { EXPECT_TRUE(g.Create(path, nullptr)); }
    bool add(int32_t t, int32_t v, bool events = false) { return g.Append(t, v, events, last); }
};

TEST(GraphValueFile, StartsAsOneStepOfFreeRecords)
{
    Graph t;
    const auto bytes = ReadBytes(t.path);
    ASSERT_EQ(bytes.size(), 65536u);
    for (uint8_t b : bytes)
        ASSERT_EQ(b, 0xFF);
}

struct PointCase {
    const char* name;
    bool events;
    std::vector<DecodedPoint> in;
    std::vector<DecodedPoint> expected;
};

class GraphPoints : public ::testing::TestWithParam<PointCase> {};

TEST_P(GraphPoints, AreStoredAsDocumented)
{
    Graph t;
    for (const auto& p : GetParam().in)
        t.add(p.time, p.value, GetParam().events);
    t.g.Close();
    EXPECT_EQ(DecodeGraph(t.path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphPoints,
    ::testing::Values(
        PointCase{"EventsPerSecond", true, {{100, 1}, {100, 1}, {100, 1}, {101, 1}}, {{100, 3}, {101, 1}}},
        PointCase{"LatePointSortedIn", false, {{100, 7}, {90, 8}}, {{90, 8}, {100, 7}}},
        PointCase{"LateEventIsANewPoint", true, {{100, 1}, {101, 1}, {100, 1}}, {{100, 1}, {100, 1}, {101, 1}}},
        PointCase{"SameSecondValuesKeptApart", false, {{5, 1}, {5, 1}, {5, 2}}, {{5, 1}, {5, 1}, {5, 2}}},
        PointCase{"TimeZeroIsRefused", false, {{0, 4}, {3, 4}}, {{3, 4}}},
        PointCase{"LatePointBeforeAll", false, {{10, 1}, {20, 2}, {30, 3}, {5, 4}},
                  {{5, 4}, {10, 1}, {20, 2}, {30, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A second's event count reaches the file once it cannot grow any more: when
// a later second begins, or when it is published (a live run's batch ends) or
// the file closed. A reader that has read a record never misses a count:
// events of a second already published start a record of their own.
TEST(GraphValueFile, EventCountsReachTheFileOnlyWhenTheyNoLongerChange)
{
    Graph t;
    const auto records = [&t] { return DecodeGraph(t.path); };
    EXPECT_TRUE(t.add(100, 1, true));
    EXPECT_TRUE(t.add(100, 1, true));
    EXPECT_TRUE(records().empty()) << "the count of second 100 still grows";
    t.g.Publish();
    EXPECT_EQ(records(), (std::vector<DecodedPoint>{{100, 2}}));
    t.g.Publish();   // nothing open: nothing more
    EXPECT_TRUE(t.add(100, 1, true));
    EXPECT_TRUE(t.add(101, 1, true));
    EXPECT_EQ(records(), (std::vector<DecodedPoint>{{100, 2}, {100, 1}}));
    EXPECT_TRUE(t.add(101, 1, true));
    EXPECT_TRUE(t.add(99, 1, true));   // a late event: sorted in before the open count
    EXPECT_EQ(records(), (std::vector<DecodedPoint>{{99, 1}, {100, 2}, {100, 1}}));
    t.g.Close();
    EXPECT_EQ(records(), (std::vector<DecodedPoint>{{99, 1}, {100, 2}, {100, 1}, {101, 2}}));
}

TEST(GraphValueFile, The8193rdPointGrowsTheFileAndLandsAtByte65536)
{
    Graph t;
    for (int32_t i = 1; i <= 8192; ++i)
        ASSERT_TRUE(t.add(i, i));
    EXPECT_EQ(ReadBytes(t.path).size(), 65536u);
    ASSERT_TRUE(t.add(9000, 77));
    const auto bytes = ReadBytes(t.path);
    ASSERT_EQ(bytes.size(), 131072u);
    EXPECT_EQ(Word(bytes, 65536), 9000);
    EXPECT_EQ(Word(bytes, 65540), 77);
    EXPECT_EQ(Word(bytes, 65544), -1);
    EXPECT_EQ(t.g.ViewCount(), 8193u);
    EXPECT_EQ(t.g.ViewCapacity(), 16384u);
}

TEST(GraphValueFile, FailedGrowthRefusesThePointAndLaterPointsStillWork)
{
    Graph t;
    for (int32_t i = 1; i <= 8192; ++i)
        ASSERT_TRUE(t.add(i, 1));
    t.g.SimulateGrowthFailure(true);
    EXPECT_FALSE(t.add(10000, 5));
    EXPECT_FALSE(t.add(10001, 5));
    EXPECT_EQ(ReadBytes(t.path).size(), 65536u);
    t.g.SimulateGrowthFailure(false);
    EXPECT_TRUE(t.add(10002, 6));
    t.g.Close();
    const auto points = DecodeGraph(t.path);
    ASSERT_EQ(points.size(), 8193u);
    EXPECT_EQ(points.back(), (DecodedPoint{10002, 6}));
}

// A late point is sorted in when at most 512 records are later than it; one
// further back starts a new run at the end and becomes the last time.
TEST(GraphValueFile, ALatePointIsSortedInOnlyAmongTheLast512Records)
{
    struct Case {
        int32_t late;
        bool sortedIn;
    };
    for (const Case c : {Case{89, true}, Case{88, true}, Case{87, false}}) {
        Graph t;
        for (int32_t i = 1; i <= 600; ++i)
            ASSERT_TRUE(t.add(i, i));
        ASSERT_TRUE(t.add(c.late, 0));
        EXPECT_EQ(t.last, c.sortedIn ? 600 : c.late) << c.late;
        ASSERT_TRUE(t.add(601, 601));
        t.g.Close();
        const auto points = DecodeGraph(t.path);
        ASSERT_EQ(points.size(), 602u);
        if (c.sortedIn) {
            EXPECT_EQ(points[size_t(c.late)], (DecodedPoint{c.late, 0})) << c.late;
            EXPECT_EQ(points[size_t(c.late) + 1], (DecodedPoint{c.late + 1, c.late + 1})) << c.late;
            EXPECT_EQ(points.back(), (DecodedPoint{601, 601}));
        }
        else {
            for (int32_t i = 1; i <= 600; ++i)
                ASSERT_EQ(points[size_t(i - 1)], (DecodedPoint{i, i})) << c.late;
            EXPECT_EQ(points[600], (DecodedPoint{c.late, 0}));
            EXPECT_EQ(points[601], (DecodedPoint{601, 601}));
        }
    }
    // A time past 01/19/2038 03:14:07 (its word past 2^31) is later than every point before it,
    // never a late one: it is the last time, and 601 after it is sorted in before it.
    Graph t;
    for (int32_t i = 1; i <= 600; ++i)
        ASSERT_TRUE(t.add(i, i));
    const int32_t y2040 = static_cast<int32_t>(2225016000u);
    ASSERT_TRUE(t.add(y2040, 40));
    EXPECT_EQ(t.last, y2040);
    ASSERT_TRUE(t.add(601, 601));
    EXPECT_EQ(t.last, y2040);
    t.g.Close();
    const auto points = DecodeGraph(t.path);
    ASSERT_EQ(points.size(), 602u);
    EXPECT_EQ(points[599], (DecodedPoint{600, 600}));
    EXPECT_EQ(points[600], (DecodedPoint{601, 601}));
    EXPECT_EQ(points[601], (DecodedPoint{y2040, 40}));
}

// A log whose clock goes back (a Syslog date without a year across New Year,
// two logs joined): the earlier records stay where they are, and the events
// of the new run are still counted per second, not one record per event.
TEST(GraphValueFile, AClockThatGoesBackStartsANewRunThatKeepsCountingPerSecond)
{
    Graph t;
    for (int32_t s = 0; s < 20000; ++s)
        for (int e = 0; e < 2; ++e)
            ASSERT_TRUE(t.add(1'000'000 + s, 1, true));
    for (int32_t s = 0; s < 20000; ++s)
        for (int e = 0; e < 3; ++e)
            ASSERT_TRUE(t.add(500 + s, 1, true));
    EXPECT_EQ(t.last, 500 + 19999);
    t.g.Close();
    const auto points = DecodeGraph(t.path);
    ASSERT_EQ(points.size(), 40000u);
    for (int32_t s = 0; s < 20000; ++s) {
        ASSERT_EQ(points[size_t(s)], (DecodedPoint{1'000'000 + s, 2})) << s;
        ASSERT_EQ(points[size_t(20000 + s)], (DecodedPoint{500 + s, 3})) << s;
    }
}

// Late points after growths are sorted among the view only; the model states
// the same rule literally, so the files must match byte for byte.
TEST(GraphValueFile, MatchesTheLiteralModelOnRandomPoints)
{
    for (uint32_t seed : {7u, 8u, 9u}) {
        std::mt19937 rng(seed);
        Graph t;
        capture_model::LiteralGraph model;
        int32_t modelLast = 0;
        const bool events = seed == 8;
        std::uniform_int_distribution<int> step(-3, 6);
        std::uniform_int_distribution<int> late(0, 40);
        int32_t now = 1000;
        for (int i = 0; i < 40000; ++i) {
            now += step(rng) > 0 ? 1 : 0;
            const int kind = late(rng);
            const int32_t time = kind == 0   ? now - 20000 + late(rng)
                                 : kind == 1 ? now - 10 * late(rng)
                                             : now;
            const int32_t value = static_cast<int32_t>(rng() % 9);
            ASSERT_EQ(t.add(time, value, events), model.Append(time, value, events, modelLast)) << i;
        }
        t.g.Close();
        EXPECT_EQ(ReadBytes(t.path), model.file) << "seed " << seed;
    }
}

// A file of many steps: the size on disk follows every growth exactly, and the
// bytes still match the model after hundreds of thousands of points.
TEST(GraphValueFile, LongFilesGrowStepByStepAndMatchTheModel)
{
    std::mt19937 rng(11);
    Graph t;
    capture_model::LiteralGraph model;
    int32_t modelLast = 0;
    std::uniform_int_distribution<int> late(0, 60);
    int32_t now = 5000;
    for (int i = 0; i < 400000; ++i) {
        ++now;
        const int32_t time = late(rng) == 0 ? now - 12000 : now;
        const int32_t value = static_cast<int32_t>(rng() % 1000);
        ASSERT_EQ(t.add(time, value), model.Append(time, value, false, modelLast)) << i;
        if (i % 8192 == 8191) {
            ASSERT_EQ(ReadBytes(t.path).size(), model.file.size()) << i;
            ASSERT_EQ(t.g.FileSize(), model.file.size()) << i;
        }
    }
    t.g.Close();
    EXPECT_EQ(ReadBytes(t.path), model.file);
}

} // namespace
