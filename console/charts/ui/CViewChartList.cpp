// The chart window's list (tab 0): one row per saved chart, filled from the
// charts folder, sorted by a click on a column's header, and its commands
// New, Edit, Delete and Open (also the Delete key).
#include "console/charts/ui/CViewChart.h"
#include "common/config/ConfCascade.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "common/platform/PathName.h"
#include "common/platform/Prompt.h"
#include "console/charts/ChartRights.h"
#include "console/charts/ChartWindowModel.h"
#include "console/charts/ui/ChartWindowText.h"
#include "console/charts/ui/ChartsRefusal.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/ToolbarIcons.h"
#include "console/frame/ui/NameText.h"

#include <QKeyEvent>
#include <QTableWidget>

#include <algorithm>
#include <set>


namespace {

std::function<void()>& NewChartHandler()
{
    static std::function<void()> handler;
    return handler;
}

constexpr int kFirstGraphColumn = 3;
constexpr int kGraphColumns = 64;
constexpr int kColourRole = Qt::UserRole + 1;

QColor ToColour(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

void CViewChart::SetNewChartHandler(std::function<void()> handler)
{
    NewChartHandler() = std::move(handler);
}

namespace {
// The damaged chart files said so far in this run: each is said once, not at every fill.
std::set<std::string>& SaidDamages()
{
    static std::set<std::string> said;
    return said;
}
} // namespace

void CViewChart::FillChartList(int row)
{
    MarkGraphListStale();
    m_list->setSortingEnabled(false);
    m_list->setRowCount(0);
    m_list->setColumnCount(kFirstGraphColumn + kGraphColumns);
    QStringList headers{QStringLiteral("Name"), QStringLiteral("Background"), QStringLiteral("Comment")};
    for (int i = 1; i <= kGraphColumns; ++i)
        headers << QStringLiteral("Graph %1").arg(i);
    m_list->setHorizontalHeaderLabels(headers);
    const ChartEnvironment env = Environment();
    std::vector<ChartListRow> rows = ScanChartList(env.ChartsFolder());
    // A chart whose entry of Chart_List the profile may not view is not listed.
    if (const GodNode* list = env.graphTree ? env.graphTree->find_child("Chart_List") : nullptr) {
        const std::string profile = confCurrentProfile();
        std::erase_if(rows, [&](const ChartListRow& r) {
            return list->find_child(r.name) && !conf_IsVisibleEntry(*list, r.name, profile);
        });
    }
    m_list->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const ChartListRow& row = rows[size_t(r)];
        m_list->setItem(r, 0, new QTableWidgetItem(CommandIcon(10404), BytesToQString(row.name)));
        if (!row.damage.empty()) {
            // A chart file that could not be read shows as damaged, with what was said of it,
            // never as a chart without graphs; it is said once when it is first found.
            auto* damaged = new QTableWidgetItem(QStringLiteral("Damaged"));
            damaged->setToolTip(BytesToQString(row.damage));
            m_list->setItem(r, 1, damaged);
            auto* note = new QTableWidgetItem(QStringLiteral("The chart file could not be read"));
            note->setToolTip(BytesToQString(row.damage));
            m_list->setItem(r, 2, note);
            if (SaidDamages().insert(row.damage).second)
                promptMessage("Tessaron", row.damage, PromptIcon::Warning);
            continue;
        }
        auto* bg = new QTableWidgetItem(row.detailed ? QString() : QStringLiteral("Unknown"));
        if (row.detailed) {
            bg->setBackground(ToColour(row.background));
            bg->setData(kColourRole, uint(row.background));
            m_list->setItem(r, 2, new QTableWidgetItem(BytesToQString(row.comment)));
            for (size_t g = 0; g < row.graphs.size() && g < size_t(kGraphColumns); ++g)
                m_list->setItem(r, kFirstGraphColumn + int(g), new QTableWidgetItem(BytesToQString(row.graphs[g])));
        }
        m_list->setItem(r, 1, bg);
    }
    m_list->resizeColumnsToContents();
    if (m_list->rowCount() > 0) {
        const int target = std::clamp(row, 0, m_list->rowCount() - 1);
        m_list->selectRow(target);
        m_list->setCurrentCell(target, 0);
        m_list->scrollToItem(m_list->item(target, 0));
    }
}

void CViewChart::SortChartList(int column)
{
    SortListCtrl(column, m_sortAscending ? 1 : 0, m_list, false);
    m_sortAscending = !m_sortAscending;
}

std::string CViewChart::SelectedName() const
{
    const int row = SelectedRow();
    const QTableWidgetItem* item = row >= 0 ? m_list->item(row, 0) : nullptr;
    return item ? item->text().left(127).toStdString() : std::string();
}

int CViewChart::SelectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_list->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

int CViewChart::OnChartListCommand(int command)
{
    if (command == 32871) {
        // A new chart needs Modify on the list of charts: refused before the dialog.
        const ChartEnvironment env = Environment();
        if (RefuseChartsChange(env, ChartChangeRefusal(env.graphTree, std::string()), HIST_CREATE_ATTEMPT, "Chart_List",
                               std::string()))
            return 0;
        if (NewChartHandler())
            NewChartHandler()();
        else  // the View Graph dialog belongs to the summaries, which set the handler
            promptMessage("Tessaron", "New charts are made with the View Graph dialog of the summaries, "
                          "which this console does not have yet.", PromptIcon::Information);
        return 0;
    }
    std::string name;
    int row = 0;
    if (m_currentTab == 0) {
        row = SelectedRow();
        if (row < 0) {
            promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
            return 0;
        }
        name = SelectedName();
        m_listRow = row;
    }
    switch (command) {
    case 32872:
        if (CViewChartDrv* chart = OpenChartFile(name)) {
            UpdateLayout();
            chart->EditChart();
        }
        break;
    case 32873:
        DeleteChart(name, row);
        break;
    case 33890:
        OpenChartFile(name);
        break;
    default:
        break;
    }
    UpdateLayout();
    return 0;
}

void CViewChart::DeleteChart(const std::string& chosen, int row)
{
    std::string name = chosen;
    if (name.empty()) {
        CViewChartDrv* chart = CurrentChart();
        if (!chart)
            return;
        if (!chart->name.empty() && chart->name[0] == '[') {
            CloseChart(m_currentTab - 1);
            return;
        }
        name = chart->name;
    }
    const ChartEnvironment env = Environment();
    if (!ChildPathInFolder(env.ChartsFolder(), name)) {
        promptMessage("Tessaron", "Invalid character in Chart name", PromptIcon::Error);
        return;
    }
    // Rights before the question: a refused delete is never confirmed first.
    if (RefuseChartsChange(env, ChartChangeRefusal(env.graphTree, name), HIST_DELETE_ATTEMPT, "Chart_List", name))
        return;
    // A chart a job step generates stays, and the jobs are said.
    if (RefuseChartsChange(env, conf_DeleteUsersRefusal("Chart_List", name), HIST_DELETE_ATTEMPT, "Chart_List", name))
        return;
    if (promptQuestion("Confirm Chart Delete", "Are you sure you want to delete the chart \"" + name + "\" ?",
                       PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
        return;
    if (const int open = m_table->FindChart(name); open >= 0)
        CloseChart(open);
    std::string refusal;
    DeleteSavedChart(env.ChartsFolder(), name, env.graphTree, &refusal);
    if (!RefuseChartsChange(env, refusal, HIST_DELETE_ATTEMPT, "Chart_List", name) && env.history)
        env.history->AddEntry(4, "Chart_List", name.c_str());
    FillChartList(row);
}

bool CViewChart::eventFilter(QObject* watched, QEvent* e)
{
    // The Delete key on the chart list deletes the selected chart.
    if (watched == m_list && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        OnChartListCommand(32873);
        return true;
    }
    return CNavView::eventFilter(watched, e);
}
