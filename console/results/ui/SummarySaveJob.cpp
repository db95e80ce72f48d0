/*
 * Saves a captured result as a named summary: its tuples are analysed on a worker behind a
 * progress dialog, the result is stored under the name, and the summaries view is brought up to
 * date. SummarySaveJob keeps its own copy of the tuples, so SetTuples has to come before Run. Run
 * makes its checks first, then analyses, then saves, and stops at the first step that fails.
 * RunSummaryAnalysis also serves the Summary command, which shows a result without saving it.
 */
#include "console/results/ui/SummarySaveJob.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/datamapping/DataMappingJob.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/SummaryFolder.h"
#include "console/results/SummaryRun.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/SummaryCommands.h"
#include "console/frame/ui/NameText.h"

#include <QTabBar>

#include <QString>

namespace {
constexpr const char* kCaption = "Tessaron";
}

bool RunSummaryAnalysis(const std::string& capturePath, const TupleList& tuples)
{
    SummaryRunRequest request;
    request.capturePath = capturePath;
    request.tuples = tuples;
    // The analysis runs on a worker: it tests fields against a copy of the rules.
    if (tuples.IsMapped())
        request.isFieldMapped = MappedFieldTest(SnapshotRuleList());
    request.mapResults = GetSummaryMappingWriter();
    // The request is moved into the worker's body, so the note is held through a shared pointer
    // that both sides keep. It is read only after Join, and so needs no lock.
    auto leftOut = std::make_shared<std::string>();
    request.leftOutNote = leftOut;
    ThreadWorker worker(MakeSummaryRunBody(std::move(request)));
    AnalysisProgressDlg dlg(worker);
    RunModal(dlg);
    worker.Join();
    if (worker.State() == WorkerState::Failed) {
        promptMessage(kCaption, worker.ErrorText(), PromptIcon::Error);
        return false;
    }
    if (worker.State() == WorkerState::Done && !leftOut->empty())
        SetMainStatusText(*leftOut, 0);
    // Any state but Done counts as no result. Only Failed shows a message, so a cancelled run
    // returns false silently.
    return worker.State() == WorkerState::Done;
}

SummarySaveJob::SummarySaveJob(CaptureSet* set, int streamIndex) : m_set(set), m_streamIndex(streamIndex) {}

void SummarySaveJob::SetTuples(const TupleList& tuples)
{
    // Clearing first makes a second call replace the tuples instead of adding to them. The names
    // and the mapped flag are not part of the single tuples and are copied separately, before
    // AnalysableTuples filters the list.
    m_tuples.Clear();
    for (int32_t i = 0; i < tuples.GetCount(); ++i)
        m_tuples.AddTuple(tuples.GetTuple(i));
    m_tuples.SetFilterName(tuples.GetFilterName());
    m_tuples.SetSourceName(tuples.GetSourceName());
    m_tuples.SetMapped(tuples.IsMapped());
    m_tuples = AnalysableTuples(std::move(m_tuples));
}

bool SummarySaveJob::CheckSummaryName(const std::string& name)
{
    if (!CheckNameField(name, "Summary name"))
        return false;
    // A name that gives no path for the result folder is refused here, before anything is written
    // under it.
    if (!SummaryFolderPath(CSummary::ResultFolder(), name)) {
        promptMessage(kCaption, "Invalid character in Summary name", PromptIcon::Warning);
        return false;
    }
    const GodNode* process = g_god.find_child("process");
    const GodNode* list = process != nullptr ? process->find_child("Summary_List") : nullptr;
    if (list != nullptr && list->is_smp()) {
        // Names that differ only in case count as the same: with "Daily" in the list, "DAILY" is
        // refused. Comparing as QString folds the case of characters, not of single bytes.
        const QString wanted = BytesToQString(name);
        for (const auto& entry : *list->smp_map())
            if (BytesToQString(entry.first).compare(wanted, Qt::CaseInsensitive) == 0) {
                promptMessage(kCaption, "Summary " + name + " already exists");
                return false;
            }
    }
    return true;
}

bool SummarySaveJob::Run(const std::string& name, const std::string& comment)
{
    CaptureStream* stream = m_set != nullptr ? m_set->Stream(m_streamIndex) : nullptr;
    if (stream == nullptr)
        return false;
    // The refusal shows its own message and records the attempt, so Run just returns. It and the
    // name check come before the analysis because that rewrites the capture's files.
    if (RefuseResultAsSummary(name))
        return false;
    if (!CheckSummaryName(name))
        return false;
    if (!RunSummaryAnalysis(stream->CapturePath().string(), m_tuples))
        return false;
    std::string error;
    if (!SaveResultAsSummary(CSummary::ResultFolder(), CSummary::InstallPath(), *stream, m_tuples, name, comment,
                             Modules().isFieldMapped, &error)) {
        promptMessage(kCaption, error, PromptIcon::Error);
        CSummary::AddHistory(HIST_CREATE_ATTEMPT, name);
        return false;
    }
    CSummary::AddHistory(HIST_CREATE, name);
    // The summary list lists the saved summaries beside the definitions of
    // process/Summary_List, as a Save As of a result tab makes it.
    GodNode& definitions = g_god["process"]["Summary_List"];
    // A list that is still nil becomes an empty map, the form CheckSummaryName needs to walk its
    // entries.
    if (definitions.is_nil())
        definitions.make_smp();
    // The summaries view drops the unsaved tab of this capture, whose files the
    // save's analysis rewrote (the tabs of other captures stay); the tree shows
    // what it showed before.
    CMainFrame* frame = CMainFrame::Instance();
    // The summary is already saved at this point, so a missing window only skips the refresh and
    // Run still returns true.
    if (frame != nullptr && frame->LeftView() != nullptr) {
        CLeftView* tree = frame->LeftView();
        // The current item is noted before ShowSummaryView moves the tree's selection. When there
        // was none, the summaries view stays shown.
        QTreeWidgetItem* before = tree->ItemOfSlot(tree->CurrentSlot());
        if (CSummary* view = ShowSummaryView()) {
            view->CloseUnsavedTabOf(stream->CapturePath().string());
            view->RefreshSummaryList();
        }
        if (before != nullptr)
            tree->SelectItem(before);
    }
    return true;
}
