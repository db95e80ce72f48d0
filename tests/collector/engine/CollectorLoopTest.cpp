#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "collector/CollectorLoop.h"
#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"

using namespace collector_test;
namespace fs = std::filesystem;

namespace {

class MemorySink : public CollectorLogSink {
public:
    void AddLogLine(const std::string& line) override
    {
        std::unique_lock lock(m_lock);
        m_lines.push_back(line);
        // The thread that logs a held line waits here until Release.
        m_released.wait(lock, [&] { return m_hold.empty() || line != m_hold; });
    }
    // Holds the thread that logs exactly `line` (the main loop, for a command's "Server: [" line).
    void Hold(const std::string& line)
    {
        std::lock_guard lock(m_lock);
        m_hold = line;
    }
    void Release()
    {
        {
            std::lock_guard lock(m_lock);
            m_hold.clear();
        }
        m_released.notify_all();
    }
    bool Has(const std::string& start)
    {
        std::lock_guard lock(m_lock);
        for (const auto& l : m_lines)
            if (l.rfind(start, 0) == 0)
                return true;
        return false;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_lines.clear();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    bool WaitFor(const std::string& start, int ms = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Has(start))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_released;
    std::string m_hold;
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
        // The status sent at the start goes to the consoles connected by then; the tests'
        // consoles connect once it is out, so that their first reply is the one they ask for.
        ASSERT_TRUE(sink.WaitFor("Output: [Info,STATUS:"));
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
    EXPECT_EQ(console.Next(30000), "Info,STATUS:010000");
    EXPECT_EQ(console.Next(30000), "Info,STATUS:010000");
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
        const std::string m = console.Next(30000, &ok);
        if (!ok)
            break;
        found = m.rfind("Info,FILES:", 0) == 0;
    }
    EXPECT_TRUE(found);
}

TEST_F(LoopFixture, DropsAreSummedOneLinePerIntervalAndTheRestSaidAtTheStop)
{
    CollectorLoop::Options options;
    options.outgoingLimit = 64 * 1024;
    options.dropReportInterval = std::chrono::hours(1);
    Start(options);
    ConsoleClient console(commandPort);
    // A small receive buffer that the system may not grow: the console's side holds little,
    // and the collector's side of the link holds at most what the system lets a socket queue.
    const int small = 4096;
    ::setsockopt(console.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:111100");
    // The console reads nothing more: once the link is full, every forwarded line is dropped,
    // in many wake-ups.
    const std::string body(900, 'x');
    int sent = 0;
    auto send = [&](int count) {
        for (int i = 0; i < count; ++i, ++sent) {
            SendDatagram(syslogPort, "line " + std::to_string(sent) + " " + body);
            if (i % 25 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (int round = 0; round < 12 && !sink.Has("Forwarded lines dropped, the console does not read: "); ++round) {
        send(1000);
        sink.WaitFor("Forwarded lines dropped, the console does not read: ", 500);
    }
    ASSERT_TRUE(sink.WaitFor("Forwarded lines dropped, the console does not read: "));
    // More than the largest socket queue the system allows (4 MiB here): lines are dropped
    // after the first line said so, whatever the system made room for meanwhile.
    send(6000);
    for (int i = 0; i < 500; ++i) {
        const std::string text = ReadFile(dir.logs() / "web_org.log");
        if (std::count(text.begin(), text.end(), '\n') == sent)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    loop->Shutdown();
    const std::regex said("^Forwarded lines dropped, the console does not read: (\\d+) \\((\\d+) in all\\)$");
    std::uint64_t sum = 0, all = 0;
    int lines = 0;
    for (const auto& l : sink.Lines()) {
        std::smatch m;
        if (!std::regex_match(l, m, said))
            continue;
        ++lines;
        sum += std::stoull(m[1]);
        all = std::stoull(m[2]);
    }
    // One line at the first drop, the sum of the rest at the stop; nothing is left out.
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(sum, all);
    EXPECT_GT(all, 1000u);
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
    SendDatagram(syslogPort, std::string("\0first", 6));
    // A NUL is kept as "#000" (it would end the message to the console); other bytes as they came.
    EXPECT_EQ(console.Next(), "Collect,Network,web,known#000tail");
    EXPECT_EQ(console.Next(), "Collect,Network,web,multi\nline");
    EXPECT_EQ(console.Next(), "Collect,Network,web,#000first");
    console.Command("LISTEQUIP");
    EXPECT_EQ(console.NextInfo(), "Info,:127.0.0.1:" + std::to_string(syslogPort) + "(fw1)1:");
    // Saved as one line each, every byte kept.
    EXPECT_EQ(ReadFile(dir.logs() / "web_org.log"), "known#000tail\r\nmulti#012line\r\n#000first\r\n");
}

// ---- consoles that hold the place or do not read ----------------------------------------

TEST_F(LoopFixture, IdleConsoleIsClosedAndTheNextOneServed)
{
    CollectorLoop::Options options;
    options.idleLimit = std::chrono::milliseconds(600);
    options.keepAlive = std::chrono::milliseconds(150);   // unasked replies keep nobody in
    Start(options);
    ConsoleClient idle(commandPort);
    ASSERT_TRUE(idle.connected());
    ASSERT_TRUE(sink.WaitFor("Console 127.0.0.1 dropped: it sent nothing and read nothing for "));
    // Its connection is closed: after the keep-alives it had, the end comes.
    bool ok = true;
    for (int i = 0; i < 50 && ok; ++i)
        idle.Next(30000, &ok);
    EXPECT_TRUE(idle.closedByPeer());
    // The real console gets in.
    ConsoleClient console(commandPort);
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:010000");
}

TEST_F(LoopFixture, AConsoleThatOnlyReadsForwardedLinesStays)
{
    CollectorLoop::Options options;
    // Two seconds: a reader that a machine busy with other work holds back a while is still a
    // reader; the lines below go on for longer than that.
    options.idleLimit = std::chrono::milliseconds(2000);
    Start(options);
    ConsoleClient console(commandPort);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:111100");
    for (int i = 0; i < 80; ++i) {
        SendDatagram(syslogPort, "line " + std::to_string(i));
        EXPECT_EQ(console.Next(), "Collect,Network,web,line " + std::to_string(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(sink.Has("Console 127.0.0.1 dropped"));
    // Silent from here on, it goes after the limit.
    EXPECT_TRUE(sink.WaitFor("Console 127.0.0.1 dropped: it sent nothing and read nothing for "));
}

TEST_F(LoopFixture, AConsoleThatComesBackAtOnceIsServed)
{
    Start({});
    // The console sends a command and goes, then comes back at once with the next one.
    for (int i = 0; i < 50; ++i) {
        {
            ConsoleClient leaving(commandPort);
            ASSERT_TRUE(leaving.connected());
            leaving.Command("STATUS");
        }
        ConsoleClient back(commandPort);
        back.Command("STATUS");
        bool ok = false;
        const std::string reply = back.Next(30000, &ok);
        ASSERT_TRUE(ok) << "reconnection " << i << " was closed";
        EXPECT_EQ(reply, "Info,STATUS:010000");
    }
    // A second console while one is served is still closed at once, told why first.
    ConsoleClient first(commandPort);
    first.Command("STATUS");
    EXPECT_EQ(first.Next(), "Info,STATUS:010000");
    ConsoleClient second(commandPort);
    bool ok = true;
    EXPECT_EQ(second.Next(30000, &ok).rfind("Info,error: the collector serves one console at a time", 0), 0u);
    EXPECT_TRUE(ok);
    second.Next(30000, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(second.closedByPeer());
    first.Command("STATUS");
    EXPECT_EQ(first.Next(), "Info,STATUS:010000");
}

TEST_F(LoopFixture, AConsoleThatLeavesItsRepliesUnreadIsDropped)
{
    CollectorLoop::Options options;
    options.outgoingLimit = 1024 * 1024;
    Start(options);
    std::atomic<bool> sending{true};
    std::thread flood([&] {
        // Unknown commands of 120 KB, each answered with itself, sent in bursts the command
        // queue holds; nothing is read.
        ConsoleClient greedy(commandPort);
        const timeval patience{1, 0};
        ::setsockopt(greedy.fd(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        const std::string command = "X" + std::string(120000, 'y') + std::string(1, '\0');
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sending && std::chrono::steady_clock::now() < end) {
            for (int i = 0; i < 25; ++i)
                if (::send(greedy.fd(), command.data(), command.size(), MSG_NOSIGNAL) <= 0)
                    return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const bool dropped = sink.WaitFor("Console 127.0.0.1 dropped: it leaves ", 30000);
    sending = false;
    flood.join();
    ASSERT_TRUE(dropped);
    // The next console is served, and gets its own replies only.
    ConsoleClient console(commandPort);
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:010000");
}

TEST_F(LoopFixture, LinesOfEveryDatagramAreLoggedOnlyWhenVerbose)
{
    for (const bool verbose : {false, true}) {
        sink.Clear();
        CollectorLoop::Options options;
        options.verbose = verbose;
        Start(options);
        ConsoleClient console(commandPort);
        console.Command("RUN");
        console.Command("COLLECT 1 web");
        // The second start runs web again by itself: it ran when the first one ended.
        EXPECT_EQ(console.NextInfo(), verbose ? "Info,STATUS:111100" : "Info,STATUS:110000");
        EXPECT_EQ(console.NextInfo(), "Info,STATUS:111100");
        SendDatagram(syslogPort, "a line");
        EXPECT_EQ(console.Next(), "Collect,Network,web,a line");
        for (const char* text : {"Waiting...", "New event !", "Input: [a line]", "forward: [Collect,Network,web,a line]",
                                 "Log original in file"})
            EXPECT_EQ(sink.Has(text), verbose) << text << " verbose " << verbose;
        loop->Shutdown();
        loop.reset();
        core.reset();
    }
}

TEST_F(LoopFixture, DropsSayWhatTheQueueAndTheSystemDropped)
{
    CollectorLoop::Options options;
    options.dropReportInterval = std::chrono::milliseconds(0);   // every count as it comes
    Start(options);
    ConsoleClient console(commandPort);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:111100");
    // The main loop is held (by its log) while far more than the queue holds arrives; then one
    // more datagram brings the system's count.
    sink.Hold("Server: [HOLD]");
    console.Command("HOLD");
    ASSERT_TRUE(sink.WaitFor("Server: [HOLD]"));
    const int sent = 1300;
    const std::string body(60000, 'x');
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(syslogPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < sent; ++i)
        ::sendto(fd, body.data(), body.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sink.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::sendto(fd, "last", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
    const fs::path file = dir.logs() / "web_org.log";
    std::uint64_t queue = 0, system = 0, saved = 0;
    const std::regex drops("^Syslog datagrams dropped on port " + std::to_string(syslogPort) +
                           ": (\\d+) in the collector's queue, (\\d+) by the system \\(receive buffer full\\)$");
    for (int i = 0; i < 500; ++i) {
        console.Command("FILES");   // flushes the files
        console.NextInfo();
        const std::string text = ReadFile(file);
        saved = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
        if (text.size() >= 6 && text.compare(text.size() - 6, 6, "last\r\n") == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int reported = 0;
    for (const auto& l : sink.Lines()) {
        std::smatch m;
        if (std::regex_match(l, m, drops)) {
            queue += std::stoull(m[1]);
            system += std::stoull(m[2]);
            ++reported;
        } else {
            EXPECT_EQ(l.rfind("Syslog datagrams dropped", 0), std::string::npos) << l;
        }
    }
    EXPECT_GE(reported, 1);
    EXPECT_GT(queue + system, 0u);
    // Every datagram is saved or counted as dropped, by the collector or by the system.
    EXPECT_EQ(saved + queue + system, static_cast<std::uint64_t>(sent + 1))
        << "saved " << saved << " queue " << queue << " system " << system;
    std::printf("saved %llu, dropped in the queue %llu, by the system %llu\n", static_cast<unsigned long long>(saved),
                static_cast<unsigned long long>(queue), static_cast<unsigned long long>(system));
}
