#include "console/collectors/ThreadScanner.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/net/DwlUpl.h"
#include "common/platform/FileCrc32.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorConf.h"
#include "console/collectors/CollectorProtocol.h"
#include "console/frame/StatusChanges.h"
#include "common/config/ConfRights.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

enum { kLink = 0, kStatus = 1, kConf = 2, kConfChk = 3 };
const char* const kDefaults[4] = {"Down", "Idle", "Not Configured", "Out Of Date"};
const char* const kTableLockNames[4] = {"IPLink", "IPStatus", "IPConf", "IPConfChk"};

std::shared_ptr<NamedEvent> NewEvent()
{
    return NamedEvent::create("", false, false);
}

ConsumerEvents NewGroup()
{
    return {NewEvent(), NewEvent(), NewEvent()};
}

void Signal(const std::shared_ptr<NamedEvent>& event)
{
    if (event)
        event->set();
}

}  // namespace

CollectorEntry::CollectorEntry()
    : liveEvents(NewGroup()),
      controlEvents(NewGroup()),
      jobEvents(NewGroup()),
      statusWaitEvent(NewEvent()),
      forwardedCollect(NamedSemaphore::create("", 0, static_cast<long>(ThreadScanner::kLiveQueueLimit))),
      forwardedJob(NamedSemaphore::create("", 0, static_cast<long>(ThreadScanner::kForwardQueueLimit))),
      reloadRequested(NewEvent()),
      reloadDone(NewEvent()),
      uploadFailed(NewEvent()),
      linkLost(NewEvent())
{
}

CollectorEntry::~CollectorEntry()
{
    if (receiveThread.joinable())
        receiveThread.join();
}

ThreadScanner::ThreadScanner(Options options) : m_options(std::move(options))
{
    m_options.liveQueueLimit = std::clamp<std::size_t>(m_options.liveQueueLimit, 1, kLiveQueueLimit);
    if (!m_options.godLock)
        m_options.godLock = GodLock();
    m_wake = NamedSemaphore::create("", 0, 1);
    m_allCollectors = NamedSemaphore::create("", 1, 1);
    m_allCollects = NamedSemaphore::create("", 1, 1);
    for (auto& lock : m_tableLocks)
        lock = NamedSemaphore::create("", 1, 1);
    if (m_options.firstScan) {
        m_firstScan = true;
        ScanCollectors();
        m_firstScan = false;
    }
}

ThreadScanner::~ThreadScanner()
{
    Stop();
}

GodNode& ThreadScanner::God()
{
    return m_options.god ? *m_options.god : static_cast<GodNode&>(g_god);
}

void ThreadScanner::Start()
{
    {
        SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
        if (god.owns()) {
            // Options an earlier configuration lacks: made with the rights of admin.
            GodNode& admin = conf_MakeChild(God(), "admin");
            if (!admin.has_key("monitor_port"))
                conf_MakeChild(admin, "monitor_port").set_int(kDefaultMonitorPort);
            if (!admin.has_key("files_transfert_port"))
                conf_MakeChild(admin, "files_transfert_port").set_int(kDefaultTransferPort);
        }
    }
    m_running = true;
    m_firstScan = false;
    if (!m_poller.joinable())
        m_poller = std::thread([this] { PollerLoop(); });
}

void ThreadScanner::Wake()
{
    m_wake->release();
}

void ThreadScanner::PollerLoop()
{
    while (m_running) {
        const WaitStatus status = m_wake->wait(std::chrono::milliseconds(m_options.scanPeriodMs));
        if (!m_running)
            break;
        if (status == WaitStatus::Signaled || status == WaitStatus::Timeout)
            ScanCollectors();
    }
}

bool ThreadScanner::Stop()
{
    m_running = false;
    std::vector<CollectorEntry*> open;
    {
        SyncHold lock(m_allCollectors);
        for (auto& [address, entry] : m_collectors) {
            entry->connected = false;
            if (entry->socket)
                entry->socket->Interrupt();
        }
    }
    // Each receive thread ends (running DisconnectCollector) before its entry goes.
    std::vector<std::thread> threads;
    {
        SyncHold lock(m_allCollectors);
        for (auto& [address, entry] : m_collectors)
            if (entry->receiveThread.joinable())
                threads.push_back(std::move(entry->receiveThread));
    }
    for (auto& t : threads)
        t.join();
    m_wake->release();
    if (m_poller.joinable())
        m_poller.join();
    std::map<std::string, std::unique_ptr<CollectorEntry>> gone;
    {
        SyncHold lock(m_allCollectors);
        gone.swap(m_collectors);
    }
    gone.clear();
    return true;
}

// ---- scanning ----------------------------------------------------------------------

void ThreadScanner::ScanCollectors()
{
    std::lock_guard scanning(m_scanLock);
    std::vector<std::string> addresses;
    int port = kDefaultMonitorPort;
    {
        SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
        if (!god.owns())
            return;
        GodNode& root = God();
        const GodNode* environment = root.find_child("environment");
        const GodNode* list = environment ? environment->find_child("Collector_List") : nullptr;
        if (list) {
            if (!list->is_smp())
                return;
            for (const auto& [name, child] : *list->smp_map()) {
                if (!m_running)
                    break;
                const GodNode* ip = child->find_child("IPAddr");
                if (ip && ip->is_str())
                    addresses.push_back(ip->str_value());
            }
        }
        const GodNode* admin = root.find_child("admin");
        const GodNode* monitor = admin ? admin->find_child("monitor_port") : nullptr;
        if (monitor && monitor->is_int())
            port = monitor->int_value();
    }

    // Every collector that left the configuration is closed and its entry removed.
    {
        const std::set<std::string> listed(addresses.begin(), addresses.end());
        std::vector<std::unique_ptr<CollectorEntry>> dropped;
        std::vector<std::string> gone;
        {
            SyncHold lock(m_allCollectors);
            if (!lock.owns())
                return;
            for (const auto& [address, entry] : m_collectors)
                if (!listed.count(address))
                    gone.push_back(address);
            for (const auto& address : gone)
                DropEntryLocked(address, dropped);
        }
        JoinAndFree(dropped);
        for (const auto& address : gone)
            SetDownTexts(address);
    }

    if (m_firstScan) {
        std::vector<std::thread> threads;
        for (const auto& address : addresses) {
            if (static_cast<int>(threads.size()) >= kFirstScanThreads)
                break;
            threads.emplace_back([this, address, port] { CheckCollector(address, port); });
        }
        for (auto& t : threads)
            t.join();
        return;
    }
    for (const auto& address : addresses) {
        if (!m_running)
            break;
        CheckCollector(address, port);
    }
}

void ThreadScanner::SetDownTexts(const std::string& address)
{
    for (int i = 0; i < 4; ++i)
        SetTable(i, address, kDefaults[i]);
}

void ThreadScanner::CheckCollector(const std::string& address, int port)
{
    if (!m_running) {
        SetDownTexts(address);
        return;
    }
    const int state = m_options.hostState ? m_options.hostState(address) : 0;
    bool present = false;
    bool connected = false;
    {
        std::vector<std::unique_ptr<CollectorEntry>> dropped;
        {
            SyncHold lock(m_allCollectors);
            if (!lock.owns())
                return;
            if (CollectorEntry* entry = FindEntry(address)) {
                present = true;
                connected = entry->connected;
                if (state == 0 || !connected)
                    DropEntryLocked(address, dropped);
            }
        }
        if (!dropped.empty()) {
            JoinAndFree(dropped);
            SetDownTexts(address);
            return;
        }
    }
    if (present && connected) {
        SetIPLink(address, "Up");
    } else {
        if (state == 0) {
            SetIPLink(address, "Down");
            return;
        }
        ConnectCollector(address, port);
        if (IsConnected(address) != 1) {
            SetIPLink(address, "Down");
            std::vector<std::unique_ptr<CollectorEntry>> dropped;
            {
                SyncHold lock(m_allCollectors);
                if (FindEntry(address))
                    DropEntryLocked(address, dropped);
            }
            JoinAndFree(dropped);
            return;
        }
        SetIPLink(address, "Up");
    }
    SendConfCrc(address);
    SendListCollect(address);
    SendFiles(address);
    SendPingAll(address);
}

CollectorEntry* ThreadScanner::FindEntry(const std::string& address)
{
    const auto it = m_collectors.find(address);
    return it == m_collectors.end() ? nullptr : it->second.get();
}

void ThreadScanner::DropEntryLocked(const std::string& address, std::vector<std::unique_ptr<CollectorEntry>>& dropped)
{
    const auto it = m_collectors.find(address);
    if (it == m_collectors.end())
        return;
    std::unique_ptr<CollectorEntry> entry = std::move(it->second);
    m_collectors.erase(it);
    entry->connected = false;
    if (entry->socket)
        entry->socket->Interrupt();
    dropped.push_back(std::move(entry));
}

void ThreadScanner::JoinAndFree(std::vector<std::unique_ptr<CollectorEntry>>& dropped)
{
    // The receive threads find no entry any more and end; the lock is not held here.
    for (auto& entry : dropped)
        if (entry->receiveThread.joinable())
            entry->receiveThread.join();
    dropped.clear();
}

bool ThreadScanner::ConnectCollector(const std::string& address, int port)
{
    auto fresh = std::make_unique<CollectorEntry>();
    auto link = std::make_unique<CollectorLink>();
    // The connect happens outside every lock and is bounded in time.
    const bool linked = link->Connect(address, port, m_options.connectTimeoutMs);
    std::vector<std::unique_ptr<CollectorEntry>> dropped;
    bool result = false;
    {
        SyncHold lock(m_allCollectors);
        if (!lock.owns())
            return false;
        DropEntryLocked(address, dropped);
        CollectorEntry& entry = *fresh;
        m_collectors[address] = std::move(fresh);
        if (linked) {
            entry.socket = std::move(link);
            // A new connection starts without the counts of this collector's collects.
            SyncHold collects(m_allCollects);
            for (auto it = m_collectOwners.begin(); it != m_collectOwners.end();) {
                if (it->second == address) {
                    PublishStatusChange(StatusTopic::Collect, it->first);
                    m_runningCollects.erase(it->first);
                    it = m_collectOwners.erase(it);
                } else {
                    ++it;
                }
            }
            collects.release();
            try {
                entry.receiveThread = std::thread([this, address] { ReceiveLoop(address); });
                entry.connected = true;
                result = true;
            } catch (const std::system_error&) {
                entry.socket.reset();
            }
        }
    }
    JoinAndFree(dropped);
    return result;
}

int ThreadScanner::IsConnected(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    if (!lock.owns())
        return 0;
    const CollectorEntry* entry = FindEntry(address);
    return entry ? (entry->connected ? 1 : -1) : 0;
}

std::vector<std::string> ThreadScanner::ListCollectorIPs()
{
    std::vector<std::string> out;
    SyncHold lock(m_allCollectors);
    if (lock.owns())
        for (const auto& [address, entry] : m_collectors)
            out.push_back(address);
    return out;
}

void ThreadScanner::DisconnectCollector(const std::string& address)
{
    CollectorEntry* entry = FindEntry(address);
    if (!entry)
        return;
    DropCollectorCollects(address);
    if (entry->socket)
        entry->socket->Interrupt();
    if (entry->consumers[kCollectorControl])
        Signal(entry->controlEvents[2]);
    if (entry->consumers[kLiveCollects])
        Signal(entry->liveEvents[2]);
    if (entry->consumers[kJobCollects])
        Signal(entry->jobEvents[2]);
    Signal(entry->linkLost);
    entry->connected = false;
    SetDownTexts(address);
    entry->files.clear();
}

// ---- state tables ------------------------------------------------------------------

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
    std::string& stored = m_tables[which][address];
    if (stored == text)
        return;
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

// ---- commands ----------------------------------------------------------------------

bool ThreadScanner::SendCollectorCommand(const std::string& address, const std::string& text)
{
    SyncHold lock(m_allCollectors);
    if (!lock.owns())
        return false;
    CollectorEntry* entry = FindEntry(address);
    if (!entry || !entry->connected || !entry->socket)
        return false;
    return entry->socket->SendText(text, m_options.sendTimeoutMs);
}

bool ThreadScanner::Download(const std::string& address, const std::string& file, int port)
{
    return SendCollectorCommand(address, "DOWNLOAD " + file + " " + std::to_string(port));
}

bool ThreadScanner::UploadConf(const std::string& address)
{
    const std::string name = CollectorNameOfIP(address);
    return SendCollectorCommand(address, "UPLCONF " + name + "_godconf.gcf " + std::to_string(TransferPort()));
}

std::filesystem::path ThreadScanner::GeneratedConfPath(const std::string& address)
{
    return GeneratedConfFile(m_options.configFolder, CollectorNameOfIP(address));
}

bool ThreadScanner::SendConfCrc(const std::string& address)
{
    const std::uint32_t crc = FileCrc32(GeneratedConfPath(address).string());
    char text[32];
    std::snprintf(text, sizeof text, "CONFCRC %x", crc);
    return SendCollectorCommand(address, text);
}

int ThreadScanner::TransferPort()
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return kDefaultTransferPort;
    const GodNode* admin = God().find_child("admin");
    const GodNode* port = admin ? admin->find_child("files_transfert_port") : nullptr;
    return port && port->is_int() ? port->int_value() : kDefaultTransferPort;
}

std::string ThreadScanner::CollectorNameOfIP(const std::string& address)
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return {};
    return ::CollectorNameOfIP(God(), address);
}

std::string ThreadScanner::CollectorIPOfCollect(const std::string& collect)
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return {};
    return ::CollectorIPOfCollect(God(), collect);
}

// ---- collect counts ----------------------------------------------------------------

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

// ---- receiving ---------------------------------------------------------------------

void ThreadScanner::ReceiveLoop(std::string address)
{
    std::vector<char> buffer(kReceiveSize);
    MessageJoiner joiner;
    std::vector<std::string> messages;
    while (m_running) {
        CollectorLink* link = nullptr;
        {
            SyncHold lock(m_allCollectors);
            if (!lock.owns())
                break;
            CollectorEntry* entry = FindEntry(address);
            if (!entry)
                return;
            if (!entry->connected || !entry->socket)
                break;
            link = entry->socket.get();
        }
        // The entry (and its link) lives until this thread is joined.
        const int n = link->Receive(buffer.data(), kReceiveSize, m_options.silentLinkMs);
        if (n <= 0)
            break;
        SyncHold lock(m_allCollectors);
        if (!lock.owns())
            break;
        CollectorEntry* entry = FindEntry(address);
        if (!entry)
            return;
        messages.clear();
        joiner.Feed(buffer.data(), static_cast<std::size_t>(n), messages);
        for (const auto& message : messages)
            HandleMessage(address, *entry, message);
        ++m_blocks;
    }
    SyncHold lock(m_allCollectors);
    DisconnectCollector(address);
}

void ThreadScanner::HandleMessage(const std::string& address, CollectorEntry& entry, const std::string& message)
{
    switch (ClassifyMessage(message)) {
    case MessageKind::Info: {
        entry.lastStatusCode = ParseInfoReply(address, entry, message);
        if (InfoKeyword(message) == "FILES") {
            entry.files.clear();
            for (auto& r : ParseFilesRecords(AfterColon(message)))
                entry.files[r.name] = std::make_unique<CollectorFileInfo>(
                    CollectorFileInfo{r.size, r.created, r.modified, address, r.name});
        }
        ParseCollList(address, message);
        if (const std::string keyword = InfoKeyword(message); keyword == "LISTCOLLECT" || keyword == "COLL_LIST") {
            ++entry.listReplies;
            entry.confChkAtList = GetIPConfChk(address);
        }
        for (const auto& [host, up] : ParsePingItems(message))
            SetIPLink(host, up ? "Up" : "Down");
        if (message.rfind("Info,Upload ko", 0) == 0)
            Signal(entry.uploadFailed);
        if (entry.consumers[kStatusWait] && entry.lastStatusCode >= 0)
            Signal(entry.statusWaitEvent);
        if (entry.consumers[kCollectorControl] && entry.controlQueue.size() < kControlQueueLimit) {
            entry.controlQueue.push_back(message);
            Signal(entry.controlEvents[0]);
        }
        break;
    }
    case MessageKind::Collect:
        ++m_forwardReceived;
        if (entry.consumers[kLiveCollects] && entry.liveQueue.size() < m_options.liveQueueLimit) {
            entry.liveQueue.push_back(message);
            entry.forwardedCollect->release();
            Signal(entry.liveEvents[0]);
        } else if (entry.consumers[kLiveCollects]) {
            ++m_forwardDroppedLive;
            CountLiveDrop(entry, message);   // the queue is full: its listener has lines to take
        }
        if (entry.consumers[kJobCollects] && entry.jobQueue.size() < kForwardQueueLimit) {
            entry.jobQueue.push_back(message);
            entry.forwardedJob->release();
            Signal(entry.jobEvents[0]);
        }
        break;
    case MessageKind::Other:
        break;
    }
}

int ThreadScanner::ParseInfoReply(const std::string& address, CollectorEntry& entry, const std::string& message)
{
    if (message == "Info,Stop ok") {
        SetIPStatus(address, "Idle");
        SetIPConf(address, "Configured");
        return 0;
    }
    if (message == "Info,Run ok") {
        SetIPStatus(address, "Running");
        SetIPConf(address, "Configured");
        return 1;
    }
    if (InfoKeyword(message) == "STATUS")
        return ParseStatusDigits(address, entry, std::string(AfterColon(message)));
    return -1;
}

int ThreadScanner::ParseStatusDigits(const std::string& address, CollectorEntry& entry, const std::string& digits)
{
    const auto s = ReadStatusDigits(digits);
    if (!s)
        return 11;
    if (s->reload) {
        entry.reloadPending = true;
        Signal(entry.reloadRequested);
    } else if (entry.reloadPending) {
        entry.reloadPending = false;
        Signal(entry.reloadDone);
    }
    SetIPStatus(address, s->running ? "Running" : "Idle");
    if (!s->running)
        DropCollectorCollects(address);
    SetIPConf(address, s->configured ? "Configured" : "Not Configured");
    SetIPConfChk(address, s->configured && s->crcMatch ? "Up-To-Date" : "Out Of Date");
    if (s->running)
        return s->configured ? 1 : 10;
    return s->configured ? 0 : 11;
}

void ThreadScanner::ParseCollList(const std::string& address, const std::string& message)
{
    const std::string keyword = InfoKeyword(message);
    if (keyword != "COLL_LIST" && keyword != "LISTCOLLECT")
        return;
    const auto names = ParseCollListNames(message);
    const std::set<std::string> reported(names.begin(), names.end());
    SyncHold lock(m_allCollects);
    // The collects this collector ran on its own are those of its latest reply.
    for (auto it = m_runningCollects.begin(); it != m_runningCollects.end();) {
        if (it->second == -1 && m_collectOwners[it->first] == address && !reported.count(it->first)) {
            PublishStatusChange(StatusTopic::Collect, it->first);
            m_collectOwners.erase(it->first);
            it = m_runningCollects.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& name : reported) {
        if (m_runningCollects.count(name))
            continue;
        m_runningCollects[name] = -1;
        m_collectOwners[name] = address;
        PublishStatusChange(StatusTopic::Collect, name);
    }
}

// ---- consumers ---------------------------------------------------------------------

bool ThreadScanner::SetConsumer(const std::string& address, int kind, bool on)
{
    if (kind < 0 || kind > 3)
        return false;
    SyncHold lock(m_allCollectors);
    CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    if (!entry || !entry->connected)
        return false;
    entry->consumers[static_cast<std::size_t>(kind)] = on;
    return true;
}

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

std::string ThreadScanner::PeekLine(const std::string& address, std::deque<std::string> CollectorEntry::*queue)
{
    SyncHold lock(m_allCollectors);
    const CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    if (!entry || (entry->*queue).empty())
        return std::string();
    return (entry->*queue).front();
}

bool ThreadScanner::DropLine(const std::string& address, std::deque<std::string> CollectorEntry::*queue)
{
    SyncHold lock(m_allCollectors);
    CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    if (!entry)
        return false;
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

std::map<std::string, std::uint64_t> ThreadScanner::TakeLiveDropped(const std::string& address)
{
    SyncHold lock(m_allCollectors);
    CollectorEntry* entry = lock.owns() ? FindEntry(address) : nullptr;
    return entry ? std::exchange(entry->liveDropped, {}) : std::map<std::string, std::uint64_t>{};
}

void ThreadScanner::CountLiveDrop(CollectorEntry& entry, const std::string& message)
{
    // "Collect,Network,<collect>,<line>": the name is the third field.
    std::string name;
    const auto second = message.find(',', message.find(',') + 1);
    if (second != std::string::npos)
        if (const auto third = message.find(',', second + 1); third != std::string::npos)
            name = message.substr(second + 1, third - second - 1);
    constexpr std::size_t kNamesKept = 1000;
    if (entry.liveDropped.size() >= kNamesKept && !entry.liveDropped.count(name))
        name.clear();
    ++entry.liveDropped[name];
}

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

bool SignalGroup(ThreadScanner&, CollectorEntry* entry, ConsumerEvents CollectorEntry::*group, int index)
{
    if (!entry || index < 0 || index > 2)
        return false;
    Signal((entry->*group)[static_cast<std::size_t>(index)]);
    return true;
}

}  // namespace

template <typename Use>
auto ThreadScanner::WithEntry(const std::string& address, bool callerHoldsLock, Use&& use)
{
    if (callerHoldsLock)
        return use(FindEntry(address));
    SyncHold lock(m_allCollectors);
    return use(lock.owns() ? FindEntry(address) : nullptr);
}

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

bool ThreadScanner::SignalStatusWait(const std::string& address, bool callerHoldsLock)
{
    return WithEntry(address, callerHoldsLock, [](CollectorEntry* entry) {
        if (!entry)
            return false;
        Signal(entry->statusWaitEvent);
        return true;
    });
}

// ---- reload ------------------------------------------------------------------------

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
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return GetIPConfChk(address);
}

bool ThreadScanner::BuildCollectorGodconf(const std::string& address)
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return false;
    return ::BuildCollectorGodconf(God(), address, m_options.configFolder);
}

namespace {

// False, with `text` put in `error` when one is asked for.
bool Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

}  // namespace

bool ThreadScanner::UploadConfiguration(const std::string& address, std::string* error)
{
    const std::filesystem::path file = GeneratedConfPath(address);
    if (!std::filesystem::is_regular_file(file))
        return Fail(error, "The configuration of the collector was not generated");
    const int port = TransferPort();
    PrepareReloadWait(address);
    if (!UploadConf(address))
        return Fail(error, "The collector " + address + " is not connected");
    DwlUpl transfer(address, port, file.string());
    if (transfer.ErrorFlag())
        return Fail(error, transfer.ErrorText());
    if (!transfer.SendFile())
        return Fail(error, transfer.ErrorText());
    return true;
}

bool ThreadScanner::DownloadCollectorFile(const std::string& address, const std::string& remoteName,
                                          const std::filesystem::path& localFile, std::string* error)
{
    const int port = TransferPort();
    if (!Download(address, remoteName, port))
        return Fail(error, "The collector " + address + " is not connected");
    DwlUpl transfer(address, port, localFile.string());
    if (transfer.ErrorFlag())
        return Fail(error, transfer.ErrorText());
    if (!transfer.ReceiveFile())
        return Fail(error, transfer.ErrorText());
    return true;
}
