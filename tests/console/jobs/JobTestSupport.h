#pragma once
// Helpers of the job tests: a clean configuration database, a recorded
// history and a scheduler clock that the test moves by hand.

#include "common/config/GodGlobals.h"
#include "console/jobs/JobScheduler.h"
#include "console/jobs/JobStepServices.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace job_test {

inline void ResetConfig()
{
    g_god.clear();
    g_god.rights().clear();
    g_god.set_right("superusers", 2);
    g_god.set_user("superusers");
}

// Scheduler task `key`: job `job` once at `start` (no end date, not run at once).
inline void AddOneTimeTask(int key, const std::string& name, const std::string& job, int64_t start)
{
    GodNode& e = g_god["process"]["Scheduler"]["task"][key];
    e["name"].set_str(name);
    e["item"].set_str(job);
    e["priority"].set_str("Normal");
    e["sdate"].set_str(std::to_string(start));
    e["edate"].set_str("0");
    e["Imed"].set_int(0);
    e["NoEnd"].set_int(1);
}

struct HistoryEntry {
    int action;
    std::string module, item, optional;
};

// Records the history entries of the job engine and the scheduler.
class RecordedHistory {
public:
    RecordedHistory()
    {
        JobServices().history = [this](int action, const std::string& module, const std::string& item,
                                        const std::string& optional) {
            std::lock_guard lock(m_lock);
            m_entries.push_back({action, module, item, optional});
        };
    }
    ~RecordedHistory() { JobServices().history = nullptr; }
    std::vector<HistoryEntry> Entries() const
    {
        std::lock_guard lock(m_lock);
        return m_entries;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_entries.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<HistoryEntry> m_entries;
};

// A clock whose time the test sets; WaitFor returns only when the test lets one pass happen.
class ManualClock : public SchedulerClock {
public:
    explicit ManualClock(int64_t now) : m_now(now) {}
    int64_t Now() override
    {
        std::lock_guard lock(m_lock);
        return m_now;
    }
    void Set(int64_t now)
    {
        std::lock_guard lock(m_lock);
        m_now = now;
    }
    bool WaitFor(std::stop_token stop, std::chrono::milliseconds) override
    {
        std::unique_lock lock(m_lock);
        ++m_waiting;
        ++m_entered;
        m_changed.notify_all();
        const uint64_t ticket = m_released;
        m_changed.wait(lock, stop, [&] { return m_released != ticket; });
        --m_waiting;
        return !stop.stop_requested();
    }
    // Waits until the polling thread sleeps in WaitFor (false when it ended instead, as told by `ended`).
    template <class Ended>
    bool WaitUntilSleeping(Ended ended)
    {
        std::unique_lock lock(m_lock);
        while (m_waiting == 0 || m_entered <= m_enteredAtRelease) {
            if (ended())
                return false;
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }
    // Lets the sleeping thread make one more pass.
    void Release()
    {
        std::lock_guard lock(m_lock);
        m_enteredAtRelease = m_entered;
        ++m_released;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable_any m_changed;
    int64_t m_now;
    int m_waiting = 0;
    uint64_t m_entered = 0;
    uint64_t m_enteredAtRelease = 0;
    uint64_t m_released = 0;
};

}  // namespace job_test
