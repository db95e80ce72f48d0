#pragma once
// The console-wide singletons that belong to other modules (Alerter, host
// status cache, job engine, PDF host, collector poller) as the application
// object drives them: start-up, every configuration load, close and exit.
// Each module installs its hooks at start-up (before the login); a hook left
// empty does nothing (and the queries answer "no"). UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

class AlertCheck;
class CaptureSet;
class GodNode;

// A file tool as the log monitor lists it: its name, its kind (0 merge, 1 split,
// any other value unzip or not loadable) and whether it runs now.
struct MonitorToolState {
    std::string name;
    int type = -1;
    bool running = false;
};

struct ModuleServices {
    // Alerter window: deleted and built anew (hidden) after every configuration load.
    std::function<void()> rebuildAlerter;
    std::function<void()> destroyAlerter;
    // Alert checks of analysis runs: called on the UI thread when a run is set
    // up (it copies the alerts then); gives the factory the run calls on its
    // worker for its check (ApplyRequest::makeAlerts). Empty: no alerts.
    std::function<std::function<std::unique_ptr<AlertCheck>()>()> alertChecks;

    // Host status cache: created when absent after a load; deleted (waiting for
    // its refresh thread) at close.
    std::function<bool()> hostStatusCacheExists;
    std::function<void()> createHostStatusCache;
    std::function<void(const std::string& host)> addHost;  // state -1, also when present
    std::function<bool(const std::string& host)> removeHost;  // false when it was not there
    // 1 reachable, 0 not reachable, -1 not yet tested, unknown, or the cache busy (no wait).
    std::function<int(const std::string& host)> hostState;
    // ICMP echo to a host name or dotted address: the number of replies (0 to 2).
    // Blocks up to about 10 s; never called on the GUI thread.
    std::function<int(const std::string& host)> pingHost;
    std::function<void()> deleteHostStatusCache;

    // Job engine.
    std::function<void()> createJobEngine;  // loads the jobs and starts the scheduler (takes "godlock")
    std::function<void()> deleteJobEngine;  // stops every running job and waits for it
    std::function<bool()> isAnyJobRunning;
    std::function<std::vector<std::string>()> runningJobs;  // the jobs not idle, by name
    std::function<void()> stopAllJobs;  // asks every run to stop (a paused one resumed first)

    // PDF host dialog: created once after the first load, destroyed at exit.
    std::function<bool()> pdfHostExists;
    std::function<void()> createPdfHost;
    std::function<void()> destroyPdfHost;

    // Collector poller.
    std::function<void()> createPoller;  // login step "Connecting to Collectors..."
    std::function<void()> startPoller;   // when the navigation tree is built
    std::function<void()> stopPoller;    // when the navigation tree is reset
    std::function<void()> deletePoller;  // log-off and exit
    std::function<void()> wakePoller;    // "Refresh collectors list"
    // After each write of the configuration: the collectors whose configuration the change altered
    // are marked "not up-to-date", and the user is told.
    std::function<void()> followCollectorConfigurations;

    // Lists that the configuration store's cascades make stale (called on the
    // thread of the cascade, the UI thread): the log-format view refills its
    // list of log formats; the signature view refills its list when next shown.
    std::function<void()> refillLogFormatList;
    std::function<void()> signatureListChanged;

    // Reference logs: registers a produced file (name, file, equipment, comment) and writes the
    // list. Called by the file tools on their running threads, so it takes "godlock" itself. A
    // run a person started (`jobStep` false) is checked against the profile logged in (false,
    // nothing written, when it may not change the reference logs); a job's step writes as jobs
    // always did.
    std::function<bool(const std::string& name, const std::string& file, const std::string& equipment,
                       const std::string& comment, bool jobStep)>
        saveReferenceLogs;
    // Reference logs: why the profile logged in may not add or change the reference log `name`
    // (empty: any new one), in the words of a refusal; empty when it may. Takes "godlock".
    std::function<std::string(const std::string& name)> referenceLogRefusal;
    // Reference logs: the names of all of them (empty hook: none), the path of one by name ("":
    // unknown), and the Log New dialog offered for a file just written, its comment preset
    // (what the file holds, when that is worth saying; GUI thread).
    std::function<std::vector<std::string>()> listReferenceLogs;
    std::function<std::string(const std::string& name)> resolveReferenceLog;
    std::function<void(const std::string& path, const std::string& comment)> offerReferenceLog;
    // Reference logs of an equipment: the names of those that name it (empty hook: none), and,
    // once it is deleted, those made to name "(UNDEFINED)", the list written (each recorded as
    // Modify). Both take "godlock": never call them holding it.
    std::function<std::vector<std::string>(const std::string& equipment)> referenceLogsFromEquipment;
    std::function<void(const std::string& equipment)> equipmentDeleted;
    // Reference logs of the list that `profile` may not be shown, by name (the one reading of
    // reference logs on the configuration `root`): the history pages name them too. Reads the
    // list file under its own lock, never "godlock"; the caller reads `root` as it reads it for
    // its own rows. Empty hook: none.
    std::function<std::set<std::string>(const GodNode& root, const std::string& profile)> hiddenReferenceLogs;

    // Results shown that were never saved (their titles), which a log-off or
    // a close would discard: asked about first. Empty hook: none.
    std::function<std::vector<std::string>()> unsavedResults;
    // The queries of the Requester's Define page that are not stored as they stand (applied or
    // edited, never saved), by name: asked about with the results. Empty hook: none.
    std::function<std::vector<std::string>()> unsavedQueries;
    // Every other piece of work that lives only in the console, which a log-off or a close would
    // discard: a definition being composed and not saved as it stands (a report, a log format),
    // a result tab never saved (Filter Result, Select Result, Requester Result). Each reader gives
    // lines that name each piece so that two can be told apart; asked about with the results.
    // Each module sets its own reader under its own key (set again, it replaces it).
    std::map<std::string, std::function<std::vector<std::string>()>> unsavedWork;

    // Data mapping: whether a mapping rule rewrites the field `field` of the log
    // format `filter` for the source `source` (its values are then shown and
    // selected as text). Empty: nothing is mapped.
    std::function<bool(const std::string& filter, const std::string& field, const std::string& source)>
        isFieldMapped;
    // Data mapping: the stream of a result with several streams that a result
    // tool works on (the filter-selection dialog); its index, -1 when the user
    // cancels. Empty: the first stream with records.
    std::function<int32_t(const CaptureSet& set)> chooseResultStream;

    // Running states that the monitor views read (they never change them).
    // Empty hooks give "Down", "Idle", 0, -1, false and no tools. Each hook
    // takes its module's own lock; called on the GUI thread.
    std::function<std::string(const std::string& address)> ipLinkText;    // collector link: "Up" or "Down"
    std::function<std::string(const std::string& address)> ipStatusText;  // collector run: "Running" or "Idle"
    std::function<int(const std::string& collect)> collectState;          // not 0: running
    // A collect's state as its collector reports it: "Running", "Idle" or "Port in use" (its
    // collector could not open its Syslog port). Empty: from collectState.
    std::function<std::string(const std::string& collect)> collectStateText;
    // 0 idle, 1 running, 2 stopping, 3 paused, -1 unknown job.
    std::function<int(const std::string& job)> jobStatus;
    // How the job's last run failed ("at stage 1 : Apply Filter ... : <reason>"); empty when it
    // did not, while it runs, or for an unknown job.
    std::function<std::string(const std::string& job)> jobLastFailure;
    std::function<bool(const std::string& query)> isQueryRunning;
    // The file tools in GetToolNames order with their kind and run state.
    std::function<std::vector<MonitorToolState>()> toolStates;
};

// The one set of hooks of the process.
ModuleServices& Modules();

// Calls a hook when it is set.
template <typename F, typename... A>
void CallHook(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}
