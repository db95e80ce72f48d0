#pragma once
// The table model of the hit-line list: two columns ("Line #" and the line
// text) over a HitLineList, reading rows on demand through its cache. It keeps
// its own row count, changed only on the GUI thread as the list reports it.
// GUI thread only; the list's reports from worker threads are queued to it.

#include "console/logs/HitLineDisplay.h"
#include "console/logs/HitLineList.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

class HitLineModel : public QAbstractTableModel, public HitLineListObserver {
    Q_OBJECT
public:
    enum Role {
        DisplayLineRole = Qt::UserRole + 1,   // QVariant<HitLineDisplay>
    };

    explicit HitLineModel(HitLineList& list, QObject* parent = nullptr);
    ~HitLineModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row as the delegate draws it; an empty layout for a row that cannot
    // be read. Fills the list's cache around the row when needed.
    HitLineDisplay Display(int row) const;
    QString LineNumberText(int row) const;

    // HitLineListObserver (any thread)
    void OnRowsChanged(int64_t rows, bool reset) override;
    void OnHeaderChanged(const std::string& text) override;
    void OnGotoRow(int64_t row) override;

signals:
    // The list asks the view to select, focus and show a row.
    void gotoRowRequested(int row);

private:
    void ApplyRows(int64_t rows, bool reset);
    bool EnsureCached(int row) const;

    HitLineList& m_list;
    int m_rows = 0;
    QString m_header;
};

Q_DECLARE_METATYPE(HitLineDisplay)
