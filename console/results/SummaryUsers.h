#pragma once
// Which report definitions show a summary: asked before a summary is deleted,
// so that the question can say which reports would lose their data.
// Thread-safety: reads the node it is given; the caller holds "godlock" when
// that node is part of the configuration database.

#include <string>
#include <vector>

class GodNode;

// The names of the report definitions of `reportList` (process/Report_List; null or not a map:
// none) that have a diagram or table item on the summary `name`, in key order. A saved summary
// (`savedSummary`) is shown by reports made on summary results ("report_type" 1); a summary
// definition by the others, whose job steps generate it first.
std::vector<std::string> ReportsUsingSummary(const GodNode* reportList, const std::string& name, bool savedSummary);

// The question asked before deleting summary `name`: "Are you sure you want to delete Summary
// "<name>" ?", preceded, when `reports` is not empty, by the reports that use it.
std::string DeleteSummaryQuestion(const std::string& name, const std::vector<std::string>& reports);
