/*
 * Shares out the tasks of a round among the caller and the helpers. Run publishes the task and
 * raises the round number, which wakes the helpers in Main; each thread then loops in TakeTasks,
 * picking under the lock and working outside it.
 */
#include "console/results/TaskCrew.h"

#include <system_error>

TaskCrew::TaskCrew(unsigned helpers)
{
    m_threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) {
        try {
            m_threads.emplace_back([this, i](std::stop_token stop) { Main(stop, i + 1); });
        } catch (const std::system_error&) {
            break;   // no more threads to be had: the ones started do the work
        }
    }
}

TaskCrew::~TaskCrew()
{
    for (std::jthread& t : m_threads)
        t.request_stop();
    m_started.notify_all();
    m_threads.clear();   // joins
}

void TaskCrew::TakeTasks(size_t own)
{
    while (true) {
        size_t i;
        {
            std::lock_guard lock(m_lock);
            if (own < m_count && !m_taken[own]) {
                i = own;
            } else {
                while (m_next < m_count && m_taken[m_next])
                    ++m_next;
                if (m_next >= m_count)
                    return;
                i = m_next;
            }
            m_taken[i] = 1;
            // The own task is a first choice only: set to m_count, it fails the test above, and
            // later passes take the lowest task left.
            own = m_count;
        }
        (*m_task)(i);
    }
}

void TaskCrew::Run(size_t count, const std::function<void(size_t)>& task)
{
    if (count == 0)
        return;
    if (m_threads.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    {
        std::lock_guard lock(m_lock);
        m_task = &task;
        m_count = count;
        m_taken.assign(count, 0);
        m_next = 0;
        m_busy = Helpers();
        ++m_round;
    }
    m_started.notify_all();
    TakeTasks(0);
    std::unique_lock lock(m_lock);
    // A helper may still be running its task when none is left to take, and m_task points at the
    // caller's function, so Run must not return before m_busy is 0.
    m_finished.wait(lock, [this] { return m_busy == 0; });
    m_task = nullptr;
    m_count = 0;
}

void TaskCrew::Main(std::stop_token stop, size_t own)
{
    // Starting from 0, a thread that gets here after the first Run began still sees a new round
    // and joins it, as m_busy counts on.
    uint64_t seen = 0;
    while (true) {
        {
            std::unique_lock lock(m_lock);
            if (!m_started.wait(lock, stop, [&] { return m_round != seen; }))
                return;   // stopped
            seen = m_round;
        }
        TakeTasks(own);
        std::lock_guard lock(m_lock);
        if (--m_busy == 0)
            m_finished.notify_one();
    }
}
