#pragma once
// CApplyFilterDlg: the "Apply Filter" progress dialog. It runs one apply
// (ApplyFilterEngine: filter, signature, select-mapping or select-result run)
// on a worker thread it owns, shows the current line, the elapsed time, the
// rate, the matched and unmatched lines and the percentage every 100 ms, and
// offers Pause, Resume, Stop and Cancel. The worker ends the dialog: with OK
// after a stop or once the user confirmed a completed run, with Cancel after a
// cancel or a failure. The worker has always ended (joined) when DoModal
// returns, so the caller may read or delete the run's files at once.
// GUI thread only.

#include "console/filters/ApplyFilterEngine.h"

#include <QDialog>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

class QLabel;
class QPushButton;
class QTimer;

class CApplyFilterDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 198 };
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    explicit CApplyFilterDlg(QWidget* parent = nullptr);
    // Cancels a run still going and waits for its worker.
    ~CApplyFilterDlg() override;

    // The run the dialog makes (mode, objectives, source, names, outputs):
    // set between construction and DoModal.
    ApplyRequest& Request() { return m_request; }

    // Runs the dialog: IDOK or IDCANCEL.
    int DoModal();
    // 0, or -1 when the run failed.
    int RunResult() const { return m_runResult; }
    const ApplyCounters& Counters() const { return m_counters; }
    ApplyControl& Control() { return m_control; }
    // The capture stream the run added (modes 1, 3, 4).
    CaptureStream* Stream() const { return m_stream; }
    bool Completed() const { return m_completed; }
    // What the run told beside its counts (a stop, a log that changed under
    // it, odd line ends); read once DoModal has returned.
    const ApplyEndNotes& EndNotes() const { return m_endNotes; }

    // Controls, for tests.
    QPushButton* PauseButton() const { return m_pause; }
    QPushButton* ResumeButton() const { return m_resume; }
    QPushButton* StopButton() const { return m_stop; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* CurrentLineText() const { return m_line; }
    QLabel* TimeText() const { return m_time; }
    QLabel* RateText() const { return m_rate; }
    QLabel* MatchedText() const { return m_matched; }
    QLabel* UnmatchedText() const { return m_unmatched; }
    QLabel* ProcessingText() const { return m_processing; }
    // Below the end message: what the run told beside its counts (hidden when nothing).
    QLabel* EndNoteText() const { return m_endNote; }
    QLabel* ItemText() const { return m_item; }
    QLabel* FileText() const { return m_file; }

public slots:
    void OnPause();
    void OnResume();
    void OnStop();
    void OnCancel();
    void OnOk();
    // Shows the counters (timer and refresh message).
    void ShowCounters();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;   // Escape and the close box: Cancel
    void accept() override;   // Enter: OK once completed

private:
    class Messages;
    void OnInitDialog();
    void StartWorker();
    void WorkerMain();
    void OnLabels(const ApplyLabels& labels);
    void OnCompleted();
    void OnEndNotes(const ApplyEndNotes& notes);
    void OnRunCancel();
    void OnRunClose();
    void EndDialog(int code);
    void Record(int action);
    void AddElapsed();

    ApplyRequest m_request;
    ApplyControl m_control;
    ApplyCounters m_counters;
    std::unique_ptr<Messages> m_messages;
    CaptureStream* m_stream = nullptr;
    ApplyEndNotes m_endNotes;   // written by the worker before it ends
    std::atomic<int> m_runResult{0};
    bool m_started = false;
    bool m_completed = false;
    bool m_ended = false;
    int64_t m_elapsedMs = 0;
    std::chrono::steady_clock::time_point m_lastTick;

    QLabel* m_itemCaption;
    QLabel* m_item;
    QLabel* m_count;
    QLabel* m_countWord;
    QLabel* m_file;
    QLabel* m_line;
    QLabel* m_time;
    QLabel* m_rate;
    QLabel* m_matched;
    QLabel* m_unmatched;
    QLabel* m_processing;
    QLabel* m_endNote;
    QPushButton* m_pause;
    QPushButton* m_resume;
    QPushButton* m_stop;
    QPushButton* m_cancel;
    QPushButton* m_ok;
    QTimer* m_timer;

    std::atomic<bool> m_workerEnded{true};
    std::jthread m_worker;   // last: joined before the members above go
};
