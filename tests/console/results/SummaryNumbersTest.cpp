// Numbers on both sides of 0 and near +-2^31, written as log text, applied
// with a filter that captures a Decimal and a Hexadecimal Value and summed up
// by MIN, MAX, SUM, AVERAGE, TOPMAX and TOPMIN: each result is what awk gives
// over the values the function takes, and the values a 32-bit word cannot
// hold are left out and counted, never wrapped.
#include "support/TestPaths.h"
#include "console/filters/ApplyTestSupport.h"

#include "SummaryTestFiles.h"
#include "common/logformat/FilterStore.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/CaptureStream.h"
#include "console/results/ResultSetFile.h"
#include "console/results/SummaryRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using summary_test::FloatBits;
using Rows = std::vector<std::vector<int32_t>>;

// The texts of the Decimal column and of the Hexadecimal column, one line each.
const std::vector<std::string> kDecimals = {"-5",          "5",           "2147483647", "2147483648", "3000000000",
                                            "-2147483648", "-2147483649", "-3",         "12",         "0"};
const std::vector<std::string> kHexes = {"10", "80070005", "7fffffff", "1ffffffff", "ff",
                                         "0",  "a",        "80000000", "10",        "fffffffe"};

// The Decimal Values a run keeps: -2,147,483,648 to 2,147,483,647 (the
// word of -2,147,483,648 marks the values beyond too; the held list beside
// the capture tells the one from the others).
const char* const kKept = "($2 >= -2147483648 && $2 <= 2147483647)";

struct NumbersRun {
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    // Made once the configuration is set up, as a view makes them.
    std::unique_ptr<HitLineList> list;
    std::unique_ptr<CaptureSet> capture;
    std::string log;
    std::string capturePath;
};

// Applies the format "(NoType)->numbers" (word 2 a Decimal, word 4 a
// Hexadecimal Value) to lines "d <decimal> h <hex>", split on the loop's
// thread (`serial`) or ahead of it.
void ApplyNumbers(NumbersRun& run, bool serial = true)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    apply_test::SetUpApplyConfiguration(run.prompt, run.scratch.path());
    run.list = std::make_unique<HitLineList>();
    run.capture = std::make_unique<CaptureSet>();
    apply_test::OwnedFormat o;
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->numbers");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    FieldDef& decimal = o.Add("Bytes", FF_DECIMAL);
    decimal.WordNumber = 2;
    decimal.BaseWordNum = 'b';
    FieldDef& hex = o.Add("Code", FF_HEXADECIMAL);
    hex.WordNumber = 4;
    hex.BaseWordNum = 'b';
    ASSERT_TRUE(saveFilter(&o.format));

    run.log = (run.scratch.path() / "numbers.log").string();
    {
        std::ofstream out(run.log, std::ios::binary);
        for (size_t i = 0; i < kDecimals.size(); ++i)
            out << "d " << kDecimals[i] << " h " << kHexes[i] << "\n";
    }
    ApplyRequest req;
    req.mode = APPLY_FILTER;
    req.display = req.summary = req.dataMapping = req.graph = true;
    req.itemName = "(NoType)->numbers";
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
    ASSERT_EQ(counters.matched, static_cast<int64_t>(kDecimals.size()));
    run.list->FlushRun(req.runId);
    run.capture->CloseFiles();
    ASSERT_NE(run.capture->Stream(0), nullptr);
    run.capturePath = run.capture->Stream(0)->CapturePath().string();
}

TupleSpec Tuple(const std::string& function, int32_t column, int32_t type, std::vector<TypedValue> parameters = {})
{
    TupleSpec t(1);
    t.SetFieldName(0, column == 1 ? "Bytes" : "Code");
    t.SetFieldIndex(0, column);
    t.SetCaptureColumn(0, column);
    t.SetFieldType(0, type);
    t.SetFunctionName(function);
    t.SetParameters(parameters);
    return t;
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

int32_t Int(const std::string& text) { return static_cast<int32_t>(std::stoll(text)); }

// Runs the tuples over the run's capture and writes their results.
void Summarize(CaptureAnalyzer& analyzer, const TupleList& tuples)
{
    analyzer.SetTuples(tuples);
    analyzer.Run();
    ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
}

// The rows written for tuple `tuple` (one key word each).
Rows TupleRows(const NumbersRun& run, int tuple)
{
    return summary_test::ResultFileRows(ResultSetFileName(run.capturePath, tuple), 1);
}

// The result words of the rows, in order.
std::vector<int32_t> ResultsOf(const Rows& rows)
{
    std::vector<int32_t> values;
    for (const auto& row : rows)
        values.push_back(row[1]);
    return values;
}

}  // namespace

class SummaryNumbers : public ::testing::TestWithParam<bool> {};

TEST_P(SummaryNumbers, DecimalsFromLogTextAgreeWithAwkAndOutOfRangeValuesAreLeftOut)
{
    NumbersRun run;
    ASSERT_NO_FATAL_FAILURE(ApplyNumbers(run, GetParam()));

    TupleList tuples;
    for (const char* f : {"MIN", "MAX", "SUM", "AVERAGE"})
        tuples.AddTuple(Tuple(f, 1, FF_DECIMAL));
    tuples.AddTuple(Tuple("TOPMAX", 1, FF_DECIMAL, {TypedValue(3)}));
    tuples.AddTuple(Tuple("TOPMIN", 1, FF_DECIMAL, {TypedValue(3)}));
    CaptureAnalyzer analyzer(run.capturePath);
    ASSERT_NO_FATAL_FAILURE(Summarize(analyzer, tuples));
    auto rows = [&](int tuple) { return TupleRows(run, tuple); };

    // awk over the same log: taken, left out, smallest, largest, sum, mean.
    const std::string program = std::string(kKept) +
                                " { n++; s += $2; if (n == 1 || $2 < lo) lo = $2; if (n == 1 || $2 > hi) hi = $2 }"
                                " !" + kKept + " { out++ }"
                                " END { printf \"%d %d %.0f %.0f %.17g %.17g\\n\", n, out, lo, hi, s, s / n }";
    const auto awk = Words(summary_test::RunPipeline({{"awk", program}}, run.log));
    ASSERT_EQ(awk.size(), 6u);
    const int32_t taken = Int(awk[0]);
    EXPECT_EQ(taken, 7);
    EXPECT_EQ(Int(awk[1]), 3);
    const float sum = static_cast<float>(std::stod(awk[4]));
    const float mean = static_cast<float>(std::stod(awk[5]));

    // One row each: the values taken, the result.
    ASSERT_EQ(rows(0).size(), 1u);
    EXPECT_EQ(rows(0)[0][0], taken);
    EXPECT_EQ(rows(0)[0][1], Int(awk[2])) << "MIN";
    EXPECT_EQ(rows(1)[0][1], Int(awk[3])) << "MAX";
    EXPECT_EQ(rows(2)[0][1], FloatBits(sum)) << "SUM " << awk[4];
    EXPECT_EQ(rows(3)[0][1], FloatBits(mean)) << "AVERAGE " << awk[5];
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(analyzer.GetFunction(i)->GetLeftOutCount(), 3) << tuples.GetTuple(i).GetFunctionName();
    // What the summary says once it is done.
    const std::string note = SummaryLeftOutNote(analyzer, tuples);
    EXPECT_EQ(note.rfind("MIN(Bytes) left out 3 values out of range. MAX(Bytes) left out 3", 0), 0u) << note;
    EXPECT_NE(note.find("TOPMIN(Bytes) left out 3 values out of range."), std::string::npos) << note;

    // TOPMAX and TOPMIN: the three largest and smallest, as sort -n orders them.
    auto top = [&](const std::vector<std::string>& sortOrder) {
        std::vector<std::string> sort = {"sort"};
        sort.insert(sort.end(), sortOrder.begin(), sortOrder.end());
        std::vector<int32_t> values;
        for (const std::string& w :
             Words(summary_test::RunPipeline({{"awk", std::string(kKept) + " { print $2 }"}, sort, {"head", "-3"}},
                                             run.log)))
            values.push_back(Int(w));
        return values;
    };
    EXPECT_EQ(ResultsOf(rows(4)), top({"-n", "-r"})) << "TOPMAX";
    EXPECT_EQ(ResultsOf(rows(5)), top({"-n"})) << "TOPMIN";
    installPrompt(nullptr);
    g_god.clear();
}

TEST_P(SummaryNumbers, HexadecimalValuesOrderUnsigned)
{
    NumbersRun run;
    ASSERT_NO_FATAL_FAILURE(ApplyNumbers(run, GetParam()));
    TupleList tuples;
    tuples.AddTuple(Tuple("MIN", 2, FF_HEXADECIMAL));
    tuples.AddTuple(Tuple("MAX", 2, FF_HEXADECIMAL));
    tuples.AddTuple(Tuple("TOPMAX", 2, FF_HEXADECIMAL, {TypedValue(3)}));
    tuples.AddTuple(Tuple("TOPMIN", 2, FF_HEXADECIMAL, {TypedValue(2)}));
    tuples.AddTuple(Tuple("SUM", 2, FF_HEXADECIMAL));
    CaptureAnalyzer analyzer(run.capturePath);
    ASSERT_NO_FATAL_FAILURE(Summarize(analyzer, tuples));
    auto rows = [&](int tuple) { return TupleRows(run, tuple); };
    auto word = [](uint32_t v) { return static_cast<int32_t>(v); };

    // 1ffffffff is beyond 32 bits: left out of all of them.
    ASSERT_EQ(rows(0).size(), 1u);
    EXPECT_EQ(rows(0)[0][0], 9);
    EXPECT_EQ(rows(0)[0][1], 0);
    EXPECT_EQ(rows(1)[0][1], word(0xfffffffe));
    EXPECT_EQ(ResultsOf(rows(2)), (std::vector<int32_t>{word(0xfffffffe), word(0x80070005), word(0x80000000)}));
    EXPECT_EQ(ResultsOf(rows(3)), (std::vector<int32_t>{0, 0xa}));
    const double sum = 0x10ull + 0x80070005ull + 0x7fffffffull + 0xffull + 0xaull + 0x80000000ull + 0x10ull + 0xfffffffeull;
    EXPECT_EQ(rows(4)[0][1], FloatBits(static_cast<float>(sum)));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(analyzer.GetFunction(i)->GetLeftOutCount(), 1) << tuples.GetTuple(i).GetFunctionName();
    EXPECT_EQ(SummaryLeftOutNote(analyzer, tuples).rfind("MIN(Code) left out 1 value out of range.", 0), 0u);
    installPrompt(nullptr);
    g_god.clear();
}

// SQUARE and ROOT give a row per value taken, in log order, and leave out
// the values MIN to TOPMIN leave out, saying how many: a row for a value out
// of range would square or root the mark, not the log's number. Hexadecimal
// values are squared and rooted unsigned.
TEST_P(SummaryNumbers, SquareAndRootLeaveOutValuesOutOfRangeAndSaySo)
{
    NumbersRun run;
    ASSERT_NO_FATAL_FAILURE(ApplyNumbers(run, GetParam()));
    TupleList tuples;
    tuples.AddTuple(Tuple("SQUARE", 1, FF_DECIMAL));
    tuples.AddTuple(Tuple("ROOT", 1, FF_DECIMAL));
    tuples.AddTuple(Tuple("SQUARE", 2, FF_HEXADECIMAL));
    tuples.AddTuple(Tuple("ROOT", 2, FF_HEXADECIMAL));
    CaptureAnalyzer analyzer(run.capturePath);
    ASSERT_NO_FATAL_FAILURE(Summarize(analyzer, tuples));
    auto rows = [&](int tuple) { return TupleRows(run, tuple); };

    // awk over the same log: each value kept, its square and its root (0 for none above 0).
    const auto awk = Words(summary_test::RunPipeline(
        {{"awk", std::string(kKept) + " { printf \"%s %.17g %.17g\\n\", $2, $2 * $2, ($2 > 0 ? sqrt($2) : 0) }"}},
        run.log));
    ASSERT_EQ(awk.size(), 21u);
    std::vector<int32_t> keys, squares, roots;
    for (size_t i = 0; i < awk.size(); i += 3) {
        keys.push_back(Int(awk[i]));
        squares.push_back(FloatBits(static_cast<float>(std::stod(awk[i + 1]))));
        roots.push_back(FloatBits(static_cast<float>(std::stod(awk[i + 2]))));
    }
    auto keysOf = [](const Rows& r) {
        std::vector<int32_t> k;
        for (const auto& row : r)
            k.push_back(row[0]);
        return k;
    };
    EXPECT_EQ(keysOf(rows(0)), keys) << "SQUARE";
    EXPECT_EQ(ResultsOf(rows(0)), squares) << "SQUARE";
    EXPECT_EQ(keysOf(rows(1)), keys) << "ROOT";
    EXPECT_EQ(ResultsOf(rows(1)), roots) << "ROOT";

    // The hexadecimal values as unsigned numbers; 1ffffffff is beyond 32 bits.
    std::vector<int32_t> hexKeys, hexSquares, hexRoots;
    for (const std::string& h : kHexes) {
        const unsigned long long v = std::stoull(h, nullptr, 16);
        if (v > 0xffffffffull)
            continue;
        hexKeys.push_back(static_cast<int32_t>(static_cast<uint32_t>(v)));
        hexSquares.push_back(FloatBits(static_cast<float>(static_cast<double>(v) * static_cast<double>(v))));
        hexRoots.push_back(FloatBits(static_cast<float>(v > 0 ? std::sqrt(static_cast<double>(v)) : 0.0)));
    }
    EXPECT_EQ(keysOf(rows(2)), hexKeys) << "SQUARE of hexadecimal values";
    EXPECT_EQ(ResultsOf(rows(2)), hexSquares) << "SQUARE of hexadecimal values";
    EXPECT_EQ(ResultsOf(rows(3)), hexRoots) << "ROOT of hexadecimal values";

    const int64_t leftOut[] = {3, 3, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(analyzer.GetFunction(i)->GetLeftOutCount(), leftOut[i]) << i;
    EXPECT_EQ(SummaryLeftOutNote(analyzer, tuples),
              "SQUARE(Bytes) left out 3 values out of range. ROOT(Bytes) left out 3 values out of range. "
              "SQUARE(Code) left out 1 value out of range. "
              "ROOT(Code) left out 1 value out of range.");
    installPrompt(nullptr);
    g_god.clear();
}

// The split on the loop's thread, and ahead of it (the capture's batches).
INSTANTIATE_TEST_SUITE_P(Splits, SummaryNumbers, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Serial" : "Ahead"; });
