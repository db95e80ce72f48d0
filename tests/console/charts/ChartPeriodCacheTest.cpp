// The kept periods and column marks change nothing that is drawn or known:
// a chart that keeps them and one that reads every record and maps every
// value at every paint, driven through the same seeded moves over the same
// files, record the same drawing calls and hold the same columns and state.
#include "tests/console/charts/ChartTestSupport.h"

#include "console/charts/ChartWorkers.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

constexpr int32_t kStart = 1600000000;

int kStepOf(int scale)
{
    return kChartScales[ClampScaleIndex(scale)].step;
}

// Four graphs written as a capture writes them, kept open so that they can grow.
struct Capture {
    GraphValueFile files[4];
    int32_t last[4] = {};
    StringDictionary texts;
    NumberDictionary addresses;
    std::mt19937 rng{7};
    int32_t t = kStart;
    int64_t written = 0;

    explicit Capture(const fs::path& folder)
    {
        std::string error;
        const char* names[4] = {"events", "numbers", "addresses", "texts"};
        for (int i = 0; i < 4; ++i)
            if (!files[i].Create(folder / (std::string(names[i]) + ".grf"), &error))
                throw std::runtime_error(error);
        if (!texts.Create(folder / "texts.idx", folder / "texts.str", &error) ||
            !addresses.Create(folder / "addresses.idx", &error))
            throw std::runtime_error(error);
    }

    // n more points a second or so apart, with gaps; decimals spread widely so
    // that a column holds many distinct values, and now and then -1. With
    // `late`, some points come late (the writer sorts them in among its last
    // records) and events of one second are counted in place. With `front`,
    // some texts and addresses sort before all others (every sorted position
    // moves).
    void Write(int n, int distinctTexts, bool late = false, bool front = false)
    {
        for (int i = 0; i < n; ++i, ++written) {
            t += rng() % 50 == 0 ? 1 + int32_t(rng() % 900) : 1;
            const int32_t at = late && rng() % 200 == 0 ? t - int32_t(rng() % 60) : t;
            files[0].Append(at, 1 + int32_t(rng() % 9), late, last[0]);
            const int32_t number = rng() % 997 == 0 ? -1 : int32_t(rng() % 1000000);
            files[1].Append(at, number, false, last[1]);
            uint32_t address = 0x0A000000u + uint32_t(rng() % 3000) * 2654435761u % 0x00FFFFFFu;
            std::string text = "user" + std::to_string(rng() % uint32_t(distinctTexts)) + "@host";
            if (front && rng() % 300 == 0) {
                address = 0x01000000u - uint32_t(written);
                text = "a" + std::to_string(1000000000 - written);
            }
            files[2].Append(at, addresses.Insert(address, nullptr), false, last[2]);
            files[3].Append(at, texts.Insert(text.data(), int32_t(text.size()), nullptr), false, last[3]);
        }
        texts.Sync();
        addresses.Sync();
    }
};

// The first line where two pictures differ, both versions; empty when they are equal.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream x(a), y(b);
    std::string p, q;
    for (int line = 1;; ++line) {
        bool more = bool(std::getline(x, p)), moreToo = bool(std::getline(y, q));
        if (!more && !moreToo)
            return "";
        if (more != moreToo || p != q) {
            std::string out;
            for (int shown = 0; shown < 6 && (more || moreToo); ++line) {
                if (more != moreToo || p != q) {
                    out += "line " + std::to_string(line) + ":\n kept: " + (more ? p : "(end)") + "\n read: " +
                           (moreToo ? q : "(end)") + "\n";
                    ++shown;
                }
                more = bool(std::getline(x, p));
                moreToo = bool(std::getline(y, q));
            }
            return out;
        }
    }
}

struct PeriodTest : ::testing::Test, ChartFixture {
    // A chart of four splits (Event, Decimal autofit, IP, String), the second
    // shifted in time so that its columns start off the step boundaries. With
    // `shared`, the events are drawn as decimals in the second split too, and
    // that split is the selected one (autofit tells the window about it).
    CViewChartDrv* Open(bool keep, int scale, int shift, bool parallel = false, bool shared = false)
    {
        CViewChartDrv* c = table.AddChart("");
        c->keepPeriods = keep;
        c->parallelFill = parallel;
        c->InitChart(0xFFFFFF, scale);
        const int flags[4] = {SPLIT_EVENT, SPLIT_DECIMAL | SPLIT_AUTOFIT, SPLIT_IP, SPLIT_STRING};
        const char* names[4] = {"events", "numbers", "addresses", "texts"};
        const int types[4] = {GRAPH_EVENT, GRAPH_DECIMAL, GRAPH_IP, GRAPH_STRING};
        for (int i = 0; i < 4; ++i)
            c->AddSplit();
        for (int i = 0; i < 4; ++i) {
            c->splits[size_t(i + 1)]->flags = flags[i];
            ChartGraph* g = c->AddGraph(names[i], ORIGIN_LIST, Graph(names[i]).string(), types[i]);
            c->SetGraphStyle(g, i + 1, 0x0000C0u << (i * 4), 1 + i % 3);
        }
        if (shared) {
            ChartGraph* g = c->AddGraph("events2", ORIGIN_LIST, Graph("events").string(), GRAPH_DECIMAL);
            c->SetGraphStyle(g, 2, 0x008000u, 2);
            c->SelectSplit(2);
        }
        c->splits[2]->timeShift = shift;
        return c;
    }

    // Columns the kept chart of the last comparison filled straight from
    // final records, and took from those read ahead.
    uint64_t lastFast = 0;
    uint64_t lastAhead = 0;

    // Everything a paint draws and everything the chart knows after it.
    std::string Picture(CViewChartDrv& c)
    {
        host.memory.Clear();
        host.window.Clear();
        c.Paint();
        std::ostringstream out;
        for (const RecordingCanvas* canvas : {&host.memory, &host.window}) {
            for (const RecordingCanvas::Op& op : canvas->ops) {
                out << int(op.kind) << ' ' << op.rect.x << ',' << op.rect.y << ',' << op.rect.width << ','
                    << op.rect.height << ' ' << op.x0 << ',' << op.y0 << ',' << op.x1 << ',' << op.y1 << ' '
                    << op.colour << ' ' << op.penWidth << ' ' << int(op.penStyle) << ' ' << int(op.font) << ' '
                    << op.text;
                for (const ChartPoint& p : op.points)
                    out << ' ' << p.x << ':' << p.y;
                out << '\n';
            }
            out << "--\n";
        }
        out << "T " << c.T << " left " << c.leftTime << " latest " << c.latestTime << " cursor " << c.cursorTime
            << '\n';
        for (int i = 1; i <= c.splitCount; ++i)
            out << "split " << i << ' ' << c.splits[size_t(i)]->minimum << ' ' << c.splits[size_t(i)]->maximum << ' '
                << c.splits[size_t(i)]->firstVisible << '\n';
        for (int i = 0; i < c.graphCount; ++i) {
            const ChartGraph& g = *c.graphs[size_t(i)];
            out << "graph " << i << " next " << g.position - (g.pending ? 8 : 0) << " last " << g.lastTime
                << " largest " << g.largest << '@' << g.timeOfLargest << " smallest " << g.smallest << '@'
                << g.timeOfSmallest << " end " << g.endOfData << '\n';
            for (int k = 0; k < g_chartColumns; ++k) {
                out << k << ':';
                for (uint32_t v : Column(g, k))
                    out << ' ' << v;
                out << '\n';
            }
        }
        return out.str();
    }

    // One seeded move, the same on both charts.
    static void Move(CViewChartDrv& c, int what, int64_t arg, int64_t first, int64_t last)
    {
        switch (what) {
        case 0: c.Advance(1 + int(arg % 3)); break;
        case 1: {
            const int commands[8] = {CMD_NEXT_HOUR, CMD_NEXT_DAY, CMD_NEXT_WEEK, CMD_NEXT_MONTH,
                                     CMD_PREV_HOUR, CMD_PREV_DAY, CMD_PREV_WEEK, CMD_PREV_MONTH};
            c.GotoPeriod(commands[arg % 8]);
            break;
        }
        case 2: c.GotoTime(first + arg % std::max<int64_t>(last - first + 20000, 1) - 10000); break;
        case 3: {
            c.SetScale(std::clamp(c.scaleIndex + (arg % 2 ? 1 : -1), 0, 9));
            for (int k = 1; k <= c.splitCount; ++k)
                c.ComputeSplitRange(k);
            c.GotoTime(c.T);
            break;
        }
        case 4:
            c.graphMode = 1 + int(arg % 4);
            c.GotoTime(c.T);
            break;
        case 5:
            // Scroll the address and text splits.
            for (int k : {3, 4})
                c.splits[size_t(k)]->firstVisible = int32_t(arg % 40);
            break;
        case 6: c.GotoLast(-1); break;
        case 9:
            // The split ranges start again from the graphs' bounds.
            for (int k = 1; k <= c.splitCount; ++k)
                c.ResetSplitRange(k);
            c.GotoTime(c.T);
            break;
        case 7: c.StepBack(int(1 + arg % 30)); break;
        case 8: c.OnSpin(int(arg % 2)); break;
        }
    }

    // The chart keeping periods fills its graphs side by side (`keptParallel`)
    // or one after the other; the one reading everything, `readParallel`.
    // `aheadBytes`: the size of the ranges the kept chart reads ahead in.
    void Compare(Capture& capture, int scale, int shift, int moves, int growEvery, int32_t bufferLimit = 524288,
                 bool keptParallel = true, bool readParallel = false, bool shared = false,
                 int64_t aheadBytes = 512 * 1024, bool late = false)
    {
        CViewChartDrv* kept = Open(true, scale, shift, keptParallel, shared);
        CViewChartDrv* read = Open(false, scale, shift, readParallel, shared);
        kept->valueBufferLimit = read->valueBufferLimit = bufferLimit;
        kept->aheadRangeBytes = aheadBytes;
        // Small ranges: marks computed on the workers before every paint too.
        if (aheadBytes < 512 * 1024)
            kept->parallelMarkValues = 1;
        kept->GotoLast(-1);
        read->GotoLast(-1);
        ASSERT_EQ(FirstDifference(Picture(*kept), Picture(*read)), "");
        std::mt19937_64 rng(uint64_t(scale) * 131 + uint64_t(shift));
        for (int i = 0; i < moves; ++i) {
            if (growEvery > 0 && i % growEvery == growEvery - 1)
                capture.Write(3000, 4000, late, true);
            const int what = int(rng() % 10);
            const int64_t arg = int64_t(rng() % 1000000);
            const int64_t first = kept->graphs[0]->firstTime, last = kept->graphs[0]->lastTime;
            Move(*kept, what, arg, first, last);
            Move(*read, what, arg, first, last);
            const std::string a = Picture(*kept), b = Picture(*read);
            ASSERT_EQ(FirstDifference(a, b), "") << "move " << i << " (" << what << ", " << arg << ") at scale "
                                                 << kept->scaleIndex;
        }
        // Periods of under 64 records are read again rather than kept.
        size_t hits = 0;
        for (int i = 0; i < kept->graphCount; ++i)
            hits += kept->graphs[size_t(i)]->periods.Hits();
        if (kStepOf(scale) >= 300) {
            EXPECT_GT(hits, 0u) << "no period was taken from the kept ones";
        }
        for (int i = 0; i < read->graphCount; ++i) {
            EXPECT_EQ(read->graphs[size_t(i)]->periods.Periods(), 0u);
            EXPECT_EQ(read->graphs[size_t(i)]->fastColumns + read->graphs[size_t(i)]->aheadColumns, 0u);
        }
        lastFast = lastAhead = 0;
        for (int i = 0; i < kept->graphCount; ++i) {
            lastFast += kept->graphs[size_t(i)]->fastColumns;
            lastAhead += kept->graphs[size_t(i)]->aheadColumns;
        }
        table.CloseChart(table.CurrentIndex());
        table.CloseChart(table.CurrentIndex());
    }
};

} // namespace

TEST_F(PeriodTest, KeptPeriodsDrawWhatTheRecordsDraw)
{
    // Cases: scale, time shift of the decimal split. 60,000 points over about
    // 20 hours, some 13,000 distinct texts; columns of 1 second to 1 hour.
    Capture capture(folder.path());
    capture.Write(60000, 13000);
    struct Case {
        int scale;
        int shift;
    };
    for (const Case& c : {Case{0, 0}, Case{4, 7}, Case{5, -1234}, Case{6, 3600}, Case{7, 0}, Case{8, 0}}) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + " shift " + std::to_string(c.shift));
        Compare(capture, c.scale, c.shift, 120, 0);
    }
}

TEST_F(PeriodTest, GraphsFilledSideBySideDrawWhatOneAfterTheOtherDraw)
{
    // Cases: which chart fills its graphs side by side, with two graphs in one
    // split or not, at a scale, with a value buffer limit (a small one cuts
    // columns in every graph at once).
    Capture capture(folder.path());
    capture.Write(60000, 13000);
    struct Case {
        bool keptParallel;
        bool readParallel;
        bool shared;
        int scale;
        int32_t bufferLimit;
    };
    for (const Case& c : {Case{true, false, true, 6, 524288}, Case{false, true, true, 7, 524288},
                          Case{true, true, true, 8, 524288}, Case{false, true, false, 5, 524288},
                          Case{true, false, true, 6, 4096}, Case{false, true, true, 7, 4096}}) {
        SCOPED_TRACE("kept " + std::to_string(c.keptParallel) + " read " + std::to_string(c.readParallel) +
                     " shared " + std::to_string(c.shared) + " scale " + std::to_string(c.scale) + " limit " +
                     std::to_string(c.bufferLimit));
        const uint64_t jobs = ChartWorkers::Shared().Jobs();
        Compare(capture, c.scale, 0, 60, 0, c.bufferLimit, c.keptParallel, c.readParallel, c.shared);
        EXPECT_GT(ChartWorkers::Shared().Jobs(), jobs) << "the graphs were filled side by side";
    }
}

TEST_F(PeriodTest, FullValueBufferCutsTheSameColumns)
{
    // A value buffer of at most 8,192 values fills within the first columns
    // of a wide view: the columns after it stay empty in both charts, and
    // the kept chart skips over them as reading does.
    Capture capture(folder.path());
    capture.Write(60000, 13000);
    for (int scale : {5, 6, 7}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Compare(capture, scale, scale == 6 ? 900 : 0, 120, 0, 4096);
    }
}

TEST_F(PeriodTest, ColumnsCutByAFullValueBufferAreTakenFromKeptPeriodsWhenSeenAgain)
{
    // Hour columns of 1,948 distinct values each, a value buffer of at most
    // 8,192 values (7,792 for reading, the rest kept for first values): four
    // columns fill it, the columns after them find it full and keep their
    // first value only. Back at a place seen, the kept chart takes every
    // column from what it kept, those cut too: none is read from the file
    // again, and the chart draws what reading draws. Cases: filled side by
    // side (reading ahead in small ranges) or not.
    const int32_t base = 1599998400;   // a multiple of 3,600
    std::vector<Point> points;
    for (int32_t i = 0; i < 100000; ++i)
        points.push_back({base + i, (i / 3600) * 10000 + (i % 3600) % 1948});
    WriteGraph(Graph("hours"), points);
    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "side by side" : "one after the other");
        CViewChartDrv* kept = NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, 8);
        CViewChartDrv* read = NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, 8);
        read->keepPeriods = false;
        kept->parallelFill = parallel;
        kept->aheadRangeBytes = 4096;
        for (CViewChartDrv* c : {kept, read}) {
            c->valueBufferLimit = 4096;
            Add(c, "hours", GRAPH_DECIMAL);
        }
        const ChartGraph& g = *kept->graphs[0];
        uint64_t readBefore = 0;
        for (const int32_t at : {base + 60000, base + 30000, base + 60000}) {
            readBefore = g.fastColumns + g.aheadColumns;
            for (CViewChartDrv* c : {kept, read})
                c->GotoTime(at);
            ASSERT_EQ(FirstDifference(Picture(*kept), Picture(*read)), "") << "at " << at;
        }
        int whole = 0, cut = 0, empty = 0;
        for (int k = 0; k < g_chartColumns; ++k) {
            const size_t n = Column(g, k).size();
            whole += n == 1948 ? 1 : 0;
            cut += n == 1 ? 1 : 0;
            empty += n == 0 ? 1 : 0;
        }
        EXPECT_EQ(whole, 4);
        EXPECT_EQ(cut, 12) << "every column after the fourth shows its first value";
        // Only the columns without records, before the data, are looked for
        // in the file (there is nothing in them to keep).
        EXPECT_EQ(g.fastColumns + g.aheadColumns - readBefore, uint64_t(empty))
            << "columns that hold data were read again at a place seen";
        table.CloseChart(table.CurrentIndex());
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(PeriodTest, FileGrowingWhileTheChartIsOpen)
{
    // New points (and new texts and addresses, which move the dictionaries'
    // positions) arrive between the moves; periods that were the writer's
    // become kept ones. (Points come in order here: a late point changes
    // records in place, which a reader shows from its buffer as they were
    // until it next seeks; see the test after the next.)
    Capture capture(folder.path());
    capture.Write(25000, 3000);
    for (int scale : {5, 6}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Compare(capture, scale, 0, 150, 10);
    }
}

TEST_F(PeriodTest, KeptPeriodsStayBounded)
{
    // Many screens of 5-minute columns: the kept periods stop at their limits.
    std::vector<Point> points;
    for (int32_t i = 0; i < 1500000; ++i)
        points.push_back({kStart + i, i % 7});
    WriteGraph(Graph("many"), points);
    CViewChartDrv* c = NewChart(SPLIT_EVENT, 5);
    ChartGraph* g = Add(c, "many", GRAPH_EVENT);
    c->GotoTime(kStart + c->Span());
    for (int i = 0; i < 12; ++i)
        c->GotoTime(c->T + c->Span());
    EXPECT_GT(g->periods.Periods(), ChartPeriodCache::kMaxPeriods / 2);
    EXPECT_LE(g->periods.Periods(), ChartPeriodCache::kMaxPeriods);
    EXPECT_LE(g->periods.Values(), ChartPeriodCache::kMaxValues);
}

TEST(ChartPeriodCacheTest, KnowsWhichStepsAndModesItHolds)
{
    // One period of 1 minute, then enough of 5 minutes to trim it (the
    // least recently used) away; clearing forgets them all.
    ChartPeriodCache cache;
    EXPECT_FALSE(cache.Holds(60, GRAPH_MODE_DEFAULT));
    cache.Store(0, 60, GRAPH_MODE_DEFAULT, PeriodSummary{});
    EXPECT_TRUE(cache.Holds(60, GRAPH_MODE_DEFAULT));
    EXPECT_FALSE(cache.Holds(60, GRAPH_MODE_MAX));
    EXPECT_FALSE(cache.Holds(300, GRAPH_MODE_DEFAULT));
    // Storing the same period again counts it once.
    cache.Store(0, 60, GRAPH_MODE_DEFAULT, PeriodSummary{});
    for (size_t i = 0; i < ChartPeriodCache::kMaxPeriods; ++i)
        cache.Store(int64_t(i) * 300, 300, GRAPH_MODE_DEFAULT, PeriodSummary{});
    EXPECT_TRUE(cache.Holds(300, GRAPH_MODE_DEFAULT));
    EXPECT_FALSE(cache.Holds(60, GRAPH_MODE_DEFAULT)) << "the trimmed step is still counted";
    cache.Clear();
    EXPECT_FALSE(cache.Holds(300, GRAPH_MODE_DEFAULT));
}

TEST_F(PeriodTest, PeriodsTheWriterMayStillChangeAreReadAgain)
{
    // Periods among the writer's last records are read again: a late point is
    // sorted in among them after the chart has shown them.
    GraphValueFile file;
    std::string error;
    ASSERT_TRUE(file.Create(Graph("late"), &error)) << error;
    int32_t last = 0;
    for (int32_t i = 0; i < 30000; ++i)
        file.Append(kStart + i, i % 1000, false, last);
    CViewChartDrv* kept = NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, 1);
    Add(kept, "late", GRAPH_DECIMAL);
    CViewChartDrv* read = NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, 1);
    read->keepPeriods = false;
    Add(read, "late", GRAPH_DECIMAL);
    const int64_t at = kStart + 29900;
    kept->GotoTime(at);
    read->GotoTime(at);
    ASSERT_EQ(FirstDifference(Picture(*kept), Picture(*read)), "");
    file.Append(kStart + 29850, 5000, false, last);
    for (int32_t i = 30000; i < 30100; ++i)
        file.Append(kStart + i, i % 1000, false, last);
    kept->GotoTime(at);
    read->GotoTime(at);
    EXPECT_EQ(FirstDifference(Picture(*kept), Picture(*read)), "");
    const std::vector<uint32_t> column = Column(*read->graphs[0], g_chartColumns - 10);
    EXPECT_NE(std::find(column.begin(), column.end(), 5000u), column.end()) << "the late point is drawn";
}

TEST_F(PeriodTest, ColumnAfterACutOneReadsAsReadingDoes)
{
    // Five-minute columns of 300 distinct values and a value buffer of at
    // most 2,048: the columns from the seventh on find it full. The last
    // column of the view is empty (a gap follows the data): reading goes on
    // from inside the cut column before it, in the kept chart too.
    const int32_t base = 1600000200;   // a multiple of 300
    std::vector<Point> points;
    for (int32_t i = 0; i < 3000; ++i)
        points.push_back({base + i, i});
    for (int32_t i = 0; i < 20000; ++i)
        points.push_back({base + 4000 + i, 9});
    WriteGraph(Graph("gap"), points);
    CViewChartDrv* kept = NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, 5);
    CViewChartDrv* read = NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, 5);
    read->keepPeriods = false;
    for (CViewChartDrv* c : {kept, read}) {
        c->valueBufferLimit = 1024;
        Add(c, "gap", GRAPH_DECIMAL);
    }
    for (int round = 0; round < 2; ++round) {
        for (CViewChartDrv* c : {kept, read})
            c->GotoTime(base + 3300);
        ASSERT_EQ(FirstDifference(Picture(*kept), Picture(*read)), "") << "round " << round;
    }
    EXPECT_GT(kept->graphs[0]->periods.Hits(), 0u);
}

TEST_F(PeriodTest, ColumnsReadAheadInRangesDrawWhatReadingDraws)
{
    // The kept chart reads the columns of wide fills ahead in small ranges
    // and computes the marks of a paint on the workers first, the columns
    // each from where a binary search says the reader would stand: range
    // boundaries fall inside periods (a shifted split's columns are off the
    // step boundaries), late points are sorted in among the writer's last
    // records, the file grows while the chart is open, a small value buffer
    // is cut inside the ranges, and the moves change the graph mode. (Records
    // out of time order are the next test's.)
    Capture capture(folder.path());
    capture.Write(60000, 13000, true);
    struct Case {
        int scale;
        int shift;
        int64_t aheadBytes;
        int32_t bufferLimit;
        int growEvery;
        bool late;
    };
    for (const Case& c : {Case{6, 0, 4096, 524288, 0, false}, Case{7, -1234, 16384, 524288, 0, false},
                          Case{8, 900, 2048, 524288, 0, false}, Case{6, 7, 8192, 4096, 0, false},
                          Case{7, 0, 4096, 1024, 0, false}, Case{5, 0, 4096, 524288, 7, true},
                          Case{6, 0, 65536, 4096, 5, true}}) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + " shift " + std::to_string(c.shift) + " ranges of " +
                     std::to_string(c.aheadBytes) + " limit " + std::to_string(c.bufferLimit) + " grow " +
                     std::to_string(c.growEvery));
        Compare(capture, c.scale, c.shift, 80, c.growEvery, c.bufferLimit, true, false, false, c.aheadBytes, c.late);
        EXPECT_GT(lastAhead, 0u) << "no column was taken from those read ahead";
        EXPECT_GT(lastFast, 0u) << "no column was read straight from final records";
    }
}

TEST_F(PeriodTest, RecordsOutOfOrderOrEmptyAmongFinalOnesReadAsReadingDoes)
{
    // Files written byte for byte: records far out of time order (a binary
    // search on times lands elsewhere than reading would stand), and runs of
    // empty slots far before the end (reading stops at each as at the end of
    // the data). The kept chart reads fast and ahead in small ranges; every
    // graph mode, scales of 5 minutes to an hour.
    struct Case {
        const char* name;
        bool holes;
        int disorder;   // one record in this many goes back up to 3 hours (0: none)
    };
    for (const Case& k : {Case{"holes", true, 0}, Case{"disorder", false, 40}, Case{"both", true, 300}}) {
        SCOPED_TRACE(k.name);
        std::vector<Point> points;
        std::mt19937 rng(3);
        int32_t t = kStart;
        for (int32_t i = 0; i < 120000; ++i) {
            t += 1 + int32_t(rng() % 3);
            const bool empty = k.holes && (i / 1000) % 17 == 5 && i % 1000 < 3;
            const int32_t at = k.disorder > 0 && rng() % uint32_t(k.disorder) == 0 ? t - int32_t(rng() % 10800) : t;
            points.push_back(empty ? Point{-1, -1} : Point{at, int32_t(rng() % 5000)});
        }
        WriteRawGraph(Graph(k.name), points);
        CViewChartDrv* charts[2] = {NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, 6),
                                    NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, 6)};
        charts[1]->keepPeriods = false;
        charts[0]->aheadRangeBytes = 8192;
        charts[0]->parallelMarkValues = 1;
        for (CViewChartDrv* c : charts)
            Add(c, k.name, GRAPH_DECIMAL);
        std::mt19937_64 moves(11);
        for (int i = 0; i < 60; ++i) {
            const int64_t at = kStart + int64_t(moves() % 260000);
            const int mode = 1 + int(moves() % 4);
            const int scale = 5 + int(moves() % 4);
            for (CViewChartDrv* c : charts) {
                c->graphMode = mode;
                c->SetScale(scale);
                c->GotoTime(at);
            }
            ASSERT_EQ(FirstDifference(Picture(*charts[0]), Picture(*charts[1])), "") << "move " << i;
        }
        EXPECT_GT(charts[0]->graphs[0]->fastColumns, 0u);
        EXPECT_GT(charts[0]->graphs[0]->aheadColumns, 0u);
        table.CloseChart(table.CurrentIndex());
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(PeriodTest, ZoomedOutColumnsMadeOfFinerPeriodsDrawWhatReadingDraws)
{
    // Zooming out and in again over periods kept at finer scales: a column of
    // the coarser scale is made of the finer periods it covers where they are
    // all kept, else read. Late points pass over the finer periods' starts,
    // the files grow between moves, a small value buffer cuts columns, the
    // graph mode changes, and the places seen are scattered so that kept
    // and unkept periods mix.
    Capture capture(folder.path());
    capture.Write(60000, 13000, true);
    struct Case {
        int scale;
        int shift;
        int32_t bufferLimit;
        int growEvery;
        bool parallel;
    };
    for (const Case& k : {Case{6, 0, 524288, 0, true}, Case{6, -1234, 524288, 9, false},
                          Case{7, 0, 4096, 0, true}, Case{6, 900, 2048, 7, true}, Case{8, 0, 524288, 5, false}}) {
        SCOPED_TRACE("scale " + std::to_string(k.scale) + " shift " + std::to_string(k.shift) + " limit " +
                     std::to_string(k.bufferLimit) + " grow " + std::to_string(k.growEvery));
        CViewChartDrv* kept = Open(true, k.scale, k.shift, k.parallel);
        CViewChartDrv* read = Open(false, k.scale, k.shift, false);
        kept->valueBufferLimit = read->valueBufferLimit = k.bufferLimit;
        kept->aheadRangeBytes = 4096;
        for (CViewChartDrv* c : {kept, read})
            c->GotoLast(-1);
        ASSERT_EQ(FirstDifference(Picture(*kept), Picture(*read)), "");
        std::mt19937_64 rng(uint64_t(k.scale) * 7 + uint64_t(k.bufferLimit));
        for (int i = 0; i < 70; ++i) {
            if (k.growEvery > 0 && i % k.growEvery == k.growEvery - 1)
                capture.Write(3000, 4000, true, true);
            const int what = int(rng() % 8);
            const int64_t arg = int64_t(rng() % 1000000);
            const int64_t first = kept->graphs[0]->firstTime, last = kept->graphs[0]->lastTime;
            for (CViewChartDrv* c : {kept, read}) {
                switch (what) {
                case 0:
                case 1:
                case 2: {
                    // Out by one or two scales (up to 5 days), or in by one.
                    const int to = what == 2 ? c->scaleIndex - 1 : c->scaleIndex + 1 + int(arg % 2);
                    c->SetScale(std::clamp(to, 5, 13));
                    for (int s = 1; s <= c->splitCount; ++s)
                        c->ComputeSplitRange(s);
                    c->GotoTime(c->T);
                    break;
                }
                case 3:
                case 4: c->GotoTime(first + arg % std::max<int64_t>(last - first, 1)); break;
                case 5:
                    c->graphMode = 1 + int(arg % 4);
                    c->GotoTime(c->T);
                    break;
                case 6: c->Advance(1 + int(arg % 5)); break;
                case 7: c->StepBack(int(1 + arg % 30)); break;
                }
            }
            ASSERT_EQ(FirstDifference(Picture(*kept), Picture(*read)), "")
                << "move " << i << " (" << what << ", " << arg << ") at scale " << kept->scaleIndex << " mode "
                << kept->graphMode;
        }
        uint64_t composed = 0;
        for (int i = 0; i < kept->graphCount; ++i)
            composed += kept->graphs[size_t(i)]->composedColumns;
        EXPECT_GT(composed, 0u) << "no column was made of finer periods";
        table.CloseChart(table.CurrentIndex());
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(PeriodTest, ZoomedOutColumnsOfRisingValuesOutOfOrderDrawWhatReadingDraws)
{
    // Rising values (each later period holds larger ones, so a column's
    // extremes and first value show), one record in `disorder` going back up
    // to two hours (across the finer periods' starts), in every graph mode;
    // with a small value buffer the coarser columns are cut at their first
    // value. The view zooms out over places seen at finer scales and back in,
    // the split's range at times started again from the graph's bounds.
    struct Case {
        const char* name;
        int disorder;   // 0: in time order
        int32_t bufferLimit;
    };
    for (const Case& k : {Case{"ordered", 0, 524288}, Case{"disorder", 40, 524288}, Case{"cut", 0, 1024},
                          Case{"cutDisorder", 60, 1024}}) {
        SCOPED_TRACE(k.name);
        std::vector<Point> points;
        std::mt19937 rng(5);
        int32_t t = kStart;
        for (int32_t i = 0; i < 150000; ++i) {
            t += 1 + int32_t(rng() % 3);
            const bool late = k.disorder > 0 && rng() % uint32_t(k.disorder) == 0;
            points.push_back({late ? t - int32_t(rng() % 7200) : t, i / 4 + int32_t(rng() % 1000)});
        }
        WriteRawGraph(Graph(k.name), points);
        CViewChartDrv* charts[2] = {NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, 5),
                                    NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, 5)};
        charts[1]->keepPeriods = false;
        charts[0]->aheadRangeBytes = 8192;
        for (CViewChartDrv* c : charts) {
            c->valueBufferLimit = k.bufferLimit;
            Add(c, k.name, GRAPH_DECIMAL);
        }
        std::mt19937_64 moves(17);
        for (int i = 0; i < 80; ++i) {
            const int64_t at = kStart + int64_t(moves() % 330000);
            const int what = int(moves() % 4);
            const int mode = 1 + int(moves() % 4);
            for (CViewChartDrv* c : charts) {
                if (what == 0) {
                    // Somewhere else at a fine scale.
                    c->SetScale(5 + int(at % 3));
                    c->GotoTime(at);
                } else {
                    // Out by one or two scales, or in by one, at the same place.
                    const int to = what == 3 ? c->scaleIndex - 1 : c->scaleIndex + what;
                    c->SetScale(std::clamp(to, 5, 12));
                    if (i % 5 == 4)
                        c->graphMode = mode;
                    // Now and then the extremes start again from the
                    // graph's bounds, so that the columns' own show.
                    if (i % 3 == 2)
                        c->ResetSplitRange(1);
                    else
                        c->ComputeSplitRange(1);
                    c->GotoTime(c->T);
                }
            }
            ASSERT_EQ(FirstDifference(Picture(*charts[0]), Picture(*charts[1])), "")
                << "move " << i << " (" << what << ") at scale " << charts[0]->scaleIndex << " mode "
                << charts[0]->graphMode;
        }
        EXPECT_GT(charts[0]->graphs[0]->composedColumns, 0u);
        table.CloseChart(table.CurrentIndex());
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(PeriodTest, AWideFillOfRecordsInTimeOrderTakesEveryColumnFromThoseReadAhead)
{
    // One record a second, in time order, far from the end of the file: the
    // ranges read ahead start where the reader stands or, the others, where
    // a search by time finds their first column's start (among the records
    // just before the one that cut the ranges). The fill takes every column
    // from them and reads none itself.
    std::vector<Point> points;
    for (int32_t i = 0; i < 1600000; ++i)
        points.push_back({kStart + i, 1000 + i % 97});
    WriteGraph(Graph("ordered"), points);
    struct Case {
        int scale;
        int64_t aheadBytes;
    };
    for (const Case& k : {Case{4, 4096}, Case{5, 16384}, Case{6, 65536}, Case{8, 262144}}) {
        SCOPED_TRACE("scale " + std::to_string(k.scale) + " ranges of " + std::to_string(k.aheadBytes));
        CViewChartDrv* c = NewChart(SPLIT_DECIMAL | SPLIT_AUTOFIT, k.scale);
        c->aheadRangeBytes = k.aheadBytes;
        ChartGraph* g = Add(c, "ordered", GRAPH_DECIMAL);
        c->GotoTime(kStart + 1 + c->Span());
        EXPECT_EQ(g->fastColumns, 0u) << "columns read again: " << g->fastColumns;
        EXPECT_EQ(g->aheadColumns, uint64_t(g_chartColumns));
        table.CloseChart(table.CurrentIndex());
    }
}
