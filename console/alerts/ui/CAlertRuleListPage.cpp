// The alert rules view's List page: the stored alerts with their status
// boxes, editing, deleting, switching on and off and checking them, and the
// list's menu.

#include "console/alerts/ui/CAlertRule.h"
#include "common/config/ConfCascade.h"

#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/alerts/UserFunctions.h"
#include "console/frame/ui/NameText.h"
#include "console/alerts/ui/CAlertRuleShared.h"
#include "console/alerts/ui/ListDefineParts.h"
#include "console/frame/CommandGate.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/CXListCtrl.h"

#include <QMenu>
#include <QSignalBlocker>

using namespace alert_rule;

// ---------------------------------------------------------------- List page

void CAlertRule::FillAlertList()
{
    // Rebuilds the whole list from the tree. Column 0 is the status box and columns 1 to 7 are
    // text; column 1 holds the alert's name, by which the other methods here find a row's alert.
    m_list->DeleteAllItems();
    for (const AlertListRow& row : ListAlertRows(*m_context.root, m_context.programFolder)) {
        const int r = m_list->InsertItem(m_list->GetItemCount(), QString());
        m_list->SetCheckbox(r, 0, row.on ? 1 : 0);
        for (int c = 1; c < 8; ++c)
            m_list->SetItemText(r, c, BytesToQString(row.columns[static_cast<size_t>(c)]));
    }
    for (int c = 0; c < 8; ++c)
        m_list->resizeColumnToContents(c);
}

// Refreshes one alert's row without refilling the list, and appends a row when none shows the
// name. A name that isn't in the tree leaves the list as it is.
void CAlertRule::UpdateAlertRow(const std::string& name)
{
    GodNode* alert = Path(m_context.root, {"alert", "alerts"});
    alert = alert ? alert->find_child(name) : nullptr;
    if (!alert)
        return;
    const AlertListRow row = AlertRowOf(name, *alert, m_context.programFolder);
    int r = -1;
    // Rows are matched by shown text, so the name is converted the same way as when the cell was
    // filled.
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        if (m_list->GetItemText(i, 1) == BytesToQString(name))
            r = i;
    if (r < 0)
        r = m_list->InsertItem(m_list->GetItemCount(), QString());
    m_list->SetCheckbox(r, 0, row.on ? 1 : 0);
    // Every column as the entry holds it now: a cleared comment is shown cleared.
    for (int c = 1; c < 8; ++c)
        m_list->SetItemText(r, c, BytesToQString(row.columns[static_cast<size_t>(c)]));
    for (int c = 0; c < 8; ++c)
        m_list->resizeColumnToContents(c);
}

// Gives the tree key behind the selected row, or an empty string when no row is selected. Keys are
// compared in their shown form, so the result doesn't depend on the text turning back into the
// same bytes; the direct conversion serves only when no key matches.
std::string CAlertRule::SelectedAlert() const
{
    const int row = m_list->GetCurSel();
    if (row < 0)
        return {};
    const QString shown = m_list->GetItemText(row, 1);
    GodNode* alerts = Path(m_context.root, {"alert", "alerts"});
    for (const std::string& key : Keys(alerts))
        if (BytesToQString(key) == shown)
            return key;
    return QStringToBytes(shown);
}

void CAlertRule::ShowResult(const FunctionChangeResult& r)
{
    list_define::ShowChangeResult(r);
}

void CAlertRule::OnAlertCheckbox(int row)
{
    const QString shown = m_list->GetItemText(row, 1);
    // A row gets its box before its name while the list is being filled, so an empty name can mean
    // a row still under construction, for which no status may be changed.
    if (shown.isEmpty())
        return;
    std::string name = QStringToBytes(shown);
    // The same match as in SelectedAlert, but for the row passed in, which need not be the
    // selected one.
    for (const std::string& key : Keys(Path(m_context.root, {"alert", "alerts"})))
        if (BytesToQString(key) == shown)
            name = key;
    // The box's state on entry is the wanted status, not the stored one: 1 asks for on, anything
    // else for off.
    const FunctionChangeResult r = SetAlertStatus(m_context, name, m_list->GetCheckbox(row, 0) == 1);
    // The box shows the stored status before any word is said: a refused change is never seen
    // made while its refusal is open.
    m_list->SetCheckbox(row, 0, IsAlertOn(*m_context.root, name) ? 1 : 0);
    ShowResult(r);
}

void CAlertRule::OnClearAll()
{
    // Asks only when the Define page, tab 1, is in front, as its contents are about to be cleared.
    // Any answer but Yes keeps them.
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
        // OnClearAll asks its question only on tab 1, so moving to tab 0 first lets the page be
        // reset without it. The signals are held because this switch is only a step on the way to
        // the Define page.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
    OnClearAll();
    GodNode* alert = Path(m_context.root, {"alert", "alerts"});
    alert = alert ? alert->find_child(name) : nullptr;
    if (!alert)
        return;
    std::string warning;
    const AlertPage page =
        LoadAlertPage(*m_context.root, name, *alert, m_context.programFolder, m_context.resolveReferenceLog, &warning);
    // The warning doesn't stop the edit: the page is still filled with what could be loaded.
    if (!warning.empty())
        promptMessage(kCaption, warning, PromptIcon::Warning);
    ControlsFromPage(page);
    // OnClearAll emptied the loaded name and the snapshots, so they are set again, and only after
    // the controls are filled, because the rows and pickers are read back from them.
    m_loadedName = name;
    m_shownRows = PageFromControls().rows;
    NoteShownPickers();
    list_define::ShowEntryReadOnly(*m_define, m_context.root, "alerts", name);
    UpdateCommandUI();
}

void CAlertRule::OnDelete()
{
    const int row = m_list->GetCurSel();
    if (row < 0) {
        NoSelection();
        return;
    }
    // Rights before the question.
    if (const FunctionChangeResult refused = DeleteAlert(m_context, SelectedAlert(), true);
        refused.outcome == FunctionChange::Denied) {
        // Only a Denied outcome stops here. Any other outcome of this first call goes on to the
        // question, and the second call below gives the result that is shown.
        ShowResult(refused);
        return;
    }
    // An alert a job step runs stays, and the jobs are said.
    if (const std::string refusal = conf_DeleteUsersRefusal("alerts", SelectedAlert()); !refusal.empty()) {
        // The history callback is optional. When it is set, the refused attempt is noted before
        // the message opens.
        if (m_context.history)
            m_context.history(HIST_DELETE_ATTEMPT, SelectedAlert());
        promptMessage(kCaption, refusal, PromptIcon::Warning);
        return;
    }
    if (promptQuestion("Confirm Rule Delete", "Are you sure you want to delete this rule ?", PromptButtons::YesNo,
                       PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    const FunctionChangeResult r = DeleteAlert(m_context, SelectedAlert());
    ShowResult(r);
    // The row goes only after a delete that took effect, so an alert that stays in the tree stays
    // in the list.
    if (r.Changed())
        m_list->DeleteItem(row);
}

void CAlertRule::OnDeleteAll()
{
    if (m_list->GetItemCount() == 0)
        return;
    // Rights before the question.
    if (const FunctionChangeResult refused = DeleteAllAlerts(m_context, nullptr, true);
        refused.outcome == FunctionChange::Denied) {
        ShowResult(refused);
        return;
    }
    if (promptQuestion("Confirm Delete All", "Are you sure you want to delete all the alerts ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    // The list is refilled whatever the outcome, so it shows what the tree holds afterwards,
    // including alerts that were not deleted.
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
    const FunctionChangeResult r = ToggleAlertStatus(m_context, name);
    // Read back from the tree and not flipped in place, so a refused toggle leaves the box at the
    // stored status. As in OnAlertCheckbox, this comes before the message.
    m_list->SetCheckbox(row, 0, IsAlertOn(*m_context.root, name) ? 1 : 0);
    ShowResult(r);
}

// Checks the alert as stored, unlike OnCheck, which checks what is on the Define page; unsaved
// edits play no part in it.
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
        ShowCheck(CheckAlert(*m_context.root, name, *alert, m_context.programFolder, m_context.resolveReferenceLog));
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
    // The point is in viewport coordinates and the menu needs screen ones. A dismissed menu
    // returns null, which equals none of the actions, so nothing runs.
    QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at));
    if (chosen == add) {
        // As the toolbar's New: refused before an empty form is shown.
        if (!RefuseCommand(ID_RULE_NEW, {}))
            OnClearAll();
    } else if (chosen == edit)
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
