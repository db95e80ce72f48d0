/*
 * Maps marker symbols between index, name and shape code, and draws one from its code. The
 * position in the table is the index that the lookups share, so reordering the entries changes
 * what an index means. Drawing does not consult the table: it unpacks the code's bits, builds a
 * list of corner points around the centre and fills that one polygon.
 */
#include "console/reports/ChartSymbols.h"

#include "console/reports/ReportColour.h"

#include <algorithm>
#include <cmath>

namespace {
struct Symbol {
    const char* name;
    int32_t shape;
};
// The low four bits of a code choose the figure and the bits from 12 up carry its parameter:
// 0x500D is figure 13 with 5 points.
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

int32_t SymbolShape(int index)
{
    // An index outside the table gives 0, which DrawSymbol draws as a square.
    return index >= 0 && index < kSymbolCount ? kSymbols[index].shape : 0;
}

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

void DrawSymbol(ChartCanvas& canvas, int32_t shape, int x, int y, int size, int32_t fillRgb, int32_t edgeRgb)
{
    // Half the size plus one, so that even size 1 has an extent: size 10 gives 6, and 100 or more
    // gives 51.
    const int r = std::clamp(size, 1, 100) / 2 + 1;
    const bool noFill = static_cast<uint32_t>(fillRgb) == 0xFF000000u;
    const bool noEdge = static_cast<uint32_t>(edgeRgb) == 0xFF000000u;
    const COLORREF fill = ReportColour(fillRgb);
    canvas.SetPen(ChartPenStyle::Solid, 1, noEdge ? fill : ReportColour(edgeRgb));
    const int kind = shape & 15;
    const int n = (shape >> 12) & 255;
    std::vector<ChartPoint> pts;
    // Appends corners clockwise from 12 o'clock, which is angle 0; y is subtracted because it
    // grows downwards. A start of 90 makes a triangle point right.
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
    // Half a step of turn puts a flat side on top: 36 degrees for a pentagon, 30 for a hexagon.
    case 12: regular(std::max(n, 3), 180.0 / std::max(n, 3), r); break;
    case 13: {
        const int points = std::max(n, 3);
        for (int i = 0; i < 2 * points; ++i) {
            const double a = (180.0 * i / points) * M_PI / 180;
            // Even corners are the tips, odd ones the notches at two fifths of the radius, at
            // least 1: r = 6 gives 2.
            const int radius = i % 2 ? std::max(1, r * 2 / 5) : r;
            pts.push_back({x + int(std::lround(radius * std::sin(a))), y - int(std::lround(radius * std::cos(a)))});
        }
        break;
    }
    case 8:
    case 9: {
        // Half the arm's thickness as a fraction of r, in 4096ths: 0x4CD is 1229, about 0.3, so r
        // = 6 gives w = 2.
        const double width = std::max(0.1, ((shape >> 12) & 0xFFF) / 4096.0);
        const int w = std::max(1, int(std::lround(r * width)));
        std::vector<ChartPoint> cross = {{-w, -r}, {w, -r}, {w, -w}, {r, -w}, {r, w}, {w, w},
                                         {w, r}, {-w, r}, {-w, w}, {-r, w}, {-r, -w}, {-w, -w}};
        for (ChartPoint& p : cross) {
            if (kind == 9) {
                // Both new coordinates of the 45 degree turn need the old pair, hence the copies.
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
    // Without a fill the outline is drawn even if no edge is asked for, in the fill colour chosen
    // for the pen above.
    canvas.FillPolygon(pts, fill, noFill ? 0 : 255, !noEdge || noFill);
}
