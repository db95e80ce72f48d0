// The tab view: adding, selecting and removing pages, the notifications,
// pages that close themselves and the focus kept per page.
#include "console/frame/ui/CTabView.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A page with two edit fields.
class EditPage : public QWidget {
public:
    // Both fields are children of the page and are deleted with it. first is created before
    // second, so it also comes first in the focus order, which the focus test at the end relies
    // on.
    explicit EditPage(QWidget* parent) : QWidget(parent), first(new QLineEdit(this)), second(new QLineEdit(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(first);
        layout->addWidget(second);
    }
    QLineEdit* first;
    QLineEdit* second;
};

// Writes the notifications of the view into events in the order they arrive. The index in an entry
// is the one the page had when the notification was sent.
class RecordingTabView : public CTabView {
public:
    // Pages are closed here and not left to the base destructor, because by then virtual calls no
    // longer reach the overrides of this class and events would already be gone.
    ~RecordingTabView() override { ClosePages(); }
    std::vector<std::string> events;
    bool bringToFront = true;
    void CloseAll() { ClosePages(); }

protected:
    // The return value decides whether the new page comes to the front, so a test can switch this
    // off through bringToFront before it adds a page.
    bool OnPageCreated(int index, QWidget*) override
    {
        events.push_back("created " + std::to_string(index));
        return bringToFront;
    }
    void OnPageActivated(int index, QWidget*) override { events.push_back("activated " + std::to_string(index)); }
    void OnPageDeactivated(int index, QWidget*) override { events.push_back("deactivated " + std::to_string(index)); }
    int OnPageClosing(int index, QWidget*) override
    {
        events.push_back("closing " + std::to_string(index));
        return -1;
    }
};

// Expects an empty view, since the index returned for each page is compared with the loop counter.
// A failed ASSERT leaves this helper only; the calling test goes on.
void AddPages(CTabView& view, int count)
{
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(view.AddPage<EditPage>(QString("Page %1").arg(i)), i);
}

TEST(CTabView, AddPageBringsEachNewPageToTheFront)
{
    RecordingTabView view;
    AddPages(view, 3);
    // Adding a page in front of another reports the activation of the new one but no deactivation
    // of the old one.
    EXPECT_EQ(view.events, (std::vector<std::string>{"created 0", "activated 0", "created 1", "activated 1",
                                                      "created 2", "activated 2"}));
    EXPECT_EQ(view.GetPageCount(), 3);
    EXPECT_EQ(view.GetCurPage(), 2);
    EXPECT_EQ(view.GetCurPageWnd(), view.GetPage(2));
    QString title;
    EXPECT_TRUE(view.GetPageTitle(1, title));
    EXPECT_EQ(title, "Page 1");
    // With three pages the valid indexes are 0 to 2, so 3 is the first one outside; the title call
    // then returns false and GetPage a null pointer.
    EXPECT_FALSE(view.GetPageTitle(3, title));
    EXPECT_EQ(view.GetPage(3), nullptr);
    EXPECT_EQ(view.GetPage(-1), nullptr);
    EXPECT_EQ(view.FindPageByWindow(view.GetPage(1)), 1);
    EXPECT_EQ(view.FindPageByWindow(nullptr), -1);
    // The view is itself a widget but not one of its pages, so it is not found either.
    EXPECT_EQ(view.FindPageByWindow(&view), -1);
}

TEST(CTabView, PageThatCannotBeMadeLeavesNoTab)
{
    RecordingTabView view;
    AddPages(view, 1);
    // The factory gives no widget. AddPage must then answer -1 and leave the count at 1, with no
    // empty tab behind.
    EXPECT_EQ(view.AddPage("Broken", [](QWidget*) -> QWidget* { return nullptr; }), -1);
    EXPECT_EQ(view.GetPageCount(), 1);
}

TEST(CTabView, PagesAddedWithoutFrontStayBehind)
{
    RecordingTabView view;
    AddPages(view, 1);
    // Switched off only after the first page, so that page 0 is in front and has to stay there
    // while two more are added.
    view.bringToFront = false;
    ASSERT_EQ(view.AddPage<EditPage>("Behind 1"), 1);
    ASSERT_EQ(view.AddPage<EditPage>("Behind 2"), 2);
    EXPECT_EQ(view.GetCurPage(), 0);
    // If "Behind 2" had come to the front, an "activated 2" would follow this entry.
    EXPECT_EQ(view.events.back(), "created 2");
}

// One removal: the page at index removed is brought to the front and then taken out of a view with
// the given number of tabs.
struct RemoveCase {
    int tabs;
    int removed;
    int shownFormerIndex; // which former page is in front afterwards
    int newIndex;
};

TEST(CTabView, RemovePageBringsTheNeighbourToTheFront)
{
    // When a later page exists, it moves up into the freed index: removing 1 of four shows former
    // page 2, now at 1. When the last page goes, the choice depends on the count: of four tabs the
    // one before it comes forward, but of three it is page 0 and not page 1.
    const RemoveCase cases[] = {
        {4, 3, 2, 2}, // last of four: the third
        {4, 1, 2, 1}, // second of four: the former third, now second
        {3, 2, 0, 0}, // third of three: the first
        {3, 0, 1, 0}, // first of three: the next one
        {4, 0, 1, 0},
        {2, 1, 0, 0},
    };
    for (const RemoveCase& c : cases) {
        RecordingTabView view;
        AddPages(view, c.tabs);
        view.SelectPage(c.removed);
        // The pointers are collected before the removal, because the indexes behind the removed
        // page shift by one and could no longer identify the former pages.
        std::vector<QWidget*> pages;
        for (int i = 0; i < c.tabs; ++i)
            pages.push_back(view.GetPage(i));
        view.events.clear();
        ASSERT_TRUE(view.RemovePage(c.removed));
        EXPECT_EQ(view.GetPageCount(), c.tabs - 1);
        EXPECT_EQ(view.GetCurPage(), c.newIndex) << c.tabs << " " << c.removed;
        EXPECT_EQ(view.GetCurPageWnd(), pages[static_cast<std::size_t>(c.shownFormerIndex)]);
        // The removed page's pointer serves only as a value to look up; it is not dereferenced, so
        // it does not matter whether the widget still exists.
        EXPECT_EQ(view.FindPageByWindow(pages[static_cast<std::size_t>(c.removed)]), -1);
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test: RemovePage must not send the closing notification.
        for (const std::string& e : view.events)
            EXPECT_EQ(e.rfind("closing", 0), std::string::npos) << e;
    }
}

TEST(CTabView, RemovingTheOnlyPageAndIndexesOutside)
{
    RecordingTabView view;
    // On an empty view even index 0 is outside.
    EXPECT_FALSE(view.RemovePage(0));
    AddPages(view, 1);
    // With one page, index 1 equals the count and is refused; the page stays for the successful
    // removal below.
    EXPECT_FALSE(view.RemovePage(1));
    EXPECT_FALSE(view.SelectPage(1));
    EXPECT_FALSE(view.SelectPage(-1));
    EXPECT_TRUE(view.RemovePage(0));
    EXPECT_EQ(view.GetPageCount(), 0);
    EXPECT_EQ(view.GetCurPage(), -1);
    EXPECT_EQ(view.GetCurPageWnd(), nullptr);
}

TEST(CTabView, UserTabChangeDeactivatesThenActivates)
{
    RecordingTabView view;
    AddPages(view, 3);
    view.SelectPage(0);
    view.events.clear();
    // Going through the tab bar reports both the page left and the page entered, in that order.
    // SelectPage below reports only the activation.
    view.TabControl()->tabBar()->setCurrentIndex(1); // as a click on the tab does
    EXPECT_EQ(view.events, (std::vector<std::string>{"deactivated 0", "activated 1"}));
    view.events.clear();
    EXPECT_TRUE(view.SelectPage(2));
    // Selecting the page already in front succeeds but sends no second notification, so the list
    // below holds a single entry.
    EXPECT_TRUE(view.SelectPage(2));
    EXPECT_EQ(view.events, (std::vector<std::string>{"activated 2"}));
    // The view is never shown in this test, so isVisible() would be false for both pages.
    // isVisibleTo tells whether a page would appear if the view were shown.
    EXPECT_FALSE(view.GetPage(1)->isVisibleTo(&view));
    EXPECT_TRUE(view.GetPage(2)->isVisibleTo(&view));
}

TEST(CTabView, PageClosingItselfRemovesItsTabOnce)
{
    RecordingTabView view;
    AddPages(view, 3);
    // Both pointers are taken while the indexes are still the original ones; afterwards the third
    // page is expected at index 1.
    QWidget* second = view.GetPage(1);
    QWidget* third = view.GetPage(2);
    view.events.clear();
    second->setAttribute(Qt::WA_DeleteOnClose);
    second->close();
    // With WA_DeleteOnClose, close() only posts the deletion. No event loop runs here, so the
    // deferred deletes are sent by hand before the view is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The page is first closed and then destroyed, but the view may report its closing just once.
    EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "closing 1"), 1);
    EXPECT_EQ(view.GetPageCount(), 2);
    EXPECT_EQ(view.GetPage(1), third);
    EXPECT_EQ(view.FindPageByWindow(third), 1);
}

TEST(CTabView, PageDeletedDirectlyLeavesNoStaleEntry)
{
    RecordingTabView view;
    AddPages(view, 3);
    QWidget* third = view.GetPage(2);
    // No close event comes before this delete, so the view has to notice the destruction itself,
    // drop the entry and move the third page from index 2 to 1.
    delete view.GetPage(0);
    EXPECT_EQ(view.GetPageCount(), 2);
    EXPECT_EQ(view.GetPage(1), third);
    EXPECT_EQ(view.FindPageByWindow(third), 1);
}

TEST(CTabView, DestructionClosesPagesFromLastToFirst)
{
    std::vector<std::string> events;
    {
        RecordingTabView view;
        AddPages(view, 3);
        view.events.clear();
        // The pages are closed by a direct call, and the events are copied out before the scope
        // ends, because the vector dies with the view. The destructor calls ClosePages again, on a
        // view that is then empty.
        view.CloseAll();
        events = view.events;
    }
    // Going from last to first keeps the index of each remaining page unchanged while the others
    // are closed.
    EXPECT_EQ(events, (std::vector<std::string>{"closing 2", "closing 1", "closing 0"}));
}

TEST(CTabView, FocusReturnsToTheControlThatHadItOnThePage)
{
    RecordingTabView view;
    AddPages(view, 2);
    view.resize(400, 300);
    view.show();
    QApplication::setActiveWindow(&view);
    // hasFocus() is true only in the active window, so the test cannot go on until the window
    // system has activated this one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.SelectPage(0);
    auto* first = static_cast<EditPage*>(view.GetPage(0));
    auto* second = static_cast<EditPage*>(view.GetPage(1));
    // The second field is chosen on purpose: if the view merely focused the first control on
    // return, the last check would fail.
    first->second->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(first->second->hasFocus());

    view.TabControl()->tabBar()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(second->first->hasFocus()); // a page shown the first time: its first control
    view.TabControl()->tabBar()->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_TRUE(first->second->hasFocus());
}

// A page that takes routed commands: it answers true for its own operation
// and keeps what it got.
class CommandPage : public QWidget, public RoutedView {
public:
    explicit CommandPage(QWidget* parent) : QWidget(parent) {}
    bool IsKindOf(std::string_view) const override { return false; }
    std::string SelectedName() const override { return "report 1"; }
    int SelectedRow() const override { return 4; }
    // Each command is recorded before the answer is given, so a refused one counts as received
    // too: operation 502 leaves one entry and returns false.
    bool OnRoutedCommand(int op, const std::string& arg) override
    {
        received.push_back(std::to_string(op) + " " + arg);
        return op == kOwnOp;
    }
    static constexpr int kOwnOp = 501;
    std::vector<std::string> received;
};

// A tab view that carries out one operation of its own.
class OwnCommandTabView : public CTabView {
public:
    static constexpr int kViewOp = 700;
    int ownCalls = 0;
    // The view's own operation is tried first and does not reach the page; anything else goes to
    // the base class, which passes it to the page in front.
    bool OnRoutedCommand(int op, const std::string& arg) override
    {
        if (op == kViewOp) {
            ++ownCalls;
            return true;
        }
        return CTabView::OnRoutedCommand(op, arg);
    }
};

TEST(CTabView, CommandsGoToThePageInFront)
{
    // One routing case: which page is in front, the operation sent, the expected answer, and how
    // often the page and the view were called.
    struct Case {
        const char* name;
        bool commandPageInFront; // else a plain page; no page at all when neither is added
        bool anyPage;
        int op;
        bool handled;
        int pageCalls;
        int viewCalls;
    };
    // Two cases that look alike differ in their answer: with no page at all a command counts as
    // handled, while a plain page in front leaves it unhandled.
    const Case cases[] = {
        {"no page: handled", false, false, 501, true, 0, 0},
        {"page takes its op", true, true, 501, true, 1, 0},
        {"page refuses another op", true, true, 502, false, 1, 0},
        {"plain page takes nothing", false, true, 501, false, 0, 0},
        {"view's own op first", true, true, OwnCommandTabView::kViewOp, true, 0, 1},
    };
    for (const Case& c : cases) {
        OwnCommandTabView view;
        CommandPage* routed = nullptr;
        if (c.anyPage) {
            view.AddPage("Plain", [](QWidget* parent) { return new QWidget(parent); });
            // The factory also stores the new page in routed. In the case without pages routed
            // stays null, and the count below is then taken as 0.
            view.AddPage("Commands", [&](QWidget* parent) { return routed = new CommandPage(parent); });
            view.SelectPage(c.commandPageInFront ? 1 : 0);
        }
        RoutedView& asRouted = view;
        EXPECT_EQ(asRouted.OnRoutedCommand(c.op, "arg"), c.handled) << c.name;
        EXPECT_EQ(routed ? static_cast<int>(routed->received.size()) : 0, c.pageCalls) << c.name;
        EXPECT_EQ(view.ownCalls, c.viewCalls) << c.name;
        // The selection is also asked of the page in front. Without a page that can answer, the
        // name is empty and the row is -1.
        EXPECT_EQ(view.SelectedName(), c.commandPageInFront ? "report 1" : "") << c.name;
        EXPECT_EQ(view.SelectedRow(), c.commandPageInFront ? 4 : -1) << c.name;
    }
}

TEST(CTabView, IsANavigationViewWhoseTabChoiceSelectsThePage)
{
    RecordingTabView view;
    AddPages(view, 3);
    CNavView& nav = view;
    EXPECT_TRUE(nav.IsKindOf("CTabView"));
    view.events.clear();
    // Choosing a tab through the CNavView interface must act like SelectPage: page 1 comes to the
    // front with an activation and no deactivation entry.
    nav.SelectTab(1);
    EXPECT_EQ(view.GetCurPage(), 1);
    EXPECT_EQ(view.events, (std::vector<std::string>{"activated 1"}));
    nav.SelectTab(7); // outside the tabs: nothing changes
    EXPECT_EQ(view.GetCurPage(), 1);
}

} // namespace
