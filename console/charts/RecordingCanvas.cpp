/*
 * Turns drawing calls into a list of Ops that can be searched afterwards, in drawing order.
 * Setting the pen, font or text style records nothing by itself: the current values are copied
 * into each later Op that uses them, so changing them leaves earlier Ops as they were. Text
 * measurement is pure arithmetic on the byte count and the current font or style.
 */
#include "console/charts/RecordingCanvas.h"

void RecordingCanvas::FillRect(const ChartRect& rect, COLORREF colour)
{
    Op op;
    op.kind = Kind::Fill;
    op.rect = rect;
    op.colour = colour;
    ops.push_back(std::move(op));
}

void RecordingCanvas::SetPen(ChartPenStyle style, int width, COLORREF colour)
{
    m_style = style;
    m_width = width;
    m_pen = colour;
}

void RecordingCanvas::Line(int x0, int y0, int x1, int y1)
{
    Op op;
    op.kind = Kind::Line;
    op.x0 = x0;
    op.y0 = y0;
    op.x1 = x1;
    op.y1 = y1;
    op.colour = m_pen;
    op.penWidth = m_width;
    op.penStyle = m_style;
    ops.push_back(std::move(op));
}

void RecordingCanvas::Polyline(const std::vector<ChartPoint>& points)
{
    Op op;
    op.kind = Kind::Polyline;
    op.points = points;
    op.colour = m_pen;
    op.penWidth = m_width;
    op.penStyle = m_style;
    ops.push_back(std::move(op));
}

// The angle and the clip rectangle are not recorded, so a text outside its clip is listed like any
// other.
void RecordingCanvas::Text(int x, int y, std::string_view text, int, const ChartRect&)
{
    Op op;
    op.kind = Kind::Text;
    op.x0 = x;
    op.y0 = y;
    op.text = std::string(text);
    op.colour = m_textColour;
    op.font = m_font;
    op.style = m_textStyle;
    op.styled = m_styled;
    ops.push_back(std::move(op));
}

int RecordingCanvas::TextWidth(std::string_view text)
{
    // Two thirds of the point size, rounded up, for each byte: at 10 points (20 + 2) / 3 = 7
    // pixels, so three bytes measure 21.
    if (m_styled)
        return static_cast<int>(text.size()) * ((m_textStyle.points * 2 + 2) / 3);
    return static_cast<int>(text.size()) * (m_font == ChartFont::Label12 ? 6 : 7);
}

std::vector<std::string> RecordingCanvas::Texts() const
{
    std::vector<std::string> out;
    for (const Op& op : ops)
        if (op.kind == Kind::Text)
            out.push_back(op.text);
    return out;
}

const RecordingCanvas::Op* RecordingCanvas::FindText(std::string_view text) const
{
    // The result points into ops: recording another call may move the elements, and Clear removes
    // them, so use it before either.
    for (const Op& op : ops)
        if (op.kind == Kind::Text && op.text == text)
            return &op;
    return nullptr;
}

std::vector<RecordingCanvas::Op> RecordingCanvas::LinesOf(COLORREF colour) const
{
    std::vector<Op> out;
    // Segments drawn through Polyline have their own kind and are not found here.
    for (const Op& op : ops)
        if (op.kind == Kind::Line && op.colour == colour)
            out.push_back(op);
    return out;
}

void RecordingCanvas::SetTextStyle(const ChartTextStyle& style)
{
    m_textStyle = style;
    // Stays set until SetFont clears it; meanwhile the style decides the metrics and m_font is
    // ignored.
    m_styled = true;
}

int RecordingCanvas::TextHeight()
{
    if (m_styled)
        return (m_textStyle.points * 4 + 2) / 3;
    return m_font == ChartFont::Label12 ? 12 : 13;
}

void RecordingCanvas::FillPolygon(const std::vector<ChartPoint>& points, COLORREF fill, int opacity, bool outline)
{
    Op op;
    op.kind = Kind::Polygon;
    op.points = points;
    op.colour = fill;
    op.opacity = opacity;
    op.outline = outline;
    // Of the pen only the width is kept; colour holds the fill, which is what PolygonsOf compares.
    op.penWidth = m_width;
    ops.push_back(std::move(op));
}

std::vector<RecordingCanvas::Op> RecordingCanvas::PolygonsOf(COLORREF colour) const
{
    std::vector<Op> out;
    for (const Op& op : ops)
        if (op.kind == Kind::Polygon && op.colour == colour)
            out.push_back(op);
    return out;
}

void RecordingCanvas::Picture(std::string_view encoded, int x, int y)
{
    Op op;
    op.kind = Kind::Picture;
    op.x0 = x;
    op.y0 = y;
    op.penWidth = static_cast<int>(encoded.size());
    ops.push_back(std::move(op));
}
