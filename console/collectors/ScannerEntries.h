#pragma once
// Looking up an address's entry in the poller's collector table: FindEntry
// (the caller holds "AllCollectors") and WithEntry (takes the lock unless the
// caller holds it). Inline: the receive thread and the consumers look an
// entry up for every block and line they handle. Used by the poller's own
// files only.

#include "common/platform/NamedSync.h"
#include "console/collectors/ThreadScanner.h"

inline CollectorEntry* ThreadScanner::FindEntry(const std::string& address)
{
    const auto it = m_collectors.find(address);
    return it == m_collectors.end() ? nullptr : it->second.get();
}

template <typename Use>
auto ThreadScanner::WithEntry(const std::string& address, bool callerHoldsLock, Use&& use)
{
    if (callerHoldsLock)
        return use(FindEntry(address));
    SyncHold lock(m_allCollectors);
    return use(lock.owns() ? FindEntry(address) : nullptr);
}
