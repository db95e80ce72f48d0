#pragma once
// The drawing surface a chart paints on: pens, fills, polylines, text with a
// font, an angle and an optional clip, and text widths. A chart draws its plot
// on the memory canvas (a bitmap as large as the screen) and its legend and
// cursor on the window canvas. Implementations: RecordingCanvas (tests, fixed
// metrics) and QPainterCanvas (ui/, on a QImage). Not thread-safe.

#include "console/frame/ColourTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ChartPoint {
    int x;
    int y;
};

struct ChartRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class ChartPenStyle { Solid, Dot };

// The two fonts of a chart: "Arial" 13 px normal (axes) and 12 px thin (labels).
enum class ChartFont { Axis13, Label12 };

// A text style of the report charts: a font file name as the report settings
// store it ("times.ttf", "arial.ttf", "bookos.ttf", other names by family),
// bold, italic and a size in points (96 dots per inch: 3 points are 4 pixels).
struct ChartTextStyle {
    std::string file;
    bool bold = false;
    bool italic = false;
    int points = 10;
};

class ChartCanvas {
public:
    virtual ~ChartCanvas() = default;
    virtual void FillRect(const ChartRect& rect, COLORREF colour) = 0;
    virtual void SetPen(ChartPenStyle style, int width, COLORREF colour) = 0;
    // A line from (x0, y0) to (x1, y1) with the current pen, the end point left out.
    virtual void Line(int x0, int y0, int x1, int y1) = 0;
    // A column of marks: for each offset in order, the line from (x, bottom -
    // offset) down to (x, bottom - offset + length) with the current pen.
    virtual void ColumnMarks(int x, int bottom, const int32_t* offsets, size_t count, int length)
    {
        for (size_t i = 0; i < count; ++i)
            Line(x, bottom - offsets[i], x, bottom - offsets[i] + length);
    }
    virtual void Polyline(const std::vector<ChartPoint>& points) = 0;
    virtual void SetFont(ChartFont font) = 0;
    virtual void SetTextColour(COLORREF colour) = 0;
    // Text whose top-left corner is at (x, y), turned by `angleTenths` tenths
    // of a degree counter-clockwise, cut to `clip` when it is not empty.
    virtual void Text(int x, int y, std::string_view text, int angleTenths = 0, const ChartRect& clip = {}) = 0;
    // Width in pixels of the text in the current font.
    virtual int TextWidth(std::string_view text) = 0;

    // Report charts. The defaults keep a canvas that knows only the two chart
    // fonts usable: the axis font, outlines without fill.
    // Selects a report text style instead of the chart fonts.
    virtual void SetTextStyle(const ChartTextStyle&) { SetFont(ChartFont::Axis13); }
    // Height in pixels of one line of text in the current font.
    virtual int TextHeight() { return 13; }
    // A closed polygon filled with `fill` at `opacity` (0 none .. 255 opaque) and
    // outlined with the current pen when `outline` is set.
    virtual void FillPolygon(const std::vector<ChartPoint>& points, COLORREF fill, int opacity = 255,
                             bool outline = true)
    {
        (void)fill;
        (void)opacity;
        if (outline && !points.empty()) {
            std::vector<ChartPoint> closed = points;
            closed.push_back(points.front());
            Polyline(closed);
        }
    }
    // An encoded picture (PNG, GIF, JPEG, BMP bytes) centred at (x, y); nothing when it cannot be
    // decoded or the canvas draws no pictures.
    virtual void Picture(std::string_view encoded, int x, int y)
    {
        (void)encoded;
        (void)x;
        (void)y;
    }
};
