/*
 * Edits one mapping rule in a form: where the data comes from, which log format and field it looks
 * at, and the table of conditions on that field. The choices form a cascade in which filter type
 * fills the filters, filter fills the fields, and field sets m_fieldType; each handler refills the
 * next box with its signals blocked and then calls the next handler itself. Changing a choice
 * drops the conditions, so the handlers ask first unless m_resetConfirmed is set. Reset, Refresh
 * and LoadRule drive the same cascade from code with that flag on. m_composing records unsaved
 * user changes, and SaveRule turns the widgets into a rule definition.
 */
#include "console/frame/ModuleServices.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "common/platform/InputFiles.h"
#include "console//datamapping/ui/CRulesDefine.h"
#include "common/config/ConfRights.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "console/datamapping/ConditionsFile.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/SharedHelpers.h"
#include "common/logformat/FormatsOfType.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace {

constexpr const char* kCaption = "Tessaron";
// Fields with this format code are left out of the Field box by OnSelchangeFilter.
constexpr int kFixedString = 20;

void Message(const std::string& text)
{
    promptMessage(kCaption, text);
}

// Accepts null, so lookups can be chained: Child(Child(&g_god, "Logs"), "Filters") is null if
// either level is missing.
const GodNode* Child(const GodNode* node, std::string_view key)
{
    return node ? node->find_child(key) : nullptr;
}

std::string Profile()
{
    return g_god.user();
}

// Selects the first entry whose text begins with `text`; false when none does.
bool SelectStartingWith(QComboBox* combo, const QString& text)
{
    // An empty `text` matches the first entry, since any string starts with the empty one.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(text)) {
            combo->setCurrentIndex(i);
            return true;
        }
    return false;
}

bool SelectExactly(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text, Qt::MatchExactly);
    if (i < 0)
        return false;
    combo->setCurrentIndex(i);
    return true;
}

// The page constructed last, or null. It lets UnsavedWork find the page without being handed a
// pointer.
CRulesDefine* g_livePage = nullptr;

} // namespace

CRulesDefine::~CRulesDefine()
{
    // Cleared only if it still points here: a page constructed later may have taken the place, and
    // must stay reachable.
    if (g_livePage == this)
        g_livePage = nullptr;
}

// Describes the rule being composed as a phrase for a list of unsaved work. The result is empty
// when there is no page or nothing was changed on it.
std::vector<std::string> CRulesDefine::UnsavedWork()
{
    if (!g_livePage || !g_livePage->IsComposing())
        return {};
    const std::string name = g_livePage->ComposedName();
    if (name.empty())
        return {"a new mapping rule, not named yet, being defined (Data Mapping, Define)"};
    return {"the mapping rule \"" + name + "\" being defined (Data Mapping, Define)"};
}

// The name typed in the form wins; if the box was emptied, the name the rule was loaded under is
// used. The result is "" for a new rule without a name.
std::string CRulesDefine::ComposedName() const
{
    const std::string typed = QStringToBytes(m_name->text(), m_loadedName);
    return typed.empty() ? m_loadedName : typed;
}

// Returns true without asking when nothing is being composed. `replacement` is placed inside the
// question, so it has to read as part of it: "a new rule" gives "Replace it by a new rule ?". No
// is the default answer.
bool CRulesDefine::MayReplaceComposed(const std::string& replacement)
{
    if (!m_composing)
        return true;
    const std::string name = ComposedName();
    const std::string composed = name.empty() ? "The new mapping rule" : "The mapping rule \"" + name + "\"";
    return promptQuestion(kCaption, composed + " being defined is not saved.\nReplace it by " + replacement + " ?",
                          PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) == PROMPT_YES;
}

CRulesDefine::CRulesDefine(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(kMinWidth, kMinHeight);
    m_name = new QLineEdit(this);
    m_name->setObjectName("ruleName");
    m_name->setMaxLength(64);
    m_from = new QComboBox(this);
    m_from->addItems({"LOG", "FILE", "COLLECT", "ANY"});
    m_source = new QComboBox(this);
    m_browse = new QPushButton("Browse", this);
    m_filterType = new QComboBox(this);
    m_filter = new QComboBox(this);
    m_field = new QComboBox(this);
    m_comment = new QLineEdit(this);
    m_conditions = new QTableWidget(0, CDataMapConditionDlg::kColumns, this);
    // Columns 0 to 3 hold the field and the comparison, columns 4 to 13 the levels 1 to 10.
    // RowTexts, LoadRule and SaveRule use the same positions.
    QStringList headers{"Field", "Operator", "Operand1", "Operand2"};
    for (int i = 1; i <= 10; ++i)
        headers << QString("Level %1").arg(i);
    m_conditions->setHorizontalHeaderLabels(headers);
    m_conditions->setColumnWidth(0, 300);
    for (int c = 1; c < CDataMapConditionDlg::kColumns; ++c)
        m_conditions->setColumnWidth(c, 100);
    m_conditions->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_conditions->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not edited in place; a double click opens the condition dialog instead, which
    // works on the whole row.
    m_conditions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_conditions->horizontalHeader()->setSectionsMovable(true);
    m_conditions->verticalHeader()->hide();
    m_conditions->setShowGrid(true);
    auto* add = new QPushButton("Add Data Condition", this);
    auto* remove = new QPushButton("Delete Data Condition", this);
    auto* fromFile = new QPushButton("Get Data From File", this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(" Name", this), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(new QLabel(" Comment", this), 0, 2);
    grid->addWidget(m_comment, 0, 3, 1, 2);
    grid->addWidget(new QLabel(" From", this), 1, 0);
    grid->addWidget(m_from, 1, 1);
    grid->addWidget(m_source, 1, 2, 1, 2);
    grid->addWidget(m_browse, 1, 4);
    grid->addWidget(new QLabel(" Filter Type", this), 2, 0);
    grid->addWidget(m_filterType, 2, 1);
    grid->addWidget(new QLabel(" Filter", this), 2, 2);
    grid->addWidget(m_filter, 2, 3, 1, 2);
    grid->addWidget(new QLabel(" Field", this), 3, 0);
    grid->addWidget(m_field, 3, 1);
    grid->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(fromFile);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(" Conditions List", this));
    layout->addWidget(m_conditions, 1);
    layout->addLayout(buttons);

    // currentIndexChanged also fires when code changes a box, which is why the fill methods block
    // signals and call the next handler themselves.
    connect(m_from, &QComboBox::currentIndexChanged, this, &CRulesDefine::OnSelchangeFrom);
    connect(m_filterType, &QComboBox::currentIndexChanged, this, &CRulesDefine::OnSelchangeFilterType);
    connect(m_filter, &QComboBox::currentIndexChanged, this, &CRulesDefine::OnSelchangeFilter);
    connect(m_field, &QComboBox::currentIndexChanged, this, &CRulesDefine::OnSelchangeField);
    connect(m_browse, &QPushButton::clicked, this, &CRulesDefine::OnBrowse);
    connect(add, &QPushButton::clicked, this, &CRulesDefine::OnAddCondition);
    connect(remove, &QPushButton::clicked, this, &CRulesDefine::OnDeleteCondition);
    connect(fromFile, &QPushButton::clicked, this, &CRulesDefine::OnGetDataFromFile);
    connect(m_conditions, &QTableWidget::cellDoubleClicked, this, [this] { OnEditCondition(); });
    // What the person changes on the page makes it a rule being composed.
    const auto composing = [this] { m_composing = true; };
    // textEdited and activated fire for user input but not for setText or setCurrentIndex, so
    // loading or refreshing the form does not mark it as composed.
    connect(m_name, &QLineEdit::textEdited, this, composing);
    connect(m_comment, &QLineEdit::textEdited, this, composing);
    for (QComboBox* box : {m_from, m_source, m_filterType, m_filter, m_field})
        connect(box, &QComboBox::activated, this, composing);
    g_livePage = this;
}

// Builds a fresh context on each call. The root points at the global tree and is not a copy. The
// history function looks up the application when it is called and drops the entry if there is no
// application or no history.
MappingRuleContext CRulesDefine::Context() const
{
    MappingRuleContext c;
    c.root = &g_god;
    c.programFolder = HasApp() && !theApp().InstallPath.empty() ? theApp().InstallPath : ProgramFolder().string();
    c.history = [](int action, const std::string& rule) {
        if (HasApp() && theApp().m_history)
            theApp().m_history->AddEntry(action, kMappingHistoryModule, rule.c_str());
    };
    return c;
}

// Has to run before Refresh, which does nothing until m_initialised is set. Just the sources and
// filter types are filled here; the filter and field boxes follow when Refresh or Reset runs the
// cascade.
void CRulesDefine::OnInitialUpdate()
{
    m_initialised = true;
    {
        QSignalBlocker block(m_from);
        m_from->setCurrentText("ANY");
    }
    FillSources();
    FillFilterTypes();
}

// Puts the two fixed entries first and then the types visible to the current profile. Signals are
// blocked, so the filter box is not refilled from here: a caller that needs it runs
// OnSelchangeFilterType afterwards.
void CRulesDefine::FillFilterTypes()
{
    QSignalBlocker block(m_filterType);
    m_filterType->clear();
    m_filterType->addItems({"(ALL TYPES)", "(NO TYPE)"});
    if (const GodNode* types = Child(Child(&g_god, "environment"), "Admin_List"); types && types->is_smp())
        for (const std::string& name : conf_VisibleKeys(*types, confCurrentProfile()))
            m_filterType->addItem(BytesToQString(name));
    m_filterType->setCurrentIndex(0);
    // Kept equal to the index just set, so that a refused change returns to an entry of the new
    // list.
    m_prevFilterType = 0;
}

// Refills the source box for the current From value. Browse works for FILE alone, and for ANY the
// box stays empty and disabled, which SaveRule takes as a rule without a source.
void CRulesDefine::FillSources()
{
    const std::string from = QStringToBytes(m_from->currentText());
    QSignalBlocker block(m_source);
    m_source->clear();
    m_browse->setEnabled(from == "FILE");
    m_source->setEnabled(from != "ANY");
    if (from == "LOG") {
        // A listReferenceLogs function set here takes precedence over the one from Modules(); with
        // neither, the list stays empty.
        const auto& list = listReferenceLogs ? listReferenceLogs : Modules().listReferenceLogs;
        if (list)
            for (const std::string& name : list())
                m_source->addItem(BytesToQString(name));
        m_source->setCurrentIndex(m_source->count() > 0 ? 0 : -1);
    } else if (from == "FILE") {
        std::vector<std::string> kept;
        for (const std::string& path : m_filePaths) {
            std::error_code ec;
            // The error_code overload does not throw; a path that cannot be checked counts as
            // missing.
            if (std::filesystem::exists(path, ec)) {
                kept.push_back(path);
                m_source->addItem(BytesToQString(path));
            }
        }
        // Paths whose file is gone are forgotten for good: a file that reappears has to be browsed
        // for again.
        m_filePaths = kept;
        // No file is preselected, so SaveRule reports an undefined source until one is chosen.
        m_source->setCurrentIndex(-1);
    } else if (from == "COLLECT") {
        if (const GodNode* collects = Child(Child(&g_god, "process"), "Collect_List"); collects && collects->is_smp())
            for (const std::string& name : conf_VisibleKeys(*collects, confCurrentProfile()))
                m_source->addItem(BytesToQString(name));
        m_source->setCurrentIndex(m_source->count() > 0 ? 0 : -1);
    }
}

void CRulesDefine::OnSelchangeFrom()
{
    FillSources();
}

// With no conditions there is nothing to lose: it returns true and leaves the flag alone.
// Otherwise the answer is kept in m_resetConfirmed, so that one Yes covers the rest of the
// cascade.
bool CRulesDefine::ConfirmReset()
{
    if (ConditionCount() == 0)
        return true;
    const int answer = promptQuestion(kCaption, "Performing this action will reset your conditions", PromptButtons::YesNo,
                                      PROMPT_NO, PromptIcon::Warning);
    m_resetConfirmed = answer == PROMPT_YES;
    return m_resetConfirmed;
}

// Top of the cascade. For a page with three conditions, a change of type asks once; No puts the
// old type back, Yes refills the filters, then the fields, and the conditions are cleared at the
// end in OnSelchangeField.
void CRulesDefine::OnSelchangeFilterType()
{
    if (!m_resetConfirmed && !ConfirmReset()) {
        // Without the block, putting the old index back would run this handler again and ask a
        // second time.
        QSignalBlocker block(m_filterType);
        m_filterType->setCurrentIndex(m_prevFilterType);
        return;
    }
    {
        QSignalBlocker block(m_filter);
        m_filter->clear();
        GodNode& logs = g_god["Logs"];
        // A tree without a filter list gets an empty one before the log formats are looked up.
        if (!logs.find_child("Filters"))
            conf_MakeChild(logs, "Filters").make_vec();
        if (m_filterType->currentIndex() >= 0)
            for (const std::string& name : LogFormatsOfType(g_god, QStringToBytes(m_filterType->currentText()), Profile()))
                m_filter->addItem(BytesToQString(name));
        m_filter->setCurrentIndex(m_filter->count() > 0 ? 0 : -1);
    }
    m_prevFilter = -2;   // the new list: no previous choice to come back to
    // Called by hand because the refill above was blocked.
    OnSelchangeFilter();
    // Stored last, once the change is accepted; a later refusal returns to this index.
    m_prevFilterType = m_filterType->currentIndex();
}

// Middle of the cascade: lists the fields of the chosen log format. An m_prevFilter of -2 means
// the list was just rebuilt and the question, if one was due, was settled a step earlier.
void CRulesDefine::OnSelchangeFilter()
{
    if (m_prevFilter != -2 && !m_resetConfirmed && !ConfirmReset()) {
        QSignalBlocker block(m_filter);
        m_filter->setCurrentIndex(m_prevFilter);
        return;
    }
    {
        QSignalBlocker block(m_field);
        m_field->clear();
        m_fieldTypes.clear();
        const std::string name = QStringToBytes(m_filter->currentText());
        const GodNode* filters = Child(Child(&g_god, "Logs"), "Filters");
        if (m_filter->currentIndex() >= 0 && filters && filters->vec_list())
            for (const auto& f : *filters->vec_list()) {
                const GodNode* n = Child(f.get(), "Name");
                if (!n || n->str_value() != name)
                    continue;
                const GodNode* data = Child(f.get(), "Data");
                if (!data || !data->vec_list())
                    continue;
                for (const auto& d : *data->vec_list()) {
                    const GodNode* fieldName = Child(d.get(), "Name");
                    const GodNode* format = Child(d.get(), "Format");
                    // Leaves out fields without a name or an integer format, those with format -1,
                    // and fixed strings.
                    if (!fieldName || !format || !format->is_int() || format->int_value() == -1 ||
                        format->int_value() == kFixedString)
                        continue;
                    m_field->addItem(BytesToQString(fieldName->str_value()));
                    // m_fieldTypes runs parallel to the Field box, so both have to grow together.
                    // Formats 3, 20 and 5 give two entries and the types {3, 5}; index 1 in the
                    // box then means type 5.
                    m_fieldTypes.push_back(format->int_value());
                }
            }
        m_field->setCurrentIndex(m_field->count() > 0 ? 0 : -1);
    }
    m_prevField = -2;
    OnSelchangeField();
    m_prevFilter = m_filter->currentIndex();
}

// End of the cascade: clears the conditions, which belonged to the previous field, and sets
// m_fieldType, on which the dialog, the file import and the saved rule depend.
void CRulesDefine::OnSelchangeField()
{
    if (m_prevField != -2 && !m_resetConfirmed && !ConfirmReset()) {
        QSignalBlocker block(m_field);
        m_field->setCurrentIndex(m_prevField);
        return;
    }
    // Refresh turns this off while it rebuilds the boxes, so that conditions survive when the same
    // field is found again.
    if (m_clearOnFieldChange)
        ClearConditions();
    const int i = m_field->currentIndex();
    // -1 stands for no field, when the box is empty or the index has no type beside it.
    m_fieldType = i >= 0 && i < static_cast<int>(m_fieldTypes.size()) ? m_fieldTypes[static_cast<size_t>(i)] : -1;
    m_prevField = i;
}

// Adds a chosen file to the source list, or selects the entry if it is already there. Leaving the
// file dialog without a path changes nothing.
void CRulesDefine::OnBrowse()
{
    const std::string start =
        HasApp() && !theApp().ResultPath.empty() ? (std::filesystem::path(theApp().ResultPath) / "LogFiles").string()
                                                 : std::string();
    const std::optional<std::string> path = promptChooseInputFile(
        "Open log file from", "All Files(*.*) (*);;Text File (*.txt) (*.txt);;Log File (*.log) (*.log)", start);
    if (!path || path->empty())
        return;
    if (SelectStartingWith(m_source, BytesToQString(*path)))
        return;
    m_filePaths.push_back(*path);
    m_source->addItem(BytesToQString(*path));
    m_source->setCurrentIndex(m_source->count() - 1);
    // Set by hand, since setCurrentIndex does not emit the activated signal that marks the other
    // changes.
    m_composing = true;
}

int CRulesDefine::ConditionCount() const
{
    return m_conditions->rowCount();
}

void CRulesDefine::ClearConditions()
{
    m_conditions->setRowCount(0);
}

// Text of the first table column, such as "filter->field". SaveRule does not read it back; it
// takes filter and field from the boxes.
std::string CRulesDefine::FieldText() const
{
    return QStringToBytes(m_filter->currentText()) + "->" + QStringToBytes(m_field->currentText());
}

void CRulesDefine::SetRow(int row, const CDataMapConditionDlg::Row& texts)
{
    // The table takes ownership of the new items, and setItem deletes the ones they replace.
    for (int c = 0; c < CDataMapConditionDlg::kColumns; ++c)
        m_conditions->setItem(row, c, new QTableWidgetItem(BytesToQString(texts[static_cast<size_t>(c)])));
}

void CRulesDefine::AppendRow(const CDataMapConditionDlg::Row& row)
{
    const int r = m_conditions->rowCount();
    m_conditions->insertRow(r);
    SetRow(r, row);
}

CDataMapConditionDlg::Row CRulesDefine::RowTexts(int row) const
{
    CDataMapConditionDlg::Row texts{};
    // A cell without an item yields "", because the row starts out empty.
    for (int c = 0; c < CDataMapConditionDlg::kColumns; ++c)
        if (const QTableWidgetItem* item = m_conditions->item(row, c))
            texts[static_cast<size_t>(c)] = QStringToBytes(item->text());
    return texts;
}

// runConditionDialog, if set, runs in place of the modal dialog. Its return value alone is not
// enough: the callers also check dialog.result(), so it has to leave the dialog accepted.
bool CRulesDefine::RunDialog(CDataMapConditionDlg& dialog)
{
    if (runConditionDialog)
        return runConditionDialog(dialog);
    return dialog.exec() == QDialog::Accepted;
}

// Does nothing without a field, since the dialog needs the field's type.
void CRulesDefine::OnAddCondition()
{
    const int i = m_field->currentIndex();
    if (i < 0 || i >= static_cast<int>(m_fieldTypes.size()))
        return;
    CDataMapConditionDlg dialog(this);
    dialog.SetNew(FieldText(), m_fieldTypes[static_cast<size_t>(i)]);
    if (!RunDialog(dialog) || dialog.result() != QDialog::Accepted)
        return;
    AppendRow(dialog.ResultRow());
    // An earlier Yes does not cover the new condition: the next change of type, filter or field
    // has to ask again.
    m_resetConfirmed = false;
    m_composing = true;
}

void CRulesDefine::OnEditCondition()
{
    const int row = m_conditions->currentRow();
    // The current row can outlast the selection, so both are checked.
    if (row < 0 || m_conditions->selectedItems().isEmpty()) {
        promptMessage(kCaption, "No selected item", PromptIcon::Warning);
        return;
    }
    CDataMapConditionDlg dialog(this);
    dialog.SetEdit(RowTexts(row), m_fieldType);
    if (RunDialog(dialog) && dialog.result() == QDialog::Accepted) {
        SetRow(row, dialog.ResultRow());
        m_composing = true;
    }
}

void CRulesDefine::OnDeleteCondition()
{
    const int row = m_conditions->currentRow();
    if (row < 0 || m_conditions->selectedItems().isEmpty()) {
        promptMessage(kCaption, "No selected item", PromptIcon::Warning);
        return;
    }
    m_conditions->removeRow(row);
    m_composing = true;
    // Selects the row that moved up, or the last one: deleting row 2 of three gives min(2, 1) = 1,
    // deleting row 0 gives 0. The button can then be pressed repeatedly.
    if (m_conditions->rowCount() > 0)
        m_conditions->selectRow(std::min(row, m_conditions->rowCount() - 1));
}

// Appends conditions read from a file to those already in the table. If reading fails, the error
// is shown and the table stays as it was.
void CRulesDefine::OnGetDataFromFile()
{
    const std::optional<std::string> path =
        promptChooseInputFile("Conditions file", "All Files(*.*) (*)", std::string());
    if (!path || path->empty())
        return;
    std::string error;
    std::vector<MappingCondition> records;
    if (!ReadConditionsFile(error, *path, &records)) {
        Message(error);
        return;
    }
    const std::string field = FieldText();
    for (const MappingCondition& r : records) {
        // Records whose kind does not fit the current field are skipped without a message, so
        // fewer rows may appear than the file holds.
        if (!ConditionKindSuitsField(r.kind, m_fieldType))
            continue;
        CDataMapConditionDlg::Row row{};
        row[0] = field;
        row[1] = r.op;
        row[2] = r.value1;
        row[3] = r.value2;
        // A record has one output, which goes to "Level 1"; levels 2 to 10 stay empty.
        row[4] = r.output;
        AppendRow(row);
        m_composing = true;
    }
}

// Turns the page into the form of a new rule with From set to FILE. The form is made editable
// first and locked again at the end if the profile may not add rules, so a lock left by the
// previous rule does not carry over.
void CRulesDefine::Reset()
{
    SetFormReadOnly(*this, false);
    m_name->clear();
    m_comment->clear();
    {
        QSignalBlocker block(m_from);
        m_from->setCurrentText("FILE");
    }
    FillSources();
    if (m_source->count() > 0)
        m_source->setCurrentIndex(0);
    // Switched on for the refills, so that the cascade asks nothing, and off again once the form
    // is empty.
    m_resetConfirmed = true;
    m_clearOnFieldChange = true;
    FillFilterTypes();
    OnSelchangeFilterType();
    ClearConditions();
    // Without edit mode and a loaded name, SaveRule passes the rule on as a new one.
    m_editMode = false;
    m_loadedName.clear();
    m_resetConfirmed = false;
    m_composing = false;
    // A new rule's form is read-only for a profile that may not add rules.
    const MappingRuleContext context = Context();
    // Without a root there are no rights to test, and the form stays editable.
    ShowReadOnlyUnless(*this, !context.root || MappingRuleRefusal(context, std::string()).empty(),
                       context.root ? context.root->user() : std::string(), conf_ListText("Rule_List"));
}

// Renews the lists from the configuration while keeping the user's choices. The texts are noted
// first, then each level is refilled, selected again by text and passed to its handler before the
// next, because the filters depend on the type and the fields on the filter. If type, filter and
// field are all found again the conditions stay; if one is gone they are cleared. A lost source
// does not count.
void CRulesDefine::Refresh()
{
    if (!m_initialised)
        return;
    m_resetConfirmed = true;
    const QString source = m_source->currentText();
    const QString type = m_filterType->currentText();
    const QString filter = m_filter->currentText();
    const QString field = m_field->currentText();
    // Off while the boxes pass through temporary first entries, which would otherwise clear the
    // conditions too early.
    m_clearOnFieldChange = false;
    FillSources();
    if (m_from->currentText() == "FILE") {
        if (!source.isEmpty())
            m_source->addItem(source);
        if (m_source->count() > 0)
            m_source->setCurrentIndex(0);
    } else if (!SelectExactly(m_source, source) && m_source->count() > 0) {
        m_source->setCurrentIndex(0);
    }
    FillFilterTypes();
    bool found = true;
    {
        QSignalBlocker block(m_filterType);
        if (!SelectExactly(m_filterType, type)) {
            m_filterType->setCurrentIndex(0);
            found = false;
        }
    }
    // The handlers run with the conditions kept unless a choice is gone.
    const auto rows = ConditionCount();
    std::vector<CDataMapConditionDlg::Row> kept;
    for (int r = 0; r < rows; ++r)
        kept.push_back(RowTexts(r));
    // Fills the filters and selects the first one; the previous filter is put back just below and
    // its handler run again.
    OnSelchangeFilterType();
    {
        QSignalBlocker block(m_filter);
        if (!SelectExactly(m_filter, filter)) {
            found = false;
            if (m_filter->count() > 0)
                m_filter->setCurrentIndex(0);
        }
    }
    m_prevFilter = -2;
    OnSelchangeFilter();
    {
        QSignalBlocker block(m_field);
        if (!SelectExactly(m_field, field)) {
            found = false;
            if (m_field->count() > 0)
                m_field->setCurrentIndex(0);
        }
    }
    m_prevField = -2;
    // Here it is decided: with two conditions and their log format deleted, found is false and the
    // next call clears both; with everything found, both remain.
    m_clearOnFieldChange = !found;
    OnSelchangeField();
    // Puts the copied rows back if the table was emptied on the way although the choices were
    // found.
    if (found && ConditionCount() == 0)
        for (const auto& row : kept)
            AppendRow(row);
    m_clearOnFieldChange = true;
    // The rule the page shows stays the one it edits: saved under its own name, it is that rule.
}

// Fills the form from a stored rule; if the rule cannot be loaded, the page is left as it was. A
// type, filter or field that no longer exists is replaced by the first entry with a message, and
// loading goes on.
void CRulesDefine::LoadRule(const std::string& name)
{
    MappingRuleDefinition rule;
    if (!LoadMappingRule(Context(), name, rule))
        return;
    m_resetConfirmed = true;
    m_name->setText(BytesToQString(name));
    m_comment->setText(BytesToQString(rule.comment));
    {
        // Blocked so that the sources are filled once, by the call below.
        QSignalBlocker block(m_from);
        SelectStartingWith(m_from, BytesToQString(rule.header));
    }
    FillSources();
    if (rule.header != "ANY") {
        if (!rule.source.empty())
            m_source->addItem(BytesToQString(rule.source));
        if (!SelectStartingWith(m_source, BytesToQString(rule.source))) {
            if (m_source->count() > 0)
                m_source->setCurrentIndex(0);
            Message("Source does not exist anymore");
        }
    }
    FillFilterTypes();
    {
        QSignalBlocker block(m_filterType);
        if (!SelectExactly(m_filterType, BytesToQString(rule.category))) {
            m_filterType->setCurrentIndex(0);
            Message("Equipment Type does not exist anymore");
        }
    }
    OnSelchangeFilterType();
    {
        QSignalBlocker block(m_filter);
        if (!SelectExactly(m_filter, BytesToQString(rule.filter))) {
            if (m_filter->count() > 0)
                m_filter->setCurrentIndex(0);
            Message("Filter does not exist anymore");
        }
    }
    m_prevFilter = -2;
    OnSelchangeFilter();
    {
        QSignalBlocker block(m_field);
        if (!SelectExactly(m_field, BytesToQString(rule.field))) {
            if (m_field->count() > 0)
                m_field->setCurrentIndex(0);
            Message("Field does not exist anymore");
        }
    }
    m_prevField = -2;
    // With m_clearOnFieldChange on, this also removes the rows of the rule shown before, ahead of
    // the new ones being appended.
    OnSelchangeField();
    if (rule.type != m_fieldType) {
        ClearConditions();
        Message("Field type has changed");
    }
    // Built from the stored names and not from the boxes, so the rows still show the original
    // field when a box fell back to another entry.
    const std::string fieldText = rule.filter + "->" + rule.field;
    for (const MappingConditionRow& c : rule.conditions) {
        CDataMapConditionDlg::Row row{};
        row[0] = fieldText;
        row[1] = c.op;
        row[2] = c.value1;
        row[3] = c.value2;
        // The limit of ten keeps the index within columns 4 to 13.
        for (size_t n = 0; n < c.outputs.size() && n < 10; ++n)
            row[4 + n] = c.outputs[n];
        AppendRow(row);
    }
    m_editMode = true;
    // SaveRule passes this name along with the typed one, so a rule renamed in the form can still
    // be matched to the stored one.
    m_loadedName = name;
    m_resetConfirmed = false;
    m_composing = false;
    // A profile that may only view the rule sees its definition and changes nothing in it.
    ShowReadOnlyUnless(*this, MappingRuleRefusal(Context(), name).empty(), Profile(),
                       conf_EntryText("Rule_List", name));
}

// Checks run in a fixed order: rights, source, name, then the save itself. A failure shows its
// message, returns false and leaves the form and m_composing as they were, so nothing typed is
// lost.
bool CRulesDefine::SaveRule()
{
    const std::string name = QStringToBytes(m_name->text());
    const std::string from = QStringToBytes(m_from->currentText());
    // Rights before the checks of the form (the engine records the attempt).
    if (!MappingRuleRefusal(Context(), name).empty()) {
        MappingRuleDefinition none;
        none.name = name;
        // A copy goes in, so the page keeps its own loaded name whatever the call does with its
        // argument.
        std::string loaded = m_loadedName;
        Message(SaveMappingRule(Context(), none, m_editMode, loaded).message);
        return false;
    }
    std::string source;
    // With From on ANY the box is disabled and the source is saved as an empty string.
    if (m_source->isEnabled()) {
        if (m_source->currentIndex() < 0) {
            Message("Source not defined");
            return false;
        }
        source = QStringToBytes(m_source->currentText());
    }
    if (!CheckNameField(name, "Rule name"))
        return false;
    MappingRuleDefinition rule;
    rule.name = name;
    rule.header = from;
    rule.source = source;
    rule.filter = QStringToBytes(m_filter->currentText());
    rule.field = QStringToBytes(m_field->currentText());
    rule.category = QStringToBytes(m_filterType->currentText());
    rule.comment = QStringToBytes(m_comment->text());
    rule.type = m_fieldType;
    for (int r = 0; r < ConditionCount(); ++r) {
        const CDataMapConditionDlg::Row row = RowTexts(r);
        MappingConditionRow c{row[1], row[2], row[3], {}};
        // Empty levels are passed on too, which keeps the positions: "Level 3" in column 6 becomes
        // outputs[2] even if levels 1 and 2 are blank.
        for (int n = 4; n < CDataMapConditionDlg::kColumns; ++n)
            c.outputs.push_back(row[static_cast<size_t>(n)]);
        rule.conditions.push_back(std::move(c));
    }
    const MappingSaveResult result = SaveMappingRule(Context(), rule, m_editMode, m_loadedName);
    if (!result.saved) {
        Message(result.message);
        return false;
    }
    // From here UnsavedWork and MayReplaceComposed treat the page as having nothing to lose.
    m_composing = false;
    return true;
}
