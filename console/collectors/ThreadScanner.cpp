// The poller itself: start and stop, the scans of the configured collectors,
// their connections and receive threads, and the handling of what they send.
// Its other parts are in files of their own: CollectorEntry,
// CollectorStateTables, CollectorCommands, CollectCounts, ConsumerQueues and
// ReloadWait.

#include "console/collectors/ThreadScanner.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorProtocol.h"
#include "console/collectors/ScannerEntries.h"
#include "console/collectors/ScannerEvents.h"
#include "console/frame/StatusChanges.h"
#include "common/config/ConfRights.h"

#include <algorithm>
#include <set>

using scanner_events::Signal;

// Keeps one connection per configured collector and turns what arrives on it into state texts,
// collect counts and consumer queues. A scan copies the addresses under the configuration lock,
// releases it, drops the entries no longer listed, then has CheckCollector connect or query each
// address. A successful connect starts a receive thread, which joins blocks into messages and
// handles them under the collectors lock. An entry leaves the table under that lock, but its
// thread is joined after the lock is released, because the thread itself takes the lock in order
// to end.
ThreadScanner::ThreadScanner(Options options) : m_options(std::move(options))
{
    // At least one line must fit in the queue: 0 becomes 1, and 500000 becomes 100000.
    m_options.liveQueueLimit = std::clamp<std::size_t>(m_options.liveQueueLimit, 1, kLiveQueueLimit);
    if (!m_options.godLock)
        m_options.godLock = GodLock();
    // The wake semaphore starts empty and holds at most one unit, so several wakes during one scan
    // lead to a single further scan. The semaphores below start at 1, that is, as free locks.
    m_wake = NamedSemaphore::create("", 0, 1);
    m_allCollectors = NamedSemaphore::create("", 1, 1);
    m_allCollects = NamedSemaphore::create("", 1, 1);
    for (auto& lock : m_tableLocks)
        lock = NamedSemaphore::create("", 1, 1);
    // The flag makes this scan check the collectors in parallel, and the constructor returns once
    // all those checks have ended.
    if (m_options.firstScan) {
        m_firstScan = true;
        ScanCollectors();
        m_firstScan = false;
    }
}

ThreadScanner::~ThreadScanner()
{
    // The threads use the members of this object, and destroying a std::thread that is still
    // joinable would terminate the program.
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
        // When the lock is not had in time, the options are left as they are and the poller starts
        // all the same.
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
    // A second call while the poller thread exists starts no other one.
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
        // Read again after the wait, because Stop clears the flag first and then releases the
        // semaphore to end this wait.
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
            SetDownTexts(address);
            if (entry->socket)
                entry->socket->Interrupt();
        }
    }
    // Each receive thread ends (running DisconnectCollector) before its entry goes.
    std::vector<std::thread> threads;
    {
        // The thread handles are moved out under the lock and joined without it: a receive thread
        // takes this lock on its way out, so a join under it would never return.
        SyncHold lock(m_allCollectors);
        for (auto& [address, entry] : m_collectors)
            if (entry->receiveThread.joinable())
                threads.push_back(std::move(entry->receiveThread));
    }
    for (auto& t : threads)
        t.join();
    // Without this the poller could sleep for the rest of its scan period, 20 seconds by default,
    // before it sees that it must end.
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
        // Leaving here matters: going on with an empty address list would drop every collector as
        // if it had left the configuration.
        if (!god.owns())
            return;
        GodNode& root = God();
        const GodNode* environment = root.find_child("environment");
        const GodNode* list = environment ? environment->find_child("Collector_List") : nullptr;
        if (list) {
            // A list of the wrong type ends the scan and leaves the connections alone, whereas a
            // missing list counts as empty and drops every entry.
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
            // The names are collected first because DropEntryLocked erases from m_collectors,
            // which would invalidate the iterator of this loop.
            for (const auto& [address, entry] : m_collectors)
                if (!listed.count(address))
                    gone.push_back(address);
            for (const auto& address : gone)
                DropEntryLocked(address, dropped);
        }
        JoinAndFree(dropped);
    }

    if (m_firstScan) {
        std::vector<std::thread> threads;
        for (const auto& address : addresses) {
            // With 70 addresses, the first 64 are checked here and the other 6 are left to a later
            // scan.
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

void ThreadScanner::CheckCollector(const std::string& address, int port)
{
    if (!m_running) {
        SetDownTexts(address);
        return;
    }
    // Asked before the collectors lock is taken. Without a host state function the result is 0,
    // which drops an existing entry and prevents a connect.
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
                // An entry goes when its host state is 0 or its connection has ended; a state of
                // -1 does not close a working connection.
                if (state == 0 || !connected)
                    DropEntryLocked(address, dropped);
                else
                    SetIPLink(address, "Up");   // read with the connection, under one lock
            }
        }
        if (!dropped.empty()) {
            JoinAndFree(dropped);
            // No reconnect in the same pass: after a lost link, this check removes the entry and a
            // later one makes the new connection.
            return;
        }
    }
    if (!present || !connected) {
        if (state == 0) {
            SetIPLink(address, "Down");
            return;
        }
        // The state is asked again because the new receive thread may already have lost the link.
        // Either way, an entry left by the attempt is removed below.
        if (!ConnectCollector(address, port) || IsConnected(address) != 1) {
            std::vector<std::unique_ptr<CollectorEntry>> dropped;
            {
                SyncHold lock(m_allCollectors);
                if (FindEntry(address))
                    DropEntryLocked(address, dropped);
                else
                    SetIPLink(address, "Down");
            }
            JoinAndFree(dropped);
            return;
        }
    }
    // The checksum goes before LISTCOLLECT because the list reply records the up-to-date text as
    // it stands at that moment.
    SendConfCrc(address);
    SendListCollect(address);
    SendFiles(address);
    SendPingAll(address);
}

// The caller holds the collectors lock. The entry is only handed over in `dropped`, and the caller
// passes it to JoinAndFree once the lock is released.
void ThreadScanner::DropEntryLocked(const std::string& address, std::vector<std::unique_ptr<CollectorEntry>>& dropped)
{
    const auto it = m_collectors.find(address);
    if (it == m_collectors.end())
        return;
    // Dropped while its receive thread still holds the connection: that thread will find no
    // entry any more, so the collects it ran end here and its consumers hear the link is lost.
    if (it->second->connected)
        DisconnectCollector(address);
    // DisconnectCollector finds the entry through the table, so it has to run before this move and
    // the erase.
    std::unique_ptr<CollectorEntry> entry = std::move(it->second);
    m_collectors.erase(it);
    entry->connected = false;
    // Its states go down with the connection: no reader sees a link up without an entry.
    SetDownTexts(address);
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
    // Freed only after the join, since until then the thread may still be receiving on the link
    // that the entry owns.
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
        // An entry already there must be taken out properly: assigning over it would destroy its
        // std::thread while still joinable.
        DropEntryLocked(address, dropped);
        CollectorEntry& entry = *fresh;
        // The entry is stored even when the connect failed, and IsConnected then gives -1 for it.
        // The reference taken above stays valid, as only the owning pointer moves.
        m_collectors[address] = std::move(fresh);
        if (linked) {
            entry.socket = std::move(link);
            // A new connection starts without the counts of this collector's collects.
            SyncHold collects(m_allCollects);
            for (auto it = m_collectOwners.begin(); it != m_collectOwners.end();) {
                if (it->second == address) {
                    PublishStatusChange(StatusTopic::Collect, it->first);
                    m_runningCollects.erase(it->first);
                    // Last of the three steps, because the two before it still read the collect's
                    // name through this iterator.
                    it = m_collectOwners.erase(it);
                } else {
                    ++it;
                }
            }
            collects.release();
            try {
                // The new thread first takes the collectors lock, which is held here, so it cannot
                // look at the entry before `connected` is true. If it could, it would take the
                // link for closed and end.
                entry.receiveThread = std::thread([this, address] { ReceiveLoop(address); });
                entry.connected = true;
                // The link is up for every reader at the moment the entry is connected.
                SetIPLink(address, "Up");
                result = true;
            } catch (const std::system_error&) {
                // No thread was started, so the link is given up; the entry stays unconnected and
                // the result false.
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

// The caller holds the collectors lock. Once the entry has left the table this does nothing, so a
// thread that ends after a drop does not repeat the work.
void ThreadScanner::DisconnectCollector(const std::string& address)
{
    CollectorEntry* entry = FindEntry(address);
    if (!entry)
        return;
    DropCollectorCollects(address);
    if (entry->socket)
        entry->socket->Interrupt();
    // Event 2 of each consumer stands for the lost link, while event 0 announces a queued line.
    if (entry->consumers[kCollectorControl])
        Signal(entry->controlEvents[2]);
    if (entry->consumers[kLiveCollects])
        Signal(entry->liveEvents[2]);
    if (entry->consumers[kJobCollects])
        Signal(entry->jobEvents[2]);
    // Signalled whether or not a consumer is registered, since WaitForReload waits on it without
    // being one.
    Signal(entry->linkLost);
    entry->connected = false;
    SetDownTexts(address);
    entry->files.clear();
    entry->downloadsAsked.clear();   // no answer comes on a connection that has ended
}

// ---- receiving ---------------------------------------------------------------------

void ThreadScanner::ReceiveLoop(std::string address)
{
    std::vector<char> buffer(kReceiveSize);
    // Lives as long as the connection, so a message split over two blocks is completed by the
    // second, and a leftover piece does not reach the next connection.
    MessageJoiner joiner;
    std::vector<std::string> messages;
    while (m_running) {
        CollectorLink* link = nullptr;
        {
            SyncHold lock(m_allCollectors);
            if (!lock.owns())
                break;
            CollectorEntry* entry = FindEntry(address);
            // Whoever removed the entry has already done the disconnect work, so the thread leaves
            // without the final step below.
            if (!entry)
                return;
            if (!entry->connected || !entry->socket)
                break;
            link = entry->socket.get();
        }
        // The entry (and its link) lives until this thread is joined.
        const int n = link->Receive(buffer.data(), kReceiveSize, m_options.silentLinkMs);
        // Covers a link that ended as well as one that stayed silent for silentLinkMs.
        if (n <= 0)
            break;
        SyncHold lock(m_allCollectors);
        if (!lock.owns())
            break;
        // Looked up again because the lock was free during the receive, and the entry may have
        // been dropped meanwhile.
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

// Runs under the collectors lock taken by ReceiveLoop, which keeps `entry` in place and lets
// consumers see a queue and its events change together.
void ThreadScanner::HandleMessage(const std::string& address, CollectorEntry& entry, const std::string& message)
{
    switch (ClassifyMessage(message)) {
    case MessageKind::Info: {
        entry.lastStatusCode = ParseInfoReply(address, entry, message);
        // A long list comes in pages: the files change once its last page has come.
        if (entry.filesReader.Feed(message)) {
            entry.files.clear();
            for (auto& r : entry.filesReader.TakeList())
                entry.files[r.name] = std::make_unique<CollectorFileInfo>(
                    CollectorFileInfo{r.size, r.created, r.modified, address, r.name});
        }
        ParseCollList(address, message);
        if (const std::string keyword = InfoKeyword(message); keyword == "LISTCOLLECT" || keyword == "COLL_LIST") {
            // The count and the copy of the text change under one lock hold, so QueryUpToDate gets
            // the text that belonged to this list even if the table changes afterwards.
            ++entry.listReplies;
            entry.confChkAtList = GetIPConfChk(address);
        }
        // A host not pinged yet keeps its link; a collector that answers on its connection is up,
        // whatever a ping of its address (an equipment of its own machine) says.
        for (const auto& [host, state] : ParsePingItems(message)) {
            if (state == PingState::Answers) {
                SetIPLink(host, "Up");
            } else if (state == PingState::Silent) {
                const CollectorEntry* collector = FindEntry(host);
                if (!collector || !collector->connected)
                    SetIPLink(host, "Down");
            }
        }
        if (message.rfind("Info,Upload ko", 0) == 0)
            Signal(entry.uploadFailed);
        NoteDownloadAnswer(entry, message);
        if (message.rfind("Info,Collect ", 0) == 0) {
            ++entry.collectAnswers;
            // Cuts off "Info,": "Info,Collect Run ko" is kept as "Collect Run ko".
            entry.lastCollectAnswer = message.substr(5);
        }
        // The code is -1 for a message that tells no run state, so such a message does not wake a
        // status waiter.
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
            // One unit per queued line, matching the one unit a consumer takes for each line it
            // removes.
            entry.forwardedCollect->release();
            Signal(entry.liveEvents[0]);
        } else if (entry.consumers[kLiveCollects]) {
            ++m_forwardDroppedLive;
            CountDrop(entry.liveDropped, message);   // the queue is full: its listener has lines to take
        }
        // Independent of the live queue: one line can go to both, and a full queue on one side
        // does not keep it from the other.
        if (entry.consumers[kJobCollects] && entry.jobQueue.size() < kForwardQueueLimit) {
            entry.jobQueue.push_back(message);
            entry.forwardedJob->release();
            Signal(entry.jobEvents[0]);
        } else if (entry.consumers[kJobCollects]) {
            CountDrop(entry.jobDropped, message);
        }
        break;
    case MessageKind::Other:
        break;
    }
}

// Returns 0 for stopped, 1 for running, the code of ParseStatusDigits for a STATUS reply, and -1
// for anything else.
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
    // Unreadable digits leave the tables and the reload flag untouched, yet give the same code as
    // idle and not configured.
    if (!s)
        return 11;
    if (s->reload) {
        entry.reloadPending = true;
        Signal(entry.reloadRequested);
    } else if (entry.reloadPending) {
        // The end of a reload is the first STATUS without the reload digit after one that had it:
        // on, on, off signals reloadDone once, at the third.
        entry.reloadPending = false;
        Signal(entry.reloadDone);
        // The restart stopped the collector (its collects' counts went with that STATUS) and ran
        // it again: a scan asks it at once which collects it runs now.
        Wake();
    }
    SetIPStatus(address, s->running ? "Running" : "Idle");
    if (!s->running)
        DropCollectorCollects(address);
    SetIPConf(address, s->configured ? "Configured" : "Not Configured");
    SetIPConfChk(address, s->configured && s->crcMatch ? "Up-To-Date" : "Out Of Date");
    // The codes are 1 running and 0 idle when configured, 10 running and 11 idle when not.
    if (s->running)
        return s->configured ? 1 : 10;
    return s->configured ? 0 : 11;
}

void ThreadScanner::ParseCollList(const std::string& address, const std::string& message)
{
    const std::string keyword = InfoKeyword(message);
    if (keyword != "COLL_LIST" && keyword != "LISTCOLLECT")
        return;
    const auto items = ParseCollListItems(message);
    std::set<std::string> reported;
    for (const auto& item : items)
        reported.insert(item.name);
    SyncHold lock(m_allCollects);
    // What the collector says of each collect it runs, and of those counted here that it does
    // not run, takes the place of what its last list said.
    bool portsChanged = false;
    // The previous reports are set aside so that the new ones can be compared with them and only
    // differences are published.
    std::map<std::string, ReportedCollect> before;
    for (auto it = m_reportedCollects.begin(); it != m_reportedCollects.end();) {
        if (it->second.address == address) {
            before.insert(*it);
            it = m_reportedCollects.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& item : items) {
        ReportedCollect& report = m_reportedCollects[item.name];
        report.address = address;
        report.listed = true;
        // A collect can appear once per equipment, and one occupied port is enough: items with
        // false, then true, give true.
        report.portInUse = report.portInUse || item.portInUse;   // one collect, several equipment
    }
    // A collect with references here that the reply leaves out is recorded as not listed, and its
    // count stays.
    for (const auto& [name, count] : m_runningCollects)
        if (count > 0 && !reported.count(name) && m_collectOwners[name] == address)
            m_reportedCollects[name] = ReportedCollect{address, false, false};
    for (const auto& [name, report] : m_reportedCollects) {
        if (report.address != address)
            continue;
        const auto was = before.find(name);
        if (was == before.end() || was->second.listed != report.listed || was->second.portInUse != report.portInUse) {
            PublishStatusChange(StatusTopic::Collect, name);
            portsChanged = portsChanged || report.portInUse || (was != before.end() && was->second.portInUse);
        }
    }
    // Reports that the new list did not replace are gone, which is a change for their readers too.
    for (const auto& [name, report] : before)
        if (!m_reportedCollects.count(name)) {
            PublishStatusChange(StatusTopic::Collect, name);
            portsChanged = portsChanged || report.portInUse;
        }
    if (portsChanged)
        PublishStatusChange(StatusTopic::CollectorRun, address);
    // The collects this collector ran on its own are those of its latest reply.
    for (auto it = m_runningCollects.begin(); it != m_runningCollects.end();) {
        // Only a count of -1, a collect that no module here started, is removed when the list no
        // longer names it.
        if (it->second == -1 && m_collectOwners[it->first] == address && !reported.count(it->first)) {
            PublishStatusChange(StatusTopic::Collect, it->first);
            m_collectOwners.erase(it->first);
            it = m_runningCollects.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& name : reported) {
        // An existing count is kept, so a collect started here with 2 references is not turned
        // into -1 by being listed.
        if (m_runningCollects.count(name))
            continue;
        m_runningCollects[name] = -1;
        m_collectOwners[name] = address;
        PublishStatusChange(StatusTopic::Collect, name);
    }
}

void ThreadScanner::CountDrop(std::map<std::string, std::uint64_t>& counts, const std::string& message)
{
    // "Collect,Network,<collect>,<line>": the name is the third field.
    std::string name;
    // In "Collect,Network,fw1,text" the commas are at 7, 15 and 19, so the name is the 3
    // characters from 16, "fw1". With fewer than three commas the name stays empty.
    const auto second = message.find(',', message.find(',') + 1);
    if (second != std::string::npos)
        if (const auto third = message.find(',', second + 1); third != std::string::npos)
            name = message.substr(second + 1, third - second - 1);
    constexpr std::size_t kNamesKept = 1000;
    // Once 1000 names are held, a new one is counted under the empty name, so the map does not
    // grow beyond 1001 entries.
    if (counts.size() >= kNamesKept && !counts.count(name))
        name.clear();
    ++counts[name];
}

