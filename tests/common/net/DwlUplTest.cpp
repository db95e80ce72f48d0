#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <future>
#include <thread>

#include "common/net/DwlUpl.h"
#include "common/net/NetTestUtil.h"

using namespace net_test;

namespace {

struct Outcome {
    bool ok;
    std::string error;
};

// Sends `source` from a server object to a client object that writes `target`.
void Download(const std::string& source, const std::string& target, Outcome& server, Outcome& client,
              std::uint64_t* sent = nullptr)
{
    const int port = FreePort();
    DwlUpl srv(port, source, "127.0.0.1");
    ASSERT_FALSE(srv.ErrorFlag()) << srv.ErrorText();
    auto c = std::async(std::launch::async, [&] {
        DwlUpl cli("127.0.0.1", port, target);
        const bool ok = cli.ReceiveFile();
        return Outcome{ok, cli.ErrorText()};
    });
    ASSERT_TRUE(srv.AcceptClient("127.0.0.1")) << srv.ErrorText();
    server.ok = srv.SendFile();
    server.error = srv.ErrorText();
    client = c.get();
    if (sent)
        *sent = srv.BytesSent();
}

// A plain client connected to 127.0.0.1:port, trying again while nothing listens yet; -1 when
// none comes within ten seconds.
int ConnectTo(int port)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
            return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

}  // namespace

class DwlUplSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DwlUplSizes, FileArrivesWhole)
{
    ScratchDir dir;
    const std::string data = Pattern(GetParam());
    WriteFile(dir / "in.log", data);
    Outcome s{}, c{};
    std::uint64_t sent = 0;
    Download(dir / "in.log", dir / "out.log", s, c, &sent);
    EXPECT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(c.ok) << c.error;
    EXPECT_EQ(sent, data.size());
    const std::string got = ReadFile(dir / "out.log");
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DwlUplSizes,
                         ::testing::Values(0u, 131072u, 131073u, 200u * 1024u * 1024u));

TEST(DwlUpl, UploadCountsSizeAndBytes)
{
    ScratchDir dir;
    const std::string data = Pattern(300000);
    WriteFile(dir / "conf.gcf", data);
    const int port = FreePort();
    DwlUpl srv(port, dir / "received.gcf", "127.0.0.1");
    std::uint64_t sent = 0, size = 0;
    std::thread client([&] {
        DwlUpl cli("127.0.0.1", port, dir / "conf.gcf");
        EXPECT_TRUE(cli.SendFile());
        sent = cli.BytesSent();
        size = cli.FileSize();
    });
    ASSERT_TRUE(srv.AcceptClient("127.0.0.1"));
    EXPECT_TRUE(srv.ReceiveFile());
    client.join();
    EXPECT_EQ(sent, 300000u);
    EXPECT_EQ(size, 300000u);
    EXPECT_EQ(srv.BytesWritten(), 300000u);
    EXPECT_TRUE(ReadFile(dir / "received.gcf") == data);
}

TEST(DwlUpl, MissingFileFailsOnBothSidesAndLeavesNoFile)
{
    ScratchDir dir;
    Outcome s{}, c{};
    Download(dir / "absent.log", dir / "out.log", s, c);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error.rfind("CreateFile failed with error 2: ", 0), 0u) << s.error;
    // The receiver is not handed an empty file for a missing one.
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.error.rfind("recv failed with error 104", 0), 0u) << c.error;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.log"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DwlUpl, ClientWithoutServerGivesUpWithItsText)
{
    DwlUpl cli("127.0.0.1", FreePort(), "/tmp/none", 300);
    EXPECT_TRUE(cli.ErrorFlag());
    EXPECT_EQ(cli.ErrorText(), "Client socket initialization in DwlUpl failed.");
}

TEST(DwlUpl, ClientRetriesUntilServerListens)
{
    ScratchDir dir;
    WriteFile(dir / "in.log", "hello");
    // While the client retries, the port is held by a socket bound to it that
    // does not listen: a connect to it is refused as to no socket at all, and
    // no other connection (of the tests running beside, or the client's own
    // to itself) can take the port before the server binds it.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const int port = ntohs(a.sin_port);
    auto c = std::async(std::launch::async, [&] {
        DwlUpl cli("127.0.0.1", port, dir / "out.log");
        return cli.ReceiveFile();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::close(holder);
    DwlUpl srv(port, dir / "in.log", "127.0.0.1");
    ASSERT_FALSE(srv.ErrorFlag()) << srv.ErrorText();
    ASSERT_TRUE(srv.AcceptClient(""));
    EXPECT_TRUE(srv.SendFile());
    EXPECT_TRUE(c.get());
    EXPECT_EQ(ReadFile(dir / "out.log"), "hello");
}

TEST(DwlUpl, OnlyTheAllowedPeerIsServed)
{
    ScratchDir dir;
    WriteFile(dir / "in.log", "secret");
    const int port = FreePort();
    DwlUpl srv(port, dir / "in.log", "");
    ASSERT_FALSE(srv.ErrorFlag());
    // A stranger from 127.0.0.2 is closed at once; the console from 127.0.0.1 gets the file.
    bool accepted = false;
    std::thread server([&] {
        accepted = srv.AcceptClient("127.0.0.1", 10000);
        srv.SendFile();
    });
    std::thread stranger([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        char b[16];
        EXPECT_LE(::recv(fd, b, sizeof b, 0), 0);
        ::close(fd);
    });
    stranger.join();
    DwlUpl cli("127.0.0.1", port, dir / "out.log");
    EXPECT_TRUE(cli.ReceiveFile());
    server.join();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(ReadFile(dir / "out.log"), "secret");
}

TEST(DwlUpl, AcceptGivesUpAfterItsTime)
{
    ScratchDir dir;
    DwlUpl srv(FreePort(), dir / "x", "127.0.0.1");
    EXPECT_FALSE(srv.AcceptClient("127.0.0.1", 100));
    EXPECT_TRUE(srv.ErrorFlag());
}

TEST(DwlUpl, SilentPeerEndsTheReceive)
{
    ScratchDir dir;
    const int port = FreePort();
    DwlUpl srv(port, dir / "r", "127.0.0.1");
    srv.SetIdleTimeout(200);
    NetSocket silent(port);
    ASSERT_TRUE(silent.ConnectTo("127.0.0.1"));
    ASSERT_TRUE(srv.AcceptClient("127.0.0.1"));
    EXPECT_FALSE(srv.ReceiveFile());
    EXPECT_EQ(srv.ErrorText().rfind("recv failed with error ", 0), 0u) << srv.ErrorText();
}

TEST(DwlUpl, ResetDuringReceiveIsAFailure)
{
    ScratchDir dir;
    const int port = FreePort();
    DwlUpl srv(port, dir / "r", "127.0.0.1");
    std::thread client([&] {
        NetSocket c(port);
        ASSERT_TRUE(c.ConnectTo("127.0.0.1"));
        c.Send("partial", 7, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        linger l{1, 0};   // close with a reset
        ::setsockopt(c.OwnSocket(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(c.OwnSocket());
    });
    ASSERT_TRUE(srv.AcceptClient("127.0.0.1"));
    EXPECT_FALSE(srv.ReceiveFile());
    client.join();
    // What arrived before the reset is not left under the file's name.
    EXPECT_FALSE(std::filesystem::exists(dir / "r"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DwlUpl, ReceiverThatCannotCreateClosesAtOnce)
{
    ScratchDir dir;
    WriteFile(dir / "in.log", Pattern(32 * 1024 * 1024));
    const int port = FreePort();
    auto c = std::async(std::launch::async, [&] {
        DwlUpl cli("127.0.0.1", port, dir / "no/such/folder/out.log");
        const bool ok = cli.ReceiveFile();
        return Outcome{ok, cli.ErrorText()};
    });
    DwlUpl srv(port, dir / "in.log", "127.0.0.1");
    ASSERT_TRUE(srv.AcceptClient("127.0.0.1"));
    const Outcome client = c.get();
    EXPECT_FALSE(client.ok);
    EXPECT_EQ(client.error.rfind("CreateFile failed with error 2: ", 0), 0u);
    EXPECT_FALSE(srv.SendFile());
}

TEST(DwlUpl, SendAfterStopSendsNothing)
{
    ScratchDir dir;
    WriteFile(dir / "in.log", "data");
    Outcome c{};
    const int port = FreePort();
    DwlUpl srv(port, dir / "in.log", "127.0.0.1");
    auto fut = std::async(std::launch::async, [&] {
        DwlUpl cli("127.0.0.1", port, dir / "out.log");
        return cli.ReceiveFile();
    });
    ASSERT_TRUE(srv.AcceptClient("127.0.0.1"));
    srv.Stop();
    EXPECT_TRUE(srv.SendFile());
    EXPECT_TRUE(fut.get());
    EXPECT_EQ(ReadFile(dir / "out.log"), "");
}

// A receiving client connected to a server that sends nothing.
struct IdleTransfer {
    ScratchDir dir;
    int port = FreePort();
    DwlUpl srv{port, dir / "unused", "127.0.0.1"};
    DwlUpl cli{"127.0.0.1", port, dir / "r"};
    bool Accepted() { return !srv.ErrorFlag() && !cli.ErrorFlag() && srv.AcceptClient("127.0.0.1"); }
};

TEST(DwlUpl, AbortEndsTheReceiveAndLeavesClosingToTheTransfer)
{
    IdleTransfer t;
    ASSERT_TRUE(t.Accepted()) << t.srv.ErrorText() << " / " << t.cli.ErrorText();
    DwlUpl& cli = t.cli;

    // Aborted from elsewhere: the descriptor stays the transfer's until it ends.
    const SocketHandle socket = cli.PeerSocket();
    ASSERT_NE(socket, kNoSocket);
    cli.Abort();
    EXPECT_EQ(cli.PeerSocket(), socket);
    EXPECT_NE(::fcntl(socket, F_GETFD), -1);

    // The receive that follows ends at once (the server sends nothing) and closes it.
    cli.ReceiveFile();
    EXPECT_EQ(cli.PeerSocket(), kNoSocket);
    EXPECT_EQ(cli.OwnSocket(), kNoSocket);
    EXPECT_EQ(cli.BytesWritten(), 0u);
}

TEST(DwlUpl, AbortFromAnotherThreadEndsABlockedReceive)
{
    IdleTransfer t;
    ASSERT_TRUE(t.Accepted()) << t.srv.ErrorText() << " / " << t.cli.ErrorText();
    auto receive = std::async(std::launch::async, [&] { return t.cli.ReceiveFile(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    t.cli.Abort();
    receive.get();   // returns: the blocked recv was woken
    EXPECT_EQ(t.cli.PeerSocket(), kNoSocket);
}

TEST(DwlUpl, AbortedReceiveFailsAndKeepsTheOldFile)
{
    // A receive aborted part-way (the sender still has bytes to give) reports failure; the
    // bytes it had are not put under the file's name, and a file already there stays.
    for (const bool existing : {false, true}) {
        IdleTransfer t;
        ASSERT_TRUE(t.Accepted()) << t.srv.ErrorText() << " / " << t.cli.ErrorText();
        if (existing)
            WriteFile(t.dir / "r", "previous copy");
        t.srv.Send("first part", 10, true);
        auto receive = std::async(std::launch::async, [&] { return t.cli.ReceiveFile(); });
        for (int i = 0; i < 200 && t.cli.BytesWritten() < 10; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(t.cli.BytesWritten(), 10u);
        t.cli.Abort();
        EXPECT_FALSE(receive.get()) << existing;
        EXPECT_EQ(t.cli.ErrorText(), "the transfer was aborted");
        if (existing)
            EXPECT_EQ(ReadFile(t.dir / "r"), "previous copy");
        else
            EXPECT_FALSE(std::filesystem::exists(t.dir / "r"));
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(t.dir.path()))
            files += e.path().filename() != "unused";
        EXPECT_EQ(files, existing ? 1u : 0u);
    }
}

TEST(DwlUpl, AbortBeforeTheReceiveFails)
{
    IdleTransfer t;
    ASSERT_TRUE(t.Accepted());
    t.cli.Abort();
    EXPECT_FALSE(t.cli.ReceiveFile());
    EXPECT_FALSE(std::filesystem::exists(t.dir / "r"));
}

TEST(DwlUpl, ReceiveLimitsEndOversizedAndSlowTransfers)
{
    struct Case {
        const char* name;
        std::uint64_t maxBytes;
        int totalMs;
        int chunks;       // chunks of 4 KiB the sender writes
        int pauseMs;      // between chunks
        const char* error;
    };
    const Case cases[] = {
        {"within both limits", 64 * 1024, 60000, 8, 0, nullptr},
        {"too large", 64 * 1024, 0, 10000, 0, "the file is larger than 65536 bytes"},
        {"trickled", 0, 600, 1000, 100, "the transfer took longer than 600 ms"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const int port = FreePort();
        DwlUpl srv(port, dir / "r", "127.0.0.1");
        ASSERT_FALSE(srv.ErrorFlag());
        srv.SetReceiveLimits(c.maxBytes, c.totalMs);
        std::atomic<bool> senderFailed{false};
        std::thread sender([&] {
            NetSocket cli(port);
            if (!cli.ConnectTo("127.0.0.1"))
                return;
            const std::string chunk = Pattern(4096);
            for (int i = 0; i < c.chunks; ++i) {
                if (cli.Send(chunk.data(), static_cast<int>(chunk.size()), true) <= 0) {
                    senderFailed = true;
                    return;
                }
                if (c.pauseMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
            }
        });
        ASSERT_TRUE(srv.AcceptClient("127.0.0.1"));
        const auto start = std::chrono::steady_clock::now();
        const bool ok = srv.ReceiveFile();
        const auto took = std::chrono::steady_clock::now() - start;
        sender.join();
        if (!c.error) {
            EXPECT_TRUE(ok) << c.name << ": " << srv.ErrorText();
            EXPECT_EQ(ReadFile(dir / "r").size(), static_cast<std::size_t>(c.chunks) * 4096u) << c.name;
            continue;
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(srv.ErrorText(), c.error) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "r")) << c.name;
        EXPECT_LE(srv.BytesWritten(), 64u * 1024u) << c.name;
        // The sender is not left writing into a connection nobody reads.
        EXPECT_TRUE(senderFailed) << c.name;
        // Ended at the limit, not when the sender gives up (100 s of trickle); the margin is for a
        // machine busy with other work.
        EXPECT_LT(took, std::chrono::seconds(30)) << c.name;
    }
}

// A file given to SendFrom is sent as it was then: what is written to it afterwards is not part
// of the transfer, and a file cut shorter meanwhile fails the receiver instead of arriving short.
TEST(DwlUpl, SendFromSendsTheSizeTheFileHadWhenGiven)
{
    ScratchDir dir;
    const std::string first = Pattern(300000);
    WriteFile(dir / "in.log", first);
    struct Case {
        const char* what;
        std::function<void(int fd)> meanwhile;   // what happens to the file after SendFrom
        bool whole;                              // whether the receiver gets `first` whole
    };
    const Case cases[] = {
        {"appended", [](int fd) { ASSERT_EQ(::write(fd, "more lines\r\n", 12), 12); }, true},
        {"untouched", [](int) {}, true},
        {"cut shorter", [](int fd) { ASSERT_EQ(::ftruncate(fd, 1000), 0); }, false},
        // Cut and written again past its size (a rotation by copy and truncate), and rewritten in
        // place at the same size: other bytes under the same name, never sent as the file.
        {"cut and written again",
         [](int fd) {
             ASSERT_EQ(::ftruncate(fd, 0), 0);
             const std::string other(400000, 'r');
             ASSERT_EQ(::write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
         },
         false},
        {"rewritten in place at the same size",
         [](int fd) {
             const std::string other(300000, 'w');
             ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
         },
         false},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "in.log", first);
        const int port = FreePort();
        DwlUpl srv(port, dir / "in.log", "127.0.0.1");
        srv.SendFrom(::open((dir / "in.log").c_str(), O_RDONLY | O_CLOEXEC));
        const int writer = ::open((dir / "in.log").c_str(),
                                  O_WRONLY | O_CLOEXEC | (std::string(c.what) == "appended" ? O_APPEND : 0));
        c.meanwhile(writer);
        ::close(writer);
        auto fut = std::async(std::launch::async, [&] {
            DwlUpl cli("127.0.0.1", port, dir / "out.log");
            return Outcome{cli.ReceiveFile(), cli.ErrorText()};
        });
        ASSERT_TRUE(srv.AcceptClient("127.0.0.1")) << c.what;
        EXPECT_EQ(srv.SendFile(), c.whole) << c.what << ": " << srv.ErrorText();
        const Outcome client = fut.get();
        EXPECT_EQ(client.ok, c.whole) << c.what << ": " << client.error;
        if (c.whole) {
            EXPECT_TRUE(ReadFile(dir / "out.log") == first) << c.what;
            EXPECT_EQ(srv.BytesSent(), first.size()) << c.what;
        } else {
            // The collector's words name the file and give its sizes: the one asked for and the
            // one the file has now.
            const std::string words = std::string(c.what) == "cut shorter"
                                          ? "in.log was cut to 1000 bytes while it was sent (300000 when asked for)"
                                      : std::string(c.what) == "cut and written again"
                                          ? "in.log was written over while it was sent (300000 bytes when asked for, "
                                            "400000 now)"
                                          : "in.log was written over while it was sent (300000 bytes when asked for, "
                                            "300000 now)";
            EXPECT_NE(srv.ErrorText().find(words), std::string::npos) << c.what << ": " << srv.ErrorText();
            EXPECT_FALSE(std::filesystem::exists(dir / "out.log")) << c.what;
        }
        std::error_code ec;
        std::filesystem::remove(dir / "out.log", ec);
    }
}

// A rotation by copy and truncate while the file is being sent, the file growing again past what
// was sent: the receiver fails (a reset, never an end of file), whatever had gone out before, and
// the sender says the file was written over; the cut alone says the new size.
TEST(DwlUpl, AFileCutWhileItIsSentIsNeverDeliveredAsWhole)
{
    ScratchDir dir;
    const std::size_t size = 48u * 1024u * 1024u;   // far more than the sockets' buffers hold
    std::string first(size, '\0');
    for (std::size_t i = 0; i < size; i += 64) {
        char line[65];
        std::snprintf(line, sizeof line, "first-%057zu\n", i / 64);
        std::memcpy(first.data() + i, line, 64);
    }
    struct Case {
        const char* what;
        std::uint64_t regrow;   // the size written again after the cut (0: the cut alone)
        const char* words;
    };
    const Case cases[] = {
        // Read while it grows again, it is either still short or written over: both are said.
        {"cut and written again past its size", size + 1000000, "while it was sent"},
        {"cut to nothing", 0, "was cut to 0 bytes while it was sent"},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "in.log", first);
        const int port = FreePort();
        DwlUpl srv(port, dir / "in.log", "127.0.0.1");
        srv.SendFrom(::open((dir / "in.log").c_str(), O_RDONLY | O_CLOEXEC));
        const int client = ConnectTo(port);
        ASSERT_GE(client, 0);
        ASSERT_TRUE(srv.AcceptClient("127.0.0.1"));
        auto sender = std::async(std::launch::async, [&] { return srv.SendFile(); });
        // The first megabyte arrives, then the file is copied away and cut, and grows again.
        std::string got;
        char buffer[65536];
        while (got.size() < 1024u * 1024u) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0) << c.what;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));   // the sender fills the sockets meanwhile
        {
            const int writer = ::open((dir / "in.log").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            std::string again(1 << 20, 'n');
            for (std::uint64_t written = 0; written < c.regrow; written += again.size())
                ASSERT_EQ(::write(writer, again.data(), again.size()), static_cast<ssize_t>(again.size()));
            ::close(writer);
        }
        ssize_t n = 0;
        while ((n = ::recv(client, buffer, sizeof buffer, 0)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        const int error = errno;
        ::close(client);
        EXPECT_FALSE(sender.get()) << c.what;
        EXPECT_LT(n, 0) << c.what << ": the transfer ended as a whole file after " << got.size() << " bytes";
        EXPECT_EQ(error, ECONNRESET) << c.what;
        // What arrived before the reset is the front of the file as it was asked for, nothing else.
        EXPECT_TRUE(first.compare(0, got.size(), got) == 0) << c.what;
        EXPECT_NE(srv.ErrorText().find(c.words), std::string::npos) << c.what << ": " << srv.ErrorText();
        EXPECT_NE(srv.ErrorText().find("(" + std::to_string(size) + " "), std::string::npos) << srv.ErrorText();
    }
}
