/*
 * Registers the three jobs views under their names and fills the callbacks of JobServices() with
 * ones that reach the console's application object. Each callback looks the application up when it
 * is called, not when it is installed, so without an application or a history it does nothing or
 * returns an empty value.
 */
#include "console/jobs/ui/JobsUi.h"

#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/jobs/JobStepServices.h"
#include "console/jobs/ui/CJobLog.h"
#include "console/jobs/ui/CProcessView.h"
#include "console/jobs/ui/SchedulerView.h"

void JobsUi::Install()
{
    RegisterNavView<CProcessView>("CProcessView");
    RegisterNavView<CJobLog>("CJobLog");
    RegisterNavView<SchedulerView>("SchedulerView");
    // The history entries of the jobs (runs, steps, deletes, saves) go to the console's history.
    JobStepServices& services = JobServices();
    // A callback that is already set stays, so one put in before Install wins and a second Install
    // replaces none of the four.
    if (!services.history)
        services.history = [](int action, const std::string& module, const std::string& item,
                              const std::string& optional) {
            // An empty optional text is passed on as a null pointer, not as "".
            if (HasApp() && theApp().m_history)
                theApp().m_history->AddEntry(action, module.c_str(), item.c_str(),
                                             optional.empty() ? nullptr : optional.c_str());
        };
    if (!services.historyAs)
        services.historyAs = [](const std::string& login, int action, const std::string& module,
                                const std::string& item, const std::string& optional) {
            if (HasApp() && theApp().m_history)
                theApp().m_history->AddEntryAs(login, action, module.c_str(), item.c_str(),
                                               optional.empty() ? nullptr : optional.c_str());
        };
    if (!services.userName)
        services.userName = [] { return HasApp() ? theApp().m_login : std::string(); };
    if (!services.jobHistory)
        services.jobHistory = [] {
            // Only the action, item and optional text of each "Jobs" entry are carried over, in
            // the order Entries gives them.
            std::vector<JobHistoryRecord> records;
            if (HasApp() && theApp().m_history)
                for (const auto& e : theApp().m_history->Entries("Jobs"))
                    records.push_back({e.action, e.item, e.optional});
            return records;
        };
}
