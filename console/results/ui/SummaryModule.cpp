#include "console/results/ui/SummaryModule.h"

#include "console/charts/ui/CViewChart.h"
#include "console/datamapping/DataMappingJob.h"
#include "console/results/SummaryRun.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CViewGraphDlg.h"

void SummaryModule::Install()
{
    RegisterNavView<CSummary>("CSummary");
    // The summary results never saved, which a log-off or a close would discard.
    Modules().unsavedResults = [] {
        const CSummary* view = CSummary::Instance();
        return view != nullptr ? view->UnsavedResultTitles() : std::vector<std::string>{};
    };
    // The definition being composed on the Define page.
    Modules().unsavedWork["summary"] = [] {
        const CSummary* view = CSummary::Instance();
        return view != nullptr ? view->UnsavedWork() : std::vector<std::string>{};
    };
    // The "_x" results of mapped summaries, written by the data mapping over a
    // copy of the rules taken when the summary's mapping step begins.
    SetSummaryMappingWriter([](const std::string& capturePath, const TupleList& tuples, std::stop_token,
                               WorkerCounters& counters, std::string& error) {
        const std::shared_ptr<const GodNode> rules = SnapshotRuleList();
        TupleList mapped = tuples;
        return MapSummaryResult(capturePath, mapped, rules.get(), &counters.current, &counters.total, &error);
    });
    CViewChart::SetNewChartHandler([] {
        CViewGraphDlg dlg(nullptr, CMainFrame::Instance());
        dlg.SetOptions(0, false);
        RunModal(dlg);
    });
}

void SummaryModule::ShowViewGraphOf(CaptureSet& set, QWidget* parent, int runMode)
{
    CViewGraphDlg dlg(&set, parent);
    dlg.SetOptions(runMode, false);
    RunModal(dlg);
}
