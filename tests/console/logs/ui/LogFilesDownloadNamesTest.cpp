// The Files view's downloads through the console's own collector link (the poller) from a real
// gatherlyn on 127.0.0.1, by clicks: a listed name of 255 bytes (the most a name may have) is
// downloaded byte for byte, and a name removed from the collector after the listing is refused
// in the collector's own words.
#include "console/logs/ui/CLogFiles.h"

#include "collector/CollectorTestUtil.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/collectors/CollectorsModule.h"
#include "console/collectors/HeadlessCollector.h"
#include "console/collectors/ThreadScanner.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CTransferProgressDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/CollectorFiles.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace collector_test;

namespace {

bool Pump(const std::function<bool()>& done, int ms = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        if (done())
            return true;
        QTest::qWait(20);
    }
    return done();
}

// Double-clicks the view's row named `name`, as a person opens a file; false when no such row.
bool DoubleClickRow(CLogFiles& view, const std::string& name)
{
    const auto& rows = view.Model()->Rows();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const LogFileRow& r) { return r.name == name; });
    if (it == rows.end())
        return false;
    QTableView* list = view.List();
    const QModelIndex index = list->model()->index(static_cast<int>(it - rows.begin()), 0);
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

}  // namespace

TEST(LogFilesDownloadNames, ALongNameIsDownloadedAndARemovedOneIsRefusedInTheCollectorsWords)
{
    const std::string gatherlyn = std::string(TESS_BINARY_DIR) + "/collector/app/gatherlyn";
    if (!fs::exists(gatherlyn))
        GTEST_SKIP() << "gatherlyn is not built";
    const int commandPort = FreePort();
    collectors_test::HeadlessCollector collector("127.0.0.1", commandPort, "");
    ASSERT_TRUE(collector.ready()) << collector.Log();
    // A name of 255 bytes, and one without a dot that goes away after the listing.
    const std::string longName = std::string(251, 'b') + ".log";
    ASSERT_EQ(longName.size(), 255u);
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += "line " + std::to_string(i) + " of the long-named file\r\n";
    fs::create_directories(collector.dir().logs());
    WriteFile(collector.dir().logs() / longName, content);
    WriteFile(collector.dir().logs() / "nodot", "soon gone\r\n");

    // The console: its configuration names the collector; its poller links to it.
    WorkDir console;
    ReferenceLogPlaces places{console.path().string(), console.path().string(), console.path().string()};
    fs::create_directories(places.LogFilesFolder());
    SetReferenceLogPlacesOverride(places);
    CPilotdeskGUIApp app;
    app.m_currentView = "Files";
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    g_god.clear();
    g_god["environment"]["Collector_List"]["edge"]["IPAddr"].set_str("127.0.0.1");
    g_god["admin"]["monitor_port"].set_int(commandPort);
    g_god["admin"]["files_transfert_port"].set_int(FreePort());
    ThreadScanner::Options options;
    options.god = &g_god;
    options.godLock = NamedSemaphore::create("", 1, 1);
    options.hostState = [](const std::string& ip) { return ip == "127.0.0.1" ? 1 : 0; };
    options.scanPeriodMs = 500;
    auto poller = std::make_shared<ThreadScanner>(options);
    CollectorsModule::SetPoller(poller);
    poller->Start();
    CollectorFiles* const previousLink = InstallCollectorFiles(&PollerFiles());
    ASSERT_TRUE(Pump([&] {
        const auto files = PollerFiles().GetCollectorFiles("127.0.0.1");
        return files.count(longName) == 1 && files.count("nodot") == 1;
    })) << collector.Log();
    const ModalHook before = InstallModalHook([](QDialog& d) {
        EXPECT_NE(dynamic_cast<CTransferProgressDlg*>(&d), nullptr);
        return d.exec();
    });

    {
        CLogFiles view;
        view.resize(1400, 400);
        view.show();
        view.OnInitialUpdate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

        // The long name: downloaded byte for byte into LogFiles.
        prompt.answers = {PROMPT_OK};
        ASSERT_TRUE(DoubleClickRow(view, longName));
        ASSERT_FALSE(prompt.asked.empty());
        EXPECT_EQ(prompt.asked.front().text.rfind("This file will be downloaded from ", 0), 0u)
            << prompt.asked.front().text;
        for (const auto& asked : prompt.asked)
            EXPECT_EQ(asked.text.find("failed"), std::string::npos) << asked.text;
        EXPECT_TRUE(ReadFile(fs::path(places.LogFilesFolder()) / longName) == content);

        // Removed after the listing: the view still lists it; Open says what the collector said.
        fs::remove(collector.dir().logs() / "nodot");
        prompt.asked.clear();
        prompt.answers = {PROMPT_OK};
        ASSERT_TRUE(DoubleClickRow(view, "nodot"));
        ASSERT_EQ(prompt.asked.size(), 2u);
        EXPECT_EQ(prompt.asked.back().text,
                  "The download of \"nodot\" failed: Download ko - nodot: No such file or directory");
        EXPECT_FALSE(fs::exists(fs::path(places.LogFilesFolder()) / "nodot"));
        // Nothing is left behind in the download's scratch folder.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::path(places.result) / "tmp", ec))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
    InstallModalHook(before);
    InstallCollectorFiles(previousLink);
    CollectorsModule::SetPoller(nullptr);
    SetReferenceLogPlacesOverride(std::nullopt);
    g_god.clear();
}
