#include "tests/console/charts/ChartTestSupport.h"

#include "console/charts/ChartReading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

struct DataTest : ::testing::Test, ChartFixture {};

} // namespace

TEST_F(DataTest, ColumnsByGraphMode)
{
    struct Case {
        const char* what;
        int type;
        int mode;
        std::vector<int32_t> values;   // all inside one step
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"default decimal keeps distinct values", GRAPH_DECIMAL, 1, {5, 7, 5}, {5, 7}},
        {"default string keeps distinct ids", GRAPH_STRING, 1, {9, 4, 9}, {9, 4}},
        {"default event sums", GRAPH_EVENT, 1, {2, 3}, {5}},
        {"average decimal", GRAPH_DECIMAL, 2, {4, 6}, {5}},
        {"average event sums", GRAPH_EVENT, 2, {2, 3}, {5}},
        {"average string takes the first", GRAPH_STRING, 2, {9, 4}, {9}},
        {"decimal max is signed", GRAPH_DECIMAL, 3, {1, -5, 2}, {2}},
        {"decimal min is signed", GRAPH_DECIMAL, 4, {-5, 3}, {0xFFFFFFFBu}},
        {"value -1 is a value", GRAPH_DECIMAL, 3, {-1, -3}, {0xFFFFFFFFu}},
        {"decimal max beside the sign flip", GRAPH_DECIMAL, 3, {-2147483647, 2147483646}, {0x7FFFFFFEu}},
        {"string max is by id", GRAPH_STRING, 3, {0x7FFFFFFF, 0x7FFFFFF0, 1}, {0x7FFFFFFFu}},
        {"event sum in 64 bits saturates", GRAPH_EVENT, 1, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, {0xFFFFFFFFu}},
        {"the largest decimal is a value", GRAPH_DECIMAL, 1, {2147483647, 5, 2147483647}, {0x7FFFFFFFu, 5}},
        {"the largest decimal is the max", GRAPH_DECIMAL, 3, {5, 2147483647}, {0x7FFFFFFFu}},
        {"decimal average in 64 bits", GRAPH_DECIMAL, 2, {-2, -2}, {0xFFFFFFFEu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetChartColumns(10);
        std::vector<Point> points;
        for (size_t i = 0; i < c.values.size(); ++i)
            points.push_back({1000 + int32_t(i), c.values[i]});
        points.push_back({1100, 1});
        WriteRawGraph(Graph("m"), points);
        CViewChartDrv* chart = NewChart(0x01, 1);   // 5 seconds a column
        chart->graphMode = c.mode;
        ChartGraph* g = Add(chart, "m", c.type);
        chart->GotoTime(1050);
        EXPECT_EQ(Column(*g, 0), c.expected);
        EXPECT_TRUE(Column(*g, 1).empty());
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(DataTest, FindLastRecordOnLandedFilesOfEverySize)
{
    for (int n : {0, 1, 31, 32, 33, 8191, 8192, 8193, 20000}) {
        SCOPED_TRACE(n);
        std::vector<Point> points;
        for (int i = 0; i < n; ++i)
            points.push_back({1000 + i, i});
        fs::remove(Graph("l"));
        WriteGraph(Graph("l"), points);
        CViewChartDrv* chart = NewChart();
        ChartGraph* g = Add(chart, "l", GRAPH_DECIMAL);
        int64_t expected = n ? 1000 + n - 1 : 0;
        EXPECT_EQ(chart->FindLastRecord(*g), expected);
        EXPECT_EQ(g->lastTime, expected);
        EXPECT_EQ(g->firstTime, n ? 1000 : 0);
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(DataTest, SearchesByTimeFindWhatLookingAtOneRecordAtATimeFinds)
{
    // LowerBoundRecord and FindLastRecord read the last records they look at
    // in one go: they come to what their binary searches come to reading one
    // record at a time, records far out of time order and empty slots (time
    // 0 or negative) included, in files smaller and larger than that read.
    struct Case {
        const char* name;
        int records;
        int disorder;   // one record in this many goes back in time (0: none)
        int holes;      // one record in this many is an empty slot (0: none)
    };
    const Case cases[] = {{"one", 1, 0, 0},           {"in order", 5000, 0, 0},   {"4095", 4095, 0, 0},
                          {"4096", 4096, 7, 0},       {"4097", 4097, 0, 5},       {"disorder", 9000, 3, 0},
                          {"holes", 20000, 0, 9},     {"both", 70000, 11, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(uint32_t(c.records));
        std::vector<Point> points;
        int32_t t = 1000;
        for (int i = 0; i < c.records; ++i) {
            t += 1 + int32_t(rng() % 3);
            if (c.holes && rng() % uint32_t(c.holes) == 0)
                points.push_back({rng() % 2 ? 0 : -1, -1});
            else if (c.disorder && rng() % uint32_t(c.disorder) == 0)
                points.push_back({t - int32_t(rng() % 5000), 1});
            else
                points.push_back({t, 1});
        }
        fs::remove(Graph("b"));
        WriteRawGraph(Graph("b"), points);
        CViewChartDrv* chart = NewChart();
        ChartGraph* g = Add(chart, "b", GRAPH_DECIMAL);
        const auto after = [&](int64_t i, int64_t target) { return points[size_t(i)].t <= 0 || points[size_t(i)].t >= target; };
        for (int k = 0; k < 300; ++k) {
            const int64_t target = 900 + int64_t(rng() % uint32_t(t - 800));
            int64_t lo = -1, hi = int64_t(points.size());
            while (hi - lo > 1) {
                const int64_t mid = lo + (hi - lo) / 2;
                (after(mid, target) ? hi : lo) = mid;
            }
            int64_t before = -2;
            ASSERT_EQ(chart->LowerBoundRecord(*g, target, before), hi) << "target " << target;
            ASSERT_EQ(before, lo) << "target " << target;
        }
        // The last record: a binary search on offsets for one of a time above
        // 0, then reading on from there up to an empty slot.
        int64_t lo = 0, hi = int64_t(points.size()) * 8;
        while (hi - lo >= 256) {
            const int64_t mid = ((lo + hi) / 2) & ~int64_t(7);
            (points[size_t(mid / 8)].t > 0 ? lo : hi) = mid;
        }
        int64_t last = 0;
        for (size_t i = size_t(lo / 8); i < points.size() && points[i].t > 0; ++i)
            last = points[i].t;
        EXPECT_EQ(chart->FindLastRecord(*g), last);
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(DataTest, EmptySlotIsReadOnceTheWriterFillsIt)
{
    SetChartColumns(10);
    GraphValueFile writer;
    std::string error;
    ASSERT_TRUE(writer.Create(Graph("live"), &error));
    int32_t last = 0;
    for (int i = 0; i < 3; ++i)
        writer.Append(2000 + i, 10 + i, false, last);
    CViewChartDrv* chart = NewChart();
    ChartGraph* g = Add(chart, "live", GRAPH_DECIMAL);
    EXPECT_EQ(g->lastTime, 2002);
    chart->GotoTime(2008);   // columns 1998 .. 2007
    EXPECT_EQ(Column(*g, 2), std::vector<uint32_t>{10});
    EXPECT_EQ(Column(*g, 4), std::vector<uint32_t>{12});
    EXPECT_TRUE(g->endOfData);
    writer.Append(2010, 20, false, last);
    writer.Append(2011, 21, false, last);
    chart->Advance(4);   // columns 2002 .. 2011
    EXPECT_EQ(Column(*g, 0), std::vector<uint32_t>{12});
    EXPECT_EQ(Column(*g, 8), std::vector<uint32_t>{20});
    EXPECT_EQ(Column(*g, 9), std::vector<uint32_t>{21});
    EXPECT_EQ(chart->FindLastRecord(*g), 2011);
    writer.Close();
}

TEST_F(DataTest, ShortRecordIsLeftForLater)
{
    WriteRawGraph(Graph("s"), {{100, 1}, {101, 2}});
    {
        std::ofstream out(Graph("s"), std::ios::binary | std::ios::app);
        int32_t t = 102;
        out.write(reinterpret_cast<const char*>(&t), 4);
    }
    CViewChartDrv* chart = NewChart();
    ChartGraph* g = Add(chart, "s", GRAPH_DECIMAL);
    EXPECT_EQ(g->lastTime, 101);
    EXPECT_TRUE(chart->ReadRecord(*g));
    EXPECT_TRUE(chart->ReadRecord(*g));
    EXPECT_FALSE(chart->ReadRecord(*g));
    EXPECT_EQ(g->position, 16);
    {
        std::ofstream out(Graph("s"), std::ios::binary | std::ios::app);
        int32_t v = 3;
        out.write(reinterpret_cast<const char*>(&v), 4);
    }
    ASSERT_TRUE(chart->ReadRecord(*g));
    EXPECT_EQ(g->recordTime, 102);
    EXPECT_EQ(ChartWordOfKey(g->order, g->recordValue), 3);
}

// A writer thread appends while the chart advances one column at a time: every
// point is seen exactly once, in order.
TEST_F(DataTest, WriterAppendsWhileTheChartAdvances)
{
    SetChartColumns(20);
    constexpr int kPoints = 30000;   // several growths of the file
    constexpr int32_t kBase = 1000000;
    GraphValueFile writer;
    std::string error;
    ASSERT_TRUE(writer.Create(Graph("w"), &error));
    int32_t last = 0;
    writer.Append(kBase, 0, false, last);
    std::atomic<int32_t> written{kBase};
    CViewChartDrv* chart = NewChart();
    ChartGraph* g = Add(chart, "w", GRAPH_DECIMAL);
    std::thread t([&] {
        for (int i = 1; i < kPoints; ++i) {
            writer.Append(kBase + i, i, false, last);
            written.store(kBase + i, std::memory_order_release);
        }
    });
    chart->T = kBase;
    std::vector<uint32_t> seen;
    while (chart->T < kBase + kPoints) {
        if (written.load(std::memory_order_acquire) < chart->T) {
            std::this_thread::yield();
            continue;
        }
        chart->Advance(1);
        for (uint32_t v : Column(*g, g_chartColumns - 1))
            seen.push_back(v);
    }
    t.join();
    writer.Close();
    ASSERT_EQ(seen.size(), size_t(kPoints));
    for (int i = 0; i < kPoints; ++i)
        ASSERT_EQ(seen[size_t(i)], uint32_t(i)) << i;
}

// The columns of a day scale against awk over od of the same file.
TEST_F(DataTest, EventColumnsMatchAwkOverOd)
{
    std::mt19937 rng(7);
    std::vector<Point> points;
    int32_t t = 1600000000;
    for (int i = 0; i < 5000; ++i) {
        t += int32_t(rng() % 600);
        points.push_back({t, int32_t(rng() % 9 + 1)});
    }
    WriteGraph(Graph("e"), points);
    SetChartColumns(40);
    CViewChartDrv* chart = NewChart(0x80, 8);   // an hour a column
    ChartGraph* g = Add(chart, "e", GRAPH_EVENT);
    const int64_t right = int64_t(points[2500].t) - points[2500].t % 3600 + 3600;
    chart->GotoTime(right);
    const int64_t left = right - 40 * 3600;
    std::string cmd = "od -An -td4 -w8 -v '" + Graph("e").string() +
                      "' | awk -v L=" + std::to_string(left) +
                      " '$1 > 0 && $1 >= L && $1 < L + 40*3600 { s[int(($1 - L) / 3600)] += $2 }"
                      " END { for (k = 0; k < 40; k++) print k, s[k] + 0 }'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int k;
    long long sum;
    int rows = 0;
    while (std::fscanf(p, "%d %lld", &k, &sum) == 2) {
        ++rows;
        std::vector<uint32_t> expected;
        if (sum)
            expected.push_back(uint32_t(sum));
        EXPECT_EQ(Column(*g, k), expected) << "column " << k;
    }
    pclose(p);
    EXPECT_EQ(rows, 40);
}

// A literal model of the sequential positioning: the first record at or after
// the target, an empty slot ending the data.
static int64_t SequentialSeek(const std::vector<Point>& pts, int64_t target, size_t& index)
{
    for (index = 0; index < pts.size(); ++index)
        if (pts[index].t >= target)
            return pts[index].t;
    return target;
}

TEST_F(DataTest, BinarySeekEqualsTheSequentialScan)
{
    SetChartColumns(10);
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<Point> pts;
        int32_t t = 5000;
        int n = int(rng() % 3000) + 1;
        const bool late = round % 2 == 1;
        for (int i = 0; i < n; ++i) {
            t += int32_t(rng() % 4);   // equal times too
            pts.push_back({t, i});
        }
        if (late) {
            // Late points: the writer sorts them within its last view only.
            for (int i = 0; i < 20; ++i) {
                size_t at = rng() % pts.size();
                pts[at].t = std::max(1, pts[at].t - int32_t(rng() % 50));
            }
        }
        fs::remove(Graph("p"));
        if (round % 4 < 2)
            WriteRawGraph(Graph("p"), pts);
        else {
            WriteRawGraph(Graph("p"), pts);
            std::ofstream out(Graph("p"), std::ios::binary | std::ios::app);
            out << std::string(64, '\xFF');   // an empty tail
        }
        CViewChartDrv* chart = NewChart();
        ChartGraph* g = Add(chart, "p", GRAPH_DECIMAL);
        for (int q = 0; q < 50; ++q) {
            int64_t target = 4990 + int64_t(rng() % uint32_t(t - 4990 + 20));
            int64_t got = chart->SeekGraph(*g, target + chart->Span());
            if (target < g->firstTime)
                continue;
            if (!late) {
                size_t index;
                EXPECT_EQ(got, SequentialSeek(pts, target, index));
                if (index < pts.size()) {
                    EXPECT_EQ(g->position, int64_t(index + 1) * 8);
                }
            } else if (g->pending) {
                size_t index = size_t(g->position / 8) - 1;
                EXPECT_GE(pts[index].t, target);
                if (index > 0) {
                    EXPECT_LT(pts[index - 1].t, target);
                }
            }
        }
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(DataTest, GotoTimeOffAStepBoundaryAndGotoLast)
{
    SetChartColumns(10);
    WriteGraph(Graph("a"), {{1000, 1}, {1003, 2}, {1049, 3}});
    CViewChartDrv* chart = NewChart(0x01, 1);
    ChartGraph* g = Add(chart, "a", GRAPH_DECIMAL);
    chart->GotoTime(1052);   // columns from 1000, the boundary at or before 1002
    EXPECT_EQ(chart->T, 1052);
    EXPECT_EQ(Column(*g, 0), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(Column(*g, 9), std::vector<uint32_t>{3});
    EXPECT_EQ(chart->GotoLast(-1), 1049);
    EXPECT_EQ(chart->T, 1050);   // the last record's whole column (1045..1049) ends the chart

    CViewChartDrv* empty = table.AddChart("");
    empty->InitChart(0xFFFFFF, 0);
    int64_t before = empty->T;
    EXPECT_EQ(empty->GotoLast(-1), 0);
    EXPECT_EQ(empty->T, before);
}

TEST_F(DataTest, SplitTimeShiftReadsALaterHour)
{
    SetChartColumns(10);
    WriteGraph(Graph("h"), {{10000, 1}, {13600, 2}});
    CViewChartDrv* chart = NewChart(0x01, 0);
    ChartGraph* g = Add(chart, "h", GRAPH_DECIMAL);
    chart->splits[1]->timeShift = 3600;
    chart->GotoTime(10010);
    EXPECT_EQ(Column(*g, 0), std::vector<uint32_t>{2});
}

TEST_F(DataTest, SplitRanges)
{
    SetChartColumns(10);
    WriteGraph(Graph("z"), {{1000, 0}, {1001, 0}});
    for (int flags : {0x10, 0x80}) {
        CViewChartDrv* chart = NewChart(flags, 0);
        Add(chart, "z", flags == 0x10 ? GRAPH_DECIMAL : GRAPH_EVENT);
        chart->GotoTime(1005);
        chart->ComputeSplitRange(1);
        // A decimal split has no floor at 0: its values are signed.
        EXPECT_EQ(ChartNumberOfKey(chart->SplitOrder(1), chart->splits[1]->minimum), flags == 0x10 ? -1 : 0);
        EXPECT_EQ(ChartNumberOfKey(chart->SplitOrder(1), chart->splits[1]->maximum), 1);
    }
}

TEST_F(DataTest, PeriodCommands)
{
    SetChartColumns(10);
    WriteGraph(Graph("d"), {{1000000, 1}});
    CViewChartDrv* chart = NewChart(0x01, 12);   // a day a column
    Add(chart, "d", GRAPH_DECIMAL);
    chart->GotoTime(2000000);
    EXPECT_FALSE(chart->GotoPeriod(CMD_NEXT_HOUR));
    EXPECT_EQ(chart->T, 2000000);
    EXPECT_TRUE(chart->GotoPeriod(CMD_PREV_HOUR));
    EXPECT_EQ(chart->T, 2000000 - 3600);
    EXPECT_TRUE(chart->GotoPeriod(12 + 1));   // the short code of Next Day
    EXPECT_EQ(chart->T, 2000000 - 3600 + 86400);
}

TEST_F(DataTest, HostileIndexIsMappedWithinTheFile)
{
    // An index claiming 1 GiB in its first entry on 64 KiB of file.
    WriteGraph(Graph("ip"), {{1000, 1}, {1001, 2}});
    {
        std::string idx(65536, '\0');
        int32_t claimed = 1 << 30;
        std::memcpy(idx.data() + 4, &claimed, 4);
        int32_t pos1 = 1, addr = 0x0A000001, posHuge = 0x7FFFFFF0;
        std::memcpy(idx.data() + 8, &pos1, 4);
        std::memcpy(idx.data() + 12, &addr, 4);
        std::memcpy(idx.data() + 16, &posHuge, 4);   // id 2 points far outside
        std::ofstream(folder.path() / "ip.idx", std::ios::binary) << idx;
    }
    CViewChartDrv* chart = NewChart(0x20, 0);
    ChartGraph* g = Add(chart, "ip", GRAPH_IP);
    EXPECT_EQ(g->mappedSize, 65536);
    EXPECT_EQ(chart->IPOfValue(*g, 1), 0x0A000001u);
    EXPECT_EQ(chart->IPOfValue(*g, 2), 0u);
    EXPECT_EQ(chart->IPOfValue(*g, 1u << 20), 0u);
    chart->GotoTime(1005);
    chart->Paint();
    std::string tip;
    EXPECT_TRUE(chart->AxisTipText(1, chart->splits[1]->bottom - 10, tip));
}

TEST_F(DataTest, IdsSeenReachTheFirstUnusedIdOfTheIndex)
{
    // The ids of a dictionary a chart has seen (which its marks are kept
    // for) run up to the first id without a position, however many there
    // are: large indexes are looked at in slices on the workers.
    struct Case {
        int64_t entries;
        int64_t used;      // ids 1 .. used have a position
        int64_t unused;    // and this one has none (0: no such id)
    };
    const Case cases[] = {{2000, 1500, 0},       {300000, 200000, 0},      {300000, 299999, 0},
                          {300000, 200000, 150000}, {300000, 200000, 70000}, {300000, 200000, 1},
                          {150000, 149999, 149999}};
    WriteGraph(Graph("ip"), {{1000, 1}, {1001, 2}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries, " + std::to_string(c.used) + " used, " +
                     std::to_string(c.unused) + " unused");
        {
            std::vector<int32_t> idx(size_t(c.entries) * 2, 0);
            idx[1] = int32_t(c.entries * 8);
            for (int64_t id = 1; id <= c.used; ++id) {
                idx[size_t(2 * id)] = id == c.unused ? 0 : int32_t(id);
                idx[size_t(2 * id + 1)] = 0x0A000000 + int32_t(id);
            }
            std::ofstream(folder.path() / "ip.idx", std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(idx.data()), std::streamsize(idx.size() * 4));
        }
        CViewChartDrv* chart = NewChart(SPLIT_IP, 0);
        ChartGraph* g = Add(chart, "ip", GRAPH_IP);
        ASSERT_EQ(g->IndexEntries(), c.entries);
        chart->GotoTime(1005);
        EXPECT_EQ(g->knownIds, c.unused ? c.unused - 1 : c.used);
        table.CloseChart(table.CurrentIndex());
    }
}

// Dictionaries from the landed writers: texts and addresses by id, and a string
// file whose offsets lie past its end.
TEST_F(DataTest, DictionaryLookUps)
{
    StringDictionary dict;
    std::string error;
    ASSERT_TRUE(dict.Create(folder.path() / "s.idx", folder.path() / "s.str", &error));
    int32_t pear = dict.Insert("pear", 4, nullptr);
    int32_t apple = dict.Insert("apple", 5, nullptr);
    int32_t fig = dict.Insert("fig", 3, nullptr);
    ASSERT_TRUE(dict.Close());
    WriteGraph(Graph("s"), {{1000, pear}, {1001, apple}, {1002, fig}});
    CViewChartDrv* chart = NewChart(0x40, 0);
    ChartGraph* g = Add(chart, "s", GRAPH_STRING);
    std::string text;
    EXPECT_EQ(chart->StringOfValue(*g, uint32_t(apple), text), 5);
    EXPECT_EQ(text, "apple");
    EXPECT_EQ(chart->StringAtPosition(*g, 3, text), 4);
    EXPECT_EQ(text, "pear");
    EXPECT_EQ(chart->StringOfValue(*g, 0, text), 0);
    EXPECT_EQ(chart->StringOfValue(*g, 999999, text), 0);
    g->largest = 3;
    chart->FillStringCache(*g);
    ASSERT_EQ(g->cachedCount, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g->stringCache.data() + 1), 5), "apple");
    chart->splits[1]->firstVisible = 1;
    chart->FillStringCache(*g);
    EXPECT_EQ(g->cachedCount, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g->stringCache.data() + 1), 3), "fig");
    chart->splits[1]->firstVisible = 0;
    chart->FillStringCache(*g);
    EXPECT_EQ(g->cachedCount, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g->stringCache.data() + 256 + 1), 3), "fig");

    NumberDictionary numbers;
    ASSERT_TRUE(numbers.Create(folder.path() / "n.idx", &error));
    int32_t a = numbers.Insert(0xC0A80001u, nullptr);
    int32_t b = numbers.Insert(0x0A000001u, nullptr);
    ASSERT_TRUE(numbers.Close());
    WriteGraph(Graph("n"), {{1000, a}, {1001, b}});
    CViewChartDrv* ipChart = NewChart(0x20, 0);
    ChartGraph* ip = Add(ipChart, "n", GRAPH_IP);
    EXPECT_EQ(ipChart->IPOfValue(*ip, uint32_t(a)), 0xC0A80001u);
    EXPECT_EQ(ipChart->IPAtPosition(*ip, 1), 0x0A000001u);

    // A string file cut short: offsets past its end give no text.
    fs::resize_file(folder.path() / "s.str", 2);
    CViewChartDrv* cut = NewChart(0x40, 0);
    ChartGraph* cg = Add(cut, "s", GRAPH_STRING);
    EXPECT_LE(cut->StringOfValue(*cg, uint32_t(pear), text), 1);
}

TEST_F(DataTest, RecordsWrittenOverBufferedEmptySlotsAreRead)
{
    // The chart stops reading before the end of the data, with the empty
    // slots after it in its buffer; the writer then fills them, the first
    // within the last column of the old data. The next steps read them from
    // the file: the data does not end early, no record is lost.
    GraphValueFile file;
    std::string error;
    ASSERT_TRUE(file.Create(Graph("filling"), &error)) << error;
    int32_t last = 0;
    const int32_t start = 1700000000;   // a multiple of 5
    std::vector<int32_t> times;
    for (int32_t i = 0; i < 100; ++i)
        times.push_back(start + 2 * i);
    for (int32_t t : times)
        file.Append(t, t - start, false, last);
    CViewChartDrv* c = NewChart(SPLIT_DECIMAL, 1);   // 5 seconds a column
    ChartGraph* g = Add(c, "filling", GRAPH_DECIMAL);
    c->GotoTime(start + 100);
    for (int32_t i = 0; i < 20; ++i) {
        times.push_back(start + 199 + 2 * i);
        file.Append(times.back(), times.back() - start, false, last);
    }
    c->Advance(30);
    for (int k = g_chartColumns - 30; k < g_chartColumns; ++k) {
        const int64_t from = c->T - int64_t(g_chartColumns - k) * 5;
        std::vector<uint32_t> expected;
        for (int32_t t : times)
            if (t >= from && t < from + 5)
                expected.push_back(uint32_t(t - start));
        EXPECT_EQ(Column(*g, k), expected) << "column from " << from - start;
    }
}

// A value buffer that finds no spare one is set aside at kFirstValues values
// first: a graph showing fewer values never takes the large block, one
// showing more moves to it once; both show what reading every record shows.
TEST_F(DataTest, ValueBufferTakesTheLargeBlockOnlyPastItsFirstValues)
{
    struct Case {
        const char* name;
        int32_t points;      // one a second, every value new: an hour a column
        size_t capacity;     // of the value buffer after the open
    };
    const Case cases[] = {
        {"few", 20000, chart_reading::kFirstValues},
        {"many", 100000, size_t(1) << 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<Point> points;
        for (int32_t i = 0; i < k.points; ++i)
            points.push_back({1600000000 + i, 1000000 + i});
        WriteGraph(Graph(k.name), points);
        std::vector<std::vector<uint32_t>> expected;
        for (bool keep : {false, true}) {
            // No buffer a closed graph left: a spare one would be taken first.
            for (size_t capacity = 1024; capacity <= (size_t(1) << 24); capacity *= 2)
                while (spare_values::Take(capacity).capacity() > 0) {
                }
            ASSERT_EQ(spare_values::Count(), 0u);
            CViewChartDrv* c = NewChart(SPLIT_DECIMAL, 8);
            c->keepPeriods = keep;
            Add(c, k.name, GRAPH_DECIMAL);
            c->GotoLast(-1);
            const ChartGraph& g = *c->graphs[0];
            EXPECT_EQ(g.values.capacity(), k.capacity);
            EXPECT_GT(g.valueCount, 1024);
            std::vector<std::vector<uint32_t>> columns;
            for (int i = 0; i < g_chartColumns; ++i)
                columns.push_back(Column(g, i));
            if (keep)
                EXPECT_EQ(columns, expected);
            else
                expected = columns;
            table.CloseChart(table.CurrentIndex());
        }
    }
}

TEST_F(DataTest, ValueBufferOfAClosedGraphIsFilledAgainByTheNextOneThatGrows)
{
    // Two graphs at the same times, every value new in its column of an hour
    // (about 28 columns of 3,600 values): the value buffer grows well past
    // its first 1,024 values. The other graph's values differ from the
    // numbers', so that a value left in the buffer it closes with shows.
    std::vector<Point> numbers, others;
    for (int32_t i = 0; i < 100000; ++i) {
        numbers.push_back({1600000000 + i, i});
        others.push_back({1600000000 + i, 7000000 - i});
    }
    WriteGraph(Graph("numbers"), numbers);
    WriteGraph(Graph("others"), others);
    WriteGraph(Graph("few"), {{1600000000, 1}, {1600000001, 2}});
    const auto open = [&](const char* name, bool keep, int32_t limit) {
        CViewChartDrv* c = NewChart(SPLIT_DECIMAL, 8);
        c->keepPeriods = keep;
        c->valueBufferLimit = limit;
        Add(c, name, GRAPH_DECIMAL);
        c->GotoLast(-1);
        return c;
    };
    const auto columns = [](const CViewChartDrv& c) {
        std::vector<std::vector<uint32_t>> out;
        for (int k = 0; k < g_chartColumns; ++k)
            out.push_back(Column(*c.graphs[0], k));
        return out;
    };
    // A graph whose buffer never grew leaves nothing to take.
    const size_t before = spare_values::Count();
    open("few", true, 524288);
    table.CloseChart(table.CurrentIndex());
    EXPECT_EQ(spare_values::Count(), before);

    // Cases: whether the chart keeps periods, its value buffer limit (a
    // small one sets aside a buffer far smaller than the one left, which it
    // does not take: it cuts columns as reading does), whether it takes it.
    struct Case {
        bool keep;
        int32_t limit;
        bool taken;
    };
    for (const Case& k : {Case{true, 524288, true}, Case{false, 524288, true}, Case{true, 4096, false},
                          Case{true, 262144, true}}) {
        SCOPED_TRACE("keep " + std::to_string(k.keep) + " limit " + std::to_string(k.limit));
        // What reading every record gives.
        open("numbers", false, k.limit);
        const auto expected = columns(*table.Chart(table.CurrentIndex()));
        CViewChartDrv* other = open("others", true, 524288);
        const uint32_t* left = other->graphs[0]->values.data();
        const size_t spares = spare_values::Count();
        table.CloseChart(table.CurrentIndex());
        ASSERT_EQ(spare_values::Count(), spares + 1);
        CViewChartDrv* c = open("numbers", k.keep, k.limit);
        EXPECT_EQ(c->graphs[0]->values.data() == left, k.taken);
        EXPECT_EQ(spare_values::Count(), k.taken ? spares : spares + 1);
        EXPECT_GT(c->graphs[0]->valueCount, 1024);
        EXPECT_EQ(columns(*c), expected);
        table.CloseChart(table.CurrentIndex());
        table.CloseChart(table.CurrentIndex());
    }
    EXPECT_LE(spare_values::Count(), spare_values::kSpareValueBuffers);
}

// A value buffer that may grow no more cuts the columns that fill it, yet
// every column that holds data keeps its first value: none is left empty by
// the columns before it, whether the chart keeps what it read or reads every
// record at each move.
TEST_F(DataTest, AFullValueBufferStillShowsEveryColumnThatHoldsData)
{
    // Every value new in its column of an hour: 3,600 values a column.
    std::vector<Point> numbers;
    const int32_t from = 1600000000, count = 100000;
    for (int32_t i = 0; i < count; ++i)
        numbers.push_back({from + i, i});
    WriteGraph(Graph("numbers"), numbers);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "read");
        CViewChartDrv* c = NewChart(SPLIT_DECIMAL, 8);
        c->keepPeriods = keep;
        c->valueBufferLimit = 4096;   // the buffer stops growing at 8,192 values
        Add(c, "numbers", GRAPH_DECIMAL);
        c->GotoLast(-1);
        const ChartGraph& g = *c->graphs[0];
        // The data is one run of seconds: the columns from the first that
        // shows a value to the last all hold data.
        int first = -1, last = -1, shown = 0, cut = 0;
        for (int k = 0; k < g_chartColumns; ++k) {
            const std::vector<uint32_t> values = Column(g, k);
            if (values.empty())
                continue;
            if (first < 0)
                first = k;
            last = k;
            ++shown;
            if (values.size() < 3000)
                ++cut;
        }
        ASSERT_GE(first, 0);
        EXPECT_EQ(c->graphs[0]->lastTime, from + count - 1);
        EXPECT_GT(shown, 20);
        EXPECT_EQ(shown, last - first + 1) << "a column that holds data shows none";
        EXPECT_GT(cut, 20) << "the limit cuts the columns after the first ones";
        table.CloseChart(table.CurrentIndex());
    }
}
