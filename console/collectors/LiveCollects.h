#pragma once
// The engine of the live collects view: the collects started from it, each
// with its run in a hit-line list, its source file under the result folder's
// tmp/ ("source_<collect>", the run files "session_<collect>"), its log format
// and capture set, and one CollectListener per collector that takes the
// collector's forwarded lines from the poller and hands them to the line
// handling.
// Thread-safety: the line handling and the UI thread's operations are
// serialised by one mutex; listeners run on their own threads and report
// through the lines-changed callback (called on a listener thread, without the
// mutex). The hit-line list is thread-safe itself.

#include "common/logformat/LogFormat.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class CaptureSet;
class GodNode;
class HitLineList;
class NamedEvent;
class ThreadScanner;

struct ForwardedLine {
    std::string collect, line;
};
// "Collect,Network,<collect>,<line>": the collect and the line (commas kept), the first of the
// trailing NUL, CR and LF characters after the last other one removed; nullopt for any other
// message or an empty collect name.
std::optional<ForwardedLine> ParseForwardedLine(std::string_view message);

// What a collect that cannot start says, in the Collect view and in a job's Apply Collect step:
// no collector serves its equipment; the collector refused it; the console has no link to it.
inline constexpr const char* kCollectorNotFoundText = "Error Starting Collect: Collector Not Found.";
inline constexpr const char* kCollectStartErrorText = "Error Starting Collect";
std::string NoLinkToCollectorText(const std::string& address, const std::string& collect);

// The text by which a forwarded line and a line of the collector's saved file are compared: the
// trailing line ends dropped, every other control byte as '#' and three octal digits (as the
// collector saves lines), trailing escaped CR and LF dropped too.
std::string SavedLineKey(std::string_view line);

// The lines of a collector's saved file (keys) that a collect's run missed while its link was
// down: `tail` holds the keys of the last lines the run got before (oldest first), `held` those
// of the first lines that came after it (oldest first; they may be in the file too). The range
// [first, second) of `file` lies after the latest place where the tail (or, when its newest lines
// never reached the file, its older part) ends, and before the first lines that came after.
// Nullopt when the tail is empty or found nowhere: the file does not say what was missed.
std::optional<std::pair<std::size_t, std::size_t>> FindMissedLines(const std::vector<std::string>& file,
                                                                    const std::vector<std::string>& tail,
                                                                    const std::vector<std::string>& held);

// One collector's listener: a thread waiting on the collector's live-collect events.
struct CollectListener {
    std::thread thread;
    int references = 0;
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<NamedEvent> stop;   // the group's event 1, kept by the listener
};

class LiveCollectSession {
public:
    struct Options {
        std::shared_ptr<ThreadScanner> poller;
        HitLineList* list = nullptr;          // where the runs go (not owned)
        std::filesystem::path resultFolder;   // holds tmp/
        // Called on a listener thread after lines were handled (coalesce before touching widgets).
        std::function<void()> linesChanged;
        // Called (on the thread that handled the lines, without the lock) when a batch left a
        // collect whose files could not be written; TakeWriteFailures says which.
        std::function<void()> writeFailed;
    };

    // A collect stopped because one of its files could not be written: it left the running
    // collects (`starts` times, once per start), nothing more is written to its run, and what
    // was written stays. `message` is "Cannot write the file : " and the file.
    struct WriteFailure {
        std::string name;
        std::string message;
        int starts = 0;
    };

    explicit LiveCollectSession(Options options);
    ~LiveCollectSession();   // releases every listener (no stop sent), frees formats and sets
    LiveCollectSession(const LiveCollectSession&) = delete;
    LiveCollectSession& operator=(const LiveCollectSession&) = delete;

    // Sets up a collect's run, log format (none for "(NO FILTER)"; `logs` is the Logs tree, read
    // by buildFilter) and source file. "" on success, else the message to show (nothing kept).
    std::string CreateCollect(const std::string& name, const std::string& filter, GodNode* logs);
    bool HasCollect(const std::string& name) const;
    // Frees the run, the log format and the capture set; the source file closes with the run.
    void CloseCollect(const std::string& name);
    int32_t RunOf(const std::string& name) const;   // -1 when none
    CaptureSet* CaptureOf(const std::string& name) const;
    bool HasFormat(const std::string& name) const;

    // The running collects (a name once per start).
    void AddRunning(const std::string& name);
    bool RemoveRunning(const std::string& name);   // its first occurrence; false when absent
    bool IsRunning(const std::string& name) const;
    std::vector<std::string> Running() const;

    // Starts the collector's listener, or adds a reference to it; an ended listener (its link was
    // lost) is replaced. False when the collector has no entry or the thread cannot start.
    bool ListenConnection(const std::string& address);
    // Drops one reference; the last one unregisters the consumer, stops and joins the thread and
    // removes the listener. True when that happened.
    bool ReleaseListener(const std::string& address);
    bool HasListener(const std::string& address) const;
    bool ListenerRunning(const std::string& address) const;

    // The line handling: source file, log format, marks, capture and the run's sets.
    void HandleCollectLine(const std::string& name, std::string line);
    // ParseForwardedLine then HandleCollectLine; the collect name, or "".
    std::string HandleMessage(std::string_view message);
    // The same for several messages under one hold of the lock; the source files are flushed
    // once at the end. The number of lines handled.
    std::size_t HandleMessages(const std::vector<std::string>& messages);

    // The collects stopped by a write failure since the last call, oldest first.
    std::vector<WriteFailure> TakeWriteFailures();

    // The collector a started collect runs on, and the name of the file in the collector's Logs
    // folder that holds exactly the lines it forwards ("" when it saves none of them): after the
    // link to the collector was lost, the lines that file got meanwhile are fetched from it.
    void SetCollector(const std::string& name, const std::string& address, const std::string& savedFile);
    // Keeps the started collects with their collector once it is back: a listener whose link was
    // lost is replaced when the collector is connected again (the missed lines then fetched), and
    // a collect the collector runs (LISTCOLLECT) while the console lost its count of it, after a
    // reconnection or a configuration upload, is counted again ("COLLECT 1" per start). True when
    // something changed. Meant for a timer of the GUI thread.
    bool FollowCollectors();
    // What the tab says of the collect's last interruption: when the link was lost and how many
    // lines were fetched, or that their number is unknown. "" when there was none.
    std::string GapNotice(const std::string& name) const;
    // Lines fetched from the collector's saved file after interruptions, in all.
    std::uint64_t FetchedOf(const std::string& name) const;
    // Whether the missed lines of the collect are being fetched (its new lines wait meanwhile).
    bool Fetching(const std::string& name) const;

    // Lines of the collect that reached the console but were not shown: the poller's queue was
    // full (counted since the collect's tab was set up; 0 when there is no such collect).
    std::uint64_t DroppedOf(const std::string& name) const;
    // Adds the poller's counts of dropped lines (per collect name) to the collects of the session.
    // True when one of them changed.
    bool AddDropped(const std::map<std::string, std::uint64_t>& dropped);

    // Counters for tests and benchmarks.
    std::uint64_t LinesHandled() const { return m_handled.load(); }

private:
    struct Collect {
        int32_t run = -1;
        std::FILE* source = nullptr;   // owned by the run once handed over
        std::filesystem::path sourcePath;
        std::string name;
        LogFormat* format = nullptr;
        std::unique_ptr<CaptureSet> capture;
        std::uint64_t dropped = 0;
        // Following the collector across a lost link.
        std::string address, savedFile;
        std::array<std::string, 4> tail;   // the last lines handled, a ring
        std::uint64_t lines = 0;           // lines handled in all
        bool linkLost = false;             // since the listener's link was lost, until resumed
        std::string lostAt;                // local time of the loss, "HH:MM:SS"
        bool held = false;                 // new lines wait in `heldLines` while fetching
        std::vector<std::string> heldLines;
        std::string notice;
        std::uint64_t fetched = 0;
    };
    void ListenLoop(std::string address, std::shared_ptr<std::atomic<bool>> running);
    // ListenConnection; a listener replaced without a new start keeps its references only.
    bool Listen(const std::string& address, bool addReference);
    // Lets the held lines of the collects flow without missed lines, the notice saying `why`.
    void ReleaseHeldOf(const std::vector<std::string>& names, const std::string& why);
    // The listener of `address` ended because its link was lost.
    void MarkLinkLost(const std::string& address);
    // Before a new listener on the address starts: the collects whose link was lost hold their
    // new lines when their missed lines can be fetched. The names to fetch for.
    std::vector<std::string> PrepareResume(const std::string& address);
    void FetchMissed(std::string address, std::vector<std::string> names);
    void StartFetch(const std::string& address, std::vector<std::string> names);
    // Handles the held lines of a collect after `missed`, and lets its lines flow again.
    void ReleaseHeld(Collect& c, const std::vector<std::string>& missed, std::vector<Collect*>& touched);
    void FreeCollect(Collect& c);
    bool HandleLocked(const std::string& name, std::string& line, std::vector<Collect*>& touched);
    // Once per batch: flushes the touched collects' source files and stops those whose source,
    // hit-line or capture files could not be written. True when one was stopped.
    bool EndBatchLocked(const std::vector<Collect*>& touched);

    Options m_options;
    mutable std::mutex m_mutex;   // the collects, the running list, the line handling
    std::map<std::string, Collect> m_collects;
    std::vector<std::string> m_running;
    std::vector<WriteFailure> m_failures;
    ParsedLine m_parsed;
    std::string m_marks;   // the field marks of the line being handled
    mutable std::mutex m_listenersLock;   // the listener table (taken before m_mutex, never inside it)
    std::map<std::string, CollectListener> m_listeners;
    std::mutex m_fetchLock;   // the fetch threads (taken alone)
    std::vector<std::thread> m_fetches;
    std::atomic<std::uint64_t> m_handled{0};
};
