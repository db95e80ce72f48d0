#pragma once
// TimedProgressDlg: the parts shared by the progress dialogs that follow a
// worker on their own (AnalysisProgressDlg, CTransferProgressDlg): a bar from
// 0 to 100 without text, a Cancel button that rejects, the worker's end state,
// and a 100 ms timer that calls OnTick, started when the dialog is first
// shown, right after OnOpened. GUI thread only.

#include "console/frame/ProgressWorker.h"

#include <QDialog>

class QProgressBar;
class QPushButton;
class QTimer;

class TimedProgressDlg : public QDialog {
    Q_OBJECT
public:
    // The worker's end state once the dialog has ended; NotStarted before.
    WorkerState Outcome() const { return m_outcome; }
    int BarPosition() const;

protected:
    explicit TimedProgressDlg(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

    // Called once, when the dialog is first shown, before the timer starts.
    virtual void OnOpened() = 0;
    // Called every 100 ms while the timer runs.
    virtual void OnTick() = 0;

    void showEvent(QShowEvent* event) override;

    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QTimer* m_timer;
    WorkerState m_outcome = WorkerState::NotStarted;

private:
    bool m_started = false;
};
