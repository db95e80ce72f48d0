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

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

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

// The request paths of an nginx log with one line per path, applied with a
// filter that captures the path (the split on the loop's thread or ahead of
// it), summed by a COUNT of the path and exported as the result grid shows it:
// the count of each cell.
std::map<std::string, std::string> CountPathsByApply(const std::vector<std::string>& paths, bool serial,
                                                     int64_t* rows = nullptr)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    apply_test::SetUpApplyConfiguration(prompt, scratch.path());
    apply_test::OwnedFormat o;
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->paths");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    FieldDef& path = o.Add("Path", FF_VARIABLE_STRING);
    path.WordNumber = 7;
    path.BaseWordNum = 'b';
    path.WordCount = 1;
    saveFilter(&o.format);
    const std::string log = (scratch.path() / "access.log").string();
    {
        std::ofstream out(log, std::ios::binary);
        for (const std::string& p : paths)
            out << "10.0.0.1 - - [01/Dec/2025:10:00:00 +0000] \"GET " << p << " HTTP/1.1\" 200 12 \"-\" \"curl\"\n";
    }
    HitLineList list;
    CaptureSet capture;
    ApplyRequest req;
    req.mode = APPLY_FILTER;
    req.display = req.summary = req.dataMapping = req.graph = true;
    req.itemName = "(NoType)->paths";
    req.sourcePath = log;
    req.hitLines = &list;
    req.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
    req.capture = &capture;
    req.serial = serial;
    req.splitThreads = 2;
    ApplyControl control;
    ApplyCounters counters;
    ApplyFilterEngine engine(req, control, counters, nullptr);
    EXPECT_TRUE(engine.Run());
    EXPECT_EQ(counters.matched, static_cast<int64_t>(paths.size()));
    list.FlushRun(req.runId);
    capture.CloseFiles();
    CaptureStream* stream = capture.Stream(0);
    if (stream == nullptr) {
        ADD_FAILURE() << "no capture";
        return {};
    }

    TupleList tuples;
    TupleSpec t(1);
    t.SetFieldName(0, "Path");
    t.SetFieldIndex(0, 1);
    t.SetCaptureColumn(0, 1);
    t.SetFieldType(0, FF_VARIABLE_STRING);
    t.SetFunctionName("COUNT");
    tuples.AddTuple(t);
    tuples.SetFilterName("(NoType)->paths");
    tuples.SetSourceName(stream->SourceName());
    SummaryRunRequest request;
    request.capturePath = stream->CapturePath().string();
    request.tuples = tuples;
    ThreadWorker worker(MakeSummaryRunBody(request));
    worker.Start();
    worker.Join();
    EXPECT_EQ(worker.State(), WorkerState::Done) << worker.ErrorText();
    ResultGrid grid(scratch.path());
    grid.AddResult(*stream, stream->SourceName(), tuples);
    grid.Reload();
    const std::string out = (scratch.path() / "summary.txt").string();
    EXPECT_TRUE(grid.ExportText(out, ResultGrid::kExportResult));
    if (rows)
        *rows = grid.RowCount();
    installPrompt(nullptr);
    g_god.clear();
    return CountsOfExport(summary_test::ReadAll(out));
}

// Request paths longer than a dictionary text (255 bytes) are counted under
// their cut form (the first 252 bytes and the mark "…"), the same way whether
// the split runs on the loop's thread or ahead of it; a path of 253 bytes
// fits and is counted apart. The result's cells, at most 199 bytes, show the
// mark where they cut a value, on screen and in the export.
TEST(SummaryOverNginx, LongValuesAreCountedAndShownCut)
{
    const std::string a = "/a" + std::string(4998, 'x');
    const std::string b = "/b" + std::string(300, 'y');
    const std::string c = "/c" + std::string(251, 'z');
    const std::vector<std::string> cases = {a, a.substr(0, 252) + "other tail", "/index.html", b, c, a};
    const auto shown = [](const std::string& value) { return value.substr(0, 196) + "\xE2\x80\xA6"; };
    const std::map<std::string, std::string> expected = {
        {shown(a), "3"}, {shown(b), "1"}, {"/index.html", "1"}, {shown(c), "1"}};
    for (const bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial" : "pipelined");
        int64_t rows = 0;
        EXPECT_EQ(CountPathsByApply(cases, serial, &rows), expected);
        EXPECT_EQ(rows, 4);
    }
}

// A path that a control byte cuts (a word ends there) is counted and shown as
// what comes before it and the mark "…", whatever the byte and whatever
// follows it, apart from the same path whole; a tab cuts nothing, and a path
// long enough to be cut for its length is cut once.
TEST(SummaryOverNginx, ValuesCutAtAControlByteAreCountedAndShownMarked)
{
    const std::string mark = "\xE2\x80\xA6";
    const std::string near(180, 'n');
    const std::vector<std::string> cases = {
        "/pesc\x1b[31mred\x07" "bel", "/pesc", "/pesc\x1b[32mgreen", "/pesc\x07", "/ptab\tx", "/pesc",
        std::string("/pnul\0z", 7), "/" + near + "\x1bz"};
    const std::map<std::string, std::string> expected = {
        {"/pesc" + mark, "3"}, {"/pesc", "2"}, {"/ptab", "1"}, {"/pnul" + mark, "1"}, {"/" + near + mark, "1"}};
    for (const bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial" : "pipelined");
        EXPECT_EQ(CountPathsByApply(cases, serial), expected);
    }
}

}  // namespace
