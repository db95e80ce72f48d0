#pragma once
// The chart window's table of open charts (up to 64, one per tab) and the
// reading of saved charts: OpenChartFile from a chart folder, OpenChartFromConfig
// from graph/Chart_List. Not thread-safe: the UI thread's.

#include "console/charts/ChartModel.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CHistoryManager;
class GodNode;

// What charts take from the application.
struct ChartEnvironment {
    std::filesystem::path resultPath;     // ResultPath; charts live in its "Charts" folder
    GodNode* graphTree = nullptr;         // the configuration tree "graph" (Graph_List, Chart_List)
    CHistoryManager* history = nullptr;   // may be null
    std::filesystem::path ChartsFolder() const { return resultPath / "Charts"; }
};

inline constexpr int kMaxCharts = 64;

class ChartTable {
public:
    ChartTable(ChartHost& host, ChartEnvironment environment);
    ~ChartTable();
    ChartTable(const ChartTable&) = delete;
    ChartTable& operator=(const ChartTable&) = delete;

    // Creates a chart named `name` ("[Chart%d]" when empty) in a new tab, selected,
    // in GraphMode 1 with the window's plot size; not initialised. Null after
    // "Too many charts opened" when 64 charts are open.
    CViewChartDrv* AddChart(const std::string& name);
    // Opens the chart folder ResultPath/Charts/<name> (or selects and rewinds the
    // open chart of that name); null when "Chart.gcf" cannot be read whole (a file
    // that is there but does not read is said in a message naming it). With
    // `paintFollows` the caller paints the chart right after (as the window's
    // layout does): the open's own paints then only set what a paint sets and
    // leave the picture to that paint.
    CViewChartDrv* OpenChartFile(const std::string& name, bool paintFollows = false);
    // The open chart of that name (selected and rewound), else a new empty chart
    // with "Scale" and "BGColor" of graph/Chart_List/<name> (1 and 0xFFFFFF when absent).
    CViewChartDrv* OpenChartFromConfig(const std::string& name);
    // Closes the tab: the chart's graphs close their files and the chart is freed.
    void CloseChart(int index);

    int Count() const { return static_cast<int>(m_charts.size()); }
    CViewChartDrv* Chart(int index) const;
    int FindChart(const std::string& name) const;
    int CurrentIndex() const { return m_current; }
    CViewChartDrv* Current() const { return Chart(m_current); }
    void Select(int index);
    bool IsCurrent(const CViewChartDrv& chart) const { return Current() == &chart; }
    // The plot size that new charts take (the window's layout).
    void SetPlotSize(int right, int bottom);
    const ChartEnvironment& Environment() const { return m_env; }
    // OpenChartFile paints after each split it adds, as adding one by hand
    // does (off: it lays the splits out and paints once, when all are added,
    // or not at all when a paint follows the open; the window then looks the
    // same).
    bool paintEverySplit = false;

private:
    ChartHost& m_host;
    ChartEnvironment m_env;
    std::vector<std::unique_ptr<CViewChartDrv>> m_charts;
    int m_current = -1;
    int m_unnamed = 0;
    int m_plotRight = 0;
    int m_plotBottom = 0;
};
