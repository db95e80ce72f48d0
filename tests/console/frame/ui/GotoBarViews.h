/*
 * Fake views that record what the goto and find bars ask of them. Each is a CNavView, so the main
 * frame can show it, and also implements the target interface through which the bar's requests
 * arrive. The log view keeps its calls as words in one list, which preserves their order across
 * kinds; the chart view keeps commands and value searches apart. Tests set the public fields to
 * steer the answers, and the chart's remembered indexes are also written through the interface.
 */
#pragma once
// A filter view and a chart window for the goto and find bars.

#include "console/frame/ui/CNavView.h"
#include "console/frame/ui/GotoBarTargets.h"

#include <string>
#include <vector>

class FakeLogView : public CNavView, public ILogGotoTarget {
    Q_OBJECT
public:
    using CNavView::CNavView;
    std::vector<std::string> calls;
    int tab = 1;
    bool findResult = true;
    void GotoFirstBlock() override { calls.push_back("first"); }
    void GotoLastBlock() override { calls.push_back("last"); }
    void OnGotoLine() override { calls.push_back("line"); }
    void GotoPreviousBlock() override { calls.push_back("previous"); }
    // The count becomes part of the word, so a step of one block reads "next1".
    void GotoNextBlock(int n) override { calls.push_back("next" + std::to_string(n)); }
    int CurrentTab() const override { return tab; }
    void OnFindInFile() override { calls.push_back("find"); }
    void FocusLogList() override { calls.push_back("focus"); }
    bool FindNextInFile() override
    {
        calls.push_back("findNext");
        return findResult;
    }
    bool FindPreviousInFile() override
    {
        calls.push_back("findPrevious");
        return findResult;
    }
};

class FakeChartView : public CNavView, public IChartGotoTarget {
    Q_OBJECT
public:
    using CNavView::CNavView;
    int mode = 0;
    int graphBox = 0;
    bool nonZero = false;
    std::vector<std::string> graphs;
    // Command and column; a column of -1 means that no graph goes with the command.
    std::vector<std::pair<int, int>> commands;
    std::vector<int> valueSearches;
    int RememberedModeIndex() const override { return mode; }
    void SetRememberedModeIndex(int i) override { mode = i; }
    int RememberedGraphBoxIndex() const override { return graphBox; }
    void SetRememberedGraphBoxIndex(int i) override { graphBox = i; }
    bool CurrentChartOrTabNonZero() const override { return nonZero; }
    std::vector<std::string> SelectedTabGraphNames() const override { return graphs; }
    int FindGraph(const std::string& name) const override
    {
        for (size_t i = 0; i < graphs.size(); ++i)
            if (graphs[i] == name)
                return static_cast<int>(i);
        // No exact match, which includes an empty graph list.
        return -1;
    }
    void OnChartCommand(int command, int column) override { commands.emplace_back(command, column); }
    void FindGraphValue(int graph) override { valueSearches.push_back(graph); }
};
