/*
 * Runs the parts of one job on a fixed set of threads and the thread that finishes the job. Start
 * publishes the job under m_mutex and raises m_generation; workers notice that in WaitAwake or on
 * m_wake, claim parts in Work and run them through RunPart, which counts them in m_done.
 * FinishHanded adds part 0, waits for the count to reach m_parts and frees the pool through
 * m_busy, which keeps a second job from overwriting the shared fields.
 */
#include "console/charts/ChartWorkers.h"
#include "common/platform/UsableCores.h"

#include <algorithm>
#include <chrono>
#include <utility>


ChartWorkers& ChartWorkers::Shared()
{
    static ChartWorkers workers(DefaultThreads());
    return workers;
}

int ChartWorkers::DefaultThreads()
{
    // With 1 usable core the clamp gives 2, so 1 worker; with 16 it gives 8, so 7 workers.
    return std::clamp(int(UsableCores()), 2, 8) - 1;
}

ChartWorkers::ChartWorkers(int threads) : m_workers(std::max(threads, 0))
{
    m_threads.reserve(size_t(m_workers));
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this, i](std::stop_token stop) { Work(stop, i); });
}

ChartWorkers::~ChartWorkers()
{
    // Stop is requested of all before clear() joins the first, so they wind down side by side. A
    // part already running is waited for.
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
        // Kept rather than let out: an exception leaving a worker's thread would end the program,
        // and a part not counted below would leave FinishHanded waiting forever.
        error = std::current_exception();
    }
    lock.lock();
    if (error && !m_error)
        m_error = error;
    if (++m_done == m_parts)
        m_doneCv.notify_all();
}

int64_t ChartWorkers::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ChartWorkers::StayAwake(std::chrono::nanoseconds d)
{
    const int64_t until = Now() + d.count();
    int64_t was = m_awakeUntil.load();
    // Only ever raises the deadline: a failed exchange reloads `was`, and the loop ends once
    // another thread has set one as late.
    while (was < until && !m_awakeUntil.compare_exchange_weak(was, until)) {
    }
}

void ChartWorkers::Expect(std::chrono::microseconds within)
{
    if (m_threads.empty())
        return;
    StayAwake(std::clamp<std::chrono::microseconds>(within, {}, std::chrono::milliseconds(50)));
    if (m_sleeping.load() > 0) {
        std::lock_guard lock(m_mutex);
        ++m_expected;
        m_wake.notify_all();
    }
}

bool ChartWorkers::WaitAwake(const std::stop_token& stop, uint64_t done) const
{
    for (unsigned spins = 1; !stop.stop_requested(); ++spins) {
        if (m_generation.load(std::memory_order_acquire) != done)
            return true;
        // The clock is read on every 64th round only, so even with the deadline past a worker
        // spins 63 rounds before it gives up.
        if (spins % 64 == 0) {
            if (Now() >= m_awakeUntil.load(std::memory_order_relaxed))
                return false;
            std::this_thread::yield();
        } else {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::this_thread::yield();
#endif
        }
    }
    return false;
}

void ChartWorkers::Work(std::stop_token stop, int index)
{
    uint64_t done = 0;
    uint64_t expected = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_generation.load() == done) {
            // Start needs this mutex to publish a job, so it is not held while spinning.
            lock.unlock();
            const bool started = WaitAwake(stop, done);
            lock.lock();
            if (!started) {
                // Counted before the last look at the deadline: an Expect
                // either sees this worker asleep or this worker sees its deadline.
                ++m_sleeping;
                m_wake.wait(lock, stop, [&] {
                    return m_generation.load() != done || m_expected != expected ||
                           Now() < m_awakeUntil.load();
                });
                --m_sleeping;
                expected = m_expected;
            }
        }
        if (stop.stop_requested())
            return;
        if (m_generation.load() == done)
            continue;  // woken to wait awake
        done = m_generation.load();
        // Parts the caller has not taken yet (it takes those of a late worker).
        for (int i = 1 + index; i < m_parts && m_generation.load() == done; i += m_workers)
            if (!m_claimed[size_t(i)]) {
                m_claimed[size_t(i)] = 1;
                RunPart(lock, i);
            }
    }
}

void ChartWorkers::Run(int parts, const std::function<void(int)>& part)
{
    Start(parts, part).Finish();
}

ChartWorkers::Pending ChartWorkers::Start(int parts, const std::function<void(int)>& part, bool anyThread)
{
    Pending job;
    job.m_pool = this;
    job.m_part = &part;
    job.m_parts = parts;
    // The exchange comes last, so m_busy is taken only by a job that is really handed over, and
    // FinishHanded clears it.
    if (parts <= 1 || m_threads.empty() || m_busy.exchange(true))
        return job;
    ++m_jobs;
    std::lock_guard lock(m_mutex);
    m_part = &part;
    m_parts = parts;
    m_done = 0;
    m_error = nullptr;
    m_claimed.assign(size_t(parts), 0);
    m_claimed[0] = 1;
    m_anyThread = anyThread;
    ++m_generation;
    m_wake.notify_all();
    job.m_handed = true;
    return job;
}

void ChartWorkers::FinishHanded()
{
    std::unique_lock lock(m_mutex);
    RunPart(lock, 0);
    // Then, when any thread may take them, the parts no worker has begun: a
    // worker that starts late on a busy system holds the job up only with a
    // part it has begun.
    for (int i = 1; m_anyThread && i < m_parts; ++i)
        if (!m_claimed[size_t(i)]) {
            m_claimed[size_t(i)] = 1;
            RunPart(lock, i);
        }
    m_doneCv.wait(lock, [this] { return m_done == m_parts; });
    // Copied before m_busy is cleared, since the next Start resets m_error; the pool is free again
    // even when this job throws.
    const std::exception_ptr error = m_error;
    m_part = nullptr;
    m_parts = m_done = 0;
    m_error = nullptr;
    lock.unlock();
    m_busy = false;
    if (error)
        std::rethrow_exception(error);
}

ChartWorkers::Pending::Pending(Pending&& other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr)), m_part(other.m_part), m_parts(other.m_parts),
      m_handed(other.m_handed)
{
}

ChartWorkers::Pending& ChartWorkers::Pending::operator=(Pending&& other) noexcept
{
    if (this != &other) {
        try {
            // The job held so far must end first, or its pool would stay busy.
            Finish();
        } catch (...) {
        }
        m_pool = std::exchange(other.m_pool, nullptr);
        m_part = other.m_part;
        m_parts = other.m_parts;
        m_handed = other.m_handed;
    }
    return *this;
}

ChartWorkers::Pending::~Pending()
{
    try {
        Finish();
    } catch (...) {
    }
}

void ChartWorkers::Pending::Finish()
{
    // Cleared before any part runs, so a second Finish, or the destructor after a throw, does
    // nothing.
    ChartWorkers* const pool = std::exchange(m_pool, nullptr);
    if (!pool)
        return;
    if (m_handed) {
        pool->FinishHanded();
        return;
    }
    // Here an exception skips the remaining parts, whereas a handed job still runs them.
    for (int i = 0; i < m_parts; ++i)
        (*m_part)(i);
}
