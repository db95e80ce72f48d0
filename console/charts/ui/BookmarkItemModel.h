#pragma once
// The item list of the Bookmarks dialog: the items of one class of a
// bookmark store, in time order, read on demand through a cursor that moves
// item by item from the last row asked. Rows keep their item (time and id).
// UI thread only.

#include "common/logformat/FieldFormats.h"
#include "common/logformat/ValueCompare.h"
#include "console/charts/BookmarkStore.h"

#include <QAbstractTableModel>

class BookmarkItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit BookmarkItemModel(QObject* parent = nullptr);
    // Shows the collection (null: no rows); the cursor starts on the first
    // item. Its times show what `eventTimes` says the graph's log holds, its
    // values are read in the graph's `order`.
    void SetCollection(BookmarkStore::Collection* items, EventTimeHolds eventTimes = EventTimeHolds::DateAndTime,
                       WordOrder order = WordOrder::Signed);
    BookmarkStore::Collection* Collection() const { return m_items; }
    // The item of a row; null outside the rows.
    BookmarkItem* Item(int row) const;
    // The map position of a row's item (for removal); end() outside.
    BookmarkStore::Collection::iterator Position(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    BookmarkStore::Collection* m_items = nullptr;
    EventTimeHolds m_eventTimes = EventTimeHolds::DateAndTime;
    WordOrder m_order = WordOrder::Signed;
    mutable BookmarkStore::Collection::iterator m_cursor;
    mutable int m_cursorIndex = -1;
};
