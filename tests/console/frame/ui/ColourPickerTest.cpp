// Colour conversions at the Qt boundary, the colour picker and its palette,
// the coloured label and the compact colour dialog.
#include "support/TestPaths.h"
#include "common/platform/SettingsStore.h"
#include "console/frame/ui/CColorStatic.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/CMyColorDialog.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/ui/ColourRefQt.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const COLORREF kRed = MakeColourRef(255, 0, 0);
// The palette entry directly to the right of red, reached by one Right key in the keyboard test.
const COLORREF kLightOrange = MakeColourRef(255, 173, 91);

TEST(ColourRefQt, ConvertsAtTheBoundary)
{
    // A pair of equal colours in both forms. The stored form has red in the lowest byte and blue
    // in the third, the reverse of the usual RRGGBB order.
    struct Case {
        COLORREF stored;
        QColor qt;
    };
    const Case cases[] = {
        {0x000000FFu, QColor(255, 0, 0)},
        {0x0000FF00u, QColor(0, 255, 0)},
        {0x00FF0000u, QColor(0, 0, 255)},
        {0x00030201u, QColor(1, 2, 3)},
    };
    // Each pair is converted in both directions. 0x00030201 has three different bytes, so a swap
    // of red and blue cannot pass unnoticed.
    for (const Case& c : cases) {
        EXPECT_EQ(ToQColor(c.stored), c.qt) << std::hex << c.stored;
        EXPECT_EQ(ToColourRef(c.qt), c.stored) << std::hex << c.stored;
    }
    EXPECT_EQ(ToQColor(kAutomaticColour), QColor(0, 0, 0)); // the flag byte is not a colour
    // The stored form has no room for transparency, so the alpha value of 40 is dropped.
    EXPECT_EQ(ToColourRef(QColor(10, 20, 30, 40)), MakeColourRef(10, 20, 30));
    // A colour given as hue, saturation and value must be turned into RGB first; hue 0 at full
    // saturation and value is pure red.
    EXPECT_EQ(ToColourRef(QColor::fromHsv(0, 255, 255)), kRed);
}

// Shows a picker at a known place for each test. The palette is placed relative to it, so SetUp
// waits until the window is on the screen; if that fails, the test body does not run.
struct CColourPickerXPTest : ::testing::Test {
    void SetUp() override
    {
        picker.resize(120, 24);
        picker.move(40, 40);
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    }
    // Opens the palette by a real click, the way a user does. The pointer belongs to the picker
    // and is good only until the closed palette has been deleted.
    ColourPalettePopup* Open()
    {
        QTest::mouseClick(&picker, Qt::LeftButton);
        return picker.Palette();
    }
    CColourPickerXP picker;
};

TEST_F(CColourPickerXPTest, AutomaticColourShowsDefaultColourAndText)
{
    // A new picker holds the automatic marker, which is not a real colour; passing true asks for
    // the default colour in its place.
    EXPECT_EQ(picker.GetColour(), kAutomaticColour);
    EXPECT_EQ(picker.GetColour(true), picker.GetDefaultColour());
    picker.SetComboStyle(true);
    // The combo style fixes the height at that of the font plus 8 pixels.
    EXPECT_EQ(picker.height(), picker.fontMetrics().height() + 8);
    EXPECT_EQ(picker.DisplayText(), "Automatic");
    picker.SetColour(kRed);
    EXPECT_EQ(picker.GetColour(true), kRed);
    EXPECT_EQ(picker.DisplayText(), "Red");
    picker.ShowColourName(true);
    EXPECT_EQ(picker.DisplayText(), "Red (R:255 G:0 B:0)");
    picker.SetColour(MakeColourRef(1, 2, 3));
    // This colour has no name in the table, so only the numbers appear although names are switched
    // on.
    EXPECT_EQ(picker.DisplayText(), "R:1 G:2 B:3");
    picker.SetRGBText("X");
    // The text supplies one letter for each component. Only the first is given, so green and blue
    // get a blank, which together with the separator makes two spaces before each colon.
    EXPECT_EQ(picker.DisplayText(), "X:1  :2  :3");
}

TEST_F(CColourPickerXPTest, ClickOpensPaletteOnTheCurrentColour)
{
    picker.SetColour(kRed);
    // The spy must exist before the click, since the signal is sent while the palette opens.
    QSignalSpy opened(&picker, &CColourPickerXP::dropDownOpened);
    ColourPalettePopup* palette = Open();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_TRUE(picker.IsDropDownOpen());
    // Red is entry 16 of the colour table, so the palette opens with the picker's present colour
    // marked.
    EXPECT_EQ(palette->ChosenItem(), 16);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<COLORREF>(), kRed);
    // Under the picker, at its left edge.
    EXPECT_EQ(palette->geometry().left(), picker.mapToGlobal(QPoint(0, 0)).x());
    EXPECT_GT(palette->geometry().top(), picker.mapToGlobal(QPoint(0, 0)).y());
}

TEST_F(CColourPickerXPTest, KeyboardChoiceIsConfirmed)
{
    picker.SetColour(kRed);
    QSignalSpy changed(&picker, &CColourPickerXP::selectionChanged);
    QSignalSpy confirmed(&picker, &CColourPickerXP::selectionConfirmed);
    QSignalSpy closed(&picker, &CColourPickerXP::dropDownClosed);
    ColourPalettePopup* palette = Open();
    ASSERT_NE(palette, nullptr);
    // Moves the highlight from 16 to 17 without changing the picker; the colour is taken over by
    // Return.
    QTest::keyClick(palette, Qt::Key_Right);
    EXPECT_EQ(palette->HotItem(), 17);
    QTest::keyClick(palette, Qt::Key_Return);
    EXPECT_EQ(picker.GetColour(), kLightOrange);
    EXPECT_FALSE(picker.IsDropDownOpen());
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).value<COLORREF>(), kLightOrange);
    EXPECT_EQ(closed.count(), 1);
    // Without tracking, the change is reported once, at the confirmation, and not for the move
    // before it.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<COLORREF>(), kLightOrange);
    // The closed palette is deleted through the event queue, so the deferred deletes must be sent
    // before the picker's pointer can be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(picker.Palette(), nullptr);
}

TEST_F(CColourPickerXPTest, EscapeCancelsWithTheColourThePickerHad)
{
    picker.SetColour(kRed);
    // With tracking on, the picker takes on the highlighted colour while the palette is still
    // open, so cancelling has something to undo.
    picker.SetTrackSelection(true);
    QSignalSpy cancelled(&picker, &CColourPickerXP::selectionCancelled);
    ColourPalettePopup* palette = Open();
    ASSERT_NE(palette, nullptr);
    QTest::keyClick(palette, Qt::Key_Down);
    // A row of the palette holds eight cells, so Down goes from 16 to 24.
    EXPECT_EQ(picker.GetColour(), ColourTable[24].colour); // tracking follows the keyboard
    QTest::keyClick(palette, Qt::Key_Escape);
    ASSERT_EQ(cancelled.count(), 1);
    EXPECT_EQ(cancelled.at(0).at(0).value<COLORREF>(), kRed);
    EXPECT_EQ(picker.GetColour(), kRed);
}

TEST_F(CColourPickerXPTest, ArrowKeysReachTheBoxes)
{
    ColourPalettePopup* palette = Open(); // automatic: the default box is chosen
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->ChosenItem(), ColourPalettePopup::kDefaultBox);
    QTest::keyClick(palette, Qt::Key_Down);
    EXPECT_EQ(palette->HotItem(), 0);
    QTest::keyClick(palette, Qt::Key_Left);
    EXPECT_EQ(palette->HotItem(), ColourPalettePopup::kDefaultBox);
    EXPECT_EQ(palette->CurrentChoice(), kAutomaticColour);
    QTest::keyClick(palette, Qt::Key_Right);
    // Right leads from the default box back to cell 0. Five steps down then pass 8, 16, 24 and 32
    // and end in the custom box below the cells.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(palette, Qt::Key_Down);
    EXPECT_EQ(palette->HotItem(), ColourPalettePopup::kCustomBox);
    QTest::keyClick(palette, Qt::Key_Up);
    // Up from the custom box goes to the last cell of the table, not to the column the highlight
    // came from.
    EXPECT_EQ(palette->HotItem(), kColourTableSize - 1);
    QTest::keyClick(palette, Qt::Key_Escape);
}

TEST_F(CColourPickerXPTest, MouseReleaseOnACellConfirmsIt)
{
    QSignalSpy confirmed(&picker, &CColourPickerXP::selectionConfirmed);
    ColourPalettePopup* palette = Open();
    ASSERT_NE(palette, nullptr);
    const QPoint blue = palette->CellRect(13).center();
    QTest::mouseMove(palette, blue);
    EXPECT_EQ(palette->HotItem(), 13);
    // Only the release is sent to the palette, no press: letting go over a cell is enough to
    // choose it.
    QTest::mouseRelease(palette, Qt::LeftButton, Qt::NoModifier, blue);
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(picker.GetColour(), MakeColourRef(0, 0, 255));
}

// Answers the colour dialog of "More Colors..." once it shows.
void AnswerColourDialog(const QColor& colour, bool accept, bool* seen)
{
    // The dialog runs its own event loop inside the key press that opens it, so the test cannot
    // act until it has closed. This timer must be started beforehand; it ticks within that loop
    // and gives the answer. seen has to stay alive until then.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Captures by value, because the colour passed in is often a temporary that is gone before the
    // timer first fires.
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        // The dialog is not up yet; the next tick looks again.
        if (!dialog)
            return;
        timer->stop();
        // The timer has no parent and is in the middle of its own signal here, so it is deleted
        // later and not at once.
        timer->deleteLater();
        *seen = true;
        dialog->setCurrentColor(colour);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    timer->start();
}

TEST_F(CColourPickerXPTest, MoreColorsTakesTheDialogsColour)
{
    picker.SetColour(kRed);
    picker.SetComboStyle(true);
    QSignalSpy confirmed(&picker, &CColourPickerXP::selectionConfirmed);
    ColourPalettePopup* palette = Open();
    ASSERT_NE(palette, nullptr);
    QTest::mouseMove(palette, palette->CustomBoxRect().center());
    EXPECT_EQ(palette->HotItem(), ColourPalettePopup::kCustomBox);
    bool seen = false;
    AnswerColourDialog(QColor(1, 2, 3), true, &seen);
    // Returns only after the dialog has been answered, so the results can be checked directly
    // below.
    QTest::keyClick(palette, Qt::Key_Return);
    EXPECT_TRUE(seen);
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(picker.GetColour(), MakeColourRef(1, 2, 3));
    EXPECT_EQ(picker.DisplayText(), "R:1 G:2 B:3");
}

TEST_F(CColourPickerXPTest, CancellingTheColourDialogCancelsTheChoice)
{
    picker.SetColour(kRed);
    QSignalSpy confirmed(&picker, &CColourPickerXP::selectionConfirmed);
    QSignalSpy cancelled(&picker, &CColourPickerXP::selectionCancelled);
    ColourPalettePopup* palette = Open();
    ASSERT_NE(palette, nullptr);
    QTest::mouseMove(palette, palette->CustomBoxRect().center());
    bool seen = false;
    AnswerColourDialog(QColor(1, 2, 3), false, &seen);
    // Space opens the dialog just as Return does. Rejecting the dialog does not lead back to the
    // palette but cancels the whole choice with the picker's earlier colour.
    QTest::keyClick(palette, Qt::Key_Space);
    EXPECT_TRUE(seen);
    EXPECT_EQ(confirmed.count(), 0);
    ASSERT_EQ(cancelled.count(), 1);
    EXPECT_EQ(cancelled.at(0).at(0).value<COLORREF>(), kRed);
    EXPECT_EQ(picker.GetColour(), kRed);
}

// Sets an environment variable for the life of the guard.
class EnvGuard {
public:
    // Remembers whether the variable was set at all, since qgetenv alone does not separate unset
    // from empty. Only the pointer to the name is kept, so the name must outlive the guard; a
    // literal does.
    EnvGuard(const char* name, const QString& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value.toLocal8Bit());
    }
    ~EnvGuard()
    {
        // A variable that was not set before is removed again and not left behind empty.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST_F(CColourPickerXPTest, MoreColorsKeepsTheCustomColoursOfItsSection)
{
    const COLORREF white = MakeColourRef(255, 255, 255);
    const COLORREF kept = MakeColourRef(1, 2, 3);
    const COLORREF added = MakeColourRef(4, 5, 6);
    // One run of the dialog with a section name, the way it ends, and what must be visible in it
    // and stored after it.
    struct Case {
        const char* name;
        const char* section;
        bool accept;
        COLORREF shownAt3;   // custom colour 3 while the dialog is open
        COLORREF storedAt5;  // custom colour 5 of the section afterwards
    };
    // The second case shows that custom colours are stored even when the dialog is cancelled,
    // while the picker stays red. In the third the stored colours are neither loaded nor changed.
    const Case cases[] = {
        {"accepted", "ChartColours", true, kept, added},
        {"cancelled dialog still keeps them", "ChartColours", false, kept, added},
        {"no section: white, nothing kept", "", true, white, white},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case. It is declared before the guard, so the variable is
        // restored before the directory is removed.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // Set before the store is created, so that settings are read and written below the
        // temporary directory and not in the user's own configuration.
        EnvGuard xdg("XDG_CONFIG_HOME", home.path());
        const SettingsStore store;
        CustomColours before;
        before.fill(white);
        before[3] = kept;
        // The section is filled in the third case too; only then does white in slot 3 prove that
        // the picker did not read it.
        ASSERT_TRUE(WriteCustomColours(store, "ChartColours", before));

        picker.SetRegSection(c.section);
        picker.SetColour(kRed);
        ColourPalettePopup* palette = Open();
        ASSERT_NE(palette, nullptr) << c.name;
        QTest::mouseMove(palette, palette->CellRect(0).center()); // a move only counts when the pointer moves
        QTest::mouseMove(palette, palette->CustomBoxRect().center());
        ASSERT_EQ(palette->HotItem(), ColourPalettePopup::kCustomBox) << c.name;
        COLORREF shown = 0;
        auto* timer = new QTimer(palette); // goes with the palette
        timer->setInterval(10);
        // The locals are captured by reference, which works because the handler runs inside the
        // key press below. The timer pointer is captured by value.
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->stop();
            timer->deleteLater();
            // The custom colours of QColorDialog are shared by the whole application and survive
            // from one case to the next. White in the third case therefore means the picker has
            // reset them.
            shown = ToColourRef(QColorDialog::customColor(3));
            QColorDialog::setCustomColor(5, ToQColor(added));
            dialog->setCurrentColor(ToQColor(added));
            if (c.accept)
                dialog->accept();
            else
                dialog->reject();
        });
        timer->start();
        QTest::keyClick(palette, Qt::Key_Return);
        EXPECT_EQ(shown, c.shownAt3) << c.name;
        EXPECT_EQ(picker.GetColour(), c.accept ? added : kRed) << c.name;
        const CustomColours after = ReadCustomColours(store, "ChartColours");
        EXPECT_EQ(after[3], kept) << c.name;
        EXPECT_EQ(after[5], c.storedAt5) << c.name;
    }
}

TEST_F(CColourPickerXPTest, ClosingThePaletteElsewhereCancels)
{
    picker.SetColour(kRed);
    QSignalSpy cancelled(&picker, &CColourPickerXP::selectionCancelled);
    ColourPalettePopup* palette = Open();
    ASSERT_NE(palette, nullptr);
    // Cell 0 is highlighted but not confirmed, so closing must not take its colour.
    QTest::mouseMove(palette, palette->CellRect(0).center());
    palette->close(); // what a click outside the palette does
    ASSERT_EQ(cancelled.count(), 1);
    EXPECT_EQ(picker.GetColour(), kRed);
    EXPECT_FALSE(picker.IsDropDownOpen());
}

TEST_F(CColourPickerXPTest, PaletteNearTheBottomOpensAboveThePicker)
{
    const QRect area = picker.screen()->availableGeometry();
    // Leaves about five pixels under the picker, too little for the palette, so it has to open
    // upwards.
    picker.move(area.left() + 10, area.bottom() - picker.height() - 5);
    QApplication::processEvents();
    ColourPalettePopup* palette = Open();
    ASSERT_NE(palette, nullptr);
    // The palette must end above the top edge of the picker and not cover it.
    EXPECT_LT(palette->geometry().bottom(), picker.mapToGlobal(QPoint(0, 0)).y());
    EXPECT_LE(palette->geometry().bottom(), area.bottom());
    QTest::keyClick(palette, Qt::Key_Escape);
}

TEST_F(CColourPickerXPTest, ScreenshotOfPickerAndPalette)
{
    picker.SetColour(kRed);
    ColourPalettePopup* palette = Open();
    ASSERT_NE(palette, nullptr);
    QTest::mouseMove(palette, palette->CellRect(20).center());
    // The palette is grabbed while it is open; Escape then closes it before the button is grabbed.
    EXPECT_TRUE(palette->grab().save(QDir(TESS_BINARY_DIR).filePath("colour_palette.png")));
    QTest::keyClick(palette, Qt::Key_Escape);
    EXPECT_TRUE(picker.grab().save(QDir(TESS_BINARY_DIR).filePath("colour_picker_button.png")));
    CColourPickerXP combo;
    combo.SetComboStyle(true);
    combo.ShowColourName(true);
    combo.SetColour(kRed);
    // Only the width is changed; the height set by the combo style is kept. The widget is never
    // shown, as grab() can draw a hidden one.
    combo.resize(200, combo.height());
    EXPECT_TRUE(combo.grab().save(QDir(TESS_BINARY_DIR).filePath("colour_picker_combo.png")));
}

TEST(CColorStatic, BackgroundColourIsTheStoredOne)
{
    CColorStatic label;
    label.setText("Running");
    label.SetBkColor(MakeColourRef(0, 147, 0));
    EXPECT_EQ(label.GetBkColor(), MakeColourRef(0, 147, 0));
    // The colour is looked up under the label's own background role, the one its background is
    // painted with.
    EXPECT_EQ(label.palette().color(label.backgroundRole()), QColor(0, 147, 0));
    EXPECT_EQ(label.palette().color(label.foregroundRole()), QColor(0, 0, 0));
    // Without this a plain child widget does not fill its background, and the palette colour would
    // not be seen.
    EXPECT_TRUE(label.autoFillBackground());
}

TEST(CMyColorDialog, CaptionAndColours)
{
    CMyColorDialog dialog(MakeColourRef(10, 20, 30));
    EXPECT_EQ(dialog.windowTitle(), "Choose color");
    EXPECT_EQ(dialog.GetColor(), MakeColourRef(10, 20, 30));
    // exec() blocks until the dialog closes, so the answer is queued first and runs as soon as the
    // dialog's event loop starts.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.setCurrentColor(QColor(255, 0, 0));
        dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // After acceptance the getter gives the newly chosen colour in place of the one passed to the
    // constructor.
    EXPECT_EQ(dialog.GetColor(), kRed);
}

} // namespace
