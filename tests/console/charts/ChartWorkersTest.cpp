#include "console/charts/ChartWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(ChartWorkersTest, RunsEveryPartOnceTheFirstOnTheCaller)
{
    ChartWorkers workers(3);
    for (int parts : {1, 2, 4, 9}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
        std::thread::id first;
        workers.Run(parts, [&](int i) {
            if (i == 0)
                first = std::this_thread::get_id();
            ++runs[size_t(i)];
        });
        for (int i = 0; i < parts; ++i)
            EXPECT_EQ(runs[size_t(i)].load(), 1) << "part " << i << " of " << parts;
        EXPECT_EQ(first, std::this_thread::get_id());
    }
}

TEST(ChartWorkersTest, AnExceptionReachesTheCallerAfterEveryPart)
{
    ChartWorkers workers(2);
    std::atomic<int> done{0};
    EXPECT_THROW(workers.Run(6,
                             [&](int i) {
                                 ++done;
                                 if (i == 3)
                                     throw std::runtime_error("part 3");
                             }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 6);
    // The pool still works.
    done = 0;
    workers.Run(5, [&](int) { ++done; });
    EXPECT_EQ(done.load(), 5);
}

TEST(ChartWorkersTest, AJobInsideAJobRunsOnItsThread)
{
    ChartWorkers workers(2);
    std::atomic<int> inner{0};
    workers.Run(3, [&](int) {
        const std::thread::id self = std::this_thread::get_id();
        workers.Run(4, [&](int) {
            EXPECT_EQ(std::this_thread::get_id(), self);
            ++inner;
        });
    });
    EXPECT_EQ(inner.load(), 12);
}

// Workers waiting awake (after Expect) and asleep (after Settle, or once the
// expected while has passed) take the same parts of every job, each part once.
TEST(ChartWorkersTest, JobsRunAlikeWhetherTheWorkersWaitAwakeOrAsleep)
{
    using namespace std::chrono_literals;
    enum Step { kExpect, kExpectNone, kSettle, kPause, kRun };
    const std::vector<std::vector<Step>> cases = {
        {kRun, kExpect, kRun, kRun, kSettle, kRun},
        {kExpect, kPause, kRun, kExpectNone, kRun, kPause, kRun},
        {kExpect, kExpect, kSettle, kExpect, kRun, kSettle, kSettle, kRun},
        {kExpect},  // the pool goes while its workers wait awake
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        ChartWorkers workers(3);
        std::vector<std::thread::id> threadOf;
        for (Step step : cases[c]) {
            switch (step) {
            case kExpect: workers.Expect(); break;
            case kExpectNone: workers.Expect(0us); break;
            case kSettle: workers.Settle(); break;
            case kPause: std::this_thread::sleep_for(2ms); break;
            case kRun: {
                constexpr int kParts = 7;
                std::vector<std::atomic<int>> runs(kParts);
                std::vector<std::thread::id> ids(kParts);
                workers.Run(kParts, [&](int i) {
                    ++runs[size_t(i)];
                    ids[size_t(i)] = std::this_thread::get_id();
                });
                for (int i = 0; i < kParts; ++i)
                    EXPECT_EQ(runs[size_t(i)].load(), 1) << "case " << c << ", part " << i;
                for (int i = 1; i < kParts; ++i)
                    EXPECT_NE(ids[size_t(i)], std::this_thread::get_id()) << "case " << c << ", part " << i;
                if (threadOf.empty())
                    threadOf = ids;
                EXPECT_EQ(ids, threadOf) << "case " << c;
                break;
            }
            }
        }
    }
}

TEST(ChartWorkersTest, AStartedJobRunsWhileTheCallerGoesOnAndFinishesOnIt)
{
    // The workers' parts wait for what the caller does after Start: Start
    // must return before they are done. Part 0 runs when the caller finishes.
    ChartWorkers workers(3);
    std::atomic<bool> released{false};
    std::vector<std::atomic<int>> runs(6);
    std::thread::id first;
    const std::function<void(int)> part = [&](int i) {
        if (i == 0)
            first = std::this_thread::get_id();
        else
            released.wait(false);
        ++runs[size_t(i)];
    };
    ChartWorkers::Pending job = workers.Start(6, part);
    EXPECT_EQ(runs[0].load(), 0) << "part 0 waits for Finish";
    released = true;
    released.notify_all();
    job.Finish();
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].load(), 1) << "part " << i;
    EXPECT_EQ(first, std::this_thread::get_id());
    job.Finish();   // a second time does nothing
    EXPECT_EQ(runs[0].load(), 1);
}

TEST(ChartWorkersTest, AStartedJobRethrowsAtFinishAndIsWaitedForWhenDropped)
{
    ChartWorkers workers(2);
    std::atomic<int> done{0};
    const std::function<void(int)> throwing = [&](int i) {
        ++done;
        if (i == 2)
            throw std::runtime_error("part 2");
    };
    ChartWorkers::Pending job = workers.Start(5, throwing);
    EXPECT_THROW(job.Finish(), std::runtime_error);
    EXPECT_EQ(done.load(), 5);
    // Dropped unfinished: every part has run once it is gone, and the pool
    // takes the next job.
    done = 0;
    const std::function<void(int)> counting = [&](int) { ++done; };
    {
        ChartWorkers::Pending dropped = workers.Start(7, counting);
    }
    EXPECT_EQ(done.load(), 7);
    // Started inside a running job: it runs whole on the thread that finishes it.
    std::atomic<int> inner{0};
    workers.Run(3, [&](int) {
        const std::thread::id self = std::this_thread::get_id();
        const std::function<void(int)> part = [&](int) {
            EXPECT_EQ(std::this_thread::get_id(), self);
            ++inner;
        };
        ChartWorkers::Pending nested = workers.Start(4, part);
        nested.Finish();
    });
    EXPECT_EQ(inner.load(), 12);
}

TEST(ChartWorkersTest, TheCallerTakesThePartsNoWorkerHasBegun)
{
    // A job whose parts may run on any thread. One worker holds parts 1 and
    // 2; part 1 waits until part 2 has run. The worker, busy with part 1, has
    // not begun part 2: the caller, done with part 0, takes it (left to the
    // worker, the job would never end).
    ChartWorkers workers(1);
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> secondRan{false};
        std::vector<std::atomic<int>> runs(3);
        const std::function<void(int)> part = [&](int i) {
            if (i == 1)
                secondRan.wait(false);
            if (i == 2) {
                secondRan = true;
                secondRan.notify_all();
            }
            ++runs[size_t(i)];
        };
        workers.Start(3, part, true).Finish();
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].load(), 1) << "part " << i << " round " << round;
    }
}

TEST(ChartWorkersTest, ThePoolHasAWorkerForEveryCoreTheProgramMayRunOnButOne)
{
    // Run on fewer cores than the machine has (pinned, or in a container),
    // the pool does not outnumber them: its workers waiting awake would take
    // turns with those working.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed))
            cpus.push_back(c);
    // cores allowed -> workers: at least one, at most seven.
    const std::pair<size_t, int> cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 3}, {8, 7}, {12, 7}};
    for (const auto& [cores, expected] : cases) {
        if (cores > cpus.size())
            continue;
        int threads = -1;
        std::thread([&, cores = cores] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t i = 0; i < cores; ++i)
                CPU_SET(cpus[i], &set);
            if (sched_setaffinity(0, sizeof set, &set) == 0)
                threads = ChartWorkers::DefaultThreads();
        }).join();
        EXPECT_EQ(threads, expected) << cores << " cores";
    }
}
