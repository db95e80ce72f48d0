/*
 * Sends commands to one collector and shows what comes back. Commands leave on the GUI thread
 * through m_poller; answers return through a listener thread, which queues OnMessages or OnOffline
 * to the GUI thread, so m_buttons, m_replies and m_upload stay on one thread and need no lock.
 * OnMessages feeds both the button states and the upload state, which goes from None to Sending to
 * Restarting and back to None in EndUpload. ListenConnection should run before the dialog is
 * shown, because it sets the address that showEvent and the commands test.
 */
#include "console/collectors/ui/CCollControl.h"

#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorProtocol.h"
#include "common/platform/Prompt.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/ui/CTransferProgressDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/HelpTopic.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

CCollControl::CCollControl(std::shared_ptr<ThreadScanner> poller, QWidget* parent)
    : QDialog(parent)
    , m_poller(std::move(poller))
    , m_run(new QPushButton(QStringLiteral("Run Collector"), this))
    , m_stop(new QPushButton(QStringLiteral("Stop Collector"), this))
    , m_update(new QPushButton(QStringLiteral("Update Configuration"), this))
    , m_command(new QLineEdit(this))
    , m_send(new QPushButton(QStringLiteral("Send"), this))
    , m_results(new QTableWidget(0, 2, this))
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_help(new QPushButton(QStringLiteral("Help"), this))
{
    // The timer starts only once the file has gone out, so generating and sending do not count
    // against the 60000 ms. The test of m_upload keeps a timeout from adding a row when no upload
    // is open.
    m_restartTimer = new QTimer(this);
    m_restartTimer->setSingleShot(true);
    m_restartTimer->setInterval(60000);
    connect(m_restartTimer, &QTimer::timeout, this, [this] {
        if (m_upload != Upload::None)
            EndUpload(QStringLiteral("The collector did not report its restart within 60 seconds"));
    });
    setWindowTitle(QStringLiteral("Collector Control"));
    m_results->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Result")});
    m_results->verticalHeader()->hide();
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_send->setDefault(true);
    auto* top = new QHBoxLayout;
    top->addWidget(m_run);
    top->addWidget(m_stop);
    top->addWidget(m_update);
    auto* line = new QHBoxLayout;
    line->addWidget(m_command);
    line->addWidget(m_send);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(line);
    layout->addWidget(m_results);
    layout->addLayout(bottom);
    // Hidden explicitly, so isHidden() is true from the start and the first double click on a row
    // shows both.
    m_command->hide();
    m_send->hide();
    connect(m_run, &QPushButton::clicked, this, &CCollControl::OnRun);
    connect(m_stop, &QPushButton::clicked, this, &CCollControl::OnStop);
    connect(m_update, &QPushButton::clicked, this, &CCollControl::OnUpdateConfiguration);
    connect(m_send, &QPushButton::clicked, this, &CCollControl::OnSend);
    // OK and Cancel both take the overridden done, which joins the listener first. They differ
    // only in the result code; neither saves or undoes anything.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_help, &QPushButton::clicked, this, &CCollControl::OnHelp);
    connect(m_results, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnToggleCommandLine(); });
    resize(520, 420);
}

// Covers a dialog destroyed without done: a std::thread that is still joinable when destroyed
// calls std::terminate.
CCollControl::~CCollControl()
{
    StopListening();
}

// The name is only for display: it goes into the title and the UPLCONF row. The collector itself
// is reached by m_address.
void CCollControl::SetCollectorName(const std::string& name)
{
    m_name = name;
    setWindowTitle(QStringLiteral("Collector Control - ") + BytesToQString(name));
}

// Leftovers are cleared before SetConsumer, so nothing queued after the registration is thrown
// away here. A listener already running must be ended with StopListening first, since assigning to
// a joinable std::thread terminates the program.
bool CCollControl::ListenConnection(const std::string& address)
{
    m_address = address;
    if (!m_poller)
        return false;
    m_events = m_poller->GetControlEvents(address);
    // What an earlier dialog left behind is not this one's: its queued messages, and a stop
    // signal its listener never took (it had ended already), which would end this listener at once.
    m_poller->TakeControlLines(address);
    if (m_events[1])
        m_events[1]->reset();
    if (!m_events[0] || !m_poller->SetConsumer(address, kCollectorControl, true)) {
        promptMessage("", "This collector is offline");
        return false;
    }
    // Set before the thread starts, because Listen tests it first. The thread gets its own copies
    // of the address and the events and does not read those members.
    m_listening = true;
    m_listener = std::thread([this, address, events = m_events] { Listen(address, events); });
    return true;
}

// The index tells the reason for the wake: 0 is messages to fetch, 1 the stop from StopListening,
// 2 the collector going offline. A failed wait also ends the loop. After index 2 the thread is
// finished, so OnOffline is posted at most once per listener.
void CCollControl::Listen(std::string address, ConsumerEvents events)
{
    while (m_listening) {
        SyncObject* objects[] = {events[0].get(), events[1].get(), events[2].get()};
        const WaitAnyResult r = waitForAny(objects);
        if (r.status != WaitStatus::Signaled || r.index == 1 || !m_listening)
            return;
        if (r.index == 2) {
            QMetaObject::invokeMethod(this, [this] { OnOffline(); }, Qt::QueuedConnection);
            return;
        }
        if (m_poller->IsConnected(address) != 1)
            return;
        // The whole queue at each wake: a burst of replies is not left waiting for the next one.
        std::vector<std::string> messages = m_poller->TakeControlLines(address);
        // The lambda holds its own copy of the messages, because the vector here is gone before
        // the GUI thread runs the call.
        if (!messages.empty())
            QMetaObject::invokeMethod(this, [this, messages] { OnMessages(messages); }, Qt::QueuedConnection);
    }
}

// The flag is cleared before the event is set: the event wakes a blocked wait, and the flag ends
// the loop if the wait reports another event instead. Joining from the GUI thread works because
// the listener posts its calls queued and does not wait for them to run.
bool CCollControl::StopListening()
{
    m_listening = false;
    if (m_events[1])
        m_events[1]->set();
    if (m_listener.joinable())
        m_listener.join();
    if (m_events[1])
        m_events[1]->reset();   // taken or not, the signal was this dialog's
    if (m_poller && !m_address.empty() && m_poller->IsConnected(m_address) != 0)
        m_poller->SetConsumer(m_address, kCollectorControl, false);
    return true;
}

// Show events can come again, for example after minimizing, so m_shown limits this to the first.
// The column width is set here because the viewport has its laid-out size by now: 500 pixels give
// a first column of 100.
void CCollControl::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    const int width = m_results->viewport()->width();
    m_results->setColumnWidth(0, width / 5);
    m_results->horizontalHeader()->setStretchLastSection(true);
    if (!m_address.empty() && m_poller) {
        m_replies.Sent("CONFCRC");
        m_poller->SendConfCrc(m_address);   // the STATUS answer is shown and sets the buttons
    }
}

// Existing rows are not updated. A command gets a row with "..." as its result, and its reply
// later gets a row of its own above, with "..." as its command.
void CCollControl::AddResultRow(const QString& command, const QString& result)
{
    m_results->insertRow(0);
    m_results->setItem(0, 0, new QTableWidgetItem(command));
    m_results->setItem(0, 1, new QTableWidgetItem(result));
    m_results->resizeColumnsToContents();
}

void CCollControl::OnMessages(const std::vector<std::string>& messages)
{
    bool changed = false;
    for (const std::string& message : messages) {
        if (const auto text = m_replies.Accept(message))
            AddResultRow(QStringLiteral("..."), BytesToQString(*text));
        // The call stands left of ||, so it runs for each message even when changed is already
        // true.
        changed = ApplyControlMessage(m_buttons, message) || changed;
        if (m_upload == Upload::None)
            continue;
        // substr(5) cuts off "Info,", so "Info,Upload ko" is shown as "Upload ko".
        if (message.rfind("Info,Upload ko", 0) == 0) {
            m_restartDone = true;   // nothing to wait for
            m_restartSeen = false;
            if (m_upload == Upload::Restarting) {
                EndUpload(BytesToQString("The collector refused the configuration: " + message.substr(5)));
                changed = true;
            }
            continue;
        }
        if (InfoKeyword(message) != "STATUS")
            continue;
        // A restart counts as done only after a STATUS with reload set is followed by one without
        // it. With reload 0, 1, 0 the first is ignored, the second sets m_restartSeen and the
        // third m_restartDone.
        if (const auto s = ReadStatusDigits(AfterColon(message))) {
            if (s->reload)
                m_restartSeen = true;
            else if (m_restartSeen)
                m_restartDone = true;
        }
    }
    TryEndUpload();
    if (changed)
        ApplyButtons();
}

void CCollControl::OnOffline()
{
    promptMessage("", "This collector is now Offline");
    m_buttons.ok = m_buttons.cancel = true;
    m_buttons.waitCursor = false;
    // This sets m_upload back to None, by which OnUpdateConfiguration, if still in its transfer,
    // knows that the result row is already written.
    if (m_upload != Upload::None)
        EndUpload(QStringLiteral("The collector went offline before it reported its restart"));
    ApplyButtons();
}

// Call this after changing m_buttons or m_upload, as neither reaches the widgets by itself. With
// run true and an upload in Sending, Run stays disabled.
void CCollControl::ApplyButtons()
{
    // While an upload runs, Run, Stop and Update wait for its end; closing stays possible.
    const bool idle = m_upload == Upload::None;
    m_run->setEnabled(m_buttons.run && idle);
    m_stop->setEnabled(m_buttons.stop && idle);
    m_update->setEnabled(m_buttons.update && idle);
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
    if (m_buttons.waitCursor || !idle)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// The state goes to None first, because ApplyButtons would otherwise still see an upload and keep
// the buttons disabled.
void CCollControl::EndUpload(const QString& result)
{
    m_upload = Upload::None;
    m_restartTimer->stop();
    AddResultRow(QStringLiteral("UPLCONF"), result);
    // The buttons follow the collector's state again.
    m_buttons.update = true;
    ApplyButtons();
}

// The restart report can arrive while the state is still Sending. It then stays in m_restartDone
// until OnUpdateConfiguration moves to Restarting and calls this again.
void CCollControl::TryEndUpload()
{
    if (m_upload == Upload::Restarting && m_restartDone)
        EndUpload(QStringLiteral("The collector restarted with the new configuration"));
}

// The "..." row goes in before the send, so a failed send appears above it. The buttons are left
// alone here; they follow the messages handled in OnMessages.
void CCollControl::OnRun()
{
    AddResultRow(QStringLiteral("RUN"), QStringLiteral("..."));
    m_replies.Sent("RUN");
    if (!m_address.empty() && m_poller && !m_poller->SendRun(m_address))
        AddResultRow(QStringLiteral("RUN"), QStringLiteral("Not sent: the collector is not connected"));
}

void CCollControl::OnStop()
{
    AddResultRow(QStringLiteral("STOP"), QStringLiteral("..."));
    m_replies.Sent("STOP");
    if (!m_address.empty() && m_poller && !m_poller->SendStop(m_address))
        AddResultRow(QStringLiteral("STOP"), QStringLiteral("Not sent: the collector is not connected"));
}

// The text goes out as typed and stays in the field, ready to be changed or sent again.
void CCollControl::OnSend()
{
    const QString text = m_command->text();
    AddResultRow(text, QStringLiteral("..."));
    m_replies.Sent(QStringToBytes(text));
    if (!m_address.empty() && m_poller && !m_poller->SendCollectorCommand(m_address, QStringToBytes(text)))
        AddResultRow(text, QStringLiteral("Not sent: the collector is not connected"));
}

// isHidden() tells whether the field itself was hidden, whereas isVisible() would also depend on
// the dialog being on screen.
void CCollControl::OnToggleCommandLine()
{
    const bool show = m_command->isHidden();
    m_command->setVisible(show);
    m_send->setVisible(show);
}

void CCollControl::OnUpdateConfiguration()
{
    if (m_upload != Upload::None) {
        AddResultRow(QStringLiteral("UPLCONF"), QStringLiteral("Not sent: the upload before it has not ended yet"));
        return;
    }
    if (!m_poller || m_address.empty())
        return;
    // Set before the long steps, so that messages handled during the transfer are already checked
    // for the restart. The two flags are cleared with it, or an earlier upload's restart would
    // count for this one.
    m_upload = Upload::Sending;
    m_restartSeen = m_restartDone = false;
    ApplyButtons();
    if (!m_poller->BuildCollectorGodconf(m_address)) {
        EndUpload(QStringLiteral("Failed: the configuration could not be generated"));
        promptMessage("", "The configuration of the collector could not be generated", PromptIcon::Error);
        return;
    }
    // With the name "site1" and port 5000 the row reads "UPLCONF site1_godconf.gcf 5000".
    const std::string file = m_name + "_godconf.gcf";
    AddResultRow(BytesToQString("UPLCONF " + file + " " + std::to_string(m_poller->TransferPort())), QStringLiteral("..."));
    m_replies.Sent("UPLCONF");
    std::string error;
    bool sent = false;
    // error and sent are captured by reference, so the worker must be finished with them when this
    // call returns.
    const WorkerState state = RunTransferWithProgress(
        this, QStringLiteral("Uploading file..."), false, BytesToQString(m_poller->GeneratedConfPath(m_address).string()),
        [&, poller = m_poller, address = m_address](std::stop_token stop, WorkerCounters& counters) {
            sent = poller->UploadConfiguration(address, &error, stop, &counters);
        });
    if (m_upload == Upload::None)
        return;   // the collector went offline meanwhile: said already
    // sent decides, not the worker state: a stop that comes after the file went out still counts
    // as uploaded.
    if (!sent) {
        if (state == WorkerState::Stopped)
            EndUpload(BytesToQString(error));   // cancelled
        else
            EndUpload(BytesToQString("Upload failed: " + (error.empty() ? std::string("no reason given") : error)));
        return;
    }
    // The collector restarts with the file; its STATUS replies say when it is done.
    AddResultRow(QStringLiteral("UPLCONF"), QStringLiteral("Configuration uploaded; the collector restarts with it"));
    m_upload = Upload::Restarting;
    m_restartTimer->start();
    // The restart may have been reported during the transfer; without this call the upload would
    // stay open until another message or the timer.
    TryEndUpload();
}

void CCollControl::OnHelp()
{
    OpenHelpTopic(QStringLiteral("collectors4.htm#Collectorcontrol"));
}

// QDialog's accept and reject both end here, so Escape and the window's close button stop the
// listener too.
void CCollControl::done(int result)
{
    StopListening();
    QDialog::done(result);
}
