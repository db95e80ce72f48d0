#pragma once
// ResultGridModel: the table model over a ResultGrid: one row per row of the
// current tuple in display order, its cells read from disk on request. While
// the grid exports, cells answer nothing. GUI thread only.

#include <QAbstractTableModel>

class ResultGrid;

class ResultGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultGridModel(ResultGrid& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The grid's rows or columns changed (Reload, a result switched).
    void ResetAll();
    // Only the order of the rows changed (sort, Keep Sort): repaint.
    void RowsReordered();

private:
    ResultGrid& m_grid;
};
