/*
 * Draws the rows of a report item as a line chart, cut into pages of at most 30 points, with one
 * PNG file for each page that has points. The interval definitions and their pictures are read
 * once, before the page loop, and the vertical scale is also fixed there, so all pages share the
 * same symbols and the same axis. Each page is measured, drawn and saved, and then handed with its
 * HTML body to the page frame. The first failure to save or frame a page ends the run.
 */
#include "console/reports/MultiSymbolLineChart.h"

#include "common/platform/StoredPath.h"

#include "console/reports/ChartSymbols.h"
#include "console/reports/SubdivIntervals.h"
#include "console/reports/ReportChartHelpers.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ReportOutput.h"
#include "console/reports/ReportSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace report_charts;

bool WriteMultiSymbolLineItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                              uint32_t itemNumber, int)
{
    const std::vector<SubdivInterval> intervals = ReadSubdivIntervals(item, "Multi Symbol Subdiv Infos");
    // Parallel to the intervals. An entry that stays empty means there is no picture to draw, and
    // both the plot and the legend test for that.
    std::vector<std::string> pictures(intervals.size());
    std::string unreadable;   // what each page of the chart says of the images it goes without
    for (size_t i = 0; i < intervals.size(); ++i)
        if (intervals[i].isImage)
            ReadChartImage(ctx, MakeAbsolutePath(intervals[i].imageFile, ctx.installPath), pictures[i], unreadable);
    const Rows rows = RowsOf(ctx, item, table);
    const size_t count = rows.values.size();
    // Only the first and last rows set the top of the scale, with their fractions dropped: 3.7 and
    // 9.2 give 9. The floor of 1 below keeps the later division by max valid when there are no
    // rows or no positive end values.
    double max = 0;
    if (count > 0)
        max = std::max(std::trunc(rows.values.front()), std::trunc(rows.values.back()));
    if (max <= 0)
        max = 1;
    if (count > 30)
        ctx.manyPages = true;
    // Rounds up, so 61 rows make (61 + 29) / 30 = 3 pages. With no rows the result is still 1, and
    // that page carries the no-result text.
    const size_t pages = std::max<size_t>(1, (count + 29) / 30);
    const int t = TitleSize(ctx);
    const int k = static_cast<int>(intervals.size());
    const COLORREF lineColour = ReportColour(IntOf(item, "color", 0xFF0000));
    // Shared by all pages: the warning is set once and appears on each, while moreOwnPages is set
    // anew in the loop and is false only for the last page.
    PageFrameOptions options;
    if (table.truncated)
        options.warning = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";
    for (size_t p = 0; p < pages; ++p) {
        options.moreOwnPages = p + 1 < pages;
        const size_t first = p * 30;
        // The inner min keeps the unsigned subtraction from wrapping. With 61 rows the third page
        // starts at 60 and gets 1 point.
        const size_t n = std::min<size_t>(30, count - std::min(count, first));
        std::string body = kNoResultToShow;
        if (n > 0) {
            // Each point takes 20 pixels. The other 150 are the 125 left of the plot, where the
            // value labels go, and 25 to its right.
            const int width = 20 * int(n) + 150;
            // The integer division adds 20 pixels of height for each full five intervals, so 7
            // intervals add 20.
            auto image = MakeReportImage(width, t + 20 * (k / 5) + 450, ReportColour(ctx.appearance.diagramBackground));
            ChartCanvas& canvas = image->Canvas();
            const ChartRect plot{125, t + 50, 20 * int(n), 200};
            const int bottom = plot.y + plot.height;
            // The first point lies 20 pixels right of the axis and the last one exactly on the
            // right edge of the plot.
            auto px = [&](size_t j) { return plot.x + 20 * int(j + 1); };
            // Maps 0 to the bottom and max to the top, so with max 9 a value of 4.5 lies 100
            // pixels up. Values above max are held at the top edge, so 9.2 is drawn level with 9.
            auto py = [&](double v) { return bottom - int(std::lround(std::min(v, max) / max * plot.height)); };
            // Grid, axes, value labels.
            const FontSetting& yf = ctx.appearance.fonts[kYAxis];
            canvas.SetTextStyle(StyleOf(yf));
            canvas.SetTextColour(ReportColour(yf.color));
            const double step = NiceStep(max);
            // The small tolerance keeps the grid line at max from being lost to rounding that
            // builds up in v. The loop ends only because the step is positive.
            for (double v = 0; v <= max + 1e-9; v += step) {
                canvas.SetPen(ChartPenStyle::Solid, 1, MakeColourRef(0xC0, 0xC0, 0xC0));
                canvas.Line(plot.x, py(v), plot.x + plot.width, py(v));
                const std::string text = NumberText(v);
                // Right-aligned, ending 6 pixels before the axis and centred on the grid line.
                canvas.Text(plot.x - 6 - canvas.TextWidth(text), py(v) - canvas.TextHeight() / 2, text);
            }
            canvas.SetPen(ChartPenStyle::Solid, 1, 0);
            canvas.Line(plot.x, plot.y, plot.x, bottom + 1);
            canvas.Line(plot.x, bottom, plot.x + plot.width + 1, bottom);
            // The line, its value labels, then the symbols of the intervals.
            std::vector<ChartPoint> line;
            // The value labels and the symbols below reuse these points, so they stay attached to
            // the line if its geometry changes.
            for (size_t j = 0; j < n; ++j)
                line.push_back({px(j), py(rows.values[first + j])});
            canvas.SetPen(ChartPenStyle::Solid, 2, lineColour);
            canvas.Polyline(line);
            const FontSetting& df = ctx.appearance.fonts[kDataLabels];
            canvas.SetTextStyle(StyleOf(df));
            canvas.SetTextColour(ReportColour(df.color));
            for (size_t j = 0; j < n; ++j)
                canvas.Text(line[j].x + 10, line[j].y - 5 - canvas.TextHeight(), NumberText(rows.values[first + j]));
            // Runs after the polyline so that the symbols lie on top of it. A value that belongs
            // to no interval has a negative index and gets no symbol.
            for (size_t j = 0; j < n; ++j) {
                const int in = IntervalOf(intervals, rows.values[first + j]);
                if (in < 0)
                    continue;
                const SubdivInterval& s = intervals[size_t(in)];
                // An image interval whose picture is missing falls back to a fixed small symbol.
                // The legend makes the same choice, and the two must agree for the legend to
                // explain the plot.
                if (s.isImage && !pictures[size_t(in)].empty())
                    canvas.Picture(pictures[size_t(in)], line[j].x, line[j].y);
                else if (s.isImage)
                    DrawSymbol(canvas, 1, line[j].x, line[j].y, 5, static_cast<int32_t>(0xFF000000u), 0);
                else
                    DrawSymbol(canvas, SymbolShape(s.symbol), line[j].x, line[j].y, s.symbolSize, s.fillColor,
                               s.edgeColor);
            }
            // X labels.
            const FontSetting& xf = ctx.appearance.fonts[kXAxis];
            canvas.SetTextStyle(StyleOf(xf));
            canvas.SetTextColour(ReportColour(xf.color));
            // The angle is in degrees here and is passed to Text multiplied by ten.
            const int angle = std::clamp<int>(xf.angle, 0, 180);
            for (size_t j = 0; j < n; ++j) {
                const std::string& label = rows.labels[first + j];
                const int w = canvas.TextWidth(label);
                const int cx = plot.x + 20 * int(j) + 18;
                // A level label is centred under its point. A turned one has its start moved left
                // by w * cos and down by w * sin, so that its end comes to the point: at 90
                // degrees a 40-pixel label starts 40 pixels lower.
                if (angle == 0)
                    canvas.Text(cx - w / 2, bottom + 4, label);
                else
                    canvas.Text(cx - int(std::lround(w * std::cos(angle * M_PI / 180))),
                                bottom + 4 + int(std::lround(w * std::sin(angle * M_PI / 180))), label, angle * 10);
            }
            // The small line-chart marker beside the title is placed from h, so DrawTitle has to
            // run before it.
            int h = 0;
            DrawTitle(canvas, item, ctx, h);
            canvas.SetPen(ChartPenStyle::Solid, 1, 0);
            canvas.FillPolygon({{14, h / 2 + 10}, {34, h / 2 + 10}, {34, h / 2 + 25}, {14, h / 2 + 25}}, 0, 0);
            canvas.Line(14, h / 2 + 22, 22, h / 2 + 13);
            canvas.Line(22, h / 2 + 13, 26, h / 2 + 17);
            canvas.Line(26, h / 2 + 17, 34, h / 2 + 10);
            // Legend of the intervals.
            canvas.SetTextStyle({"arial.ttf", false, false, 10});
            canvas.SetTextColour(0);
            int lx = 20, ly = t + 390;
            for (size_t i = 0; i < intervals.size(); ++i) {
                const SubdivInterval& s = intervals[i];
                const std::string label = IntervalLabel(s);
                const int w = 16 + canvas.TextWidth(label) + 12;
                // The lx > 20 test keeps an entry wider than the whole row on the row it starts,
                // instead of leaving an empty row above it.
                if (lx > 20 && lx + w > width - 10) {
                    lx = 20;
                    ly += 20;
                }
                if (s.isImage && !pictures[i].empty())
                    canvas.Picture(pictures[i], lx + 5, ly + 7);
                else if (s.isImage)
                    DrawSymbol(canvas, 1, lx + 5, ly + 7, 5, static_cast<int32_t>(0xFF000000u), 0);
                else
                    DrawSymbol(canvas, SymbolShape(s.symbol), lx + 5, ly + 7, std::min(s.symbolSize, 12), s.fillColor,
                               s.edgeColor);
                canvas.Text(lx + 14, ly, label);
                lx += w;
            }
            // The page index keeps the pictures of one item apart: item 7 gives chart7_0.png,
            // chart7_1.png and so on.
            const std::string file = "chart" + std::to_string(itemNumber) + "_" + std::to_string(p) + ".png";
            if (!SaveChartPicture(ctx, *image, file))
                return false;
            // Replaces the no-result text only once the picture is saved. The notes on unreadable
            // images are repeated on each drawn page.
            body = "<br><br>\n<img src='" + file + "' border='0'><br><br>\n" + unreadable;
        }
        // A result of 0 counts as failure. Pages framed before it are not taken back.
        if (ReportPageFrame(ctx, item, body, options) == 0)
            return false;
    }
    return true;
}

