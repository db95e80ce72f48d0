// The navigation tree, the right-pane swap, toolbars and tooltips, and the
// forwarding of commands to the shown view.

#include "FakeViews.h"
#include "ShellTestSupport.h"

#include "console/frame/CommandIds.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ui/CIntroView.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CModuleIntroView.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/frame/ui/ToolbarIcons.h"

#include <QAction>
#include <algorithm>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

#include <utility>

using namespace shelltest;

namespace {

class NavFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        RegisterNavView<CIntroView>("CIntroView");
        RegisterNavView<CLogView>("CLogView");
        RegisterNavView<CCollectorGateway>("CCollectorGateway");
        RegisterNavView<CCollectorView>("CCollectorView");
        RegisterNavView<CAlert>("CAlert");
        RegisterNavView<CDashBoard>("CDashBoard");
        StartLoggedIn();
        frame = shell->MainFrame();
        tree = frame->LeftView();
    }
    void TearDown() override
    {
        for (const char* name : {"CIntroView", "CLogView", "CCollectorGateway", "CCollectorView", "CAlert", "CDashBoard"})
            UnregisterNavView(name);
        ShellFixture::TearDown();
    }

    // A selection by the user.
    void Click(int slot) { tree->setCurrentItem(tree->ItemOfSlot(slot)); }

    QStringList Slot2Texts() const
    {
        QStringList texts;
        for (QAction* a : frame->ToolBarSlot(2)->actions())
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    }

    void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    CMainFrame* frame = nullptr;
    CLeftView* tree = nullptr;
};

} // namespace

TEST_F(NavFixture, TreeHoldsEveryItemInTableOrder)
{
    ASSERT_EQ(tree->SlotCount(), kNavItemCount);
    for (const NavItem& item : NavItems()) {
        QTreeWidgetItem* handle = tree->ItemOfSlot(item.slot);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->text(0), QString::fromUtf8(item.text));
        QTreeWidgetItem* parent = handle->parent();
        if (item.parentSlot < 0) {
            EXPECT_EQ(parent, nullptr) << item.text;
        } else {
            EXPECT_EQ(parent, tree->ItemOfSlot(item.parentSlot)) << item.text;
        }
        if (item.parentSlot < 0 && item.slot > 0) {
            EXPECT_TRUE(handle->isExpanded()) << item.text;
        }
    }
    // The filter view was asked for its tab 1.
    auto* filters = qobject_cast<CLogView*>(tree->ViewOfSlot(15));
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->selectedTab, 1);
    EXPECT_EQ(frame->RightView(), filters);
    // It loaded its own toolbar.
    EXPECT_EQ(Slot2Texts(), (QStringList{"New", "Edit", "Delete", "Apply", "Info"}));
}

TEST_F(NavFixture, BackAndForward)
{
    Click(12);  // A: Gateways
    Click(13);  // B: Collectors
    Click(17);  // C: Files
    frame->OnCommand(cmd::ID_NAV_BACK);
    EXPECT_EQ(tree->CurrentSlot(), 13);
    frame->OnCommand(cmd::ID_NAV_BACK);
    EXPECT_EQ(tree->CurrentSlot(), 12);
    Click(22);  // D: Scheduler
    EXPECT_EQ(app->m_navHistory.entries(), (std::vector<int>{12, 22}));
    frame->OnCommand(cmd::ID_NAV_FORWARD);  // already the last entry
    EXPECT_EQ(tree->CurrentSlot(), 22);
    frame->OnCommand(cmd::ID_NAV_BACK);
    EXPECT_EQ(tree->CurrentSlot(), 12);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tessaron - Gateways"));
    frame->OnCommand(cmd::ID_NAV_BACK);  // the first entry stays
    EXPECT_EQ(tree->CurrentSlot(), 12);
    // The edge disables the button until the next idle update.
    EXPECT_FALSE(frame->ToolbarAction(0, cmd::ID_NAV_BACK)->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->ToolbarAction(0, cmd::ID_NAV_BACK)->isEnabled());
    // A jump by a view is not recorded.
    tree->SelectItem(tree->SummaryItem());
    EXPECT_EQ(tree->CurrentSlot(), 32);
    EXPECT_EQ(app->m_navHistory.entries(), (std::vector<int>{12, 22}));
}

TEST_F(NavFixture, TreeToolbarAndTooltipsInSlotTwo)
{
    Click(12);  // Gateways: the tree loads toolbar 10230 with its texts
    EXPECT_EQ(Slot2Texts(), (QStringList{"New", "Edit", "Delete"}));
    QAction* add = frame->ToolbarAction(2, 10231);
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->icon().isNull());
    EXPECT_EQ(add->toolTip(), QStringLiteral("Add a gateway in list"));

    // A tooltip request on the button shows the table's text and echoes it in pane 0.
    QToolBar* bar = frame->ToolBarSlot(2);
    QWidget* button = bar->widgetForAction(add);
    ASSERT_NE(button, nullptr);
    const QPoint pos = button->rect().center();
    QHelpEvent help(QEvent::ToolTip, pos, button->mapToGlobal(pos));
    QCoreApplication::sendEvent(button, &help);
    EXPECT_EQ(frame->StatusText(0), QStringLiteral("Add a gateway in list"));

    Click(13);  // Collectors
    EXPECT_EQ(Slot2Texts(), (QStringList{"New", "Edit", "Delete", "Run", "Stop", "Control", "Refresh"}));
    QString tip;
    EXPECT_TRUE(frame->GetTooltipText(10421, &tip));
    EXPECT_EQ(tip, QStringLiteral("Refresh collectors list"));
    EXPECT_EQ(frame->StatusText(0), QStringLiteral("Refresh collectors list"));
    EXPECT_FALSE(frame->GetTooltipText(10414, &tip));  // "Info" has no text of its own

    Click(15);  // Filters: its view's own toolbar; "Info" has no table text
    QAction* info = frame->ToolbarAction(2, 10414);
    ASSERT_NE(info, nullptr);
    const QString before = frame->StatusText(0);
    QWidget* infoButton = frame->ToolBarSlot(2)->widgetForAction(info);
    QHelpEvent infoHelp(QEvent::ToolTip, infoButton->rect().center(), infoButton->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(infoButton, &infoHelp);
    EXPECT_EQ(frame->StatusText(0), before);

    Click(20);  // Jobs: no module view yet, its intro page and an empty toolbar
    EXPECT_TRUE(Slot2Texts().isEmpty());
    EXPECT_NE(qobject_cast<CModuleIntroView*>(frame->RightView()), nullptr);

    Click(0);  // root: empty toolbar, title without item, pane 0 "Welcome to Tessaron"
    EXPECT_TRUE(Slot2Texts().isEmpty());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tessaron"));
    EXPECT_EQ(frame->StatusText(0), QStringLiteral("Welcome to Tessaron"));
}

TEST_F(NavFixture, ToolbarLoaderEdgeCases)
{
    EXPECT_NE(frame->LoadToolBar(10240, "New\0Edit\0Delete\0-\0Run\0Stop\0", 2), nullptr);
    QList<QAction*> actions = frame->ToolBarSlot(2)->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Run"));
    EXPECT_EQ(frame->ToolbarAction(2, 10234)->text(), QStringLiteral("Stop"));
    EXPECT_NE(frame->LoadToolBar(128, nullptr, 2), nullptr);
    EXPECT_TRUE(frame->ToolBarSlot(2)->actions().isEmpty());
    frame->LoadToolBar(10240, nullptr, 2);
    EXPECT_EQ(frame->LoadToolBar(0, nullptr, 2), nullptr);
    EXPECT_TRUE(frame->ToolBarSlot(2)->actions().isEmpty());
    EXPECT_EQ(frame->LoadToolBar(4242, nullptr, 2), nullptr);
    // Slots 0 and 1 keep their buttons.
    EXPECT_NE(frame->ToolbarAction(0, cmd::ID_NAV_FORWARD), nullptr);
    EXPECT_NE(frame->ToolbarAction(1, cmd::ID_CONF_LOGOFF), nullptr);
}

// The Tools and Reports toolbars, as their views load them: every button shows a picture of its
// own, never the neutral square of an unknown command, and no two buttons of a bar look alike.
TEST_F(NavFixture, ToolsAndReportsButtonsHaveTheirOwnPictures)
{
    const std::pair<int, const char*> bars[] = {
        {30045, "New\0Edit\0Delete\0Run\0"}, {30036, "Reset\0Save\0Run\0"},
        {17120, "New\0Edit\0Open\0Delete\0Archive\0Generate\0"}, {17134, "Save\0Reset\0Generate\0"},
        {17123, "Close\0Print\0"}};
    const QImage square = CommandIcon(-1).pixmap(16, 15).toImage();
    for (const auto& [id, texts] : bars) {
        ASSERT_NE(frame->LoadToolBar(id, texts, 2), nullptr) << id;
        std::vector<QImage> seen;
        for (QAction* action : frame->ToolBarSlot(2)->actions()) {
            if (action->isSeparator())
                continue;
            const QImage image = action->icon().pixmap(16, 15).toImage();
            EXPECT_NE(image, square) << id << " " << action->text().toStdString();
            EXPECT_EQ(std::count(seen.begin(), seen.end(), image), 0) << id << " " << action->text().toStdString();
            seen.push_back(image);
        }
        EXPECT_FALSE(seen.empty()) << id;
    }
}

TEST_F(NavFixture, ViewsLiveUntilResetExceptTheTransientKinds)
{
    Click(5);  // Alerts: a transient kind
    QPointer<CNavView> alert = frame->RightView();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->inherits("CAlert"));
    Click(6);  // DashBoard: kept
    QPointer<CNavView> dashboard = frame->RightView();
    FlushDeletes();
    EXPECT_FALSE(alert);
    Click(5);
    QPointer<CNavView> alertAgain = frame->RightView();
    EXPECT_TRUE(alertAgain);
    Click(15);  // Filters
    FlushDeletes();
    EXPECT_TRUE(dashboard);
    Click(6);
    EXPECT_EQ(frame->RightView(), dashboard.data());

    // Selecting the shown item only sets the current text again.
    const int views = RecordingView::alive;
    Click(6);
    EXPECT_EQ(RecordingView::alive, views);

    tree->ResetTree();
    FlushDeletes();
    EXPECT_FALSE(dashboard);
    EXPECT_EQ(RecordingView::alive, 0);
    EXPECT_EQ(tree->SlotCount(), 1);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tessaron"));
}

TEST_F(NavFixture, GroupAndMonitorItemsShareTheirText)
{
    Click(3);
    EXPECT_EQ(app->m_currentView, "Logs");
    Click(26);
    EXPECT_EQ(app->m_currentView, "Logs");
    EXPECT_NE(tree->CurrentSlot(), 3);
}

TEST_F(NavFixture, CommandsReachTheShownViewByKind)
{
    Click(13);  // Collectors
    auto* collectors = qobject_cast<CCollectorView*>(frame->RightView());
    ASSERT_NE(collectors, nullptr);
    // Delete without a selection: the warning, no question.
    frame->ToolbarAction(2, 10228)->trigger();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "No selected item");
    EXPECT_TRUE(collectors->calls.empty());

    collectors->list->addItem(QStringLiteral("edge-1"));
    collectors->list->item(0)->setSelected(true);
    prompt.asked.clear();
    prompt.answers = {PROMPT_YES};
    frame->ToolbarAction(2, 10228)->trigger();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].caption, "Confirm Collector Delete");
    EXPECT_EQ(prompt.asked[0].text, "Are you sure you want to delete the collector \"edge-1\" ?");
    ASSERT_EQ(collectors->calls.size(), 1u);
    EXPECT_EQ(collectors->calls[0], std::make_pair(10228, std::string("edge-1")));

    // Refresh wakes the poller and leaves the view alone.
    int wakes = 0;
    Modules().wakePoller = [&] { ++wakes; };
    frame->ToolbarAction(2, 10421)->trigger();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(collectors->calls.size(), 1u);

    // A command of another view does nothing here; an unmapped one (Copy) is offered to the view.
    frame->OnCommand(10271);
    EXPECT_EQ(collectors->calls.size(), 1u);
    frame->OnCommand(cmd::ID_EDIT_COPY);
    ASSERT_EQ(collectors->calls.size(), 2u);
    EXPECT_EQ(collectors->calls[1].first, cmd::ID_EDIT_COPY);

    Click(15);
    auto* filters = qobject_cast<CLogView*>(frame->RightView());
    frame->ToolbarAction(2, 10271)->trigger();
    ASSERT_EQ(filters->calls.size(), 1u);
    EXPECT_EQ(filters->calls[0].first, 32796);
}

TEST_F(NavFixture, GatewayEditOpensAViewersGatewayAndRecordsNothing)
{
    Click(12);
    auto* gateways = qobject_cast<CCollectorGateway*>(frame->RightView());
    gateways->list->addItem(QStringLiteral("gw-a"));
    gateways->list->item(0)->setSelected(true);
    // A profile with View on the gateway; "superusers" always gets level 2 back at a load.
    const std::string previous = std::exchange(app->m_profile, "viewers");
    app->AfterConfigLoad();
    g_god["environment"]["Gateway_List"]["gw-a"].set_right("viewers", 1);
    const size_t asked = prompt.asked.size();
    frame->OnCommand(10232);
    ASSERT_EQ(gateways->calls.size(), 1u);  // its dialog shows it read-only
    EXPECT_EQ(prompt.asked.size(), asked);
    EXPECT_EQ(shelltest::ReadAll(install + "/res/history.log").find("Modify Attempt\tgw-a\tGateway"),
              std::string::npos);
    g_god["environment"]["Gateway_List"]["gw-a"].set_right("viewers", 2);
    frame->OnCommand(10232);
    app->m_profile = previous;
    g_god.set_user(previous);
    ASSERT_EQ(gateways->calls.size(), 2u);
}

TEST_F(NavFixture, RootItemShowsTheWelcomePage)
{
    std::vector<std::string> status;
    const MainStatusSink sink = InstallMainStatusSink([&](const std::string& text, int pane, int) {
        if (pane == 0)
            status.push_back(text);
    });
    Click(3);
    Click(0);  // "Tessaron"
    InstallMainStatusSink(sink);
    auto* intro = qobject_cast<CIntroView*>(frame->RightView());
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->PagePath(), QString::fromStdString(install + "/html/main.htm"));
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Welcome to Tessaron");
}

TEST_F(NavFixture, IntroPagesComeFromTheInstallation)
{
    Click(3);  // Logs: intro page
    auto* intro = qobject_cast<CModuleIntroView*>(frame->RightView());
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->PagePath(), QString::fromStdString(install + "/html/logs.htm"));
    EXPECT_TRUE(intro->Browser()->toPlainText().contains(QStringLiteral("logs.htm")));
    Click(7);  // View: viewintro.htm is not installed here
    intro = qobject_cast<CModuleIntroView*>(frame->RightView());
    ASSERT_NE(intro, nullptr);
    EXPECT_TRUE(intro->Browser()->toPlainText().contains(QStringLiteral("Page not found")));
}

TEST_F(NavFixture, MenuBarCarriesFileAndHelp)
{
    QStringList titles;
    for (QAction* a : frame->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Help"}));
    ASSERT_NE(frame->MenuAction(cmd::ID_RESTORE_HISTORY), nullptr);
    EXPECT_FALSE(frame->MenuAction(cmd::ID_RESTORE_HISTORY)->isEnabled());
    EXPECT_EQ(frame->MenuAction(cmd::ID_ARCHIVE_CONFIGURATION)->text(), QStringLiteral("&Configuration "));
    // Help > Contents and Index reaches the frame.
    frame->MenuAction(cmd::ID_HELP_CONTENTS)->trigger();
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0].fragment(), QStringLiteral("Tessaron"));
}
