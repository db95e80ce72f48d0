// Opening a saved chart paints once its splits are laid out instead of after
// every split: the window's picture and every chart state must stay what
// painting after every split gives (stale label pixels next to the axes
// included), through whatever the user does next.
#include "console/charts/ui/QPainterCanvas.h"
#include "tests/console/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

// An image host that also keeps where each control was last placed.
class PlacingHost : public ImageChartHost {
public:
    // The picture is 1600 by 900 while the tests set a plot of 1510 by 850, which leaves room
    // beside the plot for axis labels to show up in the compared picture.
    PlacingHost() : ImageChartHost(1600, 900) {}
    // Keeps the last placement for each id and does not forward the call to the base. A control
    // moved several times during an open therefore counts by where it ends up, which is what two
    // windows with different numbers of paints have in common.
    void PlaceControl(int id, const ChartRect& rect, bool visible) override
    {
        std::ostringstream out;
        out << rect.x << ',' << rect.y << ',' << rect.width << ',' << rect.height << ',' << visible;
        placed[id] = out.str();
    }
    void CopyMemoryToWindow(const ChartRect& rect) override
    {
        // Counted here because a paint ends in one copy to the window, so the tests read this
        // number as the number of paints that reached the window.
        ++copies;
        ImageChartHost::CopyMemoryToWindow(rect);
    }
    std::map<int, std::string> placed;
    int copies = 0;
};

// Everything a paint sets or reads back later, as text.
std::string StateOf(const CViewChartDrv& c, const PlacingHost& host)
{
    std::ostringstream out;
    out << "T " << c.T << " left " << c.leftTime << " cursor " << c.cursorColumn << '/' << c.cursorX << '/'
        << c.cursorTime << " scale " << c.scaleIndex << " selected " << c.selectedSplit << " total "
        << c.totalHeight << '\n';
    // Splits are numbered from 1 to splitCount, while the graphs below run from 0 to graphCount -
    // 1.
    for (int i = 1; i <= c.splitCount; ++i) {
        const ChartSplit& s = *c.splits[size_t(i)];
        out << "split " << i << ' ' << s.flags << ' ' << s.pos << ' ' << s.top << ' ' << s.bottom << ' '
            << s.minimum << ' ' << s.maximum << ' ' << s.firstVisible << ' ' << s.timeShift << '\n';
    }
    for (int i = 0; i < c.graphCount; ++i) {
        const ChartGraph& g = *c.graphs[size_t(i)];
        // The brackets around the legend make an empty text or trailing blanks visible when two
        // states differ.
        out << "graph " << i << ' ' << g.split << ' ' << g.legendY << " [" << g.legendText << "] " << g.largest
            << ' ' << g.smallest << ' ' << g.endOfData << '\n';
        // Only the number of values per column goes into the text. The loop runs to the global
        // column count, so both windows write equally many entries whatever their charts hold.
        for (int k = 0; k < g_chartColumns; ++k)
            out << g.columns[size_t(k)].count << ',';
        out << '\n';
    }
    // The map is ordered by control id, so the order in which the controls were placed does not
    // matter.
    for (const auto& [id, rect] : host.placed)
        out << "control " << id << ' ' << rect << '\n';
    return out.str();
}

// The scratch folder ties the steps together: SaveChart writes charts and graph files into it, and
// each window under test is then built on the same folder and opens them from there.
struct OpenPaintTest : ::testing::Test {
    tess_test::ScratchResultFolder folder{"openpaint"};

    // Saves chart `name` of `splits` splits, graphs of both kinds on them
    // (none: the open's last paint is the one after its splits).
    void SaveChart(const std::string& name, int splits, int scale, std::mt19937& rng, bool graphs = true)
    {
        // This host and table live only while the chart is being saved. The windows under test
        // start from the files and share no chart object with it.
        PlacingHost host;
        ChartTable table(host, ChartEnvironment{folder.path(), nullptr, nullptr});
        table.SetPlotSize(1510, 850);
        CViewChartDrv* c = table.AddChart(name);
        c->InitChart(rng() % 2 ? 0xFFFFFF : 0xE0F0F0, scale);
        fs::create_directories(folder.path() / "tmp");
        for (int i = 1; i <= splits; ++i) {
            // A failed ASSERT leaves SaveChart but not the test that called it, since gtest
            // returns from the current function only.
            ASSERT_EQ(c->AddSplit(), i);
            const bool event = rng() % 2 == 0;
            c->splits[size_t(i)]->flags = event ? 0x80 : 0x10;
            // About one split in three gets a time shift of 0, 60, 120, 180 or 240 seconds.
            if (rng() % 3 == 0)
                c->splits[size_t(i)]->timeShift = 60 * int(rng() % 5);
            const int count = graphs ? 1 + int(rng() % 2) : 0;
            for (int j = 0; j < count; ++j) {
                // The file name carries the split, the graph's number on it and the chart name, so
                // several charts saved into one folder do not overwrite each other's data.
                const fs::path grf = folder.path() / "tmp" /
                                     ("VF1-" + std::to_string(i) + "_" + std::to_string(j) + name + ".grf");
                std::vector<Point> points;
                int32_t t = 1'700'000'000 + int32_t(rng() % 4000);
                const int n = 200 + int(rng() % 3000);
                for (int k = 0; k < n; ++k) {
                    // Times rise by 1 to 40 seconds, so they are strictly ascending within a
                    // graph.
                    t += 1 + int32_t(rng() % 40);
                    points.push_back({t, int32_t(1 + rng() % (event ? 9 : 100000))});
                }
                WriteGraph(grf, points);
                ChartGraph* g = c->AddGraph("g" + std::to_string(i) + "_" + std::to_string(j), ORIGIN_CAPTURE,
                                            grf.string(), event ? GRAPH_EVENT : GRAPH_DECIMAL);
                ASSERT_NE(g, nullptr);
                // The product is taken before the exclusive or: a factor of 4 gives 0x404040, and
                // with 0x0000C0 that becomes 0x404080. The order in which the two random numbers
                // of this call are drawn is up to the compiler. That does no harm, because both
                // windows read the style from the same saved file.
                c->SetGraphStyle(g, i, 0x101010u * (1 + rng() % 15) ^ 0x0000C0u, 1 + int(rng() % 3));
            }
        }
        // Split heights of the user's own.
        for (int i = 1; i <= splits; ++i)
            c->splits[size_t(i)]->pos = std::min(10000, 10000 * i / splits - int(rng() % 300));
        ASSERT_TRUE(c->SaveChart());
    }
};

// One chart window opening charts and using them, painting as told.
struct Window {
    // The host has to stay declared before the table: members are built in order of declaration,
    // and the table is given the host when it is built.
    PlacingHost host;
    ChartTable table;
    explicit Window(const fs::path& folder, bool paintEverySplit)
        : table(host, ChartEnvironment{folder, nullptr, nullptr})
    {
        table.SetPlotSize(1510, 850);
        // Set before any chart is opened, since it decides how the open itself paints.
        table.paintEverySplit = paintEverySplit;
    }
};

// Where two pictures differ ("" when they are the same).
std::string ImageDiff(const QImage& a, const QImage& b)
{
    // Checked first because the pixel loop takes its bounds from the first picture alone and would
    // read outside a smaller second one.
    if (a.size() != b.size() || a.format() != b.format())
        return "size or format";
    // The box starts inside out, with its low edges past the picture and its high edges at -1, so
    // the first differing pixel sets all four. Differences at 5,7 and 9,3 give "2 pixels in 5,3 ..
    // 9,7".
    int x0 = a.width(), y0 = a.height(), x1 = -1, y1 = -1, n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++n;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (n == 0)
        return "";
    std::ostringstream out;
    out << n << " pixels in " << x0 << ',' << y0 << " .. " << x1 << ',' << y1;
    return out.str();
}

} // namespace

// Drives two windows through the same random operations, one painting after every split and one
// holding its paints, and compares them after each step. The windows live through all steps of a
// seed, so pixels or state left behind by an earlier open are still there when later operations
// build on them.
TEST_F(OpenPaintTest, OpeningPaintsOnceAndShowsWhatPaintingEverySplitShows)
{
    // (1510 - 90) / 3 - 1 comes to 472 columns. The count is global, so both windows work with the
    // same one.
    SetChartColumns((1510 - 90) / 3 - 1);
    // The seed is fixed and the sequence of mt19937 is laid down by the C++ standard, so a failing
    // run can be repeated.
    std::mt19937 rng(2026);
    const int splitCounts[] = {1, 2, 4, 7, 12};
    std::vector<std::string> names;
    for (int n : splitCounts) {
        names.push_back("chart" + std::to_string(n));
        SaveChart(names.back(), n, int(rng() % 13), rng);
    }
    names.push_back("bare");
    SaveChart(names.back(), 5, 2, rng, false);
    for (int seed = 0; seed < 6; ++seed) {
        Window eager(folder.path(), true), held(folder.path(), false);
        std::mt19937 ops{unsigned(seed)};
        for (int step = 0; step < 25; ++step) {
            // Step 0 is an open, because a new window has no chart that the other operations could
            // act on.
            const int op = step == 0 ? 0 : int(ops() % 9);
            // The operands are drawn before the loop over the windows and whether or not the
            // operation needs them. Both windows thus get the same values, and the sequence does
            // not depend on which operation was picked.
            const std::string name = names[ops() % names.size()];
            const int scale = int(ops() % 13);
            const int n = 1 + int(ops() % 20);
            const int64_t at = 1'700'000'000 + int64_t(ops() % 100000);
            for (Window* w : {&eager, &held}) {
                // Asked for again at each step, as an open or a close may have changed the current
                // chart.
                CViewChartDrv* c = w->table.Current();
                switch (op) {
                case 0: ASSERT_NE(w->table.OpenChartFile(name), nullptr); break;
                case 1: w->table.CloseChart(w->table.CurrentIndex()); break;
                case 2: if (c) c->AddSplit(); break;
                case 3: if (c) c->GotoLast(-1); break;
                case 4: if (c) { c->Advance(n); c->Paint(); } break;
                case 5: if (c) c->StepBack(n); break;
                case 6: if (c) { c->SetScale(scale); c->GotoTime(c->T); } break;
                case 7: if (c) c->GotoTime(at); break;
                case 8: if (c) { c->OnSpin(n % 2 ? 1 : -1); c->Refresh(); } break;
                }
                // Closing the last chart would leave Current() with nothing to compare below, so
                // both windows open the same chart again.
                if (w->table.Count() == 0) {
                    ASSERT_NE(w->table.OpenChartFile(name), nullptr);
                }
            }
            // The trace is set up after the operations, so it labels the comparisons below but not
            // the assertions inside the loop above.
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " +
                         std::to_string(op));
            // The comparisons go from coarse to fine: the count, then the state as readable text,
            // then the pixels. The first difference ends the test, since the steps after it would
            // start from unequal windows.
            ASSERT_EQ(eager.table.Count(), held.table.Count());
            ASSERT_EQ(StateOf(*eager.table.Current(), eager.host), StateOf(*held.table.Current(), held.host));
            ASSERT_EQ(ImageDiff(eager.host.WindowImage(), held.host.WindowImage()), "");
        }
    }
}

TEST_F(OpenPaintTest, OpeningPaintsOnceForItsSplitsAndOnceForItsData)
{
    SetChartColumns((1510 - 90) / 3 - 1);
    std::mt19937 rng(7);
    SaveChart("wide", 12, 3, rng);
    for (bool every : {true, false}) {
        Window w(folder.path(), every);
        CViewChartDrv* c = w.table.OpenChartFile("wide");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->splitCount, 12);
        // One copy to the window per paint: after each split or after all
        // of them, then the move to the last data.
        EXPECT_EQ(w.host.copies, every ? 13 : 2);
        // With 12 splits the eager window copies 12 times for the splits and once for the move to
        // the last data, 13 in all. The held one copies once for the splits and once for the data.
        c->Advance(1);
        c->Paint();
        // Advance adds no copy of its own here; the one extra copy is that of Paint, taking 13 to
        // 14 and 2 to 3.
        EXPECT_EQ(w.host.copies, every ? 14 : 3) << "painting is held no longer";
    }
}

namespace {

// Everything StateOf compares and what else a paint or the calls around it
// leave for later: the split scroll, the dictionaries' ids seen, the string
// caches, where the cursor stands.
std::string FullStateOf(const CViewChartDrv& c, const PlacingHost& host)
{
    std::ostringstream out;
    out << StateOf(c, host) << "cursorMoved " << c.cursorMoved << " legendMode " << c.legendMode << '\n';
    for (int i = 1; i <= c.splitCount; ++i)
        out << "scroll " << i << ' ' << c.splits[size_t(i)]->lastScroll << '\n';
    for (int i = 0; i < c.graphCount; ++i) {
        const ChartGraph& g = *c.graphs[size_t(i)];
        // The string cache goes in as a hash of its bytes to keep the text short. Such hashes may
        // be compared because both sides are computed in the same run of the program.
        out << "graph " << i << " ids " << g.knownIds << " cache " << g.cachedCount << ' ' << g.firstCached << ' '
            << g.cacheLargest << ' ' << std::hash<std::string_view>{}(std::string_view(
                                            reinterpret_cast<const char*>(g.stringCache.data()), g.stringCache.size()))
            << '\n';
    }
    return out.str();
}

// A graph file of `type` under tmp/ with its dictionary when it has one.
struct GraphFile {
    fs::path grf;
    int type = GRAPH_EVENT;
};

// The dictionary is written before the graph, because the graph's values are the ids that Insert
// returned. Its files sit beside the graph file and differ from it in the last three letters of
// the name.
GraphFile WriteKind(const fs::path& folder, const std::string& base, int type, std::mt19937& rng)
{
    fs::create_directories(folder / "tmp");
    GraphFile f{folder / "tmp" / (base + ".grf"), type};
    std::vector<int32_t> ids;
    std::string error;
    if (type == GRAPH_STRING) {
        StringDictionary strings;
        // Throws instead of using ASSERT, which cannot be used in a function that returns a value;
        // gtest reports the exception as a failure of the test.
        if (!strings.Create(ReplaceTail(f.grf.string(), 3, "idx"), ReplaceTail(f.grf.string(), 3, "str"), &error))
            throw std::runtime_error(error);
        const int n = 5 + int(rng() % 60);
        for (int i = 0; i < n; ++i) {
            std::string t = "text " + std::to_string(rng() % 1000) + std::string(rng() % 12, 'x');
            ids.push_back(strings.Insert(t.data(), int32_t(t.size()), nullptr));
        }
        strings.Close();
    } else if (type == GRAPH_IP) {
        NumberDictionary numbers;
        if (!numbers.Create(ReplaceTail(f.grf.string(), 3, "idx"), &error))
            throw std::runtime_error(error);
        const int n = 5 + int(rng() % 60);
        for (int i = 0; i < n; ++i)
            ids.push_back(numbers.Insert(0x0A000000u + uint32_t(rng() % 100000), nullptr));
        numbers.Close();
    }
    // All over the same hours, each graph as dense as it happens to be, so
    // that the last data of one chart is seen on all its graphs.
    std::vector<Point> points;
    // The largest step is 2 to 41 seconds. Over the 60000 seconds covered, that makes roughly
    // 40000 points for the densest graph and under 3000 for the sparsest.
    const int gap = 2 + int(rng() % 40);
    for (int32_t t = 1'700'000'000 + int32_t(rng() % 100); t < 1'700'060'000; t += 1 + int32_t(rng() % gap)) {
        // The ids are indexed only for string and IP graphs, which have at least five of them, so
        // the remainder is never taken by zero.
        int32_t v = type == GRAPH_EVENT     ? int32_t(1 + rng() % 9)
                    : type == GRAPH_DECIMAL ? int32_t(1 + rng() % 100000)
                                            : ids[rng() % ids.size()];
        points.push_back({t, v});
    }
    WriteGraph(f.grf, points);
    return f;
}

// Only the decimal case draws a random number. Two callers stay in step only when they pass the
// same types in the same order.
int32_t SplitFlagsOf(int type, std::mt19937& rng)
{
    switch (type) {
    case GRAPH_EVENT: return 0x80;
    case GRAPH_DECIMAL: return rng() % 2 ? 0x10 : 0x12;
    case GRAPH_IP: return 0x20;
    default: return 0x40;
    }
}

// A window that opens charts as the chart window does: the open, then the
// layout's paint. The eager one paints after every split and after moving to
// the last data; the other tells the open that a paint follows.
struct OpeningWindow : Window {
    // Kept here besides the table's own setting because OpenSaved and Build need it to decide
    // whether painting is held.
    bool eager;
    OpeningWindow(const fs::path& folder, bool eagerPaints) : Window(folder, eagerPaints), eager(eagerPaints) {}

    CViewChartDrv* OpenSaved(const std::string& name)
    {
        // The second argument promises the open that a paint follows, and the Paint below keeps
        // that promise. The eager window makes no such promise and simply paints once more.
        CViewChartDrv* c = table.OpenChartFile(name, !eager);
        if (c)
            c->Paint();
        return c;
    }

    // A chart put together by hand the way the benchmark and the views do.
    CViewChartDrv* Build(const std::vector<GraphFile>& files, int scale, COLORREF background)
    {
        CViewChartDrv* c = table.AddChart("");
        if (!c)
            return nullptr;
        c->InitChart(background, scale);
        // Set before the first split is added and cleared just before the final Paint, so the held
        // window shows nothing of the steps between.
        c->holdPaint = !eager;
        // Seeded from the number of files and the scale alone, so both windows pick the same split
        // flags: three files at scale 4 give the seed 97.
        std::mt19937 rng(unsigned(files.size() * 31 + size_t(scale)));
        for (size_t i = 0; i < files.size(); ++i)
            c->AddSplit();
        // The splits were all asked for first, and there may be fewer than files, so the loop
        // stops at whichever runs out first.
        for (size_t i = 0; i < files.size() && i < size_t(c->splitCount); ++i) {
            c->splits[i + 1]->flags = SplitFlagsOf(files[i].type, rng);
            ChartGraph* g = c->AddGraph("built" + std::to_string(i), ORIGIN_LIST, files[i].grf.string(), files[i].type);
            // The colour moves up four bits per graph: 0xC0, 0xC00, 0xC000, 0xC0000, and the fifth
            // graph starts over.
            if (g)
                c->SetGraphStyle(g, int(i) + 1, 0x0000C0u << (i % 4 * 4), 2);
        }
        c->GotoLast(-1);
        for (int i = 1; i <= c->splitCount; ++i)
            c->ComputeSplitRange(i);
        c->holdPaint = false;
        c->Paint();
        return c;
    }
};

} // namespace

TEST_F(OpenPaintTest, AnOpenThatAPaintFollowsShowsWhatPaintingThroughoutShows)
{
    SetChartColumns((1510 - 90) / 3 - 1);
    std::mt19937 rng(25);
    const int kinds[] = {GRAPH_EVENT, GRAPH_DECIMAL, GRAPH_IP, GRAPH_STRING};
    // Saved charts of every kind of split, and files for charts built by hand.
    std::vector<std::string> names;
    std::vector<GraphFile> files;
    for (int chart = 0; chart < 6; ++chart) {
        PlacingHost host;
        ChartTable table(host, ChartEnvironment{folder.path(), nullptr, nullptr});
        table.SetPlotSize(1510, 850);
        const std::string name = "mixed" + std::to_string(chart);
        CViewChartDrv* c = table.AddChart(name);
        c->InitChart(rng() % 2 ? 0xFFFFFF : 0xE0F0F0, int(rng() % 13));
        const int splits = 1 + chart;
        for (int i = 1; i <= splits; ++i) {
            ASSERT_EQ(c->AddSplit(), i);
            // The kind rotates with the chart and the split. Chart 3 has four splits and gets (3 +
            // 1) % 4 to (3 + 4) % 4, which is 0, 1, 2, 3: one split of each kind.
            const int type = kinds[(chart + i) % 4];
            c->splits[size_t(i)]->flags = SplitFlagsOf(type, rng);
            if (rng() % 3 == 0)
                c->splits[size_t(i)]->timeShift = 60 * int(rng() % 5);
            // Dictionary splits show one graph.
            const int count = type == GRAPH_EVENT || type == GRAPH_DECIMAL ? 1 + int(rng() % 2) : 1;
            for (int j = 0; j < count; ++j) {
                GraphFile f = WriteKind(folder.path(), "VF2-" + std::to_string(i) + "_" + std::to_string(j) + name,
                                        type, rng);
                files.push_back(f);
                ChartGraph* g = c->AddGraph("m" + std::to_string(i) + "_" + std::to_string(j), ORIGIN_CAPTURE,
                                            f.grf.string(), type);
                ASSERT_NE(g, nullptr);
                c->SetGraphStyle(g, i, 0x101010u * (1 + rng() % 15) ^ 0x0000C0u, 1 + int(rng() % 3));
            }
        }
        // Positions count to 10000. With six splits, the first lies between 1367 and 1666; at most
        // 299 is taken off, less than the distance between neighbours, so the splits stay in
        // order.
        for (int i = 1; i <= splits; ++i)
            c->splits[size_t(i)]->pos = std::min(10000, 10000 * i / splits - int(rng() % 300));
        ASSERT_TRUE(c->SaveChart());
        names.push_back(name);
    }
    names.push_back("chartless");
    SaveChart(names.back(), 3, 5, rng, false);

    for (int seed = 0; seed < 8; ++seed) {
        OpeningWindow eager(folder.path(), true), held(folder.path(), false);
        std::mt19937 ops{unsigned(100 + seed)};
        for (int step = 0; step < 30; ++step) {
            const int op = step == 0 ? 0 : int(ops() % 11);
            const std::string name = names[ops() % names.size()];
            const int scale = int(ops() % 13);
            const int n = 1 + int(ops() % 20);
            const int64_t at = 1'700'000'000 + int64_t(ops() % 100000);
            std::vector<GraphFile> built;
            // One to five files, drawn in every step so that the random sequence stays independent
            // of the operation; a file may come up twice.
            for (int i = 0, count = 1 + int(ops() % 5); i < count; ++i)
                built.push_back(files[ops() % files.size()]);
            const int heldCopies = held.host.copies;
            for (OpeningWindow* w : {&eager, &held}) {
                CViewChartDrv* c = w->table.Current();
                switch (op) {
                case 0: ASSERT_NE(w->OpenSaved(name), nullptr); break;
                case 1: w->table.CloseChart(w->table.CurrentIndex()); break;
                case 2: ASSERT_NE(w->Build(built, scale, n % 2 ? 0xFFFFFF : 0xF0E0E0), nullptr); break;
                case 3: if (c) c->GotoLast(-1); break;
                case 4: if (c) { c->Advance(n); c->Paint(); } break;
                case 5: if (c) c->StepBack(n); break;
                case 6: if (c) { c->SetScale(scale); c->GotoTime(c->T); } break;
                case 7: if (c) c->GotoTime(at); break;
                case 8: if (c) { c->OnSpin(n % 2 ? 1 : -1); c->Refresh(); } break;
                case 9: if (c) c->Refresh(); break;
                case 10:
                    if (c) {
                        c->legendMode = n % 4;
                        // The inner maximum keeps the remainder from dividing by zero on a chart
                        // without splits. With 3 splits and n = 7 this selects split 2.
                        c->SelectSplit(1 + n % std::max(c->splitCount, 1));
                        c->Paint();
                    }
                    break;
                }
                if (w->table.Count() == 0) {
                    ASSERT_NE(w->OpenSaved(name), nullptr);
                }
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " +
                         std::to_string(op));
            // Opening and building both leave a chart in the table, so the reopening above does
            // not run for them and cannot add a second copy.
            if (op == 0 || op == 2) {
                EXPECT_EQ(held.host.copies - heldCopies, 1) << "one picture for the window per open";
            }
            ASSERT_EQ(eager.table.Count(), held.table.Count());
            ASSERT_EQ(FullStateOf(*eager.table.Current(), eager.host), FullStateOf(*held.table.Current(), held.host));
            ASSERT_EQ(ImageDiff(eager.host.WindowImage(), held.host.WindowImage()), "");
        }
    }
}

TEST_F(OpenPaintTest, AnOpenOnItsOwnStillShowsItsChart)
{
    // A caller that does not paint after the open sees the chart at its last
    // data; one that does gets nothing before its own paint, which is whole.
    SetChartColumns((1510 - 90) / 3 - 1);
    std::mt19937 rng(3);
    SaveChart("alone", 3, 4, rng);
    // Three ways to open the same chart: painting after every split, painting held with no paint
    // to follow, and an open that is told a paint will follow.
    Window eager(folder.path(), true), alone(folder.path(), false), followed(folder.path(), false);
    ASSERT_NE(eager.table.OpenChartFile("alone"), nullptr);
    ASSERT_NE(alone.table.OpenChartFile("alone"), nullptr);
    CViewChartDrv* c = followed.table.OpenChartFile("alone", true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(alone.host.copies, 2);
    EXPECT_EQ(ImageDiff(eager.host.WindowImage(), alone.host.WindowImage()), "");
    EXPECT_EQ(followed.host.copies, 0) << "the open leaves the picture to the paint after it";
    // The hold ends with the open itself, so the caller's own Paint goes through without resetting
    // anything.
    EXPECT_FALSE(c->holdPaint);
    c->Paint();
    EXPECT_EQ(followed.host.copies, 1);
    // Opened again while open: rewound, the paint held the same way.
    ASSERT_EQ(followed.table.OpenChartFile("alone", true), c);
    EXPECT_EQ(followed.host.copies, 1);
    c->Paint();
    // The eager window opens the chart again as well, so that both have the same history before
    // the last comparison.
    ASSERT_EQ(eager.table.OpenChartFile("alone"), eager.table.Current());
    eager.table.Current()->Paint();
    EXPECT_EQ(ImageDiff(eager.host.WindowImage(), followed.host.WindowImage()), "");
    EXPECT_EQ(StateOf(*eager.table.Current(), eager.host), StateOf(*c, followed.host));
}
