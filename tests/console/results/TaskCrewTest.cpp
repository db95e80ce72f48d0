// The crew a capture's writer hands the fields of a batch to: every task of
// every round runs exactly once, whatever the number of helpers (none
// included), and a round ends only when all its tasks have run, also when
// the tasks take long and there are more tasks than threads; while every
// thread is free, a task of one index runs on one thread round after round.

#include "console/results/TaskCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

TEST(TaskCrew, EveryTaskOfEveryRoundRunsOnceBeforeTheRoundEnds)
{
    for (const unsigned helpers : {0u, 1u, 3u, 7u}) {
        SCOPED_TRACE("helpers " + std::to_string(helpers));
        TaskCrew crew(helpers);
        EXPECT_EQ(crew.Helpers(), helpers);
        for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{11}, size_t{200}}) {
            for (int round = 0; round < 50; ++round) {
                std::vector<std::atomic<int>> runs(count);
                crew.Run(count, [&](size_t i) {
                    if (i % 5 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    runs[i].fetch_add(1);
                });
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(runs[i].load(), 1) << "task " << i << " of " << count << ", round " << round;
            }
        }
    }
}

TEST(TaskCrew, TheHelpersTakeTasksBesideTheCaller)
{
    TaskCrew crew(3);
    std::mutex lock;
    std::set<std::thread::id> threads;
    // Each task waits until four threads are in: only the caller and the three helpers together finish.
    std::atomic<int> in{0};
    crew.Run(4, [&](size_t) {
        {
            std::lock_guard guard(lock);
            threads.insert(std::this_thread::get_id());
        }
        in.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (in.load() < 4 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    });
    EXPECT_EQ(in.load(), 4);
    EXPECT_EQ(threads.size(), 4u);
    EXPECT_TRUE(threads.count(std::this_thread::get_id()));
}

TEST(TaskCrew, ATaskRunsOnTheSameThreadEveryRound)
{
    TaskCrew crew(3);
    std::vector<std::thread::id> first(4);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread::id> ran(4);
        // As above, no task ends before all four have begun, so that none
        // can be taken by a thread done with its own.
        std::atomic<int> in{0};
        crew.Run(4, [&](size_t i) {
            ran[i] = std::this_thread::get_id();
            in.fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (in.load() < 4 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        });
        ASSERT_EQ(in.load(), 4);
        EXPECT_EQ(ran[0], std::this_thread::get_id()) << "round " << round;
        if (round == 0)
            first = ran;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(ran[i], first[i]) << "task " << i << ", round " << round;
    }
}
