#pragma once
// WaitProgressDlg: in grid mode, a text search in the result grid behind a
// progress dialog; in closing mode, the wait for background threads while the
// console closes ("Closing Tessaron...", no Cancel), ended by SetDone from the
// thread that waits for them.

#include "console/frame/ui/ProgressDlgBase.h"

class WaitProgressDlg : public ProgressDlgBase {
    Q_OBJECT
public:
    // Grid mode: direction 0 to 4, passed on to the grid.
    WaitProgressDlg(int direction, ResultGridOperations* grid, QWidget* parent = nullptr);
    // Closing mode.
    explicit WaitProgressDlg(QWidget* parent = nullptr);

    // Closing mode: the waited-for threads have ended. Any thread.
    void SetDone();
    bool ClosingMode() const { return m_grid == nullptr; }

protected:
    bool ObtainCounters(ProgressCounterRefs& out) override;
    std::function<void(std::stop_token)> Operation() override;
    void OnDoneFlag(int done, QString& counter) override;
    bool TotalTwiceAtEnd() const override { return true; }
    void OnUserEnd() override;

private:
    ResultGridOperations* m_grid = nullptr;
    const int m_direction = 0;
};
