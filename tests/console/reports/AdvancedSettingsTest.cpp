/*
 * Checks how typed report settings become intervals and pie lists, and which message a bad entry
 * gets. ReadInterval and AutoSplit return an empty result on refusal and fill in the error text;
 * ReadInterval also names the field at fault. The remaining tests cover interval order and the
 * editing of pie colours and sectors. No state passes from one test to the next.
 */
#include "console/reports/AdvancedSettings.h"

#include <gtest/gtest.h>

TEST(AdvancedSettings, IntervalsReadFromTypedTexts)
{
    std::string error, field;
    IntervalInput in;
    in.symbolName = "Circle";
    in.size = "10";
    in.minimum = "10";
    auto open = ReadInterval(in, error, field);
    ASSERT_TRUE(open);
    // A maximum left blank is stored as -1, meaning no upper bound.
    EXPECT_EQ(open->maximum, -1);
    EXPECT_EQ(IntervalRowTexts(*open)[0], "> 10");
    in.minimum = "0";
    in.maximum = "0";
    auto zero = ReadInterval(in, error, field);
    ASSERT_TRUE(zero);
    // A typed 0 stays 0 and is not turned into the open -1, although the row text has the same ">
    // " form.
    EXPECT_EQ(zero->maximum, 0);
    EXPECT_EQ(IntervalRowTexts(*zero)[0], "> 0");

    struct Refusal {
        IntervalInput input;
        const char* message;
        const char* field;
    };
    // noMin keeps all defaults and is still reported for its minimum, so that check comes first.
    // The two copies of in are complete except for the size.
    IntervalInput noMin;
    IntervalInput noImage;
    noImage.minimum = "1";
    noImage.mode = IntervalInput::Mode::Image;
    IntervalInput noSymbol;
    noSymbol.minimum = "1";
    IntervalInput badSize = in;
    badSize.size = "0";
    IntervalInput noSize = in;
    noSize.size = "";
    const Refusal refusals[] = {
        {noMin, "Please enter a minimum for the interval", "minimum"},
        {noImage, "Please enter a source image", "image"},
        {noSymbol, "Please choose a symbol type", "symbol"},
        {badSize, "Symbol size must be > 0", "size"},
        {noSize, "Please enter a symbol size", "size"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(ReadInterval(r.input, error, field));
        EXPECT_EQ(error, r.message);
        EXPECT_EQ(field, r.field);
    }
}

TEST(AdvancedSettings, AutoSplitBoundsSymbolsAndColours)
{
    SubdivInterval bounds;
    bounds.minimum = 0;
    bounds.maximum = 100;
    std::string error;
    const auto four = AutoSplit(bounds, "4", error);
    ASSERT_TRUE(four);
    ASSERT_EQ(four->size(), 4u);
    // Four parts of 0 to 100 are 25 wide, and neighbours share a bound: 25 ends the first and
    // starts the second.
    const int32_t mins[] = {0, 25, 50, 75}, maxs[] = {25, 50, 75, 100};
    const char* symbols[] = {"Circle", "Star-10", "Star-8", "Star-5"};
    const int32_t edges[] = {0x00FF00, 0x00807F, 0x0000FF, 0xFF0000};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*four)[i].minimum, mins[i]);
        EXPECT_EQ((*four)[i].maximum, maxs[i]);
        EXPECT_EQ(SymbolName((*four)[i].symbol), symbols[i]);
        EXPECT_EQ((*four)[i].symbolSize, 10);
        EXPECT_EQ((*four)[i].fillColor, kTransparent);
        EXPECT_EQ((*four)[i].edgeColor, edges[i]) << i;
    }
    const auto two = AutoSplit(bounds, "2", error);
    ASSERT_TRUE(two);
    // Two parts take the first and last colour of the four-part row.
    EXPECT_EQ((*two)[0].edgeColor, 0x00FF00);
    EXPECT_EQ((*two)[1].edgeColor, 0xFF0000);
    for (const char* bad : {"0", "1", ""})
        EXPECT_FALSE(AutoSplit(bounds, bad, error));
    EXPECT_EQ(error, "Please enter a split number between 2 and 9");
    // An open interval has no width to divide, so even a valid count is refused.
    bounds.maximum = -1;
    EXPECT_FALSE(AutoSplit(bounds, "4", error));
    EXPECT_EQ(error, "Please enter a valid maximum value for an autosplit");
}

TEST(AdvancedSettings, SortedAfterAdding)
{
    SubdivInterval a, b;
    a.minimum = 10;
    a.maximum = 19;
    b.minimum = 0;
    b.maximum = 9;
    std::vector<SubdivInterval> list = {a, b};
    SortIntervals(list);
    EXPECT_EQ(list[0].minimum, 0);
}

TEST(AdvancedSettings, PieListsEditing)
{
    PieSettingsEditor e;
    e.colors = {1, 2, 3, 4, 5};
    // The arguments are positions in the list before removal: 1 and 3 hold the values 2 and 4.
    // Deleting in ascending order without allowing for the shift would take out 5 instead of 4.
    EXPECT_EQ(e.RemoveColors({1, 3}), 2);
    EXPECT_EQ(e.colors, (std::vector<int32_t>{1, 3, 5}));
    e.AddSector("3");
    e.AddSector("3");
    e.AddSector("5");
    e.AddSector("2");
    // Blank input adds nothing, the repeated 3 is kept once, and the sectors come out ascending.
    e.AddSector("");
    EXPECT_EQ(std::vector<int32_t>(e.sectors.begin(), e.sectors.end()), (std::vector<int32_t>{2, 3, 5}));
    // Again a position, not a value: index 2 of {2, 3, 5} is 5, so sector 2 stays.
    EXPECT_EQ(e.RemoveSectors({2}), 1);
    EXPECT_EQ(std::vector<int32_t>(e.sectors.begin(), e.sectors.end()), (std::vector<int32_t>{2, 3}));
}
