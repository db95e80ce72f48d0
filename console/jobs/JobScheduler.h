#pragma once
// JobScheduler: the console's scheduler. Loads the tasks of process/Scheduler,
// keeps their pending runs in a list sorted by time, and runs a polling thread
// that starts the job of the first due entry through the job starter.
// Thread-safety: Reload, StartThread, StopThread and destruction belong to one
// owner thread; IsJobScheduled may be called from any thread (the time list is
// locked); the polling thread is joined before the table or the list change.

#include "console/jobs/SchedulerTask.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// The scheduler's time: the local now (SchedulerTask.h) and a wait that a stop ends.
class SchedulerClock {
public:
    virtual ~SchedulerClock() = default;
    virtual int64_t Now() = 0;
    // Waits up to `duration`; false when `stop` was requested.
    virtual bool WaitFor(std::stop_token stop, std::chrono::milliseconds duration) = 0;
};

// The wall clock of the machine (local time, TZ).
class SystemSchedulerClock : public SchedulerClock {
public:
    int64_t Now() override;
    bool WaitFor(std::stop_token stop, std::chrono::milliseconds duration) override;
};

struct ScheduleEntry {
    int64_t time = 0;
    SchedulerTask task;
};

class JobScheduler {
public:
    // Starts a job by name (the engine's RunJob with no source and no view); its result is not used.
    using JobStarter = std::function<bool(const std::string& job)>;
    // Starts the job of a task, knowing the task (its name goes into the run's history).
    using TaskStarter = std::function<bool(const SchedulerTask& task)>;
    // History entry (action, module, item, optional text).
    using History = std::function<void(int action, const std::string& module, const std::string& item,
                                       const std::string& optional)>;

    // Loads and schedules the tasks (first pass); does not start the thread.
    JobScheduler(JobStarter starter, SchedulerClock& clock, History history = {});
    JobScheduler(TaskStarter starter, SchedulerClock& clock, History history = {});
    virtual ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // Starts the polling thread unless one runs; true when one runs afterwards.
    bool StartThread();
    // Stops the polling thread and joins it.
    void StopThread();
    // Stops the thread, reloads and reschedules every task, starts the thread.
    void Reload();
    // Reads the tasks of process/Scheduler/task (under "godlock"). A task with a missing or
    // ill-typed key is skipped and recorded as "Failed" (module "Scheduler"); the others load.
    // False when the tree has no Scheduler/task or "godlock" could not be taken.
    bool LoadTasks();
    void ScheduleAll();
    void ScheduleTask(SchedulerTask task);
    void InsertTask(int64_t time, const SchedulerTask& task);
    int64_t NextRun(const SchedulerTask& task) { return NextRunAt(task, m_clock.Now()); }
    // One pass of the polling thread: starts the first entry when it is due. True when one started.
    bool RunPass();
    // True when a pending entry names this job (bytes compared).
    bool IsJobScheduled(const std::string& job) const;

    // For views and tests.
    std::vector<SchedulerTask> Tasks() const;
    std::vector<ScheduleEntry> Pending() const;
    bool ThreadRunning() const { return m_running.load(); }

private:
    void ThreadProc(std::stop_token stop);
    void RunDueTask();

    TaskStarter m_starter;
    SchedulerClock& m_clock;
    History m_history;
    mutable std::mutex m_listLock;  // the time list and the task table
    std::vector<SchedulerTask> m_tasks;
    std::list<ScheduleEntry> m_list;
    bool m_firstPass = true;
    std::atomic<bool> m_running{false};
    std::jthread m_thread;
};
