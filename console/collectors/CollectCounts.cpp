// The collects the console's modules started: a reference count and the
// owning collector per collect, and the COLLECT commands that start and stop them.

#include "console/collectors/ThreadScanner.h"

#include "common/platform/NamedSync.h"
#include "console/collectors/ScannerEntries.h"
#include "console/frame/StatusChanges.h"

void ThreadScanner::AddCollectRef(const std::string& collect, const std::string& address)
{
    SyncHold lock(m_allCollects);
    int& count = m_runningCollects[collect];
    count = count <= 0 ? 1 : count + 1;
    m_collectOwners[collect] = address;
    PublishStatusChange(StatusTopic::Collect, collect);
}

bool ThreadScanner::ReleaseCollectRef(const std::string& collect)
{
    SyncHold lock(m_allCollects);
    const auto it = m_runningCollects.find(collect);
    if (it == m_runningCollects.end())
        return false;
    PublishStatusChange(StatusTopic::Collect, collect);
    if (it->second == 1 || it->second == -1) {
        m_runningCollects.erase(it);
        m_collectOwners.erase(collect);
        return true;
    }
    --it->second;
    return false;
}

void ThreadScanner::DropCollectorCollects(const std::string& address)
{
    std::vector<std::string> names;
    {
        SyncHold lock(m_allCollects);
        for (const auto& [collect, owner] : m_collectOwners)
            if (owner == address)
                names.push_back(collect);
    }
    // A collect started twice on that collector is counted once less; one it ran on its own
    // (count -1) is gone.
    for (const auto& name : names)
        ReleaseCollectRef(name);
}

int ThreadScanner::GetCollectState(const std::string& collect)
{
    SyncHold lock(m_allCollects);
    if (!lock.owns())
        return 0;
    const auto it = m_runningCollects.find(collect);
    return it == m_runningCollects.end() ? 0 : it->second;
}

std::string ThreadScanner::CollectOwner(const std::string& collect)
{
    SyncHold lock(m_allCollects);
    const auto it = m_collectOwners.find(collect);
    return it == m_collectOwners.end() ? std::string() : it->second;
}

bool ThreadScanner::StartCollect(const std::string& address, const std::string& collect)
{
    if (!SendCollectorCommand(address, "COLLECT 1 " + collect))
        return false;
    AddCollectRef(collect, address);
    return true;
}

bool ThreadScanner::StopCollect(const std::string& address, const std::string& collect)
{
    int before;
    {
        SyncHold lock(m_allCollects);
        const auto it = m_runningCollects.find(collect);
        before = it == m_runningCollects.end() ? 0 : it->second;
    }
    if (!ReleaseCollectRef(collect))
        return true;
    if (SendCollectorCommand(address, "COLLECT 0 " + collect))
        return true;
    // Still running on the collector: counted again as it was.
    SyncHold lock(m_allCollects);
    m_runningCollects[collect] = before;
    m_collectOwners[collect] = address;
    PublishStatusChange(StatusTopic::Collect, collect);
    return false;
}

std::map<std::string, std::unique_ptr<CollectorFileInfo>> ThreadScanner::GetCollectorFiles(const std::string& address)
{
    std::map<std::string, std::unique_ptr<CollectorFileInfo>> out;
    SyncHold lock(m_allCollectors);
    if (const CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr)
        for (const auto& [name, info] : entry->files)
            out[name] = std::make_unique<CollectorFileInfo>(*info);
    return out;
}
