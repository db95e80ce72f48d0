// Where a chart stands in time: every graph sought to a time and the
// columns filled up to it (GotoTime), the latest record (GotoLast), the
// first (Rewind), and the cursor's time.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"

#include <algorithm>
#include <array>
#include <limits>

using namespace chart_reading;

void CViewChartDrv::SetCursorTime()
{
    cursorTime = T - int64_t(g_chartColumns - cursorColumn) * step;
}

void CViewChartDrv::GotoTime(int64_t t)
{
    // Every time a graph file holds (GraphTimeWord.h) and a view's width either side of them.
    t = std::clamp<int64_t>(t, std::numeric_limits<int32_t>::min(), 2 * (kLatestGraphTime + 1));
    ExpectWideFill();
    int64_t d = t - Span();
    std::array<int64_t, kMaxGraphs> found{};
    EachGraph([&](int i) { found[size_t(i)] = SeekGraph(*graphs[i], t); });
    for (int i = 0; i < graphCount; ++i) {
        const int64_t r = found[size_t(i)];
        if (r != 0 && r < d)
            d = r;
    }
    // The columns are counted back on the clock of t's column (a day's from its local
    // midnight) to the step boundary at or before d: a window reaching back past a change of
    // summer time keeps its last columns, those looked at, on the clock.
    const int64_t end = ColumnStart(t, step);
    T = end - (end > d ? (end - d + step - 1) / step : 0) * step;
    int64_t n = (t - T) / step;
    Advance(static_cast<int>(std::min<int64_t>(n, kMaxChartColumns + 1)));
    T = t;
    leftTime = T - Span();
    SetCursorTime();
    Paint();
}

int64_t CViewChartDrv::GotoLast(int index)
{
    int64_t time = 0;
    if (index < 0 || index >= kMaxGraphs) {
        if (graphCount == 0)
            return 0;
        ExpectWideFill();
        std::array<int64_t, kMaxGraphs> last{};
        EachGraph([&](int i) { last[size_t(i)] = FindLastRecord(*graphs[i]); });
        for (int i = 0; i < graphCount; ++i)
            time = std::max(time, last[size_t(i)]);
    } else {
        if (index >= graphCount)
            return 0;
        time = graphs[index]->lastTime;
    }
    if (time == 0)
        return 0;
    // The column of the last record ends the chart, whole: columns start on the clock's
    // seconds, minutes, hours or days (a day's column at local midnight), as the labels do.
    GotoTime(ColumnStart(time, step) + step);
    if (CursorToData())
        m_host.SetSliderPosition(cursorColumn);
    return time;
}

int64_t CViewChartDrv::EarliestFirstTime() const
{
    int64_t first = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < graphCount; ++i)
        if (graphs[i]->firstTime > 0)
            first = std::min(first, graphs[i]->firstTime);
    return first;
}

bool CViewChartDrv::CursorToFirst()
{
    const int64_t first = EarliestFirstTime();
    if (first == std::numeric_limits<int64_t>::max() || step <= 0 || first < T - Span() || first >= T)
        return false;
    cursorColumn = static_cast<int>(
        std::clamp<int64_t>((ColumnStart(first, step) - (T - Span())) / step, 0, g_chartColumns - 1));
    SetCursorTime();
    m_host.SetSliderPosition(cursorColumn);
    return true;
}

bool CViewChartDrv::CursorToData()
{
    int64_t first = std::numeric_limits<int64_t>::max();
    int64_t last = 0;
    for (int i = 0; i < graphCount; ++i) {
        const ChartGraph& g = *graphs[i];
        if (g.firstTime > 0)
            first = std::min(first, g.firstTime);
        last = std::max(last, g.lastTime);
    }
    SetCursorTime();
    if (last <= 0 || first == std::numeric_limits<int64_t>::max() || cursorTime >= first || step <= 0)
        return false;
    // Column c stands for the time T - (columns - c) x step.
    const int64_t back = (T - std::min(last, T - step)) / step;
    cursorColumn = static_cast<int>(std::clamp<int64_t>(g_chartColumns - back, 0, g_chartColumns - 1));
    SetCursorTime();
    return true;
}

void CViewChartDrv::Rewind()
{
    ExpectWideFill();
    // The earliest first record of the graphs that hold any (an empty graph has none).
    int64_t first = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < graphCount; ++i) {
        ChartGraph& g = *graphs[i];
        ReadFirstRecord(g);
        ClearColumns(g);
        if (g.firstTime > 0)
            first = std::min(first, g.firstTime);
    }
    const bool any = first != std::numeric_limits<int64_t>::max();
    if (!any)
        first = T;
    T = ColumnStart(first, step);
    // The view filled from the first record's column: its first column. A view wider than
    // what a graph holds ends on the column of the latest time a graph holds (02/07/2106),
    // never past it: its axis does not run on for a century no point can lie in.
    const int64_t latestColumn = ColumnStart(kLatestGraphTime, step);
    if (any && step > 0 && T + Span() > latestColumn + step)
        T -= (T + Span() - latestColumn - step + step - 1) / step * step;
    leftTime = T - Span();
    int width = m_host.ClientWidth();
    if (width > 300) {
        Advance(g_chartColumns);
        Paint();
    }
}

void CViewChartDrv::OpenOnData(bool atEnd)
{
    int64_t first = 0, last = 0;
    if (!DataSpan(first, last)) {
        if (!atEnd)
            Rewind();
        return;
    }
    const bool fits = (ColumnStart(last, step) - ColumnStart(first, step)) / step < g_chartColumns;
    if (!fits && atEnd) {
        GotoLast(-1);
        return;
    }
    Rewind();
    // The cursor on the data: where it stands outside of it, on the last data shown.
    SetCursorTime();
    if (cursorTime < ColumnStart(first, step) || cursorTime > last) {
        const int64_t shown = std::min(last, T - step);
        cursorColumn = static_cast<int>(
            std::clamp<int64_t>(g_chartColumns - (T - ColumnStart(shown, step)) / step, 0, g_chartColumns - 1));
        SetCursorTime();
        m_host.SetSliderPosition(cursorColumn);
    }
}
