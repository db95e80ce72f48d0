#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "collector/PingScanner.h"

TEST(PingScanner, NewHostsAreUntestedAndListSorted)
{
    PingScanner scanner([](const std::string& host) { return host == "10.0.0.2" ? 2 : 0; }, std::chrono::hours(1));
    scanner.AddHost("10.0.0.2");
    scanner.AddHost("10.0.0.10");
    EXPECT_EQ(scanner.GetHostState("10.0.0.2"), -1);
    EXPECT_EQ(scanner.ListStates(), "10.0.0.10:untested,10.0.0.2:untested,");
    scanner.RefreshAll();
    EXPECT_EQ(scanner.GetHostState("10.0.0.2"), 1);
    EXPECT_EQ(scanner.GetHostState("10.0.0.10"), 0);
    EXPECT_EQ(scanner.GetHostState("10.0.0.3"), -1);
    EXPECT_EQ(scanner.ListStates(), "10.0.0.10:ko,10.0.0.2:ok,");
    scanner.AddHost("10.0.0.2");
    EXPECT_EQ(scanner.GetHostState("10.0.0.2"), -1);
}

// The table follows the configuration in place: a host it no longer holds is forgotten, also by
// a round that was under way when the table changed.
TEST(PingScanner, SetHostsForgetsTheHostsNotGiven)
{
    PingScanner scanner([](const std::string&) { return 1; }, std::chrono::hours(1));
    scanner.SetHosts({"10.200.1.1", "127.0.0.1", "127.0.0.2"});
    scanner.RefreshAll();
    EXPECT_EQ(scanner.ListStates(), "10.200.1.1:ok,127.0.0.1:ok,127.0.0.2:ok,");
    scanner.SetHosts({"127.0.0.1"});
    EXPECT_EQ(scanner.ListStates(), "127.0.0.1:untested,");
    EXPECT_FALSE(scanner.Knows("10.200.1.1"));
    EXPECT_EQ(scanner.GetHostState("10.200.1.1"), -1);
    scanner.RefreshAll();
    EXPECT_EQ(scanner.ListStates(), "127.0.0.1:ok,");
    scanner.SetHosts({});
    EXPECT_EQ(scanner.ListStates(), "");
}

TEST(PingScanner, ARoundPingsInParallelAndNeverHoldsTheTable)
{
    std::atomic<int> inFlight{0}, most{0};
    PingScanner scanner(
        [&](const std::string&) {
            const int now = ++inFlight;
            int seen = most;
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            --inFlight;
            return 1;
        },
        std::chrono::hours(1));
    for (int i = 1; i <= 5; ++i)
        scanner.AddHost("10.0.0." + std::to_string(i));
    std::thread round([&] { scanner.RefreshAll(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // While the round runs, the table answers at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(scanner.GetHostState("10.0.0.1"), -1);
    EXPECT_EQ(scanner.ListStates().size(), 5u * std::string("10.0.0.1:untested,").size());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    round.join();
    EXPECT_EQ(most.load(), 5);
    EXPECT_EQ(scanner.GetHostState("10.0.0.3"), 1);
}

TEST(PingScanner, ALongListIsPingedByABoundedNumberOfThreads)
{
    std::atomic<int> inFlight{0}, most{0}, calls{0};
    PingScanner scanner(
        [&](const std::string& host) {
            ++calls;
            const int now = ++inFlight;
            int seen = most;
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --inFlight;
            return host.back() == '7' ? 1 : 0;
        },
        std::chrono::hours(1));
    const int hosts = 300;
    for (int i = 0; i < hosts; ++i)
        scanner.AddHost("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    scanner.RefreshAll();
    EXPECT_EQ(calls.load(), hosts);  // each host once
    EXPECT_LE(most.load(), static_cast<int>(PingScanner::kMaxPingThreads));
    EXPECT_GT(most.load(), 1);
    EXPECT_EQ(scanner.GetHostState("10.0.0.7"), 1);
    EXPECT_EQ(scanner.GetHostState("10.0.0.8"), 0);
    EXPECT_EQ(scanner.GetHostState("10.0.1.47"), 1);
}

TEST(PingScanner, RefreshThreadRunsEveryPeriod)
{
    std::atomic<int> calls{0};
    {
        PingScanner scanner(
            [&](const std::string&) {
                ++calls;
                return 1;
            },
            std::chrono::milliseconds(20));
        scanner.AddHost("10.0.0.1");
        for (int i = 0; i < 200 && scanner.GetHostState("10.0.0.1") != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(scanner.GetHostState("10.0.0.1"), 1);
    }
    EXPECT_GE(calls.load(), 1);
}

// A round over many hosts that do not answer never holds the scanner's end (the collector's
// stop): the echoes in flight finish, the rest are never sent.
TEST(PingScanner, ItsEndCutsARoundShort)
{
    std::atomic<int> echoes{0};
    {
        PingScanner scanner(
            [&](const std::string&) {
                ++echoes;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return 0;
            },
            std::chrono::milliseconds(1));
        std::vector<std::string> hosts;
        for (int i = 0; i < 2000; ++i)
            hosts.push_back("10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250));
        scanner.SetHosts(hosts);
        while (echoes == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LE(echoes.load(), static_cast<int>(4 * PingScanner::kMaxPingThreads));
}

namespace {

// An echo whose silent hosts wait, each until it is let go: a host that does not answer takes
// the whole wait of the real echo (5 s a try) however long the test lets it.
struct HeldEcho {
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::string> silent;
    bool released = false;
    std::set<std::string> waiting;   // silent hosts whose echo is in flight

    int operator()(const std::string& host)
    {
        std::unique_lock hold(lock);
        if (!silent.count(host))
            return 1;
        waiting.insert(host);
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
        return 0;
    }
    // Waits until `count` silent hosts are in flight at once.
    bool InFlight(std::size_t count)
    {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return waiting.size() >= count; });
    }
    void Release()
    {
        std::lock_guard hold(lock);
        released = true;
        changed.notify_all();
    }
};

}  // namespace

// Each result is stored when its host is done: while silent hosts are still waited for (one, or
// more than the pinging threads, which then hold every thread), every host that answered is
// said to answer, and only the silent ones are not tested yet; they are told ko when their
// echoes end.
TEST(PingScanner, ASilentHostDelaysOnlyItself)
{
    for (const std::size_t silentCount : {std::size_t{1}, PingScanner::kMaxPingThreads - 1}) {
        HeldEcho echo;
        std::vector<std::string> hosts;
        for (int i = 1; i <= 40; ++i)
            hosts.push_back("10.0.0." + std::to_string(i));
        for (std::size_t i = 0; i < silentCount; ++i)
            echo.silent.insert(hosts[i]);
        PingScanner scanner([&](const std::string& host) { return echo(host); }, std::chrono::hours(1));
        scanner.SetHosts(hosts);
        std::thread round([&] { scanner.RefreshAll(); });
        ASSERT_TRUE(echo.InFlight(silentCount));
        // The others are pinged by the threads left and published one by one.
        bool allAnswered = false;
        for (int i = 0; i < 2000 && !allAnswered; ++i) {
            allAnswered = true;
            for (const auto& host : hosts)
                if (!echo.silent.count(host) && scanner.GetHostState(host) != 1)
                    allAnswered = false;
            if (!allAnswered)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(allAnswered) << silentCount << " silent: " << scanner.ListStates();
        for (const auto& host : echo.silent)
            EXPECT_EQ(scanner.GetHostState(host), -1) << host;
        echo.Release();
        round.join();
        for (const auto& host : echo.silent)
            EXPECT_EQ(scanner.GetHostState(host), 0) << host;
    }
}

// Hosts that did not answer in a round are pinged after the others in the next one: more silent
// hosts than pinging threads never hold back the result of a host that answers.
TEST(PingScanner, HostsSilentLastTimeArePingedAfterTheOthers)
{
    HeldEcho echo;
    std::atomic<int> answered{0};
    std::vector<std::string> hosts;
    // The silent hosts come first in the table's order.
    for (std::size_t i = 1; i <= PingScanner::kMaxPingThreads + 1; ++i) {
        hosts.push_back("10.0.1." + std::to_string(i));
        echo.silent.insert(hosts.back());
    }
    for (int i = 1; i <= 20; ++i)
        hosts.push_back("10.0.2." + std::to_string(i));
    PingScanner scanner(
        [&](const std::string& host) {
            const int state = echo(host);
            answered += state;
            return state;
        },
        std::chrono::hours(1));
    scanner.SetHosts(hosts);
    echo.Release();   // a first round in which the silent hosts are told ko at once
    scanner.RefreshAll();
    ASSERT_EQ(scanner.GetHostState("10.0.1.1"), 0);
    ASSERT_EQ(scanner.GetHostState("10.0.2.1"), 1);
    {
        std::lock_guard hold(echo.lock);
        echo.released = false;
        echo.waiting.clear();
    }
    answered = 0;
    std::thread round([&] { scanner.RefreshAll(); });
    ASSERT_TRUE(echo.InFlight(PingScanner::kMaxPingThreads));
    // Every pinging thread now waits for a silent host: those that answer were pinged before.
    EXPECT_EQ(answered.load(), 20);
    echo.Release();
    round.join();
    EXPECT_EQ(answered.load(), 20);
}
