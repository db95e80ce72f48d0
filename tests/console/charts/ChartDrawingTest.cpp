/*
 * Paints charts onto recording canvases and checks the texts, lines, outlines and control
 * positions left there, by colour and pixel. Tests that need data write a graph's points, make a
 * chart, add the graph, move the view so the points fall inside it, paint, and then read the
 * recorded operations. Operations pile up on the two canvases, one for the plot and one for the
 * window, so tests clear them just before the paint they examine. The expected positions rest on a
 * shared geometry: the plot's border is at x 88, column n is at x 92 + 3 * n, and y grows
 * downwards.
 */
#include "tests/console/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace fs = std::filesystem;
using namespace chart_test;
using Op = RecordingCanvas::Op;

namespace {

struct DrawTest : ::testing::Test, ChartFixture {
    int Count(const RecordingCanvas& canvas, RecordingCanvas::Kind kind) const
    {
        return int(std::count_if(canvas.ops.begin(), canvas.ops.end(), [&](const Op& op) { return op.kind == kind; }));
    }
};

} // namespace

TEST_F(DrawTest, TooSmallChartsAreNotDrawn)
{
    // The first two cases miss one limit by a single pixel while the other dimension is ample, so
    // each limit is tested alone. The third sits exactly on both limits and must be drawn.
    struct Case {
        int w, h;
        bool drawn;
    };
    for (Case c : {Case{179, 500, false}, Case{500, 99, false}, Case{180, 100, true}}) {
        CViewChartDrv* chart = NewChart();
        chart->plotRight = c.w;
        chart->plotBottom = c.h;
        host.memory.Clear();
        chart->Paint();
        EXPECT_EQ(!host.memory.ops.empty(), c.drawn) << c.w << "x" << c.h;
    }
}

TEST_F(DrawTest, FrameSeparatorsAndCursor)
{
    CViewChartDrv* chart = NewChart();
    chart->AddSplit();
    chart->AddSplit();
    host.memory.Clear();
    host.window.Clear();
    chart->Paint();
    const int w = chart->plotRight, h = chart->plotBottom;
    // The frame is the first polyline the paint records. Its five points are what a closed
    // rectangle takes, and the asserts come first because the checks below dereference the
    // iterator and index those points.
    auto frame = std::find_if(host.memory.ops.begin(), host.memory.ops.end(),
                              [](const Op& op) { return op.kind == RecordingCanvas::Kind::Polyline; });
    ASSERT_NE(frame, host.memory.ops.end());
    ASSERT_EQ(frame->points.size(), 5u);
    EXPECT_EQ(frame->points[0].x, 88);
    EXPECT_EQ(frame->points[1].x, w + 1);
    EXPECT_EQ(frame->points[2].y, h + 1);
    // Splits are numbered from the bottom up: with two added to the first, split 3 is the top one
    // and split 1 ends 3 pixels above the plot's bottom.
    EXPECT_EQ(frame->penWidth, 2);
    // Two borders between three splits, four lines each, the top split's top at 53.
    EXPECT_EQ(chart->splits[3]->top, 53);
    EXPECT_EQ(chart->splits[1]->bottom, h - 3);
    auto whites = host.memory.LinesOf(0xFFFFFF);
    ASSERT_EQ(whites.size(), 2u);
    EXPECT_EQ(whites[0].y0, chart->splits[1]->top - 7 + 2);
    EXPECT_EQ(host.memory.LinesOf(0xC0C0C0).size(), 2u);
    EXPECT_NE(host.memory.FindText("# 3"), nullptr);
    EXPECT_NE(host.memory.FindText("Scale:1 secs"), nullptr);
    // The cursor is looked for on the window canvas, not on the one holding the plot. Column 10,
    // for instance, would put it at x 122.
    auto cursor = host.window.LinesOf(0xFF00FF);
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0].x0, 92 + 3 * chart->cursorColumn);
    EXPECT_EQ(cursor[0].y1, h);
}

TEST_F(DrawTest, TimeLabelsKeepClearOfTheEdgesAndEndsShowTheDate)
{
    CViewChartDrv* chart = NewChart(0x01, 4);
    // Rounds the end of the view down to a whole minute: 1700000000 % 60 is 20, so T becomes
    // 1699999980. The left time is set by hand along with it, so that both ends of the axis agree.
    chart->T = 1700000000 - 1700000000 % 60;
    chart->leftTime = chart->T - chart->Span();
    host.memory.Clear();
    chart->Paint();
    const int w = chart->plotRight, h = chart->plotBottom;
    int majors = 0;
    for (const Op& op : host.memory.ops) {
        // Axis labels are written 2 pixels below the plot. Those starting in the last 10 pixels or
        // beyond belong to the right end and are exempt from the edge rule.
        if (op.kind != RecordingCanvas::Kind::Text || op.y0 != h + 2 || op.x0 >= w - 10)
            continue;
        ++majors;
        // A label's reference point is 10 pixels right of where its text starts, and it must be
        // more than 50 pixels from column 0 at x 92 and from the right edge. A text starting at x
        // 133 passes, one at 132 fails.
        EXPECT_GT(op.x0 + 10, 142);
        EXPECT_LT(op.x0 + 10, w - 50);
    }
    // Without this the loop above would pass on an axis with no labels at all.
    EXPECT_GT(majors, 0);
    // The expected texts go through the chart's own formatter, so they follow whatever time zone
    // the process runs in.
    EXPECT_NE(host.memory.FindText(FormatChartTime(chart->leftTime, "%d %b %Y")), nullptr);
    const Op* right = host.memory.FindText(FormatChartTime(chart->T, "%a"));
    ASSERT_NE(right, nullptr);
}

// A chart of a log that gives dates alone writes days and no time of day on
// its time axis, its cursor labels and its tips; one of a log of times alone
// no day; one of a log that gives neither says so once. At a fine scale and a
// coarse one, the axis's labels of times of day become days (each once).
TEST_F(DrawTest, TimesShowOnlyWhatTheLogsOfTheGraphsHold)
{
    // The C library rereads TZ at tzset, so the two calls go together, and before any time is
    // formatted.
    setenv("TZ", "UTC", 1);
    tzset();
    const int64_t at = 1700000000;   // Tue 14 Nov 2023 22:13:20
    WriteGraph(Graph("e"), {{int32_t(at - 3), 1}, {int32_t(at), 1}});
    // Matches forms such as 22h13, 13:20 and a bare 22h at the end of a text or before a space.
    // The pattern after it finds a day by a month name, a weekday name or a slash before a year
    // starting with 20.
    const std::regex timeOfDay("[0-9]h[0-9]|[0-9]:[0-9]|[0-9]h( |$)");
    const std::regex month("Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec|Mon|Tue|Wed|Thu|Fri|Sat|Sun|/20");
    const struct {
        EventTimeHolds holds;
        bool day;
        bool time;
    } cases[] = {
        {EventTimeHolds::DateAndTime, true, true},
        {EventTimeHolds::DateOnly, true, false},
        {EventTimeHolds::TimeOnly, false, true},
        {EventTimeHolds::Nothing, false, false},
    };
    // Two scales lie below 12, where the expectations switch from fine to coarse, and one lies
    // above it.
    for (const int scale : {0, 4, 13}) {
        for (const auto& c : cases) {
            const std::string what = "scale " + std::to_string(scale) + ", holds " +
                                     std::to_string(static_cast<int>(c.holds));
            CViewChartDrv* chart = NewChart(0x01, scale);
            ChartGraph* g = Add(chart, "e", GRAPH_EVENT);
            ASSERT_NE(g, nullptr);
            // Overrides what the graph says its log holds, so the same two points serve all four
            // cases. It has to be set before the paint that reads it.
            g->eventTimes = c.holds;
            chart->GotoLast(-1);
            host.memory.Clear();
            host.window.Clear();
            chart->Paint();
            bool anyDay = false, anyTime = false, said = false;
            // Labels from both canvases are pooled, so a forbidden day or time is caught wherever
            // it was written.
            std::vector<std::string> texts = host.memory.Texts();
            for (const std::string& t : host.window.Texts())
                texts.push_back(t);
            // Only the axis row is kept here, in drawing order, so that neighbouring labels can be
            // compared below.
            std::vector<std::string> axis;
            for (const Op& op : host.memory.ops)
                if (op.kind == RecordingCanvas::Kind::Text && op.y0 == chart->plotBottom + 2 && !op.text.empty())
                    axis.push_back(op.text);
            for (const std::string& t : texts) {
                // The scale text tells the size of a step, not a moment in the log, so it must not
                // count as a day or a time.
                if (t.rfind("Scale:", 0) == 0)
                    continue;
                anyDay = anyDay || std::regex_search(t, month);
                anyTime = anyTime || std::regex_search(t, timeOfDay);
                said = said || t == "(no time in the log)";
            }
            EXPECT_EQ(anyDay, c.day) << what;
            // A coarse scale writes days alone; there a log of times alone writes times of day.
            EXPECT_EQ(anyTime, c.time && (scale < 12 || !c.day)) << what;
            EXPECT_EQ(said, c.holds == EventTimeHolds::Nothing) << what;
            // Once the time of day is dropped, several ticks within one day would all read the
            // same, so two labels in a row must differ. Full dates with times are not held to
            // this.
            if (c.holds != EventTimeHolds::DateAndTime)
                for (size_t i = 1; i < axis.size(); ++i)
                    EXPECT_NE(axis[i], axis[i - 1]) << what;

            // Searches from the right for the last column that holds an event, since the value tip
            // is asked for at a column with data.
            int column = -1;
            for (int k = g_chartColumns - 1; k >= 0 && column < 0; --k)
                if (g->columns[size_t(k)].count > 0)
                    column = k;
            ASSERT_GE(column, 0) << what;
            std::string tip;
            const ChartSplit& s = *chart->splits[1];
            ASSERT_TRUE(chart->ValueTipText(1, 92 + 3 * column, (s.top + s.bottom) / 2, tip)) << what;
            // The first line of the tip carries the time. If the tip has no line break, find
            // returns npos and substr takes the whole text.
            const std::string head = tip.substr(0, tip.find('\n'));
            EXPECT_EQ(std::regex_search(head, month), c.day) << what << ": " << head;
            // At scale 13 a log with dates and times gives time && (false || false), so no time of
            // day is expected, while a log of times alone gives true && (false || true) and still
            // shows one.
            EXPECT_EQ(std::regex_search(head, timeOfDay), c.time && (scale < 12 || !c.day)) << what << ": " << head;
            if (c.holds == EventTimeHolds::Nothing)
                EXPECT_NE(head.find("(no time in the log)"), std::string::npos) << what << ": " << head;
            table.CloseChart(table.Count() - 1);
        }
    }
}

TEST_F(DrawTest, AnySplitLabelsInPercentAndLowSplitsGetNone)
{
    // No graph is added to this chart: the percent labels must appear on an empty split too.
    CViewChartDrv* chart = NewChart(0x01);
    host.memory.Clear();
    chart->Paint();
    auto texts = host.memory.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "0%"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "100%"), texts.end());

    WriteGraph(Graph("e"), {{1000, 3}});
    CViewChartDrv* low = NewChart(0x80);
    low->AddSplit();
    Add(low, "e", GRAPH_EVENT);
    low->GotoTime(1010);
    // Painting split 1 tall first shows that the event at 1000 does produce lines in this view, so
    // their absence later can only come from the split's height.
    low->splits[1]->pos = 10000;
    low->Paint();
    EXPECT_FALSE(host.memory.LinesOf(0x0000FF).empty());
    // Split 1 four pixels high: no event lines, no value labels.
    low->splits[1]->pos = 175;
    host.memory.Clear();
    low->Paint();
    EXPECT_EQ(low->splits[1]->bottom - low->splits[1]->top, 4);
    EXPECT_TRUE(host.memory.LinesOf(0x0000FF).empty());
    // Texts left of the border and above the plot's bottom are value labels. Those that remain
    // must lie above the border over split 1, which means they belong to split 2.
    for (const Op& op : host.memory.ops) {
        if (op.kind == RecordingCanvas::Kind::Text && op.x0 < 88 && op.y0 < low->plotBottom) {
            EXPECT_LT(op.y0, low->splits[1]->top - 7) << op.text;
        }
    }
}

TEST_F(DrawTest, DecimalValueAboveTheMaximumSitsAtTheTop)
{
    WriteGraph(Graph("d"), {{1000, 50}, {1001, 500}});
    CViewChartDrv* chart = NewChart(0x10);
    chart->splits[1]->fixedRange = true;
    chart->splits[1]->minimum = 0;
    chart->splits[1]->maximum = 100;
    Add(chart, "d", GRAPH_DECIMAL);
    chart->GotoTime(1005);
    host.memory.Clear();
    chart->Paint();
    const ChartSplit& s = *chart->splits[1];
    // Starts far below any real pixel row, so the check fails if no vertical mark was drawn.
    // Horizontal lines in the graph's colour are skipped by comparing the two x values.
    int topMark = 1 << 30;
    for (const Op& op : host.memory.LinesOf(0x0000FF))
        if (op.x0 == op.x1)
            topMark = std::min(topMark, op.y0);
    EXPECT_EQ(topMark, s.top);   // bottom - (bottom - top)
    // The pale colour is a quarter of each byte on a light base: 0xFF >> 2 is 0x3F, the mask makes
    // it 0x3E, and adding 0xC0 gives 0xFE, so the result is 0xC0C0FE. The mask drops bits shifted
    // in from the neighbouring byte and keeps the sum from carrying into the next one.
    auto pale = host.memory.LinesOf(((0x0000FFu >> 2) & 0x3E3E3E) + 0xC0C0C0);
    EXPECT_EQ(pale.size(), 1u);
}

// A Decimal split keeps the range it was given while that range holds the
// graph's values (the View Graph dialog gives values all 7 the range 6..7);
// only a value outside it makes the paint compute the range again.
TEST_F(DrawTest, DecimalSplitKeepsAGivenRangeThatHoldsItsValues)
{
    struct Case {
        const char* name;
        int flags;
        std::vector<int32_t> values;
        uint32_t minimum, maximum;
    };
    // A recomputed range reaches one below the lowest value and one above the highest: 7 and 9
    // give 6..10, 3 and 7 give 2..8. By that rule all 7 would become 6..8, so finding 6..7
    // afterwards shows that the given range was kept.
    const Case cases[] = {
        {"all 7, auto-fit", 0x12, {7, 7, 7}, 6, 7},
        {"all 7", 0x10, {7, 7, 7}, 6, 7},
        {"inside", 0x10, {6, 7}, 6, 7},
        {"above", 0x10, {7, 9}, 6, 10},
        {"below", 0x10, {3, 7}, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> points;
        // The size before the push supplies the time, so the points fall at 1000, 1001 and so on.
        for (int32_t v : c.values)
            points.push_back({int32_t(1000 + points.size()), v});
        // The index comes from the element's address, which works because c is a reference into
        // the array and not a copy. It gives each case a graph of its own.
        const std::string name = std::string("r") + std::to_string(&c - cases);
        WriteGraph(Graph(name), points);
        CViewChartDrv* chart = NewChart(c.flags);
        Add(chart, name, GRAPH_DECIMAL);
        chart->Rewind();
        // A split stores its limits as order keys, not plain numbers, so the 6 and 7 of a signed
        // graph have to be converted before they are stored or compared.
        chart->splits[1]->minimum = ChartKeyOfWord(WordOrder::Signed, 6);
        chart->splits[1]->maximum = ChartKeyOfWord(WordOrder::Signed, 7);
        chart->GotoTime(1000 + int64_t(points.size()) + 1);
        chart->Paint();
        EXPECT_EQ(chart->splits[1]->minimum, ChartKeyOfWord(WordOrder::Signed, int32_t(c.minimum)));
        EXPECT_EQ(chart->splits[1]->maximum, ChartKeyOfWord(WordOrder::Signed, int32_t(c.maximum)));
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(DrawTest, DecimalMarksSitAtValueTimesHeightOverSpan)
{
    // Values either side of every offset boundary (value * height an exact
    // multiple of the span, or just short of one), one a second, over ranges
    // whose spans share no factor with the height and ranges that do.
    struct Case {
        uint32_t minimum;
        uint32_t maximum;
    };
    for (const Case& c : {Case{0, 1000}, Case{0, 3}, Case{5, 102}, Case{1000, 66537}, Case{0, 2147483647u},
                          Case{7, 4294967294u}}) {
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
        CViewChartDrv* chart = NewChart(0x10);
        ChartSplit& s = *chart->splits[1];
        s.fixedRange = true;
        s.minimum = c.minimum;
        s.maximum = c.maximum;
        // 64-bit arithmetic is needed: 60 times the widest span, 4294967287, is far beyond 32
        // bits.
        const int64_t height = s.bottom - s.top, span = int64_t(c.maximum) - int64_t(c.minimum);
        ASSERT_GT(height, 50);
        std::vector<Point> points;
        std::vector<int> expected;
        // There is one point a second, and the loop stops while there is still room for them all
        // among the chart's columns, so that no expected mark falls outside the view.
        for (int64_t k = 1; k <= 60 && int(points.size()) + 2 < g_chartColumns; ++k) {
            // The smallest difference whose offset reaches k, and the one before.
            const int64_t reach = (k * span + height - 1) / height;
            for (int64_t diff : {reach - 1, reach}) {
                const int64_t v = int64_t(c.minimum) + diff;
                // Graph points are signed 32-bit words, so values above 0x7FFFFFFF cannot be
                // written even where the range reaches further.
                if (diff < 0 || v > int64_t(c.maximum) || v > 0x7FFFFFFF)
                    continue;
                points.push_back({int32_t(1000 + points.size()), int32_t(v)});
                // A mark stands 2 pixels above its scaled height, even for a value at the minimum,
                // and is capped at the split's full height so that it never passes the top.
                const int64_t off = std::min<int64_t>(diff <= 0 ? 2 : diff * height / span + 2, height);
                expected.push_back(int(s.bottom - off));
            }
        }
        const std::string name = "d" + std::to_string(c.maximum);
        WriteGraph(Graph(name), points);
        // The range is given as unsigned keys (those of a hexadecimal field's graph).
        chart->SetGraphOrder(*Add(chart, name, GRAPH_DECIMAL), WordOrder::Unsigned);
        chart->GotoTime(1000 + int64_t(points.size()) + 1);
        host.memory.Clear();
        chart->Paint();
        std::vector<int> marks;
        for (const Op& op : host.memory.LinesOf(0x0000FF))
            if (op.x0 == op.x1)
                marks.push_back(op.y0);
        // Marks are recorded from left to right, which is the order of the points in time.
        // Comparing whole vectors also catches a missing or an extra mark.
        EXPECT_EQ(marks, expected);
        table.CloseChart(table.CurrentIndex());
    }
}

// A Decimal graph of values either side of 0 scales, places its marks and
// labels its axis by their signed numbers; a hexadecimal field's graph of the
// same words reads them unsigned.
TEST_F(DrawTest, DecimalValuesScaleAndLabelSignedHexadecimalUnsigned)
{
    WriteGraph(Graph("s"), {{1000, -5}, {1001, 10}, {1002, -3}});
    struct Case {
        WordOrder order;
        int64_t lowest, highest;   // the values the range must hold
        bool negativeLabel;        // the axis shows a label below 0
    };
    // Read unsigned, -5 and -3 are 4294967291 and 4294967293, so 10 turns from the highest value
    // into the lowest.
    for (const Case& c : {Case{WordOrder::Signed, -5, 10, true}, Case{WordOrder::Unsigned, 10, 4294967293, false}}) {
        SCOPED_TRACE(c.order == WordOrder::Signed ? "decimal" : "hexadecimal");
        CViewChartDrv* chart = NewChart(0x12, 0);
        chart->SetGraphOrder(*Add(chart, "s", GRAPH_DECIMAL), c.order);
        chart->GotoTime(1005);
        host.memory.Clear();
        chart->Paint();
        const ChartSplit& s = *chart->splits[1];
        const WordOrder order = chart->SplitOrder(1);
        EXPECT_EQ(order, c.order);
        // The limits are keys, so they are turned back into numbers of the split's order before
        // being compared with the values.
        const int64_t low = ChartNumberOfKey(order, s.minimum), high = ChartNumberOfKey(order, s.maximum);
        EXPECT_LE(low, c.lowest);
        EXPECT_GE(high, c.highest);
        // Allows one unit of slack at each end: for -5..10 the span may be at most 17, as in
        // -6..11.
        EXPECT_LE(high - low, c.highest - c.lowest + 2);
        // Every value label lies within the range.
        int labels = 0;
        double lowestLabel = 1e300;
        for (const Op& op : host.memory.ops) {
            if (op.kind != RecordingCanvas::Kind::Text || op.x0 >= 88 || op.y0 < s.top - 8 || op.y0 > s.bottom + 4)
                continue;
            // Only a text that parses as a number to its very end counts. A percent label stops
            // the parse at its sign and is passed over.
            char* end = nullptr;
            const double v = std::strtod(op.text.c_str(), &end);
            if (end == op.text.c_str() || *end != '\0')
                continue;   // not a value label
            ++labels;
            lowestLabel = std::min(lowestLabel, v);
            // Whole left of the plot's border at 88 (the recording canvas writes the axis font
            // 7 pixels a character): a hexadecimal field's 4294967293 is not cut by it.
            EXPECT_GE(op.x0, 0) << op.text;
            // Ten digits at 7 pixels each take 70, so the label 4294967293 has to start at x 18 or
            // further left.
            EXPECT_LE(op.x0 + 7 * int(op.text.size()), 88) << op.text;
            EXPECT_GE(v, double(low) - 1) << op.text;
            EXPECT_LE(v, double(high) + 1) << op.text;
        }
        EXPECT_GT(labels, 1);
        EXPECT_EQ(lowestLabel < 0, c.negativeLabel) << lowestLabel;
        // Marks by time: -5, 10, -3 (decimal) sit low, high, near low.
        std::vector<std::pair<int, int>> marks;
        for (const Op& op : host.memory.LinesOf(0x0000FF))
            if (op.x0 == op.x1)
                marks.emplace_back(op.x0, op.y0);
        // Pairs sort by x first, which puts the marks in time order whatever order they were drawn
        // in.
        std::sort(marks.begin(), marks.end());
        ASSERT_EQ(marks.size(), 3u);
        // A greater y is a lower mark. Signed, -5 is lowest, then -3, with 10 on top. Unsigned,
        // the first and third values differ by 2 in a span of over four thousand million, less
        // than a pixel, so they may share a row, while 10 lies below them.
        if (c.order == WordOrder::Signed) {
            EXPECT_GT(marks[0].second, marks[2].second);
            EXPECT_GT(marks[2].second, marks[1].second);
        } else {
            EXPECT_LE(marks[0].second, marks[2].second);
            EXPECT_GT(marks[1].second, marks[2].second);
        }
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(DrawTest, LegendTexts)
{
    WriteGraph(Graph("g"), {{1000, 7}});
    CViewChartDrv* chart = NewChart(0x10);
    // The same graph is added twice, so only the number after the colon tells the two legends
    // apart.
    Add(chart, "g", GRAPH_DECIMAL);
    Add(chart, "g", GRAPH_DECIMAL);
    chart->legendMode = 2;
    chart->FormatLegend(*chart->graphs[0]);
    chart->FormatLegend(*chart->graphs[1]);
    EXPECT_EQ(chart->graphs[0]->legendText, "g:1");
    EXPECT_EQ(chart->graphs[1]->legendText, "g:2");
    // Mode 3 adds the value under the cursor to the name and number. The cursor goes to the last
    // column and the view to 1001, which brings the point of value 7 under it.
    chart->legendMode = 3;
    chart->cursorColumn = g_chartColumns - 1;
    chart->GotoTime(1001);
    chart->FormatLegend(*chart->graphs[0]);
    EXPECT_EQ(chart->graphs[0]->legendText, "g:1>>7");
    // A long name is cut to 14 characters, and the number and value after it are kept whole.
    chart->graphs[0]->name = std::string(40, 'n');
    chart->FormatLegend(*chart->graphs[0]);
    EXPECT_EQ(chart->graphs[0]->legendText, std::string(14, 'n') + ":1>>7");
    // Mode 1 shows the value alone. Column 0 has none in this view, which is written as a dash.
    chart->legendMode = 1;
    chart->cursorColumn = 0;
    chart->FormatLegend(*chart->graphs[0]);
    EXPECT_EQ(chart->graphs[0]->legendText, ">>-");
    host.window.Clear();
    chart->Refresh();
    EXPECT_NE(host.window.FindText(">>-"), nullptr);
}

TEST_F(DrawTest, TipTexts)
{
    StringDictionary dict;
    std::string error;
    // The dictionary shares the base name of the graph written below, whose values are the numbers
    // Insert returned. It is closed before the chart looks the strings up.
    ASSERT_TRUE(dict.Create(folder.path() / "s.idx", folder.path() / "s.str", &error));
    int32_t a = dict.Insert("alpha", 5, nullptr);
    int32_t b = dict.Insert("beta", 4, nullptr);
    ASSERT_TRUE(dict.Close());
    WriteGraph(Graph("s"), {{1000, a}, {1001, b}});
    // With ten columns of one second, moving to 1010 places 1000 in column 0 and 1001 in column 1.
    SetChartColumns(10);
    CViewChartDrv* chart = NewChart(0x40);
    ChartGraph* g = Add(chart, "s", GRAPH_STRING);
    chart->GotoTime(1010);
    chart->ComputeSplitRange(1);
    chart->Paint();
    const ChartSplit& s = *chart->splits[1];
    ASSERT_EQ(g->cachedCount, 2);
    std::string tip;
    // Strings are stacked 10 pixels apart from the bottom: a row just above the bottom gives the
    // total, 10 up gives the first string.
    ASSERT_TRUE(chart->AxisTipText(1, s.bottom - 1, tip));
    EXPECT_EQ(tip, "Total strings : 2");
    ASSERT_TRUE(chart->AxisTipText(1, s.bottom - 10, tip));
    EXPECT_EQ(tip, "alpha");
    EXPECT_NE(host.memory.FindText("beta"), nullptr);

    // Value tip at the column of "beta" (column 1) and the row of its position.
    int x = 92 + 3 * 1;
    // The second string sits 20 pixels above the bottom. The 4 added back lands a little below
    // that, still on its row.
    int y = s.bottom - 10 * 2 + 4;
    ASSERT_TRUE(chart->ValueTipText(1, x, y, tip));
    EXPECT_NE(tip.find("\ns                    : beta"), std::string::npos) << tip;
    // The tip's time is that of the column: 1001 seconds after the epoch is 00:16:41 in UTC.
    EXPECT_EQ(tip.find("01 Jan 1970  00h16:41s"), 19u) << tip;
    // Column 5 holds no point, and this chart has no split 2, so neither request yields a tip.
    EXPECT_FALSE(chart->ValueTipText(1, 92 + 3 * 5, y, tip));
    EXPECT_FALSE(chart->AxisTipText(2, 100, tip));
}

TEST_F(DrawTest, ControlsFollowTheCursor)
{
    CViewChartDrv* chart = NewChart();
    host.placed.clear();
    chart->Paint();
    auto find = [&](int id) {
        for (auto& [i, r] : host.placed)
            if (i == id)
                return r;
        // An x of -1 stands for a control that was not placed since the list was last cleared.
        return ChartRect{-1, -1, 0, 0};
    };
    int cx = 92 + 3 * chart->cursorColumn;
    EXPECT_EQ(find(CTRL_BACK_BUTTON).x, cx - 38);
    EXPECT_EQ(find(CTRL_SPIN).y, chart->plotBottom + 16);
    EXPECT_EQ(find(CTRL_CURSOR_SLIDER).width, chart->plotRight - 70);
    // While the slider is being tracked, PlaceControls must leave the back button where it is.
    chart->sliderTracked = true;
    host.placed.clear();
    chart->PlaceControls();
    EXPECT_EQ(find(CTRL_BACK_BUTTON).x, -1);
}

// A chart of a log of dates alone, in a zone east of UTC: each day's bar stands on that day's
// grid line (its local midnight), not hours before it.
TEST_F(DrawTest, ADaysBarStandsOnItsDaysGridLine)
{
    const char* previous = std::getenv("TZ");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string zone = previous ? previous : "";
    setenv("TZ", "Europe/Helsinki", 1);
    tzset();
    std::vector<Point> points;
    for (int day = 10; day <= 14; ++day) {
        std::tm midnight{};
        // The tm fields count years from 1900 and months from 0, so this is November 2023. An
        // isdst of -1 lets mktime work out summer time for the zone. Helsinki is two hours ahead
        // of UTC then, so each midnight falls at 22:00 UTC of the day before.
        midnight.tm_year = 2023 - 1900;
        midnight.tm_mon = 10;
        midnight.tm_mday = day;
        midnight.tm_isdst = -1;
        points.push_back({int32_t(std::mktime(&midnight)), 1});
    }
    WriteGraph(Graph("days"), points);
    CViewChartDrv* chart = NewChart(0x01, 7);   // 30-minute columns, a grid line a day
    ChartGraph* g = Add(chart, "days", GRAPH_EVENT);
    ASSERT_NE(g, nullptr);
    g->eventTimes = EventTimeHolds::DateOnly;
    chart->GotoLast(-1);
    host.memory.Clear();
    chart->Paint();
    // Keeps the x of each vertical grid line that starts at y 50, for the bars to be matched
    // against exactly.
    std::vector<int> grid;
    for (const Op& op : host.memory.LinesOf(0x606060))
        if (op.x0 == op.x1 && op.y0 == 50)
            grid.push_back(op.x0);
    int bars = 0;
    for (const Op& op : host.memory.LinesOf(0x0000FF)) {
        if (op.x0 != op.x1)
            continue;   // the split's base line
        ++bars;
        EXPECT_NE(std::find(grid.begin(), grid.end(), op.x0), grid.end()) << "a bar at x " << op.x0;
    }
    // Guards against passing merely because no bar was drawn.
    EXPECT_GT(bars, 0);
    table.CloseChart(table.CurrentIndex());
    // Puts the zone back as it was found, removing the variable if there was none, and has the C
    // library reread it for whatever runs next.
    if (previous)
        setenv("TZ", zone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
