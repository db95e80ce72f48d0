#pragma once
// FieldResultListCtrl: the field values of every matched line of a run, one
// row per record of its capture file ("Line #" and one column per field),
// read from disk on demand through a FieldResultCache and shown through the
// data-mapping rules of the log format. "Line #", while it is the first
// column, stays at the left edge when the columns scroll (a second view of the
// same rows showing that column alone, over this one's left end). GUI thread
// only; Cache() may be used by a worker (its operations are thread-safe).

#include "console/results/FieldResultCache.h"

#include <QFontMetrics>
#include <QTableView>

#include <string>

class FieldResultModel;

// The width that fits every 32-bit decimal number and "(out of range)" in
// a number column, as the cells are written.
int NumberColumnWidth(const QFontMetrics& metrics);
// The least width of a field column of the field-value list: every number,
// every address and "(out of range)" fit, whatever the field's format and
// whether it is mapped.
int FieldColumnWidth(const QFontMetrics& metrics);

class FieldResultListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit FieldResultListCtrl(QWidget* parent = nullptr);

    FieldResultCache& Cache() { return m_cache; }
    FieldResultModel* Model() const { return m_model; }

    void ClearColumns() { m_cache.ClearColumns(); }
    void AddColumn(const FieldColumnDesc& column) { m_cache.AddColumn(column); }
    void SetResultName(const std::string& name) { m_cache.SetResultName(name); }
    // The log the result's lines are numbered in and the format that split it: values shown
    // as the log holds them (FieldResultCache::SetLogFormat).
    void SetLogFormat(const LogFormat* format, const std::string& logPath) { m_cache.SetLogFormat(format, logPath); }
    // The run's source text (relative files from the program's folder).
    void SetSourcePath(const std::string& source);
    void OpenResult(const std::string& path) { m_cache.OpenResult(path); }
    int64_t GetRowCount() const { return m_cache.GetRowCount(); }
    void LoadRows(int64_t first, int64_t last) { m_cache.LoadRows(first, last); }
    void SetBusy(bool busy) { m_cache.SetBusy(busy); }
    bool IsBusy() const { return m_cache.IsBusy(); }

    // The list's own columns (headers), as the owner inserts them.
    void DeleteAllColumns();
    void InsertColumn(int index, const QString& title, int width, Qt::Alignment alignment = Qt::AlignLeft);
    // The column of a field, at `index`: its name, and " (mapped)" after it
    // when a mapping rule rewrites its values (the list shows them mapped, as
    // a summary's header says it).
    void InsertFieldColumn(int index, const char* name, bool mapped, int width, Qt::Alignment alignment);
    void SetItemCount(int64_t rows);
    // First selected row; -1 none.
    int SelectedRow() const;
    // Rows shown at once.
    int RowsPerPage() const;
    // The view of "Line #" kept at the left edge; shown while "Line #" is the
    // first column and at most half the viewport wide.
    QTableView* PinnedLineNumbers() const { return m_pinned; }

    // Going to a cell scrolls the columns right of the pinned "Line #" only.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Typing searches nothing (the pinned "Line #" neither): the type-ahead of the item views
    // would read every row of the result on the window's thread (Find searches in the
    // background).
    void keyboardSearch(const QString&) override {}

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    bool Pinned() const;
    void PlacePinned();

    FieldResultCache m_cache;
    FieldResultModel* m_model;
    QTableView* m_pinned = nullptr;
};

// Selects and focuses `row` (clamped to the last row), loads the rows that
// become visible and scrolls the row to the top.
void ListCtrlShowRow(FieldResultListCtrl* list, int64_t row);
