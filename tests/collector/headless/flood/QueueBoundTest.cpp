// The memory of the real gatherlyn under a flood of 1 KB lines over many ports stays within the
// bound its queues share (--queue-limit), every numbered line is saved or counted as dropped in
// its log, the memory goes back near the idle figure once the flood has been handled, and a
// SIGTERM during a flood ends the collector at once, every saved line whole.
#include <gtest/gtest.h>

#include <atomic>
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

struct BoundedQueues : ::testing::Test {
    WorkDir dir;
    int commandPort = FreePort();
    std::vector<int> ports;
    std::unique_ptr<CollectorProcess> collector;
    std::unique_ptr<ConsoleClient> console;

    void SetUp() override
    {
        std::vector<Equip> equipment;
        std::vector<Collect> collects;
        while (ports.size() < kPorts) {
            const int port = FreePort(SOCK_DGRAM);
            if (std::find(ports.begin(), ports.end(), port) != ports.end())
                continue;
            const std::string i = std::to_string(ports.size());
            equipment.push_back({"e" + i, "127.0.0.1", std::to_string(port)});
            collects.push_back({"c" + i, "e" + i, true, false, false, false});
            ports.push_back(port);
        }
        dir.StandardSettings(commandPort);
        dir.Config(ConfigText("127.0.0.1", equipment, collects));
        collector = std::make_unique<CollectorProcess>(dir, std::vector<std::string>{"--queue-limit", std::to_string(kLimitMiB)});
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

TEST_F(BoundedQueues, AFloodOverManyPortsStaysWithinTheBoundAndGivesItsMemoryBack)
{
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
    // has reported the drops, within the report interval.
    std::vector<unsigned long long> saved(ports.size()), dropped(ports.size());
    unsigned long long queueDrops = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool whole = false;
    while (!whole && Clock::now() < deadline) {
        const std::string log = collector->Log();
        whole = true;
        queueDrops = 0;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const Logged logged = LoggedDrops(log, ports[i]);
            queueDrops += logged.queue;
            dropped[i] = logged.queue + logged.system;
            saved[i] = SavedNumbers(File(i), Tag(static_cast<int>(i))).size();
            whole = whole && saved[i] + dropped[i] == static_cast<unsigned long long>(kPerPort);
        }
        if (!whole)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (std::size_t i = 0; i < ports.size(); ++i) {
        std::vector<long> numbers = SavedNumbers(File(i), Tag(static_cast<int>(i)));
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
    EXPECT_GT(queueDrops, 0u) << "the flood never filled the queues";
    const double back = collector->MemoryMiB("VmRSS:");
    std::printf("resident memory: idle %.1f MiB, during the flood up to %.1f MiB (peak %.1f), after it %.1f MiB; "
                "%llu lines dropped in the queues (bound %d MiB)\n",
                idle, during, peak, back, queueDrops, kLimitMiB);
    if (kResidentMemoryIsTheCollectors) {
        EXPECT_LT(peak, idle + kLimitMiB + 48.0);
        EXPECT_LT(back, idle + 16.0);
    }
}

TEST_F(BoundedQueues, ASigtermDuringAFloodEndsTheCollectorAtOnce)
{
    Flood flood(ports, 1000000);
    // The queues are full once the first lines have been dropped in them.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool full = false;
    while (!full && Clock::now() < deadline) {
        const std::string log = collector->Log();
        for (int port : ports)
            full = full || LoggedDrops(log, port).queue > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(full) << collector->Log().substr(0, 3000);
    const auto start = Clock::now();
    EXPECT_EQ(collector->Stop(), 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    flood.Stop();
    std::printf("SIGTERM during the flood: stopped in %.2f s\n", seconds);
    // Within a second on an idle machine (11 s when every port could hold 64 MiB); the margin is
    // for a machine busy with other work.
    EXPECT_LT(seconds, 3.0);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        long previous = -1;
        for (long n : SavedNumbers(File(i), Tag(static_cast<int>(i)))) {
            EXPECT_GT(n, previous) << "port " << i << ": a cut, doubled or disordered line";
            previous = n;
        }
    }
}
