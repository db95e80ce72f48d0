#pragma once
// The choices of the diagram and table item dialogs over saved summaries:
// which source a definition may use, the summaries offered (saved results
// under <ResultPath>/Summaries/<name>/sum.gcf, or the definitions of
// process/Summary_List), a summary's variables (one per usable tuple), the
// diagram kinds a variable fits and the sort fields of a Bubble.
// Thread-safe (no state); the caller holds "godlock" around the Summary_List.

#include "common/config/GodNode.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

enum class SummarySource { Result, Definition };

// The source radios for g_reportType: 0 both usable, "Result" checked; 1 "Result" only;
// 2 and more "Definition" only.
struct SourceRadios {
    bool resultChecked = true, resultEnabled = true;
    bool definitionChecked = false, definitionEnabled = true;
};
SourceRadios SourceRadiosFor(int reportType);

// The summaries offered, sorted by name. Definition: the entries of `summaryList` whose
// "field_param" is a list. Result: the folders of <resultPath>/Summaries (not beginning with '.')
// whose sum.gcf loads. Nothing without a string-keyed `summaryList` when `needList` is set.
std::vector<std::string> ListItemSummaries(const GodNode* summaryList, const std::filesystem::path& resultPath,
                                           SummarySource source, bool needList);

// The summary of that whole name: a copy of the Summary_List entry, or the loaded sum.gcf of the
// folder (a name that is no single folder name under Summaries is refused). Null when none.
std::unique_ptr<GodNode> LoadItemSummary(const GodNode* summaryList, const std::filesystem::path& resultPath,
                                         SummarySource source, const std::string& name);

// One variable: its label ("COUNT(srcip | dstip)", "TOPMAX(10)(srcip)") and its tuple's index.
struct VariableRow {
    std::string label;
    int32_t tuple = 0;
};
// The variables of a summary in tuple order; SUM, SQUARE, ROOT and AVERAGE give none.
std::vector<VariableRow> VariableRows(const GodNode& summary);

// The kinds a variable fits: one field every kind but Bubble ("2D Vertical Bar" by default),
// two fields Bubble only, more none (defaultRow -1).
struct KindChoice {
    std::vector<std::string> kinds;
    int defaultRow = -1;
};
KindChoice KindsForVariable(const std::string& label);

// The two field names of a two-field label in name order; empty otherwise.
std::vector<std::string> BubbleSortNames(const std::string& label);
