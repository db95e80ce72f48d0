/*
 * Draws the two meter pages, a straight scale and a half-circle dial. Both writers go through
 * WriteMeter, which turns the table into rows, derives one scale from their values, draws the
 * zones, the ticks and a pointer per row, saves the picture and then writes the page around it. A
 * pointer and its text are linked by colour, picked from the row's position. Without rows no
 * picture is made and the page carries the no-result text.
 */
#include "console/reports/MeterCharts.h"

#include "console/reports/ReportChartHelpers.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ReportOutput.h"
#include "console/reports/ReportSummary.h"
#include "console/results/TextCut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace report_charts;

// Finds the extremes in one pass and splits their distance into ten whole steps, rounded up so
// that the scale reaches the maximum. Values from 9 to 42 give step (33 + 9) / 10 = 4 and an end
// of 49. No values leave the defaults, 0 to 10.
MeterScale ComputeMeterScale(const std::vector<double>& values)
{
    MeterScale m;
    if (values.empty())
        return m;
    double lo = values.front(), hi = values.front();
    for (double v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    m.min = static_cast<int64_t>(std::trunc(lo));
    m.max = static_cast<int64_t>(std::trunc(hi));
    m.step = (m.max - m.min + 9) / 10;
    // Extremes that truncate to the same number give 9 / 10 = 0; a step of 1 keeps the scale from
    // having no length.
    if (m.step == 0)
        m.step = 1;
    return m;
}

int32_t MeterColour(size_t row)
{
    static const int32_t palette[] = {0x3539ca, 0x3cc48a, 0x6f4835, 0x0f8137, 0xec13a0,
                                      0x8738c7, 0xff0080, 0x808080, 0x000000, 0x8080ff};
    // Colours repeat after ten rows, so row 10 looks like row 0.
    return palette[row % 10];
}

namespace {

constexpr int kMeterWidth = 800;   // the width of a meter's picture

// "(label, value )" as the row of a meter drawn from `x`: a label too long for the rest of the
// picture is cut there keeping its value's digest, so that the count always shows whole.
std::string MeterText(ChartCanvas& canvas, int x, const std::string& label, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    const std::string around = std::string("(, ") + buf + " )";
    // The space left for the label once the brackets, the number and a 4 pixel margin are taken
    // off. Widths depend on the text style, so the caller sets that first.
    const int room = kMeterWidth - 4 - x - canvas.TextWidth(around);
    const std::string shown =
        CutTextToWidth(label, std::max(room, 0), [&](std::string_view text) { return canvas.TextWidth(text); });
    return "(" + shown + ", " + buf + " )";
}

// Shared body of both meters; `linear` selects the picture's height and the drawing branch, while
// the scale, zones, saving and page are common.
bool WriteMeter(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table, uint32_t itemNumber,
                bool linear)
{
    const Rows rows = RowsOf(ctx, item, table);
    const MeterScale scale = ComputeMeterScale(rows.values);
    const int count = static_cast<int>(rows.values.size());
    const COLORREF titleColour = ReportColour(ctx.appearance.fonts[kTitle].color);
    const COLORREF background = ReportColour(ctx.appearance.diagramBackground);
    std::string body = kNoResultToShow;
    if (count > 0) {
        // The half circle lists its rows upwards from y = 230, 20 pixels apart; past eleven rows the
        // picture grows and everything moves down, so the top row's text stays inside it.
        const int drop = linear ? 0 : std::max(0, 20 * count - 226);
        // For the half circle, twelve rows give a drop of 240 - 226 = 14 and a height of 294;
        // eleven give -6, held at 0. The straight meter grows by 20 pixels a row.
        const int height = linear ? 20 * count + 150 : 280 + drop;
        auto image = MakeReportImage(kMeterWidth, height, background);
        ChartCanvas& canvas = image->Canvas();
        int h = 0;
        DrawTitle(canvas, item, ctx, h);
        canvas.SetPen(ChartPenStyle::Solid, 1, 0);
        const COLORREF white = MakeColourRef(255, 255, 255);
        // Ten steps of at least 1 each, so the divisions by it below cannot meet zero.
        const double range = double(scale.End() - scale.min);
        const COLORREF zones[] = {MakeColourRef(0, 255, 0), MakeColourRef(255, 255, 0), MakeColourRef(255, 0, 0)};
        // Zone limits counted in steps: green covers the first half, yellow the next three tenths,
        // red the rest. On a scale from 9 with step 4 they change at 29 and 41.
        const int64_t bounds[] = {0, 5, 8, 10};
        const FontSetting& axis = ctx.appearance.fonts[kXAxis];
        if (linear) {
            canvas.FillPolygon({{10, h / 2 + 10}, {30, h / 2 + 10}, {30, h / 2 + 20}, {10, h / 2 + 20}}, titleColour);
            canvas.SetPen(ChartPenStyle::Solid, 1, white);
            canvas.Line(24, h / 2 + 14, 24, h / 2 + 20);
            canvas.Line(25, h / 2 + 13, 25, h / 2 + 20);
            canvas.Line(26, h / 2 + 14, 26, h / 2 + 20);
            const ChartRect meter{35, 80, 400, 40};
            // Maps a value linearly to a pixel: the scale's start falls on 35 and its end on 435,
            // so on a scale of 9 to 49 the value 29 lands on 235.
            auto px = [&](double v) { return meter.x + int(std::lround((v - double(scale.min)) / range * meter.width)); };
            for (int z = 0; z < 3; ++z) {
                const int x0 = px(double(scale.min + bounds[z] * scale.step));
                const int x1 = px(double(scale.min + bounds[z + 1] * scale.step));
                // Drawn without an outline, so that neighbouring zones meet without a line between
                // them.
                canvas.FillPolygon({{x0, meter.y}, {x1, meter.y}, {x1, meter.y + 8}, {x0, meter.y + 8}}, zones[z], 255,
                                   false);
            }
            canvas.SetPen(ChartPenStyle::Solid, 1, 0);
            canvas.Line(meter.x, meter.y, meter.x + meter.width + 1, meter.y);
            canvas.SetTextStyle({"arial.ttf", false, false, 8});
            canvas.SetTextColour(0);
            for (int t = 0; t <= 10; ++t) {
                const int64_t v = scale.min + t * scale.step;
                const int x = px(double(v));
                canvas.Line(x, meter.y, x, meter.y + 12);
                const std::string text = std::to_string(v);
                canvas.Text(x - canvas.TextWidth(text) / 2, meter.y + 14, text);
            }
            for (int i = 0; i < count; ++i) {
                // The scale is built from truncated extremes, so a fraction can stick out: 0 and
                // 10.5 give a scale ending at 10. Clamping keeps such a pointer on it.
                const int x = px(std::clamp(rows.values[size_t(i)], double(scale.min), double(scale.End())));
                const COLORREF c = ReportColour(MeterColour(size_t(i)));
                canvas.SetPen(ChartPenStyle::Solid, 1, c);
                canvas.FillPolygon({{x, meter.y + 4}, {x - 5, meter.y - 8}, {x + 5, meter.y - 8}}, c);
                canvas.SetTextStyle(StyleOf(axis));
                canvas.SetTextColour(c);
                // Row 0 is the lowest line and each later row sits 20 pixels higher; the last is
                // at y = 135, below the tick numbers.
                canvas.Text(30, 20 * count + 115 - 20 * i,
                            MeterText(canvas, 30, rows.labels[size_t(i)], rows.values[size_t(i)]));
            }
        } else {
            canvas.FillPolygon(Ellipse(25, h / 2 + 20, 10, 10), titleColour);
            canvas.SetPen(ChartPenStyle::Solid, 2, white);
            canvas.Line(25, h / 2 + 21, 31, h / 2 + 14);
            // Paints over the lower half of the title's disc, leaving a small half dial. It has to
            // follow the disc.
            canvas.SetPen(ChartPenStyle::Solid, 1, background);
            canvas.FillPolygon({{15, h / 2 + 21}, {35, h / 2 + 21}, {35, h / 2 + 30}, {15, h / 2 + 30}}, background);
            const int cx = 200, cy = 230 + drop, r = 150;
            // Angles from 12 o'clock, clockwise: -90 (the scale's start) to 90.
            auto at = [&](double v, int radius) {
                // The start of the scale points left, its middle straight up and its end right:
                // with radius 150 that is x = 50, 200 and 350.
                const double a = (-90 + 180 * (v - double(scale.min)) / range) * M_PI / 180;
                return ChartPoint{cx + int(std::lround(radius * std::sin(a))), cy - int(std::lround(radius * std::cos(a)))};
            };
            for (int z = 0; z < 3; ++z) {
                // A zone is a fan: the centre, then 25 points along the arc. Neighbours compute
                // their shared limit from the same step count, so their edges coincide.
                std::vector<ChartPoint> slice{{cx, cy}};
                const double v0 = double(scale.min + bounds[z] * scale.step);
                const double v1 = double(scale.min + bounds[z + 1] * scale.step);
                for (int k = 0; k <= 24; ++k)
                    slice.push_back(at(v0 + (v1 - v0) * k / 24, r));
                canvas.FillPolygon(slice, zones[z], 255, false);
            }
            canvas.SetPen(ChartPenStyle::Solid, 1, 0);
            canvas.SetTextStyle({"arial.ttf", false, false, 8});
            canvas.SetTextColour(0);
            for (int t = 0; t <= 10; ++t) {
                const int64_t v = scale.min + t * scale.step;
                // Even ticks are 12 pixels long and carry a number; odd ones are 6 long and bare,
                // which keeps the numbers apart.
                const ChartPoint a = at(double(v), r), b = at(double(v), r - (t % 2 ? 6 : 12));
                canvas.Line(a.x, a.y, b.x, b.y);
                if (t % 2 == 0) {
                    const std::string text = std::to_string(v);
                    const ChartPoint l = at(double(v), r + 12);
                    canvas.Text(l.x - canvas.TextWidth(text) / 2, l.y - canvas.TextHeight() / 2, text);
                }
            }
            for (int i = 0; i < count; ++i) {
                const COLORREF c = ReportColour(MeterColour(size_t(i)));
                // Clamped for the same reason as on the straight scale; the needle stops 10 pixels
                // short of the rim.
                const ChartPoint tip = at(std::clamp(rows.values[size_t(i)], double(scale.min), double(scale.End())), r - 10);
                canvas.SetPen(ChartPenStyle::Solid, 3, c);
                canvas.Line(cx, cy, tip.x, tip.y);
                canvas.SetTextStyle(StyleOf(axis));
                canvas.SetTextColour(c);
                // The list stands to the right of the dial and climbs from the level of its
                // centre, row 0 lowest.
                canvas.Text(380, cy - 20 * i - canvas.TextHeight(),
                            MeterText(canvas, 380, rows.labels[size_t(i)], rows.values[size_t(i)]));
            }
        }
        // The item number keeps the pictures of different items in one folder from overwriting
        // each other.
        const std::string file = "chart" + std::to_string(itemNumber) + ".png";
        // Leaves before the page is written, so no page refers to a picture that failed to save.
        if (!SaveChartPicture(ctx, *image, file))
            return false;
        body = "<br><br><img src='" + file + "' border='0'><br>\n";
    }
    PageFrameOptions options;
    if (table.truncated)
        options.warning = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";
    return ReportPageFrame(ctx, item, body, options) != 0;
}

} // namespace

// The last parameter goes unused; it is there to match the DiagramWriter signature the kinds table
// needs.
bool WriteLinearMeterItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                          uint32_t itemNumber, int)
{
    return WriteMeter(ctx, item, table, itemNumber, true);
}

bool WriteSemiCircleMeterItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                              uint32_t itemNumber, int)
{
    return WriteMeter(ctx, item, table, itemNumber, false);
}
