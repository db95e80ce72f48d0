// Live collect line handling and listeners: forwarded-line parsing, source file, marks and
// sets, and one listener per collector over the poller's queues.
#include <gtest/gtest.h>

#include <fstream>

#include "collector/CollectorTestUtil.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorsTestUtil.h"
#include "console/collectors/LiveCollects.h"
#include "console/collectors/ThreadScanner.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "support/FileSizeLimit.h"
#include "tests/console/logs/HitLineTestSupport.h"

using namespace collectors_test;
namespace fs = std::filesystem;

namespace {

TEST(LiveCollects, ParseForwardedLine)
{
    struct Case {
        std::string message;
        bool ok;
        const char* collect;
        const char* line;
    } cases[] = {
        {"Collect,Network,web,a,b,c", true, "web", "a,b,c"},
        {"Collect,Network,web,line\r\n", true, "web", "line\n"},
        {"Collect,Network,web,line\n", true, "web", "line"},
        {std::string("Collect,Network,web,line") + '\0', true, "web", "line"},
        {"Collect,Network,web,", true, "web", ""},
        {"Collect,Local,web,x", false, "", ""},
        {"Info,Network,web,x", false, "", ""},
        {"Collect,Network,,x", false, "", ""},
        {"Collect,Network,web", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        const auto r = ParseForwardedLine(c.message);
        ASSERT_EQ(r.has_value(), c.ok) << c.message;
        if (r) {
            EXPECT_EQ(r->collect, c.collect);
            EXPECT_EQ(r->line, c.line);
        }
    }
}

// A forwarded line and the same line in the collector's saved file ("#ooo" for control bytes,
// CR LF after it) compare equal.
TEST(LiveCollects, SavedLineKeyOfForwardedAndSavedLines)
{
    const std::pair<std::string, std::string> same[] = {
        {"<38>sshd: ok\n", "<38>sshd: ok"},
        {"a\tb", "a#011b"},
        {"a\r\n", "a"},
        {"x\ny\n", "x#012y"},
        {"x#012", "x"},
    };
    for (const auto& [forwarded, saved] : same)
        EXPECT_EQ(SavedLineKey(forwarded), SavedLineKey(saved)) << forwarded;
    EXPECT_NE(SavedLineKey("a b"), SavedLineKey("a  b"));
}

// The lines a run missed: after the latest place of its last lines, before the first lines that
// came once the link was back.
TEST(LiveCollects, FindMissedLinesInTheSavedFile)
{
    using Lines = std::vector<std::string>;
    using Range = std::optional<std::pair<std::size_t, std::size_t>>;
    const Lines file = {"0", "1", "2", "3", "4", "5", "6", "7"};
    struct Case {
        const char* what;
        Lines tail, held;
        Range expected;
    } cases[] = {
        {"nothing came after", {"1", "2"}, {}, std::make_pair(3u, 8u)},
        {"the new lines overlap the file's end", {"1", "2"}, {"6", "7", "8"}, std::make_pair(3u, 6u)},
        {"the new lines all come after the file", {"1", "2"}, {"8", "9"}, std::make_pair(3u, 8u)},
        {"nothing missed", {"6", "7"}, {"8"}, std::make_pair(8u, 8u)},
        {"the newest tail line never reached the file", {"3", "x"}, {"7"}, std::make_pair(4u, 7u)},
        {"the tail is nowhere (another file)", {"a", "b"}, {}, std::nullopt},
        {"no line came before", {}, {"5"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindMissedLines(file, c.tail, c.held), c.expected) << c.what;
    // A tail that occurs twice anchors at its latest place.
    EXPECT_EQ(FindMissedLines({"a", "b", "c", "a", "b", "d"}, {"a", "b"}, {}), std::make_pair(std::size_t{5}, std::size_t{6}));
}

struct Live : ::testing::Test {
    collector_test::WorkDir folder;
    HitLineList list;
    GodNode config;
    std::unique_ptr<LiveCollectSession> session;

    void SetUp() override
    {
        list.SetLive(true);
        ASSERT_TRUE(god_load_text(collector_test::ConfigText("127.0.0.1", {}, {}), config).ok);
    }
    LiveCollectSession::Options Options(std::shared_ptr<ThreadScanner> poller = nullptr)
    {
        LiveCollectSession::Options o;
        o.poller = std::move(poller);
        o.list = &list;
        o.resultFolder = folder.path();
        return o;
    }
    GodNode* Logs() { return &config["Logs"]; }
};

TEST_F(Live, LinesGoToTheSourceFileAndTheSetsWithMarks)
{
    session = std::make_unique<LiveCollectSession>(Options());
    ASSERT_EQ(session->CreateCollect("fails", "(NoType)->fail", Logs()), "");
    ASSERT_EQ(session->CreateCollect("all", "(NO FILTER)", Logs()), "");
    EXPECT_TRUE(session->HasFormat("fails"));
    EXPECT_FALSE(session->HasFormat("all"));
    EXPECT_EQ(session->CaptureOf("all"), nullptr);
    ASSERT_NE(session->CaptureOf("fails"), nullptr);
    // Not running: dropped.
    session->HandleCollectLine("fails", "Failed password for root from x");
    EXPECT_EQ(session->LinesHandled(), 0u);
    session->AddRunning("fails");
    session->AddRunning("all");
    session->HandleMessage("Collect,Network,fails,Failed password for root from 10.0.0.1\r\n");
    session->HandleMessage("Collect,Network,fails,Accepted password for bob");
    session->HandleMessage("Collect,Network,all,a,b,c");
    EXPECT_EQ(session->LinesHandled(), 3u);
    const int32_t fails = session->RunOf("fails");
    const int32_t all = session->RunOf("all");
    EXPECT_EQ(list.GetLineCount(3, fails), 2);
    EXPECT_EQ(list.GetLineCount(1, fails), 1);
    EXPECT_EQ(list.GetLineCount(2, fails), 1);
    EXPECT_EQ(list.GetLineCount(1, all), 1);   // no format: every line matched
    EXPECT_EQ(collector_test::ReadFile(folder.path() / "tmp" / "source_fails"),
              "Failed password for root from 10.0.0.1\nAccepted password for bob\n");
    EXPECT_EQ(collector_test::ReadFile(folder.path() / "tmp" / "source_all"), "a,b,c\n");
    // The matched line carries the mark of its field.
    list.SelectRun(fails);
    list.ShowLineSet(3);
    list.FillCache(0, 1);
    CachedRow marked, plain;
    ASSERT_TRUE(list.GetRow(0, marked));
    ASSERT_TRUE(list.GetRow(1, plain));
    EXPECT_EQ(marked.text, "Failed password for root from 10.0.0.1\n");
    EXPECT_EQ(plain.text, "Accepted password for bob\n");
    EXPECT_GT(marked.record.size(), plain.record.size());   // the field mark
    session->CloseCollect("fails");
    EXPECT_EQ(session->RunOf("fails"), -1);
}

// A chart following a collect reads the events' graph file after each batch of
// lines, each record once (as its reader does, stopping at the first free
// slot). Whatever second the batches fall in, the counts it reads add up to
// every event of the collect: no record it has read changes afterwards.
TEST_F(Live, ChartReadingBetweenBatchesSeesEveryEventCount)
{
    session = std::make_unique<LiveCollectSession>(Options());
    ASSERT_EQ(session->CreateCollect("fails", "(NoType)->fail", Logs()), "");
    session->AddRunning("fails");
    const CaptureStream* stream = session->CaptureOf("fails")->Stream(0);
    ASSERT_NE(stream, nullptr);
    const fs::path graph = stream->SlotGraphPath(0);
    int64_t position = 0, seen = 0;
    const auto read = [&] {
        std::ifstream in(graph, std::ios::binary);
        in.seekg(position);
        int32_t record[2];
        while (in.read(reinterpret_cast<char*>(record), sizeof record) && record[0] >= 0) {
            seen += record[1];
            position += 8;
        }
    };
    int sent = 0;
    for (int batch = 0; batch < 6; ++batch) {
        std::vector<std::string> messages;
        for (int i = 0; i <= batch; ++i, ++sent)
            messages.push_back("Collect,Network,fails,Failed password for user" + std::to_string(sent) +
                               " from 10.0.0.1");
        EXPECT_EQ(session->HandleMessages(messages), messages.size());
        read();
        EXPECT_EQ(seen, sent) << "after batch " << batch;
    }
    session->CloseCollect("fails");
}

TEST_F(Live, SetUpFailuresKeepNothing)
{
    session = std::make_unique<LiveCollectSession>(Options());
    EXPECT_EQ(session->CreateCollect("x", "(NoType)->missing", Logs()), "Error loading filter (NoType)->missing");
    EXPECT_FALSE(session->HasCollect("x"));
    EXPECT_EQ(session->CreateCollect("..", "(NO FILTER)", Logs()), "Could not create a new session");
    EXPECT_EQ(session->CreateCollect("a/b", "(NO FILTER)", Logs()), "Could not create a new session");
}

TEST_F(Live, RunningListCountsEachStart)
{
    session = std::make_unique<LiveCollectSession>(Options());
    session->AddRunning("c");
    session->AddRunning("c");
    EXPECT_TRUE(session->RemoveRunning("c"));
    EXPECT_TRUE(session->IsRunning("c"));
    EXPECT_TRUE(session->RemoveRunning("c"));
    EXPECT_FALSE(session->RemoveRunning("c"));
}

// A collect whose files cannot be written (the file size limit reached, as on a full disk)
// leaves the running collects at the end of the batch that met the failure, reports the file
// once, takes no more lines and keeps what it wrote; another collect runs on.
TEST_F(Live, WriteFailureStopsTheCollectNamingTheFile)
{
    constexpr rlim_t kLimit = 96 * 1024;
    enum class Fails { HitLines, Source };
    struct Case {
        const char* name;
        Fails fails;
        const char* filter;
        std::string line;
        int starts;
    } cases[] = {
        // Short lines: the hit-line records outgrow the source.
        {"hit lines", Fails::HitLines, "(NO FILTER)", "x", 1},
        {"hit lines, started twice", Fails::HitLines, "(NO FILTER)", "x", 2},
        {"hit lines, filtered", Fails::HitLines, "(NoType)->fail", "x", 1},
        // Long lines: the source outgrows the records.
        {"source", Fails::Source, "(NO FILTER)", std::string(300, 's'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        collector_test::WorkDir results;
        int reported = 0;
        LiveCollectSession::Options o = Options();
        o.resultFolder = results.path();
        o.writeFailed = [&] { ++reported; };
        session = std::make_unique<LiveCollectSession>(o);
        ASSERT_EQ(session->CreateCollect("full", c.filter, Logs()), "");
        ASSERT_EQ(session->CreateCollect("other", "(NO FILTER)", Logs()), "");
        for (int i = 0; i < c.starts; ++i)
            session->AddRunning("full");
        session->AddRunning("other");
        const int32_t run = session->RunOf("full");

        int batches = 0;
        {
            tess_test::FileSizeLimit limit(kLimit);
            ASSERT_TRUE(limit.Set());
            std::vector<std::string> batch(256, "Collect,Network,full," + c.line);
            batch.push_back("Collect,Network,other,still here");
            for (; batches < 400 && reported == 0; ++batches)
                session->HandleMessages(batch);
            ASSERT_EQ(reported, 1);
            // Stopped: later batches write nothing to its run.
            const int64_t lines = list.GetLineCount(3, run);
            const std::uint64_t handled = session->LinesHandled();
            session->HandleMessages(batch);
            EXPECT_EQ(list.GetLineCount(3, run), lines);
            EXPECT_EQ(session->LinesHandled(), handled + 1);   // the other collect's line
            EXPECT_EQ(reported, 1);
            EXPECT_GT(lines, 0);
        }
        EXPECT_FALSE(session->IsRunning("full"));
        EXPECT_TRUE(session->IsRunning("other"));
        EXPECT_EQ(list.GetLineCount(3, session->RunOf("other")), batches + 1);

        const fs::path tmp = results.path() / "tmp";
        fs::path failed;
        switch (c.fails) {
        case Fails::HitLines: failed = tmp / "session_fulla"; break;
        case Fails::Source: failed = tmp / "source_full"; break;
        }
        const auto failures = session->TakeWriteFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].name, "full");
        EXPECT_EQ(failures[0].message, "Cannot write the file : " + failed.string());
        EXPECT_EQ(failures[0].starts, c.starts);
        EXPECT_TRUE(session->TakeWriteFailures().empty());

        // What was written before the failure stays, up to the limit.
        const std::string bytes = collector_test::ReadFile(failed);
        EXPECT_GT(bytes.size(), kLimit / 2);
        EXPECT_LE(bytes.size(), kLimit);
        if (c.fails == Fails::HitLines) {
            const std::vector<int64_t> numbers = hitline_test::RecordLineNumbers(bytes);
            ASSERT_GT(numbers.size(), 1000u);
            for (size_t i = 0; i < numbers.size(); ++i)
                ASSERT_EQ(numbers[i], static_cast<int64_t>(i) + 1);
        } else {
            const std::string whole = c.line + "\n";
            for (size_t at = 0; at + whole.size() <= bytes.size(); at += whole.size())
                ASSERT_EQ(bytes.compare(at, whole.size(), whole), 0) << at;
        }
        session.reset();
    }
}

struct LiveWithCollectors : Live {
    std::shared_ptr<NamedSemaphore> lock = NamedSemaphore::create("", 1, 1);
    GodNode god;
    std::shared_ptr<ThreadScanner> poller;
    std::unique_ptr<FakeCollector> a, b;
    std::size_t liveQueueLimit = ThreadScanner::kLiveQueueLimit;

    void SetUp() override
    {
        Live::SetUp();
        a = std::make_unique<FakeCollector>("127.0.0.1");
        b = std::make_unique<FakeCollector>("127.0.0.2", a->port());
        AddCollector(god, "a", "127.0.0.1");
        AddCollector(god, "b", "127.0.0.2");
        SetMonitorPort(god, a->port());
        ThreadScanner::Options o;
        o.god = &god;
        o.godLock = lock;
        o.hostState = [](const std::string&) { return -1; };
        o.liveQueueLimit = liveQueueLimit;
        poller = std::make_shared<ThreadScanner>(o);
        ASSERT_TRUE(WaitFor([&] { return a->connected() && b->connected(); }));
        session = std::make_unique<LiveCollectSession>(Options(poller));
        for (const char* name : {"a1", "a2", "b1"}) {
            ASSERT_EQ(session->CreateCollect(name, "(NO FILTER)", Logs()), "");
            session->AddRunning(name);
        }
        ASSERT_TRUE(poller->SetConsumer("127.0.0.1", kLiveCollects, true));
        ASSERT_TRUE(poller->SetConsumer("127.0.0.2", kLiveCollects, true));
    }
    void TearDown() override
    {
        session.reset();
        poller->Stop();
    }
    int64_t Lines(const char* collect) { return list.GetLineCount(3, session->RunOf(collect)); }
};

TEST_F(LiveWithCollectors, OneListenerPerCollectorSharedByItsCollects)
{
    ASSERT_TRUE(session->ListenConnection("127.0.0.1"));   // a1
    ASSERT_TRUE(session->ListenConnection("127.0.0.1"));   // a2
    ASSERT_TRUE(session->ListenConnection("127.0.0.2"));   // b1
    for (int i = 0; i < 10; ++i) {
        a->SendMessage("Collect,Network,a1,one " + std::to_string(i));
        a->SendMessage("Collect,Network,a2,two " + std::to_string(i));
        b->SendMessage("Collect,Network,b1,three " + std::to_string(i));
    }
    ASSERT_TRUE(WaitFor([&] { return Lines("a1") == 10 && Lines("a2") == 10 && Lines("b1") == 10; }));
    // Stopping a1 keeps a2 flowing; stopping b's only collect ends b's listener only.
    session->RemoveRunning("a1");
    EXPECT_FALSE(session->ReleaseListener("127.0.0.1"));
    session->RemoveRunning("b1");
    EXPECT_TRUE(session->ReleaseListener("127.0.0.2"));
    EXPECT_FALSE(session->HasListener("127.0.0.2"));
    a->SendMessage("Collect,Network,a2,after");
    a->SendMessage("Collect,Network,a1,dropped");
    ASSERT_TRUE(WaitFor([&] { return Lines("a2") == 11; }));
    EXPECT_EQ(Lines("a1"), 10);
    EXPECT_TRUE(session->ListenerRunning("127.0.0.1"));
    EXPECT_TRUE(session->ReleaseListener("127.0.0.1"));
}

// The collector's link lost and back: FollowCollectors replaces the listener on the new
// connection and counts the collect the collector reports running again; each collect's tab says
// what became of the lines of that time when they cannot be fetched, and its new lines are shown
// whatever the fetch gave.
TEST_F(LiveWithCollectors, FollowingTheCollectorBackSaysWhatBecameOfTheMissedLines)
{
    god["admin"]["files_transfert_port"].set_int(collector_test::FreePort());   // nobody serves it
    ASSERT_EQ(session->CreateCollect("a3", "(NO FILTER)", Logs()), "");
    session->AddRunning("a3");
    struct Case {
        const char* collect;
        const char* savedFile;
        int before;            // lines shown before the loss
        const char* notice;    // what the tab then says, after the span of the loss
    } cases[] = {
        {"a1", "", 2, ": the lines of that time were not received (the collector does not save this collect's lines)"},
        {"a2", "a2_org.log", 0, ": the lines of that time were not received (none came before, so the collector's file "
                                "does not show where they begin)"},
        {"a3", "a3_org.log", 2, ": the lines the collector saved meanwhile could not be fetched ("},
    };
    for (const auto& c : cases) {
        session->SetCollector(c.collect, "127.0.0.1", c.savedFile);
        ASSERT_TRUE(session->ListenConnection("127.0.0.1"));
        for (int i = 0; i < c.before; ++i)
            a->SendMessage(std::string("Collect,Network,") + c.collect + ",before " + std::to_string(i));
    }
    ASSERT_TRUE(WaitFor([&] { return Lines("a1") == 2 && Lines("a3") == 2; }));
    EXPECT_FALSE(session->FollowCollectors());   // nothing to follow while all is well
    a->CloseClient();
    ASSERT_TRUE(WaitFor([&] { return !session->ListenerRunning("127.0.0.1"); }));
    for (const auto& c : cases)
        EXPECT_EQ(session->GapNotice(c.collect).rfind("Link to the collector lost at ", 0), 0u) << c.collect;
    EXPECT_FALSE(session->FollowCollectors());   // not connected yet
    poller->ScanCollectors();
    poller->ScanCollectors();
    ASSERT_EQ(poller->IsConnected("127.0.0.1"), 1);
    ASSERT_TRUE(WaitFor([&] { return a->connected(); }));
    a->SendMessage("Info,LISTCOLLECT:127.0.0.1(e)[a1/1/0/1/0;a2/1/0/1/0;a3/1/0/1/0;]:");
    ASSERT_TRUE(WaitFor([&] { return poller->GetCollectState("a3") == -1; }));
    a->ClearCommands();
    EXPECT_TRUE(session->FollowCollectors());
    EXPECT_TRUE(session->ListenerRunning("127.0.0.1"));
    for (const char* name : {"a1", "a2", "a3"}) {
        EXPECT_TRUE(a->WaitCommand(std::string("COLLECT 1 ") + name)) << name;
        EXPECT_EQ(poller->GetCollectState(name), 1) << name;
    }
    ASSERT_TRUE(WaitFor([&] { return !session->Fetching("a3"); }, 60000));
    for (const auto& c : cases) {
        a->SendMessage(std::string("Collect,Network,") + c.collect + ",after");
        const std::string notice = session->GapNotice(c.collect);
        EXPECT_NE(notice.find(", back at "), std::string::npos) << notice;
        EXPECT_NE(notice.find(c.notice), std::string::npos) << notice;
    }
    ASSERT_TRUE(WaitFor([&] { return Lines("a1") == 3 && Lines("a2") == 1 && Lines("a3") == 3; }))
        << Lines("a1") << " " << Lines("a2") << " " << Lines("a3");
    EXPECT_EQ(session->FetchedOf("a3"), 0u);
    EXPECT_FALSE(session->FollowCollectors());   // followed: nothing more to do
}

TEST_F(LiveWithCollectors, LostLinkEndsTheListenerAndTheNextStartReplacesIt)
{
    ASSERT_TRUE(session->ListenConnection("127.0.0.1"));
    a->CloseClient();
    ASSERT_TRUE(WaitFor([&] { return !session->ListenerRunning("127.0.0.1"); }));
    EXPECT_TRUE(session->HasListener("127.0.0.1"));
    poller->ScanCollectors();
    poller->ScanCollectors();
    ASSERT_EQ(poller->IsConnected("127.0.0.1"), 1);
    ASSERT_TRUE(WaitFor([&] { return a->connected(); }));
    ASSERT_TRUE(poller->SetConsumer("127.0.0.1", kLiveCollects, true));
    ASSERT_TRUE(session->ListenConnection("127.0.0.1"));
    EXPECT_TRUE(session->ListenerRunning("127.0.0.1"));
    a->SendMessage("Collect,Network,a1,back");
    ASSERT_TRUE(WaitFor([&] { return Lines("a1") == 1; }));
    // Two references now: the one from before the loss and the new start.
    EXPECT_FALSE(session->ReleaseListener("127.0.0.1"));
    EXPECT_TRUE(session->ReleaseListener("127.0.0.1"));
}

// More lines than the poller's queue holds, while the listener cannot take them yet: the queue
// keeps the first ones, the rest are counted for their own collect, and every line that reached
// the console is either in its run or in that count.
TEST_F(LiveWithCollectors, LinesBeyondTheQueueAreCountedPerCollect)
{
    const std::size_t limit = ThreadScanner::kLiveQueueLimit;
    std::string block;
    auto send = [&](const char* collect, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            block += "Collect,Network,";
            block += collect;
            block += ",line " + std::to_string(i) + '\0';
            if (block.size() > 60000) {
                a->Send(block);
                block.clear();
            }
        }
        a->Send(block);
        block.clear();
    };
    send("a1", limit - 10);
    send("a2", 510);   // 10 queued, 500 over
    send("a1", 300);
    const std::uint64_t sent = limit + 800;
    ASSERT_TRUE(WaitFor([&] { return poller->ForwardedReceived() == sent; }, 60000)) << poller->ForwardedReceived();
    EXPECT_EQ(poller->ForwardedDroppedLive(), 800u);

    ASSERT_TRUE(session->ListenConnection("127.0.0.1"));
    ASSERT_TRUE(WaitFor([&] { return session->DroppedOf("a1") == 300 && session->DroppedOf("a2") == 500; }, 60000))
        << session->DroppedOf("a1") << " " << session->DroppedOf("a2");
    ASSERT_TRUE(WaitFor([&] { return Lines("a1") + Lines("a2") == static_cast<int64_t>(limit); }, 60000));
    EXPECT_EQ(Lines("a1"), static_cast<int64_t>(limit - 10));
    EXPECT_EQ(Lines("a2"), 10);
    EXPECT_EQ(session->DroppedOf("b1"), 0u);

    // With the listener taking them, a fast stream loses nothing that is not counted.
    send("a1", 50000);
    ASSERT_TRUE(WaitFor([&] { return poller->ForwardedReceived() == sent + 50000; }, 60000));
    ASSERT_TRUE(WaitFor(
        [&] {
            return static_cast<std::uint64_t>(Lines("a1")) + session->DroppedOf("a1") == limit - 10 + 300 + 50000;
        },
        60000))
        << Lines("a1") << " shown, " << session->DroppedOf("a1") << " dropped";
    // A closed collect keeps no count.
    session->RemoveRunning("a2");
    session->CloseCollect("a2");
    EXPECT_EQ(session->DroppedOf("a2"), 0u);
    EXPECT_TRUE(session->ReleaseListener("127.0.0.1"));
}

}  // namespace
