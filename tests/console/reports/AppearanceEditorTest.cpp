/*
 * Checks how an AppearanceEditor turns typed text and picked values into the font settings of the
 * selected element. A setter stores its value and returns text only when what was typed has to be
 * replaced, so the size and angle cases compare both results.
 */
#include "console/reports/AppearanceEditor.h"

#include <gtest/gtest.h>

TEST(AppearanceEditor, SizeAndAngleAreClamped)
{
    struct Case {
        bool angle;
        std::string typed;
        int32_t stored;
        std::optional<std::string> shown;
    };
    // Sizes are held to 1..99 and angles to 0..180: "100" is stored as 99 and comes back as "99",
    // while "99" needs no replacement. An empty size stores 0, below the range, and the typed text
    // is left alone.
    const std::vector<Case> cases = {
        {false, "0", 1, "1"},   {false, "-3", 1, "1"}, {false, "99", 99, std::nullopt}, {false, "100", 99, "99"},
        {false, "", 0, std::nullopt}, {false, "12", 12, std::nullopt},
        {true, "200", 180, "180"}, {true, "180", 180, std::nullopt}, {true, "-1", 0, "0"}, {true, "0", 0, std::nullopt},
        {true, "45", 45, std::nullopt},
    };
    for (const Case& c : cases) {
        AppearanceEditor e;
        e.settings.Reset();
        e.selected = kXAxis;
        const auto shown = c.angle ? e.SetAngle(c.typed) : e.SetSize(c.typed);
        EXPECT_EQ(shown, c.shown) << c.typed;
        EXPECT_EQ(c.angle ? e.Font().angle : e.Font().size, c.stored) << c.typed;
    }
}

TEST(AppearanceEditor, ColoursStyleAndFaces)
{
    EXPECT_EQ(AppearanceEditor::FromColorRef(0x0000FF), 0xFF0000);   // pure red from the picker
    // Red and blue trade places and green stays: 0x12, 0x34, 0x56 becomes 0x56, 0x34, 0x12.
    EXPECT_EQ(AppearanceEditor::ToColorRef(0x123456), 0x563412u);
    FontSetting f;
    f.bold = f.italic = true;
    EXPECT_EQ(AppearanceEditor::StyleText(f), "BI");
    f.bold = false;
    EXPECT_EQ(AppearanceEditor::StyleText(f), "I");
    EXPECT_TRUE(AppearanceEditor::HasAngle(kDataLabels));
    EXPECT_FALSE(AppearanceEditor::HasAngle(kTitle));

    AppearanceEditor e;
    e.settings.Reset();
    e.selected = kTableContent;
    e.SetFace("Arial", {{"Arial", "arial.ttf"}});
    EXPECT_EQ(e.settings.fonts[kTableContent].name, "Arial");
    EXPECT_EQ(e.settings.fonts[kTableContent].file, "arial.ttf");
}

TEST(AppearanceEditor, InstalledFontsHaveRegularFiles)
{
    const auto fonts = ListReportFonts();
    const auto it = fonts.find("DejaVu Sans");
    ASSERT_NE(it, fonts.end()) << "fonts-dejavu-core is part of the set-up";
    EXPECT_EQ(it->second, "DejaVuSans.ttf");
}
