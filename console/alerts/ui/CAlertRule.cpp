#include "console/alerts/ui/CAlertRule.h"
#include "console/alerts/ui/AlertTexts.h"
#include "console/alerts/ui/ListDefineParts.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/alerts/ConditionModel.h"
#include "console/alerts/UserFunctions.h"
#include "console/alerts/ui/CAddActionDlg.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CXListCtrl.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using alert_texts::Text;
using alert_texts::Std;

constexpr const char* kCaption = "Tessaron";

std::function<bool(CAddConditionDlg&)>& ConditionRunner()
{
    static std::function<bool(CAddConditionDlg&)> runner = [](CAddConditionDlg& d) {
        return d.exec() == QDialog::Accepted;
    };
    return runner;
}

std::function<void(CAddActionDlg&)>& ActionRunner()
{
    static std::function<void(CAddActionDlg&)> runner = [](CAddActionDlg& d) { d.exec(); };
    return runner;
}

void NoSelection()
{
    promptMessage(kCaption, "No selected item", PromptIcon::Warning);
}

void ShowCheck(const AlertCheckResult& r)
{
    switch (r.kind) {
    case AlertMessageKind::None: return;
    case AlertMessageKind::Plain: promptMessage(kCaption, r.message); return;
    case AlertMessageKind::Error: promptMessage(kCaption, r.message, PromptIcon::Error); return;
    case AlertMessageKind::Warning: promptMessage(kCaption, r.message, PromptIcon::Warning); return;
    case AlertMessageKind::Information: promptMessage(kCaption, r.message, PromptIcon::Information); return;
    }
}

AlertRuleContext ConsoleContext()
{
    AlertRuleContext c;
    c.root = &g_god;
    if (HasApp()) {
        c.programFolder = theApp().InstallPath;
        const ConfigTreeFiles files = ConfigTreeFiles::under(theApp().ConfigPath);
        c.alertFile = files.alert;
        c.jobFile = files.process;
    }
    c.history = [](int action, const std::string& name) {
        if (HasApp() && theApp().m_history)
            theApp().m_history->AddEntry(action, "rules", name.c_str());
    };
    return c;
}

std::vector<std::string> Keys(GodNode* map)
{
    std::vector<std::string> keys;
    if (map && map->smp_map())
        for (auto& [key, node] : *map->smp_map())
            keys.push_back(key);
    return keys;
}

GodNode* Path(GodNode* node, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        node = node ? node->find_child(k) : nullptr;
    return node;
}

// Selects the first item that begins with `text`, ignoring case.
void SelectByPrefix(QComboBox* box, const QString& text)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            box->setCurrentIndex(i);
            return;
        }
    box->setCurrentIndex(-1);
}

void SelectByPrefix(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
            list->setCurrentRow(i);
            return;
        }
    list->setCurrentRow(-1);
}

QPushButton* Button(const char* text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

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

std::vector<std::string> UserFunctionNames(GodNode* root)
{
    return Keys(Path(root, {"alert", "functions"}));
}

// The first selected row of `view`, -1 when none is.
int FirstSelectedRow(const QAbstractItemView* view)
{
    const auto selected = view->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.front().row();
}

} // namespace

void CAlertRule::SetConditionRunner(std::function<bool(CAddConditionDlg&)> runner)
{
    ConditionRunner() = std::move(runner);
}

void CAlertRule::SetActionRunner(std::function<void(CAddActionDlg&)> runner)
{
    ActionRunner() = std::move(runner);
}

CAlertRule::CAlertRule(QWidget* parent) : CAlertRule(ConsoleContext(), parent) {}

CAlertRule::CAlertRule(AlertRuleContext context, QWidget* parent) : CXFormView(parent), m_context(std::move(context))
{
    Build();
}

CAlertRule::~CAlertRule() = default;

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
    connect(m_list, &XListView::checkboxClicked, this, [this](int row, int column) {
        if (column == 0)
            OnAlertCheckbox(row);
    });

    auto* define = new QWidget(m_pages);
    auto* v = new QVBoxLayout(define);
    auto* top = new QGridLayout;
    m_name = new QLineEdit(define);
    m_name->setObjectName("alertName");
    m_name->setMaxLength(64);
    m_comment = new QLineEdit(define);
    m_comment->setObjectName("alertComment");
    m_sourceType = new QComboBox(define);
    m_sourceType->addItems({"LOG", "FILE", "COLLECT", "ANY"});
    m_source = new QComboBox(define);
    m_browse = Button("Browse", "browseButton", define);
    m_filterType = new QComboBox(define);
    m_filters = new QListWidget(define);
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

    m_pages->addWidget(m_list);
    m_pages->addWidget(define);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);

    connect(m_tabs, &QTabBar::currentChanged, this, [this] { ShowPage(-1); });
    connect(m_sourceType, &QComboBox::currentIndexChanged, this, [this] { OnSourceTypeChange(); });
    connect(m_source, &QComboBox::currentIndexChanged, this, [this] { OnSourceChange(); });
    connect(m_filterType, &QComboBox::currentIndexChanged, this, [this] { OnFilterTypeChange(); });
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

void CAlertRule::OnInitialUpdate()
{
    if (m_ready)
        return;
    {
        const QSignalBlocker block(m_sourceType);
        m_sourceType->setCurrentIndex(AST_ANY);
    }
    m_browse->setEnabled(false);
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->addTab("List ");
        m_tabs->addTab("Define ");
    }
    const int widths[] = {50, 120, 120, 200, 100, 150, 100, 60};
    for (int c = 0; c < 8; ++c)
        m_list->InsertColumn(c, kAlertListColumns[static_cast<size_t>(c)], Qt::AlignLeft, widths[c]);
    ShowPage(0);
    ResetDefinePage();
    m_ready = true;
}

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
    ReloadSourceLists();
    if (!source.isEmpty())
        SelectByPrefix(m_source, source);
    SelectByPrefix(m_filterType, type);
    OnFilterTypeChange();
    if (!filter.isEmpty()) {
        const QSignalBlocker block(m_filters);
        SelectByPrefix(m_filters, filter);
    }
    OnFilterSelect();
    LoadTabToolBar();
}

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

void CAlertRule::LoadTabToolBar()
{
    list_define::LoadTabToolBar(this, m_tabs, IDR_LIST_TOOLBAR, "New\0Edit\0Delete\0Toggle\0", IDR_DEFINE_TOOLBAR);
}

void CAlertRule::ShowPage(int page)
{
    if (page >= 0)
        list_define::SelectTabQuietly(m_tabs, page);
    m_pages->setCurrentIndex(m_tabs->currentIndex() == 1 ? 1 : 0);
    LoadTabToolBar();
}

// ---------------------------------------------------------------- List page

void CAlertRule::FillAlertList()
{
    m_list->DeleteAllItems();
    for (const AlertListRow& row : ListAlertRows(*m_context.root, m_context.programFolder)) {
        const int r = m_list->InsertItem(m_list->GetItemCount(), QString());
        m_list->SetCheckbox(r, 0, row.on ? 1 : 0);
        for (int c = 1; c < 8; ++c)
            m_list->SetItemText(r, c, Text(row.columns[static_cast<size_t>(c)]));
    }
    for (int c = 0; c < 8; ++c)
        m_list->resizeColumnToContents(c);
}

void CAlertRule::UpdateAlertRow(const std::string& name)
{
    GodNode* alert = Path(m_context.root, {"alert", "alerts"});
    alert = alert ? alert->find_child(name) : nullptr;
    if (!alert)
        return;
    const AlertListRow row = AlertRowOf(name, *alert, m_context.programFolder);
    int r = -1;
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        if (m_list->GetItemText(i, 1) == Text(name))
            r = i;
    if (r < 0)
        r = m_list->InsertItem(m_list->GetItemCount(), QString());
    m_list->SetCheckbox(r, 0, row.on ? 1 : 0);
    for (int c = 1; c < 8; ++c)
        if (c != 6 || !row.columns[6].empty())
            m_list->SetItemText(r, c, Text(row.columns[static_cast<size_t>(c)]));
    for (int c = 0; c < 8; ++c)
        m_list->resizeColumnToContents(c);
}

std::string CAlertRule::SelectedAlert() const
{
    const int row = m_list->GetCurSel();
    if (row < 0)
        return {};
    const QString shown = m_list->GetItemText(row, 1);
    GodNode* alerts = Path(m_context.root, {"alert", "alerts"});
    for (const std::string& key : Keys(alerts))
        if (Text(key) == shown)
            return key;
    return Std(shown);
}

void CAlertRule::ShowResult(const FunctionChangeResult& r)
{
    list_define::ShowChangeResult(r);
}

void CAlertRule::OnAlertCheckbox(int row)
{
    const QString shown = m_list->GetItemText(row, 1);
    if (shown.isEmpty())
        return;
    std::string name = Std(shown);
    for (const std::string& key : Keys(Path(m_context.root, {"alert", "alerts"})))
        if (Text(key) == shown)
            name = key;
    const FunctionChangeResult r = SetAlertStatus(m_context, name, m_list->GetCheckbox(row, 0) == 1);
    ShowResult(r);
    // A refused change shows the stored status again.
    m_list->SetCheckbox(row, 0, IsAlertOn(*m_context.root, name) ? 1 : 0);
}

void CAlertRule::OnClearAll()
{
    if (m_tabs->currentIndex() == 1 &&
        promptQuestion(kCaption, "Are you sure you want to clear all ?", PromptButtons::YesNo, PROMPT_NO,
                       PromptIcon::Question) != PROMPT_YES)
        return;
    ResetDefinePage();
    ShowPage(1);
}

void CAlertRule::OnEdit()
{
    if (m_list->GetCurSel() < 0) {
        NoSelection();
        return;
    }
    const std::string name = SelectedAlert();
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
    OnClearAll();
    GodNode* alert = Path(m_context.root, {"alert", "alerts"});
    alert = alert ? alert->find_child(name) : nullptr;
    if (!alert)
        return;
    std::string warning;
    const AlertPage page = LoadAlertPage(*m_context.root, name, *alert, m_context.programFolder, &warning);
    if (!warning.empty())
        promptMessage(kCaption, warning, PromptIcon::Warning);
    ControlsFromPage(page);
    m_loadedName = name;
}

void CAlertRule::OnDelete()
{
    const int row = m_list->GetCurSel();
    if (row < 0) {
        NoSelection();
        return;
    }
    if (promptQuestion("Confirm Rule Delete", "Are you sure you want to delete this rule ?", PromptButtons::YesNo,
                       PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    const FunctionChangeResult r = DeleteAlert(m_context, SelectedAlert());
    ShowResult(r);
    if (r.Changed())
        m_list->DeleteItem(row);
}

void CAlertRule::OnDeleteAll()
{
    if (m_list->GetItemCount() == 0)
        return;
    if (promptQuestion("Confirm Delete All", "Are you sure you want to delete all the alerts ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    ShowResult(DeleteAllAlerts(m_context, nullptr));
    FillAlertList();
}

void CAlertRule::OnToggleStatus()
{
    const int row = m_list->GetCurSel();
    if (row < 0) {
        NoSelection();
        return;
    }
    const std::string name = SelectedAlert();
    ShowResult(ToggleAlertStatus(m_context, name));
    m_list->SetCheckbox(row, 0, IsAlertOn(*m_context.root, name) ? 1 : 0);
}

void CAlertRule::OnCheckSelected()
{
    if (m_list->GetCurSel() < 0) {
        NoSelection();
        return;
    }
    std::string name = SelectedAlert();
    GodNode* alert = Path(m_context.root, {"alert", "alerts"});
    alert = alert ? alert->find_child(name) : nullptr;
    if (alert)
        ShowCheck(CheckAlert(*m_context.root, name, *alert, m_context.programFolder));
}

void CAlertRule::ShowAlertMenu(const QPoint& at)
{
    QMenu menu(this);
    QAction* add = menu.addAction("New");
    QAction* edit = menu.addAction("Edit...");
    QAction* remove = menu.addAction("Delete");
    QAction* removeAll = menu.addAction("Delete All");
    QAction* check = menu.addAction("Check");
    QAction* toggle = menu.addAction("Toggle Status");
    QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at));
    if (chosen == add)
        OnClearAll();
    else if (chosen == edit)
        OnEdit();
    else if (chosen == remove)
        OnDelete();
    else if (chosen == removeAll)
        OnDeleteAll();
    else if (chosen == check)
        OnCheckSelected();
    else if (chosen == toggle)
        OnToggleStatus();
}

// ---------------------------------------------------------------- Define page

void CAlertRule::ResetDefinePage()
{
    m_name->clear();
    m_comment->clear();
    m_loadedName.clear();
    {
        const QSignalBlocker block(m_sourceType);
        m_sourceType->setCurrentIndex(AST_ANY);
    }
    m_browse->setEnabled(false);
    m_source->setEnabled(false);
    ReloadSourceLists();
    m_statements->setRowCount(0);
    m_pending.clear();
    FillActionList();
}

void CAlertRule::ReloadSourceLists()
{
    {
        const QSignalBlocker block(m_source);
        m_source->clear();
        const int type = m_sourceType->currentIndex();
        std::vector<std::string> names;
        if (type == AST_LOG)
            names = Keys(Path(m_context.root, {"process", "LogFile_List"}));
        else if (type == AST_COLLECT)
            names = Keys(Path(m_context.root, {"process", "Collect_List"}));
        for (const std::string& n : names)
            m_source->addItem(Text(n));
        m_source->model()->sort(0);
        m_source->setCurrentIndex(m_source->count() ? 0 : -1);
    }
    {
        const QSignalBlocker block(m_filterType);
        m_filterType->clear();
        m_filterType->addItem("(ALL TYPES)");
        m_filterType->addItem("(NO TYPE)");
        GodNode* admin = Path(m_context.root, {"environment", "Admin_List"});
        if (admin && admin->smp_map())
            for (auto& [key, node] : *admin->smp_map())
                if (node->get_right(m_context.root->user()) >= 1)
                    m_filterType->addItem(Text(key));
        m_filterType->setCurrentIndex(0);
    }
    OnSourceChange();
    OnFilterTypeChange();
}

void CAlertRule::OnSourceTypeChange()
{
    const int type = m_sourceType->currentIndex();
    m_browse->setEnabled(type == AST_FILE);
    m_source->setEnabled(type != AST_ANY);
    ReloadSourceLists();
}

void CAlertRule::OnSourceChange()
{
    if (m_source->currentIndex() < 0)
        return;
    const QSignalBlocker block(m_filterType);
    if (m_sourceType->currentIndex() == AST_FILE) {
        m_filterType->setCurrentIndex(0);
    } else {
        std::string equipment;
        if (m_sourceType->currentIndex() == AST_COLLECT) {
            GodNode* collect = Path(m_context.root, {"process", "Collect_List"});
            collect = collect ? collect->find_child(Std(m_source->currentText())) : nullptr;
            if (const GodNode* e = collect ? collect->find_child("Equipment") : nullptr; e && e->is_str())
                equipment = e->str_value();
        }
        GodNode* equip = Path(m_context.root, {"environment", "Equip_List"});
        equip = equip && !equipment.empty() && equipment != "(UNDEFINED)" ? equip->find_child(equipment) : nullptr;
        const GodNode* type = equip ? equip->find_child("EquipType") : nullptr;
        const int i = type && type->is_link() ? m_filterType->findText(Text(type->link_name())) : -1;
        m_filterType->setCurrentIndex(i >= 0 ? i : 1);
    }
    OnFilterTypeChange();
}

void CAlertRule::OnFilterTypeChange()
{
    if (m_filterType->currentIndex() < 0)
        return;
    {
        const QSignalBlocker blockFilters(m_filters);
        const QSignalBlocker blockFields(m_fields);
        m_filters->clear();
        m_fields->clear();
        for (const std::string& f : FiltersForType(*m_context.root, Std(m_filterType->currentText())))
            m_filters->addItem(Text(f));
    }
    OnFilterSelect();
}

void CAlertRule::OnFilterSelect()
{
    const QSignalBlocker block(m_fields);
    m_fields->clear();
    if (!m_filters->currentItem())
        return;
    for (const std::string& f : FieldsOfFilter(*m_context.root, Std(m_filters->currentItem()->text())))
        m_fields->addItem(Text(f));
    m_fields->setCurrentRow(-1);
}

void CAlertRule::OnBrowse()
{
    const std::string start = HasApp() ? theApp().ResultPath : std::string();
    auto file = currentPrompt().chooseFile("Open log file from",
                                           "All Files(*.*)|*.*|Text File (*.txt)|*.txt|Log File (*.log)|*.log||",
                                           start);
    if (!file || file->empty())
        return;
    {
        const QSignalBlocker block(m_source);
        m_source->clear();
        m_source->addItem(Text(*file));
        m_source->setCurrentIndex(0);
    }
    OnFilterTypeChange();
}

void CAlertRule::OnFieldSelect()
{
    if (!m_filters->currentItem() || !m_fields->currentItem())
        return;
    AlertCondition c;
    c.name = Std(m_filters->currentItem()->text()) + "->" + Std(m_fields->currentItem()->text());
    c.type = GetRuleFieldFormat(*m_context.root, c.name);
    c.fun = "VALUE";
    CAddConditionDlg dialog(UserFunctionNames(m_context.root), this);
    dialog.SetCondition(c);
    if (!ConditionRunner()(dialog))
        return;
    AppendStatement(dialog.GetCondition());
}

void CAlertRule::AppendStatement(const AlertCondition& c)
{
    const int row = m_statements->rowCount();
    m_statements->setRowCount(row + 1);
    const std::array<std::string, 8> cells = {row == 0 ? "If" : "And", "", c.fun, c.name, c.op, c.arg1, c.arg2, ""};
    for (int col = 0; col < 8; ++col)
        m_statements->setItem(row, col, new QTableWidgetItem(Text(cells[static_cast<size_t>(col)])));
}

std::vector<StatementRow> CAlertRule::Rows() const
{
    std::vector<StatementRow> rows;
    auto cell = [this](int r, int c) {
        const QTableWidgetItem* item = m_statements->item(r, c);
        return item ? Std(item->text()) : std::string();
    };
    for (int r = 0; r < m_statements->rowCount(); ++r)
        rows.push_back({cell(r, 0), cell(r, 1), cell(r, 2), cell(r, 3), cell(r, 4), cell(r, 5), cell(r, 6),
                        cell(r, 7)});
    return rows;
}

void CAlertRule::SetRows(const std::vector<StatementRow>& rows)
{
    m_statements->setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const StatementRow& s = rows[r];
        const std::array<const std::string*, 8> cells = {&s.oper, &s.open, &s.fun, &s.name,
                                                         &s.cond, &s.arg1, &s.arg2, &s.close};
        for (int c = 0; c < 8; ++c)
            m_statements->setItem(static_cast<int>(r), c, new QTableWidgetItem(Text(*cells[static_cast<size_t>(c)])));
    }
}

int CAlertRule::SelectedStatement() const
{
    return FirstSelectedRow(m_statements);
}

int CAlertRule::SelectedAction() const
{
    return FirstSelectedRow(m_actions);
}

void CAlertRule::EditStatement()
{
    const int row = SelectedStatement();
    if (row < 0) {
        NoSelection();
        return;
    }
    std::vector<StatementRow> rows = Rows();
    StatementRow& s = rows[static_cast<size_t>(row)];
    AlertCondition c;
    c.fun = s.fun;
    c.name = s.name;
    c.op = s.cond;
    c.arg1 = s.arg1;
    c.arg2 = s.arg2;
    c.edited = true;
    c.type = GetRuleFieldFormat(*m_context.root, s.name);
    CAddConditionDlg dialog(UserFunctionNames(m_context.root), this);
    dialog.SetCondition(c);
    if (!ConditionRunner()(dialog))
        return;
    const AlertCondition out = dialog.GetCondition();
    s.fun = out.fun;
    s.cond = out.op;
    s.arg1 = out.arg1;
    s.arg2 = out.arg2;
    SetRows(rows);
    m_statements->selectRow(row);
}

void CAlertRule::ChooseCellEntry(int row, int column, const std::string& entry)
{
    if (row < 0 || row >= m_statements->rowCount())
        return;
    if (column == 3) {
        if (!m_filters->currentItem() || !m_fields->currentItem()) {
            promptMessage(kCaption, "No selection");
            return;
        }
        m_statements->setItem(row, 3, new QTableWidgetItem(m_filters->currentItem()->text() + "->" +
                                                           m_fields->currentItem()->text()));
        return;
    }
    m_statements->setItem(row, column, new QTableWidgetItem(Text(entry)));
}

void CAlertRule::ShowStatementMenu(int row, int column)
{
    if (column == 0 && row == 0)
        return;  // the first operator is always "If"
    if (column == 5 || column == 6)
        return;
    const QTableWidgetItem* nameItem = m_statements->item(row, 3);
    const int32_t p = GetRuleFieldFormat(*m_context.root, nameItem ? Std(nameItem->text()) : std::string());
    QMenu menu(this);
    QAction* edit = menu.addAction("Edit...");
    std::vector<std::pair<QAction*, std::string>> entries;
    if (column == 3) {
        if (m_filters->currentItem() && m_fields->currentItem() &&
            GetRuleFieldFormat(*m_context.root, Std(m_filters->currentItem()->text() + "->" +
                                                    m_fields->currentItem()->text())) == p)
            entries.emplace_back(menu.addAction("Replace with selection"), std::string());
    } else {
        for (const std::string& e : StatementCellChoices(column, static_cast<size_t>(row), p))
            entries.emplace_back(menu.addAction(Text(e)), e);
    }
    const QRect cell = m_statements->visualRect(m_statements->model()->index(row, column));
    QAction* chosen = menu.exec(m_statements->viewport()->mapToGlobal(cell.bottomLeft() + QPoint(1, -1)));
    if (!chosen)
        return;
    if (chosen == edit) {
        m_statements->selectRow(row);
        EditStatement();
        return;
    }
    for (const auto& [action, text] : entries)
        if (action == chosen)
            ChooseCellEntry(row, column, text);
}

void CAlertRule::MoveStatement(bool up)
{
    const int row = SelectedStatement();
    if (row < 0) {
        NoSelection();
        return;
    }
    std::vector<StatementRow> rows = Rows();
    const size_t at = static_cast<size_t>(row);
    if (!(up ? MoveStatementUp(rows, at) : MoveStatementDown(rows, at)))
        return;
    SetRows(rows);
    m_statements->selectRow(up ? row - 1 : row + 1);
}

void CAlertRule::OnStatementUp()
{
    MoveStatement(true);
}

void CAlertRule::OnStatementDown()
{
    MoveStatement(false);
}

void CAlertRule::OnRemoveStatement()
{
    const int row = SelectedStatement();
    if (row < 0) {
        NoSelection();
        return;
    }
    if (promptQuestion("Confirm Rule Delete", "Are you sure you want to delete this rule ?", PromptButtons::YesNo,
                       PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    std::vector<StatementRow> rows = Rows();
    RemoveStatement(rows, static_cast<size_t>(row));
    SetRows(rows);
}

void CAlertRule::OnRemoveAllStatements()
{
    if (m_statements->rowCount() == 0)
        return;
    if (promptQuestion("Confirm Delete All", "Are you sure you want to delete all the rules ?", PromptButtons::YesNo,
                       PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    m_statements->setRowCount(0);
}

AlertActionContext CAlertRule::ActionContext() const
{
    AlertActionContext c;
    c.root = m_context.root;
    c.programFolder = m_context.programFolder;
    return c;
}

void CAlertRule::FillActionList()
{
    m_actions->setRowCount(static_cast<int>(m_pending.size()));
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const int r = static_cast<int>(i);
        m_actions->setItem(r, 0, new QTableWidgetItem(Text(m_pending[i].name)));
        m_actions->setItem(r, 1, new QTableWidgetItem(Text(std::string(ActionTypeName(m_pending[i].type)))));
        m_actions->setItem(r, 2, new QTableWidgetItem(Text(m_pending[i].comment)));
    }
    for (int c = 0; c < 3; ++c)
        m_actions->resizeColumnToContents(c);
}

void CAlertRule::OnAddAction()
{
    CAddActionDlg dialog(m_pending, -1, ActionContext(), this);
    ActionRunner()(dialog);
    FillActionList();
}

void CAlertRule::OnEditAction()
{
    const int row = SelectedAction();
    if (row < 0) {
        NoSelection();
        return;
    }
    CAddActionDlg dialog(m_pending, row, ActionContext(), this);
    ActionRunner()(dialog);
    FillActionList();
}

void CAlertRule::OnRemoveAction()
{
    const int row = SelectedAction();
    if (row < 0) {
        NoSelection();
        return;
    }
    if (promptQuestion("Confirm Action Delete", "Are you sure you want to delete this action ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    if (static_cast<size_t>(row) < m_pending.size())
        m_pending.erase(m_pending.begin() + row);
    FillActionList();
}

void CAlertRule::OnRemoveAllActions()
{
    if (m_actions->rowCount() == 0)
        return;
    if (promptQuestion("Confirm Delete All", "Are you sure you want to delete all the actions ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    m_pending.clear();
    FillActionList();
}

void CAlertRule::MoveAction(bool up)
{
    const int row = SelectedAction();
    if (row < 0) {
        NoSelection();
        return;
    }
    const size_t at = static_cast<size_t>(row);
    if (up ? (row == 0 || at >= m_pending.size()) : at + 1 >= m_pending.size())
        return;
    const size_t other = up ? at - 1 : at + 1;
    std::swap(m_pending[at], m_pending[other]);
    FillActionList();
    m_actions->selectRow(static_cast<int>(other));
}

void CAlertRule::OnActionUp()
{
    MoveAction(true);
}

void CAlertRule::OnActionDown()
{
    MoveAction(false);
}

AlertPage CAlertRule::PageFromControls() const
{
    AlertPage page;
    page.name = Std(m_name->text());
    page.comment = Std(m_comment->text());
    page.sourceType = m_sourceType->currentIndex();
    page.source = m_source->currentIndex() >= 0 ? Std(m_source->currentText()) : std::string();
    page.filterType = Std(m_filterType->currentText());
    page.filter = m_filters->currentItem() ? Std(m_filters->currentItem()->text()) : std::string();
    page.rows = Rows();
    page.actions = m_pending;
    return page;
}

void CAlertRule::ControlsFromPage(const AlertPage& page)
{
    m_name->setText(Text(page.name));
    m_comment->setText(Text(page.comment));
    {
        const QSignalBlocker block(m_sourceType);
        m_sourceType->setCurrentIndex(page.sourceType);
    }
    m_browse->setEnabled(page.sourceType == AST_FILE);
    m_source->setEnabled(page.sourceType != AST_ANY);
    ReloadSourceLists();
    if (page.sourceType == AST_FILE) {
        const QSignalBlocker block(m_source);
        m_source->clear();
        m_source->addItem(Text(page.source));
        m_source->setCurrentIndex(0);
    } else if (!page.source.empty()) {
        const QSignalBlocker block(m_source);
        SelectByPrefix(m_source, Text(page.source));
    }
    if (page.sourceType == AST_LOG || page.sourceType == AST_COLLECT) {
        OnSourceChange();
    } else if (!page.filterType.empty()) {
        const QSignalBlocker block(m_filterType);
        SelectByPrefix(m_filterType, Text(page.filterType));
    }
    OnFilterTypeChange();
    if (!page.filter.empty()) {
        {
            const QSignalBlocker block(m_filters);
            SelectByPrefix(m_filters, Text(page.filter));
        }
        OnFilterSelect();
    }
    SetRows(page.rows);
    m_pending = page.actions;
    FillActionList();
}

void CAlertRule::OnCheck()
{
    GodTree scratch(m_context.root->user());
    const AlertPage page = PageFromControls();
    BuildAlertNode(*m_context.root, page, scratch, m_context.programFolder);
    std::string name = page.name;
    ShowCheck(CheckAlert(*m_context.root, name, scratch, m_context.programFolder));
}

void CAlertRule::OnSave()
{
    AlertPage page = PageFromControls();
    const FunctionChangeResult r = SaveAlertPage(m_context, m_loadedName, page);
    if (!r.Changed()) {
        if (r.message == "Please add at least one Action")
            promptMessage(kCaption, r.message, PromptIcon::Warning);
        else if (r.message == "Syntax Error in alert")
            promptMessage(kCaption, r.message);
        else
            ShowResult(r);
        return;
    }
    m_loadedName = page.name;
    UpdateAlertRow(page.name);
    ShowPage(0);
}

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
