#pragma once
// JobEngine: every job definition of the console (process/Job_List), their
// storage, and their runs: each started job runs its steps, in order, on a
// std::jthread of its own, which the engine joins before the run's record
// goes. Pause is a flag the running step checks between lines, records,
// waits and blocks; no thread is ever suspended.
// Thread-safety: every public operation may be called from any thread (one
// re-entrant engine mutex guards the table); the observer is called outside
// that mutex, on the job's thread.

#include "console/jobs/JobStepServices.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ApplyControl;
class JobCollectManager;
class JobScheduler;
class SchedulerClock;

enum SubJobKind : int32_t {
    SUBJOB_APPLY_FILTER = 0,
    SUBJOB_APPLY_SIGNATURE = 1,
    SUBJOB_APPLY_QUERY = 2,
    SUBJOB_APPLY_COLLECT = 3,
    SUBJOB_RUN_DATAMAPPING = 4,
    SUBJOB_RUN_RULE = 5,
    SUBJOB_RUN_TOOL = 6,
    SUBJOB_RUN_ACTION = 7,
    SUBJOB_GENERATE_SUMMARY = 8,
    SUBJOB_GENERATE_REPORT = 9,
    SUBJOB_GENERATE_CHART = 10,
};

enum JobStatus : int32_t { JOB_IDLE = 0, JOB_PERFORMING = 1, JOB_STOPPING = 2, JOB_PAUSED = 3 };

enum JobSourceType : int32_t { JOBSRC_NONE = -1, JOBSRC_LOG = 0, JOBSRC_FILE = 1, JOBSRC_COLLECT = 2, JOBSRC_ANY = 3 };

struct SubJob {
    int32_t type = 0;
    std::string name;
    std::vector<std::string> params;
};

// Told of a run's stages and end; called on the job's thread, never under the engine mutex.
// A view hands the calls to its GUI thread.
class JobObserver {
public:
    virtual ~JobObserver() = default;
    virtual void OnJobStageStarted(const std::string& job, int stage) = 0;
    virtual void OnJobEnded(const std::string& job) = 0;
};

// The display name of a step kind; empty for an unknown kind.
std::string GetSubJobKindName(int32_t kind);
// The source type of a source type text ("LOG", "FILE", "COLLECT", "ANY"); -1 otherwise.
JobSourceType SourceTypeOf(const std::string& text);
// Why the acting profile (g_god's user) may not create, change or delete the stored job `name`,
// in words for a message; empty when it may. A new job needs level 2 on process/Job_List, an
// existing one level 2 on its entry, with passage (level 1) on the way. Nothing is changed.
// Takes "godlock" (empty when it could not be taken); JobChangeRefusalHeld is for a caller
// that holds it.
std::string JobChangeRefusal(const std::string& name);
std::string JobChangeRefusalHeld(const std::string& name);

class JobEngine {
public:
    // Loads the jobs; with a clock, creates the scheduler on it and starts its thread.
    explicit JobEngine(SchedulerClock* clock = nullptr);
    // Stops every run (a paused one too), joins its thread, then frees the table.
    ~JobEngine();
    JobEngine(const JobEngine&) = delete;
    JobEngine& operator=(const JobEngine&) = delete;

    void LoadJobs();
    // The steps of the jobs (`only`: of that job) take the item names and parameters the stored
    // job holds, where the stored job has the same steps of the same kinds: a rename that the
    // configuration made in the stored jobs (a log format's type renamed or deleted) reaches the
    // runs and the forms. Takes "godlock"; nothing changes while it cannot be had.
    void FollowStoredSteps(const std::string& only = {});
    // Gives each job the result of its last run that the history records (JobServices().jobHistory),
    // so that a failed run still reads as failed in a new session.
    void RestoreLastFailures();
    // The store of the job list: each write and delete first checks that the acting profile may
    // change the job (JobChangeRefusal) and changes nothing when it may not; the functions that
    // take `refusal` give the refusal's words there (left as it is otherwise).
    // Writes the job's definition into process/Job_List; false when refused (or no such job).
    bool SaveJob(const std::string& name);
    // Deletes the job's entry of process/Job_List; false when refused or missing.
    bool DeleteJob(const std::string& name);
    bool CreateJob(const std::string& name, const std::string& comment, bool stopOnFailure,
                   bool deleteResultsOnFailure, std::string* refusal = nullptr);
    // The index of the step added; -1 when refused or there is no such job.
    int AddSubJob(const std::string& name, int32_t type, const std::string& itemName,
                  const std::vector<std::string>& params, std::string* refusal = nullptr);
    // Removes an idle job (false for a missing job, one that is not idle, or a refused one).
    // Not quiet: the list is then written where the next start reads it (StoreJobs; false,
    // nothing recorded, when it cannot be) and the delete recorded.
    bool RemoveJob(const std::string& name, bool quiet, std::string* refusal = nullptr);
    // Writes the job list (the tree "process") in the main file and its own file, so that what
    // was defined is what the next start loads; false when it cannot be written.
    bool StoreJobs();
    void ListJobs(std::vector<std::string>& names) const;
    bool JobExists(const std::string& name) const;
    std::string GetJobComment(const std::string& name) const;
    bool GetJobOptions(const std::string& name, bool& stopOnFailure, bool& deleteResultsOnFailure) const;
    int GetSubJobCount(const std::string& name) const;
    bool GetSubJob(const std::string& name, int index, int32_t& type, std::string& itemName,
                   std::vector<std::string>& params, int64_t& eventTotal, int64_t& eventCurrent) const;
    int GetJobStage(const std::string& name) const;
    int GetJobStatus(const std::string& name) const;
    // How the job's last run failed: "at stage %d : <kind> <item> : <reason>" of its first failed
    // step, or "stopped at stage %d : <kind> <item>" (or "stopped before stage ...") when a stop
    // request cut it short; empty when the last run did all its steps, when it is running, or for
    // a missing job.
    std::string GetLastFailure(const std::string& name) const;
    bool IsJobRunning(const std::string& name) const;
    bool IsAnyJobRunning() const;
    // The jobs whose status is not idle, by name.
    std::vector<std::string> RunningJobs() const;
    // Asks every run to stop: a performing one stops, a paused one is resumed and stops.
    void StopAllJobs();
    bool NeedsSource(const std::string& name) const;
    // Starts a run; false for a missing job, one that is not idle, or no thread. A run that a
    // scheduler task starts names the task; its "Run" entry in the history says so.
    bool RunJob(const std::string& name, const std::string& sourceType, const std::string& sourceName,
                JobObserver* notify, const std::string& task = {});
    bool StopJob(const std::string& name);
    bool PauseJob(const std::string& name);
    bool ResumeJob(const std::string& name);

    JobScheduler* Scheduler() const { return m_scheduler.get(); }
    JobCollectManager* Collects() const { return m_collects.get(); }
    // Waits until the job's current run (if any) has ended and joins its thread. One caller at a
    // time per job; not while the engine is being destroyed.
    void WaitForJob(const std::string& name);

    struct Run;

private:
    struct Definition {
        std::string comment;
        int32_t status = JOB_IDLE;
        JobObserver* notify = nullptr;
        std::vector<SubJob> steps;
        int32_t stage = -1;
        std::shared_ptr<std::atomic<int64_t>> eventTotal = std::make_shared<std::atomic<int64_t>>(-1);
        std::shared_ptr<std::atomic<int64_t>> eventCurrent = std::make_shared<std::atomic<int64_t>>(0);
        std::shared_ptr<std::atomic<int32_t>> liveStatus = std::make_shared<std::atomic<int32_t>>(JOB_IDLE);
        std::shared_ptr<ApplyControl> control;
        bool stopOnFailure = true;
        bool deleteResultsOnFailure = true;
        std::string lastFailure;   // GetLastFailure
        std::unique_ptr<std::jthread> thread;
    };
    void SetStatus(Definition& d, int32_t status);
    void ThreadProc(std::unique_ptr<Run> run);
    bool NeedsSourceLocked(const Definition& d) const;

    mutable std::recursive_mutex m_mutex;
    std::map<std::string, Definition> m_jobs;
    std::unique_ptr<JobCollectManager> m_collects;  // outlives the runs that use it
    std::unique_ptr<JobScheduler> m_scheduler;
};

// How the last run of each of `jobs` ended, from the jobs' history entries (oldest first): the
// text of GetLastFailure for a run with a failed step, empty for one without; a job with no
// ended run in the history is left out.
std::map<std::string, std::string> LastFailuresFromHistory(const std::vector<JobHistoryRecord>& records,
                                                          const std::vector<std::string>& jobs);
