#include "console/charts/ui/CViewChart.h"

#include "common/config/GodNode.h"
#include "common/platform/PathName.h"
#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"
#include "console/charts/ChartWindowModel.h"
#include "console/charts/GraphListModel.h"
#include "console/charts/ui/CBookmarksDlg.h"
#include "console/charts/ui/CChartEditDlg.h"
#include "console/charts/ui/CChartSaveAsDlg.h"
#include "console/charts/ui/CDefaultProfileDlg.h"
#include "console/charts/ui/CDeleteSplitDlg.h"
#include "console/charts/ui/CGotoDateDlg.h"
#include "console/charts/ui/CGotoValueDlg.h"
#include "console/charts/ui/CSliderValuesDlg.h"
#include "console/charts/ui/CSplitPropertiesDlg.h"
#include "console/charts/ui/CSplitTypeDlg.h"
#include "console/charts/ui/ChartPane.h"
#include "console/charts/ui/QPainterCanvas.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/ToolbarIcons.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

CViewChart* g_chartView = nullptr;

namespace {

CViewChart::EnvironmentSource& EnvSource()
{
    static CViewChart::EnvironmentSource source;
    return source;
}

std::function<void()>& NewChartHandler()
{
    static std::function<void()> handler;
    return handler;
}

constexpr int kFirstGraphColumn = 3;
constexpr int kGraphColumns = 64;
constexpr int kContextBase = 424242;
constexpr int kColourRole = Qt::UserRole + 1;

QColor ToColour(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

const char kChartBarTexts[] = "Chart\0Split\0Graph\0Play\0Bookmarks\0Goto\0Goto\0Value\0Value\0";
const char kChartBarTextsRunning[] = "Chart\0Split\0Graph\0Pause\0Bookmarks\0Goto\0Goto\0Value\0Value\0";

} // namespace

void CViewChart::SetEnvironmentSource(EnvironmentSource source)
{
    EnvSource() = std::move(source);
}

void CViewChart::SetNewChartHandler(std::function<void()> handler)
{
    NewChartHandler() = std::move(handler);
}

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
    connect(m_slider, &QSlider::sliderMoved, this, [this](int p) {
        if (CViewChartDrv* c = CurrentChart(); c && !m_scrollGuard)
            c->OnSlider(5, p);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (CViewChartDrv* c = CurrentChart(); c && !m_scrollGuard)
            c->OnSlider(8, m_slider->value());
    });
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
    m_tabs->addTab(Q(chart->name));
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
    const int before = table.Count();
    CViewChartDrv* chart = open();
    if (!chart)
        return nullptr;
    if (table.Count() > before)
        tabs->addTab(Q(chart->name));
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
        if (graphList && graphList->is_smp())
            if (GodNode* entry = graphList->find_child(g.name); entry && entry->has_key("Config"))
                entry->erase("Config");
    }
    StopRun(*chart);
    m_sliderWindows.erase(chart);
    m_table->CloseChart(index);
    {
        QSignalBlocker block(m_tabs);
        m_tabs->removeTab(index + 1);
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
    if (index > 0 && index < m_tabs->count())
        m_tabs->setTabText(index, Q(title));
}

// ---------------------------------------------------------------- layout

void CViewChart::ComputePlotSize()
{
    const int w = width(), h = height();
    m_plotRight = w - w % 3 - 60;
    // More columns than a chart keeps: the plot takes the width of the largest count.
    if ((m_plotRight - 90) / 3 - 1 > kMaxChartColumns)
        m_plotRight = 90 + 3 * (kMaxChartColumns + 1);
    m_plotBottom = h - 50;
    m_table->SetPlotSize(m_plotRight, m_plotBottom);
}

void CViewChart::ApplyColumns(bool upperHalf)
{
    CViewChartDrv* chart = CurrentChart();
    const int columns = std::max(2, (m_plotRight - 90) / 3 - 1);
    if (columns == g_chartColumns)
        return;
    SetChartColumns(columns);
    QSignalBlocker block(m_slider);
    m_slider->setRange(0, g_chartColumns - 1);
    const int c = upperHalf ? g_chartColumns - g_chartColumns / 2 : g_chartColumns / 2;
    m_slider->setValue(c);
    if (chart)
        chart->cursorColumn = c;
}

void CViewChart::ResetCanvases()
{
    m_memoryCanvas.reset();
    m_windowCanvas.reset();
    m_memory = QImage();
    m_window = QImage();
}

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
    m_pane->setGeometry(0, 0, width(), height());
    m_pane->show();
    m_pane->lower();
    chart->plotRight = m_plotRight;
    chart->plotBottom = m_plotBottom;
    ApplyColumns(false);
    chart->Paint();
    chart->leftTime = chart->T - int64_t(chart->step) * g_chartColumns;
    chart->cursorTime = chart->leftTime + int64_t(chart->step) * chart->cursorColumn;
    m_pane->update();
}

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

void CViewChart::hideEvent(QHideEvent* e)
{
    CNavView::hideEvent(e);
    m_visible = false;
}

void CViewChart::OnTabChanged(int index)
{
    if (index == 0)
        FillChartList(m_listRow);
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

// ---------------------------------------------------------------- chart list

void CViewChart::FillChartList(int row)
{
    MarkGraphListStale();
    m_list->setSortingEnabled(false);
    m_list->setRowCount(0);
    m_list->setColumnCount(kFirstGraphColumn + kGraphColumns);
    QStringList headers{QStringLiteral("Name"), QStringLiteral("Background"), QStringLiteral("Comment")};
    for (int i = 1; i <= kGraphColumns; ++i)
        headers << QStringLiteral("Graph %1").arg(i);
    m_list->setHorizontalHeaderLabels(headers);
    const ChartEnvironment env = Environment();
    const std::vector<ChartListRow> rows = ScanChartList(env.ChartsFolder());
    m_list->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const ChartListRow& row = rows[size_t(r)];
        m_list->setItem(r, 0, new QTableWidgetItem(CommandIcon(10404), Q(row.name)));
        auto* bg = new QTableWidgetItem(row.detailed ? QString() : QStringLiteral("Unknown"));
        if (row.detailed) {
            bg->setBackground(ToColour(row.background));
            bg->setData(kColourRole, uint(row.background));
            m_list->setItem(r, 2, new QTableWidgetItem(Q(row.comment)));
            for (size_t g = 0; g < row.graphs.size() && g < size_t(kGraphColumns); ++g)
                m_list->setItem(r, kFirstGraphColumn + int(g), new QTableWidgetItem(Q(row.graphs[g])));
        }
        m_list->setItem(r, 1, bg);
    }
    m_list->resizeColumnsToContents();
    if (m_list->rowCount() > 0) {
        const int target = std::clamp(row, 0, m_list->rowCount() - 1);
        m_list->selectRow(target);
        m_list->setCurrentCell(target, 0);
        m_list->scrollToItem(m_list->item(target, 0));
    }
}

void CViewChart::SortChartList(int column)
{
    SortListCtrl(column, m_sortAscending ? 1 : 0, m_list, false);
    m_sortAscending = !m_sortAscending;
}

std::string CViewChart::SelectedName() const
{
    const int row = SelectedRow();
    const QTableWidgetItem* item = row >= 0 ? m_list->item(row, 0) : nullptr;
    return item ? item->text().left(127).toStdString() : std::string();
}

int CViewChart::SelectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_list->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

int CViewChart::OnChartListCommand(int command)
{
    if (command == 32871) {
        if (NewChartHandler())
            NewChartHandler()();
        else  // the View Graph dialog belongs to the summaries, which set the handler
            promptMessage("Tessaron", "New charts are made with the View Graph dialog of the summaries, "
                          "which this console does not have yet.", PromptIcon::Information);
        return 0;
    }
    std::string name;
    int row = 0;
    if (m_currentTab == 0) {
        row = SelectedRow();
        if (row < 0) {
            promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
            return 0;
        }
        name = SelectedName();
        m_listRow = row;
    }
    switch (command) {
    case 32872:
        if (CViewChartDrv* chart = OpenChartFile(name)) {
            UpdateLayout();
            chart->EditChart();
        }
        break;
    case 32873:
        DeleteChart(name, row);
        break;
    case 33890:
        OpenChartFile(name);
        break;
    default:
        break;
    }
    UpdateLayout();
    return 0;
}

void CViewChart::DeleteChart(const std::string& chosen, int row)
{
    std::string name = chosen;
    if (name.empty()) {
        CViewChartDrv* chart = CurrentChart();
        if (!chart)
            return;
        if (!chart->name.empty() && chart->name[0] == '[') {
            CloseChart(m_currentTab - 1);
            return;
        }
        name = chart->name;
    }
    const ChartEnvironment env = Environment();
    if (!ChildPathInFolder(env.ChartsFolder(), name)) {
        promptMessage("Tessaron", "Invalid character in Chart name", PromptIcon::Error);
        return;
    }
    if (promptQuestion("Confirm Chart Delete", "Are you sure you want to delete the chart \"" + name + "\" ?",
                       PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
        return;
    if (env.history)
        env.history->AddEntry(4, "Chart_List", name.c_str());
    if (const int open = m_table->FindChart(name); open >= 0)
        CloseChart(open);
    DeleteSavedChart(env.ChartsFolder(), name, env.graphTree);
    FillChartList(row);
}

// ---------------------------------------------------------------- commands

bool CViewChart::IsRunning(const CViewChartDrv& chart) const
{
    return m_timers.count(&chart) != 0;
}

QTimer* CViewChart::RunTimer(const CViewChartDrv& chart) const
{
    auto it = m_timers.find(&chart);
    return it == m_timers.end() ? nullptr : it->second;
}

void CViewChart::StartRun(CViewChartDrv& chart)
{
    if (chart.running)
        return;
    if (chart.scaleIndex > 0) {
        while (chart.scaleIndex > 0)
            if (!ZoomChart(chart, true))
                break;
        chart.Rewind();
    }
    chart.running = 1;
    if (IsCurrent(chart))
        ReloadGotoBar(true);
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("RunTimer"));
    timer->setInterval(1000);
    CViewChartDrv* target = &chart;
    connect(timer, &QTimer::timeout, this, [this, target] { TimerTick(target); });
    m_timers[&chart] = timer;
    timer->start();
}

void CViewChart::StopRun(CViewChartDrv& chart)
{
    auto it = m_timers.find(&chart);
    if (it != m_timers.end()) {
        it->second->stop();
        it->second->deleteLater();
        m_timers.erase(it);
    }
    if (!chart.running)
        return;
    chart.running = 0;
    if (IsCurrent(chart))
        ReloadGotoBar(false);
}

void CViewChart::TimerTick(CViewChartDrv* chart)
{
    // The tick draws only: it never runs other pending events, so no draw starts inside another.
    if (!m_timers.count(chart) || !chart->running)
        return;
    chart->Advance(1);
    chart->Paint();
    if (IsCurrent(*chart))
        m_pane->update();
}

void CViewChart::Zoom(bool in)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    StopRun(*chart);
    ZoomChart(*chart, in);
    m_pane->update();
}

void CViewChart::SaveCurrentChart()
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    if (!chart->name.empty() && chart->name[0] == '[') {
        SaveChartAs();
        return;
    }
    if (!chart->SaveChart()) {
        promptMessage("Tessaron", "Cannot save the chart \"" + chart->name + "\"", PromptIcon::Error);
        return;
    }
    chart->VisitGraphs();
}

void CViewChart::SaveChartAs()
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    const ChartEnvironment env = Environment();
    CChartSaveAsDlg dialog(ChartListKeys(env.graphTree), env.ChartsFolder(), this);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    chart->name = dialog.Name();
    chart->comment = dialog.Comment().substr(0, 127);
    if (!chart->SaveChart()) {
        promptMessage("Tessaron", "Cannot save the chart \"" + chart->name + "\"", PromptIcon::Error);
        return;
    }
    chart->VisitGraphs();
    SetTabTitle(m_currentTab, chart->name);
    if (env.history)
        env.history->AddEntry(0, "Chart_List", chart->name.c_str());
    FillChartList(m_listRow);
}

void CViewChart::ShowGotoDate(CViewChartDrv& chart)
{
    CGotoDateDlg dialog(this);
    dialog.SetInitialTime(chart.T - int64_t(chart.step) * chart.cursorColumn);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const int64_t t = dialog.ChosenTime();
    int64_t r = t % chart.step;
    if (r < 0)
        r += chart.step;
    chart.GotoTime(t - r + int64_t(chart.step) * g_chartColumns / 2);
    chart.cursorColumn = (g_chartColumns + 1) / 2;
    SetSliderPosition(chart.cursorColumn);
}

void CViewChart::ShowGotoValue(CViewChartDrv& chart, int graph)
{
    CGotoValueDlg dialog(chart, graph, chart.graphs[size_t(graph)]->type != GRAPH_IP, this);
    RunModal(dialog);
}

void CViewChart::ShowBookmarks(int graph)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart || graph < 0 || graph >= chart->graphCount)
        return;
    CBookmarksDlg dialog(*chart, *chart->graphs[size_t(graph)], this);
    dialog.SetExportFolder(Environment().resultPath / "Graph");
    RunModal(dialog);
    chart->Paint();
    m_pane->update();
}

void CViewChart::OnChartCommand(int command, int graph)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    CViewChartDrv& c = *chart;
    ChartGraph* g = graph >= 0 && graph < c.graphCount ? c.graphs[size_t(graph)].get() : nullptr;
    if (!g)
        graph = -1;
    switch (command) {
    case 403:
        StopRun(c);
        ShowGotoDate(c);
        c.Paint();
        break;
    case 404:
        StopRun(c);
        if (graph < 0)
            promptMessage("Find Result", "Please Select a Graph", PromptIcon::None);
        else
            ShowGotoValue(c, graph);
        c.Paint();
        break;
    case 32867:
        c.LayoutSplits();
        c.Paint();
        break;
    case 32868:
        SaveCurrentChart();
        FillChartList(0);
        break;
    case 32869:
        SaveChartAs();
        c.Paint();
        break;
    case 32872:
        c.EditChart();
        break;
    case 32878: case 32879: case 32880: case 32881:
    case 32882: case 32883: case 32884: case 32885:
        StopRun(c);
        c.GotoPeriod(command);
        c.Paint();
        break;
    case 32886:
        c.ShowParameters();
        c.Paint();
        break;
    case 32889:
        StartRun(c);
        break;
    case 32890:
        StopRun(c);
        break;
    case 32895: case 32896: case 32897: case 32899:
        c.ResetSplitRange(1);
        c.graphMode = command == 32895 ? GRAPH_MODE_AVERAGE
                      : command == 32896 ? GRAPH_MODE_MIN
                      : command == 32897 ? GRAPH_MODE_MAX
                                         : GRAPH_MODE_DEFAULT;
        c.GotoTime(c.T);
        c.Paint();
        break;
    case 32900:
        StopRun(c);
        if (!g)
            c.Rewind();
        else
            c.GotoTime(int64_t(c.step) * g_chartColumns + g->firstTime);
        c.Paint();
        break;
    case 32901:
        StopRun(c);
        c.GotoLast(graph);
        c.Paint();
        break;
    case 32914: case 32917:
        StopRun(c);
        if (g)
            c.GotoExtreme(command, g);
        c.Paint();
        break;
    case 33849: case 33850:
        if (g)
            ShowBookmarks(graph);
        c.Paint();
        break;
    case 33867:
        c.OpenSliderValues();
        c.Paint();
        break;
    default:
        c.Paint();
        break;
    }
    m_pane->update();
}

void CViewChart::FindGraphValue(int graph)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart || graph < 0 || graph >= chart->graphCount)
        return;
    ChartGraph& g = *chart->graphs[size_t(graph)];
    int64_t t = 0;
    if (chart->FindValue(g, chart->lastSearchValue, t)) {
        g.searchRestart = false;
        chart->GotoTime(t + int64_t(chart->step) * chart->cursorColumn);
        chart->Paint();
        m_pane->update();
    } else {
        promptMessage("Find Result", "No value found", PromptIcon::None);
        g.searchRestart = true;
    }
}

std::vector<std::string> CViewChart::SelectedTabGraphNames() const
{
    std::vector<std::string> names;
    if (CViewChartDrv* chart = CurrentChart())
        for (int i = 0; i < chart->graphCount; ++i)
            names.push_back(chart->graphs[size_t(i)]->name);
    return names;
}

int CViewChart::FindGraph(const std::string& name) const
{
    CViewChartDrv* chart = CurrentChart();
    return chart ? chart->FindGraph(name) : -1;
}

// ---------------------------------------------------------------- menus

namespace {

struct MenuEntry {
    int id;
    const char* text;
};

int ExecMenu(QWidget* owner, std::initializer_list<MenuEntry> entries, const QPoint& at)
{
    QMenu menu(owner);
    for (const MenuEntry& e : entries) {
        if (e.id == 0)
            menu.addSeparator();
        else
            menu.addAction(QString::fromLatin1(e.text))->setData(e.id);
    }
    QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
}

QPoint MenuPoint(int offset)
{
    if (CMainFrame* frame = CMainFrame::Instance())
        if (QWidget* bar = frame->findChild<QToolBar*>())
            return bar->mapToGlobal(QPoint(offset, bar->height()));
    return QCursor::pos();
}

} // namespace

void CViewChart::OnChartMenu()
{
    const int id = ExecMenu(this,
                            {{33868, "New"}, {33884, "Edit"}, {33869, "Delete"}, {0, ""}, {33870, "Save"},
                             {33871, "Save As..."}, {0, ""}, {33883, "Slider Values"}, {33882, "Profile..."}},
                            MenuPoint(-4));
    RunMenuCommand(453, id);
}

void CViewChart::OnSplitMenu()
{
    const int id = ExecMenu(this,
                            {{33876, "Add"}, {33885, "Insert"}, {33878, "Delete"}, {0, ""}, {33877, "Properties"},
                             {33879, "Tile"}},
                            MenuPoint(76));
    RunMenuCommand(456, id);
}

void CViewChart::OnGraphMenu()
{
    const int id = ExecMenu(this,
                            {{33872, "Default"}, {33873, "Average"}, {33874, "Min Value"}, {33875, "Max Value"},
                             {0, ""}, {33880, "Bookmarks"}},
                            MenuPoint(156));
    RunMenuCommand(457, id);
}

void CViewChart::RunMenuCommand(int menu, int command)
{
    CViewChartDrv* chart = CurrentChart();
    if (menu == 453) {
        switch (command) {
        case 33868: OnChartListCommand(32871); break;
        case 33884: if (chart) chart->EditChart(); break;
        case 33869: if (chart) DeleteChart(std::string(), 0); else OnChartListCommand(32873); break;
        case 33870: SaveCurrentChart(); break;
        case 33871: SaveChartAs(); break;
        case 33883: OnChartCommand(33867, -1); break;
        case 33882: {
            CDefaultProfileDlg dialog(SettingsStore(), this);
            RunModal(dialog);
            break;
        }
        default: break;
        }
    } else if (menu == 456 && chart) {
        switch (command) {
        case 33876:
        case 33885: {
            CSplitTypeDlg dialog(this);
            if (RunModal(dialog) == QDialog::Accepted && dialog.ChosenType() > 0)
                chart->InsertSplit(command == 33876 ? chart->splitCount + 1 : chart->selectedSplit,
                                   dialog.ChosenType());
            break;
        }
        case 33878: {
            CDeleteSplitDlg dialog(chart->splitCount, this);
            if (RunModal(dialog) == QDialog::Accepted && dialog.Number() >= 1 && dialog.Number() <= chart->splitCount)
                chart->DeleteSplit(dialog.Number());
            break;
        }
        case 33877: chart->ShowParameters(); break;
        case 33879: chart->LayoutSplits(); break;
        default: return;
        }
        chart->Paint();
        m_pane->update();
    } else if (menu == 457) {
        switch (command) {
        case 33872: OnChartCommand(32899, -1); break;
        case 33873: OnChartCommand(32895, -1); break;
        case 33874: OnChartCommand(32896, -1); break;
        case 33875: OnChartCommand(32897, -1); break;
        case 33880: {
            CMainFrame* frame = CMainFrame::Instance();
            const QComboBox* box = frame ? frame->ChartGraphBox() : nullptr;
            OnChartCommand(33850, box ? FindGraph(box->currentText().toStdString()) : -1);
            break;
        }
        default: break;
        }
    }
}

int CViewChart::GraphUnderCursor(int x, int y) const
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart || x <= 90 || x >= 140)
        return -1;
    for (int i = 0; i < chart->graphCount; ++i) {
        const int ly = chart->graphs[size_t(i)]->legendY;
        if (ly - 2 <= y && y <= ly + 9)
            return i;
    }
    return -1;
}

int CViewChart::SplitUnderCursor(int y) const
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return 0;
    for (int s = 1; s <= chart->splitCount; ++s)
        if (chart->splits[size_t(s)]->top < y && y < chart->splits[size_t(s)]->bottom)
            return s;
    return chart->splitCount + 1;
}

void CViewChart::OnChartContextMenu(int x, int y)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    QMenu menu(this);
    auto add = [](QMenu* m, int id, const char* text) { m->addAction(QString::fromLatin1(text))->setData(id); };
    QMenu* chartMenu = menu.addMenu(QStringLiteral("Chart"));
    add(chartMenu, 32868, "Save");
    add(chartMenu, 32869, "Save As");
    add(chartMenu, 32872, "Edit");
    add(chartMenu, 32889, "Run");
    add(chartMenu, 32890, "Stop");
    QMenu* graphMenu = menu.addMenu(QStringLiteral("Graph"));
    add(graphMenu, 32899, "Default");
    add(graphMenu, 32895, "Average");
    add(graphMenu, 32897, "Max Value");
    add(graphMenu, 32896, "Min Value");
    QMenu* splitMenu = menu.addMenu(QStringLiteral("Split"));
    add(splitMenu, 32865, "Add");
    add(splitMenu, 32959, "Insert");
    add(splitMenu, 32958, "Delete");
    add(splitMenu, 32886, "Properties");
    add(splitMenu, 32867, "Tile");
    QMenu* gotoMenu = menu.addMenu(QStringLiteral("Goto"));
    const int n = chart->graphCount;
    auto graphPopup = [&](const char* title, int base) {
        QMenu* popup = gotoMenu->addMenu(QString::fromLatin1(title));
        for (int i = 0; i < n; ++i)
            popup->addAction(Q(chart->graphs[size_t(i)]->name))->setData(kContextBase + base + i);
        popup->setEnabled(n > 0);
    };
    graphPopup("Beginning Graph", 0);
    add(gotoMenu, 32900, "Beginning");
    add(gotoMenu, 32901, "End");
    for (auto [title, first] : {std::pair{"Next", 32878}, {"Previous", 32882}}) {
        QMenu* period = gotoMenu->addMenu(QString::fromLatin1(title));
        add(period, first, "Hour");
        add(period, first + 1, "Day");
        add(period, first + 2, "Week");
        add(period, first + 3, "Month");
    }
    gotoMenu->addSeparator();
    graphPopup("Min", n);
    graphPopup("Max", 2 * n);
    add(&menu, 32967, "Bookmarks");
    add(&menu, 33867, "Slider Values");
    QAction* chosen = menu.exec(m_pane->mapToGlobal(QPoint(x, y)));
    if (chosen)
        RunContextCommand(chosen->data().toInt(), x, y);
}

void CViewChart::RunContextCommand(int command, int x, int y)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart || command == 0)
        return;
    const int n = chart->graphCount;
    const int split = SplitUnderCursor(y);
    int graph = GraphUnderCursor(x, y);
    int splitType = -1;
    if (command == 32865 || command == 32959) {
        CSplitTypeDlg dialog(this);
        if (RunModal(dialog) != QDialog::Accepted)
            return;
        splitType = dialog.ChosenType();
    }
    int run = command;
    if (command >= kContextBase + n && command < kContextBase + 3 * n) {
        const int i = (command - kContextBase) % n;
        run = command < kContextBase + 2 * n ? CMD_GOTO_MIN : CMD_GOTO_MAX;
        graph = chart->FindGraph(chart->graphs[size_t(i)]->name);
    }
    OnChartCommand(run, graph);
    if (command == 32865 && splitType > 0)
        chart->InsertSplit(chart->splitCount + 1, splitType);
    else if (command == 32959 && splitType > 0)
        chart->InsertSplit(split, splitType);
    else if (command == 32958)
        chart->DeleteSplit(split);
    else if (command >= kContextBase && command < kContextBase + n) {
        const int i = chart->FindGraph(chart->graphs[size_t(command - kContextBase)]->name);
        chart->GotoTime(int64_t(chart->step) * g_chartColumns + chart->graphs[size_t(i)]->firstTime);
    } else if (command == 32967) {
        if (split >= 1 && split <= chart->splitCount)
            if (ChartGraph* first = chart->FirstGraphOfSplit(split))
                ShowBookmarks(chart->FindGraph(first->name));
    } else {
        return;
    }
    chart->Paint();
    m_pane->update();
}

// ---------------------------------------------------------------- pane input

void CViewChart::PaneMouse(int kind, int flags, int x, int y)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    int cursor = -1;
    switch (kind) {
    case 0: {
        cursor = chart->MouseMove(flags, x, y);
        std::string tip;
        const int split = chart->SplitAt(y);
        const bool show = y >= 51 && x < m_plotRight && y < m_plotBottom && !chart->splitDrag && !chart->graphDrag &&
                          split > 0 &&
                          (x < 90 ? chart->AxisTipText(split, y, tip) : chart->ValueTipText(split, x, y, tip));
        if (show)
            QToolTip::showText(m_pane->mapToGlobal(QPoint(x, y)), Q(tip), m_pane);
        else
            QToolTip::hideText();
        break;
    }
    case 1: cursor = chart->MouseDown(flags, x, y); break;
    case 2: cursor = chart->MouseUp(flags, x, y); break;
    case 3:
        if (x > 90)
            chart->showMarks = chart->showMarks > 0 ? 0 : chart->showMarks + 1;
        else
            chart->legendMode = (chart->legendMode + 1) % 4;
        chart->Refresh();
        break;
    case 4: OnChartContextMenu(x, y); break;
    default: break;
    }
    if (cursor >= 0) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        switch (cursor) {
        case CURSOR_GRAPH_DRAG: shape = Qt::ClosedHandCursor; break;
        case CURSOR_SPLIT_DRAG: shape = Qt::SplitVCursor; break;
        case CURSOR_HOT: shape = Qt::PointingHandCursor; break;
        case CURSOR_GRAPH_OUT: shape = Qt::ForbiddenCursor; break;
        case CURSOR_GRAPH_COPY: shape = Qt::DragCopyCursor; break;
        default: break;
        }
        m_pane->setCursor(shape);
    }
    m_pane->update();
}

bool CViewChart::eventFilter(QObject* watched, QEvent* e)
{
    // The Delete key on the chart list deletes the selected chart.
    if (watched == m_list && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        OnChartListCommand(32873);
        return true;
    }
    return CNavView::eventFilter(watched, e);
}

bool CViewChart::ShownInFrame() const
{
    CMainFrame* frame = CMainFrame::Instance();
    return frame && frame->RightPane() && frame->RightPane()->currentWidget() == this && isVisible();
}

void CViewChart::OnScroll(int action)
{
    CViewChartDrv* chart = CurrentChart();
    ChartSplit* s = chart ? chart->Split(chart->selectedSplit) : nullptr;
    if (!s)
        return;
    const int last = s->lastScroll;
    int page = (s->bottom - s->top) / 10 - 2;
    page = page < 1 ? 1 : std::min(page, last);
    int p = last - s->firstVisible;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: p -= 1; break;
    case QAbstractSlider::SliderSingleStepAdd: p += 1; break;
    case QAbstractSlider::SliderPageStepSub: p -= page; break;
    case QAbstractSlider::SliderPageStepAdd: p += page; break;
    case QAbstractSlider::SliderToMinimum: p = 0; break;
    case QAbstractSlider::SliderToMaximum: p = last; break;
    case QAbstractSlider::SliderMove: p = m_scroll->sliderPosition(); break;
    default: break;
    }
    p = std::clamp(p, 0, std::max(0, last));
    s->firstVisible = last - p;
    if (action != QAbstractSlider::SliderMove) {
        QSignalBlocker block(m_scroll);
        m_scroll->setSliderPosition(p);
    }
    chart->Paint();
    m_pane->update();
}

// ---------------------------------------------------------------- ChartHost

bool CViewChart::IsCurrent(const CViewChartDrv& chart) const
{
    return m_currentTab > 0 && CurrentChart() == &chart;
}

int CViewChart::ClientWidth() const
{
    return width();
}

int CViewChart::ClientHeight() const
{
    return height();
}

ChartCanvas* CViewChart::MemoryCanvas()
{
    if (!m_memoryCanvas) {
        m_memory = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
        m_memory.fill(Qt::white);
        m_memoryCanvas = std::make_unique<QPainterCanvas>(m_memory);
    }
    return m_memoryCanvas.get();
}

ChartCanvas* CViewChart::WindowCanvas()
{
    if (!m_windowCanvas) {
        m_window = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
        m_window.fill(Qt::white);
        m_windowCanvas = std::make_unique<QPainterCanvas>(m_window);
    }
    return m_windowCanvas.get();
}

void CViewChart::CopyMemoryToWindow(const ChartRect& rect)
{
    WindowCanvas();
    if (m_memoryCanvas)
        m_memoryCanvas->Flush();
    m_windowCanvas->Blit(m_memory, rect);
}

QImage CViewChart::WindowPicture()
{
    if (m_inDraw)
        return QImage();
    m_inDraw = true;
    if (m_windowCanvas)
        m_windowCanvas->Flush();
    QImage copy = m_window;
    m_inDraw = false;
    return copy;
}

void CViewChart::RedrawControls()
{
    m_pane->update();
}

QWidget* CViewChart::Control(int id) const
{
    switch (id) {
    case CTRL_CURSOR_SLIDER: return m_slider;
    case CTRL_SPLIT_SCROLL: return m_scroll;
    case CTRL_SPIN: return m_spin;
    case CTRL_LAST_BUTTON: return m_zoomIn;
    case CTRL_FIRST_BUTTON: return m_zoomOut;
    case CTRL_BACK_BUTTON: return m_back;
    case CTRL_FORWARD_BUTTON: return m_forward;
    case CTRL_SCALE_BUTTON: return m_close;
    default: return nullptr;
    }
}

void CViewChart::PlaceControl(int id, const ChartRect& rect, bool visible)
{
    QWidget* w = Control(id);
    if (!w)
        return;
    w->setGeometry(rect.x, rect.y, std::max(1, rect.width), std::max(1, rect.height));
    w->setVisible(visible && m_currentTab > 0);
    w->raise();
}

void CViewChart::SetupSlider(int tickFrequency, int minimum, int maximum, int position)
{
    QSignalBlocker block(m_slider);
    m_slider->setTickInterval(tickFrequency);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setRange(minimum, maximum);
    m_slider->setValue(position);
}

int CViewChart::SliderPosition() const
{
    return m_slider->value();
}

void CViewChart::SetSliderPosition(int position)
{
    QSignalBlocker block(m_slider);
    m_slider->setValue(position);
}

void CViewChart::SetSplitScroll(bool enabled, int maximum, int page, int position)
{
    QSignalBlocker block(m_scroll);
    m_scroll->setEnabled(enabled);
    m_scroll->setRange(0, std::max(0, maximum));
    m_scroll->setPageStep(std::max(1, page));
    m_scroll->setValue(position);
}

void CViewChart::StopRun()
{
    if (CViewChartDrv* chart = CurrentChart())
        StopRun(*chart);
}

void CViewChart::ReloadGotoBar(bool running)
{
    CMainFrame* frame = CMainFrame::Instance();
    if (m_visible && ShownInFrame() && m_currentTab > 0)
        frame->SetupChartGotoBar(10350, running ? kChartBarTextsRunning : kChartBarTexts);
}

bool CViewChart::RunChartEdit(CViewChartDrv& chart)
{
    CChartEditDlg dialog(chart, Environment(), [this] { ReloadGotoBar(false); }, this);
    RunModal(dialog);
    m_pane->update();
    return true;
}

void CViewChart::RunSplitProperties(CViewChartDrv& chart)
{
    CSplitPropertiesDlg dialog(chart, this);
    RunModal(dialog);
    m_pane->update();
}

bool CViewChart::OpenSliderValues(CViewChartDrv& chart, int slot, ChartGraph* graph)
{
    if (slot < 0 || slot >= 5)
        return false;
    CViewChartDrv* owner = &chart;
    auto* window = new CSliderValuesDlg(chart, graph, this);
    window->SetUnregister([this, owner, slot] {
        auto it = m_sliderWindows.find(owner);
        if (it != m_sliderWindows.end())
            it->second[size_t(slot)] = nullptr;
        owner->sliderWindows[size_t(slot)] = false;
    });
    m_sliderWindows[owner][size_t(slot)] = window;
    window->show();
    return true;
}

void CViewChart::SliderValues(CViewChartDrv& chart, SliderValuesAction action)
{
    auto it = m_sliderWindows.find(&chart);
    if (it == m_sliderWindows.end())
        return;
    for (QPointer<CSliderValuesDlg>& window : it->second) {
        if (!window)
            continue;
        switch (action) {
        case SliderValuesAction::Refresh: window->ShowValues(); break;
        case SliderValuesAction::Update: window->FillGraphs(); break;
        case SliderValuesAction::Close: {
            CSliderValuesDlg* w = window;
            window = nullptr;
            w->SetUnregister({});
            delete w;
            break;
        }
        }
    }
}

std::vector<CSliderValuesDlg*> CViewChart::SliderWindows(const CViewChartDrv& chart) const
{
    std::vector<CSliderValuesDlg*> out;
    auto it = m_sliderWindows.find(&chart);
    if (it != m_sliderWindows.end())
        for (const QPointer<CSliderValuesDlg>& w : it->second)
            if (w)
                out.push_back(w);
    return out;
}

void CViewChart::MarkGraphListStale()
{
    g_graphListStale = true;
}

// ---------------------------------------------------------------- routing

bool CViewChart::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case 32871: case 32872: case 32873: case 33890:
        OnChartListCommand(op);
        return true;
    case 10415: OnChartMenu(); return true;
    case 10417: OnSplitMenu(); return true;
    case 10416: OnGraphMenu(); return true;
    case 10418:
        if (CViewChartDrv* c = CurrentChart())
            OnChartCommand(c->running ? 32890 : 32889, -1);
        return true;
    case 33846: OnChartCommand(32890, -1); return true;
    case 10419: OnChartCommand(33850, FindGraph(arg)); return true;
    case 10413:
        if (CViewChartDrv* c = CurrentChart())
            c->ShowParameters();
        return true;
    case 10357: SaveCurrentChart(); return true;
    case 10358: SaveChartAs(); return true;
    default: return CNavView::OnRoutedCommand(op, arg);
    }
}
