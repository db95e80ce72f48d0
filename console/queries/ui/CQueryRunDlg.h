#pragma once
// CQueryRunDlg: the modeless "Apply Query" run window of one query run. It
// drives a QueryRunSession: the counters once a second and when the run
// ends, Pause / Resume, Stop
// (the lines read so far become a result), Cancel (no result while running;
// "OK" after completion hands the result). The result goes to the owner
// through the result hook; messages of the run are shown on this (the GUI)
// thread. GUI thread only.

#include "console/queries/QueryRunSession.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class CQueryRunDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 385, IDC_PAUSE = 1547, IDC_STOP = 1542, kTimerId = 1234 };

    explicit CQueryRunDlg(QueryRunSetup setup, QWidget* parent = nullptr);
    ~CQueryRunDlg() override;

    // Receives the run's result (Stop, or OK after completion).
    void SetResultHook(std::function<void(QueryRunResult)> hook) { m_resultHook = std::move(hook); }
    // Starts the run and the one-second timer; shows "Unable to display
    // results" when no hit-line run could be made.
    void Start();

    bool IsRunning() const { return m_session.IsRunning(); }
    const std::string& QueryName() const { return m_session.Name(); }
    QueryRunSession& Session() { return m_session; }

public slots:
    void OnTimer();
    void OnPause();
    void OnStop();
    void OnCancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override { OnCancel(); }

private:
    // The worker has ended its run (posted by it).
    void OnRunEnded();
    void Refresh();
    void ShowMessages();
    void Finish();

    QueryRunSession m_session;
    std::function<void(QueryRunResult)> m_resultHook;
    QLabel* m_name = nullptr;
    QLabel* m_file = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_line = nullptr;
    QLineEdit* m_time = nullptr;
    QLineEdit* m_rate = nullptr;
    QLineEdit* m_matched = nullptr;
    QLineEdit* m_unmatched = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
    bool m_alerterDone = false;  // the run has ended or failed: the Alerter was dealt with
    bool m_ended = false;
};
