// The four state tables of the poller (link, status, configured, up-to-date),
// one text per address, each under its own lock.

#include "console/collectors/ThreadScanner.h"

#include "common/platform/NamedSync.h"
#include "console/frame/StatusChanges.h"

namespace {

// These values index kDefaults as well as the poller's m_tables and m_tableLocks, so the order
// must stay the same in all of them.
enum { kLink = 0, kStatus = 1, kConf = 2, kConfChk = 3 };
const char* const kDefaults[4] = {"Down", "Idle", "Not Configured", "Out Of Date"};
const char* const kTableLockNames[4] = {"IPLink", "IPStatus", "IPConf", "IPConfChk"};

}  // namespace

// The four locks are taken one after another, not together, so a reader in between can see some
// texts already reset and others not yet.
void ThreadScanner::SetDownTexts(const std::string& address)
{
    for (int i = 0; i < 4; ++i)
        SetTable(i, address, kDefaults[i]);
}

// Returns a copy, because the stored text may change once the lock is released. Looking up an
// unknown address adds no entry; it gets the table's default, as does a reader that could not take
// the lock.
std::string ThreadScanner::Table(int which, const std::string& address)
{
    SyncHold lock(m_tableLocks[which]);
    if (!lock.owns())
        return kDefaults[which];
    const auto it = m_tables[which].find(address);
    return it == m_tables[which].end() ? kDefaults[which] : it->second;
}

void ThreadScanner::SetTable(int which, const std::string& address, const std::string& text)
{
    SyncHold lock(m_tableLocks[which]);
    if (!lock.owns())
        return;
    // An address not yet in the table gets an empty entry here, so its first text counts as a
    // change even when it equals the default, for example "Down".
    std::string& stored = m_tables[which][address];
    // Setting the same text again publishes nothing, so monitors hear of changes only.
    if (stored == text)
        return;
    // Stored before publishing; the table's lock is still held while the change is published.
    stored = text;
    // The monitors follow the link and run states of every collector.
    if (which == kLink)
        PublishStatusChange(StatusTopic::CollectorLink, address);
    else if (which == kStatus)
        PublishStatusChange(StatusTopic::CollectorRun, address);
}

std::string ThreadScanner::GetIPLink(const std::string& a) { return Table(kLink, a); }
std::string ThreadScanner::GetIPStatus(const std::string& a) { return Table(kStatus, a); }
std::string ThreadScanner::GetIPConf(const std::string& a) { return Table(kConf, a); }
std::string ThreadScanner::GetIPConfChk(const std::string& a) { return Table(kConfChk, a); }
void ThreadScanner::SetIPLink(const std::string& a, const std::string& t) { SetTable(kLink, a, t); }
void ThreadScanner::SetIPStatus(const std::string& a, const std::string& t) { SetTable(kStatus, a, t); }
void ThreadScanner::SetIPConf(const std::string& a, const std::string& t) { SetTable(kConf, a, t); }
void ThreadScanner::SetIPConfChk(const std::string& a, const std::string& t) { SetTable(kConfChk, a, t); }
