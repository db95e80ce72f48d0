// What the real gatherlyn says at its start and on its command link: an option given without its
// value, the scratch file of an upload that a kill -9 cut short, a second console while one is
// served, a held Syslog port that an upload opens, and COLLECT 0 of a collect that does not run.
#include <gtest/gtest.h>

#include <csignal>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/ConsoleUpload.h"

using namespace collector_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> ScratchFiles(const WorkDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.cfg()))
        if (entry.path().filename().string().rfind(".upload-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(StartAndLink, AnOptionGivenWithoutItsValueIsSaidToLackIt)
{
    struct Case {
        const char* option;
        const char* said;
    };
    const Case cases[] = {
        {"--queue-limit", "--queue-limit takes a number of MiB from 1 to 4096 after it"},
        {"--interface", "--interface takes an address after it"},
        {"--workdir", "--workdir takes a folder after it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        WorkDir dir;
        dir.StandardSettings(FreePort());
        CollectorProcess collector(dir, {c.option});
        EXPECT_EQ(collector.Wait(), 1);
        const std::string log = collector.Log();
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        EXPECT_EQ(log.find("unknown argument"), std::string::npos) << log;
    }
}

TEST(StartAndLink, AnUploadCutShortByAKillLeavesNoScratchFileAfterTheNextStart)
{
    WorkDir dir;
    const int commandPort = FreePort();
    dir.StandardSettings(commandPort);
    dir.Config(ConfigText("127.0.0.1", {{"e1", "127.0.0.1", std::to_string(FreePort(SOCK_DGRAM))}}, {}));
    {
        CollectorProcess collector(dir);
        ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
        ConsoleClient console(commandPort);
        const int transferPort = FreePort();
        console.Command("UPLCONF c1_godconf.gcf " + std::to_string(transferPort));
        // The console sends part of the file and no end: the collector is killed meanwhile.
        ConsoleClient transfer(transferPort);
        ASSERT_TRUE(transfer.connected());
        transfer.SendRaw(std::string(1 << 20, '#'));
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (ScratchFiles(dir).empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(ScratchFiles(dir).empty());
        collector.Kill();
    }
    ASSERT_FALSE(ScratchFiles(dir).empty());
    fs::rename(dir.path() / "log.txt", dir.path() / "log-killed.txt");   // the next start's log alone
    CollectorProcess again(dir);
    ASSERT_TRUE(again.WaitForLog("Collector is ready")) << again.Log();
    EXPECT_TRUE(ScratchFiles(dir).empty()) << ScratchFiles(dir).front();
    EXPECT_NE(again.Log().find("Removed 1 scratch file(s) of uploads that an earlier run left unfinished"),
              std::string::npos)
        << again.Log();
}

TEST(StartAndLink, ASecondConsoleIsToldThatAnotherOneIsServedAndTheLogSaysSo)
{
    WorkDir dir;
    const int commandPort = FreePort();
    dir.StandardSettings(commandPort);
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
    ConsoleClient first(commandPort);
    first.Command("STATUS");
    ASSERT_EQ(first.NextInfo().rfind("Info,STATUS:", 0), 0u);
    ConsoleClient second(commandPort);
    ASSERT_TRUE(second.connected());
    bool ok = false;
    const std::string told = second.Next(30000, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(told, "Info,error: the collector serves one console at a time, and the console 127.0.0.1 is connected");
    second.Next(30000, &ok);
    EXPECT_TRUE(second.closedByPeer());
    EXPECT_TRUE(collector.WaitForLog(
        "Console 127.0.0.1 closed: the collector serves one console at a time, and the console 127.0.0.1 is connected"))
        << collector.Log();
    // The first one is still served.
    first.Command("STATUS");
    EXPECT_EQ(first.NextInfo().rfind("Info,STATUS:", 0), 0u);
}

TEST(StartAndLink, AHeldSyslogPortThatAnUploadOpensIsSaidOpened)
{
    WorkDir dir;
    const int commandPort = FreePort();
    const int port = FreePort(SOCK_DGRAM);
    // Another program holds the port when the collector starts.
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);   // not the collector's too
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    dir.StandardSettings(commandPort);
    const std::string config =
        ConfigText("127.0.0.1", {{"e1", "127.0.0.1", std::to_string(port)}}, {{"c", "e1", true, false, false, false}});
    dir.Config(config);
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
    ASSERT_TRUE(collector.WaitForLog("Syslog port " + std::to_string(port) + ": cannot be opened")) << collector.Log();
    // Let go, and at once an upload (well before the collector's own retry, 10 s after its start).
    ::close(holder);
    ConsoleClient console(commandPort);
    Upload(console, config);
    std::vector<std::string> seen;
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:010000", seen)) << collector.Log();
    EXPECT_TRUE(collector.WaitForLog("Syslog port " + std::to_string(port) + ": opened, the program that held it let it go"))
        << collector.Log();
}
