/*
 * Runs a tabbed view whose first tab is a table of signatures and whose further tabs each show one
 * finished run of a signature over a log. Commands from the toolbar, popup, keys and double click
 * meet in OnSignatureCommand; Apply goes on to ApplySignature, which runs the modal dialog and, on
 * success, adds a tab. Tab index t belongs to m_runs[t - 1], and that run number keys the capture
 * set in m_sets, so adding and closing must change tab bar, vector and map together.
 * OnSelchangeTab then brings widgets and toolbar in line with the current tab.
 */
#include "console/logs/ui/CFilterGroup.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfCascade.h"

#include "common/platform/Prompt.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/frame/CommandGate.h"
#include "console/frame/CommandIds.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/SearchProgressDlg.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/SignatureDefinition.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/CSignatureDlg.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/HitLineSearches.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/logs/ui/LogText.h"
#include "console/results/CaptureSet.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr const char* kCaption = "Tessaron";
// Header labels, column widths and FillRow all rely on this count; the table has two columns more,
// for name and comment.
constexpr int kFilterColumns = 64;
// Mask over the objectives of a run. If none of these bits is set, ApplySignature creates neither
// a capture set nor a result tab.
constexpr int32_t kObjectiveBits = 0xF00;

// A function-local static is built at first use, so the hook can be set before any view exists,
// and all views share it.
CFilterGroup::ViewGraphHook& GraphHook()
{
    static CFilterGroup::ViewGraphHook hook;
    return hook;
}

// One flag for the whole process: the first view to be laid out afterwards clears it and refills
// its own list.
bool& ListChanged()
{
    static bool changed = false;
    return changed;
}

void Message(const std::string& text, PromptIcon icon = PromptIcon::None)
{
    promptMessage(kCaption, text, icon);
}

}  // namespace

void CFilterGroup::SetViewGraphHook(ViewGraphHook hook)
{
    // A result tab already on display keeps its button state until OnSelchangeTab next evaluates
    // the hook.
    GraphHook() = std::move(hook);
}

void CFilterGroup::MarkListChanged()
{
    ListChanged() = true;
}

// Builds all widgets once, as children of the view, so Qt deletes them with it. The buttons and
// the hit-line list start hidden, and OnSelchangeTab decides later which group is seen.
CFilterGroup::CFilterGroup(QWidget* parent)
    : CNavView(parent), m_tabs(new QTabBar(this)), m_list(new QTableWidget(0, 2 + kFilterColumns, this))
{
    setObjectName(QStringLiteral("CFilterGroup"));
    m_tabs->setObjectName(QStringLiteral("tab1488"));
    m_list->setObjectName(QStringLiteral("list1532"));
    QStringList headers{QStringLiteral("Name"), QStringLiteral("Comment")};
    for (int i = 1; i <= kFilterColumns; ++i)
        headers << QStringLiteral("Filter %1").arg(i);
    m_list->setHorizontalHeaderLabels(headers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setIconSize(QSize(16, 16));
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 200);
    for (int c = 2; c < 2 + kFilterColumns; ++c)
        m_list->setColumnWidth(c, 50);
    // The table would otherwise receive its key presses itself; the filter lets the view catch
    // Delete first.
    m_list->installEventFilter(this);
    connect(m_list, &QTableWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopup(m_list->viewport()->mapToGlobal(at)); });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnSignatureCommand(ID_EDIT); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &CFilterGroup::OnColumnClick);

    // The object name carries the numeric control id, the same id that Button() maps back to the
    // widget.
    auto button = [this](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QStringLiteral("button%1").arg(id));
        b->setAutoDefault(false);
        b->hide();
        return b;
    };
    m_matched = button(IDC_MATCHED, "Matched Lines");
    m_unmatched = button(IDC_UNMATCHED, "UnMatched Lines");
    m_allLines = button(IDC_ALL_LINES, "All Lines");
    m_viewGraph = button(IDC_VIEW_GRAPH, "View Graph");
    connect(m_matched, &QPushButton::clicked, this, &CFilterGroup::OnMatchedLines);
    connect(m_unmatched, &QPushButton::clicked, this, &CFilterGroup::OnUnmatchedLines);
    connect(m_allLines, &QPushButton::clicked, this, &CFilterGroup::OnAllLines);
    connect(m_viewGraph, &QPushButton::clicked, this, &CFilterGroup::OnViewGraph);

    m_lines = new HitLineListCtrl(this);
    m_lines->setObjectName(QStringLiteral("list1612"));
    m_lines->hide();
    m_searches = std::make_unique<HitLineSearches>(m_lines->List());
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int) { OnSelchangeTab(); });
}

CFilterGroup::~CFilterGroup()
{
    // The destructor body runs before Qt deletes the child widgets, so the hit-line list still
    // exists while the sets are cleared.
    for (auto& [run, set] : m_sets)
        set->Clear();
    m_sets.clear();
}

QPushButton* CFilterGroup::Button(int id) const
{
    switch (id) {
    case IDC_MATCHED: return m_matched;
    case IDC_UNMATCHED: return m_unmatched;
    case IDC_ALL_LINES: return m_allLines;
    case IDC_VIEW_GRAPH: return m_viewGraph;
    default: return nullptr;
    }
}

// ---- list ---------------------------------------------------------------------------------------

void CFilterGroup::OnInitialUpdate()
{
    {
        // Adding the first tab makes it current and would emit currentChanged; blocked,
        // OnSelchangeTab does not run before the tab fields below are set.
        const QSignalBlocker block(m_tabs);
        m_tabs->addTab(QStringLiteral("List  "));
    }
    m_curTab = 0;
    m_tabCount = 1;
    FillSignatureList(0);
    // The list has just been read from the configuration, so an earlier change mark is already
    // satisfied.
    ListChanged() = false;
    LoadToolbar();
}

void CFilterGroup::OnUpdate()
{
    // No tab has index -1, so OnSelchangeTab cannot take its early return and sets up the current
    // tab again. The resize event is sent synchronously, so a pending list refill is done before
    // that.
    m_curTab = -1;
    QResizeEvent resize(size(), size());
    QCoreApplication::sendEvent(this, &resize);
    OnSelchangeTab();
}

void CFilterGroup::LoadToolbar()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame)
        return;
    // The labels are packed into one literal with a NUL after each; the literal's own terminator
    // adds a second NUL at the end.
    if (OnResultTab())
        frame->LoadToolBar(501, "Save\0Close\0Find\0Copy\0", 2);
    else
        frame->LoadToolBar(10275, "New\0Edit\0Delete\0Apply\0", 2);
}

void CFilterGroup::resizeEvent(QResizeEvent* event)
{
    CNavView::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_matched->setGeometry(2, 38, 108, 22);
    m_unmatched->setGeometry(118, 38, 110, 22);
    m_allLines->setGeometry(236, 38, 110, 22);
    m_viewGraph->setGeometry(354, 38, 110, 22);
    // The hit-line list and the signature table overlap. Both are placed on each resize, whichever
    // is visible, so a tab switch needs no new layout.
    m_lines->setGeometry(0, 65, w, std::max(0, h - 65));
    m_tabs->setGeometry(0, 2, w, 26);
    m_list->setGeometry(0, 26, w, std::max(0, h - 26));
    if (!OnResultTab())
        m_list->setFocus();
    if (ListChanged()) {
        // Cleared before the refill, so a resize arriving meanwhile does not start a second one.
        ListChanged() = false;
        FillSignatureList(m_selectedRow);
    }
}

bool CFilterGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OnSignatureCommand(ID_DELETE);
        // Returning true consumes the key, so the table does not handle it as well.
        return true;
    }
    return CNavView::eventFilter(watched, event);
}

int CFilterGroup::SelectedRow() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

std::string CFilterGroup::SelectedName() const
{
    const int row = SelectedRow();
    const QTableWidgetItem* item = row < 0 ? nullptr : m_list->item(row, 0);
    // No selection gives an empty string, which OnSignatureCommand treats like a missing row.
    return item ? QStringToBytes(item->text()) : std::string();
}

void CFilterGroup::FillRow(int row, const std::string& name)
{
    const std::vector<std::string> cells = SignatureRowCells(name);
    // Columns beyond the cells returned get empty items, so no text from an earlier fill stays
    // behind. The table owns the items and deletes those that setItem replaces.
    for (int c = 0; c < 2 + kFilterColumns; ++c) {
        auto* item = new QTableWidgetItem(c < static_cast<int>(cells.size()) ? BytesToQString(cells[static_cast<size_t>(c)])
                                                                             : QString());
        if (c == 0)
            item->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
        m_list->setItem(row, c, item);
    }
}

void CFilterGroup::SizeColumns(int lastColumn)
{
    // lastColumn is inclusive, and a value beyond the table is cut off by the second condition.
    for (int c = 0; c <= lastColumn && c < m_list->columnCount(); ++c)
        m_list->resizeColumnToContents(c);
}

// Rebuilds the table from the configuration and selects the given row again, or the nearest one
// left. With five signatures and row 4 deleted, count is 4 and row becomes 3; with none left, row
// becomes -1 and nothing is selected.
void CFilterGroup::FillSignatureList(int row)
{
    m_list->setRowCount(0);
    const std::vector<std::string> names = logsconf::SignatureNames();
    m_list->setRowCount(static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        FillRow(static_cast<int>(i), names[i]);
    SizeColumns(m_list->columnCount() - 1);
    const int count = m_list->rowCount();
    if (row >= count)
        row = count - 1;
    m_selectedRow = row;
    if (row >= 0) {
        m_list->selectRow(row);
        m_list->scrollToItem(m_list->item(row, 0));
    }
}

void CFilterGroup::AddSignatureRow(const std::string& name)
{
    // A signature that the current user may not access is not shown, even when it has just been
    // created.
    if (!logsconf::SignatureAccessible(name))
        return;
    int row = -1;
    for (int r = 0; r < m_list->rowCount(); ++r) {
        const QTableWidgetItem* item = m_list->item(r, 0);
        if (!item || item->text().isEmpty())
            break;
        // A name already listed has its row refreshed in place, which avoids a duplicate; an
        // unknown name goes in at the top.
        if (QStringToBytes(item->text()) == name) {
            row = r;
            break;
        }
    }
    if (row < 0) {
        row = 0;
        m_list->insertRow(0);
    }
    FillRow(row, name);
    SizeColumns(static_cast<int>(SignatureRowCells(name).size()));
    m_list->selectRow(row);
}

void CFilterGroup::OnColumnClick(int column)
{
    // The first click on a column sorts ascending, the next on the same column descending, and a
    // click on another column starts ascending again. The sort is a single pass over the items'
    // text; a later refill brings back the order of SignatureNames().
    m_sortAscending = !(column == m_sortColumn && m_sortAscending);
    m_sortColumn = column;
    m_list->sortItems(column, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CFilterGroup::ShowPopup(const QPoint& at)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("New..."))->setData(int(ID_NEW));
    menu.addAction(QStringLiteral("Edit..."))->setData(int(ID_EDIT));
    menu.addAction(QStringLiteral("Delete"))->setData(int(ID_DELETE));
    menu.addAction(QStringLiteral("Apply..."))->setData(int(ID_APPLY));
    // exec returns null when the menu is closed without a choice, and then nothing happens.
    if (QAction* chosen = menu.exec(at))
        OnSignatureCommand(chosen->data().toInt());
}

void CFilterGroup::OnSignatureCommand(int command)
{
    // On a result tab the signature table is hidden, so its commands must not act on a selection
    // the user cannot see.
    if (OnResultTab())
        return;
    if (command == ID_NEW) {
        // From the list's menu as from the toolbar: refused before the dialog opens.
        if (RefuseCommand(10276, {}))
            return;
        std::string name;
        // The dialog's save records Create in the history.
        if (NewSignatureDialog(name, this) == 1)
            AddSignatureRow(name);
        return;
    }
    const int row = SelectedRow();
    // The commands below work with at most the first 99 bytes of the name.
    const std::string name = SelectedName().substr(0, 99);
    if (row < 0 || name.empty()) {
        Message("No selected item", PromptIcon::Warning);
        return;
    }
    // Remembered so that a refill triggered from resizeEvent selects this row again.
    m_selectedRow = row;
    switch (command) {
    case ID_EDIT:
        // The dialog's save records Modify in the history.
        if (EditSignatureDialog(name, this) == 1)
            FillSignatureList(row);
        return;
    case ID_DELETE:
        // Rights before the question: a refused delete is recorded once, nothing asked.
        if (const std::string refusal = logsconf::SignatureChangeRefusal(name); !refusal.empty()) {
            logsconf::AddHistory(HIST_DELETE_ATTEMPT, "Signatures", name);
            Message(refusal, PromptIcon::Warning);
            return;
        }
        // A signature a job step still applies stays, and the jobs are said.
        if (const auto users = conf_EntryUsers("Signatures", name); !users.empty()) {
            logsconf::AddHistory(HIST_DELETE_ATTEMPT, "Signatures", name);
            Message(conf_UsersRefusalText(conf_EntryText("Signatures", name), users), PromptIcon::Warning);
            return;
        }
        // No is the preselected answer, so a stray Enter does not delete.
        if (promptQuestion("Confirm Signature Delete", "Are you sure you want to delete the signature \"" + name + "\" ?",
                           PromptButtons::YesNo, PROMPT_NO) == PROMPT_YES) {
            // The deletion enters the history only if it succeeded.
            if (logsconf::DeleteSignature(name))
                logsconf::AddHistory(4, "Signatures", name);
        }
        // Refilled after a No as well. After a deletion, the same row number now selects the
        // signature that followed the deleted one.
        FillSignatureList(row);
        return;
    case ID_APPLY: ApplySignature(name); return;
    default: return;
    }
}

// ---- Apply and the result tabs ---------------------------------------------------------------------

void CFilterGroup::ApplySignature(const std::string& name)
{
    // Asks for the options, runs the signature in a modal dialog and turns a successful run into a
    // new tab. Until then the run and its capture set belong to this call, which discards them at
    // the end if the run was cancelled or failed.
    CApplyFilterOptionsDlg options(this);
    options.m_mode = APPLY_SIGNATURE;
    options.m_name = name;
    if (options.DoModal() != QDialog::Accepted)
        return;
    if (options.m_logFile.empty()) {
        Message("No log file defined", PromptIcon::Warning);
        return;
    }
    // The request receives only a raw pointer to the conditions. This shared_ptr is declared
    // before the dialog and so outlives it.
    std::shared_ptr<FilterConditions> conditions = options.TakeConditions();
    const std::string resultFolder = LogResultTabs::ResultFolder();

    CApplyFilterDlg dlg(this);
    ApplyRequest& r = dlg.Request();
    r.mode = APPLY_SIGNATURE;
    r.display = options.m_display;
    r.summary = options.m_summary;
    r.dataMapping = options.m_dataMapping;
    r.graph = options.m_graph;
    r.signatureName = name;
    r.itemName = name;
    r.sourcePath = options.m_logFile;
    r.hitLines = &m_lines->List();
    r.conditions = conditions.get();
    r.resultFolder = resultFolder;
    r.makeAlerts = LogResultTabs::AlertChecks();   // the console's alert rules, as filter runs check them

    std::unique_ptr<CaptureSet> set;
    int32_t run = -1;
    // Without a matching objective, run stays -1 and set stays null, and the signature is applied
    // without leaving a result tab.
    if ((options.m_objectives & kObjectiveBits) != 0) {
        run = m_lines->CreateRun(MakeHitLineRunBase(resultFolder, "signature", nullptr));
        if (run < 0) {
            Message("Unable to display results");
            // Failing to create the hit-line run only turns the line display off; the capture set
            // is still made and the run goes ahead.
            r.display = false;
        } else {
            m_lines->SetRunSource(run, options.m_logFile);
        }
        set = std::make_unique<CaptureSet>();
        set->SetResultFolder(resultFolder);
        set->SetSourceText(options.m_logFile);
        // Borrowed by the request; the local unique_ptr stays the owner until the set moves into
        // m_sets.
        r.capture = set.get();
        m_lines->setFocus();
    }
    r.runId = run;
    // The worker has ended when DoModal returns (it joins it): the run's
    // files are complete without a pause.
    const int code = dlg.DoModal();
    if (code == CApplyFilterDlg::IDOK && dlg.RunResult() == 0 && set) {
        // The run is over: its capture files are complete for the readers of the tab.
        set->CloseFiles();
        // The log stays one of the protected files while its result is shown: no output replaces it.
        set->KeepSourceFile(options.m_logFile);
        // A stop, or a log that changed under the run, is told on the tab and in the list's header.
        const ApplyEndNotes& notes = dlg.EndNotes();
        const std::string brief = notes.Brief();
        if (!brief.empty() && run >= 0)
            m_lines->SetRunSource(run, options.m_logFile + " (" + brief + ")");
        QString title = QStringLiteral("Sign Result %1").arg(run);
        if (!brief.empty())
            title += QStringLiteral(" (%1)").arg(QString::fromStdString(brief));
        // The index equals the number of runs so far plus one, because the List tab holds index 0.
        // The push_back below must follow, or OnResultTab() would not accept the new tab.
        const int index = m_tabs->addTab(title);
        m_tabs->setTabToolTip(index, QString::fromStdString(notes.Text()));
        // OnSelchangeTab reads these bits back to decide which buttons and lists the tab offers.
        m_tabs->setTabData(index, options.m_objectives & kObjectiveBits);
        ++m_tabCount;
        m_runs.push_back(run);
        m_sets[run] = std::move(set);
        {
            // The switch is handled by the explicit OnSelchangeTab() call below, not by the
            // signal.
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(index);
        }
        OnSelchangeTab();
        m_lines->SelectRun(run);
        ShowLineSet(kAllSet);
        return;
    }
    // Reached when the dialog was cancelled or the run failed. The hit-line run is deleted and the
    // capture set cleared, so no trace of the attempt stays in the view.
    if (set) {
        if (run >= 0)
            m_lines->DeleteRun(run);
        set->Clear();
    }
}

bool CFilterGroup::OnResultTab() const
{
    const int tab = m_tabs->currentIndex();
    // The second test keeps m_runs[tab - 1] within bounds should the tab bar be ahead of the
    // vector.
    return tab >= 1 && tab - 1 < static_cast<int>(m_runs.size());
}

int32_t CFilterGroup::CurrentRun() const
{
    return OnResultTab() ? m_runs[static_cast<size_t>(m_tabs->currentIndex() - 1)] : -1;
}

// The pointer is borrowed and becomes invalid when OnCloseResultTab erases the set; an unknown run
// gives null.
CaptureSet* CFilterGroup::SetOfRun(int32_t run) const
{
    const auto it = m_sets.find(run);
    return it == m_sets.end() ? nullptr : it->second.get();
}

void CFilterGroup::OnSelchangeTab()
{
    const int tab = m_tabs->currentIndex();
    // Repeated notices for the same tab are dropped. Callers that need a full redisplay set
    // m_curTab to -1 first.
    if (tab == m_curTab)
        return;
    m_curTab = tab;
    LoadToolbar();
    if (!OnResultTab()) {
        m_list->show();
        for (QPushButton* b : {m_matched, m_unmatched, m_allLines, m_viewGraph})
            b->hide();
        m_lines->hide();
        m_list->setFocus();
        return;
    }
    m_list->hide();
    for (QPushButton* b : {m_matched, m_unmatched, m_allLines, m_viewGraph})
        b->show();
    m_lines->SelectRun(CurrentRun());
    const int32_t objectives = m_tabs->tabData(tab).toInt();
    // The graph needs both: a run made with the graph objective and an installed hook.
    m_viewGraph->setEnabled((objectives & OBJ_GRAPH) != 0 && GraphHook() != nullptr);
    if (objectives & OBJ_DISPLAY) {
        m_lines->show();
        m_lines->UpdateStatus(true);
        PressLineButton(m_lines->GetLineSet());
    } else {
        m_lines->hide();
        m_lines->UpdateStatus(false);
        // A run made without line display, for instance for a graph only, keeps its buttons in
        // view but greyed out and unpressed.
        for (QPushButton* b : {m_matched, m_unmatched, m_allLines}) {
            b->setCheckable(true);
            b->setChecked(false);
            b->setEnabled(false);
        }
    }
}

void CFilterGroup::PressLineButton(int set)
{
    const std::pair<QPushButton*, int> buttons[] = {{m_matched, kMatchedSet}, {m_unmatched, kUnmatchedSet},
                                                    {m_allLines, kAllSet}};
    for (const auto& [button, number] : buttons) {
        // setChecked has no effect on a button that is not checkable, so this comes first.
        button->setCheckable(true);
        button->setChecked(number == set);
        // The button of the set on display is pressed and disabled, so only a change to another
        // set can be clicked.
        button->setEnabled(number != set);
    }
}

void CFilterGroup::ShowLineSet(int set)
{
    if (!OnResultTab())
        return;
    m_lines->ShowLineSet(set);
    m_lines->UpdateStatus(false);
    PressLineButton(set);
}

void CFilterGroup::OnMatchedLines()
{
    ShowLineSet(kMatchedSet);
}

void CFilterGroup::OnUnmatchedLines()
{
    ShowLineSet(kUnmatchedSet);
}

void CFilterGroup::OnAllLines()
{
    ShowLineSet(kAllSet);
}

void CFilterGroup::OnViewGraph()
{
    CaptureSet* set = OnResultTab() ? SetOfRun(CurrentRun()) : nullptr;
    // Calling an empty std::function throws, so the hook is tested here too, not only when the
    // button is enabled.
    if (set && GraphHook())
        GraphHook()(*set, nullptr);
}

void CFilterGroup::OnCloseResultTab()
{
    if (!OnResultTab())
        return;
    const int tab = m_tabs->currentIndex();
    // Read before anything is removed, because CurrentRun() depends on both the current tab and
    // m_runs.
    const int32_t run = CurrentRun();
    --m_tabCount;
    m_lines->DeleteRun(run);
    if (auto it = m_sets.find(run); it != m_sets.end()) {
        it->second->Clear();
        m_sets.erase(it);
    }
    // Tab 2 belongs to m_runs[1]. Erasing shifts later runs down by one, just as removeTab shifts
    // the later tabs.
    m_runs.erase(m_runs.begin() + (tab - 1));
    {
        // Between the erase above and removeTab, tab bar and m_runs are out of step; a
        // currentChanged signal here would show the wrong run. The left neighbour becomes current,
        // which is the List tab after closing tab 1.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(tab - 1);
        m_tabs->removeTab(tab);
    }
    m_curTab = -1;
    OnSelchangeTab();
}

// ---- commands ------------------------------------------------------------------------------------

bool CFilterGroup::OnRoutedCommand(int op, const std::string&)
{
    // The signature commands count as handled even on a result tab, where OnSignatureCommand
    // ignores them. The result commands return false on the List tab, leaving them to the caller.
    switch (op) {
    case ID_NEW:
    case ID_EDIT:
    case ID_DELETE:
    case ID_APPLY: OnSignatureCommand(op); return true;
    default: break;
    }
    if (!OnResultTab())
        return false;
    switch (op) {
    case ID_SAVE: OnSaveMatchedLines(); return true;
    case ID_CLOSE: OnCloseResultTab(); return true;
    case ID_FIND: OnFind(); return true;
    case cmd::ID_GOTO_LINE:
        // Ctrl+G: the Find dialog on its line number.
        Tools().SetFindKind(1);
        OnFind();
        return true;
    case ID_FIND_NEXT: FindNext(); return true;
    case ID_FIND_PREVIOUS: FindPrevious(); return true;
    case ID_COPY: OnCopyToClipboard(); return true;
    default: return false;
    }
}

// Creates the shared find, save and copy tools at first use and sets them up for this view.
// Callers go through here and not through m_tools, so they cannot meet a null pointer or tools
// without their settings.
ResultTools& CFilterGroup::Tools()
{
    if (!m_tools) {
        m_tools = std::make_unique<ResultTools>(static_cast<ResultToolsHost&>(*this), CFindDlg::OwnerSignatures);
        m_tools->SetFindKind(2);
        // Passed as a function, so the folder is looked up when it is called and not fixed at this
        // moment.
        m_tools->SetSaveFolder([] { return CurrentReferenceLogPlaces().LogFilesFolder(); });
        m_tools->SetCopyDropsLineEnd(true);
    }
    return *m_tools;
}

void CFilterGroup::OnSaveMatchedLines()
{
    const std::string path = Tools().SaveMatchedLines(false, nullptr);
    // An empty path means there is no written file to offer, so the dialog is skipped.
    if (!path.empty())
        ShowLogNewDialog(this, &path);   // offer the written file as a reference log
}

// Like the find and copy methods below, this only forwards. ResultTools reaches the view through
// the ResultToolsHost overrides, which supply the hit-line list and the current run; the field
// result list is null here.
void CFilterGroup::OnFind()
{
    Tools().OnFind();
}

void CFilterGroup::FindText()
{
    Tools().FindText();
}

void CFilterGroup::FindNext()
{
    Tools().FindNext();
}

void CFilterGroup::FindPrevious()
{
    Tools().FindPrevious();
}

void CFilterGroup::OnCopyToClipboard()
{
    Tools().CopyToClipboard(false);
}
