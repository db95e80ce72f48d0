#include "console/charts/ChartWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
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
