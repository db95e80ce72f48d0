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
