#pragma once
// Pause, stop and cancel of one run (an apply, a query, a job step): set by
// whoever drives the run, polled by the run before each line. Checkpoint is
// defined here so that a run's per-line loop keeps it inline.
//
// Thread-safety: every method may be called from any thread.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>

class ApplyControl {
public:
    void Pause();
    void Resume();
    bool IsPaused() const;
    // The run leaves its loop before the next line.
    void RequestStop();
    // Stop, and the run counts as cancelled.
    void RequestCancel();
    bool StopRequested() const { return m_stop.stop_requested(); }
    bool Cancelled() const { return m_cancelled.load(); }
    std::stop_token Token() const { return m_stop.get_token(); }
    // Waits while paused (returns at once when a stop is requested). True when
    // the run may take the next line.
    bool Checkpoint();
    // True while the run waits in Checkpoint because of a pause.
    bool WaitingInPause() const { return m_waiting.load(); }

private:
    mutable std::mutex m_lock;
    std::condition_variable_any m_resumed;
    std::atomic<bool> m_paused{false};   // set under m_lock; read without it on the fast path
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_cancelled{false};
    std::stop_source m_stop;
};

// The fast path (no pause) reads one flag; a pause waits under the lock.
inline bool ApplyControl::Checkpoint()
{
    if (!m_paused.load(std::memory_order_acquire))
        return !m_stop.stop_requested();
    std::unique_lock lock(m_lock);
    if (m_paused.load()) {
        m_waiting = true;
        m_resumed.wait(lock, m_stop.get_token(), [this] { return !m_paused.load(); });
        m_waiting = false;
    }
    return !m_stop.stop_requested();
}
