// The nginx access log of the log tests applied with a filter that captures
// the client address: a Summary COUNT by client and Save Fields by client both
// give the counts of `awk '{print $1}' | sort | uniq -c`, and a saved summary
// of the result shows the same cells when opened again.
#include "support/TestPaths.h"
#include "console/filters/ApplyTestSupport.h"
#include "console/results/AppliedCapture.h"

#include "SummaryTestFiles.h"
#include "common/logformat/FilterStore.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureStream.h"
#include "console/results/ResultGrid.h"
#include "console/results/SaveFieldsModel.h"
#include "console/results/SummaryFolder.h"
#include "console/results/SummaryRun.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/ResultSetFile.h"
#include "console/results/TextCut.h"
#include "console/reports/ReportGeneration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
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
    applied_capture::SaveOneFieldFormat(o, "(NoType)->nginx", "Client", FF_IPV4, 1);

    const std::string log = std::string(TESS_TEST_DATA) + "/../../logs/data/nginx_access.log";
    applied_capture::AppliedLog applied;
    ASSERT_NO_FATAL_FAILURE(applied.Run(scratch.path(), "(NoType)->nginx", log, /*graph=*/true));
    CaptureStream* stream = applied.stream;

    const auto expected =
        CountsOfUniq(summary_test::RunPipeline({{"awk", "{print $1}"}, {"sort"}, {"uniq", "-c"}}, log));
    ASSERT_GT(expected.size(), 3u);

    // Summary COUNT(Client).
    const TupleList tuples = applied_capture::CountTuples("Client", FF_IPV4, "(NoType)->nginx", *stream);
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
// `more` (when given) is then handed the capture stream, before the files go;
// `shownKeys` (when given) receives the key cells as the grid shows them.
std::map<std::string, std::string> CountPathsByApply(const std::vector<std::string>& paths, bool serial,
                                                     int64_t* rows = nullptr,
                                                     const std::function<void(const CaptureStream&)>& more = {},
                                                     std::vector<std::string>* shownKeys = nullptr)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    apply_test::SetUpApplyConfiguration(prompt, scratch.path());
    apply_test::OwnedFormat o;
    applied_capture::SaveOneFieldFormat(o, "(NoType)->paths", "Path", FF_VARIABLE_STRING, 7);
    const std::string log = (scratch.path() / "access.log").string();
    {
        std::ofstream out(log, std::ios::binary);
        for (const std::string& p : paths)
            out << "10.0.0.1 - - [01/Dec/2025:10:00:00 +0000] \"GET " << p << " HTTP/1.1\" 200 12 \"-\" \"curl\"\n";
    }
    applied_capture::AppliedLog applied;
    applied.Run(scratch.path(), "(NoType)->paths", log, /*graph=*/true, serial, /*splitThreads=*/2);
    if (::testing::Test::HasFatalFailure())
        return {};
    EXPECT_EQ(applied.counters.matched, static_cast<int64_t>(paths.size()));
    CaptureStream* stream = applied.stream;

    const TupleList tuples = applied_capture::CountTuples("Path", FF_VARIABLE_STRING, "(NoType)->paths", *stream);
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
    if (shownKeys)
        for (int64_t r = 0; r < grid.RowCount(); ++r)
            shownKeys->push_back(grid.GetCellText(r, 1));
    if (more)
        more(*stream);
    installPrompt(nullptr);
    g_god.clear();
    return CountsOfExport(summary_test::ReadAll(out));
}

// A cell's text without the digest that follows the mark of a cut value.
std::string WithoutDigest(const std::string& cell)
{
    const size_t tail = CutDigestTailLength(cell);
    return tail == 0 ? cell : cell.substr(0, cell.size() - tail + kTextCutMark.size());
}

// Each key of `counts` without its digest, with its count, in order.
std::vector<std::pair<std::string, std::string>> Undigested(const std::map<std::string, std::string>& counts)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, count] : counts)
        out.emplace_back(WithoutDigest(key), count);
    std::sort(out.begin(), out.end());
    return out;
}

// Request paths longer than a dictionary text (255 bytes) are counted apart
// whenever they differ, also past the 255th byte, the same way whether the
// split runs on the loop's thread or ahead of it; a path of 253 bytes fits the
// dictionary. The result's cells, at most 199 bytes, show the mark and a
// digest of the whole value where they cut a value; the export holds each
// whole value (a value is at most 1023 bytes: a longer path is that much of it).
TEST(SummaryOverNginx, LongValuesAreCountedApartAndShownCut)
{
    const std::string a = "/a" + std::string(4998, 'x');
    const std::string b = "/b" + std::string(300, 'y');
    const std::string c = "/c" + std::string(251, 'z');
    const std::string other = a.substr(0, 252) + "other tail";
    const std::vector<std::string> cases = {a, other, "/index.html", b, c, a};
    const std::string mark = "\xE2\x80\xA6";
    const std::map<std::string, std::string> expected = {
        {a.substr(0, kMaxValueLength), "2"}, {a.substr(0, 252) + "other", "1"}, {b, "1"}, {c, "1"},
        {"/index.html", "1"}};   // the word of "other tail" ends at its blank
    for (const bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial" : "pipelined");
        int64_t rows = 0;
        std::vector<std::string> shownKeys;
        const auto counts = CountPathsByApply(cases, serial, &rows, {}, &shownKeys);
        EXPECT_EQ(counts, expected);
        EXPECT_EQ(rows, 5);
        std::map<std::string, std::string> shown;
        for (const std::string& key : shownKeys)
            shown[WithoutDigest(key)] += "*";
        const auto cut = [&](const std::string& value) { return value.substr(0, 182) + mark; };
        const std::map<std::string, std::string> shownExpected = {
            {cut(a), "**"}, {cut(b), "*"}, {cut(c), "*"}, {"/index.html", "*"}};
        EXPECT_EQ(shown, shownExpected);
        for (const std::string& key : shownKeys)
            EXPECT_LE(key.size(), 199u);
    }
}

// A path that a control byte cuts (a word ends there) is counted and shown as
// what comes before it, the mark "…" and the digest of the path as a person
// reads it on past the byte: paths that differ after the byte are counted
// apart, and apart from the same path whole; a tab cuts nothing, and a path
// long enough to be cut for its length is cut once.
TEST(SummaryOverNginx, ValuesCutAtAControlByteAreCountedApartAndShownMarked)
{
    const std::string mark = "\xE2\x80\xA6";
    const std::string near(180, 'n');
    const std::vector<std::string> cases = {
        "/pesc\x1b[31mred\x07" "bel", "/pesc", "/pesc\x1b[32mgreen", "/pesc\x07", "/ptab\tx", "/pesc",
        std::string("/pnul\0z", 7), "/" + near + "\x1bz", "/pesc\x1b[32mgreen"};
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/" + near + mark, "1"}, {"/pesc", "2"}, {"/pesc" + mark, "1"}, {"/pesc" + mark, "1"},
        {"/pesc" + mark, "2"}, {"/pnul" + mark, "1"}, {"/ptab", "1"}};
    for (const bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial" : "pipelined");
        EXPECT_EQ(Undigested(CountPathsByApply(cases, serial)), expected);
    }
}

// The case as a table: 40 plain paths, five paths of 307 to 347 bytes
// that share their first 255, and three that differ only after an ESC byte,
// each path its own number of times (1 to 48). The summary, the grid's export
// and a report's table page over the summary's result all count 48 values,
// as `sort | uniq -c` does, each with its own count.
TEST(SummaryOverNginx, DistinctPathsCutOrNotAreCountedAsSortUniqDoes)
{
    std::vector<std::string> distinct;
    for (int i = 1; i <= 40; ++i)
        distinct.push_back("/p" + std::to_string(i));
    const std::string shared = "/long/" + std::string(249, 'x');
    for (int i = 0; i < 5; ++i)
        distinct.push_back(shared + "/" + std::string(static_cast<size_t>(51 + 10 * i), static_cast<char>('a' + i)));
    for (const char* colour : {"31", "32", "33"})
        distinct.push_back(std::string("/esc\x1b[") + colour + "mA");
    ASSERT_EQ(distinct.size(), 48u);
    EXPECT_EQ(distinct[40].size(), 307u);
    EXPECT_EQ(distinct[44].size(), 347u);
    std::vector<std::string> lines;
    for (size_t i = 0; i < distinct.size(); ++i)
        for (size_t k = 0; k <= i; ++k)
            lines.push_back(distinct[i]);
    std::shuffle(lines.begin(), lines.end(), std::mt19937(94));
    // What `sort | uniq -c` gives: path i, i + 1 times.
    std::map<std::string, std::string> uniq;
    for (size_t i = 0; i < distinct.size(); ++i)
        uniq[distinct[i]] = std::to_string(i + 1);
    ASSERT_EQ(uniq.size(), 48u);

    std::string page;
    const auto report = [&page](const CaptureStream& stream) {
        const std::string capture = stream.CapturePath().string();
        TupleList tuples;
        TupleSpec t(1);
        t.SetFieldName(0, "Path");
        t.SetFieldIndex(0, 1);
        t.SetCaptureColumn(0, 1);
        t.SetFunctionName("COUNT");
        tuples.AddTuple(t);
        CaptureAnalyzer analyzer(capture);
        analyzer.SetTuples(tuples);
        analyzer.Run();
        ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
        GodNode def;
        def["name"].set_str("Paths");
        GodNode& list = def["report_item"];
        list.make_imp();
        GodNode& item = list[0];
        def["nb_item"].set_str("1");
        item["type"].set_str("Table");
        item["summary"]["path"].set_str(ResultSetFileName(capture, 0));
        item["summary"]["content"][0]["field_name"].set_str("Path");
        item["summary"]["content"][0]["type"].set_int(0);
        item["summary"]["content"][0]["path"].set_str(analyzer.DictionaryBase(1));
        item["sel_type"].set_str("All");
        item["var"].set_str("COUNT(Path)");
        item["sum"].set_str("Paths");
        const auto folder = stream.CapturePath().parent_path();
        ReportGenerator gen;
        ReportGenerator::Options o;
        o.resultPath = folder;
        std::string message;
        ASSERT_TRUE(gen.Start(def, o, message)) << message;
        while (!gen.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> messages;
        gen.Finish(ReportGenerator::End::Finished, messages);
        EXPECT_TRUE(messages.empty());
        page = summary_test::ReadAll((folder / "Reports" / "Paths" / "index_1.html").string());
    };
    int64_t rows = 0;
    const auto counts = CountPathsByApply(lines, false, &rows, report);
    EXPECT_EQ(rows, 48);
    ASSERT_EQ(counts.size(), 48u);
    // Each count once, and under a cell that shows its path (cut where it is cut).
    std::map<std::string, std::string> byCount;
    for (const auto& [key, count] : counts)
        EXPECT_TRUE(byCount.emplace(count, key).second) << "two rows counted " << count;
    for (const auto& [path, count] : uniq) {
        SCOPED_TRACE(count);
        const std::string& key = byCount[count];
        const size_t control = path.find('\x1b');
        const std::string head = control != std::string::npos ? path.substr(0, control)
                                                              : path.substr(0, std::min<size_t>(path.size(), 182));
        if (key != path)
            EXPECT_EQ(WithoutDigest(key), head + std::string(kTextCutMark)) << key;
    }
    EXPECT_NE(page.find("(48 values)"), std::string::npos) << page.substr(0, 600);
    size_t tableRows = 0;
    for (size_t at = page.find("<tr>\t"); at != std::string::npos; at = page.find("<tr>\t", at + 1))
        ++tableRows;
    EXPECT_EQ(tableRows, 48u);
}

}  // namespace
