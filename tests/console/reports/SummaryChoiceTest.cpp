/*
 * Tests how a report item's choices follow from summaries: the variable labels of the tuples, the
 * chart kinds and bubble sort fields for a label, the source radio buttons for a report type, and
 * the listing and loading of summaries by name. Summaries are built in memory from short tuple
 * tables, and the listing test also saves them as sum.gcf in a folder of their own under a
 * temporary results folder. The label is the link between the parts: the chart kind and sort
 * checks take strings of the form that the label check expects.
 */
#include "ReportTestSupport.h"
#include "console/reports/SummaryChoice.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace report_test;
namespace fs = std::filesystem;

namespace {

// A saved summary of an access log: fields srcip, dstip, bytes and the given tuples
// (function, parameter or -1, field indexes).
struct Tuple {
    const char* function;   // null: no function_name (COUNT)
    int param;
    std::vector<int> fields;
};

// The field numbers index the three names below, so {0, 1} stands for srcip and dstip.
std::unique_ptr<GodNode> MakeSummary(const std::vector<Tuple>& tuples)
{
    auto owned = std::make_unique<GodNode>();
    GodNode& s = *owned;
    s["field_param"].make_imp();
    const char* names[] = {"srcip", "dstip", "bytes"};
    for (int i = 0; i < 3; ++i)
        s["field_param"][i]["field_name"].set_str(names[i]);
    s["tuple_list"].make_imp();
    for (size_t k = 0; k < tuples.size(); ++k) {
        GodNode& t = s["tuple_list"][static_cast<int32_t>(k)];
        // A null function or a negative parameter leaves its key out of the node altogether, which
        // lets the tests see the defaults: COUNT for the function and 10 for the parameter.
        if (tuples[k].function)
            t["function_name"].set_str(tuples[k].function);
        if (tuples[k].param >= 0)
            t["function_param"].set_int(tuples[k].param);
        t["fields_idx"].make_vec();
        for (int f : tuples[k].fields)
            t["fields_idx"].push_back().set_int(f);
        t["tuple_path"].set_str("/data/res/Summaries/x/t" + std::to_string(k) + ".bin");
    }
    return owned;
}

void SaveSummary(const fs::path& res, const std::string& name, const GodNode& summary)
{
    fs::create_directories(res / "Summaries" / name);
    std::ofstream out(res / "Summaries" / name / "sum.gcf", std::ios::binary);
    // This ASSERT ends only the helper, so after a failed write the test continues and fails later
    // at its listing checks.
    ASSERT_TRUE(summary.write(out));
}

} // namespace

TEST(SummaryChoice, VariableLabelsPerTuple)
{
    const auto s = MakeSummary({
        {nullptr, -1, {0}},
        {"COUNT", -1, {0, 1}},
        {"TOPMAX", -1, {0}},
        {"TOPMIN", 5, {1}},
        {"SUM", -1, {2}},
        {"AVERAGE", -1, {2}},
        {"COUNTRATE", -1, {0, 1, 2}},
    });
    const auto rows = VariableRows(*s);
    // SUM and AVERAGE give no row, yet the rows after them keep their place in the full tuple
    // list: COUNTRATE is the fifth row but still points to tuple 6.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"COUNT(srcip)", 0}, {"COUNT(srcip | dstip)", 1}, {"TOPMAX(10)(srcip)", 2}, {"TOPMIN(5)(dstip)", 3},
        {"COUNTRATE(10)(srcip | dstip | bytes)", 6}};
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].label, expected[i].first);
        EXPECT_EQ(rows[i].tuple, expected[i].second);
    }
    EXPECT_TRUE(VariableRows(*MakeSummary({{"SUM", -1, {2}}, {"ROOT", -1, {2}}, {"SQUARE", -1, {2}}})).empty());
}

TEST(SummaryChoice, KindsByFieldCountAndBubbleSorts)
{
    const KindChoice one = KindsForVariable("COUNT(srcip)");
    ASSERT_EQ(one.kinds.size(), 7u);
    EXPECT_EQ(one.kinds[static_cast<size_t>(one.defaultRow)], "2D Vertical Bar");
    const KindChoice two = KindsForVariable("COUNT(srcip | dstip)");
    ASSERT_EQ(two.kinds, std::vector<std::string>{"Bubble"});
    EXPECT_EQ(two.defaultRow, 0);
    // Three fields leave no chart kind to offer, and the default row is then -1, which must not be
    // used as an index.
    const KindChoice three = KindsForVariable("COUNT(srcip | dstip | bytes)");
    EXPECT_TRUE(three.kinds.empty());
    EXPECT_EQ(three.defaultRow, -1);
    // An empty label is treated like one with a single field.
    EXPECT_EQ(KindsForVariable("").kinds.size(), 7u);

    EXPECT_EQ(BubbleSortNames("COUNT(srcip | dstip)"), (std::vector<std::string>{"dstip", "srcip"}));
    // The parameter in the first parentheses must not be taken for a field name.
    EXPECT_EQ(BubbleSortNames("TOPMAX(10)(srcip | dstip)"), (std::vector<std::string>{"dstip", "srcip"}));
    EXPECT_TRUE(BubbleSortNames("COUNT(srcip)").empty());
}

TEST(SummaryChoice, SourceRadiosFollowReportType)
{
    // Type 0 leaves both sources open with the result preselected; types 1 and 2 each check one
    // source and disable the other.
    const SourceRadios none = SourceRadiosFor(0);
    EXPECT_TRUE(none.resultChecked && none.resultEnabled && none.definitionEnabled && !none.definitionChecked);
    const SourceRadios result = SourceRadiosFor(1);
    EXPECT_TRUE(result.resultChecked && !result.definitionEnabled && !result.definitionChecked);
    const SourceRadios definition = SourceRadiosFor(2);
    EXPECT_TRUE(definition.definitionChecked && !definition.resultEnabled && !definition.resultChecked);
}

TEST(SummaryChoice, SummariesListedAndLoadedByWholeName)
{
    const fs::path dir = MakeTempDir();
    const fs::path res = dir / "res";
    const std::string longA(70, 'a');
    const std::string longB = longA + "b";   // the same first 63 characters
    SaveSummary(res, "web", *MakeSummary({{nullptr, -1, {0}}}));
    SaveSummary(res, longA, *MakeSummary({{nullptr, -1, {0}}}));
    SaveSummary(res, longB, *MakeSummary({{nullptr, -1, {1}}}));
    fs::create_directories(res / "Summaries" / "nofile");   // no sum.gcf: not listed
    fs::create_directories(res / "Summaries" / ".hidden");

    GodNode list;
    // Only a definition with field_param is offered as a source, so NoParams must be missing from
    // the definition list below.
    list["Defined"]["field_param"].make_imp();
    list["NoParams"]["name"].set_str("x");

    const auto results = ListItemSummaries(&list, res, SummarySource::Result, true);
    // The names come sorted: longA is a prefix of longB and so stands before it.
    EXPECT_EQ(results, (std::vector<std::string>{longA, longB, "web"}));
    // With the last argument true, a null list gives nothing even though three summaries are
    // saved; with false the saved ones are listed without it.
    EXPECT_TRUE(ListItemSummaries(nullptr, res, SummarySource::Result, true).empty());
    EXPECT_EQ(ListItemSummaries(nullptr, res, SummarySource::Result, false).size(), 3u);
    EXPECT_EQ(ListItemSummaries(&list, res, SummarySource::Definition, true), std::vector<std::string>{"Defined"});

    const auto b = LoadItemSummary(&list, res, SummarySource::Result, longB);
    ASSERT_TRUE(b);
    // The two long names were saved with different fields, so the label tells which was loaded:
    // longA would give COUNT(srcip).
    EXPECT_EQ(VariableRows(*b).at(0).label, "COUNT(dstip)");   // not the summary cut to 63 characters
    EXPECT_FALSE(LoadItemSummary(&list, res, SummarySource::Result, "../res/Summaries/web"));
    EXPECT_FALSE(LoadItemSummary(&list, res, SummarySource::Result, "missing"));
    // A definition comes from the list in memory and needs no folder on disk.
    EXPECT_TRUE(LoadItemSummary(&list, res, SummarySource::Definition, "Defined"));
    EXPECT_FALSE(LoadItemSummary(&list, res, SummarySource::Definition, "Other"));
    fs::remove_all(dir);
}
