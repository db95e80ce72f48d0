// Combo cells: default choice, opening the drop-down list, preview, commit
// and cancel.
#include "console/frame/ui/CXComboList.h"
#include "console/frame/ui/CXListCtrl.h"
#include "console/frame/ui/CXXComboList.h"
#include "console/frame/ui/CXXListCtrl.h"
#include "ListTestSupport.h"

#include <QListWidget>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// These tests work a list with a combo column as a user would and read the result back from the
// cell. FillCombos builds and shows three rows, a click selects a row or opens the pop-up, and
// keys or clicks then go to the pop-up's ListBox. Moving through the choices writes each one into
// the cell at once, while comboSelection fires only on commit. DropList() is null again once the
// pop-up is gone, so tests assert that it is non-null before they use it.
const QStringList kChoices = {"Alpha", "Bravo", "Charlie", "Delta"};

// defaultChoice is an index into kChoices, so 2 means "Charlie". The text is written after the
// combo is set up, so a cell starts with the given text, even if that is empty or not among the
// choices.
void FillCombos(XListView& list, const QString& text, int defaultChoice = 0)
{
    list.InsertColumn(0, "Name", Qt::AlignLeft, 120);
    list.InsertColumn(1, "Choice", Qt::AlignLeft, 140);
    for (int r = 0; r < 3; ++r) {
        list.InsertItem(r, QString("row %1").arg(r));
        list.SetItemCombo(r, 1, kChoices, 10, defaultChoice);
        list.SetItemText(r, 1, text);
    }
    ShowList(list);
}

TEST(ComboCell, EmptyCellTakesDefaultChoiceWhenRowIsSelected)
{
    CXListCtrl list;
    FillCombos(list, "", 2);
    EXPECT_EQ(list.GetItemText(1, 1), "");
    // The click lands in column 0, so selecting the row is enough to fill its empty combo cell;
    // row 0, not selected, stays empty.
    ClickCell(list, 1, 0);
    EXPECT_EQ(list.GetItemText(1, 1), "Charlie");
    EXPECT_EQ(list.GetItemText(0, 1), "");
    EXPECT_EQ(list.DropList(), nullptr);
}

TEST(ComboCell, ButtonOpensListOnCurrentChoice)
{
    CXListCtrl list;
    FillCombos(list, "Charlie");
    ClickComboButton(list, 1, 1);
    CXComboList* drop = list.DropList();
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->isVisible());
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(drop->Count(), 4);
    EXPECT_EQ(drop->CurrentText(), "Charlie");
    EXPECT_TRUE(list.GetCell(1, 1)->comboDown);
    // The pop-up lies under the cell and holds whole lines plus its border.
    const QRect cell = list.GetCellRect(1, 1);
    // QRect's bottom is the last pixel row inside the cell, so one more gives the first row below
    // it.
    EXPECT_EQ(drop->geometry().top(), list.viewport()->mapToGlobal(cell.bottomLeft()).y() + 1);
    const int line = drop->ListBox()->sizeHintForRow(0);
    // sizeHintForRow gives -1 for a missing row, and a zero would break the modulo below, so the
    // test stops here.
    ASSERT_GT(line, 0);
    // With lines of 17 pixels, for instance, a height of 72 leaves 68 after the border, exactly
    // four lines.
    EXPECT_EQ((drop->height() - 4) % line, 0);
    EXPECT_LE(drop->height() - 4, (cell.height() - 1) * 10);
}

TEST(ComboCell, ClickOutsideTheButtonOpensNothing)
{
    CXListCtrl list;
    FillCombos(list, "Bravo");
    ClickCell(list, 0, 1, 5);
    EXPECT_EQ(list.DropList(), nullptr);
    EXPECT_EQ(list.GetCurSel(), 0);
}

TEST(ComboCell, KeysPreviewAndEnterCommitsOnce)
{
    CXListCtrl list;
    FillCombos(list, "Alpha");
    QSignalSpy spy(&list, &XListView::comboSelection);
    ClickComboButton(list, 2, 1);
    ASSERT_NE(list.DropList(), nullptr);
    QListWidget* box = list.DropList()->ListBox();

    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(list.GetItemText(2, 1), "Bravo");
    // The letter jumps to the choice starting with it, from "Bravo" past "Charlie" to "Delta".
    QTest::keyClick(box, Qt::Key_D);
    EXPECT_EQ(list.GetItemText(2, 1), "Delta");
    EXPECT_EQ(spy.count(), 0);

    QTest::keyClick(box, Qt::Key_Return);
    // Stops on a wrong count, since at(0) needs a recorded signal. Its arguments are the row, then
    // the column.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 1);
    EXPECT_EQ(list.GetItemText(2, 1), "Delta");
    EXPECT_EQ(list.DropList(), nullptr);
    EXPECT_FALSE(list.GetCell(2, 1)->comboDown);
}

TEST(ComboCell, EscapePutsBackTheSavedChoice)
{
    CXListCtrl list;
    FillCombos(list, "Bravo");
    QSignalSpy spy(&list, &XListView::comboSelection);
    ClickComboButton(list, 0, 1);
    ASSERT_NE(list.DropList(), nullptr);
    // Moves the preview away from "Bravo" first, so that Escape has something to undo.
    QTest::keyClick(list.DropList()->ListBox(), Qt::Key_End);
    EXPECT_EQ(list.GetItemText(0, 1), "Delta");
    QTest::keyClick(list.DropList()->ListBox(), Qt::Key_Escape);
    EXPECT_EQ(list.GetItemText(0, 1), "Bravo");
    EXPECT_EQ(list.DropList(), nullptr);
    EXPECT_EQ(spy.count(), 0);
}

TEST(ComboCell, TextNotAmongChoicesBecomesFirstChoiceOnEscape)
{
    CXListCtrl list;
    FillCombos(list, "Zulu");
    ClickComboButton(list, 1, 1);
    ASSERT_NE(list.DropList(), nullptr);
    // "Zulu" matches no choice, so the list opens on the first one, and Escape leaves that in the
    // cell instead of "Zulu".
    EXPECT_EQ(list.DropList()->CurrentText(), "Alpha");
    QTest::keyClick(list.DropList()->ListBox(), Qt::Key_Escape);
    EXPECT_EQ(list.GetItemText(1, 1), "Alpha");
}

TEST(ComboCell, ClickOnAChoiceCommitsIt)
{
    CXListCtrl list;
    FillCombos(list, "Alpha");
    QSignalSpy spy(&list, &XListView::comboSelection);
    ClickComboButton(list, 1, 1);
    ASSERT_NE(list.DropList(), nullptr);
    QListWidget* box = list.DropList()->ListBox();
    // visualItemRect answers in viewport coordinates, so the mouse events go to the viewport, not
    // to the box.
    const QRect item = box->visualItemRect(box->item(2));
    QTest::mouseMove(box->viewport(), item.center());
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    EXPECT_EQ(list.GetItemText(1, 1), "Charlie");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(list.DropList(), nullptr);
}

TEST(ComboCell, ClosingThePopupElsewhereCancels)
{
    CXListCtrl list;
    FillCombos(list, "Charlie");
    ClickComboButton(list, 1, 1);
    ASSERT_NE(list.DropList(), nullptr);
    // Home previews "Alpha", so the return to "Charlie" below proves that closing cancels.
    QTest::keyClick(list.DropList()->ListBox(), Qt::Key_Home);
    EXPECT_EQ(list.GetItemText(1, 1), "Alpha");
    list.DropList()->close(); // what a click outside the pop-up does
    EXPECT_EQ(list.GetItemText(1, 1), "Charlie");
    EXPECT_EQ(list.DropList(), nullptr);
}

TEST(ComboCell, DeletingTheRowClosesTheList)
{
    CXListCtrl list;
    FillCombos(list, "Bravo");
    ClickComboButton(list, 2, 1);
    ASSERT_NE(list.DropList(), nullptr);
    // The row is deleted while its own list is still open.
    EXPECT_EQ(list.DeleteItem(2), 1);
    EXPECT_EQ(list.DropList(), nullptr);
    EXPECT_EQ(list.GetItemCount(), 2);
}

TEST(ComboCell, RightsListHasItsOwnDropList)
{
    CXXListCtrl list;
    FillCombos(list, "Bravo");
    ClickComboButton(list, 0, 1);
    ASSERT_NE(list.DropList(), nullptr);
    EXPECT_NE(qobject_cast<CXXComboList*>(list.DropList()), nullptr);
    // Enter without a move keeps the choice the list opened on.
    QTest::keyClick(list.DropList()->ListBox(), Qt::Key_Return);
    EXPECT_EQ(list.GetItemText(0, 1), "Bravo");
}

} // namespace
