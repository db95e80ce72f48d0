#include "console/charts/ui/QPainterCanvas.h"
#include "console/charts/ChartWorkers.h"
#include "support/TestPaths.h"
#include "tests/console/charts/ChartTestSupport.h"

#include <QDir>
#include <QFontInfo>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>

using namespace chart_test;

namespace {

// The pen the canvas gives QPainter for a chart pen.
QPen CanvasPen(int width, COLORREF colour, bool dots = false)
{
    QPen pen(QPainterCanvas::ToQColor(colour));
    pen.setWidth(width);
    pen.setCapStyle(Qt::FlatCap);
    if (dots)
        pen.setDashPattern({1.0, 1.0});
    return pen;
}

struct CanvasTest : ::testing::Test {
    tess_test::ScratchResultFolder folder{"canvas"};
    ImageChartHost host{1600, 900};
    ChartTable table{host, ChartEnvironment{folder.path(), nullptr, nullptr}};

    CanvasTest()
    {
        SetChartColumns((1510 - 90) / 3 - 1);
        table.SetPlotSize(1510, 850);
    }
};

} // namespace

TEST(QPainterCanvasFonts, ArialStandsInAsLiberationSans)
{
    QFontInfo info(QPainterCanvas::MakeFont(ChartFont::Axis13));
    EXPECT_TRUE(info.family() == "Liberation Sans" || info.family() == "DejaVu Sans") << info.family().toStdString();
    EXPECT_EQ(info.pixelSize(), 13);
    QImage image(200, 50, QImage::Format_RGB32);
    QPainterCanvas canvas(image);
    canvas.SetFont(ChartFont::Label12);
    EXPECT_GT(canvas.TextWidth("WWW"), canvas.TextWidth("iii"));
    EXPECT_EQ(canvas.TextWidth(""), 0);
}

TEST(QPainterCanvasPixels, LinesFillsAndText)
{
    QImage image(100, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainterCanvas canvas(image);
        canvas.FillRect({10, 10, 5, 5}, 0x0000FF);   // COLORREF red
        canvas.SetPen(ChartPenStyle::Solid, 1, 0xFF0000);   // blue
        canvas.Line(50, 5, 50, 40);
        canvas.SetTextColour(0x000000);
        canvas.SetFont(ChartFont::Axis13);
        canvas.Text(60, 20, "Hi");
    }
    EXPECT_EQ(image.pixelColor(12, 12), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(16, 12), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(50, 20), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(51, 20), QColor(Qt::white));
    bool ink = false;
    for (int x = 60; x < 80; ++x)
        for (int y = 20; y < 35; ++y)
            ink |= image.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_TRUE(ink);
}

TEST(QPainterCanvasPixels, JoinedMarksCoverTheSamePixels)
{
    // Seeded columns of short marks (overlapping, meeting, apart), some upward,
    // some slanted, at pen widths 1 to 3: the canvas, which draws the joined
    // runs, sets the pixels that drawing the lines as they came in one batch sets.
    std::mt19937 rng(3);
    for (int round = 0; round < 60; ++round) {
        const int width = 1 + round % 3;
        QVector<QLine> lines;
        for (int i = 0; i < 300; ++i) {
            int x = 5 + int(rng() % 40) * 3, y = 5 + int(rng() % 80);
            const int length = int(rng() % 6);
            if (!lines.isEmpty() && rng() % 4 == 0) {
                // Joined to the line before, as a column's marks often are.
                x = lines.back().x2();
                y = lines.back().y2();
            }
            switch (rng() % 8) {
            case 0: lines.append(QLine(x, y + length, x, y)); break;
            case 1: lines.append(QLine(x, y, x + length, y + 2)); break;
            default: lines.append(QLine(x, y, x, y + length)); break;
            }
        }
        QImage joined(140, 100, QImage::Format_RGB32), single(140, 100, QImage::Format_RGB32);
        joined.fill(Qt::white);
        single.fill(Qt::white);
        {
            QPainterCanvas canvas(joined);
            canvas.SetPen(ChartPenStyle::Solid, width, 0x30A050);
            for (const QLine& l : lines)
                canvas.Line(l.x1(), l.y1(), l.x2(), l.y2());
        }
        {
            QPainter painter(&single);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(CanvasPen(width, 0x30A050));
            painter.drawLines(lines);
        }
        ASSERT_EQ(joined, single) << "round " << round << ", pen width " << width;
    }
}

TEST(QPainterCanvasPixels, PolylinesAndOutlinesTakeThePenSetLast)
{
    // Pens set one after the other, some with text, fills or marks between
    // them and the drawing that uses them: polylines and polygon outlines
    // are drawn with the last pen set, as QPainter draws them with it.
    struct Pen {
        ChartPenStyle style;
        int width;
        COLORREF colour;
    };
    const Pen pens[] = {{ChartPenStyle::Solid, 2, 0x000000}, {ChartPenStyle::Dot, 1, 0x606060},
                        {ChartPenStyle::Solid, 1, 0xC00000}, {ChartPenStyle::Solid, 3, 0x00A000}};
    QImage canvasImage(120, 90, QImage::Format_RGB32), plain(120, 90, QImage::Format_RGB32);
    canvasImage.fill(Qt::white);
    plain.fill(Qt::white);
    {
        QPainterCanvas canvas(canvasImage);
        canvas.SetTextColour(0x0000FF);
        for (int i = 0; i < 8; ++i) {
            const Pen& first = pens[size_t(i) % 4];
            const Pen& second = pens[size_t(i + 1) % 4];
            canvas.SetPen(first.style, first.width, first.colour);
            canvas.Text(5 + 10 * i, 70, "x");
            canvas.SetPen(second.style, second.width, second.colour);
            canvas.FillRect({100, 5 + 10 * i, 6, 4}, 0x808000);
            if (i % 2)
                canvas.Polyline({{5 + 10 * i, 5}, {12 + 10 * i, 40}, {5 + 10 * i, 60}});
            else
                canvas.FillPolygon({{5 + 10 * i, 5}, {14 + 10 * i, 30}, {5 + 10 * i, 55}}, 0x00C0C0, 255, true);
        }
    }
    {
        QPainter painter(&plain);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        for (int i = 0; i < 8; ++i) {
            const Pen& second = pens[size_t(i + 1) % 4];
            painter.save();
            painter.setFont(QPainterCanvas::MakeFont(ChartFont::Label12));
            painter.setPen(QColor(255, 0, 0));
            painter.drawText(5 + 10 * i, 70 + QFontMetrics(painter.font()).ascent(), "x");
            painter.restore();
            painter.fillRect(100, 5 + 10 * i, 6, 4, QPainterCanvas::ToQColor(0x808000));
            painter.setPen(CanvasPen(second.width, second.colour, second.style == ChartPenStyle::Dot));
            if (i % 2) {
                painter.drawPolyline(QPolygon({QPoint(5 + 10 * i, 5), QPoint(12 + 10 * i, 40), QPoint(5 + 10 * i, 60)}));
            } else {
                painter.save();
                painter.setBrush(QPainterCanvas::ToQColor(0x00C0C0));
                painter.drawPolygon(QPolygon({QPoint(5 + 10 * i, 5), QPoint(14 + 10 * i, 30), QPoint(5 + 10 * i, 55)}));
                painter.restore();
            }
        }
    }
    ASSERT_EQ(canvasImage, plain);
}

TEST(QPainterCanvasPixels, ColumnsOfMarksSetWhatTheirLinesSet)
{
    // Seeded columns of marks (offsets repeated, apart and overlapping, some
    // out of the image above and below, marks of no length), with solid pens
    // 1 to 4 pixels wide, a dotted one, and now and then a line batched
    // before them: the canvas sets the pixels QPainter sets drawing each
    // mark as a line of the pen, the lines of one pen in one batch.
    std::mt19937 rng(17);
    for (int round = 0; round < 80; ++round) {
        const int w = 40 + int(rng() % 40), h = 30 + int(rng() % 60);
        const int width = 1 + round % 4;
        const bool dotted = round % 9 == 8, before = round % 5 == 4;
        const int length = round % 7 == 6 ? 0 : 1 + int(rng() % 4);
        struct Column {
            int x, bottom;
            std::vector<int32_t> offsets;
        };
        std::vector<Column> columns;
        for (int k = 0; k < 6; ++k) {
            Column c{int(rng() % uint32_t(w + 6)) - 3, h - 1 - int(rng() % 8) + (k == 5 ? 10 : 0), {}};
            const int n = int(rng() % 60);
            for (int i = 0; i < n; ++i)
                c.offsets.push_back(int32_t(rng() % uint32_t(h + 10)) - 4);
            columns.push_back(std::move(c));
        }
        QImage marked(w, h, QImage::Format_RGB32), plain(w, h, QImage::Format_RGB32);
        marked.fill(Qt::white);
        plain.fill(Qt::white);
        const COLORREF colour = 0x2040C0 + COLORREF(round);
        {
            QPainterCanvas canvas(marked);
            for (const Column& c : columns) {
                canvas.SetPen(dotted ? ChartPenStyle::Dot : ChartPenStyle::Solid, width, colour);
                if (before)
                    canvas.Line(c.x - 4, c.bottom - 3, c.x + 5, c.bottom - 9);
                canvas.ColumnMarks(c.x, c.bottom, c.offsets.data(), c.offsets.size(), length);
            }
        }
        {
            QPainter painter(&plain);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(CanvasPen(width, colour, dotted));
            for (const Column& c : columns) {
                QVector<QLine> batch;
                if (before)
                    batch.append(QLine(c.x - 4, c.bottom - 3, c.x + 5, c.bottom - 9));
                for (int32_t off : c.offsets)
                    batch.append(QLine(c.x, c.bottom - off, c.x, c.bottom - off + length));
                painter.drawLines(batch);
            }
        }
        ASSERT_EQ(marked, plain) << "round " << round << ", pen width " << width << ", length " << length;
    }
}

// An Event chart drawn on the image: bars at the columns 92 + 3k, nothing
// between them; the picture is kept for a person to look at.
TEST_F(CanvasTest, EventBarsAtTheirColumns)
{
    std::vector<Point> points;
    for (int i = 0; i < 300; ++i)
        points.push_back({1700000000 + i * 60, 1 + (i * 7) % 13});
    WriteGraph(folder.path() / "ev.grf", points);
    WriteGraph(folder.path() / "dec.grf", points);
    CViewChartDrv* c = table.AddChart("");
    c->InitChart(0xFFFFFF, 4);
    c->AddSplit();
    c->AddSplit();
    c->splits[1]->flags = 0x80;
    c->splits[2]->flags = 0x12;
    ChartGraph* ev = c->AddGraph("events", ORIGIN_LIST, (folder.path() / "ev.grf").string(), GRAPH_EVENT);
    c->SetGraphStyle(ev, 1, 0x0000C0, 1);
    ChartGraph* dec = c->AddGraph("numbers", ORIGIN_LIST, (folder.path() / "dec.grf").string(), GRAPH_DECIMAL);
    c->SetGraphStyle(dec, 2, 0x008000, 2);
    c->GotoLast(-1);
    c->ComputeSplitRange(1);
    c->ComputeSplitRange(2);
    c->showMarks = 0;        // no "Beg." and cursor over the bars
    c->cursorMoved = false;
    c->Paint();
    const QImage& img = host.WindowImage();
    const ChartSplit& s = *c->splits[1];
    int barColumns = 0;
    for (int k = 0; k < g_chartColumns; ++k) {
        uint32_t v;
        if (!ev->FirstValue(k, v))
            continue;
        int x = 92 + 3 * k;
        EXPECT_EQ(img.pixelColor(x, s.bottom - 3), QColor(0xC0, 0, 0)) << k;
        EXPECT_EQ(img.pixelColor(x + 1, s.bottom - 3), QColor(Qt::white)) << k;
        EXPECT_EQ(img.pixelColor(x + 2, s.bottom - 3), QColor(Qt::white)) << k;
        ++barColumns;
    }
    EXPECT_EQ(barColumns, 300);
    c->showMarks = 1;
    c->cursorMoved = true;
    c->Paint();
    QDir().mkpath(QString::fromUtf8(TESS_BINARY_DIR) + "/screenshots");
    EXPECT_TRUE(img.save(QString::fromUtf8(TESS_BINARY_DIR) + "/screenshots/chart_view.png"));
}

namespace {

// One drawing step of the seeded comparison below.
struct DrawStep {
    enum Kind { Pen, Dots, Line, Fill } kind;
    int a, b, c, d;   // pen: width; line: ends; fill: rectangle
    COLORREF colour;
};

std::vector<DrawStep> SeededSteps(std::mt19937& rng, int w, int h, bool inside)
{
    // Coordinates run a little past every edge, or (`inside`) reach the edges
    // without passing them and no line is slanted, as marks in a plot; lines
    // are mostly vertical or horizontal (either way, some of no length); pens
    // 1 to 3 pixels wide, now and then a dotted one; fills between them.
    auto coord = [&](int size) { return int(rng() % unsigned(size + 12)) - 6; };
    auto clamp = [&](int v, int size) { return inside ? std::clamp(v, 0, size - 1) : v; };
    std::vector<DrawStep> steps;
    for (int i = 0; i < 400; ++i) {
        const unsigned pick = rng() % 40;
        const COLORREF colour = COLORREF(rng() & 0xFFFFFF);
        if (pick == 0)
            steps.push_back({DrawStep::Pen, 1 + int(rng() % 3), 0, 0, 0, colour});
        else if (pick == 1)
            steps.push_back({DrawStep::Dots, 1, 0, 0, 0, colour});
        else if (pick == 2)
            steps.push_back({DrawStep::Fill, coord(w), coord(h), int(rng() % 20) - 2, int(rng() % 20) - 2, colour});
        else {
            const int x = clamp(coord(w), w), y = clamp(coord(h), h), length = int(rng() % 9) - 4;
            switch (rng() % 7) {
            case 0: steps.push_back({DrawStep::Line, x, y, x, y, 0}); break;
            case 1:
                if (!inside) {
                    steps.push_back({DrawStep::Line, x, y, x + length, y + int(rng() % 5) - 2, 0});
                    break;
                }
                [[fallthrough]];
            case 2:
            case 3: steps.push_back({DrawStep::Line, x, y, clamp(x + length, w), y, 0}); break;
            default: steps.push_back({DrawStep::Line, x, y, x, clamp(y + length, h), 0}); break;
            }
        }
    }
    return steps;
}

} // namespace

// Lines and fills written straight into the scan lines set, byte for byte,
// the pixels plain QPainter sets for the same calls, at every edge.
TEST(QPainterCanvasPixels, DirectLinesAndFillsMatchQPainter)
{
    std::mt19937 rng(11);
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};
    for (int round = 0; round < 120; ++round) {
        const int w = 20 + int(rng() % 60), h = 20 + int(rng() % 60);
        const QImage::Format format = formats[round % 2];
        const int firstWidth = 1 + round % 3;
        const std::vector<DrawStep> steps = SeededSteps(rng, w, h, round % 4 >= 2);
        QImage direct(w, h, format), plain(w, h, format);
        direct.fill(Qt::white);
        plain.fill(Qt::white);
        {
            QPainterCanvas canvas(direct);
            ASSERT_TRUE(canvas.DirectPixels());
            canvas.SetPen(ChartPenStyle::Solid, firstWidth, 0x102030);
            for (const DrawStep& s : steps) {
                switch (s.kind) {
                case DrawStep::Pen: canvas.SetPen(ChartPenStyle::Solid, s.a, s.colour); break;
                case DrawStep::Dots: canvas.SetPen(ChartPenStyle::Dot, 1, s.colour); break;
                case DrawStep::Line: canvas.Line(s.a, s.b, s.c, s.d); break;
                case DrawStep::Fill: canvas.FillRect({s.a, s.b, s.c, s.d}, s.colour); break;
                }
            }
        }
        {
            QPainter painter(&plain);
            painter.setRenderHint(QPainter::Antialiasing, false);
            auto pen = [&](int width, COLORREF colour, bool dots) { painter.setPen(CanvasPen(width, colour, dots)); };
            // The lines of one pen in one batch, as the canvas hands them on.
            QVector<QLine> batch;
            auto flush = [&] {
                painter.drawLines(batch);
                batch.clear();
            };
            pen(firstWidth, 0x102030, false);
            for (const DrawStep& s : steps) {
                switch (s.kind) {
                case DrawStep::Pen: flush(); pen(s.a, s.colour, false); break;
                case DrawStep::Dots: flush(); pen(1, s.colour, true); break;
                case DrawStep::Line: batch.append(QLine(s.a, s.b, s.c, s.d)); break;
                case DrawStep::Fill:
                    flush();
                    if (s.c > 0 && s.d > 0)
                        painter.fillRect(s.a, s.b, s.c, s.d, QPainterCanvas::ToQColor(s.colour));
                    break;
                }
            }
            flush();
        }
        ASSERT_EQ(direct.sizeInBytes(), plain.sizeInBytes());
        ASSERT_EQ(0, std::memcmp(direct.constBits(), plain.constBits(), size_t(direct.sizeInBytes())))
            << "round " << round << ", image " << w << " x " << h;
    }
}

// Texts of the chart fonts drawn again and again (their pixels set from
// what the first drawing set), among lines and fills, inside the image and
// over its edges, in both fonts and several colours: the same bytes as
// QPainter drawing each text where the canvas is asked to.
TEST(QPainterCanvasPixels, TextsDrawnAgainSetWhatQPainterSets)
{
    const std::vector<std::string> texts = {
        "0%", "100%", "1000", "6199", "12.50", "# 1", "Scale:1 day", "Mon", "14 Dec 2026", "12h00",
        "user4711@host12", "10.0.12.255", "End", "Beg.", ">>4567", "W", "i", "", " ", "AV To fi ffl Wa",
        "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "a\xCC\x81" "b",
        "Latin-1 caf\xE9", "tab\there", "jgpqy_|", std::string(60, 'M'), std::string(200, 'w'),
        // Marks stacked far above the line.
        [] {
            std::string zalgo = "Z";
            for (int i = 0; i < 14; ++i)
                zalgo += "\xCC\x81\xCC\x8A";
            return zalgo;
        }(),
    };
    const COLORREF colours[] = {0x000000, 0x0000C0, 0xC0C000, 0xFFFFFF};
    std::mt19937 rng(23);
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        const int w = 240, h = 90;
        QImage direct(w, h, format), plain(w, h, format);
        direct.fill(QColor(0xE0, 0xF0, 0xF0));
        plain.fill(QColor(0xE0, 0xF0, 0xF0));
        QPainterCanvas canvas(direct);
        QPainter painter(&plain);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        for (int round = 0; round < 600; ++round) {
            const std::string& text = texts[rng() % texts.size()];
            const ChartFont font = rng() % 2 ? ChartFont::Axis13 : ChartFont::Label12;
            const COLORREF colour = colours[rng() % 4];
            // Mostly inside, now and then over an edge.
            const int x = int(rng() % uint32_t(w + 40)) - 30, y = int(rng() % uint32_t(h + 20)) - 15;
            canvas.SetFont(font);
            canvas.SetTextColour(colour);
            canvas.Text(x, y, text);
            const QFont qfont = QPainterCanvas::MakeFont(font);
            painter.setFont(qfont);
            painter.save();
            painter.setPen(QPainterCanvas::ToQColor(colour));
            painter.translate(x, y);
            const QString string = QString::fromUtf8(text.data(), qsizetype(text.size()));
            painter.drawText(0, QFontMetrics(qfont).ascent(),
                             string.contains(QChar::ReplacementCharacter)
                                 ? QString::fromLatin1(text.data(), qsizetype(text.size()))
                                 : string);
            painter.restore();
            if (round % 50 == 49) {
                // A fill over part of it, through both.
                const int fx = int(rng() % uint32_t(w)), fy = int(rng() % uint32_t(h));
                canvas.FillRect({fx, fy, 30, 12}, 0x808080);
                painter.fillRect(fx, fy, 30, 12, QPainterCanvas::ToQColor(0x808080));
            }
        }
        canvas.Flush();
        painter.end();
        ASSERT_EQ(0, std::memcmp(direct.constBits(), plain.constBits(), size_t(direct.sizeInBytes())))
            << "format " << int(format);
        // Something was drawn at all.
        EXPECT_NE(direct, [&] {
            QImage empty(w, h, format);
            empty.fill(QColor(0xE0, 0xF0, 0xF0));
            return empty;
        }());
    }
}

// A clip set on the painter (as text drawing sets one) sends lines back to
// QPainter; after it is gone the direct path is taken again.
TEST(QPainterCanvasPixels, DirectPathOnlyWithoutClipOrTransform)
{
    QImage image(50, 50, QImage::Format_RGB32);
    QPainterCanvas canvas(image);
    EXPECT_TRUE(canvas.DirectPixels());
    canvas.Text(5, 5, "x", 0, {0, 0, 10, 10});
    EXPECT_TRUE(canvas.DirectPixels());
    QImage indexed(50, 50, QImage::Format_RGB16);
    QPainterCanvas other(indexed);
    EXPECT_FALSE(other.DirectPixels());
}

// Rectangles of the memory bitmap copied to the window, inside it, over its
// edges and off it: the same bytes as QPainter's copy.
TEST(QPainterCanvasPixels, BlitCopiesWhatQPainterCopies)
{
    std::mt19937 rng(17);
    QImage source(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
    for (int round = 0; round < 200; ++round) {
        // The window is at times smaller or larger than the bitmap.
        const int w = 40 + int(rng() % 40), h = 30 + int(rng() % 30);
        const ChartRect r{int(rng() % 90) - 20, int(rng() % 70) - 20, int(rng() % 80) - 5, int(rng() % 60) - 5};
        QImage direct(w, h, QImage::Format_RGB32), plain(w, h, QImage::Format_RGB32);
        direct.fill(0xFF123456u);
        plain.fill(0xFF123456u);
        {
            QPainterCanvas canvas(direct);
            ASSERT_TRUE(canvas.DirectPixels());
            canvas.Blit(source, r);
        }
        {
            QPainter painter(&plain);
            painter.drawImage(QPoint(r.x, r.y), source, QRect(r.x, r.y, r.width, r.height));
        }
        ASSERT_EQ(0, std::memcmp(direct.constBits(), plain.constBits(), size_t(direct.sizeInBytes())))
            << "round " << round << ": " << r.x << "," << r.y << " " << r.width << " x " << r.height << " on " << w
            << " x " << h;
    }
}

namespace {

// Draws each rectangle on a window-sized picture through the canvas while the
// chart workers wait awake (large work is shared out among them) and through
// QPainter: the two pictures must be the same, byte for byte.
template <class Canvas, class Painter>
void SharedAmongTheWorkersAsQPainter(std::initializer_list<ChartRect> rects, Canvas drawShared, Painter drawPlain)
{
    for (const ChartRect& r : rects) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + " x " +
                     std::to_string(r.height));
        QImage direct(1600, 900, QImage::Format_RGB32), plain(1600, 900, QImage::Format_RGB32);
        direct.fill(0xFF123456u);
        plain.fill(0xFF123456u);
        {
            QPainterCanvas canvas(direct);
            ChartWorkers::Shared().Expect();
            ASSERT_TRUE(ChartWorkers::Shared().Threads() == 0 || ChartWorkers::Shared().Awake());
            drawShared(canvas, r);
        }
        {
            QPainter painter(&plain);
            drawPlain(painter, r);
        }
        EXPECT_EQ(0, std::memcmp(direct.constBits(), plain.constBits(), size_t(direct.sizeInBytes())));
    }
    ChartWorkers::Shared().Settle();
}

} // namespace

TEST(QPainterCanvasPixels, LargeBlitSharedAmongTheWorkersCopiesWhatQPainterCopies)
{
    // A picture of a window's size: its rows are shared out among the
    // workers; every row lands once, in its place.
    std::mt19937 rng(23);
    QImage source(1700, 1000, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
    SharedAmongTheWorkersAsQPainter(
        {{0, 26, 1600, 874}, {-30, -10, 1700, 1000}, {5, 3, 1593, 895}, {700, 450, 1000, 700}},
        [&](QPainterCanvas& canvas, const ChartRect& r) { canvas.Blit(source, r); },
        [&](QPainter& painter, const ChartRect& r) {
            painter.drawImage(QPoint(r.x, r.y), source, QRect(r.x, r.y, r.width, r.height));
        });
}

TEST(QPainterCanvasPixels, LargeFillSharedAmongTheWorkersFillsWhatQPainterFills)
{
    // A fill of the plot's size: its rows are shared out among the workers;
    // every row is filled once, in its place, and nothing around it.
    SharedAmongTheWorkersAsQPainter(
        {{90, 50, 1420, 800}, {-30, -10, 1700, 1000}, {0, 600, 1600, 299}, {700, 3, 900, 897}},
        [](QPainterCanvas& canvas, const ChartRect& r) { canvas.FillRect(r, 0xE0F0C0); },
        [](QPainter& painter, const ChartRect& r) {
            painter.fillRect(r.x, r.y, r.width, r.height, QPainterCanvas::ToQColor(0xE0F0C0));
        });
}
