// Stored colour values, the palette table and the picker's combo text.
#include "console/frame/ColourTable.h"

#include "common/platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Red sits in the lowest byte, so (1, 2, 3) packs as 3 << 16 | 2 << 8 | 1 = 0x00030201. Distinct
// channel values reveal a swap that a grey would hide.
TEST(ColourTable, ColourRefLayoutIsBlueGreenRed)
{
    EXPECT_EQ(MakeColourRef(255, 0, 0), 0x000000FFu);
    EXPECT_EQ(MakeColourRef(0, 255, 0), 0x0000FF00u);
    EXPECT_EQ(MakeColourRef(0, 0, 255), 0x00FF0000u);
    // constexpr makes this a compile-time check too: the test stops building if MakeColourRef can
    // no longer be evaluated in a constant expression.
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
    // The trailing space is part of the stored name, so trimming the table entry breaks this
    // comparison.
    EXPECT_STREQ(ColourTable[35].name, "Pale green ");
    EXPECT_EQ(ColourTable[39].colour, MakeColourRef(255, 255, 255));
    EXPECT_EQ(FindColourInTable(MakeColourRef(1, 2, 3)), -1);
    // The automatic colour has no palette entry and gets the same -1 as an unknown colour, so the
    // picker has to recognise it apart from the lookup.
    EXPECT_EQ(FindColourInTable(kAutomaticColour), -1);
}

TEST(ColourTable, PickerText)
{
    struct Case {
        COLORREF colour;
        bool showName;
        // One label letter per channel, taken by position. With "X" the second and third letters
        // are missing and a space stands in for each, which together with the separator gives the
        // double spaces in "X:1  :2  :3".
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

// A settings store on files of its own, removed afterwards.
struct ScratchStore {
    // The comma expression creates the directory before the store receives its first path. The
    // process id and the counter keep directories apart between processes and between stores of
    // one run.
    ScratchStore()
        : dir(std::filesystem::temp_directory_path()
              / ("colour_store_" + std::to_string(::getpid()) + "_" + std::to_string(++count))),
          store((std::filesystem::create_directories(dir), dir / "machine.ini"), dir / "user.ini")
    {
    }
    ~ScratchStore() { std::filesystem::remove_all(dir); }
    static inline int count = 0;
    // Must stay declared before store: members are initialised in declaration order, and the
    // store's paths are built from dir.
    std::filesystem::path dir;
    SettingsStore store;
};

TEST(ColourTable, CustomColoursKeptUnderTheSection)
{
    const COLORREF white = MakeColourRef(255, 255, 255);
    const std::string key = "SOFTWARE\\Tessaron\\Pilotdesk\\ChartColours";
    struct Case {
        const char* name;
        const char* section;
        int storedIndex; // -1: nothing stored beforehand
        COLORREF stored;
        int readIndex;
        COLORREF expected;
    };
    const Case cases[] = {
        {"nothing stored gives white", "ChartColours", -1, 0, 0, white},
        {"a stored value is read", "ChartColours", 3, MakeColourRef(1, 2, 3), 3, MakeColourRef(1, 2, 3)},
        {"the others stay white", "ChartColours", 3, MakeColourRef(1, 2, 3), 4, white},
        {"black is a colour, not a gap", "ChartColours", 15, 0, 15, 0},
        {"another section is not read", "MapColours", 3, MakeColourRef(1, 2, 3), 3, white},
        {"an empty section is not read", "", 3, MakeColourRef(1, 2, 3), 3, white},
    };
    for (const Case& c : cases) {
        ScratchStore scratch;
        if (c.storedIndex >= 0) {
            // The value always goes under ChartColours, whatever section the case reads. That is
            // how the MapColours and empty-section rows show that index 3 stays white although a
            // colour is stored there.
            ASSERT_TRUE(scratch.store.writeDword(SettingsHive::User, key, "CUSTOM_COLOR_" + std::to_string(c.storedIndex),
                                                 c.stored));
        }
        const CustomColours colours = ReadCustomColours(scratch.store, c.section);
        EXPECT_EQ(colours[static_cast<std::size_t>(c.readIndex)], c.expected) << c.name;
    }
}

TEST(ColourTable, CustomColoursWrittenAsFourByteValues)
{
    ScratchStore scratch;
    CustomColours colours;
    // Each channel depends on the index, so a mixed-up slot or channel is noticed: index 15 gives
    // red 15, green 30 and blue 255 - 15 = 240.
    for (int i = 0; i < kCustomColourCount; ++i)
        colours[static_cast<std::size_t>(i)] = MakeColourRef(i, 2 * i, 255 - i);
    ASSERT_TRUE(WriteCustomColours(scratch.store, "ChartColours", colours));
    const std::string key = "SOFTWARE\\Tessaron\\Pilotdesk\\ChartColours";
    EXPECT_EQ(scratch.store.type(SettingsHive::User, key, "CUSTOM_COLOR_0"), SettingsType::Dword);
    EXPECT_EQ(scratch.store.readDword(SettingsHive::User, key, "CUSTOM_COLOR_15"), MakeColourRef(15, 30, 240));
    EXPECT_EQ(ReadCustomColours(scratch.store, "ChartColours"), colours);

    // Without a section nothing is kept.
    ScratchStore other;
    // An empty section counts as success, yet the settings file must not even be created.
    EXPECT_TRUE(WriteCustomColours(other.store, "", colours));
    EXPECT_FALSE(std::filesystem::exists(other.dir / "user.ini"));
}

} // namespace
