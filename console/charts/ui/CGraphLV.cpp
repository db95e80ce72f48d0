/*
 * Shows the graphs in a table and turns the toolbar, menu, Delete key and double-click into the
 * same numbered commands. RefreshList() fills m_rows from a scan and stores in the first cell of
 * each table row its index in m_rows, so RowAt() finds the right graph after a sort has moved the
 * rows. Commands meet in OnGraphCommand(), which handles New first and asks for a selection for
 * the others. A refresh replaces m_rows, so a pointer from RowAt() must not be used after it.
 */
#include "console/charts/ui/CGraphLV.h"
#include "common/config/WrittenChange.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/charts/ChartRights.h"
#include "console/charts/ChartWindowModel.h"
#include "console/charts/ui/CChartEditDlg.h"
#include "console/charts/ui/CGraphEditDlg.h"
#include "console/charts/ui/CViewChart.h"
#include "console/charts/ui/ChartsRefusal.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/ToolbarIcons.h"
#include "console/frame/ui/NameText.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Empty until set; OpenGraph() then takes the chart view of the main frame.
CGraphLV::ChartWindowSource& WindowSource()
{
    static CGraphLV::ChartWindowSource source;
    return source;
}

// Set on the cells of column 0 alone, so the index must be read from there.
constexpr int kRowRole = Qt::UserRole + 1;

// The Delete key on the list runs Delete.
class DeleteKeyFilter : public QObject {
public:
    // The view is also the QObject parent, so the filter is destroyed with it and the reference
    // cannot outlive the view.
    DeleteKeyFilter(CGraphLV& view) : QObject(&view), m_view(view) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Returning true ends the handling of the key here, before the table sees it; other events
        // pass on unchanged.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
            m_view.OnGraphCommand(32877);
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    CGraphLV& m_view;
};

} // namespace

void CGraphLV::SetChartWindowSource(ChartWindowSource source)
{
    WindowSource() = std::move(source);
}

// Built afresh at each call, so a change of the globals is seen by the next command. When a chart
// view exists, its environment replaces the whole of the one filled from the application, not just
// its empty fields.
ChartEnvironment CGraphLV::Environment() const
{
    ChartEnvironment env;
    if (HasApp()) {
        env.resultPath = theApp().ResultPath;
        env.graphTree = g_graphTree;
        env.history = theApp().m_history.get();
    }
    if (g_chartView)
        env = g_chartView->Charts().Environment();
    return env;
}

CGraphLV::CGraphLV(QWidget* parent) : CNavView(parent)
{
    setObjectName(QStringLiteral("CGraphLV"));
    m_list = new QTableWidget(this);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(new DeleteKeyFilter(*this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(m_list);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { Sort(c); });
    // The cell clicked is dropped: the command works on the selected row, as it does from the menu
    // and the toolbar.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { OnGraphCommand(32955); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        for (auto [id, text] : {std::pair{32875, "New..."}, {32876, "Edit..."}, {32877, "Delete"}, {32955, "&Open"}})
            menu.addAction(QString::fromLatin1(text))->setData(id);
        // The position arrives in viewport coordinates, hence the mapping from the viewport and
        // not from the table. A menu closed without a choice returns null and runs nothing.
        if (QAction* a = menu.exec(m_list->viewport()->mapToGlobal(pos)))
            OnGraphCommand(a->data().toInt());
    });
}

void CGraphLV::OnInitialUpdate()
{
    const QStringList headers{QStringLiteral("Name"), QStringLiteral("Chart"), QStringLiteral("Type"),
                              QStringLiteral("Modification Date"), QStringLiteral("Size"), QStringLiteral("Path"),
                              QStringLiteral("Comment")};
    m_list->setColumnCount(int(headers.size()));
    m_list->setHorizontalHeaderLabels(headers);
    // One width for each header. A new column also needs a cell in RefreshList(), where the column
    // count is written out again.
    const int widths[] = {150, 120, 150, 150, 90, 150, 300};
    for (int i = 0; i < 7; ++i)
        m_list->setColumnWidth(i, widths[i]);
    RefreshList(0);
}

void CGraphLV::OnUpdate()
{
    // The labels form one literal with a NUL after each; the literal's own final NUL then marks
    // the end of the list.
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->LoadToolBar(10370, "New\0Edit\0Delete\0Open\0", 2);
    // A full scan is made only when the list was marked stale; otherwise the rows and their sort
    // order stay as they are.
    if (g_graphListStale)
        RefreshList(m_row);
    m_list->setFocus();
}

void CGraphLV::RefreshList(int row)
{
    g_graphListStale = false;
    const ChartEnvironment env = Environment();
    m_rows = ScanGraphList(env.ChartsFolder(), env.graphTree);
    // Going through zero rows drops the old items before the new ones are set.
    m_list->setRowCount(0);
    m_list->setRowCount(int(m_rows.size()));
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const GraphListRow& g = m_rows[size_t(r)];
        const std::string cells[7] = {g.name, g.chart, g.type, g.modified, g.size, g.path, g.comment};
        for (int c = 0; c < 7; ++c) {
            auto* item = c == 0 ? new QTableWidgetItem(CommandIcon(10405), BytesToQString(cells[c])) : new QTableWidgetItem(BytesToQString(cells[c]));
            if (c == 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_list->setItem(r, c, item);
        }
        // Row and index are equal at this moment; a later sort moves the cell, and the stored
        // index goes along with it.
        m_list->item(r, 0)->setData(kRowRole, r);
    }
    const GodNode* list = env.graphTree ? env.graphTree->find_child("Graph_List") : nullptr;
    // Without a usable Graph_List the fixed widths of OnInitialUpdate() stay.
    if (list && list->is_smp())
        m_list->resizeColumnsToContents();
    // An empty table has no valid range for clamp(), so it is skipped and m_row keeps its value.
    // Otherwise the row is pulled back to the last one: after deleting row 5 of rows 0 to 5, row 4
    // is selected.
    if (m_list->rowCount() > 0) {
        m_row = std::clamp(row, 0, m_list->rowCount() - 1);
        m_list->selectRow(m_row);
        m_list->setCurrentCell(m_row, 0);
        m_list->scrollToItem(m_list->item(m_row, 0));
    }
}

// Takes -1 as well: the table has no item there, so the "no selection" of SelectedRow() ends up as
// null. The range test covers an index that no longer fits m_rows.
const GraphListRow* CGraphLV::RowAt(int row) const
{
    const QTableWidgetItem* item = m_list->item(row, 0);
    if (!item)
        return nullptr;
    const int index = item->data(kRowRole).toInt();
    return index >= 0 && index < int(m_rows.size()) ? &m_rows[size_t(index)] : nullptr;
}

void CGraphLV::Sort(int column)
{
    // Size is the one column that passes true as the last argument. The direction flips at each
    // click, whichever column is clicked, so it is not remembered by column.
    SortListCtrl(column, m_ascending ? 1 : 0, m_list, column == 4);
    m_ascending = !m_ascending;
}

std::string CGraphLV::SelectedName() const
{
    const GraphListRow* row = RowAt(SelectedRow());
    return row ? row->name : std::string();
}

int CGraphLV::SelectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_list->selectedRanges();
    // With single selection there is at most one range, and its top row is the selected one.
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

bool CGraphLV::OnRoutedCommand(int op, const std::string& arg)
{
    // Only these four ids are taken, and true reports them as handled even if the command then
    // finds no selection. The rest go to the base class.
    if (op == 32875 || op == 32876 || op == 32877 || op == 32955) {
        OnGraphCommand(op);
        return true;
    }
    return CNavView::OnRoutedCommand(op, arg);
}

void CGraphLV::OnGraphCommand(int command)
{
    const ChartEnvironment env = Environment();
    if (command == 32875) {
        // A new graph needs Modify on the list of graphs: refused before the dialog.
        if (RefuseChartsChange(env, GraphChangeRefusal(env.graphTree, std::string()), HIST_CREATE_ATTEMPT, "Graph_List",
                               std::string()))
            return;
        // Needs no selected row, which is why New is finished before the selection is tested; it
        // also works on an empty list.
        CGraphEditDlg dialog(CGraphEditDlg::Mode::New, nullptr, env.graphTree, this);
        if (RunModal(dialog) == QDialog::Accepted)
            RefreshList(m_row);
        return;
    }
    const int row = SelectedRow();
    const GraphListRow* selected = RowAt(row);
    if (!selected) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    // Remembered so that a later refresh, here or in OnUpdate(), comes back to this row.
    m_row = row;
    switch (command) {
    case 32876: {
        CGraphEditDlg dialog(CGraphEditDlg::Mode::Edit, selected, env.graphTree, this);
        // The refresh ends the life of the selected pointer, so nothing after it may use that
        // pointer.
        if (RunModal(dialog) == QDialog::Accepted)
            RefreshList(m_row);
        break;
    }
    case 32877: DeleteGraph(row); break;
    case 32955: OpenGraph(row); break;
    default: break;
    }
}

void CGraphLV::OpenGraph(int row)
{
    const GraphListRow* selected = RowAt(row);
    if (!selected)
        return;
    // A copy, because selecting the chart item below runs other views, and a refresh of this list
    // would invalidate the pointer.
    const GraphListRow g = *selected;
    const ChartEnvironment env = Environment();
    std::string definition;
    // Also fills the definition text, which OpenGraph() on the chart needs later for a graph that
    // is not a copy.
    const int32_t type = GraphRowType(env.graphTree, g, definition);
    if (type == -1) {
        promptMessage("Tessaron", "Invalid graph definition", PromptIcon::Warning);
        return;
    }
    CViewChart* window = nullptr;
    // A source that is set is used alone, even if it returns null. Otherwise the chart item is
    // selected first and g_chartView read after it, so that a view set by that selection is the
    // one used.
    if (WindowSource()) {
        window = WindowSource()();
    } else if (CMainFrame* frame = CMainFrame::Instance(); frame && frame->LeftView()) {
        if (QTreeWidgetItem* item = frame->LeftView()->ChartItem())
            frame->LeftView()->SelectItem(item);
        window = g_chartView;
    }
    if (!window)
        return;
    CViewChartDrv* chart = window->AddChart(GraphTabTitle(g.name));
    if (!chart)
        return;
    chart->InitChart(0xFFFFFF, 0);
    // The window's layout paints the chart: the paints of adding its split,
    // of rewinding and of moving to the last data are left to it.
    chart->holdPaint = window->PaintsOnLayout();
    // Only a number above 0 counts as a split; the style and the final selection are skipped
    // without one.
    const int split = chart->AddSplit();
    // A copy is found by its chart and name and passes no definition; a declared graph passes the
    // text read above.
    ChartGraph* graph = chart->OpenGraph(g.chart, g.name, g.IsChartCopy() ? nullptr : definition.c_str());
    if (graph && split > 0)
        chart->SetGraphStyle(graph, split, ChartGraphPalette[1], 2);
    if (ChartSplit* s = chart->Split(split))
        s->flags = type == 2 ? 0x22 : type == 5 ? 0x40 : 0x12;
    chart->FitScaleToEventTimes();
    chart->OpenOnData(true);
    chart->ComputeSplitRange(1);
    // Released before the layout is updated; otherwise the paint left to the layout would be held
    // back too.
    chart->holdPaint = false;
    window->UpdateLayout();
    if (type == 5 && split > 0)
        chart->SelectSplit(split);
}

void CGraphLV::DeleteGraph(int row)
{
    const GraphListRow* selected = RowAt(row);
    if (!selected)
        return;
    // A copy, since the refusal item below refers to its fields until the end of the method, while
    // the question lets other events run that may rebuild the list.
    const GraphListRow g = *selected;
    const ChartEnvironment env = Environment();
    // Rights before the question: a refused delete is never confirmed first. A graph copied into
    // a chart is the chart's: its refusal names the chart, and so does the attempt recorded.
    const char* refusedList = g.IsChartCopy() ? "Chart_List" : "Graph_List";
    const std::string& refusedItem = g.IsChartCopy() ? g.chart : g.name;
    if (RefuseChartsChange(env, GraphRowChangeRefusal(env.graphTree, g), HIST_DELETE_ATTEMPT, refusedList, refusedItem))
        return;
    // No is the default button, and anything but an explicit Yes leaves the graph alone.
    if (promptQuestion("Confirm Graph Delete", "Are you sure you want to delete the graph \"" + g.name + "\" ?",
                       PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
        return;
    // Asked after the confirmation, so that it reflects the state at the moment of the delete.
    // This refusal is only shown; notAllowed is a separate text, filled by the delete itself.
    const std::string refusal = GraphDeleteRefusal(env.ChartsFolder(), env.graphTree, g);
    std::string notAllowed;
    if (!refusal.empty()) {
        promptMessage("Tessaron", refusal, PromptIcon::Warning);
    } else if (!g.IsChartCopy()) {
        // Deleted once written where the next start reads it; a file that cannot be written
        // leaves the graph where it is, in the list and in memory.
        const std::filesystem::path treeFile = CGraphEditDlg::GraphTreeFile();
        EntryChange change;
        change.parent = env.graphTree ? env.graphTree->find_child("Graph_List") : nullptr;
        change.key = g.name;
        change.change = [&] {
            // Only Deleted counts as a change, so any other result writes nothing. The reason, if
            // there is one, stays in notAllowed for the end of the method.
            return DeleteDeclaredGraph(env.graphTree, g.name, &notAllowed) == GraphDeleteResult::Deleted;
        };
        change.write = [&](std::filesystem::path& failed) {
            failed = treeFile;
            return treeFile.empty() || SaveGraphTree(*env.graphTree, treeFile);
        };
        change.what = conf_EntryText("Graph_List", g.name);
        change.done = "deleted";
        change.attempt = HIST_DELETE_ATTEMPT;
        change.module = "Graph_List";
        change.item = g.name;
        change.record = [&](int action, const std::string& module, const std::string& item) {
            if (env.history)
                env.history->AddEntry(action, module.c_str(), item.c_str());
        };
        // The success entry depends on the write, not on the change in memory: a graph whose list
        // could not be saved is not recorded as deleted.
        if (conf_WriteEntryChange(change) == EntryWrite::Written && env.history)
            env.history->AddEntry(HIST_DELETE, "Graph_List", g.name.c_str());
    } else if (DeleteGraphCopy(env.ChartsFolder(), env.graphTree, g, &notAllowed) == GraphDeleteResult::InUse) {
        promptMessage("Tessaron",
                      "Cannot delete " + (g.folder / (g.name + ".grf")).string() +
                          " : the file can be in use by an opening graph",
                      PromptIcon::Warning);
    }
    // Covers both kinds of delete. An empty notAllowed shows and records nothing, so the call
    // needs no test around it.
    RefuseChartsChange(env, notAllowed, HIST_DELETE_ATTEMPT, refusedList, refusedItem);
    // Runs after every outcome past the confirmation, failures included, so the table matches what
    // is really there. The same row number selects the graph that followed the deleted one.
    RefreshList(row);
}
