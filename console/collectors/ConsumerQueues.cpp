// The consumer side of the poller: which consumers a collector's messages go
// to, their events, semaphores and queues (live collects, the control dialog,
// jobs), and the signals consumers send each other.

#include "console/collectors/ThreadScanner.h"

#include "common/platform/NamedSync.h"
#include "console/collectors/ScannerEntries.h"
#include "console/collectors/ScannerEvents.h"

#include <algorithm>
#include <iterator>
#include <utility>

using scanner_events::Signal;

// Switches one kind of consumer of a collector's messages on or off. False means a kind outside 0
// to 3, a lock not obtained, an unknown address or a collector that is not connected; so a
// consumer cannot be switched off here either once the link is gone.
bool ThreadScanner::SetConsumer(const std::string& address, int kind, bool on)
{
    // Checked before the cast below, which would turn a negative kind into a huge index.
    if (kind < 0 || kind > 3)
        return false;
    // Taking the lock can fail, so the entry is looked up only when lock.owns() holds. The
    // accessors that follow use the same pattern, and a failed lock looks to their callers like an
    // unknown address.
    SyncHold lock(m_allCollectors);
    CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    if (!entry || !entry->connected)
        return false;
    entry->consumers[static_cast<std::size_t>(kind)] = on;
    return true;
}

// Returned by value, so the caller can go on waiting on the events after the lock is released.
// Without an entry the set is empty; LiveCollectSession::Listen recognises that by a null first
// event.
ConsumerEvents ThreadScanner::GetLiveEvents(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    const CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    return entry ? entry->liveEvents : ConsumerEvents{};
}

ConsumerEvents ThreadScanner::GetControlEvents(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    const CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    return entry ? entry->controlEvents : ConsumerEvents{};
}

ConsumerEvents ThreadScanner::GetJobEvents(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    const CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    return entry ? entry->jobEvents : ConsumerEvents{};
}

std::shared_ptr<NamedEvent> ThreadScanner::GetStatusWaitEvent(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    const CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    return entry ? entry->statusWaitEvent : nullptr;
}

// Live collects and jobs have a counter here; another kind gives null, as an unknown address does.
std::shared_ptr<NamedSemaphore> ThreadScanner::GetForwardSemaphores(const std::string& address, int kind)
{
    SyncHold lock(m_allCollectors);
    const CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    if (!entry)
        return nullptr;
    if (kind == kLiveCollects)
        return entry->forwardedCollect;
    if (kind == kJobCollects)
        return entry->forwardedJob;
    return nullptr;
}

// The member pointer picks the queue, so the live, control and job versions below share one body.
// An empty string stands for an empty queue, an unknown address or a failed lock.
std::string ThreadScanner::PeekLine(const std::string& address, std::deque<std::string> CollectorEntry::*queue)
{
    SyncHold lock(m_allCollectors);
    const CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    if (!entry || (entry->*queue).empty())
        return std::string();
    return (entry->*queue).front();
}

// Peeking and dropping are two steps with the lock released between them, so a queue needs a
// single consumer: with a second one, this could remove a line that the caller has not peeked at.
bool ThreadScanner::DropLine(const std::string& address, std::deque<std::string> CollectorEntry::*queue)
{
    SyncHold lock(m_allCollectors);
    CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    if (!entry)
        return false;
    // An empty queue still gives true; false is kept for a missing entry.
    if (!(entry->*queue).empty())
        (entry->*queue).pop_front();
    return true;
}

std::string ThreadScanner::PeekLiveLine(const std::string& address)
{
    return PeekLine(address, &CollectorEntry::liveQueue);
}

std::string ThreadScanner::PeekControlLine(const std::string& address)
{
    return PeekLine(address, &CollectorEntry::controlQueue);
}

std::string ThreadScanner::PeekJobLine(const std::string& address)
{
    return PeekLine(address, &CollectorEntry::jobQueue);
}

bool ThreadScanner::DropLiveLine(const std::string& address)
{
    return DropLine(address, &CollectorEntry::liveQueue);
}

bool ThreadScanner::DropControlLine(const std::string& address)
{
    return DropLine(address, &CollectorEntry::controlQueue);
}

bool ThreadScanner::DropJobLine(const std::string& address)
{
    return DropLine(address, &CollectorEntry::jobQueue);
}

// Moves up to max lines from the front of the queue under one lock: with 300 queued and a max of
// 256, the first call gives 256 and the next 44. The forward semaphore is not touched, so the
// caller has to take one unit for each line itself.
std::vector<std::string> ThreadScanner::TakeLiveLines(const std::string& address, std::size_t max)
{
    std::vector<std::string> out;
    SyncHold lock(m_allCollectors);
    if (CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr) {
        const std::size_t n = std::min(max, entry->liveQueue.size());
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(std::move(entry->liveQueue.front()));
            entry->liveQueue.pop_front();
        }
    }
    return out;
}

// Hands over the counts per collect and empties them under the same lock, so a dropped line is
// reported once and a caller adds the results up.
std::map<std::string, std::uint64_t> ThreadScanner::TakeLiveDropped(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    return entry ? std::exchange(entry->liveDropped, {}) : std::map<std::string, std::uint64_t>{};
}

std::map<std::string, std::uint64_t> ThreadScanner::TakeJobDropped(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    return entry ? std::exchange(entry->jobDropped, {}) : std::map<std::string, std::uint64_t>{};
}

// Empties the whole queue at once; the strings are moved out, and clear() then removes the husks
// left behind.
std::vector<std::string> ThreadScanner::TakeControlLines(const std::string& address)
{
    std::vector<std::string> out;
    SyncHold lock(m_allCollectors);
    if (CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr) {
        out.assign(std::make_move_iterator(entry->controlQueue.begin()), std::make_move_iterator(entry->controlQueue.end()));
        entry->controlQueue.clear();
    }
    return out;
}

namespace {

// Signals one event of the group that the member pointer names. A null entry or an index outside 0
// to 2 gives false and signals nothing.
bool SignalGroup(ThreadScanner&, CollectorEntry* entry, ConsumerEvents CollectorEntry::*group, int index)
{
    if (!entry || index < 0 || index > 2)
        return false;
    Signal((entry->*group)[static_cast<std::size_t>(index)]);
    return true;
}

}  // namespace

// For the live listener index 0 announces lines, 1 asks it to stop and 2 tells it that the link is
// lost. callerHoldsLock goes straight to WithEntry and must match what the caller really holds.
bool ThreadScanner::SignalLiveEvent(const std::string& address, int index, bool callerHoldsLock)
{
    return WithEntry(address, callerHoldsLock, [&](CollectorEntry* entry) {
        return SignalGroup(*this, entry, &CollectorEntry::liveEvents, index);
    });
}

bool ThreadScanner::SignalControlEvent(const std::string& address, int index, bool callerHoldsLock)
{
    return WithEntry(address, callerHoldsLock, [&](CollectorEntry* entry) {
        return SignalGroup(*this, entry, &CollectorEntry::controlEvents, index);
    });
}

bool ThreadScanner::SignalJobEvent(const std::string& address, int index, bool callerHoldsLock)
{
    return WithEntry(address, callerHoldsLock, [&](CollectorEntry* entry) {
        return SignalGroup(*this, entry, &CollectorEntry::jobEvents, index);
    });
}

// One event instead of a group, so there is no index to check and false means that no entry was
// found.
bool ThreadScanner::SignalStatusWait(const std::string& address, bool callerHoldsLock)
{
    return WithEntry(address, callerHoldsLock, [](CollectorEntry* entry) {
        if (!entry)
            return false;
        Signal(entry->statusWaitEvent);
        return true;
    });
}
