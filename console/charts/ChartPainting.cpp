// A chart's paint: the frame, the time and value axes, the split labels, the
// legend and the cursor, drawn around the graphs' marks (ChartGraphMarks.cpp),
// and the controls the chart places on the window.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartMarksWork.h"
#include "console/charts/ChartWorkers.h"
#include "console/frame/SharedHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr COLORREF kFrameColour = 0xFFB496;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kGridColour = 0x606060;

int ValueDivisions(int h)
{
    int k = (h - 56) / 50;
    return k <= 8 ? 2 * (k + 1) : 20;
}

} // namespace

std::string CViewChartDrv::CutToWidth(ChartCanvas& dc, const std::string& text, int width)
{
    size_t n = text.size();
    while (n > 0 && dc.TextWidth(std::string_view(text).substr(0, n)) >= width)
        --n;
    return text.substr(0, n);
}

void CViewChartDrv::Paint()
{
    if (!m_host.IsCurrent(*this) || plotRight < 180 || plotBottom < 100)
        return;
    ChartCanvas* mem = m_host.MemoryCanvas();
    ChartCanvas* win = m_host.WindowCanvas();
    if (!mem || !win)
        return;
    m_painted = true;
    const int w = plotRight, h = plotBottom;
    const int cw = m_host.ClientWidth(), ch = m_host.ClientHeight();
    if (cursorMoved)
        cursorX = 92 + 3 * cursorColumn;
    // While held, a paint keeps only what the next one keeps of it: its state,
    // and the frame's pixels outside what that paint fills (its lines and the
    // label text running past the value axis). The graphs' marks are neither
    // computed nor drawn (the next paint does both for its own ranges) and the
    // window gets nothing: the next paint copies the whole bitmap over it.
    const bool held = holdPaint && !m_drawOnly;
    if (!m_drawOnly) {
        PlaceControls();
        PlaceSplits(h);
    }
    // The marks the graphs have none of are computed on the workers while
    // the frame is drawn (at the split ranges drawing the graphs will widen
    // them to; the frame shows them as they are), once the fills (which the
    // canvas may share out among them) are done.
    std::unique_ptr<MarksWork> marks;
    ChartWorkers::Pending computing;
    if (!held && MarksAhead())
        marks = PlanMarks();
    if (!held) {
        mem->FillRect({90, 50, w - 90, h - 50}, background);
        mem->FillRect({0, 26, cw, 24}, kFrameColour);
        mem->FillRect({0, h, cw, 50}, kFrameColour);
    }
    if (marks)
        computing = ChartWorkers::Shared().Start(marks->threads, marks->run, true);
    mem->SetTextColour(kBlack);
    DrawFrame(*mem, !held);
    if (held) {
        KeepGraphState();
        return;
    }
    computing.Finish();
    for (int i = 0; i < graphCount; ++i)
        DrawGraph(*mem, *graphs[i]);
    m_host.CopyMemoryToWindow({0, 26, cw, ch});
    // The last jobs of a fill and its paint (the copy to the window may be
    // shared out): the workers may sleep again.
    ChartWorkers::Shared().Settle();
    DrawLegend(win);
    if (cursorMoved)
        DrawCursor(*win);
    m_host.RedrawControls();
}

void CViewChartDrv::FinishHeldPaint()
{
    if (graphCount != 0)
        return;
    m_drawOnly = true;
    Paint();
    m_drawOnly = false;
}

void CViewChartDrv::KeepGraphState()
{
    // As DrawGraph leaves each graph, in the same order: its split's range
    // widened to its values, its dictionary's ids counted, its legend text.
    for (int i = 0; i < graphCount; ++i) {
        ChartGraph& g = *graphs[size_t(i)];
        if (ChartSplit* s = Split(g.split)) {
            switch (g.type) {
            case GRAPH_EVENT:
                if (s->bottom - s->top >= 6 && g.largest >= s->maximum)
                    ComputeSplitRange(g.split);
                break;
            case GRAPH_STRING:
            case GRAPH_IP: {
                DictionaryGeometry geometry;
                DictionaryGeometryOf(g, *s, geometry);
                break;
            }
            case GRAPH_DECIMAL: {
                DecimalGeometry geometry;
                DecimalGeometryOf(g, *s, geometry);
                break;
            }
            default: break;
            }
        }
        FormatLegend(g);
    }
    // And where the legend puts them.
    DrawLegend(nullptr);
}

void CViewChartDrv::Refresh()
{
    if (cursorMoved)
        cursorX = 92 + 3 * cursorColumn;
    if (!m_painted || !m_host.IsCurrent(*this))
        return;
    ChartCanvas* win = m_host.WindowCanvas();
    if (!win)
        return;
    m_host.CopyMemoryToWindow({0, 26, m_host.ClientWidth(), m_host.ClientHeight()});
    win->SetFont(ChartFont::Label12);
    PlaceControls();
    for (int i = 0; i < graphCount; ++i)
        FormatLegend(*graphs[i]);
    DrawLegend(win);
    if (cursorMoved)
        DrawCursor(*win);
    m_host.RedrawControls();
}

void CViewChartDrv::DrawFrame(ChartCanvas& dc, bool whole)
{
    // Not whole: only what lands outside the rectangles a paint fills (the
    // frame's lines and value labels running past the value axis) and the
    // string caches the labels fill; the time axis, the grid, the split
    // numbers and the dictionary labels lie inside them.
    const int w = plotRight, h = plotBottom;
    dc.SetPen(ChartPenStyle::Solid, 2, kBlack);
    dc.Polyline({{88, 49}, {w + 1, 49}, {w + 1, h + 1}, {88, h + 1}, {88, 48}});
    dc.SetPen(ChartPenStyle::Dot, 1, kGridColour);
    dc.SetFont(ChartFont::Axis13);
    dc.Text(w - 50, 34, kChartScales[scaleIndex].name);
    if (whole)
        DrawTimeAxis(dc);
    DrawValueAxis(dc, whole);
    if (whole)
        dc.FillRect({w + 2, 50, w + 40, h - 50}, kFrameColour);
    for (int i = 1; i <= splitCount; ++i) {
        ChartSplit& s = *splits[i];
        if (whole) {
            dc.SetFont(ChartFont::Axis13);
            dc.Text(w + 24, s.top + (s.bottom - s.top - 10) / 2, "# " + std::to_string(i));
        }
        if (s.flags & SPLIT_STRING)
            DrawStringLabels(whole ? &dc : nullptr, i);
        else if ((s.flags & SPLIT_IP) && whole)
            DrawIPLabels(dc, i);
        if (i < splitCount && whole)
            DrawSplitSeparator(dc, s.top - 7);
    }
}

void CViewChartDrv::DrawSplitSeparator(ChartCanvas& dc, int y)
{
    const COLORREF colours[4] = {0xC0C0C0, 0xFFFFFF, 0x808080, 0x000000};
    for (int i = 0; i < 4; ++i) {
        dc.SetPen(ChartPenStyle::Solid, 1, colours[i]);
        dc.Line(90, y + 1 + i, plotRight, y + 1 + i);
    }
    dc.SetPen(ChartPenStyle::Dot, 1, kGridColour);
}

void CViewChartDrv::DrawTimeAxis(ChartCanvas& dc)
{
    const int w = plotRight, h = plotBottom;
    const int64_t P = labelPeriod > 0 ? labelPeriod : 1;
    int64_t L = leftTime;
    int f = 0;
    auto mod = [](int64_t a, int64_t b) { int64_t r = a % b; return r < 0 ? r + b : r; };
    // The grid lines fall on the wall clock's periods, as the columns do (ColumnStart): a
    // day's line at its local midnight, where the column of that day's values starts.
    auto wall = [](int64_t t) {
        const time_t tt = static_cast<time_t>(t);
        struct tm local {};
        return t + (localtime_r(&tt, &local) ? int64_t(local.tm_gmtoff) : 0);
    };
    while (mod(wall(L), P) >= step && f < kMaxChartColumns * 2) {
        L += step;
        ++f;
    }
    dc.SetFont(ChartFont::Axis13);
    // Only what the graphs' logs hold is written: a label of a time of day
    // becomes the day of a log that gives dates alone (written once a day),
    // a day the time of day of a log that gives times alone.
    const bool whole = EventTimes() == EventTimeHolds::DateAndTime;
    auto text = [&dc](int x, int y, const std::string& label) {
        if (!label.empty())
            dc.Text(x, y, label);
    };
    int64_t previous = 0;
    std::string previousLabel;
    while (f < (w - 90) / 3) {
        int x = 92 + 3 * f;
        dc.SetPen(ChartPenStyle::Dot, 1, kGridColour);
        dc.Line(x, 50, x, h);
        if (L > 0 && L >= previous && 142 < x && x < w - 50) {
            std::string label = TimeText(L, majorFormat, "%a %d %b %Hh%M");
            if (!whole && label == previousLabel)
                label.clear();
            else
                previousLabel = label;
            text(82 + 3 * f, h + 2, label);
            previous = L;
        }
        L += P;
        f += ticks;
    }
    if (leftTime > 0) {
        if (scaleIndex <= 6)
            text(70, h + 3, TimeText(leftTime, "%Hh%M"));
        text(2, h, TimeText(leftTime, "%a"));
        text(2, h + 12, TimeText(leftTime, "%d %b %Y", nullptr, kNoEventTimeText));
    }
    if (T > 0 && T >= previous) {
        text(w - 10, h + 2, TimeText(T, "%Hh%M"));
        text(w + 30, h, TimeText(T, "%a"));
        text(w - 10, h + 12, TimeText(T, "%d %b %Y"));
    }
}

void CViewChartDrv::DrawValueAxis(ChartCanvas& dc, bool whole)
{
    const int w = plotRight, h = plotBottom;
    const int n = ValueDivisions(h);
    const int d = (h - 56) / n, r = (h - 56) % n;
    if (whole)
        dc.FillRect({0, 45, 88, h - 44}, kFrameColour);
    dc.SetFont(ChartFont::Axis13);
    dc.SetPen(ChartPenStyle::Dot, 1, kGridColour);
    for (int i = 0; i <= n; ++i) {
        int y;
        if (i == 0) {
            y = h - 3;
        } else if (i == n) {
            y = 53;
        } else {
            y = h - i * r / (n - 1) - i * d;
            if (whole)
                dc.Line(90, y - 3, w, y - 3);
            y -= 4;
        }
        int found = 0;
        for (int k = 1; k <= splitCount; ++k) {
            const ChartSplit& s = *splits[k];
            if (s.flags & (SPLIT_STRING | SPLIT_IP))
                continue;
            if (s.top - 7 <= y && y <= s.bottom + 3) {
                found = k;
                break;
            }
        }
        if (!found)
            continue;
        const ChartSplit& s = *splits[found];
        if (found != 1 && y >= s.bottom)
            continue;
        if (found != splitCount && y < s.top - 1)
            continue;
        const int hs = s.bottom - s.top;
        if (hs < 6)
            continue;
        uint64_t g = s.bottom < y + 2 ? 0 : uint64_t(s.bottom - y);
        uint64_t R, B;
        if (s.maximum == 0 || (s.flags & SPLIT_ANY)) {
            R = 100;
            B = 0;
        } else {
            B = s.minimum;
            R = s.maximum >= s.minimum ? uint64_t(s.maximum - s.minimum) : 0;
        }
        // The value at the label's height, to the nearest whole value: a grid line at 3 of a
        // scale of 30 (2.97 there) reads 3, and a bar of 30 reaches the label 30.
        uint64_t v = (g * R + uint64_t(hs) / 2) / uint64_t(hs) + B;
        if (s.flags & SPLIT_EVENT)
            v = g > 5 ? ((g - 5) * uint64_t(s.maximum) + uint64_t(hs - 5) / 2) / uint64_t(hs - 5) : 0;
        char text[64];
        int per = n > 0 ? h / n : 1;
        if (per < 1)
            per = 1;
        if (s.flags & SPLIT_ANY)
            std::snprintf(text, sizeof text, "%d%%", static_cast<int>(v));
        else if (int64_t(s.maximum) - int64_t(s.minimum) < hs / per + 2)
            std::snprintf(text, sizeof text, "%.2f",
                          double(g) * double(R) / hs + double(ChartNumberOfKey(SplitOrder(found), B)));
        else if (s.flags & SPLIT_EVENT)
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
        else
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(ChartNumberOfKey(SplitOrder(found), v)));
        // Right-aligned on its measured width, so that a long value (a hexadecimal field's
        // 4294967295) ends before the plot's border rather than under it.
        dc.Text(std::max(0, 86 - dc.TextWidth(text)), y - 6, text);
    }
}

void CViewChartDrv::DrawStringLabels(ChartCanvas* canvas, int split)
{
    ChartGraph* g = nullptr;
    for (int i = 0; i < graphCount && !g; ++i)
        if (graphs[i]->split == split && graphs[i]->type == GRAPH_STRING)
            g = graphs[i].get();
    if (!g || g->stringCache.empty())
        return;
    FillStringCache(*g);
    if (!canvas)
        return;
    ChartCanvas& dc = *canvas;
    const ChartSplit& s = *splits[split];
    dc.SetFont(ChartFont::Label12);
    for (int k = 0; k < g->cachedCount; ++k) {
        int y = s.bottom - 12 - 10 * k;
        if (y <= s.top)
            break;
        const unsigned char* slot = g->stringCache.data() + k * 256;
        std::string text = CutToWidth(dc, std::string(reinterpret_cast<const char*>(slot + 1), slot[0]), 83);
        dc.Text(86 - dc.TextWidth(text), y, text);
    }
}

void CViewChartDrv::DrawIPLabels(ChartCanvas& dc, int split)
{
    ChartGraph* g = nullptr;
    for (int i = 0; i < graphCount && !g; ++i)
        if (graphs[i]->split == split && graphs[i]->type == GRAPH_IP)
            g = graphs[i].get();
    if (!g || !g->indexMap)
        return;
    const ChartSplit& s = *splits[split];
    dc.SetFont(ChartFont::Label12);
    int64_t p = int64_t(s.firstVisible) + 1;
    for (int y = s.bottom - 12; y > s.top; y -= 10, ++p) {
        if (p <= 0 || p >= g->IndexEntries() || g->EntryA(p) == 0)
            continue;
        std::string text = CutToWidth(dc, FormatIPv4(static_cast<uint32_t>(g->EntryB(p))), 83);
        dc.Text(86 - dc.TextWidth(text), y, text);
    }
}

void CViewChartDrv::DrawLegend(ChartCanvas* dc)
{
    const int w = plotRight, h = plotBottom;
    if (dc)
        dc->SetFont(ChartFont::Label12);
    for (int i = 1; i <= splitCount; ++i) {
        const ChartSplit& s = *splits[i];
        if (s.top == 7 || s.top - 7 > h - 4)
            continue;
        int y = s.top - 1;
        for (int k = 0; k < graphCount; ++k) {
            ChartGraph& g = *graphs[k];
            if (g.split != i)
                continue;
            g.legendY = y;
            if (dc) {
                dc->FillRect({90, y, 8, 8}, g.colour);
                dc->SetTextColour(g.colour);
                if (legendMode != 0)
                    dc->Text(102, y - 1, g.legendText);
                if (showMarks) {
                    if (g.endOfData)
                        dc->Text(w - 20, y - 1, "End");
                    if (T > Span() && leftTime < g.firstTime)
                        dc->Text(93, s.bottom - 10, "Beg.");
                }
            }
            y += 12;
        }
    }
}

void CViewChartDrv::FormatLegend(ChartGraph& g)
{
    if (legendMode == 0) {
        g.legendText.clear();
        return;
    }
    std::string value = "-";
    uint32_t v;
    if (g.FirstValue(cursorColumn, v)) {
        if (g.type == GRAPH_IP)
            value = FormatIPv4(IPOfValue(g, v));
        else if (g.type == GRAPH_STRING)
            StringOfValue(g, v, value);
        else
            value = std::to_string(ChartNumberOfKey(g.order, v));
    }
    std::string name = g.name;
    std::string text;
    if (legendMode == 1) {
        text = (">>" + value).substr(0, 30);
    } else if (legendMode == 2) {
        name = name.substr(0, 30);
        text = g.occurrence != 0 ? name + ":" + std::to_string(g.occurrence) : name;
    } else {
        if (name.size() + value.size() > 30) {
            if (value.size() > 15) {
                value.resize(15);
                if (name.size() > 15)
                    name.resize(15);
            } else if (name.size() > 14) {
                name.resize(14);
            }
        }
        text = g.occurrence != 0 ? name + ":" + std::to_string(g.occurrence) + ">>" + value : name + ">>" + value;
    }
    g.legendText = text.substr(0, 35);
}

void CViewChartDrv::DrawCursor(ChartCanvas& dc)
{
    dc.SetPen(ChartPenStyle::Solid, 1, 0xFF00FF);
    dc.Line(cursorX, 50, cursorX, plotBottom);
    dc.SetTextColour(background ^ 0xFFFFFF);
    dc.SetFont(ChartFont::Label12);
    if (!showMarks)
        return;
    for (int i = 1; i <= splitCount; ++i) {
        const ChartSplit& s = *splits[i];
        int64_t t = leftTime + int64_t(cursorColumn) * step + (i > 1 ? s.timeShift : 0);
        if (t <= 0)
            continue;
        std::string text = TimeText(t, minorFormat, "%a %d %b %Hh%M");
        if (text.empty())
            continue;
        int L = static_cast<int>(text.size()) * 5 / 2;
        int x = cursorX < L + 90 ? cursorX : cursorX < plotRight - L ? cursorX - L + 2 : cursorX - 2 * L + 2;
        dc.Text(x, s.bottom - 12, text);
    }
}

void CViewChartDrv::PlaceControls()
{
    const int w = plotRight, h = plotBottom, cx = cursorX;
    m_host.PlaceControl(CTRL_CURSOR_SLIDER, {80, h + 33, w - 70, 22}, true);
    bool show = !splitDrag && !sliderTracked;
    m_host.PlaceControl(CTRL_ZOOM_OUT_BUTTON, {cx - 58, h + 15, 20, 18}, show);
    m_host.PlaceControl(CTRL_BACK_BUTTON, {cx - 38, h + 15, 22, 20}, show);
    m_host.PlaceControl(CTRL_SPIN, {cx - 16, h + 16, 33, 18}, show);
    m_host.PlaceControl(CTRL_FORWARD_BUTTON, {cx + 18, h + 15, 22, 20}, show);
    m_host.PlaceControl(CTRL_ZOOM_IN_BUTTON, {cx + 41, h + 15, 20, 18}, show);
    if (const ChartSplit* s = Split(selectedSplit))
        m_host.PlaceControl(CTRL_SPLIT_SCROLL, {w + 4, s->top - 4, 16, s->bottom - s->top + 8}, show);
    else
        m_host.PlaceControl(CTRL_SPLIT_SCROLL, {w + 4, 46, 16, h - 42}, show);
    m_host.PlaceControl(CTRL_SCALE_BUTTON, {w + 42, show ? 30 : 20, 18, 18}, show);
    if (splitDrag)
        SelectSplit(selectedSplit);
}
