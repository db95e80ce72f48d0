/*
 * Checks that the monitor views show the states the modules report and refresh when a change is
 * published, and that the dashboard loads its page. The fixture fills the configuration tree and
 * replaces functions in Modules() with ones that read its own maps. A typical test opens a view,
 * changes a map or the tree, calls PublishStatusChange and runs the event loop until the row
 * follows. Worker threads change some of these maps, so a mutex guards them. Views have to be
 * destroyed before the module functions and the history are put back.
 */
#include "AdminUiTestSupport.h"

#include "console/Environment/ui/EnvironmentUi.h"
#include "console/admin/ui/CDashBoard.h"
#include "console/admin/ui/CMonitorEnvironment.h"
#include "console/admin/ui/CMonitorLog.h"
#include "console/admin/ui/CMonitorProcess.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/StatusChanges.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace admintest {
namespace {

// Runs the event loop until `condition` holds; false after `ms`.
bool WaitUntil(const std::function<bool()>& condition, int ms = 5000)
{
    // The condition is tested before any waiting, so one that already holds returns at once
    // without running the event loop. The limit is checked between waits of 10 ms, so a failure
    // can come slightly later than `ms`.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        // The wait must process events: notices and history rows from other threads are delivered
        // by the event loop, and a plain sleep would keep them queued until the time ran out.
        QTest::qWait(10);
    }
    return true;
}

// The fixture sets up two collectors, one piece of equipment and one gateway, with addresses that
// select their states in the maps. A test changes a state by editing a map under the mutex and
// publishing the address.
class MonitorViewsTest : public AdminUiFixture {
protected:
    void SetUp() override
    {
        AdminUiFixture::SetUp();
        // Modules() is shared by the whole program, so a copy is taken before its functions are
        // replaced. The replacements capture this fixture and must not outlive it.
        saved = Modules();
        app.CreateHistoryManager();
        // An address missing from the maps counts as "Down" for the link and "Idle" for the run
        // state, so a test only lists what differs.
        Modules().ipLinkText = [this](const std::string& a) { return Get(link, a, "Down"); };
        Modules().ipStatusText = [this](const std::string& a) { return Get(run, a, "Idle"); };
        // Gives -1 for an address the map does not know. The equipment rows show both 0 and -1 as
        // "Down", and 1 as "Up".
        Modules().hostState = [this](const std::string& a) {
            std::lock_guard lock(mutex);
            auto it = host.find(a);
            return it == host.end() ? -1 : it->second;
        };
        link = {{"10.0.0.1", "Up"}, {"10.0.0.2", "Up"}};
        run = {{"10.0.0.1", "Running"}};
        host = {{"10.0.0.5", 0}, {"10.0.0.9", 1}};
        GodNode& env = g_god["environment"];
        // Emptying the environment makes the row counts exact. The process tree is not cleared, so
        // what the base fixture put there still shows in the process monitor.
        env.clear();
        auto collector = [&](const char* name, const char* address) {
            env["Collector_List"][name]["Location"].set_str("Paris");
            env["Collector_List"][name]["IPAddr"].set_str(address);
        };
        collector("col1", "10.0.0.1");
        collector("col2", "10.0.0.2");
        env["Equip_List"]["fw1"]["Location"].set_str("Lyon");
        env["Equip_List"]["fw1"]["IPAddr"].set_str("10.0.0.5");
        // The gateway has no Location and still shows its state, whereas a collector without one
        // is reported as an error in the configuration.
        env["Gateway_List"]["gw1"]["IPAddr"].set_str("10.0.0.9");
    }
    void TearDown() override
    {
        // The views go first, while the module functions and the history they use still exist.
        views.clear();
        // Put back before the fixture dies, since the replaced functions point into it.
        Modules() = saved;
        app.m_history.reset();
        AdminUiFixture::TearDown();
    }

    // Returns a copy, so the text stays valid after the lock is released. The mutex is not
    // recursive: calling this while holding it would block forever.
    std::string Get(const std::map<std::string, std::string>& m, const std::string& key, const char* fallback)
    {
        std::lock_guard lock(mutex);
        auto it = m.find(key);
        return it == m.end() ? std::string(fallback) : it->second;
    }

    // Opens a view as a shown page, filled before it returns. The fixture owns it through `views`,
    // so the returned pointer is good until views.clear() or the end of the test. View must derive
    // from MonitorFrame.
    template <typename View>
    View* Open()
    {
        auto view = std::make_unique<View>();
        View* raw = view.get();
        raw->resize(900, 300);
        raw->OnInitialUpdate();
        raw->show();
        raw->OnUpdate();
        views.push_back(std::move(view));
        return raw;
    }

    // A cell without an item reads as an empty string, so a missing cell fails a comparison
    // instead of crashing the test.
    static QString Cell(QTableWidget* list, int row, int column)
    {
        const QTableWidgetItem* item = list->item(row, column);
        return item ? item->text() : QString();
    }
    static QStringList Column(QTableWidget* list, int column)
    {
        QStringList texts;
        for (int r = 0; r < list->rowCount(); ++r)
            texts << Cell(list, r, column);
        return texts;
    }
    QString StatusOf(CMonitorEnvironment* view, const char* type, const char* name)
    {
        const int row = view->RowOf(type, name);
        return row < 0 ? QString("<none>") : Cell(view->StatusList(), row, 4);
    }

    ModuleServices saved;
    // Guards link, run and host, which worker threads may write while the GUI thread reads them
    // through the module functions.
    std::mutex mutex;
    std::map<std::string, std::string> link, run;
    std::map<std::string, int> host;
    std::vector<std::unique_ptr<MonitorFrame>> views;
};

// The four rows cover the ways a state is formed: collectors combine link and run state, while
// equipment and gateways use the host state.
TEST_F(MonitorViewsTest, EnvironmentRowsAndColours)
{
    auto* view = Open<CMonitorEnvironment>();
    QTableWidget* list = view->StatusList();
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_EQ(Column(list, 0), (QStringList{"col1", "col2", "fw1", "gw1"}));
    EXPECT_EQ(Column(list, 1), (QStringList{"Collector", "Collector", "Equipment", "Gateway"}));
    // col1 has its link up and is running; col2 has its link up and no run entry, so "Idle"; fw1
    // has host state 0, so "Down"; gw1 has 1, so "Up".
    EXPECT_EQ(Column(list, 4), (QStringList{"Running", "Idle", "Down", "Up"}));
    // "Running" and "Up" share the green, "Idle" is blue and "Down" is red.
    const QColor expected[] = {QColor(100, 255, 100), QColor(120, 160, 255), QColor(255, 100, 100),
                               QColor(100, 255, 100)};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(list->item(r, 4)->background().color(), expected[r]) << r;
    EXPECT_EQ(list->item(0, 0)->background().style(), Qt::NoBrush);  // only the status cell is coloured
    // The status column shows "Running" and its header whole.
    EXPECT_GE(list->columnWidth(4), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(4));
    EXPECT_GE(list->columnWidth(4), list->horizontalHeader()->sectionSizeHint(4));
    EXPECT_TRUE(view->grab().save(Shot("monitor_environment.png")));
}

// A burst of notices is merged into one refresh, and that refresh changes cells in place.
// Rebuilding the rows would lose the items that are on the screen.
TEST_F(MonitorViewsTest, PushedHostChangeUpdatesItsRowWithoutTimer)
{
    auto* view = Open<CMonitorEnvironment>();
    const int before = view->StatusRefreshCount();
    // Nothing published: nothing refreshes.
    QTest::qWait(MonitorFrame::kCoalesceMs + 100);
    // The wait was longer than the merging delay, so an unchanged count shows that opening the
    // view left no refresh pending.
    EXPECT_EQ(view->StatusRefreshCount(), before);

    // The pointer is kept to compare identity later: a rebuilt table would hold another item even
    // with the same text.
    QTableWidgetItem* kept = view->StatusList()->item(view->RowOf("Gateway", "gw1"), 4);
    std::thread worker([this] {
        for (int i = 0; i < 20; ++i) {
            {
                // The inner block releases the mutex before the notice is published, so the
                // publishing call runs without holding a lock that hostState needs.
                std::lock_guard lock(mutex);
                host["10.0.0.5"] = 1;
            }
            PublishStatusChange(StatusTopic::Host, "10.0.0.5");
        }
    });
    // Joining without running the event loop leaves the twenty notices waiting together. The GUI
    // thread cannot refresh halfway, which makes the count of exactly one refresh below
    // dependable.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return StatusOf(view, "Equipment", "fw1") == QString("Up"); }));
    EXPECT_EQ(view->StatusRefreshCount(), before + 1);  // twenty notices, one refresh
    EXPECT_EQ(view->StatusList()->item(view->RowOf("Gateway", "gw1"), 4), kept);  // rows kept in place
}

// A hidden view does not refresh on a notice; it only remembers that it is out of date and does
// the work when it is shown.
TEST_F(MonitorViewsTest, HiddenMonitorCatchesUpWhenShown)
{
    auto* view = Open<CMonitorEnvironment>();
    view->hide();
    {
        std::lock_guard lock(mutex);
        link["10.0.0.2"] = "Down";
    }
    PublishStatusChange(StatusTopic::CollectorLink, "10.0.0.2");
    // The flag is set when the notice arrives through the event loop, so it has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return view->IsStale(); }));
    EXPECT_EQ(StatusOf(view, "Collector", "col2"), "Idle");
    view->show();
    // No wait is needed here: show() has refreshed the rows by the time it returns. The link is
    // now down, so col2 changes from "Idle" to "Down".
    EXPECT_EQ(StatusOf(view, "Collector", "col2"), "Down");
    EXPECT_FALSE(view->IsStale());
}

// Changes to the tree reach the rows with one "environment" notice: an entry made invalid, one
// added and one removed.
TEST_F(MonitorViewsTest, ConfigurationChangesReachTheRows)
{
    auto* view = Open<CMonitorEnvironment>();
    view->ClickColumn(view->StatusList(), 0);  // Name descending
    EXPECT_EQ(Column(view->StatusList(), 0), (QStringList{"gw1", "fw1", "col2", "col1"}));
    g_god["environment"]["Collector_List"]["col2"].erase("Location");
    g_god["environment"]["Equip_List"]["FW1"]["IPAddr"].set_str("10.0.0.7");  // differs from fw1 in case only
    g_god["environment"]["Gateway_List"].erase("gw1");
    // The count is read after the edits and before the notice, so an increase can come only from
    // the refresh that sees them. Waiting for the number of rows would prove nothing, as it is the
    // same before and after.
    const int before = view->StatusRefreshCount();
    PublishStatusChange(StatusTopic::ConfigTree, "environment");
    ASSERT_TRUE(WaitUntil([&] { return view->StatusRefreshCount() > before; }));
    // Four rows minus gw1 plus FW1 is four again.
    EXPECT_EQ(view->StatusList()->rowCount(), 4);
    EXPECT_EQ(StatusOf(view, "Collector", "col2"), "Error in configuration");
    EXPECT_EQ(view->StatusList()->item(view->RowOf("Collector", "col2"), 4)->background().color(),
              QColor(255, 100, 100));
    EXPECT_EQ(StatusOf(view, "Equipment", "fw1"), "Down");
    EXPECT_EQ(StatusOf(view, "Equipment", "FW1"), "Down");
    EXPECT_EQ(view->RowOf("Gateway", "gw1"), -1);
    EXPECT_TRUE(prompt.asked.empty()) << Texts();  // no message box
}

// The status page and the history page each keep their own sort column and direction, so clicks on
// one must not reorder the other.
TEST_F(MonitorViewsTest, SortStatesOfThePagesAreSeparate)
{
    auto* view = Open<CMonitorEnvironment>();
    QTableWidget* status = view->StatusList();
    view->ClickColumn(status, 0);
    EXPECT_EQ(Column(status, 0).first(), "gw1");  // first click on column 0: descending
    view->ClickColumn(status, 0);
    EXPECT_EQ(Column(status, 0).first(), "col1");
    view->ClickColumn(status, 4);  // another column: ascending
    EXPECT_EQ(Column(status, 4), (QStringList{"Down", "Idle", "Running", "Up"}));

    // The names are added in reverse alphabetical order, so the ascending sort below has something
    // to change.
    app.m_history->AddEntry(HIST_CREATE, "Equip_List", "b-item");
    app.m_history->AddEntry(HIST_CREATE, "Gateway_List", "a-item");
    view->Tab()->setCurrentIndex(1);
    EXPECT_TRUE(view->HistoryList()->isVisibleTo(view));
    EXPECT_FALSE(status->isVisibleTo(view));
    view->ClickColumn(view->HistoryList(), 4);  // the history's own state: column 4 ascending
    EXPECT_EQ(Column(view->HistoryList(), 4), (QStringList{"a-item", "b-item"}));
    view->ClickColumn(view->HistoryList(), 0);
    // The history is left sorted the other way round on column 0; if the state were shared, the
    // status page would no longer be ascending on column 4.
    view->ClickColumn(view->HistoryList(), 0);  // reversed
    EXPECT_EQ(Column(status, 4), (QStringList{"Down", "Idle", "Running", "Up"}));  // status page untouched
}

// A history entry may be added on any thread, but its row is created on the GUI thread. Between
// the two the view may be cleared or destroyed.
TEST_F(MonitorViewsTest, HistoryRowsFromWorkerThreadsClearAndDestroyedView)
{
    auto* view = Open<CMonitorEnvironment>();
    QTableWidget* history = view->HistoryList();
    EXPECT_EQ(history->rowCount(), 0);
    std::thread worker([this] { app.m_history->AddEntry(HIST_RUN, "Collector_List", "col1"); });
    worker.join();
    // join() waits for the worker but delivers no events, so the row must still be missing here.
    EXPECT_EQ(history->rowCount(), 0);  // queued to the GUI thread
    ASSERT_TRUE(WaitUntil([&] { return history->rowCount() == 1; }));
    EXPECT_EQ(Cell(history, 0, 2), "Run");
    EXPECT_EQ(Cell(history, 0, 3), "Collector");
    EXPECT_EQ(Cell(history, 0, 4), "col1");
    EXPECT_EQ(history->columnCount(), 5);

    // "Clear" as the main frame runs it.
    app.m_history->Clear();
    // The list is used on the next line, so a null pointer has to end the test here.
    ASSERT_NE(app.m_history->CurrentList(), nullptr);
    app.m_history->CurrentList()->DeleteAllRows();
    EXPECT_EQ(history->rowCount(), 0);

    // A row queued by a worker for a view that dies before it arrives, and an
    // entry added after the view died, touch nothing.
    std::thread([this] { app.m_history->AddEntry(HIST_RUN, "Collector_List", "col1"); }).join();
    // The event loop has not run since the worker added its entry, so the view dies with that row
    // still queued.
    views.clear();
    app.m_history->AddEntry(HIST_RUN, "Equip_List", "fw1");
    // Gives the queued row time to be delivered, which would show up here if it still referred to
    // the destroyed view.
    QTest::qWait(50);
    // The history must have let go of the list when its view died; otherwise the next entry would
    // write into a dead table.
    EXPECT_EQ(app.m_history->CurrentList(), nullptr);
}

// Entries made before the view exists are loaded when it opens, grouped by module and not by the
// time they were added.
TEST_F(MonitorViewsTest, HistoryRecordedBeforeTheViewOpensIsListedInFillOrder)
{
    // tm_year counts from 1900, so 126 means 2026, and tm_mon stays 0 for January. Equal dates
    // keep a sort by date from hiding the order in which the list was filled.
    app.m_history->SetClock([] {
        std::tm tm{};
        tm.tm_year = 126;
        tm.tm_mday = 1;
        return tm;
    });  // one date: the fill order decides
    app.m_history->AddEntry(HIST_CREATE, "Gateway_List", "gw1");
    app.m_history->AddEntry(HIST_CREATE, "Collector_List", "col1");
    app.m_history->AddEntry(HIST_CREATE, "Jobs", "nightly");  // another monitor's module
    auto* view = Open<CMonitorEnvironment>();
    view->ClickColumn(view->StatusList(), 1);  // the status page's sort state only
    // The gateway entry was added first but is listed second, since the collectors are filled in
    // first. The entry for "Jobs" does not appear in this view at all.
    EXPECT_EQ(Column(view->HistoryList(), 3), (QStringList{"Collector", "Gateway"}));
}

// A refresh must keep the user's sort order, and merely looking at the log monitor must not change
// the configuration tree.
TEST_F(MonitorViewsTest, LogMonitorKeepsSortAndNeverCreatesCollectList)
{
    Modules().toolStates = [] {
        return std::vector<MonitorToolState>{{"merge", 0, false}, {"unzip", 2, false}};
    };
    auto* view = Open<CMonitorLog>();
    // has_key is used because indexing the tree with a missing name creates it, and the check
    // would then make the very entry it looks for.
    EXPECT_FALSE(g_god["process"].has_key("Collect_List"));
    EXPECT_EQ(Column(view->StatusList(), 1), (QStringList{"Merge Tool", "Unknown Tool"}));
    EXPECT_EQ(view->HistoryList()->columnCount(), 6);
    view->ClickColumn(view->StatusList(), 0);  // descending
    EXPECT_EQ(Column(view->StatusList(), 0), (QStringList{"unzip", "merge"}));
    // Only the last field of "merge" changes, and that is what turns its row to "Running".
    Modules().toolStates = [] {
        return std::vector<MonitorToolState>{{"merge", 0, true}, {"unzip", 2, false}};
    };
    PublishStatusChange(StatusTopic::Tool, "merge");
    // The descending sort puts "unzip" in row 0, so "merge" is read from row 1.
    ASSERT_TRUE(WaitUntil([&] { return Cell(view->StatusList(), 1, 2) == QString("Running"); }));
    EXPECT_EQ(Column(view->StatusList(), 0), (QStringList{"unzip", "merge"}));
}

// The process monitor reacts to job notices but ignores a change to a tree it does not show.
TEST_F(MonitorViewsTest, ProcessMonitorFollowsPublishedJobs)
{
    std::atomic<int> state{0};
    Modules().jobStatus = [&](const std::string&) { return state.load(); };
    g_god["process"]["Job_List"]["nightly"]["x"].set_int(1);
    auto* view = Open<CMonitorProcess>();
    // Only "nightly" is added by this test; the query "q1" is already in the process tree from the
    // base fixture.
    EXPECT_EQ(Column(view->StatusList(), 0), (QStringList{"nightly", "q1"}));  // Name ascending
    EXPECT_EQ(Column(view->StatusList(), 1), (QStringList{"Job", "Query"}));
    EXPECT_EQ(Cell(view->StatusList(), 0, 2), "Idle");
    const int before = view->StatusRefreshCount();
    PublishStatusChange(StatusTopic::ConfigTree, "graph");  // another tree: no refresh
    QTest::qWait(MonitorFrame::kCoalesceMs + 100);
    // The wait exceeds the merging delay, so a refresh caused by the "graph" notice would have
    // been counted by now.
    EXPECT_EQ(view->StatusRefreshCount(), before);
    // Status 0 is listed as "Idle" and 2 as "Stopping". The state is set before the thread starts,
    // so the refresh that follows the notice reads the new value.
    state = 2;
    std::thread([] { PublishStatusChange(StatusTopic::Job, "nightly"); }).join();
    ASSERT_TRUE(WaitUntil([&] { return Cell(view->StatusList(), 0, 2) == QString("Stopping"); }));
    EXPECT_EQ(view->StatusList()->item(0, 2)->background().color(), QColor(255, 100, 100));
}

// A job whose last run failed is listed "Failed" with the reason the history holds, in the cell
// itself (and its tip), as the job list says it.
TEST_F(MonitorViewsTest, ProcessMonitorSaysWhyAJobFailed)
{
    Modules().jobStatus = [](const std::string&) { return 0; };
    // An empty text means that the last run did not fail. Both jobs have status 0, so the reason
    // alone separates "Failed" from "Idle".
    Modules().jobLastFailure = [](const std::string& name) {
        return name == "nightly" ? std::string("at stage 1 : Run Rule nope : No alert nope") : std::string();
    };
    g_god["process"]["Job_List"]["nightly"]["x"].set_int(1);
    g_god["process"]["Job_List"]["weekly"]["x"].set_int(1);
    auto* view = Open<CMonitorProcess>();
    ASSERT_EQ(Column(view->StatusList(), 0), (QStringList{"nightly", "q1", "weekly"}));
    // The cell is "Failed - " followed by the tip's text, and the tip is "Last run failed "
    // followed by the reason.
    EXPECT_EQ(Cell(view->StatusList(), 0, 2), "Failed - Last run failed at stage 1 : Run Rule nope : No alert nope");
    EXPECT_EQ(view->StatusList()->item(0, 2)->toolTip(), "Last run failed at stage 1 : Run Rule nope : No alert nope");
    // Row 2 is "weekly", which has the same status as "nightly" but no reason.
    EXPECT_EQ(Cell(view->StatusList(), 2, 2), "Idle");
}

// The main frame shows one view at a time and a toolbar that fits the page in front. A view
// swapped out behaves like a hidden one: it marks itself stale and refreshes on its return.
TEST_F(MonitorViewsTest, PagesSwapToolbarsAndOnlyTheShownViewRefreshes)
{
    CMainFrame frame;
    // Built with the frame's pane as its parent and not through Open, because here SwapView
    // decides which view is shown.
    auto* environment = new CMonitorEnvironment(frame.RightPane());
    environment->OnInitialUpdate();
    frame.Document().SwapView(environment);
    frame.resize(1100, 700);
    frame.show();
    environment->OnUpdate();
    // 10424 is the "Clear" command, which belongs to the history page and is absent while the
    // status page is in front.
    EXPECT_EQ(frame.ToolbarAction(2, 10424), nullptr);
    environment->Tab()->setCurrentIndex(1);
    // The action is used on the next line, so the test must stop here if it is missing.
    ASSERT_NE(frame.ToolbarAction(2, 10424), nullptr);
    EXPECT_EQ(frame.ToolbarAction(2, 10424)->text(), "Clear");

    // Another view is shown: the environment monitor only marks itself stale.
    auto* process = new CMonitorProcess(frame.RightPane());
    process->OnInitialUpdate();
    frame.Document().SwapView(process);
    process->OnUpdate();
    EXPECT_EQ(frame.ToolbarAction(2, 10424), nullptr);  // the status page's toolbar
    const int before = environment->StatusRefreshCount();
    {
        std::lock_guard lock(mutex);
        host["10.0.0.5"] = 1;
    }
    PublishStatusChange(StatusTopic::Host, "10.0.0.5");
    ASSERT_TRUE(WaitUntil([&] { return environment->IsStale(); }));
    // The notice has been handled, as the stale flag shows, and still no refresh was made.
    EXPECT_EQ(environment->StatusRefreshCount(), before);

    // Back again: the History page's toolbar, and the row caught up.
    frame.Document().SwapView(environment);
    environment->OnUpdate();
    // The environment monitor was left on its history page, so coming back must bring "Clear" with
    // it and not the status page's toolbar.
    EXPECT_NE(frame.ToolbarAction(2, 10424), nullptr);
    EXPECT_EQ(StatusOf(environment, "Equipment", "fw1"), "Up");
}

// A piece of equipment takes its icon from the type it links to; one without a type gets the
// program's default icon.
TEST_F(MonitorViewsTest, EquipmentRowsShowTheirTypeIcon)
{
    // An image of one plain colour lets a single pixel tell which icon was used.
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const fs::path icon = dir / "fw.png";
    ASSERT_TRUE(red.save(QString::fromStdString(icon.string())));
    GodNode& type = g_god["environment"]["Admin_List"]["Firewall"];
    type["IconFile"].set_str(icon.string());
    // The type is stored as a link to its node, so the view has to follow the link to reach
    // IconFile.
    g_god["environment"]["Equip_List"]["fw1"]["EquipType"].set_link(type);
    g_god["environment"]["Equip_List"]["plain"]["IPAddr"].set_str("10.0.0.6");
    auto* view = Open<CMonitorEnvironment>();
    // Reads the middle pixel of the 16 by 16 icon in the name column, away from edges where
    // scaling could blend colours.
    auto pixel = [&](const char* name) {
        return view->StatusList()->item(view->RowOf("Equipment", name), 0)->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    EXPECT_EQ(pixel("fw1"), QColor(Qt::red));
    EXPECT_EQ(pixel("plain"), ProgramIcon(186).pixmap(16, 16).toImage().pixelColor(8, 8));
}

TEST_F(MonitorViewsTest, DashBoardShowsItsPage)
{
    // The page is copied into the test's own directory before the view is opened, because the view
    // looks for it when it initialises.
    fs::create_directories(dir / "html");
    fs::copy_file(fs::path(TESS_SOURCE_DIR) / "console/res/html/dashboardintro.htm", dir / "html/dashboardintro.htm");
    CDashBoard page;
    page.OnInitialUpdate();
    EXPECT_TRUE(page.PagePath().endsWith("html/dashboardintro.htm"));
    // Text taken from the browser shows that the page was loaded and not just that its path was
    // worked out.
    EXPECT_TRUE(page.Browser()->toPlainText().contains("Data Mapping"));
}

// Monitor > Logs shows each collect as its collector reports it, whichever session started it:
// a collect the collector runs that this session never started is "Running" (its count is -1),
// and one whose Syslog port another program holds shows the collectors module's words, in red.
TEST_F(MonitorViewsTest, LogMonitorShowsCollectsAsTheCollectorReportsThem)
{
    std::map<std::string, int> counts = {{"mine", 1}, {"theirs", -1}, {"idle", 0}};
    std::map<std::string, std::string> reported;
    for (const auto& [name, count] : counts)
        g_god["process"]["Collect_List"][name]["Equipment"].set_str("fw1");
    // count() is asked first because indexing the map with an unknown name would insert it.
    Modules().collectState = [&](const std::string& c) { return counts.count(c) ? counts[c] : 0; };
    auto* view = Open<CMonitorLog>();
    // Looks the collect up by name, so the checks do not depend on how the list is sorted.
    auto status = [&](const char* name) {
        for (int r = 0; r < view->StatusList()->rowCount(); ++r)
            if (Cell(view->StatusList(), r, 0) == QString(name))
                return Cell(view->StatusList(), r, 2);
        return QString("<none>");
    };
    EXPECT_EQ(status("mine"), "Running");
    // A count of -1 is not zero and so reads as "Running"; only 0 gives "Idle".
    EXPECT_EQ(status("theirs"), "Running");
    EXPECT_EQ(status("idle"), "Idle");
    // The collectors module's own words: the collector could not open the port of "theirs".
    Modules().collectStateText = [&](const std::string& c) {
        // Once the module supplies words, they take precedence over the count: "theirs" still has
        // -1 but now shows "Port in use".
        return c == "theirs" ? std::string("Port in use") : counts[c] != 0 ? std::string("Running") : std::string("Idle");
    };
    PublishStatusChange(StatusTopic::Collect, "theirs");
    ASSERT_TRUE(WaitUntil([&] { return status("theirs") == QString("Port in use"); })) << status("theirs").toStdString();
    EXPECT_EQ(status("mine"), "Running");
    EXPECT_EQ(status("idle"), "Idle");
}

} // namespace
} // namespace admintest

namespace admintest {
namespace {

// Whatever state the collectors module reports, Monitor > Environment and Monitor > Logs show it
// whole: the status column grows to the longest word it holds, when the view opens and when a
// change comes later.
TEST_F(MonitorViewsTest, StatusWordsTheCollectorReportsShowWhole)
{
    g_god["process"]["Collect_List"]["k1"]["Equipment"].set_str("fw1");
    g_god["process"]["Collect_List"]["k2"]["Equipment"].set_str("fw1");
    std::map<std::string, std::string> collects = {{"k1", "Running"}, {"k2", "Idle"}};
    // The map is local to the test but read through Get, so it is guarded by the fixture's mutex
    // like the others.
    Modules().collectStateText = [&](const std::string& c) { return Get(collects, c, "Idle"); };
    auto* environment = Open<CMonitorEnvironment>();
    auto* logs = Open<CMonitorLog>();
    // A column is wide enough when it is at least the size hint of its contents. The cast is
    // needed because QTableView makes sizeHintForColumn protected, while it is public in
    // QAbstractItemView.
    auto shownWhole = [](QTableWidget* list, int column) {
        return list->columnWidth(column) >= static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column);
    };
    auto logStatus = [&](const char* name) {
        for (int r = 0; r < logs->StatusList()->rowCount(); ++r)
            if (Cell(logs->StatusList(), r, 0) == QString(name))
                return Cell(logs->StatusList(), r, 2);
        return QString("<none>");
    };
    // The collector's words arrive after the views opened...
    {
        std::lock_guard lock(mutex);
        run["10.0.0.2"] = "Running - port in use";
        collects["k2"] = "Port in use";
    }
    PublishStatusChange(StatusTopic::CollectorRun, "10.0.0.2");
    PublishStatusChange(StatusTopic::Collect, "k2");
    // The two views refresh separately, so each change is waited for by itself before the widths
    // are measured.
    ASSERT_TRUE(WaitUntil([&] { return StatusOf(environment, "Collector", "col2") == QString("Running - port in use"); }))
        << StatusOf(environment, "Collector", "col2").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return logStatus("k2") == QString("Port in use"); })) << logStatus("k2").toStdString();
    EXPECT_TRUE(shownWhole(environment->StatusList(), 4)) << environment->StatusList()->columnWidth(4);
    EXPECT_TRUE(shownWhole(logs->StatusList(), 2)) << logs->StatusList()->columnWidth(2);
    // ... and are there when they open.
    views.clear();
    // Clearing `views` destroyed both old views, so the pointers must be set again before use.
    // logStatus captures `logs` by reference and therefore reads the new view.
    environment = Open<CMonitorEnvironment>();
    logs = Open<CMonitorLog>();
    // No waiting this time: Open has already filled the rows, so the long words must be there and
    // fit at once.
    EXPECT_EQ(StatusOf(environment, "Collector", "col2"), QString("Running - port in use"));
    EXPECT_EQ(logStatus("k2"), QString("Port in use"));
    EXPECT_TRUE(shownWhole(environment->StatusList(), 4)) << environment->StatusList()->columnWidth(4);
    EXPECT_TRUE(shownWhole(logs->StatusList(), 2)) << logs->StatusList()->columnWidth(2);
}

} // namespace
} // namespace admintest
