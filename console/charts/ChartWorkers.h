#pragma once
// A small pool of threads, kept for the life of the program, on which a chart
// fills the columns of its graphs side by side, reads their records ahead and
// computes the marks of a paint (these two hand out their own pieces of work
// to whichever part is free). Run hands out the parts of one
// job: the calling thread takes part 0, worker w parts 1 + w, 1 + w + n, ...
// (n workers), always the same worker for the same part, so that what a part
// allocates comes from the same heap from one job to the next; it returns
// when every part is done. One job at a time: a Run that comes while another
// runs does its parts on its own thread, in order.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class ChartWorkers {
public:
    // The program's pool.
    static ChartWorkers& Shared();

    explicit ChartWorkers(int threads);
    ~ChartWorkers();
    ChartWorkers(const ChartWorkers&) = delete;
    ChartWorkers& operator=(const ChartWorkers&) = delete;

    // Calls part(i) for every i in 0 .. parts - 1, part 0 on the calling
    // thread; rethrows the first exception a part threw.
    void Run(int parts, const std::function<void(int)>& part);
    int Threads() const { return m_workers; }
    // Jobs whose parts were handed to the workers so far.
    uint64_t Jobs() const { return m_jobs.load(); }

private:
    void Work(std::stop_token stop, int index);
    // Runs part i of the current job (lock held on entry and exit).
    void RunPart(std::unique_lock<std::mutex>& lock, int i);

    const int m_workers;
    std::atomic<bool> m_busy{false};  // a job is running
    std::mutex m_mutex;
    uint64_t m_generation = 0;        // jobs started
    std::condition_variable_any m_wake;
    std::condition_variable m_doneCv;
    const std::function<void(int)>* m_part = nullptr;
    int m_parts = 0;
    int m_done = 0;
    std::exception_ptr m_error;
    std::atomic<uint64_t> m_jobs{0};
    std::vector<std::jthread> m_threads;  // last: joined first
};
