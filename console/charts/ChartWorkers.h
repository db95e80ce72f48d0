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
//
// A worker woken from sleep may start late on a busy system, so a caller that
// knows large jobs are coming calls Expect first: the workers wake at once and
// wait awake (spinning) for those jobs, until Settle or a short while passes.

#include <atomic>
#include <chrono>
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
    // The program's pool, of DefaultThreads() workers.
    static ChartWorkers& Shared();
    // Workers for the cores the calling thread may run on (its affinity; all
    // the machine's when it cannot be read), less the caller's own, kept in
    // 1 .. 7: more threads than cores would take turns on them, a worker
    // waiting awake holding up one that works.
    static int DefaultThreads();

    explicit ChartWorkers(int threads);
    ~ChartWorkers();
    ChartWorkers(const ChartWorkers&) = delete;
    ChartWorkers& operator=(const ChartWorkers&) = delete;

    // Calls part(i) for every i in 0 .. parts - 1, part 0 on the calling
    // thread; rethrows the first exception a part threw.
    void Run(int parts, const std::function<void(int)>& part);

    // A job started and not waited for yet (see Start). Finishing it (or
    // dropping it, which drops its exception) runs part 0 on the thread that
    // finishes it and returns once every part is done.
    class Pending {
    public:
        Pending() = default;
        Pending(Pending&& other) noexcept;
        Pending& operator=(Pending&& other) noexcept;
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        ~Pending();
        // Rethrows the first exception a part threw.
        void Finish();

    private:
        friend class ChartWorkers;
        ChartWorkers* m_pool = nullptr;
        const std::function<void(int)>* m_part = nullptr;
        int m_parts = 0;
        bool m_handed = false;   // the workers have its parts 1 ..; else it runs whole when finished
    };
    // Run, but returning at once: the workers start on parts 1 .. parts - 1
    // while the caller goes on, `part` living until the job is finished. A
    // job the workers cannot take (one part, no workers, another job running)
    // runs whole when it is finished. With `anyThread` (parts that keep
    // nothing from one job to the next), the thread that finishes the job
    // also takes the parts no worker has begun by then, so that a worker
    // starting late holds the job up only with a part it has begun.
    [[nodiscard]] Pending Start(int parts, const std::function<void(int)>& part, bool anyThread = false);
    int Threads() const { return m_workers; }
    // A job is expected soon: sleeping workers wake and wait for it awake
    // for up to `within` (bounded to 50 ms). Costs nothing when they are awake.
    void Expect(std::chrono::microseconds within = std::chrono::milliseconds(20));
    // The expected jobs are done: workers that wait awake go back to sleep.
    void Settle() { m_awakeUntil.store(0); }
    // True while the workers wait awake for expected jobs (after Expect,
    // until Settle or its deadline): a small job costs them no waking then.
    bool Awake() const { return !m_threads.empty() && Now() < m_awakeUntil.load(std::memory_order_relaxed); }
    // Jobs whose parts were handed to the workers so far.
    uint64_t Jobs() const { return m_jobs.load(); }

private:
    void Work(std::stop_token stop, int index);
    // Waits awake until a job starts or m_awakeUntil passes; true if one started.
    bool WaitAwake(const std::stop_token& stop, uint64_t done) const;
    static int64_t Now();
    void StayAwake(std::chrono::nanoseconds d);  // m_awakeUntil at least now + d
    // Runs part i of the current job (lock held on entry and exit).
    void RunPart(std::unique_lock<std::mutex>& lock, int i);
    // Part 0 of the job handed to the workers, then waits for the others.
    void FinishHanded();

    const int m_workers;
    std::atomic<bool> m_busy{false};  // a job is running
    std::mutex m_mutex;
    std::atomic<uint64_t> m_generation{0};  // jobs started (changed under m_mutex)
    uint64_t m_expected = 0;          // Expect calls that woke the workers
    std::atomic<int> m_sleeping{0};   // workers waiting on m_wake
    std::atomic<int64_t> m_awakeUntil{0};  // steady-clock ns: workers stay awake until then
    std::condition_variable_any m_wake;
    std::condition_variable m_doneCv;
    const std::function<void(int)>* m_part = nullptr;
    int m_parts = 0;
    int m_done = 0;
    std::vector<char> m_claimed;   // per part of the job: taken by a thread (under m_mutex)
    bool m_anyThread = false;      // the job's parts may run on the thread that finishes it
    std::exception_ptr m_error;
    std::atomic<uint64_t> m_jobs{0};
    std::vector<std::jthread> m_threads;  // last: joined first
};
