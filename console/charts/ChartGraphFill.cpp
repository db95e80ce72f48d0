// Filling a chart's columns: the graphs' columns shifted or cleared, then
// each graph's columns from the first to refill taken one after the other
// (FillGraph); the graphs of different splits filled side by side on the
// chart workers, with their records read ahead when many columns are filled
// (FillGraphs); and the step of the view by whole columns (Advance).
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"
#include "console/charts/ChartWorkers.h"
#include "console/charts/FinalRecordReader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace chart_reading;

namespace {

// The reader of final records of the fills on this thread (a thread fills
// one group of graphs at a time): kept from one fill to the next, of any
// chart, so that its buffer, grown once, is memory written already.
FinalRecordReader& FillReader()
{
    thread_local FinalRecordReader reader;
    return reader;
}

} // namespace

void CViewChartDrv::ShiftColumns(ChartGraph& g, int n)
{
    int cols = g_chartColumns;
    int32_t base = g.columns[n].first;
    if (base < 0 || base > g.valueCount)
        base = g.valueCount;
    for (int k = 0; k + n < cols; ++k) {
        g.columns[k] = g.columns[k + n];
        g.columns[k].first -= base;
    }
    std::memmove(g.values.data(), g.values.data() + base, size_t(g.valueCount - base) * sizeof(uint32_t));
    g.valueCount -= base;
}

bool CViewChartDrv::FillGraph(ChartGraph& g, int firstRefill, int64_t T0, FillState& f)
{
    const int cols = g_chartColumns;
    bool any = false;
    f.T = T0;
    ChartSplit* s = Split(g.split);
    const int64_t fileSize = keepPeriods ? FileSizeOf(g.dataFd) : 0;
    if (f.records)
        f.records->Reset(g.dataFd, keepPeriods ? fileSize - kWriterView : 0, g.order);
    for (int j = firstRefill; j < cols; ++j) {
        GraphColumn& c = g.columns[j];
        c = GraphColumn{};
        c.first = g.valueCount;
        c.serial = ++g.fillSerial;
        if (f.T < 0) {
            f.T += step;
            continue;
        }
        SetReadingRoom(g, valueBufferLimit);
        if (TakeColumn(g, s, c, fileSize, f))
            any = true;
        f.T += step;
    }
    return any;
}

void CViewChartDrv::EachGraph(const std::function<void(int)>& each)
{
    if (keepPeriods && parallelFill && graphCount > 1 && ChartWorkers::Shared().Threads() > 0) {
        ChartWorkers::Shared().Start(graphCount, each, true).Finish();
        return;
    }
    for (int i = 0; i < graphCount; ++i)
        each(i);
}

void CViewChartDrv::ExpectWideFill() const
{
    if (keepPeriods && parallelFill && graphCount > 0)
        ChartWorkers::Shared().Expect();
}

bool CViewChartDrv::FillGraphs(int firstRefill, int64_t T0)
{
    const int cols = g_chartColumns;
    // A graph changes only itself and its split (autofit), so the graphs of
    // different splits are filled side by side, each split's in their order.
    // The selected split's group stays on this thread: autofit tells the
    // window about it.
    std::vector<std::vector<int>> groups;
    {
        std::vector<int> splitOf;
        for (int gi = 0; gi < graphCount; ++gi) {
            const int key = Split(graphs[gi]->split) ? graphs[gi]->split : -1 - gi;
            const auto at = std::find(splitOf.begin(), splitOf.end(), key);
            if (at == splitOf.end()) {
                splitOf.push_back(key);
                groups.push_back({gi});
            } else {
                groups[size_t(at - splitOf.begin())].push_back(gi);
            }
        }
        const auto selected = std::find(splitOf.begin(), splitOf.end(), selectedSplit);
        if (selected != splitOf.end())
            std::swap(groups[0], groups[size_t(selected - splitOf.begin())]);
    }
    // Worth it when many columns are read: a step of a column or two is not.
    constexpr int kParallelColumns = 8;
    const bool parallel = parallelFill && groups.size() > 1 && cols - firstRefill >= kParallelColumns;
    const size_t sets = parallel ? groups.size() : 1;
    if (m_seen.size() < sets)
        m_seen.resize(sets);
    std::vector<FillState> states(groups.size());
    std::vector<char> anyOf(groups.size(), 0);
    const std::function<void(int)> fillGroup = [&](int i) {
        FillState& f = states[size_t(i)];
        f.latest = latestTime;
        f.seen = &m_seen[parallel ? size_t(i) : 0];
        f.records = &FillReader();
        for (int gi : groups[size_t(i)]) {
            f.ahead = m_aheadOn ? &m_ahead[size_t(gi)] : nullptr;
            if (FillGraph(*graphs[gi], firstRefill, T0, f))
                anyOf[size_t(i)] = 1;
        }
    };
    // Many columns: their records are read ahead on every worker, the groups
    // filled side by side meanwhile, each column once its records are read
    // (filled one after the other, once all are read).
    const bool ahead = ReadAhead(firstRefill, T0, parallel ? int(groups.size()) : 0, &fillGroup);
    if (parallel) {
        if (!ahead)
            ChartWorkers::Shared().Run(int(groups.size()), fillGroup);
        if (ahead)
            DropAhead();
        for (size_t i = 0; i < groups.size(); ++i)
            latestTime = std::max(latestTime, states[i].latest);
        return std::find(anyOf.begin(), anyOf.end(), 1) != anyOf.end();
    }
    FillState f{T0, latestTime, &m_seen[0], &FillReader()};
    bool any = false;
    for (int gi = 0; gi < graphCount; ++gi) {
        f.ahead = ahead ? &m_ahead[size_t(gi)] : nullptr;
        if (FillGraph(*graphs[gi], firstRefill, T0, f))
            any = true;
    }
    if (ahead)
        DropAhead();
    latestTime = f.latest;
    return any;
}

bool CViewChartDrv::Advance(int n)
{
    if (n < 1)
        return false;
    const int cols = g_chartColumns;
    const int64_t T0 = T;
    const int firstRefill = n < cols ? cols - n : 0;
    // A step past the whole view refills the columns it ends on (those it shows).
    const int64_t fillFrom = n > cols ? T0 + int64_t(n - cols) * step : T0;
    if (cols - firstRefill >= 16)
        ExpectWideFill();
    for (int gi = 0; gi < graphCount; ++gi) {
        ChartGraph& g = *graphs[gi];
        if (n < cols)
            ShiftColumns(g, n);
        else
            g.valueCount = 0;
    }
    const bool any = FillGraphs(firstRefill, fillFrom);
    T = T0 + int64_t(n) * step;
    SetCursorTime();
    leftTime = T - Span();
    // The view stands before any data: its window ends before the first record of every graph
    // (a chart whose data begins on 01/01/1970 stays where it is).
    if (leftTime < 10000 && latestTime > 10000 && !m_inAdvance && T <= EarliestFirstTime()) {
        m_inAdvance = true;
        T = latestTime;
        Rewind();
        GotoLast(-1);
        m_inAdvance = false;
    }
    RefreshSliderValues();
    return any;
}

void CViewChartDrv::ClearColumns(ChartGraph& g)
{
    g.columns.fill(GraphColumn{});
    g.valueCount = 0;
    g.endOfData = false;
}
