/*
 * Checks how summary files are loaded into tables for reports, and how their keys are turned into
 * text. Most tests write a small summary into a temporary directory, which also fills the GodNode
 * that describes it, then pass that node with a selection to LoadReportSummary. DiagramSelection
 * derives the selection from an item's settings. The node is then used again by
 * SummaryValueFormatter, which needs a field's type to know how a stored number is shown.
 */
#include "ReportTestSupport.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ReportSummary.h"

#include <ctime>

#include <gtest/gtest.h>

using namespace report_test;

namespace {

std::vector<uint32_t> Results(const ReportSummaryTable& t)
{
    return t.results;
}

} // namespace

TEST(ReportSummary, SelectionsKeepOnlyTheRowsShown)
{
    const auto dir = MakeTempDir();
    GodNode summary;
    WriteNumberSummary(dir, "s", {{1, 7}, {2, 6}, {3, 3}, {4, 2}, {5, 0}}, summary);
    // T takes the largest counts, B the smallest in rising order, R those between from and to
    // inclusive, and A all rows. With skipZero the zero row goes before the others are picked, so
    // B with 2 gives 2 and 3 instead of 0 and 2.
    struct Case {
        char letter;
        int64_t count;
        uint32_t from, to;
        bool skipZero;
        std::vector<uint32_t> expected;
        uint64_t selected;
    } cases[] = {
        {'T', 3, 0, 0, false, {7, 6, 3}, 3},
        {'B', 2, 0, 0, false, {0, 2}, 2},
        {'B', 2, 0, 0, true, {2, 3}, 2},
        {'R', 0, 3, 6, false, {6, 3}, 2},
        {'R', 0, 10, 20, false, {}, 0},
        {'R', 0, 6, 3, false, {}, 0},             // from above to
        {'T', -5, 0, 0, false, {}, 0},            // negative count
        {'T', int64_t(1) << 40, 0, 0, false, {7, 6, 3, 2, 0}, 5},
        {'A', 0, 0, 0, true, {7, 6, 3, 2}, 4},
    };
    for (const Case& c : cases) {
        SummarySelection sel;
        sel.letter = c.letter;
        // The count is 64 bits wide. The case of 1 shifted by 40 has all its low 32 bits zero, so
        // narrowing it would select nothing instead of all five rows.
        sel.count = c.count;
        sel.from = c.from;
        sel.to = c.to;
        sel.skipZero = c.skipZero;
        auto t = LoadReportSummary(summary, "", sel);
        ASSERT_TRUE(t);
        EXPECT_EQ(Results(*t), c.expected) << c.letter << c.count;
        EXPECT_EQ(t->selectedRows, c.selected) << c.letter << c.count;
        // Counts the rows in the file, whatever the selection kept.
        EXPECT_EQ(t->fileRows, 5u);
    }
    std::filesystem::remove_all(dir);
}

TEST(ReportSummary, DiagramsKeepAtMostAThousandRowsAndSetTheTruncatedFlag)
{
    const auto dir = MakeTempDir();
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    // Multiplying modulo the prime 10007 scatters the counts without repeating one, so the largest
    // are spread over the file and the expected order has no ties.
    for (uint32_t i = 0; i < 5000; ++i)
        rows.push_back({i, (i * 7919u) % 10007u});
    GodNode summary;
    WriteNumberSummary(dir, "big", rows, summary);
    GodNode item;
    item["sel_type"].set_str("Top");
    // Twice the limit of 1000 rows for a diagram, so the table must be cut and say so.
    item["sel_count"].set_int(2000);
    auto t = LoadReportSummary(summary, "", DiagramSelection(item, "Pie"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Rows(), 1000u);
    EXPECT_TRUE(t->truncated);
    // Sorted when read backwards means the results run from largest to smallest.
    EXPECT_TRUE(std::is_sorted(t->results.rbegin(), t->results.rend()));
    std::vector<uint32_t> all;
    for (auto& r : rows)
        all.push_back(r.second);
    std::sort(all.rbegin(), all.rend());
    EXPECT_EQ(t->results.front(), all.front());
    // Index 999 is the thousandth largest of all 5000 counts, which proves that the cut kept the
    // top ones and not just the first rows read.
    EXPECT_EQ(t->results.back(), all[999]);
    item["sel_count"].set_int(50);
    t = LoadReportSummary(summary, "", DiagramSelection(item, "Pie"));
    EXPECT_EQ(t->Rows(), 50u);
    EXPECT_FALSE(t->truncated);
    std::filesystem::remove_all(dir);
}

TEST(ReportSummary, TextKeysSortInDictionaryOrderAndFormat)
{
    const auto dir = MakeTempDir();
    GodNode summary;
    WriteTextSummary(dir, "t", {{"carol", 1}, {"alice", 5}, {"bob", 3}}, summary);
    GodNode item;
    item["sel_type"].set_str("All");
    item["y_sort"].set_str("Sorted by value");
    item["y_sens"].set_str("Ascending");
    auto t = LoadReportSummary(summary, "", DiagramSelection(item, "2D Vertical Bar"));
    ASSERT_TRUE(t);
    // The results follow their keys: alice 5, bob 3, carol 1. Sorting by count in either direction
    // would give another order or hide the difference from file order.
    EXPECT_EQ(t->results, (std::vector<uint32_t>{5, 3, 1}));
    SummaryValueFormatter f("");
    const GodNode* content = &summary["content"][0];
    EXPECT_EQ(f.Format(content, false, t->keys[0][0]), " alice");
    EXPECT_EQ(f.Format(content, false, t->keys[0][2]), " carol");
    // A key of -1 stands for no value and gives the leading space alone.
    EXPECT_EQ(f.Format(content, false, -1), " ");
    std::filesystem::remove_all(dir);
}

TEST(ReportSummary, ValueFormats)
{
    SummaryValueFormatter f("");
    GodNode ip;
    ip["type"].set_int(kSummaryIpv4Type);
    EXPECT_EQ(f.Format(&ip, false, 0), " ");
    // The highest byte comes first: C0 is 192, A8 is 168, then 0 and 1. An address of 0 is shown
    // as blank.
    EXPECT_EQ(f.Format(&ip, false, int64_t(0xC0A80001)), " 192.168.0.1");
    GodNode text;
    text["type"].set_int(0);
    text["path"].set_str("/nonexistent/dict");
    // When the dictionary cannot be read, the text stays blank and the call does not fail.
    EXPECT_EQ(f.Format(&text, false, 1), " ");
    GodNode num;
    num["type"].set_int(1);
    EXPECT_EQ(f.Format(&num, false, 42), " 42");
}

// A summary keyed by the event: its keys sorted by value in time order (an
// event of 2039 after one of 2037), each shown as the time it is; a time its
// word cannot hold as "(out of range)".
TEST(ReportSummary, EventKeysSortInTimeOrderAndShowTheirTimes)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Builds noon UTC of a day. The tm fields count years from 1900 and months from 0, hence the
    // subtractions.
    auto at = [](int year, int month, int day) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = 12;
        return ::timegm(&tm);
    };
    // The last three times are past the signed 32-bit limit of January 2038 but still fit an
    // unsigned word. Read as signed they would turn negative and sort before 1999.
    const std::time_t times[] = {at(1999, 6, 1), at(2037, 12, 31), at(2039, 3, 1), at(2040, 2, 29), at(2100, 7, 4)};
    const auto dir = MakeTempDir();
    GodNode summary;
    // As COUNT writes them, and one out of order; counts 1 to 6.
    WriteNumberSummary(dir, "e",
                       {{uint32_t(times[3]), 4}, {uint32_t(times[0]), 1}, {uint32_t(times[1]), 2},
                        {uint32_t(times[2]), 3}, {uint32_t(times[4]), 5}, {0xFFFFFFFFu, 6}},
                       summary);
    summary["content"][0]["type"].set_int(kSummaryEventType);
    GodNode item;
    item["sel_type"].set_str("All");
    item["y_sort"].set_str("Sorted by value");
    item["y_sens"].set_str("Ascending");
    auto t = LoadReportSummary(summary, "", DiagramSelection(item, "2D Vertical Bar"));
    ASSERT_TRUE(t);
    // The counts were numbered in time order, so 1 to 6 in sequence shows that the keys were
    // sorted; the row with all bits set comes last.
    EXPECT_EQ(t->results, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    SummaryValueFormatter f("");
    const GodNode* content = &summary["content"][0];
    for (size_t i = 0; i < std::size(times); ++i)
        EXPECT_EQ(f.FormatKey(content, false, *t, 0, i, EventTimeHolds::DateAndTime),
                  " " + FormatLocalDateTime(times[i], 3)) << i;
    // Row 5 holds the word 0xFFFFFFFF, which marks a time that does not fit and so is not shown as
    // a date.
    EXPECT_EQ(f.FormatKey(content, false, *t, 0, 5, EventTimeHolds::DateAndTime), " (out of range)");
    EXPECT_EQ(f.FormatKey(content, false, *t, 0, 3, EventTimeHolds::DateOnly), " " + FormatLocalDateTime(times[3], 1));
    std::filesystem::remove_all(dir);
}

// An event key's word 0 is a line without its date ("Not found"), but where the result's list
// says it is the time 0, the first second of 1970; a First or Last Event of 0 has no such note.
TEST(ReportSummary, AnEventWordZeroIsNoDateButWhereItsNoteSaysTheTimeZero)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    SummaryValueFormatter f("");
    GodNode event;
    event["type"].set_int(kSummaryEventType);
    EXPECT_EQ(f.Format(&event, false, 0), " Not found");
    // The kind of note decides: with kMark the 0 still means no date, with kHeldValue it is the
    // real time 0.
    EXPECT_EQ(f.Format(&event, false, 0, EventTimeHolds::DateAndTime, value_marks::kMark, true), " Not found");
    EXPECT_EQ(f.Format(&event, false, 0, EventTimeHolds::DateAndTime, value_marks::kHeldValue, true),
              " " + FormatLocalDateTime(0, 3));
    EXPECT_EQ(f.Format(&event, false, 0, EventTimeHolds::DateOnly, value_marks::kHeldValue, true),
              " " + FormatLocalDateTime(0, 1));
    // From 1 upwards the word is a time without needing a note.
    EXPECT_EQ(f.Format(&event, false, 1), " " + FormatLocalDateTime(1, 3));
}

TEST(ReportSummary, BrokenFilesGiveNoTable)
{
    const auto dir = MakeTempDir();
    GodNode summary;
    WriteNumberSummary(dir, "s", {{1, 7}}, summary);
    // One byte appended to the single 16-byte record gives the 17 bytes named in the message.
    std::ofstream(dir / "s_0.bin", std::ios::app | std::ios::binary) << "x";
    std::string reason;
    EXPECT_FALSE(LoadReportSummary(summary, "", SummarySelection{}, &reason));
    EXPECT_EQ(reason, "\"" + (dir / "s_0.bin").string() +
                          "\" is damaged: its 17 bytes are no whole number of 16-byte records");
    summary["path"].set_str((dir / "missing.bin").string());
    EXPECT_FALSE(LoadReportSummary(summary, "", SummarySelection{}, &reason));
    EXPECT_EQ(reason, "\"" + (dir / "missing.bin").string() + "\" cannot be opened: No such file or directory");
    std::ofstream(dir / "empty.bin", std::ios::binary).flush();
    summary["path"].set_str((dir / "empty.bin").string());
    // An empty file is not damaged: it holds zero whole records, so a table without rows comes
    // back instead of none.
    auto t = LoadReportSummary(summary, "", SummarySelection{});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Rows(), 0u);
    std::filesystem::remove_all(dir);
}
