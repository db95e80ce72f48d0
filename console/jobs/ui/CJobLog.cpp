/*
 * Shows the engine's jobs in a list and lets one be defined on a second tab. Toolbar commands, the
 * context menu, double-click and the Delete key all end in the same On...Job handlers. Those that
 * act on a listed job first call SelectedJob, which also stores its row in m_row for the cell
 * updates and reselection that follow. FillJobList rebuilds the rows, while UpdateJobStatus
 * rewrites one row's status for the timer and for run notifications. OnInitialUpdate has to run
 * before the view is of use, because it creates the columns and starts the timer.
 */
#include "console/jobs/ui/CJobLog.h"

#include "common/config/ConfCascade.h"
#include "common/config/ConfRights.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"

#include <algorithm>

#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/frame/CommandGate.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/jobs/JobStepServices.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/XListView.h"
#include "console/jobs/JobLockWait.h"
#include "console/jobs/JobModule.h"
#include "console/jobs/JobStatusText.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/jobs/ui/CSourceChooserDlg.h"
#include "console/jobs/ui/JobDefine.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/NameText.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr const char* kCaption = "Tessaron";

void Error(const char* text)
{
    promptMessage(kCaption, text, PromptIcon::Error);
}

} // namespace

// The engine is reached through a function, CurrentJobEngine until SetEngineSource replaces it.
// The constructor only builds and connects the widgets; columns, first fill and timer start wait
// for OnInitialUpdate.
CJobLog::CJobLog(QWidget* parent) : CXFormView(parent), m_engine(CurrentJobEngine)
{
    m_tabs = new QTabBar(this);
    m_tabs->addTab("List ");
    m_tabs->addTab("Define ");
    m_pages = new QStackedWidget(this);
    m_list = new XListView(m_pages);
    m_list->setObjectName("jobList");
    m_list->SetFullRowSelect(true);
    m_list->setShowGrid(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see the list's key presses before the list handles them.
    m_list->installEventFilter(this);
    m_define = new JobDefine;
    auto* defineArea = new QScrollArea(m_pages);
    // The form is created without a parent because the scroll area takes ownership of it here.
    defineArea->setWidget(m_define);
    defineArea->setWidgetResizable(true);
    // The pages are added in tab order, list 0 and form 1, since OnTabChanged uses the tab number
    // as the page index.
    m_pages->addWidget(m_list);
    m_pages->addWidget(defineArea);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { OnTabChanged(); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnEditJob(); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        menu.addAction("New...", this, [this] { OnNewJob(); });
        menu.addAction("Edit...", this, [this] { OnEditJob(); });
        menu.addAction("Delete", this, [this] { OnDeleteJob(); });
        menu.addSeparator();
        menu.addAction("Run", this, [this] { OnRunJob(); });
        menu.addAction("Stop", this, [this] { OnStopJob(); });
        // The position arrives in viewport coordinates, so it is the viewport that maps it to the
        // screen. exec blocks until the menu closes, which lets the menu live on the stack.
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CJobLog::~CJobLog() = default;

// Gives the view and its form the same source. The copy into m_engine has to come first, as the
// move afterwards leaves `source` without a dependable value.
void CJobLog::SetEngineSource(std::function<JobEngine*()> source)
{
    m_engine = source;
    m_define->SetEngineSource(std::move(source));
}

// The source is asked on each call and the pointer is not kept, so a changed engine is picked up
// at the next use. The result may be null, and callers have to allow for that.
JobEngine* CJobLog::Engine() const
{
    return m_engine ? m_engine() : nullptr;
}

void CJobLog::OnInitialUpdate()
{
    // A second call would insert the four columns again, so only the first does anything.
    if (m_initialised)
        return;
    m_initialised = true;
    m_list->InsertColumn(0, "Name", Qt::AlignLeft, 200);
    m_list->InsertColumn(1, "# Items", Qt::AlignLeft, 50);
    m_list->InsertColumn(2, "Status", Qt::AlignLeft, 350);
    m_list->InsertColumn(3, "Comment", Qt::AlignLeft, 200);
    m_define->OnInitialUpdate();
    {
        // With the signal blocked, selecting the tab does not call OnTabChanged by itself; the
        // direct call below runs it once, even when tab 0 was already current.
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
    OnTabChanged();
    m_timer->start();
}

// Before OnInitialUpdate there are no columns to fill, so an early update is ignored. Afterwards
// the form follows the stored steps first, and then OnTabChanged rebuilds the list if its tab is
// the current one.
void CJobLog::OnUpdate()
{
    if (!m_initialised)
        return;
    if (m_define)
        m_define->FollowStoredSteps();
    OnTabChanged();
}

int CJobLog::CurrentTab() const
{
    return m_tabs->currentIndex();
}

// Switches tabs from code. An index outside the tab bar is ignored; a valid one runs OnTabChanged
// exactly once, also when that tab is already showing, so SelectTab(0) doubles as a refresh of the
// list.
void CJobLog::SelectTab(int index)
{
    if (index < 0 || index >= m_tabs->count())
        return;
    QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(index);
    OnTabChanged();
}

// Brings toolbar and page in line with the current tab. Entering the list tab refills the list, so
// a job just saved appears without a further step. The frame may be null, in which case only the
// toolbar is left out.
void CJobLog::OnTabChanged()
{
    const int tab = m_tabs->currentIndex();
    CMainFrame* frame = CMainFrame::Instance();
    if (tab == 0) {
        // The button labels are separated by NUL characters; the literal's own terminator after
        // the last one leaves two NULs at the end.
        if (frame)
            frame->LoadToolBar(IDR_LIST_TOOLBAR, "New\0Edit\0Delete\0-\0Run\0Stop\0Pause\0", 2);
        FillJobList();
    } else if (frame) {
        frame->LoadToolBar(IDR_DEFINE_TOOLBAR, "Reset\0Save\0", 2);
    }
    m_pages->setCurrentIndex(tab == 1 ? 1 : 0);
    // Focus goes to the tab bar, so the list has to receive it again before SelectedJob accepts
    // its row.
    m_tabs->setFocus();
}

void CJobLog::AutoSize()
{
    for (int c = 0; c < 4; ++c)
        m_list->resizeColumnToContents(c);
}

void CJobLog::SelectRow(int row)
{
    m_list->clearSelection();
    if (row < 0 || row >= m_list->GetItemCount())
        return;   // no row to select (the list is empty)
    const QModelIndex index = m_list->model()->index(row, 0);
    m_list->setCurrentIndex(index);
    m_list->selectRow(row);
    m_list->scrollTo(index);
}

// Rebuilds all rows from the engine's job names, less those the current profile may not view.
// Without an engine the list is simply empty.
void CJobLog::FillJobList()
{
    m_list->DeleteAllItems();
    JobEngine* engine = Engine();
    std::vector<std::string> names;
    if (engine)
        engine->ListJobs(names);
    // The jobs the profile may view (the one level-filtered reading of Job_List).
    if (const GodNode* process = g_god.find_child("process"); const GodNode* list =
            process ? process->find_child("Job_List") : nullptr) {
        const std::vector<std::string> visible = conf_VisibleKeys(*list, confCurrentProfile());
        std::erase_if(names, [&](const std::string& n) {
            return std::find(visible.begin(), visible.end(), n) == visible.end();
        });
    }
    // Kept before any row is added, because PickedName is given these names together with a row's
    // text to get back the stored job name.
    m_jobNames = names;
    for (size_t i = 0; i < names.size(); ++i) {
        // The other cells are addressed by the row InsertItem returns, not by i. The engine needs
        // no null test inside the loop, since names can only have entries if an engine listed
        // them.
        const int row = m_list->InsertItem(static_cast<int>(i), BytesToQString(names[i]));
        m_list->SetItemText(row, 1, QString::number(engine->GetSubJobCount(names[i])));
        UpdateJobStatus(row, names[i]);
        m_list->SetItemText(row, 3, BytesToQString(engine->GetJobComment(names[i])));
    }
    // UpdateJobStatus has already sized the columns, but before the last row's comment was set, so
    // they are sized once more.
    AutoSize();
    // Keeps the remembered row inside the new list: with m_row 4 and 3 rows left it becomes 2. An
    // empty list gives -1, for which SelectRow selects nothing.
    if (m_row >= m_list->GetItemCount())
        m_row = m_list->GetItemCount() - 1;
    SelectRow(m_row);
}

void CJobLog::UpdateJobStatus(int row, const std::string& job)
{
    JobEngine* engine = Engine();
    // The whole text on one line (a reason may have several), in a column as wide as it, and as
    // the row's tip.
    QString text = BytesToQString(engine ? JobStatusText(*engine, job) : std::string("..."));
    // The pair is replaced before the single newline. The other way round, "a\r\nb" would keep its
    // carriage return; in this order it becomes "a b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_list->SetItemText(row, 2, text);
    m_list->SetItemToolTip(row, 2, text);
    AutoSize();
}

void CJobLog::RefreshAllStatuses()
{
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        UpdateJobStatus(row, PickedName(m_list->GetItemText(row, 0), m_jobNames));
}

// The timer keeps ticking while another item is shown, so the view name is tested here to spare
// the engine those queries.
void CJobLog::OnTimer()
{
    if (HasApp() && theApp().m_currentView == "Jobs")
        RefreshAllStatuses();
}

// Gives the job a command is to act on. Only on success does it set m_row, which the handlers use
// afterwards to write a status or delete the row; on failure it has already told the user, so
// callers just return.
bool CJobLog::SelectedJob(std::string& job)
{
    const int row = m_list->GetCurSel();
    if (!m_list->hasFocus() || row < 0) {
        promptMessage(kCaption, "No selected item", PromptIcon::Warning);
        return false;
    }
    m_row = row;
    job = PickedName(m_list->GetItemText(row, 0), m_jobNames);
    return true;
}

void CJobLog::OnNewJob()
{
    // A profile that may not add jobs is told so before an empty form is shown.
    if (RefuseCommand(ID_JOB_NEW, {}))
        return;
    m_define->ResetForm();
    SelectTab(1);
}

// Opens the selected job in the form. The statuses are refreshed first, so that the list agrees
// with the state tested below. The tab changes only after LoadJob succeeds, which keeps the user
// on the list with the message otherwise.
void CJobLog::OnEditJob()
{
    RefreshAllStatuses();
    std::string job;
    if (!SelectedJob(job))
        return;
    JobEngine* engine = Engine();
    // A stopping or paused run still uses the definition: only an idle job is edited.
    if (engine && engine->JobExists(job) && engine->GetJobStatus(job) != JOB_IDLE) {
        Error("Cannot edit a Job when it is running");
        return;
    }
    if (!m_define->LoadJob(job)) {
        Error("Could not load the specified job");
        return;
    }
    SelectTab(1);
}

// A failed save stays on the form with its entries; a successful one returns to the list, which is
// refilled on the way.
void CJobLog::OnSaveJob()
{
    if (m_define->SaveDefinition())
        SelectTab(0);
}

// The checks run from the job's state to the profile's rights to the tasks that use the job, and
// only then is the user asked. Each refusal therefore comes before the confirmation, and nothing
// is removed until RemoveJob.
void CJobLog::OnDeleteJob()
{
    std::string job;
    if (!SelectedJob(job))
        return;
    JobEngine* engine = Engine();
    // A stopping or paused run still uses the definition: only an idle job goes.
    if (engine && engine->JobExists(job) && engine->GetJobStatus(job) != JOB_IDLE) {
        Error("Cannot delete a Job when it is Running");
        return;
    }
    if (const std::string refusal = JobChangeRefusal(job); !refusal.empty()) {
        if (JobServices().history)
            JobServices().history(HIST_DELETE_ATTEMPT, "Jobs", job, std::string());
        promptMessage(kCaption, refusal, PromptIcon::Warning);
        return;
    }
    // A job the scheduler's tasks still run stays, and they are said.
    std::vector<ConfCascadeEntry> users;
    {
        // The lock is held for this block only, so it is released before a message box or the
        // confirmation waits for the user.
        SyncHold hold(GodLock(), kGodLockWait);
        if (hold.owns())
            users = conf_EntryUsers("Job_List", job);
    }
    if (!users.empty()) {
        if (JobServices().history)
            JobServices().history(HIST_DELETE_ATTEMPT, "Jobs", job, std::string());
        promptMessage(kCaption, conf_UsersRefusalText(conf_EntryText("Job_List", job), users), PromptIcon::Warning);
        return;
    }
    PromptRequest request;
    request.caption = "Confirm Job Delete";
    request.text = "Are you sure you want to delete the job \"" + job + "\" ?";
    request.icon = PromptIcon::Question;
    request.buttons = PromptButtons::YesNo;
    // No is the default answer, so a hasty Enter keeps the job.
    request.defaultAnswer = PROMPT_NO;
    if (currentPrompt().ask(request) != PROMPT_YES)
        return;
    std::string refusal;
    if (!engine || !engine->RemoveJob(job, false, &refusal)) {
        if (refusal.empty()) {
            Error("Error deleting the job");
            return;
        }
        // The store's own check: recorded once, as the view's above.
        if (JobServices().history)
            JobServices().history(HIST_DELETE_ATTEMPT, "Jobs", job, std::string());
        promptMessage(kCaption, refusal, PromptIcon::Warning);
        return;
    }
    m_list->DeleteItem(m_row);
    AutoSize();
    // m_row stays put, so the job below moves up into the selection. Deleting the last of 3 rows,
    // row 2, leaves a count of 2 and moves m_row to 1.
    if (m_row >= m_list->GetItemCount())
        m_row = m_list->GetItemCount() - 1;
    SelectRow(m_row);
}

// Whether the acting profile is refused running, stopping or pausing the job (`doing`: "running",
// ...): a run acts as a change (its steps run commands and write files), so it needs Modify on
// the job. A refusal is recorded once as `attempt` and shown, before anything else happens.
static bool RefuseRunControl(const std::string& job, const char* doing, int attempt)
{
    if (JobChangeRefusal(job).empty())
        return false;
    if (JobServices().history)
        JobServices().history(attempt, "Jobs", job, std::string());
    promptMessage(kCaption,
                  "Your profile \"" + g_god.user() + "\" does not allow " + doing + " the job \"" + job + "\".",
                  PromptIcon::Warning);
    return true;
}

// Starts an idle job or continues a paused one; any other state is refused. The right to run is
// tested first, so a refused profile sees neither the source chooser nor a change in the job.
void CJobLog::OnRunJob()
{
    std::string job;
    if (!SelectedJob(job))
        return;
    if (RefuseRunControl(job, "running", HIST_RUN_ATTEMPT))
        return;
    JobEngine* engine = Engine();
    const int status = engine ? engine->GetJobStatus(job) : -1;
    // Run doubles as resume, and a resumed run keeps the source it was started with, so no chooser
    // appears.
    if (status == JOB_PAUSED) {
        if (!engine->ResumeJob(job))
            Error("Could not resume the selected job");
        return;
    }
    if (status != JOB_IDLE) {
        Error("This job is already running");
        return;
    }
    // Both stay empty for a job that needs no source.
    std::string sourceType, sourceName;
    if (engine->NeedsSource(job)) {
        CSourceChooserDlg chooser;
        // The steps that take the run's source (filter, signature and query steps) read files:
        // a collect is not offered.
        chooser.LeaveOutCollects();
        if (RunModal(chooser) != QDialog::Accepted)
            return;   // Cancel starts nothing
        sourceType = chooser.GetSourceType();
        sourceName = chooser.GetSourceName();
    }
    // Passing the view as observer is what brings this run's OnJobStageStarted and OnJobEnded
    // calls here.
    if (!engine->RunJob(job, sourceType, sourceName, this)) {
        Error("Could not run the selected job");
        return;
    }
    // Shown at once as a stand-by text; the next notification or timer tick replaces it with the
    // engine's own status.
    m_list->SetItemText(m_row, 2, "Performing");
}

void CJobLog::OnStopJob()
{
    std::string job;
    if (!SelectedJob(job))
        return;
    if (RefuseRunControl(job, "stopping", HIST_STOP_ATTEMPT))
        return;
    JobEngine* engine = Engine();
    if (!engine || !engine->StopJob(job)) {
        Error("Could not stop the selected job");
        return;
    }
    m_list->SetItemText(m_row, 2, "Stopping");
}

void CJobLog::OnPauseJob()
{
    std::string job;
    if (!SelectedJob(job))
        return;
    if (RefuseRunControl(job, "pausing", HIST_PAUSE_ATTEMPT))
        return;
    JobEngine* engine = Engine();
    if (!engine || !engine->PauseJob(job)) {
        Error("Could not pause the selected job");
        return;
    }
    m_list->SetItemText(m_row, 2, "Paused");
}

// Called on a job thread, where widgets must not be touched. The name is captured by value because
// the reference may be gone when the queued call runs, and with `this` as context Qt drops calls
// still pending when the view is destroyed.
void CJobLog::OnJobStageStarted(const std::string& job, int)
{
    QMetaObject::invokeMethod(this, [this, job] { StageStarted(job); }, Qt::QueuedConnection);
}

void CJobLog::OnJobEnded(const std::string& job)
{
    QMetaObject::invokeMethod(this, [this, job] { Ended(job); }, Qt::QueuedConnection);
}

// The row is looked up by name at the time the call runs, since the list may have been refilled or
// shortened since it was posted. A job no longer listed is passed over.
void CJobLog::StageStarted(const std::string& job)
{
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (PickedName(m_list->GetItemText(row, 0), m_jobNames) == job)
            UpdateJobStatus(row, job);
}

void CJobLog::Ended(const std::string& job)
{
    // "Stand by" or "Idle", with how the run failed when it did; the column grows to show it.
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (PickedName(m_list->GetItemText(row, 0), m_jobNames) == job)
            UpdateJobStatus(row, job);
}

// Reset shares the New handler, so it passes the same permission test and leaves an empty form.
// Commands not handled here go to the base class.
bool CJobLog::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case ID_JOB_NEW:
    case ID_JOB_RESET: OnNewJob(); return true;
    case ID_JOB_EDIT: OnEditJob(); return true;
    case ID_JOB_SAVE: OnSaveJob(); return true;
    case ID_JOB_DELETE: OnDeleteJob(); return true;
    case ID_JOB_RUN: OnRunJob(); return true;
    case ID_JOB_STOP: OnStopJob(); return true;
    case ID_JOB_PAUSE: OnPauseJob(); return true;
    default: return CXFormView::OnRoutedCommand(op, arg);
    }
}

bool CJobLog::IsCommandEnabled(int commandId) const
{
    if (commandId == ID_JOB_SAVE && IsFormReadOnly(*m_define))
        return false;
    return CXFormView::IsCommandEnabled(commandId);
}

// Delete is consumed here, so the list does not handle the key as well.
bool CJobLog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OnDeleteJob();
        return true;
    }
    return CXFormView::eventFilter(watched, event);
}
