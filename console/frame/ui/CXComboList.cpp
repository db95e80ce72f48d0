/*
 * Shows a list of choices in a pop-up frame and reports what the user does through signals. The
 * event filter on the list and its viewport takes keys to HandleKey and lets the choice follow the
 * mouse; Enter, Escape and a left release only emit their signals and do not hide the frame here.
 * Place sizes the frame to whole lines, shows it and focuses the list. A hide before m_finished is
 * set counts as a cancel.
 */
#include "console/frame/ui/CXComboList.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>

CXComboList::CXComboList(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    m_listBox = new QListWidget(this);
    m_listBox->setFrameStyle(QFrame::NoFrame);
    m_listBox->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events would arrive only while a button is held, and the choice could
    // not follow the mouse.
    m_listBox->setMouseTracking(true);
    m_listBox->installEventFilter(this);
    m_listBox->viewport()->installEventFilter(this);
    if (parent)
        m_listBox->setFont(parent->font());
    // Focus given to the frame goes to the list, where the event filter catches the keys.
    setFocusProxy(m_listBox);
}

// Empty strings are skipped, so rows can differ from positions in `items`: of "A", "", "B", the
// last gets row 1.
void CXComboList::SetItems(const QStringList& items)
{
    m_listBox->clear();
    for (const QString& item : items)
        if (!item.isEmpty())
            m_listBox->addItem(item);
}

int CXComboList::Count() const
{
    return m_listBox->count();
}

int CXComboList::CurrentIndex() const
{
    return m_listBox->currentRow();
}

void CXComboList::SetCurrentIndex(int index)
{
    if (index < 0 || index >= m_listBox->count())
        return;
    m_listBox->setCurrentRow(index);
}

QString CXComboList::CurrentText() const
{
    const QListWidgetItem* item = m_listBox->currentItem();
    return item ? item->text() : QString();
}

void CXComboList::Place(const QRect& screenRect)
{
    const int frame = 2; // the border, one pixel on each side
    // An empty list has no row height, so the font's height stands in; at least 1 keeps the
    // division below valid.
    const int lineHeight = std::max(1, m_listBox->sizeHintForRow(0) > 0 ? m_listBox->sizeHintForRow(0)
                                                                          : fontMetrics().height());
    // Rounds down to whole lines: height 100 with 18-pixel lines gives 5 lines, 90 pixels, and a
    // frame of 94. A height below one line still gives one line.
    int listHeight = lineHeight * (screenRect.height() / lineHeight);
    if (listHeight <= 0)
        listHeight = lineHeight;
    setGeometry(screenRect.left(), screenRect.top(), screenRect.width(), listHeight + 2 * frame);
    m_listBox->setGeometry(frame - 1, frame - 1, screenRect.width() - 2 * (frame - 1), listHeight + 2);
    const int current = CurrentIndex();
    // Scrolls the row above the current one to the top, so that the choice before it can be seen
    // as well.
    m_listBox->scrollToItem(m_listBox->item(current > 0 ? current - 1 : 0), QAbstractItemView::PositionAtTop);
    if (!isVisible())
        show();
    m_listBox->setFocus();
}

int CXComboList::VisibleLines() const
{
    const int lineHeight = m_listBox->sizeHintForRow(0);
    if (lineHeight <= 0)
        return 1;
    return std::max(1, m_listBox->viewport()->height() / lineHeight);
}

bool CXComboList::HandleKey(int key, const QString& text)
{
    const int count = Count();
    // No selection counts as row 0, so Down then goes to row 1.
    const int current = std::max(CurrentIndex(), 0);
    const int page = VisibleLines();
    int target = -1;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit returnPressed();
        return true;
    case Qt::Key_Escape:
        emit escapePressed();
        return true;
    // A page step keeps one line in common: with 5 visible lines, row 10 goes up to 6 or down to
    // 14. Targets outside the list are clamped below.
    case Qt::Key_PageUp: target = current - page + 1; break;
    case Qt::Key_PageDown: target = current + page - 1; break;
    case Qt::Key_End: target = count - 1; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_Up: target = current - 1; break;
    case Qt::Key_Down: target = current + 1; break;
    default:
        if (key >= Qt::Key_A && key <= Qt::Key_Z && count > 0) {
            // The next choice after the current one that begins with the letter.
            const QChar letter = text.isEmpty() ? QChar(key) : text.at(0);
            // Starts behind the current row, wraps round and tries the current row last: with 5
            // rows and row 3 current, the order is 4, 0, 1, 2, 3.
            for (int step = 1; step <= count; ++step) {
                const int i = (current + step) % count;
                if (m_listBox->item(i)->text().startsWith(letter, Qt::CaseInsensitive)) {
                    target = i;
                    break;
                }
            }
            // A letter without a match is still consumed, so the list's own keyboard search never
            // sees it.
            if (target < 0)
                return true;
            break;
        }
        return false;
    }
    if (count == 0)
        return true;
    target = std::clamp(target, 0, count - 1);
    m_listBox->setCurrentRow(target);
    // Sent after every handled move, letters included, even when clamping left the row unchanged.
    emit keyDown();
    return true;
}

bool CXComboList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_listBox && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        return HandleKey(key->key(), key->text());
    }
    if (watched == m_listBox->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // The choice follows the mouse.
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Below the last choice there is no item and the row is -1, so the current choice
            // stays.
            const int row = m_listBox->row(m_listBox->itemAt(mouse->position().toPoint()));
            if (row >= 0 && row != CurrentIndex())
                m_listBox->setCurrentRow(row);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                emit lButtonUp();
            // Releases of all buttons are kept from the list; only the left one commits.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CXComboList::mousePressEvent(QMouseEvent* event)
{
    // An open pop-up also receives presses made outside it, hence the test against its own
    // rectangle.
    if (rect().contains(event->position().toPoint())) {
        // A click on the pop-up's own border commits like a click on a choice.
        emit lButtonUp();
        return;
    }
    QFrame::mousePressEvent(event); // outside: Qt closes the pop-up
}

void CXComboList::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (!m_finished) {
        // Closed by a click elsewhere or by losing the focus: a cancel.
        m_finished = true;
        emit escapePressed();
    }
}
