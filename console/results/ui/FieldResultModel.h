#pragma once
// The table model of the field-result list: its rows and cells come from a
// FieldResultCache, which it asks for the rows about to be shown; its columns
// are the ones the owner inserted. GUI thread only.

#include <QAbstractTableModel>
#include <QString>

#include <vector>

class FieldResultCache;

class FieldResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FieldResultModel(FieldResultCache& cache, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void DeleteAllColumns();
    void InsertColumn(int index, const QString& title, Qt::Alignment alignment);
    void SetItemCount(int rows);
    // Rows loaded around a row that is not cached (the rows of one page).
    void SetRowsPerPage(int rows) { m_rowsPerPage = rows > 1 ? rows : 2; }

private:
    struct Column {
        QString title;
        Qt::Alignment alignment;
    };
    FieldResultCache& m_cache;
    std::vector<Column> m_columns;
    int m_rows = 0;
    int m_rowsPerPage = 40;
};
