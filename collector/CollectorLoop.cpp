#include "collector/CollectorLoop.h"

#include <algorithm>
#include <arpa/inet.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unordered_set>

#include "collector/CommandListener.h"
#include "common/platform/ControlBytes.h"
#include "collector/SyslogListener.h"
#include "common/platform/NamedSync.h"

namespace {

std::string AddressText(in_addr_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

CollectorLoop::CollectorLoop(CollectorCore& core, CollectorLogSink& sink) : CollectorLoop(core, sink, Options{}) {}

CollectorLoop::CollectorLoop(CollectorCore& core, CollectorLogSink& sink, Options options)
    : m_core(core), m_sink(sink), m_options(options), m_budget(options.queueLimit),
      m_parsed(std::make_unique<ParsedLine>())
{
}

CollectorLoop::~CollectorLoop()
{
    Shutdown();
}

void CollectorLoop::Log(const std::string& line)
{
    // Commands, replies and datagrams are in some lines: their control bytes are escaped, so
    // that no line end of a peer's makes a line of the log.
    if (!m_closing)
        m_sink.AddLogLine(control_bytes::Escaped(line));
}

int CollectorLoop::CommandPort() const
{
    return m_commandListener ? m_commandListener->BoundPort() : -1;
}

bool CollectorLoop::Start(std::string& error)
{
    // Every Syslog port is a socket: a collector with thousands of ports needs more open files
    // than the usual first limit (1024) allows, and nothing here uses select().
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    const int port = m_core.GetMonitorPort();
    if (port < 0) {
        error = "Locals/MonitorPort is missing or not a port number";
        return false;
    }
    m_commandListener = std::make_unique<CommandListener>(port, m_core.GetInterfaceAddress());
    if (!m_commandListener->Alive()) {
        error = "Command port " + std::to_string(port) + " on " + m_core.GetInterfaceAddress() +
                " cannot be opened: " + m_commandListener->ErrorText();
        m_commandListener.reset();
        return false;
    }
    m_commandListener->SetOutgoingLimit(m_options.outgoingLimit);
    m_commandListener->SetIdleLimit(m_options.idleLimit);
    m_commandListener->SetLog([this](const std::string& line) { Log(line); });
    m_commandListener->SetPeerCheck([this](const std::string& address) { return m_core.IsConsoleAllowed(address); });
    m_commandListener->SetRefusalReports(m_options.verbose, m_options.dropReportInterval);
    Log(m_core.DescribeConsoles());
    m_commandEvent = NamedEvent::create("", false, false);
    m_datagramEvent = NamedEvent::create("", false, false);
    m_uploadEvent = NamedEvent::create("", false, false);
    m_workEvent = NamedEvent::create("", false, false);
    m_commandListener->SetNotifyEvent(m_commandEvent);
    // The upload, checksum and download threads may end after this loop: they hold the event.
    m_core.SetUploadNotify([event = m_uploadEvent] { event->set(); });
    m_core.SetWorkNotify([event = m_workEvent] { event->set(); });
    m_core.SetBeforeCollectStops([this](int port) { SaveWhatPortsHold(port); });
    try {
        m_listenerThread = std::thread([this] { m_commandListener->Run(); });
        m_mainLoopThread = std::thread([this] { MainLoop(); });
    } catch (const std::system_error& e) {
        error = m_commandListener->FormatErrorNumber("CreateThread", e.code().value());
        Log(error);
        Shutdown();
        return false;
    }
    return true;
}

void CollectorLoop::Shutdown()
{
    // A backlog is saved for a short while only: the stop never waits for a flood's queues.
    auto unset = std::chrono::steady_clock::time_point::max();
    m_saveUntil.compare_exchange_strong(unset, std::chrono::steady_clock::now() + kStopSaveLimit);
    if (m_closing.exchange(true))
        return;
    m_sink.AddLogLine("*** Closing Gatherlyn ***");
    if (m_commandEvent)
        m_commandEvent->set();
    if (m_mainLoopThread.joinable())
        m_mainLoopThread.join();
    m_core.SetBeforeCollectStops(nullptr);
    // An upload that waits for its console ends with the loop that would have taken it.
    m_core.AbortUpload();
    ReportDrops(true);
    m_core.ReportLinesNotSaved();
    if (m_commandListener)
        m_commandListener->Stop();
    if (m_listenerThread.joinable())
        m_listenerThread.join();
    m_commandListener.reset();
}

void CollectorLoop::MainLoop()
{
    m_core.RemoveUploadLeftovers();
    m_core.LoadConfiguration();
    // What ran when the collector last ended runs again.
    m_wasRunning = m_core.RestoreRunState();
    OpenListeners();
    while (m_alive) {
        if (m_wasRunning)
            ExecuteCommand("RUN");
        Log("Main loop, wait for message from children ...");
        Log("Collector is ready");
        m_sink.OnReady();
        m_ready = true;
        m_core.ClearConfigReplaced();
        ExecuteCommand("STATUS");
        m_core.SaveRunState();

        CommandLoop();

        if (!m_alive)
            break;
        m_ready = false;
        Log("Restarting collector.");
        SwitchConfiguration();
    }
    // At the stop, what the ports hold is saved before they close (all of them drain at once).
    CloseListeners(std::vector<bool>(m_syslogListeners.size(), true), true);
    m_core.FlushLogs();
    m_ready = false;
}

void CollectorLoop::OpenListeners()
{
    const std::vector<int>& ports = m_core.SyslogPorts();
    if (ports.empty()) {
        Log("No Syslog port(s)");
    } else {
        std::string list;
        for (int p : ports)
            list += " " + std::to_string(p);
        Log("Syslog port(s) found:" + list);
    }
    // A port that could not be bound before (another program held it) is tried again.
    std::unordered_set<int> heldBefore;
    for (const auto& listener : m_syslogListeners)
        if (!listener->Alive())
            heldBefore.insert(listener->Port());
    CloseListeners(Marked([](const SyslogListener& l) { return !l.Alive(); }), false);
    std::unordered_set<int> open;
    for (const auto& listener : m_syslogListeners)
        open.insert(listener->Port());
    std::unordered_set<int> failed;
    for (int port : ports) {
        if (!open.insert(port).second)
            continue;
        auto listener = std::make_unique<SyslogListener>(port, AF_INET, SOCK_DGRAM, 17);
        listener->SetNotifyEvent(m_datagramEvent);
        listener->SetBudget(&m_budget);
        if (!listener->Alive())
            failed.insert(port);
        SyslogListener* raw = listener.get();
        m_syslogListeners.push_back(std::move(listener));
        m_reportedPortDrops.push_back(0);
        m_reportedKernelDrops.push_back(std::max<std::int64_t>(raw->KernelDrops(), 0));
        m_reportedStrangers.push_back(0);
        m_reportedStopped.push_back(0);
        m_reportedNotCollected.push_back(0);
        m_reportedEmpty.push_back(0);
        // A port that opens while the collector runs receives at once, not at the next RUN.
        raw->SetActive(m_core.Running());
        std::string error;
        if (raw->Alive() && !m_receivers.Add(*raw, error))
            Log("Syslog port " + std::to_string(port) + ": nothing can receive on it: " + error);
        else if (raw->Alive() && heldBefore.count(port))
            Log("Syslog port " + std::to_string(port) + ": opened, the program that held it let it go");
    }
    // A port that cannot be bound (another program holds it, with SO_REUSEADDR or not) is said
    // with the equipment that sends to it.
    if (!failed.empty()) {
        const auto equipment = m_core.EquipmentOnPorts(failed);
        for (const auto& listener : m_syslogListeners) {
            if (!failed.count(listener->Port()))
                continue;
            const auto names = equipment.find(listener->Port());
            Log("Syslog port " + std::to_string(listener->Port()) + ": cannot be opened for the equipment " +
                (names == equipment.end() ? std::string("(none)") : names->second) + ": " + listener->ErrorText());
        }
    }
    for (std::size_t i = 0; i < m_syslogListeners.size(); ++i)
        m_syslogListeners[i]->SetIndex(static_cast<int>(i) + 1);
    NotePortsNotOpen();
    m_nextPortRetry = std::chrono::steady_clock::now() + kPortRetry;
}

void CollectorLoop::NotePortsNotOpen()
{
    // STATUS and LISTCOLLECT say which collects cannot receive.
    std::unordered_set<int> notOpen;
    for (const auto& listener : m_syslogListeners)
        if (!listener->Alive())
            notOpen.insert(listener->Port());
    m_portsHeld = !notOpen.empty();
    m_core.SetPortsNotOpen(std::move(notOpen));
}

void CollectorLoop::RetryHeldPorts()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_portsHeld || now < m_nextPortRetry)
        return;
    m_nextPortRetry = now + kPortRetry;
    bool opened = false;
    for (std::size_t i = 0; i < m_syslogListeners.size(); ++i) {
        if (m_syslogListeners[i]->Alive())
            continue;
        const int port = m_syslogListeners[i]->Port();
        auto listener = std::make_unique<SyslogListener>(port, AF_INET, SOCK_DGRAM, 17);
        if (!listener->Alive())
            continue;   // still held: said once, when it was first refused
        listener->SetNotifyEvent(m_datagramEvent);
        listener->SetBudget(&m_budget);
        listener->SetIndex(static_cast<int>(i) + 1);
        listener->SetActive(m_core.Running());
        std::string error;
        if (!m_receivers.Add(*listener, error)) {
            Log("Syslog port " + std::to_string(port) + ": nothing can receive on it: " + error);
            continue;
        }
        m_reportedPortDrops[i] = 0;
        m_reportedKernelDrops[i] = std::max<std::int64_t>(listener->KernelDrops(), 0);
        m_reportedStrangers[i] = 0;
        m_reportedStopped[i] = 0;
        m_reportedNotCollected[i] = 0;
        m_reportedEmpty[i] = 0;
        m_syslogListeners[i] = std::move(listener);
        Log("Syslog port " + std::to_string(port) + ": opened, the program that held it let it go");
        opened = true;
    }
    if (opened)
        NotePortsNotOpen();
}

void CollectorLoop::CloseListeners(const std::vector<bool>& closing, bool drain, const char* why)
{
    std::vector<SyslogListener*> ending;
    for (std::size_t i = 0; i < closing.size(); ++i)
        if (closing[i])
            ending.push_back(m_syslogListeners[i].get());
    if (ending.empty())
        return;
    if (why)
        for (SyslogListener* listener : ending)
            LogEvenClosing("Syslog port " + std::to_string(listener->Port()) + ": closed, " + why);
    // While the ports that go away take what their senders still send (for their finish limits),
    // the commands that come are answered. At the stop they take it only while the stop's time
    // to save lasts: what they would take after it could only be counted, which their sockets
    // are, at once, when they are sealed below.
    const SyslogReceivers::Removal removal = m_receivers.StartRemove(ending, drain);
    bool cut = false;
    while (!m_receivers.Removed(removal, kCommandPoll)) {
        AnswerCommandsMidway();
        if (m_closing && !cut && std::chrono::steady_clock::now() >= m_saveUntil.load()) {
            for (SyslogListener* listener : ending)
                listener->Stop();
            cut = true;
        }
    }
    // No thread receives for them any more: what came to their sockets since the last receive is
    // taken (queued when they drain, else counted as dropped), and nothing more comes in.
    // At the stop, whose time to save is short, what is left is counted at once.
    for (SyslogListener* listener : ending)
        listener->Seal(drain && !m_closing);
    // What the ports that go away still hold is handled first, with the commands that come
    // meanwhile (before the list below changes): saved, or counted.
    for (std::size_t i = 0; i < closing.size(); ++i)
        if (closing[i]) {
            while (!ProcessDatagrams(*m_syslogListeners[i], drain))
                AnswerCommandsMidway();
            if (drain)
                AnswerCommandsMidway();
        }
    // The listeners that stay move down in place of those that go, with their counts.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < closing.size(); ++i) {
        if (!closing[i]) {
            if (kept != i) {
                m_syslogListeners[kept] = std::move(m_syslogListeners[i]);
                m_reportedPortDrops[kept] = m_reportedPortDrops[i];
                m_reportedKernelDrops[kept] = m_reportedKernelDrops[i];
                m_reportedStrangers[kept] = m_reportedStrangers[i];
                m_reportedStopped[kept] = m_reportedStopped[i];
                m_reportedNotCollected[kept] = m_reportedNotCollected[i];
                m_reportedEmpty[kept] = m_reportedEmpty[i];
            }
            ++kept;
            continue;
        }
        // What the port dropped since its last report is said now, whatever the interval: the
        // counts go with it.
        const std::string drops = PortDropLine(i);
        if (!drops.empty())
            LogEvenClosing(drops);
        const std::string strangers = PortStrangerLine(i);
        if (!strangers.empty())
            LogEvenClosing(strangers);
        for (const std::string& line : PortNotSavedLines(i))
            LogEvenClosing(line);
        m_syslogListeners[i].reset();
    }
    m_syslogListeners.resize(kept);
    m_reportedPortDrops.resize(kept);
    m_reportedKernelDrops.resize(kept);
    m_reportedStrangers.resize(kept);
    m_reportedStopped.resize(kept);
    m_reportedNotCollected.resize(kept);
    m_reportedEmpty.resize(kept);
}

void CollectorLoop::AnswerCommandsMidway()
{
    if (!m_closing && m_commandEvent->isSet()) {
        m_commandEvent->reset();
        TakeCommands();
    }
}

void CollectorLoop::SwitchConfiguration()
{
    // What arrived under the configuration in place is handled under it. A backlog (a flood
    // past what the collector saves) takes its time: the commands that come meanwhile are
    // answered between two ports, under the configuration still in place, as in the loop.
    for (auto& listener : m_syslogListeners) {
        while (!ProcessDatagrams(*listener, true))
            AnswerCommandsMidway();
        AnswerCommandsMidway();
    }
    // A port that goes away: what it still holds is saved, then it closes. The ports of a file
    // that cannot be read stay as they are (the load below keeps the records it has).
    const std::optional<std::vector<int>> next = m_core.NextConfigurationPorts();
    if (next) {
        const std::unordered_set<int> stay(next->begin(), next->end());
        CloseListeners(Marked([&](const SyslogListener& l) { return !stay.count(l.Port()); }), true,
                       "the new configuration has no equipment on it");
    }
    m_core.FlushLogs();
    ReportDrops();
    m_core.LoadConfiguration();
    const std::unordered_set<int> ports(m_core.SyslogPorts().begin(), m_core.SyslogPorts().end());
    CloseListeners(Marked([&](const SyslogListener& l) { return !ports.count(l.Port()); }), false,
                   "the configuration loaded has no equipment on it");
    // The threads of the ports that went away end now; their memory goes back to the system at
    // the loop's first idle moment (TrimWhenIdle), not here: under a flood, the trim of a heap
    // that held the backlog takes about a second, which no command should wait for.
    m_receivers.Trim();
    m_trimDue = true;
    // The ports that stay keep their listeners and their queues; new ports open, and become
    // active with the RUN that follows when the collector was running.
    OpenListeners();
}

void CollectorLoop::FinishUpload()
{
    if (!m_core.UploadEnded())
        return;
    m_core.FlushLogs();
    const int code = m_core.FinishUpload();
    OnReplyAction(code);
    SendPendingReply();
}

void CollectorLoop::CommandLoop()
{
    using Clock = std::chrono::steady_clock;
    auto lastWake = Clock::now();
    // The drop counts are looked at every interval (at least every second when the interval
    // is shorter), whatever else the loop does.
    const auto dropCheckEvery = std::max<std::chrono::milliseconds>(m_options.dropReportInterval, std::chrono::seconds(1));
    m_nextDropCheck = lastWake + dropCheckEvery;
    while (m_loopOn) {
        if (m_options.verbose)
            Log("Waiting...");
        // An ended upload, checksum or download goes before datagrams, so that a stream never
        // holds it back.
        SyncObject* objects[] = {m_commandEvent.get(), m_uploadEvent.get(), m_workEvent.get(),
                                 m_datagramEvent.get()};
        // The keep-alive comes after its time of silence; a drop report held back by its
        // interval wakes the loop when the interval has passed, silence or not.
        const auto now = Clock::now();
        const auto keepAliveAt = [&] {
            return m_options.keepAlive >= std::chrono::hours(24 * 365) ? Clock::time_point::max()
                                                                       : lastWake + m_options.keepAlive;
        };
        auto until = std::min(keepAliveAt(), m_nextDropCheck);
        if (m_dropReportDue)
            until = std::min(until, m_nextDropReport);
        if (m_portsHeld)
            until = std::min(until, m_nextPortRetry);
        if (m_trimDue)
            until = std::min(until, now);   // once nothing else waits
        const WaitDuration wait =
            until == Clock::time_point::max()
                ? kWaitInfinite
                : std::max(std::chrono::ceil<WaitDuration>(until - now), WaitDuration(0));
        WaitAnyResult r = waitForAny(objects, wait);
        if (!m_closing)
            RetryHeldPorts();
        if (r.status == WaitStatus::Timeout && Clock::now() < keepAliveAt()) {
            // Only a report or the look at the drop counts was due: a stopped or idle collector
            // whose system buffer overflowed says so within the interval, without a command.
            if (Clock::now() >= m_nextDropCheck)
                m_nextDropCheck = Clock::now() + dropCheckEvery;
            TrimWhenIdle();
            ReportDrops();
            continue;
        }
        lastWake = Clock::now();
        if (m_closing) {
            m_loopOn = false;
            m_alive = false;
            break;
        }
        if (m_options.verbose)
            Log("New event !");
        if (r.status == WaitStatus::Signaled && r.index == 0) {
            TakeCommands();
        } else if (r.status == WaitStatus::Signaled && r.index == 1) {
            FinishUpload();
        } else if (r.status == WaitStatus::Signaled && r.index == 2) {
            FinishWork();
        } else if (r.status == WaitStatus::Timeout) {
            Log("Keep Alive !");
            ExecuteCommand("STATUS");
        } else if (r.status == WaitStatus::Signaled) {
            bool interrupted = false;
            for (auto& listener : m_syslogListeners) {
                ProcessDatagrams(*listener, true);
                // Commands go before datagrams: a command that came meanwhile runs first, and
                // the ports not yet served are taken at the next wake-up.
                if (m_commandEvent->isSet()) {
                    interrupted = true;
                    break;
                }
            }
            if (interrupted)
                m_datagramEvent->set();
            m_core.FlushLogs();
            TrimAfterFlood();
            ReportDrops();
        } else {
            Log("Panic: out of listen socket");
            m_loopOn = false;
        }
        if (!(r.status == WaitStatus::Signaled && r.index == 3))
            ReportDrops();   // sums held back by the interval go out with any wake-up
    }
    m_loopOn = true;
}

void CollectorLoop::TakeCommands()
{
    RunHeldCommands();
    // While a CONFCRC is computed, what comes stays in the listener's queue (which is bounded).
    if (!m_heldCommands.empty() || m_core.ConfCrcPending() || m_closing)
        return;
    for (CommandListener::Command& command : m_commandListener->TakeCommands())
        m_heldCommands.push_back(std::move(command));
    RunHeldCommands();
}

void CollectorLoop::RunHeldCommands()
{
    while (!m_heldCommands.empty() && !m_core.ConfCrcPending() && !m_closing) {
        const CommandListener::Command command = std::move(m_heldCommands.front());
        m_heldCommands.pop_front();
        if (!m_commandListener->IsServing(command.console)) {
            // Its console is gone: nobody waits for the reply.
            m_commandListener->CommandDone();
            continue;
        }
        if (command.dropped > 0) {
            // Commands that came while the queue was full: each gets its refusal, in its place.
            Log("Commands dropped, the command queue was full: " + std::to_string(command.dropped) + " (" +
                std::to_string(m_commandListener->DroppedCommands()) + " in all)");
            const std::string reply = "Info,error: command not run, the collector's command queue was full";
            for (std::uint64_t i = 0; i < command.dropped; ++i)
                m_commandListener->SendReply(reply);
            Log("Output: [" + reply + "] (" + std::to_string(command.dropped) + " times)");
            m_commandListener->CommandDone();
            continue;
        }
        if (command.tooLong) {
            // Dropped whole by the listener: it is answered, never run.
            const std::string reply =
                "Info,error: command too long (more than " + std::to_string(CommandFramer::kMaxMessage) + " bytes)";
            Log("Server: [a command of more than " + std::to_string(CommandFramer::kMaxMessage) + " bytes]");
            Log("Output: [" + reply + "]");
            m_commandListener->SendReply(reply);
            m_commandListener->CommandDone();
            continue;
        }
        if (m_options.verbose)
            Log("Server: [" + command.text + "]");
        else
            Log(control_bytes::Quoted("Server: [", command.text, CollectorCore::kLoggedPrefix));
        ExecuteCommand(command.text);
        m_core.SaveRunState();
        m_commandListener->CommandDone();
    }
}

void CollectorLoop::FinishWork()
{
    while (m_core.FinishChecksum())
        SendPendingReply();
    m_core.ReapTransfers();
    // The commands that waited for a CONFCRC's answer run now.
    TakeCommands();
}

void CollectorLoop::SendPendingReply()
{
    if (std::shared_ptr<ReplySource> source = m_core.TakeReplySource()) {
        // Made page by page as the console reads it (FILES): its text is not at hand here.
        Log("Output: [a listing sent as the console reads it, one page at a time]");
        if (m_commandListener)
            m_commandListener->SendReplySource(std::move(source), "Info,");
    }
    if (m_core.ReplyText().empty())
        return;
    const std::string reply = "Info," + m_core.ReplyText();
    m_core.ClearReply();
    if (m_options.verbose)
        Log("Output: [" + reply + "]");
    else
        Log(control_bytes::Quoted("Output: [", reply, CollectorCore::kLoggedPrefix));
    if (m_commandListener)
        m_commandListener->SendReply(reply);
}

void CollectorLoop::ExecuteCommand(const std::string& line)
{
    m_core.FlushLogs();
    m_core.SetCommandPeer(m_commandListener ? m_commandListener->CurrentPeer() : std::string());
    const int code = m_core.Dispatch(line);
    OnReplyAction(code);
    SendPendingReply();
}

void CollectorLoop::OnReplyAction(int code)
{
    switch (code) {
    case CollectorCore::kRun:
        Log("Command Run the collector");
        for (auto& listener : m_syslogListeners)
            listener->SetActive(true);
        m_core.ClearReply();
        ExecuteCommand("STATUS");
        break;
    case CollectorCore::kStop:
        Log("Command Stop the collector");
        // What the ports received before the stop is queued first, and saved as ever (the
        // collects stay attached); what comes after it is counted as received while stopped.
        {
            std::vector<SyslogListener*> all;
            for (auto& listener : m_syslogListeners)
                all.push_back(listener.get());
            m_receivers.Sweep(all);
        }
        for (auto& listener : m_syslogListeners)
            listener->SetActive(false);
        m_core.ClearReply();
        ExecuteCommand("STATUS");
        break;
    case CollectorCore::kRestart:
        Log("Restart required...");
        m_core.ClearReply();
        // Collecting goes on while the new configuration takes the old one's place: the
        // listeners keep queueing and STATUS goes on saying the collector runs.
        m_wasRunning = m_core.Running();
        m_core.MarkConfigReplaced();
        ExecuteCommand("STATUS");
        m_loopOn = false;
        break;
    case CollectorCore::kStatusAfter:
        SendPendingReply();
        ExecuteCommand("STATUS");
        break;
    case CollectorCore::kNone:
        Log("No reply action");
        break;
    default:
        break;
    }
}

bool CollectorLoop::ProcessDatagrams(SyslogListener& listener, bool yield)
{
    // What was left part way goes first, then what was queued since.
    if (listener.HasHeld() && !HandleBatch(listener, true, yield))
        return false;
    return HandleBatch(listener, false, yield);
}

bool CollectorLoop::HandleBatch(SyslogListener& listener, bool held, bool yield)
{
    std::size_t from = 0;
    m_batch.clear();
    std::size_t cost = 0;
    if (held) {
        cost = listener.TakeHeld(m_batch, from);
    } else {
        if (!listener.HasQueued())
            return true;
        cost = listener.Take(m_batch);
    }
    // The batch's share of the shared bound is given back once it has been handled, or stays
    // with the part the listener holds.
    struct GiveBack {
        SyslogListener& listener;
        std::vector<Datagram>& batch;
        std::size_t cost;
        std::size_t heldFrom = 0;   // the batch is left from there on
        ~GiveBack()
        {
            if (heldFrom > 0) {
                listener.Hold(batch, heldFrom, cost);
                return;
            }
            // The batch keeps its room: it becomes the listener's queue at the next Take, which
            // then grows without copying (TrimAfterFlood gives the room back).
            batch.clear();
            listener.Release(cost);
        }
    } giveBack{listener, m_batch, cost};
    if (m_batch.size() <= from)
        return true;
    const int port = listener.Port();
    // A command that comes while a backlog is handled waits for kCommandCheck datagrams at most:
    // the batch is left there (the listener holds the rest, handled first at the next turn).
    yield = yield && !m_closing;
    // What was queued was received while the collector ran: it is handled whatever came since (a
    // STOP), so that nothing received is lost unseen.
    for (std::size_t i = from; i < m_batch.size(); ++i) {
        if (yield && i > from && (i - from) % kCommandCheck == 0 && m_commandEvent->isSet()) {
            giveBack.heldFrom = i;
            break;
        }
        if (m_closing && std::chrono::steady_clock::now() >= m_saveUntil.load()) {
            // The stop's time to save has run out: the rest is counted as the queue's drops.
            listener.CountDropped(m_batch.size() - i);
            break;
        }
        Datagram& d = m_batch[i];
        // Every byte is kept. A NUL is saved as "#000" like the other control bytes; the
        // format and the console get the same "#000" (a NUL ends a message to the console).
        if (d.text.find('\0') != std::string::npos)
            d.text = control_bytes::NulEscaped(d.text);
        CollectedEquipment* record = m_core.MarkDetected(d.sender, port);
        const bool verbose = m_options.verbose;
        if (!record) {
            // A sender that is no equipment of the port (an equipment behind NAT, a second
            // interface): not saved, but counted and logged with the report of the drops.
            listener.CountStranger(d.sender);
            if (verbose)
                Log("Input from " + AddressText(d.sender) + ", no equipment of port " + std::to_string(port) +
                    ", not saved: [" + d.text.substr(0, 60) + "]");
            continue;
        }
        if (record->collects.empty()) {
            // Its collects are stopped: nothing takes the line, which is counted as not saved.
            listener.CountNotCollected();
            if (verbose)
                Log("Input from " + AddressText(d.sender) + ", no running collect on port " + std::to_string(port) +
                    ", not saved: [" + d.text.substr(0, 60) + "]");
            continue;
        }
        if (verbose)
            Log("Input: [" + d.text.substr(0, 60) + "]");
        for (const auto& collect : record->collects) {
            if (collect->equipmentName != record->name)
                continue;
            bool matched = true;
            if (collect->forwardFiltered || collect->saveFiltered) {
                m_parsed->count = 0;
                matched = applySplitPlan(collect->plan.get(), d.text.data(), static_cast<int>(d.text.size()),
                                         m_parsed.get()) != 0;
            }
            if (collect->forwardAll || (collect->forwardFiltered && matched)) {
                std::string message = "Collect,Network," + collect->collectName + "," + d.text;
                if (verbose)
                    Log("forward: [" + message.substr(0, 60) + "]");
                m_forwards.push_back(std::move(message));
            }
            if (collect->saveOriginal) {
                if (verbose)
                    Log("Log original in file");
                m_core.WriteLogLine("_org.log", collect->collectName, d.text);
            }
            if (collect->saveFiltered && matched) {
                if (verbose)
                    Log("Log filtered in file");
                m_core.WriteLogLine("_filt.log", collect->collectName, d.text);
            }
        }
    }
    m_commandListener->ForwardMany(m_forwards);
    return giveBack.heldFrom == 0;
}

void CollectorLoop::SaveWhatPortsHold(int port)
{
    std::vector<SyslogListener*> ports;
    for (auto& listener : m_syslogListeners)
        if (port == 0 || listener->Port() == port)
            ports.push_back(listener.get());
    m_receivers.Sweep(ports);
    for (SyslogListener* listener : ports)
        ProcessDatagrams(*listener, false);
    m_core.FlushLogs();
}

void CollectorLoop::TrimWhenIdle()
{
    // Nothing waits (no command, no datagram): what a switch freed goes back to the system, and
    // what a backlog too small for TrimAfterFlood left with the allocator.
    if (!m_trimDue && !m_idleTrimDue)
        return;
    m_trimDue = false;
    m_idleTrimDue = false;
    ::malloc_trim(0);
}

void CollectorLoop::TrimAfterFlood()
{
    // Freed texts stay with the allocator until it is asked to give them back: after a backlog
    // of some size, once every queue is empty, they go back to the system (and what a switch
    // freed with them).
    if (m_budget.InUse() != 0)
        return;
    // A backlog worth trimming is one of kTrimAfter, or of a quarter of the queues' bound when
    // that bound is small: a collector held to 16 MiB never reaches 16 MiB of backlog.
    const std::size_t worth = std::min(kTrimAfter, m_budget.Limit() / 4);
    const std::size_t peak = m_budget.TakePeak();
    if (peak < worth && !m_trimDue) {
        // A smaller backlog (a flood the collector kept up with, emptied again and again) goes
        // back once the collector has nothing to do.
        m_idleTrimDue = m_idleTrimDue || peak > 0;
        return;
    }
    m_trimDue = false;
    m_idleTrimDue = false;
    // The room of the queues' entries goes back too, not only their texts.
    std::vector<Datagram>().swap(m_batch);
    for (auto& listener : m_syslogListeners)
        listener->ReleaseRoom();
    ::malloc_trim(0);
}

void CollectorLoop::LogEvenClosing(const std::string& line)
{
    if (m_closing)
        m_sink.AddLogLine(control_bytes::Escaped(line));   // the closing collector's log is still told this
    else
        Log(line);
}

std::string CollectorLoop::PortDropLine(std::size_t index)
{
    const SyslogListener& listener = *m_syslogListeners[index];
    const std::uint64_t dropped = listener.Dropped();
    const std::int64_t kernel = listener.KernelDrops();
    if (dropped == m_reportedPortDrops[index] && (kernel < 0 || kernel == m_reportedKernelDrops[index]))
        return {};
    // What the collector's queue dropped and what the system dropped before the collector saw
    // it, side by side: loss is told apart from silence.
    std::string line = "Syslog datagrams dropped on port " + std::to_string(listener.Port()) + ": " +
                       std::to_string(dropped - m_reportedPortDrops[index]) + " in the collector's queue, ";
    if (kernel >= 0)
        line += std::to_string(kernel - m_reportedKernelDrops[index]) + " by the system (receive buffer full)";
    else
        line += "the system does not say how many it dropped";
    m_reportedPortDrops[index] = dropped;
    if (kernel >= 0)
        m_reportedKernelDrops[index] = kernel;
    return line;
}

std::string CollectorLoop::PortStrangerLine(std::size_t index)
{
    SyslogListener& listener = *m_syslogListeners[index];
    const std::uint64_t strangers = listener.Strangers();
    if (strangers == m_reportedStrangers[index])
        return {};
    bool more = false;
    const std::vector<in_addr_t> senders = listener.TakeStrangerSenders(more);
    std::string from;
    for (std::size_t i = 0; i < senders.size(); ++i)
        from += (i == 0 ? "" : i + 1 == senders.size() && !more ? " and " : ", ") + AddressText(senders[i]);
    if (more)
        from += " and others";
    std::string line = "Syslog datagrams on port " + std::to_string(listener.Port()) +
                       " from senders that are no equipment of the port, not saved: " +
                       std::to_string(strangers - m_reportedStrangers[index]) + " (" + std::to_string(strangers) +
                       " in all), from " + from;
    m_reportedStrangers[index] = strangers;
    return line;
}

std::vector<std::string> CollectorLoop::PortNotSavedLines(std::size_t index)
{
    const SyslogListener& listener = *m_syslogListeners[index];
    std::vector<std::string> lines;
    const std::string port = std::to_string(listener.Port());
    const std::uint64_t stopped = listener.WhileStopped();
    if (stopped != m_reportedStopped[index]) {
        lines.push_back("Syslog datagrams on port " + port + " received while the collector was stopped, not saved: " +
                        std::to_string(stopped - m_reportedStopped[index]) + " (" + std::to_string(stopped) +
                        " in all)");
        m_reportedStopped[index] = stopped;
    }
    const std::uint64_t notCollected = listener.NotCollected();
    if (notCollected != m_reportedNotCollected[index]) {
        lines.push_back("Syslog datagrams on port " + port + " from equipment that no running collect takes, not saved: " +
                        std::to_string(notCollected - m_reportedNotCollected[index]) + " (" +
                        std::to_string(notCollected) + " in all)");
        m_reportedNotCollected[index] = notCollected;
    }
    const std::uint64_t empty = listener.Empty();
    if (empty != m_reportedEmpty[index]) {
        lines.push_back("Syslog datagrams on port " + port + " that were empty (no byte, no line to save), not saved: " +
                        std::to_string(empty - m_reportedEmpty[index]) + " (" + std::to_string(empty) + " in all)");
        m_reportedEmpty[index] = empty;
    }
    return lines;
}

void CollectorLoop::ReportDrops(bool atStop)
{
    // Refused connections keep an interval of their own, in the listener.
    if (m_commandListener) {
        const std::string refused = m_commandListener->TakeRefusalReport(atStop);
        if (!refused.empty())
            LogEvenClosing(refused);
        const std::string busy = m_commandListener->TakeBusyReport(atStop);
        if (!busy.empty())
            LogEvenClosing(busy);
    }
    // Drops come in floods (a console that never reads, a port past its rate): one line per
    // interval at most for each kind, with what was dropped since the last line. A report held
    // back by the interval is due when it has passed.
    const auto now = std::chrono::steady_clock::now();
    if (!atStop && now < m_nextDropReport) {
        m_dropReportDue = true;
        return;
    }
    m_dropReportDue = false;
    // The counts are noted as said with their line: it is written also while the collector
    // closes, or they would be lost.
    bool said = false;
    auto say = [&](const std::string& line) {
        said = true;
        LogEvenClosing(line);
    };
    const std::uint64_t forwards = m_commandListener ? m_commandListener->DroppedForwards() : m_reportedForwardDrops;
    if (forwards != m_reportedForwardDrops) {
        say("Forwarded lines dropped, the console does not read: " + std::to_string(forwards - m_reportedForwardDrops) +
            " (" + std::to_string(forwards) + " in all)");
        m_reportedForwardDrops = forwards;
    }
    for (std::size_t i = 0; i < m_syslogListeners.size() && i < m_reportedNotCollected.size(); ++i) {
        const std::string line = PortDropLine(i);
        if (!line.empty())
            say(line);
        const std::string strangers = PortStrangerLine(i);
        if (!strangers.empty())
            say(strangers);
        for (const std::string& notSaved : PortNotSavedLines(i))
            say(notSaved);
    }
    if (said)
        m_nextDropReport = now + m_options.dropReportInterval;
}
