#pragma once
// The table model of the custom lists: one ListCell per column of each row,
// read on demand by the view and its delegate. GUI thread only.

#include "console/frame/ui/ListCell.h"

#include <QAbstractTableModel>

#include <vector>

class XListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit XListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Inserts a column (before any row exists); returns its index, -1 when rows exist.
    int InsertColumn(int column, const QString& title, Qt::Alignment alignment);
    Qt::Alignment ColumnAlignment(int column) const;
    // Inserts a row of fresh cells (rows past the end are appended); the first
    // cell takes the given colours, the others the default ones. Returns its index.
    int InsertRow(int row, const QString& text, COLORREF textColor, COLORREF backColor,
                  COLORREF defaultText, COLORREF defaultBack);
    bool RemoveRow(int row);
    void Clear();

    bool InRange(int row, int column) const;
    // The cell, or null when out of range.
    const ListCell* Cell(int row, int column) const;
    ListCell* MutableCell(int row, int column);
    // Tells the views that a cell (or a whole row) changed.
    void CellChanged(int row, int column);
    void RowChanged(int row);

private:
    struct Column {
        QString title;
        Qt::Alignment alignment;
    };
    std::vector<Column> m_columns;
    std::vector<std::vector<ListCell>> m_rows;
};
