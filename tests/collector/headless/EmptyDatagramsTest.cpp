// Empty datagrams (no byte: no line to save) that reach a Syslog port of the real gatherlyn are
// counted in its log with their port, whoever sends them and whatever the collector's state, and
// the numbered datagrams sent among them are saved each once: sent = saved + the log's counts.
#include <gtest/gtest.h>

#include <regex>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/ConsoleUpload.h"
#include "collector/headless/DropLog.h"
#include "collector/headless/NumberedLines.h"

using namespace collector_test;
using Clock = std::chrono::steady_clock;

namespace {

// The empty datagrams the log counts for `port`, summed over its lines.
unsigned long long EmptyLogged(const std::string& log, int port)
{
    const std::regex line("Syslog datagrams on port " + std::to_string(port) +
                          " that were empty \\(no byte, no line to save\\), not saved: (\\d+) \\(");
    unsigned long long sum = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        sum += std::stoull((*it)[1]);
    return sum;
}

}  // namespace

TEST(EmptyDatagrams, AreCountedWithTheirPortWhoeverSendsThemAndWhateverTheState)
{
    constexpr long kEmpty = 1000;
    constexpr long kNumbered = 1000;
    struct Case {
        const char* name;
        const char* from;    // the sender's address
        bool running;        // the collector runs (else it is stopped)
        bool saved;          // the numbered lines are saved
    };
    const Case cases[] = {
        {"the equipment, collecting", "127.0.0.1", true, true},
        {"a sender that is no equipment", "127.0.0.2", true, false},
        {"the equipment, the collector stopped", "127.0.0.1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
        ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen)) << collector.Log();
        if (!c.running) {
            console.Command("STOP");
            ASSERT_TRUE(ReplyComes(console, "Info,STATUS:010000", seen)) << collector.Log();
        }
        Sender sender(port, c.from);
        ASSERT_TRUE(sender.bound());
        for (long n = 0; n < kNumbered; ++n) {
            sender.Send(Numbered("e", n));
            sender.Send("");
            if (n % 200 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));   // well under any buffer
        }
        if (c.saved) {
            ExpectEveryNumberOnce(SettledNumbers(console, dir.logs() / "web_org.log", "e", kNumbered), kNumbered,
                                  "the lines among the empty datagrams");
        }
        // The count comes with the report of the drops, at the latest at the interval (10 s).
        const auto deadline = Clock::now() + std::chrono::seconds(40);
        while (EmptyLogged(collector.Log(), port) < static_cast<unsigned long long>(kEmpty) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(EmptyLogged(collector.Log(), port), static_cast<unsigned long long>(kEmpty))
            << collector.Log().substr(0, 4000);
        EXPECT_EQ(collector.Stop(), 0);
        const std::string log = collector.Log();
        // Each counted once, the stop adding nothing; the numbered ones are saved or counted as
        // ever, and nothing was dropped.
        EXPECT_EQ(EmptyLogged(log, port), static_cast<unsigned long long>(kEmpty));
        const Logged drops = LoggedDrops(log, port);
        EXPECT_EQ(drops.queue + drops.system, 0u);
        const std::regex strangers("Syslog datagrams on port " + std::to_string(port) +
                                   " from senders that are no equipment of the port, not saved: (\\d+) \\(");
        unsigned long long strange = 0;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), strangers); it != std::sregex_iterator(); ++it)
            strange += std::stoull((*it)[1]);
        const unsigned long long saved = SavedNumbers(dir.logs() / "web_org.log", "e").size();
        EXPECT_EQ(saved + drops.notSaved + strange, static_cast<unsigned long long>(kNumbered));
    }
}
