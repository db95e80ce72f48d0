// The Appearance Settings dialog driven by keys and clicks offscreen.
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/reports/ui/CAppearanceSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

AppearanceSettings Defaults()
{
    AppearanceSettings s;
    s.Reset();
    return s;
}

} // namespace

TEST(CAppearanceSettingsDlg, TypedSizeAndAngleAreClampedAndShown)
{
    CAppearanceSettingsDlg dlg(Defaults(), {{"Arial", "arial.ttf"}, {"DejaVu Sans", "DejaVuSans.ttf"}});
    dlg.SelectItem(kPageHeader);
    // Key clicks insert into the text already there, so the field has to be emptied first.
    dlg.SizeEdit()->clear();
    QTest::keyClicks(dlg.SizeEdit(), "0");
    // A size of 0 is raised to 1 at once, in the field as well as in the settings.
    EXPECT_EQ(dlg.SizeEdit()->text(), "1");
    EXPECT_EQ(dlg.Settings().fonts[kPageHeader].size, 1);
    dlg.SizeEdit()->clear();
    QTest::keyClicks(dlg.SizeEdit(), "150");   // two characters at most
    // The third key is dropped by the length limit, so 150 becomes 15 instead of being clamped.
    EXPECT_EQ(dlg.SizeEdit()->text(), "15");
    EXPECT_EQ(dlg.ItemList()->item(kPageHeader, 3)->text(), "15");

    dlg.SelectItem(kTitle);
    // The title takes no angle, so its field is disabled and blank instead of showing 0.
    EXPECT_FALSE(dlg.AngleEdit()->isEnabled());
    EXPECT_EQ(dlg.AngleEdit()->text(), "");
    dlg.SelectItem(kXAxis);
    ASSERT_TRUE(dlg.AngleEdit()->isEnabled());
    dlg.AngleEdit()->clear();
    QTest::keyClicks(dlg.AngleEdit(), "200");
    // An angle above 180 is lowered to 180 while typing.
    EXPECT_EQ(dlg.AngleEdit()->text(), "180");
    EXPECT_EQ(dlg.Settings().fonts[kXAxis].angle, 180);
}

TEST(CAppearanceSettingsDlg, FaceStyleAndColours)
{
    CAppearanceSettingsDlg dlg(Defaults(), {{"Arial", "arial.ttf"}, {"DejaVu Sans", "DejaVuSans.ttf"}});
    dlg.SelectItem(kTableContent);
    dlg.FaceBox()->setCurrentIndex(dlg.FaceBox()->findText("Arial"));
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the test emits it itself.
    emit dlg.FaceBox()->activated(dlg.FaceBox()->currentIndex());
    EXPECT_EQ(dlg.Settings().fonts[kTableContent].file, "arial.ttf");
    dlg.BoldCheck()->click();
    dlg.ItalicCheck()->click();
    EXPECT_EQ(dlg.ItemList()->item(kTableContent, 2)->text(), "BI");

    dlg.SelectItem(kPageHeader);
    dlg.ColourPicker()->SetColour(0x0000FF);   // the picker's order: pure red
    dlg.OnColourChanged();
    // The settings keep red in the high byte, so the picker's 0x0000FF is stored as 0xFF0000.
    EXPECT_EQ(dlg.Settings().fonts[kPageHeader].color, 0xFF0000);
    EXPECT_EQ(dlg.ItemList()->item(kPageHeader, 4)->background().color(), QColor(255, 0, 0));
    EXPECT_EQ(dlg.Settings().pageBackground, 0xFFFFFF);
}
