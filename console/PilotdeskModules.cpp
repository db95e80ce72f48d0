// Every module of the console, registered once at start-up: its navigation views, its hooks
// and the dialogs one module offers in the views of another.
#include "console/PilotdeskModules.h"
#include "common/net/IcmpPing.h"
#include "console/Environment/ui/CCollcetorAssignment.h"
#include "console/Environment/ui/CNetView.h"
#include "console/Environment/ui/CNetMonitor.h"
#include "console/Environment/ui/CCollectorGateway.h"
#include "console/Environment/ui/CEquipListView.h"
#include "console/admin/ui/AdminUi.h"
#include "console/alerts/ui/AlertsModule.h"
#include "console/admin/ui/MonitorViews.h"
#include "console/datamapping/DataMappingJob.h"
#include "console/datamapping/ui/DataMappingModule.h"
#include "console/alerts/ui/CAlert.h"
#include "console/collectors/ui/CLogCollect.h"
#include "console/jobs/JobStepServices.h"
#include "console/logs/ui/CFilterGroup.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/reports/ui/CReportsList.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CIntroView.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/frame/ui/PilotdeskShell.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/logs/ui/CLogIntroView.h"
#include "console/logs/ui/CLogView.h"
#include "console/reports/ui/ReportRenderers.h"
#include "console/logs/ui/ReferenceLogsModule.h"
#include "console/reports/ui/ReportsModule.h"
#include "console/tools/ui/ToolsModule.h"
#include "console/tools/FileTool.h"
#include "console/queries/ui/QueryRuns.h"
#include "console/queries/ui/CQueryView.h"
#include "console/charts/ui/ChartsModule.h"
#include "console/collectors/ui/CollectorsUi.h"
#include "console/results/ui/SummaryModule.h"
#include "console/jobs/JobModule.h"
#include "console/jobs/ui/JobsUi.h"
#include "console/jobs/ui/CSourceChooserDlg.h"
#include "console/frame/ui/ModalRunner.h"

void RegisterModuleViews()
{
    RegisterNavView<CIntroView>("CIntroView");   // the root item "Tessaron"
    RegisterNavView<CLogIntroView>("CLogIntroView");
    RegisterNavView<CLogView>("CLogView");
    RegisterNavView<CQueryView>("CQueryView");
    Modules().unsavedQueries = [] {
        CQueryView* view = CQueryView::Instance();
        return view != nullptr ? view->UnsavedQueryTitles() : std::vector<std::string>{};
    };
    // The format being composed on the Define page of log formats and the result tabs never saved.
    Modules().unsavedWork["logs"] = [] {
        std::vector<std::string> lines;
        if (CLogView* view = CLogView::Instance()) {
            if (view->IsComposingFormat())
                lines.push_back("the log format \"" + view->ComposedFormatName() + "\" being defined (Filters, Define)");
            for (std::string& title : LogResultTabs::Of(*view).UnsavedResultTitles())
                lines.push_back(std::move(title));
        }
        if (CQueryView* view = CQueryView::Instance())
            for (std::string& title : view->UnsavedResultTitles())
                lines.push_back(std::move(title));
        return lines;
    };
    Modules().refillLogFormatList = [] { CLogView::RefillFromConfiguration(); };
    LogResultTabs::Install();   // Apply and the result tabs of the filter-definition view
    Modules().pingHost = [](const std::string& host) { return PingHost(host); };  // the equipment Test
    RegisterNavView<CEquipListView>("CEquipListView");
    RegisterNavView<CCollectorGateway>("CCollectorGateway");
    RegisterNavView<CCollcetorAssignment>("CCollcetorAssignment");
    RegisterNavView<CNetView>("CNetView");
    RegisterNavView<CNetMonitor>("CNetMonitor");
    ToolsModule::Install();     // the Tools view
    RegisterAdminViews();       // System, Admin, Config, Services; File > Import/Export
    AlertsModule::Install();    // the Alerter, the popups and the alert checks of analysis runs
    ChartsModule::Install();    // the chart window, the graph list and the charts intro page
    InstallReportRenderers();   // report chart images and the PDF host
    ReportsModule::Install();   // the Reports view
    DataMappingModule::Install();   // the Data Mapping view; isFieldMapped, chooseResultStream
    CollectorsUi::Install();    // collector poller, host status cache, the Collectors view
    ReferenceLogsModule::Install();  // the Files view and the reference logs of the file tools
    SummaryModule::Install();   // the summaries view and the View Graph dialog
    RegisterMonitorViews();     // the six views under "Monitor" and the DashBoard page
    Modules().isQueryRunning = [](const std::string& name) { return IsQueryRunning(name); };
    Modules().toolStates = [] {
        std::vector<std::string> names;
        GetToolNames(names);
        std::vector<MonitorToolState> tools;
        for (const std::string& name : names) {
            FileTool tool;
            tool.Load(name);
            tools.push_back({name, int(tool.Type()), tool.IsRunning()});
        }
        return tools;
    };
    InstallJobModule(CurrentReferenceLogPlaces);   // the job engine and its scheduler, made at every load
    JobsUi::Install();          // the Process, Jobs and Scheduler views
    // Dialogs one module offers in the views of another.
    JobServices().refreshReportList = [] { RefillReportsList(); };   // after a job's report
    const auto logNew = [](const std::string& path, QWidget* parent) { ShowLogNewDialog(parent, &path); };
    CAlert::SetLogNewHook(logNew);          // after an alert log export
    CLogCollect::SetLogNewHook(logNew);     // after a live collect's save
    CLogCollect::SetViewGraphHook(SummaryModule::ShowViewGraphOf);
    CFilterGroup::SetViewGraphHook([](CaptureSet& set, QWidget* parent) {
        SummaryModule::ShowViewGraphOf(set, parent, 0);
    });
    // A query whose source is "any" is named in the jobs' source chooser.
    CQueryView::SetSourceChooser([](QWidget* parent, std::string& type, std::string& name) {
        CSourceChooserDlg dlg(parent);
        if (RunModal(dlg) != QDialog::Accepted)
            return false;
        type = dlg.GetSourceType();
        name = dlg.GetSourceName();
        return true;
    });
}
