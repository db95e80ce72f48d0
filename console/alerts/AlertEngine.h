#pragma once
// AlertEngine: checks the active alerts of a snapshot against every line of
// one analysis run. An alert that holds adds a row to the Alerter, writes one
// alert-log entry per action and queues its actions for the engine's own
// action thread, which carries them out while the analysis goes on; the
// destructor returns once every queued action was taken.
//
// Per line the work is small and allocation-free until an alert holds: rules
// are compiled once, each log format's fields are resolved to value slots once,
// the trigger text of each alert is made once per format, and the value text
// only when the alert holds.
//
// Thread-safety: CheckEvent runs on one analysis thread at a time; the action
// thread is the engine's own. Engines share g_alertLineSerial, the installed
// Alerter, the popup queue and the alert log, which are thread-safe.

#include "common/logformat/LineSplitter.h"
#include "console/alerts/AlertSnapshot.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AlertLog;
class ActionTaker;
struct AlertPlan;

// Increased by one for every line an engine looks at (process-wide).
extern std::atomic<uint32_t> g_alertLineSerial;

// "%02d/%s/%04d %02d:%02d:%02d" (day, "Jan".."Dec", year, time) in local time.
std::string AlertDate(time_t t);

// Appended to the action name of the log entry of a firing that was merged into a waiting request.
inline constexpr const char* kMergedActionSuffix = " (merged)";

class AlertEngine : public AlertCheck {
public:
    explicit AlertEngine(const AlertSnapshot& snapshot);
    // Finish, then frees the engine.
    ~AlertEngine() override;
    AlertEngine(const AlertEngine&) = delete;
    AlertEngine& operator=(const AlertEngine&) = delete;

    void CheckEvent(const LogFormat* format, const char* line, int length, int result,
                    const ParsedLine* parsed) override;

    // Waits until every queued action was taken and ends the action thread;
    // no line may be checked afterwards.
    void Finish();

    struct Stats {
        int64_t fired = 0;        // alerts that held
        int64_t logged = 0;       // entries written
        int64_t queued = 0;       // requests queued
        int64_t merged = 0;       // firings merged into a waiting request (logged as merged)
        int64_t maxQueue = 0;     // highest queue length
        int64_t taken = 0;        // requests carried out
        int64_t takenFirings = 0; // firings the requests carried out stood for (taken + merged into them)
        int64_t mailsSent = 0;
        int64_t smtpConnections = 0;
    };
    Stats GetStats() const;
    // Names of the compiled (active) alerts, in name order.
    std::vector<std::string> CompiledAlerts() const;

    // Tests: holds the action thread before its next request until released.
    void HoldActions(bool hold);
    // How long an unused SMTP connection stays open (30 s).
    void SetMailIdle(std::chrono::milliseconds idle) { m_mailIdle = idle; }

    struct Rule;
    struct Alert;
    struct FormatPlan;

private:
    struct Request {
        int32_t type = 0;
        std::string name;
        const GodNode* action = nullptr;
        size_t slot = 0;    // (alert, action) index
        int64_t count = 1;  // the firings it stands for
    };
    void Compile();
    FormatPlan& PlanFor(const LogFormat* format, int count, const ParsedLine& parsed);
    void RefreshSources(const char* sourceText);
    bool Evaluate(Alert& alert, const FormatPlan& plan, size_t index, const ParsedLine& parsed, int count,
                  uint32_t serial);
    bool Gate(Alert& alert, const AlertPlan& plan, const ParsedLine& parsed, uint32_t serial);
    void Fire(Alert& alert, const FormatPlan& plan, size_t index, const char* line, int length,
              const ParsedLine& parsed);
    // Queues the action, or merges the firing into the request of the same alert and action
    // that still waits; true when merged.
    bool Queue(const Alert& alert, size_t k, const GodNode& copy);
    void ActionThread(std::stop_token stop);

    AlertSnapshot m_snapshot;
    std::vector<std::unique_ptr<Alert>> m_alerts;
    std::vector<std::unique_ptr<FormatPlan>> m_plans;
    FormatPlan* m_lastPlan = nullptr;
    std::string m_source;                 // the source text the applies flags are for
    const char* m_sourcePointer = nullptr;
    std::vector<uint8_t> m_applies;
    std::vector<uint32_t> m_candidates;   // alerts whose gate text matched this line
    bool m_logFailureShown = false;
    std::shared_ptr<AlertLog> m_log;
    std::string m_valueText;

    mutable std::mutex m_queueLock;
    std::condition_variable m_queueWake;
    std::deque<Request> m_queue;
    std::vector<Request*> m_waiting;      // per (alert, action): its request in the queue, or null
    bool m_stop = false;
    bool m_hold = false;
    std::chrono::milliseconds m_mailIdle{30000};
    Stats m_stats;
    std::unique_ptr<ActionTaker> m_taker;
    std::jthread m_thread;                // last: joined first
};
