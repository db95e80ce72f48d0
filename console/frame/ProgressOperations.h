#pragma once
// The long operations of a run's line list and of the result grid that the
// console runs behind its progress dialogs (WorkerProgressDlg and its
// siblings), and the three counters through which the dialog follows them.
// The operations run on the dialog's worker thread: they never touch a widget
// (a hit to select is handed to the GUI thread), and they end early once the
// stop token is set or the done flag reads 1.

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>

// Where an operation publishes its progress; the counters live in the object
// that runs the operation, which keeps them for its next operation.
// done: 0 while running, 1 finished, 2 finished without finding what it
// sought; the dialog writes 1 when the user ends it. Thread-safe.
struct ProgressCounterRefs {
    std::atomic<int32_t>* done = nullptr;
    std::atomic<int64_t>* current = nullptr;
    std::atomic<int64_t>* total = nullptr;
    bool valid() const { return done && current && total; }
};

// A set of counters held by value.
struct OperationCounters {
    std::atomic<int32_t> done{0};
    std::atomic<int64_t> current{0};
    std::atomic<int64_t> total{0};
    ProgressCounterRefs Refs() { return {&done, &current, &total}; }
};

// The lines of a run shown by a hit-line list (log, signature, query and
// collect views). A view adapts its list to this interface.
class HitLineOperations {
public:
    virtual ~HitLineOperations() = default;
    // The counters of the set shown; false while no set is shown. GUI thread.
    virtual bool GetProgressCounters(ProgressCounterRefs& out) = 0;
    // Text searches: mode bits 1 case-sensitive, 2/4/8/16 word mode Sentence,
    // All, Some, None, 32 start behind the selected row; `fromEdge` starts at
    // the first (forward) or the last (backward) row. Sets done to 1 after a
    // hit, 2 at the end without one.
    virtual void FindTextForward(const std::string& text, int mode, bool fromEdge, std::stop_token stop) = 0;
    virtual void FindTextBackward(const std::string& text, int mode, bool fromEdge, std::stop_token stop) = 0;
    // Goes to a line (counted from 1): done 1, or 2 beyond the end.
    virtual void SeekLine(int64_t line, std::stop_token stop) = 0;
    // Writes the lines of the set `setKey` to `path`: done 1 at the end.
    virtual void SaveLines(const std::string& path, int setKey, std::stop_token stop) = 0;
};

// The text search of the result grid (summary results).
class ResultGridOperations {
public:
    virtual ~ResultGridOperations() = default;
    virtual bool GetSearchCounters(ProgressCounterRefs& out) = 0;  // GUI thread
    // Searches in direction 0 to 4 (as the grid's find commands pass it); worker thread.
    virtual void SearchText(int direction, std::stop_token stop) = 0;
    virtual void CancelSearch() = 0;                                // GUI thread
    virtual void RepaintAfterSearch() = 0;  // GUI thread, once the search has ended
};
