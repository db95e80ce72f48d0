/*
 * Keeps one process-wide table of job hooks and fills those that the console's own modules can
 * serve. InstallDefaultJobStepServices assigns lambdas into the table that JobServices returns,
 * and the steps of a run call them later. A hook that reads the global configuration copies what
 * it needs under the configuration lock and works on the copy after releasing it. Failures go back
 * as a return value, a status or text argument, or a prompt message. Several hooks look into the
 * table again when they are called, so the folder and user hooks may be set after the defaults.
 */
#include "console/jobs/JobStepServices.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/alerts/ActionTaker.h"
#include "console/alerts/AlertEngine.h"
#include "console/alerts/AlertSnapshot.h"
#include "console/alerts/AlerterRows.h"
#include "console/alerts/PopupQueue.h"
#include "console/collectors/CollectorsModule.h"
#include "console/datamapping/DataMappingJob.h"
#include "console/jobs/JobRun.h"
#include "console/jobs/ScannerJobPoller.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/reports/ReportGeneration.h"
#include "console/results/CaptureSet.h"

#include <thread>
#include "console/queries/QueryRunner.h"
#include "console/tools/FileTool.h"

namespace {


// The hook is looked up at each call, so one installed after the defaults still counts; without it
// the program's own folder is the base.
std::string InstallFolder()
{
    return JobServices().installFolder ? JobServices().installFolder() : ProgramFolder().string();
}

}  // namespace

JobStepServices& JobServices()
{
    // Built at the first call, which the language makes thread-safe; the members themselves are
    // read and written without a lock.
    static JobStepServices services;
    return services;
}

void InstallDefaultJobStepServices()
{
    JobStepServices& s = JobServices();
    // Live collects through the console's collector poller.
    s.collectPoller = std::make_shared<ScannerJobPoller>([] { return ThePoller(); });
    // Data mapping: the run's own copy of the mapping rules.
    s.isFieldMapped = [](const std::string& filter, const std::string& field, const std::string& source,
                         const GodNode* rules) { return MatchRuleList(filter, field, source, rules, InstallFolder()); };
    s.mapSummary = [](const std::string& capturePath, TupleList& tuples, const GodNode* rules) {
        // The reason of a failure stays in this local string; the caller sees only the returned
        // bool.
        std::string error;
        return MapSummaryResult(capturePath, tuples, rules, nullptr, nullptr, &error);
    };
    // Alerts: the run's own copy of the alerts, with the mail settings of the configuration.
    s.makeAlertCheck = [](const GodNode& alerts) -> std::unique_ptr<AlertCheck> {
        // The lock covers only the taking of the snapshot. A lock that could not be taken gives
        // null, just as a list without active alerts does.
        AlertSnapshot snapshot;
        {
            SyncHold hold(GodLock(), kGodLockWait);
            if (!hold.owns())
                return nullptr;
            snapshot = TakeAlertSnapshot(g_god, JobResultFolder(), InstallFolder());
        }
        // The run's own list replaces the one in the snapshot before the test for active alerts,
        // so alerts that earlier steps of the run switched on or off decide whether a check is
        // made.
        auto copy = std::make_shared<GodNode>();
        copy->assign(alerts);
        snapshot.alerts = copy;
        if (!snapshot.HasActiveAlerts())
            return nullptr;
        return std::make_unique<AlertEngine>(snapshot);
    };
    s.showAlerter = [] { AlerterAfterRun(true); };
    s.clearDisabledPopupActions = [] { ClearDisabledPopupActions(); };
    s.takeNamedAction = [](const std::string& action, const std::vector<std::string>& reports) {
        // The actions and the mail settings, copied under "godlock"; the action is taken without it.
        GodTree god("superusers");
        god.set_right("superusers", 2);
        {
            SyncHold hold(GodLock(), kGodLockWait);
            if (!hold.owns())
                return false;
            // A tree that the configuration lacks is left out of the copy and is not an error
            // here.
            for (const char* tree : {"alert", "admin"})
                if (const GodNode* node = g_god.find_child(tree))
                    god[tree].assign(*node);
        }
        ActionTaker taker(true, ActionTaker::ReadMailSettings(god), InstallFolder());
        if (taker.TakeNamedAction(god, action, reports))
            return true;
        // Why, to the job's history through the step's prompt (the taker itself shows nothing).
        promptMessage("Tessaron", taker.LastError().empty() ? "No action " + action : taker.LastError(),
                      PromptIcon::Error);
        return false;
    };
    s.runTool = [](const std::string& name, std::atomic<int64_t>& total, std::atomic<int64_t>& current,
                   const std::function<bool()>& pause, std::string& said) {
        // Cleared first, so a tool that cannot be loaded leaves it empty; that reason goes through
        // the prompt instead.
        said.clear();
        FileTool tool;
        if (!tool.Load(name)) {
            promptMessage("Tessaron", "No tool " + name, PromptIcon::Error);
            return false;
        }
        int itemCount = 0;
        int item = 0;
        // No total is known before the tool's first callback, and the status text shows a total
        // only above 0.
        total = -1;
        // The tool counts in plain ints on this thread; the callback copies them into the atomics
        // that other threads read. Its result is the caller's checkpoint, and an unset checkpoint
        // means go on.
        const bool ok = tool.Run(&itemCount, &item, [&] {
            total = itemCount;
            current = item;
            return pause ? pause() : true;
        });
        // The editors' end text of the same run: the reason of a failure, the notes of a success.
        if (!ok || !tool.Notes().empty())
            said = tool.EndMessage(ok);
        return ok;
    };
    // Reports: the generator in its job mode, with the step's stop passed on.
    s.generateReport = [](const GodNode& definition, ReportGenerationStatus& status) {
        GodNode copy;
        copy.assign(definition);
        ReportJobStatus job;
        ReportGenerator::Options options;
        options.resultPath = JobResultFolder();
        options.installPath = InstallFolder();
        // The generator and the helper thread both use this local object, so the helper must be
        // joined before the function returns.
        options.job = &job;
        options.login = JobServices().userName ? JobServices().userName() : std::string();
        // Holds the number of the next page, so one less is shown: 1 at the start gives page 0,
        // and 4 gives page 3.
        std::atomic<int32_t> nextPage{1};
        // RunJob blocks this thread until the report ends, so a helper passes the step's stop on
        // and the page number back every 50 ms.
        std::jthread forward([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                // Only a state that is still 0 is changed, so a state set otherwise is left as it
                // is.
                if (status.stop.load() && job.state.load() == 0)
                    job.state = 1;  // pages so far are kept
                status.page = nextPage.load() - 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const auto outcome = ReportGenerator::RunJob(copy, options, &nextPage);
        // The helper is ended before the outcome is written, so it no longer touches the status
        // when ended is set.
        forward.request_stop();
        forward.join();
        if (outcome == ReportGenerator::Outcome::Shown) {
            status.status = 1;
        } else {
            // Whole: the history says why as the Generate command says it.
            status.message = job.Text();
            if (status.message.empty())
                status.message = "The report was not generated";
            // Stored after the message: a thread that reads -1 from the atomic also sees the
            // finished text.
            status.status = -1;
        }
        // The work is over at this point even when the report failed. The failure is told by the
        // status, and the return value says only that the generation could start.
        status.ended = true;
        return true;
    };
    s.runQuery = [](const GodNode& query, CaptureSet& capture, ApplyControl& control, const GodNode* alerts,
                    std::atomic<int64_t>& current) -> int {
        (void)alerts;
        QueryRunOptions options;
        if (JobServices().installFolder)
            options.programFolder = JobServices().installFolder();
        options.resolveReferenceLog = JobServices().resolveReferenceLog;
        // The hook is copied but the alert list is held by pointer, so the list must outlive the
        // run of the query.
        if (alerts && JobServices().makeAlertCheck) {
            auto make = JobServices().makeAlertCheck;
            options.makeAlerts = [make, alerts] { return make(*alerts); };
        }
        // The callback must be in the options before the runner is built from them, so it reaches
        // the runner through this pointer, which is set right after construction.
        QueryRunner* self = nullptr;
        // The checkpoint is passed after each line; when it says no, the runner is asked to stop
        // and ends by its own path.
        options.afterLine = [&control, &self](int64_t, bool) {
            if (!control.Checkpoint() && self)
                self->RequestStop();
        };
        QueryRunner runner(query, nullptr, &capture, -1, options);
        self = &runner;
        const int result = runner.Run(&current);
        // Why the run failed goes to the job's history, through the step's prompt.
        if (result != 0 && !runner.Messages().empty())
            promptMessage("Tessaron", runner.Messages().back(), PromptIcon::Error);
        return result;
    };
}
