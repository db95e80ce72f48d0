#pragma once
// Threads that run the parts of one piece of work beside the thread that
// asks for it, and stay for the next one: a capture's writer hands each
// batch's graph points of its fields to them (CaptureStream). Starting a
// thread for every batch would cost more than the points of most fields.
//
// One caller at a time: Run is not called from two threads at once.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class TaskCrew {
public:
    // Starts up to `helpers` threads (fewer when the system gives fewer).
    explicit TaskCrew(unsigned helpers);
    ~TaskCrew();
    TaskCrew(const TaskCrew&) = delete;
    TaskCrew& operator=(const TaskCrew&) = delete;

    unsigned Helpers() const { return static_cast<unsigned>(m_threads.size()); }
    // Runs task(i) once for every i below `count`, on the helpers and on the
    // calling thread; returns when all of them have run. Task 0 runs on the
    // calling thread and task i on helper i, so that a task of one index
    // finds the data it used in the last round in its core's cache, unless
    // that thread is late and another, done with its own, takes it; tasks
    // beyond the helpers go to the first thread free. The tasks must not
    // throw.
    void Run(size_t count, const std::function<void(size_t)>& task);

private:
    void Main(std::stop_token stop, size_t own);
    // Runs task `own` unless it was taken, then any task not yet taken.
    void TakeTasks(size_t own);

    std::mutex m_lock;
    std::condition_variable_any m_started;
    std::condition_variable m_finished;
    const std::function<void(size_t)>* m_task = nullptr;
    size_t m_count = 0;
    std::vector<char> m_taken;  // whether each task of the round was taken (under m_lock)
    size_t m_next = 0;        // no task below it is left to take (under m_lock)
    uint64_t m_round = 0;     // how many Runs began
    unsigned m_busy = 0;      // helpers still in the current round
    std::vector<std::jthread> m_threads;   // last: stopped and joined first
};
