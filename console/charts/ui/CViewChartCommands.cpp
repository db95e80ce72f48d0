// The commands of an open chart: run and stop (the run timers), zoom, save
// and save as, the bookmarks, and the chart toolbar's commands by their ids
// (OnChartCommand), which the menus and the goto bar reach.
#include "console/charts/ui/CViewChart.h"

#include "common/platform/Prompt.h"
#include "console/charts/ChartRights.h"
#include "console/charts/ChartWindowModel.h"
#include "console/charts/ui/CBookmarksDlg.h"
#include "console/charts/ui/CChartSaveAsDlg.h"
#include "console/charts/ui/ChartPane.h"
#include "console/charts/ui/ChartsRefusal.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/ModalRunner.h"

#include <QTimer>

// Membership in m_timers is the answer, not chart.running. StartRun sets both and StopRun clears
// both, so change them together.
bool CViewChart::IsRunning(const CViewChartDrv& chart) const
{
    return m_timers.count(&chart) != 0;
}

QTimer* CViewChart::RunTimer(const CViewChartDrv& chart) const
{
    auto it = m_timers.find(&chart);
    return it == m_timers.end() ? nullptr : it->second;
}

// Does nothing for a chart already running, so one chart never gets two timers. Otherwise the
// chart is brought to its finest reachable scale, marked as running and given a timer that calls
// TimerTick once a second.
void CViewChart::StartRun(CViewChartDrv& chart)
{
    if (chart.running)
        return;
    if (chart.scaleIndex > 0) {
        // ZoomChart may refuse before index 0 is reached, for example when the logs hold dates
        // alone. The break ends the loop then, which would otherwise spin forever.
        while (chart.scaleIndex > 0)
            if (!ZoomChart(chart, true))
                break;
        chart.Rewind();
    }
    chart.running = 1;
    if (IsCurrent(chart))
        ReloadGotoBar(true);
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("RunTimer"));
    timer->setInterval(1000);
    // The lambda holds a bare pointer, which does not keep the chart alive. StopRun has to run
    // before the chart is destroyed, so that no tick arrives for it.
    CViewChartDrv* target = &chart;
    connect(timer, &QTimer::timeout, this, [this, target] { TimerTick(target); });
    m_timers[&chart] = timer;
    timer->start();
}

// The timer is removed before the running flag is tested, so a leftover timer goes even when the
// flag is already 0. Calling this for a stopped chart is harmless, and the commands below do so
// freely.
void CViewChart::StopRun(CViewChartDrv& chart)
{
    auto it = m_timers.find(&chart);
    if (it != m_timers.end()) {
        it->second->stop();
        // Deletion waits for the event loop, because a stop can be reached from inside this
        // timer's own timeout, where deleting the sender at once would be unsafe.
        it->second->deleteLater();
        m_timers.erase(it);
    }
    if (!chart.running)
        return;
    chart.running = 0;
    if (IsCurrent(chart))
        ReloadGotoBar(false);
}

// The map is searched by address before the chart is dereferenced, so a tick for a chart already
// taken out of m_timers returns without touching it. A chart in a background tab still advances,
// but only the current one refreshes the pane.
void CViewChart::TimerTick(CViewChartDrv* chart)
{
    // The tick draws only: it never runs other pending events, so no draw starts inside another.
    if (!m_timers.count(chart) || !chart->running)
        return;
    chart->Advance(1);
    chart->Paint();
    if (IsCurrent(*chart))
        m_pane->update();
}

void CViewChart::Zoom(bool in)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    // The run ends even when the zoom is then refused.
    StopRun(*chart);
    // The refusal reasons are tested from the most specific to the most general. Zooming in checks
    // for date-only logs first, and the one-second message is what remains; zooming out checks for
    // the last scale index, and the start of time is what remains.
    if (!ZoomChart(*chart, in)) {
        // Nothing changed: say why rather than leave the button without effect.
        if (in && chart->EventTimes() == EventTimeHolds::DateOnly && FinestScale(*chart) == kDayScale)
            promptMessage("Tessaron",
                          "The logs of the chart give dates alone: one day per step is its finest scale, it "
                          "cannot zoom in further",
                          PromptIcon::Information);
        else if (in && chart->EventTimes() == EventTimeHolds::DateOnly)
            promptMessage("Tessaron",
                          "The logs of the chart give dates alone: at this scale its days fill the chart, it "
                          "cannot zoom in further",
                          PromptIcon::Information);
        else if (in)
            promptMessage("Tessaron", "The chart already shows one second per step: it cannot zoom in further",
                          PromptIcon::Information);
        else if (chart->scaleIndex >= kChartScaleCount - 1)
            promptMessage("Tessaron", "The chart already shows its largest scale: it cannot zoom out further",
                          PromptIcon::Information);
        else
            promptMessage("Tessaron", "The chart is too close to the start of time to zoom out",
                          PromptIcon::Information);
    }
    m_pane->update();
}

void CViewChart::SaveCurrentChart()
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    // A name beginning with '[' is not saved in place but goes through Save As. This comes before
    // the Modify check, since SaveChartAs makes its own check for creating a chart.
    if (!chart->name.empty() && chart->name[0] == '[') {
        SaveChartAs();
        return;
    }
    const ChartEnvironment env = Environment();
    if (RefuseChartChange(*chart))
        return;
    std::string refusal;
    if (!chart->SaveChart(&refusal)) {
        // RefuseChartsChange returns true once it has dealt with the refusal, so the general error
        // appears only for other failures and the user sees one message.
        if (!RefuseChartsChange(env, refusal, HIST_MODIFY_ATTEMPT, "Chart_List", chart->name))
            promptMessage("Tessaron", "Cannot save the chart \"" + chart->name + "\"", PromptIcon::Error);
        return;
    }
    chart->VisitGraphs();
}

bool CViewChart::RefuseChartChange(const CViewChartDrv& chart)
{
    const ChartEnvironment env = Environment();
    return RefuseChartsChange(env, ChartChangeRefusal(env.graphTree, chart.name), HIST_MODIFY_ATTEMPT, "Chart_List",
                              chart.name);
}

// SaveChart takes no name, so the new name and comment are put into the open chart first and taken
// back if saving fails. The tab title, the history entry and the chart list change only after a
// successful save.
void CViewChart::SaveChartAs()
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    const ChartEnvironment env = Environment();
    // A chart saved under a new name is a new chart: refused before the dialog without Modify
    // on the list of charts.
    if (RefuseChartsChange(env, ChartChangeRefusal(env.graphTree, std::string()), HIST_CREATE_ATTEMPT, "Chart_List",
                           std::string()))
        return;
    CChartSaveAsDlg dialog(ChartListKeys(env.graphTree), env.ChartsFolder(), this);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const std::string oldName = chart->name;
    const std::string oldComment = chart->comment;
    chart->name = dialog.Name();
    // Keeps at most the first 127 bytes: a comment of 130 loses its last 3, and a shorter one is
    // kept whole.
    chart->comment = dialog.Comment().substr(0, 127);
    std::string refusal;
    if (!chart->SaveChart(&refusal)) {
        if (!RefuseChartsChange(env, refusal, HIST_CREATE_ATTEMPT, "Chart_List", chart->name))
            promptMessage("Tessaron", "Cannot save the chart \"" + chart->name + "\"", PromptIcon::Error);
        // Restored after the message, which has to quote the name that was tried.
        chart->name = oldName;
        chart->comment = oldComment;
        return;
    }
    chart->VisitGraphs();
    SetTabTitle(m_currentTab, chart->name);
    if (env.history)
        env.history->AddEntry(0, "Chart_List", chart->name.c_str());
    FillChartList(m_listRow);
}

// An index outside 0 to graphCount - 1 is ignored. The dialog works on the live chart and graph,
// so the chart is painted again once it closes, however it was closed.
void CViewChart::ShowBookmarks(int graph)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart || graph < 0 || graph >= chart->graphCount)
        return;
    CBookmarksDlg dialog(*chart, *chart->graphs[size_t(graph)], this);
    dialog.SetExportFolder(Environment().resultPath / "Graph");
    RunModal(dialog);
    chart->Paint();
    m_pane->update();
}

void CViewChart::OnChartCommand(int command, int graph)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    CViewChartDrv& c = *chart;
    ChartGraph* g = graph >= 0 && graph < c.graphCount ? c.graphs[size_t(graph)].get() : nullptr;
    // Any index that names no graph becomes -1, so below "graph < 0" and "!g" mean the same thing.
    // With 3 graphs, index 3 gives a null g and graph -1.
    if (!g)
        graph = -1;
    switch (command) {
    case 403:
        // The commands that move the chart in time stop the run first, or the next tick would
        // advance it away from the chosen place.
        StopRun(c);
        ShowGotoDate(c);
        c.Paint();
        break;
    case 404:
        StopRun(c);
        if (graph < 0)
            promptMessage("Find Result", "Please Select a Graph", PromptIcon::None);
        else
            ShowGotoValue(c, graph);
        c.Paint();
        break;
    case 32867:
        c.LayoutSplits();
        c.Paint();
        break;
    case 32868:
        SaveCurrentChart();
        FillChartList(0);
        break;
    case 32869:
        SaveChartAs();
        c.Paint();
        break;
    case 32872:
        c.EditChart();
        break;
    case 32878: case 32879: case 32880: case 32881:
    case 32882: case 32883: case 32884: case 32885:
        StopRun(c);
        c.GotoPeriod(command);
        c.Paint();
        break;
    case 32886:
        c.ShowParameters();
        c.Paint();
        break;
    case 32889:
        StartRun(c);
        break;
    case 32890:
        StopRun(c);
        break;
    case 32895: case 32896: case 32897: case 32899:
        // The split range is reset before the mode changes, and going to the same T afterwards
        // rebuilds the view under the new mode without moving it in time.
        c.ResetSplitRange(1);
        c.graphMode = command == 32895 ? GRAPH_MODE_AVERAGE
                      : command == 32896 ? GRAPH_MODE_MIN
                      : command == 32897 ? GRAPH_MODE_MAX
                                         : GRAPH_MODE_DEFAULT;
        c.GotoTime(c.T);
        c.Paint();
        break;
    case 32900:
        StopRun(c);
        if (!g) {
            c.Rewind();
            // With no graph chosen, the chart as a whole goes back to its start and the cursor to
            // its first position.
            c.CursorToFirst();
        } else
            c.GotoTime(int64_t(c.step) * g_chartColumns + g->firstTime);
        c.Paint();
        break;
    case 32901:
        StopRun(c);
        // Here -1 is passed on as it is, so GotoLast itself handles the case of no graph.
        c.GotoLast(graph);
        c.Paint();
        break;
    case 32914: case 32917:
        StopRun(c);
        if (g)
            c.GotoExtreme(command, g);
        c.Paint();
        break;
    case 33849: case 33850:
        if (g)
            ShowBookmarks(graph);
        c.Paint();
        break;
    case 33867:
        c.OpenSliderValues();
        c.Paint();
        break;
    default:
        c.Paint();
        break;
    }
    // Reached by every command once a chart is open, so the pane also refreshes after cases that
    // do not call Paint themselves.
    m_pane->update();
}
