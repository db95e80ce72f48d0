#include "console/charts/ui/QPainterCanvas.h"

#include "console/charts/ChartWorkers.h"
#include "console/frame/ui/NameText.h"

#include <QFontMetrics>

#include <algorithm>
#include <bit>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <QStringList>

namespace {

// A fill or a copy of at least this many bytes is shared out among the chart workers.
constexpr int64_t kSharedFillBytes = int64_t(1) << 20;

} // namespace

QFont QPainterCanvas::MakeFont(ChartFont font)
{
    QFont f;
    f.setFamilies(QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(font == ChartFont::Axis13 ? 13 : 12);
    f.setWeight(font == ChartFont::Axis13 ? QFont::Normal : QFont::Thin);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

QColor QPainterCanvas::ToQColor(COLORREF c)
{
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

QPainterCanvas::QPainterCanvas(QImage& image) : m_image(image), m_painter(&image)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, false);
    m_axisFont = MakeFont(ChartFont::Axis13);
    m_labelFont = MakeFont(ChartFont::Label12);
    m_axisAscent = QFontMetrics(m_axisFont).ascent();
    m_labelAscent = QFontMetrics(m_labelFont).ascent();
    SetFont(ChartFont::Label12);
    QFontMetrics metrics(m_labelFont);
    for (int b = 0; b < 256; ++b)
        m_widths12[size_t(b)] = metrics.horizontalAdvance(QChar(b));
}

QPainterCanvas::~QPainterCanvas()
{
    m_scratchPainter.reset();
    Flush();
    m_painter.end();
}

bool QPainterCanvas::DirectPixels() const
{
    const QImage::Format format = m_image.format();
    return (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
            format == QImage::Format_ARGB32_Premultiplied) &&
           m_image.devicePixelRatio() == 1.0 && m_painter.isActive() && !m_painter.hasClipping() &&
           m_painter.transform().isIdentity() && m_painter.opacity() == 1.0 &&
           m_painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

QPainterCanvas::Pixels QPainterCanvas::Target()
{
    // An image under an active painter is never shared (copies of it are
    // deep), so bits() does not detach from what the painter draws on.
    return {m_image.bits(), m_image.bytesPerLine(), m_image.width(), m_image.height()};
}

inline void QPainterCanvas::FillSpan(const Pixels& target, int x0, int y0, int x1, int y1, uint32_t argb)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, target.width);
    y1 = std::min(y1, target.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (x1 - x0 > 8) {
        FillWideSpan(target, x0, y0, x1, y1, argb);
        return;
    }
    // A line's few pixels a row.
    const size_t n = size_t(x1 - x0);
    uchar* row = target.bits + target.stride * y0 + qsizetype(x0) * 4;
    for (int y = y0; y < y1; ++y, row += target.stride) {
        auto* pixels = reinterpret_cast<uint32_t*>(row);
        for (size_t i = 0; i < n; ++i)
            pixels[i] = argb;
    }
}

void QPainterCanvas::FillSpan(int x0, int y0, int x1, int y1, uint32_t argb)
{
    FillSpan(Target(), x0, y0, x1, y1, argb);
}

void QPainterCanvas::FillWideSpan(const Pixels& target, int x0, int y0, int x1, int y1, uint32_t argb)
{
    uchar* const bits = target.bits;
    const qsizetype stride = target.stride;
    auto* first = reinterpret_cast<uint32_t*>(bits + stride * y0) + x0;
    const size_t n = size_t(x1 - x0);
    // A wide fill: one row set, the others copied from it.
    std::fill(first, first + n, argb);
    const auto copy = [&](int from, int to) {
        for (int y = from; y < to; ++y)
            std::memcpy(reinterpret_cast<uint32_t*>(bits + stride * y) + x0, first, n * 4);
    };
    // A large one, while the chart workers are awake for a paint, is shared
    // out among them, each its share of the rows.
    ChartWorkers& workers = ChartWorkers::Shared();
    if (int64_t(n) * 4 * (y1 - y0) >= kSharedFillBytes && y1 - y0 > 2 && workers.Awake()) {
        const int parts = std::min(workers.Threads() + 1, y1 - y0 - 1);
        const int top = y0 + 1, height = y1 - y0 - 1;
        const std::function<void(int)> share = [&](int i) {
            copy(top + int(int64_t(height) * i / parts), top + int(int64_t(height) * (i + 1) / parts));
        };
        workers.Start(parts, share, true).Finish();
        return;
    }
    copy(y0 + 1, y1);
}

bool QPainterCanvas::DirectLine(const Pixels& target, const QLine& l)
{
    // Coordinates this far out go through QPainter's own clipping.
    constexpr int kNear = 16384;
    if (std::abs(l.x1()) > kNear || std::abs(l.y1()) > kNear || std::abs(l.x2()) > kNear ||
        std::abs(l.y2()) > kNear)
        return false;
    // A flat-capped pen of width w covers, across the line, the w pixels
    // starting w / 2 before it; along the line, from the smaller end up to the
    // larger one left out, whichever way the line runs. A line of no length
    // is one pixel at 1 pixel wide and nothing when wider.
    const int w = m_penWidth;
    const int before = w / 2;
    if (l.x1() == l.x2()) {
        if (l.y1() == l.y2()) {
            if (w == 1)
                FillSpan(target, l.x1(), l.y1(), l.x1() + 1, l.y1() + 1, m_penArgb);
            return true;
        }
        FillSpan(target, l.x1() - before, std::min(l.y1(), l.y2()), l.x1() - before + w, std::max(l.y1(), l.y2()),
                 m_penArgb);
        return true;
    }
    if (l.y1() == l.y2()) {
        FillSpan(target, std::min(l.x1(), l.x2()), l.y1() - before, std::max(l.x1(), l.x2()), l.y1() - before + w,
                 m_penArgb);
        return true;
    }
    return false;
}

bool QPainterCanvas::DirectThinLines()
{
    // Only batches of vertical and horizontal lines inside the image: QPainter
    // cuts no line of them, and their pixels follow the rule below.
    const int w = m_image.width(), h = m_image.height();
    for (const QLine& l : m_lines) {
        if (l.x1() != l.x2() && l.y1() != l.y2())
            return false;
        if (std::min(l.x1(), l.x2()) < 0 || std::max(l.x1(), l.x2()) >= w || std::min(l.y1(), l.y2()) < 0 ||
            std::max(l.y1(), l.y2()) >= h)
            return false;
    }
    // A 1-pixel line covers its pixels from the smaller end up to the larger
    // one left out, and a line of no length its one pixel. Within one batch
    // QPainter also sets the larger end of a line running up (left) when the
    // last line with length before it on the same axis ran down (right).
    enum class Run { None, Down, Up, Right, Left } last = Run::None;
    const Pixels target = Target();
    for (const QLine& l : m_lines) {
        if (l.x1() == l.x2() && l.y1() == l.y2()) {
            FillSpan(target, l.x1(), l.y1(), l.x1() + 1, l.y1() + 1, m_penArgb);
        } else if (l.x1() == l.x2()) {
            const Run run = l.y2() > l.y1() ? Run::Down : Run::Up;
            const int extra = run == Run::Up && last == Run::Down ? 1 : 0;
            FillSpan(target, l.x1(), std::min(l.y1(), l.y2()), l.x1() + 1, std::max(l.y1(), l.y2()) + extra,
                     m_penArgb);
            last = run;
        } else {
            const Run run = l.x2() > l.x1() ? Run::Right : Run::Left;
            const int extra = run == Run::Left && last == Run::Right ? 1 : 0;
            FillSpan(target, std::min(l.x1(), l.x2()), l.y1(), std::max(l.x1(), l.x2()) + extra, l.y1() + 1,
                     m_penArgb);
            last = run;
        }
    }
    return true;
}

void QPainterCanvas::Flush()
{
    if (m_lines.isEmpty())
        return;
    if (m_penSolid && m_penWidth == 1 && DirectPixels() && DirectThinLines()) {
        m_lines.clear();
        return;
    }
    if (m_penSolid && m_penWidth >= 2 && m_penWidth <= 3 && DirectPixels()) {
        // One opaque colour of a wide pen: the pixels set are the same in any
        // order, so the straight lines are written here and only the slanted
        // ones left.
        qsizetype kept = 0;
        const Pixels target = Target();
        for (const QLine& l : m_lines)
            if (!DirectLine(target, l))
                m_lines[kept++] = l;
        m_lines.resize(kept);
        if (m_lines.isEmpty())
            return;
    }
    if (m_joinable && m_lines.size() > 1) {
        // A wide opaque solid pen without antialiasing: the order of its lines
        // does not matter, and overlapping downward segments of one column
        // cover the pixels of the segment that spans them.
        m_runs.clear();
        qsizetype kept = 0;
        for (const QLine& l : m_lines) {
            if (l.x1() == l.x2() && l.y1() < l.y2())
                m_runs.append(l);
            else
                m_lines[kept++] = l;
        }
        m_lines.resize(kept);
        std::sort(m_runs.begin(), m_runs.end(), [](const QLine& a, const QLine& b) {
            return a.x1() != b.x1() ? a.x1() < b.x1() : a.y1() < b.y1();
        });
        for (qsizetype i = 0; i < m_runs.size();) {
            const int x = m_runs[i].x1(), top = m_runs[i].y1();
            int bottom = m_runs[i].y2();
            qsizetype j = i + 1;
            for (; j < m_runs.size() && m_runs[j].x1() == x && m_runs[j].y1() <= bottom; ++j)
                bottom = std::max(bottom, m_runs[j].y2());
            m_lines.append(QLine(x, top, x, bottom));
            i = j;
        }
    }
    ApplyPen();
    m_painter.drawLines(m_lines);
    m_lines.clear();
}

void QPainterCanvas::CoverShownTexts(const ChartRect& r)
{
    std::erase_if(m_shown, [&r](const ShownText& t) {
        return t.x >= r.x && t.x < r.x + r.width && t.y >= r.y && t.y < r.y + r.height;
    });
}

void QPainterCanvas::CopyShownTexts(const QPainterCanvas& source, const ChartRect& r)
{
    CoverShownTexts(r);
    for (const ShownText& t : source.m_shown)
        if (t.x >= r.x && t.x < r.x + r.width && t.y >= r.y && t.y < r.y + r.height)
            m_shown.push_back(t);
}

void QPainterCanvas::FillRect(const ChartRect& r, COLORREF colour)
{
    Flush();
    if (r.width <= 0 || r.height <= 0)
        return;
    CoverShownTexts(r);
    if (DirectPixels() && std::abs(r.x) <= (1 << 24) && std::abs(r.y) <= (1 << 24) && r.width <= (1 << 24) &&
        r.height <= (1 << 24)) {
        FillSpan(r.x, r.y, r.x + r.width, r.y + r.height, 0xFF000000u | ToQColor(colour).rgb());
        return;
    }
    m_painter.fillRect(r.x, r.y, r.width, r.height, ToQColor(colour));
}

void QPainterCanvas::SetPen(ChartPenStyle style, int width, COLORREF colour)
{
    Flush();
    m_penWidth = std::max(width, 1);
    m_penSolid = style != ChartPenStyle::Dot;
    m_penColour = colour;
    m_penArgb = 0xFF000000u | ToQColor(colour).rgb();
    // One-pixel lines are drawn by a stroker whose pixels depend on the order
    // and the joints of the lines of a batch; wider ones are filled shapes.
    m_joinable = style != ChartPenStyle::Dot && width >= 2;
    // Given to the painter when it draws with it (lines written straight
    // into the scan lines need none).
    m_penPending = true;
}

void QPainterCanvas::ApplyPen()
{
    if (!m_penPending)
        return;
    QPen pen(ToQColor(m_penColour));
    pen.setWidth(m_penWidth);
    pen.setCapStyle(Qt::FlatCap);
    if (!m_penSolid)
        pen.setDashPattern({1.0, 1.0});
    m_painter.setPen(pen);
    m_penPending = false;
}

void QPainterCanvas::Line(int x0, int y0, int x1, int y1)
{
    m_lines.append(QLine(x0, y0, x1, y1));
}

void QPainterCanvas::ColumnMarks(int x, int bottom, const int32_t* offsets, size_t count, int length)
{
    // A solid pen 2 or 3 pixels wide, nothing batched yet: the pixels are
    // set at once (one opaque colour: in any order, the same ones). Each
    // mark covers, across, the pen's width from width / 2 before x and,
    // down, the rows from its top up to top + length left out; the rows of
    // all of them are gathered, then each run of them set once.
    constexpr int kNear = 8192;
    bool direct = m_lines.isEmpty() && m_penSolid && m_penWidth >= 2 && m_penWidth <= 3 && length > 0 &&
                  length <= kNear && std::abs(x) <= kNear && std::abs(bottom) <= kNear && DirectPixels();
    for (size_t i = 0; direct && i < count; ++i)
        direct = std::abs(offsets[i]) <= kNear;
    if (!direct) {
        ChartCanvas::ColumnMarks(x, bottom, offsets, count, length);
        return;
    }
    const Pixels target = Target();
    const int height = target.height;
    if (count == 0 || height <= 0)
        return;
    m_rowBits.assign(size_t(height + 63) / 64, 0);
    uint64_t* const bits = m_rowBits.data();
    for (size_t i = 0; i < count; ++i) {
        const int top = bottom - offsets[i];
        for (int y = std::max(top, 0), end = std::min(top + length, height); y < end; ++y)
            bits[size_t(y) / 64] |= uint64_t(1) << (y % 64);
    }
    const int left = x - m_penWidth / 2, right = left + m_penWidth;
    for (int y = 0; y < height;) {
        const uint64_t word = bits[size_t(y) / 64] >> (y % 64);
        if (word == 0) {
            y = (y / 64 + 1) * 64;
            continue;
        }
        const int from = y + std::countr_zero(word);
        int to = from + 1;
        while (to < height && (bits[size_t(to) / 64] >> (to % 64)) & 1)
            ++to;
        FillSpan(target, left, from, right, to, m_penArgb);
        y = to;
    }
}

void QPainterCanvas::Polyline(const std::vector<ChartPoint>& points)
{
    Flush();
    QPolygon poly;
    for (const ChartPoint& p : points)
        poly << QPoint(p.x, p.y);
    ApplyPen();
    m_painter.drawPolyline(poly);
}

void QPainterCanvas::SetFont(ChartFont font)
{
    m_font = font;
    m_styled = false;
    m_painter.setFont(font == ChartFont::Axis13 ? m_axisFont : m_labelFont);
}

void QPainterCanvas::SetTextColour(COLORREF colour)
{
    m_textColour = ToQColor(colour);
}

namespace {
// Texts longer than this, and more texts per font than this, are left to QPainter.
constexpr size_t kMaskedTextBytes = 120;
constexpr size_t kMaskedTexts = 4096;
// Room around a text on the scratch image, in pixels: more than a glyph of
// printable ASCII in a chart font reaches before its origin, above its ascent
// or below its descent; and more than one reaches to the right of it, per
// byte (13 at most). A text that sets a pixel at the edge of what is looked
// at is not masked.
constexpr int kMaskMargin = 8;
constexpr int kMaskAdvance = 16;
constexpr int kScratchWidth = 2 * kMaskMargin + kMaskAdvance * int(kMaskedTextBytes);
constexpr int kScratchHeight = 2 * kMaskMargin + 16;
} // namespace

const QPainterCanvas::TextMask& QPainterCanvas::MaskOf(std::string_view text)
{
    const int font = m_font == ChartFont::Axis13 ? 0 : 1;
    auto& masks = m_masks[size_t(font)];
    if (auto it = masks.find(text); it != masks.end())
        return it->second;
    if (masks.size() >= kMaskedTexts)
        masks.clear();
    TextMask& mask = masks.try_emplace(std::string(text)).first->second;
    // Printable ASCII only: other texts may fall back on other fonts, combine
    // marks or expand tabs, which QPainter draws each time.
    if (text.size() > kMaskedTextBytes)
        return mask;
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return mask;
    constexpr uint32_t kBack = 0xFF000000u, kInk = 0xFFFFFFFFu;
    if (m_scratch.format() != m_image.format()) {
        m_scratchPainter.reset();
        m_scratch = QImage(kScratchWidth, kScratchHeight, m_image.format());
        m_scratch.fill(QColor(0, 0, 0));
        m_scratch.setDotsPerMeterX(m_image.dotsPerMeterX());
        m_scratch.setDotsPerMeterY(m_image.dotsPerMeterY());
        m_scratchPainter = std::make_unique<QPainter>(&m_scratch);
        m_scratchPainter->setRenderHint(QPainter::Antialiasing, false);
        m_scratchPainter->setRenderHint(QPainter::TextAntialiasing, false);
        m_scratchPainter->setPen(QColor(255, 255, 255));
        m_scratchPainter->translate(kMaskMargin, kMaskMargin);
        m_scratchFont = -1;
    }
    // Drawn as Text draws it, in white on the black scratch image (of the
    // canvas's format), which is made black again after.
    QPainter& painter = *m_scratchPainter;
    if (m_scratchFont != int(m_font)) {
        painter.setFont(m_font == ChartFont::Axis13 ? m_axisFont : m_labelFont);
        m_scratchFont = int(m_font);
    }
    painter.drawText(0, m_font == ChartFont::Axis13 ? m_axisAscent : m_labelAscent,
                     QString::fromLatin1(text.data(), qsizetype(text.size())));
    const int width = 2 * kMaskMargin + kMaskAdvance * int(text.size()), height = kScratchHeight;
    std::vector<TextRun> runs;
    bool whole = true;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(m_scratch.scanLine(y));
        uint32_t any = 0;
        for (int x = 0; x < width; ++x)
            any |= row[x] ^ kBack;
        if (any == 0)
            continue;
        for (int x = 0; x < width;) {
            if (row[x] == kBack) {
                ++x;
                continue;
            }
            // Only whole pixels of the text colour, away from the edges.
            if (row[x] != kInk || x == 0 || y == 0 || y == height - 1)
                whole = false;
            const int from = x;
            while (x < width && row[x] != kBack)
                ++x;
            if (x == width)
                whole = false;
            runs.push_back({int16_t(y - kMaskMargin), int16_t(from - kMaskMargin), int16_t(x - kMaskMargin)});
            std::fill(row + from, row + x, kBack);
        }
    }
    if (!whole) {
        // It may have set pixels further out: all black again.
        m_scratch.fill(QColor(0, 0, 0));
        return mask;
    }
    mask.runs = std::move(runs);
    mask.usable = true;
    return mask;
}

void QPainterCanvas::Text(int x, int y, std::string_view text, int angleTenths, const ChartRect& clip)
{
    Flush();
    // A text drawn at the place of another hides it; bounded, the oldest go first.
    std::erase_if(m_shown, [x, y](const ShownText& t) { return t.x == x && t.y == y; });
    if (m_shown.size() >= 4096)
        m_shown.erase(m_shown.begin(), m_shown.begin() + 2048);
    m_shown.push_back({x, y, std::string(text)});
    // A chart font's text drawn plainly: its pixels set straight.
    if (!m_styled && angleTenths == 0 && (clip.width <= 0 || clip.height <= 0) && text.size() <= kMaskedTextBytes &&
        m_textColour.isValid() && m_textColour.alpha() == 255 && DirectPixels() && std::abs(x) <= (1 << 24) && std::abs(y) <= (1 << 24)) {
        if (const TextMask& mask = MaskOf(text); mask.usable) {
            const uint32_t argb = 0xFF000000u | m_textColour.rgb();
            const Pixels target = Target();
            for (const TextRun& r : mask.runs)
                FillSpan(target, x + r.x0, y + r.y, x + r.x1, y + r.y + 1, argb);
            return;
        }
    }
    m_painter.save();
    if (clip.width > 0 && clip.height > 0)
        m_painter.setClipRect(clip.x, clip.y, clip.width, clip.height);
    m_painter.setPen(m_textColour);
    m_painter.translate(x, y);
    if (angleTenths != 0)
        m_painter.rotate(-angleTenths / 10.0);
    const int ascent = m_styled ? QFontMetrics(m_painter.font()).ascent()
                                : m_font == ChartFont::Axis13 ? m_axisAscent : m_labelAscent;
    m_painter.drawText(0, ascent, BytesToQString(text));
    m_painter.restore();
}

int QPainterCanvas::TextWidth(std::string_view text)
{
    if (m_font == ChartFont::Label12 && !m_styled) {
        int w = 0;
        for (unsigned char c : text)
            w += m_widths12[c];
        return w;
    }
    return QFontMetrics(m_painter.font()).horizontalAdvance(BytesToQString(text));
}

QFont QPainterCanvas::MakeStyleFont(const ChartTextStyle& style)
{
    QString file = QString::fromUtf8(style.file.data(), static_cast<qsizetype>(style.file.size())).toLower();
    QStringList families;
    if (file.startsWith(QLatin1String("times")))
        families << QStringLiteral("Liberation Serif");
    else if (file.startsWith(QLatin1String("arial")))
        families << QStringLiteral("Liberation Sans");
    else if (file.startsWith(QLatin1String("bookos")))
        families << QStringLiteral("URW Bookman") << QStringLiteral("URW Bookman L");
    else if (!file.isEmpty()) {
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        families << (dot > 0 ? file.left(dot) : file);
    }
    families << QStringLiteral("DejaVu Sans");
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(std::max(1, (std::clamp(style.points, 1, 400) * 4 + 2) / 3));
    f.setBold(style.bold);
    f.setItalic(style.italic);
    return f;
}

void QPainterCanvas::SetTextStyle(const ChartTextStyle& style)
{
    m_styled = true;
    m_painter.setFont(MakeStyleFont(style));
}

int QPainterCanvas::TextHeight()
{
    return QFontMetrics(m_painter.font()).height();
}

void QPainterCanvas::FillPolygon(const std::vector<ChartPoint>& points, COLORREF fill, int opacity, bool outline)
{
    Flush();
    QPolygon poly;
    for (const ChartPoint& p : points)
        poly << QPoint(p.x, p.y);
    ApplyPen();
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    QColor c = ToQColor(fill);
    c.setAlpha(std::clamp(opacity, 0, 255));
    m_painter.setBrush(c);
    if (!outline)
        m_painter.setPen(Qt::NoPen);
    m_painter.drawPolygon(poly);
    m_painter.restore();
}

void QPainterCanvas::Picture(std::string_view encoded, int x, int y)
{
    Flush();
    QImage picture;
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(encoded.data()), static_cast<int>(encoded.size())))
        return;
    m_painter.drawImage(QPoint(x - picture.width() / 2, y - picture.height() / 2), picture);
}

void QPainterCanvas::Blit(const QImage& source, const ChartRect& r)
{
    Flush();
    if (DirectPixels() && m_image.format() == QImage::Format_RGB32 && source.format() == QImage::Format_RGB32 &&
        source.devicePixelRatio() == 1.0 && r.width > 0 && r.height > 0 && r.width < (1 << 24) &&
        r.height < (1 << 24) && std::abs(r.x) < (1 << 24) && std::abs(r.y) < (1 << 24)) {
        // Opaque pixels onto the same place: the rows are copied as they are.
        const QRect area = QRect(r.x, r.y, r.width, r.height) & source.rect() & m_image.rect();
        if (area.isEmpty())
            return;
        uchar* bits = m_image.bits();
        const uchar* rows = source.constBits();
        const qsizetype stride = m_image.bytesPerLine(), from = source.bytesPerLine();
        auto copy = [&](int first, int last) {
            for (int y = first; y < last; ++y)
                std::memcpy(bits + stride * y + qsizetype(area.left()) * 4, rows + from * y + qsizetype(area.left()) * 4,
                            size_t(area.width()) * 4);
        };
        // A large picture, while the chart workers are awake for a paint, is
        // copied by all of them, each its share of the rows.
        ChartWorkers& workers = ChartWorkers::Shared();
        const int64_t bytes = int64_t(area.width()) * 4 * area.height();
        if (bytes >= kSharedFillBytes && workers.Awake()) {
            const int parts = std::min(workers.Threads() + 1, area.height());
            const int top = area.top(), height = area.height();
            const std::function<void(int)> share = [&](int i) {
                copy(top + int(int64_t(height) * i / parts), top + int(int64_t(height) * (i + 1) / parts));
            };
            workers.Start(parts, share, true).Finish();
            return;
        }
        copy(area.top(), area.bottom() + 1);
        return;
    }
    m_painter.drawImage(QPoint(r.x, r.y), source, QRect(r.x, r.y, r.width, r.height));
}

ImageChartHost::ImageChartHost(int width, int height)
    : m_width(width), m_height(height), m_window(width, height, QImage::Format_RGB32)
{
    m_window.fill(Qt::white);
}

ImageChartHost::~ImageChartHost()
{
    m_memoryCanvas.reset();
    m_windowCanvas.reset();
}

const QImage& ImageChartHost::WindowImage()
{
    if (m_windowCanvas)
        m_windowCanvas->Flush();
    return m_window;
}

ChartCanvas* ImageChartHost::MemoryCanvas()
{
    if (!m_memoryCanvas) {
        // The memory bitmap, created on the first paint.
        m_memory = QImage(m_width, m_height, QImage::Format_RGB32);
        m_memory.fill(Qt::white);
        m_memoryCanvas = std::make_unique<QPainterCanvas>(m_memory);
    }
    return m_memoryCanvas.get();
}

ChartCanvas* ImageChartHost::WindowCanvas()
{
    if (!m_windowCanvas)
        m_windowCanvas = std::make_unique<QPainterCanvas>(m_window);
    return m_windowCanvas.get();
}

void ImageChartHost::CopyMemoryToWindow(const ChartRect& rect)
{
    WindowCanvas();
    if (m_memoryCanvas)
        m_memoryCanvas->Flush();
    m_windowCanvas->Blit(m_memory, rect);
}
