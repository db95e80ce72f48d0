#pragma once
// Test support for the chart suites: a window stand-in with recording
// canvases, and graph files written with the landed writers.

#include "console/charts/ChartTable.h"
#include "console/charts/RecordingCanvas.h"
#include "console/results/GraphValueFile.h"
#include "console/results/NumberDictionary.h"
#include "console/results/StringDictionary.h"
#include "tests/support/ScratchResultFolder.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace chart_test {

// The chart window as the engine sees it: a 1,600 x 900 pane.
class TestHost : public ChartHost {
public:
    int width = 1600;
    int height = 900;
    RecordingCanvas memory;
    RecordingCanvas window;
    int stopRuns = 0;
    int gotoBarReloads = 0;
    bool scrollEnabled = false;
    std::vector<std::pair<int, ChartRect>> placed;

    bool IsCurrent(const CViewChartDrv&) const override { return true; }
    int ClientWidth() const override { return width; }
    int ClientHeight() const override { return height; }
    ChartCanvas* MemoryCanvas() override { return &memory; }
    ChartCanvas* WindowCanvas() override { return &window; }
    void PlaceControl(int id, const ChartRect& rect, bool visible) override
    {
        if (visible)
            placed.emplace_back(id, rect);
    }
    void StopRun() override { ++stopRuns; }
    void ReloadGotoBar(bool) override { ++gotoBarReloads; }
    void SetSplitScroll(bool enabled, int, int, int) override { scrollEnabled = enabled; }
};

// Plot geometry as the window lays it out for a pane of that size.
inline void LayOut(ChartTable& table, const TestHost& host)
{
    int right = host.width - 90;
    int bottom = host.height - 50;
    SetChartColumns((right - 90) / 3 - 1);
    table.SetPlotSize(right, bottom);
}

struct Point {
    int32_t t;
    int32_t v;
};

// A graph data file written by the landed writer (0xFF tail included).
inline void WriteGraph(const std::filesystem::path& grf, const std::vector<Point>& points)
{
    GraphValueFile f;
    std::string error;
    if (!f.Create(grf, &error))
        throw std::runtime_error(error);
    int32_t last = 0;
    for (const Point& p : points)
        f.Append(p.t, p.v, false, last);
    f.Close();
}

// A graph file written byte for byte (no tail).
inline void WriteRawGraph(const std::filesystem::path& grf, const std::vector<Point>& points)
{
    std::ofstream out(grf, std::ios::binary | std::ios::trunc);
    for (const Point& p : points)
        out.write(reinterpret_cast<const char*>(&p), 8);
}

inline void WriteDefinition(const std::filesystem::path& ini, int type)
{
    std::ofstream out(ini, std::ios::binary | std::ios::trunc);
    out << "[Profile]\r\nType=" << type << "\r\n";
}

// A chart table over a scratch result folder.
struct ChartFixture {
    tess_test::ScratchResultFolder folder{"charts"};
    TestHost host;
    ChartTable table{host, ChartEnvironment{folder.path(), nullptr, nullptr}};

    ChartFixture() { LayOut(table, host); }

    std::filesystem::path Graph(const std::string& name) const { return folder.path() / (name + ".grf"); }

    // A chart of one split of `flags` at `scale`, its view not moved yet.
    CViewChartDrv* NewChart(int flags = 0x01, int scale = 0)
    {
        CViewChartDrv* c = table.AddChart("");
        c->InitChart(0xFFFFFF, scale);
        c->AddSplit();
        c->splits[1]->flags = flags;
        return c;
    }
    ChartGraph* Add(CViewChartDrv* c, const std::string& name, int type, int split = 1)
    {
        ChartGraph* g = c->AddGraph(name, ORIGIN_LIST, Graph(name).string(), type);
        c->SetGraphStyle(g, split, 0x0000FF, 2);
        return g;
    }
};

// The values of column k, as the words the file stores (the chart holds a
// signed graph's values as keys, ChartValueKeys.h).
inline std::vector<uint32_t> Column(const ChartGraph& g, int k)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < g.columns[k].count; ++i)
        out.push_back(static_cast<uint32_t>(ChartWordOfKey(g.order, g.values[size_t(g.columns[k].first + i)])));
    return out;
}

} // namespace chart_test
