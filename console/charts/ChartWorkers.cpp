#include "console/charts/ChartWorkers.h"

#include <algorithm>

ChartWorkers& ChartWorkers::Shared()
{
    static ChartWorkers workers(int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)) - 1);
    return workers;
}

ChartWorkers::ChartWorkers(int threads) : m_workers(std::max(threads, 0))
{
    m_threads.reserve(size_t(m_workers));
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this, i](std::stop_token stop) { Work(stop, i); });
}

ChartWorkers::~ChartWorkers()
{
    for (std::jthread& t : m_threads)
        t.request_stop();
    m_wake.notify_all();
    m_threads.clear();
}

void ChartWorkers::RunPart(std::unique_lock<std::mutex>& lock, int i)
{
    const std::function<void(int)>* part = m_part;
    lock.unlock();
    std::exception_ptr error;
    try {
        (*part)(i);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (error && !m_error)
        m_error = error;
    if (++m_done == m_parts)
        m_doneCv.notify_all();
}

void ChartWorkers::Work(std::stop_token stop, int index)
{
    uint64_t done = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, stop, [&] { return m_generation != done; });
        if (stop.stop_requested())
            return;
        done = m_generation;
        for (int i = 1 + index; i < m_parts; i += m_workers)
            RunPart(lock, i);
    }
}

void ChartWorkers::Run(int parts, const std::function<void(int)>& part)
{
    if (parts <= 1 || m_threads.empty() || m_busy.exchange(true)) {
        for (int i = 0; i < parts; ++i)
            part(i);
        return;
    }
    ++m_jobs;
    std::unique_lock lock(m_mutex);
    m_part = &part;
    m_parts = parts;
    m_done = 0;
    m_error = nullptr;
    ++m_generation;
    m_wake.notify_all();
    RunPart(lock, 0);
    m_doneCv.wait(lock, [this] { return m_done == m_parts; });
    const std::exception_ptr error = m_error;
    m_part = nullptr;
    m_parts = m_done = 0;
    m_error = nullptr;
    lock.unlock();
    m_busy = false;
    if (error)
        std::rethrow_exception(error);
}
