/*
 * Lists stored functions and composes one step by step from function names, operators and
 * operands. The formula lives in m_formula: the buttons and the two function lists change it
 * there, a refused step shows its message, and ShowFormula redraws the read-only text. ResetForm
 * makes the blank state that IsFormReset tests to decide whether Reset is offered. OnInitialUpdate
 * has to fill the predefined list before ResetForm can select its first row. Saving and deleting
 * go through the context and then refresh the table and the list of user functions.
 */
#include "console/alerts/ui/CAlertFunction.h"
#include "console/alerts/ui/ListDefineParts.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CXListCtrl.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/NameText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {


constexpr const char* kCaption = "Tessaron";
constexpr const char* kHistoryModule = "functions";

// The stored name behind a row's text (Latin-1 names of older files included).
std::string RowName(const QString& shown, const UserFunctionContext& context)
{
    // Names are compared as displayed, because converting the shown text back may give other bytes
    // than those stored. A name that is no longer listed falls through to that plain conversion.
    for (const UserFunctionRow& row : ListUserFunctions(context))
        if (BytesToQString(row.name) == shown)
            return row.name;
    return QStringToBytes(shown);
}

// The alert file is set only when an application supplies its ConfigPath; otherwise the field
// keeps its default and just the tree in g_god is given.
UserFunctionContext ConsoleContext()
{
    UserFunctionContext c;
    c.root = &g_god;
    if (HasApp())
        c.file = ConfigTreeFiles::under(theApp().ConfigPath).alert;
    // Finds the application when called, not when created, so the callback does nothing if there
    // is no application or history manager at that moment.
    c.history = [](int action, const std::string& name) {
        if (HasApp() && theApp().m_history)
            theApp().m_history->AddEntry(action, kHistoryModule, name.c_str());
    };
    return c;
}

void Show(const FunctionChangeResult& r)
{
    list_define::ShowChangeResult(r);
}

} // namespace

CAlertFunction::CAlertFunction(QWidget* parent) : CAlertFunction(ConsoleContext(), parent) {}

CAlertFunction::CAlertFunction(UserFunctionContext context, QWidget* parent)
    : CXFormView(parent), m_context(std::move(context))
{
    Build();
}

CAlertFunction::~CAlertFunction() = default;

// Makes and connects the widgets but leaves the lists and tabs empty for OnInitialUpdate. The list
// must be added to m_pages before the Define page, as ShowPage relies on indexes 0 and 1.
void CAlertFunction::Build()
{
    setMinimumSize(640, 480);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName("functionTabs");
    m_pages = new QStackedWidget(this);

    m_list = new CXListCtrl(m_pages);
    m_list->setObjectName("functionList");
    m_list->SetFullRowSelect(true);
    m_list->setShowGrid(true);
    m_list->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { ShowListMenu(p); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnEdit(); });

    auto* define = new QWidget(m_pages);
    m_define = define;
    auto* grid = new QGridLayout(define);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 74);
    for (int c = 1; c <= 3; ++c)
        grid->setColumnStretch(c, 1);
    // Counts grid rows: the last widget placed in a row uses row++, so those before it share the
    // same number and the next group starts one lower.
    int row = 0;
    m_name = new QLineEdit(define);
    m_name->setObjectName("functionName");
    grid->addWidget(new QLabel("NAME", define), row, 0);
    grid->addWidget(m_name, row++, 1, 1, 3);
    m_comment = new QLineEdit(define);
    m_comment->setObjectName("functionComment");
    grid->addWidget(new QLabel("COMMENT", define), row, 0);
    grid->addWidget(m_comment, row++, 1, 1, 3);

    m_predefinedRadio = new QRadioButton("Predefined", define);
    m_userDefinedRadio = new QRadioButton("User Defined", define);
    // All four radio buttons have the same parent and would otherwise exclude one another.
    // Separate groups let the choice of list and the choice of operand stand side by side.
    auto* listsGroup = new QButtonGroup(define);
    listsGroup->addButton(m_predefinedRadio);
    listsGroup->addButton(m_userDefinedRadio);
    m_predefined = new QListWidget(define);
    m_predefined->setObjectName("predefinedFunctions");
    // Sorting decides the order of rows, so row 0, used by ResetForm and IsFormReset, is the first
    // name in sort order and not the first one supplied.
    m_predefined->setSortingEnabled(true);
    m_userDefined = new QListWidget(define);
    m_userDefined->setObjectName("userFunctions");
    m_userDefined->setSortingEnabled(true);
    grid->addWidget(new QLabel("FUNCTIONS", define), row, 0);
    grid->addWidget(m_predefinedRadio, row, 1);
    grid->addWidget(m_userDefinedRadio, row++, 2);
    grid->addWidget(m_predefined, row, 1);
    grid->addWidget(m_userDefined, row++, 2);

    auto* operators = new QHBoxLayout;
    // Indexed by the FTK_ number, so the order must follow the constants from FTK_PLUS, which has
    // to be 0, up to FTK_CLOSE.
    const char* texts[] = {"+", "-", "/", "*", "(", ")"};
    for (int kind = FTK_PLUS; kind <= FTK_CLOSE; ++kind) {
        auto* button = new QPushButton(texts[kind], define);
        button->setObjectName(QString("operator%1").arg(kind));
        operators->addWidget(button);
        // The kind is captured by value, since the loop variable is gone when the button is
        // clicked.
        connect(button, &QPushButton::clicked, this, [this, kind] { OnOperator(kind); });
    }
    grid->addWidget(new QLabel("OPERATORS", define), row, 0);
    grid->addLayout(operators, row++, 1, 1, 3);

    auto* operandGroup = new QButtonGroup(define);
    m_argumentRadio = new QRadioButton(define);
    m_argumentRadio->setObjectName("argumentRadio");
    m_argumentType = new QComboBox(define);
    m_argumentType->addItems({"Integer", "String"});
    m_argument = new QLineEdit(define);
    m_argument->setObjectName("argumentEdit");
    m_valueRadio = new QRadioButton(define);
    m_valueRadio->setObjectName("valueRadio");
    m_valueType = new QComboBox(define);
    m_valueType->addItems({"Integer", "String"});
    m_value = new QLineEdit(define);
    m_value->setObjectName("valueEdit");
    operandGroup->addButton(m_argumentRadio);
    operandGroup->addButton(m_valueRadio);
    auto* argumentLabel = new QHBoxLayout;
    argumentLabel->addWidget(m_argumentRadio);
    argumentLabel->addWidget(new QLabel("ARGUMENTS", define), 1);
    grid->addLayout(argumentLabel, row, 0);
    grid->addWidget(m_argumentType, row, 1);
    grid->addWidget(m_argument, row++, 2, 1, 2);
    auto* valueLabel = new QHBoxLayout;
    valueLabel->addWidget(m_valueRadio);
    valueLabel->addWidget(new QLabel("VALUE", define), 1);
    grid->addLayout(valueLabel, row, 0);
    grid->addWidget(m_valueType, row, 1);
    grid->addWidget(m_value, row++, 2, 1, 2);

    m_formulaText = new QPlainTextEdit(define);
    m_formulaText->setObjectName("formulaText");
    // The text is output only; the user changes the formula through m_formula, and typing here
    // would not reach it.
    m_formulaText->setReadOnly(true);
    grid->addWidget(new QLabel("FUNCTION=", define), row, 0);
    grid->addWidget(m_formulaText, row++, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton("Add", define);
    add->setObjectName("addButton");
    auto* remove = new QPushButton("Remove", define);
    remove->setObjectName("removeButton");
    auto* clear = new QPushButton("Clear", define);
    clear->setObjectName("clearButton");
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(clear);
    grid->addLayout(buttons, row++, 1, 1, 3);
    // Gives spare height to the empty row after the last one, so the rows above stay together.
    grid->setRowStretch(row, 1);

    m_pages->addWidget(m_list);
    m_pages->addWidget(define);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);

    // A click on these lists puts a function into the formula.
    m_predefined->setProperty("tessReadOnlyInput", true);
    m_userDefined->setProperty("tessReadOnlyInput", true);
    // One button of each pair is enough: checking its partner unchecks it, and that also emits
    // toggled.
    connect(m_predefinedRadio, &QRadioButton::toggled, this, [this] { EnableRows(); });
    connect(m_argumentRadio, &QRadioButton::toggled, this, [this] { EnableRows(); });
    connect(m_predefined, &QListWidget::itemSelectionChanged, this, [this] {
        // The list may have no current item when its selection changes, so the pointer is tested
        // first.
        if (auto* item = m_predefined->currentItem())
            OnPickFunction(item->text());
    });
    connect(m_userDefined, &QListWidget::itemSelectionChanged, this, [this] {
        if (auto* item = m_userDefined->currentItem())
            OnPickFunction(item->text());
    });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClearFormula(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { ShowPage(index); });
    // These fields take part in IsFormReset, so typing in one can turn the Reset command on or
    // off.
    for (QLineEdit* edit : {m_name, m_comment, m_argument, m_value})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateCommandUI(); });
    connect(m_predefined, &QListWidget::currentRowChanged, this, [this] { UpdateCommandUI(); });
}

// Runs once. The predefined names must be in place before ResetForm at the end, or there would be
// no row 0 to select and IsFormReset could not become true.
void CAlertFunction::OnInitialUpdate()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_predefinedRadio->setChecked(true);
    {
        // Keeps the filling of the list from reaching OnPickFunction and UpdateCommandUI.
        const QSignalBlocker block(m_predefined);
        for (const std::string& name : PredefinedFunctionNames())
            m_predefined->addItem(BytesToQString(name));
    }
    FillUserDefined();
    {
        // Adding the first tab makes it current and would call ShowPage before the table has its
        // columns.
        const QSignalBlocker block(m_tabs);
        m_tabs->addTab("List ");
        m_tabs->addTab("Define ");
    }
    m_list->InsertColumn(0, "Name", Qt::AlignLeft, 220);
    m_list->InsertColumn(1, "Comment", Qt::AlignLeft, 220);
    EnableRows();
    ShowPage(0);
    ResetForm();
}

// Refills the table alone; the names offered for formulas are refreshed by FillUserDefined after a
// save or a deletion made in this view.
void CAlertFunction::OnUpdate()
{
    FillList();
    LoadTabToolBar();
}

// New and Reset both lead to OnClearAll, which asks no question before emptying the form.
bool CAlertFunction::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case ID_FUNCTION_NEW:
    case ID_FUNCTION_RESET: OnClearAll(); return true;
    case ID_FUNCTION_EDIT: OnEdit(); return true;
    case ID_FUNCTION_DELETE: OnDelete(); return true;
    case ID_FUNCTION_SAVE: OnSave(); return true;
    default: return CXFormView::OnRoutedCommand(op, arg);
    }
}

bool CAlertFunction::IsCommandEnabled(int commandId) const
{
    // Reset is offered only while there is something to reset; this answer does not depend on the
    // read-only state, unlike the one for Save.
    if (commandId == ID_FUNCTION_RESET)
        return !IsFormReset();
    if (commandId == ID_FUNCTION_SAVE && IsFormReadOnly(*m_define))
        return false;
    return CXFormView::IsCommandEnabled(commandId);
}

// Tests the state that ResetForm leaves behind, so a field added to one must be added to the
// other. Neither looks at the choice between the two function lists or at the type boxes. With an
// empty predefined list currentRow is -1 and the form never counts as reset.
bool CAlertFunction::IsFormReset() const
{
    return m_editedName.empty() && m_name->text().isEmpty() && m_comment->text().isEmpty() &&
           m_argument->text().isEmpty() && m_value->text().isEmpty() && m_argumentRadio->isChecked() &&
           m_predefined->currentRow() == 0 && m_formula.Tokens().empty();
}

void CAlertFunction::ShowPage(int page)
{
    list_define::SelectTabQuietly(m_tabs, page);
    // Index 1 is the Define page; anything else, -1 included, shows the table.
    m_pages->setCurrentIndex(page == 1 ? 1 : 0);
    LoadTabToolBar();
}

void CAlertFunction::LoadTabToolBar()
{
    // The button texts are parted by NUL characters, with two at the end counting the literal's
    // own, so the length cannot be found by stopping at the first.
    list_define::LoadTabToolBar(this, m_tabs, IDR_LIST_TOOLBAR, "New\0Edit\0Delete\0", IDR_DEFINE_TOOLBAR);
}

// Rebuilds the table from the stored functions, so it follows each change of them made here.
void CAlertFunction::FillList()
{
    m_list->DeleteAllItems();
    for (const UserFunctionRow& row : ListUserFunctions(m_context)) {
        const int r = m_list->InsertItem(m_list->GetItemCount(), BytesToQString(row.name));
        m_list->SetItemText(r, 1, BytesToQString(row.comment));
    }
}

void CAlertFunction::FillUserDefined()
{
    // Clearing and refilling must not look like a user's pick, which would put a function into the
    // formula.
    const QSignalBlocker block(m_userDefined);
    m_userDefined->clear();
    for (const UserFunctionRow& row : ListUserFunctions(m_context))
        m_userDefined->addItem(BytesToQString(row.name));
}

// In each pair the checked radio button enables its own controls and disables the other's. The
// command state is refreshed too, because the argument radio button is part of IsFormReset.
void CAlertFunction::EnableRows()
{
    const bool predefined = m_predefinedRadio->isChecked();
    m_predefined->setEnabled(predefined);
    m_userDefined->setEnabled(!predefined);
    const bool argument = m_argumentRadio->isChecked();
    m_argumentType->setEnabled(argument);
    m_argument->setEnabled(argument);
    m_valueType->setEnabled(!argument);
    m_value->setEnabled(!argument);
    UpdateCommandUI();
}

// Brings the Define page to its blank state and forgets the edited function, so the next save
// passes an empty old name.
void CAlertFunction::ResetForm()
{
    m_editedName.clear();
    list_define::ShowEntryReadOnly(*m_define, m_context.root, "functions", {});
    m_name->clear();
    m_comment->clear();
    m_argument->clear();
    m_value->clear();
    m_argumentRadio->setChecked(true);
    {
        // Selecting the row would otherwise call OnPickFunction, which adds a function to the old
        // formula and may show a refusal. The formula is cleared only further down.
        const QSignalBlocker block(m_predefined);
        m_predefined->setCurrentRow(0);
    }
    EnableRows();
    m_formula.Clear();
    ShowFormula();
}

// Must follow each change of m_formula: it brings the visible text in line and refreshes Reset,
// which depends on the formula having tokens.
void CAlertFunction::ShowFormula()
{
    m_formulaText->setPlainText(BytesToQString(m_formula.Text()));
    UpdateCommandUI();
}

// An empty message means there is nothing to report, so the handlers can pass on the result of a
// formula call without testing it.
void CAlertFunction::Refuse(const std::string& message)
{
    if (!message.empty())
        promptMessage(kCaption, message);
}

// Serves both function lists. The text is redrawn after a refusal as well, which does no more than
// show the current formula again.
void CAlertFunction::OnPickFunction(const QString& name)
{
    Refuse(m_formula.AddFunction(QStringToBytes(name)));
    ShowFormula();
}

void CAlertFunction::OnAdd()
{
    // The radio button decides which pair of fields is read. The text of the type box, "Integer"
    // or "String", is passed on as data, so rewording those entries changes what the formula
    // receives.
    if (m_argumentRadio->isChecked())
        Refuse(m_formula.AddOperand(FTK_ARGUMENT, QStringToBytes(m_argument->text()), QStringToBytes(m_argumentType->currentText())));
    else
        Refuse(m_formula.AddOperand(FTK_VALUE, QStringToBytes(m_value->text()), QStringToBytes(m_valueType->currentText())));
    ShowFormula();
}

// Brackets have calls of their own and the four arithmetic signs share AddOperator. The "*"
// button, fourth in the row, arrives as kind 3 and takes the last branch.
void CAlertFunction::OnOperator(int kind)
{
    if (kind == FTK_OPEN)
        Refuse(m_formula.Open());
    else if (kind == FTK_CLOSE)
        Refuse(m_formula.Close());
    else
        Refuse(m_formula.AddOperator(kind));
    ShowFormula();
}

void CAlertFunction::OnRemove()
{
    m_formula.Remove();
    ShowFormula();
}

// Leaves the name, the comment and m_editedName alone, so a later save still refers to the
// function being edited.
void CAlertFunction::OnClearFormula()
{
    m_formula.Clear();
    ShowFormula();
}

void CAlertFunction::OnClearAll()
{
    ResetForm();
    ShowPage(1);
}

// Without a selected row the result is empty; otherwise it is the stored name and not the
// displayed text.
std::string CAlertFunction::SelectedName() const
{
    const int row = m_list->GetCurSel();
    return row < 0 ? std::string() : RowName(m_list->GetItemText(row, 0), m_context);
}

void CAlertFunction::OnEdit()
{
    if (m_list->GetCurSel() < 0) {
        promptMessage(kCaption, "No selected item", PromptIcon::Warning);
        return;
    }
    const std::string name = SelectedName();
    // The form is emptied before loading, so if the load fails the user sees a blank Define page
    // with no edited name, not remains of the previous function.
    ResetForm();
    ShowPage(1);
    std::string comment;
    FunctionFormula formula;
    if (!LoadUserFunction(m_context, name, comment, formula))
        return;
    m_name->setText(BytesToQString(name));
    m_comment->setText(BytesToQString(comment));
    m_formula = formula;
    // Set only after a successful load, so that a save can pass the name the function was stored
    // under along with the one now typed.
    m_editedName = name;
    ShowFormula();
    // Has to come after ResetForm, which sets the read-only state for an empty name.
    list_define::ShowEntryReadOnly(*m_define, m_context.root, "functions", name);
    // Needed although ShowFormula has already refreshed the commands: Save depends on the
    // read-only state, which was set after that.
    UpdateCommandUI();
}

// Passes the old name, the typed texts and the formula to the store. The Define page stays open
// afterwards, whether or not something changed.
void CAlertFunction::OnSave()
{
    const FunctionChangeResult r =
        SaveUserFunction(m_context, m_editedName, QStringToBytes(m_name->text()), QStringToBytes(m_comment->text()), m_formula);
    if (r.Changed())
        m_editedName = TrimBlanks(QStringToBytes(m_name->text()));
    Show(r);
    if (r.Changed()) {
        FillList();
        // A saved function can be used in other formulas, so its name must appear in the list on
        // the Define page too.
        FillUserDefined();
    }
}

void CAlertFunction::OnDelete()
{
    // One callback deletes and the other, with true as its last argument, only checks. The names
    // offered for formulas are refreshed only when DeleteSelectedRow returns true.
    if (list_define::DeleteSelectedRow(m_list, "Confirm Function Delete",
                                       "Are you sure you want to delete this function ?",
                                       [this] { return DeleteUserFunction(m_context, SelectedName()); }, false,
                                       [this] { return DeleteUserFunction(m_context, SelectedName(), true); }))
        FillUserDefined();
}

void CAlertFunction::OnDeleteAll()
{
    // Rights before the question.
    if (const FunctionChangeResult refused = DeleteAllUserFunctions(m_context, nullptr, true);
        refused.outcome == FunctionChange::Denied) {
        Show(refused);
        return;
    }
    // No is the default, and an answer other than Yes leaves the functions as they are.
    if (promptQuestion("Confirm Delete All", "Are you sure you want to delete all the functions ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    const FunctionChangeResult r = DeleteAllUserFunctions(m_context, nullptr);
    Show(r);
    // Both lists are read again whatever the outcome, so they show what is stored now.
    FillList();
    FillUserDefined();
}

// Delete All has no case in OnRoutedCommand; the user reaches it through this menu.
void CAlertFunction::ShowListMenu(const QPoint& at)
{
    list_define::RunEditDeleteMenu(
        this, m_list, at, [this] { OnEdit(); }, [this] { OnDelete(); }, [this] { OnDeleteAll(); });
}

// Build installs this filter on the table. Returning true ends the handling of the Delete key
// there, and the remaining events go to the base class.
bool CAlertFunction::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && list_define::IsDeleteKey(event)) {
        OnDelete();
        return true;
    }
    return CXFormView::eventFilter(watched, event);
}
