/*
 * Shows one query run while it is under way and hands its result to the owner. Start() launches
 * the session and a one-second timer; each tick asks the session for its state and redraws the
 * counters, and the end of the run posts an extra tick. A completed run keeps the window open
 * until the user confirms, whereas Stop, Cancel, closing the window or a failure go through
 * Finish(), which hides it. Two flags steer this: m_ended lets the ending happen once, and
 * m_alerterDone keeps the Alerter from being handled twice for the same run.
 */
#include "console/queries/ui/CQueryRunDlg.h"

#include "console/alerts/AlerterRows.h"
#include "console/frame/StatusChanges.h"

#include "common/platform/Prompt.h"
#include "console/frame/ui/NameText.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr const char* kCaption = "Tessaron";

QLineEdit* ReadOnlyEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

} // namespace

CQueryRunDlg::CQueryRunDlg(QueryRunSetup setup, QWidget* parent)
    : QDialog(parent), m_session(std::move(setup))
{
    setWindowTitle("Apply Query");
    setModal(false);
    m_name = new QLabel(this);
    m_name->setObjectName("query name");
    m_file = new QLabel(this);
    m_file->setObjectName("log file name");
    m_status = new QLabel(this);
    m_status->setObjectName("Status text");
    m_line = ReadOnlyEdit(this);
    m_time = ReadOnlyEdit(this);
    m_rate = ReadOnlyEdit(this);
    m_matched = ReadOnlyEdit(this);
    m_unmatched = ReadOnlyEdit(this);
    m_line->setObjectName("1530");
    m_time->setObjectName("1535");
    m_rate->setObjectName("1534");
    m_matched->setObjectName("1526");
    m_unmatched->setObjectName("1528");
    m_pause = new QPushButton("Pause", this);
    m_stop = new QPushButton("Stop", this);
    m_cancel = new QPushButton("Cancel", this);
    m_pause->setObjectName("1547");
    m_stop->setObjectName("1542");
    m_cancel->setObjectName("2");

    auto* form = new QFormLayout;
    form->addRow("Query :", m_name);
    form->addRow("Log File :", m_file);
    form->addRow("Current Line # :", m_line);
    form->addRow("Time (s) :", m_time);
    form->addRow("Rate (lines/s) :", m_rate);
    form->addRow("Matched Lines :", m_matched);
    form->addRow("Unmatched Lines :", m_unmatched);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pause);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_pause, &QPushButton::clicked, this, &CQueryRunDlg::OnPause);
    connect(m_stop, &QPushButton::clicked, this, &CQueryRunDlg::OnStop);
    connect(m_cancel, &QPushButton::clicked, this, &CQueryRunDlg::OnCancel);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CQueryRunDlg::OnTimer);
    // The end of the run is taken up when it happens: it counts as the tick
    // that would have seen it, so the window shows what that tick would show.
    m_session.SetEndHook([this] { QMetaObject::invokeMethod(this, &CQueryRunDlg::OnRunEnded, Qt::QueuedConnection); });
}

// The call arrives through the event queue, so the user may have stopped, cancelled or paused the
// run since it was posted; the state is therefore tested again. Pausing does not stop the
// one-second timer, so ticks still come after a pause.
void CQueryRunDlg::OnRunEnded()
{
    if (m_session.IsRunning() && !m_session.IsPaused())
        OnTimer();
}

CQueryRunDlg::~CQueryRunDlg() = default;

void CQueryRunDlg::Start()
{
    m_name->setText(BytesToQString(m_session.Name()));
    // Messages from the start are shown as warnings and the run goes on; those collected later by
    // ShowMessages() are shown as errors.
    const std::vector<std::string> messages = m_session.Start();
    PublishStatusChange(StatusTopic::Query, m_session.Name());
    m_file->setText(QString::fromStdString(m_session.SourceLabel()));
    m_status->setText("Processing : 0%");
    for (const std::string& m : messages)
        promptMessage(kCaption, m, PromptIcon::Warning);
    // The timer starts only after the session has been started and its messages shown.
    m_timer->start();
    Refresh();
}

void CQueryRunDlg::ShowMessages()
{
    for (const std::string& m : m_session.TakeMessages())
        promptMessage(kCaption, m, PromptIcon::Error);
}

void CQueryRunDlg::OnTimer()
{
    switch (m_session.OnTimer()) {
    case QueryRunSession::TimerOutcome::Completed:
        ShowMessages();
        // Set here because the "OK" click that follows also runs OnCancel(), which would otherwise
        // report the completed run to the Alerter as cancelled.
        m_alerterDone = true;
        AlerterAfterRun(true);
        PublishStatusChange(StatusTopic::Query, m_session.Name());
        // The button keeps its OnCancel() connection under the new caption. m_ended stays false,
        // so that click can still fetch the result and pass it to the hook.
        m_cancel->setText("OK");
        m_pause->setEnabled(false);
        m_stop->setEnabled(false);
        m_timer->stop();
        break;
    case QueryRunSession::TimerOutcome::Failed:
        ShowMessages();
        m_alerterDone = true;  // a failed run leaves the Alerter as it is, as a failed apply
        // OnCancel() ends in Finish(), which has already stopped the timer and refreshed the
        // counters, hence the return instead of a break.
        OnCancel();
        return;
    default:
        ShowMessages();
        break;
    }
    Refresh();
}

void CQueryRunDlg::Refresh()
{
    m_status->setText(QString::fromStdString(m_session.StatusText()));
    m_line->setText(QString::number(m_session.LinesRead()));
    // Milliseconds become seconds with two decimals: 2500 is shown as "2.50".
    m_time->setText(QString::number(double(m_session.ElapsedMilliseconds()) / 1000.0, 'f', 2));
    m_rate->setText(QString::number(m_session.Rate()));
    m_matched->setText(QString::number(m_session.Matched()));
    m_unmatched->setText(QString::number(m_session.Unmatched()));
}

void CQueryRunDlg::OnPause()
{
    // A click after the run has ended changes neither the session nor the caption.
    if (!m_session.IsRunning())
        return;
    m_session.TogglePause();
    m_pause->setText(m_session.IsPaused() ? "Resume" : "Pause");
    Refresh();
}

void CQueryRunDlg::OnStop()
{
    if (m_ended)
        return;
    // An empty result means that stopping gave nothing to hand over: the session's messages are
    // shown instead and the Alerter is not called.
    std::optional<QueryRunResult> result = m_session.Stop();
    if (!result)
        ShowMessages();
    else if (!m_alerterDone)
        AlerterAfterRun(true);  // stopped with its result, as an apply
    // The result is moved into the hook, so it must not be used afterwards. The hook runs before
    // Finish() announces the change and hides the window.
    if (result && m_resultHook)
        m_resultHook(std::move(*result));
    Finish();
}

// Reached from the Cancel or "OK" button, from reject(), from closing the window and from a failed
// tick. Whether a result exists is decided by the session: one is passed on when it returns one,
// otherwise the window just ends.
void CQueryRunDlg::OnCancel()
{
    if (m_ended)
        return;
    std::optional<QueryRunResult> result = m_session.Cancel();
    if (!m_alerterDone)
        AlerterAfterRun(false);  // cancelled before its end
    if (result && m_resultHook)
        m_resultHook(std::move(*result));
    Finish();
}

void CQueryRunDlg::Finish()
{
    // From here on OnStop() and OnCancel() return at once, so closing the hidden window later
    // neither ends the run again nor delivers a second result.
    m_ended = true;
    PublishStatusChange(StatusTopic::Query, m_session.Name());
    m_timer->stop();
    m_cancel->setText("Close");
    m_pause->setEnabled(false);
    m_stop->setEnabled(false);
    Refresh();
    hide();
}

void CQueryRunDlg::closeEvent(QCloseEvent* event)
{
    OnCancel();
    event->accept();
}
