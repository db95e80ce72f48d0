// The poller against real headless collectors fed over UDP: configuration check and upload,
// live lines, collects, the killed, removed and interleaving collectors.
#include <gtest/gtest.h>

#include "collector/ConsoleClient.h"
#include "common/config/GodNode.h"
#include "common/platform/FileCrc32.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorConf.h"
#include "console/collectors/CollectorViewModel.h"
#include "console/collectors/HeadlessCollector.h"
#include "console/collectors/ThreadScanner.h"
#include "console/collectors/CollectorsTestUtil.h"
#include "console/frame/ProgressWorker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <stop_token>
#include <thread>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace collectors_test;
namespace fs = std::filesystem;

namespace {

bool HaveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct Headless : ::testing::Test {
    GodNode god;
    std::shared_ptr<NamedSemaphore> lock = NamedSemaphore::create("", 1, 1);
    collector_test::WorkDir console;   // the console's configuration folder
    int commandPort = collector_test::FreePort();
    std::unique_ptr<ThreadScanner> scanner;

    void SetUp() override
    {
        god["admin"]["monitor_port"].set_int(commandPort);
        god["admin"]["files_transfert_port"].set_int(collector_test::FreePort());
    }
    void TearDown() override
    {
        if (scanner)
            scanner->Stop();
    }
    void Declare(const std::string& collector, const std::string& address, const std::string& equipment, int syslogPort,
                 const std::string& collect)
    {
        GodNode& env = god["environment"];
        env["Collector_List"][collector]["IPAddr"].set_str(address);
        GodNode& e = env["Equip_List"][equipment];
        e["IPAddr"].set_str("127.0.0.1");
        e["PortNumber"].set_str(std::to_string(syslogPort));
        e["Collector"].set_link(env["Collector_List"][collector]);
        GodNode& c = god["process"]["Collect_List"][collect];
        c["Equipment"].set_str(equipment);
        c["SaveOriginal"].set_str("true");
        c["SaveFiltered"].set_str("false");
        c["DisplayOriginal"].set_str("true");
        c["DisplayFiltered"].set_str("false");
        c["Filter"].set_str("(NO FILTER)");
    }
    ThreadScanner::Options Options()
    {
        ThreadScanner::Options o;
        o.god = &god;
        o.godLock = lock;
        o.hostState = [](const std::string&) { return -1; };
        o.configFolder = console.path();
        return o;
    }
    // Lines of the live queue of `address` read as a consumer reads them, for up to `ms`.
    std::vector<std::string> ReadLive(const std::string& address, std::size_t count, int ms = 30000)
    {
        std::vector<std::string> lines;
        auto counter = scanner->GetForwardSemaphores(address, kLiveCollects);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (lines.size() < count && std::chrono::steady_clock::now() < end) {
            if (counter->wait(std::chrono::milliseconds(100)) != WaitStatus::Signaled)
                continue;
            lines.push_back(scanner->PeekLiveLine(address));
            scanner->DropLiveLine(address);
        }
        return lines;
    }
};

TEST_F(Headless, OutOfDateUploadReloadUpToDateThenLiveLinesFromLogger)
{
    if (!HaveTool("logger"))
        GTEST_SKIP() << "logger is not installed";
    const int syslogPort = collector_test::FreePort(SOCK_DGRAM);
    Declare("c1", "127.0.0.1", "e1", syslogPort, "k1");
    // The collector starts with another configuration of its own.
    HeadlessCollector collector("127.0.0.1", commandPort,
                                collector_test::ConfigText("127.0.0.1", {{"e1", "127.0.0.1", std::to_string(syslogPort)}}, {}));
    ASSERT_TRUE(collector.ready()) << collector.Log();
    ASSERT_TRUE(BuildCollectorGodconf(god, "127.0.0.1", console.path()));
    scanner = std::make_unique<ThreadScanner>(Options());
    const std::string ip = "127.0.0.1";
    ASSERT_EQ(scanner->IsConnected(ip), 1);
    ASSERT_TRUE(WaitFor([&] { return scanner->GetIPConf(ip) == "Configured"; }));
    EXPECT_EQ(scanner->QueryUpToDate(ip), "Out Of Date");

    std::string error;
    ASSERT_TRUE(scanner->UploadConfiguration(ip, &error)) << error;
    ASSERT_EQ(scanner->WaitForReload(ip, 60000), ReloadWait::Done) << collector.Log();
    EXPECT_EQ(scanner->QueryUpToDate(ip), "Up-To-Date") << collector.Log();

    ASSERT_TRUE(scanner->SendRun(ip));
    ASSERT_TRUE(WaitFor([&] { return scanner->GetIPStatus(ip) == "Running"; }));
    ASSERT_TRUE(scanner->SetConsumer(ip, kLiveCollects, true));
    ASSERT_TRUE(scanner->StartCollect(ip, "k1"));
    ASSERT_TRUE(collector.WaitForLog("Server: [COLLECT 1 k1]"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::string> sent;
    for (const char* format : {"--rfc3164", "--rfc5424"})
        for (int i = 0; i < 3; ++i) {
            const std::string text = std::string("sshd test ") + format + " " + std::to_string(i);
            sent.push_back(text);
            const std::string command = "logger -d -n 127.0.0.1 -P " + std::to_string(syslogPort) + " " + format +
                                        " -t app '" + text + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
    const auto lines = ReadLive(ip, sent.size());
    ASSERT_EQ(lines.size(), sent.size()) << collector.Log();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("Collect,Network,k1,", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(sent[i]), std::string::npos) << lines[i];
    }
    EXPECT_EQ(scanner->GetCollectState("k1"), 1);
    ASSERT_TRUE(scanner->StopCollect(ip, "k1"));
    EXPECT_TRUE(collector.WaitForLog("Server: [COLLECT 0 k1]"));

    // FILES lists the saved original lines (closed under a dated name at the stop), and they
    // come back through a download.
    std::string name;
    ASSERT_TRUE(WaitFor([&] {
        scanner->SendFiles(ip);
        for (const auto& [file, info] : scanner->GetCollectorFiles(ip))
            if (file.rfind("k1_org", 0) == 0)
                name = file;
        return !name.empty();
    }));
    const fs::path local = console.path() / "k1_org.log";
    ASSERT_TRUE(scanner->DownloadCollectorFile(ip, name, local, &error)) << error;
    const std::string saved = collector_test::ReadFile(local);
    for (const auto& text : sent)
        EXPECT_NE(saved.find(text), std::string::npos) << saved;
    // The collector's checksum of its file (LOGCRC) is the one of the downloaded copy.
    ASSERT_TRUE(scanner->SetConsumer(ip, kCollectorControl, true));
    ASSERT_TRUE(scanner->SendCollectorCommand(ip, "LOGCRC " + name));
    std::string reply;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& m : scanner->TakeControlLines(ip))
            if (m.rfind("Info,CRC:", 0) == 0)
                reply = m;
        return !reply.empty();
    }));
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", FileCrc32(local.string()));
    EXPECT_EQ(reply.substr(reply.rfind(':') + 1), hex) << reply;
}

// A collector whose equipment shares its address, as on a one-machine installation: it answers
// the poll, so its row of the Collectors view reads Link "Up", also while it has not pinged its
// equipment yet (after its start and after every upload) and whatever such a ping says.
// An upload publishes the bytes sent of the file's size, and a cancel ends it at once, said as
// cancelled: here the transfer port is held by a listener that never reads, so the send blocks
// with most of the file still to go.
TEST_F(Headless, AnUploadCountsItsBytesAndACancelEndsItAtOnce)
{
    const int syslogPort = collector_test::FreePort(SOCK_DGRAM);
    Declare("c1", "127.0.0.1", "e1", syslogPort, "k1");
    HeadlessCollector collector("127.0.0.1", commandPort,
                                collector_test::ConfigText("127.0.0.1", {{"e1", "127.0.0.1", std::to_string(syslogPort)}}, {}));
    ASSERT_TRUE(collector.ready()) << collector.Log();
    ASSERT_TRUE(BuildCollectorGodconf(god, "127.0.0.1", console.path()));
    scanner = std::make_unique<ThreadScanner>(Options());
    const std::string ip = "127.0.0.1";
    ASSERT_EQ(scanner->IsConnected(ip), 1);
    ASSERT_TRUE(WaitFor([&] { return scanner->GetIPConf(ip) == "Configured"; }));

    WorkerCounters counters;
    std::string error;
    ASSERT_TRUE(scanner->UploadConfiguration(ip, &error, {}, &counters)) << error;
    const auto size = static_cast<std::int64_t>(fs::file_size(scanner->GeneratedConfPath(ip)));
    EXPECT_EQ(counters.total.load(), size);
    EXPECT_EQ(counters.current.load(), size);
    ASSERT_EQ(scanner->WaitForReload(ip, 60000), ReloadWait::Done) << collector.Log();

    // A file far larger than the socket buffers, and a transfer port nobody reads.
    {
        std::ofstream big(scanner->GeneratedConfPath(ip), std::ios::binary | std::ios::app);
        const std::string filler(1 << 20, '#');
        for (int i = 0; i < 32; ++i)
            big << filler;
    }
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    const int one = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(scanner->TransferPort()));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(holder, 4), 0);

    WorkerCounters held;
    std::string cancelled;
    bool sent = true;
    std::stop_source stop;
    std::thread upload([&] { sent = scanner->UploadConfiguration(ip, &cancelled, stop.get_token(), &held); });
    ASSERT_TRUE(WaitFor([&] { return held.current.load() > 0; }, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the send is blocked now
    stop.request_stop();
    upload.join();
    ::close(holder);
    EXPECT_FALSE(sent);
    EXPECT_NE(cancelled.find("cancelled"), std::string::npos) << cancelled;
    EXPECT_LT(held.current.load(), held.total.load());
}

TEST_F(Headless, TheLinkColumnFollowsTheCollectorsAnswersWithinOnePollAfterAnUpload)
{
    const int syslogPort = collector_test::FreePort(SOCK_DGRAM);
    Declare("c1", "127.0.0.1", "e1", syslogPort, "k1");
    god["environment"]["Collector_List"]["c1"]["Location"].set_str("lab");
    god["environment"]["Collector_List"]["c1"]["Comment"].set_str("one machine");
    HeadlessCollector collector("127.0.0.1", commandPort,
                                collector_test::ConfigText("127.0.0.1", {{"e1", "127.0.0.1", std::to_string(syslogPort)}}, {}));
    ASSERT_TRUE(collector.ready()) << collector.Log();
    ASSERT_TRUE(BuildCollectorGodconf(god, "127.0.0.1", console.path()));
    auto o = Options();
    o.firstScan = false;
    scanner = std::make_unique<ThreadScanner>(o);
    const std::string ip = "127.0.0.1";
    // One poll, as the view's refresh makes it: the Link cell once the collector's ping reply
    // (the last of the poll's four) has been read.
    auto linkAfterOnePoll = [&] {
        scanner->TakeControlLines(ip);
        scanner->CheckCollector(ip, commandPort);
        std::string ping;
        EXPECT_TRUE(WaitFor([&] {
            for (const auto& m : scanner->TakeControlLines(ip))
                if (m.rfind("Info,PING", 0) == 0)
                    ping = m;
            return !ping.empty();
        }, 30000));
        const auto rows = ReadCollectorRows(god["environment"], scanner.get(), lock, std::chrono::milliseconds(5000));
        EXPECT_TRUE(rows && rows->size() == 1u);
        return std::make_pair(rows && !rows->empty() ? rows->front().link : std::string(), ping);
    };
    scanner->CheckCollector(ip, commandPort);
    ASSERT_EQ(scanner->IsConnected(ip), 1);
    ASSERT_TRUE(scanner->SetConsumer(ip, kCollectorControl, true));
    auto [link, ping] = linkAfterOnePoll();
    EXPECT_EQ(link, "Up") << ping;

    std::string error;
    ASSERT_TRUE(scanner->UploadConfiguration(ip, &error)) << error;
    ASSERT_EQ(scanner->WaitForReload(ip, 60000), ReloadWait::Done) << collector.Log();
    std::tie(link, ping) = linkAfterOnePoll();
    EXPECT_EQ(link, "Up") << ping;
    EXPECT_EQ(ping, "Info,PING 127.0.0.1:untested,");
}

TEST_F(Headless, KilledRemovedAndInterleavingCollectors)
{
    const char* addresses[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    int ports[3];
    std::vector<std::unique_ptr<HeadlessCollector>> collectors;
    for (int i = 0; i < 3; ++i) {
        ports[i] = collector_test::FreePort(SOCK_DGRAM);
        const std::string n = std::to_string(i + 1);
        Declare("c" + n, addresses[i], "e" + n, ports[i], "k" + n);
        collector_test::Collect k{"k" + n, "e" + n};
        k.displayOriginal = true;
        collectors.push_back(std::make_unique<HeadlessCollector>(
            addresses[i], commandPort,
            collector_test::ConfigText(addresses[i], {{"e" + n, "127.0.0.1", std::to_string(ports[i])}}, {k})));
        ASSERT_TRUE(collectors.back()->ready()) << collectors.back()->Log();
    }
    auto o = Options();
    o.scanPeriodMs = 600000;
    scanner = std::make_unique<ThreadScanner>(o);
    scanner->Start();
    for (const char* ip : addresses)
        ASSERT_EQ(scanner->IsConnected(ip), 1) << ip;

    // Two collectors forward interleaved lines: each consumer sees only its own.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(scanner->SendRun(addresses[i]));
        ASSERT_TRUE(scanner->SetConsumer(addresses[i], kLiveCollects, true));
        ASSERT_TRUE(scanner->StartCollect(addresses[i], "k" + std::to_string(i + 1)));
        ASSERT_TRUE(collectors[i]->WaitForLog("Server: [COLLECT 1 k" + std::to_string(i + 1) + "]"));
    }
    for (int n = 0; n < 20; ++n)
        collector_test::SendDatagram(ports[n % 2], "line " + std::to_string(n), "127.0.0.1");
    for (int i = 0; i < 2; ++i) {
        const auto lines = ReadLive(addresses[i], 10);
        ASSERT_EQ(lines.size(), 10u) << collectors[i]->Log();
        for (std::size_t j = 0; j < lines.size(); ++j)
            EXPECT_EQ(lines[j], "Collect,Network,k" + std::to_string(i + 1) + ",line " + std::to_string(2 * j + i));
    }

    // Killed: Down at once; back when the poller is woken after its restart. Whenever the
    // connection reads up, so does the link read after it (what the Collectors view shows).
    collectors[2]->Kill();
    ASSERT_TRUE(WaitFor([&] { return scanner->GetIPLink(addresses[2]) == "Down"; }));
    EXPECT_EQ(scanner->IsConnected(addresses[2]), -1);
    collectors[2]->Start();
    ASSERT_TRUE(collectors[2]->ready());
    scanner->Wake();
    scanner->Wake();
    int disagreements = 0;
    ASSERT_TRUE(WaitFor([&] {
        scanner->Wake();
        const bool connected = scanner->IsConnected(addresses[2]) == 1;
        const std::string link = scanner->GetIPLink(addresses[2]);
        disagreements += connected && link != "Up";
        return link == "Up";
    }, 10000));
    EXPECT_EQ(disagreements, 0);
    EXPECT_EQ(scanner->IsConnected(addresses[2]), 1);

    // Removed from the configuration: closed and gone after one scan.
    {
        SyncHold hold(lock);
        god["environment"]["Collector_List"].erase("c2");
    }
    scanner->ScanCollectors();
    EXPECT_EQ(scanner->IsConnected(addresses[1]), 0);
    EXPECT_EQ(scanner->GetIPLink(addresses[1]), "Down");
    EXPECT_EQ(scanner->IsConnected(addresses[0]), 1);
}

}  // namespace

// A collect whose Syslog port another program holds: the collector runs it but cannot receive for
// it, and the console's own client code shows so (the collect "Port in use", its collector
// "Running - port in use" in the Collectors view's rows), not as running and saving. A later
// console session, which started neither collect, reads each one's state as the collector
// reports it: the collect on a free port running, the other one's port in use; once it stops
// that one, it is idle.
TEST_F(Headless, ACollectWhosePortAnotherProgramHoldsIsShownSoInEverySession)
{
    const int heldPort = collector_test::FreePort(SOCK_DGRAM);
    const int freePort = collector_test::FreePort(SOCK_DGRAM);
    const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    at.sin_port = htons(static_cast<uint16_t>(heldPort));
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    Declare("c1", "127.0.0.1", "e1", heldPort, "k1");
    Declare("c1", "127.0.0.1", "e2", freePort, "k2");
    god["environment"]["Collector_List"]["c1"]["Location"].set_str("lab");
    god["environment"]["Collector_List"]["c1"]["Comment"].set_str("");
    HeadlessCollector collector(
        "127.0.0.1", commandPort,
        collector_test::ConfigText("127.0.0.1",
                                   {{"e1", "127.0.0.1", std::to_string(heldPort)},
                                    {"e2", "127.0.0.1", std::to_string(freePort)}},
                                   {{"k1", "e1", true, false, false, false}, {"k2", "e2", true, false, false, false}}));
    ASSERT_TRUE(collector.ready()) << collector.Log();
    const std::string ip = "127.0.0.1";
    {
        scanner = std::make_unique<ThreadScanner>(Options());
        ASSERT_EQ(scanner->IsConnected(ip), 1);
        ASSERT_TRUE(scanner->SendRun(ip));
        ASSERT_TRUE(WaitFor([&] { return scanner->GetIPStatus(ip) == "Running"; }));
        EXPECT_EQ(scanner->CollectorStateText(ip), "Running");

        ASSERT_TRUE(scanner->StartCollect(ip, "k2"));
        EXPECT_TRUE(WaitFor([&] { return scanner->CollectStateText("k2") == "Running"; }));
        ASSERT_TRUE(scanner->StartCollect(ip, "k1"));
        EXPECT_TRUE(WaitFor([&] { return scanner->CollectStateText("k1") == ThreadScanner::kPortInUse; }))
            << scanner->CollectStateText("k1") << "\n" << collector.Log();
        EXPECT_EQ(scanner->CollectStateText("k2"), "Running");
        EXPECT_EQ(scanner->CollectsOnPortsInUse(ip), std::vector<std::string>{"k1"});
        EXPECT_EQ(scanner->CollectorStateText(ip), ThreadScanner::kRunningPortInUse);
        const auto rows = ReadCollectorRows(god["environment"], scanner.get(), lock, std::chrono::milliseconds(1000));
        ASSERT_TRUE(rows && rows->size() == 1u);
        EXPECT_EQ(rows->front().status, ThreadScanner::kRunningPortInUse);
        EXPECT_EQ(CollectorCellColour(kColStatus, rows->front().status), std::optional<std::uint32_t>(0xFF6464));
        // The session ends; the collector goes on running both collects.
        scanner->Stop();
        scanner.reset();
    }
    scanner = std::make_unique<ThreadScanner>(Options());
    ASSERT_EQ(scanner->IsConnected(ip), 1);
    EXPECT_TRUE(WaitFor([&] {
        return scanner->CollectStateText("k1") == ThreadScanner::kPortInUse && scanner->CollectStateText("k2") == "Running";
    })) << scanner->CollectStateText("k1") << " / " << scanner->CollectStateText("k2");
    EXPECT_EQ(scanner->GetCollectState("k2"), -1);   // run by no module of this session
    EXPECT_EQ(scanner->CollectorStateText(ip), ThreadScanner::kRunningPortInUse);
    ASSERT_TRUE(scanner->StopCollect(ip, "k1"));
    EXPECT_TRUE(WaitFor([&] { return scanner->CollectStateText("k1") == "Idle"; }));
    EXPECT_TRUE(WaitFor([&] { return scanner->CollectorStateText(ip) == "Running"; }));
    EXPECT_EQ(scanner->CollectStateText("k2"), "Running");
    ::close(other);
}

// A collector whose Logs folder holds a quarter of a million archives: the poll's FILES reply,
// some 20 MB, is more than the collector's link holds at once and more than one message the
// console takes; it reaches the console's file list whole, and the link stays up through it.
TEST_F(Headless, AFolderOfAQuarterMillionArchivesReachesTheConsolesFileListWhole)
{
    constexpr int kArchives = 250000;
    const int syslogPort = collector_test::FreePort(SOCK_DGRAM);
    Declare("c1", "127.0.0.1", "e1", syslogPort, "k1");
    HeadlessCollector collector("127.0.0.1", commandPort,
                                collector_test::ConfigText("127.0.0.1", {{"e1", "127.0.0.1", std::to_string(syslogPort)}}, {}));
    ASSERT_TRUE(collector.ready()) << collector.Log();
    const fs::path logs = collector.dir().logs();
    fs::create_directories(logs / "older");
    for (int i = 0; i < kArchives; ++i) {
        // Archives as stopped collects leave them; a few in a sub-folder.
        const std::string name = "k" + std::to_string(i % 97) + "_org20261217" + std::to_string(100000 + i) + ".log";
        const int fd = ::open((logs / (i % 1000 == 0 ? "older" : ".") / name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    auto o = Options();
    o.firstScan = false;
    scanner = std::make_unique<ThreadScanner>(o);
    const std::string ip = "127.0.0.1";
    scanner->CheckCollector(ip, commandPort);
    ASSERT_EQ(scanner->IsConnected(ip), 1);
    ASSERT_TRUE(scanner->SendFiles(ip));
    std::map<std::string, std::unique_ptr<CollectorFileInfo>> files;
    ASSERT_TRUE(WaitFor([&] {
        files = scanner->GetCollectorFiles(ip);
        if (files.size() >= static_cast<std::size_t>(kArchives))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));   // the list comes whole
        return false;
    }, 120000)) << files.size() << " files listed\n" << collector.Log();
    EXPECT_EQ(files.size(), static_cast<std::size_t>(kArchives));
    const auto sub = files.find("k0_org20261217100000.log");
    ASSERT_NE(sub, files.end());
    EXPECT_EQ(sub->second->size, "      0 KB");
    EXPECT_EQ(scanner->IsConnected(ip), 1);
    EXPECT_EQ(collector.Log().find("dropped"), std::string::npos) << collector.Log();
}
