// A job collect through the console's poller and a real headless collector fed by logger.

#include "JobTestSupport.h"

#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorConf.h"
#include "console/collectors/CollectorsTestUtil.h"
#include "console/collectors/HeadlessCollector.h"
#include "console/collectors/ThreadScanner.h"
#include "console/jobs/JobCollectManager.h"
#include "console/jobs/ScannerJobPoller.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace job_test;

TEST(JobCollectGatherlyn, LinesFromLoggerReachTheJobsQueue)
{
    if (std::system("command -v logger >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "logger is not installed";
    ResetConfig();
    const int commandPort = collector_test::FreePort();
    const int syslogPort = collector_test::FreePort(SOCK_DGRAM);
    collector_test::WorkDir console;
    g_god["admin"]["monitor_port"].set_int(commandPort);
    g_god["admin"]["files_transfert_port"].set_int(collector_test::FreePort());
    GodNode& env = g_god["environment"];
    env["Collector_List"]["c1"]["IPAddr"].set_str("127.0.0.1");
    GodNode& e = env["Equip_List"]["e1"];
    e["IPAddr"].set_str("127.0.0.1");
    e["PortNumber"].set_str(std::to_string(syslogPort));
    e["Collector"].set_link(env["Collector_List"]["c1"]);
    GodNode& c = g_god["process"]["Collect_List"]["k1"];
    c["Equipment"].set_str("e1");
    c["SaveOriginal"].set_str("false");
    c["SaveFiltered"].set_str("false");
    c["DisplayOriginal"].set_str("true");
    c["DisplayFiltered"].set_str("false");
    c["Filter"].set_str("(NO FILTER)");

    collectors_test::HeadlessCollector collector(
        "127.0.0.1", commandPort,
        collector_test::ConfigText("127.0.0.1", {{"e1", "127.0.0.1", std::to_string(syslogPort)}}, {}));
    ASSERT_TRUE(collector.ready()) << collector.Log();
    ASSERT_TRUE(BuildCollectorGodconf(g_god, "127.0.0.1", console.path()));
    ThreadScanner::Options options;
    options.hostState = [](const std::string&) { return -1; };
    options.configFolder = console.path();
    auto scanner = std::make_shared<ThreadScanner>(options);
    const std::string ip = "127.0.0.1";
    ASSERT_EQ(scanner->IsConnected(ip), 1);
    ASSERT_TRUE(collectors_test::WaitFor([&] { return scanner->GetIPConf(ip) == "Configured"; }));
    std::string error;
    ASSERT_TRUE(scanner->UploadConfiguration(ip, &error)) << error;
    ASSERT_EQ(scanner->WaitForReload(ip, 60000), ReloadWait::Done) << collector.Log();
    ASSERT_TRUE(scanner->SendRun(ip));
    ASSERT_TRUE(collectors_test::WaitFor([&] { return scanner->GetIPStatus(ip) == "Running"; }));

    {
        JobCollectManager manager(std::make_shared<ScannerJobPoller>([scanner] { return scanner; }));
        const int a = manager.StartCollect("k1");
        const int b = manager.StartCollect("k1");
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        ASSERT_TRUE(collector.WaitForLog("Server: [COLLECT 1 k1]")) << collector.Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < 3; ++i) {
            const std::string command = "logger -d -n 127.0.0.1 -P " + std::to_string(syslogPort) +
                                        " --rfc3164 -t app 'job line " + std::to_string(i) + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        for (int id : {a, b}) {
            std::vector<std::string> lines;
            std::string line;
            for (int pass = 0; pass < 40 && lines.size() < 3; ++pass) {
                manager.WaitForLines(id, 250);
                while (manager.PopLine(id, line) == 1)
                    lines.push_back(line);
            }
            ASSERT_EQ(lines.size(), 3u) << collector.Log();
            for (int i = 0; i < 3; ++i)
                EXPECT_NE(lines[i].find("job line " + std::to_string(i)), std::string::npos) << lines[i];
        }
        EXPECT_TRUE(manager.StopCollect(a));
        EXPECT_TRUE(manager.StopCollect(b));
        EXPECT_TRUE(collector.WaitForLog("Server: [COLLECT 0 k1]")) << collector.Log();
    }
    scanner->Stop();
    ResetConfig();
}
