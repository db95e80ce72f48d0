// Chart navigation, splits and mouse.
#include "console/charts/ChartModel.h"

#include "common/platform/Prompt.h"

#include <algorithm>
#include <cstdio>

// Moves a chart along its time axis, searches a graph for a value, arranges the stacked splits and
// turns slider and mouse input into those actions. Successful period jumps, jumps to an extreme
// and steps back all end in GotoTime, which works from T. Splits are numbered from 1 at the
// bottom; the lasting measure of a split is pos, in ten-thousandths of the height, from which
// PlaceSplits derives top and bottom during a paint. MouseDown starts a split or graph drag,
// MouseMove follows it and MouseUp completes it, sharing the splitDrag and graphDrag flags.
int CViewChartDrv::PeriodOffset(int command) const
{
    // Two short ranges are shifted onto the named commands, so 13 becomes CMD_NEXT_HOUR + 1. This
    // relies on each group of four constants being consecutive.
    if (command >= 12 && command <= 15)
        command += CMD_NEXT_HOUR - 12;
    else if (command >= 2 && command <= 5)
        command += CMD_PREV_HOUR - 2;
    switch (command) {
    // A forward jump shorter than one column gives 0, which GotoPeriod reports as false: with a
    // step of 86400, the next hour goes nowhere. Backward jumps have no such limit.
    case CMD_NEXT_HOUR: return step <= 3600 ? 3600 : 0;
    case CMD_NEXT_DAY: return step <= 86400 ? 86400 : 0;
    case CMD_NEXT_WEEK: return step <= 604800 ? 604800 : 0;
    case CMD_NEXT_MONTH: return step <= 2592000 ? 2592000 : 0;
    case CMD_PREV_HOUR: return -3600;
    case CMD_PREV_DAY: return -86400;
    case CMD_PREV_WEEK: return -604800;
    case CMD_PREV_MONTH: return -2592000;
    // Any other command is itself taken as the offset in seconds.
    default: return command;
    }
}

bool CViewChartDrv::GotoPeriod(int command)
{
    int offset = PeriodOffset(command);
    if (offset == 0)
        return false;
    GotoTime(T + offset);
    return true;
}


bool CViewChartDrv::GotoExtreme(int command, ChartGraph* g)
{
    if (!g)
        return false;
    int64_t t = ReadChartBound(command, *g);
    // A time of 0 means no bound was read, so the extreme recorded in the graph is used. Only this
    // path sets lastSearched.
    if (t == 0) {
        if (command == CMD_GOTO_MIN) {
            t = g->timeOfSmallest;
            g->lastSearched = ChartWordOfKey(g->order, g->smallest);
        } else {
            t = g->timeOfLargest;
            g->lastSearched = ChartWordOfKey(g->order, g->largest);
        }
    }
    // The cursor goes just past the middle and T half a view after the extreme's column. With 101
    // columns and a step of 60, the cursor is at column 51 and T is 3000 seconds after the column
    // start, the same (101 - 51) * 60 that FindValue subtracts to get from T to the cursor.
    cursorColumn = std::min(g_chartColumns / 2 + 1, g_chartColumns - 1);
    m_host.SetSliderPosition(cursorColumn);
    GotoTime(ColumnStart(t, step) + int64_t(g_chartColumns - 1) * step / 2);
    return true;
}

bool CViewChartDrv::StepBack(int n)
{
    // The run is stopped even when the step is then refused for reaching below time 1.
    m_host.StopRun();
    int64_t t = T - int64_t(n) * step;
    if (t < 1)
        return false;
    GotoTime(t);
    return true;
}

void CViewChartDrv::OnSpin(int direction)
{
    if (direction == 1)
        Advance(ticks);
    else if (direction == 0)
        StepBack(ticks);
    else
        return;
    Paint();
}

void CViewChartDrv::OnSlider(int code, int position)
{
    const int c0 = cursorColumn;
    auto column = [&](int p) { return std::clamp(p, 0, g_chartColumns - 1); };
    switch (code) {
    // Code 4 takes the position passed in; the other codes that move the cursor ask the host for
    // it.
    case 4:
        cursorColumn = column(position);
        SetCursorTime();
        cursorMoved = true;
        break;
    case 5:
        cursorColumn = column(m_host.SliderPosition());
        SetCursorTime();
        cursorMoved = true;
        // While sliderTracked is set, PlaceControls hides the buttons that travel with the cursor.
        // Code 8 clears it, and the Refresh below then shows them again.
        sliderTracked = true;
        break;
    case 8:
        cursorColumn = column(m_host.SliderPosition());
        SetCursorTime();
        sliderTracked = false;
        break;
    case 1106:
        cursorColumn = column(m_host.SliderPosition());
        sliderTracked = true;
        break;
    case 7:
        break;
    default:
        cursorColumn = column(m_host.SliderPosition());
        cursorMoved = true;
        SetCursorTime();
        break;
    }
    // Moving the cursor changes no marks, so Refresh copies the finished bitmap and redraws legend
    // and cursor over it instead of painting the chart again.
    if (code != 7)
        Refresh();
    if (cursorColumn != c0)
        RefreshSliderValues();
}

// Sets a graph up so that its next unread record is the first one at or after t. Returns false
// only for a bad index or a graph with no open data, not when there is no record to read.
bool CViewChartDrv::PositionGraph(int index, int64_t t)
{
    if (index < 0 || index >= graphCount || graphs[index]->dataFd < 0)
        return false;
    ChartGraph& g = *graphs[index];
    ClearColumns(g);
    if (t <= g.firstTime) {
        g.position = 0;
        g.bufferLength = 0;
        g.pending = false;
        ReadRecord(g);
        return true;
    }
    // The first record at or after t becomes the pending one.
    int64_t before;
    // LowerBoundRecord gives a record number and position is in bytes, 8 to a record: record 5
    // starts at 40. Emptying the buffer keeps ReadRecord from serving bytes of the old position.
    g.position = LowerBoundRecord(g, t, before) * 8;
    g.bufferLength = 0;
    ReadRecord(g);
    return true;
}

// Adds up all consecutive records that share one time. From (100, 2), (100, 3), (160, 1) it gives
// time 100 and sum 5, and leaves the record at 160 pending as the start of the next call. The last
// group still returns true, as the data ends only after it.
bool CViewChartDrv::NextEventTotal(ChartGraph& g, int64_t& t0, uint64_t& sum)
{
    if (!g.pending && !ReadRecord(g))
        return false;
    t0 = g.recordTime;
    sum = g.recordValue;
    g.pending = false;
    while (ReadRecord(g)) {
        if (g.recordTime != t0)
            return true;   // stays pending
        sum += g.recordValue;
        g.pending = false;
    }
    g.pending = false;
    return true;
}

// Accepts an equal value only if it lies later than foundTime, so that repeating a search moves on
// to the next match. After a restart the first equal value counts whatever its time, and that uses
// up searchRestart.
bool CViewChartDrv::MatchValue(ChartGraph& g, uint64_t candidate, int64_t value, int64_t time)
{
    if (int64_t(candidate) != value)
        return false;
    if (g.searchRestart) {
        foundTime = time;
        g.searchRestart = false;
        return true;
    }
    if (time > foundTime) {
        foundTime = time;
        return true;
    }
    return false;
}

// Searches forward from the cursor's time, not from T. A match leaves T at the time the search
// began and reports its own time in outTime; a failed search adds the cursor's distance back to T.
bool CViewChartDrv::FindValue(ChartGraph& g, int32_t value, int64_t& outTime)
{
    if (g.dataFd < 0)
        return false;
    // The index serves only to check that the graph belongs to this chart; every graph is
    // repositioned below, as they share T.
    int index = -1;
    for (int i = 0; i < graphCount; ++i)
        if (graphs[i].get() == &g)
            index = i;
    if (index < 0)
        return false;
    g.lastSearched = value;
    lastSearchValue = value;
    const int64_t back = int64_t(g_chartColumns - cursorColumn) * step;
    T -= back;
    if (T <= g.firstTime || g.searchRestart) {
        ReadFirstRecord(g);
        if (T < g.firstTime)
            g.searchRestart = true;
        T = g.firstTime;
    }
    for (int i = 0; i < graphCount; ++i)
        PositionGraph(i, T);
    // With nothing left to read after the cursor, the search wraps round to the graph's first
    // record, and searchRestart lets matches at or before the cursor count.
    if (!g.pending || g.endOfData) {
        ReadFirstRecord(g);
        ReadRecord(g);
        T = g.firstTime;
        g.searchRestart = true;
    }
    foundTime = T;
    // An event total is compared as an unsigned count; a record's value as
    // the key the graph holds its word as.
    const int64_t wanted = g.type == GRAPH_EVENT ? int64_t(static_cast<uint32_t>(value))
                                                 : int64_t(ChartKeyOfWord(g.order, value));
    if (g.type == GRAPH_EVENT) {
        int64_t t0;
        uint64_t sum;
        while (NextEventTotal(g, t0, sum)) {
            if (MatchValue(g, sum, wanted, t0)) {
                outTime = t0;
                return true;
            }
        }
    } else {
        for (;;) {
            if (!g.pending && !ReadRecord(g))
                break;
            uint32_t v = g.recordValue;
            int64_t t = g.recordTime;
            g.pending = false;
            if (MatchValue(g, v, wanted, t)) {
                outTime = t;
                return true;
            }
        }
    }
    T += back;
    return false;
}

// ---- splits --------------------------------------------------------------------

int CViewChartDrv::AddSplit()
{
    if (splitCount >= kMaxSplits)
        return -1;
    // Each split needs 16 pixels beyond a fixed 124, so a third one needs a client height of at
    // least 172.
    if (m_host.ClientHeight() - 124 < 16 * (splitCount + 1))
        return -1;
    auto s = std::make_unique<ChartSplit>();
    s->flags = SPLIT_ANY;
    s->pos = 10000;
    s->top = 47;
    // The range starts inverted, minimum above maximum, so it holds no value yet.
    s->minimum = 0xFFFFFFFFu;
    s->maximum = 0;
    // Slot 0 stays unused: the count is raised first and doubles as the new split's index.
    splits[size_t(++splitCount)] = std::move(s);
    LayoutSplits();
    return splitCount;
}

// Shares the height out evenly, discarding borders the user has dragged: three splits get pos
// 3333, 6666 and 10000. It repaints even when the window is too low or there are no splits to lay
// out.
void CViewChartDrv::LayoutSplits(bool)
{
    const int ch = m_host.ClientHeight();
    if (ch - 50 >= 46 && splitCount > 0) {
        const int n = splitCount;
        const int h = ch - 50;
        for (int i = 1; i <= n; ++i) {
            splits[i]->pos = 10000 * i / n;
            splits[i]->top = h - (h - 46) * i / n;
        }
    }
    Paint();
}

void CViewChartDrv::PlaceSplits(int h)
{
    if (splitCount == 0 || h < 47)
        return;
    totalHeight = h - 46;
    // This must run from the bottom up, because each bottom is taken from the top of the split
    // below. With h = 446 and pos 5000 and 10000, split 1 spans 253 to 443 and split 2 spans 53 to
    // 243.
    for (int i = 1; i <= splitCount; ++i) {
        ChartSplit& s = *splits[i];
        int64_t pos = std::clamp(s.pos, 0, 10000);
        s.top = static_cast<int>(h + 7 - int64_t(totalHeight) * pos / 10000);
        s.bottom = i == 1 ? h - 3 : splits[i - 1]->top - 10;
    }
    // The topmost split always reaches the top of the plot, whatever its pos.
    splits[splitCount]->top = 53;
}

void CViewChartDrv::InsertSplit(int index, int32_t flags)
{
    if (index < 1 || index > kMaxSplits - 1 || splitCount >= kMaxSplits)
        return;
    ChartSplit* target = nullptr;
    // In an empty chart the new split becomes number 1, whatever index was asked for.
    if (splitCount == 0) {
        if (AddSplit() < 0)
            return;
        target = splits[1].get();
    } else {
        auto s = std::make_unique<ChartSplit>();
        // Graphs refer to splits by number, so those at or above the insertion point move up with
        // their split.
        for (int i = 0; i < graphCount; ++i)
            if (graphs[i]->split >= index)
                ++graphs[i]->split;
        ++splitCount;
        if (index < splitCount) {
            // Moving from the top down keeps each slot from being overwritten before its split has
            // moved on.
            for (int i = splitCount; i > index; --i)
                splits[size_t(i)] = std::move(splits[size_t(i - 1)]);
            splits[size_t(index)] = std::move(s);
            target = splits[size_t(index)].get();
        } else {
            splits[size_t(splitCount)] = std::move(s);
            target = splits[size_t(splitCount)].get();
        }
    }
    // These replace the settings AddSplit gives, so the layout has to run, again in that case,
    // after them.
    target->flags = flags;
    target->minimum = 0;
    target->maximum = 4;
    LayoutSplits();
}

void CViewChartDrv::DeleteSplit(int index)
{
    if (index < 1 || index > splitCount)
        return;
    // Counting down keeps the indexes still to be visited valid if a removal shifts later graphs
    // down.
    for (int i = graphCount - 1; i >= 0; --i)
        if (graphs[i]->split == index)
            RemoveGraph(i);
    for (int i = 0; i < graphCount; ++i)
        if (graphs[i]->split > index)
            --graphs[i]->split;
    if (index == splitCount) {
        splits[size_t(splitCount)].reset();
        --splitCount;
    } else {
        for (int i = index; i < splitCount; ++i)
            splits[size_t(i)] = std::move(splits[size_t(i + 1)]);
        splits[size_t(splitCount)].reset();
        --splitCount;
        if (selectedSplit == index || selectedSplit > splitCount)
            SelectSplit(splitCount);
    }
    // SelectSplit does nothing for a chart that is not current, so the selection is bounded here
    // too. It stays at 1 when no split remains, which is the number the next added split gets.
    if (selectedSplit > splitCount)
        selectedSplit = std::max(splitCount, 1);
    LayoutSplits();
}

// Selects a split and sets the scroll bar, which only string and IP splits use. It doesn't paint,
// so PlaceControls can call it within a paint while a border is dragged.
void CViewChartDrv::SelectSplit(int index)
{
    if (!m_host.IsCurrent(*this) || index < 1 || index > splitCount)
        return;
    if (selectedSplit != index)
        selectedSplit = index;
    ChartSplit& s = *splits[size_t(index)];
    if (!(s.flags & (SPLIT_STRING | SPLIT_IP))) {
        m_host.SetSplitScroll(false, 0, 0, 0);
        return;
    }
    // Rows are 10 pixels high. A split from 53 to 243 with a maximum of 100 shows 190 / 10 - 2 =
    // 17 rows and gives a lastScroll of 83.
    int64_t rows = std::max((s.bottom - s.top) / 10 - 2, 1);
    rows = std::min<int64_t>(rows, std::max<uint32_t>(s.maximum, 1));
    int64_t last = int64_t(s.maximum) - rows;
    s.lastScroll = static_cast<int32_t>(last > 0 ? std::min<int64_t>(last, INT32_MAX) : 1);
    if (s.firstVisible > s.lastScroll)
        s.firstVisible = s.lastScroll;
    // Rows count upwards from the bottom, so the bar's position is reversed: firstVisible 0 puts
    // it at lastScroll.
    m_host.SetSplitScroll(true, static_cast<int>(std::min<uint32_t>(s.maximum, INT32_MAX)), static_cast<int>(rows),
                          s.lastScroll - s.firstVisible);
}

int CViewChartDrv::SplitAt(int y) const
{
    for (int i = 1; i <= splitCount; ++i)
        if (splits[i]->top - 2 <= y && y <= splits[i]->bottom + 2)
            return i;
    return -1;
}

// Returns the split whose top edge is under y, or 0 for none, which cannot be confused with a
// split number. The topmost split is left out because nothing lies above it to resize against.
int CViewChartDrv::BorderAt(int y) const
{
    for (int i = 1; i < splitCount; ++i)
        if (y >= splits[i]->top - 7 && y <= splits[i]->top - 3)
            return i;
    return 0;
}

// Uses the legendY stored by the last DrawLegend. The band is 12 pixels high, the same as the
// legend's line spacing, so neighbouring entries do not overlap. Graphs count from 0, hence -1 for
// none.
int CViewChartDrv::LegendAt(int y) const
{
    for (int i = 0; i < graphCount; ++i)
        if (graphs[i]->split >= 1 && y >= graphs[i]->legendY - 2 && y <= graphs[i]->legendY + 9)
            return i;
    return -1;
}

int CViewChartDrv::MouseMove(int flags, int x, int y)
{
    const int right = m_host.ClientWidth(), bottom = m_host.ClientHeight();
    if (splitDrag) {
        // The button can be released without MouseUp arriving here, so a move with it up also ends
        // the drag.
        if (!(flags & MOUSE_LEFT)) {
            splitDrag = false;
            return CURSOR_ARROW;
        }
        ChartSplit* s = Split(dragSplit);
        ChartSplit* above = Split(dragSplit + 1);
        if (s && above && totalHeight > 0) {
            // These limits keep the dragged border from passing the top of the split above or the
            // bottom of its own split.
            int lo = above->top + 12, hi = s->bottom - 19;
            int top = (hi >= lo ? std::clamp(y - 3, lo, hi) : lo) + 7;
            int d = bottom - (top - 7) - 50;
            // Only pos is stored, as the paint recomputes top and bottom from it. With client
            // height 496, totalHeight 400 and y 203, d is 246 and pos 6150, from which PlaceSplits
            // gets a top of 207.
            if (d > 0)
                s->pos = static_cast<int32_t>(int64_t(d) * 10000 / totalHeight);
            Paint();
        }
        return CURSOR_SPLIT_DRAG;
    }
    if (graphDrag) {
        if (!(flags & MOUSE_LEFT)) {
            graphDrag = false;
            return CURSOR_ARROW;
        }
        bool inside = 90 < x && x < right - 60 && 50 < y && y < bottom - 50;
        if (!inside)
            return CURSOR_GRAPH_OUT;
        return (flags & MOUSE_CTRL) ? CURSOR_GRAPH_COPY : CURSOR_GRAPH_DRAG;
    }
    if (90 < x && x < right - 60) {
        if (BorderAt(y))
            return CURSOR_HOT;
        if (x < 140 && LegendAt(y) >= 0)
            return CURSOR_HOT;
    }
    return CURSOR_ARROW;
}

int CViewChartDrv::MouseDown(int flags, int x, int y)
{
    if (!(flags & MOUSE_LEFT) || x < 90)
        return CURSOR_ARROW;
    // Borders are tested before legends, so a press where both lie starts a resize.
    if (int b = BorderAt(y)) {
        splitDrag = true;
        dragSplit = b;
        return CURSOR_SPLIT_DRAG;
    }
    if (x > 90 && x < 140) {
        int g = LegendAt(y);
        if (g >= 0) {
            graphDrag = true;
            dragGraph = g;
            return CURSOR_GRAPH_DRAG;
        }
        // A press in the legend strip that misses every entry does not select a split.
        return CURSOR_ARROW;
    }
    for (int i = 1; i <= splitCount; ++i)
        if (splits[i]->top < y && y < splits[i]->bottom) {
            SelectSplit(i);
            Refresh();
            break;
        }
    return CURSOR_ARROW;
}

int CViewChartDrv::MouseUp(int flags, int x, int y)
{
    const int right = m_host.ClientWidth(), bottom = m_host.ClientHeight();
    if (splitDrag) {
        splitDrag = false;
        if (y < 62 || y > bottom - 16)
            return CURSOR_ARROW;
    } else if (graphDrag) {
        graphDrag = false;
        int gi = dragGraph;
        // The graph list may have changed since the press, so the remembered index is checked
        // again.
        if (gi < 0 || gi >= graphCount)
            return CURSOR_ARROW;
        // Dropping a graph outside the plot removes it from the chart.
        if (x < 90 || x > right - 60 || y < 50 || y > bottom - 50) {
            RemoveGraph(gi);
            Paint();
            return CURSOR_ARROW;
        }
        int target = 0;
        for (int i = 1; i <= splitCount; ++i) {
            // A split's drop zone runs down to the top of the split below, so the gap between them
            // belongs to the upper one.
            int lower = i == 1 ? bottom - 50 : splits[i - 1]->top;
            if (splits[i]->top < y && y < lower) {
                target = i;
                break;
            }
        }
        if (!target)
            return CURSOR_ARROW;
        ChartGraph& g = *graphs[gi];
        if (!IsCompatible(g, target)) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "Cannot add graph to split, the selected graph is not compatible with the split %d", target);
            promptMessage("Tessaron", text, PromptIcon::Warning);
            return CURSOR_ARROW;
        }
        // With Ctrl held at the release the graph is duplicated into the target split; otherwise
        // it only changes its split number.
        if (flags & MOUSE_CTRL) {
            std::string n = g.name, path = g.dataPath;
            int origin = g.origin, type = g.type, width = g.width;
            COLORREF colour = g.colour;
            const EventTimeHolds eventTimes = g.eventTimes;
            ChartGraph* copy = AddGraph(n, origin, path, type);
            if (copy)
                copy->eventTimes = eventTimes;
            SetGraphStyle(copy, target, colour, width);
            GotoTime(T);
        } else {
            g.split = target;
        }
    } else {
        return CURSOR_ARROW;
    }
    // A moved graph affects both the split it left and the one it joined, so all ranges are
    // recomputed before painting.
    for (int i = 1; i <= splitCount; ++i)
        ComputeSplitRange(i);
    Paint();
    return CURSOR_ARROW;
}

// Opens one window per call, in the first free of five slots, and returns false when all are taken
// or the host fails.
bool CViewChartDrv::OpenSliderValues()
{
    for (int slot = 0; slot < 5; ++slot) {
        if (sliderWindows[size_t(slot)])
            continue;
        ChartGraph* g = FirstGraphOfSplit(selectedSplit);
        if (!m_host.OpenSliderValues(*this, slot, g))
            return false;
        // The slot must be marked before UpdateSliderValues, which does nothing while no slot is
        // in use.
        sliderWindows[size_t(slot)] = true;
        UpdateSliderValues();
        return true;
    }
    return false;
}

void CViewChartDrv::RefreshSliderValues()
{
    if (std::find(sliderWindows.begin(), sliderWindows.end(), true) != sliderWindows.end())
        m_host.SliderValues(*this, ChartHost::SliderValuesAction::Refresh);
}

void CViewChartDrv::UpdateSliderValues()
{
    if (std::find(sliderWindows.begin(), sliderWindows.end(), true) != sliderWindows.end())
        m_host.SliderValues(*this, ChartHost::SliderValuesAction::Update);
}

void CViewChartDrv::CloseSliderValues()
{
    if (std::find(sliderWindows.begin(), sliderWindows.end(), true) != sliderWindows.end())
        m_host.SliderValues(*this, ChartHost::SliderValuesAction::Close);
    // The flags are cleared last because the test above needs them to know whether there is
    // anything to close.
    sliderWindows.fill(false);
}

bool CViewChartDrv::EditChart()
{
    // A false result from the edit leaves the chart as painted.
    if (!m_host.RunChartEdit(*this))
        return false;
    Paint();
    return true;
}

void CViewChartDrv::ShowParameters()
{
    if (splitCount == 0) {
        promptMessage("Parameters Error", "Cannot display Parameters for an empty chart", PromptIcon::Warning);
        return;
    }
    m_host.RunSplitProperties(*this);
}
