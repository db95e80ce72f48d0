#pragma once
// Change notices of running states (collector links and runs, collects, hosts,
// jobs, queries, tools, configuration trees). A producer publishes a topic and
// the key that changed, from any thread; every subscription of that topic
// keeps the key in its pending set and is woken once until it takes the set.
// Notices carry no texts: a subscriber reads the current state through its
// hooks when it refreshes. Thread-safe.

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

enum class StatusTopic {
    CollectorLink,  // key: collector address
    CollectorRun,   // key: collector address
    Collect,        // key: collect name
    Host,           // key: host address
    Job,            // key: job name
    Query,          // key: query name
    Tool,           // key: tool name
    ConfigTree,     // key: top-level configuration tree name
};

// Pending keys per topic.
using StatusKeys = std::map<StatusTopic, std::set<std::string>>;

// Records `key` under `topic` for every subscription of that topic and wakes
// those not yet woken. Callable from any thread; never waits for a subscriber.
void PublishStatusChange(StatusTopic topic, const std::string& key);

// One subscriber's pending notices. `wake` is called (on the publishing
// thread, with the registry locked: it must only post) when the first key
// arrives after the last TakePending. The destructor ends the subscription;
// no wake call runs after it returns.
class StatusSubscription {
public:
    using Wake = std::function<void()>;
    StatusSubscription(std::set<StatusTopic> topics, Wake wake);
    ~StatusSubscription();
    StatusSubscription(const StatusSubscription&) = delete;
    StatusSubscription& operator=(const StatusSubscription&) = delete;

    // The keys published since the last call (emptied); re-arms the wake.
    StatusKeys TakePending();
    bool HasPending() const;

private:
    friend void PublishStatusChange(StatusTopic topic, const std::string& key);
    std::set<StatusTopic> m_topics;
    Wake m_wake;
    mutable std::mutex m_mutex;
    StatusKeys m_pending;
    bool m_woken = false;
};
