// The chart window itself: where its charts come from, its widgets, its
// tabs (the chart list and one per open chart), opening and closing charts,
// the layout that places the list or the current chart, and the routing of
// the frame's commands. The list, the commands, the menus, the pane's input,
// the goto bar's side and what the window does for its charts (ChartHost)
// have their own files.
#include "console/charts/ui/CViewChart.h"

#include "common/config/GodNode.h"
#include "console/charts/ChartRights.h"
#include "console/charts/ChartWindowModel.h"
#include "console/charts/ui/ChartPane.h"
#include "console/charts/ui/ChartWindowText.h"
#include "console/charts/ui/QPainterCanvas.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/NameText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using chart_window::kChartBarTexts;
using chart_window::kChartBarTextsRunning;

// The chart window in use, or null. The constructor sets it only if no window holds it,
// OnInitialUpdate takes it over in any case, and the destructor clears it only if it still points
// to that window.
CViewChart* g_chartView = nullptr;

namespace {

// A function-local static is created on first use, so a source can be set before any window
// exists. It is shared by all chart windows.
CViewChart::EnvironmentSource& EnvSource()
{
    static CViewChart::EnvironmentSource source;
    return source;
}

} // namespace

void CViewChart::SetEnvironmentSource(EnvironmentSource source)
{
    EnvSource() = std::move(source);
}

// Asks the source anew on each call, so callers see the present state. Without a source the
// application's own data are used, and without an application the environment stays at its
// defaults.
ChartEnvironment CViewChart::Environment() const
{
    if (EnvSource())
        return EnvSource()();
    ChartEnvironment env;
    if (HasApp()) {
        env.resultPath = theApp().ResultPath;
        env.graphTree = g_graphTree;
        env.history = theApp().m_history.get();
    }
    return env;
}

// Builds all widgets once and leaves the chart controls hidden; UpdateLayout decides later whether
// the list or a chart is visible. Tab 0 is the list and tab n belongs to chart n - 1 of the table,
// a rule that the tab and chart methods depend on.
CViewChart::CViewChart(QWidget* parent) : CNavView(parent)
{
    setObjectName(QStringLiteral("CViewChart"));
    m_table = std::make_unique<ChartTable>(*this, Environment());
    m_pane = new ChartPane(*this, this);
    m_pane->hide();
    m_tabs = new QTabBar(this);
    m_tabs->addTab(QStringLiteral("List  "));
    m_tabs->setExpanding(false);
    // A click on the current tab 0 refills the list; other changes come as tab changes.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            OnTabChanged(index);
    });
    // A mouse click has already been handled by the handler above, which updates m_currentTab, so
    // the comparison stops it from running twice. Changes made without a click, such as by
    // keyboard, get through here.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index != m_currentTab)
            OnTabChanged(index);
    });
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("ChartList"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SortChartList(c); });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { OnChartListCommand(33890); });
    // Each entry carries its command number as data, the same numbers OnRoutedCommand accepts, so
    // menu and toolbar end in the same handler. Dismissing the menu gives a null action and does
    // nothing.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        for (auto [id, text] : {std::pair{32871, "New..."}, {32872, "Edit..."}, {33890, "Open"}, {32873, "Delete"}})
            menu.addAction(QString::fromLatin1(text))->setData(id);
        if (QAction* a = menu.exec(m_list->viewport()->mapToGlobal(pos)))
            OnChartListCommand(a->data().toInt());
    });
    m_list->installEventFilter(this);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("CursorSlider"));
    // The chart is told code 5 while the slider is dragged, 8 when it is released and 4 for other
    // changes. None of them reaches the chart while m_scrollGuard is set.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int p) {
        if (CViewChartDrv* c = CurrentChart(); c && !m_scrollGuard)
            c->OnSlider(5, p);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (CViewChartDrv* c = CurrentChart(); c && !m_scrollGuard)
            c->OnSlider(8, m_slider->value());
    });
    // With tracking on, valueChanged also fires during a drag. The isSliderDown test leaves those
    // changes to sliderMoved, so the chart does not handle each one twice.
    connect(m_slider, &QSlider::valueChanged, this, [this](int p) {
        if (CViewChartDrv* c = CurrentChart(); c && !m_scrollGuard && !m_slider->isSliderDown())
            c->OnSlider(4, p);
    });
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("SplitScroll"));
    connect(m_scroll, &QScrollBar::actionTriggered, this, [this](int action) { OnScroll(action); });

    auto* spin = new QWidget(this);
    spin->setObjectName(QStringLiteral("Spin"));
    auto* spinLayout = new QHBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    auto* left = new QToolButton(spin);
    left->setArrowType(Qt::LeftArrow);
    auto* right = new QToolButton(spin);
    right->setArrowType(Qt::RightArrow);
    spinLayout->addWidget(left);
    spinLayout->addWidget(right);
    auto spinTo = [this](int direction) {
        if (CViewChartDrv* c = CurrentChart()) {
            c->OnSpin(direction);
            m_scroll->setFocus();
        }
    };
    connect(left, &QToolButton::clicked, this, [spinTo] { spinTo(0); });
    connect(right, &QToolButton::clicked, this, [spinTo] { spinTo(1); });
    m_spin = spin;

    auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // These buttons never take the keyboard focus, so it stays where it was when one is
        // clicked.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_zoomIn = button("z+", "ZoomIn");
    m_zoomOut = button("z--", "ZoomOut");
    m_back = button("<", "StepBack");
    m_forward = button(">", "StepForward");
    m_close = button("X", "CloseChart");
    connect(m_zoomIn, &QPushButton::clicked, this, [this] { Zoom(true); });
    connect(m_zoomOut, &QPushButton::clicked, this, [this] { Zoom(false); });
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (CViewChartDrv* c = CurrentChart()) {
            c->StepBack(1);
            c->Paint();
        }
    });
    connect(m_forward, &QPushButton::clicked, this, [this] {
        if (CViewChartDrv* c = CurrentChart()) {
            c->Advance(1);
            c->Paint();
        }
    });
    // On the list tab there is no chart to close; otherwise the tab number less one is the chart's
    // index.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_currentTab > 0)
            CloseChart(m_currentTab - 1);
    });
    for (QWidget* w : {static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_scroll), m_spin,
                       static_cast<QWidget*>(m_zoomIn), static_cast<QWidget*>(m_zoomOut),
                       static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_forward),
                       static_cast<QWidget*>(m_close)})
        w->hide();
    if (!g_chartView)
        g_chartView = this;
}

// Timers go first so that none can fire for a chart being closed. Each chart's Slider Values
// windows are closed before the chart, because they hold a reference to it. The charts are closed
// directly in the table, so no tab is updated and no configuration entry is touched.
CViewChart::~CViewChart()
{
    for (auto& [chart, timer] : m_timers)
        delete timer;
    m_timers.clear();
    while (m_table->Count() > 0) {
        m_table->Chart(0)->CloseSliderValues();
        m_table->CloseChart(0);
    }
    m_memoryCanvas.reset();
    m_windowCanvas.reset();
    if (g_chartView == this)
        g_chartView = nullptr;
}

// The list has three fixed columns and one per graph of the chart with the most graphs: with 4
// graphs it gets 7 columns. ComputePlotSize must precede ApplyColumns, which derives the column
// count from the plot's right edge.
void CViewChart::OnInitialUpdate()
{
    QStringList headers{QStringLiteral("Name"), QStringLiteral("Background"), QStringLiteral("Comment")};
    const int n = MaxChartGraphCount(Environment().graphTree);
    for (int i = 1; i <= n; ++i)
        headers << QStringLiteral("Graph %1").arg(i);
    m_list->setColumnCount(int(headers.size()));
    m_list->setHorizontalHeaderLabels(headers);
    m_list->setColumnWidth(0, 135);
    m_list->setColumnWidth(1, 100);
    m_list->setColumnWidth(2, 150);
    FillChartList(0);
    g_chartView = this;
    ComputePlotSize();
    ApplyColumns(false);
}

void CViewChart::OnUpdate()
{
    m_visible = true;
    UpdateLayout();
}

void CViewChart::SelectTab(int index)
{
    OnTabChanged(index);
}

// Returns null on the list tab, so every caller has to check the result.
CViewChartDrv* CViewChart::CurrentChart() const
{
    return m_currentTab > 0 ? m_table->Chart(m_currentTab - 1) : nullptr;
}

// ---------------------------------------------------------------- chart table

CViewChartDrv* CViewChart::AddChart(const std::string& name)
{
    CViewChartDrv* chart = m_table->AddChart(name);
    if (!chart)
        return nullptr;
    m_tabs->addTab(BytesToQString(chart->name));
    // The new chart is the last in the table, so its tab number equals the new count. The blocker
    // keeps the tab bar from reporting this as a change by the user.
    m_currentTab = m_table->Count();
    QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(m_currentTab);
    return chart;
}

namespace {

// Opens through the table and gives the new chart its tab.
template <typename Open>
CViewChartDrv* OpenThroughTable(ChartTable& table, QTabBar* tabs, int& currentTab, Open open)
{
    // A chart that was already open comes back without the table growing; comparing the counts
    // keeps it from getting a second tab. If the open fails, tabs and current tab stay as they
    // were.
    const int before = table.Count();
    CViewChartDrv* chart = open();
    if (!chart)
        return nullptr;
    if (table.Count() > before)
        tabs->addTab(BytesToQString(chart->name));
    currentTab = table.CurrentIndex() + 1;
    QSignalBlocker block(tabs);
    tabs->setCurrentIndex(currentTab);
    return chart;
}

} // namespace

CViewChartDrv* CViewChart::OpenChartFile(const std::string& name)
{
    // UpdateLayout paints while the window is visible: the open leaves its picture to it.
    return OpenThroughTable(*m_table, m_tabs, m_currentTab,
                            [&] { return m_table->OpenChartFile(name, m_visible); });
}

CViewChartDrv* CViewChart::OpenChartFromConfig(const std::string& name)
{
    return OpenThroughTable(*m_table, m_tabs, m_currentTab, [&] { return m_table->OpenChartFromConfig(name); });
}

// Releases everything tied to the chart while its pointer is still valid: Slider Values windows,
// graph files, the graphs' Config entries, the run and the window bookkeeping. Only then does the
// table close it and its tab go. An index without a chart is ignored.
void CViewChart::CloseChart(int index)
{
    CViewChartDrv* chart = m_table->Chart(index);
    if (!chart)
        return;
    chart->CloseSliderValues();
    GodNode* graphTree = m_table->Environment().graphTree;
    GodNode* graphList = graphTree ? graphTree->find_child("Graph_List") : nullptr;
    for (int i = 0; i < chart->graphCount; ++i) {
        ChartGraph& g = *chart->graphs[size_t(i)];
        if (g.dataFd >= 0)
            chart->CloseGraphFiles(g);
        // (The configuration is left as it is for a profile that may not change the graph.)
        if (graphList && graphList->is_smp())
            if (GodNode* entry = graphList->find_child(g.name);
                entry && entry->has_key("Config") && GraphChangeRefusal(graphTree, g.name).empty())
                entry->erase("Config");
    }
    StopRun(*chart);
    m_sliderWindows.erase(chart);
    m_table->CloseChart(index);
    {
        QSignalBlocker block(m_tabs);
        m_tabs->removeTab(index + 1);
        // Closing the last tab while it is current moves the selection one to the left: with 3
        // charts and tab 3 current, the count falls to 2 and tab 2 is shown. Closing the only
        // chart leads to tab 0, the list.
        if (m_currentTab > m_table->Count())
            m_currentTab = m_table->Count();
        m_tabs->setCurrentIndex(m_currentTab);
    }
    if (m_currentTab > 0)
        m_table->Select(m_currentTab - 1);
    UpdateLayout();
}

void CViewChart::SetTabTitle(int index, const std::string& title)
{
    // Index 0 is refused so that the list tab keeps its title.
    if (index > 0 && index < m_tabs->count())
        m_tabs->setTabText(index, BytesToQString(title));
}

// ---------------------------------------------------------------- layout

void CViewChart::ComputePlotSize()
{
    const int w = width(), h = height();
    // Columns are 3 pixels wide, so the right edge is kept on a multiple of 3. A width of 1000
    // gives 1000 - 1 - 60 = 939, from which ApplyColumns gets (939 - 90) / 3 - 1 = 282 columns.
    m_plotRight = w - w % 3 - 60;
    // More columns than a chart keeps: the plot takes the width of the largest count.
    if ((m_plotRight - 90) / 3 - 1 > kMaxChartColumns)
        m_plotRight = 90 + 3 * (kMaxChartColumns + 1);
    m_plotBottom = h - 50;
    m_table->SetPlotSize(m_plotRight, m_plotBottom);
}

// The column count is global to all charts. When it changes, the cursor returns to the middle;
// with 281 columns that is 140, or 141 with upperHalf. At least 2 columns are kept, even if the
// window is too narrow for a plot. An unchanged count leaves slider and cursor alone.
void CViewChart::ApplyColumns(bool upperHalf)
{
    CViewChartDrv* chart = CurrentChart();
    const int columns = std::max(2, (m_plotRight - 90) / 3 - 1);
    if (columns == g_chartColumns)
        return;
    SetChartColumns(columns);
    // Changing the range can move the slider's value, and without the blocker that would reach the
    // chart as a cursor move by the user.
    QSignalBlocker block(m_slider);
    m_slider->setRange(0, g_chartColumns - 1);
    const int c = upperHalf ? g_chartColumns - g_chartColumns / 2 : g_chartColumns / 2;
    m_slider->setValue(c);
    if (chart) {
        chart->cursorColumn = c;
        // CursorToData may have moved the cursor to another column, so the slider takes the column
        // from the chart again.
        if (chart->CursorToData())
            m_slider->setValue(chart->cursorColumn);
    }
}

// Canvases are released before the images are replaced, so that no drawing object is still alive
// when its image goes.
void CViewChart::ResetCanvases()
{
    m_memoryCanvas.reset();
    m_windowCanvas.reset();
    m_memory = QImage();
    m_window = QImage();
}

// Places either the list or the current chart and repaints it; opening, closing, tab changes and
// resizing rely on this for the final picture. While the window is hidden it does nothing, and
// showEvent catches up.
void CViewChart::UpdateLayout()
{
    if (!m_visible)
        return;
    ComputePlotSize();
    m_tabs->setGeometry(0, 2, width(), 26);
    m_tabs->raise();
    CMainFrame* frame = CMainFrame::Instance();
    CViewChartDrv* chart = CurrentChart();
    const bool ownsPane = ShownInFrame();
    if (!chart) {
        // With no chart open the column count follows the window, so that
        // the first chart opened fills as many columns as the window shows.
        if (m_table->Count() == 0)
            ApplyColumns(false);
        // The button names form one literal separated by null characters; the explicit null at its
        // end and the literal's own terminator together mark the end of the list.
        if (ownsPane)
            frame->LoadToolBar(10340, "New\0Edit\0Delete\0Open\0Profile\0", 2);
        m_list->setGeometry(0, 26, width(), height() - 25);
        m_list->show();
        m_pane->hide();
        for (QWidget* w : {static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_scroll), m_spin,
                           static_cast<QWidget*>(m_zoomIn), static_cast<QWidget*>(m_zoomOut),
                           static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_forward),
                           static_cast<QWidget*>(m_close)})
            w->hide();
        return;
    }
    if (ownsPane)
        frame->SetupChartGotoBar(10350, chart->running ? kChartBarTextsRunning : kChartBarTexts);
    m_list->hide();
    // The pane covers the whole window, including the strip under the tab bar, so it has to be
    // lowered beneath the other widgets.
    m_pane->setGeometry(0, 0, width(), height());
    m_pane->show();
    m_pane->lower();
    chart->plotRight = m_plotRight;
    chart->plotBottom = m_plotBottom;
    ApplyColumns(false);
    chart->Paint();
    // T is the time at the right edge. With T 1000, a step of 10 and 50 columns the left edge is
    // 1000 - 500 = 500, and a cursor in column 25 stands at 750. The 64-bit casts keep the
    // products from overflowing.
    chart->leftTime = chart->T - int64_t(chart->step) * g_chartColumns;
    chart->cursorTime = chart->leftTime + int64_t(chart->step) * chart->cursorColumn;
    m_pane->update();
}

// Columns are applied with upperHalf before UpdateLayout runs, whose own ApplyColumns call then
// finds the count unchanged and keeps the cursor. The chart goes to its time again only if the
// number of columns really changed.
void CViewChart::resizeEvent(QResizeEvent* e)
{
    CNavView::resizeEvent(e);
    ResetCanvases();
    if (!m_visible)
        return;
    ComputePlotSize();
    m_tabs->setGeometry(0, 2, width(), 26);
    if (CViewChartDrv* chart = CurrentChart()) {
        const int before = g_chartColumns;
        ApplyColumns(true);
        if (before != g_chartColumns)
            chart->GotoTime(chart->T);
        chart->SelectSplit(chart->selectedSplit);
    }
    UpdateLayout();
}

void CViewChart::showEvent(QShowEvent* e)
{
    CNavView::showEvent(e);
    m_visible = true;
    UpdateLayout();
}

// With the flag cleared, UpdateLayout returns at once and resizing only drops the canvases.
void CViewChart::hideEvent(QHideEvent* e)
{
    CNavView::hideEvent(e);
    m_visible = false;
}

// Selecting the list refills it even when it is already current, which is why this comes before
// the test for an unchanged tab.
void CViewChart::OnTabChanged(int index)
{
    if (index == 0)
        FillChartList(m_listRow);
    // Valid tabs run from 0 to the number of charts. For any other index, or the current one, the
    // tab bar is put back to the tab really in use.
    if (index == m_currentTab || index < 0 || index > m_table->Count()) {
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_currentTab);
        return;
    }
    m_currentTab = index;
    {
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    if (CViewChartDrv* chart = CurrentChart()) {
        m_table->Select(index - 1);
        chart->cursorColumn = std::min(chart->cursorColumn, g_chartColumns);
        SetSliderPosition(chart->cursorColumn);
        chart->SelectSplit(chart->selectedSplit);
    }
    UpdateLayout();
}

// True only when this view is the visible page of the frame's right pane. UpdateLayout asks this
// before changing the frame's toolbar, so a window shown elsewhere does not replace another view's
// buttons.
bool CViewChart::ShownInFrame() const
{
    CMainFrame* frame = CMainFrame::Instance();
    return frame && frame->RightPane() && frame->RightPane()->currentWidget() == this && isVisible();
}

// ---------------------------------------------------------------- routing

bool CViewChart::OnRoutedCommand(int op, const std::string& arg)
{
    // Commands listed here count as handled even if no chart is open; the rest go to the base
    // class.
    switch (op) {
    case 32871: case 32872: case 32873: case 33890:
        OnChartListCommand(op);
        return true;
    case 10415: OnChartMenu(); return true;
    case 10417: OnSplitMenu(); return true;
    case 10416: OnGraphMenu(); return true;
    // One button serves both states: a running chart gets command 32890, any other 32889, whereas
    // 33846 below sends 32890 regardless.
    case 10418:
        if (CViewChartDrv* c = CurrentChart())
            OnChartCommand(c->running ? 32890 : 32889, -1);
        return true;
    case 33846: OnChartCommand(32890, -1); return true;
    case 10419: OnChartCommand(33850, FindGraph(arg)); return true;
    case 10413: OnArrowMenu(); return true;
    case 10361: case 10354: case 10356:
        RunCurrentChartCommand(op);
        return true;
    case 10357: SaveCurrentChart(); return true;
    case 10358: SaveChartAs(); return true;
    default: return CNavView::OnRoutedCommand(op, arg);
    }
}
