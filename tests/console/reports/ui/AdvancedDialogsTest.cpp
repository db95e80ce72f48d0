// The advanced settings dialogs of Bubble, Multi Symbol Line and Pie items.
#include "common/platform/Prompt.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/reports/ui/CAdvancedMultiSymbolDlg.h"
#include "console/reports/ui/CAdvancedPieDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportItems.h"
#include "console/reports/ui/CAdvancedBubbleDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

TEST(AdvancedDialogs, BubbleAutosplitAndAddedIntervalsStaySorted)
{
    ScriptedPrompt prompt;
    // While the guard lives, messages go to the scripted prompt, which keeps them in asked. It is
    // declared after the prompt so that it is destroyed first.
    PromptGuard guard(prompt);
    CAdvancedBubbleDlg dlg({}, "/opt/tessaron");
    // A new bubble dialog starts in autosplit mode, with the symbol controls disabled until the
    // mode is changed.
    EXPECT_TRUE(dlg.SplitRadio()->isChecked());
    EXPECT_FALSE(dlg.SymbolBox()->isEnabled());
    // One character keeps typed split numbers at 9 or below, the upper end of the range named in
    // the message further down.
    EXPECT_EQ(dlg.SplitEdit()->maxLength(), 1);
    dlg.MinimumEdit()->setText("0");
    dlg.MaximumEdit()->setText("100");
    dlg.SplitEdit()->setText("4");
    dlg.OnCreate();
    // Splitting 0 to 100 in four gives steps of 25, and neighbours share a bound: the second row
    // reads 25-50.
    ASSERT_EQ(dlg.List()->rowCount(), 4);
    EXPECT_EQ(dlg.List()->item(1, 0)->text(), "25-50");
    EXPECT_EQ(dlg.List()->item(1, 3)->text(), "Star-10");
    EXPECT_EQ(dlg.List()->item(1, 6)->text(), "Transp.");
    EXPECT_EQ(dlg.Intervals()[3].edgeColor, 0xFF0000);

    // A single digit passes the length limit but 1 is below the least split number, so this is
    // refused with a message.
    dlg.SplitEdit()->setText("1");
    dlg.OnCreate();
    EXPECT_EQ(prompt.asked.back().text, "Please enter a split number between 2 and 9");

    dlg.SymbolRadio()->setChecked(true);
    dlg.OnMode();
    // Clears the four autosplit rows so that the row counts below start from none.
    dlg.OnRemoveAll();
    dlg.MinimumEdit()->setText("10");
    dlg.MaximumEdit()->setText("19");
    dlg.OnAdd();
    // After an add the minimum moves to one past the last maximum (19 gives 20) and the maximum is
    // emptied, ready for an adjoining interval.
    EXPECT_EQ(dlg.MinimumEdit()->text(), "20");
    EXPECT_EQ(dlg.MaximumEdit()->text(), "");
    dlg.MinimumEdit()->setText("0");
    dlg.MaximumEdit()->setText("9");
    dlg.OnAdd();
    // The maximum is still empty from the add before, which makes this interval open upwards; it
    // is listed as "> 30".
    dlg.MinimumEdit()->setText("30");
    dlg.OnAdd();
    ASSERT_EQ(dlg.List()->rowCount(), 3);
    // The rows were added as 10-19, 0-9, > 30, so finding 0-9 first shows that the list is ordered
    // by value.
    EXPECT_EQ(dlg.List()->item(0, 0)->text(), "0-9");
    EXPECT_EQ(dlg.List()->item(2, 0)->text(), "> 30");

    // A row loaded back into the controls, then replaced with a picture.
    dlg.LoadRow(2);
    // An open interval loads with an empty maximum, the same form in which it was entered.
    EXPECT_EQ(dlg.MaximumEdit()->text(), "");
    dlg.List()->selectRow(2);
    dlg.ImageRadio()->setChecked(true);
    dlg.OnMode();
    // No picture is set yet, so the replacement is refused with a message; the second attempt
    // succeeds and the row then shows the file's name without folder or extension.
    dlg.OnReplace();
    EXPECT_EQ(prompt.asked.back().text, "Please enter a source image");
    dlg.ImageEdit()->setText("/opt/tessaron/templates/images/star.png");
    dlg.OnReplace();
    EXPECT_EQ(dlg.List()->item(2, 1)->text(), "Image");
    EXPECT_EQ(dlg.List()->item(2, 2)->text(), "star");
}

// A picture chosen with Browse under the program folder is stored relative to it, as the
// configuration keeps paths; one elsewhere keeps its full path. Loading gives full paths back.
TEST(AdvancedDialogs, BubblePictureUnderTheProgramFolderIsStoredRelative)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    QString chosen;
    // The hook captures by reference, so changing chosen before each click changes the file the
    // dialog returns. It must be taken out again before the test ends, because it refers to local
    // variables.
    const FileDialogHook previous = InstallFileDialogHook([&](const FileDialogRequest&) { return std::optional(chosen); });
    CAdvancedBubbleDlg dlg({}, "/opt/tessaron");
    QTest::mouseClick(dlg.ImageRadio(), Qt::LeftButton);
    for (const char* path : {"/opt/tessaron/templates/images/star.png", "/srv/pictures/flag.png"}) {
        chosen = QString::fromUtf8(path);
        QTest::mouseClick(dlg.BrowseButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.ImageEdit()->text(), chosen);
        // The first pass adds 0 to 99 and the second an interval from 100 with no upper bound, so
        // the two do not overlap.
        dlg.MinimumEdit()->setText(dlg.Intervals().empty() ? "0" : "100");
        dlg.MaximumEdit()->setText(dlg.Intervals().empty() ? "99" : "");
        QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    }
    InstallFileDialogHook(previous);
    ASSERT_EQ(dlg.Intervals().size(), 2u);

    DiagramItemFields fields;
    fields.kind = "Bubble";
    fields.summaryName = "S";
    fields.variable = "COUNT(port, size)";
    fields.intervals = dlg.Intervals();
    const auto item = MakeDiagramItem(fields, "/opt/tessaron");
    ASSERT_TRUE(item);
    const GodNode& stored = (*item)["Bubble Subdiv Infos"];
    ASSERT_TRUE(stored.is_vec());
    ASSERT_EQ(stored.vec_list()->size(), 2u);
    const auto imageFile = [&](size_t i) { return (*(*stored.vec_list())[i]).find_child("Image File")->str_value(); };
    // The stored form starts with a dot and uses backslashes, while the path outside the program
    // folder keeps its slashes.
    EXPECT_EQ(imageFile(0), ".\\templates\\images\\star.png");
    EXPECT_EQ(imageFile(1), "/srv/pictures/flag.png");
    const auto loaded = ReadSubdivIntervals(*item, "Bubble Subdiv Infos", "/opt/tessaron");
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].imageFile, "/opt/tessaron/templates/images/star.png");
    EXPECT_EQ(loaded[1].imageFile, "/srv/pictures/flag.png");
}

TEST(AdvancedDialogs, MultiSymbolStartsInSymbolModeWithoutSplitting)
{
    CAdvancedMultiSymbolDlg dlg({}, "/opt/tessaron");
    EXPECT_EQ(dlg.windowTitle(), "Advanced Multi Symbol Line Settings");
    EXPECT_TRUE(dlg.SymbolRadio()->isChecked());
    // This dialog has no autosplit choice at all, so code shared with the bubble dialog has to
    // expect a null radio button here.
    EXPECT_EQ(dlg.SplitRadio(), nullptr);
    EXPECT_TRUE(dlg.SymbolBox()->isEnabled());
}

TEST(AdvancedDialogs, PieListsRulesAndTwoColours)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    PieAdvancedSettings settings;
    settings.colors = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555};
    settings.labelPercent = true;
    settings.threeDim = false;
    settings.transparent = true;
    CAdvancedPieDlg dlg(settings);
    EXPECT_TRUE(dlg.Check("Transparent")->isHidden());
    // In this mode each selectRow adds to the selection; otherwise the second call would replace
    // the first and only one colour would be removed.
    dlg.ColorList()->setSelectionMode(QAbstractItemView::MultiSelection);
    dlg.ColorList()->selectRow(1);
    dlg.ColorList()->selectRow(3);
    dlg.OnRemoveColors();
    ASSERT_EQ(dlg.ColorList()->rowCount(), 3);
    // Taking out the second and fourth of five colours renumbers the rest from 1, and the last
    // remaining row ends up selected.
    EXPECT_EQ(dlg.ColorList()->item(2, 1)->text(), "3");
    EXPECT_TRUE(dlg.ColorList()->selectionModel()->isRowSelected(2, {}));

    for (const char* sector : {"3", "3", "5", "2"}) {
        dlg.SectorEdit()->setText(sector);
        dlg.OnAddSector();
    }
    // The repeated 3 is ignored and the sectors are kept in ascending order, so 3, 3, 5, 2 is
    // listed as 2, 3, 5.
    ASSERT_EQ(dlg.SectorList()->rowCount(), 3);
    EXPECT_EQ(dlg.SectorList()->item(0, 1)->text(), "2");

    dlg.Check("Percentage")->setChecked(false);
    dlg.OnLabelRule();
    EXPECT_TRUE(dlg.Check("Background")->isHidden());
    dlg.accept();
    EXPECT_EQ(dlg.Settings().colors, (std::vector<int32_t>{0x111111, 0x333333, 0x555555}));
    EXPECT_EQ(dlg.Settings().sectorsToDetach, (std::vector<int32_t>{2, 3, 5}));
    EXPECT_TRUE(dlg.Settings().transparent);   // hidden in 2D, still stored

    PieAdvancedSettings single;
    single.colors = {0x111111};
    CAdvancedPieDlg one(single);
    // One colour is too few, so accepting is refused and the dialog does not end as Accepted.
    one.accept();
    EXPECT_EQ(prompt.asked.back().text, "Please enter at least two colors");
    EXPECT_NE(one.result(), QDialog::Accepted);
}

#include "console/reports/DiagramPreview.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ui/ReportRenderers.h"

#include <QImage>
#include <QTemporaryDir>

TEST(DiagramPreview, EveryKindDrawsAnImage)
{
    InstallReportRenderers();
    for (const DiagramKind& kind : DiagramKindTable()) {
        // The folder is deleted at the end of each pass, so the picture has to be loaded inside
        // the loop.
        QTemporaryDir dir;
        std::filesystem::path png;
        ASSERT_TRUE(DrawDiagramPreview(kind.name, 0x3366CC, dir.path().toStdString(), png)) << kind.name;
        const QImage image(QString::fromStdString(png.string()));
        EXPECT_FALSE(image.isNull()) << kind.name;
        EXPECT_GT(image.width(), 50) << kind.name;
    }
    std::filesystem::path png;
    // A kind that is not in the table is refused rather than drawn as some other kind.
    EXPECT_FALSE(DrawDiagramPreview("Radar", 0, std::filesystem::temp_directory_path(), png));
}
