#pragma once
// A small pool of threads, kept for the life of the program, on which a chart
// fills the columns of its graphs side by side. Run hands out the parts of one
// job; the calling thread takes part 0 (and any part left when it is done)
// and returns when every part is done. One job at a time: a Run that comes
// while another runs does its parts on its own thread, in order.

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
    int Threads() const { return int(m_threads.size()); }
    // Jobs whose parts were handed to the workers so far.
    uint64_t Jobs() const { return m_jobs.load(); }

private:
    void Work(std::stop_token stop);
    // Takes and runs parts of the current job until none is left (lock held on entry and exit).
    void Drain(std::unique_lock<std::mutex>& lock);

    std::mutex m_runLock;             // held by the job running
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable m_doneCv;
    const std::function<void(int)>* m_part = nullptr;
    int m_next = 0;
    int m_parts = 0;
    int m_done = 0;
    std::exception_ptr m_error;
    std::atomic<uint64_t> m_jobs{0};
    std::vector<std::jthread> m_threads;  // last: joined first
};
