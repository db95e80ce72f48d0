// The collects the console's modules started: a reference count and the
// owning collector per collect, and the COLLECT commands that start and stop them.

#include "console/collectors/ThreadScanner.h"

#include "common/platform/NamedSync.h"
#include "console/collectors/ScannerEntries.h"
#include "console/frame/StatusChanges.h"

#include <chrono>
#include <optional>
#include <thread>

void ThreadScanner::AddCollectRef(const std::string& collect, const std::string& address)
{
    SyncHold lock(m_allCollects);
    int& count = m_runningCollects[collect];
    count = count <= 0 ? 1 : count + 1;
    m_collectOwners[collect] = address;
    m_reportedCollects.erase(collect);   // the collector's word comes with its next list
    PublishStatusChange(StatusTopic::Collect, collect);
}

bool ThreadScanner::ReleaseCollectRef(const std::string& collect)
{
    SyncHold lock(m_allCollects);
    const auto it = m_runningCollects.find(collect);
    if (it == m_runningCollects.end())
        return false;
    m_reportedCollects.erase(collect);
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
    // What it said of its collects holds no more (it stopped, or the link is gone).
    SyncHold lock(m_allCollects);
    for (auto it = m_reportedCollects.begin(); it != m_reportedCollects.end();) {
        if (it->second.address == address) {
            PublishStatusChange(StatusTopic::Collect, it->first);
            it = m_reportedCollects.erase(it);
        } else {
            ++it;
        }
    }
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
    // What the collector makes of it (a port another program holds) comes with its list.
    SendListCollect(address);
    return true;
}

bool ThreadScanner::StartCollectAnswered(const std::string& address, const std::string& collect,
                                         std::string* refusal, int timeoutMs)
{
    const auto refuse = [refusal](std::string text) {
        if (refusal)
            *refusal = std::move(text);
        return false;
    };
    // COLLECT then LISTCOLLECT, sent together: the collector answers in order, so once the list
    // that answers this LISTCOLLECT has come, what it made of the COLLECT is known. A start is
    // answered with a STATUS and the collect listed; a refusal with "Collect ..." words.
    std::uint64_t list = 0, answers = 0;
    {
        SyncHold lock(m_allCollectors);
        CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
        if (!entry || !entry->connected || !entry->socket ||
            !entry->socket->SendText("COLLECT 1 " + collect, m_options.sendTimeoutMs))
            return refuse("The collector " + address + " is not connected");
        answers = entry->collectAnswers;
        if (entry->socket->SendText("LISTCOLLECT", m_options.sendTimeoutMs))
            list = ++entry->listsSent;
    }
    AddCollectRef(collect, address);
    bool listed = false, answered = false;
    std::string words;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (list != 0) {
        {
            SyncHold lock(m_allCollectors);
            CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
            if (!entry || !entry->connected)
                break;
            if (entry->listReplies >= list) {
                answered = true;
                if (entry->collectAnswers > answers)
                    words = entry->lastCollectAnswer;
                break;
            }
        }
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (answered) {
        SyncHold lock(m_allCollects);
        const auto it = m_reportedCollects.find(collect);
        listed = it != m_reportedCollects.end() && it->second.address == address && it->second.listed;
    }
    if (listed)
        return true;
    if (!answered) {
        // Started or not, it is not left running unseen.
        StopCollect(address, collect);
        return refuse("The collector " + address + " did not answer the start of the collect " + collect);
    }
    ReleaseCollectRef(collect);
    return refuse(words.empty() ? "The collector did not start the collect " + collect : words);
}

std::string ThreadScanner::CollectStateText(const std::string& collect)
{
    std::string address;
    bool reported = false, listed = false, portInUse = false;
    int count = 0;
    {
        SyncHold lock(m_allCollects);
        if (!lock.owns())
            return "Idle";
        if (const auto it = m_reportedCollects.find(collect); it != m_reportedCollects.end()) {
            reported = true;
            address = it->second.address;
            listed = it->second.listed;
            portInUse = it->second.portInUse;
        }
        if (const auto it = m_runningCollects.find(collect); it != m_runningCollects.end())
            count = it->second;
    }
    if (!reported)
        return count != 0 ? "Running" : "Idle";
    // The state table is read without "AllCollects" (a state-table lock is held alone).
    if (!listed || GetIPStatus(address) != "Running")
        return "Idle";
    return portInUse ? kPortInUse : "Running";
}

std::vector<std::string> ThreadScanner::CollectsOnPortsInUse(const std::string& address)
{
    std::vector<std::string> names;
    SyncHold lock(m_allCollects);
    if (!lock.owns())
        return names;
    for (const auto& [name, report] : m_reportedCollects)
        if (report.address == address && report.listed && report.portInUse)
            names.push_back(name);
    return names;
}

std::string ThreadScanner::CollectorStateText(const std::string& address)
{
    const std::string status = GetIPStatus(address);
    if (status == "Running" && !CollectsOnPortsInUse(address).empty())
        return kRunningPortInUse;
    return status;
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
    if (SendCollectorCommand(address, "COLLECT 0 " + collect)) {
        SendListCollect(address);
        return true;
    }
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
