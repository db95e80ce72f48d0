/*
 * Runs a filter or signature over a log file on a worker thread while a modal dialog shows its
 * progress. The first show event queues StartWorker; the worker runs ApplyFilterEngine, whose
 * callbacks return to the GUI thread as queued calls on the dialog. In the other direction the
 * buttons only leave requests in m_control, and a timer polls m_counters. The GUI thread must not
 * simply block on the worker, which may be waiting for an answer from it, so the waits pump events
 * until m_workerEnded is set and join after that.
 */
#include "console/filters/ui/CApplyFilterDlg.h"

#include "console/alerts/AlerterRows.h"

#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/ModalRunner.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The run's messages, handed to the GUI thread without waiting for it. A
// message still queued when the dialog goes is dropped with it.
class CApplyFilterDlg::Messages : public ApplyObserver {
public:
    explicit Messages(CApplyFilterDlg* dlg) : m_dlg(dlg) {}
    void OnTitle(const std::string& title) override
    {
        // The text is captured by value because the call runs after the callback has returned,
        // when the engine's argument may be gone. The labels and notes below are copied for the
        // same reason.
        Post([d = m_dlg, t = QString::fromStdString(title)] { d->setWindowTitle(t); });
    }
    void OnLabels(const ApplyLabels& labels) override
    {
        Post([d = m_dlg, labels] { d->OnLabels(labels); });
    }
    void OnRefresh() override
    {
        Post([d = m_dlg] { d->ShowCounters(); });
    }
    void OnCompleted() override
    {
        Post([d = m_dlg] { d->OnCompleted(); });
    }
    void OnCancel() override
    {
        Post([d = m_dlg] { d->OnRunCancel(); });
    }
    void OnClose() override
    {
        Post([d = m_dlg] { d->OnRunClose(); });
    }
    void OnEndNotes(const ApplyEndNotes& notes) override
    {
        Post([d = m_dlg, notes] { d->OnEndNotes(notes); });
    }
    // The Alerter takes the call on any thread without waiting.
    void OnAlerter(bool show) override { AlerterAfterRun(show); }

private:
    // Queues `f` on the thread the dialog lives in and returns at once. Calls queued to the same
    // dialog run in the order they were posted, so labels or notes sent before a close are handled
    // before it.
    template <class F>
    void Post(F f)
    {
        QMetaObject::invokeMethod(m_dlg, std::move(f), Qt::QueuedConnection);
    }
    CApplyFilterDlg* m_dlg;
};

// Messages receives `this` while the dialog is still being built, which works because its
// constructor only stores the pointer.
CApplyFilterDlg::CApplyFilterDlg(QWidget* parent) : QDialog(parent), m_messages(std::make_unique<Messages>(this))
{
    setWindowTitle(QStringLiteral("Apply Filter "));
    setModal(true);
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    auto value = [this] {
        auto* l = new QLabel(this);
        l->setFrameShape(QFrame::StyledPanel);
        l->setMinimumWidth(90);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    m_itemCaption = label(QStringLiteral("Filter :"));
    m_item = label(QString());
    m_count = label(QStringLiteral("0"));
    m_countWord = label(QStringLiteral("Fields"));
    m_file = label(QString());
    m_line = value();
    m_time = value();
    m_rate = value();
    m_matched = value();
    m_unmatched = value();
    m_processing = label(QStringLiteral("Processing : 0%"));
    m_processing->setAlignment(Qt::AlignCenter);
    m_endNote = label(QString());
    m_endNote->setWordWrap(true);
    m_endNote->hide();
    m_pause = new QPushButton(QStringLiteral("Pause"), this);
    m_resume = new QPushButton(QStringLiteral("Resume"), this);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    // Push buttons in a QDialog are auto-default, so Enter would press whichever has the focus.
    // Turning this off keeps a stray Enter from pausing or ending a run.
    m_resume->setAutoDefault(false);
    m_pause->setAutoDefault(false);
    m_stop->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_pause, &QPushButton::clicked, this, &CApplyFilterDlg::OnPause);
    connect(m_resume, &QPushButton::clicked, this, &CApplyFilterDlg::OnResume);
    connect(m_stop, &QPushButton::clicked, this, &CApplyFilterDlg::OnStop);
    connect(m_cancel, &QPushButton::clicked, this, &CApplyFilterDlg::OnCancel);
    connect(m_ok, &QPushButton::clicked, this, &CApplyFilterDlg::OnOk);

    auto* head = new QGridLayout;
    head->addWidget(m_itemCaption, 0, 0);
    head->addWidget(m_item, 0, 1);
    head->addWidget(label(QStringLiteral("with")), 0, 2);
    head->addWidget(m_count, 0, 3);
    head->addWidget(m_countWord, 0, 4);
    head->addWidget(label(QStringLiteral("Log File :")), 1, 0);
    head->addWidget(m_file, 1, 1, 1, 4);
    head->setColumnStretch(1, 1);
    auto* counters = new QGridLayout;
    counters->addWidget(label(QStringLiteral("Current Line # :")), 0, 0);
    counters->addWidget(m_line, 0, 1);
    counters->addWidget(label(QStringLiteral("Time (s) :")), 0, 2);
    counters->addWidget(m_time, 0, 3);
    counters->addWidget(label(QStringLiteral("Lines / s :")), 1, 2);
    counters->addWidget(m_rate, 1, 3);
    counters->addWidget(label(QStringLiteral("Matched Lines :")), 2, 0);
    counters->addWidget(m_matched, 2, 1);
    counters->addWidget(label(QStringLiteral("Unmatched Lines :")), 2, 2);
    counters->addWidget(m_unmatched, 2, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pause);
    buttons->addWidget(m_resume);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(counters);
    layout->addWidget(m_processing);
    layout->addWidget(m_endNote);
    layout->addLayout(buttons);

    // The counters move every 100 ms while the run goes on.
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &CApplyFilterDlg::ShowCounters);
}

CApplyFilterDlg::~CApplyFilterDlg()
{
    // Not joinable means that the run never started or that EndDialog or DoModal has already
    // joined it.
    if (!m_worker.joinable())
        return;
    m_control.RequestCancel();
    // The worker may still be asking the GUI thread a question: serve it.
    while (!m_workerEnded.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    m_worker.join();
}

int CApplyFilterDlg::DoModal()
{
    const int code = RunModal(*this);
    // Whatever ended the dialog, the worker is done with the run's files.
    if (m_worker.joinable()) {
        m_control.RequestCancel();
        while (!m_workerEnded.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_worker.join();
    }
    // Callers see just two outcomes: a code other than IDOK, whatever closed the dialog, becomes
    // IDCANCEL.
    return code == IDOK ? IDOK : IDCANCEL;
}

void CApplyFilterDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again, and the flag keeps a later one from
    // starting a second run.
    if (!m_started) {
        m_started = true;
        OnInitDialog();
    }
}

void CApplyFilterDlg::OnInitDialog()
{
    if (parentWidget()) {
        const QRect p = parentWidget()->window()->frameGeometry();
        // Puts the dialog's centre on that of the parent's window: a parent centred at (500, 400)
        // and a 300 by 200 dialog, whose own centre is (149, 99), give a top left corner at (351,
        // 301).
        move(p.center() - rect().center());
    }
    m_resume->setEnabled(false);
    m_resume->hide();
    m_pause->setEnabled(true);
    m_pause->show();
    m_ok->hide();
    m_counters.Reset();
    m_elapsedMs = 0;
    m_lastTick = std::chrono::steady_clock::now();
    m_runResult = 0;
    m_timer->start();
    // The zero delay lets the show event return first; the worker starts on a later turn of the
    // event loop.
    QTimer::singleShot(0, this, &CApplyFilterDlg::StartWorker);
}

void CApplyFilterDlg::StartWorker()
{
    Record(HIST_RUN);
    // Cleared before the thread exists. In the other order a very short run could set the flag
    // first and have it wiped here, and the loops that wait for it would never end.
    m_workerEnded = false;
    m_worker = std::jthread([this] { WorkerMain(); });
}

void CApplyFilterDlg::WorkerMain()
{
    ApplyFilterEngine engine(m_request, m_control, m_counters, m_messages.get());
    if (!engine.Run())
        m_runResult = -1;
    m_stream = engine.Stream();
    m_endNotes = engine.EndNotes();
    // Set last, so that whoever sees it true also finds m_stream and m_endNotes filled in. The
    // engine is destroyed only after this line, which is why the waiters still join the thread.
    m_workerEnded = true;
}

// Adds a history entry for a step of the run, or does nothing without an application or a history.
// A filter goes by its history name when it has one, else by its item name.
void CApplyFilterDlg::Record(int action)
{
    if (!HasApp() || !theApp().m_history)
        return;
    const bool signature = m_request.mode == APPLY_SIGNATURE;
    std::string item = signature                            ? m_request.signatureName
                       : !m_request.historyName.empty() ? m_request.historyName
                                                        : m_request.itemName;
    if (!signature) {
        // Only the part after the last '>' is kept: "Web>Errors" is recorded as "Errors", and a
        // name without '>' stays whole.
        const size_t cut = item.find_last_of('>');
        if (cut != std::string::npos)
            item = item.substr(cut + 1);
    }
    theApp().m_history->AddEntry(action, signature ? "Signatures" : "Filters", item.c_str(),
                                 m_request.sourcePath.c_str());
}

// Adds the time since m_lastTick to the running total. Pauses stay out because ShowCounters skips
// this call while paused and OnResume moves m_lastTick forward: 3 s of work, a 10 s pause and 2 s
// more give 5 s.
void CApplyFilterDlg::AddElapsed()
{
    const auto now = std::chrono::steady_clock::now();
    m_elapsedMs += std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastTick).count();
    m_lastTick = now;
}

void CApplyFilterDlg::ShowCounters()
{
    // The timer keeps firing during a pause, and OnRunClose calls this after completion too;
    // neither may add idle time.
    if (!m_control.IsPaused() && !m_completed)
        AddElapsed();
    // One reading of the counters: the run goes on while the labels are set.
    const ApplyCounters::Snapshot now = m_counters.Read();
    // The average over the whole unpaused time, in whole lines: 45000 lines in 1500 ms give 30000.
    // Before the first millisecond is counted the line count stands in, which avoids a division by
    // zero.
    const int64_t rate = m_elapsedMs > 0 ? now.lines * 1000 / m_elapsedMs : now.lines;
    m_line->setText(QString::number(now.lines));
    m_time->setText(QString::number(double(m_elapsedMs) / 1000.0, 'f', 2));
    m_rate->setText(QString::number(rate));
    m_matched->setText(QString::number(now.matched));
    m_unmatched->setText(QString::number(now.unmatched));
    // Once completed, the label reads "Apply Completed" and must not go back to a percentage.
    if (!m_completed)
        m_processing->setText(QStringLiteral("Processing : %1%").arg(now.percent));
}

void CApplyFilterDlg::OnLabels(const ApplyLabels& labels)
{
    m_item->setText(QString::fromStdString(labels.item));
    // An empty file name leaves the one already shown. The captions start out worded for a filter,
    // so only a signature run has to change them.
    if (!labels.file.empty())
        m_file->setText(QString::fromStdString(labels.file));
    m_count->setText(QString::number(labels.count));
    if (labels.signature) {
        m_itemCaption->setText(QStringLiteral("Signature :"));
        m_countWord->setText(QStringLiteral("Filters"));
    }
}

void CApplyFilterDlg::OnPause()
{
    Record(HIST_PAUSE);
    m_control.Pause();
    m_pause->setEnabled(false);
    m_pause->hide();
    m_resume->setEnabled(true);
    m_resume->show();
    // With the run paused, ShowCounters no longer adds time, so the stretch up to the click is
    // added here, before the labels are set.
    AddElapsed();
    ShowCounters();
}

void CApplyFilterDlg::OnResume()
{
    Record(HIST_RESUME);
    m_control.Resume();
    m_resume->setEnabled(false);
    m_resume->hide();
    m_pause->setEnabled(true);
    m_pause->show();
    // Restarts the clock at the click, or the whole pause would count as run time at the next
    // tick.
    m_lastTick = std::chrono::steady_clock::now();
}

void CApplyFilterDlg::OnStop()
{
    Record(HIST_STOP);
    // Stopping is not a failure: with 0 here and no cancel or error, OnRunClose ends the dialog
    // with IDOK.
    m_runResult = 0;
    m_control.RequestStop();   // the run leaves before its next line and closes the dialog
}

void CApplyFilterDlg::OnCancel()
{
    Record(HIST_CANCEL);
    m_control.RequestCancel();   // the run closes the dialog
}

void CApplyFilterDlg::OnOk()
{
    // Enter can also arrive here through accept, so nothing happens until the run has completed.
    if (!m_completed)
        return;
    m_control.RequestStop();
    m_runResult = 0;
    EndDialog(IDOK);
}

// Escape and the window's close button come here. QDialog's own reject is not called, so during a
// run the dialog stays open until the run answers the cancel with its close message.
void CApplyFilterDlg::reject()
{
    if (m_completed) {
        // The run is over: closing the window keeps its result.
        OnOk();
        return;
    }
    OnCancel();
}

void CApplyFilterDlg::accept()
{
    OnOk();
}

void CApplyFilterDlg::OnCompleted()
{
    Record(HIST_FINISHED);
    // Comes before m_completed is set, so that the last stretch of time is still added and the
    // final counts are shown.
    ShowCounters();
    m_completed = true;
    m_timer->stop();
    m_cancel->hide();
    m_ok->show();
    m_ok->setDefault(true);
    m_processing->setText(QStringLiteral("Apply Completed"));
    m_resume->setEnabled(false);
    m_pause->setEnabled(false);
    m_stop->setEnabled(false);
}

void CApplyFilterDlg::OnEndNotes(const ApplyEndNotes& notes)
{
    const std::string text = notes.Text();
    m_endNote->setText(QString::fromStdString(text));
    m_endNote->setVisible(!text.empty());
    if (text.empty())
        return;
    // The note's lines wrap to the dialog's width: the dialog grows to hold them, so that the
    // counters above keep their room (a layout's minimum size leaves wrapped lines out).
    layout()->activate();
    // The layout was activated first so that this height includes the note just made visible. The
    // dialog only grows: a shorter need leaves its size alone.
    const int needed = heightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}

void CApplyFilterDlg::OnRunCancel()
{
    // A failing run cancels its dialog.
    Record(HIST_CANCEL);
    // Leaves the dialog open; the cancel request and the -1 make OnRunClose end it with IDCANCEL.
    m_control.RequestCancel();
    m_runResult = -1;
}

void CApplyFilterDlg::OnRunClose()
{
    m_timer->stop();
    ShowCounters();
    m_control.RequestStop();
    // A cancel outweighs a good result: IDOK needs both no cancel and a result of 0.
    EndDialog(m_control.Cancelled() || m_runResult != 0 ? IDCANCEL : IDOK);
}

void CApplyFilterDlg::EndDialog(int code)
{
    if (m_ended)
        return;
    // Set before the wait below, which delivers queued messages and clicks: a close message or an
    // OK arriving there calls EndDialog again and must return at once.
    m_ended = true;
    if (m_worker.joinable()) {
        // The close is the worker's last message: it only releases its own
        // objects after it, and asks nothing more.
        while (!m_workerEnded.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_worker.join();
    }
    // Comes after the join, so the worker has left the dialog's members before the modal loop is
    // told to end.
    done(code);
}
