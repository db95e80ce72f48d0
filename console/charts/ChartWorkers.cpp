#include "console/charts/ChartWorkers.h"

#include <algorithm>

ChartWorkers& ChartWorkers::Shared()
{
    static ChartWorkers workers(int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)) - 1);
    return workers;
}

ChartWorkers::ChartWorkers(int threads)
{
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this](std::stop_token stop) { Work(stop); });
}

ChartWorkers::~ChartWorkers()
{
    for (std::jthread& t : m_threads)
        t.request_stop();
    m_wake.notify_all();
    m_threads.clear();
}

void ChartWorkers::Drain(std::unique_lock<std::mutex>& lock)
{
    while (m_next < m_parts) {
        const int i = m_next++;
        const std::function<void(int)>* part = m_part;
        lock.unlock();
        try {
            (*part)(i);
        } catch (...) {
            lock.lock();
            if (!m_error)
                m_error = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        if (++m_done == m_parts)
            m_doneCv.notify_all();
    }
}

void ChartWorkers::Work(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, stop, [this] { return m_next < m_parts; });
        if (stop.stop_requested())
            return;
        Drain(lock);
    }
}

void ChartWorkers::Run(int parts, const std::function<void(int)>& part)
{
    std::unique_lock run(m_runLock, std::try_to_lock);
    if (parts <= 1 || m_threads.empty() || !run.owns_lock()) {
        for (int i = 0; i < parts; ++i)
            part(i);
        return;
    }
    ++m_jobs;
    std::unique_lock lock(m_mutex);
    m_part = &part;
    m_parts = parts;
    m_next = 1;
    m_done = 1;  // part 0 is the caller's
    m_error = nullptr;
    m_wake.notify_all();
    lock.unlock();
    std::exception_ptr first;
    try {
        part(0);
    } catch (...) {
        first = std::current_exception();
    }
    lock.lock();
    Drain(lock);
    m_doneCv.wait(lock, [this] { return m_done == m_parts; });
    if (!first)
        first = m_error;
    m_part = nullptr;
    m_parts = m_next = m_done = 0;
    m_error = nullptr;
    lock.unlock();
    if (first)
        std::rethrow_exception(first);
}
