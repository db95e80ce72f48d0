#pragma once
// The fields list of the filter-definition view: a virtual table over the
// editor's FieldListRows (Field, Value, Format, Rule 1 to Rule 10, Mapped to,
// Description, Comment). GUI thread only.

#include "console/filters/FilterEditor.h"

#include <QAbstractTableModel>

#include <vector>

class FieldListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FieldListModel(QObject* parent = nullptr);
    void SetRows(std::vector<FieldListRow> rows);
    const std::vector<FieldListRow>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<FieldListRow> m_rows;
};
