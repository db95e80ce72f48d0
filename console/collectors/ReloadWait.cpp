// The reload of a collector after an upload of its configuration: the reload
// events and flags, the wait for the end of the reload, and the up-to-date query.

#include "console/collectors/ThreadScanner.h"

#include "common/platform/NamedSync.h"
#include "console/collectors/ScannerEntries.h"
#include "console/collectors/ScannerEvents.h"

using scanner_events::Signal;

// Lets a thread that uploads a configuration wait until the receive thread reports the end of the
// reload. The order is PrepareReloadWait, then the upload, then WaitForReload: an event set
// between the last two is still there when the wait begins. Entries are looked up under the
// collectors lock, but the waiting is done without it, since the receive thread needs that lock to
// signal. QueryUpToDate uses no event and polls a counter of list replies.
void ThreadScanner::SetReloadFlag(const std::string& address, bool callerHoldsLock)
{
    WithEntry(address, callerHoldsLock, [](CollectorEntry* entry) {
        if (!entry)
            return;
        entry->reloadPending = true;
        Signal(entry->reloadRequested);
    });
}

void ThreadScanner::ClearReloadFlag(const std::string& address, bool callerHoldsLock)
{
    WithEntry(address, callerHoldsLock, [](CollectorEntry* entry) {
        // Without a pending reload nothing is signalled, so a stray clear cannot end somebody's
        // wait.
        if (!entry || !entry->reloadPending)
            return;
        entry->reloadPending = false;
        Signal(entry->reloadDone);
    });
}

void ThreadScanner::ResetReloadRequested(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    if (CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr)
        entry->reloadRequested->reset();
}

void ThreadScanner::ResetReloadDone(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    if (CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr)
        entry->reloadDone->reset();
}

void ThreadScanner::PrepareReloadWait(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    if (CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr) {
        entry->reloadRequested->reset();
        entry->reloadDone->reset();
        entry->uploadFailed->reset();
        entry->linkLost->reset();
    }
}

ReloadWait ThreadScanner::WaitForReload(const std::string& address, int timeoutMs)
{
    // These shared pointers keep the events alive if the entry is dropped and freed during the
    // wait.
    std::shared_ptr<NamedEvent> done, failed, lost;
    {
        SyncHold lock(m_allCollectors);
        CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
        if (!entry)
            return ReloadWait::NoEntry;
        if (!entry->connected)
            return ReloadWait::Disconnected;
        done = entry->reloadDone;
        failed = entry->uploadFailed;
        lost = entry->linkLost;
    }
    // The order gives r.index its meaning below: 0 reload done, 1 upload failed, 2 link lost.
    SyncObject* objects[] = {done.get(), failed.get(), lost.get()};
    const WaitAnyResult r = waitForAny(objects, std::chrono::milliseconds(timeoutMs));
    ResetReloadRequested(address);
    ResetReloadDone(address);
    if (r.status != WaitStatus::Signaled)
        return ReloadWait::TimedOut;
    return r.index == 0 ? ReloadWait::Done : r.index == 1 ? ReloadWait::UploadFailed : ReloadWait::Disconnected;
}

std::string ThreadScanner::QueryUpToDate(const std::string& address, int timeoutMs)
{
    std::uint64_t before;
    {
        SyncHold lock(m_allCollectors);
        CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
        if (!entry || !entry->connected)
            return GetIPConfChk(address);
        // Read before sending, so a later reply shows as a higher count: with 7 here, the reply
        // that makes it 8 ends the loop.
        before = entry->listReplies;
    }
    if (!SendConfCrc(address) || !SendListCollect(address))
        return GetIPConfChk(address);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            SyncHold lock(m_allCollectors);
            CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
            if (!entry || !entry->connected)
                break;
            if (entry->listReplies > before)
                return entry->confChkAtList;
        }
        // Tested after the look at the entry, so even a timeout of 0 gets one look.
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return GetIPConfChk(address);
}

