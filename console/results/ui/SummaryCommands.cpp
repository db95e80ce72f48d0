/*
 * Takes a capture set from the Summary command to a result tab: it checks that there are records,
 * settles the stream, shows the dialog, runs the analysis and hands the stream and tuples to the
 * summaries view. A step that fails or is cancelled ends the command, so the view is touched only
 * after a completed analysis. The RefuseResultAsSummary checks stand apart from that path and are
 * used when a result is saved, as SummarySaveJob does.
 */
#include "console/results/ui/SummaryCommands.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/results/SummaryDefinition.h"
#include "console/results/SummaryFolder.h"
#include "console/frame/CommandGate.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/SummaryRun.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/SummarySaveJob.h"

#include <chrono>
#include <filesystem>

CSummary* ShowSummaryView()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (frame == nullptr || frame->LeftView() == nullptr || frame->LeftView()->SummaryItem() == nullptr)
        return nullptr;
    // Selecting the item is what brings the view up, so RightView is asked only afterwards. The
    // cast gives null when another kind of view is showing.
    frame->LeftView()->SelectItem(frame->LeftView()->SummaryItem());
    return qobject_cast<CSummary*>(frame->RightView());
}

bool RefuseResultAsSummary()
{
    return RefuseCommand(kSaveResultAsSummaryCommand, std::string());
}

bool RefuseResultAsSummary(const std::string& name)
{
    if (name.empty())
        return RefuseResultAsSummary();
    const std::string profile = g_god.user();
    std::string refusal;
    bool stored = false;
    {
        // The hold covers just the reads of g_god. The history entry and the modal prompt come
        // after the block, so the lock is not kept while the user reads the message.
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        refusal = SummaryChangeRefusal(g_god, profile, name);
        const GodNode* process = g_god.find_child("process");
        const GodNode* list = process != nullptr ? process->find_child("Summary_List") : nullptr;
        stored = list != nullptr && list->find_child(name) != nullptr;
    }
    if (refusal.empty())
        return false;
    // The folder is looked at only after a refusal, and only when the list has no such name, so a
    // permitted save costs no file access here.
    stored = stored || SummaryFolderExists(CSummary::ResultFolder(), name);
    CSummary::AddHistory(stored ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, name);
    promptMessage("Tessaron", refusal, PromptIcon::Warning);
    return true;
}

void RunSummaryCommand(CaptureSet& set, bool mapped, QWidget* parent)
{
    CaptureStream* first = set.Stream(0);
    std::error_code ec;
    // With the error code passed in, a file system error counts as a missing file instead of
    // throwing.
    if (first == nullptr || first->CapturePath().empty() || !std::filesystem::exists(first->CapturePath(), ec))
        return;
    {
        // The analyzer lives only in this block, so it is gone before the dialog and the analysis
        // turn to the capture.
        CaptureAnalyzer analyzer(first->CapturePath().string(), Modules().isFieldMapped);
        if (analyzer.GetRecordCount() == 0) {
            promptMessage("Tessaron", "There is nothing to summarize.");
            return;
        }
    }
    // The field-value view of a run with several streams works on the stream the user picks.
    int32_t streamIndex = 0;
    if (mapped && set.StreamCount() > 1 && Modules().chooseResultStream) {
        streamIndex = Modules().chooseResultStream(set);
        // A negative index, or one without a stream, ends the command. With a single stream or no
        // chooser installed, index 0 stands.
        if (streamIndex < 0 || set.Stream(streamIndex) == nullptr)
            return;
    }
    RunSummaryOfStream(set, mapped, streamIndex, parent);
}

void RunSummaryOfStream(CaptureSet& set, bool mapped, int32_t streamIndex, QWidget* parent)
{
    CSummaryDlg dlg(set, mapped, streamIndex, parent);
    if (RunModal(dlg) != QDialog::Accepted)
        return;
    // The stream comes from the dialog's own index and not from the parameter. The analysis and
    // the view then get the same filtered tuples, so the tab describes what was analysed.
    CaptureStream* stream = set.Stream(dlg.GetStreamIndex());
    const TupleList tuples = AnalysableTuples(dlg.GetTuples());
    if (stream == nullptr || !RunSummaryAnalysis(stream->CapturePath().string(), tuples))
        return;
    if (CSummary* view = ShowSummaryView())
        view->ShowTemporaryResult(*stream, tuples);
}
