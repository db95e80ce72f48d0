#pragma once
// The log lines list of the filter-definition view: a virtual table over a
// copy of the current block ("Line #" and "Log File Lines"), painted as the
// view paints it: focused row RGB(128,128,255), odd rows RGB(242,242,242),
// line numbers in green right-aligned, tabs expanded. GUI thread only.

#include "console/logs/LogBlockReader.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <vector>

class LogBlockModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LogBlockModel(QObject* parent = nullptr);
    // Shows a copy of the block's rows.
    void SetRows(const std::vector<LogBlockLine>& rows);
    const std::vector<LogBlockLine>& Rows() const { return m_rows; }
    void SetFileHeader(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<LogBlockLine> m_rows;
    QString m_header = QStringLiteral("Log File Lines");
};

// Paints the rows of the log list and of the fields list: background by row
// (focus, even, odd) and, for the fields list, the colour swatch of column 0.
class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Kind { LogLines, Fields };
    LogRowDelegate(Kind kind, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Kind m_kind;
};
