// The threads that stay run every part of a piece of work once, for one
// caller after another; a part that asks for threads itself, and a caller
// that comes while another has them, get threads of their own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "console/results/count/OnThreads.h"

namespace {

using summary_count::RunOnThreads;

TEST(RunOnThreads, EveryPartRunsOnceForEveryCaller)
{
    for (const size_t parts : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{3}, size_t{9}}) {
        SCOPED_TRACE(parts);
        std::vector<std::atomic<int>> runs(parts);
        RunOnThreads(parts, [&](size_t i) { runs[i].fetch_add(1); });
        for (size_t i = 0; i < parts; ++i)
            EXPECT_EQ(runs[i].load(), 1) << "part " << i;
    }
}

TEST(RunOnThreads, PartsThatAskForThreadsAndCallersAtOnceAllFinish)
{
    // Parts that run parts of their own.
    std::vector<std::atomic<int>> inner(4 * 3);
    RunOnThreads(4, [&](size_t outer) {
        RunOnThreads(3, [&](size_t i) { inner[outer * 3 + i].fetch_add(1); });
    });
    for (size_t i = 0; i < inner.size(); ++i)
        EXPECT_EQ(inner[i].load(), 1) << "part " << i;

    // Four callers at once, each many times.
    std::atomic<long> total{0};
    {
        std::vector<std::jthread> callers;
        for (int c = 0; c < 4; ++c)
            callers.emplace_back([&] {
                for (int round = 0; round < 200; ++round)
                    RunOnThreads(6, [&](size_t i) { total.fetch_add(static_cast<long>(i) + 1); });
            });
    }
    EXPECT_EQ(total.load(), 4L * 200 * 21);
}

}  // namespace
