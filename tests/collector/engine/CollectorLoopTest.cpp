#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "collector/CollectorLoop.h"
#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"

using namespace collector_test;

namespace {

class MemorySink : public CollectorLogSink {
public:
    void AddLogLine(const std::string& line) override
    {
        std::lock_guard lock(m_lock);
        m_lines.push_back(line);
    }
    bool Has(const std::string& start)
    {
        std::lock_guard lock(m_lock);
        for (const auto& l : m_lines)
            if (l.rfind(start, 0) == 0)
                return true;
        return false;
    }
    bool WaitFor(const std::string& start, int ms = 5000)
    {
        for (int i = 0; i < ms / 10; ++i) {
            if (Has(start))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

struct LoopFixture : ::testing::Test {
    WorkDir dir;
    int commandPort = FreePort();
    int syslogPort = FreePort(SOCK_DGRAM);
    MemorySink sink;
    std::unique_ptr<CollectorCore> core;
    std::unique_ptr<CollectorLoop> loop;

    void Start(CollectorLoop::Options options)
    {
        dir.StandardSettings(commandPort);
        dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(syslogPort)}},
                              {{"web", "fw1", true, false, true, false}}));
        core = std::make_unique<CollectorCore>(dir.path(), [](const std::string&) { return 0; }, std::chrono::hours(1));
        ASSERT_TRUE(core->LoadCoreConfig());
        loop = std::make_unique<CollectorLoop>(*core, sink, options);
        std::string error;
        ASSERT_TRUE(loop->Start(error)) << error;
        ASSERT_TRUE(sink.WaitFor("Collector is ready"));
    }
    void TearDown() override
    {
        if (loop)
            loop->Shutdown();
    }
};

}  // namespace

TEST_F(LoopFixture, SilenceBringsAnUnaskedStatus)
{
    CollectorLoop::Options options;
    options.keepAlive = std::chrono::milliseconds(300);
    Start(options);
    ConsoleClient console(commandPort);
    ASSERT_TRUE(console.connected());
    EXPECT_EQ(console.Next(3000), "Info,STATUS:010000");
    EXPECT_EQ(console.Next(3000), "Info,STATUS:010000");
    EXPECT_TRUE(sink.Has("Keep Alive !"));
}

TEST_F(LoopFixture, AConsoleThatDoesNotReadNeverStallsIntake)
{
    CollectorLoop::Options options;
    options.outgoingLimit = 256 * 1024;
    Start(options);
    ConsoleClient console(commandPort);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:111100");
    // The console stops reading; the collector goes on saving every line.
    const int lines = 10000;
    const std::string body(900, 'x');
    for (int i = 0; i < lines; ++i) {
        SendDatagram(syslogPort, "line " + std::to_string(i) + " " + body);
        if (i % 25 == 0)   // gentle enough for a small receive buffer (no root)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(sink.WaitFor("Forwarded lines dropped, the console does not read: "));
    console.Command("FILES");   // a command still gets through, and flushes the files
    std::size_t saved = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string text = ReadFile(dir.logs() / "web_org.log");
        saved = 0;
        for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
            ++saved;
        if (saved == static_cast<std::size_t>(lines))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(saved, static_cast<std::size_t>(lines));
    // The replies are never dropped: the FILES answer is there behind the forwarded lines.
    bool found = false;
    for (int i = 0; i < lines + 10 && !found; ++i) {
        bool ok = false;
        const std::string m = console.Next(3000, &ok);
        if (!ok)
            break;
        found = m.rfind("Info,FILES:", 0) == 0;
    }
    EXPECT_TRUE(found);
}

TEST_F(LoopFixture, DatagramsGoToTheRecordOfTheirPort)
{
    Start({});
    ConsoleClient console(commandPort);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:111100");
    SendDatagram(syslogPort, "from a stranger", "127.0.0.2");
    SendDatagram(syslogPort, std::string("known\0tail", 10));
    SendDatagram(syslogPort, "");
    SendDatagram(syslogPort, "multi\nline");
    EXPECT_EQ(console.Next(), "Collect,Network,web,known");
    EXPECT_EQ(console.Next(), "Collect,Network,web,multi\nline");
    console.Command("LISTEQUIP");
    EXPECT_EQ(console.NextInfo(), "Info,:127.0.0.1:" + std::to_string(syslogPort) + "(fw1)1:");
    EXPECT_EQ(ReadFile(dir.logs() / "web_org.log"), "known\r\nmulti\r\nline\r\n");
}
