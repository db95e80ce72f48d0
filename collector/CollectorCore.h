#pragma once
// The collector's working object: its own settings (Cfg/Gatherholm.gcf),
// the configuration the console uploads (Cfg/TessaronConfiguration.gcf),
// the equipment records and Syslog ports derived from it, the collects
// attached to them with their files in Logs/, the STATUS flags, the reply of
// the last command, the thirteen command handlers and the ping scanner.
// All paths lie under the working folder given at construction.
// Thread-safety: commands, datagrams and configuration loads run on one
// thread (the main loop); the allow-list (IsConsoleAllowed) and the log sink
// may be used from any thread; transfers of DOWNLOAD and UPLCONF and the
// checksums of LOGCRC and CONFCRC run on threads of their own, as does the
// freeing of a configuration a switch replaced; the destructor ends and waits
// for them.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <netinet/in.h>

#include "collector/CollectorMessage.h"
#include "collector/PingScanner.h"
#include "common/config/GodNode.h"
#include "common/logformat/LineSplitter.h"

struct LogFormat;
class DwlUpl;

// One collect started on an equipment record.
struct AttachedCollect {
    std::string equipmentName;
    std::string collectName;
    bool saveOriginal = false;     // SaveOriginal "true": every line to <collect>_org.log
    bool forwardAll = false;       // DisplayOriginal "true": every line to the console
    bool saveFiltered = false;     // SaveFiltered "true": accepted lines to <collect>_filt.log
    bool forwardFiltered = false;  // DisplayFiltered "true" without DisplayOriginal
    LogFormat* filter = nullptr;   // owned (freeFilter); null: no format
    SplitPlanPtr plan;             // the filter compiled for splitting
    AttachedCollect() = default;
    ~AttachedCollect();
    AttachedCollect(const AttachedCollect&) = delete;
    AttachedCollect& operator=(const AttachedCollect&) = delete;
};

// One distinct (address, port) of the uploaded configuration.
struct CollectedEquipment {
    std::string name;
    std::string address;
    int port = 0;
    in_addr_t addressValue = 0;   // network order; valid when addressValid
    bool addressValid = false;
    bool detected = false;
    std::size_t order = 0;        // its place among the records of its configuration
    std::vector<std::unique_ptr<AttachedCollect>> collects;
};

// The equipment records and Syslog ports of one configuration, with their look-ups. Built in
// time that grows with the entries (the look-ups are hashed).
struct EquipmentRecords {
    std::list<CollectedEquipment> list;
    std::unordered_map<std::uint64_t, CollectedEquipment*> byAddress;   // (address, port)
    std::unordered_map<std::string, CollectedEquipment*> byText;       // "address/port"
    std::vector<int> ports;   // in the order the configuration names them
    std::unordered_set<int> portSet;
    // Adds the record of (address, port) unless there is one.
    void Add(const std::string& address, int port, const std::string& name);
    void AddPort(int port);
};

// A configuration read from its file and turned into records, ready to take the place of the one
// in place at once: the heavy part of a switch, done beside the main loop (an upload's thread).
struct PreparedConfiguration {
    GodNode tree;                     // the file's content (Remote_Conf)
    EquipmentRecords records;
    PingScanner::Table hosts;         // the equipment addresses, for the ping scanner
    std::vector<std::string> notes;   // log lines: entries that have no port
};
// The records, ports and hosts of `tree` (a configuration file's content, taken over). Once
// `stop` is set the records are left partly made (the caller then drops them).
std::unique_ptr<PreparedConfiguration> PrepareConfiguration(GodNode&& tree, const std::atomic<bool>* stop = nullptr);
// What tells a file apart from another one at the same path, or the same one written again
// (device, inode, size, times); empty when it cannot be read.
std::string FileIdentity(const std::filesystem::path& path);

class CollectorCore {
public:
    // Result codes of the handlers.
    static constexpr int kRun = 1;
    static constexpr int kStop = 2;
    static constexpr int kRestart = 3;
    static constexpr int kNone = 4;
    static constexpr int kUnknown = 0;
    static constexpr int kError = -1;
    // A refusal whose reply goes first, then a STATUS (a refused upload).
    static constexpr int kStatusAfter = 5;

    using LogLine = std::function<void(const std::string&)>;
    // Bytes of a peer's text (a command, a reply, a name) that a log line quotes.
    static constexpr std::size_t kLoggedPrefix = 80;

    // `root` is the working folder (Cfg/ and Logs/ lie in it); Logs/ is created. `echo` pings
    // one host for the scanner (PingHost when empty), every `pingPeriod`.
    explicit CollectorCore(std::filesystem::path root, PingScanner::Echo echo = {},
                           std::chrono::milliseconds pingPeriod = PingScanner::kRefreshPeriod);
    ~CollectorCore();
    CollectorCore(const CollectorCore&) = delete;
    CollectorCore& operator=(const CollectorCore&) = delete;

    // Where the core's own log lines go (refused names, allow-list changes). Any thread.
    void SetLog(LogLine log);

    // ---- own settings --------------------------------------------------------
    // Loads Cfg/Gatherholm.gcf; false when it is missing or cannot be read. A file read only
    // in part (syntax errors skipped) loads what was read; the first write of the settings
    // then keeps it as "Gatherholm.gcf.damaged" before replacing it.
    bool LoadCoreConfig();
    bool NeedsInterface() const;
    // Stores the chosen interface address (and the name "Collector_<address>" when missing)
    // and writes the settings file; false when the file could not be written.
    bool SaveInterface(const std::string& address);
    // Locals/MonitorPort; -1 when it is missing or not a port number.
    int GetMonitorPort() const;
    std::string GetCollectorName() const;
    // Locals/IPAddr; empty when missing.
    std::string GetInterfaceAddress() const;
    // Whether a console at `address` may be served (Locals/Consoles, else 127.0.0.1 and
    // Locals/UploadedBy, else everybody until a first upload is accepted).
    bool IsConsoleAllowed(const std::string& address) const;
    // A text for the log that says who may connect.
    std::string DescribeConsoles() const;

    // ---- uploaded configuration ----------------------------------------------
    // Takes the configuration an accepted upload prepared, else reads Cfg/TessaronConfiguration.gcf;
    // the collects attached now are attached again where the new one still defines them.
    void LoadConfiguration();
    // Reads the file and prepares it for the collector at Locals/IPAddr; null when it is missing
    // or made for another collector.
    std::unique_ptr<PreparedConfiguration> ReadRemoteConfiguration(const std::filesystem::path& path) const;
    // For each of the ports, the names of its equipment records, for a log line: at most `most`
    // of them, then how many more. One pass over the records.
    std::unordered_map<int, std::string> EquipmentOnPorts(const std::unordered_set<int>& ports,
                                                          std::size_t most = 5) const;
    std::string GetEquipmentAddress(const std::string& equipment) const;

    // ---- commands --------------------------------------------------------------
    // Runs one command line; its reply is left in ReplyText().
    int Dispatch(const std::string& line);
    int OnRun(const std::string& args);
    int OnStop(const std::string& args);
    int OnListEquip(const std::string& args);
    int OnDownload(const std::string& args);
    int OnUploadConf(const std::string& args);
    int OnPing(const std::string& args);
    int OnPingAll(const std::string& args);
    int OnListCollect(const std::string& args);
    int OnStatus(const std::string& args);
    int OnCollect(const std::string& args);
    int OnFiles(const std::string& args);
    int OnLogCrc(const std::string& args);
    int OnConfCrc(const std::string& args);
    // The address of the console that sent the command being run (transfers accept only it).
    void SetCommandPeer(const std::string& address) { m_commandPeer = address; }
    // How long a transfer waits for its client (tests make it short).
    void SetTransferAcceptTimeout(int ms) { m_acceptTimeoutMs = ms; }
    // Downloads that may wait for their client at once, and that may be in progress at once
    // (waiting or sending); one more is refused.
    static constexpr std::size_t kMaxWaitingTransfers = 16;
    static constexpr std::size_t kMaxTransfers = 32;
    // LOGCRC checksums that may be computed at once; one more is refused.
    static constexpr std::size_t kMaxChecksums = 4;
    // Called, from a worker's thread, when a checksum or a download has ended; the main loop then
    // calls FinishChecksum and ReapTransfers. Set before the first command.
    void SetWorkNotify(std::function<void()> notify) { m_workNotify = std::move(notify); }
    // Whether a CONFCRC is being computed: its reply is a STATUS text that only its order tells
    // apart, so the commands that follow it wait until it is answered.
    bool ConfCrcPending() const;
    // Takes one checksum that has ended and leaves its reply in ReplyText; false when none has.
    bool FinishChecksum();
    // Joins the downloads that have ended and gives their memory back.
    void ReapTransfers();
    // UPLCONF receives and checks the file on a thread of its own, beside the main loop: it
    // answers nothing at once. `notify` is called, from that thread, when the upload has ended;
    // the main loop then calls FinishUpload. Set before the first command.
    void SetUploadNotify(std::function<void()> notify) { m_uploadNotify = std::move(notify); }
    // Whether an upload was accepted and has not been finished yet (received, waited for).
    bool UploadPending() const { return m_upload != nullptr; }
    // Whether an upload has ended (received and checked, or failed) and waits for FinishUpload.
    bool UploadEnded() const;
    // Ends the upload that UploadEnded tells of: a configuration received whole, loaded cleanly
    // and made for this collector takes the old one's place, the reply is the STATUS text with
    // its fifth digit 1 and the result kRestart; anything else leaves the old configuration,
    // with the reply "Upload ko - " and the reason, and the result kStatusAfter. kUnknown when
    // no upload has ended.
    int FinishUpload();
    // Ends the upload in progress, if any, and waits for its thread: nothing is installed.
    void AbortUpload();
    // Removes the scratch files of uploads that an earlier run left (a kill -9 during an upload),
    // with a log line. Called at the start, before any upload.
    void RemoveUploadLeftovers();

    // ---- collects --------------------------------------------------------------
    // Attaches the collect to the record of (address, port); false when there is none.
    bool AttachCollect(const std::string& address, int port, const std::string& collect);
    // Detaches the collect (its files archived); false when it was not attached there.
    bool DetachCollect(const std::string& address, int port, const std::string& collect);
    // Called by COLLECT 0 with the collect's Syslog port before the collect stops: the main loop
    // saves what the port holds then, so that what the collect received is in its file.
    void SetBeforeCollectStops(std::function<void(int port)> before) { m_beforeCollectStops = std::move(before); }
    bool MarkDetected(const std::string& address, int port);
    // The record of (sender, port), marked detected; null when there is none.
    CollectedEquipment* MarkDetected(in_addr_t sender, int port);
    // Appends the text as one line to the open file <collect><suffix>: its control bytes
    // escaped ("#012" for a line feed, "#000" for a NUL, as rsyslog writes them; a last line
    // feed dropped), then CR LF. Lines are buffered and written whole, never cut between two
    // writes (what a kill -9 can leave: CollectLogFile.h).
    void WriteLogLine(const std::string& suffix, const std::string& collect, std::string_view text);
    // Writes out what the open log files buffer. A file that cannot take its lines (a full
    // disk) drops them and counts them; the first failure and the recovery are logged once each.
    void FlushLogs();
    // True while some open log file cannot be written (the STATUS saving digit is then 0).
    bool SavingFails() const;
    // Lines that could not be saved since the program started.
    std::uint64_t LinesNotSaved() const { return m_linesNotSaved; }
    // Logs, once the collector stops, the lines that could not be saved: for each file that
    // still cannot be written, its count since it started failing, and the count of the run.
    void ReportLinesNotSaved();
    // Limits of a configuration upload: its size and the time the whole upload may take.
    static constexpr std::uint64_t kMaxConfigBytes = 8 * 1024 * 1024;
    static constexpr int kUploadTimeLimitMs = 60000;
    void SetUploadLimits(std::uint64_t maxBytes, int totalMs)
    {
        m_uploadMaxBytes = maxBytes;
        m_uploadTimeLimitMs = totalMs;
    }
    // Renames Logs/<name> with its creation stamp before ".log"; a taken name keeps the file.
    void RotateLogFile(const std::string& fileName);

    // ---- what runs across a restart ------------------------------------------------
    // The running flag and the attached collects are kept in Cfg/RunningCollects.txt, so that
    // a collector that ends (a stop, a crash, a power cut) goes on collecting at its next start.
    // Writes that file when what runs changed since it was last written or read; false (and a
    // log line) when it cannot be written.
    bool SaveRunState();
    // Attaches again the collects that file lists (those the configuration still defines) and
    // tells whether the collector was running; false when there is no such file.
    bool RestoreRunState();
    // The Syslog ports the configuration file on disk defines, as LoadConfiguration would take
    // them; nullopt when it cannot be read or is not for this collector.
    std::optional<std::vector<int>> ConfigurationFilePorts() const;
    // The Syslog ports of the configuration the next LoadConfiguration takes: those of the
    // accepted upload, else ConfigurationFilePorts().
    std::optional<std::vector<int>> NextConfigurationPorts() const;

    // The Syslog ports of the configuration that the collector could not open (another program
    // holds them): their collects save and forward nothing, which STATUS and LISTCOLLECT say.
    void SetPortsNotOpen(std::unordered_set<int> ports) { m_portsNotOpen = std::move(ports); }
    bool PortOpen(int port) const { return !m_portsNotOpen.count(port); }

    // ---- state read by the main loop -----------------------------------------
    StatusFlags Flags() const;
    bool Running() const { return m_flags.running; }
    bool Configured() const { return m_flags.configured; }
    void ClearConfigReplaced() { m_flags.configReplaced = false; }
    // Sets the "configuration replaced" digit (an accepted upload, the restart it brings);
    // STATUS itself never changes it, whatever its arguments.
    void MarkConfigReplaced() { m_flags.configReplaced = true; }
    const std::string& ReplyText() const { return m_replyText; }
    // A reply made as the console reads it (FILES), sent before ReplyText; null when none. The
    // caller takes it over.
    std::shared_ptr<ReplySource> TakeReplySource() { return std::move(m_replySource); }
    void ClearReply()
    {
        m_replyText.clear();
        m_replySource.reset();
    }
    const std::vector<int>& SyslogPorts() const { return m_records.ports; }
    const std::list<CollectedEquipment>& Equipment() const { return m_records.list; }
    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path CfgFolder() const { return m_root / "Cfg"; }
    std::filesystem::path LogsFolder() const { return m_root / "Logs"; }
    PingScanner& Scanner() { return *m_pingScanner; }
    GodNode& Settings() { return m_settings; }

private:
    // False, with `refusal` as the reply, while no configuration is loaded.
    bool Configured(const char* refusal);
    using Handler = int (CollectorCore::*)(const std::string&);
    void Log(const std::string& line) const;
    bool WriteSettings();
    void RefreshAllowList();
    // Starts the collect from the configuration: 0 attached, 1 not defined, 2 no record.
    // The list of collects is printed on standard output for a COLLECT of a collect it does
    // not hold (`dumpWhenMissing`); never for the collects a reload or a restart attaches again,
    // whose number would make it the whole list once per dropped collect.
    int StartCollect(const std::string& collect, bool dumpWhenMissing = false);
    bool CollectOption(const std::string& collect, const char* key) const;
    GodNode* RemoteNode(std::initializer_list<const char*> path) const;
    // Returns the count of transfers joined.
    std::size_t JoinFinishedTransfers(bool all);
    // Logs/<name> opened as a download or a checksum reads it: never through a link, only a
    // regular file that has no other name. `verb` says what is never done ("sent", "checked").
    struct ServedFile {
        int fd = -1;
        bool badName = false;   // not a bare name inside Logs/
        int openError = 0;      // the open failed (ENOENT: no such file); no refusal then
        std::string refusal;    // "<name>: <why>" when the file is refused
    };
    ServedFile OpenServedFile(const std::string& name, const char* verb);
    // One LOGCRC or CONFCRC whose file is read on a thread of its own.
    struct ChecksumJob {
        bool config = false;        // CONFCRC (else LOGCRC)
        std::string argument;       // CONFCRC: the checksum asked about; LOGCRC: the name
        int fd = -1;                // owned; closed by the thread
        std::uint64_t size = 0;     // the bytes summed: the size when it was asked for
        std::uint32_t crc = 0;
        std::string error;          // a read that failed, written before `ended`
        std::atomic<bool> stop{false};
        std::atomic<bool> ended{false};
        std::thread thread;
    };
    // Starts computing the checksum of `fd` (owned from now on) on a thread of its own.
    bool StartChecksum(std::unique_ptr<ChecksumJob> job);
    struct LogFile;
    // Opens Logs/<name> for appending; a last line without its line end (a write cut by a
    // crash) is cut off first.
    std::unique_ptr<LogFile> OpenLogFile(const std::string& name);
    void FlushLogFile(const std::string& name, LogFile& file);
    void CloseLogFile(const std::string& name);
    // Closes every open log file that no attached collect writes any more: a collect that a
    // new configuration dropped keeps no file open. The file keeps its running name, as after a
    // reload that attaches the collect again: a later attach appends to it.
    void CloseUnusedLogFiles();
    // The record of (address text, port); null when there is none.
    CollectedEquipment* FindRecord(const std::string& address, int port);

    std::filesystem::path m_root;
    int m_lastError = 0;
    std::string m_replyText;
    std::shared_ptr<ReplySource> m_replySource;
    StatusFlags m_flags;
    EquipmentRecords m_records;
    // The records that have collects attached, in record order: STATUS and the saves of what
    // runs look at these, not at every record.
    std::map<std::size_t, CollectedEquipment*> m_attachedRecords;
    // The configuration an accepted upload prepared, taken by the next LoadConfiguration while
    // the configuration file is still the one that upload installed (m_nextConfigurationFile,
    // its FileIdentity then).
    std::unique_ptr<PreparedConfiguration> m_nextConfiguration;
    std::string m_nextConfigurationFile;
    // The prepared configuration, when it still stands for the file on disk.
    const PreparedConfiguration* NextConfiguration() const;
    // Puts `next` in place of the configuration in place (the collects are detached); `next`
    // holds the old one afterwards.
    void InstallConfiguration(PreparedConfiguration& next);
    // Frees a configuration that was replaced (a tree and records of up to some hundred
    // thousand nodes) on a thread of its own; the one before is waited for first.
    void DisposeLater(std::unique_ptr<PreparedConfiguration> old);
    std::thread m_disposal;
    std::map<std::string, std::unique_ptr<LogFile>> m_openLogFiles;
    std::uint64_t m_linesNotSaved = 0;
    std::uint64_t m_uploadMaxBytes = kMaxConfigBytes;
    int m_uploadTimeLimitMs = kUploadTimeLimitMs;
    mutable GodNode m_settings;
    bool m_settingsDamaged = false;    // the settings file was not read whole
    mutable std::mutex m_configLock;   // "SemaphConfig": settings and records
    std::map<std::string, Handler> m_commands;
    std::string m_commandPeer;
    int m_acceptTimeoutMs;

    mutable std::mutex m_allowLock;
    std::vector<std::string> m_consoles;   // empty: every address
    LogLine m_log;

    struct Transfer {
        std::shared_ptr<DwlUpl> transfer;
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        std::shared_ptr<std::atomic<bool>> waiting;   // its client has not connected yet
    };
    std::vector<Transfer> m_transfers;
    std::function<void()> m_workNotify;
    std::vector<std::unique_ptr<ChecksumJob>> m_checksums;   // in the order they were asked for

    // The configuration upload being received (one at a time).
    struct Upload {
        std::shared_ptr<DwlUpl> transfer;
        std::thread thread;
        std::filesystem::path received;   // the scratch file the thread writes
        std::string name;                 // the file name UPLCONF gave, which its refusals name
        std::string peer;                 // the console that asked for it
        std::string error;                // written by the thread before `ended`
        std::unique_ptr<PreparedConfiguration> prepared;   // written by the thread when accepted
        std::atomic<bool> ended{false};
        std::atomic<bool> stop{false};    // the collector stops: the thread ends its work at once
    };
    std::unique_ptr<Upload> m_upload;
    std::function<void()> m_uploadNotify;
    std::string RunStateText() const;
    std::string m_savedRunState;          // the content of the file as last written or read

    std::unique_ptr<PingScanner> m_pingScanner;
    std::unordered_set<int> m_portsNotOpen;
    std::function<void(int port)> m_beforeCollectStops;
};

// The Syslog port of an Equip_List entry, as the equipment records take it.
struct EquipmentPortValue {
    enum class State {
        None,      // the entry has no PortNumber: no port to receive on
        Invalid,   // its PortNumber is not a number from 1 to 65535
        Port,      // `port` holds it
    };
    State state = State::None;
    int port = 0;   // 1 to 65535 when state is Port, else 0
};
EquipmentPortValue EquipmentPort(const GodNode& entry);
// Why an uploaded configuration cannot be taken for its ports: the first Equip_List entry whose
// PortNumber is not a port (its name and its text); empty when every port is one.
std::string ConfigurationPortProblem(const GodNode& root);

// "%d%02d%02d%02d%02d%02d" of the local time of `t`.
std::string FileTimeStamp(std::time_t t);
// The size column of the FILES listing.
std::string FileSizeText(std::uint64_t size);
// Why a file of Logs/ of this type and link count is never served (DOWNLOAD, LOGCRC, and so
// never listed by FILES): only a regular file with no other name is; empty when it is. `verb`
// says what is never done ("sent", "checked").
std::string ServedFileProblem(unsigned mode, std::uint64_t links, const char* verb);
// Why `name` is not the bare name of a file of Logs/ that may be `verb` ("sent", "checked").
std::string BadNameReason(const std::string& name, const char* verb);
