#pragma once
// ProgressDlgBase: the template shared by WorkerProgressDlg,
// SearchProgressDlg, SaveResultsProgressDlg and WaitProgressDlg: a wait text,
// a progress bar, the counter "current / total", a hidden OK and Cancel. On
// opening it takes the operation's counters and starts the operation on a
// worker thread that the dialog owns (joined, after a stop request, when the
// dialog is destroyed); every 100 ms it shows the counters and looks at the
// done flag. UI thread only.

#include "console/frame/ProgressOperations.h"

#include <QDialog>

#include <functional>

#include <atomic>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class ProgressDlgBase : public QDialog {
    Q_OBJECT
public:
    ~ProgressDlgBase() override;

    // Runs the dialog modally: 1 finished, -1 not found (text searches), 2 cancelled.
    int DoModal();

    QLabel* WaitText() const { return m_waitText; }
    QLabel* CounterLabel() const { return m_counterLabel; }
    QLabel* CounterText() const { return m_counterText; }
    QProgressBar* Bar() const { return m_bar; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    // One timer tick (the timer calls it every 100 ms).
    void Tick();

protected:
    explicit ProgressDlgBase(QWidget* parent);

    // The counters of the operation; false: none (finished at once, nothing found).
    virtual bool ObtainCounters(ProgressCounterRefs& out) = 0;
    // The operation to run on the worker thread, or none. It must carry copies
    // of what it needs: it never uses the dialog, which it may outlive until
    // the base destructor joins it.
    virtual std::function<void(std::stop_token)> Operation() { return {}; }
    // Reacts to the done flag; `counter` is the text about to be shown.
    virtual void OnDoneFlag(int done, QString& counter) = 0;
    // Shows the total twice once the current count reached it.
    virtual bool TotalTwiceAtEnd() const { return false; }
    // Called on opening, after the worker started.
    virtual void OnOpened() {}
    // The user ended the dialog with OK or Cancel.
    virtual void OnUserEnd() {}

    void StopTimer();
    const ProgressCounterRefs& Counters() const { return m_counters; }
    OperationCounters& OwnCounters() { return m_own; }

    void showEvent(QShowEvent* event) override;
    void reject() override;
    void accept() override;

private:
    void Open();
    void EndByUser(int code);

    QLabel* m_waitText;
    QProgressBar* m_bar;
    QLabel* m_counterLabel;
    QLabel* m_counterText;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QTimer* m_timer;
    OperationCounters m_own;
    ProgressCounterRefs m_counters;
    bool m_opened = false;
    std::atomic<bool> m_workerEnded{true};
    std::jthread m_worker;  // last: joined before the members above go
};
