// Stored colour values, the palette table and the picker's combo text.
#include "console/frame/ColourTable.h"

#include <gtest/gtest.h>

namespace {

TEST(ColourTable, ColourRefLayoutIsBlueGreenRed)
{
    EXPECT_EQ(MakeColourRef(255, 0, 0), 0x000000FFu);
    EXPECT_EQ(MakeColourRef(0, 255, 0), 0x0000FF00u);
    EXPECT_EQ(MakeColourRef(0, 0, 255), 0x00FF0000u);
    constexpr COLORREF c = MakeColourRef(1, 2, 3);
    EXPECT_EQ(c, 0x00030201u);
    EXPECT_EQ(RedOf(c), 1);
    EXPECT_EQ(GreenOf(c), 2);
    EXPECT_EQ(BlueOf(c), 3);
}

TEST(ColourTable, EntriesInPaletteOrder)
{
    EXPECT_STREQ(ColourTable[0].name, "Black");
    EXPECT_EQ(FindColourInTable(MakeColourRef(255, 0, 0)), 16);
    EXPECT_STREQ(ColourTable[35].name, "Pale green ");
    EXPECT_EQ(ColourTable[39].colour, MakeColourRef(255, 255, 255));
    EXPECT_EQ(FindColourInTable(MakeColourRef(1, 2, 3)), -1);
    EXPECT_EQ(FindColourInTable(kAutomaticColour), -1);
}

TEST(ColourTable, PickerText)
{
    struct Case {
        COLORREF colour;
        bool showName;
        std::string rgb;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {kAutomaticColour, false, "RGB", "Automatic"},
        {MakeColourRef(255, 0, 0), false, "RGB", "Red"},
        {MakeColourRef(255, 0, 0), true, "RGB", "Red (R:255 G:0 B:0)"},
        {MakeColourRef(1, 2, 3), false, "RGB", "R:1 G:2 B:3"},
        {MakeColourRef(1, 2, 3), true, "RVB", "R:1 V:2 B:3"},
        {MakeColourRef(1, 2, 3), false, "X", "X:1  :2  :3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourPickerText(c.colour, "Automatic", c.showName, c.rgb), c.expected) << c.expected;
}

} // namespace
