/*
 * Builds the work of a summary run and the sentences that go with its results. The body analyses
 * the capture, writes the tuple results, fills in the left-out note and then, for a mapped set,
 * calls the request's mapping hook, publishing its phase in the counters. The installed mapping
 * writer is one process-wide value; while it is empty, AnalysableTuples turns a mapped set into a
 * plain one.
 */
#include "console/results/SummaryRun.h"

#include "console/results/CaptureAnalyzer.h"

#include <stdexcept>

ThreadWorker::Body MakeSummaryRunBody(SummaryRunRequest request)
{
    return [request = std::move(request)](std::stop_token stop, WorkerCounters& counters) {
        CaptureAnalyzer analyzer(request.capturePath, request.isFieldMapped);
        if (analyzer.GetRecordCount() == 0)
            throw std::runtime_error("There is nothing to summarize.");
        analyzer.SetTuples(request.tuples);
        counters.total = analyzer.GetRecordCount() + 1;
        counters.current = 0;
        counters.phase = kSummaryPhaseAnalysing;
        analyzer.Run(&counters.current, stop);
        // A stopped run returns here, so WriteTupleResults is not called on a partial analysis.
        if (stop.stop_requested())
            return;
        if (!analyzer.WriteTupleResults())
            throw std::runtime_error(analyzer.GetWriteError());
        if (request.leftOutNote)
            *request.leftOutNote = SummaryLeftOutNote(analyzer, request.tuples);
        if (request.tuples.IsMapped() && request.mapResults) {
            counters.phase = kSummaryPhaseMapping;
            counters.current = 0;
            std::string error;
            // A hook that returns false because it was stopped has not failed, so only a false
            // without a stop throws.
            if (!request.mapResults(request.capturePath, request.tuples, stop, counters, error) &&
                !stop.stop_requested())
                throw std::runtime_error(error.empty() ? "The data mapping failed" : error);
            if (stop.stop_requested())
                return;
        }
        counters.phase = kSummaryPhaseDone;
    };
}

std::string SummaryLeftOutNote(const CaptureAnalyzer& analyzer, const TupleList& tuples)
{
    std::string note;
    for (int32_t i = 0; i < tuples.GetCount(); ++i) {
        const SummaryFunction* function = analyzer.GetFunction(i);
        const int64_t leftOut = function != nullptr ? function->GetLeftOutCount() : 0;
        // The event count belongs to the whole analysis, so the same number stands in the sentence
        // of each tuple that has a function. Without a function both counts are 0 and the tuple is
        // skipped, which keeps the calls on function below from a null pointer.
        const int64_t events = function != nullptr ? analyzer.GetEventsLeftOut() : 0;
        if (leftOut == 0 && events == 0)
            continue;
        const TupleSpec& tuple = tuples.GetTuple(i);
        if (!note.empty())
            note += " ";
        note += tuple.GetFunctionName() + "(" + (tuple.GetFieldCount() > 0 ? tuple.GetFieldName(0) : "") + ") " +
                value_marks::LeftOutWords(function->GetLeftOutCount(value_marks::kLeftOutOfRange),
                                          function->GetLeftOutCount(value_marks::kLeftNotFound),
                                          function->GetLeftOutCount(value_marks::kLeftUnknown), events) +
                ".";
    }
    return note;
}

namespace {
// A static inside the function is made on the first call, so a writer installed while other
// globals are still being built finds it ready.
SummaryMappingWriter& MappingWriter()
{
    static SummaryMappingWriter writer;
    return writer;
}
}  // namespace

void SetSummaryMappingWriter(SummaryMappingWriter writer)
{
    MappingWriter() = std::move(writer);
}

const SummaryMappingWriter& GetSummaryMappingWriter()
{
    return MappingWriter();
}

TupleList AnalysableTuples(TupleList tuples)
{
    if (tuples.IsMapped() && !MappingWriter())
        tuples.SetMapped(false);
    return tuples;
}

std::string SummaryCountedValuesNote(
    const TupleList& tuples, const std::string& source,
    const std::function<bool(const std::string& filter, const std::string& field, const std::string& source)>&
        isFieldMapped)
{
    if (!isFieldMapped)
        return {};
    std::string fields;
    for (int32_t t = 0; t < tuples.GetCount(); ++t) {
        const TupleSpec& spec = tuples.GetTuple(t);
        for (int32_t i = 0; i < spec.GetFieldCount(); ++i) {
            const std::string& name = spec.GetFieldName(i);
            if (name.empty() || name == "[Filter Event]" || !isFieldMapped(tuples.GetFilterName(), name, source))
                continue;
            // The quotes belong to the search: "Bytes" is not found in "BytesIn", so a field is
            // skipped only when its own full name is already listed.
            if (fields.find("\"" + name + "\"") != std::string::npos)
                continue;
            fields += (fields.empty() ? "\"" : ", \"") + name + "\"";
        }
    }
    if (fields.empty())
        return {};
    if (tuples.IsMapped())
        return "Counted the mapped values of " + fields;
    return "Counted the values of " + fields +
           " as captured, not their mapped values: open the Summary from Data Mapping to count those";
}
