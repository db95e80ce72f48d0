// The words that mark a value not found or out of range are values too:
// hexadecimal ffffffff, decimal -1 and -2,147,483,648. Log texts holding
// them, applied through the real splitter (on the loop's thread and ahead of
// it) and summed up by COUNT, MIN, MAX, SUM and AVERAGE: each result, as the
// result grid shows it, exports it and shows it again once saved, is the
// answer written here (awk's over the same lines); values past 32 bits are
// "(out of range)" and said left out; a capture written before the held
// lists reads as it always did.
#include "support/TestPaths.h"
#include "console/filters/ApplyTestSupport.h"

#include "SummaryTestFiles.h"
#include "common/logformat/FilterStore.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/CaptureMarks.h"
#include "console/results/CaptureStream.h"
#include "console/results/FieldResultCache.h"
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

// Word 2 a Decimal Value, word 4 a Hexadecimal Value.
const std::vector<std::pair<std::string, std::string>> kLines = {
    {"-1", "ffffffff"},          {"-2147483648", "1ffffffff"}, {"3000000000", "ff"},
    {"-5000000000", "10"},       {"-2147483648", "ffffffff"},  {"5", "0"},
    {"2147483647", "FFFFFFFF"},  {"-2147483647", "80070005"},
};

struct MarksRun {
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    std::unique_ptr<HitLineList> list;
    std::unique_ptr<CaptureSet> capture;
    std::string log;
};

void ApplyMarks(MarksRun& run, bool serial)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    apply_test::SetUpApplyConfiguration(run.prompt, run.scratch.path());
    run.list = std::make_unique<HitLineList>();
    run.capture = std::make_unique<CaptureSet>();
    apply_test::OwnedFormat o;
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->marks");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    FieldDef& decimal = o.Add("Bytes", FF_DECIMAL);
    decimal.WordNumber = 2;
    decimal.BaseWordNum = 'b';
    FieldDef& hex = o.Add("Code", FF_HEXADECIMAL);
    hex.WordNumber = 4;
    hex.BaseWordNum = 'b';
    ASSERT_TRUE(saveFilter(&o.format));
    run.log = (run.scratch.path() / "marks.log").string();
    {
        std::ofstream out(run.log, std::ios::binary);
        for (const auto& [d, h] : kLines)
            out << "d " << d << " h " << h << "\n";
    }
    ApplyRequest req;
    req.mode = APPLY_FILTER;
    req.display = req.summary = req.dataMapping = req.graph = true;
    req.itemName = "(NoType)->marks";
    req.sourcePath = run.log;
    req.hitLines = run.list.get();
    req.runId = run.list->CreateRun(MakeHitLineRunBase(run.scratch.path(), "filter", nullptr));
    req.capture = run.capture.get();
    req.serial = serial;
    req.splitThreads = 2;
    ApplyControl control;
    ApplyCounters counters;
    ApplyFilterEngine engine(req, control, counters, nullptr);
    const bool ran = engine.Run();
    for (const PromptRequest& r : run.prompt.asked)
        ADD_FAILURE() << r.text;
    ASSERT_TRUE(ran);
    ASSERT_EQ(counters.matched, static_cast<int64_t>(kLines.size()));
    run.list->FlushRun(req.runId);
    run.capture->CloseFiles();
    ASSERT_NE(run.capture->Stream(0), nullptr);
}

TupleSpec Tuple(const std::string& function, int32_t column)
{
    TupleSpec t(1);
    t.SetFieldName(0, column == 1 ? "Bytes" : "Code");
    t.SetFieldIndex(0, column);
    t.SetCaptureColumn(0, column);
    t.SetFieldType(0, column == 1 ? FF_DECIMAL : FF_HEXADECIMAL);
    t.SetFunctionName(function);
    return t;
}

// One summary and what it must show: the rows as "key<TAB>result" (any
// order), the status bar's sentence.
struct Case {
    const char* function;
    int32_t column;
    std::multiset<std::string> rows;
    const char* note;
};

// awk '{print $2}' | sort | uniq -c, with the values past 32 bits under one
// key; awk's MIN, MAX and SUM over the values that fit, strtonum() of the
// hexadecimal ones.
const std::vector<Case> kCases = {
    {"COUNT", 1, {"-1\t1", "-2147483648\t2", "(out of range)\t2", "5\t1", "2147483647\t1", "-2147483647\t1"}, ""},
    {"COUNT", 2, {"ffffffff\t3", "(out of range)\t1", "ff\t1", "10\t1", "0\t1", "80070005\t1"}, ""},
    {"VALUE", 1, {"-1\t1", "-2147483648\t1", "(out of range)\t1", "(out of range)\t1", "-2147483648\t1", "5\t1",
                  "2147483647\t1", "-2147483647\t1"}, ""},
    {"VALUE", 2, {"ffffffff\t1", "(out of range)\t1", "ff\t1", "10\t1", "ffffffff\t1", "0\t1", "ffffffff\t1",
                  "80070005\t1"}, ""},
    {"MIN", 1, {"6\t-2147483648"}, "MIN(Bytes) left out 2 values out of range."},
    {"MAX", 1, {"6\t2147483647"}, "MAX(Bytes) left out 2 values out of range."},
    // -1 - 2147483648 * 2 + 5 + 2147483647 - 2147483647
    {"SUM", 1, {"6\t-4294967292"}, "SUM(Bytes) left out 2 values out of range."},
    {"AVERAGE", 1, {"6\t-715827882"}, "AVERAGE(Bytes) left out 2 values out of range."},
    {"MIN", 2, {"7\t0"}, "MIN(Code) left out 1 value out of range."},
    {"MAX", 2, {"7\tffffffff"}, "MAX(Code) left out 1 value out of range."},
    // 3 * 4294967295 + 255 + 16 + 0 + 2147942405
    {"SUM", 2, {"7\t15032844561"}, "SUM(Code) left out 1 value out of range."},
};

std::multiset<std::string> RowsOf(const ResultGrid& grid)
{
    std::multiset<std::string> rows;
    const int32_t k = grid.KeyCount();
    for (int64_t r = 0; r < grid.RowCount(); ++r)
        rows.insert(grid.GetCellText(r, 1) + "\t" + grid.GetCellText(r, k + 1));
    return rows;
}

std::multiset<std::string> RowsOfExport(const std::string& text)
{
    std::multiset<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        rows.insert(line);
    }
    return rows;
}

}  // namespace

class ValueMarks : public ::testing::TestWithParam<bool> {};

TEST_P(ValueMarks, MarkValuesCountAsThemselvesAndOutOfRangeValuesAreKeyedAndSaid)
{
    MarksRun run;
    ASSERT_NO_FATAL_FAILURE(ApplyMarks(run, GetParam()));
    CaptureStream* stream = run.capture->Stream(0);
    TupleList tuples;
    for (const Case& c : kCases)
        tuples.AddTuple(Tuple(c.function, c.column));
    tuples.SetFilterName("(NoType)->marks");
    tuples.SetSourceName(stream->SourceName());

    CaptureAnalyzer analyzer(stream->CapturePath().string());
    analyzer.SetTuples(tuples);
    analyzer.Run();
    ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
    const std::string note = SummaryLeftOutNote(analyzer, tuples);

    ResultGrid grid(run.scratch.path());
    grid.AddResult(*stream, stream->SourceName(), tuples);
    for (size_t i = 0; i < kCases.size(); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(std::string(c.function) + " of column " + std::to_string(c.column));
        grid.SetCurrentTuple(static_cast<int>(i));
        grid.Reload();
        EXPECT_EQ(RowsOf(grid), c.rows);
        // The export writes the cells the grid shows.
        const std::string out = (run.scratch.path() / ("export" + std::to_string(i) + ".txt")).string();
        ASSERT_TRUE(grid.ExportText(out, ResultGrid::kExportResult));
        EXPECT_EQ(RowsOfExport(summary_test::ReadAll(out)), c.rows);
        // Said where the person looks: the status bar's sentence and the
        // count column's header.
        EXPECT_EQ(grid.LeftOutNote(), c.note);
        if (*c.note != '\0') {
            EXPECT_NE(note.find(c.note), std::string::npos) << note;
            EXPECT_NE(grid.HeaderText(1).find("left out"), std::string::npos) << grid.HeaderText(1);
        }
    }

    // Saved and opened again: the same cells and words.
    std::string error;
    ASSERT_TRUE(SaveAsSummary(grid, run.scratch.path().string(), "marks", "", &error)) << error;
    ResultGrid reopened(run.scratch.path());
    reopened.AddSource(OpenSavedSummary(run.scratch.path(), "marks"));
    for (size_t i = 0; i < kCases.size(); ++i) {
        SCOPED_TRACE(kCases[i].function);
        reopened.SetCurrentTuple(static_cast<int>(i));
        reopened.Reload();
        EXPECT_EQ(RowsOf(reopened), kCases[i].rows);
        EXPECT_EQ(reopened.LeftOutNote(), kCases[i].note);
    }
    installPrompt(nullptr);
    g_god.clear();
}

TEST_P(ValueMarks, TheCapturedFieldsShowTheValuesTheLogHolds)
{
    MarksRun run;
    ASSERT_NO_FATAL_FAILURE(ApplyMarks(run, GetParam()));
    FieldResultCache cache;
    cache.SetRuleList(nullptr);
    cache.OpenResult(run.capture->Stream(0)->CapturePath().string());
    const std::vector<std::pair<std::string, std::string>> shown = {
        {" -1", " ffffffff"},          {" -2147483648", " (out of range)"}, {" (out of range)", " ff"},
        {" (out of range)", " 10"},    {" -2147483648", " ffffffff"},       {" 5", " 0"},
        {" 2147483647", " ffffffff"},  {" -2147483647", " 80070005"},
    };
    for (size_t r = 0; r < shown.size(); ++r) {
        EXPECT_EQ(cache.CellText(static_cast<int64_t>(r), 1), shown[r].first) << "line " << r + 1;
        EXPECT_EQ(cache.CellText(static_cast<int64_t>(r), 2), shown[r].second) << "line " << r + 1;
    }
    installPrompt(nullptr);
    g_god.clear();
}

INSTANTIATE_TEST_SUITE_P(SplitOnLoopThreadOrAhead, ValueMarks, ::testing::Bool());

// A capture written before the held lists (none beside it): its marks read
// as they always did, whatever a summary is asked.
TEST(ValueMarksOfOlderCaptures, ReadAsBefore)
{
    summary_test::ScratchDir folder;
    const std::string path = folder / "VF7-1.bin";
    summary_test::WriteAll(path, summary_test::CaptureBytes({FF_DECIMAL, FF_HEXADECIMAL},
                                                            {{1, 100, {-1, -1}}, {2, 101, {INT32_MIN, 5}},
                                                             {3, 102, {7, 16}}}));
    ASSERT_FALSE(std::filesystem::exists(value_marks::HeldListPath(path)));
    TupleList tuples;
    tuples.AddTuple(Tuple("SUM", 1));
    tuples.AddTuple(Tuple("MAX", 2));
    CaptureAnalyzer analyzer(path);
    analyzer.SetTuples(tuples);
    analyzer.Run();
    ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
    // The decimal -1 summed as -1, the decimal mark left out as out of
    // range, the hexadecimal -1 as out of range or not found.
    EXPECT_EQ(analyzer.GetFunction(0)->GetValueCount() - analyzer.GetFunction(0)->GetLeftOutCount(), 2);
    EXPECT_EQ(SummaryLeftOutNote(analyzer, tuples),
              "SUM(Bytes) left out 1 value out of range. MAX(Code) left out 1 value out of range or not found.");
}
