// The definition page ("Define ") of the summaries view: a summary
// definition's name, comment, source, filter and tuples, saved to and loaded
// from process/Summary_List.
#include "console/frame/ModuleServices.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "console//results/ui/CSummary.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/WrittenChange.h"
#include "common/config/ConfRights.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/FieldFormats.h"
#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/results/SummaryDialogModel.h"
#include "console/results/SummaryFunction.h"
#include "console/results/ui/ResultGridModel.h"
#include "common/logformat/FormatsOfType.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* kCaption = "Tessaron";

// Shows nothing for an empty text, so a caller can pass on a message without testing it first.
void Warn(const std::string& text)
{
    if (!text.empty())
        promptMessage(kCaption, text, PromptIcon::Warning);
}

// Makes a page button whose object name is "button" plus its id: id 1990 gives "button1990". The
// parent owns it. Auto-default is off so that Enter in a field does not press the button when the
// page sits inside a dialog.
QPushButton* Button(QWidget* parent, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(QWidget* parent, const char* text)
{
    return new QLabel(QString::fromLatin1(text), parent);
}

// Null while the configuration has no "process" node, so callers test it. It is looked up afresh
// on each call rather than kept, since OnSaveDefinition may create the node.
GodNode* ProcessNode()
{
    return g_god.find_child("process");
}

// The text of a field's "Formats" cell. Format 21 is answered here, before the short-name table is
// asked; a format the table does not know gives an empty cell instead of a null pointer.
QString ShortFormat(int32_t format)
{
    if (format == 21)
        return QStringLiteral("Event");
    const char* name = fieldTypeShortName(format);
    return name != nullptr ? QString::fromLatin1(name) : QString();
}

}  // namespace

// Creates the page's widgets, lays them out, fills the fixed lists, connects the signals and then
// sets the starting state through the same handlers the signals use. m_tabs has to exist by then,
// because OnFunctionChange reads its current tab.
void CSummary::BuildDefinePage()
{
    m_define = new QWidget(this);
    m_define->setObjectName(QStringLiteral("definePage"));
    m_defName = new QLineEdit(m_define);
    m_defName->setObjectName(QStringLiteral("edit1981"));
    m_defComment = new QLineEdit(m_define);
    m_defComment->setObjectName(QStringLiteral("edit1983"));
    m_sourceType = new QComboBox(m_define);
    m_sourceType->setObjectName(QStringLiteral("combo1977"));
    // The position in this list is what a definition stores as its srcType: LOG 0, FILE 1, COLLECT
    // 2, ANY 3. OnSourceTypeChange, OnClearAll and LoadDefinition test or set these numbers, so
    // the order cannot change without changing what stored definitions mean.
    m_sourceType->addItems({"LOG", "FILE", "COLLECT", "ANY"});
    m_source = new QComboBox(m_define);
    m_source->setObjectName(QStringLiteral("combo1996"));
    m_browse = Button(m_define, "Browse...", 1979);
    m_filterType = new QComboBox(m_define);
    m_filterType->setObjectName(QStringLiteral("combo1985"));
    m_filters = new QListWidget(m_define);
    m_filters->setObjectName(QStringLiteral("list1997"));
    // The list sorts itself, so a row number says nothing lasting about a format. That is why the
    // selected one is kept and found again by its text.
    m_filters->setSortingEnabled(true);
    m_fieldList = new QTreeWidget(m_define);
    m_fieldList->setObjectName(QStringLiteral("list1995"));
    m_fieldList->setRootIsDecorated(false);
    m_fieldList->setHeaderLabels({"Sel", "Field Names", "Formats"});
    // Rows must stay in the order of m_page.Fields(), because OnAddTuple hands the row numbers of
    // the checked fields to m_page. The headers therefore offer no click.
    m_fieldList->header()->setSectionsClickable(false);
    m_fieldList->header()->resizeSection(0, 30);
    m_fieldList->header()->resizeSection(1, 200);
    m_function = new QComboBox(m_define);
    m_function->setObjectName(QStringLiteral("combo2050"));
    m_parameter = new QLineEdit(QStringLiteral("10"), m_define);
    m_parameter->setObjectName(QStringLiteral("edit2053"));
    m_parameter->setMaxLength(4);
    // Typing is held to at most four digits, 0 to 9999. The validator is a child of the field and
    // is deleted with it.
    m_parameter->setValidator(new QIntValidator(0, 9999, m_parameter));
    m_tupleList = new QTreeWidget(m_define);
    m_tupleList->setObjectName(QStringLiteral("list1989"));
    m_tupleList->setRootIsDecorated(false);
    m_tupleList->setHeaderLabels({"Field Names", "Formats"});
    // As with the field list, a row number here is the index of a tuple in m_page, which Remove
    // and Move receive.
    m_tupleList->header()->setSectionsClickable(false);
    m_tupleList->header()->resizeSection(0, 500);
    m_tupleList->installEventFilter(this);
    QPushButton* add = Button(m_define, "Add", 1990);
    QPushButton* addAll = Button(m_define, "Add All", 1991);
    QPushButton* remove = Button(m_define, "Remove Selected", 1992);
    QPushButton* removeAll = Button(m_define, "Remove All", 1993);
    auto* up = new QToolButton(m_define);
    up->setObjectName(QStringLiteral("updown1548up"));
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(m_define);
    down->setObjectName(QStringLiteral("updown1548down"));
    down->setArrowType(Qt::DownArrow);

    auto* grid = new QGridLayout(m_define);
    grid->addWidget(Label(m_define, " Name"), 0, 0);
    grid->addWidget(m_defName, 0, 1, 1, 2);
    grid->addWidget(Label(m_define, " Comment"), 0, 3);
    grid->addWidget(m_defComment, 0, 4);
    grid->addWidget(Label(m_define, " Source"), 1, 0);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(m_sourceType);
    sourceRow->addWidget(m_source, 1);
    sourceRow->addWidget(m_browse);
    grid->addLayout(sourceRow, 1, 1, 1, 2);
    grid->addWidget(Label(m_define, " Filter Type"), 1, 3);
    grid->addWidget(m_filterType, 1, 4);
    grid->addWidget(Label(m_define, " Filters"), 2, 0);
    grid->addWidget(m_filters, 2, 1, 1, 2);
    grid->addWidget(Label(m_define, " Fields"), 2, 3);
    grid->addWidget(m_fieldList, 2, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addWidget(removeAll);
    buttons->addWidget(Label(m_define, "Function : "));
    buttons->addWidget(m_function);
    buttons->addWidget(m_parameter);
    buttons->addWidget(add);
    buttons->addWidget(addAll);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 0, 1, 5);
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(up);
    arrows->addWidget(down);
    arrows->addStretch();
    grid->addLayout(arrows, 4, 0);
    grid->addWidget(m_tupleList, 4, 1, 1, 4);
    // Rows 2 and 4, which hold the lists, share the spare height equally; the other rows keep
    // their natural height.
    grid->setRowStretch(2, 1);
    grid->setRowStretch(4, 1);

    // The two entries that are not equipment types come first. Index 0 is what OnClearAll returns
    // to, and LoadDefinition selects the same entry by its exact text. FillFilters passes the text
    // of whichever entry is current to LogFormatsOfType unchanged.
    m_filterType->addItem(QStringLiteral("(ALL TYPES)"));
    m_filterType->addItem(QStringLiteral("(NO TYPE)"));
    // Only the equipment types visible to the current profile are offered. Without an
    // "environment" node or a usable Admin_List the two fixed entries remain alone.
    if (const GodNode* env = g_god.find_child("environment"))
        if (const GodNode* types = env->find_child("Admin_List"); types != nullptr && types->is_smp())
            for (const std::string& name : conf_VisibleKeys(*types, confCurrentProfile()))
                m_filterType->addItem(BytesToQString(name));
    for (const std::string& f : SummaryDialogModel::Functions())
        m_function->addItem(QString::fromStdString(f));
    // Set before currentTextChanged is connected further down, so OnFunctionChange does not run
    // here; the call at the end of this method makes up for it.
    m_function->setCurrentText(QStringLiteral("COUNT"));

    connect(m_sourceType, &QComboBox::activated, this, [this] { OnSourceTypeChange(); });
    connect(m_browse, &QPushButton::clicked, this, &CSummary::OnBrowseSource);
    connect(m_filterType, &QComboBox::activated, this, [this] { OnFilterTypeChange(); });
    // The selection, not the current row: a click makes the row current before it selects it.
    connect(m_filters, &QListWidget::itemSelectionChanged, this, [this] {
        // Reached when code changes the selection as well as when a person does. Code that refills
        // the list blocks the list's signals, and LoadDefinition clears the flag at its end.
        OnFilterChange();
        m_defComposing = true;
    });
    connect(m_function, &QComboBox::currentTextChanged, this, [this] { OnFunctionChange(); });
    connect(add, &QPushButton::clicked, this, &CSummary::OnAddTuple);
    connect(addAll, &QPushButton::clicked, this, &CSummary::OnAddAllTuples);
    connect(remove, &QPushButton::clicked, this, &CSummary::OnRemoveTuple);
    connect(removeAll, &QPushButton::clicked, this, &CSummary::OnRemoveAllTuples);
    // The up arrow sends 1 and the down arrow -1. OnMoveTuple passes the step on unchanged, so
    // what its sign means for the order is decided in m_page.Move.
    connect(up, &QToolButton::clicked, this, [this] { OnMoveTuple(1); });
    connect(down, &QToolButton::clicked, this, [this] { OnMoveTuple(-1); });
    // What the person changes on the page makes it a definition being composed.
    const auto composing = [this] { m_defComposing = true; };
    // textEdited and activated fire for the user's own input, not for setText, clear or
    // setCurrentIndex. OnClearAll and LoadDefinition can therefore fill these widgets without
    // marking the definition as being composed.
    connect(m_defName, &QLineEdit::textEdited, this, composing);
    connect(m_defComment, &QLineEdit::textEdited, this, composing);
    connect(m_sourceType, &QComboBox::activated, this, composing);
    connect(m_source, &QComboBox::activated, this, composing);
    connect(m_filterType, &QComboBox::activated, this, composing);

    // Setting an index from code does not emit activated, so each handler is called by hand after
    // it. The page starts with source ANY, all types and no format selected.
    m_sourceType->setCurrentIndex(3);
    OnSourceTypeChange();
    m_filterType->setCurrentIndex(0);
    OnFilterTypeChange();
    OnFunctionChange();
}

// Rebuilds the source list for the chosen type, dropping whatever source was selected. ANY takes
// no source, so the list is disabled; FILE starts empty and is filled through Browse; COLLECT and
// LOG list the known names. The first entry, if there is one, becomes the selection. A caller that
// wants a particular source must set it after this call.
void CSummary::OnSourceTypeChange()
{
    const int p = m_sourceType->currentIndex();
    m_source->setEnabled(p != 3);
    m_browse->setEnabled(p == 1);
    m_source->clear();
    if (p == 2) {
        GodNode* process = ProcessNode();
        GodNode* collects = process != nullptr ? process->find_child("Collect_List") : nullptr;
        // Collects are offered only when "process" also has a LogFile_List and Collect_List is a
        // map, and then only those this user may see.
        if (process != nullptr && process->has_key("LogFile_List") && collects != nullptr && collects->is_smp()) {
            for (const std::string& name : conf_VisibleKeys(*collects, g_god.user()))
                m_source->addItem(BytesToQString(name));
        }
    }
    // The hook may not be set, and calling an empty one would throw, so it is tested first. LOG
    // then simply has no entries.
    if (p == 0 && Modules().listReferenceLogs)
        for (const std::string& name : Modules().listReferenceLogs())
            m_source->addItem(BytesToQString(name));
    if (m_source->count() > 0)
        m_source->setCurrentIndex(0);
}

// Adds the chosen file to the source list and selects it; files added earlier stay in the list
// until the source type changes. A cancelled dialog changes nothing.
void CSummary::OnBrowseSource()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("Open file from");
    request.filter = QStringLiteral("All Files(*.*) (*)");
    // The dialog starts from the current source, cut to its first 259 characters.
    request.fileName = m_source->currentText().left(259);
    const auto chosen = ChooseFile(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    m_source->addItem(*chosen);
    m_source->setCurrentIndex(m_source->count() - 1);
    // Selecting the new entry from code emits no activated signal, so the change is marked here.
    m_defComposing = true;
}

void CSummary::OnFilterTypeChange()
{
    if (m_filterType->currentIndex() < 0)
        return;
    {
        // Clearing the list drops its selection, which would run the selection handler in the
        // middle of the refill and mark the definition as composed. The signals are held back for
        // the refill only, and OnFilterChange is then called once on the finished list.
        const QSignalBlocker block(m_filters);
        FillFilters();
    }
    OnFilterChange();
}

void CSummary::RefillFilters()
{
    if (m_filterType->currentIndex() < 0)
        return;
    // The text is copied before the refill, because clearing the list deletes its items.
    const QString selected = SelectedFilter() ? SelectedFilter()->text() : QString();
    // Stays in force to the end of the method, so that selecting the format again does not reach
    // OnFilterChange. That would rebuild the field list and lose the boxes already checked.
    const QSignalBlocker block(m_filters);
    FillFilters();
    if (selected.isEmpty())
        return;
    const auto found = m_filters->findItems(selected, Qt::MatchExactly);
    if (!found.isEmpty())
        found.first()->setSelected(true);
}

// Replaces the entries only. It leaves signals and fields to its callers, which both block the
// list's signals around it.
void CSummary::FillFilters()
{
    const int t = m_filterType->currentIndex();
    if (t < 0)
        return;
    m_filters->clear();
    for (const std::string& name : LogFormatsOfType(g_god, m_filterType->currentText().toStdString(), g_god.user()))
        m_filters->addItem(BytesToQString(name));
}

QListWidgetItem* CSummary::SelectedFilter() const
{
    const auto selected = m_filters->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Brings m_page's fields and the field list in line with the selected format. With none selected
// both are emptied, so no row is left that m_page has no field for. A configuration without "Logs"
// hands LoadFields a null filter list.
void CSummary::OnFilterChange()
{
    m_fieldList->clear();
    QListWidgetItem* item = SelectedFilter();
    if (item == nullptr) {
        m_page.ClearFields();
        return;
    }
    const GodNode* logs = g_god.find_child("Logs");
    m_page.LoadFields(logs != nullptr ? logs->find_child("Filters") : nullptr, item->text().toStdString());
    FillFieldList();
}

// Makes one row per field in m_page's order, each unchecked, so that row r stands for field r when
// OnAddTuple collects the checked rows.
void CSummary::FillFieldList()
{
    m_fieldList->clear();
    for (const SummaryFieldRecord& f : m_page.Fields()) {
        auto* row = new QTreeWidgetItem(m_fieldList);
        row->setCheckState(0, Qt::Unchecked);
        row->setText(1, BytesToQString(f.name));
        row->setText(2, ShortFormat(f.format));
    }
}

// Rebuilds the list from m_page, which holds the real tuples. `select` is the row to make current
// and scroll to; -1, or a row past the end, leaves none selected.
void CSummary::FillTupleList(int select)
{
    m_tupleList->clear();
    for (const SummaryTupleRecord& t : m_page.Tuples()) {
        auto* row = new QTreeWidgetItem(m_tupleList);
        row->setText(0, BytesToQString(t.name));
        row->setText(1, BytesToQString(t.formats));
    }
    if (select >= 0 && select < m_tupleList->topLevelItemCount()) {
        m_tupleList->setCurrentItem(m_tupleList->topLevelItem(select));
        m_tupleList->scrollToItem(m_tupleList->topLevelItem(select));
    }
}

// The format and its type are locked while the definition has tuples, since those were built from
// that format's fields. Adding the first tuple locks them; removing the last one, or clearing the
// page, frees them. Code that changes the tuples has to keep this in step.
void CSummary::SetFilterListsEnabled(bool enabled)
{
    m_filters->setEnabled(enabled);
    m_filterType->setEnabled(enabled);
}

// The index of the selected tuple, or -1 when none is selected. OnRemoveTuple and OnMoveTuple pass
// the -1 on to m_page rather than testing for it.
int CSummary::SelectedTupleRow() const
{
    const auto selected = m_tupleList->selectedItems();
    return selected.isEmpty() ? -1 : m_tupleList->indexOfTopLevelItem(selected.first());
}

void CSummary::OnFunctionChange()
{
    const std::string function = m_function->currentText().toStdString();
    // The parameter field shows only while the Define tab is current and the function takes a
    // parameter. The result depends on the tab as well as on the function, so a call made while
    // another tab is current hides the field.
    m_parameter->setVisible(m_tabs->currentIndex() == kDefineTab && !function.empty() &&
                            SummaryFunctionHasParameters(function));
}

// Hands the checked rows to m_page.Add, which makes the tuple or answers with a message, and which
// reports in `cleared` the rows to uncheck. These are unchecked before the message is looked at,
// so a refused Add may change the boxes too.
void CSummary::OnAddTuple()
{
    std::vector<int> checked, cleared;
    for (int r = 0; r < m_fieldList->topLevelItemCount(); ++r)
        if (m_fieldList->topLevelItem(r)->checkState(0) == Qt::Checked)
            checked.push_back(r);
    const size_t before = m_page.Tuples().size();
    const std::string message =
        m_page.Add(m_function->currentText().toStdString(), m_parameter->text().toStdString(), checked, cleared);
    for (int r : cleared)
        m_fieldList->topLevelItem(r)->setCheckState(0, Qt::Unchecked);
    if (!message.empty()) {
        Warn(message);
        return;
    }
    // Add can return no message and still add nothing, so the size decides. Going from 2 tuples to
    // 3 selects row 2, the new one; an unchanged size leaves the list, the lock and the composing
    // flag alone.
    if (m_page.Tuples().size() != before) {
        FillTupleList(static_cast<int>(m_page.Tuples().size()) - 1);
        SetFilterListsEnabled(false);
        m_defComposing = true;
    }
}

void CSummary::OnAddAllTuples()
{
    const std::string message = m_page.AddAll(m_function->currentText().toStdString(), m_parameter->text().toStdString());
    // Add All does not depend on the boxes, so all of them are unchecked, even when a message
    // follows.
    for (int r = 0; r < m_fieldList->topLevelItemCount(); ++r)
        m_fieldList->topLevelItem(r)->setCheckState(0, Qt::Unchecked);
    if (!message.empty()) {
        Warn(message);
        return;
    }
    FillTupleList(-1);
    if (!m_page.Tuples().empty())
        SetFilterListsEnabled(false);
    m_defComposing = true;
}

void CSummary::OnRemoveTuple()
{
    const int row = SelectedTupleRow();
    const std::string message = m_page.Remove(row);
    if (!message.empty()) {
        Warn(message);
        return;
    }
    const int count = static_cast<int>(m_page.Tuples().size());
    // The selection stays at the same place, so that Remove can be pressed repeatedly. Removing
    // row 0 of 3 selects row 0 again, the tuple that followed; removing row 2 of 3 gives min(2, 1)
    // = 1, the new last one.
    FillTupleList(count == 0 ? -1 : std::min(row, count - 1));
    if (count == 0)
        SetFilterListsEnabled(true);
    m_defComposing = true;
}

void CSummary::OnRemoveAllTuples()
{
    m_page.RemoveAll();
    FillTupleList(-1);
    SetFilterListsEnabled(true);
    m_defComposing = true;
}

void CSummary::OnMoveTuple(int step)
{
    // Move answers with the tuple's new row, which stays selected so the arrow can be pressed
    // again. A negative answer means nothing moved, and the definition is not marked as changed.
    const int target = m_page.Move(SelectedTupleRow(), step);
    if (target < 0)
        return;
    FillTupleList(target);
    m_defComposing = true;
}

std::string CSummary::ComposedDefinitionName() const
{
    const std::string typed = QStringToBytes(m_defName->text(), m_definitionName);
    return typed.empty() ? m_definitionName : typed;
}

std::vector<std::string> CSummary::UnsavedWork() const
{
    if (!m_defComposing)
        return {};
    const std::string name = ComposedDefinitionName();
    // Both the typed name and the loaded one are empty, so there is no name to quote.
    if (name.empty())
        return {"a new summary, not named yet, being defined (Summaries, Define)"};
    return {"the summary \"" + name + "\" being defined (Summaries, Define)"};
}

bool CSummary::MayReplaceComposed(const std::string& replacement)
{
    if (!m_defComposing)
        return true;
    const std::string name = ComposedDefinitionName();
    const std::string composed = name.empty() ? "The new summary" : "The summary \"" + name + "\"";
    // No is the default answer, so a hasty Enter keeps the unsaved definition.
    return promptQuestion(kCaption, composed + " being defined is not saved.\nReplace it by " + replacement + " ?",
                          PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) == PROMPT_YES;
}

// Empties the page for a new definition and shows it. With `ask`, a user already on the Define tab
// confirms the clearing itself, while from another tab the question comes only when unsaved work
// would be lost. Without `ask` nothing is asked.
void CSummary::OnClearAll(bool ask)
{
    if (ask && m_tabs->currentIndex() == kDefineTab &&
        promptQuestion(kCaption, "Are you sure you want to clear all ?", PromptButtons::YesNo, PROMPT_NO) !=
            PROMPT_YES)
        return;
    // New from the list or a result: the definition being composed is not replaced unasked.
    if (ask && m_tabs->currentIndex() != kDefineTab && !MayReplaceComposed("a new summary"))
        return;
    m_definitionName.clear();
    SetFormReadOnly(*m_define, false);
    m_defName->clear();
    m_defComment->clear();
    m_sourceType->setCurrentIndex(3);
    OnSourceTypeChange();
    m_filterType->setCurrentIndex(0);
    // Refilling the formats leaves none selected, so OnFilterChange also empties m_page's fields;
    // the tuples are a separate part of the page and are removed below.
    OnFilterTypeChange();
    m_fieldList->clear();
    m_page.RemoveAll();
    FillTupleList(-1);
    SetFilterListsEnabled(true);
    // A new definition's form is read-only for a profile that may not add summaries.
    ShowReadOnlyUnless(*m_define, SummaryChangeRefusal(g_god, g_god.user(), std::string()).empty(), g_god.user(),
                       conf_ListText("Summary_List"));
    m_defComposing = false;
    SelectTab(kDefineTab);
}

// Checks the name, the format, the tuples and then the rights, each failure ending the save with
// the page untouched. Only after that does it ask about overwriting, write the definition and
// return to the summary list.
void CSummary::OnSaveDefinition()
{
    const std::string name = m_defName->text().toStdString();
    if (name.empty()) {
        Warn("You must enter a name");
        return;
    }
    if (!CheckNameField(name, "summary name"))
        return;
    QListWidgetItem* filter = SelectedFilter();
    if (filter == nullptr) {
        Warn("You must select a filter");
        return;
    }
    if (m_page.Tuples().empty()) {
        Warn("Can't save an empty summary");
        return;
    }
    const GodNode* stored = ProcessNode() != nullptr ? ProcessNode()->find_child("Summary_List") : nullptr;
    // The rights are checked before any node is created. The refused save is recorded as an
    // attempt to modify when the name is already stored, else as an attempt to create.
    if (const std::string refusal = SummaryChangeRefusal(g_god, g_god.user(), name); !refusal.empty()) {
        AddHistory(stored != nullptr && stored->find_child(name) ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, name);
        Warn(refusal);
        return;
    }
    GodNode* process = ProcessNode();
    if (process == nullptr)
        process = &conf_MakeChild(g_god, "process");
    GodNode& list = conf_MakeChild(*process, "Summary_List");
    if (!list.is_smp())
        list.make_smp();
    const bool exists = list.has_key(name);
    // Saving the loaded definition under its own name needs no question. With "daily" loaded,
    // saving as "daily" goes straight on, while saving as an existing "weekly" asks first, with No
    // as the default.
    if (exists && name != m_definitionName &&
        promptQuestion(kCaption, "A summary already exists with this name,\nare you sure you want to overwrite it ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::None) != PROMPT_YES)
        return;
    SummaryDefinitionHeader header;
    header.comment = m_defComment->text().toStdString();
    header.filterName = filter->text().toStdString();
    // Stored relative to the install folder; LoadDefinition turns it back into an absolute path
    // with the same InstallPath.
    header.srcName = m_source->currentIndex() >= 0 ? MakeRelativePath(m_source->currentText().toStdString(), InstallPath())
                                                   : std::string();
    header.srcType = m_sourceType->currentIndex() >= 0 ? m_sourceType->currentIndex() : 3;
    // The store checks the rights once more: whatever it refuses is recorded once as an attempt.
    // Saved once written where the next start reads it: a file that cannot be written leaves the
    // stored definition (or none) as it was, said and recorded once.
    std::string refusal;
    EntryChange change;
    change.parent = &list;
    change.key = name;
    change.change = [&] {
        refusal = m_page.Save(list, name, header, g_god.user());
        return refusal.empty();
    };
    change.write = [](std::filesystem::path&) { return conf_StoreTree("process"); };
    change.what = conf_EntryText("Summary_List", name);
    change.attempt = exists ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT;
    change.module = "summary";
    change.item = name;
    change.say = [](const std::string& words) { Warn(words); };
    change.record = [](int action, const std::string&, const std::string& item) { AddHistory(action, item); };
    switch (conf_WriteEntryChange(change)) {
    // The change step failed, so `refusal` holds the words Save returned; it is recorded and said
    // here. NotWritten adds nothing, as that outcome is reported through the say and record
    // functions given above.
    case EntryWrite::NotMade:
        AddHistory(exists ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, name);
        Warn(refusal);
        return;
    case EntryWrite::NotWritten: return;
    case EntryWrite::Written: break;
    }
    AddHistory(exists ? HIST_MODIFY : HIST_CREATE, name);
    // From now on this is the loaded definition, so saving it again under this name asks nothing.
    m_definitionName = name;
    m_defComposing = false;
    RefreshSummaryList();
    SelectTab(kListTab);
}

// Fills the page from the stored summary `name`, in an order that matters: the source type before
// the source, the equipment type before the format, the format before the tuples, since each step
// rebuilds the list the next one selects from. It does not ask about a definition being composed;
// MayReplaceComposed is there for callers.
void CSummary::LoadDefinition(const std::string& name)
{
    // Filled as an editable page, so that the page's own states hold; made read-only after.
    SetFormReadOnly(*m_define, false);
    GodNode* process = ProcessNode();
    const GodNode* list = process != nullptr ? process->find_child("Summary_List") : nullptr;
    SummaryDefinitionHeader header;
    // Shared by the two ways reading can fail: a header that cannot be read and tuples that cannot
    // be loaded. It empties the name, comment, fields and tuples, so that no half-loaded
    // definition stays to be saved.
    auto fail = [&] {
        promptMessage(kCaption, "Error reading configuration", PromptIcon::Error);
        m_defName->clear();
        m_defComment->clear();
        m_fieldList->clear();
        m_page.ClearFields();
        m_page.RemoveAll();
        FillTupleList(-1);
        m_defComposing = false;
    };
    m_fieldList->clear();
    m_page.RemoveAll();
    FillTupleList(-1);
    if (!SummaryDefinitionPage::ReadHeader(list, name, header)) {
        fail();
        return;
    }
    m_defName->setText(BytesToQString(name));
    m_defComment->setText(BytesToQString(header.comment));
    // A stored type outside 0 to 3 is read as ANY: 2 stays COLLECT, 7 becomes 3.
    m_sourceType->setCurrentIndex(header.srcType >= 0 && header.srcType <= 3 ? header.srcType : 3);
    OnSourceTypeChange();
    const QString source = BytesToQString(MakeAbsolutePath(header.srcName, InstallPath()));
    int at = -1;
    // Takes the first entry that begins with the stored source, ignoring case.
    for (int i = 0; i < m_source->count() && at < 0; ++i)
        if (m_source->itemText(i).startsWith(source, Qt::CaseInsensitive))
            at = i;
    // A source that is not listed, such as a collect since removed, is added so that saving again
    // keeps it. A FILE source always comes this way, because its list has just been emptied.
    if (at < 0 && !source.isEmpty()) {
        m_source->addItem(source);
        at = m_source->count() - 1;
    }
    m_source->setCurrentIndex(at);

    // The equipment type whose alias begins the filter's name, else all types.
    const std::string alias = header.filterName.substr(0, header.filterName.find("->") == std::string::npos
                                                               ? 0
                                                               : header.filterName.find("->"));
    QString type = QStringLiteral("(ALL TYPES)");
    if (const GodNode* env = g_god.find_child("environment"))
        if (const GodNode* types = env->find_child("Admin_List"); types != nullptr && types->is_smp())
            for (const auto& entry : *types->smp_map()) {
                // With a filter named "fw->deny" the alias is "fw", and the type whose AliasName
                // is "fw" is chosen. If several types share the alias, the last one in the map's
                // order wins.
                const GodNode* a = entry.second->is_smp() ? entry.second->find_child("AliasName") : nullptr;
                if (a != nullptr && a->is_str() && a->str_value() == alias)
                    type = BytesToQString(entry.first);
            }
    SetFilterListsEnabled(true);
    m_filterType->setCurrentText(type);
    OnFilterTypeChange();
    const auto found = m_filters->findItems(BytesToQString(header.filterName), Qt::MatchStartsWith);
    if (!found.isEmpty()) {
        m_filters->setCurrentItem(found.first());
        OnFilterChange();
    }
    // Looked up by exact name among all stored formats, not in the list on the page, which holds
    // only one type's formats for this user. A format merely absent from that list is not reported
    // as gone.
    bool filterExists = false;
    if (const GodNode* logs = g_god.find_child("Logs"))
        if (const GodNode* filters = logs->find_child("Filters"); filters != nullptr && filters->vec_list() != nullptr)
            for (const auto& f : *filters->vec_list()) {
                const GodNode* n = f->find_child("Name");
                if (n != nullptr && n->is_str() && n->str_value() == header.filterName)
                    filterExists = true;
            }
    // The definition still opens with its name, comment and source, but without tuples, which
    // leaves the format lists free for choosing another one.
    if (!filterExists) {
        Warn("The filter used to create this Summary no longer exists, fields cleared");
    } else {
        bool broken = false;
        if (!m_page.LoadTuples(list, name, broken)) {
            fail();
            return;
        }
        FillTupleList(-1);
        // Tuples that could be loaded stay on the page; the user is told that some are incomplete
        // or absent.
        if (broken)
            Warn("The filter used to create this Summary has changed, some fields could not be loaded");
    }
    SetFilterListsEnabled(m_page.Tuples().empty());
    m_definitionName = name;
    // A profile that may only view the summary sees its definition and changes nothing in it.
    ShowReadOnlyUnless(*m_define, SummaryChangeRefusal(g_god, g_god.user(), name).empty(), g_god.user(),
                       conf_EntryText("Summary_List", name));
    // Cleared after the filling, because selecting the format above ran the selection handler,
    // which marks the definition as composed.
    m_defComposing = false;
    SelectTab(kDefineTab);
}
