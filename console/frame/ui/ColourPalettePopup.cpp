/*
 * Runs a pop-up palette from opening to a single final answer. The constructor marks the picker's
 * colour, lays out the items and shows the window; mouse and arrow keys then go through SetHot,
 * which repaints and emits a preview. Every way out leads to End, where m_ended lets just the
 * first call through, so one confirm or cancel signal is sent before the object is deleted. m_hot
 * is the item being pointed at, while m_chosen is the item matching the starting colour and stays
 * fixed after construction.
 */
#include "console/frame/ui/ColourPalettePopup.h"

#include "common/platform/SettingsStore.h"
#include "console/frame/ui/ColourRefQt.h"

#include <QColorDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <algorithm>
#include <string>

// The starting colour is matched in order: the automatic colour when its box exists, then the
// table, then the custom box. With no custom text, a colour outside the table leaves m_chosen at
// kNone.
ColourPalettePopup::ColourPalettePopup(const QPoint& topLeft, COLORREF colour, QWidget* picker,
                                       const QString& defaultText, const QString& customText,
                                       const QString& regSection)
    : QWidget(picker, Qt::Popup),
      m_picker(picker),
      m_initial(colour),
      m_current(colour),
      m_defaultText(defaultText),
      m_customText(customText),
      m_regSection(regSection)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, move events would come only while a button is held, and the hot item would
    // not follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Rounds up so that a partly filled last row still counts: (40 + 7) / 8 = 5.
    m_rows = (kColourTableSize + kColumns - 1) / kColumns;

    // The item that shows the colour the picker has.
    if (colour == kAutomaticColour && !m_defaultText.isEmpty())
        m_chosen = kDefaultBox;
    else if (FindColourInTable(colour) >= 0)
        m_chosen = FindColourInTable(colour);
    else if (!m_customText.isEmpty())
        m_chosen = kCustomBox;

    Layout(topLeft);
    show();
    setFocus(Qt::PopupFocusReason);
}

// Stacks the default box, the grid and the custom box from top to bottom. With both texts and a
// font 14 pixels high, a box is 14 + 8 + 2 = 24 high, so the grid starts at 26, the custom box at
// 116, and the window is 142 high. The text sizes must be known first because the widest text can
// widen the whole window.
void ColourPalettePopup::Layout(const QPoint& topLeft)
{
    const QFontMetrics fm = fontMetrics();
    const int textHeight = std::max(m_defaultText.isEmpty() ? 0 : fm.height(), m_customText.isEmpty() ? 0 : fm.height());
    const int boxHeight = textHeight + 4 * m_margin + 2;
    int width = kColumns * kCellSize + 2 * m_margin;
    const int textWidth = std::max(fm.horizontalAdvance(m_defaultText), fm.horizontalAdvance(m_customText));
    width = std::max(width, textWidth + 8 * m_margin);

    int y = m_margin;
    if (!m_defaultText.isEmpty()) {
        m_defaultRect = QRect(m_margin, y, width - 2 * m_margin, boxHeight);
        y += boxHeight;
    }
    // Centred, since a long text can make the window wider than the cells: a text of 150 pixels
    // gives a width of 166 and puts the grid at 11.
    m_gridRect = QRect((width - kColumns * kCellSize) / 2, y, kColumns * kCellSize, m_rows * kCellSize);
    y += m_gridRect.height();
    if (!m_customText.isEmpty()) {
        m_customRect = QRect(m_margin, y, width - 2 * m_margin, boxHeight);
        y += boxHeight;
    }
    const QSize size(width, y + m_margin);

    // Stay on the screen; open above the picker when there is no room below.
    QRect frame(topLeft, size);
    // The point itself may lie on no screen, for example when the picker hangs over an edge; the
    // picker's screen then serves.
    const QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (!screen && m_picker)
        screen = m_picker->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (frame.right() > area.right())
            frame.moveLeft(frame.left() - (frame.right() - area.right()));
        // Tested after the right edge so that the left edge wins when the window is wider than the
        // screen.
        if (frame.left() < area.left())
            frame.moveLeft(area.left());
        // Going up by the picker's height as well keeps the window from covering the picker.
        if (frame.bottom() > area.bottom())
            frame.moveTop(frame.top() - size.height() - (m_picker ? m_picker->height() : 0));
    }
    setGeometry(frame);
}

QRect ColourPalettePopup::CellRect(int index) const
{
    if (index < 0 || index >= kColourTableSize)
        return {};
    // Index 10 is column 2 of row 1, so the cell starts 36 pixels right of and 18 below the grid's
    // corner. ItemAt does the reverse.
    return QRect(m_gridRect.left() + (index % kColumns) * kCellSize, m_gridRect.top() + (index / kColumns) * kCellSize,
                 kCellSize, kCellSize);
}

int ColourPalettePopup::ItemAt(const QPoint& pos) const
{
    // A box whose text is empty keeps its default rectangle, which contains no point, so it can't
    // be hit.
    if (m_customRect.contains(pos))
        return kCustomBox;
    if (m_defaultRect.contains(pos))
        return kDefaultBox;
    if (m_gridRect.contains(pos)) {
        // A point 40 pixels right of and 20 below the grid's corner gives 1 * 8 + 2 = 10. The
        // check that follows rejects the unused cells of a partly filled last row.
        const int index = ((pos.y() - m_gridRect.top()) / kCellSize) * kColumns + (pos.x() - m_gridRect.left()) / kCellSize;
        if (index < kColourTableSize)
            return index;
    }
    return kNone;
}

// Returns early for an unchanged item, so mouse moves within one cell send no repeated previews.
void ColourPalettePopup::SetHot(int item)
{
    if (item == m_hot)
        return;
    m_hot = item;
    update();
    if (item >= 0) {
        m_current = ColourTable[static_cast<std::size_t>(item)].colour;
        emit selectionChanged(m_current);
    } else if (item == kDefaultBox) {
        m_current = kAutomaticColour;
        emit selectionChanged(m_current);
    } else if (item == kCustomBox) {
        // The custom box has no colour of its own until the dialog has run, so the preview falls
        // back to the starting colour and m_current is left as it was.
        emit selectionChanged(m_initial);
    } else {
        m_current = kNoColour;
        emit selectionChanged(m_initial);
    }
}

// Works out the next item without changing anything; SetHot applies it. The order runs default
// box, cells, custom box, and a missing box makes the move stop at the cell. With nothing hot or
// chosen, the first arrow key lands on cell 0.
int ColourPalettePopup::MoveHot(int key) const
{
    const bool hasDefault = !m_defaultText.isEmpty();
    const bool hasCustom = !m_customText.isEmpty();
    const int last = kColourTableSize - 1;
    if (m_hot == kNone && m_chosen == kNone)
        return 0;
    // The keyboard starts from the item that shows the picker's colour.
    const int from = m_hot != kNone ? m_hot : m_chosen;
    switch (key) {
    case Qt::Key_Right:
        if (from == kDefaultBox)
            return 0;
        if (from == kCustomBox)
            return from;
        // Right and Left run on across row ends: from 7 to 8 and back.
        return from < last ? from + 1 : (hasCustom ? kCustomBox : from);
    case Qt::Key_Left:
        if (from == kCustomBox)
            return last;
        if (from == kDefaultBox)
            return from;
        return from > 0 ? from - 1 : (hasDefault ? kDefaultBox : from);
    case Qt::Key_Down:
        if (from == kDefaultBox)
            return 0;
        if (from == kCustomBox)
            return from;
        // Down keeps the column: 10 goes to 18, while 35 would give 43, past the last cell 39, and
        // so moves to the custom box or stays.
        return from + kColumns <= last ? from + kColumns : (hasCustom ? kCustomBox : from);
    case Qt::Key_Up:
        if (from == kCustomBox)
            return last;
        if (from == kDefaultBox)
            return from;
        return from - kColumns >= 0 ? from - kColumns : (hasDefault ? kDefaultBox : from);
    default:
        return from;
    }
}

void ColourPalettePopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        End(true);
        return;
    case Qt::Key_Escape:
        // Also resets what CurrentChoice returns, not just the colour End sends.
        m_current = m_initial;
        End(false);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        SetHot(MoveHot(event->key()));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ColourPalettePopup::mouseMoveEvent(QMouseEvent* event)
{
    SetHot(ItemAt(event->position().toPoint()));
}

void ColourPalettePopup::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A release outside the window counts as a cancel. Other buttons were ignored above and leave
    // the palette open.
    End(rect().contains(event->position().toPoint()));
}

void ColourPalettePopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // End hides the window itself after setting m_ended, so this branch runs only for a hide that
    // came from elsewhere.
    if (!m_ended) {
        // Closed by a click outside or by the application losing the focus.
        m_current = m_initial;
        End(false);
    }
}

bool ColourPalettePopup::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int item = ItemAt(help->pos());
        // The two boxes have negative item numbers and no table name, so only cells show a tip.
        // Passing the cell's rectangle makes Qt drop the tip once the mouse leaves that cell.
        if (item >= 0)
            QToolTip::showText(help->globalPos(), QString::fromLatin1(ColourTable[static_cast<std::size_t>(item)].name),
                               this, CellRect(item));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ColourPalettePopup::End(bool confirm)
{
    if (m_ended)
        return;
    // Set before hide, which calls hideEvent at once; otherwise that handler would see the palette
    // as still open and cancel a choice being confirmed.
    m_ended = true;
    // The pop-up has to go before the colour dialog runs, because a shown pop-up takes the mouse
    // and keyboard input.
    hide();
    COLORREF choice = m_current;
    if (confirm && m_hot == kCustomBox) {
        // "More Colors...": the colour dialog, starting at the colour the
        // picker had, with the custom colours kept under the picker's
        // section (white, and not kept, without one).
        const SettingsStore store;
        const std::string section = m_regSection.toStdString();
        CustomColours custom = ReadCustomColours(store, section);
        // Limits both loops to slots that exist on both sides; any further entries of the stored
        // array are written back as read.
        const int shown = std::min(QColorDialog::customCount(), kCustomColourCount);
        for (int i = 0; i < shown; ++i)
            QColorDialog::setCustomColor(i, ToQColor(custom[static_cast<std::size_t>(i)]));
        // QColorDialog keeps its custom colours for the whole application, so they are loaded
        // before the dialog is built and read back after it closes. They are written back even
        // when the dialog is cancelled.
        QColorDialog dialog(ToQColor(m_initial), m_picker);
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        for (int i = 0; i < shown; ++i)
            custom[static_cast<std::size_t>(i)] = ToColourRef(QColorDialog::customColor(i));
        WriteCustomColours(store, section, custom);
        if (accepted)
            choice = ToColourRef(dialog.selectedColor());
        else
            confirm = false;
    }
    // Covers Escape, an outside click and a cancelled dialog alike: the picker gets its starting
    // colour back.
    if (!confirm)
        choice = m_initial;
    if (confirm)
        emit selectionConfirmed(choice);
    else
        emit selectionCancelled(choice);
    // Deferred because End runs inside this object's own event handlers, which still have to
    // return through it.
    deleteLater();
}

void ColourPalettePopup::DrawCell(QPainter& p, int index) const
{
    const QRect r = CellRect(index);
    const QPalette& pal = palette();
    p.fillRect(r, pal.color(QPalette::Window));
    if (index == m_hot || index == m_chosen) {
        // Light above and dark below make the cell look raised while it is merely hot; the chosen
        // cell looks sunken, even when it is hot too.
        const bool raised = index == m_hot && index != m_chosen;
        const QColor topLeft = raised ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
        const QColor bottomRight = raised ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    // Leaves a 12 by 12 swatch in the 18-pixel cell, with room around it for the highlight edge.
    const QRect swatch = r.adjusted(3, 3, -3, -3);
    p.fillRect(swatch, ToQColor(ColourTable[static_cast<std::size_t>(index)].colour));
    p.setPen(pal.color(QPalette::Dark));
    // drawRect with a thin pen covers one pixel more than the rectangle's width and height, hence
    // the -1 to keep the outline on the swatch.
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
}

void ColourPalettePopup::DrawBox(QPainter& p, const QRect& r, const QString& text, int item) const
{
    const QPalette& pal = palette();
    // The inset keeps the highlight clear of the separator lines that paintEvent draws on the edge
    // of the box.
    const QRect inner = r.adjusted(2, 2, -2, -2);
    if (item == m_hot || item == m_chosen) {
        const bool raised = item == m_hot && item != m_chosen;
        p.setPen(raised ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
        p.drawLine(inner.topLeft(), inner.topRight());
        p.drawLine(inner.topLeft(), inner.bottomLeft());
        p.setPen(raised ? pal.color(QPalette::Dark) : pal.color(QPalette::Light));
        p.drawLine(inner.bottomLeft(), inner.bottomRight());
        p.drawLine(inner.topRight(), inner.bottomRight());
    }
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void ColourPalettePopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    // The background comes first, because the cells and boxes paint over it and the boxes fill no
    // background of their own.
    p.fillRect(rect(), pal.color(QPalette::Window));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(rect().topLeft(), rect().topRight());
    p.drawLine(rect().topLeft(), rect().bottomLeft());
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
    p.drawLine(rect().topRight(), rect().bottomRight());
    for (int i = 0; i < kColourTableSize; ++i)
        DrawCell(p, i);
    p.setPen(pal.color(QPalette::Dark));
    if (!m_defaultText.isEmpty()) {
        DrawBox(p, m_defaultRect, m_defaultText, kDefaultBox);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(m_defaultRect.left() + 2, m_defaultRect.bottom(), m_defaultRect.right() - 2, m_defaultRect.bottom());
    }
    if (!m_customText.isEmpty()) {
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(m_customRect.left() + 2, m_customRect.top(), m_customRect.right() - 2, m_customRect.top());
        DrawBox(p, m_customRect, m_customText, kCustomBox);
    }
}
