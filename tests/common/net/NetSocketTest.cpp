/*
 * Runs real NetSocket objects over loopback and checks byte counts, peer data and error texts as a
 * caller sees them. The stream tests start from a connected pair, send from the client and read on
 * the accepting side. The others set up sockets of their own to provoke a failure, a datagram or a
 * wake-up. A server is initialised before it accepts, and the accept gets its own thread where it
 * has to overlap with a connect or an interrupt.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/net/NetSocket.h"
#include "common/net/NetTestUtil.h"

using namespace net_test;

namespace {

// A connected pair: a server object that accepted, a client object that connected.
struct Pair {
    // Stays the first member: members are initialised in declaration order, and both sockets take
    // their port from it.
    int port = FreePort();
    NetSocket server{port};
    NetSocket client{port};
    Pair()
    {
        server.SetBindAddress("127.0.0.1");
        EXPECT_TRUE(server.InitServer()) << server.ErrorText();
        // The accept blocks until a client arrives, so it runs beside the connect. Joining it
        // before the constructor ends means a test never sees a half-accepted server.
        std::thread accept([&] { EXPECT_TRUE(server.AcceptStream()); });
        EXPECT_TRUE(client.ConnectTo("127.0.0.1")) << client.ErrorText();
        accept.join();
    }
};

// A stream keeps no message borders, so pieces are joined until n bytes are there. The result is
// shorter if the peer closes or a receive fails, and may be longer, as the last piece is not cut.
std::string ReceiveExactly(NetSocket& s, std::size_t n)
{
    std::string got;
    while (got.size() < n) {
        const int r = s.Receive();
        if (r <= 0)
            break;
        got.append(s.ReceivedData(), static_cast<std::size_t>(r));
    }
    return got;
}

}  // namespace

TEST(NetSocket, TextGoesWithOneNulRawWithout)
{
    Pair p;
    EXPECT_EQ(p.client.Send("STATUS", 6, false), 7);
    EXPECT_EQ(p.client.SendLength(), 7);
    EXPECT_EQ(p.client.Send("RUN", 3, true), 3);
    // 7 bytes of text with its NUL and 3 raw bytes make 10. The explicit length keeps the NUL
    // inside the expected string, which would otherwise end after STATUS.
    EXPECT_EQ(ReceiveExactly(p.server, 10), std::string("STATUS\0RUN", 10));
    EXPECT_EQ(p.server.PeerAddress(), "127.0.0.1");
    EXPECT_TRUE(p.server.Connected());
}

TEST(NetSocket, ReceivedCopyEndsWithNul)
{
    Pair p;
    p.client.Send("abc", 3, true);
    ASSERT_EQ(p.server.Receive(), 3);
    EXPECT_EQ(p.server.ReceivedLength(), 3);
    EXPECT_EQ(p.server.ReceivedData()[3], '\0');
    p.server.FreeReceived();
    EXPECT_EQ(p.server.ReceivedLength(), 0);
}

TEST(NetSocket, LargeSendIsCompleted)
{
    Pair p;
    const std::string data = Pattern(8 * 1024 * 1024);
    std::string got;
    // Reads while the client sends: 8 MiB is more than socket buffers usually hold, so a blocking
    // send with no reader would not end.
    std::thread reader([&] { got = ReceiveExactly(p.server, data.size()); });
    EXPECT_EQ(p.client.Send(data.data(), static_cast<int>(data.size()), true), static_cast<int>(data.size()));
    reader.join();
    EXPECT_TRUE(got == data);
}

TEST(NetSocket, PeerCloseIsZeroNotFailure)
{
    Pair p;
    p.client.Close();
    EXPECT_EQ(p.server.Receive(), 0);
    EXPECT_FALSE(p.server.ErrorFlag());
    EXPECT_EQ(p.server.ErrorText(), "no error");
}

TEST(NetSocket, UdpSendsNothingAndDoesNotAccept)
{
    NetSocket udp(FreePort(SOCK_DGRAM), AF_INET, SOCK_DGRAM, 17);
    ASSERT_TRUE(udp.InitServer()) << udp.ErrorText();
    EXPECT_EQ(udp.SendOn(udp.OwnSocket(), "x", 1, false), 0);
    EXPECT_FALSE(udp.AcceptStream());
    EXPECT_TRUE(udp.ErrorFlag());
    // rfind from position 0 finds the text only at the very start, so this is a prefix check.
    EXPECT_EQ(udp.ErrorText().rfind("accept failed with error ", 0), 0u) << udp.ErrorText();
}

TEST(NetSocket, UdpReceiveNotesSender)
{
    const int port = FreePort(SOCK_DGRAM);
    NetSocket udp(port, AF_INET, SOCK_DGRAM, 17);
    ASSERT_TRUE(udp.InitServer());
    const int out = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string line(2000, 'x');
    ::sendto(out, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(out);
    // One datagram arrives whole in one receive, so no loop is needed.
    EXPECT_EQ(udp.Receive(), 2000);
    EXPECT_EQ(udp.PeerAddress(), "127.0.0.1");
}

TEST(NetSocket, ConnectFailuresCarryTheCallAndNumber)
{
    NetSocket byName(FreePort());
    EXPECT_FALSE(byName.ConnectTo("localhost"));
    EXPECT_EQ(byName.ErrorText().rfind("connect failed with error ", 0), 0u);
    EXPECT_FALSE(byName.Connected());

    NetSocket refused(FreePort());
    // Nothing listens on this port, so the kernel refuses at once; 111 is ECONNREFUSED on Linux.
    EXPECT_FALSE(refused.ConnectTo("127.0.0.1"));
    EXPECT_EQ(refused.LastError(), ECONNREFUSED);
    EXPECT_EQ(refused.ErrorText(), "connect failed with error 111: Connection refused");
}

TEST(NetSocket, FailedAcceptLeavesNoPeer)
{
    NetSocket server(FreePort());
    server.SetBindAddress("127.0.0.1");
    ASSERT_TRUE(server.InitServer());
    EXPECT_EQ(server.AcceptWithin(50), kNoSocket);
    EXPECT_EQ(server.PeerSocket(), kNoSocket);
    EXPECT_EQ(server.PeerAddress(), "");
    EXPECT_TRUE(server.ErrorFlag());
}

TEST(NetSocket, InterruptWakesBlockedAccept)
{
    NetSocket server(FreePort());
    server.SetBindAddress("127.0.0.1");
    ASSERT_TRUE(server.InitServer());
    std::thread t([&] { EXPECT_FALSE(server.AcceptStream()); });
    // Gives the thread time to block in the accept, so that the interrupt meets a waiting call.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.Interrupt();
    t.join();
    server.Close();
    server.Close();   // a second close does nothing
    EXPECT_EQ(server.OwnSocket(), kNoSocket);
}

TEST(NetSocket, BindFailureIsReported)
{
    const int port = FreePort();
    NetSocket first(port);
    ASSERT_TRUE(first.InitServer());
    NetSocket second(port);
    // The first socket still holds the port; 98 is EADDRINUSE on Linux.
    EXPECT_FALSE(second.InitServer());
    EXPECT_EQ(second.ErrorText().rfind("bind failed with error 98: ", 0), 0u) << second.ErrorText();
}
