// DOWNLOAD of the file a running collect saves into, by a client slower than the stream that
// fills it: the real gatherlyn sends the file as it was when the command came (its size then,
// ending on a whole line) and ends the transfer, however much is saved meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/NumberedLines.h"

using namespace collector_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::uintmax_t SizeOf(const fs::path& file)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

// Reads what the collector sends on `port` at about `bytesPerSecond`, until the collector
// closes the connection or `limit` has passed; `ended` says whether it closed.
std::string ReadSlowly(int port, std::size_t bytesPerSecond, std::chrono::seconds limit, bool& ended)
{
    ended = false;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A small receive buffer, so that the sender really waits for this reader.
    const int room = 16 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return received;
    }
    const std::size_t step = bytesPerSecond / 50;   // a read every 20 ms
    std::string chunk(step, '\0');
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n == 0) {
            ended = true;
            break;
        }
        if (n < 0)
            break;
        received.append(chunk.data(), static_cast<std::size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return received;
}

}  // namespace

TEST(DownloadOfAGrowingFile, ASlowClientGetsTheFileAsItWasWhenAskedAndTheTransferEnds)
{
    WorkDir dir;
    const int commandPort = FreePort();
    const int streamPort = FreePort(SOCK_DGRAM);
    dir.StandardSettings(commandPort);
    dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(streamPort)}},
                          {{"web", "fw1", true, false, false, false}}));
    const fs::path saved = dir.logs() / "web_org.log";
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
    ConsoleClient console(commandPort);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    ASSERT_EQ(console.NextInfo(), "Info,STATUS:110000");
    ASSERT_EQ(console.NextInfo(), "Info,STATUS:111000");

    NumberedStream stream(streamPort, "c", 50000);
    const auto filled = Clock::now() + std::chrono::seconds(10);
    while (SizeOf(saved) < 1'000'000 && Clock::now() < filled)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(SizeOf(saved), 1'000'000u) << collector.Log();

    const int port = FreePort();
    const std::uintmax_t before = SizeOf(saved);
    console.Command("DOWNLOAD web_org.log " + std::to_string(port));
    std::string reply;
    for (int i = 0; i < 100 && reply.rfind("Info,launched", 0) != 0; ++i) {
        bool ok = false;
        const std::string m = console.Next(100, &ok);
        if (ok && m.rfind("Collect,", 0) != 0)
            reply = m;
    }
    ASSERT_EQ(reply, "Info,launched");
    const std::uintmax_t after = SizeOf(saved);

    // About 1 MB a second, slower than the 50,000 lines a second the file grows by.
    bool ended = false;
    const std::string received = ReadSlowly(port, 1'000'000, std::chrono::seconds(60), ended);
    const std::uintmax_t grownTo = SizeOf(saved);
    const long sent = stream.Stop();

    EXPECT_TRUE(ended) << "the transfer did not end: " << received.size() << " bytes after 60 s";
    // The size the file had when the command was handled: between the sizes seen around it.
    EXPECT_GE(received.size(), before);
    EXPECT_LE(received.size(), after);
    EXPECT_GT(grownTo, received.size()) << "the file did not grow during the download";
    ASSERT_FALSE(received.empty());
    EXPECT_TRUE(received.ends_with("\r\n")) << "the download ends inside a line";
    // Byte for byte the front of the saved file, every line a whole numbered datagram.
    const std::string file = ReadFile(saved);
    EXPECT_EQ(file.compare(0, received.size(), received), 0) << "the download is not the front of the file";
    bool whole = false;
    const std::vector<std::string> lines = SavedLinesOf(received, &whole);
    EXPECT_TRUE(whole);
    long previous = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto dash = lines[i].find('-', 2);
        ASSERT_TRUE(lines[i].rfind("c-", 0) == 0 && dash != std::string::npos) << "line " << i << ": " << lines[i];
        const long n = std::stol(lines[i].substr(2, dash - 2));
        ASSERT_EQ(lines[i], Numbered("c", n)) << "line " << i;
        ASSERT_GT(n, previous) << "line " << i;
        previous = n;
    }
    ASSERT_GT(sent, 0);
    EXPECT_EQ(collector.Stop(), 0);
}

namespace {

// How a slow read of a download ended.
struct SlowRead {
    std::string received;
    bool ended = false;   // the collector closed normally: the file is said to be whole
    bool reset = false;   // the collector broke the transfer off: a failure the client sees
};

// Reads what the collector sends on `port` at about `bytesPerSecond`, calling `after` once
// `afterBytes` have arrived and reading as fast as it can from then on, until the collector
// closes or resets the connection or `limit` has passed.
SlowRead ReadSlowlyAndMeanwhile(int port, std::size_t bytesPerSecond, std::size_t afterBytes,
                                const std::function<void()>& after, std::chrono::seconds limit)
{
    SlowRead r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int room = 16 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return r;
    }
    std::string chunk(bytesPerSecond / 50, '\0');
    bool done = false;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) {
            r.ended = n == 0;
            r.reset = n < 0 && errno == ECONNRESET;
            break;
        }
        r.received.append(chunk.data(), static_cast<std::size_t>(n));
        if (!done && r.received.size() >= afterBytes) {
            done = true;
            after();
        }
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return r;
}

}  // namespace

// A download of the file a collect saves into at 50,000 lines a second, read at 100 KB/s, while
// the file is rotated by copy and truncate (cp, then truncate -s 0, the collect going on saving
// into it) or rewritten in place at the same size: the client gets either the file as it was when
// asked for, whole, or a transfer broken off (a reset, never a normal end), and the collector's
// log says why, naming the file.
TEST(DownloadOfAGrowingFile, ADownloadDuringACopyAndTruncateOrARewriteInPlaceIsRefusedOrWhole)
{
    enum class Change { CopyAndTruncate, RewriteSameSize };
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {
        {"copy and truncate", Change::CopyAndTruncate},
        {"rewrite in place at the same size", Change::RewriteSameSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir dir;
        const int commandPort = FreePort();
        const int streamPort = FreePort(SOCK_DGRAM);
        dir.StandardSettings(commandPort);
        dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(streamPort)}},
                              {{"blast", "fw1", true, false, false, false}}));
        const fs::path saved = dir.logs() / "blast_org.log";
        // The collect appends to what its file holds: 8 MB before it, more than the sockets
        // between the collector and the client hold, so that much of the file is still to be read
        // when it changes.
        {
            std::string before;
            for (long n = 0; before.size() < 8'000'000; ++n)
                before += Numbered("p", n) + "\r\n";
            fs::create_directories(dir.logs());
            WriteFile(saved, before);
        }
        CollectorProcess collector(dir);
        ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
        ConsoleClient console(commandPort);
        console.Command("RUN");
        console.Command("COLLECT 1 blast");
        ASSERT_EQ(console.NextInfo(), "Info,STATUS:110000");
        ASSERT_EQ(console.NextInfo(), "Info,STATUS:111000");

        NumberedStream stream(streamPort, "c", 50000);
        const auto filled = Clock::now() + std::chrono::seconds(30);
        while (SizeOf(saved) < 8'500'000 && Clock::now() < filled)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(SizeOf(saved), 8'500'000u) << collector.Log();

        const int port = FreePort();
        const std::uintmax_t before = SizeOf(saved);
        console.Command("DOWNLOAD blast_org.log " + std::to_string(port));
        std::string reply;
        for (int i = 0; i < 100 && reply.rfind("Info,launched", 0) != 0; ++i) {
            bool ok = false;
            const std::string m = console.Next(100, &ok);
            if (ok && m.rfind("Collect,", 0) != 0)
                reply = m;
        }
        ASSERT_EQ(reply, "Info,launched");
        // What the file held when asked for: its front, as it is saved before the change.
        const std::string asked = ReadFile(saved);
        const std::uintmax_t after = asked.size();

        const auto change = [&] {
            if (c.change == Change::CopyAndTruncate) {
                fs::copy_file(saved, dir.logs() / "blast_org.log.1");
                fs::resize_file(saved, 0);
                // The collect fills it again past the size asked for before the client reads on:
                // only its bytes tell it is another file now.
                for (const auto by = Clock::now() + std::chrono::seconds(60);
                     SizeOf(saved) <= after + 1'000'000 && Clock::now() < by;)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else {
                // The same bytes count, other bytes: each line's run of 'x' becomes 'y'.
                std::string other = ReadFile(saved);
                std::replace(other.begin(), other.end(), 'x', 'y');
                const int fd = ::open(saved.c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
                ::close(fd);
            }
        };
        const SlowRead read = ReadSlowlyAndMeanwhile(port, 100'000, 100'000, change, std::chrono::seconds(120));
        stream.Stop();

        EXPECT_TRUE(read.ended || read.reset) << "the transfer neither ended nor was broken off: "
                                              << read.received.size() << " bytes";
        if (read.ended) {
            // Whole: the file as it was when asked for, byte for byte, every line whole.
            EXPECT_GE(read.received.size(), before);
            EXPECT_LE(read.received.size(), after);
            EXPECT_EQ(asked.compare(0, read.received.size(), read.received), 0) << "a mixed file ended as whole";
            EXPECT_TRUE(read.received.ends_with("\r\n"));
        } else {
            // Broken off: what came is the front of the file as asked for, and the log says why.
            EXPECT_EQ(asked.compare(0, read.received.size(), read.received), 0);
            EXPECT_TRUE(collector.WaitForLog("Download of " + saved.string() + ": the file " + saved.string(), 10000))
                << collector.Log().substr(0, 4000);
        }
        std::printf("%s: %zu bytes received, %s\n", c.name, read.received.size(),
                    read.ended ? "ended as whole" : read.reset ? "broken off" : "neither");
        EXPECT_EQ(collector.Stop(), 0);
    }
}
