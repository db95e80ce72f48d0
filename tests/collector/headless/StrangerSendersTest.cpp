// Datagrams that reach a Syslog port of the real gatherlyn from a sender that is no equipment of
// that port (an equipment behind NAT, a second interface) are not saved but counted: the log
// says, port by port and summed at the report interval, how many came and from which senders
// first. Numbered datagrams from the equipment's own address go on being saved, each once.
#include <gtest/gtest.h>

#include <regex>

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

struct LoggedStrangers {
    unsigned long long count = 0;   // summed over the lines
    int lines = 0;
    std::string senders;            // every "from" part, joined
};

LoggedStrangers StrangersLogged(const std::string& log, int port)
{
    const std::regex line("Syslog datagrams on port " + std::to_string(port) +
                          " from senders that are no equipment of the port, not saved: (\\d+) \\((\\d+) in all\\), "
                          "from ([^\\n]*)");
    LoggedStrangers sum;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        sum.count += std::stoull((*it)[1]);
        sum.senders += (*it)[3].str() + "|";
        ++sum.lines;
    }
    return sum;
}

}  // namespace

TEST(StrangerSenders, AreCountedAndLoggedWithTheirAddresses)
{
    constexpr long kStrangers = 5000;
    constexpr long kOwn = 1000;
    constexpr long kOthers = 7;   // one datagram from each of seven more senders
    WorkDir dir;
    const int commandPort = FreePort();
    const int port = FreePort(SOCK_DGRAM);
    dir.StandardSettings(commandPort);
    dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(port)}},
                          {{"web", "fw1", true, false, false, false}}));
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready", 30000)) << collector.Log();
    ConsoleClient console(commandPort);
    std::vector<std::string> seen;
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen));

    Sender own(port);
    Sender stranger(port, "127.0.0.2");
    ASSERT_TRUE(stranger.bound());
    for (long n = 0; n < kStrangers; ++n) {
        stranger.Send(Numbered("s", n));
        if (n % (kStrangers / kOwn) == 0)
            own.Send(Numbered("k", n / (kStrangers / kOwn)));
        if (n % 500 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));   // well under any buffer
    }
    for (long i = 0; i < kOthers; ++i) {
        Sender other(port, ("127.0.0." + std::to_string(3 + i)).c_str());
        ASSERT_TRUE(other.bound());
        other.Send(Numbered("o", i));
    }

    // The equipment's own lines are saved, each once; no stranger's line is.
    const auto saved = SettledNumbers(console, dir.logs() / "web_org.log", "k", kOwn);
    ExpectEveryNumberOnce(saved, kOwn, "the equipment's lines");
    // The count comes with the first report and the rest at the interval (10 s), without a command.
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    while (StrangersLogged(collector.Log(), port).count < kStrangers + kOthers && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const LoggedStrangers logged = StrangersLogged(collector.Log(), port);
    EXPECT_EQ(logged.count, static_cast<unsigned long long>(kStrangers + kOthers)) << collector.Log().substr(0, 4000);
    // The first senders are named, a few of them a line: 127.0.0.2 first; of the eight senders
    // those past the fifth of a line are "others".
    EXPECT_EQ(logged.senders.find("127.0.0.2"), 0u) << logged.senders;
    EXPECT_NE(logged.senders.find("127.0.0.3"), std::string::npos) << logged.senders;
    std::size_t named = 0;
    for (std::size_t at = logged.senders.find("127.0.0."); at != std::string::npos;
         at = logged.senders.find("127.0.0.", at + 1))
        ++named;
    EXPECT_GE(named, 5u) << logged.senders;
    EXPECT_LE(named, 5u * static_cast<std::size_t>(logged.lines)) << logged.senders;
    // Nothing was lost on the way: the counts are the senders' datagrams, not fewer.
    const Logged drops = LoggedDrops(collector.Log(), port);
    EXPECT_EQ(drops.queue + drops.system, 0u);

    EXPECT_EQ(collector.Stop(), 0);
    const std::string text = ReadFile(dir.logs() / "web_org.log");
    EXPECT_EQ(text.find("s-"), std::string::npos);
    EXPECT_EQ(text.find("o-"), std::string::npos);
    // The stop says nothing more of them: each datagram was counted once.
    EXPECT_EQ(StrangersLogged(collector.Log(), port).count, static_cast<unsigned long long>(kStrangers + kOthers));
}
