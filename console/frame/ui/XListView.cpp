/*
 * Turns clicks on a table of cell records into check box toggles, drop-down choices and row
 * selection. Setters change a record through the model and then report it, which repaints the
 * cell. A click on a combo button selects the row and starts an edit, for which the drop-down list
 * is built as the editor; its signals then commit, cancel or preview a choice. At most one list is
 * tracked at a time, by the pointer, row, column and saved text that these steps share, and the
 * paths that end it go through CloseDropList, except for the destructor.
 */
#include "console/frame/ui/XListView.h"

#include "console/frame/ui/CXComboList.h"
#include "console/frame/ui/ColourRefQt.h"
#include "console/frame/ui/XListDelegate.h"
#include "console/frame/ui/XListModel.h"

#include <QHeaderView>
#include <QMouseEvent>

XListView::XListView(QWidget* parent) : QTableView(parent)
{
    m_model = new XListModel(this);
    setModel(m_model);
    m_delegate = new XListDelegate(this);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No user action starts an editor by itself; OpenDropList asks for one explicitly.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows take their height from the font, not from their content: a font height of 16
    // gives rows of 20 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    ReadSystemColours();
}

XListView::~XListView()
{
    // The QPointer is null if the list is already gone, so it cannot be deleted twice. The list is
    // marked finished before it goes, as in CloseDropList.
    if (m_dropList) {
        m_dropList->MarkFinished();
        delete m_dropList.data();
    }
}

void XListView::ReadSystemColours()
{
    const QPalette& pal = palette();
    m_colours.buttonFace = ToColourRef(pal.color(QPalette::Button));
    m_colours.buttonHighlight = ToColourRef(pal.color(QPalette::Light));
    m_colours.buttonShadow = ToColourRef(pal.color(QPalette::Dark));
    m_colours.buttonText = ToColourRef(pal.color(QPalette::ButtonText));
    // Grey text comes from the Disabled group and the highlight pair from the Active group,
    // whatever state the widget itself is in.
    m_colours.grayText = ToColourRef(pal.color(QPalette::Disabled, QPalette::Text));
    m_colours.highlight = ToColourRef(pal.color(QPalette::Active, QPalette::Highlight));
    m_colours.highlightText = ToColourRef(pal.color(QPalette::Active, QPalette::HighlightedText));
    m_colours.window = ToColourRef(pal.color(QPalette::Base));
    m_colours.windowText = ToColourRef(pal.color(QPalette::Text));
}

void XListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // This renews the shared colours only. Cells keep the text and back colours that were
        // stored in them on insertion.
        ReadSystemColours();
        viewport()->update();
    }
}

int XListView::InsertColumn(int column, const QString& heading, Qt::Alignment alignment, int width)
{
    const int index = m_model->InsertColumn(column, heading, alignment);
    // A negative width leaves the header's default width in place.
    if (index >= 0 && width >= 0)
        setColumnWidth(index, width);
    return index;
}

int XListView::GetColumnCount() const
{
    return m_model->columnCount();
}

int XListView::GetItemCount() const
{
    return m_model->rowCount();
}

int XListView::InsertItem(int row, const QString& text)
{
    return InsertItem(row, text, m_colours.windowText, m_colours.window);
}

int XListView::InsertItem(int row, const QString& text, COLORREF textColor, COLORREF backColor)
{
    // Must be refused here, because InsertRow clamps only rows past the end.
    if (row < 0)
        return -1;
    return m_model->InsertRow(row, text, textColor, backColor, m_colours.windowText, m_colours.window);
}

int XListView::SetItemText(int row, int column, const QString& text)
{
    ListCell* cell = m_model->MutableCell(row, column);
    if (!cell)
        return 0;
    cell->text = text;
    m_model->CellChanged(row, column);
    return 1;
}

QString XListView::GetItemText(int row, int column) const
{
    const ListCell* cell = m_model->Cell(row, column);
    return cell ? cell->text : QString();
}

int XListView::DeleteItem(int row)
{
    if (!m_model->InRange(row, 0))
        return 0;
    if (m_dropList && m_comboRow == row)
        CloseDropList();
    return m_model->RemoveRow(row) ? 1 : 0;
}

int XListView::DeleteAllItems()
{
    // Closed while the rows still exist, so that ReleaseComboButton can still reach the cell.
    CloseDropList();
    m_model->Clear();
    return 1;
}

int XListView::SetCheckbox(int row, int column, int state)
{
    ListCell* cell = m_model->MutableCell(row, column);
    if (!cell)
        return 0;
    // Sets just this cell: the link between columns 1 and 2 and the checkboxClicked signal belong
    // to ToggleCheckbox.
    cell->checkState = state;
    RedrawCell(row, column);
    return 1;
}

int XListView::GetCheckbox(int row, int column) const
{
    const ListCell* cell = m_model->Cell(row, column);
    return cell ? cell->checkState : -1;
}

int XListView::GetCurSel() const
{
    if (!selectionModel())
        return -1;
    int first = -1;
    // The ranges of a selection are in no fixed order, so the smallest top is searched: ranges 7-9
    // and 2-3 give 2.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (first < 0 || range.top() < first)
            first = range.top();
    return first;
}

int XListView::SetRowEnabled(int row, bool enabled)
{
    ListCell* cell = m_model->MutableCell(row, 0);
    if (!cell)
        return 0;
    cell->enabled = enabled;
    // The flag sits in column 0 but governs the whole row, so the whole row is reported.
    m_model->RowChanged(row);
    return 1;
}

bool XListView::GetRowEnabled(int row) const
{
    const ListCell* cell = m_model->Cell(row, 0);
    return cell && cell->enabled;
}

int XListView::SetItemBold(int row, int column, bool bold)
{
    ListCell* cell = m_model->MutableCell(row, column);
    if (!cell)
        return 0;
    cell->bold = bold;
    RedrawCell(row, column);
    return 1;
}

int XListView::SetItemColors(int row, int column, COLORREF textColor, COLORREF backColor)
{
    ListCell* cell = m_model->MutableCell(row, column);
    if (!cell)
        return 0;
    cell->textColor = textColor;
    cell->backColor = backColor;
    RedrawCell(row, column);
    return 1;
}

int XListView::SetItemToolTip(int row, int column, const QString& toolTip)
{
    ListCell* cell = m_model->MutableCell(row, column);
    if (!cell)
        return 0;
    cell->Extra().toolTip = toolTip;
    RedrawCell(row, column);
    return 1;
}

int XListView::SetItemProgress(int row, int column, int percent, bool showText, const QString& format)
{
    ListCell* cell = m_model->MutableCell(row, column);
    if (!cell)
        return 0;
    cell->hasProgress = true;
    cell->percent = percent;
    cell->showProgressText = showText;
    // An empty format is still stored when the cell already has an extra record, as an older
    // format would otherwise stay in force.
    if (!format.isEmpty() || cell->extra)
        cell->Extra().progressFormat = format;
    RedrawCell(row, column);
    return 1;
}

int XListView::SetItemCombo(int row, int column, const QStringList& items, int lines, int defaultChoice)
{
    ListCell* cell = m_model->MutableCell(row, column);
    if (!cell)
        return 0;
    cell->hasCombo = true;
    ListCellExtra& extra = cell->Extra();
    extra.comboItems = items;
    // Zero or a negative number of lines falls back to 10.
    extra.comboLines = lines > 0 ? lines : 10;
    extra.comboDefault = defaultChoice;
    // A row that is already selected gets no new selectionChanged call, so its default choice has
    // to be filled in now.
    if (selectionModel() && selectionModel()->isRowSelected(row, QModelIndex()))
        FillEmptyCombos(row);
    RedrawCell(row, column);
    return 1;
}

const ListCell* XListView::GetCell(int row, int column) const
{
    return m_model->Cell(row, column);
}

void XListView::RedrawCell(int row, int column)
{
    m_model->CellChanged(row, column);
}

QRect XListView::GetCellRect(int row, int column) const
{
    if (!m_model->InRange(row, column))
        return {};
    return visualRect(m_model->index(row, column));
}

void XListView::SetFullRowSelect(bool on)
{
    m_fullRowSelect = on;
    // No cell record changes here, so the model reports nothing and the repaint must be asked for.
    viewport()->update();
}

void XListView::SetShowSelectionAlways(bool on)
{
    m_showSelectionAlways = on;
    viewport()->update();
}

void XListView::AfterCheckboxToggled(int, int) {}

CXComboList* XListView::CreateDropList(QWidget* parent)
{
    return new CXComboList(parent);
}

void XListView::ToggleCheckbox(int row, int column)
{
    ListCell* cell = m_model->MutableCell(row, column);
    // States 1 and 2 both go to 0, and 0 goes to 1. The cell must exist and have a check box;
    // HandleLeftClick has checked both.
    const int state = cell->checkState == 0 ? 1 : 0;
    cell->checkState = state;
    RedrawCell(row, column);
    // View and Modify go together: Modify needs View, no View takes Modify.
    // Only cells that have a check box are linked.
    if (column == 2 && state == 1) {
        // Ticking column 2 while column 1 is at 0 leaves both at 1. Unticking column 2 leaves
        // column 1 alone.
        ListCell* view = m_model->MutableCell(row, 1);
        if (view && view->checkState >= 0) {
            view->checkState = 1;
            RedrawCell(row, 1);
        }
    } else if (column == 1 && state == 0) {
        // The reverse case: with both at 1, unticking column 1 leaves both at 0.
        ListCell* modify = m_model->MutableCell(row, 2);
        if (modify && modify->checkState >= 0) {
            modify->checkState = 0;
            RedrawCell(row, 2);
        }
    }
    // Sent last, so that receivers see the linked cell in its final state as well. Only the
    // clicked cell is named; the linked one gets no signal of its own.
    emit checkboxClicked(row, column);
}

// Returns true when the click was taken (the default handling must not run).
bool XListView::HandleLeftClick(QMouseEvent* event, bool doubleClick)
{
    // Reporting the click as taken also keeps the selection from changing.
    if (!ClicksAllowed())
        return true;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) {
        // A click beside the cells puts back the text from before the list opened; the default
        // handling then still runs.
        CancelDropList();
        BeforeDefaultClick();
        return false;
    }
    const int row = index.row();
    const int column = index.column();
    const ListCell* first = m_model->Cell(row, 0);
    const ListCell* cell = m_model->Cell(row, column);
    if (!first || !cell || !first->enabled)
        return true; // a greyed row: no selection, no toggle, no signal
    // Tested before the combo flag, so a cell with both acts as a check box. Returning false lets
    // the default handling select the row as well.
    if (cell->checkState >= 0) {
        ToggleCheckbox(row, column);
        AfterCheckboxToggled(row, column);
        BeforeDefaultClick();
        return false;
    }
    if (cell->hasCombo && !doubleClick) {
        CloseDropList();
        const QRect r = visualRect(index);
        // The button is a square at the right end, as wide as the cell is high. For a cell at left
        // 100, width 80 and height 20, clicks from x = 160 on hit it.
        if (pos.x() >= r.left() + r.width() - r.height()) {
            BeforeDefaultClick();
            QTableView::mousePressEvent(event); // selects the row first
            // If the press above newly selected the row, an empty cell has already taken its
            // default choice, and the list opens on that. Returning true keeps the caller from
            // passing the same press to the base class again.
            OpenDropList(row, column);
            return true;
        }
        BeforeDefaultClick();
        return false;
    }
    CancelDropList();
    BeforeDefaultClick();
    return false;
}

void XListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    if (HandleLeftClick(event, false)) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void XListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click toggles a check box again.
    if (event->button() != Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    if (HandleLeftClick(event, true)) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void XListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    // Holds only what this change added, so rows that were selected before are not visited again.
    for (const QItemSelectionRange& range : selected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            FillEmptyCombos(row);
}

// An empty combo cell of a selected row takes its default choice.
void XListView::FillEmptyCombos(int row)
{
    const int columns = GetColumnCount();
    for (int column = 0; column < columns; ++column) {
        ListCell* cell = m_model->MutableCell(row, column);
        // A cell that already has text is left alone, so a choice once made is not overwritten by
        // the default.
        if (!cell || !cell->hasCombo || !cell->text.isEmpty() || !cell->extra)
            continue;
        const QStringList& items = cell->extra->comboItems;
        const int choice = cell->extra->comboDefault;
        // A default outside the list, such as -1 or 3 with three items, leaves the cell empty.
        if (choice >= 0 && choice < items.size()) {
            cell->text = items[choice];
            RedrawCell(row, column);
        }
    }
}

void XListView::OpenDropList(int row, int column)
{
    ListCell* cell = m_model->MutableCell(row, column);
    if (!cell || !cell->hasCombo)
        return;
    // Set before the edit starts. MakeDropList calls CloseDropList first, which would clear the
    // flag if an older list were still open; HandleLeftClick has closed that one beforehand.
    cell->comboDown = true;
    m_comboRow = row;
    m_comboColumn = column;
    RedrawCell(row, column);
    // AllEditTriggers forces the edit in spite of NoEditTriggers. If no editor opens, the button
    // must be let up here, since no list exists whose closing would do it.
    if (!edit(m_model->index(row, column), QAbstractItemView::AllEditTriggers, nullptr))
        ReleaseComboButton();
}

CXComboList* XListView::MakeDropList(QWidget* parent, int row, int column)
{
    CloseDropList();
    ListCell* cell = m_model->MutableCell(row, column);
    if (!cell)
        return nullptr;
    CXComboList* list = CreateDropList(parent);
    m_comboRow = row;
    m_comboColumn = column;
    list->SetItems(cell->extra ? cell->extra->comboItems : QStringList());
    // The list opens on the first item equal to the cell's text: "C" among "A", "B", "C" gives 2.
    // Text that matches no item opens on 0.
    int selection = 0;
    if (!cell->text.isEmpty()) {
        for (int i = 0; i < list->Count(); ++i) {
            if (list->ListBox()->item(i)->text() == cell->text) {
                selection = i;
                break;
            }
        }
    } else if (list->Count() > 0) {
        // Written before the text is saved below, so cancelling a list opened on an empty cell
        // leaves the first item there, not an empty text.
        cell->text = list->ListBox()->item(0)->text();
        RedrawCell(row, column);
    }
    list->SetCurrentIndex(selection);
    m_savedText = list->CurrentText();
    // Return and the release of the left button commit, Escape restores, and a key press previews.
    // Whichever ends the list first wins, as the handlers do nothing once m_dropList is null.
    connect(list, &CXComboList::returnPressed, this, &XListView::CommitDropList);
    connect(list, &CXComboList::lButtonUp, this, &XListView::CommitDropList);
    connect(list, &CXComboList::escapePressed, this, &XListView::CancelDropList);
    connect(list, &CXComboList::keyDown, this, &XListView::PreviewDropList);
    m_dropList = list;
    return list;
}

QRect XListView::DropListRect(const QRect& cellRect, int lines) const
{
    // A cell at (10, 40) of 100 by 20 with 5 lines gives left 11, top 60, width 96 and height 19 *
    // 5 = 95: the list starts right below the cell, each line one pixel lower than the cell. The
    // result is in global coordinates, and a very narrow cell still gets a width of 1.
    const int left = cellRect.left() + 1;
    const int right = cellRect.left() + cellRect.width() - 2;
    const int bottom = cellRect.top() + cellRect.height() + 1;
    const int height = bottom - cellRect.top();
    const int top = bottom - 1;
    const QRect local(left, top, std::max(1, right - 1 - left), std::max(1, (height - 2) * lines));
    return QRect(viewport()->mapToGlobal(local.topLeft()), local.size());
}

void XListView::CommitDropList()
{
    CXComboList* list = m_dropList;
    if (!list)
        return;
    // Everything needed from the list is read before CloseDropList, which gives up the widget.
    const bool chosen = list->CurrentIndex() >= 0;
    const QString choice = list->CurrentText();
    const int row = m_comboRow;
    const int column = m_comboColumn;
    CloseDropList();
    // Without a current item the list just closes and the cell keeps its text. The signal follows
    // the write, so a receiver reads the new text.
    if (chosen && m_model->InRange(row, column)) {
        SetItemText(row, column, choice);
        emit comboSelection(row, column);
    }
}

void XListView::CancelDropList()
{
    if (!m_dropList)
        return;
    const int row = m_comboRow;
    const int column = m_comboColumn;
    const QString saved = m_savedText;
    CloseDropList();
    // Undoes the previews: if "A" was saved and the keys moved on to "B", the cell shows "A"
    // again. No comboSelection is sent.
    if (m_model->InRange(row, column))
        SetItemText(row, column, saved);
}

void XListView::PreviewDropList()
{
    CXComboList* list = m_dropList;
    if (!list || list->CurrentIndex() < 0 || !m_model->InRange(m_comboRow, m_comboColumn))
        return;
    // Shows the choice in the cell while the list stays open. m_savedText is untouched, so Escape
    // can still go back.
    SetItemText(m_comboRow, m_comboColumn, list->CurrentText());
}

void XListView::CloseDropList()
{
    if (!m_dropList)
        return;
    CXComboList* list = m_dropList;
    // Cleared before the editor closes, so that a nested call caused by the closing returns at the
    // check above. The cell's text is not touched here; committing or restoring is up to the
    // callers.
    m_dropList = nullptr;
    list->MarkFinished();
    ReleaseComboButton();
    // The view disposes of the widget here, so list must not be used afterwards. NoHint keeps it
    // from moving on to edit another cell.
    closeEditor(list, QAbstractItemDelegate::NoHint);
}

void XListView::ReleaseComboButton()
{
    // Null while no combo was ever opened (row and column are -1) or when the cell is out of
    // range.
    ListCell* cell = m_model->MutableCell(m_comboRow, m_comboColumn);
    if (cell && cell->comboDown) {
        cell->comboDown = false;
        RedrawCell(m_comboRow, m_comboColumn);
    }
}
