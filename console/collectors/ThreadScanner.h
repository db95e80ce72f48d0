#pragma once
// The collector poller: one TCP connection to each collector declared in
// environment/Collector_List, the four state tables of every address (link,
// status, configured, up-to-date), the collects the console's modules started
// (reference counts), each collector's file list, and the consumer queues
// through which live collects, the control dialog and jobs read what the
// collectors send.
//
// Thread-safe: every public operation may be called from any thread. Locks:
// "AllCollectors" (the collector table and every entry) before "AllCollects"
// or one state-table lock; a state-table lock is held alone; "godlock" is
// never held together with the poller's own locks. Commands are sent under
// "AllCollectors", with a deadline. No operation blocks on the network while
// holding a lock, except those bounded sends.

#include "console/collectors/CollectorEntry.h"
#include "console/collectors/CollectorLink.h"
#include "console/logs/CollectorFiles.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class GodNode;
class NamedEvent;
struct WorkerCounters;
class NamedSemaphore;

// How a reload wait ended.
enum class ReloadWait { Done, UploadFailed, Disconnected, TimedOut, NoEntry };

class ThreadScanner {
public:
    static constexpr int kScanPeriodMs = 20000;
    static constexpr int kGodLockWaitMs = 10000;
    static constexpr int kDefaultMonitorPort = 4242;
    static constexpr int kDefaultTransferPort = 4243;
    // A shown live collect's queue and the jobs' queue of a collector: one receive block alone
    // holds more than a thousand lines, so each queue absorbs a few hundred milliseconds of a
    // fast collect. What one cannot take is counted per collect (TakeLiveDropped,
    // TakeJobDropped), never dropped silently.
    static constexpr std::size_t kLiveQueueLimit = 100000;
    static constexpr std::size_t kForwardQueueLimit = kLiveQueueLimit;
    static constexpr std::size_t kControlQueueLimit = 10000;
    static constexpr int kFirstScanThreads = 64;
    static constexpr int kReceiveSize = 131072;

    struct Options {
        GodNode* god = nullptr;                      // the configuration; null: g_god
        std::shared_ptr<NamedSemaphore> godLock;     // its lock; null: "godlock"
        // Host state of an address (1, 0, -1); empty: no host status cache (0, never connects).
        std::function<int(const std::string&)> hostState;
        std::filesystem::path configFolder;          // holds gen/ with the generated files
        int connectTimeoutMs = 5000;
        int sendTimeoutMs = 5000;
        int silentLinkMs = 300000;                   // a link silent this long is closed
        int scanPeriodMs = kScanPeriodMs;
        bool firstScan = true;                       // the constructor scans once
        std::size_t liveQueueLimit = kLiveQueueLimit;   // 1 .. kLiveQueueLimit
    };

    explicit ThreadScanner(Options options);
    virtual ~ThreadScanner();
    ThreadScanner(const ThreadScanner&) = delete;
    ThreadScanner& operator=(const ThreadScanner&) = delete;

    // Creates admin/monitor_port (4242) and files_transfert_port (4243) when missing and starts
    // the poller thread (a scan every scanPeriodMs or when woken). Once.
    void Start();
    // Ends every connection and its receive thread, then the poller thread; frees the entries.
    // The state tables and the collect counts stay. Always true.
    bool Stop();
    // Makes the poller thread scan at once.
    void Wake();

    // One scan over the configured collectors. Scans never overlap: one that read the list before
    // a collector left the configuration could otherwise connect it again after another scan
    // closed it.
    void ScanCollectors();
    // Brings one collector's connection and states up to date.
    void CheckCollector(const std::string& address, int port);
    bool ConnectCollector(const std::string& address, int port);
    // 1 connected entry, -1 entry not connected, 0 no entry.
    int IsConnected(const std::string& address);
    std::vector<std::string> ListCollectorIPs();

    std::string GetIPLink(const std::string& address);
    std::string GetIPStatus(const std::string& address);
    std::string GetIPConf(const std::string& address);
    std::string GetIPConfChk(const std::string& address);
    void SetIPLink(const std::string& address, const std::string& text);
    void SetIPStatus(const std::string& address, const std::string& text);
    void SetIPConf(const std::string& address, const std::string& text);
    void SetIPConfChk(const std::string& address, const std::string& text);

    // Command senders: true when the address had a connected entry and the whole text (and its
    // NUL) went out before the send deadline.
    bool SendCollectorCommand(const std::string& address, const std::string& text);
    bool SendRun(const std::string& address) { return SendCollectorCommand(address, "RUN"); }
    bool SendStop(const std::string& address) { return SendCollectorCommand(address, "STOP"); }
    bool SendPingAll(const std::string& address) { return SendCollectorCommand(address, "PINGALL"); }
    bool SendListCollect(const std::string& address) { return SendCollectorCommand(address, "LISTCOLLECT"); }
    bool SendFiles(const std::string& address) { return SendCollectorCommand(address, "FILES"); }
    // "DOWNLOAD <file> <port>"; the caller then receives the file on that port (DwlUpl). An
    // earlier answer about that file not taken yet is forgotten.
    bool Download(const std::string& address, const std::string& file, int port);
    // The collector's answer to that DOWNLOAD of `file`, taken once: "launched" or its refusal
    // ("Download ko - ..."); "" while none has come.
    std::string DownloadAnswer(const std::string& address, const std::string& file);
    // "UPLCONF <name>_godconf.gcf <files_transfert_port>"; the caller then sends the file.
    bool UploadConf(const std::string& address);
    // "CONFCRC <crc>" with the CRC-32 of the configuration the console would send the collector
    // now: its generated file written afresh first (BuildCollectorGodconf), so that the answer
    // never calls an older configuration up to date.
    bool SendConfCrc(const std::string& address);
    // "COLLECT 1 <collect>" and one more reference to the collect on that collector.
    bool StartCollect(const std::string& address, const std::string& collect);
    // The same, then waits (at most `timeoutMs`) for what the collector made of it: true when it
    // runs the collect (its collect list says so); else the reference is given back and `refusal`
    // (may be null) holds the collector's words ("Collect ko - collector not configured", "Collect
    // Run ko") or why there were none. Blocks: never on the GUI thread.
    bool StartCollectAnswered(const std::string& address, const std::string& collect, std::string* refusal,
                              int timeoutMs = 15000);
    // One reference less; "COLLECT 0 <collect>" when it was the last one (or the collect ran
    // without any module having started it). False when that send failed (still counted).
    bool StopCollect(const std::string& address, const std::string& collect);

    // Reference count of a collect: 0 absent, -1 reported running but started by no module.
    int GetCollectState(const std::string& collect);
    // The collector a counted collect runs on ("" for none).
    std::string CollectOwner(const std::string& collect);
    // A collect's state as its collector reports it, whichever console started it: "Running",
    // "Idle", or kPortInUse when the collector runs it but could not open its Syslog port
    // (another program holds it). From the collector's latest collect list while its collector
    // runs; before the first list after a change made here, from the console's own count.
    static constexpr const char* kPortInUse = "Port in use";
    std::string CollectStateText(const std::string& collect);
    // The collects the collector at `address` runs, by its latest list, whose port it could not
    // open.
    std::vector<std::string> CollectsOnPortsInUse(const std::string& address);
    // The run state of the collector (GetIPStatus), "Running - port in use" while one of the
    // collects it runs has a port it could not open.
    static constexpr const char* kRunningPortInUse = "Running - port in use";
    std::string CollectorStateText(const std::string& address);
    // Copies of the collector's file list; empty without entry.
    std::map<std::string, std::unique_ptr<CollectorFileInfo>> GetCollectorFiles(const std::string& address);
    // The collector that runs a collect (its equipment's gateway's collector first), or "".
    // Takes "godlock" (at most 10 s); "" when it is not had.
    std::string CollectorIPOfCollect(const std::string& collect);
    // The Collector_List key whose IPAddr is `address`, or "". Takes "godlock" (at most 10 s).
    std::string CollectorNameOfIP(const std::string& address);
    // The generated configuration file of the collector at `address`.
    std::filesystem::path GeneratedConfPath(const std::string& address);
    // admin/files_transfert_port (4243 when missing). Takes "godlock" (at most 10 s).
    int TransferPort();

    // Consumers.
    bool SetConsumer(const std::string& address, int kind, bool on);
    ConsumerEvents GetLiveEvents(const std::string& address);
    ConsumerEvents GetControlEvents(const std::string& address);
    ConsumerEvents GetJobEvents(const std::string& address);
    std::shared_ptr<NamedEvent> GetStatusWaitEvent(const std::string& address);
    // The counter of queued lines of kind 0 or 3 of this collector; null otherwise.
    std::shared_ptr<NamedSemaphore> GetForwardSemaphores(const std::string& address, int kind);
    std::string PeekLiveLine(const std::string& address);
    std::string PeekControlLine(const std::string& address);
    std::string PeekJobLine(const std::string& address);
    bool DropLiveLine(const std::string& address);
    // Removes and returns up to `max` of the oldest live-collect lines (the caller takes one unit
    // of the counter per line, as for peek and drop).
    std::vector<std::string> TakeLiveLines(const std::string& address, std::size_t max);
    // The live-collect lines dropped at the full queue since the last call, per collect name
    // (names beyond the first thousand are counted under "").
    std::map<std::string, std::uint64_t> TakeLiveDropped(const std::string& address);
    // The same for the jobs' queue.
    std::map<std::string, std::uint64_t> TakeJobDropped(const std::string& address);
    bool DropControlLine(const std::string& address);
    bool DropJobLine(const std::string& address);
    // The whole control queue, emptied.
    std::vector<std::string> TakeControlLines(const std::string& address);
    bool SignalLiveEvent(const std::string& address, int index, bool callerHoldsLock);
    bool SignalControlEvent(const std::string& address, int index, bool callerHoldsLock);
    bool SignalJobEvent(const std::string& address, int index, bool callerHoldsLock);
    bool SignalStatusWait(const std::string& address, bool callerHoldsLock);

    // Reload wait of an upload: PrepareReloadWait before UPLCONF puts the reload, upload-failed
    // and link-lost events back to unsignalled; WaitForReload then waits (no lock held) for the
    // end of the reload, "Upload ko", the end of the connection or `timeoutMs`.
    void PrepareReloadWait(const std::string& address);
    ReloadWait WaitForReload(const std::string& address, int timeoutMs = 60000);
    void SetReloadFlag(const std::string& address, bool callerHoldsLock = true);
    void ClearReloadFlag(const std::string& address, bool callerHoldsLock = true);
    void ResetReloadRequested(const std::string& address);
    void ResetReloadDone(const std::string& address);

    // Writes the generated configuration of the collector (configFolder/gen/<name>_godconf.gcf)
    // from the configuration, under "godlock" (at most 10 s). False when not written.
    bool BuildCollectorGodconf(const std::string& address);
    // After a change of the configuration (the console calls it after each write): every collector
    // whose configuration the change altered gets its generated file anew and, when the console held
    // it up to date, is marked "Out Of Date". The names of the collectors so marked. Takes "godlock"
    // unless the caller owns the configuration (holds it, as the writer that calls it does).
    std::vector<std::string> FollowConfigurationChanges(bool callerOwnsGod = false);
    // The whole upload of the generated file: reload events reset, UPLCONF, then the file sent to
    // the collector's transfer port. True when the file went out whole; else `error` says why.
    // Blocks for the transfer: never on the GUI thread. A stop requested through `stop` ends the
    // transfer at once (false, `error` says it was cancelled; the collector keeps the
    // configuration it has); `counters` (may be null) get the bytes sent of the file's size.
    bool UploadConfiguration(const std::string& address, std::string* error = nullptr, std::stop_token stop = {},
                             WorkerCounters* counters = nullptr);
    // DOWNLOAD of the collector's file `remoteName` (a name in its Logs folder) into `localFile`.
    // True when the collector answered and the file arrived; else `error` says why. Blocks for
    // the transfer: never on the GUI thread.
    bool DownloadCollectorFile(const std::string& address, const std::string& remoteName,
                               const std::filesystem::path& localFile, std::string* error = nullptr);

    // Sends CONFCRC (then LISTCOLLECT as a marker) and waits, at most `timeoutMs`, for the answer
    // to that CONFCRC: the up-to-date text it gave (the table's text when no answer came).
    std::string QueryUpToDate(const std::string& address, int timeoutMs = 5000);
    // Whether the collector holds the configuration the console would send it now (its generated
    // file written afresh, its checksum asked with QueryUpToDate): what a collect run by hand or
    // by a job asks before it starts. False for "Out Of Date" (a collector not configured too).
    bool HoldsCurrentConfiguration(const std::string& address);
    // The words of a reload wait that did not end with the collector's reload.
    static std::string ReloadWaitText(ReloadWait outcome);
    // The configuration sent and its reload awaited: UploadConfiguration, then WaitForReload.
    // False with `error` in the words of the failure. Blocks: never on the GUI thread.
    bool SendConfigurationAndReload(const std::string& address, std::string* error = nullptr,
                                    int reloadTimeoutMs = 60000);

    // Counters over all collectors: blocks handled by the receive threads, forwarded lines
    // received, and those a full live-collect queue could not take.
    std::uint64_t BlocksHandled() const { return m_blocks.load(); }
    std::uint64_t ForwardedReceived() const { return m_forwardReceived.load(); }
    std::uint64_t ForwardedDroppedLive() const { return m_forwardDroppedLive.load(); }

private:
    struct Tables;
    void PollerLoop();
    void DropEntryLocked(const std::string& address, std::vector<std::unique_ptr<CollectorEntry>>& dropped);
    static void JoinAndFree(std::vector<std::unique_ptr<CollectorEntry>>& dropped);
    void DisconnectCollector(const std::string& address);
    void ReceiveLoop(std::string address);
    void HandleMessage(const std::string& address, CollectorEntry& entry, const std::string& message);
    // Counts a forwarded line a full queue could not take under its collect's name in `counts`.
    static void CountDrop(std::map<std::string, std::uint64_t>& counts, const std::string& message);
    int ParseInfoReply(const std::string& address, CollectorEntry& entry, const std::string& message);
    // Keeps the answer to a DOWNLOAD ("Info,launched", "Info,Download ko - ...") for DownloadAnswer.
    static void NoteDownloadAnswer(CollectorEntry& entry, const std::string& message);
    int ParseStatusDigits(const std::string& address, CollectorEntry& entry, const std::string& digits);
    void ParseCollList(const std::string& address, const std::string& message);
    void SetDownTexts(const std::string& address);
    void AddCollectRef(const std::string& collect, const std::string& address);
    bool ReleaseCollectRef(const std::string& collect);
    void DropCollectorCollects(const std::string& address);
    CollectorEntry* FindEntry(const std::string& address);
    // The first line of one of the collector's queues (empty when none), and dropping it.
    std::string PeekLine(const std::string& address, std::deque<std::string> CollectorEntry::*queue);
    bool DropLine(const std::string& address, std::deque<std::string> CollectorEntry::*queue);
    // Calls `use` with the entry of `address` (null when unknown or the lock was not had),
    // taking the collectors lock unless the caller holds it already.
    template <typename Use>
    auto WithEntry(const std::string& address, bool callerHoldsLock, Use&& use);
    GodNode& God();
    std::string Table(int which, const std::string& address);
    void SetTable(int which, const std::string& address, const std::string& text);

    Options m_options;
    std::shared_ptr<NamedSemaphore> m_wake;
    std::shared_ptr<NamedSemaphore> m_allCollectors, m_allCollects;
    std::array<std::shared_ptr<NamedSemaphore>, 4> m_tableLocks;   // IPLink, IPStatus, IPConf, IPConfChk
    std::array<std::map<std::string, std::string>, 4> m_tables;
    std::map<std::string, std::unique_ptr<CollectorEntry>> m_collectors;
    std::map<std::string, int> m_runningCollects;
    std::map<std::string, std::string> m_collectOwners;
    // What each collector's latest collect list said of a collect (under "AllCollects"): a
    // collect listed, or counted here and not listed; dropped when this console changes it, until
    // the next list.
    struct ReportedCollect {
        std::string address;
        bool listed = false;
        bool portInUse = false;
    };
    std::map<std::string, ReportedCollect> m_reportedCollects;
    std::thread m_poller;
    std::mutex m_scanLock;   // one scan at a time (the poller thread's, or a caller's)
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_firstScan{false};
    std::atomic<std::uint64_t> m_blocks{0};
    std::atomic<std::uint64_t> m_forwardReceived{0};
    std::atomic<std::uint64_t> m_forwardDroppedLive{0};
};
