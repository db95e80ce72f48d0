// The hit-line list on screen (offscreen): rows read on demand from a generated
// run, the header, line sets, coloured field marks, and rows chosen by workers.

#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/HitLineModel.h"

#include "console/logs/HitLineTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace hitline_test;

namespace {

struct Shown {
    ScratchFolder folder;
    HitLineListCtrl ctrl;
    int32_t run = -1;
    explicit Shown(int64_t lines, const std::function<std::string(int64_t)>& text = SourceLine)
    {
        ctrl.resize(900, 400);
        run = MakeRun(ctrl.List(), folder, lines, [](int64_t i) { return i % 4 == 0; }, "source.log", text);
        ctrl.SetRunSource(run, "[FLE] source.log");
        ctrl.SelectRun(run);
        ctrl.UpdateStatus(true);
        ctrl.show();
        QApplication::processEvents();
    }
    QString cell(int row, int column)
    {
        return ctrl.model()->data(ctrl.model()->index(row, column), Qt::DisplayRole).toString();
    }
};

TEST(HitLineListCtrl, StartsEmptyWithItsColumns)
{
    HitLineListCtrl ctrl;
    EXPECT_EQ(ctrl.model()->rowCount(), 0);
    EXPECT_EQ(ctrl.model()->columnCount(), 2);
    EXPECT_EQ(ctrl.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Line #");
    EXPECT_EQ(ctrl.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Showing all line(s), with 0 item(s)");
    EXPECT_EQ(ctrl.horizontalHeader()->sectionSize(0), 68);
    // With no line, the line column takes the room right of "Line #", and nothing scrolls.
    ctrl.resize(900, 400);
    ctrl.show();
    QApplication::processEvents();
    EXPECT_EQ(ctrl.horizontalHeader()->length(), ctrl.viewport()->width());
    EXPECT_EQ(ctrl.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(ctrl.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(ctrl.Colour(HitLineListCtrl::FirstMark), QColor(255, 255, 0));
    EXPECT_EQ(ctrl.Colour(HitLineListCtrl::FirstMark + 7), QColor(255, 64, 80));
    EXPECT_EQ(ctrl.Colour(HitLineListCtrl::OddRow), QColor(240, 240, 240));
    EXPECT_TRUE(ctrl.font().fixedPitch());
}

TEST(HitLineListCtrl, ShowsTheRowsOfAGeneratedRunOnDemand)
{
    Shown s(12000);
    EXPECT_EQ(s.ctrl.model()->rowCount(), 12000);
    EXPECT_EQ(s.ctrl.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              "12000 item(s) from [FLE] source.log");
    EXPECT_EQ(s.cell(0, 0), "1");
    EXPECT_EQ(s.cell(0, 1).toStdString(), "line 1  user1 did thing-1");   // the tab reaches column 8
    EXPECT_EQ(s.cell(11999, 0), "12000");
    EXPECT_EQ(s.cell(5432, 0), "5433");

    s.ctrl.scrollTo(s.ctrl.model()->index(9000, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    EXPECT_TRUE(s.ctrl.List().IsRowCached(9000));

    const auto display = s.ctrl.model()->data(s.ctrl.model()->index(7, 1), HitLineModel::DisplayLineRole)
                             .value<HitLineDisplay>();
    ASSERT_EQ(display.marks.size(), 2u);   // line 8 is matched
    EXPECT_EQ(display.marks[1].colour, 1);  // field 9 drawn in the colour of field 1
}

// A line longer than the list reads shows its first bytes and says it is
// cut; clicking it makes it the current row; the rows after it are read from
// their own offsets.
TEST(HitLineListCtrl, ALongLineIsShownCutWithTheCutSaid)
{
    ScratchFolder folder;
    const auto logPath = folder.path() / "long.log";
    const std::string lines[] = {"line 1 first\n", std::string(200000, 'L') + "\n", "line 3 after\n"};
    {
        std::ofstream out(logPath, std::ios::binary);
        for (const std::string& line : lines)
            out << line;
    }
    HitLineListCtrl ctrl;
    ctrl.resize(900, 400);
    const int32_t run = ctrl.List().CreateRun(MakeHitLineRunBase(folder.path(), "filter", nullptr));
    ASSERT_GE(run, 0);
    ctrl.List().SetSourceFile(std::fopen(logPath.c_str(), "rb"), run);
    for (const std::string& line : lines)
        ctrl.WriteHitLine(static_cast<int64_t>(line.size()), false, run);
    ctrl.SelectRun(run);
    ctrl.UpdateStatus(true);
    ctrl.show();
    QApplication::processEvents();
    ASSERT_EQ(ctrl.model()->rowCount(), 3);
    const QModelIndex longRow = ctrl.model()->index(1, 1);
    QTest::mouseClick(ctrl.viewport(), Qt::LeftButton, {}, ctrl.visualRect(longRow).center());
    EXPECT_EQ(ctrl.currentIndex().row(), 1);
    const std::string shown = longRow.data().toString().toStdString();
    EXPECT_EQ(shown, std::string(kShownLineBytes, 'L') + " \xE2\x80\xA6 [line cut: 16,384 of 200,001 bytes shown]");
    EXPECT_EQ(ctrl.model()->index(2, 1).data().toString().toStdString(), "line 3 after");
    EXPECT_EQ(ctrl.model()->index(2, 0).data().toString().toStdString(), "3");
}

// The columns scroll to the end of the widest line shown, and no further: the
// line column grows when a wider line comes into view and is measured anew
// when the rows change; a line shown cut is drawn to the end of its cut note.
TEST(HitLineListCtrl, TheColumnsScrollToTheEndOfTheWidestLineShown)
{
    auto text = [](int64_t i) {
        if (i == 501)
            return SourceLine(i) + " " + std::string(300, 'w');
        if (i == 903)
            return SourceLine(i) + " " + std::string(20000, 'c');
        return SourceLine(i);
    };
    Shown s(1000, text);
    QScrollBar* columns = s.ctrl.horizontalScrollBar();
    QHeaderView* header = s.ctrl.horizontalHeader();
    const QFontMetricsF metrics(s.ctrl.font());
    // The end of the columns: the end of the row's line (its text drawn whole in its cell)
    // is the last pixel the bar reaches.
    auto endsOnLine = [&](int row) {
        const QModelIndex cell = s.ctrl.model()->index(row, 1);
        EXPECT_LE(metrics.horizontalAdvance(cell.data().toString()), s.ctrl.visualRect(cell).width() - 4) << row;
        EXPECT_GE(metrics.horizontalAdvance(cell.data().toString()), s.ctrl.visualRect(cell).width() - 12) << row;
        EXPECT_EQ(columns->maximum() + s.ctrl.viewport()->width(), header->length()) << row;
    };
    EXPECT_EQ(columns->maximum(), 0) << "the first lines fit the list";
    EXPECT_EQ(header->length(), s.ctrl.viewport()->width());

    s.ctrl.scrollTo(s.ctrl.model()->index(500, 1), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    EXPECT_GT(columns->maximum(), 0);
    endsOnLine(500);
    columns->setValue(columns->maximum());
    QApplication::processEvents();
    EXPECT_LE(s.ctrl.visualRect(s.ctrl.model()->index(500, 1)).right(), s.ctrl.viewport()->width());

    // Back up: the column keeps its width; down to the cut line: it widens to its note.
    s.ctrl.scrollTo(s.ctrl.model()->index(0, 1), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    endsOnLine(500);
    s.ctrl.scrollTo(s.ctrl.model()->index(902, 1), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    EXPECT_TRUE(s.ctrl.model()->index(902, 1).data().toString().endsWith(" bytes shown]"));
    endsOnLine(902);

    // Other rows: the matched lines (every fourth) hold neither wide line.
    s.ctrl.ShowLineSet(kMatchedSet);
    QApplication::processEvents();
    EXPECT_EQ(columns->maximum(), 0);
    EXPECT_EQ(header->length(), s.ctrl.viewport()->width());
}

TEST(HitLineListCtrl, LineSetsChangeTheRows)
{
    Shown s(4000);
    s.ctrl.ShowLineSet(kMatchedSet);
    QApplication::processEvents();
    EXPECT_EQ(s.ctrl.model()->rowCount(), 1000);
    EXPECT_EQ(s.cell(0, 0), "4");
    s.ctrl.ShowLineSet(kUnmatchedSet);
    EXPECT_EQ(s.ctrl.model()->rowCount(), 3000);
    EXPECT_EQ(s.cell(2, 0), "3");
    s.ctrl.Freeze();
    s.ctrl.WriteHitLine(10, false, s.run);
    s.ctrl.UpdateStatus(true);
    EXPECT_EQ(s.ctrl.model()->rowCount(), 3000);
    s.ctrl.Follow();
    EXPECT_EQ(s.ctrl.model()->rowCount(), 3001);
    s.ctrl.DeleteRun(s.run);
    EXPECT_EQ(s.ctrl.model()->rowCount(), 0);
}

TEST(HitLineListCtrl, ARowFoundByAWorkerBecomesTheCurrentRow)
{
    Shown s(3000);
    std::jthread worker([&] { s.ctrl.List().FindTextForward("line 2718\t", kSearchSentence, true); });
    worker.join();
    EXPECT_EQ(s.ctrl.List().SearchState(), kSearchDone);
    QApplication::processEvents();   // the request reaches the GUI thread
    EXPECT_EQ(s.ctrl.currentIndex().row(), 2717);
    EXPECT_EQ(s.ctrl.List().SelectedRow(), 2717);
    // Searches go on from the row the user selects.
    s.ctrl.setCurrentIndex(s.ctrl.model()->index(10, 0));
    EXPECT_EQ(s.ctrl.List().SelectedRow(), 10);
}

TEST(HitLineListCtrl, LiveListFollowsItsLastRow)
{
    Shown s(100);
    s.ctrl.SetLive(true);
    for (int i = 0; i < 50; ++i)
        s.ctrl.WriteHitLine(10, true, s.run);
    s.ctrl.UpdateStatus(false);
    QApplication::processEvents();
    EXPECT_EQ(s.ctrl.model()->rowCount(), 150);
    EXPECT_EQ(s.ctrl.currentIndex().row(), 149);
}

TEST(HitLineListCtrl, FieldMarksArePaintedInTheirColours)
{
    Shown s(40);
    s.ctrl.scrollTo(s.ctrl.model()->index(0, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const QImage image = s.ctrl.viewport()->grab().toImage();
    // Row 3 (line 4) is matched: its first word is marked in field colour 0.
    const QRect cell = s.ctrl.visualRect(s.ctrl.model()->index(3, 1));
    bool yellow = false, green = false;
    for (int x = cell.left(); x < std::min(cell.right(), image.width() - 1); ++x) {
        const QColor c = image.pixelColor(x, cell.center().y());
        yellow = yellow || c == QColor(255, 255, 0);
        green = green || c == QColor(128, 255, 128);
    }
    EXPECT_TRUE(yellow);
    EXPECT_TRUE(green);
    // Row 0 (line 1) is not matched: no marks.
    const QRect plain = s.ctrl.visualRect(s.ctrl.model()->index(0, 1));
    bool any = false;
    for (int x = plain.left(); x < std::min(plain.right(), image.width() - 1); ++x)
        any = any || image.pixelColor(x, plain.center().y()) == QColor(255, 255, 0);
    EXPECT_FALSE(any);
}

} // namespace

TEST(HitLineListCtrl, KeepsNothingPerRow)
{
    // A list of millions of lines must not cost the view memory per line:
    // no header of the list has a section per row.
    Shown s(12000);
    ASSERT_EQ(s.ctrl.model()->rowCount(), 12000);
    for (const QHeaderView* header : s.ctrl.findChildren<QHeaderView*>())
        EXPECT_LT(header->count(), 100);
}

TEST(HitLineListCtrl, KeysClicksAndScrollingActAsInATable)
{
    // Rows are 20 pixels (the font's 16 and the header margins), 18 whole
    // ones in the viewport; the last page ends on the last row. Every line is
    // of one width, wider than the list.
    Shown s(12000, [](int64_t i) {
        const std::string number = std::to_string(i);
        return "line " + number + std::string(6 - number.size(), ' ') + std::string(300, 'x');
    });
    s.ctrl.setFocus();
    QScrollBar* rows = s.ctrl.verticalScrollBar();
    QScrollBar* columns = s.ctrl.horizontalScrollBar();
    EXPECT_EQ(s.ctrl.RowHeight(), 20);
    EXPECT_EQ(rows->maximum(), 12000 - 18);
    EXPECT_EQ(rows->pageStep(), 18);
    EXPECT_EQ(columns->singleStep(), 442);
    // The line column centred in the part right of "Line #".
    const int shownWidth = s.ctrl.viewport()->width() - s.ctrl.PinnedWidth();
    const int lineWidth = s.ctrl.horizontalHeader()->sectionSize(1);
    ASSERT_GT(lineWidth, shownWidth);
    const int centred = (lineWidth - shownWidth) / 2;
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = {}) { return [&s, k, m] { QTest::keyClick(&s.ctrl, k, m); }; };
    auto click = [&](QPoint at) { return [&s, at] { QTest::mouseClick(s.ctrl.viewport(), Qt::LeftButton, {}, at); }; };
    auto scroll = [&](int row, int column, QAbstractItemView::ScrollHint hint) {
        return [&s, row, column, hint] { s.ctrl.scrollTo(s.ctrl.model()->index(row, column), hint); };
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        int current, firstRow, column;
    };
    const Step steps[] = {
        {"select row 5", [&] { s.ctrl.selectRow(5); }, 5, 0, 0},
        {"down", key(Qt::Key_Down), 6, 0, 0},
        {"down", key(Qt::Key_Down), 7, 0, 0},
        {"page down: the row a viewport below the current one's top", key(Qt::Key_PageDown), 25, 8, 0},
        {"page down", key(Qt::Key_PageDown), 43, 26, 0},
        {"page up: the row a viewport above the current one's bottom", key(Qt::Key_PageUp), 25, 25, 0},
        // The text column, wider than the viewport, starts right of the pinned "Line #":
        // going to it leaves the columns at 0, where both show.
        {"ctrl+end: last row, last column", key(Qt::Key_End, Qt::ControlModifier), 11999, 11982, 0},
        {"a click on the row cut by the top edge", click({300, 3}), 11981, 11982, 0},
        {"ctrl+home", key(Qt::Key_Home, Qt::ControlModifier), 0, 0, 0},
        {"row 9000 at the top", scroll(9000, 0, QAbstractItemView::PositionAtTop), 0, 9000, 0},
        {"row 5000 in the centre, the text column centred right of Line #",
         scroll(5000, 1, QAbstractItemView::PositionAtCenter), 0, 4992, centred},
        // "Line #" is always in view: going to it scrolls no column.
        {"row 5100 made visible, at the bottom", scroll(5100, 0, QAbstractItemView::EnsureVisible), 0, 5083, centred},
        {"a click on the third row shown, in its text", click({200, 50}), 5085, 5083, centred},
        {"tab: the next row's first column", key(Qt::Key_Tab), 5086, 5083, centred},
        {"tab: the next column", key(Qt::Key_Tab), 5086, 5083, 0},
    };
    for (const Step& step : steps) {
        step.act();
        QApplication::processEvents();
        EXPECT_EQ(s.ctrl.currentIndex().row(), step.current) << step.what;
        EXPECT_EQ(rows->value(), step.firstRow) << step.what;
        EXPECT_EQ(columns->value(), step.column) << step.what;
        if (step.current >= 0) {
            EXPECT_EQ(s.ctrl.selectionModel()->selectedRows().size(), 1) << step.what;
            EXPECT_EQ(s.ctrl.List().SelectedRow(), step.current) << step.what;
        }
    }
    // On the last page the last row ends the viewport.
    QTest::keyClick(&s.ctrl, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(s.ctrl.visualRect(s.ctrl.currentIndex()).bottom() + 2, s.ctrl.viewport()->height());
    // A wheel turn scrolls three rows.
    QTest::keyClick(&s.ctrl, Qt::Key_Home, Qt::ControlModifier);
    QWheelEvent wheel(QPointF(100, 100), s.ctrl.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.ctrl.viewport(), &wheel);
    EXPECT_EQ(rows->value(), 3);
}

// A click on a row of a large result and keys typed, as a person typing into the list by
// mistake: the list searches nothing (the item views' type-ahead asked for the text of every row
// after the current one, reading the whole log on the window's thread for each key), so no far
// row is read and the current row stays where the click put it.
TEST(HitLineListCtrl, TypingIntoALargeListReadsNoFarRow)
{
    const int64_t lines = 200000;
    Shown s(lines, [lines](int64_t i) { return i == lines ? std::string("zebra at the end") : SourceLine(i); });
    ASSERT_EQ(s.ctrl.model()->rowCount(), lines);
    const QModelIndex first = s.ctrl.model()->index(2, 1);
    QTest::mouseClick(s.ctrl.viewport(), Qt::LeftButton, {}, s.ctrl.visualRect(first).center());
    ASSERT_EQ(s.ctrl.currentIndex().row(), 2);
    for (const char* typed : {"z", "zebra", "/var/log/some/where/else.log"}) {
        SCOPED_TRACE(typed);
        QTest::keyClicks(&s.ctrl, QString::fromLatin1(typed));
        QApplication::processEvents();
        EXPECT_EQ(s.ctrl.currentIndex().row(), 2);
        for (int64_t row : {int64_t(5000), lines / 2, lines - 1})
            EXPECT_FALSE(s.ctrl.List().IsRowCached(row)) << row;
        QTest::qWait(QApplication::keyboardInputInterval() + 50);  // the next keys start a new search
    }
}


// "Line #" widens to the numbers it shows: the last rows of a long result read whole whatever
// their digits take (here six digits in a large font, as eight digits and more in the list's
// own font), and the pinned "Line #" follows.
TEST(HitLineListCtrl, TheLineNumberColumnFitsItsNumbers)
{
    const int64_t lines = 120000;
    Shown s(lines);
    QFont big = s.ctrl.font();
    big.setPointSize(28);
    s.ctrl.setFont(big);
    s.ctrl.reset();
    const QModelIndex last = s.ctrl.model()->index(static_cast<int>(lines - 1), 0);
    s.ctrl.scrollTo(last, QAbstractItemView::PositionAtBottom);
    QApplication::processEvents();
    ASSERT_EQ(last.data().toString(), QStringLiteral("120000"));
    const int needed = QFontMetrics(big).horizontalAdvance(QStringLiteral("120000"));
    EXPECT_GT(s.ctrl.horizontalHeader()->sectionSize(0), needed);
    EXPECT_GE(s.ctrl.visualRect(last).width(), needed);
    auto* pinned = s.ctrl.findChild<QHeaderView*>(QStringLiteral("pinnedHeader"));
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(pinned->sectionSize(0), s.ctrl.horizontalHeader()->sectionSize(0));
}
