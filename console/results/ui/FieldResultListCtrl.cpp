#include "console/results/ui/FieldResultListCtrl.h"

#include "console/results/ui/FieldResultModel.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>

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
}

void FieldResultListCtrl::DeleteAllColumns()
{
    m_model->DeleteAllColumns();
}

void FieldResultListCtrl::InsertColumn(int index, const QString& title, int width, Qt::Alignment alignment)
{
    m_model->InsertColumn(index, title, alignment);
    setColumnWidth(index, width);
}

void FieldResultListCtrl::SetItemCount(int64_t rows)
{
    m_model->SetRowsPerPage(RowsPerPage() + 1);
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
    return h > 0 ? std::max(1, viewport()->height() / h) : 1;
}

void FieldResultListCtrl::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    m_model->SetRowsPerPage(RowsPerPage() + 1);
}

void ListCtrlShowRow(FieldResultListCtrl* list, int64_t row)
{
    if (!list)
        return;
    const int rows = list->model()->rowCount();
    if (rows <= 0)
        return;
    row = std::clamp<int64_t>(row, 0, rows - 1);
    list->LoadRows(row, row + list->RowsPerPage() - 1);
    const QModelIndex index = list->model()->index(static_cast<int>(row), 0);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollTo(index, QAbstractItemView::PositionAtTop);
    list->setFocus();
}
