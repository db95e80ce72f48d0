// The collector list, the collector dialog and the control dialog offscreen, against a fake
// collector on loopback.
#include "console/Environment/EnvTestSupport.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/collectors/CollectorsModule.h"
#include "console/collectors/CollectorsTestUtil.h"
#include "console/collectors/ThreadScanner.h"
#include "console/collectors/ui/CCollControl.h"
#include "console/collectors/ui/CCollectorDlg.h"
#include "console/collectors/ui/CCollectorView.h"
#include "console/collectors/ui/CLogCollectDlg.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QMenu>
#include <QTimer>
#include <QStyle>
#include <QHeaderView>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace envtest;
using collectors_test::FakeCollector;

namespace {

bool Pump(const std::function<bool()>& done, int ms = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

class CollectorViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.Set("Collector_List", "alpha", "IPAddr", "127.0.0.1");
        f.Set("Collector_List", "alpha", "Location", "rack 1");
        f.Set("Collector_List", "alpha", "Comment", "main");
        f.Set("Collector_List", "beta", "IPAddr", "127.0.0.2");
        f.Set("Collector_List", "beta", "Location", "rack 2");
        f.Set("Collector_List", "beta", "Comment", "spare");
        f.Set("Collector_List", "gamma", "IPAddr", "127.0.0.3");   // no Location nor Comment
        g_god["admin"]["monitor_port"].set_int(peer.port());
        f.Login();
        SetEnvironmentContextOverride(&f.context);
    }
    void TearDown() override
    {
        CollectorsModule::SetPoller(nullptr);
        SetEnvironmentContextOverride(nullptr);
        InstallModalHook({});
    }
    // A poller over g_god, connected to the fake collector as alpha.
    std::shared_ptr<ThreadScanner> StartPoller()
    {
        ThreadScanner::Options o;
        o.god = &g_god;
        o.godLock = lock;
        o.hostState = [](const std::string& ip) { return ip == "127.0.0.1" ? 1 : 0; };
        o.firstScan = true;
        auto poller = std::make_shared<ThreadScanner>(o);
        CollectorsModule::SetPoller(poller);
        return poller;
    }
    static QString Shot(const char* name)
    {
        QDir().mkpath(QString::fromUtf8(TESS_BINARY_DIR) + "/screenshots");
        return QString::fromUtf8(TESS_BINARY_DIR) + "/screenshots/" + name;
    }
    EnvFixture f;
    FakeCollector peer;
    std::shared_ptr<NamedSemaphore> lock = NamedSemaphore::create("", 1, 1);
};

// The Collect dialog's display options show which one is chosen (their mark is drawn).
TEST_F(CollectorViews, CollectDisplayOptionShowsWhetherItIsChosen)
{
    CLogCollectDlg dlg(QStringLiteral("Log Collect New"), {}, "admins");
    dlg.show();
    QApplication::processEvents();
    QCheckBox* box = dlg.DisplayOriginal();
    const QPoint indicator(box->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, box) / 2 + 1,
                           box->height() / 2);
    const auto shown = [box] {
        box->setAttribute(Qt::WA_UnderMouse, false);   // the same look as once the mouse has gone
        return box->grab().toImage();
    };
    const QImage before = shown();
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    ASSERT_TRUE(box->isChecked());
    const QImage chosen = shown();
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    ASSERT_FALSE(box->isChecked());
    EXPECT_EQ(shown(), before);
    EXPECT_NE(chosen, before);   // the mark of the chosen option is drawn
}

TEST_F(CollectorViews, ListShowsStatesInColour)
{
    f.context.lock = lock;
    auto poller = StartPoller();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return peer.connected(); }));
    peer.SendMessage("Info,STATUS:110001");
    ASSERT_TRUE(collectors_test::WaitFor([&] { return poller->GetIPConfChk("127.0.0.1") == "Up-To-Date"; }));
    CCollectorView view;
    view.resize(900, 300);
    view.OnInitialUpdate();
    QTableWidget* list = view.List();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(0, 0)->text(), "alpha");
    EXPECT_EQ(list->item(0, 4)->text(), "Up");
    EXPECT_EQ(list->item(0, 5)->text(), "Running");
    // Each column shows its header and its cells whole.
    for (int c = 0; c < list->columnCount(); ++c) {
        EXPECT_GE(list->columnWidth(c), list->horizontalHeader()->sectionSizeHint(c)) << c;
        EXPECT_GE(list->columnWidth(c), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c)) << c;
    }
    EXPECT_EQ(list->item(0, 6)->text(), "Up-To-Date");
    EXPECT_EQ(list->item(0, 4)->background().color(), QColor(100, 255, 100));
    EXPECT_EQ(list->item(1, 4)->text(), "Down");
    EXPECT_EQ(list->item(1, 4)->background().color(), QColor(255, 100, 100));
    EXPECT_EQ(list->item(1, 5)->background().color(), QColor(120, 160, 255));
    EXPECT_EQ(list->item(1, 6)->text(), "Not Configured");
    EXPECT_EQ(list->item(2, 0)->text(), "gamma");
    EXPECT_EQ(list->item(2, 4)->text(), "");
    EXPECT_EQ(view.Timer()->interval(), 5000);
    view.show();
    EXPECT_TRUE(view.grab().save(Shot("collectors-list.png")));

    // After a disconnect: Down, Idle, Not Configured.
    peer.CloseClient();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return poller->GetIPLink("127.0.0.1") == "Down"; }));
    view.FillCollectorList();
    EXPECT_EQ(list->item(0, 4)->text(), "Down");
    EXPECT_EQ(list->item(0, 5)->text(), "Idle");
    EXPECT_EQ(list->item(0, 6)->text(), "Not Configured");
}

TEST_F(CollectorViews, ActionsOnCollectorsThatAreNotConnected)
{
    auto poller = StartPoller();
    CCollectorView view;
    view.OnInitialUpdate();
    // beta has no entry (unreachable): not available; run and stop fail.
    view.OpenCollectorControl("beta");
    EXPECT_EQ(f.LastText(), "This collector is not available");
    EXPECT_EQ(f.history.back(), (HistoryEntry{HIST_CONTROL_ATTEMPT, "Collector_List", "beta", ""}));
    view.RunCollector("beta");
    EXPECT_EQ(f.LastText(), "Error Starting Collector");
    view.StopCollector("beta");
    EXPECT_EQ(f.LastText(), "Error Stopping Collector");
    EXPECT_EQ(f.history.back().action, HIST_STOP_ATTEMPT);
    // alpha, connected then lost: offline.
    ASSERT_TRUE(collectors_test::WaitFor([&] { return peer.connected(); }));
    peer.CloseClient();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return poller->IsConnected("127.0.0.1") == -1; }));
    view.OpenCollectorControl("alpha");
    EXPECT_EQ(f.LastText(), "This collector is offline");
}

TEST_F(CollectorViews, RunSendsAndRecordsHistory)
{
    StartPoller();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return peer.connected(); }));
    CCollectorView view;
    view.OnInitialUpdate();
    view.RunCollector("alpha");
    EXPECT_TRUE(peer.WaitCommand("RUN"));
    EXPECT_EQ(f.history.back(), (HistoryEntry{HIST_RUN, "Collector_List", "alpha", ""}));
}

TEST_F(CollectorViews, AssignedCollectorIsNotEditedAndDeleteAsksFirst)
{
    f.Link("Collector_List", "beta", "Collector", "Collector_List", "alpha");
    CCollectorView view;
    view.OnInitialUpdate();
    int dialogs = 0;
    InstallModalHook([&](QDialog&) {
        ++dialogs;
        return 0;
    });
    view.EditCollector("beta");
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(f.LastText(), "You can not edit an assigned Collector.");
    view.show();
    QApplication::setActiveWindow(&view);
    view.List()->setFocus();
    ASSERT_TRUE(Pump([&] { return view.List()->hasFocus(); }));
    view.List()->selectRow(2);
    f.prompt.answers.push_back(PROMPT_NO);
    view.OnPopupCommand(32829);
    EXPECT_EQ(f.LastText(), "Are you sure you want to delete the collector \"gamma\" ?");
    EXPECT_TRUE(f.Env()["Collector_List"].has_key("gamma"));
    f.prompt.answers.push_back(PROMPT_YES);
    view.OnPopupCommand(32829);
    EXPECT_FALSE(f.Env()["Collector_List"].has_key("gamma"));
    EXPECT_EQ(view.List()->rowCount(), 2);
}

// A profile that may only view a collector opens it with Edit as every other list opens its
// entries: read-only, with the line that says why; nothing typed, nothing refused, nothing
// recorded. A collector the profile may not even view is refused.
TEST_F(CollectorViews, EditShowsACollectorTheProfileMayOnlyViewReadOnly)
{
    f.SetLevel(f.Entry("Collector_List", "alpha"), 1);
    f.SetLevel(f.Entry("Collector_List", "gamma"), 0);
    CCollectorView view;
    view.OnInitialUpdate();
    view.show();
    QApplication::setActiveWindow(&view);
    view.List()->setFocus();
    ASSERT_TRUE(Pump([&] { return view.List()->hasFocus(); }));
    int dialogs = 0;
    InstallModalHook([&](QDialog& d) {
        ++dialogs;
        auto& dlg = dynamic_cast<CCollectorDlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Collector Edit");
        EXPECT_EQ(dlg.CommentEdit()->text(), "main");
        EXPECT_TRUE(IsFormReadOnly(dlg));
        if (QLabel* line = ReadOnlyLine(dlg))
            EXPECT_EQ(line->text().toStdString(), "Your profile \"admins\" does not allow changing the collector \"alpha\".");
        else
            ADD_FAILURE() << "no line says why the form is read-only";
        QTest::mouseClick(dlg.CommentEdit(), Qt::LeftButton);
        QTest::keyClicks(dlg.CommentEdit(), QStringLiteral("x"));
        EXPECT_EQ(dlg.CommentEdit()->text(), "main");
        auto* buttons = dlg.findChild<QDialogButtonBox*>();
        EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
        return 0;
    });
    const size_t historyBefore = f.history.size();
    view.List()->selectRow(0);
    view.OnPopupCommand(32828);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(f.prompt.asked.empty()) << f.LastText();
    EXPECT_EQ(f.history.size(), historyBefore);
    EXPECT_EQ(f.Env()["Collector_List"]["alpha"]["Comment"].str_value(), "main");

    view.EditCollector("gamma");
    EXPECT_EQ(dialogs, 1);
    // An entry the profile holds level 0 on is not shown, and its form does not open.
    EXPECT_EQ(f.LastText(), "gamma: does not exist");
}

TEST_F(CollectorViews, CollectorDialogWritesANewCollector)
{
    InstallModalHook([&](QDialog& d) {
        auto& dlg = dynamic_cast<CCollectorDlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Collector New");
        EXPECT_EQ(dlg.AddressEdit()->text(), "0.0.0.0");
        {
            QStringList labels;
            for (const QLabel* label : dlg.findChildren<QLabel*>())
                labels << label->text();
            EXPECT_TRUE(labels.contains(QStringLiteral("IP Address :"))) << labels.join('|').toStdString();
        }
        dlg.NameEdit()->setText("delta");
        dlg.OnOK();
        EXPECT_EQ(f.LastText(), "Please enter an IP Address");
        dlg.AddressEdit()->setText("127.0.0.2");
        dlg.OnOK();
        EXPECT_EQ(f.LastText(), "Collector with IP \"127.0.0.2\" already exists, please choose another address");
        dlg.AddressEdit()->setText("127.0.0.9");
        dlg.CommentEdit()->setText("new one");
        dlg.OnOK();
        return dlg.result();
    });
    CCollectorView view;
    view.OnInitialUpdate();
    EXPECT_TRUE(view.OnRoutedCommand(10226, ""));
    EXPECT_EQ(f.Env()["Collector_List"]["delta"]["IPAddr"].str_value(), "127.0.0.9");
    EXPECT_EQ(view.List()->rowCount(), 4);
}

// A collector added from the list's menu shows its link as soon as the poller reaches it: the
// dialog wakes the poller (whose own scans are far apart here) and the list follows the link.
TEST_F(CollectorViews, NewCollectorShowsItsLinkAtOnce)
{
    f.Env()["Collector_List"].erase("alpha");   // the fake collector's address is free
    f.context.lock = lock;
    ThreadScanner::Options o;
    o.god = &g_god;
    o.godLock = lock;
    o.hostState = [](const std::string&) { return 1; };
    o.scanPeriodMs = 600000;
    auto poller = std::make_shared<ThreadScanner>(o);
    CollectorsModule::SetPoller(poller);
    poller->Start();
    CCollectorView view;
    view.resize(900, 300);
    view.OnInitialUpdate();
    view.show();
    QTableWidget* list = view.List();
    ASSERT_EQ(list->rowCount(), 2);

    InstallModalHook([&](QDialog& d) {
        auto& dlg = dynamic_cast<CCollectorDlg&>(d);
        dlg.show();
        QTest::keyClicks(dlg.NameEdit(), "delta");
        QTest::keyClick(dlg.AddressEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dlg.AddressEdit(), "127.0.0.1");
        QTest::keyClicks(dlg.CommentEdit(), "new one");
        QTest::keyClicks(dlg.LocationEdit(), "rack 4");
        QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        return dlg.result();
    });
    // The user opens the list's menu with the right button and chooses "New...".
    std::string chosen;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        chooser.stop();
        for (QAction* action : menu->actions())
            if (action->text() == "New...") {
                chosen = action->text().toStdString();
                menu->setActiveAction(action);
            }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    chooser.start(20);
    const QPoint at = list->viewport()->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &click);
    ASSERT_EQ(chosen, "New...");
    ASSERT_EQ(f.Env()["Collector_List"]["delta"]["IPAddr"].str_value(), "127.0.0.1");

    // No refresh asked for, no scan due: the row shows the link once the poller has it.
    const auto link = [&] {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == "delta")
                return list->item(r, 4)->text();
        return QString("(no row)");
    };
    ASSERT_TRUE(Pump([&] { return link() == "Up"; }, 10000)) << link().toStdString();
    EXPECT_TRUE(peer.connected());
    EXPECT_EQ(poller->IsConnected("127.0.0.1"), 1);
    for (int r = 0; r < list->rowCount(); ++r) {
        if (list->item(r, 0)->text() == "delta") {
            EXPECT_EQ(list->item(r, 4)->background().color(), QColor(100, 255, 100));
        }
    }
}

TEST_F(CollectorViews, ControlDialogFollowsTheCollector)
{
    auto poller = StartPoller();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return peer.connected(); }));
    CCollControl control(poller);
    control.SetCollectorName("alpha");
    ASSERT_TRUE(control.ListenConnection("127.0.0.1"));
    EXPECT_EQ(control.windowTitle(), "Collector Control - alpha");
    control.show();
    // Opening sends CONFCRC; the STATUS answer sets the buttons.
    ASSERT_TRUE(peer.WaitCommand("PINGALL"));
    ASSERT_TRUE(collectors_test::WaitFor([&] {
        int crcs = 0;
        for (const auto& c : peer.Commands())
            crcs += c.rfind("CONFCRC ", 0) == 0;
        return crcs == 2;
    }));
    peer.SendMessage("Info,STATUS:110001");
    ASSERT_TRUE(Pump([&] { return !control.RunButton()->isEnabled(); }));
    EXPECT_TRUE(control.StopButton()->isEnabled());
    EXPECT_EQ(control.Results()->item(0, 1)->text(), "Running, configured, configuration up to date (STATUS:110001)");
    // Two messages at once: the change of state is shown in words, newest on top; the file list
    // that the dialog did not ask for (the poller's) is not.
    peer.Send(std::string("Info,FILES:a.log,1,2,3;") + '\0' + "Info,Stop ok" + '\0');
    ASSERT_TRUE(Pump([&] { return control.RunButton()->isEnabled(); }));
    EXPECT_FALSE(control.StopButton()->isEnabled());
    EXPECT_EQ(control.Results()->item(0, 1)->text(), "Stopped");
    EXPECT_EQ(control.Results()->item(1, 1)->text(), "Running, configured, configuration up to date (STATUS:110001)");
    // Not configured: both disabled.
    peer.SendMessage("Info,STATUS:000000");
    ASSERT_TRUE(Pump([&] { return !control.RunButton()->isEnabled(); }));
    EXPECT_FALSE(control.StopButton()->isEnabled());
    EXPECT_TRUE(control.UpdateButton()->isEnabled());
    // The command line.
    EXPECT_TRUE(control.CommandEdit()->isHidden());
    control.OnToggleCommandLine();
    EXPECT_FALSE(control.CommandEdit()->isHidden());
    control.CommandEdit()->setText("LISTEQUIP");
    control.OnSend();
    EXPECT_TRUE(peer.WaitCommand("LISTEQUIP"));
    EXPECT_EQ(control.Results()->item(0, 0)->text(), "LISTEQUIP");
    control.OnToggleCommandLine();
    EXPECT_TRUE(control.CommandEdit()->isHidden());
    control.OnRun();
    EXPECT_TRUE(peer.WaitCommand("RUN"));
    // The collector goes away: the message once, OK and Cancel usable.
    peer.CloseClient();
    ASSERT_TRUE(Pump([&] { return f.LastText() == "This collector is now Offline"; }));
    EXPECT_TRUE(control.OkButton()->isEnabled());
    EXPECT_TRUE(control.CancelButton()->isEnabled());
    control.done(QDialog::Accepted);
}

// A long FILES reply comes in pages: the control dialog shows the files the person asked for as one
// row once the last page has come, and the poller's own paged listing, which it did not ask for,
// neither shows nor leaks into the next reply. Driven as a person does: a double-click on the
// results opens the command line, FILES is typed, Send clicked.
TEST_F(CollectorViews, ControlDialogShowsAPagedFileListAsOneReply)
{
    auto poller = StartPoller();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return peer.connected(); }));
    CCollControl control(poller);
    control.SetCollectorName("alpha");
    ASSERT_TRUE(control.ListenConnection("127.0.0.1"));
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    ASSERT_TRUE(peer.WaitCommand("PINGALL"));
    peer.SendMessage("Info,STATUS:110001");
    ASSERT_TRUE(Pump([&] { return control.Results()->rowCount() == 1; }));
    // The poller's listing in two pages: not the dialog's.
    peer.SendMessage("Info,FILES+:old1.log,1 KB,2026-12-16 08:00,2026-12-16 08:10;");
    peer.SendMessage("Info,FILES:old2.log,2 KB,2026-12-16 08:20,2026-12-16 08:30;");
    peer.SendMessage("Info,Stop ok");
    ASSERT_TRUE(Pump([&] { return control.Results()->rowCount() == 2; }));
    EXPECT_EQ(control.Results()->item(0, 1)->text(), "Stopped");

    QTableWidget* results = control.Results();
    const QRect cell = results->visualItemRect(results->item(0, 1));
    // A list opens on a double-click only when both presses fell on the same cell, as a mouse does.
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(results->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(Pump([&] { return control.CommandEdit()->isVisible(); }));
    control.CommandEdit()->setFocus();
    QTest::keyClicks(control.CommandEdit(), "FILES");
    QTest::mouseClick(control.SendButton(), Qt::LeftButton);
    ASSERT_TRUE(peer.WaitCommand("FILES"));
    peer.SendMessage("Info,FILES+:a.log,10 KB,2026-12-17 09:00,2026-12-17 09:10;b.log,20 KB,2026-12-17 09:20,"
                     "2026-12-17 09:30;");
    peer.SendMessage("Info,FILES+:c.log,30 KB,2026-12-17 09:40,2026-12-17 09:50;");
    QTest::qWait(200);
    // The command's own row, waiting: a page is not a reply of its own.
    EXPECT_EQ(results->rowCount(), 3);
    EXPECT_EQ(results->item(0, 0)->text(), "FILES");
    peer.SendMessage("Info,FILES:d.log,40 KB,2026-12-17 10:00,2026-12-17 10:10;");
    ASSERT_TRUE(Pump([&] { return results->item(0, 1)->text().startsWith("Files:"); }))
        << results->item(0, 1)->text().toStdString();
    EXPECT_EQ(results->item(0, 1)->text(),
              "Files: a.log 10 KB, modified 2026-12-17 09:10; b.log 20 KB, modified 2026-12-17 09:30; "
              "c.log 30 KB, modified 2026-12-17 09:50; d.log 40 KB, modified 2026-12-17 10:10");
    int fileRows = 0;
    for (int r = 0; r < results->rowCount(); ++r)
        fileRows += results->item(r, 1)->text().startsWith("Files:");
    EXPECT_EQ(fileRows, 1);
    control.done(QDialog::Rejected);
}

// The STATUS digits read as words in the control dialog, and the list's Status column follows
// the poller as soon as the collector reports a change, without waiting for the timer.
TEST_F(CollectorViews, StatusReadsInWordsAndTheStatusColumnFollowsTheCollector)
{
    f.context.lock = lock;
    auto poller = StartPoller();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return peer.connected(); }));
    CCollectorView view;
    view.resize(900, 300);
    view.OnInitialUpdate();
    view.show();
    view.Timer()->stop();   // only the collector's reports rebuild the list now
    QTableWidget* list = view.List();
    ASSERT_EQ(list->item(0, 0)->text(), "alpha");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 1)).center());
    peer.SendMessage("Info,STATUS:110001");
    ASSERT_TRUE(Pump([&] { return list->item(0, 5)->text() == "Running"; })) << list->item(0, 5)->text().toStdString();
    EXPECT_EQ(list->item(0, 5)->background().color(), QColor(100, 255, 100));
    EXPECT_EQ(view.SelectedName(), "alpha");   // the rebuild keeps the selection
    peer.SendMessage("Info,STATUS:010001");
    ASSERT_TRUE(Pump([&] { return list->item(0, 5)->text() == "Idle"; }));
    EXPECT_EQ(poller->GetIPStatus("127.0.0.1"), "Idle");

    CCollControl control(poller);
    control.SetCollectorName("alpha");
    ASSERT_TRUE(control.ListenConnection("127.0.0.1"));
    control.show();
    peer.SendMessage("Info,STATUS:010001");
    ASSERT_TRUE(Pump([&] { return control.Results()->rowCount() > 0; }));
    EXPECT_EQ(control.Results()->item(0, 1)->text(), "Stopped, configured, configuration up to date (STATUS:010001)");
    EXPECT_TRUE(control.RunButton()->isEnabled());
    control.done(QDialog::Accepted);
}

TEST(CollectorControlText, StatusDigitsInWords)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Info,STATUS:110001", "Running, configured, configuration up to date (STATUS:110001)"},
        {"Info,STATUS:010000", "Stopped, configured, configuration out of date (STATUS:010000)"},
        {"Info,STATUS:000000", "Stopped, not configured (STATUS:000000)"},
        {"Info,STATUS:010010", "Stopped, configured, new configuration received, restarting (STATUS:010010)"},
        {"Info,STATUS:01", "Info,STATUS:01"},   // not the collector's: as it came
        {"Info,FILES:a.log,1,2,3;", "Files: a.log 1, modified 3"},
        {"Info,Stop ok", "Stopped"},
        {"Collect,Network,k1,x", "Collect,Network,k1,x"},   // not an "Info" message: as it came
    };
    for (const auto& [message, text] : cases)
        EXPECT_EQ(ControlMessageText(message), text) << message;
}

TEST_F(CollectorViews, ClosingTheControlDialogEndsTheConsumer)
{
    auto poller = StartPoller();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return peer.connected(); }));
    {
        CCollControl control(poller);
        ASSERT_TRUE(control.ListenConnection("127.0.0.1"));
        control.done(QDialog::Rejected);
    }
    // No consumer any more: the control queue stays empty.
    peer.SendMessage("Info,Run ok");
    ASSERT_TRUE(collectors_test::WaitFor([&] { return poller->GetIPStatus("127.0.0.1") == "Running"; }));
    EXPECT_EQ(poller->PeekControlLine("127.0.0.1"), "");
}

}  // namespace

#include "console/collectors/HostStatusCache.h"
#include "console/collectors/ui/CollectorsUi.h"
#include "console/frame/ModuleServices.h"

namespace {

TEST(CollectorsHooks, HostCacheAndPollerThroughTheModuleHooks)
{
    CollectorsUi::Install();
    ModuleServices& m = Modules();
    EXPECT_FALSE(m.hostStatusCacheExists());
    EXPECT_EQ(m.hostState("10.0.0.1"), -1);
    m.createHostStatusCache();
    ASSERT_TRUE(m.hostStatusCacheExists());
    m.addHost("10.0.0.1");
    EXPECT_EQ(m.hostState("10.0.0.1"), -1);
    TheHostStatusCache()->SetHostState("10.0.0.1", 1);
    EXPECT_EQ(m.hostState("10.0.0.1"), 1);
    EXPECT_TRUE(m.removeHost("10.0.0.1"));
    EXPECT_FALSE(m.removeHost("10.0.0.1"));
    int waits = 0;
    InstallModalHook([&](QDialog&) {
        ++waits;
        return 0;
    });
    m.deleteHostStatusCache();
    InstallModalHook({});
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(m.hostStatusCacheExists());
    // No poller yet: the poller hooks do nothing.
    m.wakePoller();
    m.stopPoller();
    EXPECT_EQ(ThePoller(), nullptr);
}

}  // namespace
