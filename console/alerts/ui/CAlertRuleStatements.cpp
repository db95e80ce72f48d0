// The statement list of the alert rules view's Define page: adding and
// editing statements, choosing a cell's entry from its menu, moving and
// removing them.

#include "console/alerts/ui/CAlertRule.h"

#include "common/platform/Prompt.h"
#include "console/alerts/ConditionModel.h"
#include "console/frame/ui/NameText.h"
#include "console/alerts/ui/CAlertRuleShared.h"

#include <QMenu>

using namespace alert_rule;

// Adds a condition as the last row. The column order is oper, open, fun, name, cond, arg1, arg2,
// close, and Rows and SetRows depend on the same order.
void CAlertRule::AppendStatement(const AlertCondition& c)
{
    const int row = m_statements->rowCount();
    m_statements->setRowCount(row + 1);
    // In an empty table, VALUE on Login->User becomes If, blank, VALUE, Login->User and so on; the
    // next statement starts with And. The open and close cells start blank.
    const std::array<std::string, 8> cells = {row == 0 ? "If" : "And", "", c.fun, c.name, c.op, c.arg1, c.arg2, ""};
    for (int col = 0; col < 8; ++col)
        m_statements->setItem(row, col, new QTableWidgetItem(BytesToQString(cells[static_cast<size_t>(col)])));
}

// The table itself holds the statements being edited. Editing, moving and removing one work on the
// copy made here and write it back with SetRows.
std::vector<StatementRow> CAlertRule::Rows() const
{
    std::vector<StatementRow> rows;
    auto cell = [this](int r, int c) {
        const QTableWidgetItem* item = m_statements->item(r, c);
        // A cell without an item reads as an empty string, so a partly filled row is still usable.
        return item ? QStringToBytes(item->text()) : std::string();
    };
    for (int r = 0; r < m_statements->rowCount(); ++r)
        rows.push_back({cell(r, 0), cell(r, 1), cell(r, 2), cell(r, 3), cell(r, 4), cell(r, 5), cell(r, 6),
                        cell(r, 7)});
    return rows;
}

// Rewrites the table from the rows. The table owns the items given to setItem and deletes the ones
// they replace, so no item pointer may be kept across this call.
void CAlertRule::SetRows(const std::vector<StatementRow>& rows)
{
    m_statements->setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const StatementRow& s = rows[r];
        const std::array<const std::string*, 8> cells = {&s.oper, &s.open, &s.fun, &s.name,
                                                         &s.cond, &s.arg1, &s.arg2, &s.close};
        for (int c = 0; c < 8; ++c)
            m_statements->setItem(static_cast<int>(r), c, new QTableWidgetItem(BytesToQString(*cells[static_cast<size_t>(c)])));
    }
}

int CAlertRule::SelectedStatement() const
{
    return FirstSelectedRow(m_statements);
}

void CAlertRule::EditStatement()
{
    const int row = SelectedStatement();
    if (row < 0) {
        NoSelection();
        return;
    }
    std::vector<StatementRow> rows = Rows();
    // A reference into rows, so the writes below reach SetRows. Nothing may be added to or removed
    // from rows in between.
    StatementRow& s = rows[static_cast<size_t>(row)];
    AlertCondition c;
    c.fun = s.fun;
    c.name = s.name;
    c.op = s.cond;
    c.arg1 = s.arg1;
    c.arg2 = s.arg2;
    c.edited = true;
    // The table has no column for the field's format, so it is looked up again from the name.
    c.type = GetRuleFieldFormat(*m_context.root, s.name);
    CAddConditionDlg dialog(UserFunctionNames(m_context.root), this);
    dialog.SetCondition(c);
    if (!ConditionRunner()(dialog))
        return;
    const AlertCondition out = dialog.GetCondition();
    // Only the function, the comparison and the two arguments come back from the dialog. The name
    // and the oper, open and close cells keep what they had.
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
    // The name column ignores the entry passed in and takes the pair picked in the Filters and
    // Fields lists, written as filter->field.
    if (column == 3) {
        if (!m_filters->currentItem() || !m_fields->currentItem()) {
            promptMessage(kCaption, "No selection");
            return;
        }
        m_statements->setItem(row, 3, new QTableWidgetItem(m_filters->currentItem()->text() + "->" +
                                                           m_fields->currentItem()->text()));
        return;
    }
    m_statements->setItem(row, column, new QTableWidgetItem(BytesToQString(entry)));
}

void CAlertRule::ShowStatementMenu(int row, int column)
{
    if (column == 0 && row == 0)
        return;  // the first operator is always "If"
    // The two argument columns have no menu of their own; arguments are changed through the
    // condition dialog.
    if (column == 5 || column == 6)
        return;
    const QTableWidgetItem* nameItem = m_statements->item(row, 3);
    // The format of the statement's field decides which entries a cell offers and whether its name
    // may be replaced.
    const int32_t p = GetRuleFieldFormat(*m_context.root, nameItem ? QStringToBytes(nameItem->text()) : std::string());
    QMenu menu(this);
    QAction* edit = menu.addAction("Edit...");
    std::vector<std::pair<QAction*, std::string>> entries;
    if (column == 3) {
        // Replacing is offered only when the picked field has the same format as the present one,
        // because the other cells' choices depend on that format and stay as they are.
        if (m_filters->currentItem() && m_fields->currentItem() &&
            GetRuleFieldFormat(*m_context.root, QStringToBytes(m_filters->currentItem()->text() + "->" +
                                                    m_fields->currentItem()->text())) == p)
            entries.emplace_back(menu.addAction("Replace with selection"), std::string());
    } else {
        for (const std::string& e : StatementCellChoices(column, static_cast<size_t>(row), p))
            entries.emplace_back(menu.addAction(BytesToQString(e)), e);
    }
    const QRect cell = m_statements->visualRect(m_statements->model()->index(row, column));
    QAction* chosen = menu.exec(m_statements->viewport()->mapToGlobal(cell.bottomLeft() + QPoint(1, -1)));
    if (!chosen)
        return;
    if (chosen == edit) {
        // EditStatement works on the selected row, so the row the menu was opened on must be
        // selected first.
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
    // The move is made on the copy; when the helper reports none, the table and the selection are
    // left untouched.
    if (!(up ? MoveStatementUp(rows, at) : MoveStatementDown(rows, at)))
        return;
    SetRows(rows);
    // The selection follows the statement: moving row 2 up selects row 1, so a repeated press
    // carries the same statement further.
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
    // The removal runs on a copy and the whole table is rewritten, so anything RemoveStatement
    // does to the remaining rows reaches the table too.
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
    // With no rows left, the next statement appended starts with If again.
    m_statements->setRowCount(0);
}
