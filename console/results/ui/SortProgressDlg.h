#pragma once
// SortProgressDlg: "Sorting data..." — sorts the rows of a result grid by one
// column on a worker thread and shows how far it is every 100 ms. The new
// order is applied on the GUI thread once the sort is complete; Cancel ends
// the dialog and keeps the order the grid had. For Keep Sort the worker
// writes the rows in display order to a copy of the tuple's file instead,
// and the copy replaces the file on the GUI thread once it is complete;
// Cancel ends the dialog and keeps the file and the order. GUI thread only.

#include "console/frame/ui/TimedProgressDlg.h"
#include "console/results/ResultGrid.h"

#include <memory>
#include <string>
#include <vector>

class QLabel;

class SortProgressDlg : public TimedProgressDlg {
    Q_OBJECT
public:
    explicit SortProgressDlg(QWidget* parent = nullptr);
    ~SortProgressDlg() override;

    void SetGrid(ResultGrid* grid) { m_grid = grid; }
    // The sort column (after ResultGrid::SortColumnOf) and kind.
    void SetColumn(int32_t column) { m_column = column; }
    void SetSortKind(int32_t kind) { m_kind = kind; }
    void SetDescending(bool descending) { m_descending = descending; }
    // Bounds the sort's bucket counters (tests force few buckets with a tiny budget).
    void SetMemoryBudget(size_t bytes) { m_budget = bytes; }
    // Keep Sort instead of a sort (the column and kind are then not used).
    void SetKeepSort(bool keep) { m_keep = keep; }
    // Why the work failed; empty when it was done or cancelled.
    const std::string& ErrorText() const { return m_error; }
    QString StatusText() const;

public slots:
    void reject() override;

protected:
    void OnOpened() override;
    void OnTick() override;

private:
    ResultGrid* m_grid = nullptr;
    int32_t m_column = 0;
    int32_t m_kind = ResultGrid::kSortSigned;
    bool m_descending = false;
    size_t m_budget = size_t{64} << 20;
    bool m_keep = false;
    std::string m_error;
    ResultProgress m_progress;
    std::vector<uint32_t> m_order;
    std::unique_ptr<ThreadWorker> m_worker;
    QLabel* m_text;
};
