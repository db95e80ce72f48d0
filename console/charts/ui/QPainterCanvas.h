#pragma once
// The chart canvas on a QImage through QPainter: the memory bitmap of the
// chart window and the PNG images of reports. Uses Qt Gui only. Fonts:
// "Arial" as Liberation Sans (metric-compatible), DejaVu Sans when missing.
// Not thread-safe; one painter per image for the canvas's lifetime (large
// fills and copies are shared out among the chart workers while they wait
// awake, each its own rows).

#include "console/charts/ChartCanvas.h"
#include "console/charts/ChartModel.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainterCanvas : public ChartCanvas {
public:
    // Paints on `image`, which must outlive the canvas.
    explicit QPainterCanvas(QImage& image);
    ~QPainterCanvas() override;
    QPainterCanvas(const QPainterCanvas&) = delete;
    QPainterCanvas& operator=(const QPainterCanvas&) = delete;

    void FillRect(const ChartRect& rect, COLORREF colour) override;
    void SetPen(ChartPenStyle style, int width, COLORREF colour) override;
    void Line(int x0, int y0, int x1, int y1) override;
    void ColumnMarks(int x, int bottom, const int32_t* offsets, size_t count, int length) override;
    void Polyline(const std::vector<ChartPoint>& points) override;
    void SetFont(ChartFont font) override;
    void SetTextColour(COLORREF colour) override;
    void Text(int x, int y, std::string_view text, int angleTenths = 0, const ChartRect& clip = {}) override;
    int TextWidth(std::string_view text) override;
    void SetTextStyle(const ChartTextStyle& style) override;
    int TextHeight() override;
    void FillPolygon(const std::vector<ChartPoint>& points, COLORREF fill, int opacity = 255,
                     bool outline = true) override;
    void Picture(std::string_view encoded, int x, int y) override;
    // The font of a report text style: times*.ttf Liberation Serif, arial*.ttf
    // Liberation Sans, bookos.ttf URW Bookman, another file name its base name
    // as a family; DejaVu Sans last.
    static QFont MakeStyleFont(const ChartTextStyle& style);

    // Draws the lines still batched (lines of one pen are drawn in one call),
    // straight into the scan lines where DirectPixels allows. Of those left to
    // QPainter, downward vertical lines of a solid pen at least 2 pixels wide
    // that overlap or meet are drawn as one: the same pixels, one line instead
    // of many (a column of marks).
    void Flush();
    // Copies a rectangle of another image to the same place on this one.
    void Blit(const QImage& source, const ChartRect& rect);
    QImage& Image() { return m_image; }
    // The texts drawn and not painted over since (a fill or a copy over the
    // place they were drawn at), with that place, oldest first: what the
    // image shows in words.
    struct ShownText {
        int x = 0;
        int y = 0;
        std::string text;
    };
    const std::vector<ShownText>& ShownTexts() const { return m_shown; }
    // Blit's texts: those of `source` inside `rect` replace the ones there.
    void CopyShownTexts(const QPainterCanvas& source, const ChartRect& rect);
    // Whether lines and fills may be written straight into the image's scan
    // lines: a 32-bit image, no clip, no transform. Fills and vertical and
    // horizontal lines of a solid pen 1 to 3 pixels wide then set exactly the
    // pixels QPainter sets, without it; anything else goes through QPainter.
    bool DirectPixels() const;

    // The chart fonts: 13 px normal (axes), 12 px thin (labels).
    static QFont MakeFont(ChartFont font);
    static QColor ToQColor(COLORREF colour);

private:
    // The image's scan lines, looked up once for many spans.
    struct Pixels {
        uchar* bits;
        qsizetype stride;
        int width;
        int height;
    };
    Pixels Target();
    // Sets the pixels [x0, x1) x [y0, y1), cut to the image, to `argb`.
    void FillSpan(int x0, int y0, int x1, int y1, uint32_t argb);
    void FillSpan(const Pixels& target, int x0, int y0, int x1, int y1, uint32_t argb);
    // The same for spans wider than a few pixels.
    void FillWideSpan(const Pixels& target, int x0, int y0, int x1, int y1, uint32_t argb);
    // Draws a vertical or horizontal line of the solid pen into the scan
    // lines; false when the line is neither and QPainter must draw it.
    bool DirectLine(const Pixels& target, const QLine& line);
    // Draws the batch of a solid 1-pixel pen into the scan lines when it holds
    // only vertical and horizontal lines inside the image; false, nothing
    // drawn, otherwise.
    bool DirectThinLines();

    // The pixels a text of a chart font sets, relative to its top-left
    // corner, as runs within a row. Text drawn without antialiasing sets each
    // pixel it covers to the text colour and leaves the others, the same
    // ones wherever it is drawn at whole pixels, so a text drawn once by
    // QPainter (on a scratch image) is drawn again by setting those pixels.
    struct TextRun {
        int16_t y;
        int16_t x0;   // pixels x0 .. x1 - 1
        int16_t x1;
    };
    struct TextMask {
        // False: QPainter draws the text each time (not printable ASCII, too
        // long, or it set pixels the runs cannot tell).
        bool usable = false;
        std::vector<TextRun> runs;
    };
    // The mask of `text` in the current chart font (made and kept the first time).
    const TextMask& MaskOf(std::string_view text);

    // Forgets the shown texts drawn inside `rect`.
    void CoverShownTexts(const ChartRect& rect);
    std::vector<ShownText> m_shown;

    QImage& m_image;
    QPainter m_painter;
    QVector<QLine> m_lines;
    QVector<QLine> m_runs;
    std::vector<uint64_t> m_rowBits;   // rows a column of marks covers (ColumnMarks)
    // The pen as SetPen last set it; the painter's own is set from it when
    // the painter draws with it (ApplyPen), not for what is written straight.
    void ApplyPen();
    COLORREF m_penColour = 0;
    bool m_penPending = false;
    bool m_joinable = false;
    int m_penWidth = 1;
    bool m_penSolid = true;
    uint32_t m_penArgb = 0xFF000000u;
    QColor m_textColour;
    ChartFont m_font = ChartFont::Label12;
    bool m_styled = false;
    QFont m_axisFont;   // the two chart fonts, made once
    QFont m_labelFont;
    int m_axisAscent = 0;
    int m_labelAscent = 0;
    std::array<int, 256> m_widths12{};   // width table of the 12-pixel font, by byte
    // Masks of the texts drawn so far, per chart font (bounded; emptied when full).
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::array<std::unordered_map<std::string, TextMask, TextHash, std::equal_to<>>, 2> m_masks;
    QImage m_scratch;   // where a text is drawn to find its mask, by its painter
    std::unique_ptr<QPainter> m_scratchPainter;
    int m_scratchFont = -1;   // the chart font set on it
};

// A chart window stand-in on images: the memory bitmap and the window's
// client area, for report PNGs, benchmarks and screenshots.
class ImageChartHost : public ChartHost {
public:
    ImageChartHost(int width, int height);
    ~ImageChartHost() override;
    bool IsCurrent(const CViewChartDrv&) const override { return true; }
    int ClientWidth() const override { return m_width; }
    int ClientHeight() const override { return m_height; }
    ChartCanvas* MemoryCanvas() override;
    ChartCanvas* WindowCanvas() override;
    void CopyMemoryToWindow(const ChartRect& rect) override;
    // The window's picture (memory bitmap copy and overlays).
    const QImage& WindowImage();

private:
    int m_width;
    int m_height;
    QImage m_memory;
    QImage m_window;
    std::unique_ptr<QPainterCanvas> m_memoryCanvas;
    std::unique_ptr<QPainterCanvas> m_windowCanvas;
};
