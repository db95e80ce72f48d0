// The scheduler: loading tasks, deciding their runs, the time list and its
// polling thread, driven by a clock the test moves.

#include "JobTestSupport.h"

#include "console/frame/HistoryManager.h"

#include <gtest/gtest.h>

#include <set>

using namespace job_test;

namespace {

// Builds tasks in the global configuration tree, gives them to a JobScheduler and checks which
// runs it keeps, when they fall due and what it writes back to the tree. A task goes from the tree
// to the pending list when the scheduler is made or reloaded, and from there to the starter
// function once the clock has reached its time. Some tests call RunPass themselves; one leaves
// that to the polling thread and paces it with the manual clock. Tasks have to be in the tree
// before the scheduler is made, or be followed by a Reload.
const int64_t kNow = SchedTimeOf(2026, 12, 9, 10, 0);

GodNode& TaskNode(int key)
{
    return g_god["process"]["Scheduler"]["task"][key];
}

// A one-time task of `job` at `sdate`.
GodNode& AddTask(int key, const std::string& name, const std::string& job, int64_t sdate, bool imed = false)
{
    GodNode& t = TaskNode(key);
    t["name"].set_str(name);
    t["item"].set_str(job);
    t["priority"].set_str("Normal");
    t["sdate"].set_str(std::to_string(sdate));
    t["edate"].set_str(std::to_string(sdate + kSchedDay));
    // Imed and NoEnd are ints while the other fields, dates included, are strings. The kind
    // matters: a task whose Imed is a string is refused as a whole.
    t["Imed"].set_int(imed ? 1 : 0);
    // With NoEnd at 1 the edate above does not end the task. A test that wants an end sets NoEnd
    // to 0 and gives its own edate.
    t["NoEnd"].set_int(1);
    return t;
}

void MinuteRecurrence(GodNode& task, int every, int64_t base)
{
    GodNode& r = task["recurrence"];
    // Integer division drops the time of day: for a base at 09:00, dateStart gets the beginning of
    // that day and start gets the nine hours left over.
    const int64_t day = base / kSchedDay * kSchedDay;
    r["start"].set_str(std::to_string(base - day));
    r["end"].set_str("0");
    r["type"].set_int(REC_MINUTE);
    r["every"].set_int(every);
    r["dateStart"].set_str(std::to_string(day));
    r["endType"].set_int(0);
    r["endInfo"].set_str("0");
}

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override { ResetConfig(); }
    void TearDown() override { ResetConfig(); }

    std::vector<std::string> started;
    // The starter notes the job before it answers, so `started` also holds runs refused because
    // the job is in `busy`. It captures the fixture, which outlives the schedulers made in the
    // test bodies.
    std::function<bool(const std::string&)> Starter()
    {
        return [this](const std::string& job) {
            started.push_back(job);
            return busy.count(job) == 0;
        };
    }
    std::set<std::string> busy;
    RecordedHistory history;
    ManualClock clock{kNow};
};

}  // namespace

TEST_F(Scheduler, NoSchedulerTreeGivesNoTask)
{
    JobScheduler s(Starter(), clock);
    EXPECT_TRUE(s.Tasks().empty());
    EXPECT_TRUE(s.Pending().empty());
    EXPECT_FALSE(s.RunPass());
}

TEST_F(Scheduler, ABadTaskIsSkippedWithHistoryAndTheOthersLoad)
{
    AddTask(0, "good", "J1", kNow + kSchedMinute);
    // One task lacks a field and the next has a field of the wrong kind; good tasks stand on both
    // sides of them, so a load that stopped at the first refusal would miss "good too".
    AddTask(1, "bad", "J2", kNow + kSchedMinute).erase("priority");
    AddTask(2, "wrong kind", "J3", kNow + kSchedMinute)["Imed"].set_str("1");
    AddTask(3, "good too", "J4", kNow + 2 * kSchedMinute);
    JobScheduler s(Starter(), clock);
    ASSERT_EQ(s.Tasks().size(), 2u);
    EXPECT_EQ(s.Tasks()[0].name, "good");
    EXPECT_EQ(s.Tasks()[1].name, "good too");
    auto h = history.Entries();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].action, HIST_FAILED);
    EXPECT_EQ(h[0].module, "Scheduler");
    EXPECT_EQ(h[0].item, "bad");
    EXPECT_NE(h[0].optional.find("priority"), std::string::npos);
    EXPECT_EQ(h[1].item, "wrong kind");
}

TEST_F(Scheduler, OneTimeTasks)
{
    // With the clock at 10:00, J1 is dropped because 09:59 has passed, J2 has the same start but
    // Imed moves it to 10:00, and J3 waits until 11:00. J4 is dropped although its start lies
    // ahead, because its end has passed.
    AddTask(0, "past", "J1", kNow - kSchedMinute);
    AddTask(1, "past now", "J2", kNow - kSchedMinute, true);
    AddTask(2, "later", "J3", kNow + kSchedHour);
    GodNode& ended = AddTask(3, "ended", "J4", kNow + kSchedHour);
    ended["NoEnd"].set_int(0);
    ended["edate"].set_str(std::to_string(kNow - 1));
    JobScheduler s(Starter(), clock);
    auto pending = s.Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].task.item, "J2");
    EXPECT_EQ(pending[0].time, kNow);
    EXPECT_EQ(pending[1].task.item, "J3");
    // The start-now run is marked in the tree.
    EXPECT_EQ(TaskNode(1)["ImedDone"].int_value(), 1);
    EXPECT_EQ(TaskNode(1)["sdate"].str_value(), std::to_string(kNow));
    EXPECT_TRUE(s.IsJobScheduled("J3"));
    EXPECT_FALSE(s.IsJobScheduled("j3"));
    EXPECT_TRUE(s.RunPass());
    EXPECT_EQ(started, std::vector<std::string>{"J2"});
    // J3 is still an hour away: a pass with nothing due returns false.
    EXPECT_FALSE(s.RunPass());
    clock.Set(kNow + kSchedHour);
    EXPECT_TRUE(s.RunPass());
    EXPECT_FALSE(s.IsJobScheduled("J3"));
    EXPECT_TRUE(s.Pending().empty());
}

TEST_F(Scheduler, StartNowOnceAfterItsMakingOrEditNeverAgainAtALoginOrReload)
{
    AddTask(0, "now", "J1", kNow + kSchedHour, true);
    {
        JobScheduler s(Starter(), clock);
        ASSERT_EQ(s.Pending().size(), 1u);
        EXPECT_EQ(s.Pending()[0].time, kNow);
        // A reload keeps the task by its start date: already started in this load.
        s.Reload();
        // Stopped before the list is read, so that no polling pass can take an entry between the
        // Reload and the check.
        s.StopThread();
        EXPECT_TRUE(s.Pending().empty());  // its start (now) has passed: a one-time task is dropped
        // The task dialog clears ImedDone: it starts again at the next reload.
        TaskNode(0)["ImedDone"].set_int(0);
        s.Reload();
        s.StopThread();
        ASSERT_EQ(s.Pending().size(), 1u);
    }
    // A new configuration load (a login: a new scheduler) finds its start made: nothing starts.
    JobScheduler again(Starter(), clock);
    // The mark and the moved start date live in the tree, not in the scheduler object, which is
    // why a new scheduler finds them.
    EXPECT_TRUE(again.Pending().empty());
    EXPECT_TRUE(started.empty());
}

// A task every hour with Start Now: its start now once, then its hours only, whatever number of
// logins (new schedulers) and Reloads come between.
TEST_F(Scheduler, ARecurringStartNowTaskRunsAtItsHoursOnlyAfterItsFirstStart)
{
    GodNode& task = AddTask(0, "hourly", "J1", 0, true);
    MinuteRecurrence(task, 60, kNow - kSchedHour);
    {
        JobScheduler first(Starter(), clock);
        ASSERT_EQ(first.Pending().size(), 1u);
        EXPECT_EQ(first.Pending()[0].time, kNow);
        EXPECT_TRUE(first.RunPass());
        EXPECT_EQ(started, std::vector<std::string>{"J1"});
    }
    // 10:03 lies off the grid of 09:00, 10:00, 11:00, so a repeated Start Now would show as an
    // entry at the current time and fail the check for a later one.
    clock.Set(kNow + 3 * kSchedMinute);
    for (int login = 0; login < 3; ++login) {
        JobScheduler s(Starter(), clock);
        s.Reload();
        s.StopThread();
        ASSERT_EQ(s.Pending().size(), 1u);
        EXPECT_GT(s.Pending()[0].time, clock.Now()) << "login " << login;
        EXPECT_FALSE(s.RunPass());
    }
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(Scheduler, RecurringTaskIsRescheduledAfterEachRunAlsoWhenTheJobIsBusy)
{
    MinuteRecurrence(AddTask(0, "every 5", "J1", 0), 5, kNow - kSchedHour);
    busy.insert("J1");
    JobScheduler s(Starter(), clock);
    ASSERT_EQ(s.Pending().size(), 1u);
    // The grid from 09:00 in steps of five minutes includes 10:00 itself, yet the first entry is
    // 10:05: the next run is looked for after now, not at it.
    EXPECT_EQ(s.Pending()[0].time, kNow + 5 * kSchedMinute);
    clock.Set(kNow + 5 * kSchedMinute);
    EXPECT_TRUE(s.RunPass());  // the engine refuses: the run is lost
    ASSERT_EQ(s.Pending().size(), 1u);
    EXPECT_EQ(s.Pending()[0].time, kNow + 10 * kSchedMinute);
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(Scheduler, EqualTimesStartInInsertionOrderOnePassApart)
{
    AddTask(0, "a", "J1", kNow + kSchedMinute);
    AddTask(1, "b", "J2", kNow + kSchedMinute);
    AddTask(2, "c", "J3", kNow + 2 * kSchedMinute);
    JobScheduler s(Starter(), clock);
    ASSERT_TRUE(s.StartThread());
    // Lets a wait return false once the thread has ended, instead of waiting for a sleep that will
    // not come.
    auto ended = [&] { return !s.ThreadRunning(); };
    ASSERT_TRUE(clock.WaitUntilSleeping(ended));
    EXPECT_TRUE(started.empty());
    // At 10:03 all three entries are due, so one start for each Release shows that a pass takes a
    // single entry.
    clock.Set(kNow + 3 * kSchedMinute);
    clock.Release();
    ASSERT_TRUE(clock.WaitUntilSleeping(ended));
    EXPECT_EQ(started, std::vector<std::string>{"J1"});
    clock.Release();
    ASSERT_TRUE(clock.WaitUntilSleeping(ended));
    EXPECT_EQ(started, (std::vector<std::string>{"J1", "J2"}));
    clock.Release();
    // The last entry runs and the thread ends by itself.
    EXPECT_FALSE(clock.WaitUntilSleeping(ended));
    EXPECT_EQ(started, (std::vector<std::string>{"J1", "J2", "J3"}));
    s.StopThread();
}

TEST_F(Scheduler, ReloadDropsTheOldSchedule)
{
    AddTask(0, "a", "J1", kNow + kSchedMinute);
    JobScheduler s(Starter(), clock);
    EXPECT_TRUE(s.IsJobScheduled("J1"));
    TaskNode(0)["item"].set_str("J9");
    s.Reload();
    EXPECT_FALSE(s.IsJobScheduled("J1"));
    EXPECT_TRUE(s.IsJobScheduled("J9"));
    s.StopThread();
}
