/*
 * Paints the cells of the list view and supplies the drop-down editor of its combo cells. For each
 * cell, paint chooses a progress bar, combo box, checkbox or plain text from the cell's state, and
 * lets CellColours replace the colours of checkbox and text cells in a selected row. The drawing
 * methods fill the background first and then place frames and text by pixel arithmetic, relying on
 * the clip that paint sets to stay inside the cell. The view provides the cells, fonts and system
 * colours, and also builds and positions the drop-down list.
 */
#include "console/frame/ui/XListDelegate.h"

#include "console/frame/ui/CXComboList.h"
#include "console/frame/ui/ColourRefQt.h"
#include "console/frame/ui/XListModel.h"
#include "console/frame/ui/XListView.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QPainter>

namespace {

// A rectangle from its edges, the right and bottom ones exclusive.
QRect Edges(int left, int top, int right, int bottom)
{
    // QRect takes a width and height, so the edges are subtracted. Crossed edges give an empty
    // rectangle: a left of 10 and a right of 5 make the width 0, not -5.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void HLine(QPainter* p, int x1, int x2, int y, const QColor& c)
{
    // x2 is exclusive: 3 to 8 paints five pixels, and an empty or reversed range paints nothing.
    if (x2 > x1)
        p->fillRect(x1, y, x2 - x1, 1, c);
}

void VLine(QPainter* p, int x, int y1, int y2, const QColor& c)
{
    if (y2 > y1)
        p->fillRect(x, y1, 1, y2 - y1, c);
}

// A two-pixel 3-D edge: outer and inner colours of the top-left and bottom-right sides.
void Edge(QPainter* p, const QRect& r, const QColor& outerTL, const QColor& outerBR, const QColor& innerTL,
          const QColor& innerBR)
{
    // rt and b lie one past the last pixel. In a 10 x 10 rectangle at 0,0 the outer top line
    // covers x 0 to 8 and the right line covers y 0 to 9 at x 9, so the bottom-right colour owns
    // the top-right and bottom-left corners. The inner ring follows the same rule one pixel
    // further in.
    const int l = r.left(), t = r.top(), rt = r.left() + r.width(), b = r.top() + r.height();
    HLine(p, l, rt - 1, t, outerTL);
    VLine(p, l, t, b - 1, outerTL);
    HLine(p, l, rt, b - 1, outerBR);
    VLine(p, rt - 1, t, b, outerBR);
    HLine(p, l + 1, rt - 2, t + 1, innerTL);
    VLine(p, l + 1, t + 1, b - 2, innerTL);
    HLine(p, l + 1, rt - 1, b - 2, innerBR);
    VLine(p, rt - 2, t + 1, b - 1, innerBR);
}

// The bar text: "%d" takes the percentage, "%%" is a percent sign.
QString ProgressText(const QString& format, int percent)
{
    const QString f = format.isEmpty() ? QStringLiteral("%d%%") : format;
    QString out;
    bool number = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] == QLatin1Char('%') && i + 1 < f.size()) {
            if (f[i + 1] == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            // Only the first "%d" is replaced. A later one, or a lone percent sign, is copied as
            // it stands: "%d of %d%%" at 40 gives "40 of %d%".
            if (f[i + 1] == QLatin1Char('d') && !number) {
                out += QString::number(percent);
                number = true;
                ++i;
                continue;
            }
        }
        out += f[i];
    }
    return out;
}

// The down arrow of a drop button: lines of 5, 3 and 1 pixels.
void Arrow(QPainter* p, int x, int y, const QColor& c)
{
    HLine(p, x, x + 5, y, c);
    HLine(p, x + 1, x + 4, y + 1, c);
    HLine(p, x + 2, x + 3, y + 2, c);
}

} // namespace

XListDelegate::XListDelegate(XListView* view) : QStyledItemDelegate(view), m_view(view) {}

// text and back come in as the cell's own colours and are overwritten only for a highlighted cell.
// Without full-row selection that is column 0 alone. If the view has no focus and does not always
// show the selection, they stay as they are and the selected row looks like the others.
void XListDelegate::CellColours(int row, int column, bool selected, COLORREF& text, COLORREF& back) const
{
    const XListView::Colours& sys = m_view->SystemColours();
    if (!selected || !(m_view->FullRowSelect() || column == 0))
        return;
    if (m_view->hasFocus()) {
        text = sys.highlightText;
        back = sys.highlight;
    } else if (m_view->ShowSelectionAlways()) {
        text = sys.windowText;
        back = sys.buttonFace;
    }
    (void)row;
}

void XListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const int column = index.column();
    const QRect r = option.rect;
    const XListView::Colours& sys = m_view->SystemColours();
    const ListCell* cell = m_view->GetCell(row, column);
    const ListCell* first = m_view->GetCell(row, 0);
    // The clip must not leak into the next cell, so each way out of this method has to restore the
    // painter.
    p->save();
    p->setClipRect(r);
    if (!cell || !first) {
        p->fillRect(r, ToQColor(sys.window));
        p->restore();
        return;
    }
    // The first cell's enabled flag counts for the whole row: when it is off, grey replaces the
    // text colour of every column.
    const COLORREF text = first->enabled ? cell->textColor : sys.grayText;
    const COLORREF back = cell->backColor;
    // isRowSelected is true only when all the row's columns are selected, so a partly selected row
    // is painted as unselected.
    const bool selected = m_view->selectionModel() && m_view->selectionModel()->isRowSelected(row, QModelIndex());

    // The order sets the priority: progress wins over a combo, and a combo over a checkbox. A
    // combo cell shows its box only while its row is selected and is plain text otherwise. A
    // checkState of -1 means no checkbox.
    if (cell->hasProgress) {
        DrawProgress(p, r, *cell, text, back);
    } else if (cell->hasCombo && selected) {
        DrawCombo(p, r, *cell, first->enabled);
    } else if (cell->hasCombo) {
        DrawText(p, r, *cell, column, text, back);
    } else if (cell->checkState != -1) {
        COLORREF t = text, b = back;
        CellColours(row, column, selected, t, b);
        DrawCheckbox(p, r, *cell, t, b);
    } else {
        COLORREF t = text, b = back;
        CellColours(row, column, selected, t, b);
        DrawText(p, r, *cell, column, t, b);
    }
    p->restore();
}

void XListDelegate::DrawText(QPainter* p, const QRect& r, const ListCell& cell, int column, COLORREF text,
                             COLORREF back) const
{
    p->fillRect(r, ToQColor(back));
    if (cell.text.isEmpty())
        return;
    Qt::Alignment align = Qt::AlignLeft;
    const Qt::Alignment columnAlign = m_view->ListModel()->ColumnAlignment(column);
    // Only the horizontal part of the column's alignment is used; anything but centre or right
    // falls back to left.
    if (columnAlign & Qt::AlignHCenter)
        align = Qt::AlignHCenter;
    else if (columnAlign & Qt::AlignRight)
        align = Qt::AlignRight;
    QFont font = m_view->font();
    if (cell.bold)
        font.setWeight(QFont::Bold);
    p->setFont(font);
    p->setPen(ToQColor(text));
    // The indent is taken from the left side only, so centred text moves right by half of it and
    // right-aligned text still ends at the cell's edge.
    const QRect textRect = r.adjusted(m_view->TextIndent(), 0, 0, 0);
    p->drawText(textRect, align | Qt::AlignVCenter | Qt::TextSingleLine, cell.text);
}

void XListDelegate::DrawCheckbox(QPainter* p, const QRect& r, const ListCell& cell, COLORREF text,
                                 COLORREF back) const
{
    const XListView::Colours& sys = m_view->SystemColours();
    p->fillRect(r, ToQColor(back));
    const int cellLeft = r.left();
    const int cellRight = r.left() + r.width();
    const int top = r.top();
    // This is the last pixel row, so the box side is the cell height minus one.
    const int bottom = r.top() + r.height() - 1;
    int left = cellLeft + 9;
    int right = left + (bottom - top);
    // Without text the box is centred instead of sitting 9 pixels in. For a cell 60 wide and 17
    // high, h is 16 and the box runs from 30 - 8 - 1 = 21 to 37.
    if (cell.text.isEmpty()) {
        const int h = bottom - top;
        left = cellLeft + r.width() / 2 - h / 2 - 1;
        right = left + h;
    }
    QRect box = Edges(left, top, right, bottom);
    p->fillRect(box, ToQColor(sys.window));
    // setLeft keeps the right edge, so the box becomes one pixel narrower and the column it gives
    // up stays in the window colour.
    box.setLeft(box.left() + 1);
    const QPalette& pal = m_view->palette();
    Edge(p, box, ToQColor(sys.buttonShadow), ToQColor(sys.buttonHighlight), pal.color(QPalette::Shadow),
         pal.color(QPalette::Midlight));

    // State 2 shows the same tick in pale grey; other states leave the box empty.
    if (cell.checkState == 1 || cell.checkState == 2) {
        const QColor tick = cell.checkState == 1 ? ToQColor(sys.windowText) : QColor(210, 210, 210);
        const int L = box.left();
        const int T = box.top();
        // Each pair is the x and y offset of a stroke three pixels high. From the left, the tick
        // falls from 3,5 to 5,7 and then climbs to 9,3. The offsets are fixed and do not scale
        // with the row height.
        const int strokes[7][2] = {{9, 3}, {8, 4}, {7, 5}, {6, 6}, {5, 7}, {4, 6}, {3, 5}};
        for (const auto& s : strokes)
            VLine(p, L + s[0], T + s[1], T + s[1] + 3, tick);
    }
    if (!cell.text.isEmpty()) {
        p->setPen(ToQColor(text));
        QFont font = m_view->font();
        if (cell.bold)
            font.setWeight(QFont::Bold);
        p->setFont(font);
        p->drawText(Edges(box.left() + box.width() + 4, r.top(), cellRight, r.top() + r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cell.text);
    }
}

void XListDelegate::DrawProgress(QPainter* p, const QRect& r, const ListCell& cell, COLORREF text,
                                 COLORREF back) const
{
    const XListView::Colours& sys = m_view->SystemColours();
    p->fillRect(r, ToQColor(back));
    const int left = r.left() + 1;
    // right and bottom name the pixels that carry the frame lines. A cell 100 wide at x 0 has its
    // frame at x 1 and 98, leaving one background column on each side.
    const int right = r.left() + r.width() - 2;
    const int top = r.top();
    const int bottom = r.top() + r.height() - 1;
    const QColor shadow = ToQColor(sys.buttonShadow);
    HLine(p, left, right + 1, bottom, shadow);
    HLine(p, left, right, top, shadow);
    VLine(p, left, top, bottom, shadow);
    VLine(p, right, top, bottom + 1, shadow);
    p->fillRect(Edges(left + 1, top + 1, right, bottom), QColor(224, 224, 224));
    HLine(p, left + 1, right, top + 1, Qt::black);
    VLine(p, left + 1, top + 1, bottom, Qt::black);

    if (cell.percent <= 0)
        return;
    // The bar grows inside the frame. With left 1 and right 98 there are 95 pixels to fill: 50
    // percent gives 95 * 50 / 100 = 47, so barRight is 50, and 100 percent ends at the right frame
    // line.
    const int barRight = left + 2 + (right - (left + 2)) * cell.percent / 100;
    const QRect bar = Edges(left + 2, top + 2, barRight, bottom);
    p->fillRect(bar, ToQColor(sys.highlight));
    if (!cell.showProgressText)
        return;
    const QString label = ProgressText(cell.extra ? cell.extra->progressFormat : QString(), cell.percent);
    const QRect textRect = Edges(left + 1, top + 2, right - 1, bottom - 1);
    p->setFont(m_view->font());
    // The label is drawn twice at the same place, in the background colour over the bar and in the
    // text colour beyond it, so a letter crossing the bar's end changes colour there.
    // IntersectClip keeps the cell's clip in force, and the restore between the passes is needed
    // because the two clips do not overlap.
    p->save();
    p->setClipRect(bar, Qt::IntersectClip);
    p->setPen(ToQColor(back));
    p->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, label);
    p->restore();
    p->save();
    p->setClipRect(Edges(barRight + 1, top, right, bottom), Qt::IntersectClip);
    p->setPen(ToQColor(text));
    p->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, label);
    p->restore();
}

void XListDelegate::DrawCombo(QPainter* p, const QRect& r, const ListCell& cell, bool rowEnabled) const
{
    const XListView::Colours& sys = m_view->SystemColours();
    const int left = r.left() + 1;
    const int right = r.left() + r.width() - 2;
    const int top = r.top();
    // bottom lies one pixel below the cell's exclusive edge, so bottom - 2 is the last row: for a
    // height of 20 at y 0, bottom is 21 and the lower line is at 19.
    const int bottom = r.top() + r.height() + 1;
    p->fillRect(r, ToQColor(sys.window));
    const QColor shadow = ToQColor(sys.buttonShadow);
    HLine(p, left, right, bottom - 2, shadow);
    HLine(p, left, right, top, shadow);
    VLine(p, left, top, bottom - 2, shadow);
    VLine(p, right, top, bottom - 1, shadow);
    p->fillRect(Edges(left + 2, top + 2, right - 2, bottom - 2), Qt::white);

    const int side = bottom - top;
    // A square at the right end, inset by 2 on each side. With right 98 and side 21 it starts as
    // 78 to 99 and ends up 17 x 17 at 80,2.
    QRect button = Edges(right + 1 - side, top, right + 1, bottom).adjusted(2, 2, -2, -2);
    if (!cell.text.isEmpty()) {
        p->setFont(m_view->font());
        p->setPen(ToQColor(rowEnabled ? sys.windowText : sys.grayText));
        // The rectangle reaches one pixel beyond the cell both above and below, which keeps the
        // text vertically centred on it.
        p->drawText(Edges(left + 2, top - 1, button.left() - 1, bottom), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    cell.text);
    }
    const QPalette& pal = m_view->palette();
    const QColor arrow = ToQColor(sys.buttonText);
    // The arrow is 5 x 3 pixels; a 17-pixel button at 80,2 puts it at 86,9.
    const int arrowX = button.left() + (button.width() - 5) / 2;
    const int arrowY = button.top() + (button.height() - 3) / 2;
    // While the list is down, a flat one-pixel border and an arrow moved by one pixel make the
    // button look pressed.
    if (!cell.comboDown) {
        Edge(p, button, pal.color(QPalette::Midlight), pal.color(QPalette::Shadow), ToQColor(sys.buttonHighlight),
             shadow);
        p->fillRect(button.adjusted(2, 2, -2, -2), ToQColor(sys.buttonFace));
        Arrow(p, arrowX, arrowY, arrow);
    } else {
        p->fillRect(button, shadow);
        p->fillRect(button.adjusted(1, 1, -1, -1), ToQColor(sys.buttonFace));
        Arrow(p, arrowX + 1, arrowY + 1, arrow);
    }
}

QWidget* XListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    (void)option;
    const ListCell* cell = m_view->GetCell(index.row(), index.column());
    // With no editor returned, the view does not start editing, so only combo cells open one.
    if (!cell || !cell->hasCombo)
        return nullptr;
    return m_view->MakeDropList(parent, index.row(), index.column());
}

void XListDelegate::setEditorData(QWidget*, const QModelIndex&) const
{
    // The drop-down list is filled once when it opens; later changes of the
    // cell (the preview of a choice) must not move its selection.
}

void XListDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // The list writes the chosen text itself when a choice is committed.
}

void XListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    auto* list = qobject_cast<CXComboList*>(editor);
    const ListCell* cell = m_view->GetCell(index.row(), index.column());
    if (!list || !cell)
        return;
    // Cells without extra data get a list of 10 lines.
    const int lines = cell->extra ? cell->extra->comboLines : 10;
    list->Place(m_view->DropListRect(option.rect, lines));
}

bool XListDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The drop-down list handles its own keys and focus; the default editor
    // handling (commit on focus loss, Tab) does not apply to it.
    if (qobject_cast<CXComboList*>(watched))
        return false;
    return QStyledItemDelegate::eventFilter(watched, event);
}
