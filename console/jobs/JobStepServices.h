#pragma once
// JobStepServices: the hooks through which job steps reach other modules
// (history, alerts, queries, tools, data mapping, actions, reports, reference
// logs). Installed once at start-up (InstallDefaultJobStepServices sets the
// ones this room can serve itself); a step whose hook is unset fails.
// Thread-safety: install before any job runs; the hooks are called on job
// threads and must hand anything for the GUI to its thread without waiting.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AlertCheck;
class JobCollectPoller;
class ApplyControl;
class CaptureSet;
class GodNode;
class TupleList;

// Progress of a report generation shared with the generator.
struct ReportGenerationStatus {
    std::atomic<int32_t> status{0};  // 0 running, -1 failure, other values: ended
    std::atomic<int32_t> page{0};
    std::atomic<bool> ended{false};  // set by the generator when its work is over
    std::atomic<bool> stop{false};   // set by the job to end the generation early
    std::string message;             // why it failed, whole (written before status)
};

// One entry of the jobs' history: the action's name ("Run", "Failed", ...), the item and the
// optional text.
struct JobHistoryRecord {
    std::string action, item, optional;
};

struct JobStepServices {
    // History entry (action, module, item, optional text).
    std::function<void(int action, const std::string& module, const std::string& item, const std::string& optional)>
        history;
    // The same entry recorded under `login` ("profile:login" as the history writes it) rather than
    // the logged-in user: the entries of a run that a scheduler task started (unset: `history`).
    std::function<void(const std::string& login, int action, const std::string& module, const std::string& item,
                       const std::string& optional)>
        historyAs;
    // The entries of module "Jobs" that the history keeps, oldest first (unset: none).
    std::function<std::vector<JobHistoryRecord>()> jobHistory;
    // The user a job works for, named by its reports ("Generated on ... by <user>"): the
    // logged-in user (unset: none).
    std::function<std::string()> userName;
    // The installation folder, base of stored ".\" paths.
    std::function<std::string()> installFolder;
    // The console's result folder (ResultPath): the captures, summaries and reports of the runs
    // and their alert log (unset or empty: the default result folder of the capture sets).
    std::function<std::string()> resultFolder;
    // Shows the Alerter after a run that checked alerts (queued to the GUI).
    std::function<void()> showAlerter;
    // Empties the set of popup actions the user disabled.
    std::function<void()> clearDisabledPopupActions;
    // The alert check of a run on the run's private alert list (null: no check).
    std::function<std::unique_ptr<AlertCheck>(const GodNode& alerts)> makeAlertCheck;
    // The file of a declared reference log; empty when it cannot be had.
    std::function<std::string(const std::string& name)> resolveReferenceLog;
    // A collector's file named as the reference logs view names it ("Network://<collector>@<ip>/<file>",
    // any letter case of "network:"), fetched from the collector into the temporary folder: the local
    // file, or "" with `error` saying why.
    std::function<std::string(const std::string& reference, std::string& error)> fetchNetworkLog;
    // Runs a query (its private copy) into `capture`; 0 on success. `current` follows the line read.
    std::function<int(const GodNode& query, CaptureSet& capture, ApplyControl& control, const GodNode* alerts,
                      std::atomic<int64_t>& current)>
        runQuery;
    // Runs the stored file tool `name`; `pause` is its checkpoint between blocks. `said` receives
    // what the run told its user, as the tool editors show it at its end: why it failed, or what
    // it notes beside its success (empty when nothing).
    std::function<bool(const std::string& name, std::atomic<int64_t>& total, std::atomic<int64_t>& current,
                       const std::function<bool()>& pause, std::string& said)>
        runTool;
    // Takes the named alert action with these attachments; false when it does not exist or fails.
    std::function<bool(const std::string& action, const std::vector<std::string>& attachments)> takeNamedAction;
    // Whether an active mapping rule of `rules` rewrites a field (filter, field, source).
    std::function<bool(const std::string& filter, const std::string& field, const std::string& source,
                       const GodNode* rules)>
        isFieldMapped;
    // Maps the tuple results of a capture through `rules`, writing the "_x" copies; false on failure.
    std::function<bool(const std::string& capturePath, TupleList& tuples, const GodNode* rules)> mapSummary;
    // Generates a report from a definition copy (its "name" the generated name, the folder
    // Reports/<name> of the result folder), on a thread of the step: sets `page` while it works,
    // ends early when `stop` is set, sets the status (1 done, -1 failed, with `message`), then
    // `ended`. May return before the work is over (then it sets `ended` itself later); false
    // when it cannot start.
    std::function<bool(const GodNode& definition, ReportGenerationStatus& status)> generateReport;
    // The report list view refreshes itself (queued to the GUI).
    std::function<void()> refreshReportList;
    // The collector poller the Apply Collect steps receive lines through (null: none).
    std::shared_ptr<JobCollectPoller> collectPoller;
    // Tests: called before each line a filter step takes, with its number from 1.
    std::function<void(int64_t)> beforeLine;
};

// The installed hooks (a copy is taken by each run).
JobStepServices& JobServices();
// Sets the hooks this room serves: Run Tool on the file tools, Apply Query on the query runner.
void InstallDefaultJobStepServices();
