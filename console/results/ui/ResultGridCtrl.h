#pragma once
// ResultGridCtrl: the result grid of the summaries view: a table over a
// ResultGrid (console/results) whose cells are read from the result files on
// demand, with the column sort behind "Sorting data...", the Find dialog and
// its searches behind the wait dialog, the text export and Keep Sort.
// GUI thread only; the search runs on the wait dialog's worker through
// ResultGridOperations.

#include "console/frame/ProgressOperations.h"
#include "console/results/ResultGrid.h"

#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>

class CaptureStream;
class ResultGridModel;
class TupleList;

class ResultGridCtrl : public QTableView, public ResultGridOperations {
    Q_OBJECT
public:
    // `resultFolder`: the console's "ResultPath".
    explicit ResultGridCtrl(const std::filesystem::path& resultFolder, QWidget* parent = nullptr);
    ~ResultGridCtrl() override;
    // Typing searches nothing: the type-ahead of the item views would read every row of the
    // result on the window's thread (Find searches in the background).
    void keyboardSearch(const QString&) override {}

    ResultGrid& Grid() { return m_grid; }
    ResultGridModel* Model() const { return m_model; }

    void AddResult(const CaptureStream& stream, const std::string& sourceName, const TupleList& tuples,
                   const ResultGrid::FieldMappedTest& isFieldMapped = {});
    // Loads a saved summary; false (nothing added) when it cannot be read.
    bool OpenSavedSummary(const std::string& name);
    void SelectResult(int index);
    void SetCurrentTuple(int index) { m_grid.SetCurrentTuple(index); }
    int GetTupleCount() const { return m_grid.GetTupleCount(); }
    void Reload();
    void RemoveResult(int index);
    std::string GetCellText(int64_t row, int column) const { return m_grid.GetCellText(row, column); }
    // Selects row `row` (clamped), focuses it and scrolls it to the top.
    void ShowRow(int64_t row);
    int64_t SelectedRow() const;
    // Export; a file that cannot be created is reported (caption "Tessaron").
    bool ExportText(const std::string& path, int flags);

    // Find: job 1 opens the dialog; other jobs search with the last settings.
    void Find(int job);
    // Runs a search job behind the wait dialog (the settings as they are).
    void RunSearch(int job);
    ResultSearchSettings& SearchSettings() { return m_settings; }
    const QStringList& SearchHistory() const { return m_history; }

    // Sorts by the grid column `column` as a header click does: ascending,
    // or descending when the column is the one sorted ascending; the header
    // shows the sorted column's direction.
    void OnColumnClick(int column);
    // Rewrites the shown tuple's file in display order behind the sort's
    // progress dialog (Cancel keeps the file); failures are reported. True
    // when the file was rewritten.
    bool KeepSortOrder();

    // ResultGridOperations (the wait dialog)
    bool GetSearchCounters(ProgressCounterRefs& out) override;
    void SearchText(int direction, std::stop_token stop) override;
    void CancelSearch() override;
    void RepaintAfterSearch() override;

    // Tests and views may replace the modal runs (sort, find, wait).
    std::function<int(QDialog&)> runModal;

private:
    void BuildColumns();
    void StoreLayout();
    void ShowSortIndicator();
    int RunModal(QDialog& dialog);

    ResultGrid m_grid;
    ResultGridModel* m_model;
    ResultSearchSettings m_settings;
    QStringList m_history;
    ResultProgress m_progress;
    int64_t m_searchFrom = -1;
    ResultSearchSettings m_running;
    bool m_building = false;
};
