#pragma once
// The collector's main loop and its threads, the same under the tray window
// and headless: the command listener on MonitorPort, one Syslog listener per
// configured port, and the main-loop thread that loads the configuration,
// waits for commands and datagrams (a STATUS after 120 s of silence), runs
// the commands through the core, forwards and saves the lines of the
// attached collects, and switches to a configuration that a console
// uploaded once it has been received, checked and turned into equipment
// records beside the loop, so that the switch only puts them in place. It keeps the
// listeners of the ports that stay, with what they queue; a port that goes
// away has its queue saved before it closes, as every port has at the stop
// (for half a second at most: what a flood left queued then is counted as dropped).
// The queues of all ports share one bound in bytes; the memory of a flood goes
// back to the system once every queue is empty again. The drop counts are
// looked at every report interval, whatever the loop is doing.
// Checksums (LOGCRC, CONFCRC) and downloads run beside the loop, which
// sends their replies and joins them when they end; the commands that follow
// a CONFCRC wait for its reply, which only its place in the order tells apart.
// What runs (the running flag and the attached collects) is kept by the core
// and started again at the next start.
// Thread-safety: Start and Shutdown belong to the owner's thread; the log
// sink is called from every thread of the collector.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "collector/CollectorCore.h"
#include "collector/CommandListener.h"
#include "collector/SyslogListener.h"
#include "collector/SyslogReceivers.h"
#include "common/logformat/LogFormat.h"

class NamedEvent;

// Where the collector's log lines go (the list box, stderr). Called from any thread.
class CollectorLogSink {
public:
    virtual ~CollectorLogSink() = default;
    virtual void AddLogLine(const std::string& line) = 0;
    // The collector became ready (the window then goes to the notification area).
    virtual void OnReady() {}
};

class CollectorLoop {
public:
    struct Options {
        std::chrono::milliseconds keepAlive{120000};   // silence before an unasked STATUS
        std::size_t outgoingLimit = 16 * 1024 * 1024;   // bytes a console may leave unread
        // A console that sends nothing and reads no forwarded line this long is closed.
        std::chrono::milliseconds idleLimit{300000};
        // The lines of every wake-up and datagram in the log ("Waiting...", "New event !",
        // "Input: [", "forward: [", "Log ... in file"), every refused connection, and commands
        // and replies whole (else cut to their first bytes, with their length).
        bool verbose = false;
        // Drops (forwarded lines, datagrams) and refused connections are logged at most once
        // per interval, summed.
        std::chrono::milliseconds dropReportInterval{10000};
        // The memory the queues of all Syslog ports may hold together (QueueBudget).
        std::size_t queueLimit = QueueBudget::kDefaultLimit;
    };

    CollectorLoop(CollectorCore& core, CollectorLogSink& sink);
    CollectorLoop(CollectorCore& core, CollectorLogSink& sink, Options options);
    ~CollectorLoop();
    CollectorLoop(const CollectorLoop&) = delete;
    CollectorLoop& operator=(const CollectorLoop&) = delete;

    // Opens the command port (MonitorPort on Locals/IPAddr) and starts the listener and the
    // main loop. False, with the reason in `error`, when the port cannot be bound or a thread
    // cannot be started.
    bool Start(std::string& error);
    // Stops the main loop, the Syslog listeners and the command listener, waiting for them.
    void Shutdown();
    // True from "Collector is ready" to the end of each pass.
    bool Ready() const { return m_ready; }
    bool Closing() const { return m_closing; }
    // The command port actually bound (useful with port 0 in tests); -1 before Start.
    int CommandPort() const;

    // Runs one command as the console's would be run (used by the loop for its own commands).
    void ExecuteCommand(const std::string& line);

private:
    void Log(const std::string& line);
    void MainLoop();
    void CommandLoop();
    // Runs the commands that wait, then those the listener queued; stops at a CONFCRC that is
    // being computed (the commands after it wait for its answer).
    void TakeCommands();
    void RunHeldCommands();
    // The replies of the checksums that have ended; the downloads that have ended are joined.
    void FinishWork();
    void OnReplyAction(int code);
    void SendPendingReply();
    // Handles what the listener holds and has queued: saved, forwarded or counted. `yield`: a
    // command that comes meanwhile stops it between two datagrams (within kCommandCheck of
    // them), the listener keeping the rest, which goes first at the next call; false then.
    bool ProcessDatagrams(SyslogListener& listener, bool yield);
    bool HandleBatch(SyslogListener& listener, bool held, bool yield);
    static constexpr std::size_t kCommandCheck = 256;
    // How often a wait of the loop for its receiving threads looks for commands to answer.
    static constexpr std::chrono::milliseconds kCommandPoll{10};
    // Logs the drops since the last report, unless the last report is more recent than the
    // interval: those held back then go out once it has passed (the main loop wakes for them).
    // At the stop: whatever is left, even while closing.
    void ReportDrops(bool atStop = false);
    // The line of the drops of the listener at `index` since its last line, and its counts
    // noted as said; empty when it dropped nothing since.
    std::string PortDropLine(std::size_t index);
    // The line of the datagrams the listener at `index` had from senders that are no equipment
    // of its port since its last line, with the first of those senders; empty when none came.
    std::string PortStrangerLine(std::size_t index);
    // The lines of the datagrams the listener at `index` received and did not save since its last
    // lines, other than drops and strangers: those received while the collector was stopped,
    // those of its equipment that no running collect takes, and the empty ones (no byte, no line
    // to save, whoever sent them); empty when there are none.
    std::vector<std::string> PortNotSavedLines(std::size_t index);
    // Saves what the ports hold now (their sockets swept into their queues first): done before a
    // collect stops, so that what it received before is in its file. `port` 0: every port.
    void SaveWhatPortsHold(int port);
    // A log line that is written also while the collector closes (what it lost at the end).
    void LogEvenClosing(const std::string& line);
    // Opens a listener for each port of the core's list that has none yet.
    void OpenListeners();
    // Tells the core which ports could not be opened (STATUS, LISTCOLLECT).
    void NotePortsNotOpen();
    // Tries again, at most every kPortRetry, the ports another program held: a port it has let go
    // is opened (and logged) without waiting for an upload.
    void RetryHeldPorts();
    static constexpr std::chrono::seconds kPortRetry{10};
    std::chrono::steady_clock::time_point m_nextPortRetry{};
    bool m_portsHeld = false;
    // Ends the listeners marked in `closing` (by index; no thread uses them any more) and forgets
    // them; `drain`: what their sockets and queues still hold is handled first, with the
    // configuration in place. One pass, whatever the number of ports.
    // `why`, when given, is logged for each port that closes.
    void CloseListeners(const std::vector<bool>& closing, bool drain, const char* why = nullptr);
    // Marks the listeners for which `closes` is true.
    template <typename Predicate>
    std::vector<bool> Marked(Predicate closes) const
    {
        std::vector<bool> marks(m_syslogListeners.size(), false);
        for (std::size_t i = 0; i < marks.size(); ++i)
            marks[i] = closes(*m_syslogListeners[i]);
        return marks;
    }
    // From the configuration in place to the one on disk, between two waits of the loop.
    void SwitchConfiguration();
    // Runs the commands that came, when some did, while the switch saves what the ports held.
    void AnswerCommandsMidway();
    // The reply and reply action of an upload that has ended.
    void FinishUpload();

    CollectorCore& m_core;
    CollectorLogSink& m_sink;
    Options m_options;
    std::unique_ptr<CommandListener> m_commandListener;
    std::shared_ptr<NamedEvent> m_commandEvent;
    std::shared_ptr<NamedEvent> m_datagramEvent;
    std::shared_ptr<NamedEvent> m_uploadEvent;   // an upload has ended
    std::shared_ptr<NamedEvent> m_workEvent;     // a checksum or a download has ended
    QueueBudget m_budget;          // shared by the listeners' queues; outlives them
    std::vector<std::unique_ptr<SyslogListener>> m_syslogListeners;
    SyslogReceivers m_receivers;   // the threads that receive for the listeners
    std::thread m_listenerThread;
    std::thread m_mainLoopThread;
    std::atomic<bool> m_loopOn{true};
    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_closing{false};
    // Until when the stop saves what the queues hold; what is left then is counted as dropped.
    static constexpr std::chrono::milliseconds kStopSaveLimit{500};
    std::atomic<std::chrono::steady_clock::time_point> m_saveUntil{std::chrono::steady_clock::time_point::max()};
    std::atomic<bool> m_ready{false};
    bool m_wasRunning = false;
    std::deque<CommandListener::Command> m_heldCommands;   // taken, not run yet
    std::vector<Datagram> m_batch;
    std::vector<std::string> m_forwards;   // forwarded lines of one batch, sent together
    std::unique_ptr<ParsedLine> m_parsed;
    std::uint64_t m_reportedForwardDrops = 0;
    std::vector<std::uint64_t> m_reportedPortDrops;
    std::vector<std::int64_t> m_reportedKernelDrops;
    std::vector<std::uint64_t> m_reportedStrangers;
    std::vector<std::uint64_t> m_reportedStopped;
    std::vector<std::uint64_t> m_reportedNotCollected;
    std::vector<std::uint64_t> m_reportedEmpty;
    std::chrono::steady_clock::time_point m_nextDropReport{};
    bool m_dropReportDue = false;   // a report was held back by the interval
    // The drop counts are looked at every interval, also while no datagram is queued (a stopped
    // or idle collector whose system buffer overflowed).
    std::chrono::steady_clock::time_point m_nextDropCheck{};
    // Gives the memory of a flood back to the system once every queue is empty again.
    void TrimAfterFlood();
    // Gives back what a switch freed, once the loop has nothing else to do.
    void TrimWhenIdle();
    bool m_trimDue = false;
    bool m_idleTrimDue = false;   // a backlog too small to trim at once was queued since the last trim
    static constexpr std::size_t kTrimAfter = 16 * 1024 * 1024;   // a backlog worth trimming
};
