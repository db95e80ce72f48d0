// Chart drawing and tool-tip texts.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartWorkers.h"
#include "console/frame/SharedHelpers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// A COLORREF is laid out as 0x00BBGGRR, so this is blue 255, green 180 and red 150, a light blue.
constexpr COLORREF kFrameColour = 0xFFB496;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kGridColour = 0x606060;

// Where a Decimal value sits in its split: diff * height / span + 2 pixels up
// (diff: the value less the split's minimum), a value below the minimum at
// the bottom (2), one above the maximum at the top (height). Without a
// division per value: the quotient taken through the span's inverse, then
// made exact (it is below the height, so the estimate is within one of it).
struct DecimalOffsets {
    // The parameter hides the member of the same name, so this->span is what reaches the clamped
    // value; a span of 0 becomes 1 and the inverse stays finite. Members are initialised in the
    // order of declaration, so span has to stay declared before inverse.
    DecimalOffsets(int64_t span, int height)
        : span(std::max<int64_t>(span, 1)), height(height), inverse(1.0 / double(this->span))
    {
    }
    // With span 100 and height 50, a diff of 30 gives n = 1500, q = 15 and an offset of 17; a diff
    // of 99 gives q = 49, and 51 is cut to 50. The result lies between 0 and height for a
    // non-negative height, which DecimalMarks relies on when it indexes by it.
    int Of(int64_t diff) const
    {
        if (diff <= 0)
            return std::min(2, height);
        if (diff >= span)
            return height;
        const int64_t n = diff * height;
        int64_t q = static_cast<int64_t>(double(n) * inverse);
        // The product of doubles may land just beside a whole number. Comparing in integers puts q
        // back to the exact floor, so a value gets the same pixel as by a real division.
        if (q * span > n)
            --q;
        else if ((q + 1) * span <= n)
            ++q;
        return static_cast<int>(std::min<int64_t>(q + 2, height));
    }
    int64_t span;
    int height;
    double inverse;
};

int ValueDivisions(int h)
{
    // One more pair of divisions per 50 pixels, up to 20: h = 100 gives k = 0 and 2 divisions, h =
    // 406 gives 16, and from h = 506 on it is 20. Paint draws nothing below a height of 100, so
    // the result is at least 2 there and DrawValueAxis can divide by n - 1.
    int k = (h - 56) / 50;
    return k <= 8 ? 2 * (k + 1) : 20;
}

} // namespace

// The marks of the columns a paint has none of, in parts of about equal
// values taken by whichever thread is free.
struct CViewChartDrv::MarksWork {
    // The marks to compute for one graph. The flag tells which of the two geometries is filled in;
    // the other one keeps its defaults.
    struct Job {
        ChartGraph* graph;
        bool decimal;
        DecimalGeometry decimalGeometry;
        DictionaryGeometry dictionaryGeometry;
        std::vector<int> columns;   // whose marks are not known yet
        // A dictionary's rows by id, when they have more values than it has
        // ids (set by the first parts, in slices).
        std::vector<int16_t> rows;
    };
    // A range of ids, from inclusive and to exclusive, whose rows one thread sets in the job's
    // table.
    struct Slice {
        size_t job;
        int64_t from;
        int64_t to;
    };
    // A range of columns to compute. first (inclusive) and last (exclusive) index Job::columns,
    // not the graph's columns.
    struct Part {
        size_t job;
        size_t first;
        size_t last;
    };
    std::vector<Job> jobs;
    std::vector<Slice> slices;
    std::unique_ptr<std::atomic<size_t>[]> slicesLeft;   // per job, not set yet
    // Both counters are raised by fetch_add, so no two threads get the same slice or part; running
    // past the end of the list is how a thread learns that nothing is left.
    std::atomic<size_t> nextSlice{0};
    std::vector<Part> parts;
    std::atomic<size_t> next{0};
    int threads = 0;   // that take parts
    // Refers to this object by plain pointer, so the object has to outlive the threads that run
    // it.
    std::function<void(int)> run;
};

// Drops bytes from the end until the drawn text is strictly narrower than width; a text of exactly
// that width loses at least one byte, and the result may be empty. The text is measured again
// after each byte.
std::string CViewChartDrv::CutToWidth(ChartCanvas& dc, const std::string& text, int width)
{
    size_t n = text.size();
    while (n > 0 && dc.TextWidth(std::string_view(text).substr(0, n)) >= width)
        --n;
    return text.substr(0, n);
}

// Draws into the memory canvas first: fills, frame, then graphs. That bitmap is copied to the
// window, and the legend and cursor are put on the window alone. So Refresh can move the cursor by
// copying the bitmap again, without drawing the graphs anew.
void CViewChartDrv::Paint()
{
    if (!m_host.IsCurrent(*this) || plotRight < 180 || plotBottom < 100)
        return;
    ChartCanvas* mem = m_host.MemoryCanvas();
    ChartCanvas* win = m_host.WindowCanvas();
    if (!mem || !win)
        return;
    // Refresh copies nothing to the window until this is set.
    m_painted = true;
    const int w = plotRight, h = plotBottom;
    const int cw = m_host.ClientWidth(), ch = m_host.ClientHeight();
    // Columns are three pixels apart starting at x = 92, so column 10 is at x = 122. This has to
    // come before PlaceControls, which sets the buttons around cursorX.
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
    // The plan comes after PlaceSplits, as the marks depend on the splits' top and bottom, and
    // before the frame, so that the workers have something to do meanwhile. Without a plan
    // DrawGraph computes the missing marks itself.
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
    // The graphs are drawn from the same slots the workers write, so the work must be complete
    // before the first DrawGraph.
    computing.Finish();
    // The order of the graphs matters: one may widen its split's range, and those after it in the
    // same split are then placed by the wider range.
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
    // With this flag Paint is not held, even while holdPaint is set, and it leaves the controls
    // and splits where they were placed before.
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
                // The geometry itself is thrown away. The call is made for what it changes on the
                // way: the graph's count of known ids.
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
        // Also for a graph without a split, since DrawGraph formats the legend of those too.
        FormatLegend(g);
    }
    // And where the legend puts them.
    DrawLegend(nullptr);
}

// Shows the last painted bitmap again with the legend and cursor at their present state. The
// legend texts are formatted anew because they show the values at the cursor's column.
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
    // This fills the strip left of the plot, so the string and address labels, which go into the
    // same strip, have to be drawn after it.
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
        // The separator lies above its split, so the last split gets none.
        if (i < splitCount && whole)
            DrawSplitSeparator(dc, s.top - 7);
    }
}

// Draws four one-pixel rows, y + 1 to y + 4, from light grey over white and grey to black, then
// restores the dotted grid pen that DrawFrame had set.
void CViewChartDrv::DrawSplitSeparator(ChartCanvas& dc, int y)
{
    const COLORREF colours[4] = {0xC0C0C0, 0xFFFFFF, 0x808080, 0x000000};
    for (int i = 0; i < 4; ++i) {
        dc.SetPen(ChartPenStyle::Solid, 1, colours[i]);
        dc.Line(90, y + 1 + i, plotRight, y + 1 + i);
    }
    dc.SetPen(ChartPenStyle::Dot, 1, kGridColour);
}

// Finds the first column where a label period begins, then goes on by whole periods, drawing a
// grid line at each and a label where there is room. Time and column advance apart from each
// other, so labels fit their lines as long as ticks columns make up one labelPeriod. ticks must be
// positive for the loop to end.
void CViewChartDrv::DrawTimeAxis(ChartCanvas& dc)
{
    const int w = plotRight, h = plotBottom;
    const int64_t P = labelPeriod > 0 ? labelPeriod : 1;
    int64_t L = leftTime;
    int f = 0;
    // The % operator keeps the sign of its left side; this brings the remainder into 0 .. b - 1
    // for times below zero as well, so -1 modulo 10 is 9.
    auto mod = [](int64_t a, int64_t b) { int64_t r = a % b; return r < 0 ? r + b : r; };
    // Stops at the column that holds a multiple of P. With P = 60, step = 5 and leftTime = 47 the
    // times are 47, 52, 57 and 62; 62 is 2 past a multiple, less than a step, so the first line is
    // at column 3. The bound on f ends the search when no column qualifies, as with a step of 0.
    while (mod(L, P) >= step && f < kMaxChartColumns * 2) {
        L += step;
        ++f;
    }
    dc.SetFont(ChartFont::Axis13);
    int64_t previous = 0;
    while (f < (w - 90) / 3) {
        int x = 92 + 3 * f;
        dc.SetPen(ChartPenStyle::Dot, 1, kGridColour);
        dc.Line(x, 50, x, h);
        // Labels keep away from both ends of the axis, where the start and end times are written
        // below.
        if (L > 0 && L >= previous && 142 < x && x < w - 50) {
            dc.Text(82 + 3 * f, h + 2, FormatChartTime(L, majorFormat));
            previous = L;
        }
        L += P;
        f += ticks;
    }
    if (leftTime > 0) {
        if (scaleIndex <= 6)
            dc.Text(70, h + 3, FormatChartTime(leftTime, "%Hh%M"));
        dc.Text(2, h, FormatChartTime(leftTime, "%a"));
        dc.Text(2, h + 12, FormatChartTime(leftTime, "%d %b %Y"));
    }
    if (T > 0 && T >= previous) {
        dc.Text(w - 10, h + 2, FormatChartTime(T, "%Hh%M"));
        dc.Text(w + 30, h, FormatChartTime(T, "%a"));
        dc.Text(w - 10, h + 12, FormatChartTime(T, "%d %b %Y"));
    }
}

void CViewChartDrv::DrawValueAxis(ChartCanvas& dc, bool whole)
{
    const int w = plotRight, h = plotBottom;
    const int n = ValueDivisions(h);
    // The height rarely divides evenly, so d is the whole distance between marks and r the pixels
    // left over, which the marks in between share out.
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
            // With h = 406 there are 16 divisions, d = 21 and r = 14. Mark 8 gives 406 - 7 - 168 =
            // 231, so its grid line is at 228 and y for its label becomes 227.
            y = h - i * r / (n - 1) - i * d;
            if (whole)
                dc.Line(90, y - 3, w, y - 3);
            y -= 4;
        }
        // Looks for the first split whose band, with its margins, holds the mark. String and
        // address splits are passed over because they have labels of their own.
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
        // A mark in the gap between two splits gets no label. The outer margins, below the first
        // split and above the last, still count as belonging to them.
        if (found != 1 && y >= s.bottom)
            continue;
        if (found != splitCount && y < s.top - 1)
            continue;
        const int hs = s.bottom - s.top;
        // Besides leaving out splits too low to label, this keeps hs and hs - 5 above zero for the
        // divisions below.
        if (hs < 6)
            continue;
        // Pixels above the split's bottom. A mark one pixel above the bottom, or lower, counts as
        // 0, which also keeps the unsigned value from wrapping round.
        uint64_t g = s.bottom < y + 2 ? 0 : uint64_t(s.bottom - y);
        uint64_t R, B;
        // R is the range and B the base of the labels. A split with SPLIT_ANY, or with no maximum
        // yet, is labelled from 0 to 100.
        if (s.maximum == 0 || (s.flags & SPLIT_ANY)) {
            R = 100;
            B = 0;
        } else {
            B = s.minimum;
            R = s.maximum >= s.minimum ? uint64_t(s.maximum - s.minimum) : 0;
        }
        uint64_t v = g * R / uint64_t(hs) + B;
        // The lowest 5 pixels of an event split stand for zero, as in DrawEventGraph. With a
        // maximum of 40 and hs = 105, a mark 55 pixels up is 50 * 40 / 100 = 20.
        if (s.flags & SPLIT_EVENT)
            v = g > 5 ? (g - 5) * uint64_t(s.maximum) / uint64_t(hs - 5) : 0;
        char text[64];
        // per is the rough distance between marks, so hs / per is about how many fall in this
        // split. When the range has hardly more whole numbers than that, neighbouring labels could
        // read the same, and two decimals are shown. With h = 406 and hs = 300, per is 25 and
        // ranges below 14 get decimals.
        int per = n > 0 ? h / n : 1;
        if (per < 1)
            per = 1;
        if (s.flags & SPLIT_ANY)
            std::snprintf(text, sizeof text, "%d%%", static_cast<int>(v));
        else if (int64_t(s.maximum) - int64_t(s.minimum) < hs / per + 2)
            std::snprintf(text, sizeof text, "%.2f", double(g) * double(R) / hs + double(B));
        else
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
        // Right-aligned to x = 86 by counting 6 pixels a character: four characters start at x =
        // 62.
        dc.Text(86 - 6 * static_cast<int>(std::strlen(text)), y - 6, text);
    }
}

// Labels come from the first string graph of the split. A null canvas still fills that graph's
// cache, which AxisTipText reads, and draws nothing.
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
        // A slot is 256 bytes, a length byte followed by up to 255 characters without a
        // terminator.
        const unsigned char* slot = g->stringCache.data() + k * 256;
        // The cut text is at most 82 pixels wide, so ending at x = 86 it starts no further left
        // than x = 4.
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
    // The lowest label is the position after firstVisible, the same one DictionaryMarks puts in
    // row 1; each label above it is one position and 10 pixels further.
    int64_t p = int64_t(s.firstVisible) + 1;
    for (int y = s.bottom - 12; y > s.top; y -= 10, ++p) {
        // EntryA is indexed by id, yet p is a position. Used ids and positions both run from 1
        // without gaps, so an unused id p means that position p holds nothing either.
        if (p <= 0 || p >= g->IndexEntries() || g->EntryA(p) == 0)
            continue;
        std::string text = CutToWidth(dc, FormatIPv4(static_cast<uint32_t>(g->EntryB(p))), 83);
        dc.Text(86 - dc.TextWidth(text), y, text);
    }
}

void CViewChartDrv::DrawGraph(ChartCanvas& dc, ChartGraph& g)
{
    dc.SetTextColour(g.colour);
    ChartSplit* s = Split(g.split);
    if (s) {
        switch (g.type) {
        case GRAPH_EVENT: DrawEventGraph(dc, g, *s); break;
        case GRAPH_STRING:
        case GRAPH_IP: DrawDictionaryGraph(dc, g, *s); break;
        case GRAPH_DECIMAL: DrawDecimalGraph(dc, g, *s); break;
        default: break;
        }
    }
    FormatLegend(g);
}

void CViewChartDrv::DrawEventGraph(ChartCanvas& dc, ChartGraph& g, ChartSplit& s)
{
    dc.SetPen(ChartPenStyle::Solid, std::clamp(g.width, 1, 3), g.colour);
    if (s.bottom - s.top < 6)
        return;
    dc.Line(90, s.bottom + 1, plotRight, s.bottom + 1);
    // A largest value equal to the maximum also triggers the range to be computed again;
    // DrawDecimalGraph does so only for values outside the range. KeepGraphState and PlanMarks
    // repeat this test and must change with it.
    if (g.largest >= s.maximum)
        ComputeSplitRange(g.split);
    // A maximum of zero would be divided by below, and the all-ones value is treated as no usable
    // range.
    if (s.maximum == 0xFFFFFFFFu || s.maximum == 0)
        return;
    const int64_t height = s.bottom - s.top - 5;
    for (int k = 0; k < g_chartColumns; ++k) {
        uint32_t v;
        if (!g.FirstValue(k, v))
            continue;
        int x = 92 + 3 * k;
        // With height = 100 and a maximum of 50, a value of 20 rises 40 pixels above the 5 pixel
        // base. A value of 0 still shows that base, so an event column is visible whatever its
        // value.
        int64_t l = int64_t(v) * height / s.maximum;
        l = std::min<int64_t>(l, height);
        dc.Line(x, s.bottom + 1, x, s.bottom - 5 - static_cast<int>(l));
    }
}

template <class Compute>
const ColumnDraw& CViewChartDrv::MarksOf(ChartGraph& g, const GraphColumn& c, const int64_t (&key)[4],
                                         ColumnDraw& scratch, Compute&& compute)
{
    // Without a serial there is nothing to recognise the column by later, so its marks go into
    // scratch and are not kept.
    if (!keepPeriods || c.serial == 0) {
        compute(c, scratch);
        return scratch;
    }
    ColumnDraw& slot = g.drawn.Slot(c.serial);
    // The serial says whose marks the slot holds and the key says for which geometry; a change of
    // range, height or visible rows makes the key differ and the marks are computed again.
    if (slot.serial == c.serial && std::equal(key, key + 4, slot.key))
        return slot;
    // A column taken from a kept period: the marks kept with the period.
    PeriodSummary* period =
        c.periodId != 0 ? g.periods.Entry(c.periodStart, c.periodStep, c.periodMode, c.periodId) : nullptr;
    if (period && period->draw.serial != 0 && std::equal(key, key + 4, period->draw.key))
        return period->draw;
    compute(c, slot);
    slot.serial = c.serial;
    std::copy(key, key + 4, slot.key);
    if (period) {
        period->draw = slot;
        // In a period's copy the serial merely says that marks are present. The period was already
        // found by its own start, step, mode and id.
        period->draw.serial = 1;
    }
    return slot;
}

bool CViewChartDrv::DecimalGeometryOf(ChartGraph& g, ChartSplit& s, DecimalGeometry& out)
{
    // Only values outside the split's range widen it: a range that holds them
    // all (one a dialog set, as 6..7 for values of 7) stays as it is.
    if (g.largest > s.maximum || g.smallest < s.minimum)
        ComputeSplitRange(g.split);
    return DecimalGeometryAt(g, s.minimum, s.maximum, s.bottom - s.top, out);
}

// Takes the range as arguments and changes neither graph nor split, so PlanMarks can ask for a
// range the split does not have yet. Returns false when there is no usable range or height, and
// nothing is drawn then.
bool CViewChartDrv::DecimalGeometryAt(const ChartGraph& g, uint32_t minimum, uint32_t maximum, int height,
                                      DecimalGeometry& out)
{
    // A range of 0 to 0 means the split has none, so the graph's own smallest and largest values
    // serve; a graph without values starts at 0.
    if (minimum == 0 && maximum == 0) {
        minimum = g.smallest == kNoValue ? 0 : g.smallest;
        maximum = g.largest;
    }
    if (maximum == 0xFFFFFFFFu)
        return false;
    int64_t span = int64_t(maximum) - int64_t(minimum);
    if (span <= 0)
        span = span == 0 ? 1 : 1;
    if (height <= 0)
        return false;
    out.minimum = minimum;
    out.span = span;
    out.height = height;
    // More values to place than the span has steps: every offset once.
    out.offsets.clear();
    // With a span of 100 and 5000 values, 100 offsets are worked out instead of 5000. The limit on
    // the span bounds the table's size. A diff equal to the span lies outside the table and is
    // placed by Of.
    if (span <= 65536 && span < g.valueCount) {
        const DecimalOffsets place(span, height);
        out.offsets.resize(size_t(span));
        for (int64_t diff = 0; diff < span; ++diff)
            out.offsets[size_t(diff)] = place.Of(diff);
    }
    // Everything the marks depend on besides the column's values. Whatever else comes to affect
    // the offsets has to go into the key, or MarksOf would hand out marks of the old geometry.
    const int64_t key[4] = {GRAPH_DECIMAL, minimum, span, height};
    std::copy(key, key + 4, out.key);
    return true;
}

// seen must arrive all zero and is left all zero, which lets the caller use it again for the next
// column without clearing it whole.
void CViewChartDrv::DecimalMarks(const ChartGraph& g, const GraphColumn& c, const DecimalGeometry& geo,
                                 std::vector<unsigned char>& seen, ColumnDraw& d)
{
    // The distinct offsets of a column's values, in the order they first occur.
    if (seen.size() < size_t(geo.height) + 3)
        seen.assign(size_t(geo.height) + 3, 0);
    d.marks.clear();
    const DecimalOffsets place(geo.span, geo.height);
    const int64_t tabled = int64_t(geo.offsets.size());
    for (int i = 0; i < c.count; ++i) {
        uint32_t v = g.values[size_t(c.first + i)];
        const int64_t diff = int64_t(v) - int64_t(geo.minimum);
        const int off = diff >= 0 && diff < tabled ? geo.offsets[size_t(diff)] : place.Of(diff);
        // The first and last offsets are kept in the order of the values, not by height;
        // DrawDecimalGraph joins one column's last to the next one's first.
        if (i == 0)
            d.first = off;
        d.last = off;
        if (!seen[size_t(off)]) {
            seen[size_t(off)] = 1;
            d.marks.push_back(off);
        }
    }
    // Resets just the entries this column set, so the cost follows the number of marks rather than
    // the height of the split.
    for (int32_t off : d.marks)
        seen[size_t(off)] = 0;
}

void CViewChartDrv::DrawDecimalGraph(ChartCanvas& dc, ChartGraph& g, ChartSplit& s)
{
    // A lighter shade for the joining lines. Each channel is divided by 4 and added to 0xC0; the
    // mask drops bits that slid over from the next channel and keeps the sum at 0xFE or less, so
    // nothing carries. A channel of 0x80 becomes 0xE0.
    const COLORREF pale = ((g.colour >> 2) & 0x3E3E3E) + 0xC0C0C0;
    const int mark = g.width == 1 ? 2 : g.width;
    DecimalGeometry geo;
    if (!DecimalGeometryOf(g, s, geo))
        return;
    const int64_t(&key)[4] = geo.key;
    std::vector<unsigned char> seen;
    ColumnDraw scratch;
    auto compute = [&](const GraphColumn& c, ColumnDraw& d) { DecimalMarks(g, c, geo, seen, d); };
    bool havePrevious = false;
    int previousX = 0, previousLast = 0;
    for (int k = 0; k < g_chartColumns; ++k) {
        const GraphColumn& c = g.columns[k];
        // A column that is empty or reaches outside the values is passed over without resetting
        // the previous point, so the joining line spans the gap.
        if (c.count <= 0 || c.first < 0 || c.first + c.count > g.valueCount)
            continue;
        int x = 92 + 3 * k;
        const ColumnDraw& d = MarksOf(g, c, key, scratch, compute);
        if (havePrevious) {
            dc.SetPen(ChartPenStyle::Solid, 1, pale);
            dc.Line(previousX, s.bottom - previousLast, x, s.bottom - d.first);
        }
        dc.SetPen(ChartPenStyle::Solid, g.width, g.colour);
        dc.ColumnMarks(x, s.bottom, d.marks.data(), d.marks.size(), mark);
        havePrevious = true;
        previousX = x;
        previousLast = d.last;
    }
}

bool CViewChartDrv::DictionaryGeometryOf(ChartGraph& g, const ChartSplit& s, DictionaryGeometry& out)
{
    if (!g.indexMap)
        return false;
    const int64_t c = s.firstVisible;
    // One row per 10 pixels, rounded up from 2 left over: a split 100 pixels high gives 108 / 10 =
    // 10, so e = c + 10. Positions c + 1 to e - 1 have a row of their own; c and below, or e and
    // above, do not.
    int64_t e = c + (s.bottom - s.top + 8) / 10;
    if (e == c)
        e = c + 1;
    const int64_t entries = g.IndexEntries();
    // The rows hang on the dictionary's sorted positions, which move when it
    // gains an id: its id count is part of the key. Ids are given in order and
    // every used id has a position (1 ..), every unused one 0.
    // Many ids not seen yet (a chart's first paint): the index is looked at
    // in slices on the workers, each up to its first unused id, and the ids
    // seen reach the first unused one of all.
    constexpr int64_t kSharedIds = 32768;
    if (entries - (g.knownIds + 1) >= 2 * kSharedIds && MarksAhead()) {
        const int64_t from = g.knownIds + 1;
        std::array<int64_t, 8> unused{};
        const int parts = int(std::min<int64_t>({int64_t(unused.size()), ChartWorkers::Shared().Threads() + 1,
                                                 (entries - from) / kSharedIds}));
        const std::function<void(int)> look = [&](int i) {
            // Each part stays within its own bounds and writes its own element of unused, so the
            // parts need no lock. With from = 1 and 65537 entries, two parts look at 1 .. 32768
            // and 32769 .. 65536.
            const int64_t begin = from + (entries - from) * i / parts, end = from + (entries - from) * (i + 1) / parts;
            int64_t e = begin;
            while (e < end && g.EntryA(e) != 0)
                ++e;
            unused[size_t(i)] = e;
        };
        ChartWorkers::Shared().Start(parts, look, true).Finish();
        // Taken in order, since a later part counts only if all before it were full. In the
        // example above, a first part that runs through and a second stopping at 40000 leave
        // knownIds at 39999.
        for (int i = 0; i < parts; ++i) {
            g.knownIds = unused[size_t(i)] - 1;
            if (unused[size_t(i)] < from + (entries - from) * (i + 1) / parts)
                break;
        }
    }
    // Goes on one id at a time from what is known. For a smaller number of new ids this is the
    // whole search, and later calls start where this one stopped.
    while (g.knownIds + 1 < entries && g.EntryA(g.knownIds + 1) != 0)
        ++g.knownIds;
    out.first = c;
    out.end = e;
    out.entries = entries;
    const int64_t key[4] = {c, e, entries, g.knownIds};
    std::copy(key, key + 4, out.key);
    return true;
}

// Whether a row table can be used: the largest row, e - c - 1, must fit an int16_t, and every id
// below entries must lie within the index.
bool CViewChartDrv::RowsFit(const ChartGraph& g, const DictionaryGeometry& geo)
{
    return geo.end - geo.first <= 32767 && geo.entries > 0 && geo.entries <= g.IndexEntries();
}

// Sets the rows of the ids from .. to - 1 and touches no others, so several threads can fill one
// table. With c = 20 and e = 30, position 25 is row 5, position 20 is below and position 30 above.
// The rule has to match the one DictionaryMarks uses without a table, or the marks would depend on
// which way was taken.
void CViewChartDrv::DictionaryRows(const ChartGraph& g, const DictionaryGeometry& geo, int16_t* rows, int64_t from,
                                   int64_t to)
{
    const int64_t c = geo.first, e = geo.end;
    for (int64_t v = std::max<int64_t>(from, 0); v < to; ++v) {
        const int64_t p = v == 0 ? 0 : g.EntryA(v);
        rows[v] = v == 0 ? kRowNone : p >= 0 && p <= c ? kRowBelow : p < 0 || p >= e ? kRowAbove : int16_t(p - c);
    }
}

void CViewChartDrv::DictionaryMarks(const ChartGraph& g, const GraphColumn& col, const DictionaryGeometry& geo,
                                    std::vector<unsigned char>& rowDrawn, ColumnDraw& d, const int16_t* rows)
{
    // One tick per row and column, however many values share the row.
    const int64_t c = geo.first, e = geo.end;
    // Like seen in DecimalMarks, this is all zero between calls. The worker threads pass one
    // buffer to both methods and rely on that.
    if (rowDrawn.size() < size_t(e - c) + 1)
        rowDrawn.assign(size_t(e - c) + 1, 0);
    d.marks.clear();
    d.below = d.above = false;
    const auto take = [&](int64_t r) {
        if (r == kRowBelow) {
            d.below = true;
        } else if (r == kRowAbove) {
            d.above = true;
        } else if (r >= 0 && !rowDrawn[size_t(r)]) {
            rowDrawn[size_t(r)] = 1;
            d.marks.push_back(static_cast<int32_t>(r));
        }
    };
    const uint32_t* values = g.values.data() + col.first;
    if (rows) {
        // Each id's row from the table.
        for (int i = 0; i < col.count; ++i)
            if (const uint32_t v = values[i]; int64_t(v) < geo.entries)
                take(rows[v]);
    } else {
        for (int i = 0; i < col.count; ++i) {
            const uint32_t v = values[i];
            if (v == 0 || int64_t(v) >= geo.entries)
                continue;
            const int64_t p = g.EntryA(v);
            take(p >= 0 && p <= c ? kRowBelow : p < 0 || p >= e ? kRowAbove : p - c);
        }
    }
    for (int32_t r : d.marks)
        rowDrawn[size_t(r)] = 0;
}

void CViewChartDrv::DrawDictionaryGraph(ChartCanvas& dc, ChartGraph& g, ChartSplit& s)
{
    dc.SetPen(ChartPenStyle::Solid, std::clamp(g.width, 1, 3), g.colour);
    DictionaryGeometry geo;
    if (!DictionaryGeometryOf(g, s, geo))
        return;
    const int64_t(&key)[4] = geo.key;
    std::vector<unsigned char> rowDrawn;
    ColumnDraw scratch;
    auto compute = [&](const GraphColumn& col, ColumnDraw& d) { DictionaryMarks(g, col, geo, rowDrawn, d); };
    for (int k = 0; k < g_chartColumns; ++k) {
        const GraphColumn& col = g.columns[k];
        if (col.count <= 0 || col.first < 0 || col.first + col.count > g.valueCount)
            continue;
        int x = 92 + 3 * k;
        const ColumnDraw& d = MarksOf(g, col, key, scratch, compute);
        for (int32_t r : d.marks) {
            // The middle of the tick for row r: row 1 is 6 pixels above the split's bottom, beside
            // the label drawn at 12 pixels above it.
            int y = s.bottom - 10 * r + 4;
            dc.Line(x, y - 3, x, y + 3);
        }
        // Values outside the visible positions show as one short line across the bottom or top
        // edge, however many there are.
        if (d.below)
            dc.Line(x, s.bottom - 2, x, s.bottom + 2);
        if (d.above)
            dc.Line(x, s.top - 2, x, s.top + 2);
    }
}

// Marks computed ahead reach the drawing through the kept slots, which MarksOf reads only with
// keepPeriods on; without it the work would be wasted.
bool CViewChartDrv::MarksAhead() const
{
    return keepPeriods && parallelFill && ChartWorkers::Shared().Threads() > 0;
}

// Lists the columns whose marks MarksOf would have to compute and cuts them into parts. Returns
// null when there are too few values to be worth sharing out. The geometries must come out the
// same as when the graphs are drawn: with another key the finished marks would not be found and
// would be computed again.
std::unique_ptr<CViewChartDrv::MarksWork> CViewChartDrv::PlanMarks()
{
    auto work = std::make_unique<MarksWork>();
    std::vector<MarksWork::Job>& jobs = work->jobs;
    size_t total = 0;
    // The split ranges as drawing the graphs in order widens them, the
    // splits left as they are (the frame is drawn at their ranges first).
    std::array<std::pair<uint32_t, uint32_t>, kMaxSplits + 1> ranges{};
    for (int k = 1; k <= splitCount; ++k)
        ranges[size_t(k)] = {splits[size_t(k)]->minimum, splits[size_t(k)]->maximum};
    const auto widen = [&](int split) {
        uint32_t minimum = 0, maximum = 0;
        if (SplitRangeOf(split, minimum, maximum))
            ranges[size_t(split)] = {minimum, maximum};
    };
    for (int i = 0; i < graphCount; ++i) {
        ChartGraph& g = *graphs[size_t(i)];
        ChartSplit* s = Split(g.split);
        if (!s)
            continue;
        // These are references into ranges, so a call of widen for this split changes them too,
        // and the geometry below is taken at the widened range.
        auto& [minimum, maximum] = ranges[size_t(g.split)];
        MarksWork::Job job{&g, g.type == GRAPH_DECIMAL, {}, {}, {}, {}};
        const int64_t* key = nullptr;
        // Event graphs have no kept marks, but their widening still counts for a decimal graph
        // that follows in the same split.
        if (g.type == GRAPH_EVENT) {
            // As DrawEventGraph widens the split.
            if (s->bottom - s->top >= 6 && g.largest >= maximum)
                widen(g.split);
            continue;
        } else if (g.type == GRAPH_DECIMAL) {
            // As DecimalGeometryOf widens it.
            if (g.largest > maximum || g.smallest < minimum)
                widen(g.split);
            if (!DecimalGeometryAt(g, minimum, maximum, s->bottom - s->top, job.decimalGeometry))
                continue;
            key = job.decimalGeometry.key;
        } else if (g.type == GRAPH_IP || g.type == GRAPH_STRING) {
            if (!DictionaryGeometryOf(g, *s, job.dictionaryGeometry))
                continue;
            key = job.dictionaryGeometry.key;
        } else {
            continue;
        }
        size_t values = 0;
        for (int k = 0; k < g_chartColumns; ++k) {
            const GraphColumn& c = g.columns[size_t(k)];
            // A column with serial 0 cannot be kept, so MarksOf computes it while drawing.
            if (c.count <= 0 || c.first < 0 || c.first + c.count > g.valueCount || c.serial == 0)
                continue;
            const ColumnDraw& slot = g.drawn.Slot(c.serial);
            if (slot.serial == c.serial && std::equal(key, key + 4, slot.key))
                continue;
            const PeriodSummary* period =
                c.periodId != 0 ? g.periods.Entry(c.periodStart, c.periodStep, c.periodMode, c.periodId) : nullptr;
            if (period && period->draw.serial != 0 && std::equal(key, key + 4, period->draw.key))
                continue;
            job.columns.push_back(k);
            values += size_t(c.count);
        }
        // The table pays when values outnumber ids: for 50000 values and 8000 ids the index is
        // read 8000 times. It is merely sized here; the slices fill it.
        if (!job.decimal && int64_t(values) >= job.dictionaryGeometry.entries && RowsFit(g, job.dictionaryGeometry))
            job.rows.resize(size_t(job.dictionaryGeometry.entries));
        total += values;
        if (!job.columns.empty())
            jobs.push_back(std::move(job));
    }
    if (total == 0 || int64_t(total) < parallelMarkValues)
        return nullptr;
    const size_t threads = size_t(ChartWorkers::Shared().Threads()) + 1;
    // About four parts a thread, so one that finishes early can take more. With 8 threads and
    // 800000 values a part aims at 25000.
    const size_t share = std::max<size_t>(total / (4 * threads), 1);
    work->slicesLeft = std::make_unique<std::atomic<size_t>[]>(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
        const int64_t ids = int64_t(jobs[j].rows.size());
        constexpr int64_t kSliceIds = 16384;
        for (int64_t from = 0; from < ids; from += kSliceIds)
            work->slices.push_back({j, from, std::min(from + kSliceIds, ids)});
        // The count has to equal the number of slices pushed above: 40000 ids make slices of
        // 16384, 16384 and 7232, and the division gives 3. A job without a table gets 0, so its
        // parts do not wait.
        work->slicesLeft[j].store(size_t((ids + kSliceIds - 1) / kSliceIds), std::memory_order_relaxed);
    }
    for (size_t j = 0; j < jobs.size(); ++j) {
        size_t from = 0, values = 0;
        for (size_t i = 0; i < jobs[j].columns.size(); ++i) {
            values += size_t(jobs[j].graph->columns[size_t(jobs[j].columns[i])].count);
            // A part ends at the column that reaches the share, or at the job's last column. A
            // column is not divided, so a part may be larger than the share.
            if (values >= share || i + 1 == jobs[j].columns.size()) {
                work->parts.push_back({j, from, i + 1});
                from = i + 1;
                values = 0;
            }
        }
    }
    work->threads = int(std::min(threads, work->parts.size() + work->slices.size()));
    // The lambda is stored in the object it points to. A plain pointer avoids owning itself, and
    // it stays valid when the unique_ptr is moved, because the object does not move.
    work->run = [w = work.get()](int) {
        // The tables first, then the columns (a column of a table not set
        // yet waits for the parts setting it, which wait for nothing).
        for (size_t i; (i = w->nextSlice.fetch_add(1, std::memory_order_relaxed)) < w->slices.size();) {
            const MarksWork::Slice& slice = w->slices[i];
            MarksWork::Job& job = w->jobs[slice.job];
            DictionaryRows(*job.graph, job.dictionaryGeometry, job.rows.data(), slice.from, slice.to);
            // The decrement releases the rows just written, and the acquiring load below sees them
            // once the count is 0. Only the last slice of a job wakes the waiting threads.
            if (w->slicesLeft[slice.job].fetch_sub(1, std::memory_order_acq_rel) == 1)
                w->slicesLeft[slice.job].notify_all();
        }
        std::vector<unsigned char> scratch;
        for (size_t p; (p = w->next.fetch_add(1, std::memory_order_relaxed)) < w->parts.size();) {
            const MarksWork::Job& job = w->jobs[w->parts[p].job];
            // A thread gets here after all slices have been handed out, so those it waits for are
            // already being filled by other threads.
            for (size_t left; (left = w->slicesLeft[w->parts[p].job].load(std::memory_order_acquire)) != 0;)
                w->slicesLeft[w->parts[p].job].wait(left, std::memory_order_acquire);
            ChartGraph& g = *job.graph;
            const int64_t* key = job.decimal ? job.decimalGeometry.key : job.dictionaryGeometry.key;
            for (size_t i = w->parts[p].first; i < w->parts[p].last; ++i) {
                const GraphColumn& c = g.columns[size_t(job.columns[i])];
                // As MarksOf keeps them; every column has its own slot and period.
                ColumnDraw& slot = g.drawn.Slot(c.serial);
                if (job.decimal)
                    DecimalMarks(g, c, job.decimalGeometry, scratch, slot);
                else
                    DictionaryMarks(g, c, job.dictionaryGeometry, scratch, slot,
                                    job.rows.empty() ? nullptr : job.rows.data());
                slot.serial = c.serial;
                std::copy(key, key + 4, slot.key);
                PeriodSummary* period =
                    c.periodId != 0 ? g.periods.Entry(c.periodStart, c.periodStep, c.periodMode, c.periodId) : nullptr;
                if (period) {
                    period->draw = slot;
                    period->draw.serial = 1;
                }
            }
        }
    };
    return work;
}

// Stacks the legends of a split's graphs 12 pixels apart from its top: with top = 60 two graphs
// are at 59 and 71. A null canvas sets legendY and draws nothing. Graphs of a split that is
// skipped keep the legendY they had.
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
    // Stays as it is when the cursor's column has no value.
    std::string value = "-";
    uint32_t v;
    if (g.FirstValue(cursorColumn, v)) {
        if (g.type == GRAPH_IP)
            value = FormatIPv4(IPOfValue(g, v));
        else if (g.type == GRAPH_STRING)
            StringOfValue(g, v, value);
        else
            value = std::to_string(v);
    }
    std::string name = g.name;
    std::string text;
    if (legendMode == 1) {
        text = (">>" + value).substr(0, 30);
    } else if (legendMode == 2) {
        name = name.substr(0, 30);
        text = g.occurrence != 0 ? name + ":" + std::to_string(g.occurrence) : name;
    } else {
        // Shortens to about 30 characters, the value first. A name of 20 and a value of 18 become
        // 15 and 15; a name of 25 with a value of 8 is cut to 14 while the value stays whole.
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
    // Room for the occurrence number as well: 15 + 15 characters, the arrows and a colon with two
    // digits make exactly 35. Longer texts lose the end of the value.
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
        std::string text = FormatChartTime(t, minorFormat);
        // Half the text's width, taking 5 pixels a character: 16 characters give 40.
        int L = static_cast<int>(text.size()) * 5 / 2;
        // Near the left edge the time starts at the cursor, near the right edge it ends there, and
        // in between it is centred on it.
        int x = cursorX < L + 90 ? cursorX : cursorX < plotRight - L ? cursorX - L + 2 : cursorX - 2 * L + 2;
        dc.Text(x, s.bottom - 12, text);
    }
}

void CViewChartDrv::PlaceControls()
{
    const int w = plotRight, h = plotBottom, cx = cursorX;
    m_host.PlaceControl(CTRL_CURSOR_SLIDER, {80, h + 33, w - 70, 22}, true);
    // While a split or the slider is being dragged, all the controls but the cursor slider are
    // hidden.
    bool show = !splitDrag && !sliderTracked;
    m_host.PlaceControl(CTRL_FIRST_BUTTON, {cx - 58, h + 15, 20, 18}, show);
    m_host.PlaceControl(CTRL_BACK_BUTTON, {cx - 38, h + 15, 22, 20}, show);
    m_host.PlaceControl(CTRL_SPIN, {cx - 16, h + 16, 33, 18}, show);
    m_host.PlaceControl(CTRL_FORWARD_BUTTON, {cx + 18, h + 15, 22, 20}, show);
    m_host.PlaceControl(CTRL_LAST_BUTTON, {cx + 41, h + 15, 20, 18}, show);
    if (const ChartSplit* s = Split(selectedSplit))
        m_host.PlaceControl(CTRL_SPLIT_SCROLL, {w + 4, s->top - 4, 16, s->bottom - s->top + 8}, show);
    else
        m_host.PlaceControl(CTRL_SPLIT_SCROLL, {w + 4, 46, 16, h - 42}, show);
    m_host.PlaceControl(CTRL_SCALE_BUTTON, {w + 42, show ? 30 : 20, 18, 18}, show);
    if (splitDrag)
        SelectSplit(selectedSplit);
}

// Returns false where the split has no string or address labels or no graph. True does not promise
// a text: tip is left as it was when no address is found at the position.
bool CViewChartDrv::AxisTipText(int split, int y, std::string& tip)
{
    ChartSplit* s = Split(split);
    if (!s || !(s->flags & (SPLIT_STRING | SPLIT_IP)))
        return false;
    ChartGraph* g = FirstGraphOfSplit(split);
    if (!g)
        return false;
    if (s->flags & SPLIT_STRING) {
        // The label row under y: 9 pixels above the bottom is row 0, 14 pixels above is row 1.
        // Just at the bottom the row is set to cachedCount, past the last one, which leads to the
        // total.
        int r = y > s->bottom - 4 ? g->cachedCount : (s->bottom - y - 4) / 10;
        if (r >= 0 && r < g->cachedCount && !g->stringCache.empty()) {
            const unsigned char* slot = g->stringCache.data() + r * 256;
            tip.assign(reinterpret_cast<const char*>(slot + 1), slot[0]);
        } else {
            tip = "Total strings : " + std::to_string(static_cast<int32_t>(g->largest));
        }
        return true;
    }
    if (y > s->bottom - 2) {
        tip = "Total IP Address : " + std::to_string(static_cast<int32_t>(g->largest));
        return true;
    }
    // Agrees with the labels of DrawIPLabels: at 12 pixels above the bottom, 18 / 10 = 1 gives the
    // position after firstVisible.
    uint32_t address = IPAtPosition(*g, int64_t(s->firstVisible) + (s->bottom - y + 6) / 10);
    if (address != 0)
        tip = FormatIPv4(address);
    return true;
}

// Builds a heading with the time of the column under x and a line for each graph with a value near
// y, up to 16 of them. tip is written only when something matched.
bool CViewChartDrv::ValueTipText(int split, int x, int y, std::string& tip)
{
    ChartSplit* s = Split(split);
    if (!s)
        return false;
    const int k = (x - 91) / 3;
    // x is tested itself because the division rounds towards zero: x = 90 would otherwise give
    // column 0.
    if (x < 91 || k >= g_chartColumns)
        return false;
    // The dictionary position under the pointer, the reverse of the tick placing in
    // DrawDictionaryGraph: 6 pixels above the bottom gives firstVisible + 1.
    const int64_t q = int64_t(s->firstVisible) + (s->bottom - y + 4) / 10;
    std::string text;
    int matches = 0;
    for (int i = 0; i < graphCount && matches < 16; ++i) {
        ChartGraph& g = *graphs[i];
        if (g.split != split)
            continue;
        const GraphColumn& c = g.columns[k];
        if (c.count <= 0 || c.first < 0 || c.first + c.count > g.valueCount)
            continue;
        bool match = false;
        uint32_t value = 0;
        // Stops at the first value that matches, and that one is shown. An event graph matches at
        // any height, so its first value is taken.
        for (int j = 0; j < c.count && !match; ++j) {
            uint32_t v = g.values[size_t(c.first + j)];
            if (g.type == GRAPH_EVENT) {
                match = true;
            } else if (g.type == GRAPH_IP || g.type == GRAPH_STRING) {
                match = g.indexMap && v != 0 && int64_t(v) < g.IndexEntries() && g.EntryA(v) == q;
            } else if (s->maximum > s->minimum) {
                // The value's height in the split, accepted within 3 pixels of the pointer. With a
                // range of 0 to 100 over 200 pixels, a value of 25 lies 50 above the bottom. The
                // test before it keeps the divisor above zero.
                int64_t vy = s->bottom - (int64_t(v) - s->minimum) * (s->bottom - s->top) /
                                              (int64_t(s->maximum) - s->minimum);
                match = vy >= y - 3 && vy <= y + 3;
            }
            if (match)
                value = v;
        }
        if (!match)
            continue;
        if (matches == 0) {
            const char* format = scaleIndex <= 3   ? "%d %b %Y  %Hh%M:%Ss"
                                 : scaleIndex <= 7  ? "%d %b %Y  %Hh%M"
                                 : scaleIndex <= 11 ? "%d %b %Y  %Hh"
                                                    : "%d %b %Y  ";
            std::string head = FormatChartTime(leftTime + int64_t(k) * step + s->timeShift, format);
            // Centres the heading in 60 characters: one of 20 gets 20 spaces before it and is then
            // filled up to 60.
            size_t pad = head.size() < 60 ? (60 - head.size()) / 2 : 0;
            text = std::string(pad, ' ') + head;
            text.resize(std::max<size_t>(text.size(), 60), ' ');
        }
        ++matches;
        std::string line = "\n";
        // Both forms take 23 characters before the value, so the values line up in a font of fixed
        // width.
        if (g.name.size() >= 20) {
            line += g.name.substr(0, 19) + "..: ";
        } else {
            std::string n = g.name;
            n.resize(19, ' ');
            line += n + "  : ";
        }
        if (g.type == GRAPH_IP)
            line += FormatIPv4(IPOfValue(g, value));
        else if (g.type == GRAPH_STRING) {
            std::string str;
            StringOfValue(g, value, str);
            line += str;
        } else
            line += std::to_string(static_cast<int32_t>(value)) + " ";
        text += line;
    }
    if (matches == 0)
        return false;
    tip = text;
    return true;
}
