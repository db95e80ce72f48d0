// The alert rules view's Define page: the source, filter type, Filters and
// Fields pickers, the page's controls read into an alert page and back,
// checking and saving the alert.

#include "console/alerts/ui/CAlertRule.h"

#include "common/config/ConfVisible.h"
#include "common/platform/InputFiles.h"

#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/alerts/ConditionModel.h"
#include "console/alerts/UserFunctions.h"
#include "console/frame/ui/NameText.h"
#include "console/alerts/ui/CAlertRuleShared.h"
#include "console/alerts/ui/ListDefineParts.h"
#include "console/frame/PilotdeskGUIApp.h"

#include <QSignalBlocker>

using namespace alert_rule;

// ---------------------------------------------------------------- Define page

void CAlertRule::ResetDefinePage()
{
    list_define::ShowEntryReadOnly(*m_define, m_context.root, "alerts", {});
    m_name->clear();
    m_comment->clear();
    // Forgetting the loaded name and the shown snapshots makes the next save go out with an empty
    // loaded name and makes FollowStoredRules return at once.
    m_loadedName.clear();
    m_shownRows.clear();
    m_shownType.clear();
    m_shownFilter.clear();
    {
        // The type is set with its signals held, so the lines below do the work of
        // OnSourceTypeChange for AST_ANY themselves: Browse and the source box off, then the lists
        // reloaded.
        const QSignalBlocker block(m_sourceType);
        m_sourceType->setCurrentIndex(AST_ANY);
    }
    m_browse->setEnabled(false);
    m_source->setEnabled(false);
    ReloadSourceLists();
    m_statements->setRowCount(0);
    // PageFromControls hands m_pending over as the page's actions, so leftovers here would be
    // saved with the next alert.
    m_pending.clear();
    FillActionList();
}

// Refills the source box for the chosen source type and the filter type box from Admin_List.
// Earlier picks in both boxes are lost, so a caller that wants one back selects it afterwards, as
// ControlsFromPage does.
void CAlertRule::ReloadSourceLists()
{
    {
        const QSignalBlocker block(m_source);
        m_source->clear();
        const int type = m_sourceType->currentIndex();
        // For AST_FILE and AST_ANY the names stay empty and the box ends at index -1, on which
        // OnSourceChange returns.
        std::vector<std::string> names;
        if (type == AST_LOG)
            names = m_context.listReferenceLogs ? m_context.listReferenceLogs() : std::vector<std::string>{};
        else if (type == AST_COLLECT)
            if (const GodNode* collects = Path(m_context.root, {"process", "Collect_List"}))
                names = conf_VisibleKeys(*collects, m_context.root->user());
        for (const std::string& n : names)
            m_source->addItem(BytesToQString(n));
        // Sorted before the pick, so that index 0 is the first name in sorted order.
        m_source->model()->sort(0);
        m_source->setCurrentIndex(m_source->count() ? 0 : -1);
    }
    {
        const QSignalBlocker block(m_filterType);
        m_filterType->clear();
        // These two entries must keep indexes 0 and 1, since OnSourceChange selects them by
        // number.
        m_filterType->addItem("(ALL TYPES)");
        m_filterType->addItem("(NO TYPE)");
        GodNode* admin = Path(m_context.root, {"environment", "Admin_List"});
        if (admin && admin->smp_map())
            for (const std::string& key : conf_VisibleKeys(*admin, m_context.root->user()))
                m_filterType->addItem(BytesToQString(key));
        m_filterType->setCurrentIndex(0);
    }
    // Both boxes were filled with signals held, so their handlers are called by hand. With no
    // source listed, OnSourceChange returns before it refills the filters, and the second call
    // does it.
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

// Picks the filter type that belongs to the source. A file gets (ALL TYPES). A collect is followed
// from its Collect_List entry to its Equipment string, to the Equip_List entry of that name and to
// the link in EquipType. A log has no such chain here and gets (NO TYPE).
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
            collect = collect ? collect->find_child(QStringToBytes(m_source->currentText())) : nullptr;
            if (const GodNode* e = collect ? collect->find_child("Equipment") : nullptr; e && e->is_str())
                equipment = e->str_value();
        }
        GodNode* equip = Path(m_context.root, {"environment", "Equip_List"});
        equip = equip && !equipment.empty() && equipment != "(UNDEFINED)" ? equip->find_child(equipment) : nullptr;
        const GodNode* type = equip ? equip->find_child("EquipType") : nullptr;
        // A gap anywhere in the chain, or a linked type that the box doesn't list, gives -1 and so
        // index 1. A collect whose Equipment is (UNDEFINED) ends that way, at (NO TYPE).
        const int i = type && type->is_link() ? m_filterType->findText(BytesToQString(type->link_name())) : -1;
        m_filterType->setCurrentIndex(i >= 0 ? i : 1);
    }
    OnFilterTypeChange();
}

// Refills the filters for the type shown. No filter is current in the new list, so OnFilterSelect
// then leaves the fields empty until one is picked.
void CAlertRule::OnFilterTypeChange()
{
    if (m_filterType->currentIndex() < 0)
        return;
    {
        const QSignalBlocker blockFilters(m_filters);
        const QSignalBlocker blockFields(m_fields);
        m_filters->clear();
        m_fields->clear();
        for (const std::string& f : FiltersForType(*m_context.root, QStringToBytes(m_filterType->currentText())))
            m_filters->addItem(BytesToQString(f));
    }
    OnFilterSelect();
}

void CAlertRule::OnFilterSelect()
{
    // OnFieldSelect opens a dialog for the current field, so the list is rebuilt with signals held
    // and left without a current row.
    const QSignalBlocker block(m_fields);
    m_fields->clear();
    if (!m_filters->currentItem())
        return;
    for (const std::string& f : FieldsOfFilter(*m_context.root, QStringToBytes(m_filters->currentItem()->text())))
        m_fields->addItem(BytesToQString(f));
    m_fields->setCurrentRow(-1);
}

void CAlertRule::OnBrowse()
{
    const std::string start = HasApp() ? theApp().ResultPath : std::string();
    auto file = promptChooseInputFile("Open log file from",
                                           "All Files(*.*)|*.*|Text File (*.txt)|*.txt|Log File (*.log)|*.log||",
                                           start);
    // A cancelled or empty choice leaves the source box as it was.
    if (!file || file->empty())
        return;
    {
        // The path becomes the box's one item, which PageFromControls later reads as the source.
        // The filter type isn't changed; the call below only refills the filters for it.
        const QSignalBlocker block(m_source);
        m_source->clear();
        m_source->addItem(BytesToQString(*file));
        m_source->setCurrentIndex(0);
    }
    OnFilterTypeChange();
}

// Turns the picked filter and field into a new statement. Filter Login with field User gives the
// name Login->User, with VALUE as the starting function. Nothing is added unless the dialog is
// accepted, and what is added is the dialog's condition, not the one prepared here.
void CAlertRule::OnFieldSelect()
{
    if (!m_filters->currentItem() || !m_fields->currentItem())
        return;
    AlertCondition c;
    c.name = QStringToBytes(m_filters->currentItem()->text()) + "->" + QStringToBytes(m_fields->currentItem()->text());
    c.type = GetRuleFieldFormat(*m_context.root, c.name);
    c.fun = "VALUE";
    CAddConditionDlg dialog(UserFunctionNames(m_context.root), this);
    dialog.SetCondition(c);
    if (!ConditionRunner()(dialog))
        return;
    AppendStatement(dialog.GetCondition());
}

// Reads the controls without changing them. A source or filter that isn't picked gives an empty
// string, and the actions come from m_pending, not from a widget. Checking, saving and the
// comparison in FollowStoredRules read the page through here.
AlertPage CAlertRule::PageFromControls() const
{
    AlertPage page;
    page.name = QStringToBytes(m_name->text());
    page.comment = QStringToBytes(m_comment->text());
    page.sourceType = m_sourceType->currentIndex();
    page.source = m_source->currentIndex() >= 0 ? QStringToBytes(m_source->currentText()) : std::string();
    page.filterType = QStringToBytes(m_filterType->currentText());
    page.filter = m_filters->currentItem() ? QStringToBytes(m_filters->currentItem()->text()) : std::string();
    page.rows = Rows();
    page.actions = m_pending;
    return page;
}

// Fills the controls from the outside in: source type, source, filter type, filter. Each step
// refills the lists the next one selects in, so a selection made too early would be wiped by the
// refill that follows.
void CAlertRule::ControlsFromPage(const AlertPage& page)
{
    m_name->setText(BytesToQString(page.name));
    m_comment->setText(BytesToQString(page.comment));
    {
        const QSignalBlocker block(m_sourceType);
        m_sourceType->setCurrentIndex(page.sourceType);
    }
    m_browse->setEnabled(page.sourceType == AST_FILE);
    m_source->setEnabled(page.sourceType != AST_ANY);
    ReloadSourceLists();
    // The reload lists no files, so the stored path is added as the one item instead of being
    // looked up.
    if (page.sourceType == AST_FILE) {
        const QSignalBlocker block(m_source);
        m_source->clear();
        m_source->addItem(BytesToQString(page.source));
        m_source->setCurrentIndex(0);
    } else if (!page.source.empty()) {
        const QSignalBlocker block(m_source);
        SelectByPrefix(m_source, BytesToQString(page.source));
    }
    // For a log or collect the filter type is worked out from the source again, and
    // page.filterType isn't used.
    if (page.sourceType == AST_LOG || page.sourceType == AST_COLLECT) {
        OnSourceChange();
    } else if (!page.filterType.empty()) {
        const QSignalBlocker block(m_filterType);
        SelectByPrefix(m_filterType, BytesToQString(page.filterType));
    }
    // The filter type was selected with signals held, so this call is what lists its filters; the
    // filter can be selected only after it.
    OnFilterTypeChange();
    if (!page.filter.empty()) {
        {
            const QSignalBlocker block(m_filters);
            SelectByPrefix(m_filters, BytesToQString(page.filter));
        }
        OnFilterSelect();
    }
    SetRows(page.rows);
    m_pending = page.actions;
    FillActionList();
}

// Checks the page as it stands, unsaved edits included. The node is built in a scratch tree, so
// the stored alert isn't written.
void CAlertRule::OnCheck()
{
    GodTree scratch(m_context.root->user());
    const AlertPage page = PageFromControls();
    BuildAlertNode(*m_context.root, page, scratch, m_context.programFolder);
    std::string name = page.name;
    ShowCheck(CheckAlert(*m_context.root, name, scratch, m_context.programFolder, m_context.resolveReferenceLog));
}

void CAlertRule::OnSave()
{
    AlertPage page = PageFromControls();
    // The loaded name goes along with the page because the two names differ once the person has
    // edited the name box.
    const FunctionChangeResult r = SaveAlertPage(m_context, m_loadedName, page);
    // Without a change the page stays open with everything typed. Two refusals are told apart by
    // their exact text, so rewording either message where it is made would send it to ShowResult
    // instead.
    if (!r.Changed()) {
        if (r.message == "Please add at least one Action")
            promptMessage(kCaption, r.message, PromptIcon::Warning);
        else if (r.message == "Syntax Error in alert")
            promptMessage(kCaption, r.message);
        else
            ShowResult(r);
        return;
    }
    // The saved page now counts as the loaded one. FollowStoredRules compares against these rows,
    // and both FollowStored methods look the alert up by this name.
    m_loadedName = page.name;
    m_shownRows = page.rows;
    NoteShownPickers();
    UpdateAlertRow(page.name);
    ShowPage(0);
}

// Takes over statement names that have changed in the stored alert while the page is open. It acts
// only while the rows still equal those last shown, and it copies the name column alone.
void CAlertRule::FollowStoredRules()
{
    if (m_loadedName.empty() || m_shownRows.empty())
        return;
    const std::vector<StatementRow> rows = PageFromControls().rows;
    if (rows != m_shownRows)
        return;  // changed since: what the person wrote stays
    GodNode* alert = Path(m_context.root, {"alert", "alerts"});
    alert = alert ? alert->find_child(m_loadedName) : nullptr;
    if (!alert)
        return;
    const AlertPage stored = LoadAlertPage(*m_context.root, m_loadedName, *alert, m_context.programFolder,
                                           m_context.resolveReferenceLog, nullptr);
    // Rows are paired by position, so with a different count there is no sure pairing and the page
    // is left alone.
    if (stored.rows.size() != rows.size())
        return;
    // If A->x and B->y are shown and the stored names are A->x and B->z, only the second row
    // changes, to B->z. Equal lists return below without a redraw.
    std::vector<StatementRow> followed = rows;
    for (size_t i = 0; i < rows.size(); ++i)
        followed[i].name = stored.rows[i].name;
    if (followed == rows)
        return;
    SetRows(followed);
    // Read back from the table, so the next comparison is between rows that took the same route
    // through the controls.
    m_shownRows = PageFromControls().rows;
}

void CAlertRule::NoteShownPickers()
{
    // Kept as text and not as indexes, which a refill of the lists could shift.
    m_shownType = m_filterType->currentText();
    m_shownFilter = m_filters->currentItem() ? m_filters->currentItem()->text() : QString();
}

// Selects the stored alert's filter again after the lists may have changed. The filter shown isn't
// compared with the stored one here; the stored one replaces it.
void CAlertRule::FollowStoredPickers()
{
    GodNode* alert = Path(m_context.root, {"alert", "alerts"});
    alert = alert ? alert->find_child(m_loadedName) : nullptr;
    if (!alert)
        return;
    const AlertPage stored = LoadAlertPage(*m_context.root, m_loadedName, *alert, m_context.programFolder,
                                           m_context.resolveReferenceLog, nullptr);
    // The Filter Type shown stays while it is listed; one that went (its type deleted) is taken
    // as the page was filled: the type of a log or collect source is its equipment's.
    if (m_filterType->currentIndex() < 0) {
        if (stored.sourceType == AST_LOG || stored.sourceType == AST_COLLECT) {
            OnSourceChange();
        } else {
            {
                const QSignalBlocker block(m_filterType);
                SelectByPrefix(m_filterType, BytesToQString(stored.filterType.empty() ? "(ALL TYPES)" : stored.filterType));
            }
            OnFilterTypeChange();
        }
    }
    // The filter comes after the type, because refilling the filters drops the selection. Its
    // signals are held, so the fields are loaded by the direct call to OnFilterSelect.
    if (!stored.filter.empty()) {
        {
            const QSignalBlocker block(m_filters);
            SelectByPrefix(m_filters, BytesToQString(stored.filter));
        }
        OnFilterSelect();
    }
    NoteShownPickers();
}
