/*
 * Holds the state of one chart and the code that changes it: setting up an empty chart, choosing
 * the scale, adding, opening, styling and removing graphs, and choosing colours and time texts. A
 * graph is opened in one path: its definition gives the type and bounds, AddGraph puts it in the
 * slot after the counted ones and opens its files, and the bounds are then turned into keys of the
 * graph's word order. The counted graphs fill the slots from 0 without gaps, and one shared
 * iterator walks them. Value buffers of destroyed graphs go to a locked shelf, from which later
 * ones can be taken.
 */
#include "console/charts/ChartModel.h"
#include "console/charts/GraphSideFiles.h"

#include "common/logformat/LogFormat.h"
#include "common/platform/Prompt.h"
#include "console/charts/ChartReading.h"
#include "console/charts/ChartRights.h"
#include "console/charts/ChartTable.h"
#include "console/results/DictionaryReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <list>
#include <mutex>
#include <sys/stat.h>

int g_chartColumns = 10;
COLORREF ChartColorTable[15] = {};

void SetChartColumns(int columns)
{
    // The upper bound is the size of each graph's array of columns, which is indexed by column
    // numbers checked against g_chartColumns alone.
    g_chartColumns = std::clamp(columns, 2, kMaxChartColumns);
}

ChartGraph::ChartGraph() : readBuffer(65536), values(1024, 0) {}

ChartGraph::~ChartGraph()
{
    // A buffer too small for the shelf is not taken by Give; it is then freed with the other
    // members.
    spare_values::Give(std::move(values));
}

namespace spare_values {
namespace {

using Kept = kept_blocks::Shelf<Buffer>;

} // namespace

// A buffer below the smallest size is left with the caller, unmoved. Otherwise it is moved out of
// the caller's hands whether or not the shelf has room.
void Give(Buffer&& buffer)
{
    if (buffer.capacity() < kSmallestSpare)
        return;
    // Declared before the lock, so it is destroyed after the lock is released: when the shelf is
    // full, the memory is given up without holding the mutex. Clearing it keeps its capacity,
    // which Take chooses by.
    Buffer spare = std::move(buffer);
    spare.clear();
    Kept& kept = Kept::Of();
    std::lock_guard lock(kept.mutex);
    if (kept.items.size() < kSpareValueBuffers)
        kept.items.push_back(std::move(spare));
}

Buffer Take(size_t capacity)
{
    Buffer buffer;
    Kept& kept = Kept::Of();
    std::lock_guard lock(kept.mutex);
    // The smallest that fits, the last kept of those (its memory the most
    // likely to be in the caches still).
    size_t best = kept.items.size();
    // Goes from the last kept to the first, and a later hit must be strictly smaller to replace
    // the best, so of equal capacities the last kept wins. The list's size as `best` means none
    // was found.
    for (size_t i = kept.items.size(); i-- > 0;) {
        const size_t c = kept.items[i].capacity();
        // Asked for 100000 with 90000, 150000 and 250000 kept: 90000 is too small, 250000 / 2 =
        // 125000 is above 100000 and so too large, and 150000 is taken. The upper limit keeps a
        // small request from using up a very large buffer.
        if (c >= capacity && c / 2 <= capacity && (best == kept.items.size() || c < kept.items[best].capacity()))
            best = i;
    }
    if (best < kept.items.size()) {
        buffer = std::move(kept.items[best]);
        // Erasing in place keeps the others in the order they were kept, on which the choice among
        // equals rests.
        kept.items.erase(kept.items.begin() + std::ptrdiff_t(best));
    }
    return buffer;
}

// The count holds for the moment of the lock; another thread may give or take a buffer right
// after.
size_t Count()
{
    Kept& kept = Kept::Of();
    std::lock_guard lock(kept.mutex);
    return kept.items.size();
}

} // namespace spare_values

// On false, `value` is left as the caller set it.
bool ChartGraph::FirstValue(int k, uint32_t& value) const
{
    if (k < 0 || k >= g_chartColumns || columns[k].count <= 0)
        return false;
    int32_t i = columns[k].first;
    // Checked against valueCount and not the vector's size, which is the capacity: elements past
    // valueCount may never have been written.
    if (i < 0 || i >= valueCount)
        return false;
    value = values[i];
    return true;
}

CViewChartDrv::CViewChartDrv(ChartHost& host, const ChartEnvironment& environment) : m_host(host), m_env(environment)
{
}

CViewChartDrv::~CViewChartDrv()
{
    // Goes over every slot rather than the counted graphs, since a graph whose data file did not
    // open stands in the slot after them.
    for (int i = 0; i < kMaxGraphs; ++i)
        if (graphs[i])
            CloseGraphFiles(*graphs[i]);
}

// Any graphs and splits the chart had are dropped, so it can be called again on a chart in use.
bool CViewChartDrv::InitChart(COLORREF bg, int index, int)
{
    // With 10 columns the slider runs from 0 to 9 and stands at 5, the same column cursorColumn
    // gets below.
    m_host.SetupSlider(20, 0, g_chartColumns - 1, g_chartColumns / 2);
    for (auto& s : splits)
        s.reset();
    for (auto& g : graphs) {
        if (g)
            CloseGraphFiles(*g);
        g.reset();
    }
    splitCount = 0;
    graphCount = 0;
    SetScale(index);
    background = bg;
    cursorMoved = true;
    splitDrag = graphDrag = false;
    dragSplit = dragGraph = 0;
    running = 0;
    showMarks = 1;
    legendMode = 3;
    cursorColumn = g_chartColumns / 2;
    selectedSplit = 1;
    int64_t now = std::time(nullptr);
    // Needs the step set by SetScale above. T is the start of the column that holds the present
    // time, and the left edge lies one window's span before it.
    T = ColumnStart(now, step);
    leftTime = T - Span();
    sliderWindows.fill(false);
    return true;
}

// The period between labels is in seconds: a step of 1 with 60 ticks gives 60. T, leftTime and the
// graphs' columns still belong to the old step until the caller refills them.
void CViewChartDrv::SetScale(int index)
{
    scaleIndex = ClampScaleIndex(index);
    const ChartScale& row = kChartScales[scaleIndex];
    ticks = row.ticks;
    majorFormat = row.majorFormat;
    minorFormat = row.minorFormat;
    step = row.step;
    labelPeriod = int64_t(step) * ticks;
}

void CViewChartDrv::FitScaleToEventTimes()
{
    if (EventTimes() != EventTimeHolds::DateOnly)
        return;
    // A point of a log of dates alone stands for its whole day: the data reaches the end of
    // its last day.
    int64_t first = 0, last = 0;
    // Scale indexes rise from fine to coarse, so the smaller index is the finer scale and a day is
    // the coarsest result. dateScale is set even when the chart keeps a coarser scale below.
    dateScale = DataSpan(first, last) ? std::min(ScaleHolding(first, last + 86399), kDayScale) : kDayScale;
    if (kChartScales[scaleIndex].step <= 86400)
        SetScale(dateScale);
}

bool CViewChartDrv::DataSpan(int64_t& first, int64_t& last)
{
    // The largest value stands for "no first record found" and is tested after the loop; a graph
    // whose first time is 0 or less does not lower it.
    first = std::numeric_limits<int64_t>::max();
    last = 0;
    for (int i = 0; i < graphCount; ++i) {
        ChartGraph* g = graphs[size_t(i)].get();
        if (!g || g->dataFd < 0)
            continue;
        // Both calls use the graph's own reader, so its place is lost and a graph in the middle of
        // a fill must not be passed through here.
        ReadFirstRecord(*g);
        const int64_t end = FindLastRecord(*g);
        // The graph is read again from its start by whoever places the chart.
        g->position = 0;
        g->bufferLength = 0;
        g->endOfData = false;
        if (g->firstTime > 0)
            first = std::min(first, g->firstTime);
        last = std::max(last, end);
    }
    if (first == std::numeric_limits<int64_t>::max() || last <= 0)
        return false;
    // Keeps the span from running backwards, so callers can rely on first <= last.
    last = std::max(last, first);
    return true;
}

int CViewChartDrv::ScaleHolding(int64_t first, int64_t last)
{
    for (int i = 0; i < kChartScaleCount; ++i) {
        const int64_t s = kChartScales[i].step;
        // Compares column starts, not the times themselves, because both end columns must be
        // shown. With 10 columns and a step of 60, starts 540 s apart are 9 columns apart and fit;
        // 600 s makes 10, which would take an eleventh column.
        if ((ColumnStart(last, s) - ColumnStart(first, s)) / s < g_chartColumns)
            return i;
    }
    return kChartScaleCount - 1;
}

// One signed graph makes the whole split signed, whatever the others are; a split without graphs
// is unsigned.
WordOrder CViewChartDrv::SplitOrder(int split) const
{
    for (int i = 0; i < graphCount; ++i)
        if (graphs[size_t(i)] && graphs[size_t(i)]->split == split && graphs[size_t(i)]->order == WordOrder::Signed)
            return WordOrder::Signed;
    return WordOrder::Unsigned;
}

// The graph is built in the slot after the counted ones and counted once its file is open and
// found readable. A caller that gets a pointer back must therefore not take it as proof that the
// graph is in the chart.
ChartGraph* CViewChartDrv::AddGraph(const std::string& graphName, int origin, const std::string& dataPath, int type)
{
    if (graphCount >= kMaxGraphs) {
        promptMessage("Tessaron", "Maximum graph attemp in the chart", PromptIcon::Error);
        return nullptr;
    }
    auto& slot = graphs[graphCount];
    // A graph left here uncounted by an earlier call is closed before it is replaced.
    if (slot)
        CloseGraphFiles(*slot);
    slot = std::make_unique<ChartGraph>();
    // The checks given to the bookmarks below capture this reference. It stays valid when
    // RemoveGraph shifts the slots, as that moves the pointers and not the graphs.
    ChartGraph& g = *slot;
    g.name = graphName.substr(0, 127);
    g.origin = origin;
    g.dataPath = dataPath.substr(0, 255);
    g.type = type;
    g.order = type == GRAPH_DECIMAL ? wordOrderOf(FF_DECIMAL) : WordOrder::Unsigned;
    g.id = graphCount;
    // A graph file of a chart or a declared one says beside it what its times
    // hold of the log and whether a Decimal graph's values are unsigned; a
    // capture run's graph is told by the one who adds it.
    if (origin != ORIGIN_CAPTURE) {
        const GraphDefinition def = GraphDefinition::Read(ReplaceTail(g.dataPath, 4, ".ini"));
        g.eventTimes = def.eventTimes;
        if (type == GRAPH_DECIMAL && def.unsignedValues)
            g.order = WordOrder::Unsigned;
    }
    // The graph's bookmark file is written only for a profile that may change what it belongs to.
    g.bookmarks.SetWriteCheck(
        [this, &g] { return BookmarkChangeRefusal(m_env.ChartsFolder(), m_env.graphTree, name, g.dataPath); });
    // It is written only where it is the graph's own: a file of another kind at its name, or one of
    // the installation's files, is refused with its path before anything is written.
    g.bookmarks.SetFileCheck([this, &g](const std::string& path, bool keptAside) {
        const std::string refusal =
            GraphSideFileRefusal(path, GraphSideFile::Bookmarks, g.dataPath, m_env.ChartsFolder(), {}, keptAside, g.name);
        return refusal.empty() ? refusal
                               : "The bookmarks of \"" + g.name + "\" are not saved: " + refusal +
                                     ". That file is kept as it is.";
    });
    // A copy, because OpenGraphFiles takes the path by a reference it may change, and g.dataPath
    // has to stay as given.
    std::string path = g.dataPath;
    bool open = OpenGraphFiles(g, path);
    if (open) {
        // A file that holds what no graph writer writes (random bytes, another file under the
        // name) is said and left as it is; the graph shows nothing of it.
        if (const std::string damage = chart_reading::GraphDataDamage(g.dataFd); !damage.empty()) {
            promptMessage("Tessaron",
                          "The graph file \"" + ReplaceTail(g.dataPath, 4, ".grf") +
                              "\" cannot be charted: " + damage + ". The file is kept as it is.",
                          PromptIcon::Warning);
            CloseGraphFiles(g);
            open = false;
        }
    }
    if (open) {
        // Points are 8 bytes each: a file that ends inside one was cut.
        struct stat st {};
        // A file of 20 bytes holds two points and 4 bytes of a third. Unlike a damaged file, a cut
        // one stays open and is charted.
        if (::fstat(g.dataFd, &st) == 0 && st.st_size % 8 != 0)
            promptMessage("Tessaron",
                          "The graph file \"" + ReplaceTail(g.dataPath, 4, ".grf") + "\" is cut: its " +
                              std::to_string(st.st_size) +
                              " bytes are no whole number of 8-byte points, the graph shown may be incomplete.",
                          PromptIcon::Warning);
        // The texts of a String graph copied into a chart folder: a damaged dictionary would
        // show its values as bare numbers.
        if (origin == ORIGIN_CHART && type == GRAPH_STRING)
            if (const std::string problem = CheckTextDictionaryFiles(ReplaceTail(g.dataPath, 4, ""));
                !problem.empty())
                promptMessage("Tessaron",
                              "The texts of the graph \"" + g.name + "\" cannot be read whole: " + problem +
                                  ". Its values may show as numbers.",
                              PromptIcon::Warning);
    }
    ClearColumns(g);
    ApplyGraphBounds(g);
    if (open) {
        ++graphCount;
        // These reads learn the graph's first and last times. The reader is then put back to the
        // file's start and the record read is dropped, so that the first fill begins with the
        // first record.
        ReadRecord(g);
        ReadFirstRecord(g);
        FindLastRecord(g);
        g.position = 0;
        g.bufferLength = 0;
        g.pending = false;
    }
    int highest = 0;
    // Graphs of the same name are told apart by a number one above the highest in use, not by
    // their count: if 1 and 3 are left after 2 was removed, the new one gets 4 and not a second 3.
    for (int i = 0; i < graphCount; ++i)
        if (graphs[i].get() != &g && graphs[i]->name == g.name)
            highest = std::max(highest, graphs[i]->occurrence);
    g.occurrence = highest + 1;
    return &g;
}

// The definition comes from the given path, else from the chart's folder, else from the declared
// graph of that name. The data file is expected beside it, under the same name with the ending
// ".grf".
ChartGraph* CViewChartDrv::OpenGraph(const std::string& chartName, const std::string& graphName,
                                     const char* definitionPath)
{
    std::string ini;
    if (definitionPath) {
        ini = definitionPath;
    } else if (!chartName.empty()) {
        ini = (m_env.ChartsFolder() / chartName / (graphName + ".ini")).string();
    } else {
        std::string file = DeclaredGraphFile(m_env.graphTree, graphName);
        if (file.empty())
            return nullptr;
        ini = DeclaredDefinitionPath(file);
    }
    GraphDefinition def = GraphDefinition::Read(ini);
    if (!def.DefinesGraph())
        return nullptr;
    std::string data = ReplaceTail(ini, 4, ".grf");
    ChartGraph* g = AddGraph(graphName, chartName.empty() ? ORIGIN_LIST : ORIGIN_CHART, data, def.type);
    if (!g)
        return nullptr;
    // Comes after AddGraph, which settles the word order the bounds are converted with.
    return SetGraphBounds(g, def.minTS, def.minValue, def.maxTS, def.maxValue);
}

// Replaces all four bounds, also with "none" where the definition gives none, whereas
// ApplyGraphBounds leaves those values alone. The graph's order must be final, since the keys
// depend on it.
ChartGraph* CViewChartDrv::SetGraphBounds(ChartGraph* g, int32_t minTS, int32_t minValue, int32_t maxTS,
                                          int32_t maxValue)
{
    if (!g)
        return g;
    // The bounds' times are graph time words (-1: none).
    g->timeOfSmallest = minTS == -1 ? -1 : GraphWordTime(minTS);
    g->defMinTS = minTS;
    g->smallest = g->defMinValue = GraphBoundKey(g->order, minValue, minTS, true);
    g->timeOfLargest = maxTS == -1 ? -1 : GraphWordTime(maxTS);
    g->defMaxTS = maxTS;
    g->largest = g->defMaxValue = GraphBoundKey(g->order, maxValue, maxTS, false);
    return g;
}

void CViewChartDrv::SetGraphOrder(ChartGraph& g, WordOrder order)
{
    if (g.order == order)
        return;
    // The bounds go back to stored words while the old order still holds; once g.order changes,
    // their keys would be read as other numbers.
    const int32_t minValue = GraphBoundWord(g.order, g.defMinValue, true);
    const int32_t maxValue = GraphBoundWord(g.order, g.defMaxValue, false);
    g.order = order;
    // What was read as keys of the other order is read again.
    g.bufferLength = 0;
    g.pending = false;
    g.periods.Clear();
    g.drawn.Clear();
    // The values in the columns are keys of the old order too; the caller has to fill the graph
    // again.
    ClearColumns(g);
    SetGraphBounds(&g, g.defMinTS, minValue, g.defMaxTS, maxValue);
}

// The time decides whether a marker word is a real bound: a lowest word of -1 with time -1 means
// none, but -1 with a time is the value -1 and is converted.
uint32_t GraphBoundKey(WordOrder order, int32_t word, int32_t time, bool lowest)
{
    // A bound the definition does not give: -1 for the lowest, 0 for the highest, without a time.
    if (time == -1 && word == (lowest ? -1 : 0))
        return lowest ? kNoValue : 0;
    return ChartKeyOfWord(order, word);
}

// "None" comes back as the word that GraphBoundKey, given time -1, reads as none again, so a
// missing bound stays missing through a change of order.
int32_t GraphBoundWord(WordOrder order, uint32_t key, bool lowest)
{
    if (key == (lowest ? kNoValue : 0))
        return lowest ? -1 : 0;
    return ChartWordOfKey(order, key);
}

void CViewChartDrv::ApplyGraphBounds(ChartGraph& g)
{
    if (g.defMinTS != -1)
        g.timeOfSmallest = GraphWordTime(g.defMinTS);
    if (g.defMinValue != kNoValue)
        g.smallest = g.defMinValue;
    if (g.defMaxTS != -1)
        g.timeOfLargest = GraphWordTime(g.defMaxTS);
    if (g.defMaxValue != kNoValue)
        g.largest = g.defMaxValue;
    // Comes last, so for a String graph it overrides a lowest value from the definition.
    if (g.type == GRAPH_STRING)
        g.smallest = 1;
}

// A negative argument keeps what the graph has, so a caller can change one property alone. Widths
// above 3 become 3, and a colour beyond 24 bits is ignored.
void CViewChartDrv::SetGraphStyle(ChartGraph* g, int split, int64_t colour, int width)
{
    if (!g)
        return;
    if (colour >= 0 && colour < 0x1000000)
        g->colour = static_cast<COLORREF>(colour);
    if (split >= 0)
        g->split = split;
    if (width >= 0)
        g->width = std::min(width, 3);
    if (g->type == GRAPH_STRING)
        FillStringCache(*g);
}

void CViewChartDrv::RemoveGraph(int index)
{
    if (index < 0 || index >= graphCount)
        return;
    CloseGraphFiles(*graphs[index]);
    // Shifts every slot and not just the counted ones, so an uncounted graph stays right after
    // them. The first move destroys the removed graph, and the indexes of all later graphs drop by
    // one.
    for (int i = index; i + 1 < kMaxGraphs; ++i)
        graphs[i] = std::move(graphs[i + 1]);
    // Matters when the last slot itself is removed: the loop then does nothing, and this is what
    // frees the graph.
    graphs[kMaxGraphs - 1].reset();
    --graphCount;
    m_host.ReloadGotoBar(running != 0);
    UpdateSliderValues();
}

// Gives the first graph of that exact name; further ones of the same name, told apart by their
// occurrence, are not reached this way.
int CViewChartDrv::FindGraph(const std::string& graphName) const
{
    for (int i = 0; i < graphCount; ++i)
        if (graphs[i]->name == graphName)
            return i;
    return -1;
}

// Split 0 stands for every split. The place is kept in the chart's single iterator, so a walk
// begun inside another one moves the outer walk too.
ChartGraph* CViewChartDrv::NextGraph(int split)
{
    while (iterator < graphCount) {
        ChartGraph* g = graphs[iterator++].get();
        if (split == 0 || g->split == split)
            return g;
    }
    return nullptr;
}

ChartGraph* CViewChartDrv::FirstGraphOfSplit(int split)
{
    iterator = 0;
    return NextGraph(split);
}

bool CViewChartDrv::IsCompatible(const ChartGraph& g, const ChartSplit& s)
{
    if (s.flags & SPLIT_ANY)
        return true;
    // Types 0 and 3 both need the event flag. A type not listed here fits no split but one with
    // SPLIT_ANY.
    switch (g.type) {
    case 0:
    case 3: return (s.flags & SPLIT_EVENT) != 0;
    case 1: return (s.flags & SPLIT_DECIMAL) != 0;
    case 2: return (s.flags & SPLIT_IP) != 0;
    case 5: return (s.flags & SPLIT_STRING) != 0;
    default: return false;
    }
}

// A split number outside 1 to splitCount fits no graph.
bool CViewChartDrv::IsCompatible(const ChartGraph& g, int split) const
{
    const ChartSplit* s = Split(split);
    return s && IsCompatible(g, *s);
}

void CViewChartDrv::VisitGraphs()
{
    iterator = 0;
    // The hook's result is not used. A hook that starts a walk of its own moves this loop's
    // iterator.
    while (ChartGraph* g = NextGraph(0))
        GraphHook(*g);
}

// ---- colours -------------------------------------------------------------------

bool BrightnessDiffers(COLORREF a, COLORREF b)
{
    auto brightness = [](COLORREF c) {
        int r = static_cast<int8_t>(c & 0xFF), g = static_cast<int8_t>((c >> 8) & 0xFF),
            bl = static_cast<int8_t>((c >> 16) & 0xFF);
        return (r * 114) / 1000 + g * 587 + bl * 299;
    };
    return std::abs(brightness(a) - brightness(b)) > 125;
}

// Adds up the differences of the three channels, at most 765. Black against 0x646464 gives 3 * 100
// = 300, which passes a limit of 250 but not one of 375.
bool ColorDiffers(COLORREF a, COLORREF b, int limit)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        d += std::max(x, y) - std::min(x, y);
    }
    return d > limit;
}

int ChartColorCandidates(COLORREF bg)
{
    std::list<COLORREF> taken;
    for (COLORREF c = 0; c < 0xFFFFFF; c += 5) {
        if (!BrightnessDiffers(bg, c) || !ColorDiffers(bg, c, 375))
            continue;
        // Compares with the last colour taken alone, which keeps the list short while the whole
        // colour range is sampled; earlier colours may still be too close.
        if (taken.empty() || (ColorDiffers(taken.back(), c, 250) && BrightnessDiffers(taken.back(), c)))
            taken.push_back(c);
    }
    // Now compares each colour left with all later ones, at a lower limit, and the earlier of a
    // close pair stays. Erasing from a list leaves `it` valid.
    for (auto it = taken.begin(); it != taken.end(); ++it) {
        for (auto later = std::next(it); later != taken.end();) {
            if (!(ColorDiffers(*it, *later, 100) && BrightnessDiffers(*it, *later)))
                later = taken.erase(later);
            else
                ++later;
        }
    }
    int i = 0;
    for (auto it = taken.begin(); it != taken.end() && i < 15; ++it)
        ChartColorTable[i++] = *it;
    int n = static_cast<int>(taken.size());
    // With 9 colours left the last index is 8, with 40 it is 14, the end of the table. Entries
    // beyond the result are not written here, so callers must stay within it.
    return n < 16 ? n - 1 : 14;
}

std::string FormatChartTime(int64_t t, const char* format)
{
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm))
        return {};
    char buf[128];
    // strftime returns 0 when the text does not fit the buffer, which gives an empty string and
    // not a cut one.
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

EventTimeHolds CViewChartDrv::EventTimes() const
{
    // Without this return the loop would leave Nothing, and TimeText would give no times for a
    // chart without graphs.
    if (graphCount <= 0)
        return EventTimeHolds::DateAndTime;
    EventTimeHolds holds = EventTimeHolds::Nothing;
    for (int i = 0; i < graphCount; ++i)
        if (graphs[size_t(i)])
            holds = eventTimeHoldsJoined(holds, graphs[size_t(i)]->eventTimes);
    return holds;
}

// `noTime` is used just when the logs hold neither date nor time; formats that are cut down to
// nothing give an empty text even when it is given.
std::string CViewChartDrv::TimeText(int64_t t, const char* format, const char* fallback, const char* noTime) const
{
    const EventTimeHolds holds = EventTimes();
    if (holds == EventTimeHolds::Nothing)
        return noTime != nullptr ? std::string(noTime) : std::string();
    std::string cut = eventTimeFormat(format, holds);
    if (cut.empty() && fallback != nullptr)
        cut = eventTimeFormat(fallback, holds);
    return cut.empty() ? std::string() : FormatChartTime(t, cut.c_str());
}
