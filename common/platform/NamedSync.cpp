/*
 * Lets threads share semaphores, mutexes and events by name and wait on one or several of them. A
 * registry with its own lock maps names to weak references, which create and open look up through
 * two templates. The state of the objects sits behind one process-wide lock. Waits run through
 * waitCore, which tests and acquires under that lock or sleeps on a condition variable of its own;
 * an operation that makes an object available wakes the waiters listed on it, and they test again.
 */
#include "common/platform/NamedSync.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace sync_detail {
// One per waitCore call, on that thread's stack, and listed in the objects it waits on while it
// sleeps.
struct Waiter {
    std::condition_variable cv;
};
} // namespace sync_detail

namespace {

// Both live until the process ends (never destroyed), so handles held by static objects
// may still be released during exit.
std::mutex& stateMutex()
{
    // One lock for all objects, so that a wait-all can test and acquire its whole set in a single
    // step.
    static auto* m = new std::mutex;
    return *m;
}

// Weak references, so the registry keeps no object alive; the mutex guards the map.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<SyncObject>> objects;
};

Registry& registry()
{
    static auto* r = new Registry;
    return *r;
}

template <class T, class... Args>
std::shared_ptr<T> createNamed(const std::string& name, bool* alreadyExisted, Args&&... args)
{
    if (alreadyExisted)
        *alreadyExisted = false;
    // Unnamed objects never enter the registry, so each call with an empty name makes a new one.
    if (name.empty())
        return std::make_shared<T>(name, std::forward<Args>(args)...);
    // Declared before the lock: when this is the last handle, its object must die unlocked.
    std::shared_ptr<SyncObject> existing;
    std::shared_ptr<T> made;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        std::weak_ptr<SyncObject>& slot = r.objects[name];
        // Gives null when the last handle is gone, even if the entry has not been erased yet; the
        // slot is then reused below.
        existing = slot.lock();
        if (existing) {
            auto typed = std::dynamic_pointer_cast<T>(existing);
            if (typed && alreadyExisted)
                *alreadyExisted = true;
            // Null when the name belongs to another kind of object, and alreadyExisted then stays
            // false.
            return typed;
        }
        made = std::make_shared<T>(name, std::forward<Args>(args)...);
        slot = made;
    }
    return made;
}

template <class T>
std::shared_ptr<T> openNamed(const std::string& name)
{
    if (name.empty())
        return nullptr;
    // Outside the locked block for the same reason as in createNamed: the destructor takes the
    // registry lock, which is not recursive.
    std::shared_ptr<SyncObject> existing;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.objects.find(name);
        if (it == r.objects.end())
            return nullptr;
        existing = it->second.lock();
    }
    return std::dynamic_pointer_cast<T>(existing);
}

using Clock = std::chrono::steady_clock;

} // namespace

// Gives the free wait functions access to the protected state operations.
struct SyncAccess {
    static bool ready(const SyncObject& o, std::thread::id t) { return o.readyFor(t); }
    static void acquire(SyncObject& o, std::thread::id t) { o.acquireFor(t); }
    static std::vector<sync_detail::Waiter*>& waiters(SyncObject& o) { return o.m_waiters; }

    static WaitAnyResult waitCore(std::span<SyncObject* const> objects, bool all, WaitDuration timeout)
    {
        if (objects.empty() || std::find(objects.begin(), objects.end(), nullptr) != objects.end())
            return {WaitStatus::Failed, 0};
        if (all) {
            // Readiness is tested once per entry but each entry is acquired, so a semaphore with
            // count 1 listed twice would drop to -1. Sorting a copy brings duplicates together and
            // leaves the caller's order alone.
            std::vector<SyncObject*> sorted(objects.begin(), objects.end());
            std::sort(sorted.begin(), sorted.end());
            if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
                return {WaitStatus::Failed, 0};
        }
        const std::thread::id self = std::this_thread::get_id();
        // Tested before the deadline is computed, since adding the infinite value to the current
        // time would overflow.
        const bool infinite = timeout == kWaitInfinite;
        if (timeout < WaitDuration::zero())
            timeout = WaitDuration::zero();
        const Clock::time_point deadline = infinite ? Clock::time_point::max() : Clock::now() + timeout;

        sync_detail::Waiter waiter;
        bool registered = false;
        std::unique_lock lock(stateMutex());
        std::optional<WaitAnyResult> result;
        for (;;) {
            if (all) {
                bool everyOne = std::all_of(objects.begin(), objects.end(),
                                            [&](SyncObject* o) { return ready(*o, self); });
                // Nothing is taken until every object is ready, so a wait-all holds no part of its
                // set while it sleeps.
                if (everyOne) {
                    for (SyncObject* o : objects)
                        acquire(*o, self);
                    result = WaitAnyResult{WaitStatus::Signaled, 0};
                }
            } else {
                for (std::size_t i = 0; i < objects.size(); ++i) {
                    if (ready(*objects[i], self)) {
                        acquire(*objects[i], self);
                        result = WaitAnyResult{WaitStatus::Signaled, i};
                        break;
                    }
                }
            }
            if (result)
                break;
            // Comes after the readiness test, so a timeout of 0 still makes one attempt and an
            // object that is ready at the deadline is acquired.
            if (!infinite && Clock::now() >= deadline) {
                result = WaitAnyResult{WaitStatus::Timeout, 0};
                break;
            }
            // The lock is held from the failed test until the condition variable sleeps, so a
            // signal cannot slip in between unnoticed. Later rounds of the loop must not add the
            // waiter again.
            if (!registered) {
                for (SyncObject* o : objects)
                    waiters(*o).push_back(&waiter);
                registered = true;
            }
            if (infinite)
                waiter.cv.wait(lock);
            else
                waiter.cv.wait_until(lock, deadline);
        }
        // The waiter dies with this call, so its pointers must be gone before the lock is
        // released. The erase removes every copy, which covers an object listed twice in a
        // wait-any.
        if (registered) {
            for (SyncObject* o : objects) {
                auto& list = waiters(*o);
                list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
            }
        }
        return *result;
    }
};

SyncObject::~SyncObject()
{
    if (m_name.empty())
        return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.objects.find(m_name);
    // The object's own entry has expired by the time its destructor runs. One that is still live
    // belongs to a newer object created under the same name in the meantime, and erasing it would
    // hide that object from open.
    if (it != r.objects.end() && it->second.expired())
        r.objects.erase(it);
}

WaitStatus SyncObject::wait(WaitDuration timeout)
{
    SyncObject* self = this;
    return SyncAccess::waitCore(std::span<SyncObject* const>(&self, 1), false, timeout).status;
}

void SyncObject::wakeWaiters()
{
    // Every waiter is woken, not just one, because a wait-all may be unable to use the signal.
    // Those that find nothing to acquire sleep again.
    for (auto* w : m_waiters)
        w->cv.notify_one();
}

WaitAnyResult waitForAny(std::span<SyncObject* const> objects, WaitDuration timeout)
{
    return SyncAccess::waitCore(objects, false, timeout);
}

WaitStatus waitForAll(std::span<SyncObject* const> objects, WaitDuration timeout)
{
    return SyncAccess::waitCore(objects, true, timeout).status;
}

// ---------------------------------------------------------------- semaphore

std::shared_ptr<NamedSemaphore> NamedSemaphore::create(const std::string& name, long initial, long maximum,
                                                       bool* alreadyExisted)
{
    // Cleared here too, since invalid counts return before createNamed would do it.
    if (alreadyExisted)
        *alreadyExisted = false;
    if (maximum < 1 || initial < 0 || initial > maximum)
        return nullptr;
    return createNamed<NamedSemaphore>(name, alreadyExisted, initial, maximum);
}

std::shared_ptr<NamedSemaphore> NamedSemaphore::open(const std::string& name)
{
    return openNamed<NamedSemaphore>(name);
}

bool NamedSemaphore::release(long count, long* previous)
{
    std::lock_guard lock(stateMutex());
    if (previous)
        *previous = m_count;
    // Compared by subtraction because m_count + count could overflow. With count 3 of maximum 5,
    // releasing 2 succeeds and releasing 3 changes nothing.
    if (count < 1 || count > m_maximum - m_count)
        return false;
    m_count += count;
    wakeWaiters();
    return true;
}

long NamedSemaphore::count() const
{
    std::lock_guard lock(stateMutex());
    return m_count;
}

// ---------------------------------------------------------------- mutex

std::shared_ptr<NamedMutex> NamedMutex::create(const std::string& name, bool initiallyOwned, bool* alreadyExisted)
{
    // A local flag, because ownership below depends on it even when the caller passes null for
    // alreadyExisted.
    bool existed = false;
    auto m = createNamed<NamedMutex>(name, &existed);
    if (alreadyExisted)
        *alreadyExisted = existed;
    if (m && initiallyOwned && !existed) {
        std::lock_guard lock(stateMutex());
        m->acquireFor(std::this_thread::get_id());
    }
    return m;
}

std::shared_ptr<NamedMutex> NamedMutex::open(const std::string& name)
{
    return openNamed<NamedMutex>(name);
}

bool NamedMutex::release()
{
    std::lock_guard lock(stateMutex());
    if (m_depth == 0 || m_owner != std::this_thread::get_id())
        return false;
    // A thread that waited twice has depth 2: its first release leaves 1 and wakes nobody, the
    // second frees the mutex.
    if (--m_depth == 0) {
        m_owner = std::thread::id();
        wakeWaiters();
    }
    return true;
}

// ---------------------------------------------------------------- event

std::shared_ptr<NamedEvent> NamedEvent::create(const std::string& name, bool manualReset, bool initiallySet,
                                               bool* alreadyExisted)
{
    return createNamed<NamedEvent>(name, alreadyExisted, manualReset, initiallySet);
}

std::shared_ptr<NamedEvent> NamedEvent::open(const std::string& name)
{
    return openNamed<NamedEvent>(name);
}

void NamedEvent::set()
{
    std::lock_guard lock(stateMutex());
    // With nobody waiting the signal stays for a later wait. Setting an event that is already set
    // adds nothing, so two sets may release one waiter of an automatic event.
    m_set = true;
    wakeWaiters();
}

void NamedEvent::reset()
{
    std::lock_guard lock(stateMutex());
    m_set = false;
}

bool NamedEvent::isSet() const
{
    std::lock_guard lock(stateMutex());
    return m_set;
}

// ---------------------------------------------------------------- hold

SyncHold::SyncHold(std::shared_ptr<SyncObject> object, WaitDuration timeout) : m_object(std::move(object))
{
    // A null object gives a hold that owns nothing, as do a timeout and a failed wait.
    m_owned = m_object && m_object->wait(timeout) == WaitStatus::Signaled;
}

SyncHold::~SyncHold()
{
    release();
}

void SyncHold::release()
{
    if (!m_owned)
        return;
    // Cleared first, so that the destructor does not give back a second time after an early
    // release.
    m_owned = false;
    // An event matches neither cast and is left as the wait left it. A mutex is given up only on
    // the thread that acquired it.
    if (auto* s = dynamic_cast<NamedSemaphore*>(m_object.get()))
        s->release(1);
    else if (auto* m = dynamic_cast<NamedMutex*>(m_object.get()))
        m->release();
}
