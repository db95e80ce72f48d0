/*
 * Checks the fixed tables behind the toolbars and the navigation tree, and the comparison used to
 * sort lists. Tooltips are looked up by command id, while button texts are matched to a toolbar's
 * buttons by position, so both sequences must have the same length. The tree table is indexed by
 * slot, and its entries lead to toolbars through their ids. The sort checks cover text and numeric
 * columns in both directions.
 */
#include "console/frame/CommandIds.h"
#include "console/frame/NavItems.h"
#include "console/frame/ToolbarCatalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(ToolbarCatalog, TooltipTableHasItsNinetySixTexts)
{
    EXPECT_EQ(TooltipCount(), 101u);  // 96 entries, five of them shared by two or three ids
    std::set<std::string> texts;
    // Scans the id range and keeps distinct texts, so ids sharing a text, such as 33845 and 10396
    // with "Goto", count once here but separately in TooltipCount.
    for (int id = 0; id < 40000; ++id)
        if (auto t = GetTooltipText(id))
            texts.insert(std::string(*t));
    EXPECT_EQ(texts.size(), 96u);
}

TEST(ToolbarCatalog, TooltipLookups)
{
    struct Case {
        int id;
        const char* text;
    } cases[] = {
        {10421, "Refresh collectors list"},  {10196, "Go to the previous view"},
        {33845, "Goto"},                     {10396, "Goto"},
        {32936, "Copy the selected line into the clipboard"},
        {10193, "Log off... and relog"},
    };
    for (const auto& c : cases) {
        auto t = GetTooltipText(c.id);
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(t) << c.id;
        EXPECT_EQ(*t, c.text);
    }
    EXPECT_FALSE(GetTooltipText(10414));  // "Info" of the filter view has none
    EXPECT_FALSE(GetTooltipText(0));
}

TEST(ToolbarCatalog, ButtonTextsLineUpWithButtonsSeparatorsIncluded)
{
    const ToolbarResource* tb = FindToolbarResource(10240);
    ASSERT_NE(tb, nullptr);
    // Each text ends in a NUL; the literal's own terminator then adds an empty text that marks the
    // end of the list.
    auto texts = SplitButtonTexts("New\0Edit\0Delete\0-\0Run\0Stop\0");
    ASSERT_EQ(texts.size(), tb->buttons.size());
    EXPECT_EQ(texts[3], "-");
    // A separator has id 0 and the text "-", and takes up a position; leaving it out of either
    // list would shift Run and Stop onto the wrong buttons.
    EXPECT_EQ(tb->buttons[3], 0);
    EXPECT_EQ(tb->buttons[4], 10244);
    EXPECT_EQ(texts[4], "Run");
    EXPECT_EQ(tb->buttons[5], 10234);
    EXPECT_EQ(texts[5], "Stop");
    EXPECT_TRUE(SplitButtonTexts(nullptr).empty());
}

TEST(ToolbarCatalog, EveryTreeToolbarExistsWithOneTextPerButton)
{
    for (const auto& item : NavItems()) {
        const ToolbarResource* tb = FindToolbarResource(item.toolbarId);
        ASSERT_NE(tb, nullptr) << item.text;
        // The toolbar must exist for each item, but texts are counted only where the item supplies
        // them and has no toolbar of its own.
        if (!item.ownToolbar && item.buttonTexts) {
            EXPECT_EQ(SplitButtonTexts(item.buttonTexts).size(), tb->buttons.size()) << item.text;
        }
    }
    EXPECT_EQ(FindToolbarResource(4242), nullptr);
}

TEST(NavItems, TableShape)
{
    auto items = NavItems();
    ASSERT_EQ(items.size(), static_cast<size_t>(kNavItemCount));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].slot, static_cast<int>(i));
        // A parent comes before its children, so one forward pass can build the tree; a root has
        // parent -1, which also passes at index 0.
        EXPECT_LT(items[i].parentSlot, static_cast<int>(i));
        if (items[i].parentSlot >= 0) {
            EXPECT_EQ(items[items[i].parentSlot].parentSlot, -1) << "groups are root items";
        }
    }
    EXPECT_STREQ(NavItemAt(cmd::SLOT_FILTERS)->text, "Filters");
    EXPECT_STREQ(NavItemAt(cmd::SLOT_CHART)->text, "Chart");
    EXPECT_STREQ(NavItemAt(cmd::SLOT_SUMMARY)->text, "Summary");
    EXPECT_STREQ(NavItemAt(cmd::SLOT_FILES)->text, "Files");
    EXPECT_STREQ(NavItemAt(cmd::SLOT_REQUESTER)->text, "Requester");
    EXPECT_STREQ(NavItemAt(6)->text, "DashBoard");
    EXPECT_STREQ(NavItemAt(29)->text, "Dashboard");
    EXPECT_STREQ(NavItemAt(36)->text, "Services");
    EXPECT_EQ(NavItemAt(36)->parentSlot, 1);
    EXPECT_EQ(NavItemAt(kNavItemCount), nullptr);
}

#include "console/frame/ListSort.h"

TEST(ListSort, OrdersOfTextAndNumericColumns)
{
    // Case is ignored: by character code 'a' sorts after 'A', but here c against d decides.
    EXPECT_LT(CompareListTexts("abc", "ABD", 1, false), 0);
    EXPECT_LT(CompareListTexts("ABD", "b", 1, false), 0);
    EXPECT_GT(CompareListTexts("abc", "ABD", 0, false), 0);
    EXPECT_EQ(CompareListTexts("Abc", "aBC", 1, false), 0);
    // One meaning of the direction for numbers and texts: nonzero is ascending.
    EXPECT_GT(CompareListTexts("10", "9", 1, true), 0);
    // As numbers 10 is greater than 9, and direction 0 reverses the sign; as ascending text "10"
    // would come first.
    EXPECT_LT(CompareListTexts("10", "9", 0, true), 0);
    EXPECT_LT(CompareListTexts("-3", "2", 1, true), 0);
    EXPECT_EQ(CompareListTexts("7 KB", "7", 1, true), 0);
    EXPECT_EQ(LeadingInteger("  -42abc"), -42);
    EXPECT_EQ(LeadingInteger("x1"), 0);
    // A number too large for an int is clamped to the largest 32-bit value instead of wrapping.
    EXPECT_EQ(LeadingInteger("99999999999999"), 2147483647);
}
