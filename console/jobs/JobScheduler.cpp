/*
 * Starts jobs at the times stored in the configuration under process/Scheduler/task. LoadTasks
 * turns the entries into m_tasks, ScheduleAll computes the next start of each, and InsertTask
 * keeps these in m_list, earliest first. The thread then runs the head of the list when it is due
 * and schedules that task again, until the list is empty or a stop is asked for. m_listLock guards
 * both lists and is not held while a job is started. The constructor loads and schedules but
 * starts no thread: StartThread or Reload does that.
 */
#include "console/jobs/JobScheduler.h"
#include "console/jobs/JobLockWait.h"
#include "console/jobs/SchedulerStore.h"

#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "console/frame/HistoryManager.h"
#include "console/jobs/JobStepServices.h"

#include <charconv>
#include <condition_variable>
#include <ctime>

namespace {


// Reads typed fields of one node and remembers the first key that failed, so that the history can
// name the cause. An output is written only when its read succeeds.
struct TaskReader {
    const GodNode& node;
    std::string missing;  // first key missing or of another kind

    bool Int(const char* key, int32_t& out)
    {
        const GodNode* c = node.find_child(key);
        if (!c || !c->is_int()) {
            if (missing.empty())
                missing = key;
            return false;
        }
        out = c->int_value();
        return true;
    }
    bool Str(const char* key, std::string& out)
    {
        const GodNode* c = node.find_child(key);
        if (!c || !c->is_str()) {
            if (missing.empty())
                missing = key;
            return false;
        }
        out = c->str_value();
        return true;
    }
    template <class T>
    bool Number(const char* key, T& out)
    {
        std::string text;
        if (!Str(key, text))
            return false;
        int64_t v = 0;
        // The whole text must be one decimal number: "12" passes, while "", "12x", " 12" and
        // values beyond int64_t are refused.
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || p != text.data() + text.size() || text.empty()) {
            if (missing.empty())
                missing = key;
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
};

// Reads one task entry; false with reader.missing set when a required key is absent.
bool ReadTask(TaskReader& r, SchedulerTask& t)
{
    int32_t v = 0;
    // The name comes first and && stops at the first failure, so a task with a later bad field can
    // still be reported by its name.
    bool ok = r.Str("name", t.name) && r.Str("item", t.item) && r.Str("priority", t.priority) &&
              r.Number("sdate", t.sdate) && r.Number("edate", t.edate) && r.Int("Imed", v);
    if (!ok)
        return false;
    t.imed = v != 0;
    // Optional, unlike the other keys: an entry without it is still valid, and the member keeps
    // the value it had.
    if (const GodNode* d = r.node.find_child("ImedDone"); d && d->is_int())
        t.imedDone = d->int_value() != 0;
    if (!r.Int("NoEnd", v))
        return false;
    t.noEnd = v != 0;
    const GodNode* rec = r.node.find_child("recurrence");
    if (!rec) {
        t.type = REC_NONE;
        return true;
    }
    // The nested node gets its own reader; fail() passes its key on with the path, so a missing
    // "every" is reported as "recurrence/every".
    TaskReader rr{*rec, {}};
    auto fail = [&] {
        r.missing = "recurrence/" + rr.missing;
        return false;
    };
    if (!rr.Number("start", t.start) || !rr.Number("end", t.end) || !rr.Int("type", t.type))
        return fail();
    int32_t day = 0;
    switch (t.type) {
    case REC_MINUTE:
        if (!rr.Int("every", t.minuteEvery))
            return fail();
        break;
    case REC_HOUR:
        if (!rr.Int("every", t.hourEvery))
            return fail();
        break;
    case REC_DAY:
        if (!rr.Int("every", t.dayEvery))
            return fail();
        break;
    case REC_WEEK:
        if (!rr.Int("day", day) || !rr.Int("every", t.weekEvery))
            return fail();
        // Keeps the low eight bits, one flag per bit: 257 becomes 1.
        t.weekMask = static_cast<uint8_t>(day & 0xFF);
        break;
    case REC_MONTH:
        if (!rr.Int("day", t.monthDay) || !rr.Int("every", t.monthEvery) || !rr.Int("wichDay", t.monthWichDay) ||
            !rr.Int("specificDay", t.monthSpecificDay))
            return fail();
        break;
    case REC_YEAR:
        if (!rr.Int("month", t.yearMonth) || !rr.Int("day", t.yearDay) || !rr.Int("wichDay", t.yearWichDay) ||
            !rr.Int("specificDay", t.yearSpecificDay))
            return fail();
        break;
    // An unknown type is not refused here; it has no fields of its own but still needs the end
    // fields below.
    default:
        break;
    }
    int32_t endType = 0;
    if (!rr.Number("dateStart", t.dateStart) || !rr.Int("endType", endType) || !rr.Number("endInfo", t.endInfo))
        return fail();
    // Any non-zero value counts as 1, so a stored 2 reads as 1.
    t.endType = endType != 0 ? 1 : 0;
    return true;
}

}  // namespace

int64_t SystemSchedulerClock::Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The nanoseconds are added as units of 100 ns: 500,000,000 ns adds 5,000,000.
    return SchedLocalTimeOf(ts.tv_sec) + ts.tv_nsec / 100;
}

bool SystemSchedulerClock::WaitFor(std::stop_token stop, std::chrono::milliseconds duration)
{
    // Nobody else can notify this local condition variable and the predicate stays false, so the
    // wait ends at the timeout or on a stop request. The result is false when a stop was
    // requested, which ends the caller's loop.
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

JobScheduler::JobScheduler(JobStarter starter, SchedulerClock& clock, History history)
    : JobScheduler(TaskStarter(starter ? [starter](const SchedulerTask& task) { return starter(task.item); }
                                       : TaskStarter()),
                   clock, std::move(history))
{
}

JobScheduler::JobScheduler(TaskStarter starter, SchedulerClock& clock, History history)
    : m_starter(std::move(starter)), m_clock(clock), m_history(std::move(history))
{
    LoadTasks();
    ScheduleAll();
}

JobScheduler::~JobScheduler()
{
    // Joins here, while all members still exist, because the thread uses the lists, the clock and
    // the starter.
    StopThread();
}

bool JobScheduler::StartThread()
{
    // A joinable thread with m_running false has ended by itself on an empty list; it is joined
    // before a new one takes its place.
    if (m_thread.joinable()) {
        if (m_running.load())
            return true;
        m_thread.join();
    }
    // Set before the thread exists. Set afterwards, it could overwrite the false of a thread that
    // found the list empty and had already ended.
    m_running = true;
    try {
        m_thread = std::jthread([this](std::stop_token st) { ThreadProc(st); });
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

void JobScheduler::StopThread()
{
    if (m_thread.joinable()) {
        // The request cuts the 100 ms wait short, but a starter in progress is waited for. Must
        // not be called from the scheduler's own thread, which cannot join itself.
        m_thread.request_stop();
        m_thread.join();
    }
    m_running = false;
}

void JobScheduler::Reload()
{
    // The thread must be gone before the lists are rebuilt, or it could put an old task back into
    // m_list after the clear.
    StopThread();
    {
        std::lock_guard lock(m_listLock);
        m_list.clear();
    }
    LoadTasks();
    ScheduleAll();
    StartThread();
}

bool JobScheduler::LoadTasks()
{
    {
        // Emptied first, so a load that fails below leaves no tasks instead of the old ones. The
        // lock is dropped again before GodLock is awaited.
        std::lock_guard lock(m_listLock);
        m_tasks.clear();
    }
    std::vector<SchedulerTask> loaded;
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return false;
    GodNode* process = g_god.find_child("process");
    GodNode* sched = process ? process->find_child("Scheduler") : nullptr;
    GodNode* tasks = sched ? sched->find_child("task") : nullptr;
    if (!tasks || !tasks->is_imp())
        return false;
    struct Bad {
        std::string task, reason;
    };
    std::vector<Bad> bad;
    bool marked = false;
    for (auto& [key, child] : *tasks->imp_map()) {
        GodNode& entry = *child;
        SchedulerTask t;
        TaskReader r{entry, {}};
        if (!entry.is_smp() || !ReadTask(r, t)) {
            // An entry without a readable name is reported by its key, such as "3".
            std::string name = t.name.empty() ? std::to_string(key) : t.name;
            bad.push_back({name, entry.is_smp() ? "missing or invalid \"" + r.missing + "\"" : "not a task"});
            continue;
        }
        // t.imedDone stays false on purpose while the stored ImedDone becomes 1: ScheduleTask
        // still sees a start to make, and the next load sees one already made. The start date is
        // stored as text because ReadTask reads it through Number.
        if (t.imed && !t.imedDone) {
            int64_t now = m_clock.Now();
            t.sdate = static_cast<uint64_t>(now);
            entry["sdate"].set_str(std::to_string(static_cast<uint64_t>(now)));
            entry["ImedDone"].set_int(1);
            marked = true;
        }
        loaded.push_back(std::move(t));
    }
    // The start now made is written where the next login or Reload reads it, so that it is not
    // made again there.
    if (marked)
        conf_StoreTree("process");
    // Released before m_listLock is taken and before the history is called, so neither happens
    // while the configuration is locked.
    hold.release();
    {
        std::lock_guard lock(m_listLock);
        m_tasks = std::move(loaded);
    }
    History history = m_history ? m_history : JobServices().history;
    if (history)
        for (const Bad& b : bad)
            history(HIST_FAILED, "Scheduler", b.task, b.reason);
    return true;
}

void JobScheduler::ScheduleAll()
{
    // Tasks() returns a copy, so ScheduleTask may change m_tasks during the loop.
    for (const SchedulerTask& t : Tasks())
        ScheduleTask(t);
    m_firstPass = false;
}

void JobScheduler::ScheduleTask(SchedulerTask task)
{
    const int64_t now = m_clock.Now();
    // "Start Now" starts a task once, when it is new or was edited: a login or a Reload that finds
    // its start made starts nothing that is not due.
    if (task.imed && !task.imedDone) {
        // Clears the mark in m_tasks and in the local copy. The copy goes into the list, so when
        // RunDueTask schedules it again it follows its normal dates. This branch comes before the
        // end date test, so a past end date does not stop it.
        std::unique_lock lock(m_listLock);
        for (SchedulerTask& t : m_tasks)
            if (t.name == task.name) {
                t.imed = false;
                t.imedDone = true;
            }
        lock.unlock();
        task.imed = false;
        task.imedDone = true;
        InsertTask(now, task);
        return;
    }
    if (!task.noEnd && static_cast<int64_t>(task.edate) < now)
        return;
    if (task.type == REC_NONE) {
        // A start that is not later than now has been run (or missed): never twice.
        if (static_cast<int64_t>(task.sdate) <= now)
            return;
        InsertTask(static_cast<int64_t>(task.sdate), task);
        return;
    }
    int64_t t = NextRunAt(task, now);
    // A result of 0 means no further run: the task drops out of the pending list but stays in
    // m_tasks.
    if (t != 0)
        InsertTask(t, task);
}

void JobScheduler::InsertTask(int64_t time, const SchedulerTask& task)
{
    std::lock_guard lock(m_listLock);
    auto it = m_list.begin();
    // Passing equal times keeps first come, first served: with A at 10 and B at 20, a new C at 20
    // goes after B.
    while (it != m_list.end() && it->time <= time)
        ++it;
    m_list.insert(it, ScheduleEntry{time, task});
}

bool JobScheduler::RunPass()
{
    {
        std::lock_guard lock(m_listLock);
        if (m_list.empty() || m_list.front().time > m_clock.Now())
            return false;
    }
    // Runs at most one task per pass, after the lock is released, since RunDueTask takes it
    // itself.
    RunDueTask();
    return true;
}

void JobScheduler::RunDueTask()
{
    SchedulerTask task;
    {
        std::lock_guard lock(m_listLock);
        if (m_list.empty())
            return;
        // Copied and removed before the start, so the starter runs without the lock and may query
        // the scheduler. During that time this entry is not pending.
        task = m_list.front().task;
        m_list.pop_front();
    }
    if (m_starter)
        m_starter(task);
    // The next start is computed after the starter returns, from the clock at that moment. A
    // one-time task is not inserted again, because its start is no longer later than now.
    ScheduleTask(task);
}

bool JobScheduler::IsJobScheduled(const std::string& job) const
{
    std::lock_guard lock(m_listLock);
    for (const ScheduleEntry& e : m_list)
        if (e.task.item == job)
            return true;
    return false;
}

std::vector<SchedulerTask> JobScheduler::Tasks() const
{
    std::lock_guard lock(m_listLock);
    return m_tasks;
}

std::vector<ScheduleEntry> JobScheduler::Pending() const
{
    std::lock_guard lock(m_listLock);
    return {m_list.begin(), m_list.end()};
}

void JobScheduler::ThreadProc(std::stop_token stop)
{
    // With several tasks due, one runs per round, about 100 ms apart. The list is checked again
    // after the pass so that the thread ends at once when the last task is done.
    for (;;) {
        {
            std::lock_guard lock(m_listLock);
            if (m_list.empty())
                break;
        }
        if (stop.stop_requested())
            break;
        RunPass();
        {
            std::lock_guard lock(m_listLock);
            if (m_list.empty())
                break;
        }
        if (!m_clock.WaitFor(stop, std::chrono::milliseconds(100)))
            break;
    }
    // The last act of the thread: StartThread takes false as leave to join it and start another.
    m_running = false;
}

bool ReadSchedulerTask(const GodNode& entry, SchedulerTask& task)
{
    if (!entry.is_smp())
        return false;
    // Applies the same rules as LoadTasks but drops the name of the failed key and takes no lock.
    // On false, task may be partly filled.
    TaskReader r{entry, {}};
    return ReadTask(r, task);
}
