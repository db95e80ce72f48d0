// The statement list of the Requester view's Define page: adding, editing,
// removing and moving statements, and the relationship and parenthesis
// menus of its cells.

#include "console/queries/ui/CQueryView.h"

#include "common/platform/Prompt.h"
#include "console/queries/ui/CQueryViewShared.h"
#include "console/queries/values/ui/CStatementDlg.h"
#include "console/frame/ui/NameText.h"

#include <QMenu>

using namespace query_view;

void CQueryView::RefreshStatements()
{
    // Clearing the rows drops the selection, so the row number is kept and selected again if it
    // still exists. After row 2 of 5 is removed, the statement that moved up into row 2 is
    // selected.
    const int selected = m_statements->currentRow();
    m_statements->setRowCount(0);
    const auto& rows = m_form.Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const QueryStatement& s = rows[i];
        const int r = static_cast<int>(i);
        m_statements->insertRow(r);
        // OnStatementClick relies on this cell order: 0 is the relationship, 1 the opening and 6
        // the closing parentheses. The first statement has none before it to relate to and shows
        // WHERE.
        const std::string cells[8] = {i == 0 ? "WHERE" : QueryRelationshipName(s.relationship),
                                      OpeningParentheses(s.opCount),
                                      QueryForm::Parameter(s),
                                      QueryOperatorName(s.op),
                                      s.operand1,
                                      s.operand2,
                                      ClosingParentheses(s.cpCount),
                                      std::to_string(s.fieldtype)};
        for (int c = 0; c < 8; ++c)
            m_statements->setItem(r, c, new QTableWidgetItem(BytesToQString(cells[c])));
    }
    if (selected >= 0 && selected < m_statements->rowCount())
        m_statements->selectRow(selected);
    m_source->setEnabled(m_sourceType->currentIndex() != QSRC_ANY);
}

int CQueryView::SelectedStatement() const
{
    // A table can have a current row while nothing is selected, so the selection is tested first.
    if (m_statements->selectedItems().isEmpty())
        return -1;
    return m_statements->currentRow();
}

// The statements of a query shown read-only change by none of the commands below.
void CQueryView::OnAddStatement(const std::string& formatKey, const std::string& field, int32_t fieldType)
{
    if (DefineReadOnly())
        return;
    // The first statement sets the signature for those after it. For a key such as A->B, the part
    // before the first arrow, A, must occur in the first statement's parameter text. A key without
    // an arrow is not checked.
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
    // When statementAnswer is set it answers in place of the dialog, and no window opens.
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
    // These are set last because taking the dialog's statement replaces s as a whole.
    s.field = field;
    s.fieldtype = fieldType;
    // A message from AddStatement is shown as a warning, and the list is refreshed either way to
    // match the form.
    const std::string message = m_form.AddStatement(formatKey, s);
    if (!message.empty())
        Warn(message);
    RefreshStatements();
}

void CQueryView::OnEditStatement()
{
    if (DefineReadOnly())
        return;
    const int row = SelectedStatement();
    if (row < 0) {
        Warn("No selected item");
        return;
    }
    const QueryStatement& current = m_form.Rows()[static_cast<size_t>(row)];
    // The edit works on a copy; the form's row changes only through UpdateStatement, once the edit
    // is accepted.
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
    if (DefineReadOnly())
        return;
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
    if (DefineReadOnly())
        return;
    // Any answer but yes leaves the statements as they are.
    if (promptQuestion("Confirm Delete All", "Are you sure you want to delete all statements ?", PromptButtons::YesNo,
                       PROMPT_NO) != PROMPT_YES)
        return;
    m_form.RemoveAll();
    RefreshStatements();
}

void CQueryView::OnMoveUp()
{
    if (DefineReadOnly())
        return;
    const int row = SelectedStatement();
    if (row < 0) {
        Warn("No selected item");
        return;
    }
    if (m_form.MoveUp(row)) {
        RefreshStatements();
        // RefreshStatements has selected the old row number, which now holds the other statement.
        // Moving row 2 up therefore selects 2 first and then 1, so the selection follows the moved
        // statement.
        m_statements->selectRow(row - 1);
    }
}

void CQueryView::OnMoveDown()
{
    if (DefineReadOnly())
        return;
    const int row = SelectedStatement();
    if (row < 0) {
        Warn("No selected item");
        return;
    }
    // When MoveDown returns false, the list and its selection are left alone.
    if (m_form.MoveDown(row)) {
        RefreshStatements();
        m_statements->selectRow(row + 1);
    }
}

void CQueryView::OnStatementClick(int row, int column)
{
    if (DefineReadOnly())
        return;
    // Menus open on column 0 below the first row and on columns 1 and 6; other clicks do nothing.
    if (!(column == 0 && row > 0) && column != 1 && column != 6)
        return;
    QMenu menu(this);
    if (column == 0) {
        for (int r = QREL_AND; r <= QREL_XOR; ++r)
            menu.addAction(QueryRelationshipName(r))->setData(r);
    } else {
        // Each entry carries its count, 0 to 5, as data; 0 stands for no parentheses.
        for (int n = 0; n <= 5; ++n)
            menu.addAction(BytesToQString(column == 1 ? OpeningParentheses(n) : ClosingParentheses(n)))->setData(n);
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
