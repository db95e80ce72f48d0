// The collector program under what breaks collectors in the field: kill -9 in mid-stream, a
// disk that fills, consoles that never read, oversized uploads, a log nobody reads; and its
// window mode started from elsewhere. Each test starts gatherlyn itself on free loopback ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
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

// A collector whose collect "web" saves every line of 127.0.0.1 (and forwards nothing).
struct SavingCollector : ::testing::Test {
    WorkDir dir;
    int commandPort = FreePort();
    int syslogPort = FreePort(SOCK_DGRAM);

    void SetUp() override
    {
        dir.StandardSettings(commandPort);
        dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(syslogPort)}},
                              {{"web", "fw1", true, false, false, false}}));
    }
    std::unique_ptr<CollectorProcess> Start(CollectorProcess::Options options = {})
    {
        std::error_code ec;
        fs::remove(dir.path() / "log.txt", ec);   // the log of this start only
        auto c = std::make_unique<CollectorProcess>(dir, options);
        if (!options.stderrToUnreadPipe) {
            EXPECT_TRUE(c->WaitForLog("Collector is ready")) << c->Log();
        }
        return c;
    }
    // RUN and COLLECT 1 web, with their replies; `again`: the collect ran when the collector
    // last ended, and runs again since its start.
    static void StartCollect(ConsoleClient& console, bool again = false)
    {
        console.Command("RUN");
        console.Command("COLLECT 1 web");
        EXPECT_EQ(console.NextInfo(), again ? "Info,STATUS:111000" : "Info,STATUS:110000");
        EXPECT_EQ(console.NextInfo(), "Info,STATUS:111000");
    }
    fs::path SavedFile() const { return dir.logs() / "web_org.log"; }
    // The saved lines, without their CR LF; `whole` is false when the file ends in a torn line.
    std::vector<std::string> SavedLines(bool* whole = nullptr) const
    {
        return SavedLinesOf(ReadFile(SavedFile()), whole);
    }
};

// Datagrams "<tag>-<n>-xxx...": the length of the x run follows from n (and from the tag: a
// tag starting with "k" has long lines), so a cut or glued line never passes for a received one.
std::size_t RunLength(const std::string& tag, long n)
{
    return tag[0] == 'k' ? 700 + static_cast<std::size_t>((n * 7) % 997) : 150 + static_cast<std::size_t>((n * 7) % 97);
}

std::string Numbered(const std::string& tag, long n)
{
    return tag + "-" + std::to_string(n) + "-" + std::string(RunLength(tag, n), 'x');
}

// Whether `line` is a whole datagram made by Numbered with one of the `tags`.
bool IsNumbered(const std::string& line, std::initializer_list<const char*> tags)
{
    const auto first = line.find('-');
    const auto second = first == std::string::npos ? first : line.find('-', first + 1);
    if (second == std::string::npos || second == first + 1)
        return false;
    const std::string tag = line.substr(0, first);
    if (std::none_of(tags.begin(), tags.end(), [&](const char* t) { return tag == t; }))
        return false;
    long n = 0;
    for (std::size_t i = first + 1; i < second; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        n = n * 10 + (line[i] - '0');
    }
    const std::size_t run = line.size() - second - 1;
    return run == RunLength(tag, n) && line.find_first_not_of('x', second + 1) == std::string::npos;
}

}  // namespace

TEST_F(SavingCollector, KillNineInMidStreamThenRestartLeavesOnlyWholeLines)
{
    for (int cycle = 0; cycle < 6; ++cycle) {
        auto collector = Start();
        ConsoleClient console(commandPort);
        StartCollect(console, cycle > 0);
        std::atomic<bool> sending{true};
        std::thread stream([&] {
            Sender sender(syslogPort);
            for (long n = 0; sending; ++n)
                sender.Send(Numbered("k" + std::to_string(cycle), n));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 37 * cycle));
        collector->Kill();
        sending = false;
        stream.join();
    }
    // The next start: its first line goes after whole lines only.
    auto collector = Start();
    ConsoleClient console(commandPort);
    StartCollect(console, true);
    Sender sender(syslogPort);
    for (long n = 0; n < 5; ++n)
        sender.Send(Numbered("end", n));
    const std::string last = Numbered("end", 4) + "\r\n";
    bool ended = false;
    for (int i = 0; i < 250 && !ended; ++i) {
        console.Command("FILES");   // writes out what the collector holds
        console.NextInfo();
        std::ifstream in(SavedFile(), std::ios::binary | std::ios::ate);
        const auto size = static_cast<std::streamoff>(in.tellg());
        if (size >= static_cast<std::streamoff>(last.size())) {
            std::string tail(last.size(), '\0');
            in.seekg(size - static_cast<std::streamoff>(last.size()));
            in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
            ended = tail == last;
        }
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(ended);
    bool whole = false;
    const auto lines = SavedLines(&whole);
    EXPECT_TRUE(whole);
    EXPECT_GT(lines.size(), 1000u);
    std::printf("%zu lines saved over 6 kills\n", lines.size());
    std::size_t bad = 0;
    for (const auto& line : lines)
        if (!IsNumbered(line, {"k0", "k1", "k2", "k3", "k4", "k5", "end"}) && ++bad <= 3)
            ADD_FAILURE() << "not a received line: " << line.substr(0, 120);
    EXPECT_EQ(bad, 0u);
}

TEST_F(SavingCollector, AFullDiskIsSaidOnceEachWayWithTheCountAndShownInStatus)
{
    auto collector = Start();
    ConsoleClient console(commandPort);
    StartCollect(console);
    // No file of the collector may grow past 128 KiB: its writes fail as on a full disk.
    rlimit limit{};
    ASSERT_EQ(::prlimit(collector->pid(), RLIMIT_FSIZE, nullptr, &limit), 0);
    const rlim_t unlimited = limit.rlim_max;
    limit.rlim_cur = 128 * 1024;
    if (::prlimit(collector->pid(), RLIMIT_FSIZE, &limit, nullptr) != 0)
        GTEST_SKIP() << "the file-size limit of the collector cannot be set here";
    Sender sender(syslogPort);
    const long before = 1500;
    for (long n = 0; n < before; ++n) {
        sender.Send(Numbered("full", n));
        if (n % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(collector->WaitForLog("Lines cannot be saved in " + SavedFile().string() + ": File too large"))
        << collector->Log();
    // STATUS says the collector does not save now.
    for (int i = 0; i < 100; ++i) {
        console.Command("STATUS");
        if (console.NextInfo() == "Info,STATUS:110000")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
    // Room again: the next lines are saved, and the log says how many were not.
    limit.rlim_cur = unlimited;
    ASSERT_EQ(::prlimit(collector->pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
    const long after = 10;
    for (long n = 0; n < after; ++n)
        sender.Send(Numbered("again", n));
    ASSERT_TRUE(collector->WaitForLog("Lines are saved again in " + SavedFile().string())) << collector->Log();
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:111000");
    std::smatch m;
    const std::string log = collector->Log();
    ASSERT_TRUE(std::regex_search(log, m, std::regex("Lines are saved again in [^\\n]*: (\\d+) lines could not be saved")));
    const long notSaved = std::stol(m[1]);
    bool whole = false;
    const auto lines = SavedLines(&whole);
    EXPECT_TRUE(whole);
    long full = 0, again = 0;
    for (const auto& line : lines) {
        EXPECT_TRUE(IsNumbered(line, {"full", "again"})) << line.substr(0, 120);
        full += line.rfind("full-", 0) == 0;
        again += line.rfind("again-", 0) == 0;
    }
    EXPECT_EQ(again, after);
    EXPECT_GT(notSaved, 0);
    EXPECT_EQ(full + notSaved, before);
    // Said once each way; and no line per datagram in the log without --verbose.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n') < 2000, true);
    EXPECT_EQ(log.find("Lines cannot be saved"), log.rfind("Lines cannot be saved"));
    EXPECT_EQ(log.find("Input: ["), std::string::npos);
}

// AddressSanitizer holds freed blocks in its quarantine (256 MiB) before they are used
// again: a bound on what the queues take cannot be read from the process's memory then.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryIsGivenBack = false;
#else
constexpr bool kFreedMemoryIsGivenBack = true;
#endif

TEST_F(SavingCollector, AConsoleThatNeverReadsIsDroppedWithMemoryBounded)
{
    auto collector = Start();
    const double startMiB = collector->MemoryMiB("VmRSS:");
    std::atomic<bool> sending{true};
    std::thread flood([&] {
        // Unknown commands of 128 KiB, each answered with itself; nothing is read.
        ConsoleClient greedy(commandPort);
        const timeval patience{1, 0};
        ::setsockopt(greedy.fd(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        const std::string command = "X" + std::string(131070, 'y') + std::string(1, '\0');
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int sent = 0; sending && sent < 4000 && std::chrono::steady_clock::now() < end;) {
            for (int i = 0; i < 25; ++i, ++sent)
                if (::send(greedy.fd(), command.data(), command.size(), MSG_NOSIGNAL) <= 0)
                    return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool dropped = collector->WaitForLog("Console 127.0.0.1 dropped: it leaves ", 60000);
    sending = false;
    flood.join();
    ASSERT_TRUE(dropped) << collector->Log().substr(0, 2000);
    // Replies (16 MiB) and commands (4 MiB) are bounded; far from the hundreds of MiB an
    // unbounded queue reaches.
    std::printf("memory: %.1f MiB at the start, %.1f MiB at the peak\n", startMiB, collector->MemoryMiB("VmHWM:"));
    if (kFreedMemoryIsGivenBack) {
        EXPECT_LT(collector->MemoryMiB("VmHWM:") - startMiB, 120.0);
    }
    // Given back once the console is gone (waited for: a machine busy with other work gives the
    // collector its turn later), and the next console is served.
    ConsoleClient console(commandPort);
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:010000");
    if (kFreedMemoryIsGivenBack) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (collector->MemoryMiB("VmRSS:") - startMiB >= 40.0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_LT(collector->MemoryMiB("VmRSS:") - startMiB, 40.0);
    }
}

TEST_F(SavingCollector, AnOversizedUploadIsRefusedInBoundedTimeAndMemory)
{
    auto collector = Start();
    const std::string before = ReadFile(dir.cfg() / "TessaronConfiguration.gcf");
    // A well-formed configuration of 40 MiB for this collector.
    std::string large = ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(syslogPort)}}, {});
    large.insert(large.find("\tsmp( \"environment\""), "\tstr( \"Padding\", 0 ) = \"" + std::string(40 << 20, 'p') + "\"\n");
    WriteFile(dir.path() / "large.gcf", large);
    ConsoleClient console(commandPort);
    const int transferPort = FreePort();
    const auto start = std::chrono::steady_clock::now();
    console.Command("UPLCONF c1_godconf.gcf " + std::to_string(transferPort));
    {
        DwlUpl client("127.0.0.1", transferPort, (dir.path() / "large.gcf").string());
        ASSERT_FALSE(client.ErrorFlag()) << client.ErrorText();
        EXPECT_FALSE(client.SendFile());   // the collector stopped taking it
    }
    EXPECT_EQ(console.NextInfo(), "Info,Upload ko - c1_godconf.gcf: the file is larger than 8388608 bytes");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:010000");
    // Refused once the bound is passed, not after the whole file: a second or so, far less on an
    // idle machine; the margin is for a machine busy with other work.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"), before);
    EXPECT_LT(collector->MemoryMiB("VmHWM:"), 100.0);
}

TEST_F(SavingCollector, AStderrNobodyReadsNeverHoldsTheCollectorOrItsStop)
{
    CollectorProcess::Options options;
    options.extra = {"--verbose"};   // a log line per datagram: the pipe fills at once
    options.stderrToUnreadPipe = true;
    auto collector = Start(options);
    // Its log cannot say when it is ready: its first answer does (the start-up STATUS may
    // come too, and is read away).
    ConsoleClient console(commandPort);
    console.Command("STATUS");
    ASSERT_EQ(console.NextInfo(30000), "Info,STATUS:010000");
    bool more = true;
    while (more)
        console.Next(500, &more);
    StartCollect(console);
    Sender sender(syslogPort);
    const long count = 30000;
    for (long n = 0; n < count; ++n) {
        sender.Send(Numbered("v", n));
        if (n % 100 == 99)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Every line is saved, and commands are still answered: never held by the pipe (a held
    // collector never answers; the bound is far above what a busy machine takes).
    std::size_t saved = 0;
    for (int i = 0; i < 300 && saved < static_cast<std::size_t>(count); ++i) {
        const auto asked = std::chrono::steady_clock::now();
        console.Command("FILES");
        EXPECT_EQ(console.NextInfo(30000).rfind("Info,FILES:", 0), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
        saved = SavedLines().size();
        if (saved < static_cast<std::size_t>(count))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(saved, static_cast<std::size_t>(count));
    EXPECT_LT(collector->MemoryMiB("VmHWM:"), 100.0);
    // SIGTERM ends it, with its usual exit code, never held by the pipe (the stop gives its log a
    // second at most).
    const auto stop = std::chrono::steady_clock::now();
    EXPECT_EQ(collector->Stop(30000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(20));
}

// ---- the window mode ------------------------------------------------------------------

namespace {

bool HasWindowMode()
{
    WorkDir dir;
    CollectorProcess::Options options;
    options.extra = {"--bogus-argument"};
    options.headless = false;
    CollectorProcess probe(dir, options);
    probe.Wait();
    return probe.Log().find("This build has no tray window") == std::string::npos;
}

}  // namespace

TEST(WindowMode, WithoutItsSettingsItSaysWhyAndEndsWithAnError)
{
    if (!HasWindowMode())
        GTEST_SKIP() << "this build has no window mode";
    WorkDir dir;      // no Cfg/Gatherholm.gcf
    WorkDir elsewhere;
    CollectorProcess::Options options;
    options.headless = false;
    options.cwd = elsewhere.path();
    CollectorProcess collector(dir, options);
    EXPECT_EQ(collector.Wait(), 1);
    EXPECT_NE(collector.Log().find("Gatherlyn cannot start: " + (dir.cfg() / "Gatherholm.gcf").string() +
                                   " is missing or cannot be read"),
              std::string::npos)
        << collector.Log();
    EXPECT_FALSE(fs::exists(dir.logs()));
    EXPECT_FALSE(fs::exists(elsewhere.logs()));
}

TEST(WindowMode, WorksInTheFolderItIsGiven)
{
    if (!HasWindowMode())
        GTEST_SKIP() << "this build has no window mode";
    WorkDir dir;
    const int commandPort = FreePort();
    dir.StandardSettings(commandPort);
    dir.Config(ConfigText("127.0.0.1", {}, {}));
    WorkDir elsewhere;
    CollectorProcess::Options options;
    options.headless = false;
    options.cwd = elsewhere.path();
    CollectorProcess collector(dir, options);
    ConsoleClient console(commandPort);
    ASSERT_TRUE(console.connected());
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:010000");
    EXPECT_TRUE(fs::is_directory(dir.logs()));
    EXPECT_FALSE(fs::exists(elsewhere.logs()));
}
