// The thread worker behind the progress dialogs: end states and counters.
#include "console/frame/ProgressWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Polls up to 5000 times with a 1 ms sleep, so a worker that hangs costs some five seconds, not a
// blocked test run. The state comes back even when it is not an end state, and the caller's
// comparison then reports the failure.
WorkerState WaitForEnd(const ProgressWorker& worker)
{
    for (int i = 0; i < 5000 && !IsFinished(worker.State()); ++i)
        std::this_thread::sleep_for(1ms);
    return worker.State();
}

TEST(ThreadWorker, RunsToDoneAndPublishesCounters)
{
    ThreadWorker worker([](std::stop_token, WorkerCounters& counters) {
        counters.phase = 1;
        counters.total = 10;
        for (int i = 1; i <= 10; ++i)
            counters.current = i;
    });
    EXPECT_EQ(worker.State(), WorkerState::NotStarted);
    ASSERT_TRUE(worker.Start());
    // Refused whether the short body is still running or has already ended by now.
    EXPECT_FALSE(worker.Start());
    EXPECT_EQ(WaitForEnd(worker), WorkerState::Done);
    EXPECT_EQ(worker.Counters().current.load(), 10);
    EXPECT_EQ(worker.Counters().phase.load(), 1);
    EXPECT_EQ(worker.ErrorText(), "");
}

TEST(ThreadWorker, ExceptionFailsWithItsText)
{
    ThreadWorker worker([](std::stop_token, WorkerCounters&) { throw std::runtime_error("Cannot open capture"); });
    worker.Start();
    EXPECT_EQ(WaitForEnd(worker), WorkerState::Failed);
    EXPECT_EQ(worker.ErrorText(), "Cannot open capture");
}

TEST(ThreadWorker, StopRequestEndsAsStopped)
{
    // Declared before the worker, so it is destroyed after it and the thread can't write to a dead
    // flag.
    std::atomic<bool> running{false};
    ThreadWorker worker([&](std::stop_token stop, WorkerCounters& counters) {
        running = true;
        while (!stop.stop_requested())
            ++counters.current;
    });
    worker.Start();
    // The body sets the flag as its first step and then loops until a stop request, so Running is
    // certain to hold for the next check.
    while (!running)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(worker.State(), WorkerState::Running);
    worker.RequestStop();
    EXPECT_EQ(WaitForEnd(worker), WorkerState::Stopped);
}

TEST(ThreadWorker, DestructorStopsAndJoinsARunningBody)
{
    std::atomic<bool> ended{false};
    {
        ThreadWorker worker([&](std::stop_token stop, WorkerCounters&) {
            while (!stop.stop_requested())
                std::this_thread::sleep_for(1ms);
            ended = true;
        });
        worker.Start();
    }
    // No wait is needed: the flag is set after the loop has seen the stop request, so finding it
    // true here shows that the destructor both asked for the stop and joined.
    EXPECT_TRUE(ended);
}

} // namespace
