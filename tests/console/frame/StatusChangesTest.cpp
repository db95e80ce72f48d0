/*
 * Checks how published status keys reach a subscription: they collect per topic, wake the
 * subscriber once, and stay pending until taken. The tests cover merging, concurrent publishers
 * and a subscription that has ended. Taking the pending keys empties the subscription and lets the
 * next publish wake it again.
 */
#include "console/frame/StatusChanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(StatusChanges, KeysMergeIntoOneWakeUntilTaken)
{
    std::atomic<int> wakes{0};
    StatusSubscription sub({StatusTopic::Host, StatusTopic::Job}, [&] { ++wakes; });
    PublishStatusChange(StatusTopic::Host, "10.0.0.1");
    PublishStatusChange(StatusTopic::Host, "10.0.0.1");
    PublishStatusChange(StatusTopic::Job, "nightly");
    PublishStatusChange(StatusTopic::Query, "q");  // not subscribed
    // Three publishes match the subscribed topics, two of them with the same key: one wake, two
    // topics, one key in each.
    EXPECT_EQ(wakes, 1);
    StatusKeys keys = sub.TakePending();
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[StatusTopic::Host], (std::set<std::string>{"10.0.0.1"}));
    EXPECT_EQ(keys[StatusTopic::Job], (std::set<std::string>{"nightly"}));
    EXPECT_FALSE(sub.HasPending());
    PublishStatusChange(StatusTopic::Host, "10.0.0.2");
    EXPECT_EQ(wakes, 2);  // re-armed by TakePending
}

TEST(StatusChanges, NoticesFromManyThreadsAreNeverLost)
{
    std::atomic<int> wakes{0};
    StatusSubscription sub({StatusTopic::Host}, [&] { ++wakes; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Thread t publishes t*1000 to t*1000+249, so the ranges do not overlap and 4 * 250
            // gives 1000 distinct keys.
            for (int i = 0; i < 250; ++i)
                PublishStatusChange(StatusTopic::Host, std::to_string(t * 1000 + i));
        });
    std::set<std::string> seen;
    // Draining runs while the threads still publish, so takes and publishes interleave.
    while (seen.size() < 1000) {
        for (auto& [topic, keys] : sub.TakePending())
            seen.insert(keys.begin(), keys.end());
        std::this_thread::yield();
    }
    for (auto& t : threads)
        t.join();
    for (auto& [topic, keys] : sub.TakePending())
        seen.insert(keys.begin(), keys.end());
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(StatusChanges, EndedSubscriptionIsNotWoken)
{
    int wakes = 0;
    {
        // The inner block destroys the subscription before the publish below.
        StatusSubscription sub({StatusTopic::Tool}, [&] { ++wakes; });
    }
    PublishStatusChange(StatusTopic::Tool, "merge");
    EXPECT_EQ(wakes, 0);
}

} // namespace
