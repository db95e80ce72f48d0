/*
 * Carries out the find, save, copy and select commands of a result view, reaching its hit-line
 * list and its optional field-value list through the host. Searches and saves of hit lines share
 * one search object and run in modal progress dialogs. The find settings are kept in members
 * between dialogs, but FindText and FindPrevious read the open dialog, so they work only while
 * OnFind is running it. A select takes two calls: AskSelectConditions gets the conditions for a
 * source set, then PrepareSelectRun makes the run and the capture set that receives its results.
 */
#include "console/logs/ui/ResultTools.h"

#include "common/platform/Prompt.h"
#include "console/filters/ui/CFilterConditionsDlg.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/SaveResultsProgressDlg.h"
#include "console/frame/ui/SearchProgressDlg.h"
#include "console/frame/ui/WorkerProgressDlg.h"
#include "console/logs/HitLineDisplay.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/HitLineSearches.h"
#include "console/logs/ui/LogText.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/ui/FieldResultListCtrl.h"

#include <QApplication>
#include <QClipboard>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kCaption = "Tessaron";

void Message(const std::string& text, PromptIcon icon = PromptIcon::None)
{
    promptMessage(kCaption, text, icon);
}

} // namespace

// The host is asked for its hit-line list right here and the result is dereferenced, so the host
// must have made that list before it constructs this object.
ResultTools::ResultTools(ResultToolsHost& host, int ownerKind)
    : m_host(host), m_ownerKind(ownerKind),
      m_searches(std::make_unique<HitLineSearches>(host.ToolsHitLines()->List()))
{
}

ResultTools::~ResultTools() = default;

bool ResultTools::FieldListShown() const
{
    FieldResultListCtrl* fields = m_host.ToolsFieldResults();
    return fields && fields->isVisible();
}

// ---- find --------------------------------------------------------------------------------------

void ResultTools::OnFind()
{
    // The choice is fixed when the dialog opens: a jump to a line number goes to the list that was
    // shown then, while a text search looks again at what is visible.
    m_searchFieldList = FieldListShown();
    if (m_searchFieldList) {
        FieldResultListCtrl* fields = m_host.ToolsFieldResults();
        ListCtrlShowRow(fields, std::max(0, fields->SelectedRow()));
    } else {
        HitLineListCtrl* lines = m_host.ToolsHitLines();
        lines->GotoLine(std::max<int64_t>(0, lines->List().SelectedRow()));
    }
    CFindDlg dlg(&m_searched, m_host.ToolsParent());
    dlg.SetOwner(this, m_ownerKind);
    dlg.SetSearch(m_findText, m_findCase, m_findKind, m_findMode);
    dlg.SetTextBoxText(m_findBoxText);
    // The pointer refers to a dialog on the stack. It is set before DoModal so that commands sent
    // from the dialog find it, stays set for the FindText call after acceptance, and must be
    // cleared before this method returns.
    m_findDlg = &dlg;
    if (dlg.DoModal() == QDialog::Accepted)
        FindText();
    m_findDlg = nullptr;
    // The settings are read back after a cancel too, so the next dialog opens with what was last
    // entered.
    m_findText = dlg.GetSearchText();
    m_findBoxText = dlg.TextBoxText();
    m_findCase = dlg.IsCaseSensitive();
    m_findKind = dlg.GetSearchKind();
    m_findMode = dlg.GetWordMode();
}

void ResultTools::FindText()
{
    if (!m_findDlg) {
        Message("No search");
        return;
    }
    const std::string text = m_findDlg->GetSearchText();
    if (m_findDlg->GetSearchKind() == 1) {
        int64_t line = std::atoll(text.c_str());
        if (line <= 0)
            line = 1;
        if (m_searchFieldList) {
            FieldResultListCtrl* fields = m_host.ToolsFieldResults();
            fields->setFocus();
            SearchProgressDlg dlg(line, [fields](int row) { ListCtrlShowRow(fields, row); }, m_host.ToolsParent());
            dlg.DoModal();
        } else {
            m_host.ToolsHitLines()->setFocus();
            SearchProgressDlg dlg(line, m_searches.get(), m_host.ToolsParent());
            dlg.DoModal();
        }
        return;
    }
    if (FieldListShown()) {
        Message("This functionality is not available on input data");
        return;
    }
    SearchText(text, false);
}

void ResultTools::FindNext()
{
    if (FieldListShown())
        return;
    if (m_lastText.empty()) {
        Message("No previous search");
        return;
    }
    // Works from the remembered text and mode, so no find dialog need be open. The extra flag is
    // added for this search only; the stored mode stays as SearchText set it.
    WorkerProgressDlg dlg(m_lastText, m_lastMode | kSearchAfterSelected, m_searches.get(), m_host.ToolsParent());
    if (dlg.DoModal() == -1)
        Message("Not Found");
}

void ResultTools::FindPrevious()
{
    if (!m_findDlg) {
        Message("No search");
        return;
    }
    if (FieldListShown()) {
        Message("This functionality is not available on input data");
        return;
    }
    SearchText(m_findDlg->GetSearchText(), true);
}

// Afterwards FindNext reports that there is no previous search until SearchText runs again.
void ResultTools::ClearLastSearch()
{
    m_lastText.clear();
    m_lastMode = 0;
}

void ResultTools::SearchText(const std::string& text, bool backward)
{
    // Remembered before the check for empty text, so an empty search also forgets the previous one
    // and FindNext has nothing to repeat.
    m_lastText = text;
    m_lastMode = m_findDlg->GetWordMode();
    // The history, which the find dialog is given by pointer, holds each text once, compared byte
    // by byte and in the order of first use.
    if (!text.empty() && std::find(m_searched.begin(), m_searched.end(), text) == m_searched.end())
        m_searched.push_back(text);
    if (text.empty()) {
        Message("Empty text search");
        return;
    }
    WorkerProgressDlg dlg(text, m_lastMode, m_searches.get(), m_host.ToolsParent());
    if (backward)
        dlg.SetBackward(true);
    dlg.SetEdge(m_findDlg->m_edge);
    if (dlg.DoModal() == -1)
        Message("Text not found");
}

// ---- save and copy ------------------------------------------------------------------------------

std::string ResultTools::SaveMatchedLines(bool fieldValues, const std::function<void()>& saveFieldValues)
{
    HitLineListCtrl* lines = m_host.ToolsHitLines();
    FieldResultListCtrl* fields = m_host.ToolsFieldResults();
    // When field values are asked for but the host has no field list, the count falls back to the
    // matched lines of the current run.
    const int64_t count = fieldValues && fields ? fields->GetRowCount()
                                                : lines->GetLineCount(kMatchedSet, m_host.ToolsCurrentRun());
    if (count == 0) {
        Message("No matched results to save");
        return {};
    }
    // Field values are saved by the caller's function, and the returned path is empty however that
    // went; only a save of hit lines returns a path.
    if (fieldValues) {
        if (saveFieldValues)
            saveFieldValues();
        return {};
    }
    // The matched set is what gets written, whichever line view was open, so the view is switched
    // to it before a file is asked for.
    m_host.ToolsShowMatchedLines();
    FileDialogRequest request;
    request.save = true;
    request.caption = QStringLiteral("Save log file to");
    request.filter = QStringLiteral("All Files(*.*) (*);;Text File (*.txt) (*.txt);;Log File (*.log) (*.log)");
    request.defaultSuffix = QStringLiteral("log");
    if (m_saveFolder)
        request.folder = BytesToQString(m_saveFolder());
    const auto chosen = ChooseFile(m_host.ToolsParent(), request);
    if (!chosen || chosen->isEmpty())
        return {};
    const std::string path = QStringToBytes(*chosen);
    SaveResultsProgressDlg dlg(path, kMatchedSet, m_searches.get(), m_host.ToolsParent());
    const int saved = dlg.DoModal();
    // The save says what it wrote (a failure has said so already). A refused, failed or
    // cancelled save returns no path: nothing offers it as a reference log.
    const HitLineList& list = lines->List();
    // Both must hold: the dialog ended with 1 and the list's own state says that the work ran to
    // its end.
    if (saved != 1 || list.SearchState() != kSearchDone)
        return {};
    SetMainStatusText(SavedLinesStatus(list.Progress(), count, path), 0);
    return path;
}

void ResultTools::CopyToClipboard(bool fieldValues)
{
    std::string text;
    FieldResultListCtrl* fields = m_host.ToolsFieldResults();
    if (fieldValues && fields) {
        const int row = fields->SelectedRow();
        if (row < 0)
            return;
        const int columns = fields->model()->columnCount();
        // The row is limited to 4096 bytes. A cell adds at most 128, a tab and 127 bytes, and is
        // taken only while 128 are left: from 3968 the text can reach 4096 but not pass it, so the
        // unsigned subtraction cannot wrap.
        for (int c = 0; c < columns && 4096 - text.size() >= 128; ++c) {
            std::string cell = fields->model()->index(row, c).data().toString().toStdString();
            // An empty cell adds no tab either: the cells a, empty, c are copied as a and c with
            // one tab between them.
            if (cell.empty())
                continue;
            if (cell.size() > 127)
                cell.resize(127);
            if (c > 0)
                text += '\t';
            text += cell;
        }
    } else {
        HitLineListCtrl* lines = m_host.ToolsHitLines();
        const auto rows = lines->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return;
        HitLineList& list = lines->List();
        // Just the first of the selected rows is copied.
        const int row = rows.first().row();
        // The row may have dropped out of the cache, so it is loaded first. If it still cannot be
        // got, the text stays empty and the clipboard keeps its content.
        if (!list.IsRowCached(row))
            list.FillCache(row, row);
        CachedRow cached;
        if (list.GetRow(row, cached))
            text = cached.text;
        // Only a line end is dropped: a last line without one is copied whole.
        if (m_copyDropsLineEnd && !text.empty() && text.back() == '\n') {
            text.pop_back();
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
        }
        // A long line, read in part, is copied as shown: with the cut said.
        if (cached.Cut())
            text += CutLineNote(static_cast<int64_t>(cached.text.size()), cached.length);
    }
    if (text.empty())
        return;
    QApplication::clipboard()->setText(BytesToQString(text));
}

// ---- selects ------------------------------------------------------------------------------------

bool ResultTools::AskSelectConditions(CaptureSet& source, const LogFormat* format, int32_t mode,
                                      std::shared_ptr<FilterConditions>& conditions, std::string* chosenFilter)
{
    const int32_t other = mode == APPLY_SELECT_RESULT ? APPLY_SELECT_MAPPING : APPLY_SELECT_RESULT;
    // The conditions live on the source set between calls. Statements entered in the same mode are
    // offered again, while those left by the other select mode are cleared. The cast is unchecked:
    // only FilterConditions objects may be attached there.
    conditions = std::static_pointer_cast<FilterConditions>(source.ConditionsDialog());
    if (!conditions) {
        conditions = std::make_shared<FilterConditions>();
        source.AttachConditionsDialog(conditions);
    } else if (source.ConditionsMode() == other) {
        conditions->ClearStatements();
    }
    source.SetConditionsMode(mode);
    // A given format names the filter offered; without one it is the caller's last choice, or
    // nothing.
    const std::string offered = format ? std::string(format->Name) : chosenFilter ? *chosenFilter : std::string();
    CFilterConditionsDlg conditionsDlg(m_host.ToolsParent(), offered, *conditions);
    if (format)
        conditionsDlg.SetFormat(format);
    else
        conditionsDlg.SetCaptureSet(&source);
    conditionsDlg.SetMode(mode);
    const CaptureStream* first = source.Stream(0);
    conditionsDlg.SetSourceName(first ? first->SourceName() : std::string());
    const bool accepted = conditionsDlg.DoModal() == QDialog::Accepted;
    // Handed back on a cancel too, so the caller can offer the same filter next time.
    if (chosenFilter)
        *chosenFilter = conditionsDlg.ChosenFilterName();
    if (accepted)
        return true;
    // After a cancel, conditions without statements are detached from the source, and those with
    // statements stay for the next call.
    if (conditions->CountStatements() == 0)
        source.AttachConditionsDialog(nullptr);
    return false;
}

// A negative return means that no run was made. The message has been shown by then, but the
// request and the set are filled in all the same, so the caller must check the result before it
// starts anything.
int32_t ResultTools::PrepareSelectRun(ApplyRequest& r, const CaptureSet& source, const LogFormat* format,
                                      FilterConditions* conditions, const std::string& resultFolder,
                                      std::unique_ptr<CaptureSet>& set)
{
    HitLineListCtrl& lines = *m_host.ToolsHitLines();
    r.format = format;
    r.sourcePath = source.DisplayName();
    r.hitLines = &lines.List();
    r.conditions = conditions;
    r.resultFolder = resultFolder;
    const int32_t run = lines.CreateRun(MakeHitLineRunBase(resultFolder, "filter", nullptr));
    if (run < 0)
        Message("Unable to display results");
    else
        lines.SetRunSource(run, source.DisplayName());
    set = std::make_unique<CaptureSet>();
    set->SetResultFolder(resultFolder);
    set->SetSourceText(source.SourceText());
    for (const std::filesystem::path& file : source.SourceFiles())
        set->KeepSourceFile(file);   // a selection over a result is made from the same logs
    // The request holds plain pointers to the set, the conditions and the hit lines and owns none
    // of them; the caller must keep `set` and `conditions` alive for as long as the request is
    // used.
    r.capture = set.get();
    r.runId = run;
    return run;
}
