#pragma once
// What the Alerter window shows: per alert that fired, its firings newest
// first (at most a fixed number kept; the firing count goes on), and the sink
// through which alert engines reach the one Alerter of the console.
// AlerterRows is not thread-safe (one owner thread). The installed sink is
// called from analysis and action threads; an implementation hands the calls
// to its GUI thread without waiting for it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// One firing: the alert and five texts.
struct AlerterRow {
    std::string alert;
    std::string date;        // when the alert fired
    std::string module;      // module name, "/", item name
    std::string source;
    std::string lineNumber;
    std::string line;
};

class AlerterRows {
public:
    static constexpr size_t kDefaultKept = 10000;
    explicit AlerterRows(size_t kept = kDefaultKept) : m_kept(kept) {}

    struct Tab {
        std::deque<AlerterRow> rows;   // newest first
        int64_t total = 0;             // firings since the alert's tab was started
    };

    // Puts the row first in its alert's list; true when the alert had none.
    bool Add(AlerterRow row);
    // Takes over the rows of `newer` (added after every row here): they come
    // first, the totals add up, new alerts follow in `newer`'s order.
    void Merge(AlerterRows&& newer);
    const Tab* Find(const std::string& alert) const;
    // The alerts in the order they first fired.
    const std::vector<std::string>& Order() const { return m_order; }
    // "Alert #" of row `i` (0 newest) of an alert's list.
    static int64_t AlertNumber(const Tab& tab, size_t i) { return tab.total - static_cast<int64_t>(i); }
    void Drop(const std::string& alert);
    void Clear();
    bool Empty() const { return m_tabs.empty(); }
    size_t Kept() const { return m_kept; }

private:
    size_t m_kept;
    std::map<std::string, Tab> m_tabs;
    std::vector<std::string> m_order;
};

class AlerterSink {
public:
    virtual ~AlerterSink() = default;
    virtual void AddRow(AlerterRow row) = 0;
    // Show the window when it holds rows; hide it.
    virtual void Popup() = 0;
    virtual void Hide() = 0;
    // The number of actions an engine still has to take (status window).
    virtual void NotifyPending(int64_t count) = 0;
};

// The installed Alerter (a sink that drops everything until one is installed).
AlerterSink& currentAlerter();
// Installs `sink` (not owned; null restores the dropping sink); returns the previous one.
AlerterSink* installAlerter(AlerterSink* sink);

// Popup and Hide on the installed Alerter.
void ShowAlerter();
void HideAlerter();
// The Alerter at the end of an analysis run, whichever kind (a filter or a signature applied, a
// query run, a job's step that checked alerts): shown (when it holds rows) after a run that
// went to its end or was stopped with its result, hidden after one that was cancelled.
// Any thread; never waits.
void AlerterAfterRun(bool ended);
