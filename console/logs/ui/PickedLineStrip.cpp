/*
 * Paints the editor's picked line and turns mouse positions into byte indexes for the editor's
 * selection. The first visible index is shared by painting and hit testing, so both agree on which
 * byte a cell shows. A left press inside the strip starts a drag, moves extend it and the release
 * ends it; the handlers change the editor's selection, repaint, and emit a signal so that others
 * can follow.
 */
#include "console/logs/ui/PickedLineStrip.h"

#include "console/filters/FilterEditor.h"
#include "console/logs/SpanSelection.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStringDecoder>

namespace {
QColor qc(const Rgb& c) { return QColor(c.r, c.g, c.b); }
bool modifierHeld(const QMouseEvent* e) { return e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier); }
}  // namespace

PickedLineStrip::PickedLineStrip(FilterEditor& editor, QWidget* parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("pickedLineStrip"));
    setMouseTracking(true);
    setFixedHeight(kBandHeight);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(14);
    setFont(font);
}

void PickedLineStrip::SetFirstVisible(int index)
{
    m_first = index;
    update();
}

int PickedLineStrip::VisibleCount() const
{
    return VisibleCharCount(width(), m_first, static_cast<int>(m_editor.PickedLine().size()));
}

bool PickedLineStrip::InStrip(const QPoint& p) const
{
    // The bottom edge counts as inside, and the last pixels at the right do not: at width 100, x =
    // 98 is in and x = 99 is out.
    return p.y() >= kStripTop && p.y() <= kStripTop + kStripHeight && p.x() <= width() - 2;
}

int PickedLineStrip::IndexAt(int x, bool clamp) const
{
    // A drag may run past the right edge, so its x is held at the last position InStrip accepts; a
    // press has passed InStrip already and needs no clamp.
    if (clamp) x = std::min(x, width() - 2);
    return CharIndexAt(m_first, x);
}

void PickedLineStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), qc(kStripBandColour));
    const QRect strip(0, kStripTop, width(), kStripHeight);
    p.fillRect(strip, Qt::white);
    const std::string_view line = m_editor.PickedLine();
    if (line.empty()) return;
    const int v = VisibleCount();
    auto paintSpan = [&](int a, int b, const QColor& colour) {
        const SpanPaint s = PaintSpan(a, b, m_first, v);
        if (s.visible) p.fillRect(QRect(s.x, kStripTop, s.width, kStripHeight), colour);
    };
    // The order of painting decides what shows: a later field covers an earlier one where they
    // overlap, the selection covers the fields, and the text comes on top of all.
    int n = 0;
    for (const FieldDef* f = m_editor.Model().head; f != nullptr; f = f->next, ++n)
        paintSpan(f->iStart, f->iStop, qc(FieldColour(n)));
    const SpanSelection& sel = m_editor.Selection();
    if (!sel.Empty()) paintSpan(sel.start, sel.end, qc(kSelectionColour));

    // One byte a cell; a valid UTF-8 sequence is drawn in the cell of its first byte.
    QStringDecoder probe(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)probe.decode(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
    // The whole line is judged, not just its visible part, so one bad byte anywhere makes each
    // byte from 0x80 up a Latin-1 character of its own.
    const bool utf8 = !probe.hasError();
    p.setPen(qc(kStripTextColour));
    p.setFont(font());
    const int baseline = kStripTop + kStripHeight - 5;
    for (int k = 0; k < v; ++k) {
        const size_t i = static_cast<size_t>(m_first + k);
        const unsigned char c = static_cast<unsigned char>(line[i]);
        QString glyph;
        if (c < 0x80) {
            glyph = QChar(c == '\t' ? ' ' : static_cast<char16_t>(c));
        } else if (!utf8) {
            glyph = QChar(static_cast<char16_t>(c));
        } else if ((c & 0xC0) != 0x80) {
            // The lead byte gives the length: C3 starts 2 bytes, E2 starts 3, F0 starts 4.
            // Continuation bytes never get here and leave their cells blank, which keeps cell and
            // byte index in step.
            size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            len = std::min(len, line.size() - i);
            glyph = QString::fromUtf8(line.data() + i, static_cast<qsizetype>(len));
        }
        if (!glyph.isEmpty()) p.drawText(CharX(k), baseline, glyph);
    }
}

void PickedLineStrip::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !InStrip(e->position().toPoint())) return;
    setCursor(Qt::IBeamCursor);
    SelectionMouseDown(m_editor.Selection(), IndexAt(e->position().toPoint().x(), false), modifierHeld(e));
    m_selecting = true;
    // A plain press sends no signal; the move or release that follows does.
    if (modifierHeld(e)) {
        update();
        emit SelectionChanged();
    }
}

void PickedLineStrip::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_selecting) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    // The button went up without a release reaching the strip: the drag ends and the selection
    // stays as the last move left it.
    if (!(e->buttons() & Qt::LeftButton)) {
        m_selecting = false;
        return;
    }
    setCursor(Qt::IBeamCursor);
    SelectionMouseMove(m_editor.Selection(), IndexAt(e->position().toPoint().x(), true));
    update();
    emit SelectionChanged();
}

void PickedLineStrip::mouseReleaseEvent(QMouseEvent* e)
{
    setCursor(Qt::ArrowCursor);
    if (!m_selecting) return;
    m_selecting = false;
    const int x = e->position().toPoint().x();
    SelectionMouseUp(m_editor.Selection(), IndexAt(x, true), x, modifierHeld(e));
    update();
    emit SelectionChanged();
}

void PickedLineStrip::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!InStrip(e->position().toPoint())) return;
    // Qt sends one more release after a double click; with the drag flag down it returns early and
    // leaves the new selection alone.
    m_selecting = false;
    SelectionDoubleClick(m_editor.Selection(), m_editor.PickedLine(), IndexAt(e->position().toPoint().x(), false),
                         modifierHeld(e));
    update();
    emit SelectionChanged();
}
