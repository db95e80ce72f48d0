#include "console/results/ui/SummaryCommands.h"

#include "common/platform/Prompt.h"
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

#include <filesystem>

CSummary* ShowSummaryView()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (frame == nullptr || frame->LeftView() == nullptr || frame->LeftView()->SummaryItem() == nullptr)
        return nullptr;
    frame->LeftView()->SelectItem(frame->LeftView()->SummaryItem());
    return qobject_cast<CSummary*>(frame->RightView());
}

bool RefuseResultAsSummary()
{
    return RefuseCommand(kSaveResultAsSummaryCommand, std::string());
}

void RunSummaryCommand(CaptureSet& set, bool mapped, QWidget* parent)
{
    CaptureStream* first = set.Stream(0);
    std::error_code ec;
    if (first == nullptr || first->CapturePath().empty() || !std::filesystem::exists(first->CapturePath(), ec))
        return;
    {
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
    CaptureStream* stream = set.Stream(dlg.GetStreamIndex());
    const TupleList tuples = AnalysableTuples(dlg.GetTuples());
    if (stream == nullptr || !RunSummaryAnalysis(stream->CapturePath().string(), tuples))
        return;
    if (CSummary* view = ShowSummaryView())
        view->ShowTemporaryResult(*stream, tuples);
}
