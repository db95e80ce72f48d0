/*
 * Hosts the report list, the definition form and the open results in one tab view and turns
 * toolbar commands into actions on them. OnInitialUpdate builds the two fixed pages, ShowResult
 * adds result tabs behind them, and these are found again by their title. Commands come in through
 * OnRoutedCommand; the ones that act on a stored report take their row from CommandRow, which
 * gives -1 unless the list is in front. The report tree is reached through the global
 * g_processTree, so a change to it and the write that follows share one hold of GodLock.
 */
#include "console/reports/ui/CMainReportView.h"
#include "common/config/ConfCascade.h"

#include "console/frame/ui/ReadOnlyForm.h"

#include "common/config/ConfigSet.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/frame/CommandGate.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/reports/ReportDefinition.h"
#include "console/reports/ReportList.h"
#include "console/reports/ui/CReportDefineView.h"
#include "console/reports/ui/CReportView.h"
#include "console/reports/ui/CReportsList.h"
#include "common/config/ConfRights.h"
#include "common/config/GodGlobals.h"
#include "console/frame/ui/NameText.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Does nothing without an application object or a history manager, so the handlers can call it
// unconditionally.
void AddHistory(int action, const std::string& name)
{
    if (HasApp() && theApp().m_history)
        theApp().m_history->AddEntry(action, "reports", name.c_str());
}

void Warn(const char* text)
{
    promptMessage("Tessaron", text, PromptIcon::Warning);
}

// The store's write of the tree "process": in the main file and to tsr_job.gcf. The caller
// holds "godlock".
bool SaveProcess()
{
    // False also when there is no tree, no application or no path for the job file; OnDelete then
    // reports the definition as not deleted.
    if (!g_processTree || !HasApp() || theApp().m_tempFiles.job.empty())
        return false;
    return SaveProcessTree(*g_processTree, theApp().m_tempFiles.job);
}

} // namespace

CMainReportView::CMainReportView(QWidget* parent) : CTabView(parent) {}

CMainReportView::~CMainReportView()
{
    // The pages are closed while this is still a complete CMainReportView: once the destructor
    // body ends, virtual calls such as OnPageActivated resolve to CTabView.
    ClosePages();
}

std::filesystem::path CMainReportView::ResultPath()
{
    // An empty path without an application object.
    return HasApp() ? std::filesystem::path(theApp().ResultPath) : std::filesystem::path();
}

void CMainReportView::OnInitialUpdate()
{
    CTabView::OnInitialUpdate();
    if (g_processTree) {
        // The hold spans both the lookup and the creation, so no other holder of the lock can add
        // the list in between.
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        GodNode* list = g_processTree->is_smp() ? g_processTree->find_child("Report_List") : nullptr;
        // A nil node counts as missing. The tree is written only when the list had to be created,
        // so an ordinary start saves nothing here.
        if (!list || list->is_nil()) {
            conf_MakeChild(*g_processTree, "Report_List").make_smp();
            SaveProcess();
        }
    }
    // The order of these two calls gives the pages their indexes: they must stay 0 and 1 to match
    // PageList and PageDefine, and result tabs rely on starting at 2.
    AddPage<CReportsList>(QStringLiteral("List "));
    AddPage<CReportDefineView>(QStringLiteral("Define "));
    // The cast gives null for a page of another type, which is why the handlers test m_list and
    // m_define before using them.
    m_list = qobject_cast<CReportsList*>(GetPage(PageList));
    m_define = qobject_cast<CReportDefineView*>(GetPage(PageDefine));
    if (m_list) {
        m_list->m_owner = this;
        // The list commands are offered again whenever the list is refilled.
        QAbstractItemModel* rows = m_list->List()->model();
        // With this view as the context object, Qt drops the connections when the view is
        // destroyed, so the lambdas cannot run on a dead view.
        connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { UpdateCommandUI(); });
        connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateCommandUI(); });
        connect(rows, &QAbstractItemModel::modelReset, this, [this] { UpdateCommandUI(); });
    }
    if (m_define)
        m_define->m_owner = this;
    SelectPage(PageList);
    UpdateToolbar();
}

void CMainReportView::OnUpdate()
{
    CTabView::OnUpdate();
    // A negative index means no page is current; the list is then brought to the front.
    const int page = GetCurPage() < 0 ? 0 : GetCurPage();
    SelectPage(page);
    if (CReportView* view = ResultView(page))
        view->reload();
    UpdateToolbar();
}

void CMainReportView::showEvent(QShowEvent* event)
{
    CTabView::showEvent(event);
    UpdateToolbar();
}

void CMainReportView::OnPageActivated(int index, QWidget* page)
{
    CTabView::OnPageActivated(index, page);
    UpdateToolbar();
}

void CMainReportView::UpdateToolbar()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame)
        return;
    const int page = GetCurPage();
    QToolBar* bar = nullptr;
    // Also covers a negative index, so the list toolbar is shown when no page is current. The
    // button labels are separated by NUL characters, and the explicit one at the end plus the
    // literal's own terminator close the sequence with an empty label.
    if (page <= PageList)
        bar = frame->LoadToolBar(17120, "New\0Edit\0Open\0Delete\0Archive\0Generate\0", 2);
    else if (page == PageDefine)
        bar = frame->LoadToolBar(17134, "Save\0Reset\0Generate\0", 2);
    else
        bar = frame->LoadToolBar(17123, "Close\0Print\0", 2);
    if (bar)
        TabControl()->setFont(bar->font());
}

bool CMainReportView::OnRoutedCommand(int op, const std::string& arg)
{
    // A known id returns true even when its handler declines to act, so the command goes no
    // further; only unknown ids reach CTabView.
    switch (op) {
    case ID_REPORT_NEW: OnNew(); return true;
    case ID_REPORT_EDIT: OnEdit(); return true;
    case ID_REPORT_OPEN: OnOpen(); return true;
    case ID_REPORT_DELETE: OnDelete(); return true;
    case ID_REPORT_ARCHIVE: OnArchive(); return true;
    case ID_REPORT_GENERATE: OnGenerate(); return true;
    case ID_REPORT_CLOSE: OnClose(); return true;
    case ID_REPORT_PRINT:
        if (CReportView* view = ResultView(GetCurPage()))
            view->OnPrint();
        return true;
    // The form has its own Generate id, 17230, which works on what the form holds; the list's
    // 20140 first loads the selected definition. These three ids are passed on only while the form
    // is in front and are otherwise consumed without effect.
    case ID_REPORT_SAVE:
    case ID_REPORT_RESET:
    case ID_REPORT_DEFINE_GENERATE:
        if (GetCurPage() == PageDefine && m_define)
            m_define->OnCommand(op);
        return true;
    default: return CTabView::OnRoutedCommand(op, arg);
    }
}

CReportView* CMainReportView::ResultView(int index) const
{
    // Null for the two fixed pages and for -1, so callers can pass any page index and use the
    // result as the test for a report tab.
    return index >= FirstResultPage ? qobject_cast<CReportView*>(GetPage(index)) : nullptr;
}

int CMainReportView::FindResultTab(const std::string& name) const
{
    // The name is converted just as ShowResult converts it for the tab title, so both sides
    // compare alike. The search starts at 2, so a report called "Define " cannot match the form's
    // tab.
    const QString title = BytesToQString(name);
    for (int i = FirstResultPage; i < GetPageCount(); ++i) {
        QString text;
        if (GetPageTitle(i, text) && text == title)
            return i;
    }
    return -1;
}

void CMainReportView::ShowResult(const std::string& name)
{
    AddHistory(HIST_OPEN, name);
    const int open = FindResultTab(name);
    if (open >= 0) {
        CReportView* view = ResultView(open);
        view->ScrollToTop();
        view->reload();
        SelectPage(open);
        return;
    }
    const std::filesystem::path resultPath = ResultPath();
    // The factory keeps its own copy of the path and does not depend on this function's locals.
    const int index = AddPage(BytesToQString(name), [resultPath](QWidget* parent) -> QWidget* {
        return new CReportView(resultPath, parent);
    });
    CReportView* view = ResultView(index);
    if (!view)
        return;
    // The index is looked up when the signal arrives because it shifts as tabs go: with results at
    // 2 and 3, closing the first moves the second to 2, and an index captured here would point at
    // the wrong page. The comparison protects the fixed tabs.
    connect(view, &CReportView::closeRequested, this, [this](CReportView* closing) {
        const int at = FindPageByWindow(closing);
        if (at >= FirstResultPage)
            RemovePage(at);
    });
    // The view exists only once AddPage has built it, so a report that fails to open has its new
    // tab taken away again. The tab is selected only after success.
    if (!view->OpenReport(name)) {
        RemovePage(index);
        promptMessage("Tessaron", "The report '" + name + "' cannot be opened.", PromptIcon::Warning);
        return;
    }
    SelectPage(index);
}

void CMainReportView::CloseResultTab(const std::string& name)
{
    const int at = FindResultTab(name);
    if (at >= 0)
        RemovePage(at);
}

bool CMainReportView::IsCommandEnabled(int commandId) const
{
    // For these three the row count alone decides and CTabView is not asked. A filled list without
    // a selection still leaves them enabled; CommandRow then gives the warning.
    if (commandId == ID_REPORT_EDIT || commandId == ID_REPORT_DELETE || commandId == ID_REPORT_GENERATE)
        return m_list && m_list->List()->rowCount() > 0;
    // Not offered while the Define page shows a report the profile may only view.
    if (commandId == ID_REPORT_SAVE && m_define && IsFormReadOnly(*m_define))
        return false;
    return CTabView::IsCommandEnabled(commandId);
}

int CMainReportView::CommandRow()
{
    // Silent on purpose of the two -1 cases: with another tab in front no warning appears, while a
    // missing selection is reported below.
    if (GetCurPage() != PageList || !m_list)
        return -1;
    // Toolbar buttons take no focus, and an empty list has no row to act on: in both cases the
    // user is told, rather than the command doing nothing.
    const int row = m_list->SelectedRow();
    if (row < 0)
        Warn("No selected item");
    return row;
}

void CMainReportView::OnNew()
{
    if (!m_define)
        return;
    // A profile that may not add reports is told so before the empty form is shown.
    if (RefuseCommand(ID_REPORT_NEW, {}))
        return;
    // Asked before the form is cleared, so a refusal leaves the composed report as it was.
    if (!m_define->MayReplaceComposed("a new report"))
        return;
    m_define->ClearDefinition();
    g_reportType = 0;
    SelectPage(PageDefine);
}

void CMainReportView::OnEdit()
{
    const int row = CommandRow();
    if (row < 0)
        return;
    // Column 0 of the list holds the report name and column 1 its kind, "Definition" or "Result".
    if (m_list->RowText(row, 1) == "Result") {
        Warn("Edit is only used for definitions");
        return;
    }
    if (m_define && !m_define->MayReplaceComposed("the stored report \"" + m_list->RowText(row, 0) + "\""))
        return;
    // The row was fetched before this page change and stays usable; CommandRow would give -1 from
    // here on, as the list is no longer in front.
    SelectPage(PageDefine);
    if (m_define)
        m_define->LoadDefinition(m_list->RowText(row, 0));
    // The loaded report can change whether the form is read-only, and IsCommandEnabled uses that
    // to decide on Save.
    UpdateCommandUI();
}

void CMainReportView::OnGenerate()
{
    const int row = CommandRow();
    if (row < 0)
        return;
    if (m_list->RowText(row, 1) == "Result") {
        Warn("Generate is only used for definitions");
        return;
    }
    if (m_define && !m_define->MayReplaceComposed("the stored report \"" + m_list->RowText(row, 0) + "\""))
        return;
    // Generation runs through the form, which is why its composed contents had to be given up
    // above. If the definition does not load, nothing is generated.
    if (m_define && m_define->LoadDefinition(m_list->RowText(row, 0)))
        m_define->OnGenerate();
}

void CMainReportView::OnOpen()
{
    const int row = CommandRow();
    if (row < 0)
        return;
    const std::string kind = m_list->RowText(row, 1);
    if (kind == "Definition") {
        Warn("Open is only used for results");
        return;
    }
    // The first letter decides, so "Result" opens and an empty or other kind is ignored without a
    // message.
    if (!kind.empty() && kind.front() == 'R')
        ShowResult(m_list->RowText(row, 0));
}

void CMainReportView::OnDelete()
{
    const int row = CommandRow();
    if (row < 0)
        return;
    m_list->m_selectedRow = row;
    const std::string name = m_list->RowText(row, 0);
    const std::string kind = m_list->RowText(row, 1);
    // Rights before the question, for a definition and a generated report alike (a result is
    // deleted with the right to change the report of its name).
    std::string refusal;
    {
        // The inner block releases the lock before any prompt is shown; a modal question would
        // otherwise keep it held for as long as the user takes to answer.
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        refusal = ReportChangeRefusal(g_god, g_god.user(), name);
        // A report definition a job step generates stays, and the jobs are said.
        if (refusal.empty() && kind == "Definition")
            refusal = conf_DeleteUsersRefusal("Report_List", name);
    }
    if (!refusal.empty()) {
        AddHistory(HIST_DELETE_ATTEMPT, name);
        promptMessage("Tessaron", refusal, PromptIcon::Warning);
        return;
    }
    // No is the preset answer, and anything but Yes leaves the report and its tab untouched.
    if (promptQuestion("Confirm Report Delete", "Are you sure you want to delete the report '" + name + "' ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
        return;
    // The tab goes first, so it no longer shows the report while its stored result is removed.
    CloseResultTab(name);
    if (kind != "Definition") {
        if (!RemoveReportResult(ResultPath(), name)) {
            promptMessage("Tessaron", "The report '" + name + "' could not be deleted.", PromptIcon::Error);
            m_list->OnShowWindow(true);
            return;
        }
    } else if (g_processTree) {
        bool written = true;
        {
            // A second hold, because the lock was free while the question was open;
            // DeleteReportDefinition gets the user again and can still refuse. Removal and save
            // stay under this one hold so that no other holder sees the tree between them, and the
            // messages wait until it ends.
            SyncHold hold(GodLock(), std::chrono::seconds(2));
            if (GodNode* list = g_processTree->is_smp() ? g_processTree->find_child("Report_List") : nullptr)
                refusal = DeleteReportDefinition(*list, name, g_god.user());
            // Done once written where the next start reads it.
            if (refusal.empty())
                written = SaveProcess();
        }
        if (!refusal.empty()) {
            AddHistory(HIST_DELETE_ATTEMPT, name);
            promptMessage("Tessaron", refusal, PromptIcon::Warning);
            return;
        }
        if (!written) {
            promptMessage("Tessaron", "The report '" + name + "' could not be deleted.", PromptIcon::Error);
            m_list->OnShowWindow(true);
            return;
        }
    }
    AddHistory(HIST_DELETE, name);
    m_list->OnShowWindow(true);
}

void CMainReportView::OnArchive()
{
    const int row = CommandRow();
    if (row < 0)
        return;
    if (m_list->RowText(row, 1) != "Result") {
        Warn("Archive is only used for results");
        return;
    }
    const std::string name = m_list->RowText(row, 0);
    const auto chosen = currentPrompt().chooseFolder("Please choose the output directory.", std::string());
    if (!chosen || chosen->empty())
        return;

    // These locals are written by the worker through references, so they must be declared outside
    // the block that joins it.
    std::filesystem::path target;
    std::string detail;
    std::atomic<bool> done{false};
    ArchiveOutcome outcome = ArchiveOutcome::CopyFailed;
    const std::filesystem::path resultPath = ResultPath();
    const std::filesystem::path folder(*chosen);
    {
        // The null button text leaves out the cancel button, as the copy cannot be interrupted,
        // and the range 0 to 0 shows a busy bar without a percentage. A copy that ends within the
        // 500 ms set below shows no dialog.
        QProgressDialog progress(QStringLiteral("Copying report ..."), QString(), 0, 0, this);
        progress.setWindowTitle(QStringLiteral("Copying report ..."));
        progress.setMinimumDuration(500);
        progress.setAutoClose(false);
        // The copy runs off the UI thread so that the event loop below can keep the window
        // painted. The atomic flag is set last, once outcome, target and detail are final.
        std::jthread worker([&] {
            outcome = ArchiveReport(resultPath, name, folder, target, &detail);
            done = true;
        });
        QEventLoop loop;
        QTimer poll;
        // The worker never touches Qt objects; the UI thread checks the flag every 20 ms and
        // leaves the loop itself.
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done)
                loop.quit();
        });
        poll.start(20);
        // A copy already finished needs no loop. One that finishes between this test and exec is
        // caught by the next timer tick.
        if (!done)
            loop.exec();
        // Joined before the outcome is read, so the worker's plain variables are complete and
        // visible to this thread.
        worker.join();
    }
    // Only a completed copy is entered in the history; the other outcomes just show a message.
    switch (outcome) {
    case ArchiveOutcome::Copied:
        promptMessage("Tessaron", "Report successfully copied", PromptIcon::Information);
        AddHistory(HIST_ARCHIVE, name);
        break;
    case ArchiveOutcome::CannotCreate:
        // With what was found in its place ("<path> (a file, not a folder)") when something was.
        promptMessage("Tessaron", "Cannot create the directory : " + (detail.empty() ? target.string() : detail),
                      PromptIcon::Error);
        break;
    case ArchiveOutcome::Refused:
        promptMessage("Tessaron",
                      "The report was not copied: nothing is ever written through what was found at "
                      "an output name.\n" + detail,
                      PromptIcon::Error);
        break;
    case ArchiveOutcome::BadName:
    case ArchiveOutcome::CopyFailed:
        promptMessage("Tessaron",
                      detail.empty() ? std::string("An error happened during the copy")
                                     : "An error happened during the copy: nothing was copied.\n" + detail,
                      PromptIcon::Error);
        break;
    }
}

void CMainReportView::OnClose()
{
    const int page = GetCurPage();
    // Page indexes 0 and 1 are the list and the form, which must stay.
    if (page >= FirstResultPage)
        RemovePage(page);
}
