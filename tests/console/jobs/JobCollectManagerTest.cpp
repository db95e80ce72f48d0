// Job collects on a fake poller: registrations on collectors, the dispatch of
// forwarded lines, identifiers, lost connections, and an Apply Collect step
// whose lines are summarised.

#include "JobTestSupport.h"
#include "NginxJobData.h"

#include "common/config/GodLoad.h"
#include "console/collectors/CollectorConf.h"
#include "console/frame/HistoryManager.h"
#include "console/jobs/JobCollectManager.h"
#include "console/jobs/JobEngine.h"
#include "console/results/CaptureSet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <deque>
#include <set>
#include <fstream>
#include <map>
#include <thread>

using namespace job_test;
namespace fs = std::filesystem;

namespace {

// Stands in for the collector link. The test thread puts messages in with Forward, and the
// manager's listener takes them out through WaitJobEvent, TryTakeForwarded, PeekJobLine and
// DropJobLine. m_lock guards the queues, the lost addresses, the drop counts, the unit count and
// the call log; connected and refuseConsumer are plain members outside that lock.
class FakePoller : public JobCollectPoller {
public:
    std::set<std::string> connected{"10.0.0.1", "10.0.0.2"};
    // Refuses switching a consumer on; switching it off still succeeds.
    bool refuseConsumer = false;

    int IsConnected(const std::string& address) override { return connected.count(address) ? 1 : 0; }
    bool StartCollect(const std::string& address, const std::string& collect) override
    {
        // The start itself succeeds whatever the arguments, so a failed StartCollect in these
        // tests comes from the address lookup, the connection check or the consumer.
        Log("start " + address + " " + collect);
        return true;
    }
    bool StopCollect(const std::string& address, const std::string& collect) override
    {
        Log("stop " + address + " " + collect);
        return true;
    }
    bool SetConsumer(const std::string& address, int kind, bool on) override
    {
        // The call is logged before the refusal is worked out, so a refused switch-on shows in
        // Calls() as well.
        Log("consumer " + address + " " + std::to_string(kind) + (on ? " on" : " off"));
        return !(on && refuseConsumer);
    }
    // Returns -1 on timeout, 2 for a lost connection and 0 when a line is queued. The loss is
    // looked at first, so it is reported ahead of lines that are still waiting.
    int WaitJobEvent(const std::string& address, std::chrono::milliseconds timeout) override
    {
        std::unique_lock lock(m_lock);
        // Indexing m_queues creates an empty queue for an address not seen before; Drained counts
        // such a queue as drained.
        auto ready = [&] { return m_lost.count(address) || !m_queues[address].empty(); };
        if (!m_changed.wait_for(lock, timeout, ready))
            return -1;
        // erase gives the number of entries removed, so one loss is reported by one wait and the
        // next wait goes back to looking at the lines.
        if (m_lost.erase(address))
            return 2;
        return 0;
    }
    // Units are counted over all addresses together, one for each Forward, which is why the
    // address is ignored. At zero the answer is false and the count stays where it is.
    bool TryTakeForwarded(const std::string&) override
    {
        std::lock_guard lock(m_lock);
        if (m_units == 0)
            return false;
        --m_units;
        return true;
    }
    // Returns a copy and leaves the line in its queue; DropJobLine is what removes it. An empty
    // string stands for no line.
    std::string PeekJobLine(const std::string& address) override
    {
        std::lock_guard lock(m_lock);
        auto& q = m_queues[address];
        return q.empty() ? std::string() : q.front();
    }
    void DropJobLine(const std::string& address) override
    {
        std::lock_guard lock(m_lock);
        auto& q = m_queues[address];
        if (!q.empty())
            q.pop_front();
        // Wakes Drained, whose condition can become true with this removal.
        m_changed.notify_all();
    }

    // The line and its unit are added under one lock, so a listener woken by the notify finds both
    // and never a line without its unit.
    void Forward(const std::string& address, const std::string& message)
    {
        std::lock_guard lock(m_lock);
        m_queues[address].push_back(message);
        ++m_units;
        m_changed.notify_all();
    }
    // Lines the collector link's own job queue could not take, handed to the listener once.
    void DropAtTheLink(const std::string& address, const std::string& collect, std::uint64_t count)
    {
        // Nobody is notified here: the count waits until the manager asks for it. Tests therefore
        // forward a line afterwards to wake the listener.
        std::lock_guard lock(m_lock);
        m_linkDropped[address][collect] += count;
    }
    std::map<std::string, std::uint64_t> TakeJobDropped(const std::string& address) override
    {
        std::lock_guard lock(m_lock);
        // Takes the counts and leaves an empty map, so a second call reports nothing until
        // DropAtTheLink adds more.
        return std::exchange(m_linkDropped[address], {});
    }
    void LoseConnection(const std::string& address)
    {
        std::lock_guard lock(m_lock);
        // A set keeps the address once, so two losses before the next wait are reported as one.
        m_lost.insert(address);
        m_changed.notify_all();
    }
    // Waits until the listener has taken every forwarded message.
    void Drained()
    {
        // There is no timeout: if a line is queued for an address that nobody listens to, the test
        // hangs here. Call it only while a collect is registered on each address that has lines.
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] {
            for (auto& [a, q] : m_queues)
                if (!q.empty())
                    return false;
            return true;
        });
    }
    // Hands out a copy made under the lock, so a test can poll or compare it while the listener
    // goes on logging.
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }

private:
    void Log(const std::string& call)
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(call);
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, std::deque<std::string>> m_queues;
    std::set<std::string> m_lost;
    std::map<std::string, std::map<std::string, std::uint64_t>> m_linkDropped;
    std::vector<std::string> m_calls;
    // Forwarded messages not yet claimed through TryTakeForwarded.
    long m_units = 0;
};

// Collects c1 and c2 on equipment eq1 (collector 10.0.0.1), c3 on eq2 behind gateway gw1
// (collector 10.0.0.2), c4 on eq3 whose collector is not connected, c5 without equipment.
void StoreCollects()
{
    GodNode& env = g_god["environment"];
    env["Collector_List"]["col1"]["IPAddr"].set_str("10.0.0.1");
    env["Collector_List"]["col2"]["IPAddr"].set_str("10.0.0.2");
    env["Collector_List"]["col3"]["IPAddr"].set_str("10.0.0.3");
    env["Gateway_List"]["gw1"]["Collector"].set_link(env["Collector_List"]["col2"]);
    env["Equip_List"]["eq1"]["Collector"].set_link(env["Collector_List"]["col1"]);
    // eq2 has no collector of its own, so its address takes two hops: gw1, then col2, which gives
    // 10.0.0.2.
    env["Equip_List"]["eq2"]["Gateway"].set_link(env["Gateway_List"]["gw1"]);
    env["Equip_List"]["eq3"]["Collector"].set_link(env["Collector_List"]["col3"]);
    GodNode& list = g_god["process"]["Collect_List"];
    // The equipment "nowhere" is not in Equip_List, so no collector address can be found for c5.
    const char* rows[][2] = {{"c1", "eq1"}, {"c2", "eq1"}, {"c3", "eq2"}, {"c4", "eq3"}, {"c5", "nowhere"}};
    for (auto& r : rows) {
        list[r[0]]["Filter"].set_str(kNginx);
        list[r[0]]["Equipment"].set_str(r[1]);
    }
}

// Pops until PopLine returns something other than 1. An empty queue (0) and an unknown identifier
// (-1) both end the loop, so an empty result does not tell them apart; tests that care call
// PopLine themselves.
std::vector<std::string> Drain(JobCollectManager& m, int id)
{
    std::vector<std::string> lines;
    std::string line;
    while (m.PopLine(id, line) == 1)
        lines.push_back(line);
    return lines;
}

class JobCollects : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfig();
        StoreCollects();
    }
    void TearDown() override
    {
        // The step services are global. Without this reset the fake poller of one test would still
        // be in place for the next.
        JobServices() = JobStepServices{};
        ResetConfig();
    }
    // Shared so that one fake can be given to a manager or to JobServices while the test still
    // reads its calls. Each test gets a new fixture and so starts with an empty call log.
    std::shared_ptr<FakePoller> poller = std::make_shared<FakePoller>();
};

}  // namespace

// Two steps on c1 get two identifiers but cause one start on the collector. The consumer is
// switched on with the first collect of the address and off after the last one has stopped.
TEST_F(JobCollects, StepsOfOneCollectEachGetEveryLineAndTheLastStopEndsIt)
{
    JobCollectManager m(poller);
    const int a = m.StartCollect("c1");
    const int b = m.StartCollect("c1");
    const int c = m.StartCollect("c2");
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    ASSERT_EQ(c, 2);
    std::string filter;
    ASSERT_TRUE(m.GetFilterName(a, filter));
    EXPECT_EQ(filter, kNginx);
    // The line begins after the third comma and keeps its own commas, so this message gives "a,b"
    // to both steps on c1.
    poller->Forward("10.0.0.1", "Collect,x,c1,a,b");
    poller->Forward("10.0.0.1", "Collect,x,c2,two");
    poller->Forward("10.0.0.1", "Collect,c1,lost");      // two commas
    poller->Forward("10.0.0.1", "Alert,x,c1,not a line");
    // No step is registered for c9. This message and the two before it reach no step, yet the
    // listener still has to drop them from the queue, or Drained would not return.
    poller->Forward("10.0.0.1", "Collect,x,c9,nobody");
    poller->Drained();
    // A timeout of 0 just tests the signal set by the dispatch. A successful wait also clears it,
    // which is why the same call after the drains is false.
    EXPECT_TRUE(m.WaitForLines(a, 0));
    EXPECT_EQ(Drain(m, a), std::vector<std::string>{"a,b"});
    EXPECT_EQ(Drain(m, b), std::vector<std::string>{"a,b"});
    EXPECT_EQ(Drain(m, c), std::vector<std::string>{"two"});
    EXPECT_FALSE(m.WaitForLines(a, 0));  // auto-reset, nothing new
    // b still holds c1, so no stop is sent to the collector yet and the next line still reaches b.
    EXPECT_TRUE(m.StopCollect(a));
    poller->Forward("10.0.0.1", "Collect,x,c1,more");
    poller->Drained();
    EXPECT_EQ(Drain(m, b), std::vector<std::string>{"more"});
    // The string is just an output buffer here. -1 means the identifier is no longer registered,
    // while 0 would mean registered with nothing queued.
    EXPECT_EQ(m.PopLine(a, filter), -1);
    EXPECT_FALSE(m.WaitForLines(a, 0));
    EXPECT_TRUE(m.StopCollect(b));
    EXPECT_TRUE(m.StopCollect(c));
    EXPECT_FALSE(m.StopCollect(c));
    EXPECT_EQ(poller->Calls(), (std::vector<std::string>{
                                   "start 10.0.0.1 c1", "consumer 10.0.0.1 3 on", "start 10.0.0.1 c2",
                                   "stop 10.0.0.1 c1", "stop 10.0.0.1 c2", "consumer 10.0.0.1 3 off"}));
}

TEST_F(JobCollects, StartFailuresAndIdentifiers)
{
    JobCollectManager m(poller);
    EXPECT_EQ(m.StartCollect("c4"), -1);  // collector not connected
    EXPECT_EQ(m.StartCollect("c5"), -1);  // no such equipment
    EXPECT_EQ(m.StartCollect("missing"), -1);
    // The three failures used up no identifier, so the first success gets 0.
    EXPECT_EQ(m.StartCollect("c3"), 0);   // behind a gateway: its gateway's collector
    // As the first logged call, this also shows that the failed starts before it sent nothing to a
    // collector.
    EXPECT_EQ(poller->Calls().front(), "start 10.0.0.2 c3");
    poller->refuseConsumer = true;
    EXPECT_EQ(m.StartCollect("c1"), -1);  // the start is taken back
    EXPECT_EQ(poller->Calls().back(), "stop 10.0.0.1 c1");
    poller->refuseConsumer = false;
    // Gets 1, so the refused attempt kept no identifier either.
    EXPECT_EQ(m.StartCollect("c1"), 1);
    // Jumps to the upper bound instead of starting collects until it is reached.
    m.SetNextId(JobCollectManager::kMaxId);
    EXPECT_EQ(m.StartCollect("c1"), JobCollectManager::kMaxId);
    // kMaxId is now held by the start above, so the search has to wrap round: 0 belongs to c3 and
    // 1 to the earlier c1, which leaves 2.
    m.SetNextId(JobCollectManager::kMaxId);
    EXPECT_EQ(m.StartCollect("c1"), 2);   // past the bound to 0, skipping 0 and 1 in use
    // Without a poller a start fails like any other and gives -1.
    JobCollectManager none(nullptr);
    EXPECT_EQ(none.StartCollect("c1"), -1);
}

TEST_F(JobCollects, ALostConnectionEndsTheRegistrationsButNotTheEntries)
{
    JobCollectManager m(poller);
    const int a = m.StartCollect("c1");
    ASSERT_GE(a, 0);
    // Makes the listener's next wait return 2. The release happens on the listener's thread, so
    // the test polls for the four calls, for at most 2000 x 5 ms = 10 s.
    poller->LoseConnection("10.0.0.1");
    // The listener releases the collect on the collector.
    for (int i = 0; i < 2000 && poller->Calls().size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(poller->Calls(), (std::vector<std::string>{"start 10.0.0.1 c1", "consumer 10.0.0.1 3 on",
                                                         "stop 10.0.0.1 c1", "consumer 10.0.0.1 3 off"}));
    std::string line;
    // 0 and not -1: the identifier outlives the connection, so a step still reading it sees an
    // empty queue rather than an error.
    EXPECT_EQ(m.PopLine(a, line), 0);
    // The step still has to give its identifier back. That succeeds but sends no second stop, so
    // the call count stays at 4.
    EXPECT_TRUE(m.StopCollect(a));
    EXPECT_EQ(poller->Calls().size(), 4u);  // released once only
}

TEST_F(JobCollects, AStopEndsACollectStepAndTheRunBeforeItsNextStep)
{
    StoreNginxFormat();
    StoreClientSummary("by client");
    tess_test::ScratchResultFolder results("jobcollect");
    CaptureSet::SetDefaultResultFolder(results.path());
    JobServices().collectPoller = poller;
    RecordedHistory history;
    JobEngine engine;
    engine.CreateJob("live", "", true, true);
    // 600 is the step's duration in seconds, far longer than the test should take: it ends quickly
    // only if the stop breaks into the step's wait.
    engine.AddSubJob("live", SUBJOB_APPLY_COLLECT, "c1", {"600"});
    engine.AddSubJob("live", SUBJOB_GENERATE_SUMMARY, "by client", {});
    ASSERT_TRUE(engine.RunJob("live", "", "", nullptr));
    // Two calls, the start and the consumer switched on, mean that the step has registered its
    // collect.
    while (poller->Calls().size() < 2)
        std::this_thread::yield();
    int32_t type = 0;
    std::string item;
    std::vector<std::string> params;
    int64_t total = 0, current = 0;
    while (engine.GetSubJob("live", 0, type, item, params, total, current) && total != 600)
        std::this_thread::yield();  // the step has started its loop
    ASSERT_TRUE(engine.StopJob("live"));
    engine.WaitForJob("live");  // within a wait of the step's loop, not 600 s
    auto h = history.Entries();
    // Just the run and its end: a step cut short by a stop adds no failure entry of its own.
    ASSERT_EQ(h.size(), 2u);
    // Cut short by the stop: recorded as stopped at its step, not as successful.
    EXPECT_EQ(h[1].action, HIST_STOP);
    EXPECT_EQ(h[1].optional, "Stopped at stage 1 : Apply Collect c1");
    // The stopped step still released its collect on the collector.
    EXPECT_EQ(poller->Calls().back(), "consumer 10.0.0.1 3 off");
    EXPECT_FALSE(fs::exists(results.path() / "Summaries"));  // the summary step never ran
}

TEST_F(JobCollects, ApplyCollectStepSummarisesTheForwardedLines)
{
    StoreNginxFormat();
    StoreClientSummary("by client");
    tess_test::ScratchResultFolder results("jobcollect");
    CaptureSet::SetDefaultResultFolder(results.path());
    JobServices().collectPoller = poller;
    RecordedHistory history;
    JobEngine engine;
    engine.CreateJob("live", "", true, true);
    // The step listens for 3 seconds, which is the time the test has to forward its lines.
    engine.AddSubJob("live", SUBJOB_APPLY_COLLECT, "c1", {"3"});
    engine.AddSubJob("live", SUBJOB_GENERATE_SUMMARY, "by client", {});
    ASSERT_TRUE(engine.RunJob("live", "", "", nullptr));
    // Lines forwarded before the step has registered would find no step to go to, so wait for the
    // start and the consumer call first.
    while (poller->Calls().size() < 2)
        std::this_thread::yield();
    std::ifstream log(NginxLog());
    std::map<std::string, int64_t> expected;
    std::string line;
    for (int i = 0; i < 300 && std::getline(log, line); ++i) {
        poller->Forward("10.0.0.1", "Collect,x,c1," + line + "\r\n");
        // The client is the first word of the line, so the expected counts come from the log text
        // itself and not from the code under test.
        expected[line.substr(0, line.find(' '))] += 1;
    }
    poller->Forward("10.0.0.1", "Collect,x,c1,\r\n");  // nothing left after trimming
    engine.WaitForJob("live");
    auto h = history.Entries();
    ASSERT_EQ(h.size(), 2u) << h[1].item << " " << h[1].optional;
    EXPECT_EQ(h[1].action, HIST_FINISHED_SUCCESSFULLY);
    std::vector<fs::path> folders;
    for (auto& e : fs::directory_iterator(results.path() / "Summaries"))
        folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u);
    GodNode sum;
    ASSERT_TRUE(god_load((folders[0] / "sum.gcf").string(), sum));
    std::map<std::string, int64_t> counts;
    std::ifstream in(folders[0] / "1_0_x.bin", std::ios::binary);
    // Each record is four 32-bit values, 16 bytes. The first is the client's address and the
    // second its line count.
    uint32_t record[4];
    while (in.read(reinterpret_cast<char*>(record), sizeof record)) {
        char text[INET_ADDRSTRLEN];
        // The record holds the address in host order, while inet_ntop reads network order.
        const uint32_t net = htonl(record[0]);
        inet_ntop(AF_INET, &net, text, sizeof text);
        counts[text] += record[1];
    }
    EXPECT_EQ(counts, expected);
}

// A step that reads slower than its collect sends keeps the oldest lines its queue holds and is
// told how many it could not take, whether its own queue or the collector link's was full.
TEST_F(JobCollects, WhatAStepCouldNotTakeIsCountedForEveryStepOfTheCollect)
{
    // Each registration's queue is limited to 100 lines here.
    JobCollectManager m(poller, 100);
    const int a = m.StartCollect("c1");
    const int b = m.StartCollect("c1");
    const int c = m.StartCollect("c2");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    for (int i = 0; i < 250; ++i)
        poller->Forward("10.0.0.1", "Collect,x,c1,line " + std::to_string(i));
    poller->Forward("10.0.0.1", "Collect,x,c2,other");
    poller->Drained();
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i)
        expected.push_back("line " + std::to_string(i));
    EXPECT_EQ(Drain(m, a), expected);
    EXPECT_EQ(m.TakeDropped(a), 150u);
    EXPECT_EQ(m.TakeDropped(a), 0u);   // said once
    // c has a queue of its own, so the overflow on c1 neither fills it nor adds to its count.
    EXPECT_EQ(Drain(m, c), std::vector<std::string>{"other"});
    EXPECT_EQ(m.TakeDropped(c), 0u);
    // The link's own queue overflowed: every step of that collect lost those lines, no other.
    poller->DropAtTheLink("10.0.0.1", "c1", 7);
    // DropAtTheLink wakes nobody, so a line has to. It goes to c2 in order to leave the queues of
    // c1 as they are.
    poller->Forward("10.0.0.1", "Collect,x,c2,wake");
    poller->Drained();
    // The count for a was already taken and stands at 0, so the first non-zero answer means the
    // link's 7 have arrived. The poll lasts at most about 200 x 5 ms = 1 s.
    for (int i = 0; i < 200 && m.TakeDropped(a) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // b has not been asked until now, so it gives both losses in one sum: 157.
    EXPECT_EQ(m.TakeDropped(b), 150u + 7u);
    EXPECT_EQ(m.TakeDropped(c), 0u);
    // An identifier that was not given out answers 0, the same as a step that lost nothing.
    EXPECT_EQ(m.TakeDropped(99), 0u);
}

TEST_F(JobCollects, AnApplyCollectStepSaysHowManyLinesItCouldNotTake)
{
    StoreNginxFormat();
    tess_test::ScratchResultFolder results("jobcollect");
    CaptureSet::SetDefaultResultFolder(results.path());
    JobServices().collectPoller = poller;
    RecordedHistory history;
    JobEngine engine;
    engine.CreateJob("live", "", true, true);
    engine.AddSubJob("live", SUBJOB_APPLY_COLLECT, "c1", {"2"});
    ASSERT_TRUE(engine.RunJob("live", "", "", nullptr));
    while (poller->Calls().size() < 2)
        std::this_thread::yield();
    std::ifstream log(NginxLog());
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    poller->Forward("10.0.0.1", "Collect,x,c1," + line + "\r\n");
    poller->DropAtTheLink("10.0.0.1", "c1", 42);
    // The second line wakes the listener while the step is still running, so the 42 are picked up
    // before the step ends.
    poller->Forward("10.0.0.1", "Collect,x,c1," + line + "\r\n");
    engine.WaitForJob("live");
    auto h = history.Entries();
    ASSERT_EQ(h.size(), 2u);
    // Lost lines do not fail the step. The run ends as successful, and the text of its end entry
    // carries the stage and the count.
    EXPECT_EQ(h[1].action, HIST_FINISHED_SUCCESSFULLY);
    EXPECT_NE(h[1].optional.find("Stage 1 : "), std::string::npos) << h[1].optional;
    EXPECT_NE(h[1].optional.find("42 forwarded line(s) of the collect c1 could not be taken"), std::string::npos)
        << h[1].optional;
}

// Job collects and live collects run on the same collector: the equipment's gateway's collector
// first, else its own; the equipment named by a text or a link.
TEST_F(JobCollects, AJobCollectRunsOnTheCollectorALiveCollectUses)
{
    GodNode& env = g_god["environment"];
    // eq4 names a collector of its own and sits behind gw1 as well: gw1's collector runs it.
    env["Equip_List"]["eq4"]["Collector"].set_link(env["Collector_List"]["col1"]);
    env["Equip_List"]["eq4"]["Gateway"].set_link(env["Gateway_List"]["gw1"]);
    GodNode& list = g_god["process"]["Collect_List"];
    list["c6"]["Filter"].set_str(kNginx);
    list["c6"]["Equipment"].set_str("eq4");
    list["c7"]["Filter"].set_str(kNginx);
    // c7 names its equipment by a link, where the other collects hold the name as text.
    list["c7"]["Equipment"].set_link(env["Equip_List"]["eq1"]);
    // The two lookups are compared with each other, also for c4, whose collector is not connected,
    // and for c5 and "missing", which lead to no collector.
    for (const char* collect : {"c1", "c3", "c4", "c5", "c6", "c7", "missing"}) {
        std::string filter;
        EXPECT_EQ(JobCollectManager::CollectorAddressOf(collect, &filter), CollectorIPOfCollect(g_god, collect))
            << collect;
    }
    // Fixed addresses as well, since the loop would also pass if both lookups were wrong in the
    // same way. Passing nullptr for the filter is allowed.
    EXPECT_EQ(JobCollectManager::CollectorAddressOf("c6", nullptr), "10.0.0.2");
    EXPECT_EQ(JobCollectManager::CollectorAddressOf("c7", nullptr), "10.0.0.1");
}
