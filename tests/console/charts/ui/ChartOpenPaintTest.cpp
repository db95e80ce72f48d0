// Opening a saved chart paints once its splits are laid out instead of after
// every split: the window's picture and every chart state must stay what
// painting after every split gives (stale label pixels next to the axes
// included), through whatever the user does next.
#include "console/charts/ui/QPainterCanvas.h"
#include "tests/console/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

// An image host that also keeps where each control was last placed.
class PlacingHost : public ImageChartHost {
public:
    PlacingHost() : ImageChartHost(1600, 900) {}
    void PlaceControl(int id, const ChartRect& rect, bool visible) override
    {
        std::ostringstream out;
        out << rect.x << ',' << rect.y << ',' << rect.width << ',' << rect.height << ',' << visible;
        placed[id] = out.str();
    }
    void CopyMemoryToWindow(const ChartRect& rect) override
    {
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
    for (int i = 1; i <= c.splitCount; ++i) {
        const ChartSplit& s = *c.splits[size_t(i)];
        out << "split " << i << ' ' << s.flags << ' ' << s.pos << ' ' << s.top << ' ' << s.bottom << ' '
            << s.minimum << ' ' << s.maximum << ' ' << s.firstVisible << ' ' << s.timeShift << '\n';
    }
    for (int i = 0; i < c.graphCount; ++i) {
        const ChartGraph& g = *c.graphs[size_t(i)];
        out << "graph " << i << ' ' << g.split << ' ' << g.legendY << " [" << g.legendText << "] " << g.largest
            << ' ' << g.smallest << ' ' << g.endOfData << '\n';
        for (int k = 0; k < g_chartColumns; ++k)
            out << g.columns[size_t(k)].count << ',';
        out << '\n';
    }
    for (const auto& [id, rect] : host.placed)
        out << "control " << id << ' ' << rect << '\n';
    return out.str();
}

struct OpenPaintTest : ::testing::Test {
    tess_test::ScratchResultFolder folder{"openpaint"};

    // Saves chart `name` of `splits` splits, graphs of both kinds on them
    // (none: the open's last paint is the one after its splits).
    void SaveChart(const std::string& name, int splits, int scale, std::mt19937& rng, bool graphs = true)
    {
        PlacingHost host;
        ChartTable table(host, ChartEnvironment{folder.path(), nullptr, nullptr});
        table.SetPlotSize(1510, 850);
        CViewChartDrv* c = table.AddChart(name);
        c->InitChart(rng() % 2 ? 0xFFFFFF : 0xE0F0F0, scale);
        fs::create_directories(folder.path() / "tmp");
        for (int i = 1; i <= splits; ++i) {
            ASSERT_EQ(c->AddSplit(), i);
            const bool event = rng() % 2 == 0;
            c->splits[size_t(i)]->flags = event ? 0x80 : 0x10;
            if (rng() % 3 == 0)
                c->splits[size_t(i)]->timeShift = 60 * int(rng() % 5);
            const int count = graphs ? 1 + int(rng() % 2) : 0;
            for (int j = 0; j < count; ++j) {
                const fs::path grf = folder.path() / "tmp" /
                                     ("VF1-" + std::to_string(i) + "_" + std::to_string(j) + name + ".grf");
                std::vector<Point> points;
                int32_t t = 1'700'000'000 + int32_t(rng() % 4000);
                const int n = 200 + int(rng() % 3000);
                for (int k = 0; k < n; ++k) {
                    t += 1 + int32_t(rng() % 40);
                    points.push_back({t, int32_t(1 + rng() % (event ? 9 : 100000))});
                }
                WriteGraph(grf, points);
                ChartGraph* g = c->AddGraph("g" + std::to_string(i) + "_" + std::to_string(j), ORIGIN_CAPTURE,
                                            grf.string(), event ? GRAPH_EVENT : GRAPH_DECIMAL);
                ASSERT_NE(g, nullptr);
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
    PlacingHost host;
    ChartTable table;
    explicit Window(const fs::path& folder, bool paintEverySplit)
        : table(host, ChartEnvironment{folder, nullptr, nullptr})
    {
        table.SetPlotSize(1510, 850);
        table.paintEverySplit = paintEverySplit;
    }
};

// Where two pictures differ ("" when they are the same).
std::string ImageDiff(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return "size or format";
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

TEST_F(OpenPaintTest, OpeningPaintsOnceAndShowsWhatPaintingEverySplitShows)
{
    SetChartColumns((1510 - 90) / 3 - 1);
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
            const int op = step == 0 ? 0 : int(ops() % 9);
            const std::string name = names[ops() % names.size()];
            const int scale = int(ops() % 13);
            const int n = 1 + int(ops() % 20);
            const int64_t at = 1'700'000'000 + int64_t(ops() % 100000);
            for (Window* w : {&eager, &held}) {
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
                if (w->table.Count() == 0) {
                    ASSERT_NE(w->table.OpenChartFile(name), nullptr);
                }
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " +
                         std::to_string(op));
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
        c->Advance(1);
        c->Paint();
        EXPECT_EQ(w.host.copies, every ? 14 : 3) << "painting is held no longer";
    }
}
