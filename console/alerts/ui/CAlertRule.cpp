// The alert rules view itself: its tabs and pages with their controls, the
// console's rule context, the toolbars and commands, and the Delete key of
// its lists.

#include "console/alerts/ui/CAlertRule.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "console/alerts/ui/CAddActionDlg.h"
#include "console/alerts/ui/CAlertRuleShared.h"
#include "console/alerts/ui/ListDefineParts.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CXListCtrl.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace alert_rule;

namespace {

// Puts together the rules form and routes user input to its handlers. The constructor stores a
// context and calls Build, which creates the widgets and connects them; OnInitialUpdate then adds
// tabs and columns once, and OnUpdate brings the lists in line with the store on later refreshes.
// Input arrives as widget signals, as routed command ids or as the Delete key in eventFilter, and
// the three routes share handlers such as OnDelete. The current tab decides which page shows:
// ShowPage copies it to the page stack and reloads the toolbar.
AlertRuleContext ConsoleContext()
{
    AlertRuleContext c;
    c.root = &g_god;
    // Without an application object the folder and file paths keep their defaults; the root and
    // the callbacks are still set.
    if (HasApp()) {
        c.programFolder = theApp().InstallPath;
        const ConfigTreeFiles files = ConfigTreeFiles::under(theApp().ConfigPath);
        c.alertFile = files.alert;
        c.jobFile = files.process;
    }
    // The application and its history are looked up on each call, so the context can be built
    // before the history exists. An entry made while either is absent is dropped.
    c.history = [](int action, const std::string& name) {
        if (HasApp() && theApp().m_history)
            theApp().m_history->AddEntry(action, "rules", name.c_str());
    };
    // The module service is read at call time. While none is registered the answer is an empty
    // list, and the resolver below likewise answers with an empty string.
    c.listReferenceLogs = [] {
        return Modules().listReferenceLogs ? Modules().listReferenceLogs() : std::vector<std::string>{};
    };
    c.resolveReferenceLog = [](const std::string& name) {
        return Modules().resolveReferenceLog ? Modules().resolveReferenceLog(name) : std::string();
    };
    return c;
}

QPushButton* Button(const char* text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Widths are applied from the first column on, so there must be no more widths than headers.
// Whole-row, single selection lets handlers work with one row number, and with edit triggers off
// the cells change only through code.
QTableWidget* Table(const QStringList& headers, const std::vector<int>& widths, QWidget* parent)
{
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    for (size_t c = 0; c < widths.size(); ++c)
        t->setColumnWidth(static_cast<int>(c), widths[c]);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setShowGrid(true);
    return t;
}

} // namespace

// Being static, this has no view of its own: the runner it replaces is shared by every rules view,
// and stays until it is set again.
void CAlertRule::SetConditionRunner(std::function<bool(CAddConditionDlg&)> runner)
{
    ConditionRunner() = std::move(runner);
}

void CAlertRule::SetActionRunner(std::function<void(CAddActionDlg&)> runner)
{
    ActionRunner() = std::move(runner);
}

CAlertRule::CAlertRule(QWidget* parent) : CAlertRule(ConsoleContext(), parent) {}

// Build runs here, so the widget pointers are set once construction ends. Tabs and list columns
// come only with OnInitialUpdate.
CAlertRule::CAlertRule(AlertRuleContext context, QWidget* parent) : CXFormView(parent), m_context(std::move(context))
{
    Build();
}

CAlertRule::~CAlertRule() = default;

// Creates both pages and their layout first and connects the Define page's controls last, so
// filling the controls here does not run handlers that use widgets not yet created.
void CAlertRule::Build()
{
    setMinimumSize(640, 480);
    m_tabs = new QTabBar(this);
    m_pages = new QStackedWidget(this);
    m_list = new CXListCtrl(m_pages);
    m_list->setObjectName("alertList");
    m_list->SetFullRowSelect(true);
    m_list->setShowGrid(true);
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { ShowAlertMenu(p); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnEdit(); });
    // Only the box in the first column stands for the alert's status; clicks on a checkbox in
    // another column are ignored.
    connect(m_list, &XListView::checkboxClicked, this, [this](int row, int column) {
        if (column == 0)
            OnAlertCheckbox(row);
    });

    auto* define = new QWidget(m_pages);
    m_define = define;
    auto* v = new QVBoxLayout(define);
    auto* top = new QGridLayout;
    m_name = new QLineEdit(define);
    m_name->setObjectName("alertName");
    m_name->setMaxLength(64);
    m_comment = new QLineEdit(define);
    m_comment->setObjectName("alertComment");
    m_sourceType = new QComboBox(define);
    // The order matters: OnInitialUpdate uses AST_ANY directly as an index into this list, so
    // entries and constants must stay in step.
    m_sourceType->addItems({"LOG", "FILE", "COLLECT", "ANY"});
    m_source = new QComboBox(define);
    m_browse = Button("Browse", "browseButton", define);
    m_filterType = new QComboBox(define);
    m_filters = new QListWidget(define);
    // Rows follow text order, not the order of insertion, so a filter's row number can shift when
    // others are added.
    m_filters->setSortingEnabled(true);
    m_fields = new QListWidget(define);
    top->addWidget(new QLabel(" Name", define), 0, 0);
    top->addWidget(m_name, 0, 1, 1, 3);
    top->addWidget(new QLabel(" Comment", define), 0, 4);
    top->addWidget(m_comment, 0, 5);
    top->addWidget(new QLabel(" Source", define), 1, 0);
    top->addWidget(m_sourceType, 1, 1);
    top->addWidget(m_source, 1, 2);
    top->addWidget(m_browse, 1, 3);
    top->addWidget(new QLabel(" Filter Type", define), 1, 4);
    top->addWidget(m_filterType, 1, 5);
    top->addWidget(new QLabel(" Filters", define), 2, 0, Qt::AlignTop);
    top->addWidget(m_filters, 2, 1, 1, 3);
    top->addWidget(new QLabel(" Fields", define), 2, 4, Qt::AlignTop);
    top->addWidget(m_fields, 2, 5);
    top->setColumnStretch(2, 1);
    top->setColumnStretch(5, 1);
    v->addLayout(top, 1);

    // A row of five buttons under a list, (text, object name) each.
    using ButtonTexts = std::pair<const char*, const char*>[5];
    // Appends the row to the page's vertical layout at the moment of the call, so calls must be
    // made in top-to-bottom order. The buttons come back in the order of the texts, and the
    // connects below pick them by that index: 0 is Move Up, 4 is Remove All.
    const auto buttonRow = [&](const ButtonTexts& texts) {
        auto* row = new QHBoxLayout;
        std::vector<QPushButton*> buttons;
        for (auto [text, name] : texts) {
            buttons.push_back(Button(text, name, define));
            row->addWidget(buttons.back());
        }
        v->addLayout(row);
        return buttons;
    };
    const std::vector<QPushButton*> sbuttons =
        buttonRow({{"Move Up", "statementUp"}, {"Move Down", "statementDown"}, {"Check", "checkButton"},
                   {"Remove Selected", "statementRemove"}, {"Remove All", "statementRemoveAll"}});
    m_statements = Table({"Operator", " ( ", "Function", "Parameter Name", "Condition", "Argument 1", "Argument 2",
                          " ) "},
                         {60, 30, 75, 170, 80, 170, 170, 30}, define);
    m_statements->setObjectName("statementList");
    m_statements->installEventFilter(this);
    v->addWidget(m_statements, 1);
    const std::vector<QPushButton*> abuttons =
        buttonRow({{"Move Up", "actionUp"}, {"Move Down", "actionDown"}, {"Add Action", "addAction"},
                   {"Remove Selected", "actionRemove"}, {"Remove All", "actionRemoveAll"}});
    m_actions = Table({"Name", "Type", "Comment"}, {220, 100, 600}, define);
    m_actions->setObjectName("actionList");
    m_actions->installEventFilter(this);
    v->addWidget(m_actions, 1);

    // The stack order has to match the tab order, list at 0 and define at 1, because ShowPage uses
    // these indexes.
    m_pages->addWidget(m_list);
    m_pages->addWidget(define);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);

    // Passing -1 leaves the tab as the user just set it and only brings the page and toolbar in
    // line.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { ShowPage(-1); });
    connect(m_sourceType, &QComboBox::currentIndexChanged, this, [this] { OnSourceTypeChange(); });
    connect(m_source, &QComboBox::currentIndexChanged, this, [this] { OnSourceChange(); });
    connect(m_filterType, &QComboBox::currentIndexChanged, this, [this] { OnFilterTypeChange(); });
    // A click on a field adds a condition, one on a statement changes it.
    m_fields->setProperty("tessReadOnlyInput", true);
    m_statements->setProperty("tessReadOnlyInput", true);
    connect(m_filters, &QListWidget::currentRowChanged, this, [this] { OnFilterSelect(); });
    connect(m_fields, &QListWidget::currentRowChanged, this, [this] { OnFieldSelect(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(sbuttons[0], &QPushButton::clicked, this, [this] { OnStatementUp(); });
    connect(sbuttons[1], &QPushButton::clicked, this, [this] { OnStatementDown(); });
    connect(sbuttons[2], &QPushButton::clicked, this, [this] { OnCheck(); });
    connect(sbuttons[3], &QPushButton::clicked, this, [this] { OnRemoveStatement(); });
    connect(sbuttons[4], &QPushButton::clicked, this, [this] { OnRemoveAllStatements(); });
    connect(abuttons[0], &QPushButton::clicked, this, [this] { OnActionUp(); });
    connect(abuttons[1], &QPushButton::clicked, this, [this] { OnActionDown(); });
    connect(abuttons[2], &QPushButton::clicked, this, [this] { OnAddAction(); });
    connect(abuttons[3], &QPushButton::clicked, this, [this] { OnRemoveAction(); });
    connect(abuttons[4], &QPushButton::clicked, this, [this] { OnRemoveAllActions(); });
    connect(m_statements, &QTableWidget::cellClicked, this, [this](int r, int c) { ShowStatementMenu(r, c); });
    connect(m_statements, &QTableWidget::cellDoubleClicked, this, [this] { EditStatement(); });
    connect(m_actions, &QTableWidget::cellDoubleClicked, this, [this] { OnEditAction(); });
}

// Takes effect once; a second call returns at once, since it would otherwise add the tabs and
// columns again.
void CAlertRule::OnInitialUpdate()
{
    if (m_ready)
        return;
    {
        // Blocked so that choosing the start value does not run OnSourceTypeChange before the page
        // has been reset.
        const QSignalBlocker block(m_sourceType);
        m_sourceType->setCurrentIndex(AST_ANY);
    }
    m_browse->setEnabled(false);
    {
        // Adding the first tab to an empty bar changes its current index and would emit
        // currentChanged; ShowPage is called explicitly once the columns exist.
        const QSignalBlocker block(m_tabs);
        m_tabs->addTab("List ");
        m_tabs->addTab("Define ");
    }
    // One width per column: the loop's 8, this array and kAlertListColumns must change together.
    const int widths[] = {50, 120, 120, 200, 100, 150, 100, 60};
    for (int c = 0; c < 8; ++c)
        m_list->InsertColumn(c, kAlertListColumns[static_cast<size_t>(c)], Qt::AlignLeft, widths[c]);
    ShowPage(0);
    ResetDefinePage();
    // Set last, so an OnUpdate arriving during the setup above does nothing.
    m_ready = true;
}

// Refreshes from the store without losing what the user has picked. The order is fixed: remember
// the selections, reload, reselect from source through type to filter, then let the stored alert's
// own names take over where they still apply.
void CAlertRule::OnUpdate()
{
    if (!m_ready)
        return;
    FillAlertList();
    FillActionList();
    // Refill the pickers, keeping their selections.
    const QString source = m_source->currentText();
    const QString type = m_filterType->currentText();
    const QString filter = m_filters->currentItem() ? m_filters->currentItem()->text() : QString();
    // Must be worked out before the reload changes the controls. It is true only if a stored alert
    // is loaded and both pickers still show what was noted for it; if the user has moved to
    // another filter it is false, and that choice is kept.
    const bool asShown = !m_loadedName.empty() && type == m_shownType && filter == m_shownFilter;
    ReloadSourceLists();
    if (!source.isEmpty())
        SelectByPrefix(m_source, source);
    SelectByPrefix(m_filterType, type);
    // Called directly because reselecting the same index emits no signal, and it has to come
    // before the filter is reselected.
    OnFilterTypeChange();
    if (!filter.isEmpty()) {
        // The signal is held back because OnFilterSelect is called just below, whether or not
        // there was a filter to restore.
        const QSignalBlocker block(m_filters);
        SelectByPrefix(m_filters, filter);
    }
    OnFilterSelect();
    if (asShown)
        FollowStoredPickers();
    FollowStoredRules();
    LoadTabToolBar();
}

// New and Reset run the same handler. True means the command was handled; unknown ids go on to the
// base view.
bool CAlertRule::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case ID_RULE_NEW:
    case ID_RULE_RESET: OnClearAll(); return true;
    case ID_RULE_EDIT: OnEdit(); return true;
    case ID_RULE_DELETE: OnDelete(); return true;
    case ID_RULE_TOGGLE: OnToggleStatus(); return true;
    case ID_RULE_SAVE: OnSave(); return true;
    default: return CXFormView::OnRoutedCommand(op, arg);
    }
}

bool CAlertRule::IsCommandEnabled(int commandId) const
{
    // Asks about the Define page alone. This can only withhold Save; when the page is writable the
    // base view still decides.
    if (commandId == ID_RULE_SAVE && IsFormReadOnly(*m_define))
        return false;
    return CXFormView::IsCommandEnabled(commandId);
}

void CAlertRule::LoadTabToolBar()
{
    // The names form one literal with a zero after each, so it must not be handled as an ordinary
    // C string, which would end after "New".
    list_define::LoadTabToolBar(this, m_tabs, IDR_LIST_TOOLBAR, "New\0Edit\0Delete\0Toggle\0", IDR_DEFINE_TOOLBAR);
}

// A page of 0 or more selects that tab first; a negative one keeps the current tab.
void CAlertRule::ShowPage(int page)
{
    if (page >= 0)
        list_define::SelectTabQuietly(m_tabs, page);
    // Any index other than 1 shows the list, including -1 from a bar without tabs. ShowPage(1)
    // selects tab 1 and so stack page 1.
    m_pages->setCurrentIndex(m_tabs->currentIndex() == 1 ? 1 : 0);
    LoadTabToolBar();
}

// Receives events of the three lists on which Build installed it. Returning true consumes the
// Delete key, so the list does not process it too; other events go to the base class.
bool CAlertRule::eventFilter(QObject* watched, QEvent* event)
{
    if (list_define::IsDeleteKey(event)) {
        if (watched == m_list) {
            OnDelete();
            return true;
        }
        if (watched == m_statements) {
            OnRemoveStatement();
            return true;
        }
        if (watched == m_actions) {
            OnRemoveAction();
            return true;
        }
    }
    return CXFormView::eventFilter(watched, event);
}
