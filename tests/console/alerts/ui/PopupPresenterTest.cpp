// Popups on Qt (offscreen): shown one at a time in queue order, the silencing
// question after Cancel only, and the dialog sized to its message.

#include "console/alerts/PopupQueue.h"
#include "console/alerts/ui/CAlerterDlg.h"
#include "console/alerts/ui/PopupMessageDlg.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Handling one event can post another, such as the next popup after one is closed, so several
// passes are made to let such chains finish.
void Spin()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The queue and the list of silenced actions outlive a test, so both are reset before and after
// it. As a member, presenter is built before the constructor's body and destroyed after the
// destructor's body, so it exists during both resets.
struct PresenterFixture : ::testing::Test {
    PresenterFixture()
    {
        PopupQueue::Instance().DropAll();
        ClearDisabledPopupActions();
    }
    ~PresenterFixture() override
    {
        PopupQueue::Instance().DropAll();
        ClearDisabledPopupActions();
    }
    PopupPresenter presenter;
};

TEST_F(PresenterFixture, PopupsComeOneAtATimeInQueueOrder)
{
    // Every popup has its own action name and title, which lets the titles prove the order.
    for (int i = 1; i <= 10; ++i)
        PopupQueue::Instance().Enqueue({"act" + std::to_string(i), "T" + std::to_string(i), "message"});
    Spin();
    for (int i = 1; i <= 10; ++i) {
        PopupMessageDlg* dlg = presenter.Current();
        ASSERT_NE(dlg, nullptr) << i;
        EXPECT_EQ(dlg->windowTitle(), QString("Tessaron - T%1").arg(i));
        // The popup on screen no longer counts as waiting: with the first of ten shown, nine are
        // left.
        EXPECT_EQ(PopupQueue::Instance().Waiting(), static_cast<size_t>(10 - i));
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        Spin();
    }
    EXPECT_EQ(presenter.Current(), nullptr);
}

TEST_F(PresenterFixture, CancelAndYesSilenceTheActionCloseBoxDoesNot)
{
    PopupQueue::Instance().Enqueue({"disk", "Disk", "full"});
    Spin();
    ASSERT_NE(presenter.Current(), nullptr);
    presenter.Current()->close();   // the close box: no question
    Spin();
    EXPECT_EQ(presenter.Question(), nullptr);
    EXPECT_FALSE(PopupQueue::Instance().IsSilenced("disk"));

    PopupQueue::Instance().Enqueue({"disk", "Disk", "full"});
    // This second "disk" popup is already queued when the first is cancelled, so silencing must
    // also reach popups that wait and not just later ones.
    PopupQueue::Instance().Enqueue({"disk", "Disk", "again"});
    PopupQueue::Instance().Enqueue({"other", "Other", "x"});
    Spin();
    ASSERT_NE(presenter.Current(), nullptr);
    QTest::mouseClick(presenter.Current()->CancelButton(), Qt::LeftButton);
    Spin();
    // The cast gives null both when there is no question and when it is not a message box; the
    // assertion covers the two cases.
    auto* box = qobject_cast<QMessageBox*>(presenter.Question());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), kPopupSilenceQuestion);
    EXPECT_EQ(box->windowTitle(), "Tessaron - Disk");
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    Spin();
    // "disk" again is dropped; "other" is shown.
    ASSERT_NE(presenter.Current(), nullptr);
    EXPECT_EQ(presenter.Current()->windowTitle(), "Tessaron - Other");
    EXPECT_TRUE(PopupQueue::Instance().IsSilenced("disk"));
    QTest::mouseClick(presenter.Current()->OkButton(), Qt::LeftButton);
    Spin();
}

TEST(PopupMessageDlgTest, SizedToItsMessage)
{
    PopupMessageDlg small("Tessaron - t", "hi");
    EXPECT_EQ(small.size(), QSize(220, 140));
    const QString line(60, QLatin1Char('W'));
    PopupMessageDlg wide("Tessaron - t", line + "\n" + line + "\n" + line);
    // Measured with the label's own font, so the expected size holds whichever font the platform
    // picks.
    const QFontMetrics m(wide.MessageText()->font());
    // The text area is as wide as one line and three line heights tall, since the message has
    // three equal lines.
    const PopupSize expected = PopupDialogSize(m.horizontalAdvance(line), 3 * m.height());
    EXPECT_EQ(wide.size(), QSize(expected.width, expected.height));
    // The buttons lie evenly about the middle: in a dialog 400 wide, OK would span 110 to 190 and
    // Cancel 210 to 290, both starting 40 above the bottom edge.
    EXPECT_EQ(wide.OkButton()->geometry(), QRect(expected.width / 2 - 90, expected.height - 40, 80, 23));
    EXPECT_EQ(wide.CancelButton()->geometry(), QRect(expected.width / 2 + 10, expected.height - 40, 80, 23));
}

TEST_F(PresenterFixture, APopupComesToTheFrontAboveTheAlerter)
{
    // A run fires: the Alerter shows its row, the popup of the action comes, then the run's end
    // shows the Alerter again.
    RebuildAlerter(nullptr);
    CAlerterDlg& alerter = *TheAlerter();
    alerter.AddRow({"fail", "01/Dec/2025 10:00:00", "Filters/(NoType)->sshd", "[FLE] /var/log/auth.log", "1", "x"});
    alerter.Popup();
    // The Alerter must really be on screen first, otherwise the popup would have nothing to come
    // in front of.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alerter));
    // The fourth field is the number of alerts joined in this popup; it produces the extra
    // sentence checked below.
    PopupQueue::Instance().Enqueue({"pop", "Failures", "A login failed.", 3});
    Spin();
    PopupMessageDlg* popup = presenter.Current();
    ASSERT_NE(popup, nullptr);
    // Activation arrives as an event from the window system, so it is waited for and not read at
    // once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(popup));
    EXPECT_EQ(QApplication::activeWindow(), popup);
    alerter.Popup();
    Spin();
    // It stays above the console's windows, the Alerter included.
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(alerter.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The popup says how many alerts it stands for.
    EXPECT_EQ(popup->MessageText()->text(), "A login failed.\n\nThis popup stands for 3 alerts.");
    QTest::mouseClick(popup->OkButton(), Qt::LeftButton);
    Spin();
    // The fixture looks after the popup state only, so the Alerter built in this test is destroyed
    // here.
    DestroyAlerter();
}

} // namespace
