/*
 * Paints a flat header while leaving section layout and scrolling to QHeaderView. paintEvent fills
 * the background, lets the base class paint, which calls back into paintSection, and then draws
 * the frame on top. kMargin ties paintSection to sectionSizeFromContents: if only one of them
 * changed it, columns sized to their contents could cut their titles.
 */
#include "console/frame/ui/CXHeaderCtrl.h"

#include "console/frame/ui/ColourRefQt.h"

#include <QPainter>

#include <algorithm>

CXHeaderCtrl::CXHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

COLORREF CXHeaderCtrl::TitleColour() const
{
    return ToColourRef(palette().color(QPalette::WindowText));
}

void CXHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    const QPalette& pal = palette();
    painter->save();
    painter->fillRect(rect, pal.color(QPalette::Button));

    const QRect textRect = rect.adjusted(kMargin, 0, -kMargin, 0);
    const QString title = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    if (textRect.width() > 0 && !title.isEmpty()) {
        painter->setPen(ToQColor(TitleColour()));
        const QString shown = fontMetrics().elidedText(title, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    // Divider after every section but the last one shown.
    if (visualIndex(logicalIndex) < count() - 1) {
        // The divider takes the section's last two pixel columns, dark then light, which gives the
        // etched look.
        const int x = rect.right();
        painter->setPen(pal.color(QPalette::Dark));
        painter->drawLine(x - 1, rect.top() + 2, x - 1, rect.bottom() - 2);
        painter->setPen(pal.color(QPalette::Light));
        painter->drawLine(x, rect.top() + 2, x, rect.bottom() - 2);
    }
    painter->restore();
}

QSize CXHeaderCtrl::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const QString title = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    // A title 50 pixels wide asks for 50 + 12 + 2 = 64; paintSection then has 52 pixels for the
    // text, so nothing is elided.
    size.setWidth(std::max(size.width(), fontMetrics().horizontalAdvance(title) + 2 * kMargin + 2));
    return size;
}

void CXHeaderCtrl::paintEvent(QPaintEvent* event)
{
    QPainter background(viewport());
    background.fillRect(viewport()->rect(), palette().color(QPalette::Button));
    // Ended before the base class opens its own painter, as a widget takes one active painter at a
    // time.
    background.end();

    QHeaderView::paintEvent(event);

    int total = 0;
    for (int i = 0; i < count(); ++i)
        if (!isSectionHidden(i))
            total += sectionSize(i);
    // Now the right edge of the last section in viewport coordinates: sections of 300 pixels
    // scrolled by 50 end at 250, and the frame stops there or at the viewport's edge.
    total -= offset();
    if (total <= 0)
        return;
    QPainter painter(viewport());
    const QRect frame(0, 0, std::min(total, viewport()->width()), viewport()->height());
    const QPalette& pal = palette();
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(frame.topLeft(), frame.topRight());
    painter.drawLine(frame.topLeft(), frame.bottomLeft());
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomRight());
}
