// The Requester view's result tools: the captured field values, View Graph,
// Summary, saving and copying the matched lines, Select Result and Select
// Mapping, and closing a result tab.

#include "console/queries/ui/CQueryView.h"

#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/FieldResultRows.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/queries/ui/CQueryViewShared.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/ResultStreams.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "console/results/ui/CViewGraphDlg.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/results/ui/SummaryCommands.h"

#include <QApplication>

using namespace query_view;

// ---- result tools -------------------------------------------------------------------------

void CQueryView::ShowFieldValues(bool skipRecordCheck)
{
    CaptureSet* cs = CurrentSet();
    if (CurrentTab() < 2 || !cs)
        return;
    // The warning comes before any view state changes, so the lines shown until now stay in place.
    // AddResultTab skips this test by passing true.
    if (!skipRecordCheck && NoStreamHasRecords(*cs)) {
        promptMessage(kCaption, "There is nothing to map.", PromptIcon::Warning);
        return;
    }
    // The old kind is read before SetShownKind overwrites it. When field values were already
    // shown, the columns and rows are kept as loaded and no stream is chosen again.
    const bool shown = m_shownKind == 4;
    SetShownKind(4);
    m_hitLines->hide();
    if (shown) {
        m_fieldList->show();
        return;
    }
    const CaptureStream* first = cs->Stream(0);
    if (!first || first->SourceName().empty())
        return;
    m_fieldList->ClearColumns();
    m_fieldList->DeleteAllColumns();
    m_fieldList->show();
    // The choice is kept in m_chosenStream because Summary and Select Mapping later work on the
    // stream shown here. With a negative index the list stays without columns.
    m_chosenStream = ChooseResultStream(*cs);
    const CaptureStream* stream = m_chosenStream >= 0 ? cs->Stream(m_chosenStream) : nullptr;
    if (!stream)
        return;
    m_hitLines->ShowLineSet(1);
    m_fieldList->InsertColumn(0, QStringLiteral("Line #"), 100, Qt::AlignRight);
    m_fieldList->SetSourcePath(stream->SourceName());
    const LogFormat* format = stream->FieldList();
    m_fieldList->SetResultName(format ? format->Name : "");
    m_fieldList->SetLogFormat(format, stream->SourceName());
    // Column 0 is the line number, so the fields start at 1 in the order of the format's list.
    // Without a format the loop does not run and that column stands alone.
    int column = 1;
    for (const FieldDef* f = format ? format->head : nullptr; f; f = f->next, ++column) {
        const bool mapped = IsFieldMapped(format->Name, f->Name, first->SourceName());
        const bool text = f->Format == FF_VARIABLE_STRING || f->Format == FF_FIXED_STRING || mapped;
        m_fieldList->InsertFieldColumn(column, f->Name, mapped, 100, text ? Qt::AlignLeft : Qt::AlignRight);
        m_fieldList->AddColumn({f->num_id, f->Format, f->Name});
    }
    m_fieldList->OpenResult(stream->CapturePath().string());
    // OpenResult comes first, as the item count is taken from the rows the list then reports.
    m_fieldList->SetItemCount(m_fieldList->GetRowCount());
    m_fieldList->setFocus();
}

void CQueryView::OnViewGraph()
{
    if (CurrentTab() < 2)
        return;
    if (CaptureSet* cs = CurrentSet()) {
        CViewGraphDlg dlg(cs, this);
        dlg.SetOptions(0, false);
        RunModal(dlg);
    }
}

void CQueryView::OnSummary()
{
    // CurrentSet is null on the first two tabs, so this one test covers them as well.
    CaptureSet* cs = CurrentSet();
    if (!cs)
        return;
    if (NoStreamHasRecords(*cs)) {
        promptMessage(kCaption, "There is nothing to summarize.", PromptIcon::Warning);
        return;
    }
    const bool fieldValues = m_shownKind == 4;
    // Field values have fixed the stream already. Otherwise ChooseResultStream is called only when
    // there is more than one, and a single stream is index 0. A negative index ends the command at
    // the test below.
    int32_t index = 0;
    if (fieldValues)
        index = m_chosenStream;   // the stream the field values show
    else if (cs->StreamCount() > 1)
        index = ChooseResultStream(*cs);
    const CaptureStream* stream = index >= 0 ? cs->Stream(index) : nullptr;
    if (!stream || stream->SourceName().empty())
        return;
    RunSummaryOfStream(*cs, fieldValues, index, this);
}

void CQueryView::OnSaveMatchedLines()
{
    // The title is read before the save, so the tab marked as saved is the one that was current
    // when the command began.
    const QString tab = m_tabs->tabText(m_tabs->currentIndex());
    const std::string path = m_tools->SaveMatchedLines(
        m_shownKind == 4,
        [this] { ShowSaveFieldsDlg(CurrentSet(), m_fieldList ? &m_fieldList->Cache() : nullptr, this); });
    // An empty path ends the command with the tab still counted as unsaved.
    if (path.empty())
        return;
    m_savedTabs.insert(tab);
    ShowLogNewDialog(this, &path);   // offer the written file as a reference log
}

std::vector<std::string> CQueryView::UnsavedResultTitles() const
{
    std::vector<std::string> titles;
    for (int tab = 2; tab < m_tabs->count(); ++tab)
        if (m_savedTabs.count(m_tabs->tabText(tab)) == 0)
            titles.push_back("the result tab \"" + m_tabs->tabText(tab).trimmed().toStdString() + "\" (Requester)");
    return titles;
}

void CQueryView::OnCopyToClipboard()
{
    m_tools->CopyToClipboard(m_shownKind == 4);
}

void CQueryView::OnSelectResult()
{
    if (m_shownKind >= 1 && m_shownKind <= 3) {
        // The selection runs over the matched lines, set 1, whichever of the three line sets is
        // shown, so that set is the one counted.
        if (m_hitLines->GetLineCount(1, CurrentRun()) > 0)
            SelectResult();
        else
            promptMessage(kCaption, "No matched results to select");
    } else if (m_shownKind == 4) {
        SelectMapping();
    }
}

void CQueryView::SelectResult()
{
    Select(APPLY_SELECT_RESULT);
}

void CQueryView::SelectMapping()
{
    Select(APPLY_SELECT_MAPPING);
}

void CQueryView::Select(int32_t mode)
{
    const int32_t sourceRun = CurrentRun();
    CaptureSet* cs = CurrentSet();
    if (!cs)
        return;
    const bool mapping = mode == APPLY_SELECT_MAPPING;
    std::shared_ptr<FilterConditions> conditions;
    // Over field values the rows are those of the stream shown: its format is offered.
    std::string chosen;
    if (mapping && m_chosenStream >= 0 && m_chosenStream < cs->StreamCount())
        if (const CaptureStream* shown = cs->Stream(m_chosenStream); shown && shown->FieldList())
            chosen = shown->FieldList()->Name;
    // The name in chosen goes in as a proposal and is read again after the call, so what is left
    // there decides the format used below.
    if (!m_tools->AskSelectConditions(*cs, nullptr, mode, conditions, &chosen))
        return;
    // The chosen format as the result captured it.
    struct FormatGuard {
        // The guard frees the copy on every return below. It is declared before dlg and so
        // destroyed after it, which keeps the format valid as long as the dialog exists. The same
        // holds for rows, to which the request points in mapping mode.
        LogFormat* format = nullptr;
        ~FormatGuard() { freeFilter(format); }
    } format;
    // The first stream whose format has the chosen name supplies it. MapFieldsAsText works on the
    // copy, so the capture set's own field list is not the one handed to it.
    for (int32_t i = 0; i < cs->StreamCount() && !format.format; ++i)
        if (const CaptureStream* stream = cs->Stream(i); stream && stream->FieldList() && chosen == stream->FieldList()->Name)
            format.format = copyFilter(stream->FieldList());
    if (!format.format)
        return;
    const std::string sourceName = cs->Stream(0) ? cs->Stream(0)->SourceName() : std::string();
    if (mapping)
        MapFieldsAsText(*format.format, sourceName);

    FieldResultRows rows(m_fieldList->Cache());
    CApplyFilterDlg dlg(QApplication::activeWindow() ? QApplication::activeWindow() : this);
    ApplyRequest& r = dlg.Request();
    r.mode = static_cast<ApplyRunMode>(mode);
    r.display = !mapping;
    r.summary = r.dataMapping = r.graph = true;
    r.itemName = mapping ? "[Select Mapping]" : "[Select Result]";
    if (mapping)
        r.rows = &rows;
    std::unique_ptr<CaptureSet> set;
    const int32_t run = m_tools->PrepareSelectRun(r, *cs, format.format, conditions.get(), ResultFolderText(), set);
    if (run < 0) {
        set->Clear();
        return;
    }
    m_tabs->setFocus();
    if (!mapping) {
        // The select reads the lines the list shows: the matched lines of the source tab.
        m_hitLines->SelectRun(sourceRun);
        m_hitLines->ShowLineSet(1);
    }
    const int code = dlg.DoModal();
    // The run counts as done only with one of the two accepted codes and a RunResult of 0.
    // Anything else is undone: the new run is deleted, its set emptied and the list put back on
    // the source run.
    if ((code != CApplyFilterDlg::IDOK && code != 1520) || dlg.RunResult() != 0) {
        m_hitLines->DeleteRun(run);
        set->Clear();
        m_hitLines->SelectRun(sourceRun);
        if (mapping)
            m_fieldList->show();
        else
            m_hitLines->UpdateStatus(true);
        return;
    }
    // The selected records come from the same source as those they were selected from.
    if (set->StreamCount() > 0 && set->Stream(0)->SourceName().empty())
        set->SetSourceName(sourceName);
    QueryRunResult result;
    result.runId = run;
    // The set now belongs to the result and then to its tab. A mapping carries only the capture
    // flag, so AddResultTab opens it on field values, while a selected result opens on its matched
    // lines.
    result.capture = std::move(set);
    result.title = mapping ? "Select Data Mapping" : "Select Result";
    result.flags = mapping ? QUERY_RESULT_CAPTURE : QUERY_RESULT_LINES | QUERY_RESULT_CAPTURE;
    AddResultTab(std::move(result));
}

void CQueryView::OnCloseResultTab()
{
    const int tab = m_tabs->currentIndex();
    if (tab < 2)
        return;
    // The tab index minus 2 is the position in both m_resultRuns and m_resultSets, so tab 5 uses
    // entry 3.
    const int32_t run = m_resultRuns[static_cast<size_t>(tab - 2)];
    if (run != -1)
        m_hitLines->DeleteRun(run);
    if (const std::unique_ptr<CaptureSet>& set = m_resultSets[static_cast<size_t>(tab - 2)])
        set->Clear();
    // Both entries go together to keep the two lists in step with the tabs. The left neighbour is
    // selected before the removal; its entry, if it has one, lies below the erased one and has not
    // shifted.
    m_resultSets.erase(m_resultSets.begin() + (tab - 2));
    m_resultRuns.erase(m_resultRuns.begin() + (tab - 2));
    m_tabs->setCurrentIndex(tab - 1);
    m_tabs->removeTab(tab);
    PruneRuns(true);
}
