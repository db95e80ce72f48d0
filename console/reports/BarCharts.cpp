/*
 * Draws bar charts into PNG pictures and writes them to report pages with an image map over bars
 * and labels. Each Write function reads the rows, lets a Layout function compute the rectangles,
 * paints them with DrawBarChart, saves the picture and hands the HTML to ReportPageFrame. The same
 * layout serves painting and image map, which keeps the mapped areas on the drawn bars. Vertical
 * charts are split into pages of 30 bars on one common scale, while a horizontal chart keeps all
 * its rows in a single picture that grows in height.
 */
#include "console/reports/BarCharts.h"

#include "console/reports/ChartAreas.h"
#include "console/reports/ReportChartHelpers.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ReportOutput.h"
#include "console/reports/ReportSummary.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace report_charts;

std::vector<ChartPoint> CylinderOutline(const ChartRect& bar, int depth)
{
    // `depth` is the vertical radius of both ellipses. The bottom centre line is raised by it, so
    // the front curve just touches the lower edge of the bar.
    const int rx = bar.width / 2, cx = bar.x + rx;
    const int bottomY = bar.y + bar.height - depth;
    // On a bar shorter than two depths the top would fall below the bottom, so it is held there:
    // at y 100, height 4 and depth 3, both lie at 101.
    const int topY = std::min(bar.y + depth, bottomY);
    std::vector<ChartPoint> body;
    // Down the left side, along the front half of the bottom ellipse, up the right side and
    // back along the front half of the top ellipse.
    constexpr int kSteps = 16;
    // The cosine goes from 1 to -1, moving x from the left edge to the right. The sine is added to
    // y, which grows downwards, so the curve bulges to the front; at k = 8 it is `depth` below the
    // centre line.
    for (int k = 0; k <= kSteps; ++k) {
        const double a = M_PI * k / kSteps;   // from the left point through the front to the right
        body.push_back({cx - int(std::lround(rx * std::cos(a))), bottomY + int(std::lround(depth * std::sin(a)))});
    }
    for (int k = kSteps; k >= 0; --k) {
        const double a = M_PI * k / kSteps;
        body.push_back({cx - int(std::lround(rx * std::cos(a))), topY + int(std::lround(depth * std::sin(a)))});
    }
    return body;
}

void DrawCylinder(ChartCanvas& canvas, const ChartRect& bar, COLORREF colour)
{
    constexpr int kDepth = 3;
    const int rx = bar.width / 2, cx = bar.x + rx;
    // Must match the top computed in CylinderOutline, or the lid would not sit on the body.
    const int topY = std::min(bar.y + kDepth, bar.y + bar.height - kDepth);
    canvas.FillPolygon(CylinderOutline(bar, kDepth), colour, 153, false);
    // A darker band on the right for the curve of the side, a lighter top.
    const COLORREF dark = MakeColourRef(RedOf(colour) * 3 / 4, GreenOf(colour) * 3 / 4, BlueOf(colour) * 3 / 4);
    const int bandX = bar.x + bar.width * 3 / 4;
    // Covers the right quarter of the bar. Its left side lies lower by the depth, roughly
    // following the curve of the two ellipses.
    canvas.FillPolygon({{bandX, topY + kDepth}, {bar.x + bar.width, topY}, {bar.x + bar.width, bar.y + bar.height - kDepth},
                        {bandX, bar.y + bar.height}},
                       dark, 102, false);
    const COLORREF light = MakeColourRef((RedOf(colour) + 255) / 2, (GreenOf(colour) + 255) / 2, (BlueOf(colour) + 255) / 2);
    // Painted last so that the lid lies over the body and the dark band.
    canvas.FillPolygon(Ellipse(cx, topY, rx, kDepth), light, 204, false);
}

BarChartLayout LayoutVerticalBars(ChartCanvas& canvas, const GodNode& item, const ReportGenContext& ctx,
                                  const std::vector<double>& values, double maxValue)
{
    BarChartLayout l;
    const int t = TitleSize(ctx);
    l.width = 800;
    l.height = 400;
    // The style is set first so that the height measured is that of the title font.
    canvas.SetTextStyle(StyleOf(ctx.appearance.fonts[kTitle]));
    l.titleHeight = canvas.TextHeight();
    (void)item;
    const int n = static_cast<int>(values.size());
    // Each bar takes a slot of 20 pixels. A full page of 30 bars makes the plot 606 wide and ends
    // it at x = 731, inside the 800 pixel picture.
    l.plot = {125, t + 50, 20 * n + 6, t + 200};
    // The replacement by 1 prevents a division by zero when no value is positive.
    l.maxValue = maxValue > 0 ? maxValue : 1;
    const int bottom = l.plot.y + l.plot.height;
    for (int j = 0; j < n; ++j) {
        // Values above the scale are capped at the plot height. With a plot 220 high and a maximum
        // of 200, a value of 50 gives 55 pixels; zero still gets one pixel, so its bar stays
        // visible and has an area.
        const int hgt = int(std::lround(std::min(values[size_t(j)], l.maxValue) / l.maxValue * l.plot.height));
        // The bar starts 5 pixels into its slot and is 16 wide, which leaves 4 pixels between
        // neighbours. The label area below spans the whole slot.
        l.bars.push_back({130 + 20 * j, bottom - std::max(hgt, 1), 16, std::max(hgt, 1)});
        l.labelAreas.push_back({125 + 20 * j, bottom + 2, 20, 20});
    }
    return l;
}

BarChartLayout LayoutHorizontalBars(ChartCanvas& canvas, const GodNode& item, const ReportGenContext& ctx,
                                    const std::vector<double>& values)
{
    BarChartLayout l;
    const int t = TitleSize(ctx);
    const int count = static_cast<int>(values.size());
    l.width = 800;
    // The height grows by 11 pixels a row. WriteHorizontalBarItem creates its image with the same
    // formula, so the two must change together.
    l.height = 11 * count + t + 150;
    canvas.SetTextStyle(StyleOf(ctx.appearance.fonts[kTitle]));
    l.titleHeight = canvas.TextHeight();
    (void)item;
    l.plot = {180, t + 50, 600, 11 * count + t + 20};
    double max = 0;
    for (double v : values)
        max = std::max(max, v);
    // Rounds the scale up to a whole multiple of the step: if the step for 87 were 20, the scale
    // would be 100. When no value is positive it is 1, which keeps the divisions below valid.
    l.maxValue = max > 0 ? std::ceil(max / NiceStep(max)) * NiceStep(max) : 1;
    for (int j = 0; j < count; ++j) {
        // Centre of the row's equal share of the plot height: 10 rows in 150 pixels have shares of
        // 15, so the first centre is 7 pixels down. The bar is 10 high around it.
        const int cy = l.plot.y + int((j + 0.5) * l.plot.height / std::max(count, 1));
        const int w = int(std::lround(std::min(values[size_t(j)], l.maxValue) / l.maxValue * l.plot.width));
        l.bars.push_back({l.plot.x, cy - 5, std::max(w, 1), 10});
        l.labelAreas.push_back({0, cy - 10, 178, 24});
    }
    return l;
}

void DrawBarChart(ChartCanvas& canvas, const BarChartLayout& l, const GodNode& item, const ReportGenContext& ctx,
                  const std::vector<double>& values, const std::vector<std::string>& labels, bool horizontal,
                  int dimension)
{
    const COLORREF colour = ReportColour(IntOf(item, "color", 0xFF0000));
    int h = 0;
    // DrawTitle has to run first, because the small colour mark drawn next is placed from the
    // height it puts into h.
    DrawTitle(canvas, item, ctx, h);
    canvas.SetPen(ChartPenStyle::Solid, 1, 0);
    // The mark mirrors the chart kind: a lying bar, a standing bar, or an ellipse for 3-D.
    if (horizontal)
        canvas.FillPolygon({{10, h / 2 + 10}, {30, h / 2 + 10}, {30, h / 2 + 20}, {10, h / 2 + 20}}, colour);
    else if (dimension == 1)
        canvas.FillPolygon({{15, h / 2 + 5}, {25, h / 2 + 5}, {25, h / 2 + 25}, {15, h / 2 + 25}}, colour, 128);
    else
        canvas.FillPolygon(Ellipse(25, h / 2 + 15, 10, 5), colour, 64);
    // Without values the picture keeps its title and mark but gets no grid or axes.
    if (values.empty())
        return;

    const ChartRect& p = l.plot;
    const int bottom = p.y + p.height;
    const double step = NiceStep(l.maxValue);
    // Horizontal bars put the values along the X axis, so the two axis fonts change roles.
    const FontSetting& valueFont = ctx.appearance.fonts[horizontal ? kXAxis : kYAxis];
    const FontSetting& labelFont = ctx.appearance.fonts[horizontal ? kYAxis : kXAxis];
    // Value grid and labels.
    canvas.SetTextStyle(StyleOf(valueFont));
    canvas.SetTextColour(ReportColour(valueFont.color));
    // The small tolerance keeps the last grid line despite rounding in the repeated addition:
    // three steps of 0.1 add up to slightly more than 0.3.
    for (double v = 0; v <= l.maxValue + 1e-9; v += step) {
        const std::string text = NumberText(v);
        canvas.SetPen(ChartPenStyle::Solid, 1, MakeColourRef(0xC0, 0xC0, 0xC0));
        if (horizontal) {
            // Uses the same scaling as the bar widths in LayoutHorizontalBars, so a bar ends at
            // the grid line of its value.
            const int x = p.x + int(std::lround(v / l.maxValue * p.width));
            canvas.Line(x, p.y, x, bottom);
            canvas.Text(x - canvas.TextWidth(text) / 2, bottom + 4, text);
        } else {
            const int y = bottom - int(std::lround(v / l.maxValue * p.height));
            canvas.Line(p.x, y, p.x + p.width, y);
            canvas.Text(p.x - 6 - canvas.TextWidth(text), y - canvas.TextHeight() / 2, text);
        }
    }
    // Bars, partly transparent; 3-D vertical bars are cylinders seen from a little above, their
    // ellipses as deep as the bars' depth of three pixels.
    canvas.SetPen(ChartPenStyle::Solid, 1, colour);
    for (const ChartRect& b : l.bars) {
        // Horizontal bars are drawn flat whatever the dimension.
        if (dimension != 1 && !horizontal) {
            DrawCylinder(canvas, b, colour);
            continue;
        }
        canvas.FillPolygon({{b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height}, {b.x, b.y + b.height}},
                           colour, 153, false);
    }
    // Axes.
    canvas.SetPen(ChartPenStyle::Solid, 1, 0);
    // Drawn after the bars so that the black axes stay visible over their edges.
    canvas.Line(p.x, p.y, p.x, bottom + 1);
    canvas.Line(p.x, bottom, p.x + p.width + 1, bottom);
    // Category labels.
    canvas.SetTextStyle(StyleOf(labelFont));
    canvas.SetTextColour(ReportColour(labelFont.color));
    const int angle = std::clamp<int>(labelFont.angle, 0, 180);
    // Stops at the shorter list, so a missing label leaves its bar unlabelled.
    for (size_t j = 0; j < l.bars.size() && j < labels.size(); ++j) {
        const ChartRect& b = l.bars[j];
        const int w = canvas.TextWidth(labels[j]);
        if (horizontal) {
            canvas.Text(p.x - 6 - w, b.y + b.height / 2 - canvas.TextHeight() / 2, labels[j]);
        } else if (angle == 0) {
            canvas.Text(b.x + b.width / 2 - w / 2, bottom + 4, labels[j]);
        } else {
            // The start is moved left and down so that the text, rising at its angle, ends under
            // the middle of the bar. A label 40 wide at 45 degrees starts 28 pixels to the left
            // and 28 down; at 90 degrees it starts straight below.
            const double a = angle * M_PI / 180;
            const int x = b.x + b.width / 2 - int(std::lround(w * std::cos(a)));
            const int y = bottom + 4 + int(std::lround(w * std::sin(a)));
            // The angle is kept in degrees but passed in tenths, so 90 becomes 900.
            canvas.Text(x, y, labels[j], angle * 10);
        }
    }
}

namespace {

std::string ChartBody(uint32_t k, const std::string& suffix, const std::string& map, const std::string& file,
                      const char* tail)
{
    // The name appears in both the map and usemap and has to be the same in each. The page suffix
    // keeps the pages of one item apart: item 3 has map3_0, map3_1 and so on.
    const std::string mapName = "map" + std::to_string(k) + suffix;
    return "<br><br><map name='" + mapName + "'>" + map + "</map>\n<img src='" + file + "' border='0' usemap='#"
           + mapName + "'>" + tail;
}

} // namespace

bool WriteVerticalBarItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                          uint32_t itemNumber, int dimension)
{
    const Rows rows = RowsOf(ctx, item, table);
    double max = 0;
    for (double v : rows.values)
        max = std::max(max, std::trunc(v));
    const size_t count = rows.values.size();
    if (count > 30)
        ctx.manyPages = true;
    // Rounds up, so 61 rows need 3 pages. An empty result still gets one page, which carries the
    // no-result text.
    const size_t pages = std::max<size_t>(1, (count + 29) / 30);
    const std::string function = FunctionText(StrOf(item, "source"));
    PageFrameOptions options;
    if (table.truncated)
        options.warning = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";
    for (size_t p = 0; p < pages; ++p) {
        // True on every page of this item but its last.
        options.moreOwnPages = p + 1 < pages;
        const size_t first = p * 30;
        // The inner minimum keeps the unsigned subtraction from wrapping. With 65 rows, the page
        // at index 2 starts at row 60 and has 5 rows.
        const size_t n = std::min<size_t>(30, count - std::min(count, first));
        std::vector<double> values(rows.values.begin() + std::ptrdiff_t(first),
                                   rows.values.begin() + std::ptrdiff_t(first + n));
        std::vector<std::string> labels(rows.labels.begin() + std::ptrdiff_t(first),
                                        rows.labels.begin() + std::ptrdiff_t(first + n));
        // The size must agree with the width and height set in LayoutVerticalBars.
        auto image = MakeReportImage(800, 400, ReportColour(ctx.appearance.diagramBackground));
        ChartCanvas& canvas = image->Canvas();
        const BarChartLayout layout = LayoutVerticalBars(canvas, item, ctx, values, max);
        DrawBarChart(canvas, layout, item, ctx, values, labels, false, dimension);
        std::string body;
        if (n == 0) {
            body = kNoResult;
        } else {
            const std::string file = "chart" + std::to_string(itemNumber) + "_" + std::to_string(p) + ".png";
            // A failed save ends the item at once; pages already written before it are not taken
            // back.
            if (!SaveChartPicture(ctx, *image, file))
                return false;
            std::vector<ChartArea> areas;
            for (size_t j = 0; j < n; ++j) {
                // Label and bar get separate areas with the same text and value, so both act
                // alike.
                areas.push_back({layout.labelAreas[j], {}, labels[j], values[j]});
                areas.push_back({layout.bars[j], {}, labels[j], values[j]});
            }
            body = ChartBody(itemNumber, "_" + std::to_string(p), MakeAreaHtml(areas, function), file, "<br><br>\n");
        }
        // A result of 0 counts as failure and stops the remaining pages.
        if (ReportPageFrame(ctx, item, body, options) == 0)
            return false;
    }
    return true;
}

bool WriteHorizontalBarItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                            uint32_t itemNumber, int dimension)
{
    const Rows rows = RowsOf(ctx, item, table);
    const std::string function = FunctionText(StrOf(item, "source"));
    PageFrameOptions options;
    if (table.truncated)
        options.warning = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";
    std::string body;
    if (rows.values.empty()) {
        body = kNoResult;
    } else {
        // Repeats the height formula of LayoutHorizontalBars, because the canvas must exist before
        // the layout can measure text on it.
        const int height = 11 * int(rows.values.size()) + TitleSize(ctx) + 150;
        auto image = MakeReportImage(800, height, ReportColour(ctx.appearance.diagramBackground));
        ChartCanvas& canvas = image->Canvas();
        const BarChartLayout layout = LayoutHorizontalBars(canvas, item, ctx, rows.values);
        DrawBarChart(canvas, layout, item, ctx, rows.values, rows.labels, true, dimension);
        // One picture per item, so the name needs no page number.
        const std::string file = "chart" + std::to_string(itemNumber) + ".png";
        if (!SaveChartPicture(ctx, *image, file))
            return false;
        std::vector<ChartArea> areas;
        for (size_t j = 0; j < rows.values.size(); ++j) {
            areas.push_back({layout.labelAreas[j], {}, rows.labels[j], rows.values[j]});
            areas.push_back({layout.bars[j], {}, rows.labels[j], rows.values[j]});
        }
        body = ChartBody(itemNumber, "", MakeAreaHtml(areas, function), file, "<br>\n");
    }
    // The page is written for an empty result as well, with the no-result text as its body.
    return ReportPageFrame(ctx, item, body, options) != 0;
}
