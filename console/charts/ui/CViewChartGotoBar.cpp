// The chart window as the goto bar's target: the Goto Date and Goto Value
// dialogs, the search for a graph's next value, the graphs the bar lists,
// and the bar's reload when a chart starts or stops running.
#include "console/charts/ui/CViewChart.h"

#include "common/platform/Prompt.h"
#include "console/charts/ui/CGotoDateDlg.h"
#include "console/charts/ui/CGotoValueDlg.h"
#include "console/charts/ui/ChartPane.h"
#include "console/charts/ui/ChartWindowText.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"

using chart_window::kChartBarTexts;
using chart_window::kChartBarTextsRunning;

void CViewChart::ShowGotoDate(CViewChartDrv& chart)
{
    CGotoDateDlg dialog(this);
    dialog.SetInitialTime(chart.T - int64_t(chart.step) * chart.cursorColumn);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const int64_t t = dialog.ChosenTime();
    chart.GotoTime(ColumnStart(t, chart.step) + int64_t(chart.step) * g_chartColumns / 2);
    chart.cursorColumn = (g_chartColumns + 1) / 2;
    // The cursor's time follows its column (the slider says nothing when it stands there already).
    chart.cursorTime = chart.T - int64_t(g_chartColumns - chart.cursorColumn) * chart.step;
    SetSliderPosition(chart.cursorColumn);
}

void CViewChart::ShowGotoValue(CViewChartDrv& chart, int graph)
{
    CGotoValueDlg dialog(chart, graph, chart.graphs[size_t(graph)]->type != GRAPH_IP, this);
    RunModal(dialog);
}

void CViewChart::FindGraphValue(int graph)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart || graph < 0 || graph >= chart->graphCount)
        return;
    ChartGraph& g = *chart->graphs[size_t(graph)];
    int64_t t = 0;
    if (chart->FindValue(g, chart->lastSearchValue, t)) {
        g.searchRestart = false;
        chart->GotoTime(t + int64_t(chart->step) * chart->cursorColumn);
        chart->Paint();
        m_pane->update();
    } else {
        promptMessage("Find Result", "No value found", PromptIcon::None);
        g.searchRestart = true;
    }
}

std::vector<std::string> CViewChart::SelectedTabGraphNames() const
{
    std::vector<std::string> names;
    if (CViewChartDrv* chart = CurrentChart())
        for (int i = 0; i < chart->graphCount; ++i)
            names.push_back(chart->graphs[size_t(i)]->name);
    return names;
}

int CViewChart::FindGraph(const std::string& name) const
{
    CViewChartDrv* chart = CurrentChart();
    return chart ? chart->FindGraph(name) : -1;
}

void CViewChart::ReloadGotoBar(bool running)
{
    CMainFrame* frame = CMainFrame::Instance();
    if (m_visible && ShownInFrame() && m_currentTab > 0)
        frame->SetupChartGotoBar(10350, running ? kChartBarTextsRunning : kChartBarTexts);
}
