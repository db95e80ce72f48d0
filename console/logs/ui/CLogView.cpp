// The filter-definition view itself: its controls and tabs, the layout of
// the Define page with the picked line's strip, the result tabs the apply
// loop adds, and the commands it routes.

#include "console/logs/ui/CLogView.h"

#include "console/frame/ui/ResultTableView.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/frame/CommandIds.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/SpanSelection.h"
#include "console/logs/ui/CLogFindDlg.h"
#include "console/logs/ui/CLogViewShared.h"
#include "console/logs/ui/FieldListModel.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/LogBlockModel.h"
#include "console/logs/ui/LogText.h"
#include "console/logs/ui/PickedLineStrip.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

using namespace log_view;

namespace {

// The current view, set in OnInitialUpdate rather than in the constructor, so it is null until a
// view has had its initial update. The destructor clears it only if it still points to the view
// being destroyed.
CLogView* g_logView = nullptr;

// The style hint lets Qt pick another typewriter font where Courier New is not installed. The size
// is in pixels, to fit row heights that are also fixed in pixels.
QFont FixedFont(int pixels)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixels);
    return font;
}

// Commands listed here go from OnRoutedCommand to the result hook and do not reach the base class,
// whatever the hook returns.
bool IsResultCommand(int op)
{
    switch (op) {
    case 32851: case 32854: case 32855: case 32856: case 32857: case 32936: case 32940:
    case cmd::ID_GOTO_LINE:  // on a result tab only; elsewhere the goto bar takes it
        return true;
    default: return false;
    }
}

}  // namespace

// Replaces the whole set of hooks. Each may be empty, so the code here tests a hook before calling
// it.
void CLogView::SetResultHooks(ResultHooks hooks) { Hooks() = std::move(hooks); }

// Refills the list at once but leaves the tab alone: m_returnToList is used up by the next
// OnSelchangeTab, which then goes back to tab 0. Does nothing while no view is current.
void CLogView::RefillFromConfiguration()
{
    if (g_logView == nullptr) return;
    g_logView->m_returnToList = true;
    g_logView->FillFilterList(g_logView->m_rememberedRow);
}
CLogView* CLogView::Instance() { return g_logView; }

// A function-local static, so the last search outlives both the find dialog and the view, and a
// later view starts with it.
FindCriteria& CLogView::Criteria()
{
    static FindCriteria criteria;
    return criteria;
}

// The controls exist from here on, but there are no tabs yet and m_initialised is still false;
// OnInitialUpdate has to follow before the view can be used.
CLogView::CLogView(QWidget* parent) : CXFormView(parent)
{
    setObjectName(QStringLiteral("CLogView"));
    m_editor.ClearFields(true);
    CreateControls();
}

CLogView::~CLogView()
{
    // Called first, while the view's members and child widgets still exist for the hook to use.
    if (Hooks().destroyed) Hooks().destroyed(*this);
    // A newer view may have taken over g_logView; its filter source must then stay in place.
    // Otherwise the source is withdrawn, because its lambda holds this view's address.
    if (g_logView == this) {
        g_logView = nullptr;
        setCurrentFilterSource({});
    }
    // The dialog deletes itself when it closes, so the pointer may already be null.
    if (m_findDlg) delete m_findDlg.data();
    // The file belongs to the application this view served: a later one (another installation
    // folder) names its own.
    if (m_namedLogsFile) logsconf::SetLogsTreeFile({});
}

// Returns null for an id that is not in the table in CreateControls. The layout code uses the
// result without a test, so an id used there must have its row in that table.
QPushButton* CLogView::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Creates each control once, connects it and leaves the page controls hidden. Positions and
// visibility come later from RedrawPickedLine, which depends on the current tab and on the size of
// the view.
void CLogView::CreateControls()
{
    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("tab1098"));
    m_tabBar->setExpanding(false);
    // Adding the first tab to an empty QTabBar already emits currentChanged. The test keeps that
    // signal from running the tab code in the middle of OnInitialUpdate.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int) {
        if (m_initialised) OnSelchangeTab();
    });

    m_filterList = new QTreeWidget(this);
    m_filterList->setObjectName(QStringLiteral("list1078"));
    m_filterList->setRootIsDecorated(false);
    m_filterList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_filterList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_filterList->setAllColumnsShowFocus(true);
    m_filterList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Equip. Type"), QStringLiteral("Alias")});
    m_filterList->setColumnWidth(0, 300);
    m_filterList->setColumnWidth(1, 250);
    m_filterList->setColumnWidth(2, 100);
    m_filterList->setIconSize(QSize(16, 16));
    m_filterList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_filterList->header()->setSectionsClickable(true);
    m_filterList->header()->setSectionsMovable(true);
    // Sends the list's key presses through eventFilter, which turns Delete into the delete
    // command.
    m_filterList->installEventFilter(this);
    connect(m_filterList, &QTreeWidget::customContextMenuRequested, this, &CLogView::OnFilterListContextMenu);
    connect(m_filterList, &QTreeWidget::itemDoubleClicked, this, [this] { OnFilterCommand(ID_FILTER_EDIT); });
    connect(m_filterList->header(), &QHeaderView::sectionClicked, this, &CLogView::OnFilterColumnClick);

    m_comboLabel = new QLabel(QStringLiteral("Current Filter :"), this);
    m_comboLabel->setObjectName(QStringLiteral("label1201"));
    m_filterCombo = new QComboBox(this);
    m_filterCombo->setObjectName(QStringLiteral("combo1108"));
    m_loadedLines = new QLabel(this);
    m_loadedLines->setObjectName(QStringLiteral("labelLoadedLines"));
    // The activated signal comes only from a choice by the user, so setting the combo from code
    // does not load a filter. The name is cut to 255 bytes; a shorter one passes unchanged.
    connect(m_filterCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (index >= 0) EditFilter(QStringToBytes(m_filterCombo->itemText(index)).substr(0, 255));
    });

    m_logModel = new LogBlockModel(this);
    m_logList = new ResultTableView(this);
    m_logList->setObjectName(QStringLiteral("list1075"));
    m_logList->setModel(m_logModel);
    m_logList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_logList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_logList->setItemDelegate(new LogRowDelegate(LogRowDelegate::Kind::LogLines, m_logList));
    m_logList->verticalHeader()->hide();
    m_logList->verticalHeader()->setDefaultSectionSize(16);
    m_logList->horizontalHeader()->setSectionsMovable(true);
    // The line column follows its lines (FitLogLineColumn): a line longer than the list scrolls.
    m_logList->horizontalHeader()->setStretchLastSection(false);
    m_logList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_logList->setColumnWidth(0, 68);
    m_logList->setShowGrid(true);
    m_logList->setFont(FixedFont(14));
    m_logList->setWordWrap(false);
    m_logList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_logList, &QTableView::doubleClicked, this, [this] { OnPickLine(); });
    // Scrolling brings lines into view that have not been measured yet, and one of them may be
    // wider than the column.
    connect(m_logList->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FitLogLineColumn(); });
    m_logList->installEventFilter(this);

    m_fieldModel = new FieldListModel(this);
    m_fieldList = new QTableView(this);
    m_fieldList->setObjectName(QStringLiteral("list1073"));
    m_fieldList->setModel(m_fieldModel);
    m_fieldList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fieldList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fieldList->setItemDelegate(new LogRowDelegate(LogRowDelegate::Kind::Fields, m_fieldList));
    m_fieldList->verticalHeader()->hide();
    m_fieldList->verticalHeader()->setDefaultSectionSize(18);
    m_fieldList->horizontalHeader()->setSectionsMovable(true);
    m_fieldList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fieldList->setColumnWidth(0, 150);
    m_fieldList->setColumnWidth(1, 150);
    m_fieldList->setColumnWidth(2, 180);
    // The first three columns have widths of their own; the kStoredRules + 3 columns after them
    // get 120 each. The bound has to grow if the model gets more columns.
    for (int c = 3; c < 3 + kStoredRules + 3; ++c) m_fieldList->setColumnWidth(c, 120);
    m_fieldList->installEventFilter(this);
    connect(m_fieldList, &QTableView::doubleClicked, this, [this] { OnModifyField(); });

    m_strip = new PickedLineStrip(m_editor, this);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("scroll1089"));
    m_scroll->setRange(0, kScrollMax);
    m_scroll->setPageStep(kScrollPage);
    m_scroll->setSingleStep(kScrollLine);
    // Steps, pages and edges are translated to scroll codes with position 0, as the code alone
    // says what to do. Dragging also triggers an action, but it falls to the default case and is
    // handled by sliderMoved below, so a drag is not processed twice.
    connect(m_scroll, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: OnHScroll(static_cast<int>(ScrollCode::LineRight), 0); break;
        case QAbstractSlider::SliderSingleStepSub: OnHScroll(static_cast<int>(ScrollCode::LineLeft), 0); break;
        case QAbstractSlider::SliderPageStepAdd: OnHScroll(static_cast<int>(ScrollCode::PageRight), 0); break;
        case QAbstractSlider::SliderPageStepSub: OnHScroll(static_cast<int>(ScrollCode::PageLeft), 0); break;
        case QAbstractSlider::SliderToMinimum: OnHScroll(static_cast<int>(ScrollCode::LeftEdge), 0); break;
        case QAbstractSlider::SliderToMaximum: OnHScroll(static_cast<int>(ScrollCode::RightEdge), 0); break;
        default: break;
        }
    });
    connect(m_scroll, &QScrollBar::sliderMoved, this,
            [this](int pos) { OnHScroll(static_cast<int>(ScrollCode::ThumbTrack), pos); });

    struct ButtonDef {
        int id;
        const char* text;
    };
    const ButtonDef buttons[] = {{IDC_PICK_LINE, "Pick Line"},      {IDC_PREDEF, "Predef. Fields"},
                                 {IDC_ADD_FIELD, "Add Field"},      {IDC_MODIFY_FIELD, "Modify Field"},
                                 {IDC_REMOVE_FIELD, "Remove Field"}, {IDC_CLEAR_ALL, "Clear All"},
                                 {IDC_SAVE_FILTER, "Save Filter"},  {IDC_APPLY, "Apply"},
                                 {IDC_MATCHED, "Matched Lines"},    {IDC_UNMATCHED, "UnMatched Lines"},
                                 {IDC_ALL_LINES, "All Lines"},      {IDC_DATA_MAPPING, "Data Mapping"},
                                 {IDC_SUMMARY, "Summary"},          {IDC_VIEW_GRAPH, "View Graph"}};
    // The object name is built from the id, and the map owns nothing: the view is each button's
    // parent and deletes it.
    for (const ButtonDef& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        button->setObjectName(QStringLiteral("button%1").arg(b.id));
        button->setAutoDefault(false);
        button->hide();
        m_buttons[b.id] = button;
    }
    connect(Button(IDC_PICK_LINE), &QPushButton::clicked, this, [this] { OnPickLine(); });
    connect(Button(IDC_PREDEF), &QPushButton::clicked, this, [this] { OnPredefFields(); });
    connect(Button(IDC_ADD_FIELD), &QPushButton::clicked, this, [this] { OnAddField(); });
    connect(Button(IDC_MODIFY_FIELD), &QPushButton::clicked, this, [this] { OnModifyField(); });
    connect(Button(IDC_REMOVE_FIELD), &QPushButton::clicked, this, [this] { OnRemoveField(); });
    connect(Button(IDC_CLEAR_ALL), &QPushButton::clicked, this, [this] { OnClearAll(); });
    connect(Button(IDC_SAVE_FILTER), &QPushButton::clicked, this, [this] { OnSaveFilter(); });
    connect(Button(IDC_APPLY), &QPushButton::clicked, this, [this] { ApplyFilter({}); });
    // The id is captured by value because the loop variable is gone by the time a button is
    // clicked.
    for (int id : {IDC_MATCHED, IDC_UNMATCHED, IDC_ALL_LINES, IDC_DATA_MAPPING, IDC_SUMMARY, IDC_VIEW_GRAPH})
        connect(Button(id), &QPushButton::clicked, this, [this, id] { ResultCommand(id); });

    connect(m_strip, &PickedLineStrip::SelectionChanged, this, [this] { m_strip->update(); });

    // Why the Define page is read-only (shown above the log while it is).
    m_readOnlyLine = new QLabel(this);
    m_readOnlyLine->setObjectName(QStringLiteral("readOnlyReason"));
    m_readOnlyLine->setStyleSheet(QStringLiteral("color: #a00000;"));
    m_readOnlyLine->hide();

    m_hitLines = new HitLineListCtrl(this);
    m_hitLines->setObjectName(QStringLiteral("list1614"));
    m_hitLines->hide();

    for (QWidget* w : std::initializer_list<QWidget*>{m_filterList, m_comboLabel, m_filterCombo, m_loadedLines,
                                                      m_logList, m_fieldList, m_strip, m_scroll})
        w->hide();
}

// ---- initial update, tabs and layout -------------------------------------------------

void CLogView::OnInitialUpdate()
{
    // A second call would add the two fixed tabs again and shift the result tabs, which are
    // counted from 2.
    if (m_initialised) return;
    g_logView = this;
    // The lambda returns the live model of the editor, so readers see unsaved changes. It captures
    // this view, which is why the destructor withdraws it.
    setCurrentFilterSource([this]() -> const FilterModel* { return &m_editor.Model(); });
    // A name that is already set is kept. m_namedLogsFile records that this view set it, so the
    // destructor clears only its own setting.
    if (HasApp() && logsconf::LogsTreeFile().empty()) {
        logsconf::SetLogsTreeFile(theApp().m_tempFiles.logs);
        m_namedLogsFile = true;
    }
    m_history = std::make_unique<FindHistory>(m_settings);
    m_history->CreateKeys();
    m_reader.SetPath({});
    OnOpenLogFile(true);
    m_tabBar->addTab(QStringLiteral("List "));
    m_tabBar->addTab(QStringLiteral("Define "));
    m_tabBar->setCurrentIndex(0);
    // Set by hand because m_initialised is still false and the tab signals are ignored up to this
    // point.
    m_curTab = 0;
    ClearFields(true);
    m_rememberedRow = 0;
    FillFilterList(0);
    // Comes after the tabs, the fields and the list are ready, since from here on a tab change
    // runs OnSelchangeTab.
    m_initialised = true;
    // Sorted by "Equip. Type" without counting as a header click: the first
    // click on that header still sorts ascending.
    SortListCtrl(1, 1, m_filterList, false);
    m_lastSortedColumn = -1;
}

void CLogView::OnUpdate()
{
    // No tab has the index -1, so RedrawPickedLine takes the tab as newly chosen: it hides the
    // Define controls first and, on the list tab, gives the filter list the focus.
    m_prevTab = -1;
    OnSelchangeTab();
}

void CLogView::SelectTab(int index)
{
    if (index < 0 || index >= m_tabBar->count()) return;
    // QTabBar emits nothing when the index stays the same, so the handler is called directly to
    // refresh the page. An index out of range is ignored.
    if (m_tabBar->currentIndex() == index)
        OnSelchangeTab();
    else
        m_tabBar->setCurrentIndex(index);
}

int CLogView::TabCount() const { return m_tabBar->count(); }

// Brings the whole view in line with the tab bar: it honours a pending return to the list, loads
// the toolbar for the tab, shows or hides the result controls and then lays out the page. Tabs 0
// and 1 are fixed; from 2 on they are result tabs.
void CLogView::OnSelchangeTab()
{
    m_curTab = m_tabBar->currentIndex();
    if (m_returnToList) {
        m_returnToList = false;
        if (m_curTab != 0) {
            // Without the blocker, currentChanged would call this method again from inside itself.
            const QSignalBlocker block(m_tabBar);
            m_tabBar->setCurrentIndex(0);
            m_curTab = 0;
        }
    }
    CMainFrame* frame = CMainFrame::Instance();
    if (m_curTab == 0) {
        // The literal holds five texts separated by NUL characters and, with its own terminator,
        // ends in two of them. Passing it through a std::string built from the pointer would keep
        // only "New".
        if (frame) frame->LoadToolBar(10270, "New\0Edit\0Delete\0Apply\0Info\0", 2);
    } else if (m_curTab == 1) {
        if (frame) frame->SetupLogGotoBar(cmd::IDR_TB_LOG_GOTO, cmd::kLogGotoBarTexts, cmd::ID_LOG_GOTO_BOX, cmd::ID_LOG_FIND_BOX);
    } else {
        if (frame) frame->LoadToolBar(279, "Save\0Close\0Find\0Copy\0Select\0", 2);
    }
    // The result controls are shared by the result tabs, so the fixed tabs must hide them.
    // m_fieldResults may not exist yet. On a result tab the tabSelected hook is told which tab is
    // current.
    if (m_curTab <= 1) {
        for (int id : {IDC_MATCHED, IDC_UNMATCHED, IDC_ALL_LINES, IDC_DATA_MAPPING, IDC_SUMMARY, IDC_VIEW_GRAPH})
            Button(id)->hide();
        m_hitLines->hide();
        if (m_fieldResults) m_fieldResults->hide();
    } else if (Hooks().tabSelected) {
        Hooks().tabSelected(*this, m_curTab);
    }
    RedrawPickedLine();
}

void CLogView::SetDefineControlsVisible(bool visible)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_comboLabel, m_filterCombo, m_loadedLines, m_logList, m_fieldList, m_strip,
                                                      m_scroll, Button(IDC_ADD_FIELD), Button(IDC_MODIFY_FIELD),
                                                      Button(IDC_REMOVE_FIELD), Button(IDC_CLEAR_ALL),
                                                      Button(IDC_SAVE_FILTER)})
        w->setVisible(visible);
    // Pick Line and Predef. Fields share one place in the layout, so one at most is visible: the
    // first until a line is picked, the second afterwards.
    Button(IDC_PICK_LINE)->setVisible(visible && !m_editor.IsPicked());
    Button(IDC_PREDEF)->setVisible(visible && m_editor.IsPicked());
    // Apply stays hidden in both cases; the ID_LOG_APPLY command also leads to ApplyFilter.
    Button(IDC_APPLY)->hide();
    m_readOnlyLine->setVisible(visible && m_defineReadOnly);
}

// Lays out the page of the current tab. m_prevTab separates a change of tab, which hides controls
// and moves the focus, from a mere resize, which only moves them.
void CLogView::RedrawPickedLine()
{
    // A nested call returns at once. The flag is reset only at the end, so a new early return
    // further down would have to clear it or no later layout would run.
    if (m_inLayout) return;
    m_inLayout = true;
    const int w = width(), h = height();
    if (m_curTab <= 1) {
        if (m_curTab != m_prevTab) {
            SetDefineControlsVisible(false);
            m_filterList->hide();
            m_tabBar->raise();
        }
        m_tabBar->setGeometry(0, 2, w, 27);
        m_tabBar->show();
        if (m_curTab == 0) {
            // For a height of 600 the list gets 574; std::max keeps the height from going negative
            // in a view lower than 26.
            m_filterList->setGeometry(0, 2 + 24, w, std::max(0, h - 26));
            m_filterList->show();
            m_filterList->viewport()->update();
            // Only on a change of tab, or each resize would take the focus from the control in
            // use.
            if (m_curTab != m_prevTab) m_filterList->setFocus();
        } else {
            m_filterList->hide();
            LayoutDefinePage(w, h);
            DrawPickedLine();
        }
    } else {
        m_filterList->hide();
        SetDefineControlsVisible(false);
        m_tabBar->setGeometry(0, 2, w, 27);
        m_tabBar->show();
    }
    // Recorded last, because the tests above compare against the tab of the previous layout.
    m_prevTab = m_curTab;
    m_inLayout = false;
}

// Example for h = 600 without the read-only line: y0 = 26 and half = 300, so the log list covers
// 56 to 356, the strip starts at 365, the scroll bar at 391, the buttons at 411 and the field list
// at 436 with height 164. With the line, y0 = 46 and half = 290, which moves the log list down to
// 76 and the field list to 446.
void CLogView::LayoutDefinePage(int w, int h)
{
    // The line that says why the page is read-only takes a row of its own on top.
    const int line = m_defineReadOnly ? 20 : 0;
    m_readOnlyLine->setGeometry(15, 26 + 4, std::max(0, w - 20), 16);
    const int y0 = 26 + line;
    const int half = (h - line) / 2;
    m_comboLabel->setGeometry(15, y0 + 9, 80, 16);
    m_filterCombo->setGeometry(95, y0 + 6, 360, 22);
    Button(IDC_SAVE_FILTER)->setGeometry(485, y0 + 4, 100, 24);
    m_loadedLines->setGeometry(600, y0 + 9, std::max(0, w - 605), 16);
    m_logList->setGeometry(-1, y0 + 30, w + 1, half);
    m_strip->setGeometry(0, line + half + 65, w, PickedLineStrip::kBandHeight);
    m_scroll->setGeometry(0, y0 + half + 65, w, 15);
    const int y1 = y0 + half + 85;
    Button(IDC_PICK_LINE)->setGeometry(5, y1, 100, 22);
    Button(IDC_PREDEF)->setGeometry(5, y1, 100, 22);
    Button(IDC_ADD_FIELD)->setGeometry(135, y1, 100, 22);
    Button(IDC_MODIFY_FIELD)->setGeometry(245, y1, 100, 22);
    Button(IDC_REMOVE_FIELD)->setGeometry(375, y1, 100, 22);
    Button(IDC_CLEAR_ALL)->setGeometry(485, y1, 100, 22);
    m_fieldList->setGeometry(0, y1 + 25, w, std::max(0, h - y1 - 25));
    // Shown after the geometry is set, so the controls do not appear at their old places first.
    SetDefineControlsVisible(true);
}

void CLogView::DrawPickedLine()
{
    // Rights and buttons are brought up to date on each redraw, as the picked line and the fields
    // may have changed since the last one.
    UpdateDefineRights();
    UpdateClearAll();
    const bool any = !m_editor.PickedLine().empty();
    // There is something to scroll only when a line is picked and it is not empty.
    m_scroll->setEnabled(any && m_editor.IsPicked());
    // The division turns the scroll position into a character index, so the strip moves by whole
    // characters.
    m_strip->SetFirstVisible(m_scrollPos / kCharWidth);
    m_strip->update();
}

void CLogView::OnHScroll(int code, int thumb)
{
    const auto c = static_cast<ScrollCode>(code);
    m_scrollPos = ScrollTo(c, m_scrollPos, thumb);
    // Qt emits actionTriggered before it applies its own step, so setting the value here replaces
    // that step with the one from ScrollTo. During a drag the bar already follows the mouse and is
    // left alone.
    if (c != ScrollCode::ThumbTrack) {
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(m_scrollPos);
    }
    DrawPickedLine();
}

void CLogView::resizeEvent(QResizeEvent* event)
{
    CXFormView::resizeEvent(event);
    RedrawPickedLine();
    // RedrawPickedLine places only the tab bar on a result tab, so the result controls get their
    // geometry here.
    if (m_curTab >= 2) {
        const int top = 65;
        m_hitLines->setGeometry(0, top, width(), std::max(0, height() - top));
        if (m_fieldResults) m_fieldResults->setGeometry(0, top, width(), std::max(0, height() - top));
        const int ids[] = {IDC_MATCHED, IDC_UNMATCHED, IDC_ALL_LINES, IDC_DATA_MAPPING, IDC_SUMMARY, IDC_VIEW_GRAPH};
        Button(IDC_MATCHED)->setGeometry(2, 38, 108, 22);
        // The step of 118 leaves 8 pixels between buttons 110 wide: button 1 covers 118 to 228,
        // and button 2 starts at 236. Matched Lines, ending at 110, keeps the same gap.
        for (int i = 1; i < 6; ++i) Button(ids[i])->setGeometry(118 * i, 38, 110, 22);
    }
}

void CLogView::showEvent(QShowEvent* event)
{
    CXFormView::showEvent(event);
    RedrawPickedLine();
}

// Keeps m_runIds in step with the tabs: the run of tab t is m_runIds[t - 2], so the third result
// is tab 4 and entry 2. The new tab is not selected here; the caller gets its index.
int CLogView::AddResultTab(const QString& title, int32_t runId)
{
    m_runIds.push_back(runId);
    const int index = m_tabBar->addTab(title);
    return index;
}

void CLogView::RemoveResultTab(int tab)
{
    // The two fixed tabs have no run id and cannot be removed; for them tab - 2 would be negative.
    if (tab < 2 || tab >= m_tabBar->count()) return;
    // Erased before removeTab, which can change the current tab and emit currentChanged; by then
    // the ids already match the remaining tabs. Later results move down by one in both lists.
    m_runIds.erase(m_runIds.begin() + (tab - 2));
    m_tabBar->removeTab(tab);
}

bool CLogView::ResultCommand(int command)
{
    // False without a hook, which tells the caller that nobody took the command.
    return Hooks().resultCommand ? Hooks().resultCommand(*this, command) : false;
}

// Measures only the rows in view, which keeps the cost independent of the block's size.
// m_widestLogLine only grows here, so the column does not shrink again while the user scrolls past
// shorter lines.
void CLogView::FitLogLineColumn()
{
    const int rows = m_logModel->rowCount();
    if (rows > 0) {
        // rowAt gives -1 where there is no row, hence the lower limit here and the fallback to the
        // last row below when the rows do not fill the list.
        const int first = std::max(0, m_logList->rowAt(0));
        int last = m_logList->rowAt(m_logList->viewport()->height() - 1);
        if (last < 0)
            last = rows - 1;
        const QFontMetrics metrics(m_logList->font());
        for (int row = first; row <= last && row < rows; ++row) {
            QString text = m_logModel->index(row, 1).data().toString();
            text.replace(QLatin1Char('\t'), QStringLiteral("        "));  // as the delegate draws it
            m_widestLogLine = std::max(m_widestLogLine, metrics.horizontalAdvance(text) + 9);
        }
    }
    const int room = m_logList->viewport()->width() - m_logList->columnWidth(0);
    // With a viewport of 800 and a first column of 68, room is 732: a widest line of 500 gives 732
    // and fills the list, while one of 1200 gives 1200 and makes it scroll.
    const int width = std::max({m_widestLogLine, room, m_logList->horizontalHeader()->minimumSectionSize()});
    if (width != m_logList->columnWidth(1))
        m_logList->setColumnWidth(1, width);
}

bool CLogView::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the event before the list does, so the viewport still has its old width. The
    // zero timer measures after the list has handled the resize, and is dropped if the view is
    // destroyed first.
    if (watched == m_logList && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { FitLogLineColumn(); });
    if (watched == m_logList && event->type() == QEvent::KeyPress) {
        // Ctrl+Home and Ctrl+End go to the file's beginning and end, as the
        // go-to bar's Beginning and End do, not to the block's.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Ctrl: with Shift held as well, the list handles the key
        // itself.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            if (key->key() == Qt::Key_Home)
                GotoFirstBlock();
            else
                GotoLastBlock();
            return true;
        }
    }
    // Returning true consumes the key, so the list does not process Delete a second time.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (watched == m_filterList) {
            OnFilterCommand(ID_FILTER_DELETE);
            return true;
        }
        if (watched == m_fieldList) {
            OnRemoveField();
            return true;
        }
    }
    return CXFormView::eventFilter(watched, event);
}

// ---- commands --------------------------------------------------------------------------

bool CLogView::OnRoutedCommand(int op, const std::string& arg)
{
    // While the view is busy a command is reported as handled but dropped, so that neither this
    // view nor the base class starts it.
    if (m_busy) return true;
    switch (op) {
    case cmd::ID_LOG_OPEN:
    case cmd::ID_LOG_OPEN2:
        // The question comes only if the open returned true and a line is picked, since that line
        // came from the log shown before. No is the default answer.
        if (OnOpenLogFile(false) && m_editor.IsPicked() &&
            promptQuestion(kCaption, "Do you want to clear the selected line ?", PromptButtons::YesNo, PROMPT_NO) ==
                PROMPT_YES)
            ClearFields(true);
        return true;
    case cmd::ID_LOG_APPLY:
        // Without fields there is nothing to match lines against, so the user is told and no run
        // starts.
        if (m_editor.FieldCount() == 0)
            warn("Please define or select a filter before applying");
        else
            ApplyFilter({});
        return true;
    case cmd::ID_FIND_IN_FILE:
        if (m_curTab == 1 || m_curTab == 4) OnFindInFile();
        return true;
    case cmd::ID_FIND_NEXT_KEY:
    case cmd::ID_FIND_PREV_KEY:
        // The keys repeat a search only while the log list has the focus; elsewhere they are
        // swallowed without effect.
        if (!HasViewFocus(m_logList)) return true;
        // Nothing to repeat yet: F3 and Shift+F3 ask for the search first.
        if (!Criteria().active)
            OnFindInFile();
        else if (op == cmd::ID_FIND_NEXT_KEY)
            FindNextInFile();
        else
            FindPreviousInFile();
        return true;
    case ID_FILTER_NEW:
    case ID_FILTER_EDIT:
    case ID_FILTER_DELETE:
    case ID_FILTER_APPLY:
    case ID_FILTER_INFO:
        OnFilterCommand(op);
        return true;
    default:
        break;
    }
    // Tested after the view's own commands and before the base class, which gets only what neither
    // of them claims.
    if (IsResultCommand(op)) return ResultCommand(op);
    return CXFormView::OnRoutedCommand(op, arg);
}

bool CLogView::IsCommandEnabled(int commandId) const
{
    // Ctrl+G on a result tab goes to a line of the result, open log or not.
    if (commandId == cmd::ID_GOTO_LINE && m_tabBar->currentIndex() >= 2 &&
        m_tabBar->currentIndex() - 2 < static_cast<int>(m_runIds.size()))
        return true;
    // These commands need an open log. This test comes after the result tab case, which would
    // otherwise be disabled along with them.
    if (commandId == cmd::ID_LOG_GOTO || commandId == cmd::ID_GOTO_LINE || commandId == cmd::ID_LOG_GOTO_BOX)
        return m_reader.HasLog();
    return CXFormView::IsCommandEnabled(commandId);
}
