#pragma once
// The Generate Summary step of a job run, and the save of
// a job's summary folder (Summaries/<name>: sum.gcf and the result files).

#include "console/jobs/JobRun.h"

#include <filesystem>
#include <optional>
#include <string>

class CaptureAnalyzer;
class TupleList;

// One field of a log format as a summary lists it.
struct SummaryField {
    std::string name;
    std::string value;  // format text
    int32_t number = 0; // capture column
    int32_t type = 0;   // FieldFormat
};

// The fields of the log format `filter` of Logs/Filters as a saved summary lists them
// (SummaryFieldList): "[Filter Event]" first, then the elements of "Data" whose "Format" is
// one a summary keys on, each with its "Value". Caller holds "godlock". Nullopt when the
// format is missing or its "Data" is not a list.
std::optional<std::vector<SummaryField>> JobSummaryFields(const std::string& filter);

// A new folder name under `folder` made of `name`, with " (2)", " (3)" ... appended when that
// folder exists already; nullopt when the name is not a plain folder name.
std::optional<std::string> FreshResultName(const std::filesystem::path& folder, const std::string& name);

// The job's summary name "%s-%d %s %02d-%02d-%04d %02d-%02d-%02d".
std::string JobResultName(const std::string& job, int stage, const std::string& definition, std::time_t now);

// Writes the summary folder `name` under resultFolder/Summaries from the analyzer's results and
// tuple set. False, with `error` set and the folder removed, on any failure.
bool SaveJobSummary(const CaptureAnalyzer& analyzer, const TupleList& tuples, const std::string& name,
                    const std::string& comment, const GodNode* rules, const JobStepServices& services,
                    const std::string& resultFolder, std::string& error);

bool GenerateSummaryStep(JobEngine::Run& run, const SubJob& step, int stage, std::string& generated);
