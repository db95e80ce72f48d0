// A report over summaries made by the capture analyzer from an nginx access
// log with hostile request lines (script and style end tags, quotes, a CR,
// 255-byte UTF-8): every page keeps the text escaped.
#include "ReportTestSupport.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportGeneration.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/ResultSetFile.h"
#include "console/results/SummaryTestFiles.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace report_test;

namespace {

// Splits at spaces and drops empty tokens. Every other byte stays, a trailing CR or a quote
// included, so the hostile text reaches the dictionary unchanged.
std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::string t;
    for (char c : line) {
        if (c == ' ') {
            if (!t.empty())
                out.push_back(t);
            t.clear();
        } else {
            t += c;
        }
    }
    if (!t.empty())
        out.push_back(t);
    return out;
}

// Describes a COUNT over the given capture columns. Each position takes the same number as column
// and as field index: {2, 3} puts column 2 at position 0 and column 3 at position 1.
TupleSpec Tuple(std::vector<int32_t> columns)
{
    TupleSpec t(static_cast<int32_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        t.SetCaptureColumn(static_cast<int32_t>(i), columns[i]);
        t.SetFieldIndex(static_cast<int32_t>(i), columns[i]);
    }
    t.SetFieldName(0, "f");
    t.SetFieldFormat(0, "");
    t.SetFunctionName("COUNT");
    return t;
}

// Describes one key field of a summary. The request, of type 0, needs the path of its dictionary
// to become text again; the status, of type 1, is a plain number and gets an empty path.
void Content(GodNode& entry, const std::string& name, int32_t type, const std::string& path)
{
    entry["field_name"].set_str(name);
    entry["type"].set_int(type);
    entry["path"].set_str(path);
}

} // namespace

// Takes the log through the whole chain: lines become capture records and a dictionary, the
// analyzer writes two result files, and a table, a bar diagram and a bubble diagram are generated
// over them.
TEST(ReportFromCapture, HostileAccessLogStaysEscapedOnEveryPage)
{
    std::ifstream in(std::string(TESS_TEST_DATA) + "/access_hostile.log", std::ios::binary);
    const auto dir = MakeTempDir();
    summary_test::TestDictionary requests;
    std::vector<summary_test::CaptureRecord> records;
    std::string line;
    int32_t number = 0;
    while (std::getline(in, line)) {
        const auto t = Tokens(line);
        // Tokens 6 and 8, the request path and the status, are read below, so a shorter line must
        // end the test here.
        ASSERT_GE(t.size(), 9u);
        ++number;
        // Each record holds an address (one of four, by number % 4), the dictionary id of the
        // request and the status. Columns count from 1, so the request is column 2 and the status
        // column 3.
        records.push_back({number, 1'700'000'000 + number, {summary_test::Address(10, 0, 0, number % 4),
                                                             requests.Id(t[6]), std::stoi(t[8])}});
    }
    ASSERT_EQ(records.size(), 120u);
    const std::string capture = (dir / "VF2-1.bin").string();
    summary_test::WriteAll(capture, summary_test::CaptureBytes({3, 0, 1}, records));
    // Written after the loop, when all ids have been given out. The suffix _2 ties the dictionary
    // to capture column 2.
    requests.Write((dir / "VF2-1_2").string());
    TupleList tuples;
    // The order fixes the result file numbers: requests alone go to file 0, requests with status
    // to file 1.
    tuples.AddTuple(Tuple({2}));
    tuples.AddTuple(Tuple({2, 3}));
    CaptureAnalyzer analyzer(capture);
    analyzer.SetTuples(tuples);
    analyzer.Run();
    ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();

    GodNode one, two;
    one["path"].set_str(ResultSetFileName(capture, 0));
    Content(one["content"][0], "request", 0, analyzer.DictionaryBase(2));
    two["path"].set_str(ResultSetFileName(capture, 1));
    Content(two["content"][0], "request", 0, analyzer.DictionaryBase(2));
    Content(two["content"][1], "status", 1, "");

    GodNode def;
    def["name"].set_str("Access");
    GodNode& table = AddItem(def, "Table");
    table["summary"].assign(one);
    table["sel_type"].set_str("All");
    table["var"].set_str("COUNT(request)");
    table["sum"].set_str("Access");
    GodNode& bars = AddItem(def, "Diagram - 2D Vertical Bar");
    bars["summary"].assign(one);
    bars["sel_type"].set_str("Top");
    bars["sel_count"].set_int(50);
    bars["source"].set_str("COUNT(request) from Access");
    GodNode& bubble = AddItem(def, "Diagram - Bubble");
    bubble["summary"].assign(two);
    bubble["sel_type"].set_str("All");
    bubble["x_sort"].set_str("request");
    bubble["source"].set_str("COUNT(request, status) from Access");
    bubble["Buble_Global"].set_int(1);
    bubble["Buble_Details"].set_int(1);
    std::vector<SubdivInterval> all(1);
    WriteSubdivIntervals(bubble, "Bubble Subdiv Infos", all);

    ReportGenerator gen;
    ReportGenerator::Options o;
    o.resultPath = dir;
    std::string message;
    ASSERT_TRUE(gen.Start(def, o, message)) << message;
    while (!gen.IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> messages;
    gen.Finish(ReportGenerator::End::Finished, messages);
    EXPECT_TRUE(messages.empty());

    const auto folder = dir / "Reports" / "Access";
    std::string all_pages;
    // Three items make four pages because the bar diagram takes up to 50 rows at thirty bars a
    // page.
    for (int n = 1; n <= 4; ++n) {
        const std::string page = ReadAll(folder / ("index_" + std::to_string(n) + ".html"));
        ASSERT_FALSE(page.empty()) << n;
        // Three ways out of the surrounding context: a tag in the body, the end of the style
        // block, and the end of a script string.
        EXPECT_EQ(page.find("<script>alert"), std::string::npos) << n;
        EXPECT_EQ(page.find("</style><"), std::string::npos) << n;
        EXPECT_EQ(page.find("\");alert"), std::string::npos) << n;
        all_pages += page;
    }
    // The table shows every request, escaped; the maps carry them as script strings.
    EXPECT_NE(all_pages.find("&nbsp;/&#39;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    // Inside a script string the quote is written as \x22, which cannot close the string.
    EXPECT_NE(all_pages.find("\\x22);alert(1);//"), std::string::npos);
    EXPECT_NE(all_pages.find("/ab"), std::string::npos);   // CR removed from the table text
    // One slash and 127 two-byte characters make 255 bytes; finding them whole shows that the text
    // is cut neither short nor inside a character.
    std::string longUtf8 = "/";
    for (int i = 0; i < 127; ++i)
        longUtf8 += "\xC3\xA9";
    EXPECT_NE(all_pages.find(longUtf8), std::string::npos);
    EXPECT_NE(all_pages.find("The combination {"), std::string::npos);
    std::filesystem::remove_all(dir);
}
