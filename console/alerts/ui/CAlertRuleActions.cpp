// The action list of the alert rules view's Define page: adding, editing,
// removing and moving the actions of an alert.

#include "console/alerts/ui/CAlertRule.h"

#include "common/platform/Prompt.h"
#include "console/frame/ui/NameText.h"
#include "console/alerts/ui/CAddActionDlg.h"
#include "console/alerts/ui/CAlertRuleShared.h"

using namespace alert_rule;

// Changes the alert's pending actions in memory and redraws the table from them. Row r of the
// table shows m_pending[r], so a selected row serves directly as an index. Handlers therefore
// change the vector first and call FillActionList afterwards; changing one without the other would
// make later edits hit the wrong action.
int CAlertRule::SelectedAction() const
{
    return FirstSelectedRow(m_actions);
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
    // Shrinking drops surplus rows; in those that remain, setItem deletes the old item and the
    // table owns the new one.
    m_actions->setRowCount(static_cast<int>(m_pending.size()));
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const int r = static_cast<int>(i);
        m_actions->setItem(r, 0, new QTableWidgetItem(BytesToQString(m_pending[i].name)));
        m_actions->setItem(r, 1, new QTableWidgetItem(BytesToQString(std::string(ActionTypeName(m_pending[i].type)))));
        m_actions->setItem(r, 2, new QTableWidgetItem(BytesToQString(m_pending[i].comment)));
    }
    for (int c = 0; c < 3; ++c)
        m_actions->resizeColumnToContents(c);
}

void CAlertRule::OnAddAction()
{
    // -1 stands for a new action, where OnEditAction passes the row to change. The runner returns
    // nothing, so the table is redrawn however the dialog ended.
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
    // Guards the erase against a row beyond the vector; the redraw below then brings the table
    // back in line.
    if (static_cast<size_t>(row) < m_pending.size())
        m_pending.erase(m_pending.begin() + row);
    FillActionList();
}

void CAlertRule::OnRemoveAllActions()
{
    // An empty table returns before the question is asked.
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
    // Stops at the ends. With three actions, row 2 down gives 3 >= 3 and returns, as does row 0
    // up, so at - 1 below cannot wrap. Row 1 up swaps entries 1 and 0.
    if (up ? (row == 0 || at >= m_pending.size()) : at + 1 >= m_pending.size())
        return;
    const size_t other = up ? at - 1 : at + 1;
    std::swap(m_pending[at], m_pending[other]);
    FillActionList();
    // Selects the action at its new row, so repeated clicks keep moving the same one.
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
