/*
 * Turns the rows of a report item into a pie picture with a legend, side labels and a clickable
 * image map. WritePieItem folds surplus rows into one sector, has LayoutPie compute all
 * coordinates, lets DrawPie paint them, and builds the map areas from the same layout, so clicks
 * match the drawing. LayoutPie draws nothing and uses its canvas only to measure text. The
 * layout's vectors run parallel to the values, except that the label vectors stay empty when no
 * label part is switched on.
 */
#include "console/reports/PieChart.h"

#include "console/reports/ChartAreas.h"
#include "console/reports/ReportChartHelpers.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ReportOutput.h"
#include "console/reports/ReportSummary.h"
#include "console/results/TextCut.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace report_charts;

namespace {

// A total that isn't positive gives 0.00 percent instead of a division by zero; 1 of 3 gives
// 33.33. The percent sign itself comes from the format.
std::string PieLabel(const PieLayout& l, const std::string& label, double value, double total)
{
    std::string out = l.labelFormat;
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.2f", total > 0 ? value * 100 / total : 0.0);
    ReplaceAll(out, "{label}", label);
    ReplaceAll(out, "{value}", NumberText(value));
    ReplaceAll(out, "{percent}", pct);
    return out;
}

// Side of the legend's colour square. The layout reserves room for it and DrawPie draws it, so
// both must use this constant.
constexpr int kLegendBox = 10;
constexpr int kImageWidth = 800;   // the width WritePieItem draws at

// `label` cut to `width` pixels as `canvas` draws it; a cut label keeps the
// digest of its value, so that labels of distinct values read apart.
std::string LabelInWidth(ChartCanvas& canvas, const std::string& label, int width)
{
    // Measures in the font currently set on the canvas, so callers must set the text style first.
    return CutTextToWidth(label, width, [&](std::string_view text) { return canvas.TextWidth(text); });
}

// Side layout of the sector labels: each label goes to the side of its sector's middle, at the
// height of a point a little outside the sector; the labels of one side, taken from the top,
// are pushed apart so that no two boxes meet, then back up from the bottom bound, and spread
// evenly between the bounds when a side holds more than fits.
void LayoutPieLabels(ChartCanvas& canvas, const ReportGenContext& ctx, const PieAdvancedSettings& s, PieLayout& l,
                     const std::vector<double>& values, const std::vector<std::string>& labels, double total,
                     const std::vector<double>& mids, const std::vector<ChartPoint>& edges)
{
    // The lower bound rises as the legend grows: with extra 80 and a legend of 60 it is 500. The
    // max keeps the room between the bounds from becoming negative. It is set before the early
    // return, so it holds even without labels.
    l.labelBottom = std::max(l.labelTop, l.extra + 480 - l.legendHeight);
    if (l.labelFormat.empty())
        return;
    const FontSetting& lf = ctx.appearance.fonts[kXAxis];
    canvas.SetTextStyle(StyleOf(lf));
    const int lineHeight = canvas.TextHeight();
    // DrawPie uses the same padding when it places the text, so the two must change together.
    const int pad = s.labelBackground ? 3 : 0;
    constexpr int kGap = 2;
    const size_t count = values.size();
    l.labelTexts.resize(count);
    l.labelBoxes.resize(count);
    l.labelOnRight.resize(count);
    l.joinLines.resize(count);
    std::vector<size_t> sides[2];
    std::vector<int> wanted(count);
    for (size_t i = 0; i < count; ++i) {
        const bool right = std::cos(mids[i]) >= 0;
        // With radius 200 the columns are at 630 and 170, which leaves 170 pixels on either side,
        // or 164 for text once a background's padding is taken off.
        const int column = right ? l.centreX + l.radius + 30 : l.centreX - l.radius - 30;
        // The label's own line stays within the image, beside the pie.
        const int room = (right ? kImageWidth - column : column) - 2 * pad;
        // Only the label text is cut to the room. The value and percent lines are added whole, and
        // the width below is measured over all lines.
        l.labelTexts[i] = PieLabel(l, LabelInWidth(canvas, labels[i], room), values[i], total);
        // Walks the text line by line to find the number of lines and the widest one, which give
        // the size of the box.
        int lines = 1, width = 0;
        for (size_t p = 0;;) {
            const size_t e = l.labelTexts[i].find('\n', p);
            width = std::max(width, canvas.TextWidth(std::string_view(l.labelTexts[i]).substr(
                                        p, e == std::string::npos ? std::string::npos : e - p)));
            if (e == std::string::npos)
                break;
            ++lines;
            p = e + 1;
        }
        const int height = lines * lineHeight + 2 * pad;
        l.labelOnRight[i] = right;
        l.labelBoxes[i] = {right ? column : column - width - 2 * pad, 0, width + 2 * pad, height};
        // The y this box would have if it were alone on its side. A sector pointing straight up,
        // with centre 290, radius 200 and height 40, wants 290 - 220 - 20 = 50, which the later
        // pass moves down to labelTop.
        wanted[i] = l.centreY + int(std::lround((l.radius + 20) * std::sin(mids[i]))) - height / 2;
        sides[right ? 1 : 0].push_back(i);
    }
    for (std::vector<size_t>& side : sides) {
        if (side.empty())
            continue;
        // Stable, so that labels wanting the same height keep the order of their sectors.
        std::stable_sort(side.begin(), side.end(), [&](size_t a, size_t b) { return wanted[a] < wanted[b]; });
        int needed = 0;
        for (size_t i : side)
            needed += l.labelBoxes[i].height + kGap;
        const int room = l.labelBottom - l.labelTop;
        // The sum counts a gap after the last box too, which is taken off here.
        if (needed - kGap > room) {
            // More than fits: spread the boxes evenly over the room.
            const int last = l.labelBoxes[side.back()].height;
            // The first box starts at labelTop and the last one ends at labelBottom. With a room
            // of 400, a last height of 40 and 5 boxes, they start 90 apart. Taller boxes may
            // overlap in this case. The size test avoids dividing by zero for a single box.
            for (size_t k = 0; k < side.size(); ++k)
                l.labelBoxes[side[k]].y =
                    l.labelTop + (side.size() > 1 ? int(int64_t(room - last) * int64_t(k) / int64_t(side.size() - 1)) : 0);
            continue;
        }
        // Downward pass: each box takes its wanted height or the first free one below its
        // neighbour. Two boxes of height 40 that want 50 and 60 end up at 100 and 142.
        int next = l.labelTop;
        for (size_t i : side) {
            l.labelBoxes[i].y = std::max(wanted[i], next);
            next = l.labelBoxes[i].y + l.labelBoxes[i].height + kGap;
        }
        // Upward pass: boxes pushed past the lower bound are pulled back, and they move those
        // above them in turn. As the side is known to fit, none goes above labelTop.
        int limit = l.labelBottom;
        for (auto it = side.rbegin(); it != side.rend(); ++it) {
            ChartRect& b = l.labelBoxes[*it];
            b.y = std::min(b.y, limit - b.height);
            limit = b.y - kGap;
        }
    }
    // Join lines: out of the sector's edge along its middle, then level to the label's box.
    for (size_t i = 0; i < count; ++i) {
        const ChartRect& b = l.labelBoxes[i];
        const ChartPoint out{edges[i].x + int(std::lround(10 * std::cos(mids[i]))),
                             edges[i].y + int(std::lround(10 * std::sin(mids[i])))};
        const int y = b.y + b.height / 2;
        const int x = l.labelOnRight[i] ? b.x - 2 : b.x + b.width + 2;
        // The min and max keep the level part from running past the box and doubling back. A
        // detached sector of radius 200 pointing right has its edge at 620 and its outer point at
        // 630, while the line must end at 628, so the bend is held at 628.
        l.joinLines[i] = {edges[i], out, {l.labelOnRight[i] ? std::min(out.x, x) : std::max(out.x, x), y}, {x, y}};
    }
}

// The colour of the sector of the rest: apart from every colour of the item's palette.
constexpr int32_t kOthersColour = 0xC8C8C8;

// The colours of `count` sectors: the item's palette in order, then, where it has too few, colours
// apart from every one used before (and from the rest's grey), so that no two of the sectors
// shown share a colour while there are colours left.
std::vector<int32_t> SectorColours(const std::vector<int32_t>& palette, size_t count)
{
    static constexpr int32_t kMore[] = {0xE6194B, 0x3CB44B, 0x4363D8, 0xF58231, 0x911EB4, 0x46F0F0, 0xF032E6,
                                        0xBCF60C, 0x008080, 0x9A6324, 0x800000, 0x808000, 0x000075, 0xFFE119,
                                        0xFABEBE, 0xAAFFC3, 0xE6BEFF, 0xFFD8B1, 0x5A5A5A, 0x00C0FF, 0x7F0000,
                                        0x007F3F, 0xB5651D, 0x6A5ACD};
    std::vector<int32_t> colours;
    size_t next = 0;
    // At most 32 palette colours are taken, and they are taken as they are, even if they repeat.
    const size_t own = std::min<size_t>(palette.size(), 32);
    for (size_t i = 0; i < count; ++i) {
        if (i < own) {
            colours.push_back(palette[i]);
            continue;
        }
        auto used = [&](int32_t c) {
            return c == kOthersColour || std::find(colours.begin(), colours.end(), c) != colours.end();
        };
        // next never moves back: a colour skipped once is already in the list or is the grey, so
        // it stays unusable. With a palette holding just 0xE6194B, the second sector skips that
        // entry and gets 0x3CB44B.
        while (next < std::size(kMore) && used(kMore[next]))
            ++next;
        // Once the extra colours run out, colours repeat, from the palette if there is one and
        // otherwise from the extra list.
        if (next < std::size(kMore))
            colours.push_back(kMore[next++]);
        else   // every colour used: the palette's again
            colours.push_back(own > 0 ? palette[i % own] : kMore[i % std::size(kMore)]);
    }
    return colours;
}

} // namespace

PieRows FoldPieRows(const std::vector<double>& values, const std::vector<std::string>& labels, size_t maxSectors)
{
    PieRows rows;
    const size_t count = std::min(values.size(), labels.size());
    // Copies the rows unchanged when they fit. A limit below 2 also turns folding off, as it
    // leaves no place for both a kept row and the rest.
    if (count <= maxSectors || maxSectors < 2) {
        rows.values.assign(values.begin(), values.begin() + std::ptrdiff_t(count));
        rows.labels.assign(labels.begin(), labels.begin() + std::ptrdiff_t(count));
        return rows;
    }
    // Indices are sorted rather than the rows, so that the kept ones can be put out in display
    // order. The stable sort puts the earlier of two equal values first.
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] > values[b]; });
    // Values equal to the largest one left out go with it (no single one of many equal values
    // is picked out), unless that would leave none on its own.
    size_t kept = maxSectors - 1;
    // The index is valid because count is greater than maxSectors here.
    const double firstLeft = values[order[kept]];
    // Counts the rows strictly larger than the first one left out. With a limit of 4, the values
    // 9, 5, 5, 5, 5 keep only the 9 and fold four rows into 20. Five equal values give 0 here, so
    // the first three stay.
    size_t above = 0;
    while (above < kept && values[order[above]] > firstLeft)
        ++above;
    if (above > 0)
        kept = above;
    std::vector<bool> keep(count, false);
    for (size_t k = 0; k < kept; ++k)
        keep[order[k]] = true;
    double rest = 0;
    for (size_t i = 0; i < count; ++i) {
        if (keep[i]) {
            rows.values.push_back(values[i]);
            rows.labels.push_back(labels[i]);
        } else {
            rest += values[i];
        }
    }
    // At least 2 at this point, so a nonzero count tells the caller that the last sector is the
    // rest. The rest has to be pushed last, as LayoutPie colours it by position.
    rows.folded = count - kept;
    rows.values.push_back(rest);
    rows.labels.push_back(PieOthersLabel(rows.folded));
    return rows;
}

std::string PieOthersLabel(size_t folded)
{
    return "Others (" + std::to_string(folded) + " values)";
}

// Works in a fixed order: label format, page measures, legend, colours, sectors and finally the
// side labels, which need the legend height and the middle and edge of each sector. It reads one
// label for each value, so labels must be at least as long as values.
PieLayout LayoutPie(ChartCanvas& canvas, const ReportGenContext& ctx, const PieAdvancedSettings& s,
                    const std::vector<double>& values, const std::vector<std::string>& labels, bool othersLast)
{
    PieLayout l;
    const int count = static_cast<int>(values.size());
    std::vector<std::string> parts;
    if (s.labelValue)
        parts.push_back("{label}");
    if (s.labelResult)
        parts.push_back(" {value}");
    if (s.labelPercent)
        parts.push_back(" {percent}%");
    // Each enabled part goes on its own line: label and percent together give "{label}\n
    // {percent}%".
    for (size_t i = 0; i < parts.size(); ++i)
        l.labelFormat += (i ? "\n" : "") + parts[i];
    l.parts = static_cast<int>(parts.size());
    // Above 10 sectors the page grows to hold the side labels: 14 sectors with 3 parts add 7 * 13
    // * 3 to the 80, which is 353. The centre and the legend move down with it.
    l.extra = count > 10 ? (count / 2) * 13 * l.parts + 80 : 80;
    l.radius = s.smallPie ? 100 : 200;
    l.centreY = (l.extra + 500) / 2;
    l.legendY = l.extra + 500;

    // Legend entries flow from x = 10 over the 800-pixel width.
    const FontSetting& legendFont = ctx.appearance.fonts[kYAxis];
    canvas.SetTextStyle(StyleOf(legendFont));
    // Never lower than the colour square plus 4, so squares of neighbouring rows don't touch even
    // with a small font.
    const int lineHeight = std::max(canvas.TextHeight(), kLegendBox) + 4;
    int x = 10, y = 0;
    for (int i = 0; i < count; ++i) {
        // An entry never wider than a line of the legend.
        l.legendTexts.push_back(LabelInWidth(canvas, labels[size_t(i)], kImageWidth - 10 - 10 - kLegendBox - 4 - 12));
        // Square, gap, text and trailing space. The text is cut to 754 pixels, so an entry is at
        // most 780 wide and just fits between 10 and 790.
        const int w = kLegendBox + 4 + canvas.TextWidth(l.legendTexts.back()) + 12;
        if (x > 10 && x + w > 790) {
            x = 10;
            y += lineHeight;
        }
        // Leaves 8 of the trailing pixels out of the box. The box is also the click area of the
        // entry, so neighbouring areas stay apart.
        l.legendBoxes.push_back({x, l.legendY + 4 + y, w - 8, lineHeight - 2});
        x += w;
    }
    l.legendHeight = count > 0 ? y + lineHeight + 8 : 0;
    l.height = l.legendHeight + l.extra + 550;

    // The maximum is taken over truncated values, but the depths below use the full ones, so a
    // depth can pass 30: with a maximum of 9, a value of 9.9 gets 33. If no value reaches 1,
    // proportional depths are all 0.
    double max = 0, total = 0;
    for (double v : values) {
        max = std::max(max, std::trunc(v));
        total += v;
    }
    // Without colours of its own the item starts from two defaults, and SectorColours supplies the
    // others.
    const std::vector<int32_t> palette =
        SectorColours(s.colors.empty() ? std::vector<int32_t>{0xFF3333, 0x3333FF} : s.colors, size_t(count));
    for (int i = 0; i < count; ++i) {
        l.depths.push_back(s.proportional ? (max > 0 ? int(30 * values[size_t(i)] / max) : 0) : 30);
        // The grey goes by position, so it is right only when the caller has put the rest last.
        const bool others = othersLast && i == count - 1;
        l.colours.push_back(ReportColour(others ? kOthersColour : palette[size_t(i)]));
        l.opacities.push_back(s.transparent ? 128 : 255);
    }
    // Sectors clockwise from the 9 o'clock position; detached ones pushed out by a tenth of the radius.
    std::vector<double> mids;
    std::vector<ChartPoint> edges;
    double angle = 180;
    for (int i = 0; i < count; ++i) {
        // The values 1 and 3 give sweeps of 90 and 270 degrees, the first running from 180 to 270
        // with its middle at 225. If the total isn't positive, all sectors get equal shares.
        const double sweep = total > 0 ? values[size_t(i)] * 360 / total : 360.0 / count;
        const double mid = (angle + sweep / 2) * M_PI / 180;
        int cx = l.centreX, cy = l.centreY;
        // The stored sector numbers start from 1, hence i + 1. Shifting the centre moves the
        // polygon and the edge point of the join line together.
        if (std::find(s.sectorsToDetach.begin(), s.sectorsToDetach.end(), i + 1) != s.sectorsToDetach.end()) {
            cx += int(std::lround(l.radius / 10.0 * std::cos(mid)));
            cy += int(std::lround(l.radius / 10.0 * std::sin(mid)));
        }
        std::vector<ChartPoint> poly;
        // About one point for every 4 degrees, so 90 degrees take 23 steps. The minimum of 2 keeps
        // a tiny sector a proper polygon.
        const int steps = std::max(2, int(sweep / 4) + 1);
        const int inner = s.donut ? l.radius / 2 : 0;
        for (int k = 0; k <= steps; ++k) {
            const double a = (angle + sweep * k / steps) * M_PI / 180;
            poly.push_back({cx + int(std::lround(l.radius * std::cos(a))), cy + int(std::lround(l.radius * std::sin(a)))});
        }
        // A donut sector returns along the inner arc in reverse, which closes the outline without
        // crossing itself. A full sector closes through its centre.
        if (inner > 0) {
            for (int k = steps; k >= 0; --k) {
                const double a = (angle + sweep * k / steps) * M_PI / 180;
                poly.push_back({cx + int(std::lround(inner * std::cos(a))), cy + int(std::lround(inner * std::sin(a)))});
            }
        } else {
            poly.push_back({cx, cy});
        }
        l.sectors.push_back(std::move(poly));
        mids.push_back(mid);
        edges.push_back({cx + int(std::lround(l.radius * std::cos(mid))), cy + int(std::lround(l.radius * std::sin(mid)))});
        angle += sweep;
    }
    LayoutPieLabels(canvas, ctx, s, l, values, labels, total, mids, edges);
    return l;
}

// Paints a finished layout without moving anything. The settings and values must be those the
// layout was made from, since the padding and the vector sizes depend on them.
void DrawPie(ChartCanvas& canvas, const PieLayout& l, const GodNode& item, const ReportGenContext& ctx,
             const PieAdvancedSettings& s, const std::vector<double>& values, const std::vector<std::string>& labels)
{
    int h = 0;
    DrawTitle(canvas, item, ctx, h);
    const COLORREF titleColour = ReportColour(ctx.appearance.fonts[kTitle].color);
    canvas.SetPen(ChartPenStyle::Solid, 1, 0);
    canvas.FillPolygon(Ellipse(25, h / 2 + 15, 8, 8), titleColour);
    // Without values only the title and its small pie marker are drawn.
    if (values.empty())
        return;
    // The side is a copy of the whole sector, lowered by its depth and darkened to three quarters.
    // All sides are painted before any top, so that no side covers the top of a neighbour.
    if (s.threeDim) {
        for (size_t i = 0; i < l.sectors.size(); ++i) {
            std::vector<ChartPoint> side = l.sectors[i];
            for (ChartPoint& p : side)
                p.y += l.depths[i];
            const COLORREF c = l.colours[i];
            canvas.SetPen(ChartPenStyle::Solid, 1, c);
            canvas.FillPolygon(side, MakeColourRef(RedOf(c) * 3 / 4, GreenOf(c) * 3 / 4, BlueOf(c) * 3 / 4),
                               l.opacities[i]);
        }
    }
    for (size_t i = 0; i < l.sectors.size(); ++i) {
        canvas.SetPen(ChartPenStyle::Solid, 1, l.colours[i]);
        canvas.FillPolygon(l.sectors[i], l.colours[i], l.opacities[i]);
    }
    // Sector labels in their laid-out boxes, joined to their sectors.
    const FontSetting& lf = ctx.appearance.fonts[kXAxis];
    canvas.SetTextStyle(StyleOf(lf));
    canvas.SetTextColour(ReportColour(lf.color));
    // Does nothing when the label format was empty, because labelBoxes is empty then.
    for (size_t i = 0; i < l.labelBoxes.size() && i < l.colours.size(); ++i) {
        const ChartRect& b = l.labelBoxes[i];
        canvas.SetPen(ChartPenStyle::Solid, 1, l.colours[i]);
        canvas.Polyline(l.joinLines[i]);
        const int pad = s.labelBackground ? 3 : 0;
        if (s.labelBackground) {
            // A raised box of the sector's colour behind the label.
            canvas.SetPen(ChartPenStyle::Solid, 1, 0);
            canvas.FillPolygon({{b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height}, {b.x, b.y + b.height}},
                               l.colours[i]);
            // White lines along the top and left inside the black outline make the box look
            // raised.
            canvas.SetPen(ChartPenStyle::Solid, 1, MakeColourRef(255, 255, 255));
            canvas.Line(b.x + 1, b.y + 1, b.x + b.width - 1, b.y + 1);
            canvas.Line(b.x + 1, b.y + 1, b.x + 1, b.y + b.height - 1);
        }
        // On the sector's colour the label takes a colour that stands out from it.
        canvas.SetTextColour(s.labelBackground ? ReadableTextColour(l.colours[i], ReportColour(lf.color))
                                               : ReportColour(lf.color));
        int y = b.y + pad;
        const std::string& text = l.labelTexts[i];
        for (size_t p = 0;;) {
            const size_t e = text.find('\n', p);
            const std::string line = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
            const int w = canvas.TextWidth(line);
            // Text is aligned to the side of the box facing the pie, so each line starts or ends
            // next to the join line.
            canvas.Text(l.labelOnRight[i] ? b.x + pad : b.x + b.width - pad - w, y, line);
            y += canvas.TextHeight();
            if (e == std::string::npos)
                break;
            p = e + 1;
        }
    }
    // Legend.
    const FontSetting& gf = ctx.appearance.fonts[kYAxis];
    canvas.SetTextStyle(StyleOf(gf));
    canvas.SetTextColour(ReportColour(gf.color));
    // The squares use the sector's opacity as well, so that a transparent pie and its legend show
    // matching colours.
    for (size_t i = 0; i < l.legendBoxes.size(); ++i) {
        const ChartRect& b = l.legendBoxes[i];
        canvas.SetPen(ChartPenStyle::Solid, 1, 0);
        canvas.FillPolygon({{b.x, b.y}, {b.x + kLegendBox, b.y}, {b.x + kLegendBox, b.y + kLegendBox},
                            {b.x, b.y + kLegendBox}},
                           l.colours[i], l.opacities[i]);
        canvas.Text(b.x + kLegendBox + 4, b.y, l.legendTexts[i]);
    }
}

bool WritePieItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table, uint32_t itemNumber,
                  int)
{
    const PieAdvancedSettings settings = PieAdvancedSettings::Read(item);
    const Rows all = RowsOf(ctx, item, table);
    // Everything below works on the folded rows. The unfolded ones are used only for the total
    // count in the warning.
    const PieRows rows = FoldPieRows(all.values, all.labels);
    const bool others = rows.folded > 0;
    PageFrameOptions options;
    if (table.truncated)
        options.warning = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";
    // Appended, so a truncation warning set above is kept. With 20 different values it says that
    // the 5 smallest of the 20 are drawn as one sector.
    if (others)
        options.warning += "<center><span class=\"header\">Warning : the " + std::to_string(rows.folded)
                           + " smallest of the " + std::to_string(all.values.size())
                           + " values are drawn as one sector, " + EscapeHtml(PieOthersLabel(rows.folded))
                           + "</span></center>";
    std::string body;
    if (rows.values.empty()) {
        body = kNoResult;
    } else {
        // The image height depends on how the legend wraps, which needs a canvas to measure text,
        // so a one-pixel image serves for a first layout. The second layout replaces it, so that
        // the positions come from measurements on the canvas actually drawn on.
        auto probe = MakeReportImage(1, 1, 0);
        PieLayout layout = LayoutPie(probe->Canvas(), ctx, settings, rows.values, rows.labels, others);
        auto image = MakeReportImage(800, layout.height, ReportColour(ctx.appearance.diagramBackground));
        layout = LayoutPie(image->Canvas(), ctx, settings, rows.values, rows.labels, others);
        DrawPie(image->Canvas(), layout, item, ctx, settings, rows.values, rows.labels);
        const std::string file = "chart" + std::to_string(itemNumber) + ".png";
        // Saved before the page is framed, so a failure here leaves no page pointing to a missing
        // picture.
        if (!SaveChartPicture(ctx, *image, file))
            return false;
        std::vector<ChartArea> legend, sectors;
        // Legend entries become rectangles and sectors polygons, both with the full label even
        // where the drawn text was cut. The rest's sector gets areas like the others, under its
        // "Others" label.
        for (size_t i = 0; i < rows.values.size(); ++i) {
            legend.push_back({layout.legendBoxes[i], {}, rows.labels[i], rows.values[i]});
            sectors.push_back({{}, layout.sectors[i], rows.labels[i], rows.values[i]});
        }
        const std::string function = FunctionText(StrOf(item, "source"));
        const std::string k = std::to_string(itemNumber);
        // The item number in the map name ties the image to its own map and keeps it apart from
        // those of other items.
        body = "<br><br><map name='map" + k + "'>" + MakeAreaHtml(legend, function) + MakeAreaHtml(sectors, function)
               + "</map>\n<img src='" + file + "' border='0' usemap='#map" + k + "'><br>\n";
    }
    return ReportPageFrame(ctx, item, body, options) != 0;
}
