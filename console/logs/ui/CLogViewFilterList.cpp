// The filter-definition view's List page: the stored log formats by
// equipment type and alias, their menu, and editing, deleting, saving and
// applying a filter.

#include "console/logs/ui/CLogView.h"

#include "common/config/ConfCascade.h"
#include "common/config/ConfChange.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/filters/ui/CFilterInfoDlg.h"
#include "console/frame/CommandGate.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/ToolbarIcons.h"
#include "console/logs/FilterList.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ui/CFilterSaveDlg.h"
#include "console/logs/ui/CLogViewShared.h"
#include "console/logs/ui/LogText.h"

#include <QMenu>

#include <algorithm>

using namespace log_view;

// ---- filter list --------------------------------------------------------------------------------

void CLogView::FillFilterList(int row)
{
    m_filterList->clear();
    m_filterCombo->clear();
    const std::vector<FilterListRow> rows = BuildFilterListRows(logsconf::FilterNames(), logsconf::AliasType);
    const QIcon icon = CommandIcon(10271);
    QStringList full;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_filterList, {BytesToQString(rows[i].name), BytesToQString(rows[i].type),
                                                        BytesToQString(rows[i].alias)});
        item->setIcon(0, icon);
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        full << BytesToQString(rows[i].FullName());
    }
    std::stable_sort(full.begin(), full.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_filterCombo->addItems(full);
    m_filterCombo->setCurrentIndex(-1);
    // Columns grow to their longest text, never below their first widths nor their headers.
    static constexpr int kFilterColumnWidths[3] = {300, 250, 100};
    for (int c = 0; c < 3; ++c) {
        m_filterList->resizeColumnToContents(c);
        m_filterList->setColumnWidth(c, std::max(m_filterList->columnWidth(c), kFilterColumnWidths[c]));
        WidenColumnForTexts(m_filterList, c);
    }
    const int selected = ClampFilterRow(row, static_cast<int>(rows.size()));
    m_rememberedRow = std::max(0, selected);
    if (selected >= 0) {
        QTreeWidgetItem* item = m_filterList->topLevelItem(selected);
        m_filterList->setCurrentItem(item);
        item->setSelected(true);
        m_filterList->scrollToItem(item);
    }
}

void CLogView::OnFilterColumnClick(int column)
{
    const bool descending = m_lastSortedColumn == column;
    SortListCtrl(column, descending ? 0 : 1, m_filterList, false);
    m_lastSortedColumn = descending ? -1 : column;
}

void CLogView::OnFilterListContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    QMenu* sub = menu.addMenu(QStringLiteral("Filter"));
    const std::pair<int, const char*> items[] = {{ID_FILTER_NEW, "New..."},    {ID_FILTER_EDIT, "Edit..."},
                                                 {ID_FILTER_DELETE, "Delete"}, {ID_FILTER_APPLY, "&Apply"},
                                                 {ID_FILTER_INFO, "Info"}};
    for (const auto& [id, text] : items) {
        QAction* a = sub->addAction(QString::fromLatin1(text));
        a->setData(id);
    }
    QAction* chosen = sub->exec(m_filterList->viewport()->mapToGlobal(pos));
    if (chosen != nullptr) OnFilterCommand(chosen->data().toInt());
}

void CLogView::OnFilterCommand(int command)
{
    if (m_prevTab != 0 && m_curTab != 0) return;
    if (command == ID_FILTER_NEW) {
        // From the list's menu as from the toolbar: refused before the form is cleared.
        if (RefuseCommand(10271, {})) return;
        if (!MayReplaceComposedFormat("a new log format")) return;
        SelectTab(1);
        ClearFields(true);
        return;
    }
    QTreeWidgetItem* item = m_filterList->currentItem();
    if (!HasViewFocus(m_filterList) || item == nullptr || !item->isSelected()) {
        warn("No selected item");
        return;
    }
    const std::string fullName = FilterFullName(QStringToBytes(item->text(2)), QStringToBytes(item->text(0)));
    if (fullName.empty()) return;
    const int row = m_filterList->indexOfTopLevelItem(item);
    switch (command) {
    case ID_FILTER_EDIT: EditFilter(fullName); break;
    case ID_FILTER_DELETE: DeleteFilter(fullName, row); break;
    case ID_FILTER_APPLY: ApplyFilter(fullName); break;
    case ID_FILTER_INFO: {
        CFilterInfoDlg dialog(fullName, this);
        RunModal(dialog);
        break;
    }
    default: break;
    }
}

void CLogView::EditFilter(const std::string& fullName)
{
    // A format being composed is never replaced unasked; No keeps it, and the box names it again.
    if (!MayReplaceComposedFormat("the stored log format \"" + fullName + "\"")) {
        m_filterCombo->setCurrentIndex(m_filterCombo->findText(BytesToQString(m_editor.Name())));
        return;
    }
    SelectTab(1);
    m_editor.Selection().Clear();
    m_editor.Pool().Reset();
    RefreshFieldList();
    GodNode* logs = LogsTree();
    LogFormat* format = logs != nullptr ? buildFilter(*logs, fullName.c_str()) : nullptr;
    if (format == nullptr) {
        RedrawPickedLine();
        return;
    }
    m_editor.LoadFormat(*format);
    freeFilter(format);
    NoteFormatTaken();
    RefreshFieldList();
    const int index = m_filterCombo->findText(BytesToQString(fullName));
    m_filterCombo->setCurrentIndex(index);
    m_editor.SetPicked(true);
    m_scrollPos = 0;
    m_scroll->setValue(0);
    DrawPickedLine();
    m_prevTab = -1;
    RedrawPickedLine();
}

void CLogView::DeleteFilter(const std::string& fullName, int row)
{
    // The delete is named by the format's full name in every history line, as its cascade names it.
    const std::string item = fullName;
    // Refused before the question: nothing deleted, no cascade on the signatures and collects.
    if (const std::string refusal = logsconf::FilterChangeRefusal(fullName); !refusal.empty()) {
        logsconf::AddHistory(HIST_DELETE_ATTEMPT, "Filters", item);
        promptMessage(kCaption, refusal, PromptIcon::Warning);
        return;
    }
    // What names it outside the formats and the collects (job steps, alerts, summaries, mapping
    // rules, queries) would name nothing: it stays, and they are said.
    if (const std::vector<ConfCascadeEntry> users = conf_FormatUsers(fullName); !users.empty()) {
        logsconf::AddHistory(HIST_DELETE_ATTEMPT, "Filters", item);
        promptMessage(kCaption, conf_UsersRefusalText(conf_EntryText("Filters", fullName), users), PromptIcon::Warning);
        return;
    }
    // The signatures and collects it takes along are the profile's to change too.
    const ConfCascadeCheck check = conf_CheckCascade([&] { logsconf::OnFilterDeleted(fullName); }, g_god.user());
    if (check.Refused()) {
        logsconf::AddHistory(HIST_DELETE_ATTEMPT, "Filters", item);
        promptMessage(kCaption, conf_CascadeRefusalText(conf_EntryText("Filters", fullName), "deleted", check, g_god.user()),
                      PromptIcon::Warning);
        return;
    }
    if (promptQuestion("Confirm Filter Delete",
                       "Are you sure you want to delete the filter \"" + fullName + "\" ?" +
                           conf_CascadeEntriesText(check.entries),
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    // The signatures and collects that name it follow: every file the delete changes is written
    // before any of it is recorded, and a file that cannot be written leaves the format where it
    // is (and what refers to it).
    ConfChange change(ConfCascade::FormatDeleted);
    if (!logsconf::LogsTreeWritable(conf_EntryText("Filters", fullName), "deleted")) {
        change.Cancel();
        logsconf::AddHistory(HIST_DELETE_ATTEMPT, "Filters", item);
        return;
    }
    if (!change.Writable()) {
        promptMessage(kCaption, conf_UnwrittenText(change.FailedFile(), conf_EntryText("Filters", fullName), "deleted"),
                      PromptIcon::Error);
        logsconf::AddHistory(HIST_DELETE_ATTEMPT, "Filters", item);
        return;
    }
    deleteFilter(fullName.c_str());
    delete m_filterList->takeTopLevelItem(row);
    logsconf::OnFilterDeleted(fullName);
    // Deleted once written where the next start reads it.
    const bool own = logsconf::SaveLogsTree();
    if (change.Write() && own) {
        logsconf::AddHistory(HIST_DELETE, "Filters", item);
    } else {
        promptMessage(kCaption, "Cannot write the configuration: the deletion of the filter \"" + fullName +
                                    "\" is not saved.", PromptIcon::Error);
        logsconf::AddHistory(HIST_DELETE_ATTEMPT, "Filters", item);
    }
    FillFilterList(row);
}

void CLogView::OnSaveFilter()
{
    if (m_editor.FieldCount() == 0) {
        warn("No filter defined");
        return;
    }
    const std::vector<std::string> names = logsconf::FilterNames();
    const std::string current = m_editor.Name();
    // A profile that may neither change the format shown nor make one is told so before it
    // types a name.
    if (const std::string refusal = logsconf::FilterChangeRefusal(current);
        !refusal.empty() && !logsconf::FilterChangeRefusal(std::string()).empty()) {
        logsconf::AddHistory(current.empty() ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT, "Filters",
                             FilterHistoryItem(current));
        promptMessage(kCaption, refusal, PromptIcon::Warning);
        return;
    }
    std::string fullName = current;
    bool modify = false;
    if (ShowFilterSaveDialog(fullName, names, this, &modify) != 1) return;
    if (IsFilterAliasChange(fullName, current)) {
        promptMessage(kCaption, "You cannot change the alias of a defined filter");
        return;
    }
    // A new format needs Modify on the list: the store would make its entry for anyone. (The
    // store refuses the change of a stored format itself.)
    const std::vector<std::string> stored = logsconf::FilterNames();
    const bool isNew = std::find(stored.begin(), stored.end(), fullName) == stored.end();
    if (const std::string refusal = logsconf::FilterChangeRefusal(std::string()); isNew && !refusal.empty()) {
        logsconf::AddHistory(HIST_CREATE_ATTEMPT, "Filters", FilterHistoryItem(fullName));
        promptMessage(kCaption, conf_RefusalText(g_god.user(), conf_EntryText("Filters", fullName)),
                      PromptIcon::Warning);
        return;
    }
    // A file that cannot be written leaves the stored formats as they were.
    if (!logsconf::LogsTreeWritable(conf_EntryText("Filters", fullName), "saved")) {
        logsconf::AddHistory(isNew ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT, "Filters", FilterHistoryItem(fullName));
        return;
    }
    m_editor.SetName(fullName);
    // A save refused for the user's rights leaves the history alone: nothing changed. A saved
    // filter is recorded once written where the next start reads it; one that cannot be written
    // leaves the stored formats as they were, says so and records one attempt.
    if (logsconf::SaveFormatWritten(&m_editor.Model(), fullName, isNew ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT,
                                    FilterHistoryItem(fullName)) == EntryWrite::Written) {
        logsconf::AddHistory(modify ? HIST_MODIFY : HIST_CREATE, "Filters", FilterHistoryItem(fullName));
        NoteFormatTaken();
    }
    FillFilterList(m_rememberedRow);
    m_filterCombo->setCurrentIndex(m_filterCombo->findText(BytesToQString(fullName)));
}

void CLogView::ApplyFilter(const std::string& fullName)
{
    if (Hooks().apply) Hooks().apply(*this, fullName);
}
