// The live collects view offscreen against a real headless collector fed by logger(1):
// out-of-date question, upload and reload, lines with field marks, set counts against awk,
// the source file, and the stop.
#include "collector/CollectorTestUtil.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodLoad.h"
#include "console/Environment/EnvTestSupport.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/collectors/CollectorsModule.h"
#include "console/collectors/CollectorsTestUtil.h"
#include "console/collectors/HeadlessCollector.h"
#include "console/collectors/LiveCollects.h"
#include "console/collectors/ThreadScanner.h"
#include "console/collectors/ui/CLogCollect.h"
#include "console/collectors/ui/CLogCollectDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/frame/HistoryManager.h"
#include "support/FileSizeLimit.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>

using namespace envtest;
namespace fs = std::filesystem;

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

std::string Shell(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    if (p)
        ::pclose(p);
    return out;
}

class LiveView : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.Set("Collector_List", "c1", "IPAddr", "127.0.0.1");
        f.Set("Equip_List", "e1", "IPAddr", "127.0.0.1");
        f.Set("Equip_List", "e1", "PortNumber", std::to_string(syslogPort));
        f.Link("Equip_List", "e1", "Collector", "Collector_List", "c1");
        GodNode& k = g_god["process"]["Collect_List"]["k1"];
        k["Equipment"].set_str("e1");
        k["Filter"].set_str("(NoType)->fail");
        for (const char* key : {"SaveOriginal", "DisplayOriginal"})
            k[key].set_str("true");
        for (const char* key : {"SaveFiltered", "DisplayFiltered"})
            k[key].set_str("false");
        GodNode loaded;
        ASSERT_TRUE(god_load_text(collector_test::ConfigText("127.0.0.1", {}, {}), loaded).ok);
        g_god["Logs"].assign(loaded["Logs"]);
        g_god["admin"]["monitor_port"].set_int(commandPort);
        g_god["admin"]["files_transfert_port"].set_int(collector_test::FreePort());
        f.Login();
        SetEnvironmentContextOverride(&f.context);
        CLogCollect::SetResultFolder(results.path());
        InstallModalHook([](QDialog&) { return 0; });
    }
    void TearDown() override
    {
        view.reset();
        CollectorsModule::SetPoller(nullptr);
        poller.reset();
        collector.reset();
        CLogCollect::SetResultFolder({});
        SetEnvironmentContextOverride(nullptr);
        InstallModalHook({});
    }
    // A collector serving e1, and the poller connected to it.
    void ConnectCollector()
    {
        collector = std::make_unique<collectors_test::HeadlessCollector>(
            "127.0.0.1", commandPort,
            collector_test::ConfigText("127.0.0.1", {{"e1", "127.0.0.1", std::to_string(syslogPort)}}, {}));
        ASSERT_TRUE(collector->ready());
        poller = StartPoller();
        ASSERT_EQ(poller->IsConnected("127.0.0.1"), 1);
    }
    // The view, and k1 started from it on the connected collector (the configuration uploaded
    // when asked).
    void StartK1()
    {
        view = std::make_unique<CLogCollect>();
        view->OnInitialUpdate();
        f.prompt.answers.push_back(PROMPT_YES);
        view->StartCollect("k1");
        ASSERT_EQ(view->Tabs()->count(), 2) << f.LastText() << collector->Log();
        ASSERT_TRUE(collector->WaitForLog("Server: [COLLECT 1 k1]"));
        // The state shown is the collector's, which its list of collects brings.
        ASSERT_TRUE(Pump([&] { return view->StatusLabel()->text() == "Running"; }, 10000))
            << view->StatusLabel()->text().toStdString();
    }
    std::shared_ptr<ThreadScanner> StartPoller()
    {
        ThreadScanner::Options o;
        o.god = &g_god;
        o.godLock = GodLock();
        o.hostState = [this](const std::string&) { return reachable.load(); };
        o.configFolder = f.Folder();
        o.liveQueueLimit = liveQueueLimit;
        o.scanPeriodMs = scanPeriodMs;
        auto poller = std::make_shared<ThreadScanner>(o);
        CollectorsModule::SetPoller(poller);
        return poller;
    }

    EnvFixture f;
    collector_test::WorkDir results;
    int commandPort = collector_test::FreePort();
    int syslogPort = collector_test::FreePort(SOCK_DGRAM);
    std::size_t liveQueueLimit = ThreadScanner::kLiveQueueLimit;
    int scanPeriodMs = ThreadScanner::kScanPeriodMs;
    std::atomic<int> reachable{-1};   // the host state the poller reads for every address
    std::unique_ptr<collectors_test::HeadlessCollector> collector;
    std::shared_ptr<ThreadScanner> poller;
    std::unique_ptr<CLogCollect> view;
};

TEST_F(LiveView, OutOfDateAnsweredNoStartsNothing)
{
    ASSERT_NO_FATAL_FAILURE(ConnectCollector());
    view = std::make_unique<CLogCollect>();
    view->OnInitialUpdate();
    ASSERT_EQ(view->CollectList()->rowCount(), 1);
    EXPECT_EQ(view->CollectList()->item(0, 1)->text(), "c1");
    EXPECT_EQ(view->CollectList()->item(0, 2)->text(), "None");
    EXPECT_EQ(view->CollectList()->item(0, 7)->text(), "Original");
    f.prompt.answers.push_back(PROMPT_NO);
    view->StartCollect("k1");
    EXPECT_EQ(f.LastText(), "The collector is not up-to-date.\nDo you want to upload the configuration ?");
    EXPECT_EQ(view->Tabs()->count(), 1);
    EXPECT_EQ(poller->GetCollectState("k1"), 0);
    EXPECT_EQ(collector->Log().find("COLLECT 1 k1"), std::string::npos);
}

TEST_F(LiveView, LoggerLinesAppearLiveWithMarksAndStopSendsCollectZero)
{
    if (std::system("command -v logger >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "logger is not installed";
    ASSERT_NO_FATAL_FAILURE(ConnectCollector());
    ASSERT_TRUE(collectors_test::WaitFor([&] { return poller->GetIPConf("127.0.0.1") == "Configured"; }));
    ASSERT_TRUE(poller->SendRun("127.0.0.1"));
    view = std::make_unique<CLogCollect>();
    view->resize(1000, 500);
    view->OnInitialUpdate();
    f.prompt.answers.push_back(PROMPT_YES);   // upload the configuration
    view->StartCollect("k1");
    ASSERT_EQ(view->Tabs()->count(), 2) << f.LastText() << collector->Log();
    EXPECT_EQ(view->Tabs()->tabText(1), "k1");
    // (The collector may answer with its checksum of before for a moment while it reloads.)
    EXPECT_TRUE(Pump([&] { return poller->QueryUpToDate("127.0.0.1") == "Up-To-Date"; }, 15000))
        << poller->QueryUpToDate("127.0.0.1");
    ASSERT_TRUE(collector->WaitForLog("Server: [COLLECT 1 k1]"));
    EXPECT_TRUE(Pump([&] { return view->StatusLabel()->text() == "Running"; }, 10000))
        << view->StatusLabel()->text().toStdString();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const char* users[] = {"root", "admin", "guest"};
    int sent = 0;
    for (const char* format : {"--rfc3164", "--rfc5424"}) {
        for (const char* user : users) {
            for (const char* text : {"Failed password for %s from 10.0.0.9 port 22", "Accepted key for %s"}) {
                char message[128];
                std::snprintf(message, sizeof message, text, user);
                const std::string command = "logger -d -n 127.0.0.1 -P " + std::to_string(syslogPort) + " " +
                                            format + " -t sshd '" + message + "'";
                ASSERT_EQ(std::system(command.c_str()), 0);
                ++sent;
            }
        }
    }
    const int32_t run = view->Session()->RunOf("k1");
    HitLineList& list = view->Lines()->List();
    ASSERT_TRUE(Pump([&] { return list.GetLineCount(3, run) == sent; })) << list.GetLineCount(3, run);
    const fs::path source = results.path() / "tmp" / "source_k1";
    const int matched = std::stoi(Shell("awk '/Failed password for [^ ]+ /' '" + source.string() + "' | wc -l"));
    const int total = std::stoi(Shell("wc -l < '" + source.string() + "'"));
    EXPECT_EQ(total, sent);
    EXPECT_EQ(matched, 6);
    EXPECT_EQ(list.GetLineCount(1, run), matched);
    EXPECT_EQ(list.GetLineCount(2, run), total - matched);
    // The matched lines carry a field mark; the tab tip counts them.
    list.ShowLineSet(1);
    list.FillCache(0, 0);
    CachedRow row;
    ASSERT_TRUE(list.GetRow(0, row));
    EXPECT_NE(row.text.find("Failed password for root"), std::string::npos);
    EXPECT_NE(view->TabTip("k1").find("Matched Lines: 6"), std::string::npos) << view->TabTip("k1");
    view->show();
    view->Lines()->UpdateStatus(true);
    QApplication::processEvents();
    QDir().mkpath(QString::fromUtf8(TESS_BINARY_DIR) + "/screenshots");
    EXPECT_TRUE(view->grab().save(QString::fromUtf8(TESS_BINARY_DIR) + "/screenshots/collect-live-tab.png"));

    // The saved original lines (downloaded like the reference logs do it) hold them too.
    view->StopCollect("k1", true, false, true);
    EXPECT_TRUE(collector->WaitForLog("Server: [COLLECT 0 k1]"));
    EXPECT_TRUE(Pump([&] { return view->StatusLabel()->text() == "Idle"; }, 10000))
        << view->StatusLabel()->text().toStdString();
    EXPECT_FALSE(view->Session()->HasListener("127.0.0.1"));
    std::string name;
    ASSERT_TRUE(collectors_test::WaitFor([&] {
        poller->SendFiles("127.0.0.1");
        for (const auto& [file, info] : poller->GetCollectorFiles("127.0.0.1"))
            if (file.rfind("k1_org", 0) == 0)
                name = file;
        return !name.empty();
    }));
    std::string error;
    ASSERT_TRUE(poller->DownloadCollectorFile("127.0.0.1", name, results.path() / "org.log", &error)) << error;
    EXPECT_EQ(std::stoi(Shell("wc -l < '" + (results.path() / "org.log").string() + "'")), sent);
}

// Lines that cannot be written (the file size limit reached, as on a full disk) stop the collect
// as a stop would, on the collector too, and the user sees the file.
TEST_F(LiveView, WriteFailureStopsTheCollectAndNamesTheFile)
{
    ASSERT_NO_FATAL_FAILURE(ConnectCollector());
    ASSERT_TRUE(collectors_test::WaitFor([&] { return poller->GetIPConf("127.0.0.1") == "Configured"; }));
    ASSERT_TRUE(poller->SendRun("127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(StartK1());
    f.history.clear();
    const std::size_t asked = f.prompt.asked.size();

    // The lines as the listener hands them over, in batches, until a write fails.
    const std::vector<std::string> batch(256, "Collect,Network,k1,x");
    {
        tess_test::FileSizeLimit limit(96 * 1024);
        ASSERT_TRUE(limit.Set());
        for (int i = 0; i < 400 && view->Session()->IsRunning("k1"); ++i)
            view->Session()->HandleMessages(batch);
    }
    EXPECT_FALSE(view->Session()->IsRunning("k1"));
    const std::string message =
        "Cannot write the file : " + (results.path() / "tmp" / "session_k1a").string();
    ASSERT_TRUE(Pump([&] { return f.LastText() == message; })) << f.LastText();
    EXPECT_EQ(f.prompt.asked.size(), asked + 1);
    EXPECT_TRUE(collector->WaitForLog("Server: [COLLECT 0 k1]"));
    // The state shown is the collector's, which its next list of collects brings.
    EXPECT_TRUE(Pump([&] { return view->StatusLabel()->text() == "Idle"; }, 10000))
        << view->StatusLabel()->text().toStdString();
    EXPECT_FALSE(view->Session()->HasListener("127.0.0.1"));
    ASSERT_EQ(f.history.size(), 1u);
    EXPECT_EQ(f.history[0].action, HIST_STOP);
    EXPECT_EQ(f.history[0].item, "k1");
    // The tab and what was written stay.
    EXPECT_EQ(view->Tabs()->count(), 2);
    EXPECT_GT(view->Lines()->List().GetLineCount(3, view->Session()->RunOf("k1")), 1000);
}

// The collect ends with its collector's link: the shown tab says so by itself, with no
// other tab or view chosen in between, and its tip too.
TEST_F(LiveView, ShownCollectTurnsIdleWhenItsCollectorGoes)
{
    ASSERT_NO_FATAL_FAILURE(ConnectCollector());
    ASSERT_NO_FATAL_FAILURE(StartK1());
    ASSERT_EQ(view->Tabs()->currentIndex(), 1);

    collector->Kill(SIGKILL);
    EXPECT_TRUE(Pump([&] { return view->StatusLabel()->text() == "Idle"; })) << view->StatusLabel()->text().toStdString();
    EXPECT_EQ(poller->GetCollectState("k1"), 0);
    EXPECT_NE(view->Tabs()->tabToolTip(1).indexOf("Status : Stopped"), -1) << view->Tabs()->tabToolTip(1).toStdString();
    EXPECT_EQ(view->Tabs()->currentIndex(), 1);
}

TEST_F(LiveView, CollectDialogRulesOffscreen)
{
    CLogCollectDlg dlg(QStringLiteral("Log Collect New"), {}, "admins");
    ASSERT_TRUE(dlg.Opened());
    EXPECT_EQ(dlg.EquipmentBox()->currentText(), "e1");
    EXPECT_EQ(dlg.AssignedEdit()->text(), "[collector] : c1");
    EXPECT_EQ(dlg.FilterBox()->currentText(), "(NoType)->fail");
    dlg.FilterBox()->setCurrentIndex(dlg.FilterBox()->findText("(NO FILTER)"));
    EXPECT_FALSE(dlg.SaveFiltered()->isEnabled());
    dlg.DisplayOriginal()->click();
    EXPECT_TRUE(dlg.DisplayOriginal()->isChecked());
    dlg.DisplayOriginal()->click();
    EXPECT_FALSE(dlg.DisplayOriginal()->isChecked());
    dlg.NameEdit()->setText("k1");
    dlg.OnOK();
    EXPECT_EQ(f.LastText(), "Collect \"k1\" already exists, please choose another name");
    dlg.NameEdit()->setText("k2");
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(g_god["process"]["Collect_List"]["k2"]["Filter"].str_value(), "(NO FILTER)");
}

}  // namespace

namespace {

TEST_F(LiveView, RefusalsAndMessagesOfTheCollectCommands)
{
    collectors_test::FakeCollector peer("127.0.0.1", commandPort);
    g_god["process"]["Collect_List"]["plain"]["Equipment"].set_str("e1");
    g_god["process"]["Collect_List"]["plain"]["Filter"].set_str("(NO FILTER)");
    g_god["process"]["Collect_List"]["lost"]["Equipment"].set_str("gone");
    f.SetLevel(g_god["process"]["Collect_List"], 2);
    poller = StartPoller();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return peer.connected(); }));
    view = std::make_unique<CLogCollect>();
    view->OnInitialUpdate();
    QTableWidget* list = view->CollectList();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(1, 0)->text(), "lost");
    EXPECT_EQ(list->item(1, 1)->text(), "");   // equipment not declared: empty columns
    EXPECT_EQ(list->item(1, 2)->text(), "");
    // No selection.
    list->clearSelection();
    view->OnCollectCommand(10244);
    EXPECT_EQ(f.LastText(), "No selected item");
    // A running collect is neither edited nor deleted.
    ASSERT_TRUE(poller->StartCollect("127.0.0.1", "k1"));
    list->selectRow(0);
    view->OnCollectCommand(10242);
    EXPECT_EQ(f.LastText(), "Impossible to edit : Collect is running");
    view->OnCollectCommand(10243);
    EXPECT_EQ(f.LastText(), "Impossible to delete : Collect is running");
    // A collect without collector.
    view->StartCollect("lost");
    EXPECT_EQ(f.LastText(), "Error Starting Collect: Collector Not Found.");
    // A tab without matched lines and without log format.
    ASSERT_TRUE(view->CreateCollectTab("plain"));
    view->ShowTab("plain");
    view->OnCollectCommand(10296);
    EXPECT_EQ(f.LastText(), "No matched results to save");
    view->ViewGraph();
    EXPECT_EQ(f.LastText(), "No filter specified, can not display graph");
    EXPECT_NE(view->TabTip("plain").find("Run on : c1"), std::string::npos) << view->TabTip("plain");
    // Stop of a collect that is not running; Delete on a collect tab does nothing.
    view->StopCollect("plain", true, true, true);
    EXPECT_EQ(f.LastText(), "This Collect is already stopped");
    view->OnCollectCommand(10243);
    EXPECT_TRUE(g_god["process"]["Collect_List"].has_key("plain"));
    view->OnCollectCommand(10297);
    EXPECT_EQ(view->Tabs()->count(), 1);
    // A collect the collector runs on its own (-1): deleted after a stop without question.
    peer.SendMessage("Info,LISTCOLLECT:127.0.0.1(e1)[plain/1/0/0/0;]:");
    ASSERT_TRUE(collectors_test::WaitFor([&] { return poller->GetCollectState("plain") == -1; }));
    view->RefreshList(0);
    list->selectRow(2);
    ASSERT_EQ(view->SelectedName(), "plain");
    f.prompt.answers.push_back(PROMPT_YES);
    view->OnCollectCommand(10243);
    EXPECT_TRUE(peer.WaitCommand("COLLECT 0 plain"));
    EXPECT_FALSE(g_god["process"]["Collect_List"].has_key("plain"));
}

// The Collect list has a Status column with each collect's state as its collector reports it,
// whole, also for the collects this console did not start (an earlier session started them and
// the collector goes on running them): one on a free port "Running", one whose Syslog port
// another program holds "Port in use", one not run "Idle". A double-click on the running one
// says it runs, as the list now shows.
TEST_F(LiveView, CollectListShowsTheStateTheCollectorReports)
{
    const int heldPort = collector_test::FreePort(SOCK_DGRAM);
    const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    at.sin_port = htons(static_cast<uint16_t>(heldPort));
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    f.Set("Equip_List", "e2", "IPAddr", "127.0.0.1");
    f.Set("Equip_List", "e2", "PortNumber", std::to_string(heldPort));
    f.Link("Equip_List", "e2", "Collector", "Collector_List", "c1");
    for (const auto& [name, equipment] : {std::pair{"k2", "e2"}, std::pair{"k3", "e1"}}) {
        GodNode& k = g_god["process"]["Collect_List"][name];
        k["Equipment"].set_str(equipment);
        k["Filter"].set_str("(NO FILTER)");
    }
    collector = std::make_unique<collectors_test::HeadlessCollector>(
        "127.0.0.1", commandPort,
        collector_test::ConfigText("127.0.0.1",
                                   {{"e1", "127.0.0.1", std::to_string(syslogPort)},
                                    {"e2", "127.0.0.1", std::to_string(heldPort)}},
                                   {{"k1", "e1", true, false, false, false},
                                    {"k2", "e2", true, false, false, false},
                                    {"k3", "e1", true, false, false, false}}));
    ASSERT_TRUE(collector->ready()) << collector->Log();
    {
        // An earlier session starts k1 and k2, then ends; the collector goes on running them.
        auto earlier = StartPoller();
        ASSERT_EQ(earlier->IsConnected("127.0.0.1"), 1);
        ASSERT_TRUE(earlier->SendRun("127.0.0.1"));
        ASSERT_TRUE(earlier->StartCollect("127.0.0.1", "k1"));
        ASSERT_TRUE(earlier->StartCollect("127.0.0.1", "k2"));
        ASSERT_TRUE(collectors_test::WaitFor([&] { return earlier->CollectStateText("k2") == ThreadScanner::kPortInUse; }))
            << collector->Log();
        CollectorsModule::SetPoller(nullptr);
        earlier->Stop();
    }
    poller = StartPoller();
    ASSERT_EQ(poller->IsConnected("127.0.0.1"), 1);
    poller->Start();
    view = std::make_unique<CLogCollect>();
    view->resize(1000, 400);
    view->OnInitialUpdate();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QTableWidget* list = view->CollectList();
    ASSERT_EQ(list->horizontalHeaderItem(CLogCollect::kStatusColumn)->text(), "Status");
    auto status = [&](const char* name) {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == name)
                return list->item(r, CLogCollect::kStatusColumn)->text();
        return QString("<none>");
    };
    // The states come with the collector's list of collects, without a click.
    EXPECT_TRUE(Pump([&] {
        return status("k1") == "Running" && status("k2") == ThreadScanner::kPortInUse && status("k3") == "Idle";
    })) << status("k1").toStdString() << " / " << status("k2").toStdString() << " / " << status("k3").toStdString();
    EXPECT_EQ(poller->GetCollectState("k1"), -1);   // started by no module of this session
    EXPECT_GE(list->columnWidth(CLogCollect::kStatusColumn),
              static_cast<QAbstractItemView*>(list)->sizeHintForColumn(CLogCollect::kStatusColumn));
    int k1Row = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0)->text() == "k1")
            k1Row = r;
    ASSERT_GE(k1Row, 0);
    const QPoint cell = list->visualRect(list->model()->index(k1Row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(f.LastText(), "Impossible to edit : Collect is running");
    // Stopped from this session: the list says so by itself.
    ASSERT_TRUE(poller->StopCollect("127.0.0.1", "k2"));
    EXPECT_TRUE(Pump([&] { return status("k2") == "Idle"; })) << status("k2").toStdString();
    ::close(other);
}

// "View Graph" on a collect's tab opens the graph dialog in run mode: the
// chart it views follows the collect's data as it arrives.
TEST_F(LiveView, ViewGraphOfACollectOpensTheDialogInRunMode)
{
    collectors_test::FakeCollector peer("127.0.0.1", commandPort);
    poller = StartPoller();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return peer.connected(); }));
    view = std::make_unique<CLogCollect>();
    view->resize(1000, 500);
    view->OnInitialUpdate();
    view->show();
    struct Graphed {
        CaptureSet* set = nullptr;
        int runMode = -1;
    } graphed;
    CLogCollect::SetViewGraphHook([&graphed](CaptureSet& set, QWidget*, int runMode) {
        graphed.set = &set;
        graphed.runMode = runMode;
    });
    struct Unhook {
        ~Unhook() { CLogCollect::SetViewGraphHook({}); }
    } unhook;
    ASSERT_TRUE(view->CreateCollectTab("k1")) << f.LastText();
    view->ShowTab("k1");
    ASSERT_TRUE(view->GraphButton()->isVisible());
    QTest::mouseClick(view->GraphButton(), Qt::LeftButton);
    EXPECT_EQ(graphed.set, view->Session()->CaptureOf("k1"));
    EXPECT_EQ(graphed.runMode, 1);
}

// Lines that come faster than the console's queue takes them (a queue of one line here, so a
// receive block of several lines overflows it): every line that reached the console is either
// in the tab's run or in the count the tab shows, and the stop records that count in the
// history. The user picks the collect, runs it, switches tabs and stops it.
TEST_F(LiveView, DroppedLinesAreCountedOnTheTabAndRecordedByTheStop)
{
    liveQueueLimit = 1;
    ASSERT_NO_FATAL_FAILURE(ConnectCollector());
    ASSERT_TRUE(collectors_test::WaitFor([&] { return poller->GetIPConf("127.0.0.1") == "Configured"; }));
    ASSERT_TRUE(poller->SendRun("127.0.0.1"));
    view = std::make_unique<CLogCollect>();
    view->resize(1000, 500);
    view->OnInitialUpdate();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    // The collect chosen with the mouse, then the toolbar's Run.
    QTableWidget* list = view->CollectList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_EQ(view->SelectedName(), "k1");
    f.prompt.answers.push_back(PROMPT_YES);   // upload the configuration
    ASSERT_TRUE(view->OnRoutedCommand(10244, ""));
    ASSERT_EQ(view->Tabs()->count(), 2) << f.LastText() << collector->Log();
    ASSERT_TRUE(collector->WaitForLog("Server: [COLLECT 1 k1]"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(syslogPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 20000; ++i) {
        const std::string line =
            "<38>Dec  1 10:00:00 web sshd[1]: Failed password for root from 10.0.0.9 port " + std::to_string(i);
        ::sendto(fd, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ::close(fd);

    const int32_t run = view->Session()->RunOf("k1");
    auto shown = [&] { return static_cast<std::uint64_t>(view->Lines()->List().GetLineCount(3, run)); };
    auto dropped = [&] { return view->Session()->DroppedOf("k1"); };
    // Settled: nothing more arrives for half a second and every line that came is accounted for.
    std::uint64_t received = 0;
    int quiet = 0;
    ASSERT_TRUE(Pump(
        [&] {
            const std::uint64_t now = poller->ForwardedReceived();
            quiet = now == received && shown() + dropped() == now ? quiet + 1 : 0;
            received = now;
            return quiet >= 50;
        },
        30000))
        << received << " received, " << shown() << " shown, " << dropped() << " dropped";
    ASSERT_GT(received, 0u);
    EXPECT_EQ(shown() + dropped(), received);

    const std::uint64_t lost = dropped();
    RecordProperty("received", std::to_string(received));
    RecordProperty("dropped", std::to_string(lost));
    const std::string count = "Dropped lines: " + std::to_string(lost);
    EXPECT_EQ(view->DroppedLabel()->isVisible(), lost > 0);
    if (lost > 0) {
        EXPECT_EQ(view->DroppedLabel()->text().toStdString(), count);
        EXPECT_NE(view->TabTip("k1").find(count), std::string::npos) << view->TabTip("k1");
    } else {
        EXPECT_EQ(shown(), received);
    }
    // The count belongs to the collect's tab: gone on the list, back on the tab.
    QTabBar* tabs = view->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    ASSERT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(view->DroppedLabel()->isVisible());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(view->DroppedLabel()->isVisible(), lost > 0);
    if (lost > 0) {
        EXPECT_EQ(view->DroppedLabel()->text().toStdString(), count);
    }

    // The toolbar's Stop, confirmed: the history's Stop entry carries the count.
    f.history.clear();
    f.prompt.answers.push_back(PROMPT_YES);
    ASSERT_TRUE(view->OnRoutedCommand(10234, ""));
    EXPECT_TRUE(collector->WaitForLog("Server: [COLLECT 0 k1]"));
    ASSERT_EQ(f.history.size(), 1u);
    EXPECT_EQ(f.history[0].action, HIST_STOP);
    EXPECT_EQ(f.history[0].item, "k1");
    EXPECT_EQ(f.history[0].text, lost > 0 ? count : std::string());
}

}  // namespace

#include "console/collectors/ui/CCollControl.h"
#include "console/frame/ui/CTransferProgressDlg.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

TEST_F(LiveView, ControlDialogUpdatesTheConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(ConnectCollector());
    CCollControl control(poller);
    control.SetCollectorName("c1");
    ASSERT_TRUE(control.ListenConnection("127.0.0.1"));
    control.show();
    ASSERT_TRUE(Pump([&] { return control.UpdateButton()->isEnabled(); }));
    QTest::mouseClick(control.UpdateButton(), Qt::LeftButton);
    bool shown = false, said = false;
    for (int r = 0; r < control.Results()->rowCount(); ++r) {
        shown = shown || control.Results()->item(r, 0)->text().startsWith(QStringLiteral("UPLCONF c1_godconf.gcf "));
        said = said || control.Results()->item(r, 1)->text() ==
                           QStringLiteral("Configuration uploaded; the collector restarts with it");
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(said);   // the upload's end says how it went
    // The collector reloads; its STATUS replies enable the buttons again.
    ASSERT_TRUE(collector->WaitForLog("Restarting collector."));
    ASSERT_TRUE(Pump([&] { return control.OkButton()->isEnabled() && control.UpdateButton()->isEnabled(); }));
    // (The collector may answer with its checksum of before for a moment while it reloads.)
    EXPECT_TRUE(Pump([&] { return poller->QueryUpToDate("127.0.0.1") == "Up-To-Date"; }, 15000))
        << poller->QueryUpToDate("127.0.0.1");
    control.done(QDialog::Accepted);
}

// Update Configuration, then Cancel in its progress dialog answered Yes: the dialog shows the bytes
// sent of the file before, the upload stops at once and is said cancelled, and the collector
// keeps the configuration it has. The transfer port is held by a listener that never reads and
// the configuration is large, so the send is still under way when Cancel is clicked.
TEST_F(LiveView, CancellingAnUploadStopsItAndSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(ConnectCollector());
    GodNode& environment = g_god["environment"];
    for (int i = 0; i < 60000; ++i) {
        GodNode& e = environment["Equip_List"]["bulk" + std::to_string(i)];
        e["IPAddr"].set_str("127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250));
        e["PortNumber"].set_str(std::to_string(syslogPort));
        e["Collector"].set_link(environment["Collector_List"]["c1"]);
    }
    const fs::path collectorConf = collector->dir().cfg() / "TessaronConfiguration.gcf";
    const std::string confBefore = collector_test::ReadFile(collectorConf);
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    const int one = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(poller->TransferPort()));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(holder, 4), 0);

    CCollControl control(poller);
    control.SetCollectorName("c1");
    ASSERT_TRUE(control.ListenConnection("127.0.0.1"));
    control.show();
    ASSERT_TRUE(Pump([&] { return control.UpdateButton()->isEnabled(); }));
    QString counterShown, question;
    InstallModalHook([&](QDialog& dialog) {
        auto* progress = qobject_cast<CTransferProgressDlg*>(&dialog);
        if (!progress)
            return 0;
        progress->open();
        Pump([&] { return !progress->CounterText().isEmpty(); }, 30000);
        counterShown = progress->CounterText();
        QPushButton* cancel = nullptr;
        for (QPushButton* button : progress->findChildren<QPushButton*>())
            if (button->isVisible())
                cancel = button;
        if (!cancel)
            return 0;
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        QTest::mouseClick(cancel, Qt::LeftButton);
        Pump([&] { return !progress->isVisible(); }, 10000);
        return progress->result();
    });
    QTest::mouseClick(control.UpdateButton(), Qt::LeftButton);
    ::close(holder);
    EXPECT_EQ(question, QStringLiteral("Cancel Upload ?"));
    EXPECT_TRUE(counterShown.contains(QStringLiteral(" of "))) << counterShown.toStdString();
    bool said = false;
    for (int r = 0; r < control.Results()->rowCount(); ++r)
        said = said || control.Results()->item(r, 1)->text() ==
                           QStringLiteral("The upload was cancelled; the collector keeps the configuration it has");
    EXPECT_TRUE(said);
    EXPECT_EQ(collector_test::ReadFile(collectorConf), confBefore);
    control.done(QDialog::Accepted);
}

}  // namespace

namespace {

// Datagrams "seq=NNNNNN" numbered from `next` on to the collector's Syslog port.
void SendNumbered(int port, int& next, int count)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i, ++next) {
        char line[96];
        std::snprintf(line, sizeof line, "<38>Dec  1 10:00:00 web app[1]: seq=%06d", next);
        ::sendto(fd, line, std::strlen(line), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (i % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));   // no loss in the kernel's buffer
    }
    ::close(fd);
}

// The sequence numbers of a file's lines, in order.
std::vector<int> Numbers(const fs::path& file)
{
    std::vector<int> out;
    std::istringstream in(collector_test::ReadFile(file));
    for (std::string line; std::getline(in, line);)
        if (const auto at = line.find("seq="); at != std::string::npos)
            out.push_back(std::stoi(line.substr(at + 4, 6)));
    return out;
}

// Each of 0 .. n-1 once, in order; the first fault named.
std::string SequenceFault(const std::vector<int>& numbers, int n)
{
    for (int i = 0; i < static_cast<int>(numbers.size()); ++i)
        if (numbers[static_cast<std::size_t>(i)] != i)
            return "line " + std::to_string(i) + " is seq " + std::to_string(numbers[static_cast<std::size_t>(i)]);
    if (static_cast<int>(numbers.size()) != n)
        return std::to_string(numbers.size()) + " lines instead of " + std::to_string(n);
    return {};
}

QString Rows(QTableWidget* table)
{
    QString out;
    for (int r = 0; r < table->rowCount(); ++r)
        out += table->item(r, 0)->text() + " | " + table->item(r, 1)->text() + "\n";
    return out;
}

// A collect runs in its tab, started with the mouse and the toolbar's Run. The collector is
// killed (SIGKILL, or ended by SIGTERM) and started again on its folder: it runs the collect again by itself and saves
// lines before the console's link is back. The tab follows without a click: it reads Running
// again, the lines saved meanwhile are fetched in their place and said in the tab, and the new
// lines follow. Then the configuration is uploaded from the Control dialog: the collector restarts
// with it, the dialog says so, and the tab still reads Running and takes the next lines.
class LiveViewRestart : public LiveView, public ::testing::WithParamInterface<int> {};

TEST_P(LiveViewRestart, TabFollowsTheCollectorAcrossAKillAndAnUpload)
{
    scanPeriodMs = 200;
    ASSERT_NO_FATAL_FAILURE(ConnectCollector());
    poller->Start();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return poller->GetIPConf("127.0.0.1") == "Configured"; }));
    ASSERT_TRUE(poller->SendRun("127.0.0.1"));
    view = std::make_unique<CLogCollect>();
    view->resize(1000, 500);
    view->OnInitialUpdate();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QTableWidget* list = view->CollectList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_EQ(view->SelectedName(), "k1");
    f.prompt.answers.push_back(PROMPT_YES);   // upload the configuration
    ASSERT_TRUE(view->OnRoutedCommand(10244, ""));
    ASSERT_EQ(view->Tabs()->count(), 2) << f.LastText() << collector->Log();
    ASSERT_TRUE(collector->WaitForLog("Server: [COLLECT 1 k1]"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const int32_t run = view->Session()->RunOf("k1");
    auto shown = [&] { return view->Lines()->List().GetLineCount(3, run); };
    const fs::path source = results.path() / "tmp" / "source_k1";
    const fs::path saved = collector->dir().logs() / "k1_org.log";
    int next = 0;
    SendNumbered(syslogPort, next, 200);
    ASSERT_TRUE(Pump([&] { return shown() == 200; })) << shown();

    // Killed once it saved what it forwarded; while the console cannot reach it, it comes back and
    // saves 300 lines.
    ASSERT_TRUE(Pump([&] { return Numbers(saved).size() == 200; })) << Numbers(saved).size();
    reachable = 0;
    collector->Kill(GetParam());
    ASSERT_TRUE(Pump([&] { return view->StatusLabel()->text() == "Idle"; }))
        << view->StatusLabel()->text().toStdString() << " state " << poller->GetCollectState("k1") << " connected "
        << poller->IsConnected("127.0.0.1") << " link " << poller->GetIPLink("127.0.0.1");
    ASSERT_TRUE(Pump([&] { return view->NoticeLabel()->isVisible(); }));
    EXPECT_TRUE(view->NoticeLabel()->text().startsWith("Link to the collector lost at "))
        << view->NoticeLabel()->text().toStdString();
    collector->Start();
    ASSERT_TRUE(collector->ready()) << collector->Log();
    ASSERT_TRUE(collector->WaitForLog("Collect k1 started again")) << collector->Log();
    SendNumbered(syslogPort, next, 300);
    ASSERT_TRUE(Pump([&] { return Numbers(saved).size() == 500; })) << Numbers(saved).size();
    EXPECT_EQ(shown(), 200);

    // The link is back: no click in between.
    reachable = -1;
    ASSERT_TRUE(Pump([&] { return view->StatusLabel()->text() == "Running"; }, 30000))
        << poller->GetCollectState("k1") << " " << poller->IsConnected("127.0.0.1");
    ASSERT_TRUE(Pump([&] { return shown() == 500; }, 20000)) << shown() << " " << view->NoticeLabel()->text().toStdString();
    // The notice follows the fetched lines in the same turn of the event loop or the next.
    EXPECT_TRUE(Pump([&] {
        return view->NoticeLabel()->text().indexOf(" 300 lines saved by the collector meanwhile were fetched from k1_org.log") != -1;
    })) << view->NoticeLabel()->text().toStdString();
    SendNumbered(syslogPort, next, 200);
    ASSERT_TRUE(Pump([&] { return shown() == 700; })) << shown();
    EXPECT_EQ(SequenceFault(Numbers(source), 700), "");
    if (GetParam() == SIGKILL) {
        QDir().mkpath(QString::fromUtf8(TESS_BINARY_DIR) + "/screenshots");
        view->Lines()->UpdateStatus(true);
        QApplication::processEvents();
        EXPECT_TRUE(view->grab().save(QString::fromUtf8(TESS_BINARY_DIR) + "/screenshots/collect-live-tab-back.png"));
    }

    // An upload from the Control dialog, the Update button clicked.
    {
        CCollControl control(poller);
        control.SetCollectorName("c1");
        ASSERT_TRUE(control.ListenConnection("127.0.0.1"));
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
        ASSERT_TRUE(Pump([&] { return control.UpdateButton()->isEnabled(); }));
        QTest::mouseClick(control.UpdateButton(), Qt::LeftButton);
        ASSERT_TRUE(Pump([&] { return Rows(control.Results()).contains("The collector restarted with the new configuration"); }, 30000))
            << Rows(control.Results()).toStdString();
        EXPECT_TRUE(control.UpdateButton()->isEnabled());
        EXPECT_TRUE(control.OkButton()->isEnabled());
        QTest::mouseClick(control.OkButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(Pump([&] { return poller->GetCollectState("k1") >= 1 && view->StatusLabel()->text() == "Running"; }, 30000))
        << poller->GetCollectState("k1") << " " << view->StatusLabel()->text().toStdString();
    SendNumbered(syslogPort, next, 200);
    ASSERT_TRUE(Pump([&] { return shown() == 900; })) << shown();
    EXPECT_EQ(SequenceFault(Numbers(source), 900), "");
    EXPECT_EQ(view->StatusLabel()->text(), "Running");
    EXPECT_EQ(view->Tabs()->currentIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, LiveViewRestart, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Kill" : "Term");
                         });

}  // namespace

namespace {

// The Control dialog opened while a collect runs and the poller's own commands are answered every
// scan, after an earlier dialog whose listener had ended before its close left its stop signal
// behind: it shows the collector's status, its own replies only and in words, stays usable
// through an upload (OK and Cancel included) and says how the upload ended; the next dialog shows
// nothing of this one's.
TEST_F(LiveView, ControlDialogShowsItsRepliesAndStaysUsableThroughAnUpload)
{
    scanPeriodMs = 200;
    ASSERT_NO_FATAL_FAILURE(ConnectCollector());
    poller->Start();
    ASSERT_TRUE(collectors_test::WaitFor([&] { return poller->GetIPConf("127.0.0.1") == "Configured"; }));
    ASSERT_TRUE(poller->SendRun("127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(StartK1());
    int next = 0;
    SendNumbered(syslogPort, next, 100);
    poller->SignalControlEvent("127.0.0.1", 1, false);   // the earlier dialog's stop signal

    auto rowsOf = [](CCollControl& control) { return Rows(control.Results()); };
    {
        CCollControl control(poller);
        control.SetCollectorName("c1");
        ASSERT_TRUE(control.ListenConnection("127.0.0.1"));
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
        ASSERT_TRUE(Pump([&] { return rowsOf(control).contains("Running, configured"); }, 5000))
            << rowsOf(control).toStdString();
        ASSERT_TRUE(Pump([&] { return control.UpdateButton()->isEnabled(); }));
        QTest::mouseClick(control.UpdateButton(), Qt::LeftButton);
        // Usable meanwhile: it can be closed; the buttons that would send wait for the restart.
        EXPECT_TRUE(control.OkButton()->isEnabled());
        EXPECT_TRUE(control.CancelButton()->isEnabled());
        EXPECT_FALSE(control.UpdateButton()->isEnabled());
        QTest::mouseClick(control.UpdateButton(), Qt::LeftButton);   // a second press waits: no upload
        ASSERT_TRUE(Pump([&] { return rowsOf(control).contains("The collector restarted with the new configuration"); },
                         30000))
            << rowsOf(control).toStdString();
        EXPECT_EQ(rowsOf(control).count("UPLCONF c1_godconf.gcf "), 1) << rowsOf(control).toStdString();
        EXPECT_TRUE(control.UpdateButton()->isEnabled());
        EXPECT_TRUE(control.StopButton()->isEnabled());
        EXPECT_TRUE(rowsOf(control).contains("Configuration uploaded; the collector restarts with it"));
        EXPECT_TRUE(rowsOf(control).contains("new configuration received, restarting"));
        // Several scans ran meanwhile: their replies are not this dialog's.
        EXPECT_FALSE(rowsOf(control).contains("Info,")) << rowsOf(control).toStdString();
        EXPECT_FALSE(rowsOf(control).contains("Ping")) << rowsOf(control).toStdString();
        EXPECT_FALSE(rowsOf(control).contains("Files")) << rowsOf(control).toStdString();
        // Its own command's reply, in words.
        control.OnToggleCommandLine();
        QTest::mouseClick(control.Results()->viewport(), Qt::LeftButton);
        control.CommandEdit()->setFocus();
        QTest::keyClicks(control.CommandEdit(), "FILES");
        QTest::keyClick(control.CommandEdit(), Qt::Key_Return);
        ASSERT_TRUE(Pump([&] { return rowsOf(control).contains("Files: "); })) << rowsOf(control).toStdString();
        EXPECT_TRUE(rowsOf(control).contains("k1_org.log")) << rowsOf(control).toStdString();
        QTest::mouseClick(control.OkButton(), Qt::LeftButton);
        EXPECT_FALSE(control.isVisible());
    }
    // Scans go on between the dialogs; the next one starts with the status only.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    CCollControl again(poller);
    again.SetCollectorName("c1");
    ASSERT_TRUE(again.ListenConnection("127.0.0.1"));
    again.show();
    ASSERT_TRUE(Pump([&] { return rowsOf(again).contains("Running, configured"); }, 5000)) << rowsOf(again).toStdString();
    QTest::qWait(500);
    EXPECT_EQ(again.Results()->rowCount(), 1) << rowsOf(again).toStdString();
    QTest::mouseClick(again.CancelButton(), Qt::LeftButton);
}

}  // namespace
