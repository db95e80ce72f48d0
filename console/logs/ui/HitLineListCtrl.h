#pragma once
// The hit-line list: a virtual table of a run's lines ("Line #" and the line
// with its coloured field marks) over the HitLineList engine, which it owns.
// It never holds the rows: the model reads the ones on screen through the
// engine's cache, and the view keeps nothing per row either (all rows have
// one height), so that showing millions of lines costs no more than showing
// a screenful. It looks and behaves as a table with row selection: a column
// header (columns can be moved, "Line #" resized), a grid, one row scrolled
// at a time, the columns by the pixel. The line column is as wide as the
// widest line shown so far (lines are measured as they come into view, so it
// grows as wider ones show; a new set of rows is measured anew), and at least
// as wide as the room right of the other columns: the columns scroll to the
// end of that line and no further. "Line #", while it is the first column,
// stays at the left edge when the columns scroll (keys, clicks and the bar
// scroll the line text behind it), so that every row shown keeps its number
// in view. The operations of the engine are forwarded
// so that views can drive the list directly; engine code (analysis loops,
// workers) uses List(). GUI thread only, except List(), whose operations are
// thread-safe.

#include "console/logs/HitLineDisplay.h"
#include "console/logs/HitLineList.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <QAbstractItemView>

#include <array>
#include <cstdio>
#include <memory>

class HitLineModel;
class QHeaderView;

// Paints one cell: row background, the field marks under the line text, the
// line number right-aligned in green.
class HitLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    HitLineDelegate(const std::array<QColor, 13>& colours, QAbstractItemView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width of the text cell that shows `line` whole in `font`: its text, its marks and a
    // failed field's place, the margins and the grid line.
    static int CellWidth(const HitLineDisplay& line, const QFont& font);

private:
    const std::array<QColor, 13>& m_colours;
    QAbstractItemView* m_view;
};

class HitLineListCtrl : public QAbstractItemView {
    Q_OBJECT
public:
    // Colour table: 0 even rows, 1 odd rows, 2 focused row background, 3 to 10
    // the field marks, 11 focused row text, 12 normal text.
    enum ColourIndex { EvenRow = 0, OddRow = 1, FocusBackground = 2, FirstMark = 3, FocusText = 11, NormalText = 12 };

    explicit HitLineListCtrl(QWidget* parent = nullptr);
    ~HitLineListCtrl() override;

    // The engine, for analysis loops and workers (thread-safe).
    HitLineList& List() { return *m_list; }
    HitLineModel* Model() const { return m_model; }
    const QColor& Colour(int index) const { return m_colours[static_cast<size_t>(index)]; }

    // Forwarded operations (see HitLineList).
    int32_t CreateRun(const std::filesystem::path& base) { return m_list->CreateRun(base); }
    bool SetSourceFile(std::FILE* file, int32_t run) { return m_list->SetSourceFile(file, run); }
    void SetRunSource(int32_t run, const std::string& text) { m_list->SetRunSource(run, text); }
    void AddFieldMark(int64_t start, int64_t length, int32_t colour, int32_t run)
    {
        m_list->AddFieldMark(start, length, colour, run);
    }
    void WriteHitLine(int64_t lineLength, bool matched, int32_t run) { m_list->WriteHitLine(lineLength, matched, run); }
    void SelectRun(int32_t run) { m_list->SelectRun(run); }
    void ShowLineSet(int32_t set) { m_list->ShowLineSet(set); }
    // Scrolls to the first line and the first column (a result tab shown for the first time).
    void ShowFromStart();
    int32_t GetLineSet() const { return m_list->GetLineSet(); }
    int64_t GetLineCount(int32_t set, int32_t run = -1) const { return m_list->GetLineCount(set, run); }
    void Freeze() { m_list->Freeze(); }
    void Follow() { m_list->Follow(); }
    bool IsFrozen() const { return m_list->IsFrozen(); }
    void GotoLine(int64_t row) { m_list->GotoLine(row); }
    void DeleteRun(int32_t run) { m_list->DeleteRun(run); }
    void SetLive(bool live) { m_list->SetLive(live); }
    // Reloads the system colours, then refreshes header and row count.
    void UpdateStatus(bool applyShownCount);

    // The column header.
    QHeaderView* horizontalHeader() const { return m_header; }
    // The width of "Line #" kept at the left edge (0 when it is not the first
    // column, is hidden or is wider than half the viewport).
    int PinnedWidth() const;
    // The height of every row, grid line included (pixels).
    int RowHeight() const { return m_rowHeight; }
    // The row shown at viewport height y; -1 below the last row.
    int rowAt(int y) const;
    // Makes `row` current and selects it, as a click on its first visible
    // column does; nothing for a row that does not exist.
    void selectRow(int row);

    QRect visualRect(const QModelIndex& index) const override;
    // Typing searches nothing: the type-ahead of the item views would read every line of the
    // run on the window's thread (Find searches in the background).
    void keyboardSearch(const QString&) override {}
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

public slots:
    void reset() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    void ReloadSystemColours();
    void ShowRow(int row);
    int RowCount() const;
    // The first row shown, whole or in part.
    int FirstRow() const;
    // The pixel of all rows at the viewport's top, as the vertical bar asks.
    int64_t OffsetOfScrollBar() const;
    // Rows that fit the viewport whole (at least 1).
    int RowsInViewport() const;
    void DrawCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The x of a column in the viewport: 0 for the pinned "Line #".
    int ColumnX(int logical) const;
    // The pinned header section over the left end of the header.
    void PlacePinnedHeader(int height);
    // Measures the rows in view not measured yet and sizes the line column to the widest
    // line measured, or to the room right of the other columns when that is more.
    void FitLineColumn();

    std::unique_ptr<HitLineList> m_list;
    HitLineModel* m_model = nullptr;
    QHeaderView* m_header = nullptr;
    QHeaderView* m_pinnedHeader = nullptr;   // "Line #" alone, never scrolled
    int m_rowHeight = 1;
    int64_t m_offset = 0;   // pixel of all rows at the viewport's top
    // The widest line cell measured since the rows were last reset, and the rows measured
    // (one span: the rows in view are measured as they come, the span follows them).
    int m_widestLine = 0;
    int m_measuredFirst = 0;
    int m_measuredLast = -1;
    bool m_fitting = false;
    std::array<QColor, 13> m_colours;
};
