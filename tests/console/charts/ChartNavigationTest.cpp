#include "tests/console/charts/ChartTestSupport.h"

#include "common/platform/Prompt.h"

#include <gtest/gtest.h>

using namespace chart_test;

namespace {

struct NavTest : ::testing::Test, ChartFixture {
    // A chart of three splits (Decimal, String, Event) with one graph in each.
    CViewChartDrv* ThreeSplits()
    {
        WriteGraph(Graph("d"), {{1000, 1}});
        WriteGraph(Graph("s"), {{1000, 1}});
        WriteGraph(Graph("e"), {{1000, 1}});
        CViewChartDrv* c = NewChart(0x10);
        c->AddSplit();
        c->AddSplit();
        c->splits[2]->flags = 0x40;
        c->splits[3]->flags = 0x80;
        c->splits[3]->timeShift = 33;
        Add(c, "d", GRAPH_DECIMAL, 1);
        Add(c, "s", GRAPH_STRING, 2);
        Add(c, "e", GRAPH_EVENT, 3);
        c->Paint();
        return c;
    }
};

} // namespace

TEST_F(NavTest, DeleteTheMiddleSplit)
{
    CViewChartDrv* c = ThreeSplits();
    c->DeleteSplit(2);
    EXPECT_EQ(c->splitCount, 2);
    EXPECT_EQ(c->splits[2]->flags, 0x80);
    EXPECT_EQ(c->splits[2]->timeShift, 33);
    ASSERT_EQ(c->graphCount, 2);
    EXPECT_EQ(c->graphs[0]->name, "d");
    EXPECT_EQ(c->graphs[1]->name, "e");
    EXPECT_EQ(c->graphs[1]->split, 2);
}

TEST_F(NavTest, InsertAtTheSelectedSplit)
{
    CViewChartDrv* c = ThreeSplits();
    c->InsertSplit(2, 0x20);
    EXPECT_EQ(c->splitCount, 4);
    EXPECT_EQ(c->splits[2]->flags, 0x20);
    EXPECT_EQ(c->splits[2]->maximum, 4u);
    EXPECT_EQ(c->splits[3]->flags, 0x40);
    EXPECT_EQ(c->graphs[0]->split, 1);
    EXPECT_EQ(c->graphs[1]->split, 3);
    EXPECT_EQ(c->graphs[2]->split, 4);
    // Split 0 or count + 1 and a full chart are refused.
    c->DeleteSplit(0);
    c->DeleteSplit(5);
    EXPECT_EQ(c->splitCount, 4);
    while (c->AddSplit() > 0) {
    }
    EXPECT_EQ(c->splitCount, kMaxSplits);
    EXPECT_EQ(c->AddSplit(), -1);
}

TEST_F(NavTest, AddSplitNeedsSixteenPixelsEach)
{
    host.height = 124 + 16 * 2;
    CViewChartDrv* c = table.AddChart("");
    c->InitChart(0xFFFFFF, 0);
    EXPECT_EQ(c->AddSplit(), 1);
    EXPECT_EQ(c->AddSplit(), 2);
    EXPECT_EQ(c->AddSplit(), -1);
}

TEST_F(NavTest, MouseDragsGraphsBetweenSplits)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    CViewChartDrv* c = ThreeSplits();
    ChartGraph& s = *c->graphs[1];
    const int right = host.width, bottom = host.height;
    // Over the legend square: the hot cursor; press starts a graph drag.
    EXPECT_EQ(c->MouseMove(0, 95, s.legendY + 3), CURSOR_HOT);
    EXPECT_EQ(c->MouseDown(MOUSE_LEFT, 95, s.legendY + 3), CURSOR_GRAPH_DRAG);
    EXPECT_EQ(c->MouseMove(MOUSE_LEFT, 300, 300), CURSOR_GRAPH_DRAG);
    EXPECT_EQ(c->MouseMove(MOUSE_LEFT | MOUSE_CTRL, 300, 300), CURSOR_GRAPH_COPY);
    EXPECT_EQ(c->MouseMove(MOUSE_LEFT, right - 10, 300), CURSOR_GRAPH_OUT);
    // Dropped on the Decimal split 1: refused with the split's number.
    int y1 = (c->splits[1]->top + c->splits[1]->bottom) / 2;
    EXPECT_EQ(c->MouseUp(0, 300, y1), CURSOR_ARROW);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text,
              "Cannot add graph to split, the selected graph is not compatible with the split 1");
    EXPECT_EQ(s.split, 2);

    // The Decimal graph copied with Ctrl onto an "any" split.
    c->splits[3]->flags = 0x01;
    ChartGraph& d = *c->graphs[0];
    c->MouseDown(MOUSE_LEFT, 95, d.legendY + 3);
    int y3 = (c->splits[3]->top + c->splits[3]->bottom) / 2;
    c->MouseUp(MOUSE_CTRL, 300, y3);
    ASSERT_EQ(c->graphCount, 4);
    EXPECT_EQ(c->graphs[0]->split, 1);
    EXPECT_EQ(c->graphs[3]->split, 3);
    EXPECT_EQ(c->graphs[3]->colour, d.colour);
    EXPECT_EQ(c->graphs[3]->occurrence, 2);

    // Dragged out of the plot: removed.
    c->Paint();
    c->MouseDown(MOUSE_LEFT, 95, c->graphs[3]->legendY + 3);
    c->MouseUp(0, 300, bottom - 10);
    EXPECT_EQ(c->graphCount, 3);
}

TEST_F(NavTest, SplitBorderDrag)
{
    CViewChartDrv* c = ThreeSplits();
    int border = c->splits[1]->top - 5;
    EXPECT_EQ(c->MouseMove(0, 300, border), CURSOR_HOT);
    EXPECT_EQ(c->MouseDown(MOUSE_LEFT, 300, border), CURSOR_SPLIT_DRAG);
    int before = c->splits[1]->pos;
    EXPECT_EQ(c->MouseMove(MOUSE_LEFT, 300, border - 40), CURSOR_SPLIT_DRAG);
    EXPECT_GT(c->splits[1]->pos, before);
    int moved = c->splits[1]->pos;
    c->splits[1]->maximum = 12345;
    // Released below the client bottom - 16: the position stays, ranges are not recomputed.
    EXPECT_EQ(c->MouseUp(0, 300, host.height - 5), CURSOR_ARROW);
    EXPECT_EQ(c->splits[1]->pos, moved);
    EXPECT_EQ(c->splits[1]->maximum, 12345u);
    EXPECT_FALSE(c->splitDrag);
    EXPECT_EQ(c->MouseMove(0, 300, 300), CURSOR_ARROW);
}

TEST_F(NavTest, MouseDownSelectsASplit)
{
    CViewChartDrv* c = ThreeSplits();
    int y2 = (c->splits[2]->top + c->splits[2]->bottom) / 2;
    c->MouseDown(MOUSE_LEFT, 400, y2);
    EXPECT_EQ(c->selectedSplit, 2);
    EXPECT_TRUE(host.scrollEnabled);
    EXPECT_EQ(c->SplitAt(y2), 2);
    EXPECT_EQ(c->SplitAt(10), -1);
    c->MouseDown(MOUSE_LEFT, 400, (c->splits[1]->top + c->splits[1]->bottom) / 2);
    EXPECT_EQ(c->selectedSplit, 1);
    EXPECT_FALSE(host.scrollEnabled);
}

TEST_F(NavTest, StepsSpinAndSlider)
{
    WriteGraph(Graph("d"), {{100000, 1}});
    CViewChartDrv* c = NewChart(0x10, 0);
    Add(c, "d", GRAPH_DECIMAL);
    c->GotoTime(100000);
    EXPECT_TRUE(c->StepBack(10));
    EXPECT_EQ(host.stopRuns, 1);
    EXPECT_EQ(c->T, 100000 - 10);
    EXPECT_FALSE(c->StepBack(1000000));
    c->OnSpin(1);
    EXPECT_EQ(c->T, 100000 - 10 + c->ticks);
    c->OnSpin(0);
    EXPECT_EQ(c->T, 100000 - 10);
    host.SetSliderPosition(3);
    c->OnSlider(5, 0);
    EXPECT_EQ(c->cursorColumn, 3);
    EXPECT_TRUE(c->sliderTracked);
    c->OnSlider(8, 0);
    EXPECT_FALSE(c->sliderTracked);
    EXPECT_EQ(c->cursorTime, c->T - int64_t(g_chartColumns - 3) * c->step);
}

TEST_F(NavTest, FindValueTotalsAndRestart)
{
    SetChartColumns(10);
    WriteRawGraph(Graph("e"), {{1000, 2}, {1000, 3}, {1005, 5}, {1010, 1}, {1010, 4}});
    WriteRawGraph(Graph("d"), {{1000, 7}, {1003, 9}, {1009, 7}});
    WriteRawGraph(Graph("n"), {{1000, -5}, {1003, 5}, {1006, -5}});
    struct Case {
        const char* graph;
        int type;
        int32_t value;
        std::vector<int64_t> found;   // successive matches
    };
    const Case cases[] = {
        {"e", GRAPH_EVENT, 5, {1000, 1005, 1010}},
        {"d", GRAPH_DECIMAL, 7, {1000, 1009}},
        {"d", GRAPH_DECIMAL, 8, {}},
        {"n", GRAPH_DECIMAL, -5, {1000, 1006}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        CViewChartDrv* c = NewChart(0x01, 0);
        ChartGraph* g = Add(c, k.graph, k.type);
        c->GotoTime(1005);
        for (int64_t expected : k.found) {
            int64_t t = 0;
            ASSERT_TRUE(c->FindValue(*g, k.value, t));
            EXPECT_EQ(t, expected);
            c->GotoTime(t + int64_t(c->cursorColumn) * c->step);
        }
        int64_t before = c->T, t = 0;
        EXPECT_FALSE(c->FindValue(*g, k.value, t));
        EXPECT_EQ(c->T, before);
        table.CloseChart(table.CurrentIndex());
    }
}

TEST_F(NavTest, GotoExtremeCentresTheView)
{
    SetChartColumns(10);
    WriteGraph(Graph("d"), {{1000, 1}, {1004, 9}, {1008, 2}});
    CViewChartDrv* c = NewChart(0x10, 0);
    ChartGraph* g = Add(c, "d", GRAPH_DECIMAL);
    c->GotoTime(1010);
    EXPECT_EQ(g->timeOfLargest, 1004);
    ASSERT_TRUE(c->GotoExtreme(CMD_GOTO_MAX, g));
    EXPECT_EQ(c->cursorColumn, 6);
    EXPECT_EQ(c->T, 1004 + 9 / 2);
    EXPECT_EQ(g->lastSearched, 9);
    EXPECT_FALSE(c->GotoExtreme(CMD_GOTO_MAX, nullptr));
}

TEST_F(NavTest, ShowParametersOnAnEmptyChart)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    CViewChartDrv* c = table.AddChart("");
    c->InitChart(0xFFFFFF, 0);
    c->ShowParameters();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].caption, "Parameters Error");
    EXPECT_EQ(prompt.asked[0].text, "Cannot display Parameters for an empty chart");
}

// At a day a column in a zone that keeps summer time, each event stands in the column of its
// local day, labelled at that day's midnight, however far back into the summer the window
// reaches: events shortly before and after local midnight in December, the chart moved to its
// last data (Goto > End), to a time (Next Day) and back to its first (Beginning).
TEST_F(NavTest, AtDaysEachEventIsInTheColumnOfItsLocalDay)
{
    const char* zone = std::getenv("TZ");
    const std::string previousZone = zone ? zone : "";
    ::setenv("TZ", "Europe/Paris", 1);
    ::tzset();
    struct RestoreZone {
        std::string zone;
        bool had;
        ~RestoreZone()
        {
            if (had)
                ::setenv("TZ", zone.c_str(), 1);
            else
                ::unsetenv("TZ");
            ::tzset();
        }
    } restore{previousZone, zone != nullptr};
    // 14 Dec 2026 23:30, 15 Dec 00:30 and 16 Dec 23:30, Paris (UTC+1).
    const int32_t midnight15 = 1797289200;   // 15 Dec 2026 00:00 CET
    WriteGraph(Graph("e"), {{midnight15 - 1800, 1}, {midnight15 + 1800, 1}, {midnight15 + 86400 * 2 - 1800, 1}});
    SetChartColumns(146);   // the left edge of the last data's window in July
    CViewChartDrv* c = NewChart(0x80, kDayScale);
    Add(c, "e", GRAPH_EVENT, 1);
    auto shown = [&] {
        std::vector<std::string> days;
        const ChartGraph& g = *c->graphs[0];
        for (int k = 0; k < g_chartColumns; ++k) {
            if (g.columns[size_t(k)].count == 0)
                continue;
            const time_t start = static_cast<time_t>(c->T - int64_t(g_chartColumns - k) * c->step);
            struct tm local {};
            localtime_r(&start, &local);
            char text[32];
            std::strftime(text, sizeof text, "%d %b %Hh%M", &local);
            days.push_back(std::string(text) + ": " + std::to_string(g.values[size_t(g.columns[size_t(k)].first)]));
        }
        return days;
    };
    const std::vector<std::string> expected = {"14 Dec 00h00: 1", "15 Dec 00h00: 1", "16 Dec 00h00: 1"};
    c->GotoLast(-1);
    EXPECT_EQ(shown(), expected) << "at the end";
    c->GotoPeriod(CMD_NEXT_DAY);
    EXPECT_EQ(shown(), expected) << "a day on";
    c->Rewind();
    EXPECT_EQ(shown(), expected) << "at the beginning";
}

// Goto Beginning shows the earliest point of all the chart's graphs in its first column that
// holds any, whatever the order of the graphs: neither the first point of the last graph nor,
// when that graph has no point, the first second of 1970. A chart opens on its data: from its
// first point's column when all of it fits the window, else with its last point at the end.
TEST_F(NavTest, TheBeginningIsTheEarliestPointOfAllGraphs)
{
    const int32_t early = 1717236000, late = early + 86400 * 200;
    WriteGraph(Graph("early"), {{early, 3}, {early + 60, 4}});
    WriteGraph(Graph("late"), {{late, 5}, {late + 30, 6}});
    WriteGraph(Graph("none"), {});
    auto firstShown = [](const CViewChartDrv& c) -> int64_t {
        for (int k = 0; k < g_chartColumns; ++k)
            for (int g = 0; g < c.graphCount; ++g)
                if (c.graphs[size_t(g)]->columns[size_t(k)].count > 0)
                    return c.T - int64_t(g_chartColumns - k) * c.step;
        return 0;
    };
    const std::vector<std::vector<const char*>> orders = {
        {"early", "late"}, {"late", "early"}, {"early", "none"}, {"late", "early", "none"}, {"none", "late", "early"}};
    for (const auto& order : orders) {
        CViewChartDrv* c = NewChart(0x10, 5);   // a minute a column
        std::string name;
        for (const char* g : order) {
            Add(c, g, GRAPH_DECIMAL);
            name += std::string(g) + " ";
        }
        SCOPED_TRACE(name);
        c->Rewind();
        EXPECT_EQ(firstShown(*c), ColumnStart(early, c->step));
        EXPECT_LE(c->T - c->Span(), early);
        // The data (early and late) does not fit: it opens with its last point at the end.
        c->OpenOnData(true);
        const bool hasLate = std::find(order.begin(), order.end(), std::string_view("late")) != order.end();
        const int64_t last = hasLate ? late + 30 : early + 60;
        EXPECT_GT(c->T, last);
        if (hasLate)
            EXPECT_LE(c->T - c->step, last);
        else {
            // Two minutes of data fit: the first point's column is the window's first.
            EXPECT_EQ(c->T - c->Span(), ColumnStart(early, c->step));
        }
    }
}
