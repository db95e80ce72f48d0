/*
 * Exercises semaphores, mutexes and events that threads find by name, and waits on several of them
 * at once. Creating an object returns the one already living under that name, if its kind matches,
 * and the name lasts as long as a handle does. A wait takes a timeout and reports Signaled,
 * Timeout or Failed; success consumes what was waited for, except on a manual event. Where a
 * second thread releases the object, a short sleep lets the main thread block first, and the 10 s
 * limit leaves room for a slow machine.
 */
#include "common/platform/NamedSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(NamedSync, CreateOpensExistingAndTellsSo)
{
    // Starts as the opposite of the expected result, so the check below shows that create wrote
    // it.
    bool existed = true;
    auto godlock = NamedSemaphore::create("godlock", 1, 1, &existed);
    ASSERT_TRUE(godlock);
    EXPECT_FALSE(existed);

    auto again = NamedSemaphore::create("godlock", 0, 5, &existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(again, godlock);
    EXPECT_EQ(again->maximum(), 1) << "creation arguments of an existing object are ignored";
    EXPECT_EQ(NamedSemaphore::open("godlock"), godlock);

    EXPECT_EQ(NamedSemaphore::open("GODLOCK"), nullptr) << "names are case-sensitive";
    // All three kinds share one set of names, so asking for a mutex or an event under a
    // semaphore's name gives null instead of a second object.
    EXPECT_EQ(NamedMutex::create("godlock", false, &existed), nullptr) << "the name belongs to a semaphore";
    EXPECT_EQ(NamedEvent::open("godlock"), nullptr);
}

TEST(NamedSync, NameIsFreedWithTheLastHandle)
{
    auto first = NamedEvent::create("Tessaron_event", false, true);
    ASSERT_TRUE(first);
    // This was the only handle, so the name goes with it and the next create makes a new event.
    first.reset();
    EXPECT_EQ(NamedEvent::open("Tessaron_event"), nullptr);
    bool existed = true;
    auto second = NamedEvent::create("Tessaron_event", false, true, &existed);
    EXPECT_FALSE(existed);
}

TEST(NamedSync, InvalidCountsAreRefused)
{
    // The counts must satisfy 0 <= initial <= maximum with a maximum of at least 1. Each line
    // breaks one part: maximum 0, initial 2 above 1, initial -1.
    EXPECT_EQ(NamedSemaphore::create("bad1", 0, 0), nullptr);
    EXPECT_EQ(NamedSemaphore::create("bad2", 2, 1), nullptr);
    EXPECT_EQ(NamedSemaphore::create("bad3", -1, 1), nullptr);
}

TEST(NamedSync, SemaphoreWaitTimesOutThenIsReleasedByAnotherThread)
{
    auto sem = NamedSemaphore::create("applyFilter", 1, 1);
    ASSERT_EQ(sem->wait(0ms), WaitStatus::Signaled);
    EXPECT_EQ(sem->wait(0ms), WaitStatus::Timeout);

    // Only a lower bound is checked, because the scheduler may wake the thread later than asked.
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(sem->wait(50ms), WaitStatus::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);

    std::atomic<bool> released{false};
    std::jthread other([&] {
        std::this_thread::sleep_for(30ms);
        // Set before the release, so a wait that came back without being released would find it
        // still false.
        released = true;
        EXPECT_TRUE(sem->release());
    });
    EXPECT_EQ(sem->wait(10s), WaitStatus::Signaled);
    EXPECT_TRUE(released.load());
    EXPECT_EQ(sem->count(), 0);
}

TEST(NamedSync, SemaphoreMaximumIsKept)
{
    auto queued = NamedSemaphore::create("Nbr_Forwarded_Collect", 0, 1000);
    long previous = -1;
    // The count goes 0 + 999 = 999, then 1000 with the default release of one. The refused
    // releases leave it there, and a release of 0 is refused although it would fit.
    EXPECT_TRUE(queued->release(999, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_TRUE(queued->release());
    EXPECT_FALSE(queued->release()) << "1001 would pass the maximum";
    EXPECT_FALSE(queued->release(0));
    EXPECT_EQ(queued->count(), 1000);
}

TEST(NamedSync, MutexBelongsToItsOwnerThread)
{
    // Created as owned by this thread, so the wait below adds a second level and two releases are
    // needed before another thread can take it.
    auto mutex = NamedMutex::create("Tessaron Running Tool Mutex", true);
    ASSERT_TRUE(mutex);
    EXPECT_EQ(mutex->wait(0ms), WaitStatus::Signaled) << "the owner may take it again";

    std::jthread other([&] {
        EXPECT_FALSE(mutex->release()) << "only the owner releases";
        EXPECT_EQ(mutex->wait(20ms), WaitStatus::Timeout);
    });
    // Joined before the first release, so that the other thread's 20 ms wait runs wholly while the
    // mutex is held twice.
    other.join();

    EXPECT_TRUE(mutex->release());
    std::jthread stillHeld([&] { EXPECT_EQ(mutex->wait(0ms), WaitStatus::Timeout); });
    stillHeld.join();

    EXPECT_TRUE(mutex->release());
    // Both levels are gone by now, so a third release has nothing to give back.
    EXPECT_FALSE(mutex->release());
    std::jthread free([&] {
        EXPECT_EQ(mutex->wait(0ms), WaitStatus::Signaled);
        EXPECT_TRUE(mutex->release());
    });
}

TEST(NamedSync, AutomaticEventLetsOneWaiterThrough)
{
    auto event = NamedEvent::create("", false, false);
    std::atomic<int> through{0};
    std::jthread a([&] { if (event->wait(300ms) == WaitStatus::Signaled) ++through; });
    std::jthread b([&] { if (event->wait(300ms) == WaitStatus::Signaled) ++through; });
    // Gives both threads time to start waiting. The one that is not let through runs out its 300
    // ms, which leaves the counter at 1.
    std::this_thread::sleep_for(20ms);
    event->set();
    a.join();
    b.join();
    EXPECT_EQ(through.load(), 1);
    EXPECT_FALSE(event->isSet());

    auto manual = NamedEvent::create("", true, false);
    manual->set();
    EXPECT_EQ(manual->wait(0ms), WaitStatus::Signaled);
    EXPECT_EQ(manual->wait(0ms), WaitStatus::Signaled) << "a manual event stays set";
    manual->reset();
    EXPECT_EQ(manual->wait(0ms), WaitStatus::Timeout);
}

TEST(NamedSync, WaitForAnyReportsTheObjectAcquired)
{
    auto scanner = NamedSemaphore::create("ThreadScanner", 0, 1);
    auto collectors = NamedSemaphore::create("AllCollectors", 0, 1);
    SyncObject* both[] = {scanner.get(), collectors.get()};

    auto r = waitForAny(both, 20ms);
    EXPECT_EQ(r.status, WaitStatus::Timeout);

    std::jthread other([&] {
        std::this_thread::sleep_for(20ms);
        collectors->release();
    });
    r = waitForAny(both, 10s);
    EXPECT_EQ(r.status, WaitStatus::Signaled);
    // The index is the position in the array passed in: 1 is collectors, the only one released.
    EXPECT_EQ(r.index, 1u);
    EXPECT_EQ(collectors->count(), 0);
    other.join();

    // With both ready, only the reported object is acquired: scanner drops from 1 to 0 while
    // collectors keeps its 1.
    scanner->release();
    collectors->release();
    r = waitForAny(both, 0ms);
    EXPECT_EQ(r.index, 0u) << "the lowest ready index wins";
    EXPECT_EQ(scanner->count(), 0);
    EXPECT_EQ(collectors->count(), 1);

    EXPECT_EQ(waitForAny(std::span<SyncObject* const>(), 0ms).status, WaitStatus::Failed);
}

TEST(NamedSync, WaitForAllTakesEverythingOrNothing)
{
    auto a = NamedSemaphore::create("IPLink", 1, 1);
    auto b = NamedSemaphore::create("IPStatus", 0, 1);
    SyncObject* both[] = {a.get(), b.get()};

    EXPECT_EQ(waitForAll(both, 20ms), WaitStatus::Timeout);
    EXPECT_EQ(a->count(), 1) << "a timed-out wait-all acquires nothing";

    std::jthread other([&] {
        std::this_thread::sleep_for(20ms);
        b->release();
    });
    EXPECT_EQ(waitForAll(both, 10s), WaitStatus::Signaled);
    EXPECT_EQ(a->count(), 0);
    EXPECT_EQ(b->count(), 0);

    // The same object listed twice is an error, reported as Failed and not as the Timeout that its
    // count of 0 would otherwise suggest.
    SyncObject* twice[] = {a.get(), a.get()};
    EXPECT_EQ(waitForAll(twice, 0ms), WaitStatus::Failed);
}

TEST(NamedSync, HoldReleasesAtScopeEnd)
{
    auto godlock = NamedSemaphore::create("godlock", 1, 1);
    {
        // The first hold takes the only unit, so the second runs out its 10 ms and owns nothing.
        // After the closing brace the count is back at 1.
        SyncHold hold(godlock, 0ms);
        EXPECT_TRUE(hold.owns());
        SyncHold second(godlock, 10ms);
        EXPECT_FALSE(second.owns());
    }
    EXPECT_EQ(godlock->count(), 1);
}

} // namespace
