// The Alerter on Qt (offscreen): tabs per alert, "Alert #" numbers, X, Close,
// Notify, the status window, and many rows from a worker through the poster.

#include "common/config/GodGlobals.h"
#include "console/alerts/ui/CAlerterDlg.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

AlerterRow Row(const std::string& alert, int line)
{
    return {alert, "01/Dec/2025 10:00:00", "Filters/(NoType)->sshd", "[FLE] /var/log/auth.log",
            std::to_string(line), "line " + std::to_string(line)};
}

// Replaces whatever Alerter the process holds, so rows and tab numbers of an earlier test cannot
// leak into the next one.
CAlerterDlg& FreshAlerter()
{
    RebuildAlerter(nullptr);
    return *TheAlerter();
}

struct AlerterFixture : ::testing::Test {
    // dlg is only a reference to the process-wide Alerter, so the fixture has to destroy the
    // dialog itself instead of leaving it to member destruction.
    ~AlerterFixture() override { DestroyAlerter(); }
    CAlerterDlg& dlg = FreshAlerter();
};

TEST_F(AlerterFixture, FirstFiringMakesTheFirstTabAndLaterOnesNumberUpwards)
{
    dlg.Popup();
    EXPECT_FALSE(dlg.isVisible());   // no rows yet
    dlg.AddRow(Row("sshd root", 1));
    ASSERT_EQ(dlg.Tabs()->count(), 1);
    EXPECT_EQ(dlg.Tabs()->currentIndex(), 0);
    EXPECT_EQ(dlg.List()->model()->rowCount(), 1);
    EXPECT_EQ(dlg.CellText(0, 0), "1");
    dlg.AddRow(Row("sshd root", 2));
    dlg.AddRow(Row("sshd root", 3));
    EXPECT_EQ(dlg.List()->model()->rowCount(), 3);
    // The newest firing is on top: after three rows, row 0 holds number 3 and row 2 holds number
    // 1.
    EXPECT_EQ(dlg.CellText(0, 0), "3");
    EXPECT_EQ(dlg.CellText(0, 5), "line 3");
    EXPECT_EQ(dlg.CellText(2, 0), "1");
    // Another alert adds a tab and leaves the list alone.
    dlg.AddRow(Row("cron", 9));
    EXPECT_EQ(dlg.Tabs()->count(), 2);
    EXPECT_EQ(dlg.Tabs()->tabText(1), "cron");
    // Tab 0 is still selected, so the list must go on showing the three "sshd root" rows and not
    // the new "cron" one.
    EXPECT_EQ(dlg.List()->model()->rowCount(), 3);
    dlg.Popup();
    EXPECT_TRUE(dlg.isVisible());
    dlg.Tabs()->setCurrentIndex(1);
    // Selecting the tab swaps the list's contents; 9 is the line number given to Row, while this
    // firing is the first of its alert.
    EXPECT_EQ(dlg.CellText(0, 4), "9");
    // A screenshot with two tabs for a person to look at.
    dlg.resize(900, 300);
    dlg.grab().save(QString::fromUtf8(TESS_BINARY_DIR) + "/alerter_two_tabs.png");
    EXPECT_EQ(dlg.List()->model()->columnCount(), 6);
}

TEST_F(AlerterFixture, CloseForgetsEveryRowAndXClosesTabs)
{
    for (int i = 1; i <= 3; ++i)
        dlg.AddRow(Row("a", i));
    dlg.AddRow(Row("b", 1));
    dlg.AddRow(Row("c", 1));
    dlg.Popup();
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Tabs()->count(), 0);
    // The line number is 7 on purpose: the "1" expected in column 0 can then only be the firing
    // count begun again after Close.
    dlg.AddRow(Row("a", 7));
    EXPECT_EQ(dlg.CellText(0, 0), "1");   // started afresh
    dlg.AddRow(Row("b", 1));
    dlg.AddRow(Row("c", 1));
    // The middle tab has a neighbour on both sides, so the check can tell a move to the left from
    // a move to the right.
    dlg.Tabs()->setCurrentIndex(1);
    QTest::mouseClick(dlg.XButton(), Qt::LeftButton);   // "b" goes, "a" before it is selected
    ASSERT_EQ(dlg.Tabs()->count(), 2);
    EXPECT_EQ(dlg.Tabs()->tabText(dlg.Tabs()->currentIndex()), "a");
    // The tab bar and the row store must lose the alert together; a tab left in the store would
    // carry on the old numbering.
    EXPECT_EQ(dlg.Rows().Find("b"), nullptr);
    QTest::mouseClick(dlg.XButton(), Qt::LeftButton);
    QTest::mouseClick(dlg.XButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.Tabs()->count(), 0);
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false just
    // because the dialog around it is not shown.
    EXPECT_TRUE(dlg.XButton()->isHidden());
    EXPECT_TRUE(dlg.List()->isHidden());
}

TEST_F(AlerterFixture, StatusWindowCountsPendingActions)
{
    AlerterStatusWindow* status = dlg.StatusWindow();
    EXPECT_EQ(status->windowTitle(), "Tessaron - Alert status window");
    EXPECT_EQ(status->size(), QSize(200, 50));
    EXPECT_TRUE(status->windowFlags() & Qt::WindowStaysOnTopHint);
    dlg.NotifyPending(3);
    EXPECT_EQ(status->Text()->text(), "3 alerts pending");
    EXPECT_TRUE(status->isVisible());
    dlg.NotifyPending(1);
    EXPECT_EQ(status->Text()->text(), "1 alert pending");
    dlg.NotifyPending(0);
    // The text is updated even for the count that hides the window, and 0 takes the singular form
    // like 1.
    EXPECT_EQ(status->Text()->text(), "0 alert pending");
    EXPECT_FALSE(status->isVisible());
    // Dragged with the left button anywhere in it.
    dlg.NotifyPending(2);
    const QPoint before = status->pos();
    // The grip point is (10, 10) and the pointer then goes to (40, 30), so the window has to shift
    // by (30, 20).
    QTest::mousePress(status, Qt::LeftButton, {}, QPoint(10, 10));
    // In a move event no button causes the event, hence NoButton, while the held button is given
    // in the button state that follows it. The global point is worked out before the window starts
    // to move.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), status->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(status, &move);
    QTest::mouseRelease(status, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_EQ(status->pos(), before + QPoint(30, 20));
}

TEST_F(AlerterFixture, NotifyWritesTheOption)
{
    // g_god is shared by the whole process, so it is emptied before the test and again at its end.
    g_god.clear();
    g_god.set_right("superusers", 2);
    g_god.set_user("superusers");
    g_god.get("admin").make_smp();   // with the rights a load gives
    // rfind with start position 0 is a prefix test: the answer must begin with "#Ok", whatever
    // follows it.
    ASSERT_EQ(g_god.get("admin").get("alerter_notify").put(1).rfind("#Ok", 0), 0u);
    EXPECT_TRUE(dlg.NotifyBox()->isChecked());
    QTest::mouseClick(dlg.NotifyBox(), Qt::LeftButton);
    EXPECT_EQ(dlg.Notify(), 0);
    EXPECT_EQ(g_god["admin"]["alerter_notify"].int_value(), 0);
    QTest::mouseClick(dlg.NotifyBox(), Qt::LeftButton);
    EXPECT_EQ(g_god["admin"]["alerter_notify"].int_value(), 1);
    g_god.clear();
}

TEST_F(AlerterFixture, AHundredThousandRowsFromAWorkerDoNotFreezeTheWindow)
{
    // Keeps the sink that was installed before, so that it can be put back once the worker has
    // finished.
    AlerterSink* previous = installAlerter(&AlertersPoster::Instance());
    std::atomic<bool> done{false};
    // The worker calls only the current sink and never dlg, because Qt widgets may be used only
    // from the GUI thread.
    std::thread worker([&] {
        for (int i = 1; i <= 100000; ++i) {
            currentAlerter().AddRow(Row("flood", i));
            // The counts run through 0 to 6, for example 6 at row 1000 and 0 at row 7000, so the
            // status window is asked both to show and to hide during the flood.
            if (i % 1000 == 0)
                currentAlerter().NotifyPending(i % 7);
        }
        currentAlerter().Popup();
        done = true;
    });
    // The GUI thread keeps turning: the longest gap between two passes stays short.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    // The limit of 60 seconds ends the loop even if the worker never sets done.
    while (!done && clock.elapsed() < 60000) {
        // Each pass takes new events for about 5 ms at most, so a much longer gap points to a
        // single handler that held the thread.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.elapsed();
        // With passes ending at 12, 15 and 40 ms the gaps are 12, 3 and 25, and longest becomes
        // 25.
        longest = std::max(longest, now - last);
        last = now;
    }
    QApplication::processEvents();
    worker.join();
    // Drained only after the join, when no more rows can be posted, so the checks below see the
    // final state.
    AlertersPoster::Instance().Drain();
    installAlerter(previous);
    const AlerterRows::Tab* tab = dlg.Rows().Find("flood");
    ASSERT_NE(tab, nullptr);
    // total counts every firing, while rows is cut to the newest kDefaultKept; that is why the top
    // row can still carry the number 100000.
    EXPECT_EQ(tab->total, 100000);
    EXPECT_EQ(tab->rows.size(), AlerterRows::kDefaultKept);
    EXPECT_EQ(dlg.CellText(0, 0), "100000");
    EXPECT_EQ(dlg.CellText(0, 4), "100000");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_LT(longest, 2000) << "the GUI thread was held " << longest << " ms";
}

} // namespace
