/*
 * Checks a summary run from end to end: an access log is turned into a capture with its
 * dictionary, a ThreadWorker counts it, and a ResultGrid reads the result files back for
 * comparison with what awk, sort and uniq count in the same log. The capture must be on disk
 * before the worker starts, and the result source is built only after the join. Both sides meet
 * through file names for run 2, stream 1, and through the order of the tuple list. Further tests
 * cover an empty capture, the mapping callback's two outcomes and the wording of the
 * counted-values note.
 */
#include "support/TestPaths.h"
#include <gtest/gtest.h>

#include "ResultGridTestSupport.h"
#include "common/platform/Prompt.h"
#include "console/results/SummaryFolder.h"
#include "console/results/SummaryRun.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using namespace summary_test;

namespace {

std::vector<std::string> Tokens(const std::string& line)
{
    // Extraction skips runs of blanks, so the padding uniq puts before its counts yields no empty
    // token, and a blank line yields an empty vector.
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string t; in >> t;)
        out.push_back(t);
    return out;
}

int32_t ParseAddress(const std::string& text)
{
    int a, b, c, d;
    if (std::sscanf(text.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4)
        return 0;
    return Address(a, b, c, d);
}

TupleSpec CountBy(int32_t column)
{
    TupleSpec t(1);
    // One number serves as capture column and as field index because slot 0 is the event and the
    // captured values follow from 1: CountBy(1) counts clients, CountBy(2) paths.
    t.SetCaptureColumn(0, column);
    t.SetFieldIndex(0, column);
    t.SetFunctionName("COUNT");
    return t;
}

// The access log captured as stream 1 of run 2: client address (IP), path
// (text) and status (number); returns the capture path.
std::string CaptureAccessLog(const ScratchDir& dir)
{
    std::filesystem::create_directories(dir.path() / "tmp");
    std::ifstream in(std::string(TESS_TEST_DATA) + "/access.log");
    TestDictionary paths;
    std::vector<CaptureRecord> records;
    int32_t number = 0;
    for (std::string line; std::getline(in, line);) {
        // Words 0, 6 and 8 are the client, path and status. A line with fewer than nine words is
        // left out and uses up no record number, whereas awk still prints a line for it, so the
        // comparison with uniq needs a log without such lines.
        const auto t = Tokens(line);
        if (t.size() < 9)
            continue;
        ++number;
        records.push_back({number, 1'700'000'000 + number, {ParseAddress(t[0]), paths.Id(t[6]), std::stoi(t[8])}});
    }
    const std::string path = (dir.path() / "tmp" / "VF2-1.bin").string();
    WriteAll(path, CaptureBytes({3, 0, 1}, records));
    // The suffix 2 is the slot of "path" in AccessLogResult, which opens this dictionary through
    // the base path it builds for that slot.
    paths.Write((dir.path() / "tmp" / "VF2-1_2").string());
    return path;
}

std::unique_ptr<ResultSource> AccessLogResult(const std::filesystem::path& folder, const TupleList& tuples)
{
    auto source = std::make_unique<ResultSource>();
    source->runSerial = 2;
    source->streamNumber = 1;
    source->fieldCount = 3;
    // Slots 1 to 3 repeat the order and the formats {3, 0, 1} of the capture's header, so a change
    // in one place needs the same change in the other.
    const std::pair<const char*, int32_t> slots[] = {{"[Filter event]", 21}, {"client", 3}, {"path", 0}, {"status", 1}};
    for (int32_t slot = 0; slot < 4; ++slot) {
        auto e = std::make_unique<ResultFieldEntry>();
        e->name = slots[slot].first;
        e->displayType = slots[slot].second;
        e->slot = slot;
        e->basePath = TemporaryResultPath(folder, 2, 1, slot, false, "");
        // Type 0 is the text field: its captured values are dictionary ids, so it alone needs a
        // reader to turn them back into text.
        if (e->displayType == 0) {
            e->dictionary = std::make_unique<DictionaryReader>();
            e->dictionary->Open(e->basePath, true);
        }
        source->fields.push_back(std::move(e));
    }
    for (int32_t j = 0; j < tuples.GetCount(); ++j) {
        auto t = std::make_unique<ResultTupleEntry>();
        // Takes only the first field of a tuple, which is enough for the single-field tuples of
        // CountBy. The index j picks the result file, so the list must keep the order it had in
        // the run.
        t->fieldIndexes = {tuples.GetTuple(j).GetFieldIndex(0)};
        t->functionName = "COUNT";
        t->OpenFile(TemporaryResultPath(folder, 2, 1, j, false, ".bin"));
        source->tuples.push_back(std::move(t));
    }
    return source;
}

// "value count" of `uniq -c` lines, and of the grid's export lines "value\tcount".
std::map<std::string, std::string> UniqCounts(const std::string& text)
{
    std::map<std::string, std::string> counts;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto t = Tokens(line);
        counts[t.at(1)] = t.at(0);
    }
    return counts;
}

std::map<std::string, std::string> ExportCounts(const std::string& text)
{
    std::map<std::string, std::string> counts;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline removes only the newline, so the carriage return of the export's line ending is
        // checked here and then dropped, or it would stay in the count.
        EXPECT_EQ(line.back(), '\r');
        line.pop_back();
        const size_t tab = line.find('\t');
        counts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return counts;
}

TEST(SummaryRun, CountByClientAddressEqualsUniqAndSurvivesASaveAndReopen)
{
    grid_test::PinUtc();
    ScratchDir dir;
    const std::string capture = CaptureAccessLog(dir);
    SummaryRunRequest request;
    request.capturePath = capture;
    request.tuples.AddTuple(CountBy(1));
    request.tuples.AddTuple(CountBy(2));
    ThreadWorker worker(MakeSummaryRunBody(request));
    ASSERT_TRUE(worker.Start());
    worker.Join();
    ASSERT_EQ(worker.State(), WorkerState::Done) << worker.ErrorText();
    EXPECT_EQ(worker.Counters().phase.load(), kSummaryPhaseDone);

    ResultGrid grid(dir.path());
    grid.AddSource(AccessLogResult(dir.path(), request.tuples));
    grid.Reload();
    const std::string out = dir / "clients.log";
    ASSERT_TRUE(grid.ExportText(out, ResultGrid::kExportResult));
    const std::string log = std::string(TESS_TEST_DATA) + "/access.log";
    const auto expected = UniqCounts(RunPipeline({{"awk", "{print $1}"}, {"sort"}, {"uniq", "-c"}}, log));
    EXPECT_EQ(ExportCounts(ReadAll(out)), expected);

    // Tuple 1 counts by path, which is word 6 here and $7 in awk. The export goes to the same
    // file, so the comparison also fails if the clients' rows are still in it.
    grid.SetCurrentTuple(1);
    grid.Reload();
    ASSERT_TRUE(grid.ExportText(out, ResultGrid::kExportResult));
    EXPECT_EQ(ExportCounts(ReadAll(out)),
              UniqCounts(RunPipeline({{"awk", "{print $7}"}, {"sort"}, {"uniq", "-c"}}, log)));

    // Sorted by count, saved and opened again: the same cells.
    ASSERT_TRUE(grid.Sort(2, ResultGrid::kSortSigned));
    ASSERT_TRUE(grid.KeepSortOrder());
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    std::string error;
    ASSERT_TRUE(SaveAsSummary(grid, dir.path().string(), "clients", "", &error)) << error;
    ResultGrid reopened(dir.path());
    reopened.AddSource(OpenSavedSummary(dir.path(), "clients"));
    reopened.SetCurrentTuple(1);
    reopened.Reload();
    // Equal row counts come first, as the loop takes its bounds from the first grid. Cells are
    // compared by position, so the sorted order must survive too, which the maps above would not
    // notice.
    ASSERT_EQ(reopened.RowCount(), grid.RowCount());
    for (int64_t r = 0; r < grid.RowCount(); ++r)
        for (int32_t c = 0; c < grid.ColumnCount(); ++c)
            ASSERT_EQ(reopened.GetCellText(r, c), grid.GetCellText(r, c)) << r << "," << c;
}

TEST(SummaryRun, FailuresAndTheMappingPhase)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "tmp");
    const std::string empty = (dir.path() / "tmp" / "VF4-1.bin").string();
    // Eight bytes: a field count of 1 and one format, with no record after them.
    WriteAll(empty, CaptureBytes({1}, {}));
    SummaryRunRequest none;
    none.capturePath = empty;
    none.tuples.AddTuple(CountBy(1));
    ThreadWorker nothing(MakeSummaryRunBody(none));
    nothing.Start();
    nothing.Join();
    EXPECT_EQ(nothing.State(), WorkerState::Failed);
    EXPECT_EQ(nothing.ErrorText(), "There is nothing to summarize.");

    const std::string capture = CaptureAccessLog(dir);
    for (bool mapOk : {true, false}) {
        SummaryRunRequest request;
        request.capturePath = capture;
        request.tuples.AddTuple(CountBy(1));
        request.tuples.SetMapped(true);
        int calls = 0;
        request.mapResults = [&](const std::string& path, const TupleList&, std::stop_token, WorkerCounters& c,
                                 std::string& error) {
            ++calls;
            EXPECT_EQ(path, capture);
            EXPECT_EQ(c.phase.load(), kSummaryPhaseMapping);
            // Set in both rounds, so the successful one also shows that the returned bool decides
            // the outcome, not a filled error text.
            error = "mapping broke";
            return mapOk;
        };
        ThreadWorker worker(MakeSummaryRunBody(request));
        worker.Start();
        worker.Join();
        // The callback writes calls through a reference from the worker's run, so it is read only
        // after Join.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(worker.State(), mapOk ? WorkerState::Done : WorkerState::Failed);
        if (!mapOk) {
            EXPECT_EQ(worker.ErrorText(), "mapping broke");
        }
    }
}

}  // namespace

namespace {

// The note of a summary names the fields a mapping rule rewrites and says
// whether their mapped values or their values as captured were counted.
TEST(SummaryRun, NoteSaysWhichValuesWereCounted)
{
    // Only Status, under filter "web" and from this one source, counts as mapped; each case below
    // varies the field, the source or the mapped flag.
    auto mapsStatus = [](const std::string& filter, const std::string& field, const std::string& source) {
        return filter == "web" && field == "Status" && source == "/l/a.log";
    };
    struct Case {
        std::vector<std::vector<std::string>> fields;   // per tuple
        bool mapped;
        const char* source;
        std::string note;
    };
    // In the second case Status occurs in two tuples but is named once in the note. The last two
    // expect no note: one has no mapped field, the other a source the rule does not cover.
    const Case cases[] = {
        {{{"Status"}}, true, "/l/a.log", "Counted the mapped values of \"Status\""},
        {{{"Status"}, {"[Filter Event]", "Status"}}, false, "/l/a.log",
         "Counted the values of \"Status\" as captured, not their mapped values: open the Summary from Data "
         "Mapping to count those"},
        {{{"Host"}, {"[Filter Event]"}}, false, "/l/a.log", ""},
        {{{"Status"}}, false, "/l/other.log", ""},
    };
    for (const Case& c : cases) {
        TupleList tuples;
        tuples.SetFilterName("web");
        tuples.SetMapped(c.mapped);
        for (const auto& names : c.fields) {
            TupleSpec t(static_cast<int32_t>(names.size()));
            for (size_t i = 0; i < names.size(); ++i)
                t.SetFieldName(static_cast<int32_t>(i), names[i]);
            t.SetFunctionName("COUNT");
            tuples.AddTuple(t);
        }
        EXPECT_EQ(SummaryCountedValuesNote(tuples, c.source, mapsStatus), c.note);
    }
    // With no tuples there is no field to ask about, and an empty rule function must still give an
    // empty note.
    EXPECT_EQ(SummaryCountedValuesNote(TupleList{}, "/l/a.log", nullptr), "");
}

}  // namespace
