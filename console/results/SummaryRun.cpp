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
        if (stop.stop_requested())
            return;
        if (!analyzer.WriteTupleResults())
            throw std::runtime_error(analyzer.GetWriteError());
        if (request.tuples.IsMapped() && request.mapResults) {
            counters.phase = kSummaryPhaseMapping;
            counters.current = 0;
            std::string error;
            if (!request.mapResults(request.capturePath, request.tuples, stop, counters, error) &&
                !stop.stop_requested())
                throw std::runtime_error(error.empty() ? "The data mapping failed" : error);
            if (stop.stop_requested())
                return;
        }
        counters.phase = kSummaryPhaseDone;
    };
}

namespace {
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
