#include "console/charts/ColumnScan.h"

#include "tests/console/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

using chart_test::Point;

namespace {

constexpr int64_t kStart = 100000;
constexpr int64_t kEnd = kStart + 3600;
// Records before this index are never read: a column read from here crosses
// the end of the reader's first read (64 KB, 8,192 records).
constexpr int64_t kFrom = 8150;

// A graph file of `column` written after kFrom filler records, read through a
// reader of final records from kFrom.
struct ColumnFile {
    tess_test::ScratchResultFolder folder{"column-scan"};
    std::vector<Point> records;
    int fd = -1;
    FinalRecordReader reader;

    explicit ColumnFile(const std::vector<Point>& column)
    {
        records.assign(size_t(kFrom), Point{int32_t(kStart - 7200), 1});
        records.insert(records.end(), column.begin(), column.end());
        const auto path = folder.path() / "column.grf";
        chart_test::WriteRawGraph(path, records);
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        reader.Reset(fd, int64_t(records.size()) * 8);
    }
    ~ColumnFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// What reading the column record by record gives in a mode with one result.
struct Folded {
    bool ok = false;
    bool anyResult = false;
    uint32_t result = kNoValue;
    int64_t at = 0;
    bool early = false;
    int32_t lastTime = 0;
    int32_t lastValue = 0;
};

Folded FoldOneByOne(const std::vector<Point>& records, int32_t mode, int32_t type)
{
    const bool sum = mode == GRAPH_MODE_DEFAULT ||
                     (mode == GRAPH_MODE_AVERAGE && (type == GRAPH_EVENT || type == GRAPH_DECIMAL));
    Folded out;
    uint64_t acc = 0, count = 0;
    for (size_t i = size_t(kFrom); i < records.size(); ++i) {
        const int32_t t = records[i].t;
        const uint32_t v = static_cast<uint32_t>(records[i].v);
        if (t <= 0)
            return out;
        if (t >= kEnd) {
            out.ok = true;
            out.at = int64_t(i) * 8;
            out.lastTime = t;
            out.lastValue = records[i].v;
            if (count > 0) {
                if (mode == GRAPH_MODE_AVERAGE && type == GRAPH_DECIMAL)
                    acc /= count;
                out.anyResult = true;
                out.result = chart_reading::Saturate(acc);
            }
            return out;
        }
        if (t < kStart) {
            out.early = true;
            continue;
        }
        if (sum)
            acc += v;
        else if (mode == GRAPH_MODE_MAX)
            acc = count == 0 ? v : std::max<uint64_t>(acc, v);
        else if (mode == GRAPH_MODE_MIN)
            acc = count == 0 ? v : std::min<uint64_t>(acc, v);
        else if (count == 0)
            acc = v;
        ++count;
    }
    return out;
}

// A long run of the column's records, values from `pool` values apart.
std::vector<Point> LongRun(int length, uint32_t pool, uint32_t base, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<Point> run;
    for (int i = 0; i < length; ++i)
        run.push_back({int32_t(kStart + i * 3599 / length), int32_t(base + uint32_t(rng() % pool))});
    return run;
}

std::vector<Point> Then(std::vector<Point> records, std::initializer_list<Point> more)
{
    records.insert(records.end(), more.begin(), more.end());
    return records;
}

// A value buffer of a fixed room: a value that finds it full is refused.
struct RoomSink {
    std::vector<uint32_t> values;
    size_t count = 0;
    explicit RoomSink(size_t room) : values(room) {}
    bool Add(uint32_t v)
    {
        if (count >= values.size())
            return false;
        values[count++] = v;
        return true;
    }
    uint32_t* Room(size_t n) { return count + n <= values.size() ? values.data() + count : nullptr; }
    size_t Free() const { return values.size() - count; }
    void Commit(size_t k) { count += k; }
};

} // namespace

// Every mode with one result folds the column as reading its records one by
// one does: sums, averages, extremes and first values, over runs broken by
// records before the column, values that saturate, a column that reads
// nothing, and columns that end at an empty slot or at the end of what is
// final (no result: reading takes over).
TEST(ColumnScanTest, OneResultPerColumnAsReadingOneByOne)
{
    const int32_t S = int32_t(kStart), E = int32_t(kEnd);
    struct Case {
        const char* name;
        std::vector<Point> column;
    };
    const Case cases[] = {
        {"one record", {{S, 5}, {E + 1, 9}}},
        {"a run", Then(LongRun(40, 1000, 1, 3), {{E + 60, 1}})},
        {"early records break the run", {{S - 10, 7}, {S, 3}, {S - 5, 100}, {S + 10, 8}, {E - 1, 2}, {E, 4}}},
        {"values that saturate", {{S, -1}, {S + 1, -2}, {S + 2, 5}, {E + 40, 0}}},
        {"nothing in the column", {{E, 5}, {E + 1, 6}}},
        {"an empty slot", {{S, 1}, {S + 1, 2}, {-1, -1}, {E, 3}}},
        {"the end of what is final", {{S, 1}, {S + 1, 2}}},
        {"a long run across reads", Then(LongRun(600, 1u << 30, 7, 5), {{E, 1}})},
        {"largest values across reads", Then(LongRun(300, 50, 0xFFFFFFFFu - 60, 9), {{E + 3, 2}})},
    };
    const std::pair<int32_t, int32_t> modes[] = {
        {GRAPH_MODE_DEFAULT, GRAPH_EVENT},  {GRAPH_MODE_AVERAGE, GRAPH_EVENT},  {GRAPH_MODE_AVERAGE, GRAPH_DECIMAL},
        {GRAPH_MODE_AVERAGE, GRAPH_STRING}, {GRAPH_MODE_AVERAGE, GRAPH_IP},     {GRAPH_MODE_MAX, GRAPH_DECIMAL},
        {GRAPH_MODE_MIN, GRAPH_DECIMAL},    {GRAPH_MODE_MAX, GRAPH_STRING},     {GRAPH_MODE_MIN, GRAPH_EVENT},
    };
    for (const Case& c : cases) {
        ColumnFile file(c.column);
        for (auto [mode, type] : modes) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode) + ", type " + std::to_string(type));
            const Folded want = FoldOneByOne(file.records, mode, type);
            column_scan::Scan o;
            o.at = kFrom * 8;
            const bool ok = column_scan::ScanResult(file.reader, mode, type, kStart, kEnd, o);
            ASSERT_EQ(ok, want.ok);
            if (!ok)
                continue;
            EXPECT_EQ(o.anyResult, want.anyResult);
            if (want.anyResult) {
                EXPECT_EQ(o.result, want.result);
                EXPECT_EQ(o.high, want.result);
                EXPECT_EQ(o.low, want.result);
            }
            EXPECT_EQ(o.at, want.at);
            EXPECT_TRUE(o.pending);
            EXPECT_EQ(o.lastTime, want.lastTime);
            EXPECT_EQ(o.lastValue, want.lastValue);
            EXPECT_EQ(o.early, want.early);
        }
    }
}

// The distinct values of a column go to a value buffer of any room as
// reading them one by one puts them there: in the order met, up to the first
// new value that finds the buffer full, after which the column ends (not
// whole); runs of records are taken together where they fit, in parts where
// they fit in part. Values either side of 2^20 and ones that saturate, runs
// broken by records before the column, the column crossing the reader's reads.
TEST(ColumnScanTest, DistinctValuesUpToTheRoomLeft)
{
    const int32_t S = int32_t(kStart), E = int32_t(kEnd);
    std::vector<Point> column = LongRun(150, 90, (1u << 20) - 45, 21);
    column.push_back({S - 30, 999});   // before the column: a run ends here
    for (const Point& p : LongRun(250, 200, 0xFFFFFFFFu - 120, 22))
        column.push_back({p.t, p.v});
    column.push_back({E, 77});   // the next column's first record, right after the run
    ColumnFile file(column);

    // The distinct values and the records they come from, one by one.
    std::vector<uint32_t> distinct;
    std::vector<int64_t> recordOf;
    {
        std::unordered_set<uint32_t> met;
        for (size_t i = size_t(kFrom); i < file.records.size(); ++i) {
            const Point& p = file.records[i];
            if (p.t < kStart || p.t >= kEnd)
                continue;
            const uint32_t v = chart_reading::Saturate(static_cast<uint32_t>(p.v));
            if (met.insert(v).second) {
                distinct.push_back(v);
                recordOf.push_back(int64_t(i));
            }
        }
    }
    ASSERT_GT(distinct.size(), 200u);
    const int64_t endAt = int64_t(file.records.size() - 1) * 8;

    ColumnValueSet seen;
    const size_t rooms[] = {0, 1, 2, 63, 64, 65, 100, 127, 128, 129, 150, 199,
                            distinct.size() - 1, distinct.size(), distinct.size() + 1, 5000};
    for (size_t room : rooms) {
        SCOPED_TRACE("room " + std::to_string(room));
        RoomSink sink(room);
        column_scan::Scan o;
        o.at = kFrom * 8;
        ASSERT_TRUE(column_scan::ScanValues(file.reader, &seen, kStart, kEnd, o, sink));
        const size_t kept = std::min(room, distinct.size());
        EXPECT_EQ(std::vector<uint32_t>(sink.values.begin(), sink.values.begin() + sink.count),
                  std::vector<uint32_t>(distinct.begin(), distinct.begin() + kept));
        EXPECT_TRUE(o.anyResult);
        EXPECT_EQ(o.firstResult, distinct.front());
        if (room >= distinct.size()) {
            EXPECT_TRUE(o.whole);
            EXPECT_TRUE(o.pending);
            EXPECT_EQ(o.at, endAt);
            EXPECT_EQ(o.result, kNoValue);
            EXPECT_EQ(o.lastTime, E);
        } else {
            // Ends right after the first value that found no room.
            const size_t refused = size_t(recordOf[room]);
            EXPECT_FALSE(o.whole);
            EXPECT_FALSE(o.pending);
            EXPECT_EQ(o.at, int64_t(refused) * 8 + 8);
            EXPECT_EQ(o.result, distinct[room]);
            EXPECT_EQ(o.lastTime, file.records[refused].t);
        }
        // The range covers every value read up to where the column ended, and a
        // record before the column was passed over when one was read.
        uint32_t high = 0, low = kNoValue;
        bool early = false;
        for (int64_t i = kFrom; i * 8 < o.at; ++i) {
            const Point& p = file.records[size_t(i)];
            early = early || p.t < kStart;
            if (p.t < kStart || p.t >= kEnd)
                continue;
            const uint32_t v = chart_reading::Saturate(static_cast<uint32_t>(p.v));
            high = std::max(high, v);
            low = std::min(low, v);
        }
        EXPECT_EQ(o.high, high);
        EXPECT_EQ(o.low, low);
        EXPECT_EQ(o.early, early);
    }

    // Without a set only the first value is taken; the rest of the column is passed over.
    RoomSink first(10);
    column_scan::Scan o;
    o.at = kFrom * 8;
    ASSERT_TRUE(column_scan::ScanValues(file.reader, nullptr, kStart, kEnd, o, first));
    ASSERT_EQ(first.count, 1u);
    EXPECT_EQ(first.values[0], distinct.front());
    EXPECT_EQ(o.at, endAt);
    EXPECT_TRUE(o.pending);
}
