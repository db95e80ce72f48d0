// The nginx access log of the log tests applied with a filter that captures
// the client address: a Summary COUNT by client and Save Fields by client both
// give the counts of `awk '{print $1}' | sort | uniq -c`, and a saved summary
// of the result shows the same cells when opened again.
#include "support/TestPaths.h"
#include "console/filters/ApplyTestSupport.h"

#include "SummaryTestFiles.h"
#include "common/logformat/FilterStore.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureStream.h"
#include "console/results/ResultGrid.h"
#include "console/results/SaveFieldsModel.h"
#include "console/results/SummaryFolder.h"
#include "console/results/SummaryRun.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

std::map<std::string, std::string> CountsOfExport(const std::string& text)
{
    std::map<std::string, std::string> counts;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab = line.find('\t');
        counts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return counts;
}

std::map<std::string, std::string> CountsOfUniq(const std::string& text)
{
    std::map<std::string, std::string> counts;
    std::istringstream in(text);
    for (std::string count, value; in >> count >> value;)
        counts[value] = count;
    return counts;
}

TEST(SummaryOverNginx, CountByClientEqualsUniq)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    apply_test::SetUpApplyConfiguration(prompt, scratch.path());
    apply_test::OwnedFormat o;
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->nginx");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    FieldDef& client = o.Add("Client", FF_IPV4);
    client.WordNumber = 1;
    client.BaseWordNum = 'b';
    client.WordCount = 1;
    saveFilter(&o.format);

    const std::string log = std::string(TESS_TEST_DATA) + "/../../logs/data/nginx_access.log";
    HitLineList list;
    CaptureSet capture;
    ApplyRequest req;
    req.mode = APPLY_FILTER;
    req.display = req.summary = req.dataMapping = req.graph = true;
    req.itemName = "(NoType)->nginx";
    req.sourcePath = log;
    req.hitLines = &list;
    req.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
    req.capture = &capture;
    req.serial = true;
    ApplyControl control;
    ApplyCounters counters;
    ApplyFilterEngine engine(req, control, counters, nullptr);
    ASSERT_TRUE(engine.Run());
    list.FlushRun(req.runId);
    capture.CloseFiles();
    CaptureStream* stream = capture.Stream(0);
    ASSERT_NE(stream, nullptr);

    const auto expected =
        CountsOfUniq(summary_test::RunPipeline({{"awk", "{print $1}"}, {"sort"}, {"uniq", "-c"}}, log));
    ASSERT_GT(expected.size(), 3u);

    // Summary COUNT(Client).
    TupleList tuples;
    TupleSpec t(1);
    t.SetFieldName(0, "Client");
    t.SetFieldIndex(0, 1);
    t.SetCaptureColumn(0, 1);
    t.SetFieldType(0, FF_IPV4);
    t.SetFunctionName("COUNT");
    tuples.AddTuple(t);
    tuples.SetFilterName("(NoType)->nginx");
    tuples.SetSourceName(stream->SourceName());
    SummaryRunRequest request;
    request.capturePath = stream->CapturePath().string();
    request.tuples = tuples;
    ThreadWorker worker(MakeSummaryRunBody(request));
    worker.Start();
    worker.Join();
    ASSERT_EQ(worker.State(), WorkerState::Done) << worker.ErrorText();
    ResultGrid grid(scratch.path());
    grid.AddResult(*stream, stream->SourceName(), tuples);
    grid.Reload();
    const std::string out = (scratch.path() / "summary.txt").string();
    ASSERT_TRUE(grid.ExportText(out, ResultGrid::kExportResult));
    EXPECT_EQ(CountsOfExport(summary_test::ReadAll(out)), expected);

    // Saved and opened again: the same cells.
    std::string error;
    ASSERT_TRUE(SaveAsSummary(grid, scratch.path().string(), "clients", "", &error)) << error;
    ResultGrid reopened(scratch.path());
    reopened.AddSource(OpenSavedSummary(scratch.path(), "clients"));
    reopened.Reload();
    ASSERT_EQ(reopened.RowCount(), grid.RowCount());
    for (int64_t r = 0; r < grid.RowCount(); ++r)
        for (int32_t c = 0; c < grid.ColumnCount(); ++c)
            ASSERT_EQ(reopened.GetCellText(r, c), grid.GetCellText(r, c));

    // Save Fields by Client, with the count.
    const TupleList fields = AnalysableTuples(SaveFieldsTuples(*stream, {"Client"}));
    request.tuples = fields;
    ThreadWorker again(MakeSummaryRunBody(request));
    again.Start();
    again.Join();
    ASSERT_EQ(again.State(), WorkerState::Done) << again.ErrorText();
    ResultGrid saved(scratch.path());
    saved.AddResult(*stream, stream->SourceName(), fields);
    saved.Reload();
    const std::string fieldsOut = (scratch.path() / "fields.log").string();
    ASSERT_TRUE(saved.ExportText(fieldsOut, ResultGrid::kExportResult));
    EXPECT_EQ(CountsOfExport(summary_test::ReadAll(fieldsOut)), expected);
    installPrompt(nullptr);
    g_god.clear();
}

}  // namespace
