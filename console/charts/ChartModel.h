#pragma once
// One chart of the chart window (CViewChartDrv): its splits (horizontal bands,
// split 1 the lowest), its graphs (up to 64) read from their graph files into
// per-column value lists, its time axis, drawing and navigation. Widget-free:
// the window that shows it implements ChartHost. Not thread-safe: the UI
// thread's (filling many columns, it reads their records ahead and fills the
// graphs of other splits than the selected one on the shared ChartWorkers,
// and a paint computes many columns' marks there, waiting for them). Charts
// own their splits and graphs; not copyable.

#include "common/logformat/EventTimeFormat.h"
#include "console/charts/BookmarkStore.h"
#include "console/charts/ChartCanvas.h"
#include "console/charts/ChartPeriodCache.h"
#include "console/charts/ChartScale.h"
#include "console/charts/ChartValueKeys.h"
#include "console/charts/FinalRecordReader.h"
#include "console/charts/GraphDefinition.h"
#include "console/charts/KeptBlocks.h"
#include "console/results/GraphTimeWord.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

class CViewChartDrv;
struct ChartGraph;
struct ChartEnvironment;

// The number of columns every chart shows; set by the window layout, kept in 2 .. 400.
extern int g_chartColumns;
inline constexpr int kMaxChartColumns = 400;
// Sets g_chartColumns to `columns` cut to 2 .. 400.
void SetChartColumns(int columns);

inline constexpr int kMaxSplits = 30;
inline constexpr int kMaxGraphs = 64;
inline constexpr uint32_t kNoValue = 0xFFFFFFFFu;

enum SplitFlags : int32_t {
    SPLIT_ANY = 0x01, SPLIT_AUTOFIT = 0x02, SPLIT_KEEP_MIN = 0x04, SPLIT_KEEP_MAX = 0x08,
    SPLIT_DECIMAL = 0x10, SPLIT_IP = 0x20, SPLIT_STRING = 0x40, SPLIT_EVENT = 0x80,
};
enum GraphMode : int32_t { GRAPH_MODE_DEFAULT = 1, GRAPH_MODE_AVERAGE = 2, GRAPH_MODE_MAX = 3, GRAPH_MODE_MIN = 4 };
enum GraphOrigin : int32_t { ORIGIN_LIST = 1, ORIGIN_CHART = 2, ORIGIN_CAPTURE = 3 };

// Chart commands that move the view.
enum ChartCommand : int {
    CMD_NEXT_HOUR = 32878, CMD_NEXT_DAY = 32879, CMD_NEXT_WEEK = 32880, CMD_NEXT_MONTH = 32881,
    CMD_PREV_HOUR = 32882, CMD_PREV_DAY = 32883, CMD_PREV_WEEK = 32884, CMD_PREV_MONTH = 32885,
    CMD_GOTO_MIN = 32914, CMD_GOTO_MAX = 32917,
};

// Mouse cursors a chart asks the window to show.
enum ChartCursor : int {
    CURSOR_ARROW = 0, CURSOR_GRAPH_DRAG = 291, CURSOR_SPLIT_DRAG = 292, CURSOR_HOT = 293,
    CURSOR_GRAPH_OUT = 327, CURSOR_GRAPH_COPY = 330,
};
// Mouse key flags as the window passes them.
enum ChartMouseFlags : int { MOUSE_LEFT = 0x0001, MOUSE_CTRL = 0x0008 };

// Controls of the chart window that a chart places.
enum ChartControlId : int {
    CTRL_SCALE_BUTTON = 1070, CTRL_BACK_BUTTON = 1115, CTRL_FORWARD_BUTTON = 1116, CTRL_CURSOR_SLIDER = 1118,
    CTRL_ZOOM_IN_BUTTON = 1121, CTRL_ZOOM_OUT_BUTTON = 1122, CTRL_SPIN = 1548, CTRL_SPLIT_SCROLL = 1635,
};

// What a chart asks of the window that shows it. Every member but the canvases
// has a default that does nothing, so a test or a report writer implements
// only what it needs.
class ChartHost {
public:
    virtual ~ChartHost() = default;
    // True when the window shows a chart tab and `chart` is its current one.
    virtual bool IsCurrent(const CViewChartDrv& chart) const { (void)chart; return true; }
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // The screen-sized memory bitmap (created on the first call) and the window.
    virtual ChartCanvas* MemoryCanvas() = 0;
    virtual ChartCanvas* WindowCanvas() = 0;
    // Copies a rectangle of the memory bitmap to the same place on the window.
    virtual void CopyMemoryToWindow(const ChartRect& rect) { (void)rect; }
    virtual void RedrawControls() {}
    virtual void PlaceControl(int id, const ChartRect& rect, bool visible) { (void)id; (void)rect; (void)visible; }
    // The cursor slider.
    virtual void SetupSlider(int tickFrequency, int minimum, int maximum, int position)
    { (void)tickFrequency; (void)minimum; (void)maximum; m_slider = position; }
    virtual int SliderPosition() const { return m_slider; }
    virtual void SetSliderPosition(int position) { m_slider = position; }
    // The split scroll bar (1635) of String and IP splits.
    virtual void SetSplitScroll(bool enabled, int maximum, int page, int position)
    { (void)enabled; (void)maximum; (void)page; (void)position; }
    virtual void StopRun() {}
    // Reloads the goto bar (toolbar 10350) with "Chart", "Split", "Graph", "Play" or "Pause", ...
    virtual void ReloadGotoBar(bool running) { (void)running; }
    // The "Chart Edit" dialog on the chart; true on OK.
    virtual bool RunChartEdit(CViewChartDrv& chart) { (void)chart; return false; }
    // The "Split Properties" dialog on the chart.
    virtual void RunSplitProperties(CViewChartDrv& chart) { (void)chart; }
    // Opens a "Slider Values" window for the chart (and graph, may be null); false when it cannot.
    virtual bool OpenSliderValues(CViewChartDrv& chart, int slot, ChartGraph* graph)
    { (void)chart; (void)slot; (void)graph; return false; }
    enum class SliderValuesAction { Refresh, Update, Close };
    virtual void SliderValues(CViewChartDrv& chart, SliderValuesAction action) { (void)chart; (void)action; }
    // The graph list shows its entries again the next time it is shown.
    virtual void MarkGraphListStale() {}

private:
    int m_slider = 0;
};

struct GraphColumn {
    int32_t first = 0;   // index of the column's first value in the value buffer
    int32_t count = 0;
    uint64_t serial = 0;  // which fill of the graph the values come from (0: none)
    // The kept period the values are (id 0: none), by its key.
    uint64_t periodId = 0;
    int64_t periodStart = 0;
    int32_t periodStep = 0;
    int32_t periodMode = 0;
};

struct ChartSplit {
    int32_t flags = 0;            // SplitFlags, "Axe"
    int32_t pos = 0;              // top above the plot bottom in 1/10000 of the plot height, "Pos"
    int32_t shiftUnit = 0;        // time shift choice of the Split Properties dialog
    int32_t shiftCount = 0;
    int32_t firstVisible = 0;     // String/IP: dictionary position at the bottom
    int32_t lastScroll = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    bool fixedRange = false;
    uint32_t minimum = 0;         // "Ymin"
    uint32_t maximum = 0;         // "Ymax"
    int32_t timeShift = 0;        // "Dtime", seconds
};

// An allocator that leaves new elements unset: the value buffer's size is its
// capacity as reading sees it, and only its first valueCount values are read,
// so growing it need not write the rest first. Buffers of kLargeBuffer bytes
// or more are kept blocks (kept_blocks): a value buffer set aside at its
// largest comes in huge pages, or written already by a graph that closed.
inline constexpr size_t kLargeBuffer = size_t(2) << 20;
template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n >= kLargeBuffer / sizeof(T))
            return static_cast<T*>(kept_blocks::Take(n * sizeof(T)));
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, size_t n)
    {
        if (n >= kLargeBuffer / sizeof(T))
            kept_blocks::Give(p, n * sizeof(T));
        else
            std::allocator<T>::deallocate(p, n);
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Value buffers of graphs that were closed, set aside for the graphs that
// grow theirs next: their memory was written already, so filling them again
// costs no page faults (on some systems writing fresh memory costs more than
// reading the records that fill it). At most kSpareValueBuffers of them are
// kept, each large enough to be worth it; thread-safe (the graphs of a fill
// grow their buffers side by side).
namespace spare_values {
using Buffer = std::vector<uint32_t, UnsetAllocator<uint32_t>>;
inline constexpr size_t kSpareValueBuffers = 8;
// Buffers of fewer values are freed rather than kept.
inline constexpr size_t kSmallestSpare = 65536;
// Keeps the buffer (emptied) when it holds at least kSmallestSpare values and
// there is room; else frees it.
void Give(Buffer&& buffer);
// A kept buffer of a capacity from `capacity` to twice that, empty (the
// smallest such, the last kept of those); an empty buffer without memory
// when none is kept.
Buffer Take(size_t capacity);
// How many are kept.
size_t Count();
} // namespace spare_values

// One graph of a chart with its open files and its columns.
struct ChartGraph {
    ChartGraph();
    ~ChartGraph();
    ChartGraph(const ChartGraph&) = delete;
    ChartGraph& operator=(const ChartGraph&) = delete;

    std::string name;
    std::string dataPath;
    int32_t type = 0;
    // How its stored words read as numbers: Signed for Decimal graphs (but
    // those of hexadecimal fields), Unsigned otherwise. Every value the graph
    // holds in memory is a key of this order (ChartValueKeys.h).
    WordOrder order = WordOrder::Unsigned;
    int32_t occurrence = 0;
    int32_t split = 0;
    int32_t id = 0;
    COLORREF colour = 0;
    int32_t width = 2;
    int32_t origin = ORIGIN_LIST;
    int32_t legendY = 0;
    std::string legendText;
    // What the times of its points hold of the log (from its run's log
    // format, or its definition file).
    EventTimeHolds eventTimes = EventTimeHolds::DateAndTime;
    bool endOfData = false;
    bool searchRestart = true;

    // Data file: read through a buffer of positioned reads.
    int dataFd = -1;
    int64_t position = 0;            // file offset of the next record
    std::vector<char> readBuffer;
    int64_t bufferStart = 0;
    int64_t bufferLength = 0;
    int64_t bufferFinal = 0;         // offsets below it were past the writer's reach when the buffer was read

    // String file and its cache of 64 slots of [length][text].
    int stringFd = -1;
    std::vector<unsigned char> stringCache;
    int32_t cachedCount = 0;
    int32_t firstCached = 0;
    uint32_t cacheLargest = 0;

    // Index file, mapped read-only.
    int indexFd = -1;
    const unsigned char* indexMap = nullptr;
    int64_t mappedSize = 0;

    int64_t firstTime = 0;
    int64_t recordTime = 0;          // time of the current record
    int64_t lastTime = 0;
    int64_t timeOfLargest = -1;
    int64_t timeOfSmallest = -1;
    int32_t defMaxTS = -1;
    int32_t defMinTS = -1;
    uint32_t recordValue = 0;        // value of the current record
    // A record read and not consumed yet (a separate flag: a value of 0xFFFFFFFF is a value).
    bool pending = false;
    uint32_t columnResult = kNoValue;
    // Whether AggregateColumn's last call gave the column a result (columnResult): every key,
    // 0xFFFFFFFF too, is a value.
    bool columnHasResult = false;
    uint32_t largest = 0;
    uint32_t smallest = kNoValue;
    uint32_t defMaxValue = 0;
    uint32_t defMinValue = kNoValue;
    BookmarkStore bookmarks;
    bool bookmarksSaved = false;
    int32_t lastSearched = -1;

    std::vector<uint32_t, UnsetAllocator<uint32_t>> values;   // value buffer (its size is the capacity)
    int32_t valueCount = 0;
    size_t valueCap = 0;             // the size the buffer stopped doubling at; 0 before
    std::array<GraphColumn, kMaxChartColumns> columns{};
    uint64_t fillSerial = 0;         // the last serial given to a column
    ChartPeriodCache periods;        // whole periods already read
    ColumnDrawCache drawn;           // marks of the columns on screen
    int64_t knownIds = 0;            // ids of the dictionary seen so far (it only grows)
    // Columns filled straight from final records, and taken from those read
    // ahead (counted for tests and benchmarks).
    uint64_t fastColumns = 0;
    uint64_t aheadColumns = 0;
    // Columns made of the kept periods of a finer scale (counted the same way).
    uint64_t composedColumns = 0;

    // Dictionary entries mapped (mapped size / 8).
    int64_t IndexEntries() const { return mappedSize / 8; }
    // Entry e of the index (e < IndexEntries()).
    int32_t EntryA(int64_t e) const
    {
        int32_t v;
        std::memcpy(&v, indexMap + e * 8, 4);
        return v;
    }
    int32_t EntryB(int64_t e) const
    {
        int32_t v;
        std::memcpy(&v, indexMap + e * 8 + 4, 4);
        return v;
    }
    // The first value of column k, or false when it holds none.
    bool FirstValue(int k, uint32_t& value) const;
};

// The distinct values of the column being filled: values below 2^20 (every
// dictionary id, most decimals) as one byte each, with the values set listed
// to clear them for the next column (a byte per value, unlike a bit, is
// written without waiting for the value before it that fell in the same
// word); larger ones, a few compared directly, more in an open-addressing
// table on stamps (starting a column costs nothing).
class ColumnValueSet {
public:
    ColumnValueSet() = default;
    // Its memory, its flags cleared, is set aside for the next set (see Allocate).
    ~ColumnValueSet();
    ColumnValueSet(ColumnValueSet&&) noexcept = default;
    ColumnValueSet& operator=(ColumnValueSet&&) noexcept = default;

    void NewColumn()
    {
        // Through locals: a byte written may alias the members.
        unsigned char* const flags = m_flags.get();
        const uint32_t* const list = m_list.data();
        for (size_t i = 0, n = m_listed; i < n; ++i)
            flags[list[i]] = 0;
        m_listed = 0;
        m_count = 0;
    }
    // True when the value was in the column already; else adds it.
    [[gnu::always_inline]] bool Seen(uint32_t value)
    {
        if (value >= kDirect)
            return SeenLarge(value);
        if (!m_flags)
            Allocate();
        if (m_flags[value])
            return true;
        m_flags[value] = 1;
        if (m_listed == m_list.size())
            m_list.resize(std::max<size_t>(2 * m_list.size(), 4096));
        m_list[m_listed++] = value;
        return false;
    }
    // Takes the values of `n` records (a value 4 bytes after its time, the
    // records 8 bytes apart), as Seen takes them one
    // after the other: writes those that were not in the column to `out`, in
    // order, and returns their count; widens high and low to all of them.
    size_t AddRecords(const int32_t* records, size_t n, uint32_t* out, uint32_t& high, uint32_t& low);

private:
    static constexpr uint32_t kDirect = uint32_t(1) << 20;
    bool SeenLarge(uint32_t value);
    void Allocate();
    struct FreeFlags {
        void operator()(unsigned char* p) const;
    };
    // kDirect bytes, 1 for a value in the column: those of a set that went,
    // cleared, while a few are kept (with their lists); else zeroed by the
    // system, so that only the pages of values met cost memory.
    std::unique_ptr<unsigned char[], FreeFlags> m_flags;
    std::vector<uint32_t> m_list;   // values below kDirect set in the column
    size_t m_listed = 0;

    void NewTableColumn();
    void Insert(uint32_t value);
    void Grow();

    std::vector<uint32_t> m_keys;
    std::vector<uint32_t> m_stamps;
    uint32_t m_stamp = 0;
    uint32_t m_shift = 26;
    int32_t m_count = 0;
    std::array<uint32_t, 8> m_small{};
};

class CViewChartDrv {
public:
    CViewChartDrv(ChartHost& host, const ChartEnvironment& environment);
    ~CViewChartDrv();
    CViewChartDrv(const CViewChartDrv&) = delete;
    CViewChartDrv& operator=(const CViewChartDrv&) = delete;

    // ---- model ------------------------------------------------------------
    // Sets up an empty chart; the scale index is cut to 0..18. Always true.
    bool InitChart(COLORREF background, int scaleIndex, int unused = 0);
    // Takes the row of ChartScale at the index (cut to 0..18): step, ticks, label formats.
    // The view is not moved; the caller refills it (GotoTime).
    void SetScale(int index);
    // A chart whose graphs' logs give dates alone opens at the finest scale at which all its
    // data, its last day whole, fits the window, a day at most (a week of days then spreads over
    // the window rather than over its last columns; each day's point stands in one column of
    // its day, at the apply's time of day as its event time does); that scale is the finest it
    // zooms to (dateScale). A date-only chart at a coarser scale, and other charts, keep theirs.
    void FitScaleToEventTimes();
    // The first and the last time of the chart's data (over its graphs); false without data.
    bool DataSpan(int64_t& first, int64_t& last);
    // The finest scale at which times `first` to `last` fit the window from the column of
    // `first`; the coarsest scale when none does.
    static int ScaleHolding(int64_t first, int64_t last);
    // Where a chart opens: from its data's first column when the whole of it fits the window
    // (the first column shown holds data; a cursor off the data goes to its last column), else,
    // as `atEnd` asks, at its last data (GotoLast) or its first (Rewind). The data is that of
    // every graph: the earliest first point and the latest last one. Without data, nothing
    // moves at the end, a rewind otherwise.
    void OpenOnData(bool atEnd);
    // Adds a graph reading `dataPath`; null (after a message) with 64 graphs. A
    // graph whose data file does not open is returned but not counted.
    ChartGraph* AddGraph(const std::string& name, int origin, const std::string& dataPath, int type);
    // Opens a graph from its definition (see the chart file); null when it defines no graph.
    ChartGraph* OpenGraph(const std::string& chartName, const std::string& graphName, const char* definitionPath);
    ChartGraph* SetGraphBounds(ChartGraph* graph, int32_t minTS, int32_t minValue, int32_t maxTS, int32_t maxValue);
    // Makes the graph read its words in `order` (a Decimal graph of a
    // hexadecimal field reads them unsigned): its bounds kept, its values read again.
    void SetGraphOrder(ChartGraph& graph, WordOrder order);
    void ApplyGraphBounds(ChartGraph& graph);
    void SetGraphStyle(ChartGraph* graph, int split, int64_t colour, int width);
    void RemoveGraph(int index);
    int FindGraph(const std::string& name) const;
    ChartGraph* NextGraph(int split);
    ChartGraph* FirstGraphOfSplit(int split);
    static bool IsCompatible(const ChartGraph& graph, const ChartSplit& split);
    bool IsCompatible(const ChartGraph& graph, int split) const;
    void VisitGraphs();
    virtual bool GraphHook(ChartGraph& graph) { (void)graph; return false; }

    // ---- chart file -----------------------------------------------------------
    // Writes the chart's folder under ResultPath/Charts and its "Chart.gcf" (an old
    // "Chart.gcf" that does not read whole is kept as "Chart.gcf.damaged" first);
    // false when the name cannot be a folder name or a file cannot be written, and,
    // writing nothing, when the acting profile may not change the chart (ChartChangeRefusal;
    // its text in `refusal` when given).
    bool SaveChart(std::string* refusal = nullptr);
    // Copies a captured graph's files into the chart's folder; false (nothing copied) also
    // for a profile that may not change the chart.
    bool CopyGraphFiles(ChartGraph& graph);
    // "Min_TS" (32914) or "Max_TS" (32917) of the graph's copy in the chart folder when > 0, else 0.
    int32_t ReadChartBound(int command, const ChartGraph& graph) const;

    // ---- data access ------------------------------------------------------
    bool OpenGraphFiles(ChartGraph& graph, std::string& path);
    bool CloseGraphFiles(ChartGraph& graph);
    const unsigned char* RemapIndex(ChartGraph& graph);
    bool ReadRecord(ChartGraph& graph);
    void ReadFirstRecord(ChartGraph& graph);
    int64_t ReadRecordAt(ChartGraph& graph, int64_t offset);
    int64_t FindLastRecord(ChartGraph& graph);
    int64_t SeekGraph(ChartGraph& graph, int64_t t);
    // Index of the first record at or after `target` (see SeekGraph); `before` the one before it or -1.
    int64_t LowerBoundRecord(const ChartGraph& graph, int64_t target, int64_t& before) const;
    bool AggregateColumn(ChartGraph& graph);
    bool Advance(int n);
    void GotoTime(int64_t t);
    int64_t GotoLast(int index);
    // A cursor standing before the first event of every graph moves to the column of the last
    // event shown, so that what it reads is data; true when it moved.
    bool CursorToData();
    // Puts the cursor on the column of the earliest first record when the window shows it;
    // false, moving nothing, when it does not.
    bool CursorToFirst();
    // The earliest first record of the graphs that hold any; INT64_MAX when none does.
    int64_t EarliestFirstTime() const;
    void Rewind();
    void ClearColumns(ChartGraph& graph);
    void ComputeSplitRange(int split);
    // How the values of a split read as numbers: Signed when one of its
    // graphs is signed (its range and scale are keys of that order).
    WordOrder SplitOrder(int split) const;
    void ResetSplitRange(int split);
    int StringOfValue(const ChartGraph& graph, uint32_t id, std::string& out) const;
    int StringAtPosition(const ChartGraph& graph, int64_t position, std::string& out) const;
    uint32_t IPOfValue(const ChartGraph& graph, uint32_t id) const;
    uint32_t IPAtPosition(const ChartGraph& graph, int64_t position) const;
    int ReadStringAt(const ChartGraph& graph, int64_t position, unsigned char* slot) const;
    void FillStringCache(ChartGraph& graph);

    // ---- drawing --------------------------------------------------------------
    void Paint();
    // Draws what the last paint left out while `holdPaint` was set, changing
    // nothing else; only right after that paint, the chart unchanged since.
    void FinishHeldPaint();
    void Refresh();
    void PlaceControls();
    void FormatLegend(ChartGraph& graph);
    // What the times the chart shows hold of the logs of its graphs (all of
    // them together; DateAndTime without graphs).
    EventTimeHolds EventTimes() const;
    // Time t as `format` cut to what the graphs' logs hold (eventTimeFormat);
    // where that leaves nothing, as `fallback` cut the same way (null: none),
    // and for a chart whose logs hold no time `noTime` (null: empty).
    std::string TimeText(int64_t t, const char* format, const char* fallback = nullptr,
                         const char* noTime = nullptr) const;
    // Tool-tip texts; false when there is nothing to show.
    bool AxisTipText(int split, int y, std::string& tip);
    bool ValueTipText(int split, int x, int y, std::string& tip);

    // ---- navigation, splits, mouse ----------------------------------------------
    int PeriodOffset(int command) const;
    bool GotoPeriod(int command);
    bool GotoExtreme(int command, ChartGraph* graph);
    bool StepBack(int n);
    void OnSpin(int direction);
    void OnSlider(int code, int position);
    bool FindValue(ChartGraph& graph, int32_t value, int64_t& outTime);
    bool PositionGraph(int index, int64_t t);
    int AddSplit();
    void InsertSplit(int index, int32_t flags);
    void DeleteSplit(int index);
    void LayoutSplits(bool tile = true);
    void PlaceSplits(int plotBottom);
    void SelectSplit(int index);
    int SplitAt(int y) const;
    // Mouse handlers: the cursor the window shows.
    int MouseMove(int flags, int x, int y);
    int MouseDown(int flags, int x, int y);
    int MouseUp(int flags, int x, int y);
    bool OpenSliderValues();
    void RefreshSliderValues();
    void UpdateSliderValues();
    void CloseSliderValues();
    bool EditChart();
    void ShowParameters();

    // ---- state ------------------------------------------------------------------
    std::string name;
    std::string comment;
    COLORREF background = 0xFFFFFF;
    int scaleIndex = 0;
    // The finest scale a chart of dates alone shows (FitScaleToEventTimes).
    int dateScale = kDayScale;
    int32_t step = 1;
    int32_t ticks = 60;
    int64_t labelPeriod = 60;
    const char* majorFormat = "";
    const char* minorFormat = "";
    int64_t T = 0;                 // right-edge time
    int64_t leftTime = 0;
    int cursorColumn = 5;
    int64_t cursorTime = 0;
    int64_t latestTime = 0;
    int cursorX = 92;
    int plotRight = 0;              // w
    int plotBottom = 0;             // h
    int totalHeight = 0;
    int32_t graphMode = GRAPH_MODE_DEFAULT;
    int legendMode = 3;
    int showMarks = 1;
    int running = 0;
    bool cursorMoved = true;
    bool splitDrag = false;
    int dragSplit = 0;
    bool graphDrag = false;
    int dragGraph = 0;
    bool sliderTracked = false;
    int selectedSplit = 1;
    int splitCount = 0;
    int graphCount = 0;
    int iterator = 0;
    int64_t foundTime = 0;          // the last value search's found time
    int32_t lastSearchValue = -1;   // the value last entered for a search
    // Whole periods already read are taken from the graphs' period caches, and
    // a paint reuses the marks of the columns it drew before. Off: every column
    // is read from its records, value by value through AggregateColumn, and
    // mapped at every paint (the reference the tests compare with).
    bool keepPeriods = true;
    // The value buffer of a graph stops growing past this many values (a
    // column that finds it full keeps no value).
    int32_t valueBufferLimit = 524288;
    // Graphs of different splits are filled side by side on the shared
    // workers when many columns are read at once (off: one after the other).
    bool parallelFill = true;
    // Filling many columns, the graphs' records are read ahead on the shared
    // workers in ranges of about this many bytes (at most four per worker).
    int64_t aheadRangeBytes = 512 * 1024;
    // A paint computes the marks of the columns it has none of on the shared
    // workers first when they hold at least this many values.
    int64_t parallelMarkValues = 65536;
    // While set, Paint lays out, sets everything a paint sets and draws only
    // what a later paint does not cover: no marks are computed or drawn and
    // the window is left alone. For a caller that clears it and then paints,
    // or calls FinishHeldPaint while the chart has no graph.
    bool holdPaint = false;
    std::array<std::unique_ptr<ChartSplit>, kMaxSplits + 1> splits;   // 1..30
    std::array<std::unique_ptr<ChartGraph>, kMaxGraphs> graphs;
    std::array<bool, 5> sliderWindows{};

    ChartSplit* Split(int index) const
    {
        return index >= 1 && index <= splitCount ? splits[index].get() : nullptr;
    }
    ChartHost& Host() const { return m_host; }
    const ChartEnvironment& Environment() const { return m_env; }
    int64_t Span() const { return int64_t(g_chartColumns) * step; }

private:
    void ShiftColumns(ChartGraph& graph, int n);
    void AutofitSplit(ChartGraph& graph, ChartSplit* split);
    int64_t FirstRecordFrom(const ChartGraph& graph, int64_t from, int64_t time, int64_t limit) const;
    bool ReadRecordFromFile(ChartGraph& graph);
    // The frame, axes and split labels; not whole: only what a paint's fills
    // leave (see there) and the string caches.
    void DrawFrame(ChartCanvas& dc, bool whole = true);
    void DrawTimeAxis(ChartCanvas& dc);
    void DrawValueAxis(ChartCanvas& dc, bool whole = true);
    void DrawSplitSeparator(ChartCanvas& dc, int y);
    // Fills the split's string cache and draws its labels on `dc` (null: only fills it).
    void DrawStringLabels(ChartCanvas* dc, int split);
    void DrawIPLabels(ChartCanvas& dc, int split);
    void DrawGraph(ChartCanvas& dc, ChartGraph& graph);
    void DrawEventGraph(ChartCanvas& dc, ChartGraph& graph, ChartSplit& split);
    void DrawDecimalGraph(ChartCanvas& dc, ChartGraph& graph, ChartSplit& split);
    // Where a Decimal graph's values go (the key of its marks); false when it
    // draws nothing. Widens the split's range first as drawing does.
    struct DecimalGeometry {
        uint32_t minimum = 0;
        int64_t span = 1;
        int height = 0;
        int64_t key[4] = {};
        // The offset of every value from the minimum up to the span, when
        // there are more values on screen than that (else empty).
        std::vector<int32_t> offsets;
    };
    bool DecimalGeometryOf(ChartGraph& graph, ChartSplit& split, DecimalGeometry& out);
    // The same at a given range and split height, the split left alone.
    static bool DecimalGeometryAt(const ChartGraph& graph, uint32_t minimum, uint32_t maximum, int height,
                                  DecimalGeometry& out);
    static void DecimalMarks(const ChartGraph& graph, const GraphColumn& column, const DecimalGeometry& geometry,
                             std::vector<unsigned char>& seen, ColumnDraw& out);
    // The rows a String or IP graph shows (the key of its marks); false when it draws nothing.
    struct DictionaryGeometry {
        int64_t first = 0;
        int64_t end = 0;
        int64_t entries = 0;
        int64_t key[4] = {};
    };
    bool DictionaryGeometryOf(ChartGraph& graph, const ChartSplit& split, DictionaryGeometry& out);
    static void DictionaryMarks(const ChartGraph& graph, const GraphColumn& column,
                                const DictionaryGeometry& geometry, std::vector<unsigned char>& rowDrawn,
                                ColumnDraw& out, const int16_t* rows = nullptr);
    // Per id of the dictionary, what DictionaryMarks makes of it: its row,
    // or one of kRowBelow, kRowAbove, kRowNone. DictionaryRows sets the
    // entries of ids from .. to - 1 (within geometry.entries) of such a table;
    // RowsFit tells whether the geometry's rows fit in one.
    static constexpr int16_t kRowBelow = -1, kRowAbove = -2, kRowNone = -3;
    static bool RowsFit(const ChartGraph& graph, const DictionaryGeometry& geometry);
    static void DictionaryRows(const ChartGraph& graph, const DictionaryGeometry& geometry, int16_t* rows,
                               int64_t from, int64_t to);
    // The marks of many columns not known yet, to be computed on the shared
    // workers before the graphs are drawn (at the split ranges drawing the
    // graphs in order widens them to, the splits left as they are); null
    // when there are too few to share out.
    struct MarksWork;
    std::unique_ptr<MarksWork> PlanMarks();
    // True when a paint computes marks on the workers.
    bool MarksAhead() const;
    // The range ComputeSplitRange gives the split; false when it leaves it as it is.
    bool SplitRangeOf(int split, uint32_t& minimum, uint32_t& maximum) const;
    void DrawDictionaryGraph(ChartCanvas& dc, ChartGraph& graph, ChartSplit& split);
    // Draws the legend on `dc` (null: only places it, setting legendY).
    void DrawLegend(ChartCanvas* dc);
    // What a paint leaves in the graphs and splits besides pixels (a held paint).
    void KeepGraphState();
    // The marks of column `c` for the geometry `key`: kept ones when they were
    // computed for it, else computed by `compute` (and kept).
    template <class Compute>
    const ColumnDraw& MarksOf(ChartGraph& graph, const GraphColumn& c, const int64_t (&key)[4], ColumnDraw& scratch,
                              Compute&& compute);
    void DrawCursor(ChartCanvas& dc);
    std::string CutToWidth(ChartCanvas& dc, const std::string& text, int width);
    bool NextEventTotal(ChartGraph& graph, int64_t& t0, uint64_t& sum);
    bool MatchValue(ChartGraph& graph, uint64_t candidate, int64_t value, int64_t time);
    void SetCursorTime();
    int BorderAt(int y) const;
    int LegendAt(int y) const;

    ChartHost& m_host;
    const ChartEnvironment& m_env;
    bool m_painted = false;
    bool m_drawOnly = false;   // FinishHeldPaint: the paint draws, the layout stays
    bool m_inAdvance = false;
    int m_lastPaintClientWidth = 0;
    // The columns of one fill of a graph read ahead, entry i for the column
    // at T0 + i * step, each from where the reader would stand at its start
    // (startPos; -1: not read).
    // The ranges of a read ahead while they are read (ChartReadAhead.cpp).
    struct AheadWait;
    // A column read ahead up to the end of the final records, which ended
    // inside it after a value (ColumnScan.h).
    struct StoppedScan;
    struct AheadColumns {
        int64_t T0 = 0;
        int64_t step = 0;
        int64_t limit = 0;     // the final part of the file they were read from
        int64_t begin = 0;     // where the reader stood
        std::vector<PeriodSummary> columns;
        // Per column, the range that reads it (-1: none); while the ranges
        // are read, a column is used once its range is done (helping to
        // read the others meanwhile).
        std::vector<int32_t> rangeOf;
        AheadWait* wait = nullptr;
        PeriodSummary* Column(int64_t t);
        // The column at time t when it was read ahead up to the end of the
        // final records (only while the fills wait for the ranges); null
        // when it was not.
        const StoppedScan* Stopped(int64_t t);
    };
    // What filling the columns of a group of graphs changes of the chart: its
    // time (the column being filled), its latest time, the distinct values of
    // the column. Each group filled side by side has its own.
    struct alignas(64) FillState {
        int64_t T = 0;
        int64_t latest = 0;
        ColumnValueSet* seen = nullptr;
        // The final part of the graph file being filled (null: none used).
        FinalRecordReader* records = nullptr;
        // Its columns read ahead (null: none).
        AheadColumns* ahead = nullptr;
        // Reading passed over a record before the column's start.
        bool early = false;
    };
    // Reads the columns firstRefill .. g_chartColumns - 1 of every graph
    // ahead on the workers, in ranges; false, doing nothing, when it is not
    // worth it. With fillParts > 0, fill(0 .. fillParts - 1) run on the
    // workers at the same time (fill(0) on this thread), taking the columns
    // read ahead as their ranges are done.
    bool ReadAhead(int firstRefill, int64_t T0, int fillParts = 0, const std::function<void(int)>* fill = nullptr);
    // ReplayColumn of a column read ahead, then kept as reading it keeps it.
    bool ReplayAhead(ChartGraph& graph, ChartSplit* split, GraphColumn& column, PeriodSummary& period, int64_t fold,
                     FillState& f);
    // Forgets the columns read ahead once the fill is done.
    void DropAhead();
    // What FastColumn found of the column, for keeping it as a period.
    struct FastOutcome {
        bool whole = true;
        bool anyResult = false;
        uint32_t high = 0;
        uint32_t low = 0;
        int64_t firstEndPos = -1;
        int64_t firstLast = 0;
        uint32_t firstResult = 0;
        bool early = false;
        // Not filled: the records of f.records were taken as reading would
        // take them and the rest is read from where the reader stands.
        bool stopped = false;
    };
    // Fills the column from f.records when all its records lie there, as
    // reading them through AggregateColumn would; false, changing nothing
    // that matters, when they do not (the caller reads the column then) or
    // when they end inside it after a value (out.stopped: the caller reads
    // the rest of the column, these values kept).
    bool FastColumn(ChartGraph& graph, ChartSplit* split, GraphColumn& column, FillState& f, int64_t start,
                    int64_t end, FastOutcome& out);
    bool AggregateColumn(ChartGraph& graph, FillState& f);
    // AggregateColumn in the default mode of a graph that is not an Event one.
    bool NextValue(ChartGraph& graph, FillState& f, int64_t start, int64_t end);
    bool TakeColumn(ChartGraph& graph, ChartSplit* split, GraphColumn& column, int64_t fileSize, FillState& f);
    bool FillColumn(ChartGraph& graph, ChartSplit* split, GraphColumn& column, int64_t fileSize, FillState& f);
    bool ReplayColumn(ChartGraph& graph, ChartSplit* split, GraphColumn& column, const PeriodSummary& period,
                      int64_t fold, FillState& f);
    // The same with the period's values given apart.
    bool ReplayColumn(ChartGraph& graph, ChartSplit* split, GraphColumn& column, const PeriodSummary& period,
                      std::span<const uint32_t> values, int64_t fold, FillState& f);
    // Kept periods of a finer scale that together read the column starting
    // at `start` (file time) at the chart's step and mode, one after the other.
    struct FinerPeriods {
        int32_t step = 0;
        int count = 0;
        const PeriodSummary* periods[64] = {};
        bool whole = false;    // they give the column's values (else only its first value, cut)
        bool cut = false;      // one of them was cut by a full value buffer
    };
    // The finer periods that make the column (the coarsest scale that has
    // them all), marked as just used; false when no scale has them.
    bool FindFinerPeriods(ChartGraph& graph, int64_t start, FinerPeriods& out) const;
    // The reader offsets before and after the column made of finer periods
    // that its fill would take ({-1, -1}: none); with `values`, about how
    // many values it holds (at least); with `cut`, those of finer periods
    // that give the column only cut at its first value by a full value
    // buffer (then none is returned).
    std::pair<int64_t, int64_t> FinerSpan(ChartGraph& graph, int64_t start, size_t* values = nullptr,
                                          std::pair<int64_t, int64_t>* cut = nullptr) const;
    // The column starting at `start` made of finer kept periods when the
    // reader stands at `at` where they start, kept as reading it would keep
    // it; null when they do not give it exactly as reading would.
    const PeriodSummary* ComposePeriod(ChartGraph& graph, int64_t start, int64_t at, FillState& f);
    // ReplayColumn of the column made of finer periods (ComposePeriod), with
    // `fold` as there; false, changing nothing that matters, when there is none.
    bool TakeFinerPeriods(ChartGraph& graph, ChartSplit* split, GraphColumn& column, int64_t start, int64_t at,
                          int64_t fold, FillState& f);
    // Fills columns firstRefill .. g_chartColumns - 1 of the graph from time T0; true when one read a value.
    bool FillGraph(ChartGraph& graph, int firstRefill, int64_t T0, FillState& f);
    // Fills those columns of every graph; true when one read a value.
    bool FillGraphs(int firstRefill, int64_t T0);
    // Many columns are about to be filled: the workers are woken now, while
    // the graphs are sought, so that they are awake when the fill starts.
    void ExpectWideFill() const;
    // Calls each(i) for every graph i, where each changes only graph i and
    // what it is handed: side by side on the workers when the graphs are
    // filled so (positioning them costs a few reads a graph), else in order.
    void EachGraph(const std::function<void(int)>& each);
    // Sets of distinct values, one per group filled at once (the readers of
    // final records are the filling threads' own).
    std::vector<ColumnValueSet> m_seen;
    // Columns read ahead, per graph, and whether the fill going on uses them.
    std::vector<AheadColumns> m_ahead;
    bool m_aheadOn = false;
};

// The key of a graph definition's bound word (MinValue with lowest, else
// MaxValue) and back: a bound it does not give (-1 lowest, 0 highest, time
// -1) is none (kNoValue lowest, 0 highest) in both.
uint32_t GraphBoundKey(WordOrder order, int32_t word, int32_t time, bool lowest);
int32_t GraphBoundWord(WordOrder order, uint32_t key, bool lowest);

// The graph's bookmark file: its data path with the last three characters replaced by "bkm".
inline std::string BookmarkFilePath(const ChartGraph& graph)
{
    return ReplaceTail(graph.dataPath, 3, "bkm");
}

// ChartColorTable and the choice of colours that stand out against a background.
extern COLORREF ChartColorTable[15];
bool BrightnessDiffers(COLORREF a, COLORREF b);
bool ColorDiffers(COLORREF a, COLORREF b, int limit);
// Fills ChartColorTable; the index of the last usable entry (-1 when none).
int ChartColorCandidates(COLORREF background);

// strftime of a time (local time) with a format; empty when the time cannot be converted.
std::string FormatChartTime(int64_t t, const char* format);
