// Texts of the bookmark item list and the export of a class.
#include "console/charts/BookmarkText.h"
#include "common/logformat/ConditionTests.h"
#include "tests/console/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Checks the texts a bookmark list shows for its cells and rules, and the bytes a class's
// bookmarks are exported as. The tests build rules and items by hand and compare the exact
// strings, so wording and spacing count. The same stored 32-bit word or time is shown through
// different WordOrder and EventTimeHolds values, which change the text and not the data. Tests
// that compare dates create a UtcZone first, because the expected strings are UTC.
struct UtcZone {
    UtcZone()
    {
        setenv("TZ", "UTC", 1);
        // tzset makes the C library take up the new TZ. The setting belongs to the process and
        // outlasts this object.
        tzset();
    }
};

} // namespace

TEST(BookmarkText, RuleTexts)
{
    UtcZone utc;
    BookmarkRule handMade;
    EXPECT_EQ(RuleValueText(handMade), "");   // no rule, nothing to show
    BookmarkRule damaged;
    // 42 is no known operator: it gives "error", where a rule without an operator gives an empty
    // text.
    damaged.valueOperator = 42;
    EXPECT_EQ(RuleValueText(damaged), "error");
    EXPECT_EQ(RuleDateText(handMade), "no range value");
    BookmarkRule r;
    r.valueOperator = BMOP_GE;
    r.firstValue = 12;
    EXPECT_EQ(RuleValueText(r), ">= 12");
    r.valueOperator = BMOP_NOT_BETWEEN;
    r.secondValue = 40;
    EXPECT_EQ(RuleValueText(r), "NOT BETWEEN 12 AND 40");
    r.timeCondition = 1;
    r.timeOperator = BMOP_BETWEEN;
    r.firstTime = 0;
    // 40 whole days after the epoch: 31 of them use up January, which leaves February 10 at
    // midnight.
    r.secondTime = 86400 * 40;
    EXPECT_EQ(RuleDateText(r), "BETWEEN Thu Jan  1 00:00:00 1970 AND Tue Feb 10 00:00:00 1970");
    // timeCondition is still 1, so the unknown operator is reached instead of "no range value".
    r.timeOperator = 42;
    EXPECT_EQ(RuleDateText(r), "error");

    BookmarkItem item;
    SetBookmarkName(item.name, "peak");
    item.id = 7;
    item.time = 1700000000;
    item.value = -1;
    // The index is the column. The item's rule is untouched, so column 4 is empty and column 5 has
    // no range; the value -1 shows as a single space, and column 6 gives "error".
    const char* expected[] = {"7", "peak", "14/11/2023 22:13:20", " ", "", "no range value", "error"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(BookmarkCellText(item, c), expected[c]) << c;
    item.value = 5;
    EXPECT_EQ(BookmarkCellText(item, 3), "5");
}

// A bookmark's value is the word its graph file stores, shown as the chart shows its graph's
// values: a Decimal field's signed, a hexadecimal field's unsigned; -1 is a bookmark without one.
TEST(BookmarkText, ValuesAreShownAsTheirGraphReadsThem)
{
    struct Case {
        int32_t word;
        WordOrder order;
        const char* shown;
    };
    // The same word reads differently by order: INT32_MIN is -2147483648 signed and 2147483648
    // unsigned. The word -1 is blank in both, so 4294967295 is not shown for an unsigned graph.
    for (const Case& c : {Case{200, WordOrder::Signed, "200"}, Case{-5, WordOrder::Signed, "-5"},
                          Case{INT32_MIN, WordOrder::Signed, "-2147483648"},
                          Case{INT32_MAX, WordOrder::Signed, "2147483647"}, Case{200, WordOrder::Unsigned, "200"},
                          Case{int32_t(0x80070005u), WordOrder::Unsigned, "2147942405"},
                          Case{INT32_MIN, WordOrder::Unsigned, "2147483648"}, Case{-1, WordOrder::Signed, " "},
                          Case{-1, WordOrder::Unsigned, " "}}) {
        BookmarkItem item;
        item.value = c.word;
        EXPECT_EQ(BookmarkCellText(item, 3, EventTimeHolds::DateAndTime, c.order), c.shown) << c.word;
    }
}

// A bookmark's date and its rule's dates show what the graph's log holds:
// the day alone for a log of dates, the time alone for a log of times.
TEST(BookmarkText, DatesShowWhatTheLogHolds)
{
    UtcZone utc;
    BookmarkItem item;
    item.time = 1700000000;
    item.rule.timeCondition = 1;
    item.rule.timeOperator = BMOP_BETWEEN;
    item.rule.firstTime = 0;
    item.rule.secondTime = 86400 * 40;
    // Both rule times are whole days from the epoch, so a log of times shows 00:00:00 at either
    // end although the days differ.
    const struct {
        EventTimeHolds holds;
        const char* date;
        const char* rule;
    } cases[] = {
        {EventTimeHolds::DateAndTime, "14/11/2023 22:13:20",
         "BETWEEN Thu Jan  1 00:00:00 1970 AND Tue Feb 10 00:00:00 1970"},
        {EventTimeHolds::DateOnly, "14/11/2023", "BETWEEN Thu Jan  1 1970 AND Tue Feb 10 1970"},
        {EventTimeHolds::TimeOnly, "22:13:20", "BETWEEN 00:00:00 AND 00:00:00"},
        {EventTimeHolds::Nothing, "(no time in the log)", "BETWEEN (no time in the log) AND (no time in the log)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BookmarkCellText(item, 2, c.holds), c.date);
        EXPECT_EQ(BookmarkCellText(item, 5, c.holds), c.rule);
    }
}

TEST(BookmarkText, ExportOfThreeItemsIsTwentyFourBytes)
{
    tess_test::ScratchResultFolder folder("bkmexport");
    BookmarkStore store;
    // Added out of time order on purpose: the export has to come out as 100, 200, 300.
    store.AddItem("c", "a", 300, 3, {});
    store.AddItem("c", "b", 100, -1, {});
    store.AddItem("c", "d", 200, 2, {});
    const auto file = folder.path() / "out.grf";
    ASSERT_TRUE(ExportBookmarks(*store.Items("c"), file));
    std::ifstream in(file, std::ios::binary);
    // Room for 28 bytes, more than the 24 expected (three records of a 4-byte time and a 4-byte
    // value), so that a longer file would show in gcount.
    int32_t records[7] = {};
    in.read(reinterpret_cast<char*>(records), sizeof records);
    ASSERT_EQ(in.gcount(), 24);
    EXPECT_EQ(records[0], 100);
    // An item without a value is still exported, with its -1 as it stands.
    EXPECT_EQ(records[1], -1);
    EXPECT_EQ(records[2], 200);
    EXPECT_EQ(records[4], 300);
    EXPECT_EQ(records[5], 3);
    // The parent folders do not exist, and the export reports that by returning false.
    EXPECT_FALSE(ExportBookmarks(*store.Items("c"), folder.path() / "no" / "such" / "out.grf"));
}

TEST(BookmarkText, OperatorsByGraphType)
{
    EXPECT_EQ(ValueOperatorsFor(5), (std::vector<std::string>{"=", "#"}));
    EXPECT_EQ(ValueOperatorsFor(2), (std::vector<std::string>{"=", "#"}));
    EXPECT_EQ(ValueOperatorsFor(1).size(), 8u);
    EXPECT_EQ(ValueOperatorsFor(0).size(), 8u);
}

// A rule's operands are shown in the notation of its graph's field, which the Bookmark Rule
// dialog reads back: a hexadecimal field's graph "0x" and hexadecimal digits, others signed.
TEST(BookmarkText, RuleOperandsAreShownInTheNotationOfTheGraphsField)
{
    BookmarkRule rule;
    rule.valueOperator = BMOP_GT;
    rule.firstValue = 0x7fffffff;
    EXPECT_EQ(RuleValueText(rule, WordOrder::Unsigned), "> 0x7fffffff");
    EXPECT_EQ(RuleValueText(rule, WordOrder::Signed), "> 2147483647");
    rule.valueOperator = BMOP_BETWEEN;
    // As unsigned words these bounds are 0x80000000 and 0xffffffff, as signed ones -2147483648 and
    // -1: only the notation changes, not their order.
    rule.firstValue = INT32_MIN;
    rule.secondValue = -1;
    EXPECT_EQ(RuleValueText(rule, WordOrder::Unsigned), "BETWEEN 0x80000000 AND 0xffffffff");
    EXPECT_EQ(RuleValueText(rule, WordOrder::Signed), "BETWEEN -2147483648 AND -1");
    BookmarkItem item;
    item.rule = rule;
    EXPECT_EQ(BookmarkCellText(item, 4, EventTimeHolds::DateAndTime, WordOrder::Unsigned),
              "BETWEEN 0x80000000 AND 0xffffffff");
    // Each word must survive being written as text and read back in the matching field format. -1
    // is an ordinary operand here, unlike in an item's value.
    for (const int32_t word : {0, 5, -5, INT32_MIN, INT32_MAX, -1}) {
        int32_t back = 0;
        EXPECT_EQ(readConditionOperand(RuleOperandText(word, WordOrder::Unsigned).c_str(), FF_HEXADECIMAL, back),
                  OperandCheck::Ok);
        EXPECT_EQ(back, word);
        EXPECT_EQ(readConditionOperand(RuleOperandText(word, WordOrder::Signed).c_str(), FF_DECIMAL, back),
                  OperandCheck::Ok);
        EXPECT_EQ(back, word);
    }
}
