#pragma once
// SearchProgressDlg: going to a line number of a run's lines. Against a
// hit-line list it seeks block by block on a worker thread; in direct mode
// (a plain list whose rows are all present) it shows the row at once and
// closes at the first tick. A line beyond the end leaves the dialog open with
// "Line not found" until Cancel.

#include "console/frame/ui/ProgressDlgBase.h"

#include <functional>

class SearchProgressDlg : public ProgressDlgBase {
    Q_OBJECT
public:
    // Seek in a hit-line list.
    SearchProgressDlg(int64_t line, HitLineOperations* list, QWidget* parent = nullptr);
    // Direct mode: `showRow` selects and shows a row (line - 1) of a plain list.
    SearchProgressDlg(int64_t line, std::function<void(int row)> showRow, QWidget* parent = nullptr);

protected:
    bool ObtainCounters(ProgressCounterRefs& out) override;
    std::function<void(std::stop_token)> Operation() override;
    void OnDoneFlag(int done, QString& counter) override;
    void OnOpened() override;

private:
    const int64_t m_line;
    HitLineOperations* m_list = nullptr;
    std::function<void(int)> m_showRow;
    const bool m_direct;
};
