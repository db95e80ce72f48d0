/*
 * Keeps the cell records of a table in memory and serves them to Qt views. A row's vector of cells
 * gets its size when the row is inserted, so the columns have to be complete before the first row.
 * Reads and writes of single cells go through one bounds check that yields null when out of range.
 * A writer changes the record behind the pointer and must then report the change, because the
 * pointer itself notifies no view.
 */
#include "console/frame/ui/XListModel.h"

XListModel::XListModel(QObject* parent) : QAbstractTableModel(parent) {}

int XListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int XListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant XListModel::data(const QModelIndex& index, int role) const
{
    const ListCell* cell = Cell(index.row(), index.column());
    if (!cell)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cell->text;
    case Qt::ToolTipRole: {
        const QString tip = cell->ToolTip();
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::CheckStateRole:
        if (cell->checkState < 0)
            return {};
        // State 2 (checked and grey) is reported as checked too, since Qt gets no third value
        // here.
        return cell->checkState == 0 ? Qt::Unchecked : Qt::Checked;
    default:
        return {};
    }
}

QVariant XListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column& column = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return column.title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.alignment);
    return {};
}

Qt::ItemFlags XListModel::flags(const QModelIndex& index) const
{
    const ListCell* first = Cell(index.row(), 0);
    const ListCell* cell = Cell(index.row(), index.column());
    // The enabled flag of column 0 decides for the whole row: without it no cell of the row can be
    // selected or edited.
    if (!first || !cell || !first->enabled)
        return Qt::ItemNeverHasChildren;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // QAbstractItemView::edit() refuses a cell without this flag, so a drop-down list could not
    // open.
    if (cell->hasCombo)
        f |= Qt::ItemIsEditable;
    return f;
}

int XListModel::InsertColumn(int column, const QString& title, Qt::Alignment alignment)
{
    // Existing rows would lack a cell for the new column.
    if (!m_rows.empty())
        return -1;
    const int count = static_cast<int>(m_columns.size());
    // With 3 columns, -1 or 7 both become 3, which appends.
    if (column < 0 || column > count)
        column = count;
    beginInsertColumns(QModelIndex(), column, column);
    m_columns.insert(m_columns.begin() + column, Column{title, alignment});
    endInsertColumns();
    return column;
}

Qt::Alignment XListModel::ColumnAlignment(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return Qt::AlignLeft;
    return m_columns[static_cast<std::size_t>(column)].alignment;
}

int XListModel::InsertRow(int row, const QString& text, COLORREF textColor, COLORREF backColor,
                          COLORREF defaultText, COLORREF defaultBack)
{
    const int count = static_cast<int>(m_rows.size());
    // Only the upper end is clamped, so the caller must pass a row of 0 or more.
    if (row > count)
        row = count;
    // At least one cell is made even without columns, because cells[0] is written below.
    std::vector<ListCell> cells(std::max<std::size_t>(m_columns.size(), 1));
    for (ListCell& cell : cells) {
        cell.textColor = defaultText;
        cell.backColor = defaultBack;
    }
    cells[0].text = text;
    cells[0].textColor = textColor;
    cells[0].backColor = backColor;
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(m_rows.begin() + row, std::move(cells));
    endInsertRows();
    return row;
}

bool XListModel::RemoveRow(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

void XListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

bool XListModel::InRange(int row, int column) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) && column >= 0
        && column < static_cast<int>(m_columns.size());
}

const ListCell* XListModel::Cell(int row, int column) const
{
    if (!InRange(row, column))
        return nullptr;
    const auto& cells = m_rows[static_cast<std::size_t>(row)];
    return static_cast<std::size_t>(column) < cells.size() ? &cells[static_cast<std::size_t>(column)] : nullptr;
}

ListCell* XListModel::MutableCell(int row, int column)
{
    // The cast is sound because this method is not const, so the cells are not either. The pointer
    // dies with its row, on RemoveRow or Clear.
    return const_cast<ListCell*>(static_cast<const XListModel*>(this)->Cell(row, column));
}

void XListModel::CellChanged(int row, int column)
{
    if (!InRange(row, column))
        return;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

void XListModel::RowChanged(int row)
{
    // Column 0 is in range only if a column exists, so the last column below cannot become -1.
    if (!InRange(row, 0))
        return;
    emit dataChanged(index(row, 0), index(row, static_cast<int>(m_columns.size()) - 1));
}
