/*
 * Keeps a SplitterGeometry in step with calls and mouse input, then makes the screen match it. A
 * layout change goes into m_geometry first; PlaceWindows then moves or hides the pane windows, and
 * paintEvent draws the bar, borders, captions and buttons from the same rectangles. The mouse
 * handlers share m_trackMode and m_states: a press starts a bar drag or a button press, moves
 * update it, and the release carries it out. When one splitter is the pane of another, hiding its
 * last visible pane and showing it again are passed up to the parent.
 */
#include "console/Environment/ui/CBiSplitterWnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

QRect ToQRect(const SplitRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

const QColor kHotFill(182, 189, 210);
const QColor kHotFrame(10, 36, 106);

// The bottom and right lines are drawn last, so the bottom-left and top-right corner pixels take
// the second colour. Callers swap the two colours to turn a raised edge into a sunken one.
void Draw3dRect(QPainter& p, QRect r, const QColor& topLeft, const QColor& bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// Glyphs: 0 left arrow, 1 right arrow, 2 up arrow, 3 down arrow, 4 close cross.
void DrawGlyph(QPainter& p, const QRect& r, int glyph)
{
    // The glyph takes half of the shorter side, but at least 4 pixels. In an 18 by 20 rectangle s
    // is 9 and h is 4.5, so a left arrow has its tip 2.25 left of the centre and a base 9 high,
    // 2.25 right of it.
    const int s = std::max(4, std::min(r.width(), r.height()) / 2);
    const QPointF c = QRectF(r).center();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.4));
    p.setBrush(Qt::black);
    const qreal h = s / 2.0;
    QPolygonF tri;
    switch (glyph) {
    case 0: tri << QPointF(c.x() - h / 2, c.y()) << QPointF(c.x() + h / 2, c.y() - h) << QPointF(c.x() + h / 2, c.y() + h); break;
    case 1: tri << QPointF(c.x() + h / 2, c.y()) << QPointF(c.x() - h / 2, c.y() - h) << QPointF(c.x() - h / 2, c.y() + h); break;
    case 2: tri << QPointF(c.x(), c.y() - h / 2) << QPointF(c.x() - h, c.y() + h / 2) << QPointF(c.x() + h, c.y() + h / 2); break;
    case 3: tri << QPointF(c.x(), c.y() + h / 2) << QPointF(c.x() - h, c.y() - h / 2) << QPointF(c.x() + h, c.y() - h / 2); break;
    default:
        p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
        p.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() - h));
        // Antialiasing is switched off on both ways out because the painter is shared with
        // Draw3dRect, whose one-pixel lines would otherwise be smoothed.
        p.setRenderHint(QPainter::Antialiasing, false);
        return;
    }
    p.drawPolygon(tri);
    p.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

CBiSplitterWnd::CBiSplitterWnd(QWidget* parent, std::uint32_t style) : QWidget(parent), m_geometry(style)
{
    // Without tracking, Qt sends move events only while a button is down, and the hot look of the
    // buttons and the split cursor over the bar would not follow the pointer.
    setMouseTracking(true);
    LoadMetrics();
    hide();
}

CBiSplitterWnd::~CBiSplitterWnd() = default;

// Derives the caption and button sizes from the current font and style. With a text height of 16
// the small caption is 20, the caption is 24 or the style's title bar height if that is larger,
// and the buttons are 20 square. The new sizes reach the pane rectangles only with a
// recalculation, which changeEvent does right after this call.
void CBiSplitterWnd::LoadMetrics()
{
    SplitterMetrics m;
    const int text = fontMetrics().height();
    m.smallCaptionHeight = text + 4;
    m.captionHeight = std::max(text + 8, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    m.buttonWidth = m.buttonHeight = std::max(12, m.smallCaptionHeight);
    m_geometry.SetMetrics(m);
}

// The right and bottom edges are the widget's size, one past the last pixel, unlike QRect::right()
// and bottom().
SplitRect CBiSplitterWnd::Client() const
{
    return {0, 0, width(), height()};
}

// Looks at the direct parent only, which is what SetPane makes of this splitter. A nested splitter
// wrapped in some other widget gets null here and behaves as a top-level one.
CBiSplitterWnd* CBiSplitterWnd::ParentSplitter() const
{
    return qobject_cast<CBiSplitterWnd*>(parentWidget());
}

bool CBiSplitterWnd::SetPane(int pane, std::uint32_t paneStyle, const QString& title, QWidget* window)
{
    // The low bit picks the pane, so an index outside 0 and 1 still stays within the two-element
    // arrays.
    pane &= 1;
    m_geometry.Pane(pane).style = paneStyle;
    m_titles[pane] = title;
    // A null window changes only the style and title and keeps the window the pane already has. A
    // new one is placed in the client rectangle of the last layout, since nothing in this method
    // recalculates.
    if (window) {
        window->setParent(this);
        window->setGeometry(ToQRect(m_geometry.Pane(pane).client));
        window->raise();
        m_windows[pane] = window;
    }
    if (m_geometry.Pane(pane).visible && isHidden())
        show();
    SetActivePane(pane);
    return true;
}

QWidget* CBiSplitterWnd::GetPane(int pane) const
{
    return m_windows[pane & 1];
}

void CBiSplitterWnd::ModifySplitterStyle(std::uint32_t remove, std::uint32_t add)
{
    // The removal comes first, so a bit named in both masks ends up set: style 6 with remove 2 and
    // add 3 gives 4, then 7.
    m_geometry.SetStyle(add | (m_geometry.Style() & ~remove));
    RecalcLayout();
}

void CBiSplitterWnd::ModifyPaneStyle(int pane, std::uint32_t remove, std::uint32_t add)
{
    std::uint32_t& s = m_geometry.Pane(pane).style;
    s = add | (s & ~remove);
    RecalcLayout();
}

void CBiSplitterWnd::SetBarWidth(int width)
{
    m_geometry.SetBarWidth(width);
    RecalcLayout();
}

void CBiSplitterWnd::SetSplitterPos(int coordinate)
{
    m_geometry.SetSplitterPos(coordinate, Client());
    PlaceWindows();
    update();
}

// The order matters: PlaceWindows and the repaint both read the rectangles that Recalc works out
// from the current client area.
void CBiSplitterWnd::RecalcLayout()
{
    m_geometry.Recalc(Client());
    PlaceWindows();
    update();
}

void CBiSplitterWnd::PlaceWindows()
{
    for (int i = 0; i < 2; ++i) {
        QWidget* w = m_windows[i];
        // m_windows holds QPointers, which turn null when a pane's window is destroyed elsewhere,
        // so a pane without a window is a normal case.
        if (!w)
            continue;
        const SplitterPaneGeometry& p = m_geometry.Pane(i);
        if (!p.visible || p.collapsed) {
            w->hide();
            continue;
        }
        w->setGeometry(ToQRect(p.client));
        w->show();
    }
}

void CBiSplitterWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // An empty or minimized window is not laid out, so the geometry keeps the rectangles of the
    // last usable size.
    if (width() > 0 && height() > 0 && !isMinimized())
        RecalcLayout();
}

void CBiSplitterWnd::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        LoadMetrics();
        RecalcLayout();
    }
}

void CBiSplitterWnd::HidePane(int pane)
{
    pane &= 1;
    // While the other pane is visible, only this one goes. Its flag must be cleared before
    // RecalcLayout, because PlaceWindows shows the window of a pane that is still marked visible
    // and not collapsed.
    if (m_geometry.Pane(1 - pane).visible) {
        if (m_windows[pane])
            m_windows[pane]->hide();
        m_geometry.Pane(pane).visible = false;
        RecalcLayout();
        return;
    }
    // This is the last visible pane, so the parent hides the whole splitter. The pane's own
    // visible flag stays true here, and ShowPane relies on that to tell a hidden splitter from a
    // hidden pane.
    if (CBiSplitterWnd* parent = ParentSplitter()) {
        parent->HidePaneOfWindow(this);
        return;
    }
    if (m_windows[pane])
        m_windows[pane]->hide();
    m_geometry.Pane(pane).visible = false;
    hide();
}

void CBiSplitterWnd::ShowPane(int pane)
{
    pane &= 1;
    // isHidden() reports an explicit hide only, so a splitter whose ancestor is not on screen yet
    // still counts as shown.
    const bool v = m_geometry.Pane(pane).visible, o = m_geometry.Pane(1 - pane).visible, s = !isHidden();
    auto showUpward = [this] {
        if (CBiSplitterWnd* parent = ParentSplitter())
            parent->ShowPaneOfWindow(this);
        else
            show();
    };
    // The pane is already marked visible, so at most the splitter around it has to come back.
    if (v) {
        if (!s)
            showUpward();
        return;
    }
    if (m_windows[pane])
        m_windows[pane]->show();
    m_geometry.Pane(pane).visible = true;
    // The other pane kept its flag when the splitter was hidden through it. Hide pane 0, then pane
    // 1: the splitter goes and pane 1 stays marked visible. ShowPane(0) must then clear pane 1, or
    // both would reappear although only pane 0 was asked for.
    if (o && !s) {
        if (m_windows[1 - pane])
            m_windows[1 - pane]->hide();
        m_geometry.Pane(1 - pane).visible = false;
    }
    if (!s)
        showUpward();
    RecalcLayout();
}

void CBiSplitterWnd::HidePaneOfWindow(QWidget* window)
{
    for (int i = 0; i < 2; ++i)
        if (m_windows[i] == window)
            HidePane(i);
}

void CBiSplitterWnd::ShowPaneOfWindow(QWidget* window)
{
    for (int i = 0; i < 2; ++i)
        if (m_windows[i] == window)
            ShowPane(i);
}

void CBiSplitterWnd::ToggleCollapse(int pane)
{
    m_geometry.ToggleCollapse(pane & 1, Client());
    PlaceWindows();
    update();
}

bool CBiSplitterWnd::IsPaneVisible(int pane) const
{
    return m_geometry.Pane(pane).visible && !isHidden();
}

// The index is stored even if the pane has no window; mouseReleaseEvent uses it to give the focus
// back after a click on the splitter.
void CBiSplitterWnd::SetActivePane(int pane)
{
    if (QWidget* w = m_windows[pane & 1])
        w->setFocus();
    m_activePane = pane & 1;
}

// ---- painting -------------------------------------------------------------------------------

void CBiSplitterWnd::DrawButton(QPainter& p, const SplitRect& rect, int state, std::uint32_t paneStyle, int glyph)
{
    if (rect.Empty())
        return;
    QRect r = ToQRect(rect).adjusted(0, 0, -1, -1);
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button), shadow = pal.color(QPalette::Dark),
                 light = pal.color(QPalette::Light), frame = pal.color(QPalette::Shadow);
    // The look bits matter only for a hot or pressed button. In the normal state each look is a
    // plain face-coloured fill with the glyph on top.
    const std::uint32_t look = paneStyle & PNS_BUTTON_MASK;
    QColor fill = face;
    if (state == kHot || state == kPressed) {
        if (look == PNS_BUTTON_3D) {
            state == kHot ? Draw3dRect(p, r, light, shadow) : Draw3dRect(p, r, shadow, light);
            r.adjust(1, 1, -1, -1);
        } else if (look == PNS_BUTTON_3D_THICK) {
            state == kHot ? Draw3dRect(p, r, light, frame) : Draw3dRect(p, r, frame, light);
            r.adjust(1, 1, -1, -1);
            state == kHot ? Draw3dRect(p, r, face, shadow) : Draw3dRect(p, r, shadow, face);
            r.adjust(1, 1, -1, -1);
        } else if (look == PNS_BUTTON_FLAT) {
            const QColor c = state == kHot ? kHotFrame : QColor(Qt::black);
            Draw3dRect(p, r, c, c);
            r.adjust(1, 1, -1, -1);
            if (state == kHot)
                fill = kHotFill;
        } else {
            // An invalid colour skips the fill below, so a hot or pressed button of this look gets
            // only its glyph over what is already painted.
            fill = QColor();
        }
    }
    if (fill.isValid())
        p.fillRect(r.adjusted(0, 0, 1, 1), fill);
    DrawGlyph(p, r, glyph);
}

void CBiSplitterWnd::DrawCaption(QPainter& p, int pane)
{
    const SplitterPaneGeometry& g = m_geometry.Pane(pane);
    QRect r = ToQRect(g.caption);
    if (r.isEmpty())
        return;
    const int B = m_geometry.BorderWidth(pane);
    const bool is3d = m_geometry.Style() & SPS_3D;
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button), shadow = pal.color(QPalette::Dark),
                 light = pal.color(QPalette::Light), frame = pal.color(QPalette::Shadow);
    const std::uint32_t edge = g.style & PNS_EDGE_MASK;
    if (r.width() >= 2 * B) {
        if (edge == PNS_CAPTION_EDGE) {
            if (is3d) {
                Draw3dRect(p, r.adjusted(0, 0, -1, -1), light, shadow);
                r.adjust(1, 1, -1, -1);
            } else {
                p.setPen(Qt::black);
                p.drawLine(r.bottomLeft(), r.bottomRight());
                r.adjust(0, 0, 0, -1);
            }
        } else if (edge == PNS_CAPTION_EDGE2) {
            if (is3d) {
                Draw3dRect(p, r.adjusted(0, 0, -1, -1), light, frame);
                r.adjust(1, 1, -1, -1);
                Draw3dRect(p, r.adjusted(0, 0, -1, -1), face, shadow);
                r.adjust(1, 1, -1, -1);
            } else {
                p.setPen(Qt::black);
                p.drawLine(r.bottomLeft(), r.bottomRight());
                p.drawLine(r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1));
                r.adjust(0, 0, 0, -2);
            }
        }
    }
    p.fillRect(r, face);
    // The title keeps clear of the border on the left and of the close button on the right. It is
    // measured with the same, possibly bold, font it is drawn in, so the elided text fits; the
    // width is held at zero or more for very narrow panes.
    r.adjust(B, 0, -g.close.Width(), 0);
    QFont font = this->font();
    if ((g.style & PNS_CAPTION_MASK) == PNS_CAPTION)
        font.setBold(true);
    p.setFont(font);
    p.setPen(pal.color(QPalette::ButtonText));
    const QString title = QFontMetrics(font).elidedText(m_titles[pane], Qt::ElideRight, std::max(0, r.width()));
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
}

void CBiSplitterWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const bool stacked = m_geometry.Stacked();
    if (m_geometry.BarShown()) {
        p.fillRect(ToQRect(m_geometry.Bar()), pal.color(QPalette::Button));
        for (int i = 0; i < 2; ++i) {
            const bool collapsed = m_geometry.Pane(i).collapsed;
            // Pane 0: left (up) when expanded, right (down) when collapsed; pane 1 the other way.
            int glyph = stacked ? (i == 0 ? (collapsed ? 3 : 2) : (collapsed ? 2 : 3))
                                : (i == 0 ? (collapsed ? 1 : 0) : (collapsed ? 0 : 1));
            // A pane gets its bar button unless all bits of the mask are set in its style; that
            // one value turns the button off.
            if ((m_geometry.Pane(i).style & PNS_BAR_BUTTON_MASK) != PNS_BAR_BUTTON_MASK)
                DrawButton(p, m_geometry.BarButton(i), m_states[2 + i], m_geometry.Pane(i).style, glyph);
        }
    }
    for (int i = 0; i < 2; ++i) {
        const SplitterPaneGeometry& g = m_geometry.Pane(i);
        // A hidden or collapsed pane has no frame, caption or close button; its bar button was
        // handled above.
        if (!g.visible || g.collapsed)
            continue;
        const int B = m_geometry.BorderWidth(i);
        const QRect pr = ToQRect(g.pane).adjusted(0, 0, -1, -1);
        const bool is3d = m_geometry.Style() & SPS_3D;
        if (B >= 1) {
            if (is3d)
                Draw3dRect(p, pr, pal.color(QPalette::Dark), pal.color(QPalette::Light));
            else
                Draw3dRect(p, pr, Qt::black, Qt::black);
        }
        if (B == 2) {
            if (is3d)
                Draw3dRect(p, pr.adjusted(1, 1, -1, -1), pal.color(QPalette::Shadow), pal.color(QPalette::Button));
            else
                Draw3dRect(p, pr.adjusted(1, 1, -1, -1), Qt::black, Qt::black);
        }
        if (m_geometry.HasCaption(i))
            DrawCaption(p, i);
        if (g.style & PNS_CLOSE_BUTTON)
            DrawButton(p, g.close, m_states[i], g.style, 4);
    }
    if (m_trackMode == 1) {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(ToQRect(m_tracker), QBrush(Qt::white, Qt::Dense4Pattern));
    }
}

// ---- mouse ----------------------------------------------------------------------------------

void CBiSplitterWnd::UpdateCursor(int hit)
{
    // The split cursor stays during a bar drag even when the pointer runs ahead of the bar.
    if (hit == kHitBar || m_trackMode == 1)
        setCursor(m_geometry.Stacked() ? Qt::SplitVCursor : Qt::SplitHCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void CBiSplitterWnd::mousePressEvent(QMouseEvent* event)
{
    // The press takes the focus from the pane window; the release hands it back through
    // SetActivePane.
    setFocus();
    // A second press during a drag must not replace the running mode.
    if (m_trackMode != 0 || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int hit = m_geometry.HitTest(at.x(), at.y());
    if (hit == kHitBar) {
        grabMouse();
        m_trackMode = 1;
        m_tracker = m_geometry.Bar();
        update();
    } else if (hit >= kHitClose0) {
        grabMouse();
        // From here m_trackMode holds the hit code of the pressed button. Codes from kHitClose0 on
        // must stay consecutive and in the order of m_states, because the difference is used as
        // the array index.
        m_trackMode = hit;
        m_states[hit - kHitClose0] = kPressed;
        update();
    }
    UpdateCursor(hit);
}

void CBiSplitterWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int hit = m_geometry.HitTest(at.x(), at.y());
    if (m_trackMode == 0) {
        for (int i = 0; i < 4; ++i) {
            const int wanted = hit == kHitClose0 + i ? kHot : kNormal;
            if (m_states[i] != wanted) {
                m_states[i] = wanted;
                update();
                break;
            }
        }
    } else if (m_trackMode == 1) {
        // Only the tracker rectangle moves during the drag. The bar and the panes stay put until
        // the release passes the tracker's position to SetSplitterPos.
        m_tracker = m_geometry.TrackTo(m_tracker, at.x(), at.y(), Client());
        update();
    } else {
        // A held button looks pressed only while the pointer is over it, which shows whether a
        // release would trigger it.
        const int wanted = hit == m_trackMode ? kPressed : kNormal;
        if (m_states[m_trackMode - kHitClose0] != wanted) {
            m_states[m_trackMode - kHitClose0] = wanted;
            update();
        }
    }
    UpdateCursor(hit);
}

void CBiSplitterWnd::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int mode = m_trackMode;
    // The mode is cleared before anything else runs, so that UpdateCursor at the end no longer
    // sees a drag.
    m_trackMode = 0;
    if (mode != 0)
        releaseMouse();
    if (mode == 1) {
        SetSplitterPos(m_geometry.Stacked() ? m_tracker.top : m_tracker.left);
    } else if (mode >= kHitClose0) {
        m_states[mode - kHitClose0] = kNormal;
        // The button acts only if the release lands on the one that was pressed; moving off it
        // first cancels the click. Close buttons hide their pane, bar buttons collapse or expand
        // theirs.
        const bool on = m_geometry.HitTest(at.x(), at.y()) == mode;
        if (on && mode <= kHitClose1)
            HidePane(mode - kHitClose0);
        else if (on)
            ToggleCollapse(mode - kHitBarButton0);
        update();
    }
    if (m_activePane >= 0)
        SetActivePane(m_activePane);
    UpdateCursor(m_geometry.HitTest(at.x(), at.y()));
}

void CBiSplitterWnd::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    bool changed = false;
    // During a press the state is left to mouseMoveEvent, which still gets events through the
    // mouse grab.
    for (int& s : m_states)
        if (s != kNormal && m_trackMode == 0) {
            s = kNormal;
            changed = true;
        }
    if (changed)
        update();
}
