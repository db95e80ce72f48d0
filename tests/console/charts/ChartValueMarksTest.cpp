// The words that mark a value not found or out of range are values too (hexadecimal ffffffff,
// decimal -1, -2,147,483,648 and 2,147,483,647 beside the chart's own largest key): charts of a
// Decimal and of a Hexadecimal field over log texts holding them, applied through the real
// splitter with their graphs, chart each value the log holds as itself and none of the values
// past 32 bits.
#include "console/filters/ApplyTestSupport.h"
#include "common/logformat/FilterStore.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/charts/ChartScale.h"
#include "tests/console/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace chart_test;

namespace {

// Lines "d <word 2> h <word 4>", word 2 a Decimal Value and word 4 a Hexadecimal Value, and
// the values the chart must show of each: awk's values that fit in 32 bits, strtonum() of the
// hexadecimal ones. Every line holds the apply's time, so that a value follows the one before
// in the same second.
struct MarksCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> lines;
    std::set<int64_t> decimal;
    std::set<int64_t> hex;
};

const std::vector<MarksCase> kMarksCases = {
    // Values past 32 bits beside others.
    {"PastAmongOthers",
     {{"3000000000", "1ffffffff"}, {"5", "ff"}, {"-5000000000", "10"}, {"-7", "100000000"}},
     {5, -7},
     {0xff, 0x10}},
    // Right after a value past 32 bits, the value its word holds; then one past 32 bits again.
    {"HeldAfterPast",
     {{"3000000000", "1ffffffff"}, {"-2147483648", "ffffffff"}, {"-9000000000", "fffffffff"}, {"-1", "0"}},
     {-2147483648LL, -1},
     {0xffffffffLL, 0}},
};

// Every value the chart shows for the graph, over all its columns.
std::set<int64_t> Charted(const ChartGraph& g)
{
    std::set<int64_t> out;
    for (int k = 0; k < g_chartColumns; ++k)
        for (int i = 0; i < g.columns[size_t(k)].count; ++i)
            out.insert(ChartNumberOfKey(g.order, g.values[size_t(g.columns[size_t(k)].first + i)]));
    return out;
}

// The log of `lines` ("d <decimal> h <hexadecimal>") applied with its graphs through the real
// splitter, serially or in batches, under TZ=UTC; the capture's graphs kept for the charts.
struct MarksApply {
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    // Made once the configuration of the apply is in place, as they read it.
    std::unique_ptr<HitLineList> list;
    std::unique_ptr<CaptureSet> capture;
    CaptureStream* stream = nullptr;

    void Run(const std::vector<std::pair<std::string, std::string>>& lines, bool serial)
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        apply_test::SetUpApplyConfiguration(prompt, scratch.path());
        list = std::make_unique<HitLineList>();
        capture = std::make_unique<CaptureSet>();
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
        const std::string log = (scratch.path() / "marks.log").string();
        {
            std::ofstream out(log, std::ios::binary);
            for (const auto& [d, h] : lines)
                out << "d " << d << " h " << h << "\n";
        }
        ApplyRequest req;
        req.mode = APPLY_FILTER;
        req.display = req.graph = true;
        req.itemName = "(NoType)->marks";
        req.sourcePath = log;
        req.hitLines = list.get();
        req.runId = list->CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
        req.capture = capture.get();
        req.serial = serial;
        req.splitThreads = 2;
        ApplyControl control;
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control, counters, nullptr);
        ASSERT_TRUE(engine.Run());
        for (const PromptRequest& r : prompt.asked)
            ADD_FAILURE() << r.text;
        ASSERT_EQ(counters.matched, static_cast<int64_t>(lines.size()));
        list->FlushRun(req.runId);
        stream = capture->Stream(0);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(stream->SyncFiles());
    }

    // A chart of one day a column over the Bytes (Decimal) and Code (Hexadecimal) graphs, as
    // View Graph makes it, moved to its last data: every line holds the apply's time.
    CViewChartDrv* Chart(ChartTable& table, int mode = GRAPH_MODE_DEFAULT)
    {
        CViewChartDrv* c = table.AddChart("");
        c->InitChart(0xFFFFFF, kDayScale);
        c->graphMode = mode;
        for (int slot = 1; slot <= 2; ++slot) {
            c->AddSplit();
            ChartGraph* g = c->AddGraph(slot == 1 ? "Bytes" : "Code", ORIGIN_CAPTURE,
                                        stream->SlotGraphPath(slot).string(), GRAPH_DECIMAL);
            EXPECT_NE(g, nullptr);
            if (!g)
                return c;
            c->SetGraphOrder(*g, wordOrderOf(slot == 1 ? FF_DECIMAL : FF_HEXADECIMAL));
            c->SetGraphStyle(g, slot, slot == 1 ? 0x0000FF : 0x00FF00, 1);
        }
        c->GotoLast(-1);
        return c;
    }
};

} // namespace

// A value past 32 bits gets no point in its graph, so that it is not charted as -2147483648
// (Decimal) or 4294967295 (Hexadecimal), the words that stand for it; the values those words
// hold are charted, also right after one past 32 bits. Lines split one by one and in batches.
class ChartValuesPastThirtyTwoBits : public ::testing::TestWithParam<std::tuple<size_t, bool>> {};

TEST_P(ChartValuesPastThirtyTwoBits, AreNotCharted)
{
    const auto [which, serial] = GetParam();
    const MarksCase& marks = kMarksCases[which];
    MarksApply run;
    ASSERT_NO_FATAL_FAILURE(run.Run(marks.lines, serial));
    TestHost host;
    ChartTable table(host, ChartEnvironment{run.scratch.path(), nullptr, nullptr});
    LayOut(table, host);
    CViewChartDrv* c = run.Chart(table);
    ASSERT_TRUE(c->graphs[0] && c->graphs[1]);

    EXPECT_EQ(Charted(*c->graphs[0]), marks.decimal);
    EXPECT_EQ(Charted(*c->graphs[1]), marks.hex);
    run.capture->CloseFiles();
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartValuesPastThirtyTwoBits,
                         ::testing::Combine(::testing::Range(size_t{0}, kMarksCases.size()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                             return std::string(kMarksCases[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "OneByOne" : "InBatches");
                         });

// The values equal to a mark that fit in 32 bits, alone: Decimal -1, -2147483648 and 2147483647,
// hexadecimal ffffffff (its largest value) in either case, each charted as itself.
TEST(ChartValueMarks, TheLargestWordsAreChartedAsTheValuesTheyAre)
{
    MarksApply run;
    ASSERT_NO_FATAL_FAILURE(run.Run({{"-1", "ffffffff"}, {"2147483647", "10"}, {"-2147483648", "FFFFFFFF"}, {"5", "0"}},
                                    false));
    TestHost host;
    ChartTable table(host, ChartEnvironment{run.scratch.path(), nullptr, nullptr});
    LayOut(table, host);
    // Default mode (every distinct value of a column) and Max (its largest).
    for (const int mode : {GRAPH_MODE_DEFAULT, GRAPH_MODE_MAX}) {
        SCOPED_TRACE(mode);
        CViewChartDrv* c = run.Chart(table, mode);
        ASSERT_TRUE(c->graphs[0] && c->graphs[1]);
        // Each graph draws its marks: a split that reaches the largest key is drawn too.
        host.memory.Clear();
        c->Paint();
        for (const uint32_t colour : {0x0000FFu, 0x00FF00u}) {
            int marks = 0;
            for (const RecordingCanvas::Op& op : host.memory.LinesOf(colour))
                marks += op.x0 == op.x1 && op.x0 > 90 ? 1 : 0;
            EXPECT_GT(marks, 0) << std::hex << colour;
        }
        if (mode == GRAPH_MODE_DEFAULT) {
            EXPECT_EQ(Charted(*c->graphs[0]), (std::set<int64_t>{-1, -2147483648LL, 2147483647, 5}));
            EXPECT_EQ(Charted(*c->graphs[1]), (std::set<int64_t>{0xffffffffLL, 0x10, 0}));
        } else {
            EXPECT_EQ(Charted(*c->graphs[0]), (std::set<int64_t>{2147483647}));
            EXPECT_EQ(Charted(*c->graphs[1]), (std::set<int64_t>{0xffffffffLL}));
        }
        table.CloseChart(table.CurrentIndex());
    }
    run.capture->CloseFiles();
}
