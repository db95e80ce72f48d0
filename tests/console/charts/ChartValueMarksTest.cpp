// The words that mark a value not found or out of range are values too (hexadecimal ffffffff,
// decimal -1 and -2,147,483,648): a chart of a Decimal and of a Hexadecimal field over log texts
// holding them, applied through the real splitter with their graphs, charts each value the log
// holds as itself and none of the values past 32 bits.
//
// Not mended yet, so not run: the chart holds key 0xFFFFFFFF as "no value" and takes every value
// at or above it as 0xFFFFFFFE (Decimal 2147483647 is charted as 2147483646, hexadecimal ffffffff
// as 4294967294), and a graph file does not say which of its words equal to a mark are values,
// so values past 32 bits are charted as -2147483648 (Decimal) or 4294967294 (Hexadecimal).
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
#include <set>

using namespace chart_test;

namespace {

// Word 2 a Decimal Value, word 4 a Hexadecimal Value.
const std::vector<std::pair<std::string, std::string>> kLines = {
    {"-1", "ffffffff"},          {"-2147483648", "1ffffffff"}, {"3000000000", "ff"},
    {"-5000000000", "10"},       {"-2147483648", "ffffffff"},  {"5", "0"},
    {"2147483647", "FFFFFFFF"},  {"-2147483647", "80070005"},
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

} // namespace

TEST(ChartValueMarks, DISABLED_EachValueTheLogHoldsIsChartedAsItself)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    apply_test::SetUpApplyConfiguration(prompt, scratch.path());
    HitLineList list;
    CaptureSet capture;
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
        for (const auto& [d, h] : kLines)
            out << "d " << d << " h " << h << "\n";
    }
    ApplyRequest req;
    req.mode = APPLY_FILTER;
    req.display = req.graph = true;
    req.itemName = "(NoType)->marks";
    req.sourcePath = log;
    req.hitLines = &list;
    req.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
    req.capture = &capture;
    ApplyControl control;
    ApplyCounters counters;
    ApplyFilterEngine engine(req, control, counters, nullptr);
    ASSERT_TRUE(engine.Run());
    for (const PromptRequest& r : prompt.asked)
        ADD_FAILURE() << r.text;
    ASSERT_EQ(counters.matched, static_cast<int64_t>(kLines.size()));
    list.FlushRun(req.runId);
    CaptureStream* stream = capture.Stream(0);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->SyncFiles());

    // A chart of one day a column over the run's graphs, as View Graph makes it: every line
    // holds the apply's time.
    TestHost host;
    ChartTable table(host, ChartEnvironment{scratch.path(), nullptr, nullptr});
    LayOut(table, host);
    CViewChartDrv* c = table.AddChart("");
    c->InitChart(0xFFFFFF, kDayScale);
    for (int slot = 1; slot <= 2; ++slot) {
        c->AddSplit();
        ChartGraph* g = c->AddGraph(slot == 1 ? "Bytes" : "Code", ORIGIN_CAPTURE, stream->SlotGraphPath(slot).string(),
                                    GRAPH_DECIMAL);
        ASSERT_NE(g, nullptr);
        c->SetGraphOrder(*g, wordOrderOf(slot == 1 ? FF_DECIMAL : FF_HEXADECIMAL));
        c->SetGraphStyle(g, slot, 0x000080, 1);
    }
    c->GotoLast(-1);

    // awk's values of each field that fit in 32 bits, strtonum() of the hexadecimal ones.
    EXPECT_EQ(Charted(*c->graphs[0]), (std::set<int64_t>{-1, -2147483648LL, 5, 2147483647, -2147483647}));
    EXPECT_EQ(Charted(*c->graphs[1]), (std::set<int64_t>{0xffffffffLL, 0xff, 0x10, 0, 0x80070005LL}));
    capture.CloseFiles();
}
