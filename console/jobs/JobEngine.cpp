/*
 * Keeps the table of jobs, mirrors it in the configuration tree under process/Job_List and runs
 * each started job on a thread of its own. RunJob copies a definition into a Run, and ThreadProc
 * takes that Run through RunJobStep step by step, then records how it ended. Stop, pause and
 * resume only change the status or the run's control under m_mutex; the run looks at the status
 * before and after each step. Where both locks are held here, m_mutex is taken before the tree
 * lock. LastFailuresFromHistory reads back the history texts that ThreadProc writes, so their
 * wording must stay in step.
 */
#include "console/jobs/JobEngine.h"

#include "console/jobs/JobCollectManager.h"
#include "console/jobs/JobRun.h"
#include "console/jobs/JobScheduler.h"
#include "common/config/ConfRights.h"

#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/StatusChanges.h"
#include "console/reports/ReportDefinition.h"
#include "console/results/CaptureSet.h"
#include "console/results/SummaryFolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// GetLastFailure of a run cut short by a stop request begins so.
const std::string kStoppedPrefix = "stopped ";

// Collects what a step would have told the user, for the history entry of its failure.
class CollectingPrompt : public Prompt {
public:
    // The first message that is not empty; ThreadProc clears it before each step.
    std::string first;
    int ask(const PromptRequest& request) override
    {
        if (first.empty())
            first = request.text;
        // Nobody sits in front of a job run, so each question gets its default answer at once and
        // the step goes on.
        return request.defaultAnswer;
    }
};

// Why a step failed: what it would have told the user (the message of the engine it ran), else
// what the step itself says; a step that said nothing at all is named.
std::string FailureReason(const std::string& stepText, const std::string& promptText, int32_t kind)
{
    if (!promptText.empty())
        return promptText;
    if (!stepText.empty())
        return stepText;
    return GetSubJobKindName(kind) + " failed without a message";
}

void History(const JobStepServices& s, int action, const std::string& item, const std::string& optional = {})
{
    if (s.history)
        s.history(action, "Jobs", item, optional);
}

// An entry of a run: under who or what started it.
void RunHistory(const JobEngine::Run& run, int action, const std::string& item, const std::string& optional = {})
{
    // `startedBy` is filled only for a run that a scheduler task started, as "task:" and the
    // task's name. Without it, or without a historyAs hook, the entry goes through the plain
    // history hook.
    if (!run.startedBy.empty() && run.services.historyAs)
        run.services.historyAs(run.startedBy, action, "Jobs", item, optional);
    else
        History(run.services, action, item, optional);
}

// The caller holds the tree lock. With `create` a list that is missing or of the wrong kind is
// replaced by an empty one; without it the result may be null or no map, and the callers test for
// both.
GodNode* JobList(bool create)
{
    GodNode& process = g_god.get("process");
    GodNode* list = process.find_child("Job_List");
    if (create && (!list || !list->is_smp())) {
        process.erase("Job_List");
        list = &conf_MakeChild(process, "Job_List");
        list->make_smp();
    }
    return list;
}

}  // namespace

// For callers that already hold the tree lock, so that the check and the change that follows fall
// under one hold. An empty text means the user may change the job.
std::string JobChangeRefusalHeld(const std::string& name)
{
    const std::string& user = g_god.user();
    if (conf_WriteRefusedAt(g_god, {"process", "Job_List", name}, user))
        return conf_RefusalText(user, conf_EntryText("Job_List", name));
    return {};
}

std::string JobChangeRefusal(const std::string& name)
{
    SyncHold hold(GodLock(), kGodLockWait);
    // An empty result also comes back when the lock was not obtained. SaveJob and DeleteJob test
    // the rights again under their own hold before they touch the tree.
    if (!hold.owns())
        return {};
    return JobChangeRefusalHeld(name);
}

std::string GetSubJobKindName(int32_t kind)
{
    static const char* const kNames[] = {"Apply Filter",    "Apply Signature",  "Apply Query",     "Apply Collect",
                                         "Run DataMapping", "Run Rule",         "Run Tool",        "Run Action",
                                         "Generate Summary", "Generate Report", "Generate Chart"};
    // The kind is the index into the names, so kind 8 gives "Generate Summary". A new kind needs
    // its name at its own position and this upper bound raised with it.
    if (kind < 0 || kind > 10)
        return {};
    return kNames[kind];
}

// The comparison is exact and case-sensitive. Other text gives JOBSRC_NONE, as does the empty text
// that the scheduler passes.
JobSourceType SourceTypeOf(const std::string& text)
{
    if (text == "LOG")
        return JOBSRC_LOG;
    if (text == "FILE")
        return JOBSRC_FILE;
    if (text == "COLLECT")
        return JOBSRC_COLLECT;
    if (text == "ANY")
        return JOBSRC_ANY;
    return JOBSRC_NONE;
}

JobEngine::JobEngine(SchedulerClock* clock)
{
    // The order matters: the last failures are matched against the loaded job names, and the
    // collect manager must exist before the scheduler thread can start a job that uses it.
    LoadJobs();
    RestoreLastFailures();
    m_collects = std::make_unique<JobCollectManager>(JobServices().collectPoller);
    // Without a clock there is no scheduler, and jobs start only through RunJob.
    if (clock) {
        m_scheduler = std::make_unique<JobScheduler>(
            JobScheduler::TaskStarter(
                [this](const SchedulerTask& task) { return RunJob(task.item, "", "", nullptr, task.name); }),
            *clock,
            [](int action, const std::string& module, const std::string& item, const std::string& optional) {
                if (JobServices().history)
                    JobServices().history(action, module, item, optional);
            });
        m_scheduler->StartThread();
    }
}

JobEngine::~JobEngine()
{
    // The scheduler goes first so that no task starts another job while the runs are being ended.
    m_scheduler.reset();
    std::unique_lock lock(m_mutex);
    for (auto& [name, d] : m_jobs) {
        if (d.status != JOB_IDLE) {
            // Cleared under the mutex, so the end of the run finds no observer to call.
            d.notify = nullptr;
            SetStatus(d, JOB_STOPPING);
            if (d.control)
                d.control->RequestCancel();  // a paused run wakes and leaves its step
        }
        if (d.thread && d.thread->joinable()) {
            std::jthread* t = d.thread.get();
            // The run's thread needs m_mutex to finish, so joining it with the mutex held would
            // deadlock.
            lock.unlock();
            t->join();
            lock.lock();
        }
    }
    m_jobs.clear();
    lock.unlock();
    // Last, because a run keeps a plain pointer to the collect manager and all runs have been
    // joined by now.
    m_collects.reset();
}

// The caller holds m_mutex, which the walk through m_jobs needs.
void JobEngine::SetStatus(Definition& d, int32_t status)
{
    const bool changed = d.status != status;
    d.status = status;
    // Shared with the Run, which can read the status through it without taking m_mutex.
    d.liveStatus->store(status);
    if (!changed)
        return;
    // The process monitor follows the jobs' states.
    for (const auto& [name, job] : m_jobs)
        if (&job == &d) {
            PublishStatusChange(StatusTopic::Job, name);
            break;
        }
}

std::map<std::string, std::string> LastFailuresFromHistory(const std::vector<JobHistoryRecord>& records,
                                                          const std::vector<std::string>& jobs)
{
    const std::string run = CHistoryManager::ActionName(HIST_RUN);
    const std::string failed = CHistoryManager::ActionName(HIST_FAILED);
    const std::string ends[] = {CHistoryManager::ActionName(HIST_STOP), CHistoryManager::ActionName(HIST_FINISHED),
                                CHistoryManager::ActionName(HIST_FINISHED_SUCCESSFULLY)};
    // The job an entry belongs to: the longest job name that the item is made of.
    auto jobOf = [&jobs](const std::string& item, const char* after) -> const std::string* {
        // The longest match decides because one job name can begin another. With jobs "Night" and
        // "Night at stage 2", the item "Night at stage 2 at stage 1 : Run Tool x" fits both and
        // belongs to the second.
        const std::string* best = nullptr;
        for (const std::string& job : jobs) {
            const bool match = after ? item.rfind(job + after, 0) == 0 : item == job;
            if (match && (!best || job.size() > best->size()))
                best = &job;
        }
        return best;
    };
    std::map<std::string, std::string> firstFailure;  // of the run under way, by job
    // An empty text means the last recorded run ended without a failure to show. A job without any
    // recorded end has no entry. The records must come oldest first, since later ones overwrite.
    std::map<std::string, std::string> last;
    for (const JobHistoryRecord& r : records) {
        if (r.action == run) {
            // RunJob writes either the bare name or "<name> on file <source>". The bare name is
            // tried first.
            const std::string* job = jobOf(r.item, nullptr);
            if (!job)
                job = jobOf(r.item, " on file ");
            if (job)
                firstFailure.erase(*job);
        } else if (r.action == failed && !jobOf(r.item, nullptr)) {
            // "<job> at stage <n> : <kind> <item>", the reason as the optional text.
            if (const std::string* job = jobOf(r.item, " at stage "); job && !firstFailure.count(*job))
                firstFailure[*job] = r.item.substr(job->size() + 1) + " : " + r.optional;
        } else if (r.action == failed || std::find(std::begin(ends), std::end(ends), r.action) != std::end(ends)) {
            // The end of a run: "Failed" with the job's name (a run stopped at its failed step),
            // "Finished", "Finished Successfully", or "Stop" as older histories have it.
            if (const std::string* job = jobOf(r.item, nullptr)) {
                auto it = firstFailure.find(*job);
                // "Stopped " is eight characters long, so "Stopped at stage 2 : Run Tool x"
                // becomes "stopped at stage 2 : Run Tool x". This test comes before the one for a
                // failed step because such a run counts as stopped even if a step had failed.
                if (r.action == ends[0] && r.optional.rfind("Stopped ", 0) == 0)   // cut short by a stop
                    last[*job] = kStoppedPrefix + r.optional.substr(8);
                else if (it != firstFailure.end() && r.action != ends[2])
                    last[*job] = it->second;
                else if (r.action == failed)   // "Stopped at stage <n> : ...", its step's entry lost
                    last[*job] = r.optional.rfind("Stopped ", 0) == 0 ? r.optional.substr(8) : r.optional;
                else
                    last[*job] = std::string();
                firstFailure.erase(*job);
            }
        }
    }
    return last;
}

void JobEngine::RestoreLastFailures()
{
    if (!JobServices().jobHistory)
        return;
    std::vector<std::string> names;
    // ListJobs takes m_mutex itself, and the history is read without it. The mutex is taken only
    // to copy the texts into the table.
    ListJobs(names);
    const auto failures = LastFailuresFromHistory(JobServices().jobHistory(), names);
    std::lock_guard lock(m_mutex);
    for (auto& [name, d] : m_jobs)
        if (auto it = failures.find(name); it != failures.end() && d.status == JOB_IDLE)
            d.lastFailure = it->second;
}

namespace {

// The steps of a stored job (process/Job_List/<job>/Jobs).
std::vector<SubJob> StoredSteps(const GodNode& job)
{
    // Entries without a whole-number Type or a text Name are left out, so positions in the result
    // can differ from those in the tree. The caller holds the tree lock.
    std::vector<SubJob> steps;
    const GodNode* jobs = job.find_child("Jobs");
    if (!jobs || !jobs->is_vec())
        return steps;
    for (const auto& e : *jobs->vec_list()) {
        const GodNode* type = e->find_child("Type");
        const GodNode* item = e->find_child("Name");
        if (!e->is_smp() || !type || !type->is_int() || !item || !item->is_str())
            continue;
        SubJob step;
        step.type = type->int_value();
        step.name = item->str_value();
        if (const GodNode* p = e->find_child("Params"); p && p->is_vec())
            for (const auto& v : *p->vec_list())
                if (v->is_str())
                    step.params.push_back(v->str_value());
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace

void JobEngine::LoadJobs()
{
    std::lock_guard lock(m_mutex);
    // Cleared before the tree is read, so the table stays empty when the lock or the job list is
    // not available.
    m_jobs.clear();
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return;
    const GodNode* list = JobList(false);
    if (!list || !list->is_smp())
        return;
    for (const auto& [name, node] : *list->smp_map()) {
        if (!node->is_smp())
            continue;  // not a job
        Definition d;
        if (const GodNode* c = node->find_child("Comment"); c && c->is_str())
            d.comment = c->str_value();
        const GodNode* s = node->find_child("StopOnFailure");
        // A missing or non-numeric option counts as on; only a stored 0 turns it off. The same
        // holds for deleteResultsOnFailure below.
        d.stopOnFailure = !(s && s->is_int()) || s->int_value() != 0;
        const GodNode* r = node->find_child("DeleteResultsOnFailure");
        d.deleteResultsOnFailure = !(r && r->is_int()) || r->int_value() != 0;
        d.steps = StoredSteps(*node);
        m_jobs.emplace(name, std::move(d));
    }
}


// Takes names and parameters from the tree into the table, but only when both have the same number
// of steps with the same kinds in the same order. Kinds 0, 8 against 0, 8 are taken over; 0, 8
// against 8, 0 leave the table as it is. An empty `only` means all jobs. A run under way is not
// affected, as it works on its own copy.
void JobEngine::FollowStoredSteps(const std::string& only)
{
    // Copied out so that the tree lock is released before m_mutex is taken. SaveJob takes them the
    // other way round, and holding both here could deadlock.
    std::map<std::string, std::vector<SubJob>> stored;
    {
        SyncHold hold(GodLock(), kGodLockWait);
        if (!hold.owns())
            return;
        const GodNode* process = g_god.find_child("process");
        const GodNode* list = process ? process->find_child("Job_List") : nullptr;
        if (!list || !list->is_smp())
            return;
        for (const auto& [name, node] : *list->smp_map())
            if (node->is_smp() && (only.empty() || name == only))
                stored.emplace(name, StoredSteps(*node));
    }
    std::lock_guard lock(m_mutex);
    for (auto& [name, steps] : stored) {
        auto it = m_jobs.find(name);
        if (it == m_jobs.end() || it->second.steps.size() != steps.size())
            continue;
        std::vector<SubJob>& own = it->second.steps;
        bool same = true;
        for (size_t i = 0; i < own.size() && same; ++i)
            same = own[i].type == steps[i].type;
        if (same)
            own = std::move(steps);
    }
}

// Writes the table's definition into the tree in memory; the stored configuration changes only
// with StoreJobs. CreateJob and AddSubJob call this with m_mutex already held, so the mutex must
// allow the same thread to lock it again.
bool JobEngine::SaveJob(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    if (it == m_jobs.end())
        return false;
    const Definition& d = it->second;
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return false;
    // A profile that may not change the job writes no byte of it.
    if (!JobChangeRefusalHeld(name).empty())
        return false;
    GodNode* list = JobList(true);
    // A rewritten job keeps the rights of its entry; a new one gets those of its maker.
    GodNode* old = list->find_child(name);
    // Read before the erase below, which destroys the old node and its rights with it.
    const GodNode::Rights rights = old ? old->rights() : conf_CreatorRights(*list, g_god.user());
    // The entry is built afresh, so no step or parameter of the old version can remain.
    list->erase(name);
    GodNode& job = (*list)[name];
    job["Comment"].set_str(d.comment);
    job["StopOnFailure"].set_int(d.stopOnFailure ? 1 : 0);
    job["DeleteResultsOnFailure"].set_int(d.deleteResultsOnFailure ? 1 : 0);
    GodNode& steps = job["Jobs"];
    steps.make_vec();
    for (const SubJob& s : d.steps) {
        GodNode& e = steps.push_back();
        e["Type"].set_int(s.type);
        e["Name"].set_str(s.name);
        GodNode& params = e["Params"];
        params.make_vec();
        for (const std::string& p : s.params)
            params.push_back().set_str(p);
    }
    job.rights() = rights;
    // Comes after the steps and parameters are in place, so that they are there to receive the
    // job's rights.
    conf_ShareRightsDown(job);
    return true;
}

// Removes the job from the tree only; RemoveJob takes it out of the table and ends its thread
// first. False when the lock, the entry or the right to change it is missing.
bool JobEngine::DeleteJob(const std::string& name)
{
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return false;
    GodNode* list = JobList(false);
    if (!list || !list->is_smp() || !list->has_key(name) || !JobChangeRefusalHeld(name).empty())
        return false;
    list->erase(name);
    return true;
}

bool JobEngine::CreateJob(const std::string& name, const std::string& comment, bool stopOnFailure,
                          bool deleteResultsOnFailure, std::string* refusal)
{
    // Rights before the table or the tree change.
    if (std::string refused = JobChangeRefusal(name); !refused.empty()) {
        if (refusal)
            *refusal = std::move(refused);
        return false;
    }
    std::lock_guard lock(m_mutex);
    // A name already in use leaves `refusal` untouched, which lets the caller tell it from missing
    // rights.
    if (m_jobs.count(name))
        return false;
    Definition d;
    d.comment = comment;
    d.stopOnFailure = stopOnFailure;
    d.deleteResultsOnFailure = deleteResultsOnFailure;
    m_jobs.emplace(name, std::move(d));
    // Writes the job without steps; each AddSubJob then rewrites the entry with one more.
    SaveJob(name);
    return true;
}

int JobEngine::AddSubJob(const std::string& name, int32_t type, const std::string& itemName,
                         const std::vector<std::string>& params, std::string* refusal)
{
    if (std::string refused = JobChangeRefusal(name); !refused.empty()) {
        if (refusal)
            *refusal = std::move(refused);
        return -1;
    }
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    if (it == m_jobs.end())
        return -1;
    it->second.steps.push_back(SubJob{type, itemName, params});
    SaveJob(name);
    // The zero-based index of the new step, whereas stages in history texts count from 1.
    return static_cast<int>(it->second.steps.size()) - 1;
}

bool JobEngine::RemoveJob(const std::string& name, bool quiet, std::string* refusal)
{
    // Rights before the run table or the tree change: a refused delete leaves the job as it is.
    if (std::string refused = JobChangeRefusal(name); !refused.empty()) {
        if (refusal)
            *refusal = std::move(refused);
        return false;
    }
    std::unique_lock lock(m_mutex);
    auto it = m_jobs.find(name);
    // Only an idle job can go: a paused or stopping one still has a run that looks its definition
    // up by name.
    if (it == m_jobs.end() || it->second.status != JOB_IDLE)
        return false;
    // Moved out before the erase because the destructor of std::jthread joins, and that must not
    // happen under m_mutex while the ending run or its observer may want it.
    std::unique_ptr<std::jthread> thread = std::move(it->second.thread);
    m_jobs.erase(it);
    lock.unlock();
    if (thread && thread->joinable())
        thread->join();  // the run has ended; its thread is finishing
    DeleteJob(name);
    // A quiet removal is the first half of a replacement, as in JobDefinition::Save, so storing
    // the configuration is left to the caller and no Delete is recorded.
    if (!quiet) {
        if (!StoreJobs())
            return false;
        History(JobServices(), HIST_DELETE, name);
    }
    return true;
}

bool JobEngine::StoreJobs()
{
    // The lock is held while the whole process tree is written, so other users of the lock cannot
    // change it halfway. False when the lock is not obtained or the write fails.
    SyncHold hold(GodLock(), kGodLockWait);
    return hold.owns() && conf_StoreTree("process");
}

void JobEngine::ListJobs(std::vector<std::string>& names) const
{
    std::lock_guard lock(m_mutex);
    names.clear();
    for (const auto& [name, d] : m_jobs)
        names.push_back(name);
}

bool JobEngine::JobExists(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.count(name) != 0;
}

std::string JobEngine::GetJobComment(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    return it == m_jobs.end() ? std::string() : it->second.comment;
}

bool JobEngine::GetJobOptions(const std::string& name, bool& stopOnFailure, bool& deleteResultsOnFailure) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    // For an unknown job both outputs keep the values the caller gave them.
    if (it == m_jobs.end())
        return false;
    stopOnFailure = it->second.stopOnFailure;
    deleteResultsOnFailure = it->second.deleteResultsOnFailure;
    return true;
}

int JobEngine::GetSubJobCount(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    // An unknown job gives -1, which differs from the 0 of a job without steps.
    return it == m_jobs.end() ? -1 : static_cast<int>(it->second.steps.size());
}

bool JobEngine::GetSubJob(const std::string& name, int index, int32_t& type, std::string& itemName,
                          std::vector<std::string>& params, int64_t& eventTotal, int64_t& eventCurrent) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    if (it == m_jobs.end() || index < 0 || index >= static_cast<int>(it->second.steps.size()))
        return false;
    const SubJob& s = it->second.steps[static_cast<size_t>(index)];
    type = s.type;
    itemName = s.name;
    params = s.params;
    // These counts belong to the job's current or last step, not to step `index`. ThreadProc
    // resets them to -1 and 1 before each step.
    eventTotal = it->second.eventTotal->load();
    eventCurrent = it->second.eventCurrent->load();
    return true;
}

int JobEngine::GetJobStage(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    // Zero-based while a run is in a step. ThreadProc sets it back to -1 at the end, the same
    // value an unknown job gives.
    return it == m_jobs.end() ? -1 : it->second.stage;
}

std::string JobEngine::GetLastFailure(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    // Empty for an unknown job and after a start or a run without a failed step. A text that
    // begins with "stopped " tells of a stop request, not only of a failed step.
    return it == m_jobs.end() ? std::string() : it->second.lastFailure;
}

int JobEngine::GetJobStatus(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    return it == m_jobs.end() ? -1 : it->second.status;
}

bool JobEngine::IsJobRunning(const std::string& name) const
{
    // Paused and stopping jobs do not count here, unlike in IsAnyJobRunning and RunningJobs, which
    // take in each job that is not idle.
    return GetJobStatus(name) == JOB_PERFORMING;
}

bool JobEngine::IsAnyJobRunning() const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [name, d] : m_jobs)
        if (d.status != JOB_IDLE)
            return true;
    return false;
}

std::vector<std::string> JobEngine::RunningJobs() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& [name, d] : m_jobs)
        if (d.status != JOB_IDLE)
            names.push_back(name);
    return names;
}

void JobEngine::StopAllJobs()
{
    std::lock_guard lock(m_mutex);
    for (auto& [name, d] : m_jobs) {
        if (d.status == JOB_PAUSED && d.control) {
            // Set before Resume, so that the woken run finds the stop and does not carry on with
            // its work. The function only requests the stop and does not wait for the runs to end.
            SetStatus(d, JOB_STOPPING);
            d.control->Resume();
        } else if (d.status == JOB_PERFORMING) {
            SetStatus(d, JOB_STOPPING);
        }
    }
}

// The caller holds m_mutex; the tree lock is taken on top of it for Apply Query steps.
bool JobEngine::NeedsSourceLocked(const Definition& d) const
{
    for (const SubJob& s : d.steps) {
        if (s.type == SUBJOB_APPLY_FILTER || s.type == SUBJOB_APPLY_SIGNATURE) {
            // The first parameter of a filter or signature step is its source type, and "ANY"
            // means the source is given when the job starts.
            if (!s.params.empty() && s.params[0] == "ANY")
                return true;
        } else if (s.type == SUBJOB_APPLY_QUERY) {
            SyncHold hold(GodLock(), kGodLockWait);
            if (!hold.owns())
                return false;
            const GodNode* req = g_god.find_child("requester");
            if (!req || !req->is_smp())
                return false;
            const GodNode* q = req->find_child(s.name);
            if (!q || !q->is_smp())
                return false;
            const GodNode* src = q->find_child("source");
            // A query without a text source, or with one that begins with "[ANY] ", takes its
            // source from the start of the job. The comparison covers exactly those six
            // characters.
            if (!src || !src->is_str() || src->str_value().compare(0, 6, "[ANY] ") == 0)
                return true;
        }
    }
    return false;
}

bool JobEngine::NeedsSource(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    return it != m_jobs.end() && NeedsSourceLocked(it->second);
}

bool JobEngine::RunJob(const std::string& name, const std::string& sourceType, const std::string& sourceName,
                       JobObserver* notify, const std::string& task)
{
    auto run = std::make_unique<Run>();
    run->services = JobServices();
    std::unique_ptr<std::jthread> previous;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_jobs.find(name);
        if (it == m_jobs.end() || it->second.status != JOB_IDLE)
            return false;
        // An idle job can still own the thread of its last run, which ThreadProc leaves in the
        // table.
        previous = std::move(it->second.thread);
    }
    // The last run has ended; its thread may still be finishing (outside the mutex, which an
    // observer's call from that thread may take).
    if (previous && previous->joinable())
        previous->join();
    // A run applies what the stored job names now.
    FollowStoredSteps(name);
    if (run->services.clearDisabledPopupActions)
        run->services.clearDisabledPopupActions();
    {
        SyncHold hold(GodLock(), kGodLockWait);
        if (!hold.owns())
            return false;
        const GodNode* process = g_god.find_child("process");
        const GodNode* rules = process ? process->find_child("Rule_List") : nullptr;
        if (rules && rules->is_smp()) {
            // The run works on its own rules and alerts, with each rule status back at 0 and each
            // alert at "Off", so states left in the shared tree do not carry over into it.
            run->rules = std::make_unique<GodNode>();
            run->rules->assign(*rules);
            for (auto& [key, rule] : *run->rules->smp_map())
                if (rule->is_smp())
                    (*rule)["status"].set_int(0);
        }
        const GodNode* alertTree = g_god.find_child("alert");
        const GodNode* alerts = alertTree ? alertTree->find_child("alerts") : nullptr;
        if (alerts && alerts->is_smp()) {
            run->alerts = std::make_unique<GodNode>();
            run->alerts->assign(*alerts);
            for (auto& [key, alert] : *run->alerts->smp_map())
                if (alert->is_smp())
                    (*alert)["status"].set_str("Off");
        }
    }
    run->job = name;
    run->startedBy = task.empty() ? std::string() : "task:" + task;
    run->sourceType = SourceTypeOf(sourceType);
    run->sourceName = sourceName;

    std::unique_lock lock(m_mutex);
    auto it = m_jobs.find(name);
    // Tested again because the mutex was free since the first check: the job may have been removed
    // or started meanwhile.
    if (it == m_jobs.end() || it->second.status != JOB_IDLE)
        return false;
    Definition& d = it->second;
    if (d.thread)
        return false;  // another start came first
    d.notify = notify;
    d.lastFailure.clear();
    run->steps = d.steps;
    // The counters and the live status are shared with the table, which is how GetSubJob can show
    // progress while the run writes it.
    run->eventTotal = d.eventTotal;
    run->eventCurrent = d.eventCurrent;
    run->status = d.liveStatus;
    // A new control for each run, so a cancel or pause given to the last run cannot affect this
    // one.
    d.control = std::make_shared<ApplyControl>();
    run->control = d.control;
    run->collects = m_collects.get();
    const bool needsSource = NeedsSourceLocked(d);
    // What is needed after the start is copied here, because `run` moves into the new thread.
    auto recorded = run->recorded;
    const JobStepServices services = run->services;
    const std::string startedBy = run->startedBy;
    // Set before the thread exists and under the mutex, so a second RunJob is refused from here
    // on.
    SetStatus(d, JOB_PERFORMING);
    try {
        d.thread = std::make_unique<std::jthread>([this, r = std::move(run)]() mutable { ThreadProc(std::move(r)); });
    } catch (const std::system_error&) {
        SetStatus(d, JOB_IDLE);
        return false;
    }
    lock.unlock();
    // Carries just the two fields that RunHistory reads, as the real Run now belongs to the
    // thread.
    Run entry;
    entry.services = services;
    entry.startedBy = startedBy;
    RunHistory(entry, HIST_RUN, needsSource ? name + " on file " + sourceName : name,
               task.empty() ? std::string() : "Started by the task " + task);
    // Lets ThreadProc begin. It waits for this so that the start entry comes before any entry of a
    // step, and without the release the run would not get past its first line.
    recorded->release();
    return true;
}

bool JobEngine::StopJob(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    // A paused job is refused and must be resumed first; StopAllJobs is the call that also ends
    // paused ones. The run notices the new status at its next check, and this call does not wait
    // for it.
    if (it == m_jobs.end() || it->second.status != JOB_PERFORMING)
        return false;
    SetStatus(it->second, JOB_STOPPING);
    return true;
}

bool JobEngine::PauseJob(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    if (it == m_jobs.end() || it->second.status != JOB_PERFORMING || !it->second.control)
        return false;
    it->second.control->Pause();
    SetStatus(it->second, JOB_PAUSED);
    return true;
}

bool JobEngine::ResumeJob(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(name);
    if (it == m_jobs.end() || it->second.status != JOB_PAUSED || !it->second.control)
        return false;
    // The status changes before the wake-up, so the run does not still see itself as paused when
    // it goes on.
    SetStatus(it->second, JOB_PERFORMING);
    it->second.control->Resume();
    return true;
}

void JobEngine::WaitForJob(const std::string& name)
{
    std::unique_lock lock(m_mutex);
    auto it = m_jobs.find(name);
    if (it == m_jobs.end() || !it->second.thread)
        return;
    // Taken out of the table and joined without the mutex, which the run needs in order to end. A
    // later RunJob then finds no old thread to wait for.
    std::unique_ptr<std::jthread> thread = std::move(it->second.thread);
    lock.unlock();
    if (thread->joinable())
        thread->join();
}

void JobEngine::ThreadProc(std::unique_ptr<Run> run)
{
    // Waits until RunJob has written the start entry.
    run->recorded->acquire();
    bool stopOnFailure = true;
    bool deleteResults = true;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_jobs.find(run->job);
        if (it == m_jobs.end())
            return;
        // Read once, so both options hold for the whole run as they were at its start.
        stopOnFailure = it->second.stopOnFailure;
        deleteResults = it->second.deleteResultsOnFailure;
    }
    CollectingPrompt prompt;
    // Applies to this thread only. It must be put back before the function returns, since `prompt`
    // lives on this stack.
    Prompt* previousPrompt = installThreadPrompt(&prompt);
    bool failed = false;
    std::string lastFailure;   // the first failed step and why, for the job list
    std::string notes;         // what steps that succeeded told, for the entry that ends the run
    int reached = -1;          // the step the run started last
    int stoppedBefore = -1;    // the step a stop request kept from starting
    for (size_t i = 0; i < run->steps.size(); ++i) {
        JobObserver* notify = nullptr;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_jobs.find(run->job);
            if (it == m_jobs.end())
                break;
            Definition& d = it->second;
            // Reset before the stop test, so the counts of the step before do not show for the
            // next one.
            d.eventTotal->store(-1);
            d.eventCurrent->store(1);
            if (d.status == JOB_STOPPING) {
                stoppedBefore = static_cast<int>(i);
                break;
            }
            d.stage = static_cast<int32_t>(i);
            reached = static_cast<int>(i);
            // Copied under the mutex and called without it, so an observer may call the engine
            // back.
            notify = d.notify;
        }
        if (notify)
            notify->OnJobStageStarted(run->job, static_cast<int>(i));
        const SubJob& step = run->steps[i];
        std::string generated;
        // Cleared for each step, or a failure without a message would be explained with the words
        // of an earlier step.
        run->failText.clear();
        run->stepNotes.clear();
        prompt.first.clear();
        const bool ok = RunJobStep(*run, step, static_cast<int>(i) + 1, generated);
        if (ok && !run->stepNotes.empty())
            notes += (notes.empty() ? "" : " ") + ("Stage " + std::to_string(i + 1) + " : " +
                                                    GetSubJobKindName(step.type) + " " + step.name + " : " +
                                                    run->stepNotes);
        // Kept even when the step failed, since GenerateReportStep hands out the name as soon as
        // it is made. A report left incomplete can then be deleted at the end, while reportsMade
        // gets only the successful ones.
        if (step.type == SUBJOB_GENERATE_REPORT && !generated.empty())
            run->reportsToDelete.push_back(generated);
        if (!ok) {
            failed = true;
            char text[64];
            // Has the form " at stage 2 : ". The leading space joins it to the job name in the
            // history item, and `text + 1` skips it for lastFailure.
            std::snprintf(text, sizeof text, " at stage %d : ", static_cast<int>(i) + 1);
            std::string item = run->job + text + GetSubJobKindName(step.type) + " " + step.name;
            const std::string reason = FailureReason(run->failText, prompt.first, step.type);
            RunHistory(*run, HIST_FAILED, item, reason);
            // Only the first failure is kept for the job list; later ones still get their own
            // history entries.
            if (lastFailure.empty())
                lastFailure = std::string(text + 1) + GetSubJobKindName(step.type) + " " + step.name + " : " + reason;
            // Without this option the remaining steps run even though one has failed.
            if (stopOnFailure)
                break;
        } else if (step.type == SUBJOB_GENERATE_SUMMARY) {
            run->summariesMade.push_back(generated);
        } else if (step.type == SUBJOB_GENERATE_REPORT) {
            run->reportsMade.push_back(generated);
        }
        // A stop request that came while the step ran cut the run short at this step.
        std::lock_guard lock(m_mutex);
        // Leaving here makes the text say "at stage 2" for a stop that came during stage 2.
        // Without it the next pass would find the request and report "before stage 3", though
        // stage 2 was the one interrupted.
        if (auto it = m_jobs.find(run->job); it != m_jobs.end() && it->second.status == JOB_STOPPING)
            break;
    }
    installThreadPrompt(previousPrompt);
    JobObserver* notify = nullptr;
    // A run that a stop request cut short (Stop, a log off, the end of the console) ends as
    // stopped at the step it had reached, never as successful.
    std::string stoppedAt;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_jobs.find(run->job);
        if (it != m_jobs.end()) {
            if (it->second.status == JOB_STOPPING) {
                // stoppedBefore is set when the request was found before a step began, for
                // instance before the first one. Index 2 then gives "before stage 3"; otherwise
                // the last started step is named with "at".
                const int at = stoppedBefore >= 0 ? stoppedBefore : reached;
                if (at >= 0) {
                    const SubJob& step = run->steps[static_cast<size_t>(at)];
                    stoppedAt = std::string(stoppedBefore >= 0 ? "before" : "at") + " stage " +
                                std::to_string(at + 1) + " : " + GetSubJobKindName(step.type) + " " + step.name;
                }
            }
            notify = it->second.notify;
            it->second.notify = nullptr;
            // Written before the job turns idle, so whoever sees the idle status also finds the
            // matching text.
            it->second.lastFailure = stoppedAt.empty() ? lastFailure
                                     : kStoppedPrefix + stoppedAt +
                                           (failed ? "; it had failed " + lastFailure : std::string());
            // The job can be started or removed from here on although this thread still has
            // entries to write and folders to delete. RunJob and RemoveJob join the thread they
            // find in the table before they go on.
            SetStatus(it->second, JOB_IDLE);
            it->second.stage = -1;
        }
    }
    if (notify)
        notify->OnJobEnded(run->job);
    run->captures.clear();
    run->summaries.clear();
    run->ownedSets.clear();
    if (!stoppedAt.empty()) {
        // LastFailuresFromHistory recognises this entry by its leading "Stopped " and cuts it off,
        // so the word and the space must stay.
        std::string text = "Stopped " + stoppedAt;
        if (failed)
            text += "; it had failed " + lastFailure;
        if (!notes.empty())
            text += " " + notes;
        RunHistory(*run, HIST_STOP, run->job, text);
    }
    if (failed) {
        // A run that stopped at its failed step ends as failed, with why: nobody pressed Stop
        // (a run cut short by a stop request is recorded as stopped above).
        if (stoppedAt.empty() && stopOnFailure)
            RunHistory(*run, HIST_FAILED, run->job,
                       "Stopped " + lastFailure + (notes.empty() ? std::string() : " " + notes));
        else if (stoppedAt.empty())
            RunHistory(*run, HIST_FINISHED, run->job, notes);
        // Tested inside the failed branch, so a run that was stopped without a failed step keeps
        // its results, while one that was stopped after a failure loses them if the option is on.
        if (deleteResults) {
            // Only this run's folders, by their checked names; the summary list stays as it is.
            const std::filesystem::path results(JobResultFolder());
            for (const std::string& s : run->summariesMade)
                DeleteSummaryResult(results, s);
            for (const std::string& r : run->reportsToDelete)
                RemoveReportResult(results, r);
        }
    } else if (stoppedAt.empty()) {
        // Reached only when no step failed and no stop was found; a run that went on after a
        // failed step is recorded above as Finished.
        RunHistory(*run, HIST_FINISHED_SUCCESSFULLY, run->job, notes);
    }
}
