#include "console/results/ui/SummaryModule.h"

#include "console/charts/ui/CViewChart.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CViewGraphDlg.h"

void SummaryModule::Install()
{
    RegisterNavView<CSummary>("CSummary");
    CViewChart::SetNewChartHandler([] {
        CViewGraphDlg dlg(nullptr, CMainFrame::Instance());
        dlg.SetOptions(0, false);
        RunModal(dlg);
    });
}
