// Rights propagation between items, group headers, "(all)" rows and references.
#include "console/frame/RightsModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row {
    std::string text;
    std::string boxes; // View and Modify states, "00", "10" or "11"
    std::string keys;
};

// Holds the list in memory behind the interface the model works through. The model writes its
// results into the same rows, so a test compares them after the call.
class TableRows : public RightsRows {
public:
    explicit TableRows(std::vector<Row> rows) : m_rows(std::move(rows)) {}
    int RowCount() const override { return static_cast<int>(m_rows.size()); }
    std::string RowText(int row) const override { return at(row).text; }
    // Box columns count from 1, the string from 0: column 1 reads boxes[0] (View), column 2
    // boxes[1] (Modify). Another column makes at() throw, which fails the test.
    int CheckState(int row, int column) const override { return at(row).boxes.at(column - 1) - '0'; }
    void SetCheckState(int row, int column, int state) override
    {
        at(row).boxes.at(column - 1) = static_cast<char>('0' + state);
        // Counts calls, not changes: writing the state a box already has adds one too. The cycle
        // test uses it to bound the work.
        ++writes;
    }
    std::string RowKeys(int row) const override { return at(row).keys; }
    // Copies the boxes of the whole table, so one comparison also catches a row that should have
    // stayed as it was.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const Row& r : m_rows)
            out.push_back(r.boxes);
        return out;
    }
    int writes = 0;

private:
    // A negative row becomes a huge index in the cast, so at() throws instead of reading outside
    // the vector.
    const Row& at(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    Row& at(int row) { return m_rows.at(static_cast<std::size_t>(row)); }
    std::vector<Row> m_rows;
};

// Two groups; the references are filled in per case.
std::vector<Row> TwoGroups(const std::vector<std::string>& boxes, const std::vector<std::string>& refs)
{
    // The cases name rows by their index here: 0 and 4 are the headers, 1 and 5 the "(all)" rows,
    // 2 and 3 the items of the first group, 6 and 7 those of the second.
    std::vector<Row> rows = {
        {"Filters", "", "process:filters"},
        {"       (all)", "", "(all)"},
        {"       syslog", "", "process:filters:syslog"},
        {"       apache", "", "process:filters:apache"},
        {"Types", "", "env:types"},
        {"       (all)", "", "(all)"},
        {"       router", "", "env:types:router"},
        {"       firewall", "", "env:types:firewall"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // There must be a state for each of the eight rows, or at() throws. The list of references
        // may be shorter; the rows past its end keep their own key alone.
        rows[i].boxes = boxes.at(i);
        // A reference text brings its own leading semicolon, so row 2 becomes
        // "process:filters:syslog;env:types:router": first the row's key, then what it refers to.
        if (i < refs.size())
            rows[i].keys += refs[i];
    }
    return rows;
}

// One call of ApplyLevel with the boxes before and after it. Level 0 stands for "00", 1 for "10"
// and 2 for "11"; the "(all)" rows are left as they are unless clicked, since UpdateAllRows
// refreshes them.
struct ApplyCase {
    const char* name;
    std::vector<std::string> boxes;
    std::vector<std::string> refs; // appended to the row keys
    int row;
    int level;
    std::vector<std::string> expected;
};

class ApplyLevelTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyLevelTest, CarriesLevel)
{
    const ApplyCase& c = GetParam();
    TableRows rows(TwoGroups(c.boxes, c.refs));
    RightsModel model(rows);
    model.ApplyLevel(c.row, c.level);
    EXPECT_EQ(rows.Boxes(), c.expected);
    // What the click carried to: every other row whose boxes it changed, and no other.
    std::vector<int> changed;
    for (int r = 0; r < static_cast<int>(c.expected.size()); ++r)
        if (r != c.row && c.boxes.at(static_cast<std::size_t>(r)) != c.expected.at(static_cast<std::size_t>(r)))
            changed.push_back(r);
    // The expected list is built in rising row order without the clicked row, so Carried() has to
    // give that same order, with no row twice.
    EXPECT_EQ(model.Carried(), changed);
}

// Eight entries, one for each row of TwoGroups.
const std::vector<std::string> kEmpty(8, "00");

// In ReferenceChain, level 2 on syslog (row 2) raises its header 0, follows the reference to
// router (row 6), which raises header 4, and goes on from router to apache (row 3): rows 0, 2, 3,
// 4 and 6 end as "11". A header caps its items but does not raise them: level 1 turns an item's
// "11" into "10", while level 2 leaves "10" alone. MinusOneComponentLeftOut reads "env:-1:types"
// as "env:types" and so reaches header 4. With the unknown level 3 the clicked row keeps its
// boxes, yet its header still becomes "11".
INSTANTIATE_TEST_SUITE_P(
    Rights, ApplyLevelTest,
    ::testing::Values(
        ApplyCase{"ItemModifyRaisesHeader", kEmpty, {}, 2, 2,
                  {"11", "00", "11", "00", "00", "00", "00", "00"}},
        ApplyCase{"ItemLoweredLeavesHeader", {"11", "00", "11", "00", "00", "00", "00", "00"}, {}, 2, 0,
                  {"11", "00", "00", "00", "00", "00", "00", "00"}},
        ApplyCase{"ItemViewRaisesHeaderViewOnly", kEmpty, {}, 3, 1,
                  {"10", "00", "00", "10", "00", "00", "00", "00"}},
        ApplyCase{"AllRowGivesEveryItem", {"11", "11", "11", "00", "00", "00", "11", "11"}, {}, 1, 1,
                  {"11", "10", "10", "10", "00", "00", "11", "11"}},
        ApplyCase{"HeaderZeroClearsItems", {"11", "00", "11", "10", "00", "00", "10", "00"}, {}, 0, 0,
                  {"00", "00", "00", "00", "00", "00", "10", "00"}},
        ApplyCase{"HeaderModifyRaisesNoItem", {"00", "00", "00", "10", "00", "00", "00", "00"}, {}, 0, 2,
                  {"11", "00", "00", "10", "00", "00", "00", "00"}},
        ApplyCase{"HeaderViewCapsItems", {"11", "00", "11", "00", "00", "00", "00", "00"}, {}, 0, 1,
                  {"10", "00", "10", "00", "00", "00", "00", "00"}},
        ApplyCase{"ReferenceCarriesToOtherGroup", kEmpty, {"", "", ";env:types:router"}, 2, 1,
                  {"10", "00", "10", "00", "10", "00", "10", "00"}},
        ApplyCase{"ReferenceChain", kEmpty, {"", "", ";env:types:router", "", "", "", ";process:filters:apache"}, 2, 2,
                  {"11", "00", "11", "11", "11", "00", "11", "00"}},
        ApplyCase{"MissingReferenceSkipped", kEmpty, {"", "", ";nowhere:list:item;env:types:router"}, 2, 2,
                  {"11", "00", "11", "00", "11", "00", "11", "00"}},
        ApplyCase{"CycleEnds", kEmpty, {"", "", ";env:types:router", "", "", "", ";process:filters:syslog"}, 2, 1,
                  {"10", "00", "10", "00", "10", "00", "10", "00"}},
        ApplyCase{"SelfReferenceEnds", kEmpty, {"", "", ";process:filters:syslog"}, 2, 2,
                  {"11", "00", "11", "00", "00", "00", "00", "00"}},
        ApplyCase{"MinusOneComponentLeftOut", kEmpty, {"", "", ";env:-1:types"}, 2, 2,
                  {"11", "00", "11", "00", "11", "00", "00", "00"}},
        ApplyCase{"SixComponentsNameNoRow", kEmpty, {"", "", ";env:types:router:a:b:c"}, 2, 2,
                  {"11", "00", "11", "00", "00", "00", "00", "00"}},
        ApplyCase{"EmptyReferencesSkipped", kEmpty, {"", "", ";;env:types:firewall;"}, 2, 1,
                  {"10", "00", "10", "00", "10", "00", "00", "10"}},
        ApplyCase{"RowOutOfRangeChangesNothing", kEmpty, {}, 8, 2, kEmpty},
        ApplyCase{"UnknownLevelKeepsOwnBoxes", kEmpty, {}, 2, 3,
                  {"11", "00", "00", "00", "00", "00", "00", "00"}}),
    [](const ::testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

// The references run 2, 3, 6, 7 and back to 2. The walk has to stop at a row it has already
// handled, or it would go round for ever. Both headers are raised on the way, so everything but
// the two "(all)" rows ends as "11".
TEST(RightsModel, CycleThroughGroupsVisitsEachRowOnce)
{
    // Every item names the next one and the last names the first.
    TableRows rows(TwoGroups(kEmpty, {"", "", ";process:filters:apache", ";env:types:router", "", "",
                                      ";env:types:firewall", ";process:filters:syslog"}));
    RightsModel model(rows);
    model.ApplyLevel(2, 2);
    EXPECT_EQ(rows.Boxes(), (std::vector<std::string>{"11", "00", "11", "11", "11", "00", "11", "11"}));
    // Six rows go from "00" to "11", which takes at least 12 box writes. The limit leaves room for
    // some repeated writes but not for many rounds of the cycle.
    EXPECT_LT(rows.writes, 40);
}

// A whole table rather than changes to TwoGroups, because these cases differ in the number of
// groups and items.
struct AllRowsCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> expected;
};

class UpdateAllRowsTest : public ::testing::TestWithParam<AllRowsCase> {};

TEST_P(UpdateAllRowsTest, AllRowShowsLowestItemLevel)
{
    TableRows rows(GetParam().rows);
    RightsModel(rows).UpdateAllRows();
    EXPECT_EQ(rows.Boxes(), GetParam().expected);
}

// The "(all)" row takes the lowest level among the items up to the next title: levels 2, 1 and 2
// give "10". The title's own boxes play no part while there are items, so AllModify shows "11"
// under a title of "00"; without items the row copies the title. A row with empty text ends the
// walk, which is why the second "(all)" row in EmptyTextEndsWalk keeps "11" above an item of "00".
INSTANTIATE_TEST_SUITE_P(
    Rights, UpdateAllRowsTest,
    ::testing::Values(
        AllRowsCase{"MixedLevelsGiveView",
                    {{"G", "11", ""}, {"       (all)", "00", ""}, {"       a", "11", ""}, {"       b", "10", ""},
                     {"       c", "11", ""}},
                    {"11", "10", "11", "10", "11"}},
        AllRowsCase{"AllModify",
                    {{"G", "00", ""}, {"       (all)", "00", ""}, {"       a", "11", ""}, {"       b", "11", ""}},
                    {"00", "11", "11", "11"}},
        AllRowsCase{"OneItemWithoutRights",
                    {{"G", "00", ""}, {"       (all)", "11", ""}, {"       a", "11", ""}, {"       b", "00", ""}},
                    {"00", "00", "11", "00"}},
        AllRowsCase{"GroupWithoutItemsShowsItsTitle",
                    {{"G", "10", ""}, {"       (all)", "11", ""}, {"H", "00", ""}, {"       (all)", "00", ""},
                     {"       x", "11", ""}},
                    {"10", "10", "00", "11", "11"}},
        AllRowsCase{"GroupWithoutItemsAndTitleClear",
                    {{"G", "00", ""}, {"       (all)", "11", ""}, {"H", "00", ""}, {"       (all)", "00", ""},
                     {"       x", "11", ""}},
                    {"00", "00", "00", "11", "11"}},
        AllRowsCase{"EmptyTextEndsWalk",
                    {{"G", "00", ""}, {"       (all)", "00", ""}, {"       a", "11", ""}, {"", "00", ""},
                     {"       (all)", "11", ""}, {"       b", "00", ""}},
                    {"00", "11", "11", "00", "11", "00"}},
        AllRowsCase{"SingleRowUntouched", {{"       (all)", "11", ""}}, {"11"}}),
    [](const ::testing::TestParamInfo<AllRowsCase>& info) { return std::string(info.param.name); });

// The "(all)" row of a list without entries stands for the list: its level goes to the title row
// (and is what the row then shows), a later title change shows on it.
TEST(RightsModel, AllRowOfAnEmptyGroupGivesTheTitleItsLevel)
{
    TableRows rows({{"G", "00", "env:g"}, {"       (all)", "00", "(all)"}, {"H", "00", "env:h"},
                    {"       (all)", "00", "(all)"}, {"       x", "00", "env:h:x"}});
    RightsModel model(rows);
    // ApplyLevel is told of a click whose box has already changed, so the test sets that box
    // first.
    rows.SetCheckState(1, 1, 1);  // the click's own box
    model.ApplyLevel(1, 1);
    model.UpdateAllRows();
    EXPECT_EQ(rows.Boxes(), (std::vector<std::string>{"10", "10", "00", "00", "00"}));
    // The title is the one row the click carried to; the clicked row itself is not listed.
    EXPECT_EQ(model.Carried(), std::vector<int>{0});
    // View is already set from the first half, so ticking Modify makes the title "11", which is
    // level 2.
    rows.SetCheckState(0, 2, 1);
    model.ApplyLevel(0, 2);
    model.UpdateAllRows();
    EXPECT_EQ(rows.Boxes(), (std::vector<std::string>{"11", "11", "00", "00", "00"}));
    // The "(all)" row did change to "11", but UpdateAllRows did that, not the click, so it is not
    // counted as carried.
    EXPECT_EQ(model.Carried(), std::vector<int>{});
}

// The first entry is the row's own key and is left out; of each reference after it the text behind
// the last colon is shown. In "key;;plain;a:b:" the empty reference is skipped, "plain" has no
// colon and is shown whole, and "a:b:" ends in an empty part that still gets its separator, hence
// "plain; ".
TEST(RightsModel, ReferencesColumnText)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"env:types:router;section:list:alpha;section:list:beta", "alpha; beta"},
        {"env:types:router", ""},
        {"key;;plain;a:b:", "plain; "},
        {"(all)", ""},
    };
    for (const auto& [keys, expected] : cases) {
        TableRows rows({{"       x", "00", keys}});
        EXPECT_EQ(RightsModel(rows).GetColumnItems(0), expected) << keys;
    }
}

// Components of "-1" are dropped along with the colon before them; a leading one has no such
// colon, so ":types:router" remains. Empty components stay, as in "a::b". Five components are the
// most a key can have, and a sixth makes the result empty.
TEST(RightsModel, ReferenceKeyFromItsComponents)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"env:types:router", "env:types:router"},
        {"env:-1:router", "env:router"},
        {"-1:types:router", ":types:router"}, // names no row the owner makes
        {"env:types:router:-1:-1", "env:types:router"},
        {"a::b", "a::b"},
        {"a:b:c:d:e", "a:b:c:d:e"},
        {"a:b:c:d:e:f", ""},
        {"single", "single"},
    };
    for (const auto& [reference, key] : cases)
        EXPECT_EQ(RightsModel::ReferenceKey(reference), key) << reference;
}

// The key of a row is the text before its first semicolon. Rows 2 and 3 share "env:types:r" and
// the first one wins; "x:y:z" is a reference of row 2 and so finds nothing, and a mere prefix such
// as "env:type" doesn't match either.
TEST(RightsModel, FindRowByKeyComparesWholeKey)
{
    TableRows rows({{"A", "00", "env:types"}, {"       (all)", "00", "(all)"}, {"       r", "00", "env:types:r;x:y:z"},
                    {"       r2", "00", "env:types:r"}});
    RightsModel model(rows);
    EXPECT_EQ(model.FindRowByKey("env:types"), 0);
    EXPECT_EQ(model.FindRowByKey("env:types:r"), 2);
    EXPECT_EQ(model.FindRowByKey("env:type"), -1);
    EXPECT_EQ(model.FindRowByKey("x:y:z"), -1);
}

TEST(RightsModel, LevelsReadFromBoxes)
{
    TableRows rows({{"a", "00", ""}, {"b", "10", ""}, {"c", "11", ""}, {"d", "01", ""}});
    RightsModel model(rows);
    EXPECT_EQ(model.GetRowLevel(0), 0);
    EXPECT_EQ(model.GetRowLevel(1), 1);
    EXPECT_EQ(model.GetRowLevel(2), 2);
    // Modify ticked without View still counts as level 2: the Modify box decides on its own.
    EXPECT_EQ(model.GetRowLevel(3), 2);
    EXPECT_EQ(model.LevelAfterClick(3), 2);
}

} // namespace
