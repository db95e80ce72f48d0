// Job collects through the console's poller and a real headless collector: lines from logger reach
// every step, and a step fed faster than it reads is told, line for line, what it could not take.

#include "JobTestSupport.h"

#include "common/platform/FileCrc32.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorConf.h"
#include "console/collectors/CollectorsTestUtil.h"
#include "console/collectors/HeadlessCollector.h"
#include "console/collectors/ThreadScanner.h"
#include "console/frame/HistoryManager.h"
#include "console/jobs/JobCollectManager.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/ScannerJobPoller.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

using namespace job_test;

namespace {

// Collect k1 (no filter) of equipment e1 at 127.0.0.1 on a free Syslog port, on a running
// headless collector whose configuration the console uploaded.
class JobCollectOnGatherlyn : public ::testing::Test {
protected:
    // Brings the chain up in an order that matters: fill the global configuration, start the
    // collector, connect the scanner, upload, wait for the reload, then run. The ASSERT macros
    // leave this method at the first failure, in which case GoogleTest skips the test body but
    // still runs TearDown, so later members may be unset there.
    void SetUp() override
    {
        ResetConfig();
        const int commandPort = collector_test::FreePort();
        // Asked for as a datagram port because the tests send their lines to it over UDP.
        syslogPort = collector_test::FreePort(SOCK_DGRAM);
        g_god["admin"]["monitor_port"].set_int(commandPort);
        g_god["admin"]["files_transfert_port"].set_int(collector_test::FreePort());
        GodNode& env = g_god["environment"];
        env["Collector_List"]["c1"]["IPAddr"].set_str(ip);
        GodNode& e = env["Equip_List"]["e1"];
        e["IPAddr"].set_str(ip);
        e["PortNumber"].set_str(std::to_string(syslogPort));
        // The equipment holds a link to the collector's node rather than its name, so c1 is
        // created above before it is linked here.
        e["Collector"].set_link(env["Collector_List"]["c1"]);
        GodNode& c = g_god["process"]["Collect_List"]["k1"];
        c["Equipment"].set_str("e1");
        c["SaveOriginal"].set_str("false");
        c["SaveFiltered"].set_str("false");
        c["DisplayOriginal"].set_str("true");
        c["DisplayFiltered"].set_str("false");
        c["Filter"].set_str("(NO FILTER)");

        // Constructed here rather than as a plain member because the command port is known only at
        // run time. The equipment address and port handed over match those stored under e1 above,
        // so both sides agree on where lines arrive.
        collector.emplace(ip, commandPort,
                          collector_test::ConfigText(ip, {{"e1", ip, std::to_string(syslogPort)}}, {}));
        ASSERT_TRUE(collector->ready()) << collector->Log();
        // Built into the same folder that the scanner receives below as configFolder; the two
        // paths have to stay equal.
        ASSERT_TRUE(BuildCollectorGodconf(g_god, ip, console.path()));
        ThreadScanner::Options options;
        options.hostState = [](const std::string&) { return -1; };
        options.configFolder = console.path();
        scanner = std::make_shared<ThreadScanner>(options);
        ASSERT_EQ(scanner->IsConnected(ip), 1);
        // The state is polled because it changes in the background, some time after the connection
        // is made.
        ASSERT_TRUE(collectors_test::WaitFor([&] { return scanner->GetIPConf(ip) == "Configured"; }));
        std::string error;
        ASSERT_TRUE(scanner->UploadConfiguration(ip, &error)) << error;
        // An accepted upload is not yet a loaded configuration, so the reload has to report Done
        // before the run command is sent.
        ASSERT_EQ(scanner->WaitForReload(ip, 60000), ReloadWait::Done) << collector->Log();
        ASSERT_TRUE(scanner->SendRun(ip));
        ASSERT_TRUE(collectors_test::WaitFor([&] { return scanner->GetIPStatus(ip) == "Running"; }));
    }
    // Stops the scanner while the collector still exists, then destroys the collector, and clears
    // the global configuration last so that nothing leaks into the next test. The null check
    // covers a SetUp that failed before the scanner was made.
    void TearDown() override
    {
        if (scanner)
            scanner->Stop();
        collector.reset();
        ResetConfig();
    }
    // Wraps the fixture's scanner for a job manager. The lambda captures a copy of the shared
    // pointer, not the fixture, so the scanner object lives at least as long as a poller that
    // refers to it. Call it after SetUp, when the pointer is set.
    std::shared_ptr<JobCollectPoller> Poller()
    {
        auto s = scanner;
        return std::make_shared<ScannerJobPoller>([s] { return s; });
    }

    const std::string ip = "127.0.0.1";
    int syslogPort = 0;
    // Declared before the collector and the scanner, so it is destroyed after them: members go in
    // reverse order, and the scanner was given this folder's path.
    collector_test::WorkDir console;
    std::optional<collectors_test::HeadlessCollector> collector;
    std::shared_ptr<ThreadScanner> scanner;
};

}  // namespace

// Starts the same collect twice and expects both steps to receive the same three lines, which
// shows that a line is copied to each step and not shared out between them.
TEST_F(JobCollectOnGatherlyn, LinesFromLoggerReachTheJobsQueue)
{
    // The shell's "command -v" exits with a non-zero status when the tool is absent, and the test
    // is then skipped instead of failing.
    if (std::system("command -v logger >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "logger is not installed";
    JobCollectManager manager(Poller());
    const int a = manager.StartCollect("k1");
    const int b = manager.StartCollect("k1");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(collector->WaitForLog("Server: [COLLECT 1 k1]")) << collector->Log();
    // UDP has no delivery guarantee, and a datagram that arrives before the port is bound is lost.
    // The pause leaves time for that after the log line appears.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 3; ++i) {
        // The options make logger send over UDP (-d) to the given host (-n) and port (-P) in the
        // older RFC 3164 format; the quotes keep the message a single shell argument.
        const std::string command = "logger -d -n 127.0.0.1 -P " + std::to_string(syslogPort) +
                                    " --rfc3164 -t app 'job line " + std::to_string(i) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    for (int id : {a, b}) {
        std::vector<std::string> lines;
        std::string line;
        // At most 40 waits per step, ending early once three lines are in. The inner loop empties
        // the queue after each wait, since one wake-up may stand for several lines.
        for (int pass = 0; pass < 40 && lines.size() < 3; ++pass) {
            manager.WaitForLines(id, 250);
            while (manager.PopLine(id, line) == 1)
                lines.push_back(line);
        }
        // Fatal on purpose: the loop below indexes three elements and would read past the end of a
        // shorter vector.
        ASSERT_EQ(lines.size(), 3u) << collector->Log();
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(lines[i].find("job line " + std::to_string(i)), std::string::npos) << lines[i];
    }
    EXPECT_TRUE(manager.StopCollect(a));
    EXPECT_TRUE(manager.StopCollect(b));
    // Looked for after both steps have stopped, as the two share the one collect k1.
    EXPECT_TRUE(collector->WaitForLog("Server: [COLLECT 0 k1]")) << collector->Log();
}

// 3,000 numbered datagrams to a step whose queue holds 1,000 and that reads none until they are
// all in: it keeps the first 1,000 in order and is told the other 2,000, none unaccounted.
TEST_F(JobCollectOnGatherlyn, AStepFedFasterThanItReadsIsToldEveryLineItCouldNotTake)
{
    constexpr int kSent = 3000;
    constexpr std::size_t kHeld = 1000;
    // The second argument sets how many lines a step's queue holds, here 1,000 in place of the
    // default.
    JobCollectManager manager(Poller(), kHeld);
    const int id = manager.StartCollect("k1");
    ASSERT_GE(id, 0);
    ASSERT_TRUE(collector->WaitForLog("Server: [COLLECT 1 k1]")) << collector->Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(syslogPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < kSent; ++i) {
        const std::string datagram = "<13>Jan  1 00:00:00 host app: seq " + std::to_string(i);
        // sendto returns the number of bytes sent or -1, so comparing with the full size catches
        // both an error and a short send.
        ASSERT_EQ(::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
        // True at i = 99, 199, up to 2999: 30 pauses of 2 ms, about 60 ms in total. A datagram
        // lost at the socket would reach neither the queue nor the dropped count, and the total
        // below would fall short.
        if (i % 100 == 99)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));   // no loss at the collector's socket
    }
    ::close(sender);

    std::uint64_t dropped = 0;
    // TakeDropped hands over the count since the previous call, so the results are added up.
    // Nothing is popped while waiting, which keeps the queue full; 3000 - 1000 = 2000 drops
    // therefore mean that the whole burst has been handled.
    ASSERT_TRUE(collectors_test::WaitFor([&] {
        dropped += manager.TakeDropped(id);
        return dropped >= kSent - kHeld;
    })) << dropped << "\n" << collector->Log();
    std::vector<std::string> kept;
    std::string line;
    while (manager.PopLine(id, line) == 1)
        kept.push_back(line);
    // Collects any drops counted after the wait ended, so that the sum below would also expose a
    // line counted twice.
    dropped += manager.TakeDropped(id);
    EXPECT_EQ(kept.size(), kHeld);
    EXPECT_EQ(kept.size() + dropped, static_cast<std::size_t>(kSent)) << collector->Log();
    // Position i must hold number i, which proves that the oldest lines were kept in order and the
    // later ones turned away.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::string number = "seq " + std::to_string(i);
        const auto at = kept[i].find(number);
        ASSERT_NE(at, std::string::npos) << i << ": " << kept[i];
        // A bare search for "seq 1" would also match "seq 10", so the number must end the line or
        // be followed by something other than a digit.
        const std::size_t end = at + number.size();
        ASSERT_TRUE(end == kept[i].size() || !std::isdigit(static_cast<unsigned char>(kept[i][end])))
            << i << ": " << kept[i];
    }
    EXPECT_TRUE(manager.StopCollect(id));
}

namespace {

// The same collect on a collector that was never sent a configuration: it refuses every collect
// ("Collect ko - collector not configured") until the console sends it one.
class JobCollectOnUnconfiguredGatherlyn : public ::testing::Test {
protected:
    // Sets up the same environment as the other fixture but stops once the scanner sees the
    // collector as "Not Configured": nothing is uploaded and no run command is sent, leaving that
    // to the code under test.
    void SetUp() override
    {
        ResetConfig();
        const int commandPort = collector_test::FreePort();
        syslogPort = collector_test::FreePort(SOCK_DGRAM);
        g_god["admin"]["monitor_port"].set_int(commandPort);
        g_god["admin"]["files_transfert_port"].set_int(collector_test::FreePort());
        GodNode& env = g_god["environment"];
        env["Collector_List"]["c1"]["IPAddr"].set_str(ip);
        GodNode& e = env["Equip_List"]["e1"];
        e["IPAddr"].set_str(ip);
        e["PortNumber"].set_str(std::to_string(syslogPort));
        e["Collector"].set_link(env["Collector_List"]["c1"]);
        // Two collects that differ in name alone; the one with a comma serves the test of a
        // refused job.
        for (const char* name : {"k1", "k,2"}) {
            GodNode& c = g_god["process"]["Collect_List"][name];
            c["Equipment"].set_str("e1");
            c["SaveOriginal"].set_str("false");
            c["SaveFiltered"].set_str("false");
            c["DisplayOriginal"].set_str("true");
            c["DisplayFiltered"].set_str("false");
            c["Filter"].set_str("(NO FILTER)");
        }
        collector.emplace(ip, commandPort, std::string());
        ASSERT_TRUE(collector->ready()) << collector->Log();
        ThreadScanner::Options options;
        options.hostState = [](const std::string&) { return -1; };
        options.configFolder = console.path();
        scanner = std::make_shared<ThreadScanner>(options);
        ASSERT_EQ(scanner->IsConnected(ip), 1);
        ASSERT_TRUE(collectors_test::WaitFor([&] { return scanner->GetIPConf(ip) == "Not Configured"; }));
    }
    void TearDown() override
    {
        // The job services are global, and one test stores a poller there that shares ownership of
        // the scanner. Clearing them first keeps that poller from outliving the fixture and
        // reaching later tests.
        JobServices() = JobStepServices{};
        if (scanner)
            scanner->Stop();
        collector.reset();
        ResetConfig();
    }
    std::shared_ptr<JobCollectPoller> Poller()
    {
        auto s = scanner;
        return std::make_shared<ScannerJobPoller>([s] { return s; });
    }

    const std::string ip = "127.0.0.1";
    int syslogPort = 0;
    collector_test::WorkDir console;
    std::optional<collectors_test::HeadlessCollector> collector;
    std::shared_ptr<ThreadScanner> scanner;
};

}  // namespace

// The collector's own words come back for a collect it refuses, and the collect is not counted
// as running.
TEST_F(JobCollectOnUnconfiguredGatherlyn, ACollectTheCollectorRefusesIsRefusedInItsWords)
{
    std::string refusal;
    // Calls the scanner directly, without the job manager that would send the configuration first,
    // so the request meets a collector that has none.
    EXPECT_FALSE(scanner->StartCollectAnswered(ip, "k1", &refusal));
    EXPECT_EQ(refusal, "Collect ko - collector not configured");
    EXPECT_EQ(scanner->GetCollectState("k1"), 0);
    // Shows that the request did reach the collector, so the refusal was not made up on the
    // console side.
    ASSERT_TRUE(collector->WaitForLog("Server: [COLLECT 1 k1]")) << collector->Log();
}

// A job's collect sends the collector its configuration first, as a collect run by hand does:
// then the collector runs the collect and its numbered lines reach the step.
TEST_F(JobCollectOnUnconfiguredGatherlyn, AJobsCollectSendsTheConfigurationFirst)
{
    EXPECT_EQ(scanner->QueryUpToDate(ip), "Out Of Date");
    JobCollectManager manager(Poller());
    std::string why;
    const int id = manager.StartCollect("k1", &why);
    ASSERT_GE(id, 0) << why << "\n" << collector->Log();
    ASSERT_TRUE(collector->WaitForLog("Server: [COLLECT 1 k1]")) << collector->Log();
    // A single copy of the log is searched for both entries, so their offsets can be compared to
    // prove the order.
    const std::string log = collector->Log();
    const auto upload = log.find("Server: [UPLCONF");
    const auto start = log.find("Server: [COLLECT 1 k1]");
    ASSERT_NE(upload, std::string::npos) << log;
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_LT(upload, start) << log;
    EXPECT_EQ(scanner->QueryUpToDate(ip), "Up-To-Date");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(syslogPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 1; i <= 5; ++i) {
        const std::string datagram = "<13>Jan  1 00:00:00 host app: number " + std::to_string(i);
        ASSERT_EQ(::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
    }
    ::close(sender);
    std::vector<std::string> lines;
    std::string line;
    // The lines vector lives outside the lambda and fills up over repeated calls. The wait ends at
    // five or more, and the exact check after it catches a surplus already delivered.
    ASSERT_TRUE(collectors_test::WaitFor([&] {
        manager.WaitForLines(id, 100);
        while (manager.PopLine(id, line) == 1)
            lines.push_back(line);
        return lines.size() >= 5;
    })) << collector->Log();
    ASSERT_EQ(lines.size(), 5u);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(lines[i - 1].find("number " + std::to_string(i)), std::string::npos) << lines[i - 1];
    EXPECT_TRUE(manager.StopCollect(id));
}

// A job whose collect the collector refuses fails at that step with the collector's words and
// follows "stop on failure": never "Finished Successfully".
TEST_F(JobCollectOnUnconfiguredGatherlyn, AJobWhoseCollectTheCollectorRefusesFailsInItsWords)
{
    // The engine is not handed a poller; it finds this one through the global job services, so it
    // has to be set before the job runs.
    JobServices().collectPoller = Poller();
    RecordedHistory history;
    JobEngine engine;
    ASSERT_TRUE(engine.CreateJob("job2", "", true, true));
    engine.AddSubJob("job2", SUBJOB_APPLY_COLLECT, "k,2", {"3"});
    engine.AddSubJob("job2", SUBJOB_RUN_RULE, "never reached", {"Enable"});
    ASSERT_TRUE(engine.RunJob("job2", "", "", nullptr));
    // The history is read only after the job has ended, otherwise entries could still be missing.
    engine.WaitForJob("job2");
    const auto entries = history.Entries();
    // Three entries leave no room for the second step: entry 1 is the failed collect and entry 2
    // the failed job. Had the rule step run, the history would differ.
    ASSERT_EQ(entries.size(), 3u) << collector->Log();
    EXPECT_EQ(entries[1].action, HIST_FAILED);
    EXPECT_EQ(entries[1].item, "job2 at stage 1 : Apply Collect k,2");
    EXPECT_EQ(entries[1].optional, "Error Starting Collect: Collect Run ko");
    EXPECT_EQ(entries[2].action, HIST_FAILED);
    EXPECT_EQ(entries[2].item, "job2");
    for (const auto& e : entries)
        EXPECT_NE(e.action, HIST_FINISHED_SUCCESSFULLY);
    // Joins the failed step's item, without the job name, to its error text with " : " between
    // them.
    EXPECT_EQ(engine.GetLastFailure("job2"), "at stage 1 : Apply Collect k,2 : Error Starting Collect: Collect Run ko");
    EXPECT_EQ(scanner->GetCollectState("k,2"), 0);
}

// Every change that alters what the collector collects makes the configuration the console would
// send differ (its CRC): the collector is marked "Out Of Date" at once, the collector itself says
// so to the next checksum, and a change that alters nothing of it leaves it "Up-To-Date".
TEST_F(JobCollectOnGatherlyn, EveryChangeThatAltersWhatTheCollectorCollectsMarksItOutOfDate)
{
    // One step of the scenario: a label for failure messages, the edit to the global
    // configuration, and whether the collector's configuration should differ afterwards.
    struct Change {
        const char* what;
        std::function<void()> make;
        bool alters;
    };
    // The edits build on one another, so their order counts: k3 is copied from k1, the rename
    // turns e1 into e1b and repoints both collects, and the delete then removes e1b, k1 and k3 by
    // those names.
    const std::vector<Change> changes = {
        {"an option of the console", [] { g_god["admin"]["smtp_host"].set_str("mail.example.org"); }, false},
        {"a collect's edit", [] { g_god["process"]["Collect_List"]["k1"]["SaveFiltered"].set_str("true"); }, true},
        {"a new collect", [] {
             GodNode& c = g_god["process"]["Collect_List"]["k3"];
             c.assign(g_god["process"]["Collect_List"]["k1"]);
         }, true},
        {"an equipment's type", [] { g_god["environment"]["Equip_List"]["e1"]["Type"].set_str("Firewall"); }, true},
        {"an equipment's rename", [] {
             GodNode& list = g_god["environment"]["Equip_List"];
             // The copy is taken before the erase, as the reference into the list would no longer
             // be usable after it.
             GodNode copy;
             copy.assign(list["e1"]);
             list.erase("e1");
             list["e1b"].assign(copy);
             list["e1b"]["Collector"].set_link(g_god["environment"]["Collector_List"]["c1"]);
             // Collects refer to their equipment by name, not by link, so a rename has to be
             // written into each of them.
             for (const char* k : {"k1", "k3"})
                 g_god["process"]["Collect_List"][k]["Equipment"].set_str("e1b");
         }, true},
        {"an equipment's delete", [] {
             // The collects that name the equipment go with it, so none is left pointing at a
             // missing entry.
             g_god["environment"]["Equip_List"].erase("e1b");
             g_god["process"]["Collect_List"].erase("k1");
             g_god["process"]["Collect_List"].erase("k3");
         }, true},
    };
    const std::filesystem::path generated = scanner->GeneratedConfPath(ip);
    for (const Change& change : changes) {
        // Up to date first, as after Control > Update Configuration.
        std::string error;
        // Skipped when the previous change altered nothing, as the collector is then still
        // current.
        if (scanner->QueryUpToDate(ip) != "Up-To-Date") {
            ASSERT_TRUE(scanner->SendConfigurationAndReload(ip, &error)) << change.what << ": " << error;
        }
        ASSERT_EQ(scanner->QueryUpToDate(ip), "Up-To-Date") << change.what << "\n" << collector->Log();
        // Read after any upload and before the edit; FollowConfigurationChanges then brings the
        // generated file in line with the edit, so the two checksums bracket exactly one change.
        const std::uint32_t before = FileCrc32(generated.string());
        change.make();
        const std::vector<std::string> marked = scanner->FollowConfigurationChanges();
        const std::uint32_t after = FileCrc32(generated.string());
        if (change.alters) {
            // The result lists collectors by their name in the configuration, not by address.
            EXPECT_EQ(marked, std::vector<std::string>{"c1"}) << change.what;
            EXPECT_NE(after, before) << change.what;
            EXPECT_EQ(scanner->GetIPConfChk(ip), "Out Of Date") << change.what;
            // The collector, asked with the checksum of what would be sent now, agrees.
            EXPECT_EQ(scanner->QueryUpToDate(ip), "Out Of Date") << change.what;
        } else {
            EXPECT_TRUE(marked.empty()) << change.what;
            EXPECT_EQ(after, before) << change.what;
            EXPECT_EQ(scanner->QueryUpToDate(ip), "Up-To-Date") << change.what;
        }
    }
}

// The checksum the console sends is always that of the configuration it would send now, also
// when the change was never followed: an older generated file never makes it "Up-To-Date".
TEST_F(JobCollectOnGatherlyn, TheChecksumIsThatOfTheConfigurationTheConsoleWouldSendNow)
{
    ASSERT_EQ(scanner->QueryUpToDate(ip), "Up-To-Date");
    // Edits the global configuration without calling FollowConfigurationChanges, so the query
    // below has to notice the difference by itself.
    g_god["process"]["Collect_List"]["k1"]["SaveFiltered"].set_str("true");
    EXPECT_EQ(scanner->QueryUpToDate(ip), "Out Of Date");
    EXPECT_FALSE(scanner->HoldsCurrentConfiguration(ip));
    std::string error;
    ASSERT_TRUE(scanner->SendConfigurationAndReload(ip, &error)) << error;
    // True again only because the upload and reload above delivered the edited configuration.
    EXPECT_TRUE(scanner->HoldsCurrentConfiguration(ip));
}
