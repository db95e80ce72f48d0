// Host reachability: echo first, the collector link as fallback, readers never blocked.
#include <gtest/gtest.h>

#include "console/collectors/HostStatusCache.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace {

// Drives HostStatusCache against a scripted network, so no real echo is sent. Each test fills a
// Fake with echo replies and link states, builds the cache over it through OptionsFor, adds hosts,
// runs a cycle and reads the states back: 1 reachable, 0 unreachable, -1 not known. The mutex
// guards the two maps, which the callbacks may read from several threads at once, while the
// atomics record how many echoes overlapped.
struct Fake {
    std::mutex m;
    std::map<std::string, int> replies;
    std::map<std::string, std::string> links;
    std::atomic<int> inFlight{0}, maxInFlight{0};
    std::chrono::milliseconds delay{0};
};

// The callbacks keep a reference to f, so the Fake must outlive the cache; the tests declare it
// first. With startThread false, a cycle runs only where a test calls RefreshAll.
HostStatusCache::Options OptionsFor(Fake& f, bool withPoller = true)
{
    HostStatusCache::Options o;
    o.startThread = false;
    o.ping = [&f](const std::string& host) {
        const int now = ++f.inFlight;
        int seen = f.maxInFlight;
        // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
        // once another echo has recorded a count at least as high.
        while (now > seen && !f.maxInFlight.compare_exchange_weak(seen, now)) {
        }
        // Slept before m is taken, since holding it here would make parallel echoes wait for one
        // another.
        std::this_thread::sleep_for(f.delay);
        --f.inFlight;
        std::lock_guard lock(f.m);
        return f.replies.count(host) ? f.replies[host] : 0;
    };
    if (withPoller)
        o.linkState = [&f](const std::string& host) {
            std::lock_guard lock(f.m);
            return f.links.count(host) ? f.links[host] : std::string("Down");
        };
    return o;
}

TEST(HostStatusCache, EchoThenLinkFallback)
{
    Fake f;
    f.replies = {{"10.0.0.1", 1}, {"10.0.0.2", 0}, {"10.0.0.3", 0}, {"10.0.0.4", 0}};
    f.links = {{"10.0.0.2", "Up"}, {"10.0.0.3", "Down"}};
    HostStatusCache cache(OptionsFor(f));
    for (const char* h : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"})
        EXPECT_TRUE(cache.AddHost(h));
    EXPECT_EQ(cache.GetHostState("10.0.0.1"), -1);
    cache.RefreshAll();
    EXPECT_EQ(cache.GetHostState("10.0.0.1"), 1);
    EXPECT_EQ(cache.GetHostState("10.0.0.2"), 1);
    EXPECT_EQ(cache.GetHostState("10.0.0.3"), 0);
    EXPECT_EQ(cache.GetHostState("10.0.0.4"), 0);
    EXPECT_EQ(cache.GetHostState("10.0.0.9"), -1);
    // Adding a known host again discards its state: 1 becomes -1 until the next cycle.
    cache.AddHost("10.0.0.1");
    EXPECT_EQ(cache.GetHostState("10.0.0.1"), -1);
    EXPECT_TRUE(cache.RemoveHost("10.0.0.1"));
    EXPECT_FALSE(cache.RemoveHost("10.0.0.1"));
}

TEST(HostStatusCache, WithoutPollerAFailedEchoIsUnreachable)
{
    Fake f;
    HostStatusCache cache(OptionsFor(f, false));
    cache.AddHost("10.0.0.7");
    cache.RefreshAll();
    EXPECT_EQ(cache.GetHostState("10.0.0.7"), 0);
}

TEST(HostStatusCache, ReadersKeepTheLastStateDuringACycleAndEchoesRunInParallel)
{
    Fake f;
    f.delay = std::chrono::milliseconds(200);
    for (int i = 0; i < 8; ++i)
        f.replies["10.0.1." + std::to_string(i)] = 1;
    HostStatusCache cache(OptionsFor(f));
    for (int i = 0; i < 8; ++i)
        cache.AddHost("10.0.1." + std::to_string(i));
    cache.RefreshAll();
    const auto start = std::chrono::steady_clock::now();
    std::thread cycle([&] { cache.RefreshAll(); });
    // 50 ms falls within the 200 ms echo delay, so the read below meets a cycle still in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto readStart = std::chrono::steady_clock::now();
    EXPECT_EQ(cache.GetHostState("10.0.1.3"), 1);   // not -1 while the cycle runs
    EXPECT_LT(std::chrono::steady_clock::now() - readStart, std::chrono::milliseconds(50));
    cycle.join();
    EXPECT_GT(f.maxInFlight.load(), 1);
    // One after another, the eight echoes would take at least 1600 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(8 * 200));
}

TEST(HostStatusCache, RemovedDuringATestIsNotPutBack)
{
    Fake f;
    f.delay = std::chrono::milliseconds(100);
    f.replies["10.0.2.1"] = 1;
    HostStatusCache cache(OptionsFor(f));
    cache.AddHost("10.0.2.1");
    std::thread cycle([&] { cache.RefreshAll(); });
    // Lets the 100 ms echo start, so the removal comes before its reply of 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    cache.RemoveHost("10.0.2.1");
    cycle.join();
    EXPECT_EQ(cache.GetHostState("10.0.2.1"), -1);
    // A state of -1 also fits a host that is listed but untested; the false return shows it is
    // really gone.
    EXPECT_FALSE(cache.RemoveHost("10.0.2.1"));
}

TEST(HostStatusCache, RefreshThreadRunsOnItsPeriodAndStops)
{
    Fake f;
    f.replies["10.0.3.1"] = 1;
    auto o = OptionsFor(f);
    o.startThread = true;
    o.period = std::chrono::milliseconds(20);
    HostStatusCache cache(o);
    cache.AddHost("10.0.3.1");
    // Polls for about 5 s at most (250 waits of 20 ms) and leaves early once the state is 1.
    for (int i = 0; i < 250 && cache.GetHostState("10.0.3.1") != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(cache.GetHostState("10.0.3.1"), 1);
    cache.Shutdown();
    EXPECT_FALSE(cache.Running());
}

}  // namespace
