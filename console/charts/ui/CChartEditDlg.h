#pragma once
// "Chart Edit": composes a chart from declared graphs and graph copies of
// chart folders, one new split per added graph, and sets graph colours,
// widths and the chart background. Changes the chart directly; shown read-only
// (nothing added, removed or applied) to a profile that may not change the chart.
// UI thread only.

#include "console/charts/ChartTable.h"

#include <QDialog>

#include <functional>

class CColourPickerXP;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTableWidget;

// The colours proposed for the graph at position p of the graph list (p mod 15).
extern const COLORREF ChartGraphPalette[15];

class CChartEditDlg : public QDialog {
    Q_OBJECT
public:
    CChartEditDlg(CViewChartDrv& chart, ChartEnvironment environment, std::function<void()> reloadGotoBar,
                  QWidget* parent = nullptr);
    void SelectSource(int index);
    void SelectGraph(int index);
    void Add();
    void Remove();
    void SelectRow(int row);
    void Apply();

    QComboBox* SourceBox() const { return m_source; }
    QListWidget* GraphList() const { return m_graphs; }
    QTableWidget* Contents() const { return m_contents; }
    CColourPickerXP* GraphColour() const { return m_colour; }
    CColourPickerXP* BackgroundColour() const { return m_background; }
    QComboBox* WidthBox() const { return m_width; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChartGraph* GraphOfRow(int row, int* index = nullptr) const;
    // Shows the group "Chart Graph Properties" (a graph of the chart chosen) or "Graph List
    // Properties" (a graph of the list), the colour and width inside it; hides the other.
    void ShowProperties(bool chartGraph);

    CViewChartDrv& m_chart;
    ChartEnvironment m_env;
    std::function<void()> m_reloadGotoBar;
    QComboBox* m_source;
    QListWidget* m_graphs;
    QTableWidget* m_contents;
    CColourPickerXP* m_colour;
    QComboBox* m_width;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_apply;
    CColourPickerXP* m_background;
    QGroupBox* m_listGroup;
    QGroupBox* m_chartGroup;
    QWidget* m_properties;
    int m_openingCount;
};
