#pragma once
// The graph list of the navigation tree: graph copies of the chart folders
// and declared graphs, with New, Edit, Delete and Open (a chart tab of the
// chart window). UI thread only.

#include "console/charts/GraphListModel.h"
#include "console/charts/ChartTable.h"
#include "console/frame/ui/CNavView.h"

#include <functional>
#include <vector>

class CViewChart;
class QTableWidget;

class CGraphLV : public CNavView {
    Q_OBJECT
public:
    explicit CGraphLV(QWidget* parent = nullptr);

    // The chart window, shown (the navigation tree's "Chart" item by default).
    using ChartWindowSource = std::function<CViewChart*()>;
    static void SetChartWindowSource(ChartWindowSource source);

    void OnInitialUpdate() override;
    void OnUpdate() override;
    void RefreshList(int row);
    void OnGraphCommand(int command);
    void OpenGraph(int row);
    void DeleteGraph(int row);
    QTableWidget* List() const { return m_list; }
    // The row behind list row `row` (rows keep their identity through sorts).
    const GraphListRow* RowAt(int row) const;

    std::string SelectedName() const override;
    int SelectedRow() const override;
    bool OnRoutedCommand(int op, const std::string& arg) override;

private:
    void Sort(int column);
    ChartEnvironment Environment() const;

    QTableWidget* m_list;
    std::vector<GraphListRow> m_rows;
    int m_row = 0;
    bool m_ascending = true;
};
