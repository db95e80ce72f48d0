#pragma once
// A capture made as the program makes it: a log format of one field saved in
// the filter store, a log applied with the real engine (display, summary and
// data mapping on), and the COUNT of that field over the capture.

#include "common/logformat/FilterStore.h"
#include "console/filters/ApplyTestSupport.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureStream.h"
#include "console/results/SummaryRun.h"
#include "console/results/TupleList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace applied_capture {

// Saves the format `name` whose one field `field` (of format `fmt`) is the
// word `word` of lines split at spaces.
inline void SaveOneFieldFormat(apply_test::OwnedFormat& o, const char* name, const char* field, int fmt, int word)
{
    std::snprintf(o.format.Name, sizeof o.format.Name, "%s", name);
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    FieldDef& def = o.Add(field, fmt);
    def.WordNumber = word;
    def.BaseWordNum = 'b';
    def.WordCount = 1;
    saveFilter(&o.format);
}

// One run of a filter over a log, with its hit lines and capture kept.
struct AppliedLog {
    HitLineList list;
    CaptureSet capture;
    ApplyCounters counters;
    CaptureStream* stream = nullptr;

    // Applies `filter` to `log` with results in `resultFolder`; fails the test
    // (fatally) when the run fails or makes no capture.
    void Run(const std::filesystem::path& resultFolder, const std::string& filter, const std::string& log,
             bool graph = false, bool serial = true, int splitThreads = 0)
    {
        ApplyRequest req;
        req.mode = APPLY_FILTER;
        req.display = req.summary = req.dataMapping = true;
        req.graph = graph;
        req.itemName = filter;
        req.sourcePath = log;
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(resultFolder, "filter", nullptr));
        req.capture = &capture;
        req.serial = serial;
        req.splitThreads = splitThreads;
        ApplyControl control;
        ApplyFilterEngine engine(req, control, counters, nullptr);
        ASSERT_TRUE(engine.Run());
        list.FlushRun(req.runId);
        capture.CloseFiles();
        stream = capture.Stream(0);
        ASSERT_NE(stream, nullptr);
    }
};

// COUNT(field) over the capture of `stream`, the field being the capture's column 1.
inline TupleList CountTuples(const char* field, int fmt, const std::string& filter, const CaptureStream& stream)
{
    TupleList tuples;
    TupleSpec t(1);
    t.SetFieldName(0, field);
    t.SetFieldIndex(0, 1);
    t.SetCaptureColumn(0, 1);
    t.SetFieldType(0, fmt);
    t.SetFunctionName("COUNT");
    tuples.AddTuple(t);
    tuples.SetFilterName(filter);
    tuples.SetSourceName(stream.SourceName());
    return tuples;
}

// Runs the summary of `tuples` over `capturePath` as the program runs it;
// false (with the worker's words in `error`) when it does not finish.
inline bool Summarise(const std::string& capturePath, const TupleList& tuples, std::string* error = nullptr)
{
    SummaryRunRequest request;
    request.capturePath = capturePath;
    request.tuples = tuples;
    ThreadWorker worker(MakeSummaryRunBody(request));
    worker.Start();
    worker.Join();
    if (error)
        *error = worker.ErrorText();
    return worker.State() == WorkerState::Done;
}

}  // namespace applied_capture
