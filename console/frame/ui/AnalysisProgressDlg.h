#pragma once
// The "Summary" progress dialog of a summary run: it starts the run's worker
// when it opens and shows, every 100 ms, which phase runs (analysis of the
// capture, then the data mapping when the summary asks for it) and how far it
// is. The worker (the summary module's run) publishes phase, current and
// total through ProgressWorker's counters and never touches the dialog.
// exec() returns Accepted when the run has ended normally and Rejected when
// it was cancelled or failed (Outcome() tells which; the caller reports a
// failure with the worker's ErrorText()). GUI thread only.

#include "console/frame/ui/TimedProgressDlg.h"

class QLabel;

class AnalysisProgressDlg : public TimedProgressDlg {
    Q_OBJECT
public:
    // Phases the worker publishes in WorkerCounters::phase.
    enum Phase { kNotStarted = 0, kAnalysing = 1, kMapping = 2, kDone = 3 };

    // The worker is the caller's; it must outlive the dialog's run.
    explicit AnalysisProgressDlg(ProgressWorker& worker, QWidget* parent = nullptr);

    bool CancelRequested() const { return m_cancelling; }
    QString StatusText() const;

public slots:
    // Cancel, Escape or closing the window: ignored before the analysis has
    // begun; otherwise asks the worker to stop and ends the dialog once the
    // worker has ended (the steps after the analysis still run).
    void reject() override;

protected:
    void OnOpened() override;
    void OnTick() override;

private:
    ProgressWorker& m_worker;
    QLabel* m_text;
    bool m_cancelling = false;
};
