#pragma once
// A long operation that runs on a thread of its own while a progress dialog
// watches it: the dialog starts it, reads its counters on a timer, may ask it
// to stop, and ends when it reports Done, Failed or Stopped. The worker never
// touches a widget. The summary run, the data mapping and the file transfers
// implement ProgressWorker (or hand their work to a ThreadWorker).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

// Progress that a worker publishes and a dialog reads. Thread-safe: every
// member is atomic; a reader may see a value one step old.
struct WorkerCounters {
    // The worker's own phase number (0 before the work starts).
    std::atomic<int> phase{0};
    // Units done and units to do in the current phase (bytes, records, ...).
    std::atomic<std::int64_t> current{0};
    std::atomic<std::int64_t> total{1};
};

enum class WorkerState {
    NotStarted,
    Running,
    Done,    // ran to its end
    Failed,  // ended with an error (see ProgressWorker::ErrorText)
    Stopped, // ended after a stop was requested
};

// True for the three end states.
constexpr bool IsFinished(WorkerState state)
{
    return state == WorkerState::Done || state == WorkerState::Failed || state == WorkerState::Stopped;
}

// What a progress dialog drives. Start, RequestStop, State and Counters are
// called on the GUI thread and must return at once.
class ProgressWorker {
public:
    virtual ~ProgressWorker() = default;
    // Starts the work; false when it was already started.
    virtual bool Start() = 0;
    // Asks the work to stop at its next check; returns at once.
    virtual void RequestStop() = 0;
    virtual WorkerState State() const = 0;
    // The error of a Failed worker; empty otherwise.
    virtual std::string ErrorText() const = 0;
    virtual const WorkerCounters& Counters() const = 0;
};

// A ProgressWorker that runs a function on a std::jthread. The function gets
// the stop token and the counters; it returns normally when done (Stopped when
// a stop was requested meanwhile) and throws to fail. The destructor requests
// a stop and joins, so the function must end once it sees the stop.
class ThreadWorker : public ProgressWorker {
public:
    using Body = std::function<void(std::stop_token, WorkerCounters&)>;

    explicit ThreadWorker(Body body);
    ~ThreadWorker() override;
    ThreadWorker(const ThreadWorker&) = delete;
    ThreadWorker& operator=(const ThreadWorker&) = delete;

    bool Start() override;
    void RequestStop() override;
    WorkerState State() const override { return m_state.load(std::memory_order_acquire); }
    std::string ErrorText() const override;
    const WorkerCounters& Counters() const override { return m_counters; }
    WorkerCounters& Counters() { return m_counters; }
    // Waits until the function has returned (at once when never started).
    void Join();

private:
    void Run(std::stop_token stop);

    Body m_body;
    WorkerCounters m_counters;
    std::atomic<WorkerState> m_state{WorkerState::NotStarted};
    mutable std::mutex m_errorLock;
    std::string m_error;
    std::jthread m_thread; // last: stopped and joined before the members above go
};
