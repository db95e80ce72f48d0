/*
 * Shows a capture file's field values in a table view whose cells come through FieldResultModel
 * from the cache this view owns. A second view on the same model and selection lies over the left
 * end and repeats column 0; PlacePinned sizes, shows or hides it when sections, columns or the
 * geometry change. The page size computed from the viewport height is passed to the model, which
 * reads that many rows at a time. ListCtrlShowRow loads a page before it selects a row in it.
 */
#include "console/results/ui/FieldResultListCtrl.h"

#include "console/frame/ui/ResultTableView.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/results/ui/FieldResultModel.h"
#include "console/frame/ui/NameText.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

FieldResultListCtrl::FieldResultListCtrl(QWidget* parent) : QTableView(parent)
{
    m_model = new FieldResultModel(m_cache, this);
    setModel(m_model);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(14);
    setFont(font);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    horizontalHeader()->setSectionsMovable(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    // Pixel steps make the horizontal scroll bar's value a pixel offset, which the arithmetic in
    // scrollTo relies on.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // "Line #" once more, over the left end: the same rows, the same selection,
    // scrolled with the rows but never with the columns.
    m_pinned = new ResultTableView(this);
    m_pinned->setObjectName(QStringLiteral("pinnedLineNumbers"));
    m_pinned->setModel(m_model);
    // Comes after setModel, which gives a view a fresh selection model. Sharing this one makes a
    // click in either view select the same row in both.
    m_pinned->setSelectionModel(selectionModel());
    m_pinned->setFont(font);
    m_pinned->setFocusPolicy(Qt::NoFocus);
    m_pinned->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pinned->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pinned->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pinned->setShowGrid(true);
    m_pinned->setWordWrap(false);
    m_pinned->setFrameShape(QFrame::NoFrame);
    m_pinned->verticalHeader()->hide();
    m_pinned->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pinned->verticalHeader()->setDefaultSectionSize(18);
    m_pinned->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pinned->horizontalHeader()->setSectionsClickable(false);
    m_pinned->horizontalHeader()->setHighlightSections(false);
    m_pinned->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pinned->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both vertical bars must count in the same unit, rows or pixels, because their values are
    // copied across unchanged.
    m_pinned->setVerticalScrollMode(verticalScrollMode());
    m_pinned->hide();
    viewport()->stackUnder(m_pinned);
    // The two connections feed each other but cannot loop: setValue with the value already held
    // emits nothing.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_pinned->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_pinned->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { PlacePinned(); });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { PlacePinned(); });
    connect(m_model, &QAbstractItemModel::columnsInserted, this, [this] { PlacePinned(); });
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, [this] { PlacePinned(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { PlacePinned(); });
}

bool FieldResultListCtrl::Pinned() const
{
    // In a viewport 600 pixels wide a first column of 300 is pinned and one of 301 is not, so the
    // other columns keep room to scroll.
    return m_model->columnCount() > 0 && horizontalHeader()->logicalIndex(0) == 0 && !isColumnHidden(0) &&
           columnWidth(0) <= viewport()->width() / 2;
}

void FieldResultListCtrl::PlacePinned()
{
    if (!m_pinned)
        return;   // not made yet
    if (!Pinned()) {
        m_pinned->hide();
        return;
    }
    // Repeated at each placement, since columns inserted later would otherwise show up in the
    // pinned view.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_pinned->setColumnHidden(c, true);
    m_pinned->setColumnHidden(0, false);
    m_pinned->setColumnWidth(0, columnWidth(0));
    // Starts at the frame's top edge and adds the header's height, so that the pinned view's own
    // header covers the first title and its rows line up with those beneath.
    m_pinned->setGeometry(viewport()->geometry().left(), frameWidth(), columnWidth(0),
                          viewport()->height() + horizontalHeader()->height());
    // The bar's range may have changed with the new height, so the position is copied again and
    // not left to the signals.
    m_pinned->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_pinned->show();
}

void FieldResultListCtrl::updateGeometries()
{
    QTableView::updateGeometries();
    PlacePinned();
}

void FieldResultListCtrl::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || !Pinned()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // The base call may scroll sideways as well; this saved value undoes that for column 0.
    const int columns = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (index.column() == 0) {
        // "Line #" is always in view: only the rows scroll.
        horizontalScrollBar()->setValue(columns);
        return;
    }
    // A cell that went under the pinned column comes out from under it.
    const int x = columnViewportPosition(index.column());
    // With column 0 80 pixels wide and the cell at x 30, the bar moves by 30 - 80 = -50, and the
    // cell's left edge lands at 80, just right of the pinned column.
    if (x < columnWidth(0))
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x - columnWidth(0));
}

void FieldResultListCtrl::SetSourcePath(const std::string& source)
{
    m_cache.SetSourcePath(source, HasApp() ? theApp().InstallPath : std::string());
}

void FieldResultListCtrl::DeleteAllColumns()
{
    m_model->DeleteAllColumns();
}

int NumberColumnWidth(const QFontMetrics& metrics)
{
    // The cells are written with a space before them (FieldResultCache).
    return std::max(metrics.horizontalAdvance(QStringLiteral(" -2147483648")),
                    metrics.horizontalAdvance(QStringLiteral(" (out of range)"))) +
           16;
}

int FieldColumnWidth(const QFontMetrics& metrics)
{
    return std::max(NumberColumnWidth(metrics), metrics.horizontalAdvance(QStringLiteral(" 255.255.255.255")) + 16);
}

void FieldResultListCtrl::InsertFieldColumn(int index, const char* name, bool mapped, int width,
                                            Qt::Alignment alignment)
{
    // Every field column fits every number, address and the out-of-range word: a mapped
    // column or one of another format shows them too, never cut.
    width = std::max(width, FieldColumnWidth(fontMetrics()));
    InsertColumn(index, BytesToQString(name) + (mapped ? QStringLiteral(" (mapped)") : QString()), width,
                 alignment);
}

void FieldResultListCtrl::InsertColumn(int index, const QString& title, int width, Qt::Alignment alignment)
{
    // The section has to exist before its width can be set. Pass an index from 0 to the current
    // column count: the model clamps its own copy, while the width goes to the index as given.
    m_model->InsertColumn(index, title, alignment);
    setColumnWidth(index, width);
}

void FieldResultListCtrl::SetItemCount(int64_t rows)
{
    // One row more than fits whole, for the one cut off at the bottom: 400 pixels at 18 a row give
    // 22, so the model loads 23 at a time.
    m_model->SetRowsPerPage(RowsPerPage() + 1);
    // Qt counts rows in int, so a larger count is cut to INT32_MAX instead of wrapping.
    m_model->SetItemCount(static_cast<int>(std::min<int64_t>(rows, INT32_MAX)));
}

int FieldResultListCtrl::SelectedRow() const
{
    const auto rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int FieldResultListCtrl::RowsPerPage() const
{
    const int h = verticalHeader()->defaultSectionSize();
    // At least 1, so that a viewport with no height yet still gives a usable page.
    return h > 0 ? std::max(1, viewport()->height() / h) : 1;
}

void FieldResultListCtrl::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    m_model->SetRowsPerPage(RowsPerPage() + 1);
    PlacePinned();
}

void ListCtrlShowRow(FieldResultListCtrl* list, int64_t row)
{
    if (!list)
        return;
    const int rows = list->model()->rowCount();
    if (rows <= 0)
        return;
    row = std::clamp<int64_t>(row, 0, rows - 1);
    // Loaded before the selection and the scroll lead to painting, so that the model finds the
    // page cached: row 10 with 22 rows per page asks for rows 10 to 31.
    list->LoadRows(row, row + list->RowsPerPage() - 1);
    const QModelIndex index = list->model()->index(static_cast<int>(row), 0);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollTo(index, QAbstractItemView::PositionAtTop);
    list->setFocus();
}
