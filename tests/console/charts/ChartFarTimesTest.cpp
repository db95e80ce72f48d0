// Points of 2037, 2039, 2040 and 2100 written by a capture and read by a chart:
// every chart path that reads a graph file's time word takes it through the one
// reader (GraphWordTime) as the time it is, never as 01/19/2038 03:14:07 nor
// wrapped before 1970. The paths, found from the code:
//   writer     GraphValueFile::Append / AppendValue (capture, GraphEventWord), late points sorted in
//   record     ReadRecord / ReadRecordFromFile (AggregateColumn, FillColumn: the reference fill)
//   first      ReadFirstRecord (Rewind, value search)
//   last       ReadRecordAt / FindLastRecord (GotoLast)
//   seek       LowerBoundRecord / SeekGraph (GotoTime)
//   final      FirstRecordFrom, ColumnScan ScanValues / ScanResult, RecordScan RunInside,
//              ReadAhead StartNear, kept and finer periods (the fast fill, compared with the reference)
//   bounds     SetGraphBounds / ApplyGraphBounds (MinTS / MaxTS words) and GotoExtreme
//   search     FindValue (Goto Value)
//   bookmarks  BookmarkRule::Matches (ApplyRule), the items' order, BookmarkDateText, RuleDateText
//   texts      the time axis and cursor labels (TimeText)
//   typed      GotoDateTime (Goto Date, a rule's bounds), the Bookmark Item dialog's cursor time
//              (GraphTimeWord): driven by keys in ui/ChartFarTimesViewTest
#include "tests/support/TimeZoneGuard.h"
#include "console/charts/BookmarkText.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/EventWord.h"
#include "tests/console/charts/ChartTestSupport.h"
#include "tests/console/results/CaptureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

// 12:00:00 UTC of 06/01/2037, 03/01/2039, 07/04/2040 and 01/01/2100.
constexpr int64_t k2037 = 2127470400, k2039 = 2182593600, k2040 = 2225016000, k2100 = 4102488000;
// The first second a graph word cannot hold, and one before 1970.
constexpr int64_t kPast2106 = 4294967295, kBefore1970 = -86400;

// The charts' times read in UTC while a test runs.
struct UtcZone : TimeZoneGuard {
    UtcZone() : TimeZoneGuard("UTC") {}
};

// The points of a graph file, each time read as the chart reads it.
std::vector<std::pair<int64_t, int32_t>> PointsOf(const fs::path& grf)
{
    std::ifstream in(grf, std::ios::binary);
    std::vector<std::pair<int64_t, int32_t>> out;
    int32_t rec[2];
    while (in.read(reinterpret_cast<char*>(rec), 8))
        if (GraphWordTime(rec[0]) > 0)
            out.emplace_back(GraphWordTime(rec[0]), rec[1]);
    return out;
}

// The column of `g` whose step holds time t (-1: none shown).
int ColumnOf(const CViewChartDrv& c, int64_t t)
{
    const int64_t k = (t - c.leftTime) / c.step;
    return t >= c.leftTime && k < g_chartColumns ? int(k) : -1;
}

struct FarCapture {
    capture_test::ScratchFolder folder;
    CaptureSet set;
    fs::path events, sizes;

    FarCapture()
    {
        set.SetResultFolder(folder.path());
        EXPECT_TRUE(set.Start("Filter Result - 1"));
        capture_test::TestFormat format({{"size", FF_DECIMAL}});
        CaptureStream* s = set.AddStream(format.get(), true);
        // In the log's order; the 2106 and 1969 lines are times no graph word holds.
        const std::pair<int64_t, int32_t> lines[] = {{k2037, 37},     {k2039, 39},        {k2040, 40},
                                                     {k2100, 100},    {kPast2106, 106},   {kBefore1970, 69}};
        int32_t n = 0;
        for (const auto& [t, v] : lines) {
            capture_test::TestLine line(0);
            const_cast<ParsedLine*>(line.get())->event.eventTime = static_cast<time_t>(t);
            line.number(0, v, 3);
            s->AddEvent(line.get(), 1);
            s->WriteRecord(++n, line.get(), 1);
        }
        EXPECT_TRUE(s->SyncFiles());
        events = s->SlotGraphPath(0);
        sizes = s->SlotGraphPath(1);
    }
};

} // namespace

// The capture writes each point at its own time, in order, and none for a time its word cannot hold.
TEST(ChartFarTimes, TheCaptureWritesEachPointAtItsOwnTime)
{
    FarCapture cap;
    const std::vector<std::pair<int64_t, int32_t>> sizes = {{k2037, 37}, {k2039, 39}, {k2040, 40}, {k2100, 100}};
    EXPECT_EQ(PointsOf(cap.sizes), sizes);
    const std::vector<std::pair<int64_t, int32_t>> events = {{k2037, 1}, {k2039, 1}, {k2040, 1}, {k2100, 1}};
    EXPECT_EQ(PointsOf(cap.events), events);

    // A late point sorts in among later ones as the time it is (2037 before 2040, 2040 before 2100).
    tess_test::ScratchResultFolder folder{"fartimes"};
    GraphValueFile f;
    std::string error;
    ASSERT_TRUE(f.Create(folder.path() / "late.grf", &error)) << error;
    int32_t last = 0;
    for (const int64_t t : {k2040, k2100, k2037, k2039})
        EXPECT_TRUE(f.Append(GraphEventWord(t), 1, false, last));
    EXPECT_FALSE(f.Append(GraphEventWord(kPast2106), 1, false, last));
    f.Close();
    const std::vector<std::pair<int64_t, int32_t>> sorted = {{k2037, 1}, {k2039, 1}, {k2040, 1}, {k2100, 1}};
    EXPECT_EQ(PointsOf(folder.path() / "late.grf"), sorted);
}

// The chart, reading every column from its records and the usual way, draws, labels and
// finds each point at its own time.
TEST(ChartFarTimes, TheChartShowsSearchesAndBookmarksEachPointAtItsTime)
{
    UtcZone utc;
    FarCapture cap;
    for (const bool reference : {true, false}) {
        SCOPED_TRACE(reference ? "every column from its records" : "the usual fill");
        TestHost host;
        ChartTable table(host, ChartEnvironment{cap.folder.path(), nullptr, nullptr});
        LayOut(table, host);
        SetChartColumns(60);
        CViewChartDrv* c = table.AddChart("");
        c->InitChart(0xFFFFFF, 12);   // a day a column
        c->keepPeriods = !reference;
        c->AddSplit();
        c->splits[1]->flags = 0x12;
        ChartGraph* g = c->AddGraph("size", ORIGIN_CAPTURE, cap.sizes.string(), GRAPH_DECIMAL);
        ASSERT_NE(g, nullptr);
        c->SetGraphStyle(g, 1, 0x0000FF, 2);

        // The latest point, found by halving the file (last), is 2100's.
        c->GotoLast(-1);
        EXPECT_EQ(g->lastTime, k2100);
        int k = ColumnOf(*c, k2100);
        ASSERT_GE(k, 0);
        EXPECT_EQ(Column(*g, k), std::vector<uint32_t>{100});
        host.memory.ops.clear();
        c->Paint();
        const std::vector<std::string> shown = host.memory.Texts();
        // The left edge's date (60 days before the day after 2100's point).
        EXPECT_NE(std::find(shown.begin(), shown.end(), "03 Nov 2099"), shown.end()) << ::testing::PrintToString(shown);
        for (const std::string& text : shown)
            EXPECT_EQ(text.find("2038"), std::string::npos) << text;

        // Each point in the column of its day (seek), the others empty.
        for (const auto& [t, v] : {std::pair<int64_t, uint32_t>{k2037, 37}, {k2039, 39}, {k2040, 40}}) {
            c->GotoTime(t + 20 * 86400);
            k = ColumnOf(*c, t);
            ASSERT_GE(k, 0) << t;
            EXPECT_EQ(Column(*g, k), std::vector<uint32_t>{v}) << t;
            for (int j = 0; j < g_chartColumns; ++j)
                if (j != k)
                    EXPECT_TRUE(Column(*g, j).empty()) << t << " column " << j;
        }
        // The cursor under 2040's column says its day.
        c->GotoTime(k2040 + 20 * 86400);
        c->cursorColumn = ColumnOf(*c, k2040);
        c->showMarks = 1;
        host.SetSliderPosition(c->cursorColumn);
        host.memory.ops.clear();
        host.window.ops.clear();
        c->Paint();
        std::vector<std::string> cursorShown = host.memory.Texts();
        for (const std::string& text : host.window.Texts())
            cursorShown.push_back(text);
        EXPECT_NE(std::find(cursorShown.begin(), cursorShown.end(), "Wed 04 Jul"), cursorShown.end())
            << ::testing::PrintToString(cursorShown);

        // The first point (first) is 2037's.
        c->Rewind();
        EXPECT_EQ(g->firstTime, k2037);

        // Goto Value finds 40 at 2040 and 100 at 2100 (search).
        int64_t found = 0;
        c->GotoTime(k2037);
        ASSERT_TRUE(c->FindValue(*g, 40, found));
        EXPECT_EQ(found, k2040);
        ASSERT_TRUE(c->FindValue(*g, 100, found));
        EXPECT_EQ(found, k2100);

        // The bounds a capture gives a graph's definition: their words read as their times.
        c->SetGraphBounds(g, GraphEventWord(k2037), 37, GraphEventWord(k2100), 100);
        EXPECT_EQ(g->timeOfSmallest, k2037);
        EXPECT_EQ(g->timeOfLargest, k2100);
        ASSERT_TRUE(c->GotoExtreme(CMD_GOTO_MAX, g));
        EXPECT_EQ(Column(*g, ColumnOf(*c, k2100)), std::vector<uint32_t>{100});
    }
}

// A rule with a date past 2038 marks the points after it, kept in the order of their times and
// shown at their own dates.
TEST(ChartFarTimes, BookmarksPast2038KeepTheirTimes)
{
    UtcZone utc;
    FarCapture cap;
    BookmarkRule rule;
    rule.valueOperator = BMOP_GE;
    rule.firstValue = 0;
    rule.timeCondition = 1;
    rule.timeOperator = BMOP_GT;
    rule.firstTime = GraphEventWord(2177452800);   // 01/01/2039 00:00:00
    BookmarkStore store;
    ASSERT_TRUE(ApplyRule(cap.sizes.string(), rule, "late", "mark", store));
    const BookmarkStore::Collection* items = store.Items("late");
    ASSERT_NE(items, nullptr);
    std::vector<std::string> dates;
    for (const auto& [key, item] : *items)
        dates.push_back(BookmarkDateText(item.time));
    EXPECT_EQ(dates, (std::vector<std::string>{"01/03/2039 12:00:00", "04/07/2040 12:00:00", "01/01/2100 12:00:00"}));
    EXPECT_EQ(RuleDateText(rule), "> Sat Jan  1 00:00:00 2039");

    // BETWEEN two dates past 2038; items placed by hand sort by their times.
    rule.timeOperator = BMOP_BETWEEN;
    rule.firstTime = GraphEventWord(k2040 - 1);
    rule.secondTime = GraphEventWord(k2100 + 1);
    EXPECT_FALSE(rule.Matches(GraphEventWord(k2039), 39));
    EXPECT_TRUE(rule.Matches(GraphEventWord(k2040), 40));
    EXPECT_TRUE(rule.Matches(GraphEventWord(k2100), 100));
    EXPECT_FALSE(rule.Matches(-1, 100));
    store.AddItem("hand", "b", GraphEventWord(k2100), 1, {});
    store.AddItem("hand", "a", GraphEventWord(k2037), 1, {});
    store.AddItem("hand", "c", GraphEventWord(k2040), 1, {});
    std::string names;
    for (const auto& [key, item] : *store.Items("hand"))
        names += item.name;
    EXPECT_EQ(names, "acb");
}

// A run of points across 01/19/2038 03:14:07 fills the same columns the usual way (final records
// scanned in blocks, read ahead, kept periods) as record by record, and as the points say.
TEST(ChartFarTimes, ColumnsAcross2038AreTheSameByEveryFill)
{
    tess_test::ScratchResultFolder folder{"fartimes"};
    const int64_t base = int64_t(INT32_MAX) - 12 * 3600;
    std::vector<Point> decimals, events;
    for (int i = 0; i < 50000; ++i) {
        const int32_t word = GraphEventWord(base + int64_t(i) * 30);
        decimals.push_back({word, i % 13});
        events.push_back({word, 1 + i % 3});
    }
    WriteGraph(folder.path() / "d.grf", decimals);
    WriteGraph(folder.path() / "e.grf", events);
    TestHost host;
    ChartTable table(host, ChartEnvironment{folder.path(), nullptr, nullptr});
    LayOut(table, host);
    SetChartColumns(60);
    CViewChartDrv* charts[2] = {};
    for (int r = 0; r < 2; ++r) {
        CViewChartDrv* c = table.AddChart("");
        c->InitChart(0xFFFFFF, 8);   // an hour a column
        c->keepPeriods = r == 1;
        c->AddSplit();
        c->splits[1]->flags = 0x12;
        c->AddSplit();
        c->splits[2]->flags = 0x80;
        c->SetGraphStyle(c->AddGraph("d", ORIGIN_LIST, (folder.path() / "d.grf").string(), GRAPH_DECIMAL), 1, 0xFF, 1);
        c->SetGraphStyle(c->AddGraph("e", ORIGIN_LIST, (folder.path() / "e.grf").string(), GRAPH_EVENT), 2, 0xFF00, 1);
        charts[r] = c;
    }
    for (const int64_t at : {base + 6 * 3600, int64_t(INT32_MAX) + 1, int64_t(INT32_MAX) + 40 * 3600,
                             base + 200 * 3600}) {
        for (CViewChartDrv* c : charts)
            c->GotoTime(at - at % 3600);   // on a column's edge: column k starts at leftTime + k steps
        for (int step = 0; step < 3; ++step) {
            const CViewChartDrv& c = *charts[1];
            for (int k = 0; k < g_chartColumns; ++k) {
                // What the points say of the column.
                const int64_t start = c.leftTime + int64_t(k) * c.step;
                std::vector<uint32_t> distinct;
                uint32_t total = 0;
                for (const Point& p : decimals) {
                    const int64_t t = GraphWordTime(p.t);
                    if (t < start || t >= start + c.step)
                        continue;
                    if (std::find(distinct.begin(), distinct.end(), uint32_t(p.v)) == distinct.end())
                        distinct.push_back(uint32_t(p.v));
                }
                for (const Point& p : events)
                    if (GraphWordTime(p.t) >= start && GraphWordTime(p.t) < start + c.step)
                        total += uint32_t(p.v);
                const std::vector<uint32_t> sum = total ? std::vector<uint32_t>{total} : std::vector<uint32_t>{};
                for (const CViewChartDrv* each : charts) {
                    EXPECT_EQ(Column(*each->graphs[0], k), distinct) << "at " << at << " step " << step << " column " << k;
                    EXPECT_EQ(Column(*each->graphs[1], k), sum) << "at " << at << " step " << step << " column " << k;
                }
            }
            for (CViewChartDrv* each : charts)
                each->Advance(7);
        }
    }
    // The usual fill took columns from final records, not only record by record.
    const ChartGraph& fast = *charts[1]->graphs[0];
    EXPECT_GT(fast.fastColumns + fast.aheadColumns + fast.composedColumns, 0u);
}
