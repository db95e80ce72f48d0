// The custom list: check-box clicks, linked View/Modify columns, greyed rows,
// range checks and a large list.
#include "support/TestPaths.h"
#include "console/frame/ui/CXHeaderCtrl.h"
#include "console/frame/ui/CXListCtrl.h"
#include "console/frame/ui/XListModel.h"
#include "ListTestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A list with a name column and two check-box columns.
void FillBoxes(CXListCtrl& list, int rows)
{
    // Columns go in before rows, since the list refuses a new column once it holds items, as the
    // out-of-range test shows.
    list.InsertColumn(0, "Name", Qt::AlignLeft, 160);
    list.InsertColumn(1, "View", Qt::AlignCenter, 60);
    list.InsertColumn(2, "Modify", Qt::AlignCenter, 60);
    for (int r = 0; r < rows; ++r) {
        list.InsertItem(r, QString("row %1").arg(r));
        // State 0 gives the cell an unchecked box. A cell that is merely inserted has state -1,
        // which means no box.
        list.SetCheckbox(r, 1, 0);
        list.SetCheckbox(r, 2, 0);
    }
}

TEST(CXListCtrl, CheckboxClickTogglesAndSignalsRowAndColumn)
{
    CXListCtrl list;
    FillBoxes(list, 3);
    // State 2 is a checked, grey box. Clicks take it from 2 to 0 and then to 1, so it does not
    // return to grey.
    list.SetCheckbox(1, 1, 2);
    // Shown before the click, because a click on a cell needs the cell to have a place on the
    // screen.
    ShowList(list);
    QSignalSpy spy(&list, &XListView::checkboxClicked);

    ClickCell(list, 1, 1);
    EXPECT_EQ(list.GetCheckbox(1, 1), 0); // checked and grey unchecks
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the row first and the column second; both are 1 here.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 1);

    ClickCell(list, 1, 1);
    EXPECT_EQ(list.GetCheckbox(1, 1), 1);
    EXPECT_EQ(spy.count(), 2);
    // A click on a box also selects its row.
    EXPECT_EQ(list.GetCurSel(), 1);
}

// One click on a single row: the two box states before it, the column clicked and the states
// expected after it.
struct LinkCase {
    int view, modify, column, viewAfter, modifyAfter;
};

TEST(CXListCtrl, ViewAndModifyColumnsAreLinked)
{
    const LinkCase cases[] = {
        {0, 0, 2, 1, 1}, // Modify checks View
        {1, 1, 1, 0, 0}, // no View unchecks Modify
        {1, 1, 2, 1, 0}, // unchecking Modify leaves View
        {0, 0, 1, 1, 0}, // checking View leaves Modify
        {-1, 0, 2, -1, 1}, // a cell without a box stays without one
    };
    for (const LinkCase& c : cases) {
        CXListCtrl list;
        FillBoxes(list, 1);
        // Replaces the unchecked box made by FillBoxes; a value of -1 takes the box away again.
        list.SetCheckbox(0, 1, c.view);
        list.SetCheckbox(0, 2, c.modify);
        ShowList(list);
        ClickCell(list, 0, c.column);
        // The three numbers printed on failure, such as 112 for the third case, identify the case.
        EXPECT_EQ(list.GetCheckbox(0, 1), c.viewAfter) << c.view << c.modify << c.column;
        EXPECT_EQ(list.GetCheckbox(0, 2), c.modifyAfter) << c.view << c.modify << c.column;
    }
}

TEST(CXListCtrl, GreyedRowIgnoresClicks)
{
    CXListCtrl list;
    FillBoxes(list, 3);
    list.SetCheckbox(1, 1, 1);
    ASSERT_EQ(list.SetRowEnabled(1, false), 1);
    ShowList(list);
    QSignalSpy spy(&list, &XListView::checkboxClicked);

    ClickCell(list, 1, 1);
    // The name column is clicked as well, because a greyed row must refuse selection and not just
    // the toggling of its box.
    ClickCell(list, 1, 0);
    EXPECT_EQ(list.GetCheckbox(1, 1), 1);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(list.GetCurSel(), -1);

    // The same click works after the row is enabled again, so it was the row state that blocked it
    // and not the position of the click.
    list.SetRowEnabled(1, true);
    ClickCell(list, 1, 0);
    EXPECT_EQ(list.GetCurSel(), 1);
}

TEST(CXListCtrl, OperationsOutOfRangeChangeNothing)
{
    CXListCtrl list;
    FillBoxes(list, 2);
    // A negative row is refused, whereas a row beyond the end is accepted and appended, as the
    // next test shows.
    EXPECT_EQ(list.InsertItem(-1, "x"), -1);
    // Index 3 would be the next free column, but the list already has two rows, so the insertion
    // fails.
    EXPECT_EQ(list.InsertColumn(3, "Late"), -1);
    // The setters report failure with 0, the insert calls with -1. Row 2 is the first one outside
    // a list of two.
    EXPECT_EQ(list.SetCheckbox(2, 1, 1), 0);
    EXPECT_EQ(list.SetCheckbox(0, 3, 1), 0);
    // Outside the list the answer is -1, the same as for a cell without a box, so the value alone
    // does not tell the two apart.
    EXPECT_EQ(list.GetCheckbox(-1, 1), -1);
    EXPECT_EQ(list.SetItemText(0, 5, "x"), 0);
    EXPECT_EQ(list.SetRowEnabled(7, false), 0);
    EXPECT_EQ(list.DeleteItem(2), 0);
    EXPECT_TRUE(list.GetCellRect(0, 3).isEmpty());
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetCurSel(), -1);
}

TEST(CXListCtrl, InsertAndDeleteRows)
{
    CXListCtrl list;
    FillBoxes(list, 3);
    const COLORREF red = MakeColourRef(255, 0, 0);
    const COLORREF yellow = MakeColourRef(255, 255, 0);
    // The colours apply to the first cell only. The next cell of the row keeps the window
    // background and has no box, as the checks below show.
    EXPECT_EQ(list.InsertItem(1, "inserted", red, yellow), 1);
    EXPECT_EQ(list.GetCell(1, 0)->textColor, red);
    EXPECT_EQ(list.GetCell(1, 0)->backColor, yellow);
    EXPECT_EQ(list.GetCell(1, 1)->backColor, list.SystemColours().window);
    EXPECT_EQ(list.GetCell(1, 1)->checkState, -1);
    // The list holds four rows by now, so index 99 is cut down to the end and the new row gets
    // index 4.
    EXPECT_EQ(list.InsertItem(99, "appended"), 4);
    // The row inserted at 1 pushed "row 1" down to 2; deleting the inserted row brings it back up
    // to 1.
    EXPECT_EQ(list.GetItemText(2, 0), "row 1");
    EXPECT_EQ(list.DeleteItem(1), 1);
    EXPECT_EQ(list.GetItemText(1, 0), "row 1");
    EXPECT_EQ(list.DeleteAllItems(), 1);
    EXPECT_EQ(list.GetItemCount(), 0);
    // Emptying the list removes the rows but leaves the columns in place.
    EXPECT_EQ(list.GetColumnCount(), 3);
}

TEST(CXListCtrl, ToolTipsAndCellFlags)
{
    CXListCtrl list;
    FillBoxes(list, 2);
    list.SetItemToolTip(0, 0, "first row");
    list.SetItemBold(1, 0, true);
    list.SetItemProgress(1, 2, 50);
    const QAbstractItemModel* model = list.model();
    // The tool tip is read through the model role, which is where the Qt view fetches it when the
    // mouse rests on a cell. A cell without a tip must give an invalid value and not an empty
    // string.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::ToolTipRole).toString(), "first row");
    EXPECT_FALSE(model->data(model->index(1, 0), Qt::ToolTipRole).isValid());
    EXPECT_TRUE(list.GetCell(1, 0)->bold);
    EXPECT_TRUE(list.GetCell(1, 2)->hasProgress);
    EXPECT_EQ(list.GetCell(1, 2)->percent, 50);
}

TEST(CXListCtrl, HeaderTitlesInWindowTextColour)
{
    CXListCtrl list;
    EXPECT_EQ(list.Header()->TitleColour(), list.SystemColours().windowText);
    // The custom header must be the one installed in the view, not a second object beside it.
    EXPECT_EQ(list.horizontalHeader(), list.Header());
}

TEST(CXListCtrl, HundredThousandRowsWithoutRowWidgets)
{
    CXListCtrl list;
    // With 0 rows this only sets up the three columns.
    FillBoxes(list, 0);
    const int rows = 100000;
    for (int r = 0; r < rows; ++r) {
        list.InsertItem(r, QString::number(r));
        // The boxes alternate by row: the last row, 99999, is odd and starts checked, so the click
        // further down must leave it at 0.
        list.SetCheckbox(r, 1, r % 2);
    }
    ShowList(list);
    EXPECT_EQ(list.GetItemCount(), rows);
    // Cells are drawn and not built from widgets, so the number of child widgets must stay small
    // however many rows there are.
    const int childWidgets = static_cast<int>(list.viewport()->findChildren<QWidget*>().size());
    EXPECT_LT(childWidgets, 5);

    // The last row has to be scrolled into view, since a click can only hit a cell inside the
    // viewport.
    list.scrollToBottom();
    QApplication::processEvents();
    QSignalSpy spy(&list, &XListView::checkboxClicked);
    ClickCell(list, rows - 1, 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), rows - 1);
    EXPECT_EQ(list.GetCheckbox(rows - 1, 1), 0);
}

// A picture of every kind of cell for a person to look at.
TEST(CXListCtrl, ScreenshotOfCellKinds)
{
    CXListCtrl list;
    list.InsertColumn(0, "Name", Qt::AlignLeft, 150);
    list.InsertColumn(1, "Check", Qt::AlignLeft, 110);
    list.InsertColumn(2, "Progress", Qt::AlignLeft, 140);
    list.InsertColumn(3, "Choice", Qt::AlignLeft, 120);
    list.InsertColumn(4, "Right", Qt::AlignRight, 80);
    const QStringList choices = {"Low", "Medium", "High"};
    for (int r = 0; r < 7; ++r) {
        list.InsertItem(r, QString("Item %1").arg(r));
        list.SetItemText(r, 4, QString::number(r * 1000));
    }
    list.SetCheckbox(0, 1, 0);
    list.SetCheckbox(1, 1, 1);
    list.SetItemText(1, 1, "checked");
    list.SetCheckbox(2, 1, 2);
    list.SetItemText(2, 1, "grey tick");
    list.SetItemProgress(0, 2, 0);
    list.SetItemProgress(1, 2, 50);
    list.SetItemProgress(2, 2, 100, true, "%d%% done");
    // The last argument is the index of the chosen entry: 2 picks "High", which becomes the cell
    // text checked below.
    list.SetItemCombo(3, 3, choices, 10, 2);
    // No entry is chosen here, so the text is set separately.
    list.SetItemCombo(4, 3, choices);
    list.SetItemText(4, 3, "Medium");
    list.SetItemBold(5, 0, true);
    list.SetItemText(5, 1, "coloured");
    list.SetItemColors(5, 1, MakeColourRef(255, 255, 255), MakeColourRef(0, 0, 139));
    list.SetRowEnabled(6, false);
    list.SetItemText(6, 1, "greyed row");
    list.SetCheckbox(6, 2, 1);
    ShowList(list);
    ClickCell(list, 3, 0);
    list.clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(list.GetItemText(3, 3), "High");

    const QString path = QDir(TESS_BINARY_DIR).filePath("cxlistctrl_cells.png");
    // The picture is not compared with anything; the test checks only that it could be written.
    EXPECT_TRUE(list.grab().save(path));
}

} // namespace
