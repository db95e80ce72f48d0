/*
 * Lists the collectors of the configuration tree in a seven-column table and carries out the
 * commands given on them. FillCollectorList is the one place that writes rows; the timer, the
 * status notices and the commands all end there. Commands arrive from the frame, the popup, a
 * double click or the Delete key and meet in the same methods, which take a collector's name, look
 * up its address under the configuration lock and ask the shared poller to act. The poller may be
 * absent, so its pointer is tested before use. The periodic rebuild begins with OnInitialUpdate,
 * not with the constructor.
 */
#include "console/collectors/ui/CCollectorView.h"

#include "console/Environment/EnvironmentLists.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/collectors/CollectorDialogModel.h"
#include "console/collectors/CollectorViewModel.h"
#include "console/collectors/CollectorsModule.h"
#include "console/collectors/ThreadScanner.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/collectors/ui/CCollControl.h"
#include "console/collectors/ui/CCollectorDlg.h"
#include "console/frame/CommandGate.h"
#include "console/frame/CommandIds.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/StatusChanges.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/SortListCtrl.h"

#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

namespace {

// The list name under which History files the records of this view.
constexpr const char* kModule = "Collector_List";

void NoSelection()
{
    promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
}

}  // namespace

CCollectorView::CCollectorView(QWidget* parent)
    : CNavView(parent), m_list(new QTableWidget(0, 7, this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("CCollectorView"));
    m_list->setHorizontalHeaderLabels(
        {"Name", "IP Address", "Location", "Comment", "Link", "Status", "Configuration"});
    // Starting widths in pixels, one for each header label above; the array, the labels and the
    // seven table columns have to keep the same count and order.
    const int widths[] = {120, 120, 120, 200, 50, 55, 90};
    for (int c = 0; c < 7; ++c) {
        m_list->setColumnWidth(c, widths[c]);
        WidenColumnForTexts(m_list, c);
    }
    // The link, status and configuration words show whole.
    WidenColumnForTexts(m_list, 4, {QStringLiteral("Down")});
    WidenColumnForTexts(m_list, 5, {QStringLiteral("Running"), QStringLiteral("Idle"),
                                    QString::fromLatin1(ThreadScanner::kRunningPortInUse)});
    WidenColumnForTexts(m_list, 6, {QStringLiteral("Up-To-Date"), QStringLiteral("Out Of Date"),
                                    QStringLiteral("Not Configured")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses go to the table, which has the focus, and not to this view; the filter lets
    // eventFilter see the Delete key first.
    m_list->installEventFilter(this);
    connect(m_list, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("New..."))->setData(32827);
        menu.addAction(QStringLiteral("Edit..."))->setData(32828);
        menu.addAction(QStringLiteral("Delete"))->setData(32829);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Run"))->setData(33891);
        menu.addAction(QStringLiteral("Stop"))->setData(33892);
        menu.addAction(QStringLiteral("Control"))->setData(32927);
        QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at));
        // A menu closed without a choice returns null, which is passed on as command 0 and matches
        // no case of the switch there.
        OnPopupCommand(chosen ? chosen->data().toInt() : 0);
    });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnDoubleClick(); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &CCollectorView::OnColumnClick);
    connect(m_timer, &QTimer::timeout, this, &CCollectorView::Refresh);
    // The callback only posts to this object's event loop, so OnStatusNotice runs on the GUI
    // thread whichever thread published the state.
    m_subscription = std::make_unique<StatusSubscription>(
        std::set<StatusTopic>{StatusTopic::CollectorLink, StatusTopic::CollectorRun},
        [this] { QMetaObject::invokeMethod(this, [this] { OnStatusNotice(); }, Qt::QueuedConnection); });
}

CCollectorView::~CCollectorView()
{
    m_subscription.reset();   // no notice reaches the view once it starts to go
}

void CCollectorView::resizeEvent(QResizeEvent* event)
{
    CNavView::resizeEvent(event);
    // The table fills the view except for a strip of 2 pixels at the top.
    m_list->setGeometry(rect().adjusted(0, 2, 0, 0));
}

// The first fill comes at once, as the timer would bring it only after 5 seconds.
void CCollectorView::OnInitialUpdate()
{
    FillCollectorList();
    m_timer->start(5000);
}

void CCollectorView::OnUpdate()
{
    FillCollectorList();
}

// Reads all rows first and touches the table only when the reading succeeded, so that a missing
// tree or a failed read leaves the old rows on screen. The read is given the configuration lock
// and a limit of 2 seconds, and the profile whose view of the list is wanted.
void CCollectorView::FillCollectorList()
{
    const EnvironmentContext& context = AppEnvironmentContext();
    if (!context.tree)
        return;
    // The context's own lock comes first; the global configuration lock stands in when the context
    // brings none.
    std::shared_ptr<SyncObject> lock = context.lock ? context.lock : std::shared_ptr<SyncObject>(GodLock());
    auto poller = ThePoller();
    const auto rows =
        ReadCollectorRows(*context.tree, poller.get(), lock, std::chrono::milliseconds(2000), context.profile);
    if (!rows)
        return;
    // Surplus rows are dropped here and missing ones added; setItem below then replaces the item
    // of each cell, the table deleting the one it held.
    m_list->setRowCount(static_cast<int>(rows->size()));
    for (int i = 0; i < static_cast<int>(rows->size()); ++i) {
        const CollectorRow& r = (*rows)[static_cast<std::size_t>(i)];
        const std::string cells[] = {r.name, r.address, r.location, r.comment, r.link, r.status, r.configuration};
        for (int c = 0; c < 7; ++c) {
            // A row that is not full shows its name alone: the other six cells stay blank and get
            // no colour.
            auto* item = new QTableWidgetItem(c == 0 || r.full ? BytesToQString(cells[c]) : QString());
            if (c == 0)
                item->setIcon(ProgramIcon(185));
            if (r.full)
                if (const auto colour = CollectorCellColour(c, cells[c]))
                    item->setBackground(QColor::fromRgb(static_cast<QRgb>(*colour)));
            m_list->setItem(i, c, item);
        }
    }
    // Only name, address, location and comment are fitted to their contents; link, status and
    // configuration keep the widths set in the constructor.
    for (int c = 0; c < 4; ++c)
        m_list->resizeColumnToContents(c);
    // The row count may have gone from or to zero, and IsCommandEnabled decides on it whether a
    // refresh is offered.
    UpdateCommandUI();
}

bool CCollectorView::IsCommandEnabled(int commandId) const
{
    if (commandId == cmd::ID_REFRESH_COLLECTORS)
        return m_list->rowCount() > 0;
    return CNavView::IsCommandEnabled(commandId);
}

// The timer goes on while another view is current, so each tick first asks the application which
// view is shown.
void CCollectorView::Refresh()
{
    if (!HasApp() || theApp().m_currentView != "Collectors")
        return;
    Rebuild();
}

void CCollectorView::OnStatusNotice()
{
    m_subscription->TakePending();   // every row is read again
    if (isVisible())
        Rebuild();
}

void CCollectorView::WakePoller()
{
    if (auto poller = ThePoller())
        poller->Wake();
}

// The selection is carried over by row number and not by name. With row 4 selected and only 4 rows
// (0 to 3) left after the fill, nothing is selected again.
void CCollectorView::Rebuild()
{
    const int row = SelectedRow();
    FillCollectorList();
    if (row >= 0 && row < m_list->rowCount())
        m_list->selectRow(row);
}

// Row -1, meaning no selection, and a row without an item both give an empty name, which the
// callers take as nothing selected. At most 127 characters of the cell are used.
std::string CCollectorView::Name(int row) const
{
    const QTableWidgetItem* item = row >= 0 ? m_list->item(row, 0) : nullptr;
    return item ? QStringToBytes(item->text().left(127)) : std::string();
}

// A whole row is selected at a time, so the first selected item tells the row; -1 means none.
int CCollectorView::SelectedRow() const
{
    const QList<QTableWidgetItem*> items = m_list->selectedItems();
    return items.isEmpty() ? -1 : items.front()->row();
}

std::string CCollectorView::SelectedName() const
{
    return Name(SelectedRow());
}

// An empty result stands both for a lock not obtained within 2 seconds and for a collector without
// an address. The lock is let go on return, before the caller talks to the poller.
std::string CCollectorView::AddressOf(const std::string& name) const
{
    const EnvironmentContext& context = AppEnvironmentContext();
    std::shared_ptr<SyncObject> lock = context.lock ? context.lock : std::shared_ptr<SyncObject>(GodLock());
    SyncHold hold(lock, std::chrono::milliseconds(2000));
    return hold.owns() ? CollectorAddressOf(context, name) : std::string();
}

void CCollectorView::History(int action, const std::string& name) const
{
    AppEnvironmentContext().History(action, kModule, name);
}

void CCollectorView::OpenCollectorControl(const std::string& name)
{
    const std::string address = AddressOf(name);
    auto poller = ThePoller();
    // 1 is a connected collector and -1 an offline one; 0 also covers a missing poller or an
    // unknown address. Only 1 opens the control window, the other values are recorded as an
    // attempt.
    const int connected = poller && !address.empty() ? poller->IsConnected(address) : 0;
    if (connected != 1) {
        History(HIST_CONTROL_ATTEMPT, name);
        promptMessage("", connected == -1 ? "This collector is offline" : "This collector is not available");
        return;
    }
    {
        // The block ends the control window's life before the collector is checked again. Name and
        // connection are set before the modal loop starts, as nothing here can set them once it
        // runs.
        CCollControl control(poller, this);
        control.SetCollectorName(name);
        control.ListenConnection(address);
        History(HIST_CONTROL, name);
        RunModal(control);
    }
    RefreshCollector(address);
}

// Success is recorded and the row's state is read anew; a missing poller or a failed send is
// recorded as an attempt and shown, and the list stays as it is.
void CCollectorView::RunCollector(const std::string& name)
{
    const std::string address = AddressOf(name);
    auto poller = ThePoller();
    if (poller && poller->SendRun(address)) {
        History(HIST_RUN, name);
        RefreshCollector(address);
    } else {
        History(HIST_RUN_ATTEMPT, name);
        promptMessage("", "Error Starting Collector");
    }
}

void CCollectorView::StopCollector(const std::string& name)
{
    const std::string address = AddressOf(name);
    auto poller = ThePoller();
    if (poller && poller->SendStop(address)) {
        History(HIST_STOP, name);
        RefreshCollector(address);
    } else {
        History(HIST_STOP_ATTEMPT, name);
        promptMessage("", "Error Stopping Collector");
    }
}

// Has the poller check one collector and then refills the list, which happens even without a
// poller.
void CCollectorView::RefreshCollector(const std::string& address)
{
    if (auto poller = ThePoller()) {
        // The default port holds unless an integer monitor_port is found under admin, a sibling of
        // the context's tree. A busy lock, a missing node or a value of another type leaves it in
        // place.
        int port = ThreadScanner::kDefaultMonitorPort;
        const EnvironmentContext& context = AppEnvironmentContext();
        std::shared_ptr<SyncObject> lock = context.lock ? context.lock : std::shared_ptr<SyncObject>(GodLock());
        {
            // The lock covers the port lookup only and is released before the poller is called.
            SyncHold hold(lock, std::chrono::milliseconds(2000));
            if (hold.owns() && context.tree && context.tree->parent())
                if (const GodNode* admin = context.tree->parent()->find_child("admin"))
                    if (const GodNode* monitor = admin->find_child("monitor_port"); monitor && monitor->is_int())
                        port = monitor->int_value();
        }
        poller->CheckCollector(address, port);
    }
    FillCollectorList();
}

// Neither asks nor redraws: the callers confirm beforehand and refill the list afterwards. The
// poller is woken only when an entry was really deleted.
void CCollectorView::DeleteCollector(const std::string& name)
{
    if (DeleteCollectorEntry(AppEnvironmentContext(), name))
        WakePoller();
}

void CCollectorView::EditCollector(const std::string& name)
{
    // An entry the profile may not view is not there for it: said so before anything else.
    if (!name.empty() && env::RefuseHiddenEntry(AppEnvironmentContext(), env::kCollectorList, name))
        return;
    // The dialog does not open for an edit refused here, and the list is not refilled.
    if (RefuseAssignedCollectorEdit(AppEnvironmentContext(), name))
        return;
    if (RunCollectorDialog(this, QStringLiteral("Collector Edit"), name) == QDialog::Accepted)
        WakePoller();
    FillCollectorList();
}

bool CCollectorView::ConfirmDelete(const std::string& name) const
{
    // Rights before the question (the refusal is shown and recorded there).
    const EnvironmentContext& context = AppEnvironmentContext();
    if (context.tree && conf_RefuseDeleteListItem(name.c_str(), "Collector_List", *context.Tree()))
        return false;
    // The prompt is given No as its default answer.
    return promptQuestion("Confirm Collector Delete",
                          "Are you sure you want to delete the collector \"" + name + "\" ?", PromptButtons::YesNo,
                          PROMPT_NO) == PROMPT_YES;
}

// True says that the command belongs to this view, whatever came of it; false leaves the number to
// others.
bool CCollectorView::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case 10226:
        if (RunCollectorDialog(this, QStringLiteral("Collector New"), {}) == QDialog::Accepted)
            WakePoller();
        FillCollectorList();
        return true;
    case 10227:
        EditCollector(arg);
        return true;
    case 10228:   // the frame asked for the confirmation
        DeleteCollector(arg);
        FillCollectorList();
        return true;
    case 10412:
        OpenCollectorControl(arg);
        return true;
    case 10422:
        RunCollector(arg);
        return true;
    case 10423:
        StopCollector(arg);
        return true;
    default:
        return false;
    }
}

void CCollectorView::OnPopupCommand(int command)
{
    // A selection counts only while the table has the focus; otherwise the row is -1 and every
    // command but New (32827) ends with the message.
    const int row = m_list->hasFocus() ? SelectedRow() : -1;
    if (command != 32827 && row < 0) {
        NoSelection();
        return;
    }
    const std::string name = Name(row);
    if (command != 32827 && name.empty()) {
        NoSelection();
        return;
    }
    // The gate is asked after the selection is settled, because it needs the name, and before any
    // dialog or question appears.
    if (RefuseCommand(command, name))
        return;
    switch (command) {
    case 32827:
        if (RunCollectorDialog(this, QStringLiteral("Collector New"), {}) == QDialog::Accepted)
            WakePoller();
        FillCollectorList();
        break;
    case 32828:
        EditCollector(name);
        break;
    case 32829:
        if (ConfirmDelete(name)) {
            DeleteCollector(name);
            // Refilled only after a confirmed deletion; a No leaves the table untouched.
            FillCollectorList();
        }
        break;
    case 33891:
        RunCollector(name);
        break;
    case 33892:
        StopCollector(name);
        break;
    case 32927:
        OpenCollectorControl(name);
        break;
    default:
        break;
    }
}

void CCollectorView::OnDoubleClick()
{
    const std::string name = SelectedName();
    if (name.empty()) {
        NoSelection();
        return;
    }
    EditCollector(name);
}

void CCollectorView::OnDeleteKey()
{
    const std::string name = m_list->hasFocus() ? SelectedName() : std::string();
    if (name.empty()) {
        NoSelection();
        return;
    }
    if (ConfirmDelete(name))
        DeleteCollector(name);
    FillCollectorList();
}

// A click on another column sorts ascending, a click on the same one turns the order. From the
// start (-1, ascending): column 2 gives ascending, column 2 again descending, column 3 ascending.
void CCollectorView::OnColumnClick(int column)
{
    m_ascending = column != m_sortColumn || !m_ascending;
    m_sortColumn = column;
    SortListCtrl(column, m_ascending ? 1 : 0, m_list, false);
}

bool CCollectorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OnDeleteKey();
        // The key is consumed here, so the table does not handle it as well.
        return true;
    }
    return CNavView::eventFilter(watched, event);
}
