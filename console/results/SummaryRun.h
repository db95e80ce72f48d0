#pragma once
// The summary run that the "Summary" progress dialog watches: the analysis of
// one capture file with a tuple set (phase 1), which writes the temporary
// result files, then, for a mapped tuple set, the data mapping of those
// results (phase 2) through the mapping module's hook. The body runs on a
// ThreadWorker's thread and touches no widget.

#include "console/frame/ProgressWorker.h"
#include "console/results/TupleList.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

struct SummaryRunRequest {
    std::string capturePath;
    TupleList tuples;
    // Whether a mapping rule rewrites a field (empty: none does).
    std::function<bool(const std::string& filter, const std::string& field, const std::string& source)> isFieldMapped;
    // Writes the mapped "_x" results of the analysed capture; false with
    // `error` on failure. Empty: a mapped tuple set has no mapping phase.
    std::function<bool(const std::string& capturePath, const TupleList& tuples, std::stop_token stop,
                       WorkerCounters& counters, std::string& error)>
        mapResults;
    // When given, receives what the functions left out once the analysis is
    // done (SummaryLeftOutNote; "" when nothing).
    std::shared_ptr<std::string> leftOutNote;
};

// Phases published in WorkerCounters::phase (those of the "Summary" dialog).
inline constexpr int kSummaryPhaseAnalysing = 1;
inline constexpr int kSummaryPhaseMapping = 2;
inline constexpr int kSummaryPhaseDone = 3;

// The body of the run: throws std::runtime_error with the message to show
// when the capture holds no record, a result file cannot be written or the
// mapping fails; returns early when stopped.
ThreadWorker::Body MakeSummaryRunBody(SummaryRunRequest request);

// What the functions of an analysed capture left out, one sentence per tuple
// that left values out, such as "MIN(Bytes) left out 4 values out of range."
// ("" when none did). MIN, MAX, AVERAGE, SUM, TOPMAX and TOPMIN leave out the
// numbers their word cannot hold, and hexadecimal values not found.
class CaptureAnalyzer;
std::string SummaryLeftOutNote(const CaptureAnalyzer& analyzer, const TupleList& tuples);

// The data mapping's writer of the mapped "_x" results of a summary, which the
// mapping module installs at start-up (empty until then).
using SummaryMappingWriter = std::function<bool(const std::string& capturePath, const TupleList& tuples,
                                                std::stop_token stop, WorkerCounters& counters, std::string& error)>;
void SetSummaryMappingWriter(SummaryMappingWriter writer);
const SummaryMappingWriter& GetSummaryMappingWriter();
// `tuples` as this console can compute them: a mapped set stays mapped only
// while a mapping writer is installed, since its "_x" results come from it.
TupleList AnalysableTuples(TupleList tuples);

// What a summary result says about the values it counted: "" when no mapping
// rule rewrites a field of its tuples (`isFieldMapped` of the filter, field and
// `source`), else whether it counted the mapped values or the values as
// captured (a summary opened from Data Mapping counts the mapped ones).
std::string SummaryCountedValuesNote(
    const TupleList& tuples, const std::string& source,
    const std::function<bool(const std::string& filter, const std::string& field, const std::string& source)>&
        isFieldMapped);
