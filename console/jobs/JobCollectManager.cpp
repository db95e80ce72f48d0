/*
 * Runs live collects for job steps and brings their forwarded lines into one bounded queue per
 * step. StartCollect looks up the collector address in the configuration tree, counts the step in
 * through Register and returns the id that the other calls take. The Listen thread polls the
 * collectors in use, and Dispatch copies each line to the ids listed under its collect name.
 * Release counts steps out again, after StopCollect or when a collector stops or is lost. Register
 * and Release change m_idsByCollect, which belongs to the entries lock, so their callers must hold
 * that lock.
 */
#include "console/jobs/JobCollectManager.h"

#include "console/collectors/CollectorConf.h"
#include "console/collectors/LiveCollects.h"
#include "console/jobs/JobLockWait.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"

#include <algorithm>

namespace {

constexpr int kJobConsumer = 3;

}  // namespace

std::string JobCollectManager::CollectorAddressOf(const std::string& collect, std::string* filter)
{
    // The lookup reads the shared tree, so it runs under the tree lock. When the lock does not
    // come within kGodLockWait the address is empty, which StartCollect reports as a collector not
    // found.
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return {};
    const GodNode* process = g_god.find_child("process");
    const GodNode* list = process ? process->find_child("Collect_List") : nullptr;
    const GodNode* c = list ? list->find_child(collect) : nullptr;
    // A collect without a text Filter gets no address at all, even when its collector could be
    // found, because StartCollect keeps the filter name in the entry for GetFilterName.
    const GodNode* f = c && c->is_smp() ? c->find_child("Filter") : nullptr;
    if (!f || !f->is_str())
        return {};
    // The same collector as a collect started from the Collect view.
    std::string address = CollectorIPOfCollect(g_god, collect);
    if (!address.empty() && filter)
        *filter = f->str_value();
    return address;
}

// A limit of 0 is raised to 1, since a queue that can hold nothing would count each line as
// dropped.
JobCollectManager::JobCollectManager(std::shared_ptr<JobCollectPoller> poller, std::size_t lineLimit)
    : m_poller(std::move(poller)), m_lineLimit(std::max<std::size_t>(lineLimit, 1))
{
    // Started once the poller and the limit are set, because Listen uses them from its first pass.
    m_listener = std::jthread([this](std::stop_token stop) { Listen(stop); });
}

JobCollectManager::~JobCollectManager()
{
    // The listener ends first, so it can neither dispatch lines nor release collects while the
    // entries are taken down below.
    m_listener.request_stop();
    if (m_listener.joinable())
        m_listener.join();
    // The ids are copied because StopCollect takes the entries lock itself and erases from
    // m_entries.
    std::vector<int> ids;
    {
        std::lock_guard lock(m_entriesLock);
        for (const auto& [id, e] : m_entries)
            ids.push_back(id);
    }
    for (int id : ids)
        StopCollect(id);
}

void JobCollectManager::SetNextId(int32_t id)
{
    std::lock_guard lock(m_entriesLock);
    m_nextId = id;
}

bool JobCollectManager::Register(const std::string& address, const std::string& collect, std::string* refusal)
{
    std::lock_guard lock(m_collectorsLock);
    // This creates the collector's record before anything has succeeded. A failed first start must
    // erase it again, or Listen would go on polling an address without collects.
    auto& collects = m_collectors[address];
    const bool newCollector = collects.empty();
    auto it = collects.find(collect);
    if (it == collects.end()) {
        // A collector-side start per collect, the consumer on the collector's first collect.
        if (!m_poller->StartCollectAnswered(address, collect, refusal)) {
            if (newCollector)
                m_collectors.erase(address);
            return false;
        }
        // The collect was started just above, so it is stopped again when the collector does not
        // accept the job consumer. Nothing has been counted yet at this point.
        if (newCollector && !m_poller->SetConsumer(address, kJobConsumer, true)) {
            m_poller->StopCollect(address, collect);
            m_collectors.erase(address);
            return false;
        }
        // The number is how many steps share the collect. A second step only raises it to 2, and
        // the collector is not asked to start again.
        collects[collect] = 1;
    } else {
        ++it->second;
    }
    // Keeps the id list when other steps already run this collect and makes an empty one
    // otherwise. StartCollect appends the new id afterwards.
    m_idsByCollect.try_emplace(collect);
    return true;
}

void JobCollectManager::Release(const std::string& address, const std::string& collect)
{
    std::lock_guard lock(m_collectorsLock);
    auto a = m_collectors.find(address);
    if (a == m_collectors.end())
        return;
    auto c = a->second.find(collect);
    if (c == a->second.end())
        return;
    // With two steps on a collect the first release leaves 1 and changes nothing on the collector.
    // The second reaches 0, stops the collect there and drops its id list, so no line is
    // dispatched to it any more.
    if (--c->second <= 0) {
        m_poller->StopCollect(address, collect);
        a->second.erase(c);
        m_idsByCollect.erase(collect);
    }
    // The consumer is switched off only with the collector's last collect, the reverse of
    // Register.
    if (a->second.empty()) {
        m_poller->SetConsumer(address, kJobConsumer, false);
        m_collectors.erase(a);
    }
}

int JobCollectManager::StartCollect(const std::string& collect, std::string* why)
{
    auto fail = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return -1;
    };
    std::string filter;
    const std::string address = m_poller ? CollectorAddressOf(collect, &filter) : std::string();
    if (address.empty())
        return fail(kCollectorNotFoundText);
    if (m_poller->IsConnected(address) != 1)
        return fail(NoLinkToCollectorText(address, collect));
    // As a collect run by hand: the collector gets the configuration first when it lacks it.
    if (std::string stale; !m_poller->BringConfigurationUpToDate(address, &stale))
        return fail(stale.empty() ? std::string(kCollectStartErrorText) : stale);
    // Held from the id search until the id is listed, so a line that arrives right after the start
    // waits in Dispatch until the step's queue exists.
    std::lock_guard lock(m_entriesLock);
    int32_t id = m_nextId;
    int wraps = 0;
    // Looks for a free id from m_nextId upwards. An id past kMaxId becomes 0, so 1000000000 in use
    // leads to 0 next. A second wrap means the whole range was tried without a free id.
    while (m_entries.count(id)) {
        if (++id > kMaxId) {
            id = 0;
            if (++wraps == 2)
                return fail(kCollectStartErrorText);
        }
    }
    std::string refusal;
    if (!Register(address, collect, &refusal))
        return fail(refusal.empty() ? std::string(kCollectStartErrorText)
                                    : std::string(kCollectStartErrorText) + ": " + refusal);
    // Stores the id just used, not the one after it. If 1 is still in use the next search moves on
    // to 2, and if it has been stopped 1 is given out again.
    m_nextId = id;
    auto e = std::make_shared<Entry>();
    e->collect = collect;
    e->address = address;
    e->filter = filter;
    m_entries[id] = e;
    m_idsByCollect[collect].push_back(id);
    return id;
}

bool JobCollectManager::GetFilterName(int id, std::string& filter)
{
    std::lock_guard lock(m_entriesLock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return false;
    filter = it->second->filter;
    return true;
}

bool JobCollectManager::WaitForLines(int id, int timeoutMs)
{
    std::shared_ptr<Entry> e;
    {
        std::lock_guard lock(m_entriesLock);
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return false;
        // The shared pointer keeps the entry alive if StopCollect erases it during the wait. The
        // entries lock is let go first, as Dispatch needs it to deliver the line being waited for.
        e = it->second;
    }
    std::unique_lock lock(e->queueLock);
    const bool set = e->event.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return e->signalled; });
    // One signal can stand for many queued lines, so a caller should call PopLine until it returns
    // 0 before it waits again.
    e->signalled = false;  // auto-reset
    return set;
}

int JobCollectManager::PopLine(int id, std::string& line)
{
    std::lock_guard lock(m_entriesLock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return -1;
    Entry& e = *it->second;
    std::lock_guard q(e.queueLock);
    if (e.queue.empty())
        return 0;
    line = std::move(e.queue.front());
    e.queue.pop_front();
    return 1;
}

std::uint64_t JobCollectManager::TakeDropped(int id)
{
    std::lock_guard lock(m_entriesLock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return 0;
    Entry& e = *it->second;
    std::lock_guard q(e.queueLock);
    // Reads and clears the count under the queue lock, so each dropped line is reported once.
    return std::exchange(e.dropped, 0);
}

bool JobCollectManager::StopCollect(int id)
{
    std::lock_guard lock(m_entriesLock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return false;
    const std::string collect = it->second->collect;
    auto ids = m_idsByCollect.find(collect);
    if (ids != m_idsByCollect.end()) {
        // The id is missing from the list when Listen has already released the collect after a
        // stop or a lost connection. Release is then skipped, or it would count out a step that
        // started the same collect later.
        auto pos = std::find(ids->second.begin(), ids->second.end(), id);
        if (pos != ids->second.end()) {
            // Must come before Release, which may erase the whole list that `ids` points to.
            ids->second.erase(pos);
            Release(it->second->address, collect);
        }
    }
    m_entries.erase(it);
    return true;
}

void JobCollectManager::Dispatch(const std::string& message)
{
    const size_t c1 = message.find(',');
    if (c1 == std::string::npos || message.compare(0, c1, "Collect") != 0)
        return;
    const size_t c2 = message.find(',', c1 + 1);
    // The npos test matters because npos + 1 is 0, and the search would find the first comma
    // again.
    const size_t c3 = c2 == std::string::npos ? c2 : message.find(',', c2 + 1);
    if (c3 == std::string::npos)
        return;
    // For "Collect,7,web,a,b" the commas used are at 7, 9 and 13, which gives the collect "web"
    // and the line "a,b". Later commas stay part of the line.
    const std::string collect = message.substr(c2 + 1, c3 - c2 - 1);
    const std::string line = message.substr(c3 + 1);
    std::lock_guard lock(m_entriesLock);
    auto ids = m_idsByCollect.find(collect);
    if (ids == m_idsByCollect.end())
        return;
    for (int id : ids->second) {
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            continue;
        Entry& e = *it->second;
        std::lock_guard q(e.queueLock);
        if (e.queue.size() >= m_lineLimit) {
            ++e.dropped;   // the step reads slower than the collect sends: counted, said at its end
            continue;
        }
        e.queue.push_back(line);
        e.signalled = true;
        e.event.notify_one();
    }
}

void JobCollectManager::CountDropped(const std::map<std::string, std::uint64_t>& dropped)
{
    std::lock_guard lock(m_entriesLock);
    for (const auto& [collect, count] : dropped) {
        auto ids = m_idsByCollect.find(collect);
        if (ids == m_idsByCollect.end())
            continue;
        // The link's queue lost these lines before they could be handed out, so each step of the
        // collect missed all of them and gets the full count.
        for (int id : ids->second)
            if (auto it = m_entries.find(id); it != m_entries.end()) {
                std::lock_guard q(it->second->queueLock);
                it->second->dropped += count;
            }
    }
}

void JobCollectManager::Listen(std::stop_token stop)
{
    std::mutex sleepLock;
    std::condition_variable_any sleeper;
    while (!stop.stop_requested()) {
        // The addresses are copied so that the waits below do not hold the collectors lock, which
        // Register and Release need.
        std::vector<std::string> addresses;
        {
            std::lock_guard lock(m_collectorsLock);
            for (const auto& [address, collects] : m_collectors)
                addresses.push_back(address);
        }
        if (addresses.empty() || !m_poller) {
            std::unique_lock lock(sleepLock);
            // The predicate stays false, so the sleep ends after 50 ms or at once on a stop
            // request.
            sleeper.wait_for(lock, stop, std::chrono::milliseconds(50), [] { return false; });
            continue;
        }
        for (const std::string& address : addresses) {
            if (stop.stop_requested())
                break;
            const int event = m_poller->WaitJobEvent(address, std::chrono::milliseconds(10));
            if (event == 0) {
                // This collector's queued messages, each with its unit of the shared count.
                for (std::string message = m_poller->PeekJobLine(address); !message.empty();
                     message = m_poller->PeekJobLine(address)) {
                    m_poller->TryTakeForwarded(address);
                    Dispatch(message);
                    // Dropped only after Dispatch, since peeking leaves the message at the head of
                    // the queue and the loop would read it again.
                    m_poller->DropJobLine(address);
                }
                if (auto dropped = m_poller->TakeJobDropped(address); !dropped.empty())
                    CountDropped(dropped);
            } else if (event == 1 || event == 2) {
                // Stopped or disconnected: every job collect of the collector ends there.
                std::lock_guard lock(m_entriesLock);
                // Copied because Release takes the collectors lock itself and erases from the map.
                // One call per counted step brings each collect to 0. The entries stay, so steps
                // can still pop the lines they already hold.
                std::map<std::string, int> collects;
                {
                    std::lock_guard c(m_collectorsLock);
                    auto a = m_collectors.find(address);
                    if (a != m_collectors.end())
                        collects = a->second;
                }
                for (const auto& [collect, count] : collects)
                    for (int i = 0; i < count; ++i)
                        Release(address, collect);
            }
        }
    }
}
