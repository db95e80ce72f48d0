#pragma once
// The query runs started from the query view: their modeless run windows,
// owned here, pruned when finished, and asked by name (IsQueryRunning).
// GUI thread only.

#include <memory>
#include <string>
#include <vector>

class CQueryRunDlg;

class QueryRuns {
public:
    QueryRuns();
    // Destroys every run (each stops and joins its worker); ends the registration.
    ~QueryRuns();
    QueryRuns(const QueryRuns&) = delete;
    QueryRuns& operator=(const QueryRuns&) = delete;

    // Takes a run window (already started or not).
    CQueryRunDlg* Add(std::unique_ptr<CQueryRunDlg> run);
    // Destroys the runs that no longer run; with `finishedOnly` false, all of them.
    void PruneRuns(bool finishedOnly);
    size_t Count() const { return m_runs.size(); }
    CQueryRunDlg* At(size_t i) const { return m_runs[i].get(); }
    // A run of exactly that name (same bytes) that is running.
    bool IsRunning(const std::string& name) const;

private:
    std::vector<std::unique_ptr<CQueryRunDlg>> m_runs;
};

// Whether the registered query view (the latest QueryRuns alive) runs a query
// of exactly this name; false when there is none.
bool IsQueryRunning(const std::string& name);
