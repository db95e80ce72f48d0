/*
 * Turns summary tables into chart pages: bars, pies, meters and symbol lines, each drawn to a PNG
 * and shown by a small HTML body. A page writer, found by name through the kind table, reads the
 * rows and the item's settings, computes or receives a layout, draws from it and saves the image
 * in ctx.folder. Bar and pie layouts also feed the image map, so click areas match what is drawn.
 * The finished body goes to ReportPageFrame, whose 0 result stops the item. Text is measured with
 * the font set last on the canvas, so a style must be set before sizes are asked for.
 */
#include "console/reports/ReportCharts.h"

#include "common/platform/StoredPath.h"

#include "console/reports/ReportBubble.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ReportSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Gives null for a node of another type as well as for a missing key, so callers need just one
// test.
const GodNode* Child(const GodNode& node, std::string_view key)
{
    return node.is_smp() ? node.find_child(key) : nullptr;
}

std::string TextOf(const GodNode& node, std::string_view key)
{
    const GodNode* c = Child(node, key);
    return c && c->is_str() ? c->str_value() : std::string();
}

// A value that is missing or not an integer yields def, so broken settings fall back to defaults
// instead of failing the page.
int32_t IntOf(const GodNode& node, std::string_view key, int32_t def = 0)
{
    const GodNode* c = Child(node, key);
    return c && c->is_int() ? c->int_value() : def;
}

// The point size is held to 1..99, so a stored size of 0 or 500 still gives usable text.
ChartTextStyle StyleOf(const FontSetting& f)
{
    ChartTextStyle s;
    s.file = f.file;
    s.bold = f.bold;
    s.italic = f.italic;
    s.points = std::clamp<int>(f.size, 1, 99);
    return s;
}

// Uses the same limits as StyleOf. Layouts add this number to pixel positions to leave room for
// the title, so the two have to stay alike.
int TitleSize(const ReportGenContext& ctx)
{
    return std::clamp<int>(ctx.appearance.fonts[kTitle].size, 1, 99);
}

// A step of 1, 2 or 5 times a power of ten giving about five ticks up to `max`.
double NiceStep(double max)
{
    // A maximum of zero or less has no logarithm, so it gets a step of 1.
    if (max <= 0)
        return 1;
    // For max = 230, raw is 46 and p is 10; 10 and 20 are too small and 50 is the step. For max =
    // 2, raw is 0.4 and 0.5 would do, but the result is raised to 1 because the labels show whole
    // numbers.
    const double raw = max / 5;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw)
            return std::max(1.0, m * p);
    // Reached just when floating-point rounding leaves 10 * p slightly under raw.
    return std::max(1.0, 10 * p);
}

std::string NumberText(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// One chart's data as parallel lists: values[i] and labels[i] belong to the same table row.
struct Rows {
    std::vector<double> values;
    std::vector<std::string> labels;
};

// Converts each table row to a non-negative value and a label. The settings of key column 0 may be
// held in a map or a list; when there are none, entry0 stays null and is passed to the formatter
// like that.
Rows RowsOf(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table)
{
    Rows rows;
    const GodNode* summary = Child(item, "summary");
    const GodNode* content = summary ? Child(*summary, "content") : nullptr;
    const GodNode* entry0 = nullptr;
    if (content && content->is_imp()) {
        auto it = content->imp_map()->find(0);
        entry0 = it == content->imp_map()->end() ? nullptr : it->second.get();
    } else if (content && content->is_vec() && !content->vec_list()->empty()) {
        entry0 = content->vec_list()->front().get();
    }
    const bool mapped = summary && IntOf(*summary, "is_mapped") != 0;
    for (size_t r = 0; r < table.Rows(); ++r) {
        // Results are read as signed numbers and negative ones become 0, so a result of 0xFFFFFFFF
        // counts as -1 and is charted as 0.
        const auto v = static_cast<int32_t>(table.results[r]);
        rows.values.push_back(v < 0 ? 0.0 : double(v));
        // A table without key columns still needs one label per row, because the layouts index
        // both lists together.
        rows.labels.push_back(table.keyCount > 0 ? ctx.formatter.Format(entry0, mapped, table.keys[0][r]) : " ");
    }
    return rows;
}

// Returns the full text height in h; the callers centre their small icon on h / 2. The title's
// font and colour stay set on the canvas, so a caller has to set its own before drawing other
// text.
void DrawTitle(ChartCanvas& canvas, const GodNode& item, const ReportGenContext& ctx, int& h)
{
    const FontSetting& f = ctx.appearance.fonts[kTitle];
    canvas.SetTextStyle(StyleOf(f));
    canvas.SetTextColour(ReportColour(f.color));
    canvas.Text(35, 15, TextOf(item, "source"), std::clamp<int>(f.angle, 0, 180) * 10);
    h = canvas.TextHeight();
}

// Gives 32 points around the ellipse without repeating the first one at the end. Rounding each
// point to whole pixels makes very flat ellipses, such as ry = 3, slightly angular.
std::vector<ChartPoint> Ellipse(int cx, int cy, int rx, int ry)
{
    std::vector<ChartPoint> pts;
    for (int i = 0; i < 32; ++i) {
        const double a = i * 2 * M_PI / 32;
        pts.push_back({cx + int(std::lround(rx * std::cos(a))), cy + int(std::lround(ry * std::sin(a)))});
    }
    return pts;
}

const char* const kNoResult = "<br><br><b>There is no result to display</b><br>";

} // namespace

std::vector<ChartPoint> CylinderOutline(const ChartRect& bar, int depth)
{
    // Example for a bar at x = 130, y = 50, 16 wide and 100 high with depth 3: rx is 8, cx 138,
    // the lower ellipse is centred at y = 147 and the upper at 53. The outline starts at (130,
    // 147), passes (138, 150) and reaches (146, 147) before it turns up.
    const int rx = bar.width / 2, cx = bar.x + rx;
    const int bottomY = bar.y + bar.height - depth;
    // A bar lower than two depths would put the top ellipse under the bottom one; the minimum lets
    // both coincide instead.
    const int topY = std::min(bar.y + depth, bottomY);
    std::vector<ChartPoint> body;
    // Down the left side, along the front half of the bottom ellipse, up the right side and
    // back along the front half of the top ellipse.
    constexpr int kSteps = 16;
    for (int k = 0; k <= kSteps; ++k) {
        const double a = M_PI * k / kSteps;   // from the left point through the front to the right
        body.push_back({cx - int(std::lround(rx * std::cos(a))), bottomY + int(std::lround(depth * std::sin(a)))});
    }
    // Runs backwards so that the outline continues from the right side, where the first loop
    // ended, and does not cross itself.
    for (int k = kSteps; k >= 0; --k) {
        const double a = M_PI * k / kSteps;
        body.push_back({cx - int(std::lround(rx * std::cos(a))), topY + int(std::lround(depth * std::sin(a)))});
    }
    return body;
}

// Draws the body first, then the dark band and the lid over it, as all three are partly
// transparent and their colours mix in that order. topY must follow the same rule as in
// CylinderOutline, or the lid would not meet the body on low bars.
void DrawCylinder(ChartCanvas& canvas, const ChartRect& bar, COLORREF colour)
{
    constexpr int kDepth = 3;
    const int rx = bar.width / 2, cx = bar.x + rx;
    const int topY = std::min(bar.y + kDepth, bar.y + bar.height - kDepth);
    canvas.FillPolygon(CylinderOutline(bar, kDepth), colour, 153, false);
    // A darker band on the right for the curve of the side, a lighter top.
    const COLORREF dark = MakeColourRef(RedOf(colour) * 3 / 4, GreenOf(colour) * 3 / 4, BlueOf(colour) * 3 / 4);
    const int bandX = bar.x + bar.width * 3 / 4;
    canvas.FillPolygon({{bandX, topY + kDepth}, {bar.x + bar.width, topY}, {bar.x + bar.width, bar.y + bar.height - kDepth},
                        {bandX, bar.y + bar.height}},
                       dark, 102, false);
    const COLORREF light = MakeColourRef((RedOf(colour) + 255) / 2, (GreenOf(colour) + 255) / 2, (BlueOf(colour) + 255) / 2);
    canvas.FillPolygon(Ellipse(cx, topY, rx, kDepth), light, 204, false);
}

// Takes a colour stored as 0xRRGGBB and ignores the top byte: 0xFF8000 gives red 255, green 128,
// blue 0. The unsigned copy keeps the shifts well defined for negative stored values.
COLORREF ReportColour(int32_t rgb)
{
    const auto v = static_cast<uint32_t>(rgb);
    return MakeColourRef(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255));
}

// ---- kinds and symbols -----------------------------------------------------

const std::vector<DiagramKind>& DiagramKindTable()
{
    // Built on the first call and kept for the life of the program, so pointers from
    // FindDiagramKind stay valid. The flat and 3D vertical bars share one writer, which tells them
    // apart by its dimension argument.
    static const std::vector<DiagramKind> table = {
        {"2D Horizontal Bar", WriteHorizontalBarItem, 1, 1, 6},
        {"2D Vertical Bar", WriteVerticalBarItem, 1, 1, 5},
        {"3D Vertical Bar", WriteVerticalBarItem, 2, 1, 5},
        {"Pie", WritePieItem, 1, 1, 7},
        {"Horizontal Multi Pointer", WriteLinearMeterItem, 1, 1, 5},
        {"Semi Circle Multi Pointer", WriteSemiCircleMeterItem, 1, 1, 5},
        {"Multi Symbol Line", WriteMultiSymbolLineItem, 1, 1, 5},
        {"Bubble", WriteBubbleItem, 1, 2, 8},
    };
    return table;
}

// Names are compared exactly, including case; an unknown name gives null, which the caller has to
// check.
const DiagramKind* FindDiagramKind(const std::string& name)
{
    for (const DiagramKind& k : DiagramKindTable())
        if (name == k.name)
            return &k;
    return nullptr;
}

namespace {
// Pairs a symbol's display name with the shape code that DrawSymbol decodes.
struct Symbol {
    const char* name;
    int32_t shape;
};
// The position in this list is what an interval's Symbol setting holds, so a new symbol belongs at
// the end; inserting or reordering would change the look of saved reports. In a shape code the low
// four bits choose the form and the bits from 12 up hold a count or width: 0x500D is form 13, a
// star, with 5 points.
const Symbol kSymbols[] = {
    {"Square", 1}, {"Diamond", 2}, {"Triangle (up)", 3}, {"Triangle (right)", 4}, {"Triangle (left)", 5},
    {"Triangle (down)", 6}, {"Circle", 7}, {"Star-3", 0x300D}, {"Star-4", 0x400D}, {"Star-5", 0x500D},
    {"Star-6", 0x600D}, {"Star-8", 0x800D}, {"Star-10", 0xA00D}, {"Pentagon (up)", 0x500B},
    {"Pentagon (down)", 0x500C}, {"Hexagon (up)", 0x600B}, {"Hexagon (right)", 0x600C},
    {"Cross (vertical)", 0x4CD008}, {"Cross (diagonal)", 0x666009},
};
constexpr int kSymbolCount = int(sizeof kSymbols / sizeof kSymbols[0]);
} // namespace

std::string SymbolName(int index)
{
    return index >= 0 && index < kSymbolCount ? kSymbols[index].name : "";
}

// An index out of range gives shape 0, which DrawSymbol draws as a square.
int32_t SymbolShape(int index)
{
    return index >= 0 && index < kSymbolCount ? kSymbols[index].shape : 0;
}

// The reverse of SymbolName; an unknown name gives -1, which SymbolShape in turn accepts as out of
// range.
int SymbolIndex(const std::string& name)
{
    for (int i = 0; i < kSymbolCount; ++i)
        if (name == kSymbols[i].name)
            return i;
    return -1;
}

std::vector<std::string> ListSymbolNames()
{
    std::vector<std::string> names;
    for (const Symbol& s : kSymbols)
        names.emplace_back(s.name);
    return names;
}

std::vector<SubdivInterval> ReadSubdivIntervals(const GodNode& item, const std::string& key,
                                                const std::string& installPath)
{
    // A missing or wrongly typed list gives no intervals, and an entry of another type is skipped,
    // so positions in the result may differ from those in the stored list.
    std::vector<SubdivInterval> out;
    const GodNode* list = Child(item, key);
    if (!list || !list->is_vec())
        return out;
    for (const auto& e : *list->vec_list()) {
        if (!e || !e->is_smp())
            continue;
        SubdivInterval s;
        s.minimum = IntOf(*e, "Value Min");
        // Without a stored maximum the interval is open upward, marked by -1.
        s.maximum = IntOf(*e, "Value Max", -1);
        s.isImage = IntOf(*e, "Is Image") != 0;
        if (s.isImage) {
            s.imageFile = TextOf(*e, "Image File");
            // With an empty installPath the file name is kept as stored, which leaves the
            // conversion to the caller; WriteMultiSymbolLineItem does it that way.
            if (!installPath.empty())
                s.imageFile = MakeAbsolutePath(s.imageFile, installPath);
        } else {
            s.symbol = IntOf(*e, "Symbol");
            s.symbolSize = IntOf(*e, "Symbol Size", 5);
            s.fillColor = IntOf(*e, "Symbol Fill Color");
            s.edgeColor = IntOf(*e, "Symbol Edge Color");
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Replaces the stored list as a whole. The keys and the split between image and symbol fields
// mirror ReadSubdivIntervals and have to be changed together with it.
void WriteSubdivIntervals(GodNode& item, const std::string& key, const std::vector<SubdivInterval>& intervals,
                          const std::string& installPath)
{
    // Erasing first drops old entries and any value of another type under this key before the new
    // list is made.
    item.erase(key);
    GodNode& list = item[key];
    list.make_vec();
    for (const SubdivInterval& s : intervals) {
        GodNode& e = list.push_back();
        e["Value Min"].set_int(s.minimum);
        e["Value Max"].set_int(s.maximum);
        e["Is Image"].set_int(s.isImage ? 1 : 0);
        if (s.isImage) {
            // The path is stored relative to installPath, the counterpart of the absolute path
            // made when reading.
            e["Image File"].set_str(MakeRelativePath(s.imageFile, installPath));
        } else {
            e["Symbol"].set_int(s.symbol);
            e["Symbol Size"].set_int(s.symbolSize);
            e["Symbol Fill Color"].set_int(s.fillColor);
            e["Symbol Edge Color"].set_int(s.edgeColor);
        }
    }
}

// ---- bar charts ------------------------------------------------------------

BarChartLayout LayoutVerticalBars(ChartCanvas& canvas, const GodNode& item, const ReportGenContext& ctx,
                                  const std::vector<double>& values, double maxValue)
{
    // Each bar has a column of 20 pixels, with the bar 16 wide in it. The 30 bars of a full page
    // make a plot of 606 pixels, ending at x = 731 inside the 800-pixel image.
    BarChartLayout l;
    const int t = TitleSize(ctx);
    l.width = 800;
    l.height = 400;
    canvas.SetTextStyle(StyleOf(ctx.appearance.fonts[kTitle]));
    l.titleHeight = canvas.TextHeight();
    (void)item;
    const int n = static_cast<int>(values.size());
    l.plot = {125, t + 50, 20 * n + 6, t + 200};
    // The caller passes the maximum of the whole report, so bars on different pages share one
    // scale. A maximum of 0 becomes 1 to avoid dividing by zero.
    l.maxValue = maxValue > 0 ? maxValue : 1;
    const int bottom = l.plot.y + l.plot.height;
    for (int j = 0; j < n; ++j) {
        // With a title size of 12 the plot is 212 high and its bottom is at 274; a value of 25
        // under a maximum of 50 gives a bar 106 high starting at y = 168. A value of 0 still gets
        // one pixel, so its bar can be seen.
        const int hgt = int(std::lround(std::min(values[size_t(j)], l.maxValue) / l.maxValue * l.plot.height));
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
    // The image grows by 11 pixels for each row. WriteHorizontalBarItem creates its image with
    // this same formula, so both must be changed together.
    l.height = 11 * count + t + 150;
    canvas.SetTextStyle(StyleOf(ctx.appearance.fonts[kTitle]));
    l.titleHeight = canvas.TextHeight();
    (void)item;
    l.plot = {180, t + 50, 600, 11 * count + t + 20};
    double max = 0;
    for (double v : values)
        max = std::max(max, v);
    // The maximum is rounded up to a full step so that the last grid line falls on the plot's
    // right edge: 37 has step 10 and becomes 40.
    l.maxValue = max > 0 ? std::ceil(max / NiceStep(max)) * NiceStep(max) : 1;
    for (int j = 0; j < count; ++j) {
        // The centre of the row's share of the plot. With 3 rows and a title size of 12 the plot
        // starts at 62 and is 65 high, so row 0 is centred at 62 + 10 = 72 and its bar covers 67
        // to 77.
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
    // The item's own colour, with red as the default, is used for the bars and the icon alike.
    const COLORREF colour = ReportColour(IntOf(item, "color", 0xFF0000));
    int h = 0;
    DrawTitle(canvas, item, ctx, h);
    canvas.SetPen(ChartPenStyle::Solid, 1, 0);
    // The icon shows the kind of chart: a lying bar, a standing bar, or a flat ellipse for the 3D
    // form.
    if (horizontal)
        canvas.FillPolygon({{10, h / 2 + 10}, {30, h / 2 + 10}, {30, h / 2 + 20}, {10, h / 2 + 20}}, colour);
    else if (dimension == 1)
        canvas.FillPolygon({{15, h / 2 + 5}, {25, h / 2 + 5}, {25, h / 2 + 25}, {15, h / 2 + 25}}, colour, 128);
    else
        canvas.FillPolygon(Ellipse(25, h / 2 + 15, 10, 5), colour, 64);
    // The title and icon are already drawn by now; without values there is no scale or plot to
    // add.
    if (values.empty())
        return;

    const ChartRect& p = l.plot;
    const int bottom = p.y + p.height;
    const double step = NiceStep(l.maxValue);
    // The fonts belong to the axes, not to their contents: in a horizontal chart the values run
    // along X and the row labels along Y, in a vertical chart the other way round.
    const FontSetting& valueFont = ctx.appearance.fonts[horizontal ? kXAxis : kYAxis];
    const FontSetting& labelFont = ctx.appearance.fonts[horizontal ? kYAxis : kXAxis];
    // Value grid and labels.
    canvas.SetTextStyle(StyleOf(valueFont));
    canvas.SetTextColour(ReportColour(valueFont.color));
    // The small tolerance keeps the last tick when adding steps has gone a hair past the maximum.
    // In vertical charts the maximum is not rounded up, so for 37 the ticks are 0, 10, 20 and 30
    // and the plot ends above the last one.
    for (double v = 0; v <= l.maxValue + 1e-9; v += step) {
        const std::string text = NumberText(v);
        canvas.SetPen(ChartPenStyle::Solid, 1, MakeColourRef(0xC0, 0xC0, 0xC0));
        if (horizontal) {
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
        if (dimension != 1 && !horizontal) {
            DrawCylinder(canvas, b, colour);
            continue;
        }
        canvas.FillPolygon({{b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height}, {b.x, b.y + b.height}},
                           colour, 153, false);
    }
    // Axes.
    canvas.SetPen(ChartPenStyle::Solid, 1, 0);
    // Drawn after the bars so that the black lines lie on top of the bars' edges.
    canvas.Line(p.x, p.y, p.x, bottom + 1);
    canvas.Line(p.x, bottom, p.x + p.width + 1, bottom);
    // Category labels.
    canvas.SetTextStyle(StyleOf(labelFont));
    canvas.SetTextColour(ReportColour(labelFont.color));
    const int angle = std::clamp<int>(labelFont.angle, 0, 180);
    // Stops at the shorter of the two lists, so a layout and labels of different length cannot
    // lead to a read past the end.
    for (size_t j = 0; j < l.bars.size() && j < labels.size(); ++j) {
        const ChartRect& b = l.bars[j];
        const int w = canvas.TextWidth(labels[j]);
        if (horizontal) {
            canvas.Text(p.x - 6 - w, b.y + b.height / 2 - canvas.TextHeight() / 2, labels[j]);
        } else if (angle == 0) {
            canvas.Text(b.x + b.width / 2 - w / 2, bottom + 4, labels[j]);
        } else {
            // Finds the starting point from which the rotated text ends under the middle of the
            // bar. At 90 degrees a label 40 pixels wide starts 44 pixels below the axis and runs
            // up to 4 below it.
            const double a = angle * M_PI / 180;
            const int x = b.x + b.width / 2 - int(std::lround(w * std::cos(a)));
            const int y = bottom + 4 + int(std::lround(w * std::sin(a)));
            canvas.Text(x, y, labels[j], angle * 10);
        }
    }
}

std::string MakeAreaHtml(const std::vector<ChartArea>& areas, const std::string& functionText)
{
    // Writes one clickable area per entry, a polygon if it has points and otherwise its rectangle,
    // given by two opposite corners as HTML expects. Areas keep the order of the input.
    std::string out;
    for (const ChartArea& a : areas) {
        // Cuts the fraction before formatting, because NumberText rounds: 2.7 is reported as 2,
        // not 3.
        const std::string value = NumberText(std::trunc(a.value));
        const std::string alert = functionText + " for" + a.label + " = " + value + ".";
        std::string coords;
        if (a.poly.empty()) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", a.rect.x, a.rect.y, a.rect.x + a.rect.width,
                          a.rect.y + a.rect.height);
            coords = buf;
        } else {
            for (const ChartPoint& p : a.poly)
                coords += (coords.empty() ? "" : ",") + std::to_string(p.x) + "," + std::to_string(p.y);
        }
        // The message is escaped for the script string first and for the attribute second, the
        // reverse of the order in which a browser unpacks them.
        out += std::string("<area shape='") + (a.poly.empty() ? "rect" : "poly") + "' coords='" + coords
               + "' href='#' alt='"
               + EscapeHtmlAttribute(a.label + " \n " + functionText + " = " + value) + "' onclick='"
               + EscapeHtmlAttribute("window.alert(\"" + EscapeScriptString(alert) + "\"); return false;") + "'>\n";
    }
    return out;
}

namespace {

std::string ChartBody(uint32_t k, const std::string& suffix, const std::string& map, const std::string& file,
                      const char* tail)
{
    // The map's name and the image's reference to it are built from one string, so they cannot
    // drift apart. The suffix keeps names distinct when one item has several pages.
    const std::string mapName = "map" + std::to_string(k) + suffix;
    return "<br><br><map name='" + mapName + "'>" + map + "</map>\n<img src='" + file + "' border='0' usemap='#"
           + mapName + "'>" + tail;
}

} // namespace

// Writes the rows in pages of 30 bars with one image and map per page. All pages use the maximum
// of the full table, so bar heights can be compared between them.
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
    // At least one page is written, so an empty table still shows its message. 65 rows give (65 +
    // 29) / 30 = 3 pages, the last with 5 bars.
    const size_t pages = std::max<size_t>(1, (count + 29) / 30);
    const std::string function = FunctionText(TextOf(item, "source"));
    PageFrameOptions options;
    if (table.truncated)
        options.warning = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";
    for (size_t p = 0; p < pages; ++p) {
        options.moreOwnPages = p + 1 < pages;
        const size_t first = p * 30;
        // Limiting first to count before subtracting keeps the unsigned difference from wrapping
        // below zero.
        const size_t n = std::min<size_t>(30, count - std::min(count, first));
        std::vector<double> values(rows.values.begin() + std::ptrdiff_t(first),
                                   rows.values.begin() + std::ptrdiff_t(first + n));
        std::vector<std::string> labels(rows.labels.begin() + std::ptrdiff_t(first),
                                        rows.labels.begin() + std::ptrdiff_t(first + n));
        auto image = MakeReportImage(800, 400, ReportColour(ctx.appearance.diagramBackground));
        ChartCanvas& canvas = image->Canvas();
        const BarChartLayout layout = LayoutVerticalBars(canvas, item, ctx, values, max);
        DrawBarChart(canvas, layout, item, ctx, values, labels, false, dimension);
        std::string body;
        if (n == 0) {
            body = kNoResult;
        } else {
            const std::string file = "chart" + std::to_string(itemNumber) + "_" + std::to_string(p) + ".png";
            image->SavePng(ctx.folder / file);
            std::vector<ChartArea> areas;
            // Each row gets two areas, one on its label and one on its bar, so that a bar one
            // pixel high can still be clicked through its label.
            for (size_t j = 0; j < n; ++j) {
                areas.push_back({layout.labelAreas[j], {}, labels[j], values[j]});
                areas.push_back({layout.bars[j], {}, labels[j], values[j]});
            }
            body = ChartBody(itemNumber, "_" + std::to_string(p), MakeAreaHtml(areas, function), file, "<br><br>\n");
        }
        if (ReportPageFrame(ctx, item, body, options) == 0)
            return false;
    }
    return true;
}

// Puts all rows into one image that grows with their number, so there is no page loop here; an
// empty table gets a message instead of an image.
bool WriteHorizontalBarItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                            uint32_t itemNumber, int dimension)
{
    const Rows rows = RowsOf(ctx, item, table);
    const std::string function = FunctionText(TextOf(item, "source"));
    PageFrameOptions options;
    if (table.truncated)
        options.warning = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";
    std::string body;
    if (rows.values.empty()) {
        body = kNoResult;
    } else {
        const int height = 11 * int(rows.values.size()) + TitleSize(ctx) + 150;
        auto image = MakeReportImage(800, height, ReportColour(ctx.appearance.diagramBackground));
        ChartCanvas& canvas = image->Canvas();
        const BarChartLayout layout = LayoutHorizontalBars(canvas, item, ctx, rows.values);
        DrawBarChart(canvas, layout, item, ctx, rows.values, rows.labels, true, dimension);
        const std::string file = "chart" + std::to_string(itemNumber) + ".png";
        image->SavePng(ctx.folder / file);
        std::vector<ChartArea> areas;
        // The layout makes exactly one label area and one bar for each value, which is why one
        // index serves all four lists.
        for (size_t j = 0; j < rows.values.size(); ++j) {
            areas.push_back({layout.labelAreas[j], {}, rows.labels[j], rows.values[j]});
            areas.push_back({layout.bars[j], {}, rows.labels[j], rows.values[j]});
        }
        body = ChartBody(itemNumber, "", MakeAreaHtml(areas, function), file, "<br>\n");
    }
    return ReportPageFrame(ctx, item, body, options) != 0;
}

// ---- pies ------------------------------------------------------------------

PieAdvancedSettings PieAdvancedSettings::Read(const GodNode& item)
{
    // Starts from the defaults of the type and overrides what the item holds, so an item without
    // this block gets a plain default pie.
    PieAdvancedSettings s;
    const GodNode* node = Child(item, "Pie Advanced Settings");
    if (!node || !node->is_smp())
        return s;
    // A key that is missing leaves the default list alone, while one that is present replaces it,
    // even with an empty list. Both list and map forms are accepted, and a null element counts as
    // 0.
    auto list = [&](const char* key, std::vector<int32_t>& out) {
        const GodNode* l = node->find_child(key);
        if (!l)
            return;
        out.clear();
        if (l->is_vec())
            for (const auto& e : *l->vec_list())
                out.push_back(e ? e->int_value() : 0);
        else if (l->is_imp())
            for (const auto& [k, e] : *l->imp_map())
                out.push_back(e ? e->int_value() : 0);
    };
    // A flag that is missing or not an integer keeps its default; any integer other than 0 turns
    // it on.
    auto flag = [&](const char* key, bool& out) {
        if (const GodNode* f = node->find_child(key); f && f->is_int())
            out = f->int_value() != 0;
    };
    list("Colors", s.colors);
    flag("Donut", s.donut);
    flag("Label Background", s.labelBackground);
    flag("Label Percent", s.labelPercent);
    flag("Label Result", s.labelResult);
    flag("Label Value", s.labelValue);
    flag("Proportional", s.proportional);
    list("Sectors To Detach", s.sectorsToDetach);
    flag("Small Pie", s.smallPie);
    flag("Three Dim", s.threeDim);
    flag("Transparent", s.transparent);
    return s;
}

void PieAdvancedSettings::Write(GodNode& item) const
{
    // Clears the old block first so that no outdated key survives. The key names have to match
    // those in Read, or a saved setting would silently return to its default.
    item.erase("Pie Advanced Settings");
    GodNode& n = item["Pie Advanced Settings"];
    GodNode& c = n["Colors"];
    c.make_vec();
    for (int32_t v : colors)
        c.push_back().set_int(v);
    n["Donut"].set_int(donut);
    n["Label Background"].set_int(labelBackground);
    n["Label Percent"].set_int(labelPercent);
    n["Label Result"].set_int(labelResult);
    n["Label Value"].set_int(labelValue);
    n["Proportional"].set_int(proportional);
    GodNode& d = n["Sectors To Detach"];
    d.make_vec();
    for (int32_t v : sectorsToDetach)
        d.push_back().set_int(v);
    n["Small Pie"].set_int(smallPie);
    n["Three Dim"].set_int(threeDim);
    n["Transparent"].set_int(transparent);
}

namespace {

// Fills the format that LayoutPie put together. The percentage has two decimals, so 3 out of 8
// gives 37.50, and a total of 0 gives 0.00 instead of a division by zero.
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

// Side of the colour square in the legend. LayoutPie measures with it and DrawPie draws with it,
// so the entries keep their spacing when it changes.
constexpr int kLegendBox = 10;

// Side layout of the sector labels: each label goes to the side of its sector's middle, at the
// height of a point a little outside the sector; the labels of one side, taken from the top,
// are pushed apart so that no two boxes meet, then back up from the bottom bound, and spread
// evenly between the bounds when a side holds more than fits.
void LayoutPieLabels(ChartCanvas& canvas, const ReportGenContext& ctx, const PieAdvancedSettings& s, PieLayout& l,
                     const std::vector<double>& values, const std::vector<std::string>& labels, double total,
                     const std::vector<double>& mids, const std::vector<ChartPoint>& edges)
{
    // The lower bound may not rise above the upper one when a tall legend takes up the space; the
    // room for labels is then 0 and never negative.
    l.labelBottom = std::max(l.labelTop, l.extra + 480 - l.legendHeight);
    // With no label parts chosen all label lists stay empty, and for that reason DrawPie's label
    // loop does not run.
    if (l.labelFormat.empty())
        return;
    const FontSetting& lf = ctx.appearance.fonts[kXAxis];
    // Measured in the X axis font, the one DrawPie sets for the same labels; another font there
    // would no longer fit the boxes.
    canvas.SetTextStyle(StyleOf(lf));
    const int lineHeight = canvas.TextHeight();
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
        l.labelTexts[i] = PieLabel(l, labels[i], values[i], total);
        int lines = 1, width = 0;
        // Splits the label at its line breaks to count the lines and find the widest. DrawPie
        // splits the text the same way when it draws.
        for (size_t p = 0;;) {
            const size_t e = l.labelTexts[i].find('\n', p);
            width = std::max(width, canvas.TextWidth(std::string_view(l.labelTexts[i]).substr(
                                        p, e == std::string::npos ? std::string::npos : e - p)));
            if (e == std::string::npos)
                break;
            ++lines;
            p = e + 1;
        }
        // A middle angle with a cosine of 0 or more points right. Sectors exactly at the top or
        // bottom therefore count as right.
        const bool right = std::cos(mids[i]) >= 0;
        const int height = lines * lineHeight + 2 * pad;
        const int column = right ? l.centreX + l.radius + 30 : l.centreX - l.radius - 30;
        l.labelOnRight[i] = right;
        // Right-hand boxes begin at their column and left-hand boxes end at theirs, so both sides
        // line up towards the pie. The y stays 0 until the side has been sorted.
        l.labelBoxes[i] = {right ? column : column - width - 2 * pad, 0, width + 2 * pad, height};
        wanted[i] = l.centreY + int(std::lround((l.radius + 20) * std::sin(mids[i]))) - height / 2;
        sides[right ? 1 : 0].push_back(i);
    }
    for (std::vector<size_t>& side : sides) {
        if (side.empty())
            continue;
        // Sorting by the wanted height keeps the join lines from crossing more than needed; equal
        // heights keep the sector order.
        std::stable_sort(side.begin(), side.end(), [&](size_t a, size_t b) { return wanted[a] < wanted[b]; });
        int needed = 0;
        for (size_t i : side)
            needed += l.labelBoxes[i].height + kGap;
        const int room = l.labelBottom - l.labelTop;
        // The gap after the last box is not needed, so it is taken off before the comparison.
        if (needed - kGap > room) {
            // More than fits: spread the boxes evenly over the room.
            const int last = l.labelBoxes[side.back()].height;
            // Places the first box at the top and the last one flush with the bottom. With a room
            // of 300, boxes 30 high and 4 labels, the offsets are 0, 90, 180 and 270. A single box
            // goes to the top. The boxes may overlap here.
            for (size_t k = 0; k < side.size(); ++k)
                l.labelBoxes[side[k]].y =
                    l.labelTop + (side.size() > 1 ? int(int64_t(room - last) * int64_t(k) / int64_t(side.size() - 1)) : 0);
            continue;
        }
        // First pass, downward: a box keeps its wanted height unless the one above reaches into
        // it. Two boxes 20 high that want 0 and 10 end up at 0 and 22.
        int next = l.labelTop;
        for (size_t i : side) {
            l.labelBoxes[i].y = std::max(wanted[i], next);
            next = l.labelBoxes[i].y + l.labelBoxes[i].height + kGap;
        }
        // Second pass, upward from the bottom bound: the first pass may have pushed boxes below
        // it. The check above has shown that all of them fit, so this pass cannot push the top box
        // out again.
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
        // Four points: the sector's edge, 10 pixels further out, the bend at the label's height,
        // and the end 2 pixels before the box. Limiting the bend by x keeps the line from running
        // into the box and back.
        l.joinLines[i] = {edges[i], out, {l.labelOnRight[i] ? std::min(out.x, x) : std::max(out.x, x), y}, {x, y}};
    }
}

} // namespace

PieLayout LayoutPie(ChartCanvas& canvas, const ReportGenContext& ctx, const PieAdvancedSettings& s,
                    const std::vector<double>& values, const std::vector<std::string>& labels)
{
    // Computes positions and colours without drawing; the canvas is needed just to measure text.
    // The result is indexed by sector throughout, in the order of values.
    PieLayout l;
    const int count = static_cast<int>(values.size());
    std::vector<std::string> parts;
    if (s.labelValue)
        parts.push_back("{label}");
    if (s.labelResult)
        parts.push_back(" {value}");
    if (s.labelPercent)
        parts.push_back(" {percent}%");
    // Parts are joined by line breaks, so with label and percent chosen each sector's label has
    // two lines. LayoutPieLabels and DrawPie rely on these breaks.
    for (size_t i = 0; i < parts.size(); ++i)
        l.labelFormat += (i ? "\n" : "") + parts[i];
    l.parts = static_cast<int>(parts.size());
    // Above 10 sectors the image gets taller, by 13 pixels for each label line on one side: 25
    // sectors with 2 parts give 12 * 13 * 2 + 80 = 392.
    l.extra = count > 10 ? (count / 2) * 13 * l.parts + 80 : 80;
    l.radius = s.smallPie ? 100 : 200;
    l.centreY = (l.extra + 500) / 2;
    l.legendY = l.extra + 500;

    // Legend entries flow from x = 10 over the 800-pixel width.
    const FontSetting& legendFont = ctx.appearance.fonts[kYAxis];
    canvas.SetTextStyle(StyleOf(legendFont));
    const int lineHeight = std::max(canvas.TextHeight(), kLegendBox) + 4;
    int x = 10, y = 0;
    for (int i = 0; i < count; ++i) {
        const int w = kLegendBox + 4 + canvas.TextWidth(labels[size_t(i)]) + 12;
        // Wraps before an entry that would pass x = 790, but not if it is the first in its row, so
        // a very long label cannot cause an empty row.
        if (x > 10 && x + w > 790) {
            x = 10;
            y += lineHeight;
        }
        l.legendBoxes.push_back({x, l.legendY + 4 + y, w - 8, lineHeight - 2});
        x += w;
    }
    l.legendHeight = count > 0 ? y + lineHeight + 8 : 0;
    // The legend must be laid out before this line, because its wrapped rows decide how high the
    // image has to be.
    l.height = l.legendHeight + l.extra + 550;

    double max = 0, total = 0;
    for (double v : values) {
        max = std::max(max, std::trunc(v));
        total += v;
    }
    // Without chosen colours two defaults alternate. Both branches leave at least one entry, which
    // the remainder taken below depends on.
    std::vector<int32_t> palette = s.colors.empty() ? std::vector<int32_t>{0xFF3333, 0x3333FF} : s.colors;
    for (int i = 0; i < count; ++i) {
        // Depth for the 3D form: 30 pixels for each sector, or in proportion to the largest value,
        // so that 10 and 5 get 30 and 15.
        l.depths.push_back(s.proportional ? (max > 0 ? int(30 * values[size_t(i)] / max) : 0) : 30);
        // The colours run through the palette and start again after 32 sectors, even in the middle
        // of a longer or uneven palette.
        l.colours.push_back(ReportColour(palette[size_t(i % 32) % palette.size()]));
        l.opacities.push_back(s.transparent ? 128 : 255);
    }
    // Sectors clockwise from the 9 o'clock position; detached ones pushed out by a tenth of the radius.
    std::vector<double> mids;
    std::vector<ChartPoint> edges;
    // Angles are in degrees with 0 to the right. Since y grows downward on the canvas, a growing
    // angle turns clockwise, and 180 is the left side.
    double angle = 180;
    for (int i = 0; i < count; ++i) {
        // When all values are 0 the sectors share the circle equally, which avoids a division by
        // zero and still shows each label.
        const double sweep = total > 0 ? values[size_t(i)] * 360 / total : 360.0 / count;
        const double mid = (angle + sweep / 2) * M_PI / 180;
        int cx = l.centreX, cy = l.centreY;
        // The stored sector numbers start at 1, hence i + 1. The shift is along the sector's
        // middle, so its shape is unchanged and it simply moves outward.
        if (std::find(s.sectorsToDetach.begin(), s.sectorsToDetach.end(), i + 1) != s.sectorsToDetach.end()) {
            cx += int(std::lround(l.radius / 10.0 * std::cos(mid)));
            cy += int(std::lround(l.radius / 10.0 * std::sin(mid)));
        }
        std::vector<ChartPoint> poly;
        // About one step for each 4 degrees, so 90 degrees give 23 steps. The minimum of 2 keeps a
        // very thin sector a proper polygon.
        const int steps = std::max(2, int(sweep / 4) + 1);
        const int inner = s.donut ? l.radius / 2 : 0;
        for (int k = 0; k <= steps; ++k) {
            const double a = (angle + sweep * k / steps) * M_PI / 180;
            poly.push_back({cx + int(std::lround(l.radius * std::cos(a))), cy + int(std::lround(l.radius * std::sin(a)))});
        }
        // A donut sector is closed by running back along the inner circle at half the radius;
        // going forward again would make the outline cross itself. A full sector is closed through
        // its centre.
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
        // Uses the shifted centre, so the join line of a detached sector starts at its real edge.
        edges.push_back({cx + int(std::lround(l.radius * std::cos(mid))), cy + int(std::lround(l.radius * std::sin(mid)))});
        angle += sweep;
    }
    // Comes last because it needs the middles and edges collected above as well as the legend
    // height.
    LayoutPieLabels(canvas, ctx, s, l, values, labels, total, mids, edges);
    return l;
}

void DrawPie(ChartCanvas& canvas, const PieLayout& l, const GodNode& item, const ReportGenContext& ctx,
             const PieAdvancedSettings& s, const std::vector<double>& values, const std::vector<std::string>& labels)
{
    int h = 0;
    // Draws from the layout alone and measures nothing that would change it, apart from line
    // widths for aligning text. The layout must come from the same values and labels.
    DrawTitle(canvas, item, ctx, h);
    const COLORREF titleColour = ReportColour(ctx.appearance.fonts[kTitle].color);
    canvas.SetPen(ChartPenStyle::Solid, 1, 0);
    canvas.FillPolygon(Ellipse(25, h / 2 + 15, 8, 8), titleColour);
    if (values.empty())
        return;
    // All sides are drawn before any top face. Drawn one sector at a time, the side of a later
    // sector would cover the face of an earlier one.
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
    for (size_t i = 0; i < l.labelBoxes.size() && i < l.colours.size(); ++i) {
        const ChartRect& b = l.labelBoxes[i];
        // The pen is set again for each label because the background box below leaves it white.
        canvas.SetPen(ChartPenStyle::Solid, 1, l.colours[i]);
        canvas.Polyline(l.joinLines[i]);
        const int pad = s.labelBackground ? 3 : 0;
        if (s.labelBackground) {
            // A raised box of the sector's colour behind the label.
            canvas.SetPen(ChartPenStyle::Solid, 1, 0);
            canvas.FillPolygon({{b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height}, {b.x, b.y + b.height}},
                               l.colours[i]);
            canvas.SetPen(ChartPenStyle::Solid, 1, MakeColourRef(255, 255, 255));
            canvas.Line(b.x + 1, b.y + 1, b.x + b.width - 1, b.y + 1);
            canvas.Line(b.x + 1, b.y + 1, b.x + 1, b.y + b.height - 1);
        }
        int y = b.y + pad;
        const std::string& text = l.labelTexts[i];
        for (size_t p = 0;;) {
            const size_t e = text.find('\n', p);
            const std::string line = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
            const int w = canvas.TextWidth(line);
            // Text on the right starts at the box's left edge, and text on the left ends at its
            // right edge, so each line is close to its join line.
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
    // The opacity of the sector is used for its legend square too, so that the colours match on a
    // transparent pie.
    for (size_t i = 0; i < l.legendBoxes.size(); ++i) {
        const ChartRect& b = l.legendBoxes[i];
        canvas.SetPen(ChartPenStyle::Solid, 1, 0);
        canvas.FillPolygon({{b.x, b.y}, {b.x + kLegendBox, b.y}, {b.x + kLegendBox, b.y + kLegendBox},
                            {b.x, b.y + kLegendBox}},
                           l.colours[i], l.opacities[i]);
        canvas.Text(b.x + kLegendBox + 4, b.y, labels[i]);
    }
}

bool WritePieItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table, uint32_t itemNumber,
                  int)
{
    const PieAdvancedSettings settings = PieAdvancedSettings::Read(item);
    const Rows rows = RowsOf(ctx, item, table);
    PageFrameOptions options;
    if (table.truncated)
        options.warning = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";
    std::string body;
    if (rows.values.empty()) {
        body = kNoResult;
    } else {
        // The image height depends on how the legend wraps, and that needs a canvas to measure on.
        // A 1 x 1 image serves for the first layout; the second is made on the real canvas, whose
        // positions are used for drawing and click areas.
        auto probe = MakeReportImage(1, 1, 0);
        PieLayout layout = LayoutPie(probe->Canvas(), ctx, settings, rows.values, rows.labels);
        auto image = MakeReportImage(800, layout.height, ReportColour(ctx.appearance.diagramBackground));
        layout = LayoutPie(image->Canvas(), ctx, settings, rows.values, rows.labels);
        DrawPie(image->Canvas(), layout, item, ctx, settings, rows.values, rows.labels);
        const std::string file = "chart" + std::to_string(itemNumber) + ".png";
        image->SavePng(ctx.folder / file);
        std::vector<ChartArea> legend, sectors;
        for (size_t i = 0; i < rows.values.size(); ++i) {
            // Legend entries are rectangles and sectors are polygons. The empty member in each
            // tells MakeAreaHtml which form to write.
            legend.push_back({layout.legendBoxes[i], {}, rows.labels[i], rows.values[i]});
            sectors.push_back({{}, layout.sectors[i], rows.labels[i], rows.values[i]});
        }
        const std::string function = FunctionText(TextOf(item, "source"));
        const std::string k = std::to_string(itemNumber);
        body = "<br><br><map name='map" + k + "'>" + MakeAreaHtml(legend, function) + MakeAreaHtml(sectors, function)
               + "</map>\n<img src='" + file + "' border='0' usemap='#map" + k + "'><br>\n";
    }
    return ReportPageFrame(ctx, item, body, options) != 0;
}

// ---- meters ----------------------------------------------------------------

MeterScale ComputeMeterScale(const std::vector<double>& values)
{
    // Without values the default scale is returned; WriteMeter then shows a message and draws no
    // scale.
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
    // Rounds the tenth part up so that ten steps reach the largest value. From 3 to 47 the step is
    // (44 + 9) / 10 = 5, and the last tick is 53.
    m.step = (m.max - m.min + 9) / 10;
    // Equal values give a step of 0, which would leave the meter without a range to divide by.
    if (m.step == 0)
        m.step = 1;
    return m;
}

// The colours repeat after ten rows, so row 10 looks like row 0. A row's pointer and its text line
// both use this colour, which is how they are matched.
int32_t MeterColour(size_t row)
{
    static const int32_t palette[] = {0x3539ca, 0x3cc48a, 0x6f4835, 0x0f8137, 0xec13a0,
                                      0x8738c7, 0xff0080, 0x808080, 0x000000, 0x8080ff};
    return palette[row % 10];
}

namespace {

const char* const kNoResultToShow = "<br><br><b>There is no result to show</b><br>";

std::string MeterText(const std::string& label, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return "(" + label + ", " + buf + " )";
}

// Draws both meters: a straight scale with arrows, or a half circle with needles. Scale, zones,
// colours and texts are shared, and just the mapping from value to pixel differs.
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
        // The straight meter lists its rows under the scale and grows with them; the half circle
        // lists them beside it and keeps a fixed height.
        const int height = linear ? 20 * count + 150 : 280;
        auto image = MakeReportImage(800, height, background);
        ChartCanvas& canvas = image->Canvas();
        int h = 0;
        DrawTitle(canvas, item, ctx, h);
        canvas.SetPen(ChartPenStyle::Solid, 1, 0);
        const COLORREF white = MakeColourRef(255, 255, 255);
        const double range = double(scale.End() - scale.min);
        const COLORREF zones[] = {MakeColourRef(0, 255, 0), MakeColourRef(255, 255, 0), MakeColourRef(255, 0, 0)};
        // Zone limits counted in scale steps: green covers steps 0 to 5, yellow 5 to 8 and red 8
        // to 10. They depend on the data's range, not on fixed values.
        const int64_t bounds[] = {0, 5, 8, 10};
        const FontSetting& axis = ctx.appearance.fonts[kXAxis];
        if (linear) {
            canvas.FillPolygon({{10, h / 2 + 10}, {30, h / 2 + 10}, {30, h / 2 + 20}, {10, h / 2 + 20}}, titleColour);
            canvas.SetPen(ChartPenStyle::Solid, 1, white);
            canvas.Line(24, h / 2 + 14, 24, h / 2 + 20);
            canvas.Line(25, h / 2 + 13, 25, h / 2 + 20);
            canvas.Line(26, h / 2 + 14, 26, h / 2 + 20);
            const ChartRect meter{35, 80, 400, 40};
            // Maps a value to the 400-pixel scale. With a minimum of 3 and a range of 50, the
            // value 28 lies at 35 + 200 = 235.
            auto px = [&](double v) { return meter.x + int(std::lround((v - double(scale.min)) / range * meter.width)); };
            for (int z = 0; z < 3; ++z) {
                const int x0 = px(double(scale.min + bounds[z] * scale.step));
                const int x1 = px(double(scale.min + bounds[z + 1] * scale.step));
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
                const int x = px(std::clamp(rows.values[size_t(i)], double(scale.min), double(scale.End())));
                const COLORREF c = ReportColour(MeterColour(size_t(i)));
                canvas.SetPen(ChartPenStyle::Solid, 1, c);
                // A triangle pointing down, its tip 4 pixels inside the coloured band. Equal
                // values lie on top of each other, with the last row visible.
                canvas.FillPolygon({{x, meter.y + 4}, {x - 5, meter.y - 8}, {x + 5, meter.y - 8}}, c);
                canvas.SetTextStyle(StyleOf(axis));
                canvas.SetTextColour(c);
                // Row 0 is the lowest line and later rows go upward, 20 pixels each; the last row
                // is at y = 135 whatever the count, just below the scale.
                canvas.Text(30, 20 * count + 115 - 20 * i, MeterText(rows.labels[size_t(i)], rows.values[size_t(i)]));
            }
        } else {
            canvas.FillPolygon(Ellipse(25, h / 2 + 20, 10, 10), titleColour);
            canvas.SetPen(ChartPenStyle::Solid, 2, white);
            canvas.Line(25, h / 2 + 21, 31, h / 2 + 14);
            canvas.SetPen(ChartPenStyle::Solid, 1, background);
            // Paints over the lower half of the round icon with the background colour, which turns
            // it into a half circle. It has to follow the circle and its needle.
            canvas.FillPolygon({{15, h / 2 + 21}, {35, h / 2 + 21}, {35, h / 2 + 30}, {15, h / 2 + 30}}, background);
            const int cx = 200, cy = 230, r = 150;
            // Angles from 12 o'clock, clockwise: -90 (the scale's start) to 90.
            auto at = [&](double v, int radius) {
                // The start of the scale is at -90 degrees, the left end, and its end at 90. The
                // middle value gives angle 0 and the point (200, 80) at the full radius.
                const double a = (-90 + 180 * (v - double(scale.min)) / range) * M_PI / 180;
                return ChartPoint{cx + int(std::lround(radius * std::sin(a))), cy - int(std::lround(radius * std::cos(a)))};
            };
            for (int z = 0; z < 3; ++z) {
                std::vector<ChartPoint> slice{{cx, cy}};
                const double v0 = double(scale.min + bounds[z] * scale.step);
                const double v1 = double(scale.min + bounds[z + 1] * scale.step);
                // Approximates the arc of a zone with 25 points; together with the centre they
                // form a closed slice.
                for (int k = 0; k <= 24; ++k)
                    slice.push_back(at(v0 + (v1 - v0) * k / 24, r));
                canvas.FillPolygon(slice, zones[z], 255, false);
            }
            canvas.SetPen(ChartPenStyle::Solid, 1, 0);
            canvas.SetTextStyle({"arial.ttf", false, false, 8});
            canvas.SetTextColour(0);
            for (int t = 0; t <= 10; ++t) {
                const int64_t v = scale.min + t * scale.step;
                // Even ticks are 12 pixels long and get a number, odd ones are 6 long without one,
                // because numbers on all eleven would crowd the arc.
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
                const ChartPoint tip = at(std::clamp(rows.values[size_t(i)], double(scale.min), double(scale.End())), r - 10);
                canvas.SetPen(ChartPenStyle::Solid, 3, c);
                canvas.Line(cx, cy, tip.x, tip.y);
                canvas.SetTextStyle(StyleOf(axis));
                canvas.SetTextColour(c);
                canvas.Text(380, 230 - 20 * i - canvas.TextHeight(),
                            MeterText(rows.labels[size_t(i)], rows.values[size_t(i)]));
            }
        }
        const std::string file = "chart" + std::to_string(itemNumber) + ".png";
        image->SavePng(ctx.folder / file);
        body = "<br><br><img src='" + file + "' border='0'><br>\n";
    }
    PageFrameOptions options;
    if (table.truncated)
        options.warning = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";
    return ReportPageFrame(ctx, item, body, options) != 0;
}

} // namespace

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

// ---- multi symbol line -----------------------------------------------------

int IntervalOf(const std::vector<SubdivInterval>& intervals, double value)
{
    // The search does not stop at the first match, so where intervals overlap the last one wins:
    // with 0-10 and 5-20, the value 7 belongs to the second. A negative maximum means no upper
    // limit, and both limits are inclusive.
    int found = -1;
    for (size_t i = 0; i < intervals.size(); ++i)
        if (double(intervals[i].minimum) <= value && (intervals[i].maximum < 0 || double(intervals[i].maximum) >= value))
            found = int(i);
    return found;
}

std::string IntervalLabel(const SubdivInterval& s)
{
    // An open interval from 100 reads "> 100", a closed one from 0 to 99 reads "0-99".
    if (s.maximum == -1)
        return "> " + std::to_string(s.minimum);
    return std::to_string(s.minimum) + "-" + std::to_string(s.maximum);
}

// Builds a polygon around (x, y) from the shape code and fills it. The colour 0xFF000000 means
// none, for the fill and for the edge separately.
void DrawSymbol(ChartCanvas& canvas, int32_t shape, int x, int y, int size, int32_t fillRgb, int32_t edgeRgb)
{
    // Half the size plus one, so size 5 gives a radius of 3. The limits keep the radius between 1
    // and 51 for any stored size.
    const int r = std::clamp(size, 1, 100) / 2 + 1;
    const bool noFill = static_cast<uint32_t>(fillRgb) == 0xFF000000u;
    const bool noEdge = static_cast<uint32_t>(edgeRgb) == 0xFF000000u;
    const COLORREF fill = ReportColour(fillRgb);
    // Without an edge colour the pen takes the fill colour, so no line of an earlier colour can
    // show around the symbol.
    canvas.SetPen(ChartPenStyle::Solid, 1, noEdge ? fill : ReportColour(edgeRgb));
    const int kind = shape & 15;
    // The count of corners or points for the forms 11 to 13. It is raised to 3 where it is used,
    // since fewer corners make no area.
    const int n = (shape >> 12) & 255;
    std::vector<ChartPoint> pts;
    // Corners of a regular polygon, clockwise from the start angle with 0 at the top. The circle
    // is the same with 24 sides.
    auto regular = [&](int sides, double start, int radius) {
        for (int i = 0; i < sides; ++i) {
            const double a = (start + 360.0 * i / sides) * M_PI / 180;
            pts.push_back({x + int(std::lround(radius * std::sin(a))), y - int(std::lround(radius * std::cos(a)))});
        }
    };
    switch (kind) {
    case 1: pts = {{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}}; break;
    case 2: regular(4, 0, r); break;
    case 3: regular(3, 0, r); break;
    case 4: regular(3, 90, r); break;
    case 5: regular(3, 270, r); break;
    case 6: regular(3, 180, r); break;
    case 7: regular(24, 0, r); break;
    case 11: regular(std::max(n, 3), 0, r); break;
    // Turned by half a side compared with form 11, so a pentagon is rotated by 36 degrees and
    // stands on its tip.
    case 12: regular(std::max(n, 3), 180.0 / std::max(n, 3), r); break;
    case 13: {
        const int points = std::max(n, 3);
        // Twice as many corners as points, alternating between the full radius and two fifths of
        // it: a radius of 11 has inner corners at 4.
        for (int i = 0; i < 2 * points; ++i) {
            const double a = (180.0 * i / points) * M_PI / 180;
            const int radius = i % 2 ? std::max(1, r * 2 / 5) : r;
            pts.push_back({x + int(std::lround(radius * std::sin(a))), y - int(std::lround(radius * std::cos(a)))});
        }
        break;
    }
    case 8:
    case 9: {
        // The arm's width as a fraction of the radius in 4096ths. 0x4CD008 holds 0x4CD = 1229,
        // about 0.30, so a radius of 10 gives arms reaching 3 pixels to each side of the middle.
        const double width = std::max(0.1, ((shape >> 12) & 0xFFF) / 4096.0);
        const int w = std::max(1, int(std::lround(r * width)));
        std::vector<ChartPoint> cross = {{-w, -r}, {w, -r}, {w, -w}, {r, -w}, {r, w}, {w, w},
                                         {w, r}, {-w, r}, {-w, w}, {-r, w}, {-r, -w}, {-w, -w}};
        for (ChartPoint& p : cross) {
            // Form 9 is the same cross turned by 45 degrees around its centre; 0.7071 is both the
            // sine and the cosine. The turn has to happen before the centre is added.
            if (kind == 9) {
                const int px = p.x, py = p.y;
                p.x = int(std::lround((px - py) * 0.7071));
                p.y = int(std::lround((px + py) * 0.7071));
            }
            pts.push_back({x + p.x, y + p.y});
        }
        break;
    }
    default: pts = {{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}}; break;
    }
    // A symbol without fill is drawn with its outline even if it has no edge colour, as nothing of
    // it would be visible otherwise.
    canvas.FillPolygon(pts, fill, noFill ? 0 : 255, !noEdge || noFill);
}

// Draws the rows as a line in pages of 30 points and marks each point with the symbol or picture
// of the interval its value falls in.
bool WriteMultiSymbolLineItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                              uint32_t itemNumber, int)
{
    const std::vector<SubdivInterval> intervals = ReadSubdivIntervals(item, "Multi Symbol Subdiv Infos");
    // Kept in step with intervals by index. An entry that is still empty after reading makes the
    // drawing below use a hollow square in place of the image.
    std::vector<std::string> pictures(intervals.size());
    for (size_t i = 0; i < intervals.size(); ++i)
        if (intervals[i].isImage)
            ReadReportPicture(MakeAbsolutePath(intervals[i].imageFile, ctx.installPath), pictures[i]);
    const Rows rows = RowsOf(ctx, item, table);
    const size_t count = rows.values.size();
    double max = 0;
    // Looks at the two ends of the list, which hold the maximum when rows are sorted by result in
    // either direction. py limits values to this maximum, so a larger one in between is drawn at
    // the top edge.
    if (count > 0)
        max = std::max(std::trunc(rows.values.front()), std::trunc(rows.values.back()));
    // Keeps py from dividing by zero when the end values are 0.
    if (max <= 0)
        max = 1;
    if (count > 30)
        ctx.manyPages = true;
    const size_t pages = std::max<size_t>(1, (count + 29) / 30);
    const int t = TitleSize(ctx);
    const int k = static_cast<int>(intervals.size());
    const COLORREF lineColour = ReportColour(IntOf(item, "color", 0xFF0000));
    PageFrameOptions options;
    if (table.truncated)
        options.warning = "<center><span class=\"header\">Warning : data was truncated to 1000 entries</span></center>";
    for (size_t p = 0; p < pages; ++p) {
        options.moreOwnPages = p + 1 < pages;
        const size_t first = p * 30;
        const size_t n = std::min<size_t>(30, count - std::min(count, first));
        std::string body = kNoResultToShow;
        if (n > 0) {
            // The image is as wide as its points need: 750 pixels for a full page of 30 and 250
            // for 5.
            const int width = 20 * int(n) + 150;
            auto image = MakeReportImage(width, t + 20 * (k / 5) + 450, ReportColour(ctx.appearance.diagramBackground));
            ChartCanvas& canvas = image->Canvas();
            const ChartRect plot{125, t + 50, 20 * int(n), 200};
            const int bottom = plot.y + plot.height;
            // The first point is 20 pixels right of the axis and the last one exactly on the
            // plot's right edge.
            auto px = [&](size_t j) { return plot.x + 20 * int(j + 1); };
            auto py = [&](double v) { return bottom - int(std::lround(std::min(v, max) / max * plot.height)); };
            // Grid, axes, value labels.
            const FontSetting& yf = ctx.appearance.fonts[kYAxis];
            canvas.SetTextStyle(StyleOf(yf));
            canvas.SetTextColour(ReportColour(yf.color));
            const double step = NiceStep(max);
            for (double v = 0; v <= max + 1e-9; v += step) {
                canvas.SetPen(ChartPenStyle::Solid, 1, MakeColourRef(0xC0, 0xC0, 0xC0));
                canvas.Line(plot.x, py(v), plot.x + plot.width, py(v));
                const std::string text = NumberText(v);
                canvas.Text(plot.x - 6 - canvas.TextWidth(text), py(v) - canvas.TextHeight() / 2, text);
            }
            canvas.SetPen(ChartPenStyle::Solid, 1, 0);
            canvas.Line(plot.x, plot.y, plot.x, bottom + 1);
            canvas.Line(plot.x, bottom, plot.x + plot.width + 1, bottom);
            // The line, its value labels, then the symbols of the intervals.
            std::vector<ChartPoint> line;
            for (size_t j = 0; j < n; ++j)
                line.push_back({px(j), py(rows.values[first + j])});
            canvas.SetPen(ChartPenStyle::Solid, 2, lineColour);
            canvas.Polyline(line);
            const FontSetting& df = ctx.appearance.fonts[kDataLabels];
            canvas.SetTextStyle(StyleOf(df));
            canvas.SetTextColour(ReportColour(df.color));
            for (size_t j = 0; j < n; ++j)
                canvas.Text(line[j].x + 10, line[j].y - 5 - canvas.TextHeight(), NumberText(rows.values[first + j]));
            // Symbols come after the line and the value texts so that they cover the line at each
            // point.
            for (size_t j = 0; j < n; ++j) {
                // A value outside all intervals keeps its place on the line but gets no symbol.
                const int in = IntervalOf(intervals, rows.values[first + j]);
                if (in < 0)
                    continue;
                const SubdivInterval& s = intervals[size_t(in)];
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
            const int angle = std::clamp<int>(xf.angle, 0, 180);
            for (size_t j = 0; j < n; ++j) {
                const std::string& label = rows.labels[first + j];
                const int w = canvas.TextWidth(label);
                const int cx = plot.x + 20 * int(j) + 18;
                if (angle == 0)
                    canvas.Text(cx - w / 2, bottom + 4, label);
                else
                    canvas.Text(cx - int(std::lround(w * std::cos(angle * M_PI / 180))),
                                bottom + 4 + int(std::lround(w * std::sin(angle * M_PI / 180))), label, angle * 10);
            }
            // The title can be drawn this late because the plot was placed by the title size t;
            // its measured height h is needed just for the icon below.
            int h = 0;
            DrawTitle(canvas, item, ctx, h);
            canvas.SetPen(ChartPenStyle::Solid, 1, 0);
            // Filled with opacity 0, so just the frame of the icon appears; the three lines inside
            // it form a small curve.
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
                // The limit follows the width of this page's image, so a last page with few points
                // wraps its legend earlier than a full one.
                if (lx > 20 && lx + w > width - 10) {
                    lx = 20;
                    ly += 20;
                }
                // Follows the same choice as the points above, so that the legend shows what is
                // really drawn. Symbols are limited to size 12 here because the rows are 20 pixels
                // apart.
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
            const std::string file = "chart" + std::to_string(itemNumber) + "_" + std::to_string(p) + ".png";
            image->SavePng(ctx.folder / file);
            body = "<br><br>\n<img src='" + file + "' border='0'><br><br>\n";
        }
        if (ReportPageFrame(ctx, item, body, options) == 0)
            return false;
    }
    return true;
}
