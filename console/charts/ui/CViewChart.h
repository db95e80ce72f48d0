#pragma once
// The chart window of the navigation tree: tab 0 the chart list (one row per
// saved chart folder), tabs 1..64 the open charts drawn by their
// CViewChartDrv through this window (ChartHost), with the cursor slider, the
// value scroll bar, spin, zoom, step and close buttons placed by the chart;
// the run timers, the menus of the chart toolbar, the goto bar's target and
// Save As. One instance (g_chartView while it exists). UI thread only.

#include "console/charts/ChartTable.h"
#include "console/frame/ui/CNavView.h"
#include "console/frame/ui/GotoBarTargets.h"

#include <QImage>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ChartPane;
class CSliderValuesDlg;
class QPainterCanvas;
class QPushButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QTabBar;
class QTableWidget;
class QTimer;
class QMenu;

class CViewChart;
// The chart window once it has been created; null before.
extern CViewChart* g_chartView;

class CViewChart : public CNavView, public IChartGotoTarget, public ChartHost {
    Q_OBJECT
public:
    explicit CViewChart(QWidget* parent = nullptr);
    ~CViewChart() override;

    // Where the charts live and what they read; the application's folders by default.
    using EnvironmentSource = std::function<ChartEnvironment()>;
    static void SetEnvironmentSource(EnvironmentSource source);
    // The list command New (the View Graph dialog, registered by the summaries module).
    static void SetNewChartHandler(std::function<void()> handler);

    void OnInitialUpdate() override;
    void OnUpdate() override;
    void SelectTab(int index) override;

    // ---- chart table ------------------------------------------------------
    // A new chart tab (selected); null after "Too many charts opened".
    CViewChartDrv* AddChart(const std::string& name);
    // Opens a saved chart in its tab; the caller shows it with UpdateLayout
    // right after, which paints it (the open itself does not, while visible).
    CViewChartDrv* OpenChartFile(const std::string& name);
    // True while the window is shown: UpdateLayout then paints the current chart.
    bool PaintsOnLayout() const { return m_visible; }
    CViewChartDrv* OpenChartFromConfig(const std::string& name);
    // Closes chart `index` (0-based, tab index - 1): its timer and Slider Values windows end with it.
    void CloseChart(int index);
    ChartTable& Charts() { return *m_table; }
    int CurrentTab() const { return m_currentTab; }
    CViewChartDrv* CurrentChart() const;

    // ---- chart list ---------------------------------------------------------
    void FillChartList(int row);
    int OnChartListCommand(int command);
    void DeleteChart(const std::string& name, int row);
    QTableWidget* ChartList() const { return m_list; }

    // ---- chart commands ---------------------------------------------------------
    void OnChartCommand(int command, int graph) override;
    void StartRun(CViewChartDrv& chart);
    void StopRun(CViewChartDrv& chart);
    bool IsRunning(const CViewChartDrv& chart) const;
    void SaveChartAs();
    void SaveCurrentChart();
    // True, after the refusal is shown and recorded as a Modify attempt, when the acting profile
    // may not change `chart` (its splits, graphs, file): what changes it asks nothing first.
    bool RefuseChartChange(const CViewChartDrv& chart);
    void Zoom(bool in);
    void UpdateLayout();
    // Menus 453, 456, 457, 390 and the chart context menu at (x, y) of the window.
    void OnChartMenu();
    void OnSplitMenu();
    void OnGraphMenu();
    // The current chart's commands that no button carries: Properties (10361), Add Split
    // (10354), Tile (10356), Save (10357) and Save As (10358), sent through the frame.
    void OnArrowMenu();
    void RunMenuCommand(int menu, int command);
    // Commands 10361, 10354 and 10356 on the current chart.
    void RunCurrentChartCommand(int command);
    void OnChartContextMenu(int x, int y);
    // The commands of the context menu once chosen (tests drive it this way).
    void RunContextCommand(int command, int x, int y);
    // The plot and its timer tick (tests).
    void TimerTick(CViewChartDrv* chart);
    QTimer* RunTimer(const CViewChartDrv& chart) const;
    QImage WindowPicture();
    // The words the window's picture of the current chart shows (axis labels,
    // split labels, legend, cursor labels), oldest first.
    std::vector<std::string> ShownTexts() const;
    QWidget* Control(int id) const;
    std::vector<CSliderValuesDlg*> SliderWindows(const CViewChartDrv& chart) const;

    // ---- IChartGotoTarget -------------------------------------------------------
    int RememberedModeIndex() const override { return m_gotoMode; }
    void SetRememberedModeIndex(int index) override { m_gotoMode = index; }
    int RememberedGraphBoxIndex() const override { return m_gotoGraph; }
    void SetRememberedGraphBoxIndex(int index) override { m_gotoGraph = index; }
    bool CurrentChartOrTabNonZero() const override { return m_currentTab != 0; }
    std::vector<std::string> SelectedTabGraphNames() const override;
    int FindGraph(const std::string& name) const override;
    void FindGraphValue(int graph) override;

    // ---- ChartHost ----------------------------------------------------------------
    bool IsCurrent(const CViewChartDrv& chart) const override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    ChartCanvas* MemoryCanvas() override;
    ChartCanvas* WindowCanvas() override;
    void CopyMemoryToWindow(const ChartRect& rect) override;
    void RedrawControls() override;
    void PlaceControl(int id, const ChartRect& rect, bool visible) override;
    void SetupSlider(int tickFrequency, int minimum, int maximum, int position) override;
    int SliderPosition() const override;
    void SetSliderPosition(int position) override;
    void SetSplitScroll(bool enabled, int maximum, int page, int position) override;
    void StopRun() override;
    void ReloadGotoBar(bool running) override;
    bool RunChartEdit(CViewChartDrv& chart) override;
    void RunSplitProperties(CViewChartDrv& chart) override;
    bool OpenSliderValues(CViewChartDrv& chart, int slot, ChartGraph* graph) override;
    void SliderValues(CViewChartDrv& chart, SliderValuesAction action) override;
    void MarkGraphListStale() override;

    // RoutedView
    std::string SelectedName() const override;
    int SelectedRow() const override;
    bool OnRoutedCommand(int op, const std::string& arg) override;

    // The pane's input (ChartPane forwards).
    void PaneMouse(int kind, int flags, int x, int y);
    bool eventFilter(QObject* watched, QEvent* e) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void OnTabChanged(int index);
    // True when the frame shows this window in its right pane.
    bool ShownInFrame() const;
    void SetTabTitle(int index, const std::string& title);
    void SortChartList(int column);
    void ComputePlotSize();
    void ApplyColumns(bool upperHalf);
    void ResetCanvases();
    void OnScroll(int action);
    int GraphUnderCursor(int x, int y) const;
    int SplitUnderCursor(int y) const;
    void ShowBookmarks(int graph);
    void ShowGotoDate(CViewChartDrv& chart);
    void ShowGotoValue(CViewChartDrv& chart, int graph);
    ChartEnvironment Environment() const;

    std::unique_ptr<ChartTable> m_table;
    QTabBar* m_tabs = nullptr;
    QTableWidget* m_list = nullptr;
    ChartPane* m_pane = nullptr;
    QSlider* m_slider = nullptr;
    QScrollBar* m_scroll = nullptr;
    QWidget* m_spin = nullptr;
    QPushButton* m_zoomIn = nullptr;
    QPushButton* m_zoomOut = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QPushButton* m_close = nullptr;
    QImage m_memory;
    QImage m_window;
    std::unique_ptr<QPainterCanvas> m_memoryCanvas;
    std::unique_ptr<QPainterCanvas> m_windowCanvas;
    std::map<const CViewChartDrv*, QTimer*> m_timers;
    std::map<const CViewChartDrv*, std::array<QPointer<CSliderValuesDlg>, 5>> m_sliderWindows;
    int m_currentTab = 0;
    int m_plotRight = 0;
    int m_plotBottom = 0;
    int m_listRow = 0;
    bool m_sortAscending = true;
    bool m_visible = false;
    bool m_inDraw = false;
    bool m_scrollGuard = false;
    int m_gotoMode = 5;
    int m_gotoGraph = 0;
};
