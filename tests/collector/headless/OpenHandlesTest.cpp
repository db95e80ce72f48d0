// The open handles of the real gatherlyn follow its configuration: rounds of uploads, each
// defining 50 new equipment with a saving collect each and none of the round before, leave
// open the files of the collects that run now and nothing of the collects the uploads took
// away; a collect stopped for the last time closes its file too. The handles are read from
// /proc/<pid>/fd, and every saved line is numbered, so that a line lost to a closed file shows.
#include <gtest/gtest.h>

#include <set>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/ConsoleUpload.h"
#include "collector/headless/NumberedLines.h"

using namespace collector_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEquipment = 50;
constexpr long kLines = 20;   // numbered lines sent by each equipment of a round

// What /proc/<pid>/fd holds: the files of Logs/ by name, and the handles that are not sockets.
struct Handles {
    std::set<std::string> logs;
    int notSockets = 0;
};

Handles OpenHandles(pid_t pid, const fs::path& logs)
{
    Handles handles;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code e;
        const fs::path target = fs::read_symlink(entry.path(), e);
        if (e)
            continue;   // closed meanwhile
        if (target.string().rfind("socket:", 0) == 0)
            continue;
        ++handles.notSockets;
        if (target.parent_path() == logs)
            handles.logs.insert(target.filename().string());
    }
    return handles;
}

std::string Address(int round, int i)
{
    return "127.0." + std::to_string(round + 1) + "." + std::to_string(i + 1);
}

std::string CollectName(int round, int i)
{
    return "c" + std::to_string(round) + "_" + std::to_string(i);
}

// The configuration of a round: the equipment "keep" (127.0.0.1) and 50 equipment of the round's
// own, each with a collect that saves its lines; round -1: "keep" alone.
std::string RoundConfig(int round, int port)
{
    std::vector<Equip> equipment = {{"keep", "127.0.0.1", std::to_string(port)}};
    std::vector<Collect> collects;
    for (int i = 0; round >= 0 && i < kEquipment; ++i) {
        const std::string name = "b" + std::to_string(round) + "_" + std::to_string(i);
        equipment.push_back({name, Address(round, i), std::to_string(port)});
        collects.push_back({CollectName(round, i), name, true, false, false, false});
    }
    return ConfigText("127.0.0.1", equipment, collects);
}

// The handles once the collector has ended the work of the commands before (a STATUS answered
// after them: the file of what runs is written after a command, before the next one runs).
Handles SettledHandles(ConsoleClient& console, pid_t pid, const fs::path& logs)
{
    console.Command("STATUS");
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && console.Next(200).rfind("Info,STATUS:", 0) != 0) {
    }
    return OpenHandles(pid, logs);
}

// Reads messages until `count` of them equal `wanted`; false after `ms`.
bool RepliesCome(ConsoleClient& console, const std::string& wanted, int count, int ms = 60000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    int seen = 0;
    while (seen < count && Clock::now() < deadline) {
        bool ok = false;
        const std::string m = console.Next(200, &ok);
        if (ok && m == wanted)
            ++seen;
    }
    return seen == count;
}

// The files of the round's collects once each holds its `kLines` lines (false after 30 s).
bool LinesSaved(const fs::path& logs, int round)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        bool all = true;
        for (int i = 0; i < kEquipment && all; ++i)
            all = SavedNumbers(logs / (CollectName(round, i) + "_org.log"), "r" + std::to_string(round) + "e" +
                                                                            std::to_string(i)).size() >= kLines;
        if (all)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

TEST(OpenHandles, UploadsThatTakeCollectsAwayCloseTheirFiles)
{
    WorkDir dir;
    const int commandPort = FreePort();
    const int port = FreePort(SOCK_DGRAM);
    dir.StandardSettings(commandPort);
    dir.Config(RoundConfig(-1, port));
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready", 30000)) << collector.Log();
    ConsoleClient console(commandPort);
    console.Command("RUN");
    ASSERT_TRUE(RepliesCome(console, "Info,STATUS:110000", 1));
    const Handles idle = SettledHandles(console, collector.pid(), dir.logs());
    EXPECT_TRUE(idle.logs.empty());

    // Four rounds: each upload defines none of the round before; its 50 collects are started
    // and save numbered lines from their own addresses.
    for (int round = 0; round < 4; ++round) {
        Upload(console, RoundConfig(round, port));
        ASSERT_TRUE(RepliesCome(console, "Info,STATUS:110000", 1)) << round << collector.Log().substr(0, 3000);
        for (int i = 0; i < kEquipment; ++i)
            console.Command("COLLECT 1 " + CollectName(round, i));
        ASSERT_TRUE(RepliesCome(console, "Info,STATUS:111000", kEquipment)) << round;
        for (int i = 0; i < kEquipment; ++i)
            for (long n = 0; n < kLines; ++n)
                SendDatagram(port, Numbered("r" + std::to_string(round) + "e" + std::to_string(i), n),
                             Address(round, i).c_str());
        EXPECT_TRUE(LinesSaved(dir.logs(), round)) << round;
        // Line n of equipment i counts as i * kLines + n: one check for the round's files.
        std::set<std::string> running;
        std::vector<long> numbers;
        for (int i = 0; i < kEquipment; ++i) {
            running.insert(CollectName(round, i) + "_org.log");
            for (long n : SavedNumbers(dir.logs() / (CollectName(round, i) + "_org.log"),
                                       "r" + std::to_string(round) + "e" + std::to_string(i)))
                numbers.push_back(n < 0 || n >= kLines ? -1 : i * kLines + n);
        }
        ExpectEveryNumberOnce(numbers, kEquipment * kLines, ("round " + std::to_string(round)).c_str());
        const Handles now = SettledHandles(console, collector.pid(), dir.logs());
        EXPECT_EQ(now.logs, running) << "round " << round;
        EXPECT_EQ(now.notSockets, idle.notSockets + kEquipment) << "round " << round;
    }

    // The last round's collects stopped one by one for half of them, then an upload without them.
    for (int i = 0; i < kEquipment / 2; ++i)
        console.Command("COLLECT 0 " + CollectName(3, i));
    ASSERT_TRUE(RepliesCome(console, "Info,Collect Stop ok", kEquipment / 2));
    EXPECT_EQ(SettledHandles(console, collector.pid(), dir.logs()).logs.size(), static_cast<std::size_t>(kEquipment / 2));
    Upload(console, RoundConfig(-1, port));
    ASSERT_TRUE(RepliesCome(console, "Info,STATUS:110000", 1)) << collector.Log().substr(0, 3000);
    const Handles end = SettledHandles(console, collector.pid(), dir.logs());
    EXPECT_TRUE(end.logs.empty()) << ::testing::PrintToString(end.logs);
    EXPECT_EQ(end.notSockets, idle.notSockets);
    EXPECT_EQ(collector.Stop(), 0);
}
