/*
 * Shows a bookmark collection as a flat table of six columns. A cell request goes from data
 * through Item to Position, which finds the row's entry, and BookmarkCellText then makes its text.
 * The collection is walked by iterator, so a cursor remembers the last row reached and nearby rows
 * cost few steps. The model keeps only a pointer to the collection, which must stay alive while it
 * is set.
 */
#include "console/charts/ui/BookmarkItemModel.h"

#include "console/charts/BookmarkText.h"

BookmarkItemModel::BookmarkItemModel(QObject* parent) : QAbstractTableModel(parent) {}

void BookmarkItemModel::SetCollection(BookmarkStore::Collection* items, EventTimeHolds eventTimes, WordOrder order)
{
    beginResetModel();
    m_items = items;
    m_eventTimes = eventTimes;
    m_order = order;
    // -1 means there is no entry to step from; Position then returns without walking.
    m_cursorIndex = items && !items->empty() ? 0 : -1;
    if (items)
        m_cursor = items->begin();
    endResetModel();
}

BookmarkStore::Collection::iterator BookmarkItemModel::Position(int row) const
{
    if (!m_items || row < 0 || row >= int(m_items->size()) || m_cursorIndex < 0)
        return m_items ? m_items->end() : BookmarkStore::Collection::iterator();
    // Row 0 is taken straight from begin(), with no walk back from a far cursor.
    if (row == 0) {
        m_cursor = m_items->begin();
        m_cursorIndex = 0;
    }
    // From a cursor at row 10, row 12 takes two steps forward, and row 11 after that one step
    // back. Iterator and index move together, or later rows would show the wrong entries.
    while (m_cursorIndex < row) {
        ++m_cursor;
        ++m_cursorIndex;
    }
    while (m_cursorIndex > row) {
        --m_cursor;
        --m_cursorIndex;
    }
    return m_cursor;
}

BookmarkItem* BookmarkItemModel::Item(int row) const
{
    if (!m_items || row < 0 || row >= int(m_items->size()))
        return nullptr;
    auto it = Position(row);
    return it == m_items->end() ? nullptr : &it->second;
}

int BookmarkItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_items ? 0 : int(m_items->size());
}

int BookmarkItemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant BookmarkItemModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const BookmarkItem* item = Item(index.row());
    if (!item)
        return {};
    return QString::fromStdString(BookmarkCellText(*item, index.column(), m_eventTimes, m_order));
}

QVariant BookmarkItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const names[6] = {"#", "Name", "Date", "Value", "Rule Value", "Rule Date"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 6)
        return {};
    return QString::fromLatin1(names[section]);
}
