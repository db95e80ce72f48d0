// The collector poller against fake collectors on loopback: connection,
// state tables, commands, consumers, collect counts, drops and reconnection.
#include <gtest/gtest.h>

#include "console/collectors/CollectorsTestUtil.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/ThreadScanner.h"
#include "console/collectors/CollectorsModule.h"
#include "console/frame/StatusChanges.h"
#include "console/logs/CollectorFiles.h"

using namespace collectors_test;

namespace {

// Fixture shared by these tests: the configuration tree, the host-state answer and the poller
// under test. The poller holds a pointer to god and a callback that reads hostState through this,
// so scanner is declared last; members are destroyed in reverse order, and the poller goes before
// what it points to.
struct Poller : ::testing::Test {
    GodNode god;
    std::shared_ptr<NamedSemaphore> lock = NamedSemaphore::create("", 1, 1);
    // Read through the callback at each call, so a test can change it while the poller lives. With
    // 0 the scan refuses or drops the host; with -1 the connection goes ahead.
    int hostState = -1;
    // Copied into the options when Options() runs, so a test must change it before it calls
    // Options() or ConnectTo().
    std::size_t liveQueueLimit = ThreadScanner::kLiveQueueLimit;
    std::unique_ptr<ThreadScanner> scanner;

    // With firstScan true the constructor itself scans, so a test can check IsConnected on the
    // next line. With false nothing is connected until a later scan.
    ThreadScanner::Options Options(bool firstScan = false)
    {
        ThreadScanner::Options o;
        o.god = &god;
        o.godLock = lock;
        o.hostState = [this](const std::string&) { return hostState; };
        o.firstScan = firstScan;
        o.connectTimeoutMs = 2000;
        o.liveQueueLimit = liveQueueLimit;
        return o;
    }
    // A poller connected to `peer` at 127.0.0.1.
    void ConnectTo(FakeCollector& peer, const std::string& address = "127.0.0.1")
    {
        // The configuration must be complete before the poller is built, because the scan that
        // uses it runs inside the constructor.
        AddCollector(god, "c1", address);
        SetMonitorPort(god, peer.port());
        scanner = std::make_unique<ThreadScanner>(Options(true));
        // IsConnected has three answers: 1 for a live connection, 0 for no entry, -1 for an entry
        // whose connection has ended and that a scan has yet to drop. A failed ASSERT here leaves
        // ConnectTo but not the test that called it.
        ASSERT_EQ(scanner->IsConnected(address), 1);
        // The connect can succeed on the poller's side before the fake has accepted it, and a test
        // that sends at once needs the peer's side ready.
        ASSERT_TRUE(WaitFor([&] { return peer.connected(); }));
    }
    void TearDown() override
    {
        // Null in tests that build their own local poller or have moved this one away. Stopping
        // here, while the fixture's members are still whole, keeps the poller from using them
        // during their destruction.
        if (scanner)
            scanner->Stop();
    }
};

TEST_F(Poller, UnknownAddressReadsTheDefaults)
{
    ThreadScanner s(Options());
    EXPECT_EQ(s.GetIPLink("10.9.9.9"), "Down");
    EXPECT_EQ(s.GetIPStatus("10.9.9.9"), "Idle");
    EXPECT_EQ(s.GetIPConf("10.9.9.9"), "Not Configured");
    EXPECT_EQ(s.GetIPConfChk("10.9.9.9"), "Out Of Date");
    EXPECT_EQ(s.IsConnected("10.9.9.9"), 0);
    EXPECT_FALSE(s.SendRun("10.9.9.9"));
}

TEST_F(Poller, FirstScanConnectsAndSendsTheFourQuestionsInOrder)
{
    FakeCollector peer;
    ConnectTo(peer);
    // PINGALL is the last of the four and the stream keeps order, so once it is in, the other
    // three can be read without a wait.
    ASSERT_TRUE(peer.WaitCommand("PINGALL"));
    const auto commands = peer.Commands();
    ASSERT_EQ(commands.size(), 4u);
    // CONFCRC carries an argument, so only its start is compared: rfind with position 0 gives 0
    // when the text begins with the prefix and npos otherwise.
    EXPECT_EQ(commands[0].rfind("CONFCRC ", 0), 0u);
    EXPECT_EQ(commands[1], "LISTCOLLECT");
    EXPECT_EQ(commands[2], "FILES");
    EXPECT_EQ(commands[3], "PINGALL");
    EXPECT_EQ(scanner->GetIPLink("127.0.0.1"), "Up");
}

TEST_F(Poller, UnreachableHostIsNeverConnected)
{
    FakeCollector peer;
    // Set before the poller is built, since the first scan asks for the host state inside the
    // constructor.
    hostState = 0;
    AddCollector(god, "c1", "127.0.0.1");
    SetMonitorPort(god, peer.port());
    scanner = std::make_unique<ThreadScanner>(Options(true));
    EXPECT_EQ(scanner->IsConnected("127.0.0.1"), 0);
    EXPECT_EQ(scanner->GetIPLink("127.0.0.1"), "Down");
    // The fake was listening on the right port, so a count of 0 shows that the host state alone
    // held the poller back.
    EXPECT_EQ(peer.accepted(), 0);
}

TEST_F(Poller, RefusedConnectionLeavesNoEntryAndLinkDown)
{
    // Declared outside the block so that it outlives the fake. The fake picks a port and closes it
    // at the end of the block, which leaves a port where nobody listens.
    int port;
    { FakeCollector gone; port = gone.port(); }
    AddCollector(god, "c1", "127.0.0.1");
    SetMonitorPort(god, port);
    scanner = std::make_unique<ThreadScanner>(Options(true));
    // 0 and not -1: a connection that was never made leaves no entry to drop, unlike one that was
    // made and lost.
    EXPECT_EQ(scanner->IsConnected("127.0.0.1"), 0);
    EXPECT_EQ(scanner->GetIPLink("127.0.0.1"), "Down");
}

TEST_F(Poller, CollectorWithoutAddressIsNeverScanned)
{
    FakeCollector peer;
    // Indexing creates the collector's node with a name and no address. The monitor port is valid,
    // so the missing address is what keeps it out of the scan.
    god["environment"]["Collector_List"]["noaddr"]["Name"].set_str("x");
    SetMonitorPort(god, peer.port());
    scanner = std::make_unique<ThreadScanner>(Options(true));
    EXPECT_TRUE(scanner->ListCollectorIPs().empty());
    EXPECT_EQ(peer.accepted(), 0);
}

TEST_F(Poller, RepliesSetTheStateTables)
{
    FakeCollector peer;
    ConnectTo(peer);
    // In a STATUS reply the first digit is running, the second configured and the last up to date,
    // but the last counts only with the second: 100001 ends in 1 and still reads "Out Of Date".
    // The order of the cases matters: "Run ok" follows 000000 and so must set both Running and
    // Configured.
    struct Case {
        const char* reply;
        const char* status;
        const char* conf;
        const char* chk;
    } cases[] = {
        {"Info,STATUS:110001", "Running", "Configured", "Up-To-Date"},
        {"Info,STATUS:110000", "Running", "Configured", "Out Of Date"},
        {"Info,STATUS:100001", "Running", "Not Configured", "Out Of Date"},
        {"Info,STATUS:010001", "Idle", "Configured", "Up-To-Date"},
        {"Info,STATUS:000000", "Idle", "Not Configured", "Out Of Date"},
        {"Info,Run ok", "Running", "Configured", "Out Of Date"},
        {"Info,Stop ok", "Idle", "Configured", "Out Of Date"},
    };
    for (const auto& c : cases) {
        peer.SendMessage(c.reply);
        // Replies are handled on the poller's receive thread, so the tables are polled. Each case
        // differs from the one before in at least one column, so the wait cannot pass on the
        // previous case's values.
        ASSERT_TRUE(WaitFor([&] {
            return scanner->GetIPStatus("127.0.0.1") == c.status && scanner->GetIPConf("127.0.0.1") == c.conf &&
                   scanner->GetIPConfChk("127.0.0.1") == c.chk;
        })) << c.reply;
    }
    // Two digits change nothing.
    peer.SendMessage("Info,STATUS:11");
    peer.SendMessage("Info,PING 10.0.0.5:ok,10.0.0.6:ko");
    ASSERT_TRUE(WaitFor([&] { return scanner->GetIPLink("10.0.0.5") == "Up"; }));
    EXPECT_EQ(scanner->GetIPLink("10.0.0.6"), "Down");
    EXPECT_EQ(scanner->GetIPStatus("127.0.0.1"), "Idle");
    // Not pinged yet: the link stays as it was. The collector's own address, an equipment that
    // does not answer its ping, is up while the collector answers on its connection.
    peer.SendMessage("Info,PING 10.0.0.5:untested,10.0.0.6:untested,127.0.0.1:ko,10.0.0.7:ko,");
    ASSERT_TRUE(WaitFor([&] { return scanner->GetIPLink("10.0.0.7") == "Down"; }));
    EXPECT_EQ(scanner->GetIPLink("10.0.0.5"), "Up");
    EXPECT_EQ(scanner->GetIPLink("10.0.0.6"), "Down");
    EXPECT_EQ(scanner->GetIPLink("127.0.0.1"), "Up");
}

TEST_F(Poller, MessagesCutAnywhereByTheStreamAreJoined)
{
    FakeCollector peer;
    ConnectTo(peer);
    ASSERT_TRUE(scanner->SetConsumer("127.0.0.1", kLiveCollects, true));
    // A zero byte ends each message. It is added as a char because a zero inside a literal would
    // end the text there when converted to a string.
    const std::string stream = std::string("Info,PING 10.1.0.1:ok") + '\0' + "Collect,Network,c1,hello world" + '\0';
    // Both parts are never empty. The first message has 21 characters, so cut 21 leaves its zero
    // byte to the second part, cut 22 falls exactly between the messages, and the last cut, 52,
    // holds back only the final zero byte.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        peer.Send(stream.substr(0, cut));
        // Gives the poller time to read the first part alone; sent back to back, the two could
        // arrive in one read and the cut would test nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        peer.Send(stream.substr(cut));
        ASSERT_TRUE(WaitFor([&] { return scanner->PeekLiveLine("127.0.0.1") == "Collect,Network,c1,hello world"; }))
            << "cut at " << cut;
        // Each round sends the same line, so it must be removed here or the next round's wait
        // would pass on the old one. Dropping a line does not lower the counter, so its unit is
        // taken separately.
        ASSERT_TRUE(scanner->DropLiveLine("127.0.0.1"));
        ASSERT_EQ(scanner->GetForwardSemaphores("127.0.0.1", kLiveCollects)->wait(std::chrono::milliseconds(1000)),
                  WaitStatus::Signaled);
    }
    EXPECT_EQ(scanner->GetIPLink("10.1.0.1"), "Up");
    EXPECT_EQ(scanner->PeekLiveLine("127.0.0.1"), "");
}

TEST_F(Poller, LiveQueueHoldsAThousandLinesAndTheNextAfterADrop)
{
    FakeCollector peer;
    // Must come before ConnectTo, which copies the limit into the poller's options.
    liveQueueLimit = 1000;
    ConnectTo(peer);
    ASSERT_TRUE(scanner->SetConsumer("127.0.0.1", kLiveCollects, true));
    std::string block;
    for (int i = 0; i < 1001; ++i)
        block += "Collect,Network,c1,line " + std::to_string(i) + '\0';
    peer.Send(block);
    // A marker behind the block: messages are handled in order, so when the status turns from the
    // default "Idle" to "Running", the 1001 lines have been queued or refused.
    peer.SendMessage("Info,STATUS:110001");
    ASSERT_TRUE(WaitFor([&] { return scanner->GetIPStatus("127.0.0.1") == "Running"; }));
    auto counter = scanner->GetForwardSemaphores("127.0.0.1", kLiveCollects);
    // The counter follows the queue: the refused line adds no unit, so a consumer is not woken for
    // a line that is not there.
    EXPECT_EQ(counter->count(), 1000);
    EXPECT_EQ(scanner->PeekLiveLine("127.0.0.1"), "Collect,Network,c1,line 0");
    // One line read as consumers read: a unit, the line, its removal.
    ASSERT_EQ(counter->wait(std::chrono::milliseconds(0)), WaitStatus::Signaled);
    ASSERT_TRUE(scanner->DropLiveLine("127.0.0.1"));
    peer.SendMessage("Collect,Network,c1,after");
    // The wait above took the count to 999, so it is 1000 again only once the new line has been
    // queued.
    ASSERT_TRUE(WaitFor([&] { return counter->count() == 1000; }));
    // The 1001st line was not queued; the one after the drop was, last.
    for (int i = 1; i < 1000; ++i) {
        ASSERT_EQ(scanner->PeekLiveLine("127.0.0.1"), "Collect,Network,c1,line " + std::to_string(i));
        ASSERT_TRUE(scanner->DropLiveLine("127.0.0.1"));
    }
    EXPECT_EQ(scanner->PeekLiveLine("127.0.0.1"), "Collect,Network,c1,after");
    // The line that found the queue full is counted for its collect, once.
    const std::map<std::string, std::uint64_t> dropped = {{"c1", 1}};
    EXPECT_EQ(scanner->TakeLiveDropped("127.0.0.1"), dropped);
    // Taking the counts also clears them, so a loss is reported to one reader once.
    EXPECT_TRUE(scanner->TakeLiveDropped("127.0.0.1").empty());
}

TEST_F(Poller, JobAndControlQueuesAndTheirEvents)
{
    FakeCollector peer;
    ConnectTo(peer);
    // An address without a connection cannot register a consumer.
    EXPECT_FALSE(scanner->SetConsumer("10.9.9.9", kJobCollects, true));
    ASSERT_TRUE(scanner->SetConsumer("127.0.0.1", kJobCollects, true));
    ASSERT_TRUE(scanner->SetConsumer("127.0.0.1", kCollectorControl, true));
    // Taken while connected and kept, so they can still be waited on after the connection ends.
    // Event 0 tells of a new line, event 2 of the end of the connection.
    auto job = scanner->GetJobEvents("127.0.0.1");
    auto control = scanner->GetControlEvents("127.0.0.1");
    peer.SendMessage("Collect,Network,j,one");
    peer.SendMessage("Info,Collect Run ok");
    ASSERT_EQ(job[0]->wait(std::chrono::milliseconds(5000)), WaitStatus::Signaled);
    ASSERT_EQ(control[0]->wait(std::chrono::milliseconds(5000)), WaitStatus::Signaled);
    EXPECT_EQ(scanner->PeekJobLine("127.0.0.1"), "Collect,Network,j,one");
    // Read twice on purpose: peeking leaves the line in the queue, and a consumer removes it with
    // a separate call.
    EXPECT_EQ(scanner->PeekJobLine("127.0.0.1"), "Collect,Network,j,one");
    EXPECT_EQ(scanner->TakeControlLines("127.0.0.1"), std::vector<std::string>{"Info,Collect Run ok"});
    EXPECT_TRUE(scanner->DropControlLine("127.0.0.1"));
    EXPECT_FALSE(scanner->DropControlLine("10.9.9.9"));
    // The end of the connection: event 2 of each registered group; states back to the defaults.
    peer.CloseClient();
    EXPECT_EQ(job[2]->wait(std::chrono::milliseconds(5000)), WaitStatus::Signaled);
    EXPECT_EQ(control[2]->wait(std::chrono::milliseconds(5000)), WaitStatus::Signaled);
    // Checked without a wait: by the time a consumer wakes on event 2, the connection must already
    // read -1 and the link "Down".
    EXPECT_EQ(scanner->IsConnected("127.0.0.1"), -1);
    EXPECT_EQ(scanner->GetIPLink("127.0.0.1"), "Down");
    // The entry still exists at -1, but a consumer registered on it would wait for lines that
    // cannot come, so it is refused.
    EXPECT_FALSE(scanner->SetConsumer("127.0.0.1", kJobCollects, true));
}

TEST_F(Poller, LostConnectionIsDroppedThenReconnected)
{
    FakeCollector peer;
    ConnectTo(peer);
    peer.CloseClient();
    // The receive thread must have seen the end first, as the two scans below rely on it: one scan
    // drops a dead entry and does not reconnect in the same pass.
    ASSERT_TRUE(WaitFor([&] { return scanner->IsConnected("127.0.0.1") == -1; }));
    scanner->ScanCollectors();   // drops the entry
    EXPECT_EQ(scanner->IsConnected("127.0.0.1"), 0);
    scanner->ScanCollectors();   // connects again
    EXPECT_EQ(scanner->IsConnected("127.0.0.1"), 1);
    // The fake counts connections over its whole life, so 2 means a new one was made and the old
    // one was not merely marked live again.
    EXPECT_TRUE(WaitFor([&] { return peer.accepted() == 2; }));
}

// A scan that finds the host unreachable while the connection is still up drops the entry
// before its receive thread sees the end: the collects it ran end with it, and a live listener
// hears that the link is lost, as when the receive thread ends first.
TEST_F(Poller, UnreachableHostDroppedBeforeItsReceiveThreadEndsItsCollects)
{
    FakeCollector peer;
    ConnectTo(peer);
    ASSERT_TRUE(scanner->StartCollect("127.0.0.1", "k1"));
    ASSERT_EQ(scanner->GetCollectState("k1"), 1);
    ASSERT_TRUE(scanner->SetConsumer("127.0.0.1", 0, true));   // a live collect's listener
    const ConsumerEvents live = scanner->GetLiveEvents("127.0.0.1");
    ASSERT_TRUE(live[2]);
    // Clears whatever the connection or the registration may have left set, so that a set event at
    // the end can only come from the drop.
    live[2]->reset();
    // The peer keeps its side open, so the scan, and not a closed socket, is what ends this
    // connection.
    hostState = 0;
    scanner->ScanCollectors();
    EXPECT_EQ(scanner->IsConnected("127.0.0.1"), 0);
    EXPECT_EQ(scanner->GetCollectState("k1"), 0);
    EXPECT_EQ(scanner->GetIPLink("127.0.0.1"), "Down");
    // Read without a wait: the event has to be set by the time ScanCollectors returns.
    EXPECT_TRUE(live[2]->isSet());
}

TEST_F(Poller, CollectorsLeavingTheConfigurationAreAllClosedInOneScan)
{
    // The configuration has one monitor port for all collectors, so the three fakes share the port
    // a was given and differ by loopback address.
    FakeCollector a("127.0.0.1"), b("127.0.0.2", a.port()), c("127.0.0.3", a.port());
    AddCollector(god, "a", "127.0.0.1");
    AddCollector(god, "b", "127.0.0.2");
    AddCollector(god, "c", "127.0.0.3");
    SetMonitorPort(god, a.port());
    scanner = std::make_unique<ThreadScanner>(Options(true));
    ASSERT_EQ(scanner->ListCollectorIPs().size(), 3u);
    // The peers see their connections a moment after the poller made them.
    ASSERT_TRUE(WaitFor([&] { return a.connected() && b.connected() && c.connected(); }));
    // Two of three leave together, so the scan must go on after its first removal and still spare
    // the one that stays.
    god["environment"]["Collector_List"].erase("a");
    god["environment"]["Collector_List"].erase("b");
    scanner->ScanCollectors();
    EXPECT_EQ(scanner->ListCollectorIPs(), std::vector<std::string>{"127.0.0.3"});
    EXPECT_TRUE(WaitFor([&] { return !a.connected() && !b.connected(); }));
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(scanner->GetIPLink("127.0.0.2"), "Down");
}

TEST_F(Poller, CollectReferenceCounts)
{
    FakeCollector peer;
    ConnectTo(peer);
    const std::string ip = "127.0.0.1";
    // Started twice, stopped once: nothing sent; the second stop sends.
    ASSERT_TRUE(scanner->StartCollect(ip, "c1"));
    ASSERT_TRUE(scanner->StartCollect(ip, "c1"));
    // Starting again raises the count under the collect's name; it does not replace the first
    // start.
    EXPECT_EQ(scanner->GetCollectState("c1"), 2);
    EXPECT_EQ(scanner->CollectOwner("c1"), ip);
    EXPECT_TRUE(scanner->StopCollect(ip, "c1"));
    EXPECT_EQ(scanner->GetCollectState("c1"), 1);
    EXPECT_TRUE(scanner->StopCollect(ip, "c1"));
    ASSERT_TRUE(peer.WaitCommand("COLLECT 0 c1"));
    // The waited command shows that a stop was sent; counting shows that the first one, which took
    // the count from 2 to 1, sent nothing.
    int stops = 0;
    for (const auto& c : peer.Commands())
        stops += c == "COLLECT 0 c1";
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(scanner->GetCollectState("c1"), 0);
    // Never started: true, nothing sent.
    EXPECT_TRUE(scanner->StopCollect(ip, "never"));
    // Reported by the collector without a module: -1, owned by it, refreshed by each reply.
    peer.SendMessage("Info,LISTCOLLECT:10.0.0.5(fw)[x/1/0/0/0;y/1/0/0/0;]:");
    ASSERT_TRUE(WaitFor([&] { return scanner->GetCollectState("y") == -1; }));
    EXPECT_EQ(scanner->GetCollectState("x"), -1);
    EXPECT_EQ(scanner->CollectOwner("x"), ip);
    peer.SendMessage("Info,COLL_LIST:10.0.0.5(fw)[x/1/0/0/0;]:");
    // The new list names x and not y. A list replaces what the collector reported before, so y
    // falls from -1 to 0 while x stays at -1.
    ASSERT_TRUE(WaitFor([&] { return scanner->GetCollectState("y") == 0; }));
    EXPECT_EQ(scanner->GetCollectState("x"), -1);
    // Stopping it sends "COLLECT 0".
    EXPECT_TRUE(scanner->StopCollect(ip, "x"));
    EXPECT_TRUE(peer.WaitCommand("COLLECT 0 x"));
    // Idle drops one reference of each of its collects.
    ASSERT_TRUE(scanner->StartCollect(ip, "z"));
    // Two starts tell a decrement from a reset: the idle status must take 2 to 1, not to 0.
    ASSERT_TRUE(scanner->StartCollect(ip, "z"));
    peer.SendMessage("Info,STATUS:010000");
    ASSERT_TRUE(WaitFor([&] { return scanner->GetCollectState("z") == 1; }));
    // A failed stop keeps the count.
    peer.CloseClient();
    ASSERT_TRUE(WaitFor([&] { return scanner->IsConnected(ip) == -1; }));
    EXPECT_EQ(scanner->GetCollectState("z"), 0);   // dropped with the connection
}

TEST_F(Poller, FailedStopKeepsTheCollectCounted)
{
    FakeCollector peer;
    ConnectTo(peer);
    // Two starts and one stop leave c1 at 1, where the next stop is the one that has to send its
    // command.
    ASSERT_TRUE(scanner->StartCollect("127.0.0.1", "c1"));
    ASSERT_TRUE(scanner->StartCollect("127.0.0.1", "c1"));
    scanner->StopCollect("127.0.0.1", "c1");
    // The link is gone for sends, the receive side not yet handled: stop with a failed send.
    EXPECT_FALSE(scanner->StopCollect("10.9.9.9", "c1"));
    // The stop went to an address with no entry and returned false. The count must not fall then,
    // or the collect would read as stopped while its collector still runs it.
    EXPECT_EQ(scanner->GetCollectState("c1"), 1);
}

TEST_F(Poller, ConnectingClearsOnlyItsOwnCollectCounts)
{
    FakeCollector a("127.0.0.1"), b("127.0.0.2", a.port());
    AddCollector(god, "a", "127.0.0.1");
    AddCollector(god, "b", "127.0.0.2");
    SetMonitorPort(god, a.port());
    scanner = std::make_unique<ThreadScanner>(Options(true));
    ASSERT_TRUE(scanner->StartCollect("127.0.0.1", "ca"));
    ASSERT_TRUE(scanner->StartCollect("127.0.0.2", "cb"));
    // Without this wait CloseClient could run before the fake has a client to close.
    ASSERT_TRUE(WaitFor([&] { return a.connected() && b.connected(); }));
    a.CloseClient();
    ASSERT_TRUE(WaitFor([&] { return scanner->IsConnected("127.0.0.1") == -1; }));
    // The first scan drops the dead entry and the second connects again; cb, which belongs to the
    // other collector, must keep its count through both.
    scanner->ScanCollectors();
    scanner->ScanCollectors();
    ASSERT_EQ(scanner->IsConnected("127.0.0.1"), 1);
    EXPECT_EQ(scanner->GetCollectState("cb"), 1);
    EXPECT_EQ(scanner->GetCollectState("ca"), 0);
}

TEST_F(Poller, ForwardCountersArePerCollector)
{
    FakeCollector a("127.0.0.1"), b("127.0.0.2", a.port());
    AddCollector(god, "a", "127.0.0.1");
    AddCollector(god, "b", "127.0.0.2");
    SetMonitorPort(god, a.port());
    scanner = std::make_unique<ThreadScanner>(Options(true));
    ASSERT_TRUE(WaitFor([&] { return a.connected() && b.connected(); }));
    ASSERT_TRUE(scanner->SetConsumer("127.0.0.1", kLiveCollects, true));
    ASSERT_TRUE(scanner->SetConsumer("127.0.0.2", kLiveCollects, true));
    a.SendMessage("Collect,Network,ca,from a");
    auto counterB = scanner->GetForwardSemaphores("127.0.0.2", kLiveCollects);
    auto counterA = scanner->GetForwardSemaphores("127.0.0.1", kLiveCollects);
    // Waiting for a's unit first shows that the line has been handed out, so the short wait on b's
    // counter tests a settled state and not a line still on its way.
    ASSERT_EQ(counterA->wait(std::chrono::milliseconds(5000)), WaitStatus::Signaled);
    EXPECT_EQ(counterB->wait(std::chrono::milliseconds(50)), WaitStatus::Timeout);
    EXPECT_EQ(scanner->PeekLiveLine("127.0.0.2"), "");
}

TEST_F(Poller, FilesReplyFillsTheFileList)
{
    FakeCollector peer;
    ConnectTo(peer);
    // Entries end with ';' and their fields are split by ','. The first has four fields, the last
    // being the modification time; "bad,1" has two and must be skipped without losing the good
    // one.
    peer.SendMessage("Info,FILES:c1_org.log,10 B,2026-01-01 00:00:00,2026-01-02 00:00:00;bad,1;");
    ASSERT_TRUE(WaitFor([&] { return !scanner->GetCollectorFiles("127.0.0.1").empty(); }));
    const auto files = scanner->GetCollectorFiles("127.0.0.1");
    ASSERT_EQ(files.size(), 1u);
    const auto& f = *files.at("c1_org.log");
    EXPECT_EQ(f.size, "10 B");
    EXPECT_EQ(f.address, "127.0.0.1");
    EXPECT_EQ(f.modificationTime, "2026-01-02 00:00:00");
    EXPECT_TRUE(scanner->GetCollectorFiles("10.9.9.9").empty());
}

TEST_F(Poller, ReferenceLogsReadTheRunningPollersFiles)
{
    // Makes PollerFiles() the process-wide source of collector files. It works before a poller is
    // set, when it answers with empty lists and defaults.
    CollectorsModule::InstallHooks();
    EXPECT_EQ(CurrentCollectorFiles(), &PollerFiles());
    // No poller: no collectors, every link down, nothing sent.
    EXPECT_TRUE(PollerFiles().ListCollectorIPs().empty());
    EXPECT_EQ(PollerFiles().GetIPLink("127.0.0.1"), "Down");
    EXPECT_FALSE(PollerFiles().Download("127.0.0.1", "c1_org.log", 1));

    FakeCollector peer;
    ConnectTo(peer);
    peer.SendMessage("Info,FILES:c1_org.log,10 B,2026-01-01 00:00:00,2026-01-02 00:00:00;");
    ASSERT_TRUE(WaitFor([&] { return !scanner->GetCollectorFiles("127.0.0.1").empty(); }));
    // From here scanner is null, so TearDown has nothing to stop. running is declared after peer
    // and is therefore destroyed first, while the fake is still there.
    std::shared_ptr<ThreadScanner> running(std::move(scanner));
    CollectorsModule::SetPoller(running);
    EXPECT_EQ(PollerFiles().ListCollectorIPs(), running->ListCollectorIPs());
    const auto files = PollerFiles().GetCollectorFiles("127.0.0.1");
    ASSERT_EQ(files.size(), 1u);
    // This map holds the file records themselves, where the poller's own GetCollectorFiles holds
    // pointers to them.
    EXPECT_EQ(files.at("c1_org.log").fileName, "c1_org.log");
    EXPECT_EQ(files.at("c1_org.log").size, "10 B");
    EXPECT_EQ(PollerFiles().GetIPLink("127.0.0.1"), running->GetIPLink("127.0.0.1"));
    // Both settings outlive the test, so they are undone here; a later test in the same process
    // would otherwise meet this poller or these files.
    CollectorsModule::SetPoller(nullptr);
    InstallCollectorFiles(nullptr);
}

TEST_F(Poller, LinkRunAndCollectChangesAreAnnouncedToTheMonitors)
{
    // Subscribed before the connection, so that the first link change is caught. The callback is
    // empty because the test reads the pending keys itself.
    StatusSubscription watch({StatusTopic::CollectorLink, StatusTopic::CollectorRun, StatusTopic::Collect}, [] {});
    FakeCollector peer;
    ConnectTo(peer);
    ASSERT_TRUE(WaitFor([&] { return scanner->GetIPLink("127.0.0.1") == "Up"; }));
    // Taking the keys also clears them, so each check below sees just the changes made since the
    // one before.
    StatusKeys keys = watch.TakePending();
    EXPECT_EQ(keys[StatusTopic::CollectorLink], std::set<std::string>{"127.0.0.1"});

    // The same text again announces nothing; a new one does.
    scanner->SetIPLink("127.0.0.1", "Up");
    EXPECT_FALSE(watch.HasPending());
    scanner->SetIPStatus("127.0.0.1", "Running");
    EXPECT_EQ(watch.TakePending()[StatusTopic::CollectorRun], std::set<std::string>{"127.0.0.1"});

    ASSERT_TRUE(scanner->StartCollect("127.0.0.1", "web"));
    // Collect changes are keyed by the collect's name, link and run changes by the collector's
    // address.
    EXPECT_EQ(watch.TakePending()[StatusTopic::Collect], std::set<std::string>{"web"});
    ASSERT_TRUE(scanner->StopCollect("127.0.0.1", "web"));
    EXPECT_EQ(watch.TakePending()[StatusTopic::Collect], std::set<std::string>{"web"});
}

TEST_F(Poller, ReloadWaitEndsOnDoneUploadKoDisconnectOrTime)
{
    FakeCollector peer;
    ConnectTo(peer);
    const std::string ip = "127.0.0.1";
    // An earlier reload that nobody waited for does not end the next wait.
    peer.SendMessage("Info,STATUS:010010");
    peer.SendMessage("Info,STATUS:010000");
    ASSERT_TRUE(WaitFor([&] { return scanner->GetIPConf(ip) == "Configured"; }));
    // "Configured" may already come from the first of the two replies, so this leaves time for the
    // second. If it were handled after PrepareReloadWait, it could disturb the wait under test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    scanner->PrepareReloadWait(ip);
    EXPECT_EQ(scanner->WaitForReload(ip, 100), ReloadWait::TimedOut);

    // Forgets earlier results, so it must come before whatever starts the reload; called later, it
    // could wipe out the answer being waited for.
    scanner->PrepareReloadWait(ip);
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        peer.SendMessage("Info,STATUS:010010");
        // The repeated "still running" reply must not end the wait; the next one, with the fifth
        // digit back at 0, does.
        peer.SendMessage("Info,STATUS:010010");
        peer.SendMessage("Info,STATUS:010001");
    });
    // EXPECT and not ASSERT while the thread runs: leaving the test before the join would destroy
    // a joinable thread, which ends the process.
    EXPECT_EQ(scanner->WaitForReload(ip, 5000), ReloadWait::Done);
    t.join();

    scanner->PrepareReloadWait(ip);
    // Sent with no delay, so it may be handled before the wait begins. The result has to be kept
    // from PrepareReloadWait onwards.
    peer.SendMessage("Info,Upload ko - invalid port");
    EXPECT_EQ(scanner->WaitForReload(ip, 5000), ReloadWait::UploadFailed);

    scanner->PrepareReloadWait(ip);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        peer.CloseClient();
    });
    EXPECT_EQ(scanner->WaitForReload(ip, 5000), ReloadWait::Disconnected);
    closer.join();
    EXPECT_EQ(scanner->WaitForReload("10.9.9.9", 5000), ReloadWait::NoEntry);
}

TEST_F(Poller, SilentLinkIsClosed)
{
    FakeCollector peer;
    AddCollector(god, "c1", "127.0.0.1");
    SetMonitorPort(god, peer.port());
    // Built by hand because ConnectTo leaves silentLinkMs at its default. The fake sends nothing
    // here, so the 200 ms limit runs out.
    auto o = Options(true);
    o.silentLinkMs = 200;
    scanner = std::make_unique<ThreadScanner>(o);
    ASSERT_TRUE(WaitFor([&] { return scanner->IsConnected("127.0.0.1") == -1; }));
    EXPECT_EQ(scanner->GetIPLink("127.0.0.1"), "Down");
}

TEST_F(Poller, StopEndsEveryThreadAndKeepsTheTables)
{
    FakeCollector peer;
    ConnectTo(peer);
    scanner->Start();
    EXPECT_EQ(god["admin"]["files_transfert_port"].int_value(), 4243);
    // TearDown calls Stop once more, so a second call on a stopped poller must do no harm.
    EXPECT_TRUE(scanner->Stop());
    EXPECT_TRUE(scanner->ListCollectorIPs().empty());
    EXPECT_TRUE(WaitFor([&] { return !peer.connected(); }));
    EXPECT_EQ(scanner->GetIPLink("127.0.0.1"), "Down");
}

TEST_F(Poller, WakeScansAtOnce)
{
    FakeCollector peer;
    AddCollector(god, "c1", "127.0.0.1");
    SetMonitorPort(god, peer.port());
    auto o = Options(false);
    // Ten minutes between scans, so a connection seen within the test's wait comes from Wake and
    // not from the timer.
    o.scanPeriodMs = 600000;
    scanner = std::make_unique<ThreadScanner>(o);
    scanner->Start();
    // Start does not scan at once when firstScan is false; without this check the connection below
    // could not be credited to Wake.
    EXPECT_EQ(scanner->IsConnected("127.0.0.1"), 0);
    scanner->Wake();
    EXPECT_TRUE(WaitFor([&] { return scanner->IsConnected("127.0.0.1") == 1; }));
}

}  // namespace

namespace {

TEST_F(Poller, UpToDateQuestionTakesTheAnswerToItsOwnChecksum)
{
    FakeCollector peer;
    ConnectTo(peer);
    // Lets the first scan's own CONFCRC and LISTCOLLECT arrive before the list is cleared.
    // Otherwise the helper thread would answer those, and the commands checked below would not be
    // the question's.
    ASSERT_TRUE(peer.WaitCommand("PINGALL"));
    peer.ClearCommands();
    // QueryUpToDate blocks its caller until the answer, so the fake has to reply from another
    // thread.
    std::thread answer([&] {
        if (!peer.WaitCommand("LISTCOLLECT"))
            return;
        // A status sent before the checksum arrived, then the checksum's answer, then the marker.
        peer.SendMessage("Info,STATUS:010000");
        // This is the status that counts: the last one before the LISTCOLLECT reply, which the
        // question uses as its end marker. The 010000 before it is replaced, and the one after the
        // marker comes too late.
        peer.SendMessage("Info,STATUS:010001");
        peer.SendMessage("Info,LISTCOLLECT:");
        peer.SendMessage("Info,STATUS:010000");
    });
    EXPECT_EQ(scanner->QueryUpToDate("127.0.0.1", 5000), "Up-To-Date");
    answer.join();
    const auto commands = peer.Commands();
    // ASSERT, because the next lines index the list; the helper thread has been joined, so leaving
    // the test here is allowed.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0].rfind("CONFCRC ", 0), 0u);
    EXPECT_EQ(commands[1], "LISTCOLLECT");
    // Without an answer: the table's text after the time-out. (The status sent after the
    // marker is taken first, so that the table holds still while the question waits.)
    ASSERT_TRUE(WaitFor([&] { return scanner->GetIPConfChk("127.0.0.1") == "Out Of Date"; }));
    peer.ClearCommands();
    EXPECT_EQ(scanner->QueryUpToDate("127.0.0.1", 100), scanner->GetIPConfChk("127.0.0.1"));
    EXPECT_EQ(scanner->QueryUpToDate("10.9.9.9", 100), "Out Of Date");
}

}  // namespace
