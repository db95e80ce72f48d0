#pragma once
// The hit-line list: a virtual table of a run's lines ("Line #" and the line
// with its coloured field marks) over the HitLineList engine, which it owns.
// It never holds the rows: the model reads the ones on screen through the
// engine's cache. The operations of the engine are forwarded so that views can
// drive the list directly; engine code (analysis loops, workers) uses List().
// GUI thread only, except List(), whose operations are thread-safe.

#include "console/logs/HitLineList.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <cstdio>
#include <memory>

class HitLineModel;

// Paints one cell: row background, the field marks under the line text, the
// line number right-aligned in green.
class HitLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    HitLineDelegate(const std::array<QColor, 13>& colours, QTableView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const std::array<QColor, 13>& m_colours;
    QTableView* m_view;
};

class HitLineListCtrl : public QTableView {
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

protected:
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void ReloadSystemColours();
    void ShowRow(int row);

    std::unique_ptr<HitLineList> m_list;
    HitLineModel* m_model = nullptr;
    std::array<QColor, 13> m_colours;
};
