/*
 * Draws the report pages of a bubble diagram as PNG images plus HTML with clickable image maps.
 * BuildBubbleData numbers the distinct values of two key columns and turns the table rows into
 * points; WriteBubbleItem sorts those points into value intervals, draws a symbol for each and
 * hands the same pixel centres to MakeBubbleAreas, so drawing and click areas agree. The global
 * page squeezes the whole diagram into one plot, while the detail pages cut it into 40 columns per
 * page and stacked images of up to 40 rows. Images are saved before the HTML naming them goes to
 * ReportPageFrame, and a failed save or page ends the item with false.
 */
#include "console/reports/ReportBubble.h"

#include "common/platform/StoredPath.h"
#include "console/reports/ReportChartHelpers.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ReportSummary.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using report_charts::Child;
using report_charts::IntOf;
using report_charts::StyleOf;

// Finds the settings of one key column in the summary's content, which may be a map keyed by
// integer or a plain list. A missing summary, content or index gives null, so callers have to cope
// with a column that has no entry.
const GodNode* ContentEntry(const GodNode* summary, int32_t index)
{
    const GodNode* content = summary ? Child(*summary, "content") : nullptr;
    if (!content)
        return nullptr;
    if (content->is_imp()) {
        auto it = content->imp_map()->find(index);
        return it == content->imp_map()->end() ? nullptr : it->second.get();
    }
    if (content->is_vec() && index >= 0 && size_t(index) < content->vec_list()->size())
        return (*content->vec_list())[size_t(index)].get();
    return nullptr;
}

// One value interval prepared for drawing. The picture stays empty for a symbol interval, and an
// empty picture on an image interval is what DrawIntervalSymbol takes as the sign to draw a
// substitute.
struct Interval {
    SubdivInterval s;
    std::string label;
    std::string picture;   // the image of an image interval, checked and read once
};

const char* const kTruncated = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";

// An image interval without a picture is drawn as a grey square of size 5, so its points stay
// visible. For a symbol interval s.symbol is an index into the symbol table, which SymbolShape has
// to turn into a shape code first.
void DrawIntervalSymbol(ChartCanvas& canvas, const Interval& in, int x, int y)
{
    if (in.s.isImage && !in.picture.empty())
        canvas.Picture(in.picture, x, y);
    else if (in.s.isImage)
        DrawSymbol(canvas, 1, x, y, 5, 0x808080, 0);
    else
        DrawSymbol(canvas, SymbolShape(in.s.symbol), x, y, in.s.symbolSize, in.s.fillColor, in.s.edgeColor);
}

// The small icon beside the title. The caller passes half the title's text height as h, so the
// icon moves down as the title font grows. The grey grid comes first so that the black frame is
// drawn over its ends.
void Pictogram(ChartCanvas& canvas, int h, bool grid)
{
    if (grid) {
        canvas.SetPen(ChartPenStyle::Solid, 1, MakeColourRef(0xE0, 0xE0, 0xE0));
        for (int x = 16; x <= 34; x += 2)
            canvas.Line(x, h + 10, x, h + 24);
        for (int y = h + 10; y <= h + 24; y += 2)
            canvas.Line(15, y, 34, y);
    }
    canvas.SetPen(ChartPenStyle::Solid, 1, 0);
    canvas.Polyline({{14, h + 10}, {34, h + 10}, {34, h + 25}, {14, h + 25}, {14, h + 10}});
    canvas.Polyline({{20, h + 14}, {22, h + 16}, {20, h + 18}, {18, h + 16}, {20, h + 14}});
    canvas.Polyline({{25, h + 13}, {28, h + 13}, {28, h + 16}, {25, h + 16}, {25, h + 13}});
    canvas.Line(27, h + 22, 31, h + 22);
    canvas.Line(29, h + 18, 31, h + 22);
    canvas.Line(29, h + 18, 27, h + 22);
}

// Returns half the title's height, which Pictogram needs. The angle is held to 0..180 degrees and
// multiplied by 10 because Text takes tenths of a degree: 45 becomes 450.
int DrawBubbleTitle(ChartCanvas& canvas, const GodNode& item, const ReportGenContext& ctx)
{
    const FontSetting& f = ctx.appearance.fonts[kTitle];
    canvas.SetTextStyle(StyleOf(f));
    canvas.SetTextColour(ReportColour(f.color));
    canvas.Text(35, 15, StrOf(item, "source"), std::clamp<int>(f.angle, 0, 180) * 10);
    return canvas.TextHeight() / 2;
}

// Lets the entries flow from x0 and wraps by measured width, so the font must be set before the
// loop. With x0 = 20, width 800 and labels 100 pixels wide, each entry takes 132 pixels: five fit,
// and the sixth at x = 680 would end at 812, past 790, and starts a new row.
void Legend(ChartCanvas& canvas, const std::vector<Interval>& intervals, int x0, int y0, int width, int points)
{
    canvas.SetTextStyle({"times.ttf", true, true, points});
    canvas.SetTextColour(0);
    int x = x0, y = y0;
    for (const Interval& in : intervals) {
        const int w = 18 + canvas.TextWidth(in.label) + 14;
        // The test x > x0 keeps an entry wider than the whole row on its own row instead of
        // leaving an empty one above it.
        if (x > x0 && x + w > width - 10) {
            x = x0;
            y += 20;
        }
        DrawIntervalSymbol(canvas, in, x + 6, y + canvas.TextHeight() / 2);
        canvas.Text(x + 16, y, in.label);
        x += w;
    }
}

// The X labels of a detail page under a plot whose left edge is `plotX` and bottom `bottom`
// (column c at plotX + 15c), and the X field's name ending at x = 170; all in the X Axis font.
void DetailXAxis(ChartCanvas& canvas, const ReportGenContext& ctx, const BubbleData& data, int page, int w,
                 int plotX, int bottom, const std::string& xField)
{
    const FontSetting& xf = ctx.appearance.fonts[kXAxis];
    canvas.SetTextStyle(StyleOf(xf));
    canvas.SetTextColour(ReportColour(xf.color));
    const int angle = std::clamp<int>(xf.angle, 0, 180);
    const double a = angle * M_PI / 180;
    // Text whose end lies at (x, y): rotated about its middle line, or, level, right-aligned
    // (the field name) or centred (a column's label) with its top at y.
    auto endingAt = [&](const std::string& text, int x, int y, bool centre) {
        const int tw = canvas.TextWidth(text);
        if (angle == 0) {
            canvas.Text(centre ? x - tw / 2 : x - tw, y, text);
            return;
        }
        // Example at 90 degrees: the cosine is 0 and the sine 1, so the text starts half a line
        // left of x and tw pixels below y, then runs upward to end at y.
        const int half = canvas.TextHeight() / 2;
        canvas.Text(x - int(std::lround(tw * std::cos(a) + half * std::sin(a))), y + int(std::lround(tw * std::sin(a))),
                    text, angle * 10);
    };
    for (int c = 1; c <= w; ++c) {
        // Labels are numbered over the whole diagram, columns from 1 within the page: column 1 of
        // page 1 is position 41.
        const size_t position = size_t(40 * page + c);
        if (position < data.xLabels.size())
            endingAt(data.xLabels[position], plotX + 15 * c, bottom + 4, true);
    }
    endingAt(xField, 170, bottom + 4, false);
}

// The plot of a detail chart: its edge and horizontal grid lines (0xC0C0C0) on rows 0..rows and
// the vertical lines of columns 0..w, every cell 15 x 15 pixels, then both axes 2 pixels wide.
void DetailPlot(ChartCanvas& canvas, const ChartRect& plot, int w, int rows)
{
    // Rows are measured upward from the bottom edge. With rows = 0, as for the frame image, one
    // horizontal line is left and the column lines shrink to ticks of the plot's height.
    const int bottom = plot.y + plot.height;
    canvas.SetPen(ChartPenStyle::Solid, 1, MakeColourRef(0xC0, 0xC0, 0xC0));
    for (int r = 0; r <= rows; ++r)
        canvas.Line(plot.x, bottom - 15 * r, plot.x + plot.width, bottom - 15 * r);
    for (int c = 0; c <= w; ++c)
        canvas.Line(plot.x + 15 * c, plot.y, plot.x + 15 * c, bottom);
    // The axes run one pixel outside the plot, so the grid lines of column 0 and row 0 are not
    // where the axes are centred.
    canvas.SetPen(ChartPenStyle::Solid, 2, 0);
    canvas.Line(plot.x - 1, plot.y, plot.x - 1, bottom + 1);
    canvas.Line(plot.x - 1, bottom + 1, plot.x + plot.width + 1, bottom + 1);
}

} // namespace

BubbleData BuildBubbleData(ReportGenContext& ctx, const ReportSummaryTable& table, bool swap)
{
    BubbleData d;
    const size_t n = table.Rows();
    // Fewer than two key columns cannot form a diagram. The counts then stay at -1, which the
    // caller turns into an empty global plot and no detail pages.
    if (table.keyCount < 2)
        return d;
    const int xc = swap ? 1 : 0, yc = swap ? 0 : 1;
    auto positions = [&](int column, std::vector<std::string>& labels) {
        // A value with what its word stands for (value_marks): a held -1 and a -1 not found
        // are two positions.
        std::vector<uint64_t> values;
        values.reserve(n);
        // Packs the key and its three-bit kind into one number, so that one sort orders by key
        // first and kind second. Key 5 gives 40 with kind 0 and 42 with kind 2. Going through
        // uint32_t places negative keys after the positive ones.
        for (size_t r = 0; r < n; ++r)
            values.push_back(uint64_t(static_cast<uint32_t>(table.keys[size_t(column)][r])) << 3 |
                             uint64_t(table.KeyKind(column, r) & 7));
        std::vector<uint64_t> distinct = values;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        const GodNode* entry = ContentEntry(table.summary, column);
        const bool mapped = table.summary && IntOf(*table.summary, "is_mapped") != 0;
        // Slot 0 keeps an empty label, as positions start at 1; this makes the label count one
        // more than the number of distinct values, and xCount and yCount are taken from it.
        labels.assign(distinct.size() + 1, std::string());
        for (size_t i = 0; i < distinct.size(); ++i)
            labels[i + 1] = ctx.formatter.Format(entry, mapped, static_cast<int32_t>(distinct[i] >> 3),
                                                 SummaryEventTimes(table.summary), int32_t(distinct[i] & 7),
                                                 table.held.Known());
        std::vector<int32_t> pos(n);
        // The search cannot miss, since distinct was made from these same values. Keys 30, 10, 30
        // of one kind give distinct 10, 30 and positions 2, 1, 2.
        for (size_t r = 0; r < n; ++r)
            pos[r] = int32_t(std::lower_bound(distinct.begin(), distinct.end(), values[r]) - distinct.begin()) + 1;
        return pos;
    };
    const std::vector<int32_t> xs = positions(xc, d.xLabels);
    const std::vector<int32_t> ys = positions(yc, d.yLabels);
    for (size_t r = 0; r < n; ++r)
        d.points.push_back({xs[r], ys[r], table.results[r]});
    d.xCount = static_cast<int32_t>(d.xLabels.size());
    d.yCount = static_cast<int32_t>(d.yLabels.size());
    return d;
}

// The lower X bound is exclusive because positions start at 1: a page asking for 40 < x <= 80 gets
// position 41 back as 1. The counts still describe the whole diagram and the labels stay empty, so
// a label lookup needs the full data.
BubbleData SelectBubblePoints(const BubbleData& data, int64_t xFrom, int64_t xTo, uint32_t vMin, uint32_t vMax)
{
    BubbleData out;
    out.xCount = data.xCount;
    out.yCount = data.yCount;
    for (const BubblePoint& p : data.points)
        if (p.value >= vMin && p.value <= vMax && p.x > xFrom && p.x <= xTo)
            out.points.push_back({static_cast<int32_t>(p.x - xFrom), p.y, p.value});
    return out;
}

std::string ShortBubbleSource(const std::string& source)
{
    // Cuts before the second opening bracket if there is one, otherwise before the first; a text
    // without brackets comes back whole.
    const size_t first = source.find('(');
    if (first == std::string::npos)
        return source;
    const size_t second = source.find('(', first + 1);
    return source.substr(0, second != std::string::npos ? second : first);
}

// The marks must carry positions of the whole diagram, since they index the labels of the full
// data; a position outside the labels gives an empty text. Negative pixel coordinates are raised
// to 0.
std::string MakeBubbleAreas(const BubbleData& labelled, const std::vector<BubbleMark>& marks, const std::string& source)
{
    auto label = [](const std::vector<std::string>& labels, int32_t p) {
        return p >= 0 && size_t(p) < labels.size() ? labels[size_t(p)] : std::string();
    };
    std::string out;
    for (const BubbleMark& m : marks) {
        const std::string y = label(labelled.yLabels, m.y), x = label(labelled.xLabels, m.x);
        const std::string value = std::to_string(m.value);
        const std::string alert = "The combination {" + y + ", " + x + " } happened " + value + " times.";
        // The alert text is escaped twice, first as a script string and then as an HTML attribute.
        // The order matters because a browser decodes the attribute before it runs the script in
        // it.
        out += "<area shape='circle' coords='" + std::to_string(std::max(m.centre.x, 0)) + ","
               + std::to_string(std::max(m.centre.y, 0)) + ",5' alt='"
               + EscapeHtmlAttribute(y + "\n" + x + "\n " + source + " = " + value) + "' href='#' onclick='"
               + EscapeHtmlAttribute("window.alert(\"" + EscapeScriptString(alert) + "\"); return false;") + "'>\n";
    }
    return out;
}

bool WriteBubbleItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table, uint32_t itemNumber,
                     int)
{
    std::vector<Interval> intervals;
    std::string unreadable;   // what each page of the chart says of the images it goes without
    for (const SubdivInterval& s : ReadSubdivIntervals(item, "Bubble Subdiv Infos")) {
        // Intervals are prepared once, before the pages are drawn, and their order is the drawing
        // order: a value lying in two intervals gets both symbols, the later on top, and a value
        // in none is not drawn.
        Interval in{s, IntervalLabel(s), {}};
        if (s.isImage) {
            in.s.imageFile = MakeAbsolutePath(s.imageFile, ctx.installPath);
            ReadChartImage(ctx, in.s.imageFile, in.picture, unreadable);
        }
        intervals.push_back(std::move(in));
    }
    const GodNode* summary = Child(item, "summary");
    const GodNode* e0 = ContentEntry(summary, 0);
    const GodNode* e1 = ContentEntry(summary, 1);
    const std::string f0 = e0 ? StrOf(*e0, "field_name") : std::string();
    const std::string f1 = e1 ? StrOf(*e1, "field_name") : std::string();
    // The second field goes on X whenever x_sort differs from the first field's name, also when it
    // matches neither. The field names below and the data are swapped by the same flag, so titles
    // and points stay together.
    const bool swap = StrOf(item, "x_sort") != f0;
    const std::string xField = swap ? f1 : f0, yField = swap ? f0 : f1;
    const BubbleData data = BuildBubbleData(ctx, table, swap);
    const std::string source = ShortBubbleSource(StrOf(item, "source"));
    const bool global = IntOf(item, "Buble_Global") != 0;
    const bool details = IntOf(item, "Buble_Details") != 0;
    const bool useFrame = IntOf(item, "Use Frame") != 0;
    const COLORREF background = ReportColour(ctx.appearance.diagramBackground);
    const FontSetting& xf = ctx.appearance.fonts[kXAxis];
    const FontSetting& yf = ctx.appearance.fonts[kYAxis];
    const std::string k = std::to_string(itemNumber);
    PageFrameOptions options;
    options.blankPageLine = true;
    if (table.truncated)
        options.warning = kTruncated;
    // Image heights allow one extra legend row of 20 pixels for each five intervals: 7 intervals
    // give 1 extra row and a global image 660 pixels high.
    const int legendRows = static_cast<int>(intervals.size()) / 5;

    if (global) {
        if (details)
            ctx.manyPages = true;
        auto image = MakeReportImage(800, legendRows * 20 + 640, background);
        ChartCanvas& canvas = image->Canvas();
        const int h = DrawBubbleTitle(canvas, item, ctx);
        Pictogram(canvas, h, false);
        const ChartRect plot{40, 80, 700, 450};
        canvas.SetPen(ChartPenStyle::Solid, 1, MakeColourRef(0xC0, 0xC0, 0xC0));
        // An empty diagram has a count of -1 or 1; the lower limit of 1 keeps px and py from
        // dividing by zero or a negative number.
        const int xSlots = std::max(data.xCount, 1), ySlots = std::max(data.yCount, 1);
        // A point sits in the middle of its slot, and slot 0 stays empty as a margin. With 7
        // distinct X values there are 8 slots, and position 1 lies at 40 + int(1.5 * 700 / 8) =
        // 171.
        auto px = [&](int32_t x) { return plot.x + int((x + 0.5) * plot.width / xSlots); };
        auto py = [&](int32_t y) { return plot.y + plot.height - int((y + 0.5) * plot.height / ySlots); };
        canvas.SetPen(ChartPenStyle::Solid, 1, 0);
        canvas.Line(plot.x, plot.y, plot.x, plot.y + plot.height + 1);
        canvas.Line(plot.x, plot.y + plot.height, plot.x + plot.width + 1, plot.y + plot.height);
        canvas.SetTextStyle(StyleOf(xf));
        canvas.SetTextColour(ReportColour(xf.color));
        canvas.Text(plot.x + plot.width / 2 - canvas.TextWidth(xField) / 2, plot.y + plot.height + 8, xField);
        canvas.SetTextStyle(StyleOf(yf));
        canvas.SetTextColour(ReportColour(yf.color));
        canvas.Text(8, plot.y + plot.height / 2 + canvas.TextWidth(yField) / 2, yField, 900);
        std::string areas;
        for (const Interval& in : intervals) {
            // The unsigned cast turns an open maximum of -1 into 0xFFFFFFFF, so such an interval
            // has no upper limit.
            const BubbleData subset = SelectBubblePoints(data, 0, 0xFFFFFF, static_cast<uint32_t>(in.s.minimum),
                                                         static_cast<uint32_t>(in.s.maximum));
            std::vector<BubbleMark> marks;
            for (const BubblePoint& p : subset.points) {
                const ChartPoint c{px(p.x), py(p.y)};
                DrawIntervalSymbol(canvas, in, c.x, c.y);
                marks.push_back({c, p.x, p.y, p.value});
            }
            // An interval with 10000 points or more is drawn but gets no click areas, which bounds
            // the size of the page's HTML.
            if (subset.points.size() < 10000)
                areas += MakeBubbleAreas(data, marks, source);
        }
        Legend(canvas, intervals, 20, 580, 800, 12);
        const std::string file = "chart" + k + ".png";
        if (!SaveChartPicture(ctx, *image, file))
            return false;
        const std::string body = "<br><br><map name='map" + k + "'>" + areas + "</map>\n<img src='" + file
                                 + "' border='0' usemap='#map" + k + "'><br><br>\n" + unreadable;
        PageFrameOptions g = options;
        g.forceNext = details;
        if (ReportPageFrame(ctx, item, body, g) == 0)
            return false;
    }
    // A count of -1 means no two key columns and 1 means no rows; neither has a column to show in
    // detail.
    if (!details || data.xCount < 2)
        return true;

    const int d = data.xCount - 1;
    // d is the number of distinct X values. For d = 85 this gives 84 / 40 + 1 = 3 pages, and for d
    // = 40 it gives 1, without an empty page behind it.
    const int pages = (data.xCount - 2) / 40 + 1;
    if (d > 40)
        ctx.manyPages = true;
    const int blocks = (data.yCount - 1 + 39) / 40;   // blocks of 40 Y positions that hold rows
    for (int page = 0; page < pages; ++page) {
        // The last page takes the remainder, 5 columns for d = 85; an exact multiple of 40 leaves
        // it with a full 40.
        const int w = (page == pages - 1 && d % 40 != 0) ? d % 40 : 40;
        const BubbleData s = SelectBubblePoints(data, int64_t(40) * page, int64_t(40) * page + w, 0, 0xFFFFFF);
        const std::string pk = k + "_" + std::to_string(page);
        std::string body = "<br><br>\n";
        const int ts = std::clamp<int>(ctx.appearance.fonts[kTitle].size, 1, 99);
        {
            auto image = MakeReportImage(800, std::clamp<int>(yf.size, 1, 99) + ts + 60, background);
            ChartCanvas& canvas = image->Canvas();
            const int h = DrawBubbleTitle(canvas, item, ctx);
            Pictogram(canvas, h, true);
            canvas.SetTextStyle(StyleOf(yf));
            canvas.SetTextColour(ReportColour(yf.color));
            canvas.Text(120, ts + 50, yField, std::clamp<int>(yf.angle, 0, 180) * 10);
            const std::string file = "chart" + pk + "_title.png";
            if (!SaveChartPicture(ctx, *image, file))
                return false;
            body += "<img src='" + file + "' border='0'><br>\n";
        }
        // Blocks are written from the highest down because Y grows upward while the images follow
        // each other down the page.
        for (int b = blocks - 1; b >= 0; --b) {
            const int rows = (b == blocks - 1 && (data.yCount - 1) % 40 != 0) ? (data.yCount - 1) % 40 : 40;
            const bool first = b == blocks - 1;
            // The top block gets 15 pixels above the plot so that symbols on its highest row are
            // not cut, and block 0 gets the space for the X labels. A lone block has both within
            // its 165 pixels.
            const int height = rows * 15 + (b == 0 ? 165 : first ? 15 : 0);
            auto image = MakeReportImage(800, height, background);
            ChartCanvas& canvas = image->Canvas();
            // Positions lie on the grid lines: column c at x = 180 + 15c, relative row r at
            // y = bottom - 15r. Row 0 of a block above block 0 is the top row of the block under
            // it: such a point shows in both images, half of it on each side of the seam.
            const ChartRect plot{180, first ? 15 : 0, w * 15, rows * 15};
            const int bottom = plot.y + plot.height;
            DetailPlot(canvas, plot, w, rows);
            // Y labels of positions 40b .. 40b + rows beside their rows.
            canvas.SetTextStyle(StyleOf(yf));
            canvas.SetTextColour(ReportColour(yf.color));
            // Block 0 starts at row 1, as position 0 has no value. Other blocks label row 0 too,
            // which repeats the top label of the block below on the other side of the seam.
            for (int r = b == 0 ? 1 : 0; r <= rows; ++r) {
                const std::string& label = data.yLabels[size_t(40 * b + r)];
                const int y = bottom - 15 * r;
                canvas.Text(plot.x - 6 - canvas.TextWidth(label), y - canvas.TextHeight() / 2, label, 0,
                            {0, y - 7, plot.x - 4, 15});
            }
            if (b == 0)
                DetailXAxis(canvas, ctx, data, page, w, plot.x, bottom, xField);
            std::string areas;
            for (const Interval& in : intervals) {
                std::vector<BubbleMark> marks;
                for (const BubblePoint& p : s.points) {
                    if (p.value < static_cast<uint32_t>(in.s.minimum) || p.value > static_cast<uint32_t>(in.s.maximum))
                        continue;
                    const int r = p.y - 40 * b;
                    if (r < 0 || r > rows)
                        continue;
                    const ChartPoint c{plot.x + 15 * p.x, bottom - 15 * r};
                    DrawIntervalSymbol(canvas, in, c.x, c.y);
                    // Adding 40 * page undoes the shift made by SelectBubblePoints, so the label
                    // lookup gets diagram positions again.
                    marks.push_back({c, p.x + 40 * page, p.y, p.value});
                }
                if (marks.size() < 10000)
                    areas += MakeBubbleAreas(data, marks, source);
            }
            const std::string bk = pk + "_" + std::to_string(b);
            const std::string file = "chart" + bk + ".png";
            if (!SaveChartPicture(ctx, *image, file))
                return false;
            body += "<map name='map" + bk + "'>" + areas + "</map>\n<img src='" + file + "' border='0' usemap='#map" + bk
                    + "'><br>\n";
        }
        {
            auto image = MakeReportImage(800, legendRows * 20 + 50, background);
            Legend(image->Canvas(), intervals, 20, 15, 800, 10);
            const std::string file = "chart" + pk + "_legend.png";
            if (!SaveChartPicture(ctx, *image, file))
                return false;
            body += "<img src='" + file + "' border='0'><br>\n" + unreadable;
        }
        std::string frameFile;
        if (useFrame) {
            // The X axis of the page alone, for the lower frame that stays in view.
            auto image = MakeReportImage(800, 152, background);
            ChartCanvas& canvas = image->Canvas();
            // A plot 2 pixels high with the same left edge and width as the page's plots, so the
            // columns and labels line up with the images in the upper frame.
            const ChartRect plot{180, 0, w * 15, 2};
            DetailPlot(canvas, plot, w, 0);
            DetailXAxis(canvas, ctx, data, page, w, plot.x, plot.y + plot.height, xField);
            frameFile = "chart" + pk + "_frame.png";
            if (!SaveChartPicture(ctx, *image, frameFile))
                return false;
        }
        PageFrameOptions o = options;
        o.moreOwnPages = page + 1 < pages;
        // The returned page number, 0 on failure, also names the file written, index_n.html, which
        // the frame step below renames.
        const uint32_t n = ReportPageFrame(ctx, item, body, o);
        if (n == 0)
            return false;
        if (useFrame) {
            const std::string nn = std::to_string(n);
            const std::string frameset =
                "<html>\n\t<frameset rows=\"*,152\" frameborder=\"no\" border=\"0\" framespacing=\"0\">\n\t\t<frame "
                "name=\"mainframe\" src=\"index_"
                + nn
                + "_flat.html\" frameborder=\"0\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"yes\" noresize>\n\t\t"
                  "<frame name=\"bottom\" src=\""
                + frameFile
                + "\" frameborder=\"0\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"no\" noresize>\n\t</frameset>\n"
                  "</html>";
            // The page becomes the frame's upper part; the frameset takes its name.
            const std::filesystem::path page = ctx.folder / ("index_" + nn + ".html");
            const std::filesystem::path flat = ctx.folder / ("index_" + nn + "_flat.html");
            std::error_code ec;
            // The rename has to come before the frameset is written, because opening the old name
            // with trunc would destroy the page.
            std::filesystem::rename(page, flat, ec);
            if (ec) {
                ctx.Fail("Error writing file : " + flat.string());
                return false;
            }
            std::ofstream out(page, std::ios::binary | std::ios::trunc);
            out << frameset;
            // Closing before the test flushes the buffer, so a write that fails at the last moment
            // is noticed as well.
            out.close();
            if (!out) {
                ctx.Fail("Error writing file : " + page.string());
                return false;
            }
        }
    }
    return true;
}
