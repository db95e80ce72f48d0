#pragma once
// Named synchronisation objects of one process: semaphores, mutexes and events
// that threads find by name ("godlock", "applyFilter", "ThreadScanner",
// "Nbr_Forwarded_Collect", "Tessaron Running Tool Mutex", ...), with timed
// waits on one object or on several (any or all).
//
// Handles are shared_ptrs: an object lives while a handle does, and its name
// is free again once the last handle is gone. Creating a name that exists
// opens the existing object (the creation arguments are then ignored) and
// says so; a name held by an object of another kind cannot be created or
// opened. Names are case-sensitive; an empty name makes an unnamed object.
// A waiter must keep the handles of the objects it waits on alive.
//
// Thread-safe: every operation may be called from any thread.

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

enum class WaitStatus {
    Signaled,   // the object (or, for wait-any, the one reported) was acquired
    Timeout,    // the time ran out; nothing was acquired
    Failed,     // the arguments were not valid (no object, duplicates in wait-all)
};

using WaitDuration = std::chrono::milliseconds;
inline constexpr WaitDuration kWaitInfinite = WaitDuration::max();

namespace sync_detail {
struct Waiter;
}

// Base of the waitable objects. Thread-safe; not copyable.
class SyncObject {
public:
    virtual ~SyncObject();
    SyncObject(const SyncObject&) = delete;
    SyncObject& operator=(const SyncObject&) = delete;

    // The name given at creation ("" for an unnamed object).
    const std::string& name() const { return m_name; }
    // Waits until the object can be acquired, then acquires it (a semaphore unit, the mutex,
    // an auto-reset event's signal); Timeout when `timeout` passes first (0 only tests).
    WaitStatus wait(WaitDuration timeout = kWaitInfinite);

protected:
    explicit SyncObject(std::string name) : m_name(std::move(name)) {}
    // Both called with the state lock held.
    virtual bool readyFor(std::thread::id thread) const = 0;
    virtual void acquireFor(std::thread::id thread) = 0;
    // Wakes the threads that wait on this object; state lock held.
    void wakeWaiters();

private:
    friend struct SyncAccess;
    std::string m_name;
    std::vector<sync_detail::Waiter*> m_waiters;
};

// A counting semaphore with a maximum count. Thread-safe.
class NamedSemaphore : public SyncObject {
public:
    // Creates the semaphore or opens the existing one of that name (`alreadyExisted` tells which).
    // nullptr when the counts are not valid (maximum < 1, initial outside 0..maximum) or the name
    // belongs to another kind of object.
    static std::shared_ptr<NamedSemaphore> create(const std::string& name, long initial, long maximum,
                                                  bool* alreadyExisted = nullptr);
    // The existing semaphore of that name; nullptr when there is none.
    static std::shared_ptr<NamedSemaphore> open(const std::string& name);

    // Adds `count` units; false (nothing changed) when count < 1 or the maximum would be passed.
    // `previous` receives the count before the call.
    bool release(long count = 1, long* previous = nullptr);
    // The current count (for monitoring; may change at once).
    long count() const;
    long maximum() const { return m_maximum; }

    NamedSemaphore(std::string name, long initial, long maximum)
        : SyncObject(std::move(name)), m_count(initial), m_maximum(maximum) {}

private:
    bool readyFor(std::thread::id) const override { return m_count > 0; }
    void acquireFor(std::thread::id) override { --m_count; }
    long m_count;
    long m_maximum;
};

// A mutex owned by one thread at a time; its owner may wait on it again (each wait needs a release).
// Thread-safe. A thread that ends while owning it leaves it owned.
class NamedMutex : public SyncObject {
public:
    // Creates (owned by the calling thread when `initiallyOwned`) or opens the existing mutex.
    static std::shared_ptr<NamedMutex> create(const std::string& name, bool initiallyOwned = false,
                                              bool* alreadyExisted = nullptr);
    static std::shared_ptr<NamedMutex> open(const std::string& name);

    // Gives up one level of ownership; false when the calling thread does not own the mutex.
    bool release();

    explicit NamedMutex(std::string name) : SyncObject(std::move(name)) {}

private:
    bool readyFor(std::thread::id thread) const override { return m_depth == 0 || m_owner == thread; }
    void acquireFor(std::thread::id thread) override
    {
        m_owner = thread;
        ++m_depth;
    }
    std::thread::id m_owner;
    long m_depth = 0;
};

// An event, reset by hand (manual) or by the wait that it releases (automatic). Thread-safe.
class NamedEvent : public SyncObject {
public:
    static std::shared_ptr<NamedEvent> create(const std::string& name, bool manualReset, bool initiallySet,
                                              bool* alreadyExisted = nullptr);
    static std::shared_ptr<NamedEvent> open(const std::string& name);

    // Signals the event: all waiters of a manual event go, one waiter of an automatic one.
    void set();
    // Clears the signal.
    void reset();
    // Whether the event is signalled now.
    bool isSet() const;

    NamedEvent(std::string name, bool manualReset, bool initiallySet)
        : SyncObject(std::move(name)), m_manual(manualReset), m_set(initiallySet) {}

private:
    bool readyFor(std::thread::id) const override { return m_set; }
    void acquireFor(std::thread::id) override
    {
        if (!m_manual)
            m_set = false;
    }
    bool m_manual;
    bool m_set;
};

// Result of waiting on several objects.
struct WaitAnyResult {
    WaitStatus status;
    std::size_t index;   // with Signaled: the lowest index among the objects ready, now acquired
};

// Waits until one of `objects` can be acquired and acquires that one (the lowest index when several are).
WaitAnyResult waitForAny(std::span<SyncObject* const> objects, WaitDuration timeout = kWaitInfinite);
// Waits until all of `objects` can be acquired at once and then acquires them all together.
WaitStatus waitForAll(std::span<SyncObject* const> objects, WaitDuration timeout = kWaitInfinite);

// Holds one unit of a semaphore or the ownership of a mutex for a scope.
// Not thread-safe (belongs to the thread that made it).
class SyncHold {
public:
    // Waits for the object; owns() tells whether it was acquired.
    SyncHold(std::shared_ptr<SyncObject> object, WaitDuration timeout = kWaitInfinite);
    ~SyncHold();
    SyncHold(const SyncHold&) = delete;
    SyncHold& operator=(const SyncHold&) = delete;
    bool owns() const { return m_owned; }
    // Releases early (semaphore by one, mutex by one level); no effect when not owned.
    void release();

private:
    std::shared_ptr<SyncObject> m_object;
    bool m_owned = false;
};
