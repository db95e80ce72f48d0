/*
 * Runs the body once on its own thread and turns the way it ends into one of three end states.
 * Start claims the state before the thread exists, and Run stores the end state as its last step,
 * so a reader that sees Failed finds the error text already written.
 */
#include "console/frame/ProgressWorker.h"

#include <exception>

ThreadWorker::ThreadWorker(Body body) : m_body(std::move(body)) {}

ThreadWorker::~ThreadWorker()
{
    RequestStop();
    Join();
}

bool ThreadWorker::Start()
{
    WorkerState expected = WorkerState::NotStarted;
    if (!m_state.compare_exchange_strong(expected, WorkerState::Running, std::memory_order_acq_rel))
        return false;
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return true;
}

void ThreadWorker::RequestStop()
{
    m_thread.request_stop();
}

void ThreadWorker::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::string ThreadWorker::ErrorText() const
{
    std::lock_guard lock(m_errorLock);
    return m_error;
}

void ThreadWorker::Run(std::stop_token stop)
{
    WorkerState end = WorkerState::Done;
    try {
        if (m_body)
            m_body(stop, m_counters);
        // A body that finished all its work still ends as Stopped when a stop arrived before this
        // check.
        if (stop.stop_requested())
            end = WorkerState::Stopped;
    } catch (const std::exception& e) {
        std::lock_guard lock(m_errorLock);
        m_error = e.what();
        end = WorkerState::Failed;
    } catch (...) {
        std::lock_guard lock(m_errorLock);
        m_error = "Unknown error";
        end = WorkerState::Failed;
    }
    m_state.store(end, std::memory_order_release);
}
