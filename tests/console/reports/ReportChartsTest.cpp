#include "console/charts/RecordingCanvas.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportGeneration.h"

#include <gtest/gtest.h>

TEST(ReportCharts, VerticalPlotAreaFollowsTheTitleSizeAndBarsStayInside)
{
    for (int title : {10, 24}) {
        ReportGenContext ctx("");
        ctx.appearance.Reset();
        ctx.appearance.fonts[kTitle].size = title;
        GodNode item;
        item["source"].set_str("COUNT(user) from L");
        RecordingCanvas canvas;
        const std::vector<double> values{10, 5, 0};
        const auto l = LayoutVerticalBars(canvas, item, ctx, values, 10);
        EXPECT_EQ(l.plot.x, 125);
        EXPECT_EQ(l.plot.y, title + 50);
        EXPECT_EQ(l.plot.width, 66);
        EXPECT_EQ(l.plot.height, title + 200);
        ASSERT_EQ(l.bars.size(), 3u);
        EXPECT_EQ(l.bars[0].y, l.plot.y);   // the largest value reaches the top
        for (const auto& b : l.bars) {
            EXPECT_GE(b.x, l.plot.x);
            EXPECT_LE(b.x + b.width, l.plot.x + l.plot.width);
            EXPECT_EQ(b.y + b.height, l.plot.y + l.plot.height);
        }
        DrawBarChart(canvas, l, item, ctx, values, {" a", " b", " c"}, false, 1);
        EXPECT_TRUE(canvas.FindText("COUNT(user) from L"));
        EXPECT_TRUE(canvas.FindText(" b"));
        EXPECT_EQ(canvas.PolygonsOf(ReportColour(0xFF0000)).size(), 4u);   // mark and three bars
    }
}

TEST(ReportCharts, SymbolTable)
{
    EXPECT_EQ(SymbolIndex("circle"), -1);
    EXPECT_EQ(SymbolIndex("Circle"), 6);
    EXPECT_EQ(SymbolShape(19), 0);
    EXPECT_EQ(SymbolName(19), "");
    EXPECT_EQ(SymbolShape(17), 0x4CD008);
    EXPECT_EQ(ListSymbolNames().size(), 19u);
}

TEST(ReportCharts, SubdivIntervalsRoundTrip)
{
    GodNode item;
    std::vector<SubdivInterval> in(2);
    in[0].minimum = 1;
    in[0].maximum = 10;
    in[0].symbol = 6;
    in[0].fillColor = static_cast<int32_t>(0xFF000000u);
    in[1].minimum = 11;
    in[1].isImage = true;
    in[1].imageFile = ".\\img\\a.gif";
    WriteSubdivIntervals(item, "Bubble Subdiv Infos", in);
    const auto out = ReadSubdivIntervals(item, "Bubble Subdiv Infos");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].symbol, 6);
    EXPECT_EQ(out[0].fillColor, -16777216);
    EXPECT_EQ(out[1].maximum, -1);
    EXPECT_EQ(out[1].imageFile, ".\\img\\a.gif");
    EXPECT_FALSE(item["Bubble Subdiv Infos"][1].has_key("Symbol"));
}

TEST(ReportCharts, FunctionText)
{
    EXPECT_EQ(FunctionText("COUNT(user) from Logins"), "COUNT");
    EXPECT_EQ(FunctionText("TOPMAX(10)(user) from Logins"), "TOPMAX(10)");
    EXPECT_EQ(FunctionText("SUM"), "SUM");
}

TEST(ReportCharts, PieLayoutFollowsTheRowCountAndLabelParts)
{
    ReportGenContext ctx("");
    ctx.appearance.Reset();
    struct Case {
        int rows;
        bool value, result, percent, small;
        int extra;
        const char* format;
    } cases[] = {
        {12, true, false, true, false, 236, "{label}\n {percent}%"},
        {10, true, false, true, false, 80, "{label}\n {percent}%"},
        {40, false, false, false, false, 80, ""},
        {12, true, true, true, true, 314, "{label}\n {value}\n {percent}%"},
    };
    for (const Case& c : cases) {
        PieAdvancedSettings s;
        s.labelValue = c.value;
        s.labelResult = c.result;
        s.labelPercent = c.percent;
        s.smallPie = c.small;
        std::vector<double> values(size_t(c.rows), 1.0);
        std::vector<std::string> labels(size_t(c.rows), " x");
        RecordingCanvas canvas;
        const PieLayout l = LayoutPie(canvas, ctx, s, values, labels);
        EXPECT_EQ(l.extra, c.extra) << c.rows;
        EXPECT_EQ(l.labelFormat, c.format);
        EXPECT_EQ(l.legendY, c.extra + 500);
        EXPECT_EQ(l.centreY, (c.extra + 500) / 2);
        EXPECT_EQ(l.height, l.legendHeight + c.extra + 550);
        EXPECT_EQ(l.radius, c.small ? 100 : 200);
        EXPECT_EQ(l.sectors.size(), size_t(c.rows));
    }
}

TEST(ReportCharts, PieSettingsPaletteDepthsAndDetachedSectors)
{
    GodNode item;
    PieAdvancedSettings in;
    in.colors = {0x112233, 0x445566};
    in.transparent = true;
    in.threeDim = true;
    in.proportional = true;
    in.sectorsToDetach = {1, 3, 99, -4};
    in.Write(item);
    const PieAdvancedSettings s = PieAdvancedSettings::Read(item);
    EXPECT_EQ(s.colors, in.colors);
    EXPECT_EQ(s.sectorsToDetach, in.sectorsToDetach);
    ReportGenContext ctx("");
    RecordingCanvas canvas;
    const PieLayout l = LayoutPie(canvas, ctx, s, {10, 5, 5}, {" a", " b", " c"});
    EXPECT_EQ(l.depths, (std::vector<int>{30, 15, 15}));
    EXPECT_EQ(l.colours[0], ReportColour(0x112233));
    EXPECT_EQ(l.colours[1], ReportColour(0x445566));
    EXPECT_EQ(l.colours[2], ReportColour(0x112233));
    EXPECT_EQ(l.opacities[0], 128);
    // The first sector is pushed out: its apex leaves the centre.
    EXPECT_NE(l.sectors[0].back().x * 10000 + l.sectors[0].back().y, l.centreX * 10000 + l.centreY);
    EXPECT_EQ(l.sectors[1].back().x, l.centreX);
    // All zero values with proportional depths: no division by zero.
    const PieLayout z = LayoutPie(canvas, ctx, s, {0, 0}, {" a", " b"});
    EXPECT_EQ(z.depths, (std::vector<int>{0, 0}));
    PieAdvancedSettings empty;
    const PieLayout e = LayoutPie(canvas, ctx, empty, {1, 2, 3}, {" a", " b", " c"});
    EXPECT_EQ(e.colours.size(), 3u);   // an empty palette still colours every sector
}

TEST(ReportCharts, MeterScaleCases)
{
    const struct {
        std::vector<double> values;
        int64_t min, step, end;
    } cases[] = {
        {{0, 50, 95}, 0, 10, 100},
        {{7, 7, 7}, 7, 1, 17},
        {{3, 4}, 3, 1, 13},
        {{}, 0, 1, 10},
        {{0, 2147483647.0}, 0, 214748365, 2147483650},
    };
    for (const auto& c : cases) {
        const MeterScale m = ComputeMeterScale(c.values);
        EXPECT_EQ(m.min, c.min);
        EXPECT_EQ(m.step, c.step);
        EXPECT_EQ(m.End(), c.end);
    }
    EXPECT_EQ(MeterColour(0), 0x3539ca);
    EXPECT_EQ(MeterColour(11), 0x3cc48a);
}

TEST(ReportCharts, IntervalsLastMatchWins)
{
    std::vector<SubdivInterval> in(2);
    in[0].minimum = 0;
    in[0].maximum = 10;
    in[1].minimum = 5;
    in[1].maximum = 20;
    EXPECT_EQ(IntervalOf(in, 7), 1);
    EXPECT_EQ(IntervalOf(in, 3), 0);
    EXPECT_EQ(IntervalOf(in, 21), -1);
    in[1].maximum = -5;
    EXPECT_EQ(IntervalOf(in, 1e9), 1);
    EXPECT_EQ(IntervalLabel(in[1]), "5--5");
    in[1].maximum = -1;
    EXPECT_EQ(IntervalLabel(in[1]), "> 5");
    EXPECT_EQ(IntervalLabel(in[0]), "0-10");
}

TEST(ReportCharts, EverySymbolShapeDrawsAClosedPolygonAroundItsCentre)
{
    for (int i = 0; i < 19; ++i) {
        RecordingCanvas canvas;
        DrawSymbol(canvas, SymbolShape(i), 50, 50, 11, 0xFF0000, 0);
        ASSERT_EQ(canvas.ops.size(), 1u) << SymbolName(i);
        const auto& op = canvas.ops[0];
        EXPECT_GE(op.points.size(), 3u) << SymbolName(i);
        for (const ChartPoint& p : op.points) {
            EXPECT_LE(std::abs(p.x - 50), 7) << SymbolName(i);
            EXPECT_LE(std::abs(p.y - 50), 7) << SymbolName(i);
        }
    }
}

TEST(ReportCharts, PieLabelBackgroundBoxesTakeTheSectorColour)
{
    ReportGenContext ctx("");
    GodNode item;
    PieAdvancedSettings s;
    s.colors = {0x112233, 0x445566};
    s.labelValue = true;
    for (bool box : {false, true}) {
        s.labelBackground = box;
        RecordingCanvas canvas;
        const std::vector<double> values{3, 1};
        const std::vector<std::string> labels{" a", " b"};
        const PieLayout l = LayoutPie(canvas, ctx, s, values, labels);
        DrawPie(canvas, l, item, ctx, s, values, labels);
        // The sector and its legend box, plus the label box when asked for.
        EXPECT_EQ(canvas.PolygonsOf(ReportColour(0x112233)).size(), box ? 3u : 2u);
        EXPECT_TRUE(canvas.FindText(" a"));
    }
}
