#pragma once
// A canvas that records every drawing call, for tests: fixed metrics (each
// byte 6 pixels wide in the 12-pixel font, 7 in the 13-pixel one).
// Not thread-safe.

#include "console/charts/ChartCanvas.h"

#include <string>
#include <vector>

class RecordingCanvas : public ChartCanvas {
public:
    enum class Kind { Fill, Line, Polyline, Text, Polygon, Picture };
    struct Op {
        Kind kind = Kind::Fill;
        ChartRect rect;                  // Fill
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // Line; Text uses x0, y0
        std::vector<ChartPoint> points;  // Polyline
        std::string text;                // Text
        COLORREF colour = 0;             // fill, pen or text colour
        int penWidth = 0;
        ChartPenStyle penStyle = ChartPenStyle::Solid;
        ChartFont font = ChartFont::Label12;
        ChartTextStyle style;            // Text drawn in a report text style
        bool styled = false;             // Text: `style` applies, not `font`
        int opacity = 255;               // Polygon fill
        bool outline = true;             // Polygon
    };

    void FillRect(const ChartRect& rect, COLORREF colour) override;
    void SetPen(ChartPenStyle style, int width, COLORREF colour) override;
    void Line(int x0, int y0, int x1, int y1) override;
    void Polyline(const std::vector<ChartPoint>& points) override;
    void SetFont(ChartFont font) override
    {
        m_font = font;
        m_styled = false;
    }
    void SetTextColour(COLORREF colour) override { m_textColour = colour; }
    void Text(int x, int y, std::string_view text, int angleTenths = 0, const ChartRect& clip = {}) override;
    int TextWidth(std::string_view text) override;
    // Report styles: each byte (points * 2 + 2) / 3 pixels wide, a line (points * 4 + 2) / 3 high.
    void SetTextStyle(const ChartTextStyle& style) override;
    int TextHeight() override;
    void FillPolygon(const std::vector<ChartPoint>& points, COLORREF fill, int opacity = 255,
                     bool outline = true) override;
    // Records the picture's size in bytes in `penWidth` and its centre in x0, y0.
    void Picture(std::string_view encoded, int x, int y) override;
    // Polygons filled with this colour.
    std::vector<Op> PolygonsOf(COLORREF colour) const;

    void Clear() { ops.clear(); }
    // The texts drawn, in order.
    std::vector<std::string> Texts() const;
    // The first text op whose text equals `text`, or null.
    const Op* FindText(std::string_view text) const;
    // Lines drawn with this colour.
    std::vector<Op> LinesOf(COLORREF colour) const;

    std::vector<Op> ops;

private:
    ChartPenStyle m_style = ChartPenStyle::Solid;
    int m_width = 1;
    COLORREF m_pen = 0;
    COLORREF m_textColour = 0;
    ChartFont m_font = ChartFont::Label12;
    ChartTextStyle m_textStyle;
    bool m_styled = false;
};
