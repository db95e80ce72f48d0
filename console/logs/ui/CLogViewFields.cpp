// The fields of the format defined on the filter-definition view's Define
// page: picking the line, adding, modifying and removing fields, clearing
// them, and the predefined fields.

#include "console/logs/ui/CLogView.h"

#include "common/config/ConfRights.h"
#include "common/config/GodGlobals.h"
#include "common/logformat/PredefinedFields.h"
#include "common/platform/Prompt.h"
#include "console/filters/FieldDialogModel.h"
#include "console/filters/ui/CFieldDlg.h"
#include "console/filters/ui/CPredefinedFieldsDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ui/CLogViewShared.h"
#include "console/logs/ui/FieldListModel.h"
#include "console/logs/ui/LogBlockModel.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

using namespace log_view;

// ---- field definition ---------------------------------------------------------------------------

bool CLogView::FieldDialog(FieldDef& record, bool isNew)
{
    FieldDialogModel model(isNew ? FieldDialogModel::NewMode : FieldDialogModel::EditMode, record, m_editor);
    CFieldDlg dialog(model, this);
    return RunModal(dialog) == QDialog::Accepted;
}

void CLogView::OnPickLine()
{
    if (m_defineReadOnly) return;  // the line on the page says why
    const int row = SelectedLogRow();
    if (row < 0) {
        warn("No selected item");
        return;
    }
    m_rememberedRow = row;
    // A line is picked up to a NUL byte, where the split stops reading it.
    const auto upToNul = [](const std::string& line) { return line.substr(0, line.find('\0')); };
    const std::string text = upToNul(m_logModel->Rows()[static_cast<size_t>(row)].text);
    if (text.empty()) return;
    if (m_editor.FieldCount() > 0) {
        std::string cut = text.substr(0, text.find_first_of("\r\n"));
        if (cut.size() > static_cast<size_t>(kPickedLineBytes)) cut.resize(kPickedLineBytes);
        if (cut == m_editor.PickedLine()) return;
        if (promptQuestion(kCaption, "Warning : Picking a new line will erase all currently defined fields",
                           PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
            return;
    }
    m_editor.PickLine(text);
    // The lines around the picked one: the Field dialog tries its proposals on them. As many
    // as a proposal can be tried on at once, so that a key missing from a few lines of the
    // log is not proposed Mandatory.
    {
        constexpr int kNeighbours = 1000;
        const auto& rows = m_logModel->Rows();
        const int first = std::max(0, row - kNeighbours);
        const int last = std::min(static_cast<int>(rows.size()) - 1, row + kNeighbours);
        std::vector<std::string> neighbours;
        for (int r = first; r <= last; ++r)
            if (r != row && !upToNul(rows[static_cast<size_t>(r)].text).empty())
                neighbours.push_back(upToNul(rows[static_cast<size_t>(r)].text));
        m_editor.SetNeighbourLines(std::move(neighbours));
    }
    RefreshFieldList();
    m_scrollPos = 0;
    {
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(0);
    }
    m_filterCombo->setCurrentIndex(-1);
    m_prevTab = -1;
    RedrawPickedLine();
}

void CLogView::RefreshFieldList()
{
    m_fieldModel->SetRows(m_editor.FieldRows(LookupMappedField));
    UpdateClearAll();
}

void CLogView::UpdateClearAll()
{
    // Offered while there is something to clear: a field, a picked line, or a filter in the combo.
    Button(IDC_CLEAR_ALL)->setEnabled(!m_defineReadOnly && (m_editor.FieldCount() > 0 || m_editor.IsPicked() ||
                                                            m_filterCombo->currentIndex() >= 0));
}

void CLogView::UpdateDefineRights()
{
    // The format shown when it is a stored one; otherwise a new format, which joins the list.
    const std::string name = m_editor.Name();
    const std::vector<std::string> stored = name.empty() ? std::vector<std::string>() : logsconf::FilterNames();
    const bool isStored = std::find(stored.begin(), stored.end(), name) != stored.end();
    const bool readOnly = !logsconf::FilterChangeRefusal(isStored ? name : std::string()).empty();
    m_readOnlyLine->setText(QString::fromStdString(
        ReadOnlyReason(g_god.user(), isStored ? conf_EntryText("Filters", name) : conf_ListText("Filters"))));
    const bool changed = readOnly != m_defineReadOnly;
    m_defineReadOnly = readOnly;
    for (int id : {IDC_PICK_LINE, IDC_PREDEF, IDC_ADD_FIELD, IDC_MODIFY_FIELD, IDC_REMOVE_FIELD, IDC_SAVE_FILTER})
        Button(id)->setEnabled(!readOnly);
    if (changed && m_curTab == 1)
        LayoutDefinePage(width(), height());
}

void CLogView::OnAddField()
{
    if (m_defineReadOnly) return;  // the line on the page says why
    if (m_editor.Selection().Empty()) {
        // A field is defined on a value of the picked line: say so rather than do nothing.
        promptMessage(kCaption, "Select a value in the picked line first.", PromptIcon::Information);
        return;
    }
    if (m_editor.AddField(true, [this](FilterEditor&, FieldDef& record, bool isNew) { return FieldDialog(record, isNew); }))
        RefreshFieldList();
    DrawPickedLine();
}

void CLogView::OnModifyField()
{
    if (m_defineReadOnly) return;  // the line on the page says why
    const QModelIndexList rows = m_fieldList->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    if (m_editor.ModifySelectedField(row, [this](FilterEditor&, FieldDef& record, bool isNew) {
            return FieldDialog(record, isNew);
        }) >= 0)
        RefreshFieldList();
    DrawPickedLine();
}

void CLogView::OnRemoveField()
{
    if (m_defineReadOnly) return;  // the line on the page says why
    const QModelIndexList rows = m_fieldList->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    if (m_editor.RemoveSelectedField(row) < 0) return;
    RefreshFieldList();
    DrawPickedLine();
    const int count = m_fieldModel->rowCount();
    if (count > 0) {
        const int next = std::min(row, count - 1);
        m_fieldList->selectRow(next);
        m_fieldList->scrollTo(m_fieldModel->index(next, 0));
    }
    m_fieldList->setFocus();
}

void CLogView::OnClearAll()
{
    if (m_defineReadOnly) return;  // the line on the page says why
    if (m_editor.FieldCount() == 0) {
        ClearFields(true);
        return;
    }
    const int answer = promptQuestion(kCaption, "Do you want to clear the selected line after removing all defined fields ",
                                      PromptButtons::YesNoCancel, PROMPT_CANCEL, PromptIcon::Warning);
    if (answer == PROMPT_YES)
        ClearFields(true);
    else if (answer == PROMPT_NO)
        ClearFields(false);
}

namespace {

// What a format of the Define page is, as far as a person composes it.
std::string FormatShape(const FilterEditor& editor)
{
    std::string shape = editor.Name() + '\x1f' + editor.WordSeparators() + '\x1f' + editor.Separator();
    for (int i = 0; i < editor.FieldCount(); ++i) {
        const FieldDef* f = editor.FieldAt(i);
        if (f == nullptr)
            continue;
        shape += '\x1e';
        for (int32_t n : {f->iStart, f->iStop, f->Mandatory, f->Format, f->WordCount, f->WordNumber,
                          int32_t(f->BaseWordNum), int32_t(f->ListSeparator), f->cRules, f->SepNum, f->num_id})
            shape += std::to_string(n) + ',';
        for (const char* text : {f->Name, f->Value, f->Prefix, f->Suffix, f->comment})
            shape += std::string(text) + '\x1f';
        for (int r = 0; r < f->cRules && r < kRuleSlots; ++r)
            shape += std::to_string(f->rules[r].Operator1) + ',' + std::to_string(f->rules[r].Operator2) + ',' +
                     f->rules[r].Operand1 + '\x1f' + f->rules[r].Operand2 + '\x1f';
    }
    return shape;
}

} // namespace

bool CLogView::IsComposingFormat() const
{
    return m_editor.FieldCount() > 0 && FormatShape(m_editor) != m_takenFormat;
}

std::string CLogView::ComposedFormatName() const
{
    const std::string name = m_editor.Name();
    return name.empty() ? std::string("[New Format]") : name;
}

bool CLogView::MayReplaceComposedFormat(const std::string& replacement)
{
    if (!IsComposingFormat())
        return true;
    return promptQuestion(kCaption,
                          "The log format \"" + ComposedFormatName() + "\" being defined is not saved.\nReplace it by " +
                              replacement + " ?",
                          PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) == PROMPT_YES;
}

void CLogView::NoteFormatTaken()
{
    m_takenFormat = FormatShape(m_editor);
}

void CLogView::ClearFields(bool resetLine)
{
    m_editor.ClearFields(resetLine);
    NoteFormatTaken();
    RefreshFieldList();
    if (resetLine) {
        // The filter whose fields were cleared is no longer the current one.
        m_filterCombo->setCurrentIndex(-1);
        m_scrollPos = 0;
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(0);
    }
    DrawPickedLine();
    m_prevTab = -1;
    RedrawPickedLine();
}

void CLogView::OnPredefFields()
{
    if (m_defineReadOnly) return;  // the line on the page says why
    if (m_editor.FieldCount() > 0 &&
        promptQuestion(kCaption, "Warning: Adding predefined fields will erase all currently defined fields",
                       PromptButtons::OkCancel, PROMPT_CANCEL, PromptIcon::Warning) != PROMPT_OK)
        return;
    PredefineFields();
    DrawPickedLine();
}

void CLogView::PredefineFields()
{
    CPredefinedFieldsDlg dialog(m_editor.PickedLine(), this);
    if (RunModal(dialog) != QDialog::Accepted || dialog.Request().mode == PREDEF_NONE) return;
    const PredefinedResult result = predefineFields(m_editor.PickedLine(), dialog.Request(), m_editor.NeighbourLines());
    m_editor.ApplyPredefined(result);
    RefreshFieldList();
}
