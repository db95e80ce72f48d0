#include "console/queries/ui/CQueryView.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/FieldResultRows.h"
#include "console/logs/HitLineList.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/queries/ui/CApplyQueryDlg.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/queries/ui/CStatementDlg.h"
#include "common/logformat/FilterStore.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/ResultStreams.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "console/results/ui/CViewGraphDlg.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/results/ui/SummaryCommands.h"
#include "console/frame/ui/ModalRunner.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* kCaption = "Tessaron";
constexpr const char* kModule = "requester";
int g_resultTabs = 0;   // numbers of result tabs, from program start

QString Text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

std::string Std(const QString& s)
{
    return s.toUtf8().toStdString();
}

QTableWidget* MakeTable(QWidget* parent, const QStringList& headers)
{
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->setShowGrid(true);
    return t;
}

CQueryView::SourceChooser& TheSourceChooser()
{
    static CQueryView::SourceChooser chooser;
    return chooser;
}

GodNode* Requester()
{
    GodNode& r = g_god.get("requester");
    return &r == &g_god ? nullptr : &r;
}

} // namespace

CQueryView::CQueryView(QWidget* parent) : CXFormView(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->addTab("List ");
    m_tabs->addTab("Define ");
    m_pages = new QStackedWidget(this);
    auto* list = new QWidget(m_pages);
    auto* define = new QWidget(m_pages);
    auto* results = new QWidget(m_pages);
    BuildListPage(list);
    BuildDefinePage(define);
    BuildResultPage(results);
    m_pages->addWidget(list);
    m_pages->addWidget(define);
    m_pages->addWidget(results);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int) { UpdateTabs(); });
    m_tools = std::make_unique<ResultTools>(static_cast<ResultToolsHost&>(*this), CFindDlg::OwnerQuery);
}

CQueryView::~CQueryView() = default;

void CQueryView::BuildListPage(QWidget* page)
{
    m_queryList = MakeTable(page, {"Name", "Method", "Count", "Source", "# Statements"});
    m_queryList->horizontalHeader()->setSectionsMovable(true);
    m_queryList->horizontalHeader()->setSectionsClickable(true);
    // A click on another column sorts ascending by it, a second click on the same one reverses.
    connect(m_queryList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_sortDirection = column == m_sortColumn ? 1 - m_sortDirection : 1;
        m_sortColumn = column;
        SortQueryList();
    });
    const int widths[5] = {220, 100, 80, 220, 100};
    for (int c = 0; c < 5; ++c)
        m_queryList->setColumnWidth(c, widths[c]);
    m_queryList->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_queryList);
    connect(m_queryList, &QTableWidget::cellDoubleClicked, this, [this](int, int) { LoadQuery(); });
    connect(m_queryList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* create = menu.addAction("New");
        QAction* edit = menu.addAction("Edit...");
        QAction* remove = menu.addAction("Delete");
        QAction* removeAll = menu.addAction("Delete All");
        QAction* apply = menu.addAction("Apply");
        QAction* chosen = menu.exec(m_queryList->viewport()->mapToGlobal(at));
        if (chosen == create) OnRoutedCommand(ID_QUERY_NEW, {});
        else if (chosen == edit) LoadQuery();
        else if (chosen == remove) OnDeleteQuery();
        else if (chosen == removeAll) OnDeleteAllQueries();
        else if (chosen == apply) OnApplySelectedQuery();
    });
}

void CQueryView::BuildDefinePage(QWidget* page)
{
    m_name = new QLineEdit(page);
    m_name->setMaxLength(64);
    m_method = new QComboBox(page);
    m_method->addItems({"ALL", "FIRST"});
    m_occurrences = new QLineEdit("0", page);
    m_occurrences->setMaxLength(5);
    m_occurrences->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_occurrences));
    m_sourceType = new QComboBox(page);
    m_sourceType->addItems({"LOG", "FILE", "COLLECT", "ANY"});
    m_source = new QComboBox(page);
    m_browse = new QPushButton("Browse", page);
    m_filterType = new QComboBox(page);
    m_filters = new QListWidget(page);
    m_filters->setSortingEnabled(true);
    m_fields = new QListWidget(page);
    m_statements = MakeTable(page, {"Relationship", "(", "Parameter", "Operator", "Operand 1", "Operand 2", ")", "Type"});
    const int widths[7] = {80, 40, 210, 100, 180, 180, 40};
    for (int c = 0; c < 7; ++c)
        m_statements->setColumnWidth(c, widths[c]);
    m_statements->setColumnHidden(7, true);
    m_statements->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* form = new QFormLayout;
    form->addRow(" Name", m_name);
    auto* method = new QHBoxLayout;
    method->addWidget(m_method);
    method->addWidget(new QLabel(" Occurences", page));
    method->addWidget(m_occurrences);
    form->addRow(" Select", method);
    auto* source = new QHBoxLayout;
    source->addWidget(m_sourceType);
    source->addWidget(m_source, 1);
    source->addWidget(m_browse);
    form->addRow(" From", source);
    form->addRow(" Filter Type", m_filterType);
    auto* pickers = new QGridLayout;
    pickers->addWidget(new QLabel(" Where", page), 0, 0);
    pickers->addWidget(new QLabel(" Filter Field", page), 0, 1);
    pickers->addWidget(m_filters, 1, 0);
    pickers->addWidget(m_fields, 1, 1);
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, void (CQueryView::*)()> commands[] = {
        {"Move Up", &CQueryView::OnMoveUp},   {"Move Down", &CQueryView::OnMoveDown},
        {"Check", nullptr},                   {"Remove Selected", &CQueryView::OnRemoveSelected},
        {"Remove All", &CQueryView::OnRemoveAll},
    };
    for (const auto& [label, slot] : commands) {
        auto* b = new QPushButton(label, page);
        b->setObjectName(label);
        buttons->addWidget(b);
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
        else
            connect(b, &QPushButton::clicked, this, [this] { CheckOrRun(true); });
    }
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addLayout(pickers, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_statements, 1);

    connect(m_method, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_occurrences->setEnabled(index == QMETHOD_FIRST);
        if (index == QMETHOD_ALL)
            m_occurrences->setText("0");
    });
    connect(m_sourceType, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_browse->setEnabled(index == QSRC_FILE);
        m_source->setEnabled(index != QSRC_ANY);
        FillSources();
    });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        if (std::optional<QString> path = BrowseLogFile(this)) {
            m_source->clear();
            m_source->addItem(*path);
            m_source->setCurrentIndex(0);
        }
    });
    connect(m_filterType, &QComboBox::currentIndexChanged, this, [this](int) { FillFilters(); });
    connect(m_filters, &QListWidget::currentRowChanged, this, [this](int) { FillFields(); });
    connect(m_fields, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        QListWidgetItem* filter = m_filters->currentItem();
        if (!item)
            return;
        if (!filter) {
            Warn("The signature for this filter differ from the one used with the statement(s)");
        } else {
            OnAddStatement(Std(filter->text()), Std(item->text()), item->data(Qt::UserRole).toInt());
        }
        m_fields->clearSelection();
        m_fields->setCurrentRow(-1);
    });
    connect(m_statements, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnEditStatement(); });
    connect(m_statements, &QTableWidget::cellClicked, this, &CQueryView::OnStatementClick);
    connect(m_statements, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* edit = menu.addAction("Edit...");
        QAction* remove = menu.addAction("Delete");
        QAction* removeAll = menu.addAction("Delete All");
        QAction* chosen = menu.exec(m_statements->viewport()->mapToGlobal(at));
        if (chosen == edit) OnEditStatement();
        else if (chosen == remove) OnRemoveSelected();
        else if (chosen == removeAll) OnRemoveAll();
    });
}

void CQueryView::BuildResultPage(QWidget* page)
{
    m_matched = new QPushButton("Matched Lines", page);
    m_unmatched = new QPushButton("Unmatched Lines", page);
    m_all = new QPushButton("All Lines", page);
    m_dataMapping = new QPushButton("Data Mapping", page);
    m_viewGraph = new QPushButton("View Graph", page);
    m_summary = new QPushButton("Summary", page);
    m_hitLines = new HitLineListCtrl(page);
    m_fieldList = new FieldResultListCtrl(page);
    m_fieldList->setObjectName(QStringLiteral("list1633"));
    m_fieldList->hide();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_matched, m_unmatched, m_all, m_dataMapping, m_viewGraph, m_summary})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addWidget(m_hitLines, 1);
    layout->addWidget(m_fieldList, 1);
    connect(m_dataMapping, &QPushButton::clicked, this, [this] { OnDataMapping(); });
    connect(m_viewGraph, &QPushButton::clicked, this, [this] { OnViewGraph(); });
    connect(m_summary, &QPushButton::clicked, this, [this] { OnSummary(); });
    connect(m_matched, &QPushButton::clicked, this, [this] { ShowLineSet(1); });
    connect(m_unmatched, &QPushButton::clicked, this, [this] { ShowLineSet(2); });
    connect(m_all, &QPushButton::clicked, this, [this] { ShowLineSet(3); });
}

void CQueryView::OnInitialUpdate()
{
    ResetForm();
    FillQueryList();
    m_initialised = true;
    UpdateTabs();
}

void CQueryView::OnUpdate()
{
    if (!m_initialised)
        return;
    FillQueryList();
    FillFilters();
    LoadTabToolBar();
}

void CQueryView::SelectTab(int index)
{
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

int CQueryView::CurrentTab() const
{
    return m_tabs->currentIndex();
}

int CQueryView::TabCount() const
{
    return m_tabs->count();
}

QString CQueryView::TabText(int index) const
{
    return m_tabs->tabText(index);
}

std::string CQueryView::ProgramFolderText() const
{
    if (HasApp() && !theApp().InstallPath.empty())
        return theApp().InstallPath;
    return ProgramFolder().string();
}

std::string CQueryView::ResultFolderText() const
{
    if (HasApp() && !theApp().ResultPath.empty())
        return theApp().ResultPath;
    return CaptureSet::DefaultResultFolder().string();
}

void CQueryView::History(int action, const std::string& item) const
{
    if (HasApp() && theApp().m_history)
        theApp().m_history->AddEntry(action, kModule, item.c_str());
}

void CQueryView::Warn(const std::string& text) const
{
    promptMessage(kCaption, text, PromptIcon::Warning);
}

void CQueryView::UpdateTabs()
{
    const int tab = m_tabs->currentIndex();
    m_pages->setCurrentIndex(tab <= 1 ? tab : 2);
    m_shownKind = -1;
    m_tools->ClearLastSearch();
    if (tab >= 2) {
        const int32_t flags = TabFlags();
        const bool lines = (flags & QUERY_RESULT_LINES) != 0;
        m_hitLines->SelectRun(CurrentRun());
        EnableResultButtons();
        const int kind = flags & 0xFF;
        if (kind == 4) {
            m_hitLines->hide();
            OnDataMapping();
        } else {
            // A result without hit lines keeps its line buttons disabled.
            m_fieldList->hide();
            m_hitLines->ShowLineSet(kind >= 1 && kind <= 3 ? kind : 3);
            m_hitLines->UpdateStatus(true);
            m_hitLines->setVisible(lines);
            if (kind == 0)
                m_all->setEnabled(false);
        }
    }
    LoadTabToolBar();
}

void CQueryView::LoadTabToolBar()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame)
        return;
    const int tab = m_tabs->currentIndex();
    if (tab == 1)
        frame->LoadToolBar(276, "Reset\0Save\0Apply\0", 2);
    else if (tab >= 2)
        frame->LoadToolBar(279, "Save\0Close\0Find\0Copy\0Select\0", 2);
    else
        frame->LoadToolBar(278, "New\0Edit\0Delete\0Apply\0", 2);
}

bool CQueryView::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case ID_QUERY_NEW:
        SelectTab(1);
        ResetForm();
        return true;
    case ID_QUERY_EDIT: LoadQuery(); return true;
    case ID_QUERY_DELETE: OnDeleteQuery(); return true;
    case ID_QUERY_APPLY: OnApplySelectedQuery(); return true;
    case ID_FORM_RESET: ResetForm(); return true;
    case ID_FORM_SAVE: OnSaveQuery(); return true;
    case ID_FORM_APPLY: CheckOrRun(false); return true;
    case ID_RESULT_CLOSE: OnCloseResultTab(); return true;
    case ID_RESULT_SAVE:
        if (CurrentTab() >= 2)
            OnSaveMatchedLines();
        return true;
    case ID_RESULT_COPY:
        if (CurrentTab() >= 2)
            OnCopyToClipboard();
        return true;
    case ID_RESULT_FIND:
        if (CurrentTab() >= 2)
            m_tools->OnFind();
        return true;
    case ID_RESULT_FIND_NEXT:
        if (CurrentTab() >= 2)
            m_tools->FindNext();
        return true;
    case ID_RESULT_FIND_PREVIOUS:
        if (CurrentTab() >= 2)
            m_tools->FindPrevious();
        return true;
    case ID_RESULT_SELECT:
        if (CurrentTab() >= 2)
            OnSelectResult();
        return true;
    default:
        return CXFormView::OnRoutedCommand(op, arg);
    }
}

// ---- List page --------------------------------------------------------------------------

void CQueryView::FillQueryList()
{
    const std::string selected = SelectedQueryName();
    m_queryList->setRowCount(0);
    GodNode* requester = Requester();
    if (requester && requester->smp_map()) {
        const std::string folder = ProgramFolderText();
        for (const auto& [name, node] : *requester->smp_map()) {
            if (node->get_right(g_god.user()) <= 0 && requester->get_right(g_god.user()) <= 0)
                continue;
            const QueryRowTexts row = MakeQueryRow(name, *node, folder);
            const int r = m_queryList->rowCount();
            m_queryList->insertRow(r);
            for (int c = 0; c < 5; ++c)
                m_queryList->setItem(r, c, new QTableWidgetItem(Text(row[static_cast<size_t>(c)])));
        }
    }
    SortQueryList();
    for (int r = 0; r < m_queryList->rowCount(); ++r)
        if (m_queryList->item(r, 0) && Std(m_queryList->item(r, 0)->text()) == selected)
            m_queryList->selectRow(r);
}

void CQueryView::SortQueryList()
{
    // Counts and statement numbers sort as numbers, the others as texts.
    const bool numeric = m_sortColumn == 2 || m_sortColumn == 4;
    // (The list sort orders numbers the other way round for the same direction.)
    SortListCtrl(m_sortColumn, numeric ? 1 - m_sortDirection : m_sortDirection, m_queryList, numeric);
    m_queryList->horizontalHeader()->setSortIndicatorShown(true);
    m_queryList->horizontalHeader()->setSortIndicator(m_sortColumn,
                                                      m_sortDirection ? Qt::AscendingOrder : Qt::DescendingOrder);
}

std::string CQueryView::SelectedQueryName() const
{
    const int row = m_queryList->currentRow();
    if (row < 0 || !m_queryList->item(row, 0) || m_queryList->selectedItems().isEmpty())
        return {};
    return Std(m_queryList->item(row, 0)->text());
}

void CQueryView::LoadQuery()
{
    const std::string name = SelectedQueryName();
    if (name.empty()) {
        Warn("No selected item");
        return;
    }
    GodNode* requester = Requester();
    const GodNode* node = requester ? requester->find_child(name) : nullptr;
    if (!node)
        return;
    ResetForm();
    m_form.Load(name, ReadQueryDefinition(*node), ProgramFolderText());
    m_loadedName = name;
    ControlsFromForm();
    SelectTab(1);
}

void CQueryView::OnDeleteQuery()
{
    const std::string name = SelectedQueryName();
    if (name.empty()) {
        Warn("No selected item");
        return;
    }
    if (promptQuestion("Confirm Query Delete", "Are you sure you want to delete the query \"" + name + "\" ?",
                       PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
        return;
    GodNode* requester = Requester();
    if (!requester)
        return;
    switch (RemoveQuery(*requester, name)) {
    case QueryRemoval::Removed:
        History(HIST_DELETE, name);
        break;
    case QueryRemoval::Refused:
        promptMessage(kCaption, requester->status(), PromptIcon::Error);
        break;
    case QueryRemoval::Missing:
        break;
    }
    FillQueryList();
}

void CQueryView::OnDeleteAllQueries()
{
    if (promptQuestion("Confirm Delete All", "Are you sure you want to delete all queries ?", PromptButtons::YesNo,
                       PROMPT_NO) != PROMPT_YES)
        return;
    GodNode* requester = Requester();
    if (!requester)
        return;
    std::vector<std::string> removed, refused;
    DeleteAllQueries(*requester, removed, refused);
    for (const std::string& name : removed)
        History(HIST_DELETE, name);
    if (!refused.empty())
        promptMessage(kCaption, requester->status(), PromptIcon::Error);
    FillQueryList();
}

void CQueryView::OnApplySelectedQuery()
{
    const std::string name = SelectedQueryName();
    if (name.empty()) {
        Warn("No selected item");
        return;
    }
    GodNode* requester = Requester();
    const GodNode* node = requester ? requester->find_child(name) : nullptr;
    if (!node) {
        promptMessage(kCaption, "Query data not found", PromptIcon::Error);
        return;
    }
    const QueryDefinition query = ReadQueryDefinition(*node);
    if (ValidateQuery(query, CheckContext(false)).failures > 0) {
        promptMessage(kCaption, "Syntax Error in query", PromptIcon::Error);
        return;
    }
    ApplyQuery(query, name);
}

// ---- Define page ------------------------------------------------------------------------

void CQueryView::ResetForm()
{
    m_form.Reset();
    m_loadedName.clear();
    ControlsFromForm();
    if (m_filterType->count() == 0 || m_filterType->itemText(0) != "(ALL TYPES)") {
        QSignalBlocker block(m_filterType);
        m_filterType->clear();
        m_filterType->addItems({"(ALL TYPES)", "(NO TYPE)"});
        if (const GodNode* env = g_god.find_child("environment"))
            if (const GodNode* admin = env->find_child("Admin_List"); admin && admin->smp_map())
                for (const auto& entry : *admin->smp_map())
                    m_filterType->addItem(Text(entry.first));
    }
    m_filterType->setCurrentIndex(0);
    FillFilters();
}

void CQueryView::FillSources()
{
    const QString current = m_source->currentText();
    m_source->clear();
    if (m_sourceType->currentIndex() == QSRC_LOG && Modules().listReferenceLogs) {
        for (const std::string& name : Modules().listReferenceLogs())
            m_source->addItem(Text(name));
    } else if (m_sourceType->currentIndex() == QSRC_COLLECT) {
        if (const GodNode* process = g_god.find_child("process"))
            if (const GodNode* list = process->find_child("Collect_List"); list && list->smp_map())
                for (const auto& entry : *list->smp_map())
                    m_source->addItem(Text(entry.first));
    }
    (void)current;
}

void CQueryView::FillFilters()
{
    const QString remembered = m_filters->currentItem() ? m_filters->currentItem()->text() : QString();
    m_filters->clear();
    m_fields->clear();
    const GodNode* logs = g_god.find_child("Logs");
    const GodNode* filters = logs ? logs->find_child("Filters") : nullptr;
    if (!filters || !filters->is_vec())
        return;
    const QString type = m_filterType->currentText();
    std::string alias;
    if (m_filterType->currentIndex() >= 2)
        if (const GodNode* env = g_god.find_child("environment"))
            if (const GodNode* admin = env->find_child("Admin_List"))
                if (const GodNode* t = admin->find_child(Std(type)))
                    if (const GodNode* a = t->find_child("AliasName"))
                        alias = a->str_value();
    for (const auto& f : *filters->vec_list()) {
        const GodNode* n = f ? f->find_child("Name") : nullptr;
        if (!n)
            continue;
        const std::string& name = n->str_value();
        if (m_filterType->currentIndex() == 1 && name.rfind("(NoType)->", 0) != 0)
            continue;
        if (m_filterType->currentIndex() >= 2 && name.compare(0, alias.size(), alias) != 0)
            continue;
        m_filters->addItem(Text(name));
    }
    QList<QListWidgetItem*> again = m_filters->findItems(remembered, Qt::MatchStartsWith);
    m_filters->setCurrentItem(again.isEmpty() ? m_filters->item(0) : again.front());
    FillFields();
}

void CQueryView::FillFields()
{
    m_fields->clear();
    QListWidgetItem* filter = m_filters->currentItem();
    const GodNode* logs = g_god.find_child("Logs");
    const GodNode* filters = logs ? logs->find_child("Filters") : nullptr;
    if (!filter || !filters || !filters->is_vec())
        return;
    const std::string key = Std(filter->text());
    for (const auto& f : *filters->vec_list()) {
        const GodNode* n = f ? f->find_child("Name") : nullptr;
        if (!n || n->str_value() != key)
            continue;
        const GodNode* data = f->find_child("Data");
        if (!data || !data->is_vec())
            continue;
        for (const auto& d : *data->vec_list()) {
            const GodNode* name = d ? d->find_child("Name") : nullptr;
            const GodNode* format = d ? d->find_child("Format") : nullptr;
            if (!name || !format || !format->is_int() || format->int_value() == -1)
                continue;
            auto* item = new QListWidgetItem(Text(name->str_value()), m_fields);
            item->setData(Qt::UserRole, format->int_value());
        }
    }
}

void CQueryView::FormFromControls()
{
    m_form.name = Std(m_name->text());
    m_form.method = m_method->currentIndex() < 0 ? 0 : m_method->currentIndex();
    m_form.occurrences = Std(m_occurrences->text());
    m_form.sourceType = m_sourceType->currentIndex();
    m_form.sourceName = m_form.sourceType == QSRC_ANY ? std::string() : Std(m_source->currentText());
}

void CQueryView::ControlsFromForm()
{
    m_name->setText(Text(m_form.name));
    m_method->setCurrentIndex(m_form.method == QMETHOD_FIRST ? 1 : 0);
    m_occurrences->setText(Text(m_form.occurrences));
    m_occurrences->setEnabled(m_form.method == QMETHOD_FIRST);
    m_sourceType->setCurrentIndex(m_form.sourceType);
    m_browse->setEnabled(m_form.sourceType == QSRC_FILE);
    FillSources();
    if (!m_form.sourceName.empty()) {
        int i = m_source->findText(Text(m_form.sourceName));
        if (i < 0) {
            m_source->addItem(Text(m_form.sourceName));
            i = m_source->count() - 1;
        }
        m_source->setCurrentIndex(i);
    }
    RefreshStatements();
}

void CQueryView::RefreshStatements()
{
    const int selected = m_statements->currentRow();
    m_statements->setRowCount(0);
    const auto& rows = m_form.Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const QueryStatement& s = rows[i];
        const int r = static_cast<int>(i);
        m_statements->insertRow(r);
        const std::string cells[8] = {i == 0 ? "WHERE" : QueryRelationshipName(s.relationship),
                                      OpeningParentheses(s.opCount),
                                      QueryForm::Parameter(s),
                                      QueryOperatorName(s.op),
                                      s.operand1,
                                      s.operand2,
                                      ClosingParentheses(s.cpCount),
                                      std::to_string(s.fieldtype)};
        for (int c = 0; c < 8; ++c)
            m_statements->setItem(r, c, new QTableWidgetItem(Text(cells[c])));
    }
    if (selected >= 0 && selected < m_statements->rowCount())
        m_statements->selectRow(selected);
    m_source->setEnabled(m_sourceType->currentIndex() != QSRC_ANY);
}

int CQueryView::SelectedStatement() const
{
    if (m_statements->selectedItems().isEmpty())
        return -1;
    return m_statements->currentRow();
}

void CQueryView::OnAddStatement(const std::string& formatKey, const std::string& field, int32_t fieldType)
{
    if (!m_form.Rows().empty()) {
        const size_t arrow = formatKey.find("->");
        if (arrow != std::string::npos &&
            QueryForm::Parameter(m_form.Rows().front()).find(formatKey.substr(0, arrow)) == std::string::npos) {
            Warn("The signature for this filter differ from the one used with the statement(s)");
            return;
        }
    }
    const std::string label = formatKey + "->" + field;
    QueryStatement s;
    bool added = false;
    if (statementAnswer) {
        added = statementAnswer(label, fieldType, s);
    } else {
        CStatementDlg dlg(this);
        dlg.SetField(label, fieldType);
        added = dlg.exec() == QDialog::Accepted;
        s = dlg.Statement();
    }
    if (!added)
        return;
    s.field = field;
    s.fieldtype = fieldType;
    const std::string message = m_form.AddStatement(formatKey, s);
    if (!message.empty())
        Warn(message);
    RefreshStatements();
}

void CQueryView::OnEditStatement()
{
    const int row = SelectedStatement();
    if (row < 0) {
        Warn("No selected item");
        return;
    }
    const QueryStatement& current = m_form.Rows()[static_cast<size_t>(row)];
    QueryStatement s = current;
    bool changed = false;
    if (statementAnswer) {
        changed = statementAnswer(QueryForm::Parameter(current), current.fieldtype, s);
    } else {
        CStatementDlg dlg(this);
        dlg.SetField(QueryForm::Parameter(current), current.fieldtype);
        dlg.LoadStatement(current);
        changed = dlg.exec() == QDialog::Accepted;
        s = dlg.Statement();
    }
    if (changed)
        m_form.UpdateStatement(row, s);
    RefreshStatements();
}

void CQueryView::OnRemoveSelected()
{
    const int row = SelectedStatement();
    if (row < 0) {
        Warn("No selected item");
        return;
    }
    m_form.RemoveRow(row);
    RefreshStatements();
}

void CQueryView::OnRemoveAll()
{
    if (promptQuestion("Confirm Delete All", "Are you sure you want to delete all statements ?", PromptButtons::YesNo,
                       PROMPT_NO) != PROMPT_YES)
        return;
    m_form.RemoveAll();
    RefreshStatements();
}

void CQueryView::OnMoveUp()
{
    const int row = SelectedStatement();
    if (row < 0) {
        Warn("No selected item");
        return;
    }
    if (m_form.MoveUp(row)) {
        RefreshStatements();
        m_statements->selectRow(row - 1);
    }
}

void CQueryView::OnMoveDown()
{
    const int row = SelectedStatement();
    if (row < 0) {
        Warn("No selected item");
        return;
    }
    if (m_form.MoveDown(row)) {
        RefreshStatements();
        m_statements->selectRow(row + 1);
    }
}

void CQueryView::OnStatementClick(int row, int column)
{
    if (!(column == 0 && row > 0) && column != 1 && column != 6)
        return;
    QMenu menu(this);
    if (column == 0) {
        for (int r = QREL_AND; r <= QREL_XOR; ++r)
            menu.addAction(QueryRelationshipName(r))->setData(r);
    } else {
        for (int n = 0; n <= 5; ++n)
            menu.addAction(Text(column == 1 ? OpeningParentheses(n) : ClosingParentheses(n)))->setData(n);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    const int value = chosen->data().toInt();
    if (column == 0)
        m_form.SetRelationship(row, value);
    else if (column == 1)
        m_form.SetOpening(row, value);
    else
        m_form.SetClosing(row, value);
    RefreshStatements();
}

QueryCheckContext CQueryView::CheckContext(bool formShown) const
{
    QueryCheckContext c;
    c.logs = g_god.find_child("Logs");
    if (const GodNode* process = g_god.find_child("process"))
        c.collectList = process->find_child("Collect_List");
    c.programFolder = ProgramFolderText();
    c.resolveReferenceLog = Modules().resolveReferenceLog;
    c.formWithoutSource = formShown && m_source->count() == 0 && m_sourceType->currentIndex() != QSRC_ANY;
    return c;
}

void CQueryView::CheckOrRun(bool checkOnly)
{
    FormFromControls();
    QueryDefinition query;
    if (std::optional<QueryDefinition> written = m_form.ToDefinition(ProgramFolderText()))
        query = *written;
    else
        query.statements = m_form.Rows();
    const QueryCheck check = ValidateQuery(query, CheckContext(true));
    if (check.failures > 0) {
        promptMessage(kCaption, check.message, PromptIcon::Error);
        return;
    }
    if (checkOnly) {
        promptMessage(kCaption, "Query syntax is valid", PromptIcon::Information);
        return;
    }
    ApplyQuery(query, m_form.name);
}

void CQueryView::OnSaveQuery()
{
    FormFromControls();
    std::string name = m_form.name;
    if (std::string message = CheckQueryName(name); !message.empty()) {
        Warn(message);
        return;
    }
    if (m_form.Rows().empty()) {
        Warn("Warning : A query must have at least one statement");
        return;
    }
    std::optional<QueryDefinition> query = m_form.ToDefinition(ProgramFolderText());
    GodNode* requester = Requester();
    if (!requester) {
        promptMessage(kCaption, g_god.status(), PromptIcon::Error);
        return;
    }
    if (!query) {
        // No source selected: the save refuses it after its other checks.
        query = QueryDefinition{};
        query->statements = m_form.Rows();
        query->source = kSourceFileTag;
    }
    const QuerySaveResult result = SaveQuery(*requester, name, m_loadedName, *query);
    if (!result.saved) {
        Warn(result.message);
        return;
    }
    History(name == m_loadedName ? HIST_MODIFY : HIST_CREATE, name);
    m_loadedName = name;
    m_form.name = name;
    m_name->setText(Text(name));
    FillQueryList();
    // The list shows the saved query selected, ready for Apply.
    for (int r = 0; r < m_queryList->rowCount(); ++r)
        if (m_queryList->item(r, 0) && Std(m_queryList->item(r, 0)->text()) == name) {
            m_queryList->selectRow(r);
            m_queryList->setCurrentCell(r, 0);
            m_queryList->scrollToItem(m_queryList->item(r, 0));
        }
    SelectTab(0);
}

// ---- runs and results -------------------------------------------------------------------

void CQueryView::ApplyQuery(QueryDefinition query, const std::string& name)
{
    if (SourceSpec::Parse(query.source).kind == SourceKind::Any) {
        std::string type;
        std::string source;
        if (TheSourceChooser() && !TheSourceChooser()(this, type, source))
            return;   // cancelled
        const char* tag = type == "LOG" ? kSourceLogTag
                          : type == "FILE" ? kSourceFileTag
                          : type == "COLLECT" ? kSourceCollectTag : nullptr;
        if (tag == nullptr) {
            promptMessage(kCaption, "Unknown source type", PromptIcon::Error);
            return;
        }
        query.source = tag + source;
    }
    bool display = true;
    bool graph = true;
    std::string runName = name;
    if (applyAnswer) {
        if (!applyAnswer(display, graph))
            return;
        if (runName.empty())
            runName = "Temporary Query";
    } else {
        CApplyQueryDlg dlg(query, name, ProgramFolderText(), Modules().resolveReferenceLog, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        display = dlg.DisplayResult();
        graph = dlg.ViewGraph();
        runName = dlg.QueryName();
    }
    QueryRunSetup setup;
    setup.query = std::move(query);
    setup.name = runName;
    setup.display = display;
    setup.graph = graph;
    setup.resultFolder = ResultFolderText();
    setup.hitLines = &m_hitLines->List();
    setup.options.programFolder = ProgramFolderText();
    setup.options.loadFormat = loadFormat;
    setup.options.resolveReferenceLog = Modules().resolveReferenceLog;
    if (Modules().alertChecks)  // the alert rules, copied now on the GUI thread
        setup.options.makeAlerts = Modules().alertChecks();
    setup.history = [this](int action, const std::string& item) { History(action, item); };
    PruneRuns(true);
    auto dlg = std::make_unique<CQueryRunDlg>(std::move(setup), this);
    dlg->setWindowFlag(Qt::Window);
    dlg->SetResultHook([this](QueryRunResult r) { AddResultTab(std::move(r)); });
    CQueryRunDlg* run = m_runs.Add(std::move(dlg));
    run->show();
    run->Start();
}

void CQueryView::AddResultTab(QueryRunResult result)
{
    const int number = g_resultTabs++;
    const int tab = m_tabs->addTab(QString("%1 - %2").arg(Text(result.title)).arg(number));
    m_tabs->setTabData(tab, result.flags);
    // A run without hit lines has the run id -1: its capture set is kept by its
    // tab, never by the run id, which several tabs may share.
    m_resultRuns.push_back(result.runId);
    m_resultSets.push_back(std::move(result.capture));
    if (!isVisible())
        return;   // the tab waits, unselected
    if (m_tabs->currentIndex() == tab)
        UpdateTabs();
    else
        m_tabs->setCurrentIndex(tab);
    if (result.flags & QUERY_RESULT_LINES)
        ShowLineSet(3);
    else if (result.flags & QUERY_RESULT_CAPTURE)
        ShowFieldValues(true);
    // A new tab opens at its first line and column, wherever the list stood before.
    m_hitLines->ShowFromStart();
}

int32_t CQueryView::TabFlags() const
{
    const int tab = m_tabs->currentIndex();
    return tab >= 2 ? m_tabs->tabData(tab).toInt() : 0;
}

int32_t CQueryView::CurrentRun() const
{
    const int tab = m_tabs->currentIndex();
    if (tab < 2 || static_cast<size_t>(tab - 2) >= m_resultRuns.size())
        return -1;
    return m_resultRuns[static_cast<size_t>(tab - 2)];
}

CaptureSet* CQueryView::SetOfRun(int32_t run) const
{
    for (size_t i = 0; i < m_resultRuns.size(); ++i)
        if (m_resultRuns[i] == run)
            return m_resultSets[i].get();
    return nullptr;
}

CaptureSet* CQueryView::SetOfTab(int tab) const
{
    if (tab < 2 || static_cast<size_t>(tab - 2) >= m_resultSets.size())
        return nullptr;
    return m_resultSets[static_cast<size_t>(tab - 2)].get();
}

CaptureSet* CQueryView::CurrentSet() const
{
    return SetOfTab(m_tabs->currentIndex());
}

void CQueryView::ShowLineSet(int set)
{
    if (CurrentTab() < 2 || (TabFlags() & QUERY_RESULT_LINES) == 0 || set == m_shownKind)
        return;
    m_fieldList->hide();
    m_hitLines->SelectRun(CurrentRun());
    m_hitLines->ShowLineSet(set);
    m_hitLines->UpdateStatus(true);
    m_hitLines->show();
    m_hitLines->setFocus();
    SetShownKind(set);
}

void CQueryView::EnableResultButtons()
{
    const int32_t flags = TabFlags();
    const bool lines = (flags & QUERY_RESULT_LINES) != 0;
    m_matched->setEnabled(lines);
    m_unmatched->setEnabled(lines);
    m_all->setEnabled(lines);
    const bool capture = (flags & QUERY_RESULT_CAPTURE) != 0 && CurrentSet() != nullptr;
    m_dataMapping->setEnabled(capture);
    m_viewGraph->setEnabled(capture);
    m_summary->setEnabled(capture);
}

void CQueryView::SetShownKind(int kind)
{
    m_shownKind = kind;
    if (CurrentTab() >= 2)
        m_tabs->setTabData(CurrentTab(), (TabFlags() & ~0xFF) | (kind > 0 ? kind & 0xFF : 0));
    EnableResultButtons();
    QPushButton* const buttons[4] = {m_matched, m_unmatched, m_all, m_dataMapping};
    if (kind >= 1 && kind <= 4)
        buttons[kind - 1]->setEnabled(false);   // the kind shown
    // Text searches do not reach the field values.
    if (CMainFrame* frame = CMainFrame::Instance())
        if (QAction* find = frame->ToolbarAction(2, ID_RESULT_FIND))
            find->setVisible(kind != 4);
}

// ---- result tools -------------------------------------------------------------------------

void CQueryView::ShowFieldValues(bool skipRecordCheck)
{
    CaptureSet* cs = CurrentSet();
    if (CurrentTab() < 2 || !cs)
        return;
    if (!skipRecordCheck && NoStreamHasRecords(*cs)) {
        promptMessage(kCaption, "There is nothing to map.", PromptIcon::Warning);
        return;
    }
    const bool shown = m_shownKind == 4;
    SetShownKind(4);
    m_hitLines->hide();
    if (shown) {
        m_fieldList->show();
        return;
    }
    const CaptureStream* first = cs->Stream(0);
    if (!first || first->SourceName().empty())
        return;
    m_fieldList->ClearColumns();
    m_fieldList->DeleteAllColumns();
    m_fieldList->show();
    m_chosenStream = ChooseResultStream(*cs);
    const CaptureStream* stream = m_chosenStream >= 0 ? cs->Stream(m_chosenStream) : nullptr;
    if (!stream)
        return;
    m_hitLines->ShowLineSet(1);
    m_fieldList->InsertColumn(0, QStringLiteral("Line #"), 100, Qt::AlignRight);
    m_fieldList->SetSourcePath(stream->SourceName());
    const LogFormat* format = stream->FieldList();
    m_fieldList->SetResultName(format ? format->Name : "");
    int column = 1;
    for (const FieldDef* f = format ? format->head : nullptr; f; f = f->next, ++column) {
        const bool text = f->Format == FF_VARIABLE_STRING || f->Format == FF_FIXED_STRING ||
                          IsFieldMapped(format->Name, f->Name, first->SourceName());
        m_fieldList->InsertColumn(column, QString::fromUtf8(f->Name), 100, text ? Qt::AlignLeft : Qt::AlignRight);
        m_fieldList->AddColumn({f->num_id, f->Format, f->Name});
    }
    m_fieldList->OpenResult(stream->CapturePath().string());
    m_fieldList->SetItemCount(m_fieldList->GetRowCount());
    m_fieldList->setFocus();
}

void CQueryView::SetSourceChooser(SourceChooser chooser)
{
    TheSourceChooser() = std::move(chooser);
}

void CQueryView::OnViewGraph()
{
    if (CurrentTab() < 2)
        return;
    if (CaptureSet* cs = CurrentSet()) {
        CViewGraphDlg dlg(cs, this);
        dlg.SetOptions(0, false);
        RunModal(dlg);
    }
}

void CQueryView::OnSummary()
{
    CaptureSet* cs = CurrentSet();
    if (!cs)
        return;
    if (NoStreamHasRecords(*cs)) {
        promptMessage(kCaption, "There is nothing to summarize.", PromptIcon::Warning);
        return;
    }
    const bool fieldValues = m_shownKind == 4;
    int32_t index = 0;
    if (fieldValues)
        index = m_chosenStream;   // the stream the field values show
    else if (cs->StreamCount() > 1)
        index = ChooseResultStream(*cs);
    const CaptureStream* stream = index >= 0 ? cs->Stream(index) : nullptr;
    if (!stream || stream->SourceName().empty())
        return;
    RunSummaryOfStream(*cs, fieldValues, index, this);
}

void CQueryView::OnSaveMatchedLines()
{
    const std::string path = m_tools->SaveMatchedLines(
        m_shownKind == 4, [this] { ShowSaveFieldsDlg(CurrentSet(), this); });
    if (!path.empty())
        ShowLogNewDialog(this, &path);   // offer the written file as a reference log
}

void CQueryView::OnCopyToClipboard()
{
    m_tools->CopyToClipboard(m_shownKind == 4);
}

void CQueryView::OnSelectResult()
{
    if (m_shownKind >= 1 && m_shownKind <= 3) {
        if (m_hitLines->GetLineCount(1, CurrentRun()) > 0)
            SelectResult();
        else
            promptMessage(kCaption, "No matched results to select");
    } else if (m_shownKind == 4) {
        SelectMapping();
    }
}

void CQueryView::SelectResult()
{
    Select(APPLY_SELECT_RESULT);
}

void CQueryView::SelectMapping()
{
    Select(APPLY_SELECT_MAPPING);
}

void CQueryView::Select(int32_t mode)
{
    const int32_t sourceRun = CurrentRun();
    CaptureSet* cs = CurrentSet();
    if (!cs)
        return;
    const bool mapping = mode == APPLY_SELECT_MAPPING;
    std::shared_ptr<FilterConditions> conditions;
    // Over field values the rows are those of the stream shown: its format is offered.
    std::string chosen;
    if (mapping && m_chosenStream >= 0 && m_chosenStream < cs->StreamCount())
        if (const CaptureStream* shown = cs->Stream(m_chosenStream); shown && shown->FieldList())
            chosen = shown->FieldList()->Name;
    if (!m_tools->AskSelectConditions(*cs, nullptr, mode, conditions, &chosen))
        return;
    // The chosen format as the result captured it.
    struct FormatGuard {
        LogFormat* format = nullptr;
        ~FormatGuard() { freeFilter(format); }
    } format;
    for (int32_t i = 0; i < cs->StreamCount() && !format.format; ++i)
        if (const CaptureStream* stream = cs->Stream(i); stream && stream->FieldList() && chosen == stream->FieldList()->Name)
            format.format = copyFilter(stream->FieldList());
    if (!format.format)
        return;
    const std::string sourceName = cs->Stream(0) ? cs->Stream(0)->SourceName() : std::string();
    if (mapping)
        MapFieldsAsText(*format.format, sourceName);

    FieldResultRows rows(m_fieldList->Cache());
    CApplyFilterDlg dlg(QApplication::activeWindow() ? QApplication::activeWindow() : this);
    ApplyRequest& r = dlg.Request();
    r.mode = static_cast<ApplyRunMode>(mode);
    r.display = !mapping;
    r.summary = r.dataMapping = r.graph = true;
    r.itemName = mapping ? "[Select Mapping]" : "[Select Result]";
    if (mapping)
        r.rows = &rows;
    std::unique_ptr<CaptureSet> set;
    const int32_t run = m_tools->PrepareSelectRun(r, *cs, format.format, conditions.get(), ResultFolderText(), set);
    if (run < 0) {
        set->Clear();
        return;
    }
    m_tabs->setFocus();
    if (!mapping) {
        // The select reads the lines the list shows: the matched lines of the source tab.
        m_hitLines->SelectRun(sourceRun);
        m_hitLines->ShowLineSet(1);
    }
    const int code = dlg.DoModal();
    if ((code != CApplyFilterDlg::IDOK && code != 1520) || dlg.RunResult() != 0) {
        m_hitLines->DeleteRun(run);
        set->Clear();
        m_hitLines->SelectRun(sourceRun);
        if (mapping)
            m_fieldList->show();
        else
            m_hitLines->UpdateStatus(true);
        return;
    }
    // The selected records come from the same source as those they were selected from.
    if (set->StreamCount() > 0 && set->Stream(0)->SourceName().empty())
        set->SetSourceName(sourceName);
    QueryRunResult result;
    result.runId = run;
    result.capture = std::move(set);
    result.title = mapping ? "Select Data Mapping" : "Select Result";
    result.flags = mapping ? QUERY_RESULT_CAPTURE : QUERY_RESULT_LINES | QUERY_RESULT_CAPTURE;
    AddResultTab(std::move(result));
}

void CQueryView::OnCloseResultTab()
{
    const int tab = m_tabs->currentIndex();
    if (tab < 2)
        return;
    const int32_t run = m_resultRuns[static_cast<size_t>(tab - 2)];
    if (run != -1)
        m_hitLines->DeleteRun(run);
    if (const std::unique_ptr<CaptureSet>& set = m_resultSets[static_cast<size_t>(tab - 2)])
        set->Clear();
    m_resultSets.erase(m_resultSets.begin() + (tab - 2));
    m_resultRuns.erase(m_resultRuns.begin() + (tab - 2));
    m_tabs->setCurrentIndex(tab - 1);
    m_tabs->removeTab(tab);
    PruneRuns(true);
}
