#include "console/charts/RecordingCanvas.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportGeneration.h"
#include "console/results/StringDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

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

TEST(ReportCharts, ThreeDimensionalBarsAreCylindersWithinTheirBars)
{
    ReportGenContext ctx("");
    ctx.appearance.Reset();
    GodNode item;
    item["source"].set_str("COUNT(user) from L");
    item["color"].set_int(0x0000FF);
    const std::vector<double> values{10, 5, 1};
    for (int dimension : {1, 2}) {
        RecordingCanvas canvas;
        const auto l = LayoutVerticalBars(canvas, item, ctx, values, 10);
        DrawBarChart(canvas, l, item, ctx, values, {" a", " b", " c"}, false, dimension);
        const auto shapes = canvas.PolygonsOf(ReportColour(0x0000FF));
        ASSERT_EQ(shapes.size(), 4u) << dimension;   // the colour mark, then one outline per bar
        // The colour mark: a rectangle of flat bars, an ellipse of 3-D ones.
        EXPECT_EQ(shapes[0].points.size() > 4, dimension != 1);
        for (size_t j = 0; j < l.bars.size(); ++j) {
            const ChartRect& b = l.bars[j];
            const auto& pts = shapes[j + 1].points;
            int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
            for (const ChartPoint& p : pts) {
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
            // Both shapes fill the bar's rectangle exactly: the bar's map area covers it.
            EXPECT_EQ(minX, b.x);
            EXPECT_EQ(maxX, b.x + b.width);
            EXPECT_EQ(maxY, b.y + b.height);
            if (dimension == 1) {
                EXPECT_EQ(pts.size(), 4u);
                EXPECT_EQ(minY, b.y);
            } else {
                // A side with the front halves of two ellipses three pixels deep: the outline
                // dips below the side's straight edge at the bar's middle.
                EXPECT_GT(pts.size(), 20u);
                const int bottomCentre = b.y + b.height - 3;
                int atMiddle = 0;
                for (const ChartPoint& p : pts)
                    if (p.x == b.x + b.width / 2 && p.y == b.y + b.height)
                        ++atMiddle;
                EXPECT_EQ(atMiddle, 1) << j;
                EXPECT_LE(minY, bottomCentre);
            }
        }
        if (dimension != 1) {
            // The lighter top of each bar: an ellipse as wide as the bar.
            const COLORREF light = MakeColourRef(127, 127, 255);
            EXPECT_EQ(canvas.PolygonsOf(light).size(), 3u);
        }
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

TEST(ReportCharts, PieLabelsStandApartOnTheSidesOfTheirSectors)
{
    ReportGenContext ctx("");
    ctx.appearance.Reset();
    struct Case {
        const char* name;
        std::vector<double> values;
        bool background;
    } cases[] = {
        {"three sectors", {1, 2, 1}, false},
        {"one large, many small", [] {
             std::vector<double> v{1000};
             for (int i = 0; i < 39; ++i)
                 v.push_back(1 + i % 3);
             return v;
         }(), true},
        {"forty equal", std::vector<double>(40, 5.0), false},
        {"hundred equal: more than a side holds", std::vector<double>(100, 1.0), true},
    };
    for (const Case& c : cases) {
        PieAdvancedSettings s;
        s.labelValue = s.labelPercent = true;
        s.labelBackground = c.background;
        std::vector<std::string> labels;
        for (size_t i = 0; i < c.values.size(); ++i)
            labels.push_back(" row" + std::to_string(i));
        RecordingCanvas canvas;
        const PieLayout l = LayoutPie(canvas, ctx, s, c.values, labels);
        ASSERT_EQ(l.labelBoxes.size(), c.values.size()) << c.name;
        EXPECT_EQ(l.labelTop, 100);
        EXPECT_EQ(l.labelBottom, l.extra + 480 - l.legendHeight);
        // Whether the labels of each side fit between the bounds with 2 pixels between boxes.
        int needed[2] = {-2, -2};
        for (size_t i = 0; i < l.labelBoxes.size(); ++i)
            needed[l.labelOnRight[i] ? 1 : 0] += l.labelBoxes[i].height + 2;
        for (size_t i = 0; i < l.labelBoxes.size(); ++i) {
            const ChartRect& b = l.labelBoxes[i];
            SCOPED_TRACE(std::string(c.name) + " label " + std::to_string(i));
            EXPECT_GE(b.y, l.labelTop);
            EXPECT_LE(b.y + b.height, l.labelBottom);
            // Beside the pie, on the side of the sector's middle, within the image.
            if (l.labelOnRight[i]) {
                EXPECT_GE(b.x, l.centreX + l.radius);
            } else {
                EXPECT_LE(b.x + b.width, l.centreX - l.radius);
            }
            EXPECT_GE(b.x, 0);
            EXPECT_LE(b.x + b.width, 800);
            // The join line leaves the sector's edge and ends at the box's middle, beside it.
            const auto& line = l.joinLines[i];
            ASSERT_GE(line.size(), 2u);
            const double d = std::hypot(line.front().x - l.centreX, line.front().y - l.centreY);
            EXPECT_NEAR(d, l.radius, 1.5);
            EXPECT_EQ(line.back().y, b.y + b.height / 2);
            EXPECT_EQ(line.back().x, l.labelOnRight[i] ? b.x - 2 : b.x + b.width + 2);
            if (needed[l.labelOnRight[i] ? 1 : 0] > l.labelBottom - l.labelTop)
                continue;   // more than a side holds: spread evenly, checked below
            for (size_t j = 0; j < i; ++j) {
                const ChartRect& o = l.labelBoxes[j];
                if (l.labelOnRight[i] == l.labelOnRight[j]) {
                    EXPECT_TRUE(b.y >= o.y + o.height + 2 || o.y >= b.y + b.height + 2) << "meets label " << j;
                }
            }
        }
        for (int side : {0, 1}) {
            if (needed[side] <= l.labelBottom - l.labelTop)
                continue;
            // Spread: the side's boxes from top to bottom bound in equal steps.
            std::vector<int> ys;
            for (size_t i = 0; i < l.labelBoxes.size(); ++i)
                if (l.labelOnRight[i] == (side == 1))
                    ys.push_back(l.labelBoxes[i].y);
            std::sort(ys.begin(), ys.end());
            EXPECT_EQ(ys.front(), l.labelTop) << c.name;
            for (size_t k = 2; k < ys.size(); ++k)
                EXPECT_NEAR(ys[k] - ys[k - 1], ys[1] - ys[0], 1) << c.name;
        }
        if (c.values.size() == 3) {
            // With room to spare a label stays at its sector's height: row1's middle is at 3 o'clock.
            EXPECT_FALSE(l.labelOnRight[0]);
            EXPECT_TRUE(l.labelOnRight[1]);
            EXPECT_FALSE(l.labelOnRight[2]);
            EXPECT_NEAR(l.labelBoxes[1].y + l.labelBoxes[1].height / 2, l.centreY, 2);
            EXPECT_LT(l.labelBoxes[0].y, l.centreY);
            EXPECT_GT(l.labelBoxes[2].y, l.centreY);
        }
    }
}

TEST(ReportCharts, PieWithoutLabelPartsHasNoLabelBoxes)
{
    ReportGenContext ctx("");
    PieAdvancedSettings s;
    RecordingCanvas canvas;
    const PieLayout l = LayoutPie(canvas, ctx, s, {3, 1}, {" a", " b"});
    EXPECT_TRUE(l.labelBoxes.empty());
    GodNode item;
    DrawPie(canvas, l, item, ctx, s, {3, 1}, {" a", " b"});
    EXPECT_FALSE(canvas.FindText(" a\n"));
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
    // Past the palette a sector takes a colour of its own.
    EXPECT_NE(l.colours[2], ReportColour(0x112233));
    EXPECT_NE(l.colours[2], ReportColour(0x445566));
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

// The twelve largest values of a pie and its "Others" sector never share a colour, whatever
// the item's palette holds; the palette's colours come first, in order.
TEST(ReportCharts, PieSectorsTakeDistinctColours)
{
    const struct {
        const char* what;
        std::vector<int32_t> palette;
    } cases[] = {
        {"no palette", {}},
        {"two colours", {0x112233, 0x445566}},
        {"seven colours", {0xFF0000, 0x00FF00, 0x0000FF, 0x7F7F7F, 0xFFFF00, 0xFF00FF, 0x00FFFF}},
        {"a palette holding a colour of the extra ones", {0xE6194B, 0x3CB44B}},
    };
    ReportGenContext ctx("");
    RecordingCanvas canvas;
    std::vector<double> values;
    std::vector<std::string> labels;
    for (int i = 0; i < 13; ++i) {
        values.push_back(100 - i);
        labels.push_back(" v" + std::to_string(i));
    }
    labels.back() = " Others (400 values)";
    for (const auto& c : cases) {
        PieAdvancedSettings s;
        s.colors = c.palette;
        const PieLayout l = LayoutPie(canvas, ctx, s, values, labels, true);
        ASSERT_EQ(l.colours.size(), values.size()) << c.what;
        for (size_t i = 0; i < l.colours.size(); ++i) {
            if (i < c.palette.size())
                EXPECT_EQ(l.colours[i], ReportColour(c.palette[i])) << c.what << " " << i;
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(l.colours[i], l.colours[j]) << c.what << ": sectors " << j << " and " << i;
        }
    }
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

// Labels too wide for their place are cut there, and each keeps its value's digest: two values
// the dictionary cut (the same first 240 bytes, differing after) and a long value that was not
// cut read apart in the legend and beside their sectors, within the image, and a short label is
// drawn whole.
TEST(ReportCharts, PieLabelsCutToTheirPlaceKeepTheirValuesDigest)
{
    ReportGenContext ctx("");
    ctx.appearance.Reset();
    GodNode item;
    auto kept = [](const std::string& text) {
        std::array<char, StringDictionary::kMaxTextLength> buffer;
        return std::string(StringDictionary::KeyOf(text.data(), static_cast<int32_t>(text.size()), buffer));
    };
    const std::string common = "/long/" + std::string(300, 'x');
    const std::vector<std::string> labels{kept(common + "/a"), kept(common + "/b"), " " + std::string(200, 'y'),
                                          " short"};
    ASSERT_NE(CutDigestTailLength(labels[0]), 0u);
    ASSERT_NE(labels[0], labels[1]);
    const std::vector<double> values{4, 3, 2, 1};
    for (const bool box : {false, true}) {
        PieAdvancedSettings s;
        s.labelValue = s.labelPercent = true;
        s.labelBackground = box;
        RecordingCanvas canvas;
        const PieLayout l = LayoutPie(canvas, ctx, s, values, labels);
        DrawPie(canvas, l, item, ctx, s, values, labels);
        std::set<std::string> legend, beside;
        for (size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE("label " + std::to_string(i) + (box ? " boxed" : ""));
            // The legend entry (its box and text), drawn within the image.
            const ChartRect& b = l.legendBoxes[i];
            EXPECT_LE(b.x + b.width, 800);
            const std::string& entry = l.legendTexts[i];
            ASSERT_NE(canvas.FindText(entry), nullptr);
            legend.insert(entry);
            // The side label's first line, within the image.
            const ChartRect& side = l.labelBoxes[i];
            EXPECT_GE(side.x, 0);
            EXPECT_LE(side.x + side.width, 800);
            const std::string line = l.labelTexts[i].substr(0, l.labelTexts[i].find('\n'));
            beside.insert(line);
            for (const std::string& shown : {entry, line}) {
                if (labels[i] == " short") {
                    EXPECT_EQ(shown, labels[i]);
                    continue;
                }
                // Cut, ending in the value's own digest: the one the dictionary gave it, else
                // the digest of the whole label.
                ASSERT_NE(CutDigestTailLength(shown), 0u) << shown;
                const std::string tail = CutDigestTailLength(labels[i]) != 0
                                             ? labels[i].substr(labels[i].size() - CutDigestTailLength(labels[i]))
                                             : "\xE2\x80\xA6" + CutDigestText(labels[i]);
                EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
                EXPECT_EQ(shown.substr(0, 6), labels[i].substr(0, 6));
            }
        }
        EXPECT_EQ(legend.size(), labels.size());
        EXPECT_EQ(beside.size(), labels.size());
    }
}

// A label written on its sector's colour is readable there: the label font's colour on a light
// sector, white on a dark one (the default palette's blue, a dark red), black on a mid red.
TEST(ReportCharts, PieLabelsOnTheirSectorsColourStandOut)
{
    ReportGenContext ctx("");
    GodNode item;
    const COLORREF black = MakeColourRef(0, 0, 0), white = MakeColourRef(255, 255, 255);
    const COLORREF font = ReportColour(ctx.appearance.fonts[kXAxis].color);
    struct Case {
        int32_t sector;
        bool box;
        COLORREF text;
    };
    const Case cases[] = {
        {0x3333FF, true, white},  {0x801010, true, white}, {0xFF3333, true, black},
        {0xEEEEEE, true, font},   {0x3333FF, false, font},
    };
    for (const Case& c : cases) {
        PieAdvancedSettings s;
        s.colors = {c.sector, 0xEEEEEE};
        s.labelPercent = true;
        s.labelBackground = c.box;
        RecordingCanvas canvas;
        const std::vector<double> values{4, 3};
        const std::vector<std::string> labels{" a", " b"};
        const PieLayout l = LayoutPie(canvas, ctx, s, values, labels);
        DrawPie(canvas, l, item, ctx, s, values, labels);
        const auto* label = canvas.FindText(" 57.14%");
        ASSERT_NE(label, nullptr) << std::hex << c.sector;
        EXPECT_EQ(label->colour, c.text) << std::hex << c.sector << " box " << c.box;
        EXPECT_GE(ColourContrast(label->colour, c.box ? ReportColour(c.sector) : ReportColour(0xFFFFFF)), 3.0)
            << std::hex << c.sector;
    }
}

// However many rows, a pie keeps at most kMaxPieSectors sectors: the largest values in display
// order and one sector for the rest, named with their number; equal values at the cut go to
// the rest together.
TEST(ReportCharts, PieFoldsTheSmallestValuesIntoOneSector)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<size_t> kept;   // indexes of the rows that keep a sector, in order
        size_t folded;
        double rest;
    } cases[] = {
        {"sixteen rows: all their own", std::vector<double>(16, 2.0), {}, 0, 0},
        {"seventeen distinct", [] {
             std::vector<double> v;
             for (int i = 0; i < 17; ++i)
                 v.push_back(17 - i);
             return v;
         }(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 2, 3},
        {"largest last in display order", [] {
             std::vector<double> v(20, 1.0);
             v[19] = 50;
             v[3] = 9;
             return v;
         }(), {3, 19}, 18, 18},
        {"all equal: the first ones kept", std::vector<double>(30, 1.0),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 15, 15},
    };
    for (const Case& c : cases) {
        std::vector<std::string> labels;
        for (size_t i = 0; i < c.values.size(); ++i)
            labels.push_back("row" + std::to_string(i));
        const PieRows rows = FoldPieRows(c.values, labels);
        EXPECT_EQ(rows.folded, c.folded) << c.name;
        if (c.folded == 0) {
            EXPECT_EQ(rows.values, c.values) << c.name;
            EXPECT_EQ(rows.labels, labels) << c.name;
            continue;
        }
        ASSERT_EQ(rows.values.size(), c.kept.size() + 1) << c.name;
        for (size_t k = 0; k < c.kept.size(); ++k) {
            EXPECT_EQ(rows.labels[k], labels[c.kept[k]]) << c.name;
            EXPECT_EQ(rows.values[k], c.values[c.kept[k]]) << c.name;
        }
        EXPECT_EQ(rows.labels.back(), "Others (" + std::to_string(c.folded) + " values)") << c.name;
        EXPECT_EQ(rows.values.back(), c.rest) << c.name;
    }

    // 412 paths: twelve busy ones and 400 asked once. The pie of the folded rows has 13
    // sectors, the rest drawn light grey, its labels apart and a legend of one or two lines.
    std::vector<double> values{700, 420, 300, 260, 200, 150, 120, 90, 60, 40, 30, 30};
    values.resize(412, 1.0);
    std::vector<std::string> labels;
    for (size_t i = 0; i < values.size(); ++i)
        labels.push_back("/path/" + std::to_string(i));
    const PieRows rows = FoldPieRows(values, labels);
    ASSERT_EQ(rows.values.size(), 13u);
    EXPECT_EQ(rows.folded, 400u);
    EXPECT_EQ(rows.values.back(), 400);
    ReportGenContext ctx("");
    ctx.appearance.Reset();
    PieAdvancedSettings s;
    s.colors = {0xFF0000, 0x00FF00, 0x0000FF, 0x7F7F7F, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    s.labelPercent = true;
    RecordingCanvas canvas;
    const PieLayout l = LayoutPie(canvas, ctx, s, rows.values, rows.labels, true);
    ASSERT_EQ(l.labelBoxes.size(), 13u);
    EXPECT_EQ(l.colours.back(), ReportColour(0xC8C8C8));
    // The palette's colours first; past it, colours of their own (PieSectorsTakeDistinctColours).
    for (size_t i = 0; i < s.colors.size(); ++i)
        EXPECT_EQ(l.colours[i], ReportColour(s.colors[i])) << i;
    for (size_t i = 0; i < l.labelBoxes.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const ChartRect& a = l.labelBoxes[i];
            const ChartRect& b = l.labelBoxes[j];
            const bool apart = a.y >= b.y + b.height || b.y >= a.y + a.height || a.x >= b.x + b.width ||
                               b.x >= a.x + a.width;
            EXPECT_TRUE(apart) << "label " << i << " meets label " << j;
        }
    EXPECT_LE(l.height, 1000);
}
