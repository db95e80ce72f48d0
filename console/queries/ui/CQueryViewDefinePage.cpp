// The Requester view's Define page: the query form (name, method, source,
// log formats and fields), its controls read into the form model and back,
// checking and saving the query.

#include "console/queries/ui/CQueryView.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"

#include "common/config/ConfRights.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/queries/ui/CQueryViewShared.h"
#include "common/logformat/FormatsOfType.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace query_view;

// Builds the query form and moves a query between its controls, the model m_form and the stored
// queries under the requester node. FormFromControls runs before m_form is checked, compared or
// saved; ControlsFromForm carries the model the other way. The pickers cascade: the filter type
// fills the log formats, the current format fills its fields, and a click on a field adds a
// statement. m_loadedName holds the name the form was loaded from or last saved under, and decides
// whether a save counts as a change or a creation.
void CQueryView::BuildDefinePage(QWidget* page)
{
    m_name = new QLineEdit(page);
    m_name->setMaxLength(64);
    m_method = new QComboBox(page);
    m_method->addItems({"ALL", "FIRST"});
    m_occurrences = new QLineEdit("0", page);
    m_occurrences->setMaxLength(5);
    // The validator accepts digits or nothing at all, so with the length limit the text is empty
    // or a number up to 99999. The line edit is the validator's parent and deletes it.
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
    // Seven widths for eight columns: the last one, Type at index 7, is hidden below and needs
    // none.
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
    // A null slot marks Check, which needs an argument for CheckOrRun and is therefore connected
    // through a lambda in the loop below.
    const std::pair<const char*, void (CQueryView::*)()> commands[] = {
        {"Move Up", &CQueryView::OnMoveUp},   {"Move Down", &CQueryView::OnMoveDown},
        {"Check", nullptr},                   {"Remove Selected", &CQueryView::OnRemoveSelected},
        {"Remove All", &CQueryView::OnRemoveAll},
    };
    for (const auto& [label, slot] : commands) {
        auto* b = new QPushButton(label, page);
        b->setObjectName(label);
        buttons->addWidget(b);
        if (slot) {
            connect(b, &QPushButton::clicked, this, slot);
        } else {
            // Checking changes nothing: offered on a query shown read-only too.
            b->setProperty("tessReadOnlyKeep", true);
            connect(b, &QPushButton::clicked, this, [this] { CheckOrRun(true); });
        }
    }
    // The filter type only chooses which log formats are listed; a click on a field adds a
    // statement to the form.
    m_filterType->setProperty("tessReadOnlyKeep", true);
    m_fields->setProperty("tessReadOnlyInput", true);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addLayout(pickers, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_statements, 1);

    // ALL takes no occurrence count, so the field is disabled and put back to 0. ControlsFromForm
    // blocks this signal while it fills the form, or a stored count could be overwritten here.
    connect(m_method, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_occurrences->setEnabled(index != QMETHOD_ALL);
        if (index == QMETHOD_ALL)
            m_occurrences->setText("0");
    });
    // The source controls follow the type: Browse and free typing for FILE, a disabled box for
    // ANY. The list is rebuilt last, so entries of the former type do not stay on offer.
    connect(m_sourceType, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_browse->setEnabled(index == QSRC_FILE);
        m_source->setEnabled(index != QSRC_ANY);
        // A file's path may be typed as well as browsed for.
        m_source->setEditable(index == QSRC_FILE);
        FillSources();
    });
    // A browsed path replaces the whole list and becomes its single entry. When no path comes
    // back, the former source stays.
    connect(m_browse, &QPushButton::clicked, this, [this] {
        if (std::optional<QString> path = BrowseLogFile(this)) {
            m_source->clear();
            m_source->addItem(*path);
            m_source->setCurrentIndex(0);
        }
    });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so filling
    // the form from a stored query does not move the filter type through this handler.
    connect(m_source, &QComboBox::activated, this, [this](int) {
        if (m_sourceType->currentIndex() == QSRC_LOG || m_sourceType->currentIndex() == QSRC_COLLECT)
            SelectFilterType(QueryForm::FilterTypeOfSource(g_god, m_sourceType->currentIndex(),
                                                           QStringToBytes(m_source->currentText())));
    });
    connect(m_filterType, &QComboBox::currentIndexChanged, this, [this](int) { FillFilters(); });
    connect(m_filters, &QListWidget::currentRowChanged, this, [this](int) { FillFields(); });
    // The log format comes from the current row of the other list and the field's format number
    // from the item's UserRole data, where FillFields put it. Both are needed to add a statement.
    connect(m_fields, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        QListWidgetItem* filter = m_filters->currentItem();
        if (!item)
            return;
        if (!filter) {
            Warn("The signature for this filter differ from the one used with the statement(s)");
        } else {
            OnAddStatement(QStringToBytes(filter->text()), QStringToBytes(item->text()), item->data(Qt::UserRole).toInt());
        }
        // The click has already been turned into a statement, so no field is left selected or
        // current.
        m_fields->clearSelection();
        m_fields->setCurrentRow(-1);
    });
    connect(m_statements, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnEditStatement(); });
    connect(m_statements, &QTableWidget::cellClicked, this, &CQueryView::OnStatementClick);
    // For a scroll area Qt gives the menu position in viewport coordinates, hence the mapping
    // through the viewport. A dismissed menu returns null, which matches none of the actions.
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

// ---- Define page ------------------------------------------------------------------------

void CQueryView::ResetForm()
{
    // Filled as an editable page, so that the page's own states hold; made read-only after.
    SetFormReadOnly(*m_definePage, false);
    m_form.Reset();
    // With no loaded name, saving the form under a new name is recorded as a creation, and
    // UnsavedQueryTitles finds no stored query to compare with.
    m_loadedName.clear();
    ControlsFromForm();
    // The first entry tells whether the type list has been built. Once it is there, later resets
    // keep the list and just select its first entry again.
    if (m_filterType->count() == 0 || m_filterType->itemText(0) != "(ALL TYPES)") {
        // Clearing and refilling the combo changes its current index, and each change would run
        // FillFilters on a half-built list. The block ends with this scope, before the index is
        // set below.
        QSignalBlocker block(m_filterType);
        m_filterType->clear();
        m_filterType->addItems({"(ALL TYPES)", "(NO TYPE)"});
        if (const GodNode* env = g_god.find_child("environment"))
            if (const GodNode* admin = env->find_child("Admin_List"); admin && admin->smp_map())
                for (const std::string& name : conf_VisibleKeys(*admin, confCurrentProfile()))
                    m_filterType->addItem(BytesToQString(name));
    }
    m_filterType->setCurrentIndex(0);
    // After a refill index 0 is already current, so setCurrentIndex sends no signal and the
    // formats would stay unfilled without this call.
    FillFilters();
    // A new query's form is read-only for a profile that may not make queries.
    const GodNode* requester = Requester();
    ShowReadOnlyUnless(*m_definePage, !requester || QueryChangeRefusal(*requester).empty(), g_god.user(),
                       conf_ListText("requester"));
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->UpdateCommandUI();
}

// Returns one title when the form holds statements that differ from what is stored, otherwise an
// empty list. A page not yet built or shown read-only has nothing to save. The call also refreshes
// m_form from the controls.
std::vector<std::string> CQueryView::UnsavedQueryTitles()
{
    if (!m_initialised || DefineReadOnly())
        return {};
    FormFromControls();
    // A name or source without any statement does not count as unsaved work, as OnSaveQuery would
    // refuse it anyway.
    if (m_form.Rows().empty())
        return {};
    const GodNode* requester = Requester();
    // The stored query is compared only while the name is still the loaded one. If "A" was loaded
    // and the name box now says "B", stored is null and "B" is reported, even with the same
    // statements.
    const GodNode* stored =
        requester && !m_loadedName.empty() && m_form.name == m_loadedName ? requester->find_child(m_loadedName) : nullptr;
    if (stored) {
        const QueryDefinition kept = ReadQueryDefinition(*stored);
        // When the form yields no complete definition, the statements alone are compared, so a
        // source that cannot be expressed does not by itself make the query unsaved.
        const std::optional<QueryDefinition> shown = m_form.ToDefinition(ProgramFolderText());
        if (shown ? *shown == kept : kept.statements == m_form.Rows())
            return {};
    }
    return {m_form.name.empty() ? std::string("(no name)") : m_form.name};
}

bool CQueryView::DefineReadOnly() const
{
    return IsFormReadOnly(*m_definePage);
}

void CQueryView::SelectFilterType(const std::string& type)
{
    // The first entry that begins with the type; none (or no type) selects "(ALL TYPES)".
    int index = type.empty() ? 0 : m_filterType->findText(BytesToQString(type), Qt::MatchStartsWith);
    if (index < 0)
        index = 0;
    // Qt sends currentIndexChanged only for a real change. Selecting the type that is already
    // current therefore fills the formats directly; in the other case the signal does it.
    if (index == m_filterType->currentIndex())
        FillFilters();
    else
        m_filterType->setCurrentIndex(index);
}

// Fills the source list for LOG and COLLECT and leaves it empty for FILE and ANY. ControlsFromForm
// selects or adds the form's own source after this call.
void CQueryView::FillSources()
{
    const QString current = m_source->currentText();
    m_source->clear();
    // The list of reference logs comes from a hook that may be unset; the list then stays empty.
    if (m_sourceType->currentIndex() == QSRC_LOG && Modules().listReferenceLogs) {
        for (const std::string& name : Modules().listReferenceLogs())
            m_source->addItem(BytesToQString(name));
    } else if (m_sourceType->currentIndex() == QSRC_COLLECT) {
        if (const GodNode* process = g_god.find_child("process"))
            if (const GodNode* list = process->find_child("Collect_List"); list && list->smp_map())
                for (const std::string& name : conf_VisibleKeys(*list, confCurrentProfile()))
                    m_source->addItem(BytesToQString(name));
    }
    (void)current;
}

void CQueryView::FillFilters()
{
    // The format's name is kept as text, because clearing the list deletes its items.
    const QString remembered = m_filters->currentItem() ? m_filters->currentItem()->text() : QString();
    m_filters->clear();
    m_fields->clear();
    for (const std::string& name : LogFormatsOfType(g_god, QStringToBytes(m_filterType->currentText()), g_god.user()))
        m_filters->addItem(BytesToQString(name));
    // The remembered format is selected again if the new type still lists it, otherwise the first
    // in sorted order. With an empty list item(0) is null and there is no current format.
    QList<QListWidgetItem*> again = m_filters->findItems(remembered, Qt::MatchStartsWith);
    m_filters->setCurrentItem(again.isEmpty() ? m_filters->item(0) : again.front());
    // The row signal may already have filled the fields, but it stays silent when the current row
    // did not change. FillFields clears its list first, so a second run adds no duplicates.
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
    const std::string key = QStringToBytes(filter->text());
    // The scan does not stop at the first match: if two entries under Filters carry the same name,
    // the fields of both are listed.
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
            // A field is offered only with a name and an integer format other than -1. The number
            // travels with the item and is passed to OnAddStatement on a click.
            if (!name || !format || !format->is_int() || format->int_value() == -1)
                continue;
            // Giving the list as parent both inserts the item and hands its ownership to the list.
            auto* item = new QListWidgetItem(BytesToQString(name->str_value()), m_fields);
            item->setData(Qt::UserRole, format->int_value());
        }
    }
}

// Copies the name, method, count and source into m_form. The statements are not read from the
// table; m_form keeps its rows through this call.
void CQueryView::FormFromControls()
{
    m_form.name = QStringToBytes(m_name->text());
    // A combo without a current entry reports -1, which is stored as method 0.
    m_form.method = m_method->currentIndex() < 0 ? 0 : m_method->currentIndex();
    m_form.occurrences = QStringToBytes(m_occurrences->text());
    m_form.sourceType = m_sourceType->currentIndex();
    m_form.sourceName = m_form.sourceType == QSRC_ANY ? std::string() : QStringToBytes(m_source->currentText());
}

void CQueryView::ControlsFromForm()
{
    m_name->setText(BytesToQString(m_form.name));
    // The form offers ALL and FIRST; a stored query of method LAST shows it,
    // and keeps it when saved again.
    const QSignalBlocker blockMethod(m_method);
    // LAST is added only while the count equals QMETHOD_LAST, so the new entry gets exactly that
    // index and index and method number stay the same. Once added, the count is higher and it
    // cannot be added twice.
    if (m_form.method == QMETHOD_LAST && m_method->count() == QMETHOD_LAST)
        m_method->addItem(kQueryMethodNames[QMETHOD_LAST]);
    else if (m_form.method != QMETHOD_LAST && m_method->count() > QMETHOD_LAST)
        m_method->removeItem(QMETHOD_LAST);
    m_method->setCurrentIndex(m_form.method == QMETHOD_FIRST || m_form.method == QMETHOD_LAST ? m_form.method : 0);
    m_occurrences->setText(BytesToQString(m_form.occurrences));
    // The method's signal is blocked here, so the state its handler would have set is set by hand.
    m_occurrences->setEnabled(m_method->currentIndex() != QMETHOD_ALL);
    m_sourceType->setCurrentIndex(m_form.sourceType);
    // If the source type was already the current one, no signal was sent and its handler did not
    // run, so the button state and the source list are renewed explicitly.
    m_browse->setEnabled(m_form.sourceType == QSRC_FILE);
    FillSources();
    if (!m_form.sourceName.empty()) {
        int i = m_source->findText(BytesToQString(m_form.sourceName));
        // A source absent from the list is added, so that opening and saving a query does not lose
        // it. For FILE the list is empty at this point: findText gives -1, the path is added and i
        // becomes 0.
        if (i < 0) {
            m_source->addItem(BytesToQString(m_form.sourceName));
            i = m_source->count() - 1;
        }
        m_source->setCurrentIndex(i);
    }
    RefreshStatements();
}

// Gathers what ValidateQuery needs from the configuration. Pass true for the query in the form and
// false for a stored one; with false the source controls are not looked at, since they may show
// another query.
QueryCheckContext CQueryView::CheckContext(bool formShown) const
{
    QueryCheckContext c;
    c.logs = g_god.find_child("Logs");
    if (const GodNode* process = g_god.find_child("process"))
        c.collectList = process->find_child("Collect_List");
    c.programFolder = ProgramFolderText();
    c.resolveReferenceLog = Modules().resolveReferenceLog;
    c.formWithoutSource =
        formShown && m_source->currentText().trimmed().isEmpty() && m_sourceType->currentIndex() != QSRC_ANY;
    return c;
}

// Checks the query as it stands in the form, saved or not, and applies it unless checkOnly is set.
// Any failure stops it before ApplyQuery.
void CQueryView::CheckOrRun(bool checkOnly)
{
    FormFromControls();
    QueryDefinition query;
    // Without a complete definition the statements are still passed on for checking, and the
    // context reports a blank source box through formWithoutSource.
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

// Saves the form under its name, with the checks in order: name, at least one statement, the
// requester node, then those of SaveQuery. The form's name and m_loadedName change only after a
// successful save.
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
        promptMessage(kCaption, conf_UserMessage(g_god.status(), g_god.user(), conf_ListText("requester")),
                      PromptIcon::Error);
        return;
    }
    if (!query) {
        // No source selected: the save refuses it after its other checks.
        query = QueryDefinition{};
        // The statements go along so that SaveQuery can still check them; the source is the bare
        // tag with no path behind it.
        query->statements = m_form.Rows();
        query->source = kSourceFileTag;
    }
    // SaveQuery gets both the new name and the loaded one, so it can tell saving the same query
    // from saving under another name.
    const QuerySaveResult result = SaveQuery(*requester, name, m_loadedName, *query);
    if (!result.saved) {
        // A refusal and a file that could not be written are recorded once as the attempt.
        if (result.refused || result.unwritten)
            History(name == m_loadedName ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, name);
        Warn(result.message);
        return;
    }
    // A query loaded as "A" and saved as "B" is recorded as the creation of "B". This must come
    // before m_loadedName is updated, or each save would look like a modification.
    History(name == m_loadedName ? HIST_MODIFY : HIST_CREATE, name);
    m_loadedName = name;
    m_form.name = name;
    m_name->setText(BytesToQString(name));
    // The list is rebuilt and sorted again, so row numbers from before are void and the saved
    // query is looked up by name.
    FillQueryList();
    // The list shows the saved query selected, ready for Apply.
    for (int r = 0; r < m_queryList->rowCount(); ++r)
        if (m_queryList->item(r, 0) && QStringToBytes(m_queryList->item(r, 0)->text()) == name) {
            // SelectedQueryName needs a current row as well as a selection, so both are set here.
            m_queryList->selectRow(r);
            m_queryList->setCurrentCell(r, 0);
            m_queryList->scrollToItem(m_queryList->item(r, 0));
        }
    SelectTab(0);
}
