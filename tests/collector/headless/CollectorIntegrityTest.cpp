// The collector program keeps every byte it is given and serves only what it checked: NUL
// bytes in datagrams, a download whose file is made a link after the command, commands that
// are refused or that carry line ends, a flood of drops that must not flood the log, and a
// full disk at the stop. Each test starts gatherlyn itself on free loopback ports and numbers
// what it sends, so that every lost, cut or doubled line shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <regex>
#include <sys/resource.h>
#include <thread>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "common/net/DwlUpl.h"

using namespace collector_test;
namespace fs = std::filesystem;

namespace {

// A collector whose collect "web" saves and forwards every line of 127.0.0.1.
struct Integrity : ::testing::Test {
    WorkDir dir;
    int commandPort = FreePort();
    int syslogPort = FreePort(SOCK_DGRAM);

    void SetUp() override
    {
        dir.StandardSettings(commandPort);
        dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(syslogPort)}},
                              {{"web", "fw1", true, false, true, false}}));
    }
    std::unique_ptr<CollectorProcess> Start()
    {
        auto c = std::make_unique<CollectorProcess>(dir);
        EXPECT_TRUE(c->WaitForLog("Collector is ready")) << c->Log();
        return c;
    }
    static void StartCollect(ConsoleClient& console)
    {
        console.Command("RUN");
        console.Command("COLLECT 1 web");
        EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
        EXPECT_EQ(console.NextInfo(), "Info,STATUS:111100");
    }
    fs::path SavedFile() const { return dir.logs() / "web_org.log"; }
    // The saved lines without their CR LF; `whole` false when the file ends in a torn line.
    std::vector<std::string> SavedLines(bool* whole = nullptr) const
    {
        return SavedLinesOf(ReadFile(SavedFile()), whole);
    }
    // Asks FILES (which writes out what the collector holds) until the saved file has `count`
    // lines or 10 seconds have passed.
    void WaitForSavedLines(ConsoleClient& console, std::size_t count) const
    {
        for (int i = 0; i < 500; ++i) {
            console.Command("FILES");
            console.NextInfo();
            const std::string text = ReadFile(SavedFile());
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

// Datagram n of the NUL test: the NUL first, inside, last, doubled, or none.
std::string NulDatagram(long n)
{
    const std::string tag = "<13>nul-" + std::to_string(n) + "-";
    const std::string nul(1, '\0');
    switch (n % 5) {
    case 0:
        return nul + tag + "first";
    case 1:
        return tag + "a" + nul + "b after-nul";
    case 2:
        return tag + "last" + nul;
    case 3:
        return tag + nul + nul + "two";
    default:
        return tag + "none";
    }
}

// The sequence number of a line made by NulDatagram (its NULs written "#000"); -1 if none.
long NulNumber(const std::string& line)
{
    std::smatch m;
    static const std::regex number("^(?:#000)?<13>nul-(\\d+)-");
    return std::regex_search(line, m, number) ? std::stol(m[1]) : -1;
}

std::string WithNulsWritten(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\0' ? std::string("#000") : std::string(1, c);
    return out;
}

}  // namespace

TEST_F(Integrity, NulBytesAreKeptAsHash000InEverySavedAndForwardedLine)
{
    auto collector = Start();
    ConsoleClient console(commandPort);
    StartCollect(console);
    const long count = 3000;
    Sender sender(syslogPort);
    for (long n = 0; n < count; ++n) {
        sender.Send(NulDatagram(n));
        if (n % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Forwarded: every number once, each NUL as "#000" (a NUL would end the message).
    std::map<long, int> forwarded;
    long forwardedWrong = 0;
    for (long i = 0; i < count; ++i) {
        bool ok = false;
        const std::string m = console.Next(30000, &ok);
        ASSERT_TRUE(ok) << "forwarded lines stopped after " << i;
        const std::string head = "Collect,Network,web,";
        ASSERT_EQ(m.rfind(head, 0), 0u) << m;
        const std::string text = m.substr(head.size());
        const long n = NulNumber(text);
        ++forwarded[n];
        if (n < 0 || text != WithNulsWritten(NulDatagram(n)) || forwarded[n] > 1) {
            if (++forwardedWrong <= 3)
                ADD_FAILURE() << "forwarded: " << text;
        }
    }
    EXPECT_EQ(forwardedWrong, 0);
    EXPECT_EQ(forwarded.size(), static_cast<std::size_t>(count));
    // Saved: every number once, as one whole line with "#000" for each NUL.
    WaitForSavedLines(console, count);
    bool whole = false;
    const auto lines = SavedLines(&whole);
    EXPECT_TRUE(whole);
    std::vector<int> seen(count, 0);
    long savedWrong = 0;
    for (const auto& line : lines) {
        const long n = NulNumber(line);
        if (n < 0 || n >= count || line != WithNulsWritten(NulDatagram(n)) || ++seen[n] > 1) {
            if (++savedWrong <= 3)
                ADD_FAILURE() << "saved: " << line;
        }
    }
    EXPECT_EQ(savedWrong, 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), count);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(lines.empty() ? "" : lines.front(), "#000<13>nul-0-first");
}

TEST_F(Integrity, ADownloadSendsTheFileItCheckedEvenWhenItBecomesALink)
{
    auto collector = Start();
    const long count = 20000;
    std::string own;
    for (long n = 0; n < count; ++n)
        own += "swap-" + std::to_string(n) + "\r\n";
    WriteFile(dir.logs() / "swap.log", own);
    WriteFile(dir.path() / "outside", "outside-secret\r\n");
    ConsoleClient console(commandPort);
    const int port = FreePort();
    console.Command("DOWNLOAD swap.log " + std::to_string(port));
    ASSERT_EQ(console.NextInfo(), "Info,launched");
    // Between the command and the console's connection the name becomes a link outside.
    fs::create_symlink(dir.path() / "outside", dir.logs() / "swap.tmp");
    fs::rename(dir.logs() / "swap.tmp", dir.logs() / "swap.log");
    {
        DwlUpl client("127.0.0.1", port, (dir.path() / "copy.log").string());
        ASSERT_FALSE(client.ErrorFlag()) << client.ErrorText();
        EXPECT_TRUE(client.ReceiveFile()) << client.ErrorText();
    }
    const std::string copy = ReadFile(dir.path() / "copy.log");
    EXPECT_EQ(copy.find("outside"), std::string::npos);
    std::vector<int> seen(count, 0);
    long wrong = 0;
    std::size_t start = 0;
    for (std::size_t end = copy.find("\r\n"); end != std::string::npos; end = copy.find("\r\n", start)) {
        const std::string line = copy.substr(start, end - start);
        start = end + 2;
        const long n = line.rfind("swap-", 0) == 0 ? std::atol(line.c_str() + 5) : -1;
        if (n < 0 || n >= count || line != "swap-" + std::to_string(n) || ++seen[n] > 1)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), count);
    EXPECT_EQ(start, copy.size());
    // Asked for now, the link is refused, and nothing listens for it.
    const int second = FreePort();
    console.Command("DOWNLOAD swap.log " + std::to_string(second));
    EXPECT_EQ(console.NextInfo(), "Info,Download ko - swap.log: a link is never sent");
    DwlUpl refused("127.0.0.1", second, (dir.path() / "refused.log").string(), 0);
    EXPECT_TRUE(refused.ErrorFlag());
}

TEST_F(Integrity, CommandFaultsAreAnsweredAndForgeNoLogLine)
{
    auto collector = Start();
    ConsoleClient console(commandPort);
    const int port = FreePort();
    struct Fault {
        std::string command;
        std::string reply;
    };
    const std::string p = std::to_string(port);
    const Fault faults[] = {
        {"DOWNLOAD /etc/passwd " + p, "Info,Download ko - /etc/passwd: only a file of the Logs folder is sent, and the name holds a folder separator"},
        {"DOWNLOAD .. " + p, "Info,Download ko - ..: a folder, not a file of the Logs folder"},
        {"STATUS x", "Info,STATUS:010000"},
        {"STATUS 1", "Info,STATUS:010000"},
        {"STATUS", "Info,STATUS:010000"},
        {"STATUS\nCollector is ready", "Info,error: unknown command STATUS\nCollector is ready"},
        {"LOGCRC a\r\n*** Closing Gatherlyn ***", "Info,CRC ko - a\r\n*** Closing Gatherlyn ***: a file name holds no control byte"},
    };
    for (const Fault& f : faults) {
        console.Command(f.command);
        EXPECT_EQ(console.NextInfo(), f.reply) << f.command;
    }
    // Nothing listens on the port of the refused downloads.
    DwlUpl client("127.0.0.1", port, (dir.path() / "copy").string(), 0);
    EXPECT_TRUE(client.ErrorFlag());
    // The commands are in the log with their line ends escaped: no line is forged.
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:010000");
    EXPECT_TRUE(collector->WaitForLog("Server: [STATUS#012Collector is ready]"));
    EXPECT_TRUE(collector->WaitForLog("#015#012*** Closing Gatherlyn ***"));
    EXPECT_TRUE(collector->WaitForLog("Server: [STATUS]"));
    const std::string log = collector->Log();
    int ready = 0, closing = 0;
    std::size_t start = 0;
    for (std::size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        ready += line.rfind("Collector is ready", 0) == 0;
        closing += line.rfind("*** Closing Gatherlyn ***", 0) == 0;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
    EXPECT_EQ(ready, 1) << log;
    EXPECT_EQ(closing, 0) << log;
    EXPECT_NE(log.find("Server: [STATUS#012Collector is ready]"), std::string::npos) << log;
    EXPECT_NE(log.find("#015#012*** Closing Gatherlyn ***"), std::string::npos) << log;
}

// Without --verbose, a stream far faster than a console that never reads leaves a few summed
// lines in the log, none per wake-up or per datagram.
TEST_F(Integrity, AFloodOfDropsLeavesAFewSummedLogLines)
{
    auto collector = Start();
    ConsoleClient console(commandPort);
    StartCollect(console);
    // The console reads nothing from here on. (The log is written out every 100 ms.)
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::string log0 = collector->Log();
    const auto linesBefore = std::count(log0.begin(), log0.end(), '\n');
    const auto start = std::chrono::steady_clock::now();
    long sent = 0;
    {
        // Three seconds, but at least three times what the collector holds for a console that
        // does not read (16 MiB) whatever the speed of this build (a sanitizer's build sends
        // slowly), and not much past ten times that (a fast one would fill the disk).
        Sender sender(syslogPort);
        const std::string body(1000, 'x');
        const std::uint64_t enough = 48ull * 1024 * 1024;
        std::uint64_t bytes = 0;
        const auto flooding = [&] {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (bytes < enough)
                return elapsed < std::chrono::seconds(60);
            return elapsed < std::chrono::seconds(3) && bytes < 10 * 16ull * 1024 * 1024;
        };
        while (flooding()) {
            for (int i = 0; i < 100; ++i, ++sent) {
                const std::string line = "flood-" + std::to_string(sent) + "-" + body;
                sender.Send(line);
                bytes += line.size();
            }
        }
    }
    // Every line is handled (saved) before the log is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string log = collector->Log();
    const auto written = std::count(log.begin(), log.end(), '\n') - linesBefore;
    std::printf("%ld datagrams in %.1f s; %ld log lines (%.0f a minute)\n", sent, seconds, static_cast<long>(written),
                static_cast<double>(written) * 60.0 / seconds);
    EXPECT_EQ(log.find("Waiting..."), std::string::npos);
    EXPECT_EQ(log.find("New event !"), std::string::npos);
    EXPECT_EQ(log.find("Input: ["), std::string::npos);
    // At most one line per interval (10 s) for the drops, whatever their kind.
    const std::string flood = log.substr(log0.size());
    std::size_t dropLines = 0;
    for (const char* kind : {"Forwarded lines dropped", "Syslog datagrams dropped"})
        for (std::size_t at = flood.find(kind); at != std::string::npos; at = flood.find(kind, at + 1))
            ++dropLines;
    const auto intervals = 1 + static_cast<std::size_t>(seconds / 10);
    EXPECT_LE(dropLines, 2 * intervals) << flood;
    EXPECT_LT(written, static_cast<long>(6 * intervals + 6)) << flood;
    // What was held back is said at the stop: the sums of the lines make the whole count.
    EXPECT_EQ(collector->Stop(), 0);
    const std::string all = collector->Log();
    const std::regex said("Forwarded lines dropped, the console does not read: (\\d+) \\((\\d+) in all\\)");
    unsigned long long sum = 0, total = 0;
    int lines = 0;
    for (auto it = std::sregex_iterator(all.begin(), all.end(), said); it != std::sregex_iterator(); ++it, ++lines) {
        sum += std::stoull((*it)[1]);
        total = std::stoull((*it)[2]);
    }
    EXPECT_GE(lines, 1) << all.substr(log0.size());
    EXPECT_EQ(sum, total);
    EXPECT_GT(total, 0u);
}

TEST_F(Integrity, LinesAFullDiskTookAreCountedAtTheStop)
{
    auto collector = Start();
    ConsoleClient console(commandPort);
    StartCollect(console);
    // No file of the collector may grow past 128 KiB: its writes fail as on a full disk, until
    // the stop.
    rlimit limit{};
    ASSERT_EQ(::prlimit(collector->pid(), RLIMIT_FSIZE, nullptr, &limit), 0);
    limit.rlim_cur = 128 * 1024;
    if (::prlimit(collector->pid(), RLIMIT_FSIZE, &limit, nullptr) != 0)
        GTEST_SKIP() << "the file-size limit of the collector cannot be set here";
    Sender sender(syslogPort);
    const long count = 1500;
    for (long n = 0; n < count; ++n) {
        sender.Send("full-" + std::to_string(n) + "-" + std::string(150 + n % 97, 'x'));
        if (n % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(collector->WaitForLog("Lines cannot be saved in " + SavedFile().string())) << collector->Log();
    // Every datagram is handled (a command after them finds the queue empty), then the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    console.Command("FILES");
    console.NextInfo();
    EXPECT_EQ(collector->Stop(), 0);
    const std::string log = collector->Log();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("Lines still cannot be saved in " + SavedFile().string() +
                                                     " at the stop: (\\d+) lines could not be saved")))
        << log;
    const long atStop = std::stol(m[1]);
    ASSERT_TRUE(std::regex_search(log, m, std::regex("Lines that could not be saved since the collector started: (\\d+)")))
        << log;
    const long total = std::stol(m[1]);
    EXPECT_EQ(atStop, total);   // it never recovered
    bool whole = false;
    const auto lines = SavedLines(&whole);
    EXPECT_TRUE(whole);
    std::vector<int> seen(count, 0);
    for (const auto& line : lines) {
        const long n = line.rfind("full-", 0) == 0 ? std::atol(line.c_str() + 5) : -1;
        ASSERT_TRUE(n >= 0 && n < count && line == "full-" + std::to_string(n) + "-" + std::string(150 + n % 97, 'x'))
            << line.substr(0, 120);
        ++seen[n];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), total);
    EXPECT_EQ(static_cast<long>(lines.size()) + total, count);
}
