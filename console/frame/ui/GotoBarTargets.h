#pragma once
// What the main frame's goto and find bars need of the two views that use
// them: the filter view (log paging and search) and the chart window (time
// positioning). The views implement these next to CNavView; the frame finds
// them on the shown view with dynamic_cast. UI thread only.

#include <string>
#include <vector>

// The filter view's log paging and search (blocks of 1,000 lines).
class ILogGotoTarget {
public:
    virtual ~ILogGotoTarget() = default;
    virtual void GotoFirstBlock() = 0;
    virtual void GotoLastBlock() = 0;
    virtual void OnGotoLine() = 0;  // asks for a line number
    virtual void GotoPreviousBlock() = 0;
    virtual void GotoNextBlock(int count) = 0;
    virtual int CurrentTab() const = 0;
    virtual void OnFindInFile() = 0;        // the view's find dialog
    virtual void FocusLogList() = 0;        // keyboard focus to the log list
    virtual bool FindNextInFile() = 0;      // false when nothing is found
    virtual bool FindPreviousInFile() = 0;
};

// The chart window's state and operations used by the chart goto bar.
class IChartGotoTarget {
public:
    virtual ~IChartGotoTarget() = default;
    virtual int RememberedModeIndex() const = 0;
    virtual void SetRememberedModeIndex(int index) = 0;
    virtual int RememberedGraphBoxIndex() const = 0;
    virtual void SetRememberedGraphBoxIndex(int index) = 0;
    // True when the index of the current chart or the tab selection is not 0.
    virtual bool CurrentChartOrTabNonZero() const = 0;
    // Graph names of the chart of the selected tab.
    virtual std::vector<std::string> SelectedTabGraphNames() const = 0;
    // Index of the graph of that name in the selected tab's chart, -1 when none.
    virtual int FindGraph(const std::string& name) const = 0;
    // A chart command (0 when the bar gives none) with a graph column (-1 when none).
    virtual void OnChartCommand(int command, int column) = 0;
    // Searches the selected tab's chart for the value of its goto-value dialog
    // in graph `graph` (decimal entry unless the graph holds addresses) and
    // positions the chart, or reports "No value found" (caption "Find Result").
    virtual void FindGraphValue(int graph) = 0;
};
