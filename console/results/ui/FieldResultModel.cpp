/*
 * Serves a table view from the result cache: data fetches a page when an uncached cell is asked
 * for, so rows are read as they come into view and not all at once. The owner supplies the columns
 * and the row count, and each such change is bracketed by the begin and end calls that keep
 * attached views in step.
 */
#include "console/results/ui/FieldResultModel.h"

#include "console/results/FieldResultCache.h"
#include "console/frame/ui/NameText.h"

FieldResultModel::FieldResultModel(FieldResultCache& cache, QObject* parent)
    : QAbstractTableModel(parent), m_cache(cache)
{
}

int FieldResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int FieldResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant FieldResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= static_cast<int>(m_columns.size()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns[static_cast<size_t>(index.column())].alignment | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const int64_t row = index.row();
    // Loading starts at the missing row and runs down one page: row 100 with 40 rows per page
    // reads 100 to 139. While the cache is marked busy nothing is loaded from here, and CellText
    // is asked all the same.
    if (!m_cache.IsCached(row) && !m_cache.IsBusy())
        m_cache.LoadRows(row, row + m_rowsPerPage - 1);
    return BytesToQString(m_cache.CellText(row, index.column()));
}

QVariant FieldResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[static_cast<size_t>(section)].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns[static_cast<size_t>(section)].alignment | Qt::AlignVCenter);
    return {};
}

void FieldResultModel::DeleteAllColumns()
{
    beginResetModel();
    m_columns.clear();
    m_rows = 0;
    endResetModel();
}

void FieldResultModel::InsertColumn(int index, const QString& title, Qt::Alignment alignment)
{
    // Clamped before the begin call, which must announce the exact place: index 9 with 3 columns
    // appends at 3.
    index = std::clamp(index, 0, static_cast<int>(m_columns.size()));
    beginInsertColumns(QModelIndex(), index, index);
    m_columns.insert(m_columns.begin() + index, Column{title, alignment});
    endInsertColumns();
}

void FieldResultModel::SetItemCount(int rows)
{
    // A reset also drops the selection and current row of the attached views, so select a row
    // after this call, not before.
    beginResetModel();
    m_rows = rows < 0 ? 0 : rows;
    endResetModel();
}
