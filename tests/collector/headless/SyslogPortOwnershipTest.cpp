// A Syslog port of the real gatherlyn is its own: another program that holds the port before
// an upload names it (with SO_REUSEADDR or without) keeps it whole, and the collector logs the
// port, its equipment and the bind failure, tells the console (STATUS does not say it saves,
// LISTCOLLECT marks the collect "portinuse") and takes the port once it is let go; a program
// that tries to bind the port once the collector has it gets "Address already in use", and the
// collector saves every numbered line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <poll.h>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/ConsoleUpload.h"
#include "collector/headless/NumberedLines.h"

using namespace collector_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long kLines = 200;

// A UDP socket of another program on every interface and `port`, with SO_REUSEADDR or not;
// bound() tells whether its bind succeeded, error() its errno otherwise.
class OtherProgram {
public:
    OtherProgram(int port, bool reuseAddress)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int one = 1;
        if (reuseAddress)
            ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_ANY);
        at.sin_port = htons(static_cast<uint16_t>(port));
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        m_error = m_bound ? 0 : errno;
    }
    ~OtherProgram() { ::close(m_fd); }
    bool bound() const { return m_bound; }
    int error() const { return m_error; }
    // The numbers of the datagrams of `tag` it receives until none comes for 500 ms.
    std::vector<long> Received(const std::string& tag) const
    {
        std::vector<long> numbers;
        char buffer[2048];
        pollfd p{m_fd, POLLIN, 0};
        while (::poll(&p, 1, 500) > 0) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            const std::string text(buffer, static_cast<std::size_t>(n));
            const std::string head = tag + "-";
            long number = -1;
            if (text.rfind(head, 0) == 0) {
                number = std::atol(text.c_str() + head.size());
                if (text != Numbered(tag, number))
                    number = -1;
            }
            numbers.push_back(number);
        }
        return numbers;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
    int m_error = 0;
};

std::string Config(int port)
{
    return ConfigText("127.0.0.1", {{"fw9", "127.0.0.1", std::to_string(port)}}, {{"web", "fw9", true, false, false, false}});
}

// Waits until the saved file holds `count` lines of `tag` (false after 30 s).
bool Saved(const fs::path& file, const std::string& tag, long count)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (static_cast<long>(SavedNumbers(file, tag).size()) < count) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

TEST(SyslogPortOwnership, ThePortIsTheCollectorsAloneWhoeverCameFirst)
{
    struct Case {
        const char* name;
        bool otherFirst;     // the other program holds the port before the upload names it
        bool reuseAddress;   // the other program sets SO_REUSEADDR
    };
    const Case cases[] = {
        {"held before, SO_REUSEADDR", true, true},
        {"held before, no option", true, false},
        {"bound after, SO_REUSEADDR", false, true},
        {"bound after, no option", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir dir;
        const int commandPort = FreePort();
        const int first = FreePort(SOCK_DGRAM);
        const int port = FreePort(SOCK_DGRAM);
        dir.StandardSettings(commandPort);
        dir.Config(Config(first));
        CollectorProcess collector(dir);
        ASSERT_TRUE(collector.WaitForLog("Collector is ready", 30000)) << collector.Log();
        ConsoleClient console(commandPort);
        std::vector<std::string> seen;
        console.Command("RUN");
        ASSERT_TRUE(ReplyComes(console, "Info,STATUS:110000", seen));

        std::unique_ptr<OtherProgram> other;
        if (c.otherFirst) {
            other = std::make_unique<OtherProgram>(port, c.reuseAddress);
            ASSERT_TRUE(other->bound()) << std::strerror(other->error());
        }
        Upload(console, Config(port));
        ASSERT_TRUE(ReplyComes(console, "Info,STATUS:110000", seen)) << collector.Log();
        console.Command("COLLECT 1 web");
        // A collect whose port another program holds saves nothing: STATUS does not say it
        // saves, and the collect list says why.
        ASSERT_TRUE(ReplyComes(console, c.otherFirst ? "Info,STATUS:110000" : "Info,STATUS:111000", seen));
        console.Command("LISTCOLLECT");
        EXPECT_TRUE(ReplyComes(console,
                               c.otherFirst ? "Info,LISTCOLLECT:127.0.0.1(fw9)[web/0/0/1/0/portinuse;]:"
                                            : "Info,LISTCOLLECT:127.0.0.1(fw9)[web/0/0/1/0;]:",
                               seen));
        if (!c.otherFirst) {
            other = std::make_unique<OtherProgram>(port, c.reuseAddress);
            EXPECT_FALSE(other->bound());
            EXPECT_EQ(other->error(), EADDRINUSE) << std::strerror(other->error());
        }

        Sender sender(port);
        for (long n = 0; n < kLines; ++n)
            sender.Send(Numbered("p", n));
        if (c.otherFirst) {
            // The other program keeps every line; the collector says why it has none.
            ExpectEveryNumberOnce(other->Received("p"), kLines, "the other program");
            EXPECT_TRUE(collector.WaitForLog("Syslog port " + std::to_string(port) +
                                             ": cannot be opened for the equipment fw9: bind failed with error 98: "
                                             "Address already in use"))
                << collector.Log();
            EXPECT_TRUE(SavedNumbers(dir.logs() / "web_org.log", "p").empty());
            // Once the other program has let the port go, the collector opens it by itself,
            // without an upload, within its retry interval (10 s).
            other.reset();
            ASSERT_TRUE(collector.WaitForLog("Syslog port " + std::to_string(port) +
                                             ": opened, the program that held it let it go"))
                << collector.Log();
            console.Command("STATUS");
            ASSERT_TRUE(ReplyComes(console, "Info,STATUS:111000", seen)) << collector.Log();
            console.Command("LISTCOLLECT");
            EXPECT_TRUE(ReplyComes(console, "Info,LISTCOLLECT:127.0.0.1(fw9)[web/0/0/1/0;]:", seen));
            for (long n = 0; n < kLines; ++n)
                sender.Send(Numbered("q", n));
            EXPECT_TRUE(Saved(dir.logs() / "web_org.log", "q", kLines));
            ExpectEveryNumberOnce(SavedNumbers(dir.logs() / "web_org.log", "q"), kLines, "after the port was freed");
        } else {
            EXPECT_TRUE(Saved(dir.logs() / "web_org.log", "p", kLines));
            ExpectEveryNumberOnce(SavedNumbers(dir.logs() / "web_org.log", "p"), kLines, "the collector");
        }
        EXPECT_EQ(collector.Stop(), 0);
    }
}
