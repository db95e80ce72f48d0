#include "console/frame/ui/PilotdeskShell.h"

#include "console/frame/ui/DialogHelpKey.h"
#include "console/frame/UsersFileNotice.h"

#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/SavedTrees.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"
#include "common/platform/SingleInstance.h"
#include "console/frame/AppFolders.h"
#include "console/frame/CommandGate.h"
#include "console/frame/CommandIds.h"
#include "console/frame/ConfigurationRights.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/SaveLeftovers.h"
#include "console/frame/SettingsProgramKey.h"
#include "console/frame/SuperuserLogin.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/CAboutDlg.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CLoginDlg.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ConfigArchive.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/QtPrompt.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProgressDialog>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <sstream>

namespace {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Status texts reach the main frame on the GUI thread; callers on other
// threads never wait for it.
void StatusToFrame(const std::string& text, int pane, int style)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        if (CMainFrame* frame = CMainFrame::Instance())
            frame->SetStatusText(text, pane, style);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [text, pane, style] {
            if (CMainFrame* frame = CMainFrame::Instance())
                frame->SetStatusText(text, pane, style);
        },
        Qt::QueuedConnection);
}

bool IsAutomationSwitch(const QString& arg)
{
    const QString a = arg.toLower();
    return a == QLatin1String("-embedding") || a == QLatin1String("/embedding") ||
           a == QLatin1String("-automation") || a == QLatin1String("/automation");
}

} // namespace

PilotdeskShell::PilotdeskShell(CPilotdeskGUIApp& app, Options options)
    : m_app(app)
    , m_options(std::move(options))
{
}

PilotdeskShell::~PilotdeskShell()
{
    if (!m_exited)
        ExitInstance(0);
}

QString PilotdeskShell::InstanceSocketName(const std::string& instanceName)
{
    return QString::fromStdString(SingleInstanceLock::lockPathFor(instanceName).string()) + QStringLiteral(".sock");
}

std::string PilotdeskShell::InstallationInstanceName(const std::string& instanceName)
{
    const std::string tag = SettingsStore::installationTag();
    return tag.empty() ? instanceName : instanceName + "-" + tag;
}

bool PilotdeskShell::CheckSingleInstance()
{
    const std::string instanceName = InstallationInstanceName(m_options.instanceName);
    m_lock = std::make_unique<SingleInstanceLock>(instanceName);
    switch (m_lock->tryAcquire()) {
    case SingleInstanceLock::State::Acquired:
        ListenForSecondStarts();
        return true;
    case SingleInstanceLock::State::AlreadyRunning: {
        // The running console comes to the front; this process touches nothing.
        QLocalSocket socket;
        socket.connectToServer(InstanceSocketName(instanceName));
        bool raised = false;
        if (socket.waitForConnected(2000)) {
            socket.write("raise\n");
            socket.flush();
            raised = socket.waitForBytesWritten(2000) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
        }
        // The person who started it is told what happened instead of seeing nothing.
        if (raised)
            std::printf("The console is already running; its window was brought to the front.\n");
        else
            std::fprintf(stderr, "pilotdesk: the console is already running, but its window could not be reached\n");
        std::fflush(stdout);
        m_lock.reset();
        return false;
    }
    case SingleInstanceLock::State::Failed:
        std::fprintf(stderr, "pilotdesk: single-instance lock unavailable: %s\n", m_lock->error().c_str());
        m_lock.reset();
        return true;
    }
    return true;
}

void PilotdeskShell::ListenForSecondStarts()
{
    const QString name = InstanceSocketName(InstallationInstanceName(m_options.instanceName));
    QLocalServer::removeServer(name);  // a socket left by a console that died (we hold the lock)
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        std::fprintf(stderr, "pilotdesk: cannot listen on %s\n", qPrintable(name));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().contains("raise"))
                    return;
                ++m_raiseRequests;
                if (m_frame)
                    m_frame->RaiseWindow();
            });
        }
    });
}

PilotdeskShell::Start PilotdeskShell::InitInstance()
{
    if (m_options.singleInstance && !CheckSingleInstance()) {
        m_exitCode = 0;
        m_exited = true;  // a second start runs no exit processing
        return Start::Exit;
    }
    if (m_options.installGuiPrompt) {
        m_prompt = std::make_unique<QtPrompt>();
        m_previousPrompt = installPrompt(m_prompt.get());
    }
    InstallMainStatusSink(StatusToFrame);

    // The remembered login and last files of an older release, kept for every installation
    // alike, go to the first installation that starts (a second one starts without them).
    if (!m_options.userKey)
        SettingsStore::adoptSharedUserFile();
    m_machineKey = m_options.machineKey ? m_options.machineKey()
                                        : std::make_unique<SettingsProgramKey>(SettingsStore(), SettingsHive::Machine);
    m_app.m_userKey = m_options.userKey ? m_options.userKey()
                                        : std::make_unique<SettingsProgramKey>(SettingsStore(), SettingsHive::User);
    std::string programDir = m_options.programDir;
    if (programDir.empty())
        programDir = ProgramFolder().string();
    if (!m_app.InitPaths(*m_machineKey, programDir)) {
        m_exitCode = 1;
        return Start::Exit;
    }
    m_app.CreateHistoryManager();
    m_app.InstallConfigHooks([this](bool busy) { SetWaitCursor(busy); });
    m_app.EmptyTmpFolder();
    // What saves cut short at an earlier run left (temporary files, staging folders, a chart
    // folder never saved whole) would hold a name or fill the disk: it goes now.
    for (const std::string& line : RemoveSaveLeftovers(m_app.ConfigPath, m_app.ResultPath))
        std::fprintf(stderr, "pilotdesk: %s, left by a save cut short\n", line.c_str());

    for (const QString& arg : m_options.arguments)
        if (IsAutomationSwitch(arg)) {
            m_exitCode = 0;  // nothing is served for automation: no window, no login
            return Start::Exit;
        }

    // F1 in any dialog opens that dialog's help, as its Help button does.
    m_helpKey = std::make_unique<DialogHelpKey>();
    qApp->installEventFilter(m_helpKey.get());
    m_frame = std::make_unique<CMainFrame>(this);
    m_frame->SetCloseHandler([this] { return OnClose(2) != CLoginDlg::ResultCancel; });
    if (m_options.showWindow)
        m_frame->ShowAtStart();
    if (!LoginLoop()) {
        m_exitCode = 0;
        return Start::Exit;
    }
    m_app.LoadFieldsList();
    m_app.CreateResultFolders();
    return Start::Run;
}

int PilotdeskShell::ExitInstance(int code)
{
    if (m_exited)
        return code;
    m_exited = true;
    WaitCursor wait;
    if (m_frame && m_options.showWindow)
        m_frame->SaveWindowGeometry();
    m_frame.reset();
    InstallMainStatusSink({});
    m_app.ExitCleanup();  // also removes the configuration hooks
    ApplyWaitCursor(false);
    if (m_prompt) {
        installPrompt(m_previousPrompt);
        m_prompt.reset();
    }
    delete m_server;
    m_server = nullptr;
    m_lock.reset();
    return code;
}

void PilotdeskShell::SetWaitCursor(bool busy)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        ApplyWaitCursor(busy);
    else
        QMetaObject::invokeMethod(this, [this, busy] { ApplyWaitCursor(busy); }, Qt::QueuedConnection);
}

void PilotdeskShell::ApplyWaitCursor(bool busy)
{
    // One override of our own, whatever the number of calls: the loader ends
    // the busy cursor before a question and starts it again after.
    if (busy == m_waitCursorShown)
        return;
    m_waitCursorShown = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool PilotdeskShell::LoginLoop()
{
    // A users file that cannot be read is said at the start, with where it is kept and the way
    // back, before anybody types a password.
    if (m_app.m_usersTree.is_nil()) {
        m_app.LoadUsersFile();
        if (!UsersFileNotice(m_app).empty())
            promptMessage(m_app.m_appName, UsersFileNotice(m_app), PromptIcon::Error);
    }
    CLoginDlg dialog(CLoginDlg::LoginMode, nullptr);
    for (;;) {
        const int result = RunModal(dialog);
        if (result == CLoginDlg::ResultCancel)
            return false;
        if (result == CLoginDlg::ResultOk)
            break;
    }
    if (m_frame)
        m_frame->LeftView()->BuildTree();
    return true;
}

int PilotdeskShell::AskSaveConfiguration()
{
    // A profile that may change nothing, or a session that changed nothing, has nothing to
    // save: no question, as No answers it.
    if (!m_app.m_profile.empty() && !ProfileMayChangeConfiguration(g_god, m_app.m_profile))
        return CLoginDlg::ResultNo;
    if (!m_app.HasUnsavedChanges())
        return CLoginDlg::ResultNo;
    CLoginDlg question(CLoginDlg::SaveMode, m_frame.get());
    const int result = RunModal(question);
    if (result == CLoginDlg::ResultOk && question.SaveFailed())
        return AskAfterFailedSave();
    return result;
}

int PilotdeskShell::AskAfterFailedSave()
{
    // What was to follow the save (the log-off, the close) waits for a choice: the session is not
    // left with its changes unsaved unless that is chosen.
    for (;;) {
        PromptRequest choice;
        choice.caption = m_app.m_appName;
        choice.text = "The configuration is not saved: the session stays open.\n"
                      "Retry saves it again; Leave without saving ends the session and loses its unsaved changes; "
                      "Cancel stays in the session.";
        choice.icon = PromptIcon::Warning;
        choice.buttons = PromptButtons::Custom;
        choice.labels = {"Retry", "Leave without saving", "Cancel"};
        choice.defaultAnswer = 2;
        const int answer = currentPrompt().ask(choice);
        if (answer == 1)
            return CLoginDlg::ResultNo;
        if (answer != 0)
            return CLoginDlg::ResultCancel;
        ConfigWaitCursor wait;
        if (m_app.SaveConfigurationStep([](const char*, int) {}))
            return CLoginDlg::ResultOk;
    }
}

bool PilotdeskShell::MayDiscardUnsavedResults()
{
    // Every piece of work that lives only in the console: the summary results never saved and
    // the queries of the Requester never saved as they stand.
    const std::vector<std::string> titles =
        Modules().unsavedResults ? Modules().unsavedResults() : std::vector<std::string>{};
    const std::vector<std::string> queries =
        Modules().unsavedQueries ? Modules().unsavedQueries() : std::vector<std::string>{};
    const std::vector<std::string> work = UnsavedWorkLines();
    if (titles.empty() && queries.empty() && work.empty())
        return true;
    std::string text;
    if (!titles.empty()) {
        // Save As is offered only to a profile that may make a summary.
        bool saveAsAllowed = true;
        {
            SyncHold hold(GodLock(), std::chrono::seconds(2));
            saveAsAllowed = hold.owns() && !CommandRefusedFor(112, std::string(), g_god, m_app.m_profile);
        }
        text = saveAsAllowed ? "These summary results are not saved (Save As keeps one) and will be lost:"
                             : "These summary results are not saved and will be lost:";
        for (const std::string& title : titles)
            text += "\n" + title;
    }
    if (!queries.empty()) {
        if (!text.empty())
            text += "\n";
        text += "The query of the Requester's Define page is not saved as it stands (Save keeps it) and will be lost:";
        for (const std::string& name : queries)
            text += "\n" + name;
    }
    if (!work.empty()) {
        if (!text.empty())
            text += "\n";
        text += "This work is not saved and will be lost:";
        for (const std::string& line : work)
            text += "\n" + line;
    }
    text += "\nDiscard them ?";
    return promptQuestion(m_app.m_appName, text, PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) == PROMPT_YES;
}

std::vector<std::string> PilotdeskShell::UnsavedWorkLines()
{
    std::vector<std::string> lines;
    for (const auto& [module, reader] : Modules().unsavedWork)
        if (reader)
            for (std::string& line : reader())
                lines.push_back(std::move(line));
    return lines;
}

bool PilotdeskShell::MayEndWhileJobsRun(const std::string& what)
{
    std::vector<std::string> jobs = Modules().runningJobs ? Modules().runningJobs() : std::vector<std::string>{};
    if (jobs.empty())
        return true;
    std::string text = "These jobs are running:";
    for (const std::string& job : jobs)
        text += "\n" + job;
    text += "\n" + what +
            " once they have ended (Wait), stop them now (Stop: each run is recorded as stopped at the step it "
            "reached), or stay (Cancel) ?";
    PromptRequest request;
    request.caption = m_app.m_appName;
    request.text = text;
    request.icon = PromptIcon::Warning;
    request.buttons = PromptButtons::Custom;
    request.labels = {"Wait", "Stop", "Cancel"};
    request.defaultAnswer = 2;
    const int answer = currentPrompt().ask(request);
    if (answer == 1)
        CallHook(Modules().stopAllJobs);
    else if (answer != 0)
        return false;
    // The runs end on their threads; the console stays responsive meanwhile, and Cancel stays.
    QProgressDialog wait(QString::fromStdString(answer == 1 ? "Stopping the running jobs..."
                                                            : "Waiting for the running jobs to end..."),
                         QStringLiteral("Cancel"), 0, 0, m_frame.get());
    wait.setWindowTitle(QString::fromStdString(m_app.m_appName));
    wait.setWindowModality(Qt::ApplicationModal);
    wait.setMinimumDuration(0);
    wait.show();
    while (m_app.IsAnyJobRunning()) {
        if (wait.wasCanceled())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

int PilotdeskShell::OnClose(int mode)
{
    (void)mode;
    if (!MayEndWhileJobsRun("Exit"))
        return CLoginDlg::ResultCancel;
    if (!MayDiscardUnsavedResults())
        return CLoginDlg::ResultCancel;
    const int result = AskSaveConfiguration();
    if (result != CLoginDlg::ResultCancel) {
        CallHook(Modules().deleteHostStatusCache);
        if (m_frame) {
            m_app.DeleteJobsObject();
            m_frame->LeftView()->ResetTree();
        }
    }
    return result;
}

bool PilotdeskShell::OnShellCommand(int id)
{
    switch (id) {
    case cmd::ID_CONF_RELOAD: OnReload(); return true;
    case cmd::ID_CONF_SAVE: OnSave(); return true;
    case cmd::ID_CONF_LOGOFF: OnLogOff(); return true;
    case cmd::ID_RESTORE_CONFIGURATION: OnRestoreConfiguration(); return true;
    case cmd::ID_ARCHIVE_CONFIGURATION: OnArchiveConfiguration(); return true;
    case cmd::ID_ARCHIVE_HISTORY: OnArchiveHistory(); return true;
    case cmd::ID_RESTORE_HISTORY: OnRestoreHistory(); return true;
    case cmd::ID_CLEAR_HISTORY: OnClearHistory(); return true;
    case cmd::ID_CONTEXT_HELP: OnContextHelp(); return true;
    case cmd::ID_HELP_CONTENTS: OnHelpContents(); return true;
    case cmd::ID_APP_ABOUT: OnAbout(); return true;
    case cmd::ID_APP_EXIT:
        if (m_frame)
            m_frame->close();
        return true;
    default: return false;
    }
}

void PilotdeskShell::OnReload()
{
    if (m_app.IsAnyJobRunning()) {
        promptMessage(m_app.m_appName, "Please wait for the running jobs to finish before reloading the configuration",
                      PromptIcon::Warning);
        return;
    }
    if (!m_app.m_configSet || !m_frame)
        return;
    GodNode fresh;
    if (promptQuestion("Warning", "Are you sure you want to reload the configuration?", PromptButtons::YesNo,
                       PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
        return;
    // A profile that may change nothing reloads as a read: no question to save, nothing
    // written, the tree files left as they are.
    const bool maySave = m_app.m_profile.empty() || ProfileMayChangeConfiguration(g_god, m_app.m_profile);
    // Whether or not the current configuration was saved just now, the main
    // file holds what is to be reloaded: the configuration just saved, or the
    // file as it was on disk. A session that changed nothing is not asked.
    if (maySave && m_app.HasUnsavedChanges() && !m_app.SaveConfiguration(false, true) && m_app.LastSaveFailed()) {
        // A save that failed stops the reload, which would lose what it could not save.
        promptMessage(m_app.m_appName, "The configuration was not reloaded: the changes of this session are kept.",
                      PromptIcon::Warning);
        return;
    }
    ConfigSet& files = *m_app.m_configSet;
    std::string text;
    {
        ConfigWaitCursor wait;
        ConfigLoadOutcome outcome = ConfigLoadOutcome::None;
        if (!conf_LoadConfigFile(files.mainFilePath(), fresh, &outcome).empty()) {
            conf_NoteFileHolds(fresh);  // as read, before the preparation adds to it
            m_app.NoteLoadOutcome(outcome);
            m_app.DeleteJobsObject();
            m_frame->LeftView()->ResetTree();
            {
                SyncHold lock(m_app.m_godlock);
                g_god.clear();
                g_god.assign(fresh);
                m_app.AfterConfigLoad();
                m_app.NoteConfigurationLoaded();
            }
            m_app.RebuildJobEngine();
            if (maySave)
                files.SaveAllConfigTrees(false);
            m_frame->LeftView()->BuildTree();
            fresh.clear();
            text = "Configuration has been reloaded ";
        } else {
            text = "Error: Invalid configuration";
        }
    }
    promptMessage(m_app.m_appName, text, PromptIcon::Information);
}

void PilotdeskShell::OnSave()
{
    m_app.SaveConfiguration(true, true);
}

void PilotdeskShell::OnLogOff()
{
    if (!MayEndWhileJobsRun("Log off"))
        return;
    if (!MayDiscardUnsavedResults())
        return;
    if (AskSaveConfiguration() == CLoginDlg::ResultCancel)
        return;
    if (m_frame) {
        m_app.DeleteJobsObject();
        m_frame->LeftView()->ResetTree();
        // The next user does not see what the one who left did last.
        m_frame->SetStatusText({}, 0);
        m_frame->SetStatusText({}, 1);
    }
    CallHook(Modules().deletePoller);
    if (!LoginLoop()) {
        // Cancel at the login: the console ends with exit code 0.
        if (m_frame)
            m_frame->hide();
        if (m_options.quit)
            m_options.quit(0);
        else
            QCoreApplication::exit(0);
    }
}

void PilotdeskShell::OnRestoreConfiguration()
{
    if (m_app.IsAnyJobRunning()) {
        promptMessage(m_app.m_appName,
                      "Please wait for the running jobs to finish before loading another configuration",
                      PromptIcon::Warning);
        return;
    }
    if (!m_frame || !m_app.m_configSet)
        return;
    // Refused before anything is touched: no archive folder, no tree rebuilt or rewritten. A
    // restore replaces the whole configuration: only a superuser may, and any other profile is
    // told so and the attempt recorded once, before the navigation tree is reset.
    if (RefuseConfigurationChange("Restore"))
        return;
    if (!IsSuperuserLogin(m_app.m_usersTree, m_app.m_login)) {
        if (m_app.m_history)
            m_app.m_history->AddEntry(HIST_MODIFY_ATTEMPT, "Configuration", "Restore");
        promptMessage(m_app.m_appName, "Only a superuser is allowed to Restore the file!", PromptIcon::Warning);
        return;
    }
    // Nothing is closed or cleared until a configuration has been read whole: a cancelled
    // dialog or a refused file leaves every open view as it was. Results that are not saved
    // are named before they are closed.
    ConfigArchive archive(m_app, m_frame.get());
    GodNode loaded;
    if (!archive.ReadRestoreFile(loaded))
        return;
    if (!MayDiscardUnsavedResults()) {
        loaded.clear();
        return;
    }
    // The current configuration is offered for saving first; either answer goes on, a save that
    // failed does not.
    if (!m_app.SaveConfiguration(false, true) && m_app.LastSaveFailed()) {
        loaded.clear();
        promptMessage(m_app.m_appName,
                      "Nothing was restored: the configuration in use could not be saved first, and is kept as it is.",
                      PromptIcon::Warning);
        return;
    }
    // The restored configuration is written where the next start reads it (every tree file, then
    // the main file through its one writer) before anything shows it: a write that fails puts the
    // tree files back, says so, and leaves the session as it was.
    m_app.PrepareConfiguration(loaded);
    const LastWholeCopyAnswer lastWholeCopy = conf_AskLastWholeCopy();
    std::string said;
    {
        SyncHold lock(m_app.m_godlock);
        ConfigWrittenAs words("The restored configuration");
        std::string failure;
        std::vector<ConfigTreeFile> written;
        for (const ConfigTreeFile& entry : m_app.m_configSet->saveOrder()) {
            if (!ConfigSet::SaveTree(entry.path, loaded, entry.tree)) {
                failure = conf_UnwrittenText(entry.path, "the restored configuration");
                break;
            }
            written.push_back(entry);
        }
        if (failure.empty()) {
            std::ostringstream text;
            loaded.write(text);
            MainFileReplace how;
            how.lastWholeCopy = lastWholeCopy;
            const MainFileReplaced main = conf_ReplaceMainFile(text.view(), how);
            if (main.written)
                said = main.said;
            else
                failure = main.failure;
        }
        if (!failure.empty()) {
            for (const ConfigTreeFile& entry : written)
                ConfigSet::SaveTree(entry.path, g_god, entry.tree);
            lock.release();
            loaded.clear();
            promptMessage(m_app.m_appName,
                          failure + "\nNothing was restored: the configuration in use is kept as it is.",
                          PromptIcon::Error);
            return;
        }
    }
    m_app.DeleteJobsObject();
    m_frame->LeftView()->ResetTree();
    {
        SyncHold lock(m_app.m_godlock);
        g_god.clear();
        g_god.assign(loaded);
        m_app.AfterConfigLoad();
        m_app.NoteConfigurationLoaded();
        conf_NoteFileHolds(g_god);  // the restored configuration, as written
    }
    loaded.clear();
    m_app.m_loadedBlankAfterDamage = false;  // a whole configuration is in use
    m_app.RebuildJobEngine();
    m_frame->LeftView()->BuildTree();
    // Said once it is on disk and shown, with what was kept of the files it replaced.
    const std::string done = "The configuration has been restored from \"" + archive.RestoreFile() + "\".";
    promptMessage(m_app.m_appName, said.empty() ? done : done + "\n" + said,
                  said.empty() ? PromptIcon::Information : PromptIcon::Warning);
}

void PilotdeskShell::OnArchiveConfiguration()
{
    ConfigArchive archive(m_app, m_frame.get());
    archive.ArchiveConfiguration();
}

void PilotdeskShell::OnArchiveHistory()
{
    ConfigArchive archive(m_app, m_frame.get());
    archive.ArchiveHistory();
}

void PilotdeskShell::OnRestoreHistory()
{
    // The menu item stays grayed: restoring an archived history over the current one
    // is not offered, so the id does nothing should it arrive.
}

void PilotdeskShell::OnClearHistory()
{
    // Clearing the lists of the history takes its entries away: only a superuser may, and any
    // other profile is told so before the question and the attempt recorded once.
    if (!IsSuperuserLogin(m_app.m_usersTree, m_app.m_login)) {
        if (m_app.m_history)
            m_app.m_history->AddEntry(HIST_MODIFY_ATTEMPT, "Configuration", "History");
        promptMessage(m_app.m_appName,
                      "Your profile \"" + LoginGroup(m_app.m_usersTree, m_app.m_login) +
                          "\" does not allow clearing the history.",
                      PromptIcon::Warning);
        return;
    }
    if (promptQuestion("Warning", "Are you sure you want to clear window display?", PromptButtons::YesNo,
                       PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
        return;
    if (!m_app.m_history)
        return;
    m_app.m_history->Clear();
    if (CHistoryManager::ListSink* list = m_app.m_history->CurrentList())
        list->DeleteAllRows();
}

namespace {

QUrl HelpUrl(const std::string& installPath, const QString& topic)
{
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(JoinFolder(installPath, "html/help/Tessaron.htm")));
    url.setFragment(topic);
    return url;
}

} // namespace

void PilotdeskShell::OnContextHelp()
{
    QString topic;
    if (m_frame)
        if (QTreeWidgetItem* item = m_frame->LeftView()->currentItem())
            topic = item->text(0).left(29);
    OpenUrl(HelpUrl(m_app.InstallPath, topic));
}

void PilotdeskShell::OnHelpContents()
{
    OpenUrl(HelpUrl(m_app.InstallPath, QStringLiteral("Tessaron")));
}

void PilotdeskShell::OnAbout()
{
    CAboutDlg about(m_frame.get());
    RunModal(about);
}
