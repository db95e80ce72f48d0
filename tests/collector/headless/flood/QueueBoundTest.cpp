// The memory of the real gatherlyn under a flood of 1 KB lines over many ports stays within the
// bound its queues share (--queue-limit), every numbered line is saved or counted as dropped in
// its log, the memory goes back near the idle figure once the flood has been handled, a
// SIGTERM during a flood ends the collector at once, every saved line whole, and an upload
// during a flood never leaves a command waiting for the backlog to be saved.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/ConsoleUpload.h"
#include "collector/headless/DropLog.h"
#include "collector/headless/NumberedLines.h"

using namespace collector_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Under AddressSanitizer the receiving threads, not the saving, are the slow side: the system
// may drop what the collector cannot take before its queues ever fill.
// Its instrumented stores also make a stop that frees a full bound two to four times as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFloodFillsTheQueues = false;
constexpr double kStopSlowdown = 4.0;
#else
constexpr bool kFloodFillsTheQueues = true;
constexpr double kStopSlowdown = 1.0;
#endif
constexpr int kPorts = 16;
constexpr int kLimitMiB = 32;
constexpr long kPerPort = 40000;   // 1 KB lines each port is sent: 16 x 40 MB in all

// The tag of a port's lines: long enough that each numbered line is about 1 KB.
std::string Tag(int index)
{
    return "f" + std::to_string(index) + std::string(1000, 'y');
}

// Floods the ports from four threads, each sending its share of the ports' lines in turn as
// fast as it can, until `perPort` lines went to each port or Stop(); Sent(i) counts port i's.
class Flood {
public:
    Flood(const std::vector<int>& ports, long perPort) : m_sent(ports.size())
    {
        for (int t = 0; t < 4; ++t)
            m_threads.emplace_back([this, &ports, perPort, t] {
                std::vector<std::unique_ptr<Sender>> senders;
                std::vector<std::size_t> mine;
                for (std::size_t i = static_cast<std::size_t>(t); i < ports.size(); i += 4) {
                    senders.push_back(std::make_unique<Sender>(ports[i]));
                    mine.push_back(i);
                }
                for (long n = 0; n < perPort && !m_stop; ++n)
                    for (std::size_t k = 0; k < mine.size(); ++k) {
                        senders[k]->Send(Numbered(Tag(static_cast<int>(mine[k])), n));
                        m_sent[mine[k]] = n + 1;
                    }
            });
    }
    ~Flood() { Stop(); }
    void Stop()
    {
        m_stop = true;
        Join();
    }
    void Join()
    {
        for (auto& t : m_threads)
            if (t.joinable())
                t.join();
    }
    long Sent(std::size_t i) const { return m_sent[i]; }

private:
    std::vector<std::atomic<long>> m_sent;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Sends each port `rate` numbered lines a second (tag "p<i>" for port i) from four threads, each
// serving its share of the ports in turn, until Stop(); on a machine too busy to keep the pace
// they send as fast as they can.
class PacedFlood {
public:
    PacedFlood(const std::vector<int>& ports, long rate)
    {
        for (int t = 0; t < 4; ++t)
            m_threads.emplace_back([this, &ports, rate, t] {
                std::vector<std::unique_ptr<Sender>> senders;
                std::vector<std::string> tags;
                for (std::size_t i = static_cast<std::size_t>(t); i < ports.size(); i += 4) {
                    senders.push_back(std::make_unique<Sender>(ports[i]));
                    tags.push_back("p" + std::to_string(i));
                }
                const auto start = Clock::now();
                long n = 0;
                while (!m_stop) {
                    const auto due =
                        static_cast<long>(std::chrono::duration<double>(Clock::now() - start).count() * rate);
                    for (; n < due && !m_stop; ++n)
                        for (std::size_t k = 0; k < senders.size(); ++k)
                            senders[k]->Send(Numbered(tags[k], n));
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
    }
    ~PacedFlood() { Stop(); }
    void Stop()
    {
        m_stop = true;
        for (auto& t : m_threads)
            if (t.joinable())
                t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// A collector whose ports each save their lines, as the floods find it.
struct FloodedCollector {
    WorkDir dir;
    int commandPort = FreePort();
    std::vector<int> ports;
    std::unique_ptr<CollectorProcess> collector;
    std::unique_ptr<ConsoleClient> console;
    std::string config;   // the configuration it started with

    // A collector with `count` ports, each with a collect that saves its lines; `limitMiB` is
    // given as --queue-limit (0: the collector's own bound).
    void Start(int count, int limitMiB)
    {
        std::vector<Equip> equipment;
        std::vector<Collect> collects;
        while (ports.size() < static_cast<std::size_t>(count)) {
            const int port = FreePort(SOCK_DGRAM);
            if (std::find(ports.begin(), ports.end(), port) != ports.end())
                continue;
            const std::string i = std::to_string(ports.size());
            equipment.push_back({"e" + i, "127.0.0.1", std::to_string(port)});
            collects.push_back({"c" + i, "e" + i, true, false, false, false});
            ports.push_back(port);
        }
        dir.StandardSettings(commandPort);
        config = ConfigText("127.0.0.1", equipment, collects);
        dir.Config(config);
        std::vector<std::string> arguments;
        if (limitMiB > 0)
            arguments = {"--queue-limit", std::to_string(limitMiB)};
        collector = std::make_unique<CollectorProcess>(dir, arguments);
        ASSERT_TRUE(collector->WaitForLog("Collector is ready", 30000)) << collector->Log();
        console = std::make_unique<ConsoleClient>(commandPort);
        console->Command("RUN");
        for (std::size_t i = 0; i < ports.size(); ++i)
            console->Command("COLLECT 1 c" + std::to_string(i));
        console->Command("LISTCOLLECT");
        bool listed = false;
        for (int n = 0; n < 100 && !listed; ++n)
            listed = console->NextInfo(30000).rfind("Info,LISTCOLLECT:", 0) == 0;
        ASSERT_TRUE(listed);
    }
    fs::path File(std::size_t i) const { return dir.logs() / ("c" + std::to_string(i) + "_org.log"); }
};

}  // namespace

// Under the bound the tests use, and under a bound so small that a backlog never reaches the
// 16 MiB that makes a large collector trim: the memory goes back either way.
class FloodBounds : public ::testing::TestWithParam<int> {};

TEST_P(FloodBounds, AFloodOverManyPortsStaysWithinTheBoundAndGivesItsMemoryBack)
{
    const int limitMiB = GetParam();
    FloodedCollector run;
    ASSERT_NO_FATAL_FAILURE(run.Start(kPorts, limitMiB));
    auto& collector = run.collector;
    const auto& ports = run.ports;
    const double idle = collector->MemoryMiB("VmRSS:");
    double during = 0;
    {
        Flood flood(ports, kPerPort);
        std::atomic<bool> done{false};
        std::thread sample([&] {
            while (!done) {
                during = std::max(during, collector->MemoryMiB("VmRSS:"));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        flood.Join();
        done = true;
        sample.join();
    }
    const double peak = collector->MemoryMiB("VmHWM:");
    // Every line is saved or counted as dropped (in the queue or by the system) once the log
    // has reported the drops, within the report interval, and the sockets' buffers (8 MiB a port)
    // have been taken: seconds on an idle machine, minutes on one busy with other work.
    std::vector<unsigned long long> saved(ports.size()), dropped(ports.size());
    unsigned long long queueDrops = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    bool whole = false;
    while (!whole && Clock::now() < deadline) {
        const std::string log = collector->Log();
        whole = true;
        queueDrops = 0;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const Logged logged = LoggedDrops(log, ports[i]);
            queueDrops += logged.queue;
            dropped[i] = logged.queue + logged.system;
            saved[i] = SavedNumbers(run.File(i), Tag(static_cast<int>(i))).size();
            whole = whole && saved[i] + dropped[i] == static_cast<unsigned long long>(kPerPort);
        }
        if (!whole)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (std::size_t i = 0; i < ports.size(); ++i) {
        std::vector<long> numbers = SavedNumbers(run.File(i), Tag(static_cast<int>(i)));
        long previous = -1;
        for (long n : numbers) {
            EXPECT_GT(n, previous) << "port " << i << ": a cut, doubled or disordered line";
            previous = n;
        }
        // The system's own count beside the log's tells a drop the log never said from a line
        // that went missing after it was received.
        EXPECT_EQ(saved[i] + dropped[i], static_cast<unsigned long long>(kPerPort))
            << "port " << ports[i] << ": " << saved[i] << " saved, " << dropped[i]
            << " logged as dropped; the system counts " << KernelDrops(ports[i]) << " dropped on it now";
    }
    if (kFloodFillsTheQueues)
        EXPECT_GT(queueDrops, 0u) << "the flood never filled the queues";
    // The memory goes back once the queues are empty again and the collector has nothing to do:
    // waited for, within a deadline far above the few seconds it takes on an idle machine (a
    // machine busy with other work gives the collector its turns later).
    const double backBound = idle + std::min(16.0, limitMiB / 2.0);
    double back = collector->MemoryMiB("VmRSS:");
    for (const auto by = Clock::now() + std::chrono::seconds(60);
         kResidentMemoryIsTheCollectors && back >= backBound && Clock::now() < by;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        back = collector->MemoryMiB("VmRSS:");
    }
    std::printf("resident memory: idle %.1f MiB, during the flood up to %.1f MiB (peak %.1f), after it %.1f MiB; "
                "%llu lines dropped in the queues (bound %d MiB)\n",
                idle, during, peak, back, queueDrops, limitMiB);
    if (kResidentMemoryIsTheCollectors) {
        EXPECT_LT(peak, idle + limitMiB + 48.0);
        EXPECT_LT(back, backBound);
    }
}

INSTANTIATE_TEST_SUITE_P(BoundedQueues, FloodBounds, ::testing::Values(kLimitMiB, 16),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "MiB"; });

// A SIGTERM during a flood: the stop saves what the queues hold for a short while only, whatever
// the bound (the rest is counted as dropped).
TEST(BoundedQueues, ASigtermDuringAFloodEndsTheCollectorAtOnce)
{
    struct Case {
        const char* name;
        int ports;
        int limitMiB;   // 0: the collector's own bound (256 MiB)
    };
    const Case cases[] = {
        {"16 ports, a 32 MiB bound", kPorts, kLimitMiB},
        {"64 ports, the collector's own bound", 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloodedCollector run;
        ASSERT_NO_FATAL_FAILURE(run.Start(c.ports, c.limitMiB));
        Flood flood(run.ports, 1000000);
        // The queues are full once the first lines have been dropped in them.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        bool full = false;
        while (!full && Clock::now() < deadline) {
            const std::string log = run.collector->Log();
            for (int port : run.ports)
                full = full || LoggedDrops(log, port).queue > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(full) << run.collector->Log().substr(0, 3000);
        const auto start = Clock::now();
        EXPECT_EQ(run.collector->Stop(), 0);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = run.collector->StopCpuSeconds();
        flood.Stop();
        std::printf("%s: SIGTERM during the flood: stopped in %.2f s, %.2f s of processor time\n", c.name, seconds,
                    cpu);
        // Within a second on an idle machine (11 s when every port could hold 64 MiB, 2.5 to 4 s
        // when the stop saved all that the 256 MiB bound held). The stop's own work is measured:
        // its processor time, which a machine busy with other work does not stretch as it does
        // the wall time (that one only has to end, far within the deadline of Stop()).
        // (0.1 to 0.3 s of it here, on a machine busy with other work.)
        ASSERT_GE(cpu, 0.0);
        EXPECT_LT(cpu, 1.5 * kStopSlowdown);
        EXPECT_LT(seconds, 20.0 * kStopSlowdown);
        for (std::size_t i = 0; i < run.ports.size(); ++i) {
            long previous = -1;
            for (long n : SavedNumbers(run.File(i), Tag(static_cast<int>(i)))) {
                EXPECT_GT(n, previous) << "port " << i << ": a cut, doubled or disordered line";
                previous = n;
            }
        }
    }
}

// An upload while 16 ports are flooded past what the collector saves (its queues full at the
// 256 MiB bound): STATUS asked without a pause all along is answered each time within a few
// hundred milliseconds, also while the switch saves the backlog the ports held (it took 1.84 to
// 1.91 s when the switch saved it all before answering), and every line is saved once or counted
// as dropped.
TEST(BoundedQueues, CommandsAreAnsweredWhileAnUploadSwitchesDuringAFlood)
{
    FloodedCollector run;
    ASSERT_NO_FATAL_FAILURE(run.Start(kPorts, 0));
    auto& console = *run.console;
    std::vector<long> sent(run.ports.size());
    double longest = 0;
    int asked = 0;
    int midway = 0;   // STATUS answered while the switch went on: the new configuration not ready yet
    {
        Flood flood(run.ports, 1000000);
        const auto fullBy = Clock::now() + std::chrono::seconds(60);
        bool full = false;
        while (!full && Clock::now() < fullBy) {
            const std::string log = run.collector->Log();
            for (int port : run.ports)
                full = full || LoggedDrops(log, port).queue > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(full) << run.collector->Log().substr(0, 3000);
        // The replies of the commands before go first.
        bool ok = true;
        while (ok)
            console.Next(200, &ok);
        Upload(console, run.config);
        // STATUS after STATUS, each waited for, until the switch has ended and a little after.
        bool replaced = false, ready = false;
        int after = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (after < 20 && Clock::now() < deadline) {
            console.Command("STATUS");
            ++asked;
            const auto sentAt = Clock::now();
            bool answered = false;
            while (!answered && Clock::now() < deadline) {
                bool got = false;
                const std::string m = console.Next(100, &got);
                if (!got)
                    continue;
                EXPECT_EQ(m.find("Upload ko"), std::string::npos) << m;
                midway += replaced && !ready && m == "Info,STATUS:111010" ? 1 : 0;
                replaced = replaced || m == "Info,STATUS:111010";
                ready = ready || (replaced && m == "Info,STATUS:111000");
                // Any STATUS reply after the send answers it (the switch sends its own too,
                // which only comes sooner).
                answered = m.rfind("Info,STATUS:", 0) == 0;
            }
            ASSERT_TRUE(answered) << run.collector->Log().substr(0, 3000);
            longest = std::max(longest, std::chrono::duration<double>(Clock::now() - sentAt).count());
            after += ready ? 1 : 0;
        }
        ASSERT_TRUE(ready) << run.collector->Log().substr(0, 3000);
        flood.Stop();
        for (std::size_t i = 0; i < run.ports.size(); ++i)
            sent[i] = flood.Sent(i);
    }
    std::printf("upload during a flood of 16 ports: %d STATUS asked, %d answered while the switch went on, the "
                "longest wait for a reply %.0f ms\n",
                asked, midway, longest * 1000);
    // Commands are answered while the switch saves the backlog, not after it: STATUS after STATUS
    // is answered while the new configuration is not ready yet (when the switch saved it all
    // before answering, one reply at most came before the end of the switch). An order, which a
    // machine busy with other work does not change; the wait itself only has to end (a few
    // hundred milliseconds on an idle machine).
    EXPECT_GE(midway, 2);
    EXPECT_LT(longest, 10.0);
    // Every line is saved once or counted as dropped, once the log has reported the drops and the
    // backlog is on disk (16 ports of some 350 MB each: minutes on a machine busy with other work).
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    bool whole = false;
    std::vector<unsigned long long> saved(run.ports.size()), dropped(run.ports.size()), notSaved(run.ports.size());
    while (!whole && Clock::now() < deadline) {
        const std::string log = run.collector->Log();
        whole = true;
        for (std::size_t i = 0; i < run.ports.size(); ++i) {
            const Logged logged = LoggedDrops(log, run.ports[i]);
            dropped[i] = logged.queue + logged.system;
            notSaved[i] = logged.notSaved;
            saved[i] = SavedNumbers(run.File(i), Tag(static_cast<int>(i))).size();
            whole = whole && saved[i] + dropped[i] == static_cast<unsigned long long>(sent[i]);
        }
        if (!whole) {
            console.Command("FILES");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    for (std::size_t i = 0; i < run.ports.size(); ++i) {
        long previous = -1;
        for (long n : SavedNumbers(run.File(i), Tag(static_cast<int>(i)))) {
            EXPECT_GT(n, previous) << "port " << i << ": a cut, doubled or disordered line";
            previous = n;
        }
        EXPECT_EQ(saved[i] + dropped[i], static_cast<unsigned long long>(sent[i]))
            << "port " << run.ports[i] << ": " << saved[i] << " saved, " << dropped[i] << " logged as dropped, "
            << notSaved[i] << " logged as received and not saved";
    }
}

// Sixteen ports each sent 50,000 numbered lines a second, and an upload that drops eight of them:
// PING asked again as soon as it is answered, all along the switch, is answered within a fraction
// of a second each time (before, twelve replies in a row waited 0.3 to 2.83 s after the switch),
// and the ports that stay save their lines in order.
TEST(BoundedQueues, PingIsAnsweredAtOnceWhileAnUploadDropsFloodedPorts)
{
    FloodedCollector run;
    ASSERT_NO_FATAL_FAILURE(run.Start(kPorts, 0));
    auto& console = *run.console;
    std::vector<Equip> kept;
    std::vector<Collect> collects;
    for (int i = 0; i < kPorts / 2; ++i) {
        kept.push_back({"e" + std::to_string(i), "127.0.0.1", std::to_string(run.ports[static_cast<std::size_t>(i)])});
        collects.push_back({"c" + std::to_string(i), "e" + std::to_string(i), true, false, false, false});
    }
    double longest = 0, longestBefore = 0;
    int asked = 0, slow = 0;
    int midway = 0;   // PING answered while the switch went on
    int heldRounds = 0, longSwitches = 0;
    {
        PacedFlood flood(run.ports, 50000);
        bool ok = true;
        while (ok)
            console.Next(200, &ok);
        // PING after PING, each waited for: a second of them before the upload, then through the
        // switch until STATUS says the new configuration runs, and twenty more.
        auto ping = [&](double& worst) {
            console.Command("PING 127.0.0.1");
            ++asked;
            const auto sentAt = Clock::now();
            std::vector<std::string> replies;
            for (;;) {
                bool got = false;
                const std::string m = console.Next(30000, &got);
                if (!got)
                    return replies;
                replies.push_back(m);
                if (m.rfind("Info,PING ", 0) == 0)
                    break;
            }
            const double waited = std::chrono::duration<double>(Clock::now() - sentAt).count();
            worst = std::max(worst, waited);
            slow += waited >= 0.3 ? 1 : 0;
            return replies;
        };
        for (const auto until = Clock::now() + std::chrono::seconds(1); Clock::now() < until;)
            ping(longestBefore);
        // One switch to `text`: a backlog whatever the machine's pace (the collector is held while
        // the flood fills its sockets, and the upload comes as it goes on again), then PING after
        // PING until STATUS says the new configuration runs, and twenty more. Its count is the
        // replies that came while the switch went on, and `took` the time from the STATUS that
        // said the switch began to the one that said it ended.
        auto upload = [&](const std::string& text, bool& ready, double& took) {
            int during = 0;
            ready = false;
            took = 0;
            EXPECT_EQ(::kill(run.collector->pid(), SIGSTOP), 0);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            EXPECT_EQ(::kill(run.collector->pid(), SIGCONT), 0);
            auto began = Clock::now();
            Upload(console, text);
            bool replaced = false;
            int after = 0;
            const auto deadline = Clock::now() + std::chrono::seconds(120);
            while (after < 20 && Clock::now() < deadline) {
                const std::vector<std::string> replies = ping(longest);
                if (replies.empty() || replies.back().rfind("Info,PING ", 0) != 0) {
                    ADD_FAILURE() << "PING unanswered\n" << run.collector->Log().substr(0, 3000);
                    return during;
                }
                for (const std::string& m : replies) {
                    EXPECT_EQ(m.find("Upload ko"), std::string::npos) << m;
                    if (!replaced && m == "Info,STATUS:111010") {
                        replaced = true;
                        began = Clock::now();
                    }
                    if (!ready && replaced && m == "Info,STATUS:111000") {
                        ready = true;
                        took = std::chrono::duration<double>(Clock::now() - began).count();
                    }
                    during += replaced && !ready && m.rfind("Info,PING ", 0) == 0 ? 1 : 0;
                }
                after += ready ? 1 : 0;
            }
            return during;
        };
        // One PING is asked at a time, each only once the one before is answered: a collector
        // that held replies until the switch ends gives at most one of them within a switch, so
        // two or more are the proof. A switch over within 300 ms (or four of the slowest replies
        // before the upload, on a busy machine) proves nothing either way: a held reply then
        // waited no longer than a quick one may. The dropped ports are taken back and dropped
        // again, a few times, and a round counts against the collector only when its switch was
        // longer than that and gave fewer than two replies.
        bool ready = false;
        for (int round = 0; round < 5 && midway < 3; ++round) {
            double took = 0;
            if (round > 0) {
                bool back = false;
                upload(run.config, back, took);
                ASSERT_TRUE(back) << run.collector->Log().substr(0, 3000);
            }
            const int during = upload(ConfigText("127.0.0.1", kept, collects), ready, took);
            ASSERT_TRUE(ready) << run.collector->Log().substr(0, 3000);
            std::printf("switch %d: %.0f ms, %d PING answered within it\n", round, took * 1000, during);
            midway = std::max(midway, during);
            const bool isLong = took >= std::max(0.3, 4 * longestBefore);
            heldRounds += isLong && during < 2 ? 1 : 0;
            longSwitches += isLong ? 1 : 0;
        }
    }
    std::printf("upload dropping 8 of 16 ports flooded at 50,000 lines/s each: %d PING asked, %d answered while "
                "the switch went on, the longest wait for a reply %.0f ms (%.0f ms before the upload), %d waited "
                "300 ms or more\n",
                asked, midway, longest * 1000, longestBefore * 1000, slow);
    // PING is answered while the switch goes on, not held until its end: an order, which a
    // machine busy with other work does not change (given a switch long enough for a few
    // replies). The wait itself only has to end (some 100 to 160 ms on a machine busy with other
    // work; up to 0.9 s when the switch waited for a port's whole backlog and for the ports that
    // went away).
    EXPECT_EQ(heldRounds, 0) << "of " << longSwitches << " long switches, " << heldRounds
                             << " gave fewer than two replies";
    EXPECT_LT(longest, 10.0);
    for (int i = 0; i < kPorts / 2; ++i) {
        long previous = -1;
        for (long n : SavedNumbers(run.File(static_cast<std::size_t>(i)), "p" + std::to_string(i))) {
            EXPECT_GT(n, previous) << "port " << i << ": a cut, doubled or disordered line";
            previous = n;
        }
    }
    EXPECT_EQ(run.collector->Stop(), 0);
}
