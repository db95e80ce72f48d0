/*
 * Keeps one process-wide list of live subscriptions and adds each published key to those that
 * chose its topic. Locks are taken in one order, the registry first and then a subscription's own.
 * Publishing holds the registry lock throughout, so a destructor on another thread waits until a
 * running publish is over.
 */
#include "console/frame/StatusChanges.h"

#include <algorithm>
#include <vector>

namespace {

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<StatusSubscription*>& Registry()
{
    static std::vector<StatusSubscription*> subscriptions;
    return subscriptions;
}

} // namespace

StatusSubscription::StatusSubscription(std::set<StatusTopic> topics, Wake wake)
    : m_topics(std::move(topics))
    , m_wake(std::move(wake))
{
    std::lock_guard lock(RegistryMutex());
    Registry().push_back(this);
}

StatusSubscription::~StatusSubscription()
{
    std::lock_guard lock(RegistryMutex());
    auto& all = Registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

StatusKeys StatusSubscription::TakePending()
{
    std::lock_guard lock(m_mutex);
    StatusKeys keys;
    // Set and flag change under one lock, so a key arriving just afterwards triggers a new wake.
    keys.swap(m_pending);
    m_woken = false;
    return keys;
}

bool StatusSubscription::HasPending() const
{
    std::lock_guard lock(m_mutex);
    return !m_pending.empty();
}

void PublishStatusChange(StatusTopic topic, const std::string& key)
{
    std::lock_guard registryLock(RegistryMutex());
    for (StatusSubscription* s : Registry()) {
        if (!s->m_topics.count(topic))
            continue;
        bool wake = false;
        {
            // Released before m_wake runs, so the callback is not called with this subscription's
            // mutex held.
            std::lock_guard lock(s->m_mutex);
            s->m_pending[topic].insert(key);
            if (!s->m_woken) {
                s->m_woken = true;
                wake = true;
            }
        }
        if (wake && s->m_wake)
            s->m_wake();
    }
}
