/*
 * Shows local reference logs and collector files in one sorted table and carries out the actions
 * on the selected row. Rows reach the table through ApplyRows, which filters them by profile,
 * sorts them if needed, swaps them into the model and restores the selection. RefreshList builds
 * them at once on the GUI thread, while OnRefreshTimer builds them on a worker and posts them
 * back. Both raise m_refillSerial, so that a worker's result overtaken by a direct refresh is
 * dropped. Toolbar, popup, double click and Delete key all end in OpenReferenceLog, apart from
 * New, which has its own dialog.
 */
#include "console/logs/ui/CLogFiles.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/frame/CommandIds.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CTransferProgressDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/CollectorFiles.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/NetworkDownload.h"
#include "console/logs/ReferenceLogList.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/CLogView.h"
#include "console/logs/ui/LogText.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <filesystem>

namespace {

constexpr const char* kCaption = "Tessaron";
constexpr int kRefreshMs = 5000;

void Message(const std::string& text, PromptIcon icon = PromptIcon::Warning)
{
    promptMessage(kCaption, text, icon);
}

}  // namespace

// ---- model ------------------------------------------------------------------------------------

LogFilesModel::LogFilesModel(QObject* parent) : QAbstractTableModel(parent) {}

int LogFilesModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent answers 0; columnCount follows the same rule.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LogFilesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kLogFileColumns;
}

QVariant LogFilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    // The views ask for cells one at a time, so the text is made from the row on each call and is
    // not stored.
    const LogFileRow& row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return BytesToQString(LogFileCell(row, index.column()));
    case Qt::DecorationRole:
        if (index.column() == 0)
            return QApplication::style()->standardIcon(row.image == 1 ? QStyle::SP_DriveNetIcon : QStyle::SP_FileIcon);
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == 3 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant LogFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kLogFileColumns)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kLogFileColumnTitles[section]);
    if (role == Qt::TextAlignmentRole)
        return section == 3 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

std::vector<LogFileRow> LogFilesModel::SetRows(std::vector<LogFileRow> rows)
{
    beginResetModel();
    // The swap leaves the old rows in the parameter, and returning them lets the caller choose
    // when and on which thread they are freed.
    std::swap(m_rows, rows);
    endResetModel();
    return rows;
}

// ---- view -------------------------------------------------------------------------------------

CLogFiles::CLogFiles(QWidget* parent)
    : CNavView(parent)
    , m_list(new QTableView(this))
    , m_hiddenNote(new QLabel(this))
    , m_model(new LogFilesModel(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("CLogFiles"));
    m_hiddenNote->setWordWrap(true);
    m_hiddenNote->hide();
    m_list->setObjectName(QStringLiteral("list1075"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(20);
    m_list->setIconSize(QSize(16, 16));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->horizontalHeader()->setSectionsClickable(true);
    for (int c = 0; c < kLogFileColumns; ++c)
        m_list->setColumnWidth(c, kLogFileColumnWidths[c]);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->horizontalHeader()->setResizeContentsPrecision(200);
    // The table has the focus and would get the Delete key itself; the filter sees the key first
    // and turns it into the Delete action.
    m_list->installEventFilter(this);
    connect(m_list, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopup(m_list->viewport()->mapToGlobal(at)); });
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex&) { OpenReferenceLog(Open); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &CLogFiles::OnColumnClickList);
    // Only the interval is set here; the ticks begin in OnInitialUpdate.
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &CLogFiles::OnRefreshTimer);
}

CLogFiles::~CLogFiles()
{
    // The worker uses this object and writes m_refillRunning, which is declared after m_refill and
    // so is destroyed before it. Waiting here, not in the member's own destructor, keeps every
    // member alive until the thread has ended.
    JoinRefill();
}

void CLogFiles::JoinRefill()
{
    if (m_refill.joinable()) {
        // The worker looks at the request only after building and sorting its rows, so the join
        // can last as long as its file calls do.
        m_refill.request_stop();
        m_refill.join();
    }
}

void CLogFiles::OnInitialUpdate()
{
    m_initialised = true;
    m_timer->start();
    RefreshList(0);
}

void CLogFiles::OnUpdate()
{
    // Before OnInitialUpdate there is nothing to rebuild, and only the focus is set.
    if (m_initialised)
        RefreshList(m_selectedRow);
    m_list->setFocus();
}

void CLogFiles::resizeEvent(QResizeEvent* event)
{
    CNavView::resizeEvent(event);
    LayOut();
}

void CLogFiles::LayOut()
{
    int top = 2;
    // isHidden tells whether the note itself was hidden, even while the view is not on screen yet;
    // isVisible would be false then. With a note 16 high the list starts at 2 + 16 + 2 = 20.
    if (!m_hiddenNote->isHidden()) {
        const int noteHeight = m_hiddenNote->heightForWidth(std::max(1, width() - 8));
        m_hiddenNote->setGeometry(4, 2, std::max(0, width() - 8), std::max(noteHeight, 0));
        top += std::max(noteHeight, 0) + 2;
    }
    m_list->setGeometry(0, top, width(), std::max(0, height() - top));
}

bool CLogFiles::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OpenReferenceLog(Delete);
        return true;
    }
    return CNavView::eventFilter(watched, event);
}

int CLogFiles::SelectedRow() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    // Asks the table's selection, not m_selectedRow, which only remembers the row last set through
    // SelectRowIndex.
    return rows.isEmpty() ? -1 : rows.first().row();
}

std::string CLogFiles::SelectedName() const
{
    const int row = SelectedRow();
    return row < 0 ? std::string() : m_model->Rows()[static_cast<size_t>(row)].name;
}

void CLogFiles::SelectRowIndex(int row)
{
    const int count = m_model->rowCount();
    // The order of the two tests matters for an empty list: -1 becomes 0, then count - 1 makes it
    // -1 again and the selection is cleared. With 3 rows, 5 becomes 2.
    if (row < 0)
        row = 0;
    if (row >= count)
        row = count - 1;
    m_selectedRow = row;
    if (row < 0) {
        m_list->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(index);
}

// Filtering comes first, so that the sort, the row count and the selected index all refer to the
// rows really shown.
void CLogFiles::ApplyRows(std::vector<LogFileRow> rows, int row, bool sorted, bool timed)
{
    // A reference log whose entry of LogFile_List the profile may not view, or from an equipment
    // it may not view, is not listed.
    {
        const std::string profile = confCurrentProfile();
        // Taken before the erase; the difference afterwards is the number of logs the note
        // reports, for example 12 - 10 = 2.
        const size_t before = rows.size();
        std::erase_if(rows, [&](const LogFileRow& r) { return !ReferenceLogShownTo(g_god, profile, r.name, r.equipment); });
        // What is left out is said above the list, so that a list shorter than the equipment
        // views suggest is understood.
        const size_t hidden = before - rows.size();
        const bool show = hidden > 0;
        if (show)
            m_hiddenNote->setText(QString::fromStdString(
                std::to_string(hidden) + (hidden > 1 ? " reference logs are" : " reference log is") +
                " not listed: your profile \"" + profile +
                "\" may not view " + (hidden > 1 ? "them" : "it") +
                ", or the equipment, or the collector or gateway that equipment is on."));
        // The left side is the wanted state and the right side the present one; the layout is
        // redone only when the note appears or goes.
        if (show != !m_hiddenNote->isHidden()) {
            m_hiddenNote->setVisible(show);
            LayOut();
        }
    }
    if (!sorted)
        SortLogFileRows(rows, m_sortColumn, m_sortAscending);
    // Counted before the rows are moved away, for the comparison with the number of replaced rows
    // below.
    const size_t count = rows.size();
    // The rows replaced are freed on the next refill's thread.
    m_retired = m_model->SetRows(std::move(rows));
    // Columns fit their content and title (a sample of rows, so that long lists stay quick); a
    // timed refill sizes them again only when the number of rows changed.
    if (!timed || count != m_retired.size())
        m_list->resizeColumnsToContents();
    // After a direct refresh the old rows are freed at once. Those of a timed refill wait in
    // m_retired until the next tick hands them to its worker.
    if (!timed)
        m_retired.clear();
    SelectRowIndex(row);
}

void CLogFiles::RefreshList(int row)
{
    // If a worker started with serial 7, this makes it 8, and its rows are dropped on arrival
    // instead of replacing the newer ones.
    ++m_refillSerial;   // a timed refill still on its way is out of date
    ApplyRows(BuildLogFileRows(CurrentReferenceLogPlaces(), CurrentCollectorFiles(), ReadNetworkRowNames()), row);
}

void CLogFiles::OnRefreshTimer()
{
    // m_refillRunning stays true until the worker's rows have arrived on the GUI thread, so a slow
    // refill makes later ticks pass without starting a second one.
    if (!HasApp() || theApp().m_currentView != "Files" || !m_initialised || m_refillRunning)
        return;
    // The previous worker has posted its rows or given up by now, but its thread object still has
    // to be joined before m_refill is used again.
    JoinRefill();
    m_refillRunning = true;
    const std::uint64_t serial = ++m_refillSerial;
    // The configuration is read here, on the GUI thread; the folder, the list file and the file
    // status calls on the refill's thread.
    const int column = m_sortColumn;
    const bool ascending = m_sortAscending;
    m_refill = std::jthread([this, serial, places = CurrentReferenceLogPlaces(), link = CurrentCollectorFiles(),
                             names = ReadNetworkRowNames(), column, ascending,
                             retired = std::move(m_retired)](std::stop_token stop) mutable {
        retired = {};
        std::vector<LogFileRow> rows = BuildLogFileRows(places, link, names);
        SortLogFileRows(rows, column, ascending);
        // On a stop nothing is posted, so the flag has to be cleared here and not in the queued
        // call.
        if (stop.stop_requested()) {
            m_refillRunning = false;
            return;
        }
        QPointer<CLogFiles> self(this);
        // The model and the widgets may be touched on the GUI thread only, so the finished rows
        // are moved into a call queued for that thread.
        QMetaObject::invokeMethod(
            this,
            [self, serial, column, ascending, rows = std::move(rows)]() mutable {
                if (!self)
                    return;
                // Cleared before the serial is compared: a dropped result must still allow the
                // next tick to start a refill.
                self->m_refillRunning = false;
                if (serial != self->m_refillSerial)
                    return;
                // The selection stays on its row index; a sort changed meanwhile is applied here.
                const int selected = self->SelectedRow();
                const bool sorted = column == self->m_sortColumn && ascending == self->m_sortAscending;
                // With no row selected, the row last set through SelectRowIndex is used instead.
                self->ApplyRows(std::move(rows), selected >= 0 ? selected : self->m_selectedRow, sorted, true);
            },
            Qt::QueuedConnection);
    });
}

void CLogFiles::FinishRefill()
{
    // The join comes first, so that the call with the rows is already queued when the events are
    // processed. No stop is requested, unlike in JoinRefill, because the rows are wanted.
    if (m_refill.joinable())
        m_refill.join();
    QCoreApplication::processEvents();
}

void CLogFiles::OnColumnClickList(int column)
{
    // A new column starts ascending. Clicking the same column turns true into false, and the next
    // click turns it back to true.
    m_sortAscending = !(column == m_sortColumn && m_sortAscending);
    m_sortColumn = column;
    const int selected = SelectedRow();
    // A copy, because the model goes on showing its own rows until ApplyRows swaps the sorted ones
    // in.
    std::vector<LogFileRow> rows = m_model->Rows();
    ApplyRows(std::move(rows), selected);
}

bool CLogFiles::OnRoutedCommand(int op, const std::string&)
{
    switch (op) {
    case ID_NEW:
        // The dialog's result is not looked at: the list is rebuilt and row 0 selected after a
        // cancel too.
        ShowLogNewDialog(this, nullptr);
        RefreshList(0);
        return true;
    case ID_EDIT: OpenReferenceLog(Edit); return true;
    case ID_DELETE: OpenReferenceLog(Delete); return true;
    case ID_OPEN: OpenReferenceLog(Open); return true;
    // False tells the caller that the command is not one of this view's.
    default: return false;
    }
}

void CLogFiles::OnPopupCommand(int command)
{
    switch (command) {
    // Goes through the toolbar command, so that the rebuild after the dialog is shared.
    case ID_MENU_NEW: OnRoutedCommand(ID_NEW, {}); break;
    case ID_MENU_EDIT: OpenReferenceLog(Edit); break;
    case ID_MENU_DELETE: OpenReferenceLog(Delete); break;
    default: break;
    }
}

void CLogFiles::ShowPopup(const QPoint& at)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("New..."))->setData(int(ID_MENU_NEW));
    menu.addAction(QStringLiteral("Edit..."))->setData(int(ID_MENU_EDIT));
    menu.addAction(QStringLiteral("Delete"))->setData(int(ID_MENU_DELETE));
    // exec returns null when the menu is closed without a choice.
    if (QAction* chosen = menu.exec(at))
        OnPopupCommand(chosen->data().toInt());
}

void CLogFiles::OpenReferenceLog(int action)
{
    const int row = SelectedRow();
    // A copy and not a reference: a timed refill may replace the model's rows while a question or
    // dialog is open. Without a selection it is an empty row, which ends at the "No selected item"
    // message.
    const LogFileRow current = row >= 0 ? m_model->Rows()[static_cast<size_t>(row)] : LogFileRow{};
    // Collector files are dealt with completely in this branch, so the code after it works on
    // local paths only.
    if (row >= 0 && current.kind == LogRowKind::Network) {
        if (action == Open) {
            // The file downloaded into LogFiles becomes a reference log: refused, before the
            // question, to a profile that may not add one.
            if (RefuseReferenceLogChange(HIST_CREATE_ATTEMPT, current.name, ReferenceLogChangeRefusal(current.name)))
                return;
            const std::string ip = NetworkPathIp(current.path);
            CollectorFiles* link = CurrentCollectorFiles();
            // Checked before the question, so that the user is not asked to confirm a download
            // that can not start.
            if (!link || link->GetIPLink(ip) != "Up") {
                Message("This file can not be dowloaded, the collector is down");
                return;
            }
            if (promptQuestion(kCaption, "This file will be downloaded from " + current.path, PromptButtons::OkCancel,
                               PROMPT_CANCEL) != PROMPT_OK)
                return;
            DownloadNetworkFile(current.name, current.size, ip);
        } else if (action == Edit || action == Delete) {
            Message("This action can not be performed on network files.");
        }
        return;
    }
    if (row < 0 || current.name.empty()) {
        Message("No selected item");
        return;
    }
    const std::string full = current.path + "/" + current.source;
    switch (action) {
    case Open: {
        std::error_code ec;
        // With the error code the call does not throw; a path whose status can not be read counts
        // as missing.
        if (!std::filesystem::exists(full, ec)) {
            Message("The file does not exist. Please verify if the path is correct. ");
            return;
        }
        logsconf::AddHistory(35, "LogFile_List", current.name);
        CMainFrame* frame = CMainFrame::Instance();
        CLeftView* tree = frame ? frame->LeftView() : nullptr;
        if (CLogView* logView = CLogView::Instance())
            logView->SelectTab(1);
        // The log view is shown by selecting its tree item before the file is opened, and Instance
        // is asked again afterwards instead of keeping the earlier pointer.
        if (tree && tree->FiltersItem())
            tree->SelectItem(tree->FiltersItem());
        CLogView* logView = CLogView::Instance();
        if (logView && logView->OpenLogFile(full)) {
            if (frame)
                frame->SetupLogGotoBar(cmd::IDR_TB_LOG_GOTO, cmd::kLogGotoBarTexts, cmd::ID_LOG_GOTO_BOX,
                                      cmd::ID_LOG_FIND_BOX);
        } else if (tree && tree->FilesItem()) {
            // The tree was already moved to the filters item, so a log that could not be opened
            // brings the user back to this list.
            tree->SelectItem(tree->FilesItem());
        }
        return;
    }
    case Edit:
        // Only a result of 1 writes the history entry and rebuilds the list; the same row index
        // stays selected.
        if (ShowLogEditDialog(this, current.name, full, current.equipment, current.comment) == 1) {
            logsconf::AddHistory(2, "LogFile_List", current.name);
            RefreshList(row);
        }
        return;
    case Delete: {
        // Refused before the question; the list refuses again should this check be missed.
        if (RefuseReferenceLogChange(HIST_DELETE_ATTEMPT, current.name, ReferenceLogChangeRefusal(current.name)))
            return;
        std::string refusal;
        // The history entry for a deletion is written only after it succeeded. The refresh keeps
        // the index, so the next log moves into the selection; deleting row 4 of rows 0 to 4
        // selects row 3.
        if (DeleteReferenceLog(CurrentReferenceLogPlaces(),
                               {current.name, current.source, current.path, current.kind == LogRowKind::Folder},
                               &refusal)) {
            logsconf::AddHistory(4, "LogFile_List", current.name);
            RefreshList(row);
        } else {
            // Passes on the reason filled in by the failed delete, under the same attempt code as
            // the earlier check.
            RefuseReferenceLogChange(HIST_DELETE_ATTEMPT, current.name, refusal);
        }
        return;
    }
    default: RefreshList(row); return;
    }
}

// Checks the target name, asks the collector for the file and then receives it behind the progress
// dialog. Each path returns true, failures included, so the result does not tell whether the file
// arrived; the user learns that from the messages.
bool CLogFiles::DownloadNetworkFile(const std::string& name, const std::string& sizeText, const std::string& ip)
{
    DownloadRequest request;
    request.ip = ip;
    request.port = ReadTransferPort();
    request.fileName = name;
    request.sizeText = sizeText;
    request.places = CurrentReferenceLogPlaces();
    const std::string target = DownloadTarget(request);
    // Tested before the collector is contacted, so that a name without a usable target causes no
    // transfer.
    if (target.empty()) {
        Message("The file name \"" + name + "\" can not be used in the LogFiles folder", PromptIcon::Error);
        return true;
    }
    request.link = CurrentCollectorFiles();
    // The collector must accept the request before the receiving side is set up; a missing link
    // and a refused request give the same message.
    if (!request.link || !request.link->Download(ip, name, request.port)) {
        Message("The collector " + ip + " could not be asked for the file \"" + name + "\"", PromptIcon::Error);
        return true;
    }
    NetworkDownload download(request);
    {
        // The dialog holds a pointer to download, so it lives in an inner block and is gone before
        // download is.
        CTransferProgressDlg dialog(&download, this);
        dialog.SetMode(QStringLiteral("Downloading file..."), true);
        dialog.SetFileInfo(BytesToQString(target), BytesToQString(sizeText));
        RunModal(dialog);
    }
    download.Start();   // nothing when the dialog started it
    // The state and the error text are final only once the worker has ended, hence the join before
    // they are read.
    download.Join();
    if (download.State() == WorkerState::Failed)
        Message("The download of \"" + name + "\" failed: " + download.ErrorText(), PromptIcon::Error);
    return true;
}
