#include "console/logs/ui/CLogView.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/FilterStore.h"
#include "common/logformat/PredefinedFields.h"
#include "common/platform/Prompt.h"
#include "console/filters/FieldDialogModel.h"
#include "console/filters/ui/CFieldDlg.h"
#include "console/filters/ui/CFilterInfoDlg.h"
#include "console/filters/ui/CPredefinedFieldsDlg.h"
#include "console/frame/CommandIds.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/ToolbarIcons.h"
#include "console/logs/FilterList.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/SpanSelection.h"
#include "console/logs/ui/CFilterSaveDlg.h"
#include "console/logs/ui/CGotoLineDlg.h"
#include "console/logs/ui/CLogFindDlg.h"
#include "console/logs/ui/FieldListModel.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/LogBlockModel.h"
#include "console/logs/ui/LogText.h"
#include "console/logs/ui/LogWaitDlg.h"
#include "console/logs/ui/PickedLineStrip.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>

namespace {

CLogView* g_logView = nullptr;
CLogView::ResultHooks& Hooks()
{
    static CLogView::ResultHooks hooks;
    return hooks;
}

constexpr const char* kCaption = "Tessaron";

// Focus test that also holds while the window is not the active one.
bool HasViewFocus(const QWidget* w)
{
    return w != nullptr && (w->hasFocus() || (w->window() != nullptr && w->window()->focusWidget() == w));
}

void warn(const std::string& text) { promptMessage(kCaption, text, PromptIcon::Warning); }

GodNode* LogsTree()
{
    return g_god.find_child("Logs");
}

QFont FixedFont(int pixels)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixels);
    return font;
}

bool IsResultCommand(int op)
{
    switch (op) {
    case 32851: case 32854: case 32855: case 32856: case 32857: case 32936: case 32940: return true;
    default: return false;
    }
}

}  // namespace

void CLogView::SetResultHooks(ResultHooks hooks) { Hooks() = std::move(hooks); }

void CLogView::RefillFromConfiguration()
{
    if (g_logView == nullptr) return;
    g_logView->m_returnToList = true;
    g_logView->FillFilterList(g_logView->m_rememberedRow);
}
CLogView* CLogView::Instance() { return g_logView; }

FindCriteria& CLogView::Criteria()
{
    static FindCriteria criteria;
    return criteria;
}

CLogView::CLogView(QWidget* parent) : CXFormView(parent)
{
    setObjectName(QStringLiteral("CLogView"));
    m_editor.ClearFields(true);
    CreateControls();
}

CLogView::~CLogView()
{
    if (Hooks().destroyed) Hooks().destroyed(*this);
    if (g_logView == this) {
        g_logView = nullptr;
        setCurrentFilterSource({});
    }
    if (m_findDlg) delete m_findDlg.data();
}

QPushButton* CLogView::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CLogView::CreateControls()
{
    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("tab1098"));
    m_tabBar->setExpanding(false);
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
    connect(m_filterCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (index >= 0) EditFilter(QStringToBytes(m_filterCombo->itemText(index)).substr(0, 255));
    });

    m_logModel = new LogBlockModel(this);
    m_logList = new QTableView(this);
    m_logList->setObjectName(QStringLiteral("list1075"));
    m_logList->setModel(m_logModel);
    m_logList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_logList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_logList->setItemDelegate(new LogRowDelegate(LogRowDelegate::Kind::LogLines, m_logList));
    m_logList->verticalHeader()->hide();
    m_logList->verticalHeader()->setDefaultSectionSize(16);
    m_logList->horizontalHeader()->setSectionsMovable(true);
    m_logList->horizontalHeader()->setStretchLastSection(true);
    m_logList->setColumnWidth(0, 68);
    m_logList->setShowGrid(true);
    m_logList->setFont(FixedFont(14));
    m_logList->setWordWrap(false);
    m_logList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_logList, &QTableView::doubleClicked, this, [this] { OnPickLine(); });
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
    for (int c = 3; c < 3 + kStoredRules + 3; ++c) m_fieldList->setColumnWidth(c, 120);
    m_fieldList->installEventFilter(this);
    connect(m_fieldList, &QTableView::doubleClicked, this, [this] { OnModifyField(); });

    m_strip = new PickedLineStrip(m_editor, this);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("scroll1089"));
    m_scroll->setRange(0, kScrollMax);
    m_scroll->setPageStep(kScrollPage);
    m_scroll->setSingleStep(kScrollLine);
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
    for (int id : {IDC_MATCHED, IDC_UNMATCHED, IDC_ALL_LINES, IDC_DATA_MAPPING, IDC_SUMMARY, IDC_VIEW_GRAPH})
        connect(Button(id), &QPushButton::clicked, this, [this, id] { ResultCommand(id); });

    connect(m_strip, &PickedLineStrip::SelectionChanged, this, [this] { m_strip->update(); });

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
    if (m_initialised) return;
    g_logView = this;
    setCurrentFilterSource([this]() -> const FilterModel* { return &m_editor.Model(); });
    if (HasApp() && logsconf::LogsTreeFile().empty()) logsconf::SetLogsTreeFile(theApp().m_tempFiles.logs);
    m_history = std::make_unique<FindHistory>(m_settings);
    m_history->CreateKeys();
    m_reader.SetPath({});
    OnOpenLogFile(true);
    m_tabBar->addTab(QStringLiteral("List "));
    m_tabBar->addTab(QStringLiteral("Define "));
    m_tabBar->setCurrentIndex(0);
    m_curTab = 0;
    ClearFields(true);
    m_rememberedRow = 0;
    FillFilterList(0);
    m_initialised = true;
    // Sorted by "Equip. Type" without counting as a header click: the first
    // click on that header still sorts ascending.
    SortListCtrl(1, 1, m_filterList, false);
    m_lastSortedColumn = -1;
}

void CLogView::OnUpdate()
{
    m_prevTab = -1;
    OnSelchangeTab();
}

void CLogView::SelectTab(int index)
{
    if (index < 0 || index >= m_tabBar->count()) return;
    if (m_tabBar->currentIndex() == index)
        OnSelchangeTab();
    else
        m_tabBar->setCurrentIndex(index);
}

int CLogView::TabCount() const { return m_tabBar->count(); }

void CLogView::OnSelchangeTab()
{
    m_curTab = m_tabBar->currentIndex();
    if (m_returnToList) {
        m_returnToList = false;
        if (m_curTab != 0) {
            const QSignalBlocker block(m_tabBar);
            m_tabBar->setCurrentIndex(0);
            m_curTab = 0;
        }
    }
    CMainFrame* frame = CMainFrame::Instance();
    if (m_curTab == 0) {
        if (frame) frame->LoadToolBar(10270, "New\0Edit\0Delete\0Apply\0Info\0", 2);
    } else if (m_curTab == 1) {
        if (frame) frame->SetupLogGotoBar(cmd::IDR_TB_LOG_GOTO, cmd::kLogGotoBarTexts, cmd::ID_LOG_GOTO_BOX, cmd::ID_LOG_FIND_BOX);
    } else {
        if (frame) frame->LoadToolBar(279, "Save\0Close\0Find\0Copy\0Select\0", 2);
    }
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
    Button(IDC_PICK_LINE)->setVisible(visible && !m_editor.IsPicked());
    Button(IDC_PREDEF)->setVisible(visible && m_editor.IsPicked());
    Button(IDC_APPLY)->hide();
}

void CLogView::RedrawPickedLine()
{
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
            m_filterList->setGeometry(0, 2 + 24, w, std::max(0, h - 26));
            m_filterList->show();
            m_filterList->viewport()->update();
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
    m_prevTab = m_curTab;
    m_inLayout = false;
}

void CLogView::LayoutDefinePage(int w, int h)
{
    const int y0 = 26;
    const int half = h / 2;
    m_comboLabel->setGeometry(15, y0 + 9, 80, 16);
    m_filterCombo->setGeometry(95, y0 + 6, 360, 22);
    Button(IDC_SAVE_FILTER)->setGeometry(485, y0 + 4, 100, 24);
    m_loadedLines->setGeometry(600, y0 + 9, std::max(0, w - 605), 16);
    m_logList->setGeometry(-1, y0 + 30, w + 1, half);
    m_strip->setGeometry(0, half + 65, w, PickedLineStrip::kBandHeight);
    m_scroll->setGeometry(0, y0 + half + 65, w, 15);
    const int y1 = y0 + half + 85;
    Button(IDC_PICK_LINE)->setGeometry(5, y1, 100, 22);
    Button(IDC_PREDEF)->setGeometry(5, y1, 100, 22);
    Button(IDC_ADD_FIELD)->setGeometry(135, y1, 100, 22);
    Button(IDC_MODIFY_FIELD)->setGeometry(245, y1, 100, 22);
    Button(IDC_REMOVE_FIELD)->setGeometry(375, y1, 100, 22);
    Button(IDC_CLEAR_ALL)->setGeometry(485, y1, 100, 22);
    m_fieldList->setGeometry(0, y1 + 25, w, std::max(0, h - y1 - 25));
    SetDefineControlsVisible(true);
}

void CLogView::DrawPickedLine()
{
    UpdateClearAll();
    const bool any = !m_editor.PickedLine().empty();
    m_scroll->setEnabled(any && m_editor.IsPicked());
    m_strip->SetFirstVisible(m_scrollPos / kCharWidth);
    m_strip->update();
}

void CLogView::OnHScroll(int code, int thumb)
{
    const auto c = static_cast<ScrollCode>(code);
    m_scrollPos = ScrollTo(c, m_scrollPos, thumb);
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
    if (m_curTab >= 2) {
        const int top = 65;
        m_hitLines->setGeometry(0, top, width(), std::max(0, height() - top));
        if (m_fieldResults) m_fieldResults->setGeometry(0, top, width(), std::max(0, height() - top));
        const int ids[] = {IDC_MATCHED, IDC_UNMATCHED, IDC_ALL_LINES, IDC_DATA_MAPPING, IDC_SUMMARY, IDC_VIEW_GRAPH};
        Button(IDC_MATCHED)->setGeometry(2, 38, 108, 22);
        for (int i = 1; i < 6; ++i) Button(ids[i])->setGeometry(118 * i, 38, 110, 22);
    }
}

void CLogView::showEvent(QShowEvent* event)
{
    CXFormView::showEvent(event);
    RedrawPickedLine();
}

int CLogView::AddResultTab(const QString& title, int32_t runId)
{
    m_runIds.push_back(runId);
    const int index = m_tabBar->addTab(title);
    return index;
}

void CLogView::RemoveResultTab(int tab)
{
    if (tab < 2 || tab >= m_tabBar->count()) return;
    m_runIds.erase(m_runIds.begin() + (tab - 2));
    m_tabBar->removeTab(tab);
}

bool CLogView::ResultCommand(int command)
{
    return Hooks().resultCommand ? Hooks().resultCommand(*this, command) : false;
}

bool CLogView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_logList && event->type() == QEvent::KeyPress) {
        // Ctrl+Home and Ctrl+End go to the file's beginning and end, as the
        // go-to bar's Beginning and End do, not to the block's.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            if (key->key() == Qt::Key_Home)
                GotoFirstBlock();
            else
                GotoLastBlock();
            return true;
        }
    }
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
    if (m_busy) return true;
    switch (op) {
    case cmd::ID_LOG_OPEN:
    case cmd::ID_LOG_OPEN2:
        if (OnOpenLogFile(false) && m_editor.IsPicked() &&
            promptQuestion(kCaption, "Do you want to clear the selected line ?", PromptButtons::YesNo, PROMPT_NO) ==
                PROMPT_YES)
            ClearFields(true);
        return true;
    case cmd::ID_LOG_APPLY:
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
    if (IsResultCommand(op)) return ResultCommand(op);
    return CXFormView::OnRoutedCommand(op, arg);
}

bool CLogView::IsCommandEnabled(int commandId) const
{
    if (commandId == cmd::ID_LOG_GOTO || commandId == cmd::ID_GOTO_LINE || commandId == cmd::ID_LOG_GOTO_BOX)
        return m_reader.HasLog();
    return CXFormView::IsCommandEnabled(commandId);
}

// ---- the log file -------------------------------------------------------------------------

bool CLogView::OnOpenLogFile(bool noDialog)
{
    std::string last = ReadProgramRegString("FileOpen");
    if (last.size() > 512) last.resize(512);
    const size_t slash = last.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : last.substr(0, slash + 1);
    std::string path;
    if (noDialog) {
        path = last;
    } else {
        FileDialogRequest request;
        request.caption = QStringLiteral("Open");
        request.folder = BytesToQString(folder);
        request.fileName = BytesToQString(last);
        request.filter = QStringLiteral("All Files(*.*) (*)");
        const auto chosen = ChooseFile(this, request);
        if (!chosen) return false;
        path = QStringToBytes(*chosen);
        WriteProgramRegString("FileOpen", path);
    }
    if (path.empty()) return false;
    if (m_initialised) SelectTab(1);
    m_reader.SetPath(path);
    m_reader.LoadFromStart();
    m_logModel->SetFileHeader(QStringLiteral("Log File Name : %1").arg(BytesToQString(path)));
    ShowBlock(0, false);
    UpdateCommandUI();
    return true;
}

bool CLogView::OpenLogFile(const std::string& path)
{
    if (!LogBlockReader::CanOpen(path)) {
        warn("Cannot open the file : " + path);
        if (m_reader.HasLog()) {
            m_reader.LoadFromStart();
            ShowBlock(0, false);
        }
        return false;
    }
    SelectTab(1);
    m_reader.SetPath(path);
    m_reader.LoadFromStart();
    m_logModel->SetFileHeader(QStringLiteral("Log File Name : %1").arg(BytesToQString(path)));
    ShowBlock(0, false);
    UpdateCommandUI();
    if (m_editor.IsPicked() &&
        promptQuestion(kCaption, "Do you want to clear the selected line ?", PromptButtons::YesNo, PROMPT_NO) == PROMPT_YES)
        ClearFields(true);
    RedrawPickedLine();
    return true;
}

void CLogView::SetLogRows()
{
    m_logModel->SetRows(m_reader.Rows());
    const auto& rows = m_reader.Rows();
    m_loadedLines->setText(rows.empty() ? QString()
                                        : QString::fromStdString(LoadedLinesText(rows.front().lineNumber,
                                                                                 rows.back().lineNumber,
                                                                                 m_reader.TotalRows())));
}

void CLogView::ShowBlock(int selectRow, bool focus)
{
    SetLogRows();
    m_lastHit = std::min(m_lastHit, m_logModel->rowCount() - 1);
    SelectLogRow(selectRow, focus);
}

void CLogView::SelectLogRow(int row, bool focus)
{
    if (row < 0 || row >= m_logModel->rowCount()) {
        m_logList->clearSelection();
        return;
    }
    const QModelIndex index = m_logModel->index(row, 0);
    m_logList->setCurrentIndex(index);
    m_logList->selectRow(row);
    m_logList->scrollTo(index);
    if (focus) m_logList->setFocus();
}

int CLogView::SelectedLogRow() const
{
    const QModelIndexList rows = m_logList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool CLogView::RunLongRead(const QString& title, const std::function<void(std::stop_token, std::atomic<int>&)>& work)
{
    m_busy = true;
    LogWaitDlg wait(title, this);
    const bool cancelled = wait.Run(work);
    m_busy = false;
    return cancelled;
}

void CLogView::GotoFirstBlock()
{
    if (m_busy || !m_reader.HasLog() || !m_reader.FirstBlock()) return;
    ShowBlock(0, true);
}

void CLogView::GotoNextBlock(int count)
{
    for (int i = 0; i < std::max(1, count); ++i)
        if (m_busy || !m_reader.HasLog() || !m_reader.NextBlock()) return;
    ShowBlock(0, false);
}

void CLogView::GotoPreviousBlock()
{
    if (m_busy || !m_reader.HasLog()) return;
    const int row = SelectedLogRow();
    if (!m_reader.PreviousBlock()) return;
    ShowBlock(row, false);
}

void CLogView::GotoLastBlock()
{
    if (m_busy || !m_reader.HasLog() || !LogBlockReader::CanOpen(m_reader.Path())) return;
    RunLongRead(QStringLiteral("Goto - Please wait"), [this](std::stop_token stop, std::atomic<int>& block) {
        m_reader.LastBlock(stop, [&block](int b) { block = b; });
    });
    ShowBlock(m_reader.RowCount() - 1, true);
}

void CLogView::OnGotoLine()
{
    if (m_busy) return;
    CGotoLineDlg dialog(this);
    if (RunModal(dialog) != QDialog::Accepted) return;
    const int n = dialog.LineNumber();
    if (n < 1) {
        warn("Please enter a valid number");
        return;
    }
    if (!m_reader.HasLog() || !LogBlockReader::CanOpen(m_reader.Path())) return;
    LogBlockReader::LineResult result;
    RunLongRead(QStringLiteral("Goto - Please wait"), [this, n, &result](std::stop_token stop, std::atomic<int>& block) {
        result = m_reader.ReadUpToLine(n, stop, [&block](int b) { block = b; });
    });
    SetLogRows();
    if (result.notFound) warn("Line not found");
    SelectLogRow(result.row, true);
}

void CLogView::FocusLogList() { m_logList->setFocus(); }

// ---- find ------------------------------------------------------------------------------------

void CLogView::OnFindInFile()
{
    if (m_findDlg) delete m_findDlg.data();
    m_findDlg = new CLogFindDlg(Criteria(), m_history.get(), [this](bool next) {
        if (next)
            FindNextInFile();
        else
            FindPreviousInFile();
    }, this);
    m_lastHit = -1;
    m_findDlg->show();
}

void CLogView::ShowFindResult(const FindResult& result, QWidget* owner)
{
    (void)owner;
    SetLogRows();
    // A log that can no longer be read ends the search without a message.
    if (!result.found && !result.cancelled && !result.unreadable) warn("Search string not found!");
    SelectLogRow(result.row, false);
    m_logList->viewport()->update();
    m_lastHit = result.row;
}

bool CLogView::FindNextInFile()
{
    FindCriteria& criteria = Criteria();
    if (m_busy || !criteria.active) return false;
    const int selected = SelectedLogRow();
    m_logList->clearSelection();
    FindResult result;
    if (FindNextLeavesBlock(m_reader, criteria, selected, m_lastHit) && LogBlockReader::CanOpen(m_reader.Path())) {
        RunLongRead(QStringLiteral("Find"), [&](std::stop_token stop, std::atomic<int>& block) {
            result = FindNextInLog(m_reader, criteria, selected, m_lastHit, stop, [&block](int b) { block = b; });
        });
    } else {
        result = FindNextInLog(m_reader, criteria, selected, m_lastHit);
    }
    ShowFindResult(result, m_findDlg ? static_cast<QWidget*>(m_findDlg.data()) : this);
    return result.found;
}

bool CLogView::FindPreviousInFile()
{
    FindCriteria& criteria = Criteria();
    if (m_busy || !criteria.active) return false;
    const int selected = SelectedLogRow();
    m_logList->clearSelection();
    if (selected >= 0) m_lastHit = selected;
    FindResult result;
    if (FindPreviousLeavesBlock(m_reader, criteria, selected) && LogBlockReader::CanOpen(m_reader.Path())) {
        RunLongRead(QStringLiteral("Find"), [&](std::stop_token stop, std::atomic<int>& block) {
            result = FindPreviousInLog(m_reader, criteria, selected, stop, [&block](int b) { block = b; });
        });
    } else {
        result = FindPreviousInLog(m_reader, criteria, selected);
    }
    ShowFindResult(result, m_findDlg ? static_cast<QWidget*>(m_findDlg.data()) : this);
    return result.found;
}

// ---- filter list --------------------------------------------------------------------------------

void CLogView::FillFilterList(int row)
{
    m_filterList->clear();
    m_filterCombo->clear();
    const std::vector<FilterListRow> rows = BuildFilterListRows(logsconf::FilterNames(), logsconf::AliasType);
    const QIcon icon = CommandIcon(10271);
    QStringList full;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_filterList, {BytesToQString(rows[i].name), BytesToQString(rows[i].type),
                                                        BytesToQString(rows[i].alias)});
        item->setIcon(0, icon);
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        full << BytesToQString(rows[i].FullName());
    }
    std::stable_sort(full.begin(), full.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_filterCombo->addItems(full);
    m_filterCombo->setCurrentIndex(-1);
    // Columns grow to their longest text, never below their first widths nor their headers.
    static constexpr int kFilterColumnWidths[3] = {300, 250, 100};
    for (int c = 0; c < 3; ++c) {
        m_filterList->resizeColumnToContents(c);
        m_filterList->setColumnWidth(c, std::max(m_filterList->columnWidth(c), kFilterColumnWidths[c]));
        WidenColumnForTexts(m_filterList, c);
    }
    const int selected = ClampFilterRow(row, static_cast<int>(rows.size()));
    m_rememberedRow = std::max(0, selected);
    if (selected >= 0) {
        QTreeWidgetItem* item = m_filterList->topLevelItem(selected);
        m_filterList->setCurrentItem(item);
        item->setSelected(true);
        m_filterList->scrollToItem(item);
    }
}

void CLogView::OnFilterColumnClick(int column)
{
    const bool descending = m_lastSortedColumn == column;
    SortListCtrl(column, descending ? 0 : 1, m_filterList, false);
    m_lastSortedColumn = descending ? -1 : column;
}

void CLogView::OnFilterListContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    QMenu* sub = menu.addMenu(QStringLiteral("Filter"));
    const std::pair<int, const char*> items[] = {{ID_FILTER_NEW, "New..."},    {ID_FILTER_EDIT, "Edit..."},
                                                 {ID_FILTER_DELETE, "Delete"}, {ID_FILTER_APPLY, "&Apply"},
                                                 {ID_FILTER_INFO, "Info"}};
    for (const auto& [id, text] : items) {
        QAction* a = sub->addAction(QString::fromLatin1(text));
        a->setData(id);
    }
    QAction* chosen = sub->exec(m_filterList->viewport()->mapToGlobal(pos));
    if (chosen != nullptr) OnFilterCommand(chosen->data().toInt());
}

void CLogView::OnFilterCommand(int command)
{
    if (m_prevTab != 0 && m_curTab != 0) return;
    if (command == ID_FILTER_NEW) {
        SelectTab(1);
        ClearFields(true);
        return;
    }
    QTreeWidgetItem* item = m_filterList->currentItem();
    if (!HasViewFocus(m_filterList) || item == nullptr || !item->isSelected()) {
        warn("No selected item");
        return;
    }
    const std::string fullName = FilterFullName(QStringToBytes(item->text(2)), QStringToBytes(item->text(0)));
    if (fullName.empty()) return;
    const int row = m_filterList->indexOfTopLevelItem(item);
    switch (command) {
    case ID_FILTER_EDIT: EditFilter(fullName); break;
    case ID_FILTER_DELETE: DeleteFilter(fullName, row); break;
    case ID_FILTER_APPLY: ApplyFilter(fullName); break;
    case ID_FILTER_INFO: {
        CFilterInfoDlg dialog(fullName, this);
        RunModal(dialog);
        break;
    }
    default: break;
    }
}

void CLogView::EditFilter(const std::string& fullName)
{
    SelectTab(1);
    m_editor.Selection().Clear();
    m_editor.Pool().Reset();
    RefreshFieldList();
    GodNode* logs = LogsTree();
    LogFormat* format = logs != nullptr ? buildFilter(*logs, fullName.c_str()) : nullptr;
    if (format == nullptr) {
        RedrawPickedLine();
        return;
    }
    m_editor.LoadFormat(*format);
    freeFilter(format);
    RefreshFieldList();
    const int index = m_filterCombo->findText(BytesToQString(fullName));
    m_filterCombo->setCurrentIndex(index);
    m_editor.SetPicked(true);
    m_scrollPos = 0;
    m_scroll->setValue(0);
    DrawPickedLine();
    m_prevTab = -1;
    RedrawPickedLine();
}

void CLogView::DeleteFilter(const std::string& fullName, int row)
{
    if (promptQuestion("Confirm Filter Delete", "Are you sure you want to delete the filter \"" + fullName + "\" ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    deleteFilter(fullName.c_str());
    delete m_filterList->takeTopLevelItem(row);
    logsconf::OnFilterDeleted(fullName);
    logsconf::SaveLogsTree();
    logsconf::AddHistory(HIST_DELETE, "Filters", FilterHistoryItem(fullName));
    FillFilterList(row);
}

void CLogView::OnSaveFilter()
{
    if (m_editor.FieldCount() == 0) {
        warn("No filter defined");
        return;
    }
    const std::vector<std::string> names = logsconf::FilterNames();
    const std::string current = m_editor.Name();
    std::string fullName = current;
    bool modify = false;
    if (ShowFilterSaveDialog(fullName, names, this, &modify) != 1) return;
    if (IsFilterAliasChange(fullName, current)) {
        promptMessage(kCaption, "You cannot change the alias of a defined filter");
        return;
    }
    m_editor.SetName(fullName);
    // A save refused for the user's rights leaves the history alone: nothing changed.
    if (saveFilter(&m_editor.Model()))
        logsconf::AddHistory(modify ? HIST_MODIFY : HIST_CREATE, "Filters", FilterHistoryItem(fullName));
    logsconf::SaveLogsTree();
    FillFilterList(m_rememberedRow);
    m_filterCombo->setCurrentIndex(m_filterCombo->findText(BytesToQString(fullName)));
}

void CLogView::ApplyFilter(const std::string& fullName)
{
    if (Hooks().apply) Hooks().apply(*this, fullName);
}

// ---- field definition ---------------------------------------------------------------------------

bool CLogView::FieldDialog(FieldDef& record, bool isNew)
{
    FieldDialogModel model(isNew ? FieldDialogModel::NewMode : FieldDialogModel::EditMode, record, m_editor);
    CFieldDlg dialog(model, this);
    return RunModal(dialog) == QDialog::Accepted;
}

void CLogView::OnPickLine()
{
    const int row = SelectedLogRow();
    if (row < 0) {
        warn("No selected item");
        return;
    }
    m_rememberedRow = row;
    const std::string& text = m_logModel->Rows()[static_cast<size_t>(row)].text;
    if (text.empty()) return;
    if (m_editor.FieldCount() > 0) {
        std::string cut = text.substr(0, text.find_first_of("\r\n"));
        if (cut.size() > static_cast<size_t>(kPickedLineBytes)) cut.resize(kPickedLineBytes);
        if (cut == m_editor.PickedLine()) return;
        if (promptQuestion(kCaption, "Warning : Picking a new line will erase all currently defined fields",
                           PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
            return;
    }
    m_editor.PickLine(text);
    // The lines around the picked one: the Field dialog tries its proposals on them.
    {
        constexpr int kNeighbours = 25;
        const auto& rows = m_logModel->Rows();
        const int first = std::max(0, row - kNeighbours);
        const int last = std::min(static_cast<int>(rows.size()) - 1, row + kNeighbours);
        std::vector<std::string> neighbours;
        for (int r = first; r <= last; ++r)
            if (r != row && !rows[static_cast<size_t>(r)].text.empty()) neighbours.push_back(rows[static_cast<size_t>(r)].text);
        m_editor.SetNeighbourLines(std::move(neighbours));
    }
    RefreshFieldList();
    m_scrollPos = 0;
    {
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(0);
    }
    m_filterCombo->setCurrentIndex(-1);
    m_prevTab = -1;
    RedrawPickedLine();
}

void CLogView::RefreshFieldList()
{
    m_fieldModel->SetRows(m_editor.FieldRows(LookupMappedField));
    UpdateClearAll();
}

void CLogView::UpdateClearAll()
{
    // Offered while there is something to clear: a field, a picked line, or a filter in the combo.
    Button(IDC_CLEAR_ALL)->setEnabled(m_editor.FieldCount() > 0 || m_editor.IsPicked() ||
                                      m_filterCombo->currentIndex() >= 0);
}

void CLogView::OnAddField()
{
    if (m_editor.Selection().Empty()) {
        // A field is defined on a value of the picked line: say so rather than do nothing.
        promptMessage(kCaption, "Select a value in the picked line first.", PromptIcon::Information);
        return;
    }
    if (m_editor.AddField(true, [this](FilterEditor&, FieldDef& record, bool isNew) { return FieldDialog(record, isNew); }))
        RefreshFieldList();
    DrawPickedLine();
}

void CLogView::OnModifyField()
{
    const QModelIndexList rows = m_fieldList->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    if (m_editor.ModifySelectedField(row, [this](FilterEditor&, FieldDef& record, bool isNew) {
            return FieldDialog(record, isNew);
        }) >= 0)
        RefreshFieldList();
    DrawPickedLine();
}

void CLogView::OnRemoveField()
{
    const QModelIndexList rows = m_fieldList->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    if (m_editor.RemoveSelectedField(row) < 0) return;
    RefreshFieldList();
    DrawPickedLine();
    const int count = m_fieldModel->rowCount();
    if (count > 0) {
        const int next = std::min(row, count - 1);
        m_fieldList->selectRow(next);
        m_fieldList->scrollTo(m_fieldModel->index(next, 0));
    }
    m_fieldList->setFocus();
}

void CLogView::OnClearAll()
{
    if (m_editor.FieldCount() == 0) {
        ClearFields(true);
        return;
    }
    const int answer = promptQuestion(kCaption, "Do you want to clear the selected line after removing all defined fields ",
                                      PromptButtons::YesNoCancel, PROMPT_CANCEL, PromptIcon::Warning);
    if (answer == PROMPT_YES)
        ClearFields(true);
    else if (answer == PROMPT_NO)
        ClearFields(false);
}

void CLogView::ClearFields(bool resetLine)
{
    m_editor.ClearFields(resetLine);
    RefreshFieldList();
    if (resetLine) {
        // The filter whose fields were cleared is no longer the current one.
        m_filterCombo->setCurrentIndex(-1);
        m_scrollPos = 0;
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(0);
    }
    DrawPickedLine();
    m_prevTab = -1;
    RedrawPickedLine();
}

void CLogView::OnPredefFields()
{
    if (m_editor.FieldCount() > 0 &&
        promptQuestion(kCaption, "Warning: Adding predefined fields will erase all currently defined fields",
                       PromptButtons::OkCancel, PROMPT_CANCEL, PromptIcon::Warning) != PROMPT_OK)
        return;
    PredefineFields();
    DrawPickedLine();
}

void CLogView::PredefineFields()
{
    CPredefinedFieldsDlg dialog(m_editor.PickedLine(), this);
    if (RunModal(dialog) != QDialog::Accepted || dialog.Request().mode == PREDEF_NONE) return;
    const PredefinedResult result = predefineFields(m_editor.PickedLine(), dialog.Request());
    m_editor.ApplyPredefined(result);
    RefreshFieldList();
}

CLogFindDlg* CLogView::FindDialog() const { return m_findDlg.data(); }
