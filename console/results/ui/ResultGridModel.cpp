/*
 * Answers a table view's questions about size, cells and headers straight from the ResultGrid it
 * refers to, and keeps no copy of its own. A change made in the grid is therefore announced to the
 * view only when ResetAll or RowsReordered is called after it.
 */
#include "console/results/ui/ResultGridModel.h"

#include "console/results/ResultGrid.h"
#include "console/frame/ui/NameText.h"

#include <limits>

ResultGridModel::ResultGridModel(ResultGrid& grid, QObject* parent) : QAbstractTableModel(parent), m_grid(grid) {}

int ResultGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // A view counts rows in int: larger results show their first 2^31 - 1 rows.
    return static_cast<int>(std::min<int64_t>(m_grid.RowCount(), std::numeric_limits<int>::max()));
}

int ResultGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid.ColumnCount();
}

QVariant ResultGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(
            (m_grid.IsRightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    // Only the display role gets as far as GetCellText, so the other roles a view asks for do not
    // cost a read of the result file.
    if (role != Qt::DisplayRole || m_grid.IsExporting())
        return {};
    return BytesToQString(m_grid.GetCellText(index.row(), index.column()));
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return BytesToQString(m_grid.HeaderText(section));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(
            (m_grid.IsRightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

void ResultGridModel::ResetAll()
{
    beginResetModel();
    endResetModel();
}

void ResultGridModel::RowsReordered()
{
    // An empty grid has no corner cells to name: rowCount() - 1 would be -1. Unlike a reset, this
    // signal leaves the view's selection in place, by row number and not by content.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}
