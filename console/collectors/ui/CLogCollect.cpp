/*
 * Lists the log collects, runs them and shows their lines live, one tab for each collect opened
 * here beside the fixed list tab. The poller carries start and stop to the collectors and reports
 * their states; the LiveCollectSession built in OnInitialUpdate takes in the lines and keeps the
 * runs, which the single line list shows by the current tab's run number. StartCollect opens the
 * tab, starts the collect and then attaches a listener; StopCollect, CloseCollectTab and
 * CollectsWriteFailed take these steps back. Session callbacks only queue work for the GUI thread.
 * The tab bar and m_tabNames run in parallel by index and must change together.
 */
#include "console/collectors/ui/CLogCollect.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfCascade.h"
#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/collectors/CollectorsModule.h"
#include "console/collectors/LiveCollects.h"
#include "console/collectors/ThreadScanner.h"
#include "console/collectors/ui/CLogCollectDlg.h"
#include "console/frame/CommandGate.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/StatusChanges.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CTransferProgressDlg.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/SaveResultsProgressDlg.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/HitLineSearches.h"
#include "console/results/CaptureSet.h"
#include "common/config/ConfRights.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <set>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace {

// Label of the fixed first tab and also its key in m_tabNames. The trailing blank belongs to the
// key: a collect named "List" does not compare equal to it.
constexpr const char* kListTab = "List ";
// Hooks to windows opened from here. An empty one means that the window is not available, so each
// is tested before the call.
std::function<void(CaptureSet&, QWidget*, int)> g_viewGraph;
std::function<void(const std::string&, QWidget*)> g_logNew;
// When set, takes the place of the application's result folder.
std::filesystem::path g_resultFolder;

void NoSelection()
{
    promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
}

std::string Profile()
{
    return AppEnvironmentContext().profile;
}

// Null when any level of the path is absent. The pointer leads into the global tree itself, not to
// a copy, and no lock is taken here.
GodNode* CollectNode(const std::string& name)
{
    GodNode* process = g_god.find_child("process");
    GodNode* list = process ? process->find_child("Collect_List") : nullptr;
    return list ? list->find_child(name) : nullptr;
}

// Gives the name a link points to, without following it. A null node, a missing key and a child
// that is no link all give an empty string, so callers may pass the result of a failed lookup.
std::string LinkKey(const GodNode* node, const char* key)
{
    const GodNode* child = node ? node->find_child(key) : nullptr;
    return child && child->is_link() ? child->link_name() : std::string();
}

// The folder set by SetResultFolder comes first, then the application's, and without an
// application the system's temporary folder.
std::filesystem::path ResultFolder()
{
    if (!g_resultFolder.empty())
        return g_resultFolder;
    return HasApp() ? std::filesystem::path(theApp().ResultPath) : std::filesystem::temp_directory_path();
}

void History(int action, const std::string& name, const std::string& optional = {})
{
    AppEnvironmentContext().History(action, "Collect_List", name, optional);
}

// The file of the collector's Logs folder that holds exactly the lines the collect forwards:
// every line saved and every line forwarded, or the filtered lines saved and forwarded.
std::string SavedFileOf(const std::string& name)
{
    // Waits up to 10 seconds for the configuration; when it stays busy the answer is the same as
    // for a collect without such a file.
    SyncHold god(GodLock(), std::chrono::milliseconds(10000));
    if (!god.owns())
        return {};
    const GodNode* collect = CollectNode(name);
    auto set = [&](const char* key) { return StrOf(collect, key) == "true"; };
    // DisplayOriginal decides alone. With DisplayOriginal, DisplayFiltered and SaveFiltered true
    // but SaveOriginal false the result is empty: the filtered file would lack lines that are
    // forwarded.
    if (set("DisplayOriginal"))
        return set("SaveOriginal") ? name + "_org.log" : std::string();
    if (set("DisplayFiltered") && set("SaveFiltered"))
        return name + "_filt.log";
    return {};
}

// A state's tint: Running green, Idle blue, anything else (a port another program holds) red.
QColor StateColour(const std::string& state)
{
    return state == "Running" ? QColor(100, 255, 100) : state == "Idle" ? QColor(120, 160, 255) : QColor(255, 100, 100);
}

std::string DroppedText(std::uint64_t dropped)
{
    return "Dropped lines: " + std::to_string(dropped);
}

}  // namespace

void CLogCollect::SetViewGraphHook(std::function<void(CaptureSet&, QWidget*, int)> hook)
{
    g_viewGraph = std::move(hook);
}

void CLogCollect::SetResultFolder(const std::filesystem::path& folder)
{
    g_resultFolder = folder;
}

void CLogCollect::SetLogNewHook(std::function<void(const std::string&, QWidget*)> hook)
{
    g_logNew = std::move(hook);
}

// The buttons, labels and line list take m_linePage as their parent, so that member has to be
// declared before them in the class: members are initialised in the order of declaration, not of
// this list.
CLogCollect::CLogCollect(QWidget* parent)
    : CNavView(parent)
    , m_tabs(new QTabBar(this))
    , m_pages(new QStackedWidget(this))
    , m_list(new QTableWidget(0, kListColumns, this))
    , m_linePage(new QWidget(this))
    , m_matched(new QPushButton(QStringLiteral("Matched lines"), m_linePage))
    , m_unmatched(new QPushButton(QStringLiteral("Unmatched lines"), m_linePage))
    , m_all(new QPushButton(QStringLiteral("All lines"), m_linePage))
    , m_graph(new QPushButton(QStringLiteral("View Graph"), m_linePage))
    , m_freeze(new QPushButton(QStringLiteral("Freeze Display"), m_linePage))
    , m_status(new QLabel(m_linePage))
    , m_dropped(new QLabel(m_linePage))
    , m_notice(new QLabel(m_linePage))
    , m_lines(new HitLineListCtrl(m_linePage))
{
    setObjectName(QStringLiteral("CLogCollect"));
    m_lines->SetLive(true);
    m_list->setHorizontalHeaderLabels({"Name", "Collector", "Gateway", "Equipment", "Filter", "Save Original Lines",
                                       "Save Filtered Lines", "Display Lines", "Status"});
    // One width for each of the kListColumns columns, in the order of the labels above.
    const int widths[] = {120, 100, 100, 100, 120, 100, 100, 100, 55};
    for (int c = 0; c < kListColumns; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter catch the Delete key, which goes to the table and not to this view.
    m_list->installEventFilter(this);
    connect(m_list, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        const std::pair<const char*, int> items[] = {
            {"New...", 10241}, {"Edit...", 10242}, {"Delete", 10243}, {"Run...", 10244}, {"Stop...", 10234}};
        for (const auto& [text, command] : items)
            menu.addAction(QString::fromLatin1(text))->setData(command);
        // The gate is asked with the command and the collect it would act on before anything is
        // done; a closed menu gives null and ends here.
        if (QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at)))
            if (!RefuseCommand(chosen->data().toInt(), CommandObject(chosen->data().toInt())))
                OnCollectCommand(chosen->data().toInt());
    });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnCollectCommand(10242); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Another column starts ascending, the same column again turns the order. RefreshList uses
        // both members to sort the rebuilt rows alike.
        m_ascending = column != m_sortColumn || !m_ascending;
        m_sortColumn = column;
        SortListCtrl(column, m_ascending ? 1 : 0, m_list, false);
    });

    // The three buttons are checkable but in no exclusive group; SetButtonsFromList keeps exactly
    // the one of the shown set pressed.
    for (QPushButton* b : {m_matched, m_unmatched, m_all})
        b->setCheckable(true);
    // The line list numbers its sets 1 for matched, 2 for unmatched and 3 for all lines; the line
    // counts use the same numbers.
    connect(m_all, &QPushButton::clicked, this, [this] { ShowLineSet(3); });
    connect(m_matched, &QPushButton::clicked, this, [this] { ShowLineSet(1); });
    connect(m_unmatched, &QPushButton::clicked, this, [this] { ShowLineSet(2); });
    connect(m_graph, &QPushButton::clicked, this, &CLogCollect::ViewGraph);
    connect(m_freeze, &QPushButton::clicked, this, [this] {
        if (m_lines->IsFrozen())
            m_lines->Follow();
        else
            m_lines->Freeze();
        SetButtonsFromList();
    });
    // Without this the label would not paint the palette's window colour, which SetStatusText uses
    // for the state's tint.
    m_status->setAutoFillBackground(true);
    m_status->setMinimumWidth(110);
    m_status->setAlignment(Qt::AlignCenter);
    auto* row = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_matched), static_cast<QWidget*>(m_unmatched),
                       static_cast<QWidget*>(m_all), static_cast<QWidget*>(m_graph), static_cast<QWidget*>(m_freeze)})
        row->addWidget(w);
    row->addStretch();
    m_dropped->setObjectName(QStringLiteral("DroppedLines"));
    m_dropped->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_dropped->hide();
    row->addWidget(m_dropped);
    row->addWidget(m_status);
    auto* lineLayout = new QVBoxLayout(m_linePage);
    lineLayout->setContentsMargins(2, 2, 2, 2);
    lineLayout->addLayout(row);
    m_notice->setObjectName(QStringLiteral("LinkNotice"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    lineLayout->addWidget(m_notice);
    lineLayout->addWidget(m_lines);
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_linePage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages);
    // The first tab becomes current as it is added. The signal is connected only afterwards, so
    // ShowTab does not run from the constructor, before OnInitialUpdate has built the session.
    m_tabs->addTab(QString::fromLatin1(kListTab));
    m_tabNames.push_back(kListTab);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Reached when the user picks a tab; changes made by this class block the bar's signals
        // and call ShowTab themselves.
        if (index >= 0 && index < static_cast<int>(m_tabNames.size()))
            ShowTab(m_tabNames[static_cast<std::size_t>(index)]);
    });
    SetStatus(false);
    // The poller learns by itself that a collect ended (its collector's link dropped, or the
    // collector no longer runs it); the shown collect's label and tip follow it.
    auto* follow = new QTimer(this);
    follow->setInterval(1000);
    connect(follow, &QTimer::timeout, this, &CLogCollect::FollowCollectState);
    follow->start();
}

CLogCollect::~CLogCollect()
{
    m_treeNotices.reset();  // no notice reaches the view once it starts to go
    // Listeners released only (the session's end unregisters and joins them): nothing is sent
    // to the collectors, and no lookup in the configuration is needed.
    m_session.reset();
}

// Builds the session, shows the list and only then subscribes to changes of the configuration
// tree. CreateCollectTab and StartCollect use the session without a test, so this has to run
// before any collect is started.
void CLogCollect::OnInitialUpdate()
{
    LiveCollectSession::Options options;
    options.poller = ThePoller();
    // The session works on the list owned by the line widget. The destructor lets the session go
    // in its own body, before Qt deletes the child widgets, so the list outlives it.
    options.list = &m_lines->List();
    options.resultFolder = ResultFolder();
    options.linesChanged = [this] {
        // One queued redraw at a time, whatever the rate of the lines.
        if (!m_redrawPending.exchange(true))
            QMetaObject::invokeMethod(this, [this] { LinesChanged(); }, Qt::QueuedConnection);
    };
    options.writeFailed = [this] {
        // Queued because the handler opens a message box and changes widgets, which belongs on the
        // GUI thread.
        QMetaObject::invokeMethod(this, [this] { CollectsWriteFailed(); }, Qt::QueuedConnection);
    };
    m_session = std::make_unique<LiveCollectSession>(std::move(options));
    ShowTab(kListTab);
    RefreshList(0);
    // An equipment renamed or deleted, a log format deleted: the collects they took along are
    // listed as written.
    m_treeNotices = std::make_unique<StatusSubscription>(std::set<StatusTopic>{StatusTopic::ConfigTree}, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The work was queued and may run when the subscription is not there.
                if (!m_treeNotices)
                    return;
                const StatusKeys keys = m_treeNotices->TakePending();
                const auto trees = keys.find(StatusTopic::ConfigTree);
                // Rows are built from the collects under "process" and the equipments under
                // "environment"; changes of other trees are taken off the queue and ignored.
                // currentRow is -1 when there is none, and the first row is then used.
                if (trees != keys.end() && (trees->second.count("process") || trees->second.count("environment")))
                    RefreshList(std::max(0, m_list->currentRow()));
            },
            Qt::QueuedConnection);
    });
}

void CLogCollect::OnUpdate()
{
    LoadToolbar();
    UpdateLabel();
}

void CLogCollect::LoadToolbar()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame)
        return;
    // The button texts are one literal with NULs between them. The written last NUL and the
    // literal's own make two in a row at the end, so a new text has to keep its closing NUL.
    if (CurrentTabName() == kListTab)
        frame->LoadToolBar(10240, "New\0Edit\0Delete\0-\0Run\0Stop\0", 2);
    else
        frame->LoadToolBar(10295, "Save\0Close\0-\0Run\0Stop\0", 2);
}

// An index outside m_tabNames counts as the list tab, so callers always get a usable key.
std::string CLogCollect::CurrentTabName() const
{
    const int index = m_tabs->currentIndex();
    return index >= 0 && index < static_cast<int>(m_tabNames.size()) ? m_tabNames[static_cast<std::size_t>(index)]
                                                                       : std::string(kListTab);
}

// Rebuilds the table from the configuration and selects the given row, counted after sorting. The
// table is emptied first, so it stays empty when Collect_List turns out not to be a map.
void CLogCollect::RefreshList(int row)
{
    m_list->setRowCount(0);
    // A missing path is created on the way, and an empty Collect_List is made a map, so a new
    // configuration shows an empty list.
    GodNode& collects = conf_MakeChild(conf_MakeChild(g_god, "process"), "Collect_List");
    if (collects.is_nil())
        collects.make_smp();
    if (!collects.is_smp())
        return;
    const GodNode* equipmentList = g_god.find_child("environment");
    equipmentList = equipmentList ? equipmentList->find_child("Equip_List") : nullptr;
    int r = 0;
    // The collects the profile may view (the one level-filtered reading).
    const std::vector<std::string> names = conf_VisibleKeys(collects, confCurrentProfile());
    m_list->setRowCount(static_cast<int>(names.size()));
    for (const std::string& name : names) {
        const GodNode* c = collects.find_child(name);
        if (!c)
            continue;
        const std::string equipment = StrOf(c, "Equipment");
        const GodNode* e = equipmentList ? equipmentList->find_child(equipment) : nullptr;
        // Both cells stay blank when the collect's equipment does not exist; "None" is kept for an
        // existing equipment that has no such key.
        std::string collector, gateway;
        if (e) {
            // An equipment behind a gateway is collected by the gateway's collector.
            const GodNode* by = e;
            // The gateway is looked at only when the equipment has no Collector of its own. If the
            // link leads nowhere or the gateway has none either, "by" stays the equipment and the
            // cell reads "None".
            if (!e->has_key("Collector") && e->has_key("Gateway")) {
                const GodNode* g = e->find_child("Gateway");
                g = g && g->is_link() ? g->target() : nullptr;
                if (g && g->has_key("Collector"))
                    by = g;
            }
            collector = by->has_key("Collector") ? StrOf(by->find_child("Collector"), "name") : "None";
            // When the collector's entry yields no name, the name written in the link is shown
            // instead.
            if (collector.empty() && by->has_key("Collector"))
                collector = LinkKey(by, "Collector");
            gateway = e->has_key("Gateway") ? LinkKey(e, "Gateway") : "None";
        }
        const auto on = [&](const char* key) { return StrOf(c, key) == "true"; };
        // DisplayOriginal wins when both display settings are on.
        const std::string display = on("DisplayOriginal") ? "Original" : on("DisplayFiltered") ? "Filtered" : "Off";
        // The last cell, the status, is left blank for ShowListStates to fill.
        const std::string cells[] = {name,    collector, gateway, equipment, StrOf(c, "Filter"),
                                     on("SaveOriginal") ? "On" : "Off", on("SaveFiltered") ? "On" : "Off", display,
                                     std::string()};
        for (int col = 0; col < kListColumns; ++col) {
            auto* item = new QTableWidgetItem(BytesToQString(cells[col]));
            if (col == 0)
                item->setIcon(ProgramIcon(185));
            m_list->setItem(r, col, item);
        }
        ++r;
    }
    // The states have to be in their cells before the sort below, which may be on the status
    // column, and before the columns are fitted.
    ShowListStates();
    m_list->resizeColumnsToContents();
    SortListCtrl(m_sortColumn, m_ascending ? 1 : 0, m_list, false);
    // A row past the end falls back to the last one: after deleting row 4 of 5, four rows are left
    // and row 3 is selected. An empty table gives -1 and selects nothing.
    if (row >= m_list->rowCount())
        row = m_list->rowCount() - 1;
    if (row >= 0) {
        m_list->selectRow(row);
        m_list->scrollToItem(m_list->item(row, 0));
        m_selectedRow = row;
    }
}

int CLogCollect::SelectedRow() const
{
    const QList<QTableWidgetItem*> items = m_list->selectedItems();
    return items.isEmpty() ? -1 : items.front()->row();
}

std::string CLogCollect::SelectedName() const
{
    const int row = SelectedRow();
    const QTableWidgetItem* item = row >= 0 ? m_list->item(row, 0) : nullptr;
    return item ? QStringToBytes(item->text().left(127)) : std::string();
}

// Names the object a command would act on, for the gate's check: nothing for New, the tab's
// collect on a collect tab, the selected row on the list tab. Unlike ChosenCollect it leaves
// m_selectedRow alone.
std::string CLogCollect::CommandObject(int command) const
{
    if (command == 10241)
        return {};
    const std::string tab = CurrentTabName();
    return tab != kListTab ? tab : SelectedName();
}

std::string CLogCollect::ChosenCollect()
{
    const std::string tab = CurrentTabName();
    if (tab != kListTab)
        return tab;
    const int row = SelectedRow();
    if (row < 0)
        return {};
    // Remembered so that the RefreshList after the command selects the same position again.
    m_selectedRow = row;
    return SelectedName();
}

// The name sent along is not used; the collect follows from the current tab or the selection.
bool CLogCollect::OnRoutedCommand(int op, const std::string&)
{
    switch (op) {
    case 10241: case 10242: case 10243: case 10244: case 10234: case 10296: case 10297:
        OnCollectCommand(op);
        return true;
    default:
        return false;
    }
}

// Every command but New needs a collect. Cases that break go on to rebuild the list, those that
// return leave it as it is.
void CLogCollect::OnCollectCommand(int command)
{
    const std::string name = command == 10241 ? std::string() : ChosenCollect();
    if (command != 10241 && name.empty()) {
        NoSelection();
        return;
    }
    auto poller = ThePoller();
    switch (command) {
    case 10241: {
        CLogCollectDlg dialog(QStringLiteral("Log Collect New"), {}, Profile(), this);
        // A dialog that did not open is not run.
        if (dialog.Opened())
            RunModal(dialog);
        break;
    }
    case 10242: {
        // Any state but 0 bars an edit, -1 included, while a delete is barred only from 1 upwards.
        if (poller && poller->GetCollectState(name) != 0) {
            promptMessage("Tessaron", "Impossible to edit : Collect is running", PromptIcon::Warning);
            return;
        }
        CLogCollectDlg dialog(QStringLiteral("Log Collect Edit"), name, Profile(), this);
        if (dialog.Opened())
            RunModal(dialog);
        break;
    }
    case 10243: {
        // On a collect tab the command does nothing; a collect is deleted from the list only.
        if (CurrentTabName() != kListTab)
            return;
        const int state = poller ? poller->GetCollectState(name) : 0;
        if (state >= 1) {
            promptMessage("Tessaron", "Impossible to delete : Collect is running", PromptIcon::Warning);
            return;
        }
        // A collect a job step or an alert still reads stays, and they are said.
        if (const auto users = conf_EntryUsers("Collect_List", name); !users.empty()) {
            confAddHistory(CONF_HISTORY_DELETE_ATTEMPT, "Collect_List", name);
            promptMessage("Tessaron", conf_UsersRefusalText(conf_EntryText("Collect_List", name), users),
                          PromptIcon::Warning);
            return;
        }
        if (promptQuestion("Confirm Collect Delete", "Are you sure you want to delete the collect \"" + name + "\" ?",
                           PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
            return;
        // State -1 passes the check above, so the collector is told to stop before the entry goes.
        // The stop asks nothing, as the user has just agreed to the deletion, and does not mind a
        // collect that is already stopped. It must precede the deletion, since the collector's
        // address is looked up by the collect's name.
        if (state == -1)
            StopCollect(name, true, false, false);
        GodNode& process = g_god["process"];
        process.set_user(Profile());
        // The follow-up for a deleted collect runs only when the entry was really removed.
        if (conf_DeleteListItem(name.c_str(), "Collect_List", process))
            conf_OnCollectDeleted(name);
        break;
    }
    case 10244:
        StartCollect(name);
        break;
    case 10234:
        // A stop by the user: sent to the collector, confirmed first, and with a message when
        // nothing runs.
        StopCollect(name, true, true, true);
        break;
    case 10296:
        SaveResults();
        return;
    case 10297:
        CloseCollectTab();
        return;
    default:
        return;
    }
    RefreshList(m_selectedRow);
}

// Builds the collector's configuration, sends it and waits until the collector has reloaded it.
// True only when all three succeeded, so StartCollect may go on; a failed build returns false
// without a message from here.
bool CLogCollect::UploadCollectorConfig(const std::string& address)
{
    auto poller = ThePoller();
    if (!poller || !poller->BuildCollectorGodconf(address))
        return false;
    std::string error;
    bool sent = false;
    const WorkerState state = RunTransferWithProgress(
        this, QStringLiteral("Uploading file..."), false, BytesToQString(poller->GeneratedConfPath(address).string()),
        [&](std::stop_token stop, WorkerCounters& counters) {
            // Both variables are filled through references; they are read only after
            // RunTransferWithProgress has returned.
            sent = poller->UploadConfiguration(address, &error, stop, &counters);
        });
    // The result of the upload decides, not the worker's state; the state only tells a cancelled
    // transfer from a failed one.
    if (!sent) {
        if (state == WorkerState::Stopped)
            promptMessage("", error, PromptIcon::Information);   // cancelled: says so, nothing failed
        else
            promptMessage("", "Upload of the configuration failed: " + error, PromptIcon::Error);
        return false;
    }
    // Only an upload that took place is followed by the wait for the reload, which ends by
    // itself (reload, refusal, lost link or its time limit) and offers no cancel.
    CTransferProgressDlg wait(nullptr, this);
    wait.SetMode(QStringLiteral("Waiting for the collector to reload its configuration..."), false);
    ReloadWait outcome = ReloadWait::TimedOut;
    // The wait of up to 60000 ms has a thread of its own, so the dialog's modal loop stays alive;
    // Finish ends that loop from the thread.
    std::thread waiter([&] {
        outcome = poller->WaitForReload(address, 60000);
        wait.Finish();
    });
    RunModal(wait);
    // The thread uses locals of this method by reference and writes outcome, so it is joined
    // before outcome is read and before any of them goes out of scope.
    waiter.join();
    if (outcome != ReloadWait::Done) {
        promptMessage("", ThreadScanner::ReloadWaitText(outcome), PromptIcon::Error);
        return false;
    }
    return true;
}

// Runs in a fixed order: find the collector, bring its configuration up to date, open the tab,
// start the collect, attach the listener. A failure leaves the method at once and takes back what
// was done so far.
void CLogCollect::StartCollect(const std::string& name)
{
    auto poller = ThePoller();
    const std::string address = poller ? poller->CollectorIPOfCollect(name) : std::string();
    // Also taken when there is no poller, so the pointer can be used without a test from here on.
    if (address.empty()) {
        promptMessage("", kCollectorNotFoundText);
        return;
    }
    // The answer to the checksum of the configuration it would be sent now decides (5 s at most),
    // as for a job's collect.
    if (!poller->HoldsCurrentConfiguration(address)) {
        // Sending the collector a new configuration is a change of its own: checked before
        // the question.
        if (RefuseCommand(gate::kUploadCollectorConfig, poller->CollectorNameOfIP(address)))
            return;
        if (promptQuestion("", "The collector is not up-to-date.\nDo you want to upload the configuration ?",
                           PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
            return;
        if (!UploadCollectorConfig(address))
            return;
    }
    // Remembered because a tab from an earlier run is used again and must survive a failed start,
    // together with the lines it holds; only a tab made by this call is closed by abandon.
    const bool newTab = std::find(m_tabNames.begin(), m_tabNames.end(), name) == m_tabNames.end();
    if (newTab && !CreateCollectTab(name))
        return;
    // The new tab has to be current before abandon can run, as CloseCollectTab acts on the current
    // tab.
    ShowTab(name);
    auto abandon = [&] {
        if (newTab)
            CloseCollectTab();
    };
    // When the consumer cannot be set, the start is not sent at all.
    if (!poller->SetConsumer(address, 0, true) || !poller->StartCollect(address, name)) {
        promptMessage("", kCollectStartErrorText);
        abandon();
        return;
    }
    // The session knows the collect as running, with its collector and saved file, before the
    // listener is attached. An empty file name means that no file holds just the forwarded lines.
    m_session->AddRunning(name);
    m_session->SetCollector(name, address, SavedFileOf(name));
    if (!m_session->ListenConnection(address)) {
        // No listener: either the collector has no link to the console (no poller entry for
        // it yet), or the listener's thread could not start.
        if (!poller->GetLiveEvents(address)[0])
            promptMessage("", NoLinkToCollectorText(address, name));
        else
            promptMessage("", "error: CreateThread in CLogCollect::ListenConnection(string IPAddr)");
        // Taken off the running collects before abandon, or CloseCollectTab would ask whether to
        // stop it. The collector did accept the start, so it is told to stop too.
        m_session->RemoveRunning(name);
        poller->StopCollect(address, name);
        abandon();
        return;
    }
    History(HIST_RUN, name);
    m_started = true;
    SetStatus(true);
    UpdateLabel();
}

// Ends a collect that runs in this session or that the poller reports as active. "send" passes the
// stop on to the collector, "confirm" asks the user first, and "warnStopped" shows a message when
// nothing runs.
void CLogCollect::StopCollect(const std::string& name, bool send, bool confirm, bool warnStopped)
{
    auto poller = ThePoller();
    // False for a collect that was not started from this view: the collector can still be told to
    // stop it, but this session has no running entry or listener to give up.
    const bool running = m_session && m_session->IsRunning(name);
    if (!running && (!poller || poller->GetCollectState(name) == 0)) {
        if (warnStopped)
            promptMessage("", "This Collect is already stopped");
        return;
    }
    const std::string address = poller ? poller->CollectorIPOfCollect(name) : std::string();
    // Without a poller the address is empty as well, so the calls below have a poller.
    if (address.empty())
        return;
    if (confirm && promptQuestion("", "Do you really want to stop the collect : " + name, PromptButtons::YesNo,
                                  PROMPT_NO) != PROMPT_YES)
        return;
    if (running)
        m_session->RemoveRunning(name);
    if (send) {
        if (!poller->StopCollect(address, name)) {
            promptMessage("", "Error Stopping Collect");
            return;
        }
        HistoryStop(name, m_started);
        if (m_started) {
            m_started = false;
            SetStatus(false);
        }
    }
    // Gives back the listener that StartCollect attached for this collect.
    if (running)
        m_session->ReleaseListener(address);
    UpdateDropped();
}

// Writes the stop to the history with the lines lost since the last record for this collect. With
// 100 recorded and 120 dropped by now, the text says 20 and 120 is kept. With nothing new lost, a
// record is written only when "always" is set.
void CLogCollect::HistoryStop(const std::string& name, bool always)
{
    const std::uint64_t dropped = m_session ? m_session->DroppedOf(name) : 0;
    // A collect seen for the first time gets an entry of 0 here.
    std::uint64_t& recorded = m_droppedRecorded[name];
    if (dropped > recorded) {
        History(HIST_STOP, name, DroppedText(dropped - recorded));
        recorded = dropped;
    } else if (always) {
        History(HIST_STOP, name);
    }
}

// Shows the session's gap text for the current tab and hides the label when there is none or the
// list tab is current.
void CLogCollect::UpdateNotice()
{
    const std::string name = CurrentTabName();
    const std::string notice = m_session && name != kListTab ? m_session->GapNotice(name) : std::string();
    m_notice->setText(BytesToQString(notice));
    m_notice->setVisible(!notice.empty());
}

// The label is hidden at zero, so the old number in it need not be cleared.
void CLogCollect::UpdateDropped()
{
    const std::string name = CurrentTabName();
    const std::uint64_t dropped = m_session && name != kListTab ? m_session->DroppedOf(name) : 0;
    if (dropped > 0)
        m_dropped->setText(BytesToQString(DroppedText(dropped)));
    m_dropped->setVisible(dropped > 0);
}

bool CLogCollect::CreateCollectTab(const std::string& name)
{
    std::string filter;
    std::string error;
    {
        SyncHold god(GodLock(), std::chrono::milliseconds(10000));
        filter = StrOf(CollectNode(name), "Filter");
        // A collect without a filter is handed to the session under this fixed text and not under
        // an empty string.
        if (filter.empty())
            filter = "(NO FILTER)";
        GodNode* logs = g_god.find_child("Logs");
        error = m_session->CreateCollect(name, filter, logs);
    }
    // The message comes after the block above has released the configuration, which would
    // otherwise stay locked while the box is open.
    if (!error.empty()) {
        promptMessage("", error);
        return false;
    }
    // Name and tab are both appended, so they get the same index. Signals are blocked because the
    // caller shows the tab itself with ShowTab.
    m_tabNames.push_back(name);
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->addTab(BytesToQString(name));
        m_tabs->setCurrentIndex(m_tabs->count() - 1);
    }
    return true;
}

// Makes the named tab current and brings page, labels, tip and toolbar in line with it. It serves
// both the tab bar's signal and calls from the code; blocking the bar keeps setCurrentIndex from
// calling it a second time.
void CLogCollect::ShowTab(const std::string& name)
{
    const auto it = std::find(m_tabNames.begin(), m_tabNames.end(), name);
    if (it != m_tabNames.end()) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(static_cast<int>(it - m_tabNames.begin()));
    }
    if (name == kListTab) {
        m_pages->setCurrentWidget(m_list);
    } else {
        m_pages->setCurrentWidget(m_linePage);
        // The run has to be chosen before the updates below, because the buttons and the redraw
        // are taken from the list.
        if (m_session)
            m_lines->SelectRun(m_session->RunOf(name));
        SetButtonsFromList();
        m_lines->UpdateStatus(true);
        UpdateLabel();
        UpdateDropped();
        UpdateNotice();
        m_tabs->setTabToolTip(m_tabs->currentIndex(), BytesToQString(TabTip(name)));
    }
    // Last, since the toolbar depends on which tab is current by now.
    LoadToolbar();
}

void CLogCollect::ShowLineSet(int set)
{
    m_lines->ShowLineSet(set);
    m_lines->UpdateStatus(true);
    SetButtonsFromList();
}

// Takes the states from the list and not from the click. A click on the pressed "All lines" button
// would release it, though the set stays 3; this presses it again.
void CLogCollect::SetButtonsFromList()
{
    const int set = m_lines->GetLineSet();
    m_all->setChecked(set == 3);
    m_matched->setChecked(set == 1);
    m_unmatched->setChecked(set == 2);
    m_freeze->setText(m_lines->IsFrozen() ? QStringLiteral("Unfreeze Display") : QStringLiteral("Freeze Display"));
}

void CLogCollect::SetStatus(bool running)
{
    SetStatusText(running ? "Running" : "Idle");
}

void CLogCollect::SetStatusText(const std::string& text)
{
    m_status->setText(BytesToQString(text));
    QPalette p = m_status->palette();
    // Works only because the label fills its own background, as set in the constructor.
    p.setColor(QPalette::Window, StateColour(text));
    m_status->setPalette(p);
}

// Runs every second, so only cells whose state changed are written. The name is read from the row
// itself, as sorting moves the rows.
void CLogCollect::ShowListStates()
{
    auto poller = ThePoller();
    for (int r = 0; r < m_list->rowCount(); ++r) {
        const QTableWidgetItem* nameItem = m_list->item(r, 0);
        QTableWidgetItem* item = m_list->item(r, kStatusColumn);
        if (!nameItem || !item)
            continue;
        // The state its collector reports, whichever console (or the collector itself) started it.
        const std::string state = poller ? poller->CollectStateText(QStringToBytes(nameItem->text())) : std::string("Idle");
        // Equal text is not enough: a cell that has no background yet still gets its colour.
        if (item->text() == BytesToQString(state) && item->background().style() != Qt::NoBrush)
            continue;
        item->setText(BytesToQString(state));
        item->setBackground(StateColour(state));
        WidenColumnForTexts(m_list, kStatusColumn, {item->text()});
    }
}

// Does nothing on the list tab, which has no status label of its own.
void CLogCollect::UpdateLabel()
{
    const std::string name = CurrentTabName();
    if (name == kListTab || name.empty())
        return;
    auto poller = ThePoller();
    SetStatusText(poller ? poller->CollectStateText(name) : std::string("Idle"));
}

// The one-second tick. The list's states and the session's return to its collectors are handled on
// every tab, the label and tip only on a collect's tab.
void CLogCollect::FollowCollectState()
{
    ShowListStates();
    // The started collects follow their collector when it is back (on every tab).
    if (m_session && m_session->FollowCollectors())
        UpdateNotice();
    const std::string name = CurrentTabName();
    if (name == kListTab || name.empty())
        return;
    auto poller = ThePoller();
    // The state the collector reports (a port another program holds shows as such).
    const std::string state = poller ? poller->CollectStateText(name) : std::string("Idle");
    // An unchanged state ends the tick here and spares building the tip again.
    if (m_status->text() == BytesToQString(state))
        return;
    SetStatusText(state);
    m_tabs->setTabToolTip(m_tabs->currentIndex(), BytesToQString(TabTip(name)));
}

void CLogCollect::LinesChanged()
{
    // Cleared before the redraw, so a line arriving from now on queues the next one; clearing it
    // at the end could lose the last lines until another came.
    m_redrawPending = false;
    const std::string name = CurrentTabName();
    UpdateDropped();
    UpdateNotice();
    // A frozen display keeps its lines and tip, while the dropped count and the notice above are
    // brought up to date all the same.
    if (name != kListTab && !m_lines->IsFrozen()) {
        m_lines->UpdateStatus(true);
        m_tabs->setTabToolTip(m_tabs->currentIndex(), BytesToQString(TabTip(name)));
    }
}

// A collect whose files could not be written has left the running collects already (nothing
// more is written to its run): the collector is told to stop it and its listener references go,
// as a stop of each of its starts would do, and the user sees which file failed.
void CLogCollect::CollectsWriteFailed()
{
    if (!m_session)
        return;
    auto poller = ThePoller();
    for (const LiveCollectSession::WriteFailure& failure : m_session->TakeWriteFailures()) {
        const std::string address = poller ? poller->CollectorIPOfCollect(failure.name) : std::string();
        // One stop and one listener release for each start: a collect started twice took two
        // listener references, and both are given back. Without an address the loop does not run.
        for (int i = 0; i < failure.starts && !address.empty(); ++i) {
            poller->StopCollect(address, failure.name);
            m_session->ReleaseListener(address);
        }
        // The former m_started is passed on before it is cleared below; it decides whether a stop
        // without new dropped lines is recorded.
        HistoryStop(failure.name, m_started);
        if (m_started) {
            m_started = false;
            SetStatus(false);
        }
        // Shown last, when the stops have been sent, as the box blocks until the user answers.
        promptMessage("", failure.message, PromptIcon::Error);
    }
    UpdateLabel();
}

// Closes the current collect tab and returns to the list; the list tab itself cannot be closed. A
// refusal by the gate or a No leaves the tab and the collect as they are.
void CLogCollect::CloseCollectTab()
{
    const std::string name = CurrentTabName();
    if (name == kListTab)
        return;
    if (m_session->IsRunning(name)) {
        // Closing the tab of a running collect stops it.
        if (RefuseCommand(10234, name))
            return;
        if (promptQuestion("", "Do you really want to stop the collect : " + name, PromptButtons::YesNo, PROMPT_NO) !=
            PROMPT_YES)
            return;
        // Sent without a second question, since the user has just been asked.
        StopCollect(name, true, false, true);
    }
    m_session->CloseCollect(name);
    m_droppedRecorded.erase(name);   // a new tab counts from 0 again
    // Read before anything is removed, as both the name and the tab at this index have to go.
    const int index = m_tabs->currentIndex();
    m_tabNames.erase(m_tabNames.begin() + index);
    {
        // Removing the current tab makes the bar choose another; with its signals blocked, the one
        // ShowTab below does the switch.
        const QSignalBlocker block(m_tabs);
        m_tabs->removeTab(index);
        m_tabs->setCurrentIndex(0);
    }
    ShowTab(kListTab);
}

// Saves the matched lines of the current tab's run to a chosen file. Without a run, or with no
// line in set 1, it ends with a message before a file is asked for.
void CLogCollect::SaveResults()
{
    const std::string name = CurrentTabName();
    const int32_t run = m_session ? m_session->RunOf(name) : -1;
    if (run < 0 || m_lines->GetLineCount(1, run) == 0) {
        promptMessage("", "No matched results to save");
        return;
    }
    FileDialogRequest request;
    request.save = true;
    request.folder = BytesToQString((ResultFolder() / "LogFiles").string());
    request.fileName = QStringLiteral("*.log");
    request.filter = QStringLiteral("Log Files (*.log);;All Files (*)");
    request.defaultSuffix = QStringLiteral("log");
    const auto chosen = ChooseFile(this, request);
    if (!chosen)
        return;
    // Declared before the dialog, which holds a pointer to it, so it is destroyed after the
    // dialog.
    HitLineSearches operations(m_lines->List());
    SaveResultsProgressDlg save(QStringToBytes(*chosen), run, &operations, this);
    // Only a file that was written is offered as a reference log.
    if (save.DoModal() == 1 && g_logNew)
        g_logNew(QStringToBytes(*chosen), this);
}

void CLogCollect::ViewGraph()
{
    const std::string name = CurrentTabName();
    // Null for a collect without a capture, on the list tab, or before the session exists.
    CaptureSet* capture = m_session ? m_session->CaptureOf(name) : nullptr;
    if (!capture) {
        promptMessage("", "No filter specified, can not display graph");
        return;
    }
    if (g_viewGraph)
        g_viewGraph(*capture, this, 1);   // run mode 1: the chart follows the collect
    else
        promptMessage("", "The graph window is not available in this console");
}

// Builds the tip of a collect's tab from the configuration, the poller's state and the line
// counts. Empty when the collect is no longer in the configuration.
std::string CLogCollect::TabTip(const std::string& name) const
{
    const GodNode* collect = CollectNode(name);
    if (!collect)
        return {};
    auto poller = ThePoller();
    std::string tip = "Collect : " + name + "\n";
    const std::string state = poller ? poller->CollectStateText(name) : std::string("Idle");
    // The state "Idle" reads "Stopped" in the tip; any other state is shown as reported.
    tip += "Status : " + (state == "Idle" ? std::string("Stopped") : state) + "\n";
    const GodNode* environment = g_god.find_child("environment");
    const GodNode* list = environment ? environment->find_child("Equip_List") : nullptr;
    const GodNode* e = list ? list->find_child(StrOf(collect, "Equipment")) : nullptr;
    std::string collector;
    // A gateway that has a Collector names it; otherwise the equipment's own link is used. With no
    // equipment found the line ends blank.
    if (const GodNode* gateway = e ? e->find_child("Gateway") : nullptr; gateway && gateway->has_key("Collector"))
        collector = LinkKey(gateway, "Collector");
    else
        collector = LinkKey(e, "Collector");
    tip += "Run on : " + collector + "\n";
    const int32_t run = m_session ? m_session->RunOf(name) : -1;
    tip += "Total lines : " + std::to_string(m_lines->GetLineCount(3, run)) +
           "\nMatched Lines: " + std::to_string(m_lines->GetLineCount(1, run)) +
           "\nUnmatched Lines: " + std::to_string(m_lines->GetLineCount(2, run));
    // The line about dropped lines appears only when some were lost.
    if (const std::uint64_t dropped = m_session ? m_session->DroppedOf(name) : 0; dropped > 0)
        tip += "\n" + DroppedText(dropped);
    return tip;
}

bool CLogCollect::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // The gate is asked before the command, as in the popup menu.
        if (!RefuseCommand(10243, CommandObject(10243)))
            OnCollectCommand(10243);
        // Consumed even after a refusal, so the table does not act on the key.
        return true;
    }
    return CNavView::eventFilter(watched, event);
}
