/*
 * Copies the window's picture to the screen and passes mouse events to CViewChart::PaneMouse as a
 * kind, button flags and a point in pane coordinates. It keeps no chart state of its own, so the
 * view must outlive it.
 */
#include "console/charts/ui/ChartPane.h"

#include "console/charts/ui/CViewChart.h"

#include <QMouseEvent>
#include <QPainter>

ChartPane::ChartPane(CViewChart& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    // Without tracking, moves arrive only while a button is held, and tool tips would not follow
    // the mouse.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent must fill the area even when there is no
    // picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartPane::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QImage picture = m_view.WindowPicture();
    if (picture.isNull())
        p.fillRect(e->rect(), Qt::white);
    else
        p.drawImage(e->rect(), picture, e->rect());
}

namespace {

// On a release, buttons() no longer holds the released button, so MOUSE_LEFT is then missing.
int Flags(const QMouseEvent* e)
{
    int flags = 0;
    if (e->buttons() & Qt::LeftButton)
        flags |= MOUSE_LEFT;
    if (e->modifiers() & Qt::ControlModifier)
        flags |= MOUSE_CTRL;
    return flags;
}

} // namespace

void ChartPane::mouseMoveEvent(QMouseEvent* e)
{
    m_view.PaneMouse(0, Flags(e), e->position().toPoint().x(), e->position().toPoint().y());
}

void ChartPane::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::RightButton)
        m_view.PaneMouse(4, Flags(e), p.x(), p.y());
    else if (e->button() == Qt::LeftButton)
        m_view.PaneMouse(1, Flags(e), p.x(), p.y());
}

void ChartPane::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_view.PaneMouse(2, Flags(e), e->position().toPoint().x(), e->position().toPoint().y());
}

void ChartPane::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_view.PaneMouse(3, Flags(e), e->position().toPoint().x(), e->position().toPoint().y());
}
