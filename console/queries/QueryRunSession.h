#pragma once
// One run of a query from the query view: what its run dialog shows and does
// (counters, elapsed seconds, pause, resume, stop, cancel) without any widget.
// The session owns the runner, the worker thread, the capture set and the
// hit-line run until it hands them to the view as a result (Stop, or OK
// after completion); whatever it did not hand over goes when it is destroyed.
//
// Thread-safety: every method belongs to the GUI thread; the worker only runs
// the runner, whose messages are queued for TakeMessages.

#include "console/queries/QueryRunner.h"
#include "console/results/CaptureSet.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CaptureSet;
class HitLineList;

// Bits of a result's flags.
enum QueryResultFlags : int32_t { QUERY_RESULT_LINES = 0x100, QUERY_RESULT_CAPTURE = 0x200 };

struct QueryRunSetup {
    QueryDefinition query;
    std::string name;                    // the query name ("Temporary Query" when empty)
    bool display = true;                 // hit lines
    bool graph = true;                   // capture set
    std::filesystem::path resultFolder;  // runs are written in its tmp
    HitLineList* hitLines = nullptr;     // the view's list (outlives the session)
    QueryRunOptions options;
    // History entries (action, item, detail) of module "requester"; may be empty. Every run
    // that was started ends with one of Finished, Failed (the detail says why) or Stop.
    std::function<void(int action, const std::string& item, const std::string& detail)> history;
};

// A finished run handed to the view: its hit-line run (-1 none) and capture set.
struct QueryRunResult {
    int32_t runId = -1;
    std::unique_ptr<CaptureSet> capture;
    std::string title = "Requester Result";
    int32_t flags = 0;
};

class QueryRunSession {
public:
    enum class State { Created, Running, Completed, Ended };
    enum class TimerOutcome { Running, Completed, Failed, Idle };

    explicit QueryRunSession(QueryRunSetup setup);
    // Resumes a paused run, stops it and waits for the worker.
    ~QueryRunSession();
    QueryRunSession(const QueryRunSession&) = delete;
    QueryRunSession& operator=(const QueryRunSession&) = delete;

    // Opens the run: source size, capture set, hit-line run, history "Run",
    // worker started. Returns what to tell the user now ("Unable to display
    // results" when no hit-line run could be made; the run goes on).
    std::vector<std::string> Start();
    // The one-second timer: counts a second while running and not paused,
    // then tells whether the run completed (0, history "Finished") or failed
    // (1, history "Failed" with the run's last message; the run has ended).
    TimerOutcome OnTimer();
    // Called on the worker's thread once its run has ended, so that the end
    // can be taken up at once rather than at the next tick. Set before Start.
    void SetEndHook(std::function<void()> hook) { m_endHook = std::move(hook); }
    // Pause / Resume, with their history entries.
    void TogglePause();
    // Stop: the run ends after its current line; its result is handed over,
    // unless the run failed (TakeMessages then says why; history "Failed").
    std::optional<QueryRunResult> Stop();
    // Cancel (also the close box): a running run is stopped without result
    // (history "Stop", or "Failed" when it had failed); a completed one hands
    // its result (the OK button).
    std::optional<QueryRunResult> Cancel();

    // Messages of the worker (such as "Cannot open source log"), once each.
    std::vector<std::string> TakeMessages();

    State GetState() const { return m_state; }
    bool IsRunning() const { return m_state == State::Running; }
    bool IsPaused() const { return m_paused; }
    bool IsCompleted() const { return m_state == State::Completed; }
    // Time the run has worked, paused stretches left out, until its worker ended.
    int64_t ElapsedMilliseconds() const;
    int32_t ElapsedSeconds() const { return static_cast<int32_t>(ElapsedMilliseconds() / 1000); }
    const std::string& Name() const { return m_setup.name; }
    int32_t RunId() const { return m_runId; }
    // "Processing : <n>%" while the run goes on, "Query Completed" after it.
    std::string StatusText() const;
    // "<file name> (<size / 1024, one decimal> KB)".
    std::string SourceLabel() const;
    int64_t LinesRead() const;
    int64_t Matched() const;
    int64_t Unmatched() const;
    // Lines read per second of the elapsed time, to the millisecond (the lines read while no
    // millisecond has passed).
    int64_t Rate() const;
    const QueryRunner* Runner() const { return m_runner.get(); }

private:
    void Join();
    QueryRunResult Hand();
    void Record(int action, const std::string& detail = {}) const;
    // History "Failed" with the last message of the run.
    void RecordFailure();

    QueryRunSetup m_setup;
    std::unique_ptr<CaptureSet> m_capture;
    std::unique_ptr<QueryRunner> m_runner;
    std::function<void()> m_endHook;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_exitCode{0};
    std::mutex m_messageLock;
    std::vector<std::string> m_messages;
    State m_state = State::Created;
    bool m_paused = false;
    bool m_handed = false;
    // The run's clock: the stretches before the current one, and the start of the current one
    // while it runs (not paused); the worker's end, in steady-clock ticks, stops it.
    int64_t m_elapsedBefore = 0;
    std::chrono::steady_clock::time_point m_since{};
    bool m_timing = false;
    std::atomic<int64_t> m_endedAt{0};
    void StopClock();
    int32_t m_runId = -1;
    uint64_t m_sourceSize = 0;
    std::string m_sourceName;
};
