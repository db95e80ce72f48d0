/*
 * Shows the stored tools as a table and turns toolbar commands, double clicks and the Delete key
 * into actions on the selected row. FillList rebuilds the table from the store, and the actions
 * read the row back from it: the name from the bytes under kNameRole, the kind from the text of
 * column 1. Edit and Run use that kind text to find the editor in m_mainView and hand it the name.
 * New, Delete and Run first go through RefuseToolCommand and stop when it returns true; the delete
 * and run history entries come only after the refusals and questions.
 */
#include "console/tools/ui/CListToolsView.h"
#include "common/config/ConfCascade.h"

#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/logs/ui/LogText.h"
#include "console/logs/LogsConfig.h"
#include "console/tools/FileTool.h"
#include "console/tools/ui/CMainToolsView.h"
#include "console/tools/ui/CMergeToolsView.h"
#include "console/tools/ui/CSplitToolsView.h"
#include "console/tools/ui/ToolFormParts.h"
#include "console/tools/ui/UnzipToolsView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The stored name of a row, as bytes (the shown text may be a Latin-1 reading of them).
constexpr int kNameRole = Qt::UserRole + 1;

// The separator goes in front of a file once there is text before it, so "a" and "b" give "a; b",
// one file stands alone and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& files)
{
    std::string text;
    for (const std::string& f : files) {
        if (!text.empty())
            text += "; ";
        text += f;
    }
    return text;
}

// FillList passes only the three known kinds, so the default icon is in practice the one for unzip
// tools.
QIcon KindIcon(int kind)
{
    QStyle* style = QApplication::style();
    switch (kind) {
    case TOOL_SPLIT: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case TOOL_MERGE: return style->standardIcon(QStyle::SP_FileDialogListView);
    default: return style->standardIcon(QStyle::SP_DirOpenIcon);
    }
}

} // namespace

CListToolsView::CListToolsView(QWidget* parent) : CNavView(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTableWidget(0, 5, this);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Tools"), QStringLiteral("Input"),
                                       QStringLiteral("Output"), QStringLiteral("Date")});
    const int widths[] = {150, 150, 200, 200, 150};
    // These widths last until the first FillList, which fits the columns to their contents.
    for (int c = 0; c < 5; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->setIconSize(QSize(16, 16));
    layout->addWidget(m_list);
    // The header passes the logical column, so the right one is sorted even after the user has
    // dragged the sections into another order.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SortByColumn(c); });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { OnEdit(); });
    // Key presses go to the table while it has the focus, so eventFilter has to watch it to see
    // the Delete key.
    m_list->installEventFilter(this);

    m_newMenu = new QMenu(this);
    // The number kept in each action is what OnNewChoice switches on; the two sets must stay the
    // same.
    m_newMenu->addAction(QStringLiteral("New Split"))->setData(32000);
    m_newMenu->addAction(QStringLiteral("New Merge"))->setData(32001);
    m_newMenu->addAction(QStringLiteral("New Unzip"))->setData(32002);
}

bool CListToolsView::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case 30046: OnNew(); return true;
    case 30047: OnEdit(); return true;
    case 30048: OnDelete(); return true;
    case 30049: OnRun(); return true;
    default: return CNavView::OnRoutedCommand(op, arg);
    }
}

// Single selection allows one selected row at the most, so the front one is the answer.
int CListToolsView::SelectedRow() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// Takes the stored bytes and not the cell's text, because the store is asked for the tool by these
// exact bytes. With no selected row the result is an empty string.
std::string CListToolsView::SelectedName() const
{
    const int row = SelectedRow();
    return row < 0 ? std::string() : m_list->item(row, 0)->data(kNameRole).toByteArray().toStdString();
}

// Filling again at each show brings in the tools saved or changed on the editor pages since the
// last time.
void CListToolsView::showEvent(QShowEvent* event)
{
    CNavView::showEvent(event);
    FillList();
}

bool CListToolsView::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast: only a KeyPress event may be read as a QKeyEvent.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete)
        OnDelete();  // the key then goes on to the list as well
    return CNavView::eventFilter(watched, event);
}

void CListToolsView::FillList()
{
    // Dropping the rows also drops the selection, so a caller that wants a row selected afterwards
    // must select it again, as OnDelete does.
    m_list->setRowCount(0);
    std::vector<std::string> names;
    GetToolNames(names);
    // One object is loaded again for each name, so all that a row needs is taken from it before
    // the next turn.
    FileTool tool;
    for (const std::string& name : names) {
        if (!tool.Load(name))
            continue;  // a damaged entry gets no row
        std::string toolName, date, input, output, kind;
        switch (tool.Type()) {
        case TOOL_SPLIT: {
            SplitToolParams p;
            tool.GetSplitParams(toolName, date, p);
            // The kind text is more than a label: EditorOfKind compares it exactly, so a change
            // here needs the same change there.
            kind = "Split tool";
            input = p.inputFile;
            output = p.outputDirectory;
            break;
        }
        case TOOL_MERGE: {
            MergeToolParams p;
            tool.GetMergeParams(toolName, date, p);
            kind = "Merge tool";
            input = Joined(p.inputFiles);
            output = p.outputFile;
            break;
        }
        case TOOL_UNZIP: {
            UnzipToolParams p;
            tool.GetUnzipParams(toolName, date, p);
            kind = "Unzip tool";
            input = Joined(p.inputFiles);
            output = p.outputDirectory;
            break;
        }
        // This continue belongs to the for loop: a tool of another type gets no row.
        default: continue;
        }
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        auto* first = new QTableWidgetItem(KindIcon(tool.Type()), BytesToQString(toolName));
        first->setData(kNameRole, QByteArray::fromStdString(toolName));
        m_list->setItem(row, 0, first);
        m_list->setItem(row, 1, new QTableWidgetItem(BytesToQString(kind)));
        m_list->setItem(row, 2, new QTableWidgetItem(BytesToQString(input)));
        m_list->setItem(row, 3, new QTableWidgetItem(BytesToQString(output)));
        m_list->setItem(row, 4, new QTableWidgetItem(BytesToQString(date)));
    }
    m_list->resizeColumnsToContents();
    // Passing -1 keeps the column and direction the user chose; passing the current column would
    // turn the order round at every refill.
    SortByColumn(-1);
}

// A click on the current column turns the direction, a click on another starts it ascending. From
// the initial column 0 ascending, clicks on 0, 4 and 4 give 0 descending, 4 ascending and 4
// descending.
void CListToolsView::SortByColumn(int column)
{
    if (column >= 0) {
        if (column == m_sortColumn)
            m_ascending = !m_ascending;
        else {
            m_sortColumn = column;
            m_ascending = true;
        }
    }
    SortListCtrl(m_sortColumn, m_ascending ? 1 : 0, m_list, false);
}

void CListToolsView::OnNew()
{
    // Refused before the kinds are offered: nothing is typed only to be refused at Save.
    if (RefuseToolCommand(HIST_CREATE_ATTEMPT, std::string(), ToolChangeRefusal(std::string())))
        return;
    // The popup opens at the view's top left corner unless the frame has a bar in slot 2, where
    // CMainToolsView loads its buttons; then it opens just under that bar.
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (CMainFrame* frame = CMainFrame::Instance())
        if (QToolBar* bar = frame->ToolBarSlot(2))
            at = bar->mapToGlobal(QPoint(-4, bar->height()));
    // The call waits until the popup closes and gives null when it is dismissed without a choice.
    QAction* chosen = m_newMenu->exec(at);
    if (chosen)
        OnNewChoice(chosen->data().toInt());
}

void CListToolsView::OnNewChoice(int command)
{
    // The pointer stays null until CMainToolsView::OnInitialUpdate sets it.
    if (!m_mainView)
        return;
    switch (command) {
    // In each case the form is emptied before its page comes up, so a tool edited earlier does not
    // show in the new one.
    case 32000: m_mainView->SplitView()->ClearForm(); m_mainView->SelectPage(CMainToolsView::PageSplit); break;
    case 32001: m_mainView->MergeView()->ClearForm(); m_mainView->SelectPage(CMainToolsView::PageMerge); break;
    case 32002: m_mainView->UnzipView()->ClearForm(); m_mainView->SelectPage(CMainToolsView::PageUnzip); break;
    default: break;
    }
}

namespace {

// True means the caller must stop, and the user has then been told already.
bool WarnWhenNoRow(int row)
{
    if (row >= 0)
        return false;
    promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
    return true;
}

// The editor of a row's kind text ("Split tool", ...) and its page; null for another text.
ToolView* EditorOfKind(CMainToolsView* main, const QString& kind, int* page)
{
    // The page number is written only on a match, so callers use it only when the result is not
    // null.
    if (kind == QLatin1String("Split tool")) {
        *page = CMainToolsView::PageSplit;
        return main->SplitView();
    }
    if (kind == QLatin1String("Merge tool")) {
        *page = CMainToolsView::PageMerge;
        return main->MergeView();
    }
    if (kind == QLatin1String("Unzip tool")) {
        *page = CMainToolsView::PageUnzip;
        return main->UnzipView();
    }
    return nullptr;
}

} // namespace

void CListToolsView::OnEdit()
{
    const int row = SelectedRow();
    // The row is tested first, so the user gets the message about the selection even when there is
    // no main view.
    if (WarnWhenNoRow(row) || !m_mainView)
        return;
    const std::string name = SelectedName();
    int page = 0;
    if (ToolView* editor = EditorOfKind(m_mainView, m_list->item(row, 1)->text(), &page)) {
        editor->LoadTool(name);
        m_mainView->SelectPage(page);
    }
}

// A row past the end becomes the last one. After the last of three rows is deleted, row 2 becomes
// row 1; with an empty list it becomes -1 and nothing is selected.
void CListToolsView::SelectListRow(int row)
{
    if (row >= m_list->rowCount())
        row = m_list->rowCount() - 1;
    if (row < 0)
        return;
    m_list->selectRow(row);
    m_list->setCurrentCell(row, 0);
    m_list->setFocus();
}

void CListToolsView::OnDelete()
{
    const int row = SelectedRow();
    if (WarnWhenNoRow(row))
        return;
    // The name is taken now because FillList rebuilds the rows further down.
    const std::string name = SelectedName();
    // Refused before the question; the store refuses again should this check be missed.
    if (RefuseToolCommand(HIST_DELETE_ATTEMPT, name, ToolChangeRefusal(name)))
        return;
    // A tool a job step runs stays, and the jobs are said.
    if (RefuseToolCommand(HIST_DELETE_ATTEMPT, name, conf_DeleteUsersRefusal("Tools", name)))
        return;
    // No is the preset button, and any answer other than Yes leaves the tool in place.
    if (promptQuestion("Confirm Tool Delete", "Are you sure you want to delete this tool ?", PromptButtons::YesNo,
                       PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    std::string refusal;
    if (!DeleteTool(name, &refusal)) {
        // The store's own reason is tried first; the general error shows only when
        // RefuseToolCommand did not take it as a refusal.
        if (!RefuseToolCommand(HIST_DELETE_ATTEMPT, name, refusal))
            promptMessage("Tessaron", "Cannot delete the tool \"" + name + "\"", PromptIcon::Error);
        return;
    }
    logsconf::AddHistory(HIST_DELETE, "Tools", name);
    FillList();
    // The same index now holds the tool that followed the deleted one, so repeated deletes walk
    // down the list.
    SelectListRow(row);
}

void CListToolsView::OnRun()
{
    const int row = SelectedRow();
    if (WarnWhenNoRow(row))
        return;
    const std::string name = SelectedName();
    const QString kind = m_list->item(row, 1)->text();
    // A run is a change: refused, recorded as its attempt, before anything is read or written.
    FileTool stored;
    // The outcome is kept, not acted on at once: it picks where the refusal text comes from,
    // decides whether there are parameters to confirm, and is passed on to RunStoredTool.
    const bool loaded = stored.Load(name);
    if (RefuseToolCommand(HIST_RUN_ATTEMPT, name, loaded ? stored.RunRefusal() : ToolRunRefusal(name)))
        return;
    int page = 0;
    // Without a main view, or for an unknown kind text, this is null, and both the question below
    // and the run itself are left out.
    ToolView* editor = m_mainView ? EditorOfKind(m_mainView, kind, &page) : nullptr;
    // What the run would replace is asked before the run is recorded: No runs and records nothing.
    if (editor && loaded && !editor->IsToolRunning() && !editor->ConfirmBeforeRun(stored))
        return;
    // The entry is written before the editor starts, so it records that the run was accepted, not
    // how it ended.
    logsconf::AddHistory(HIST_RUN, "Tools", name);
    if (!editor)
        return;
    m_mainView->SelectPage(page);
    editor->RunStoredTool(name, loaded);
}
