/*
 * Checks the ping code mostly against a scripted channel, so that matching replies, strays,
 * silence and a full send buffer can be produced without a network. A test supplies a function
 * that builds datagrams from a request; PingWith puts a channel using it behind the open hook of
 * the options, and IcmpPing then sends and receives through that channel. The value compared is
 * the number of echoes answered, which is 2 when both requests get their reply. The message layout
 * and checksum are tested directly, and the last test pings loopback through a real socket where
 * the system permits one.
 */
#include <gtest/gtest.h>

#include <deque>

#include "common/net/IcmpPing.h"

namespace {

// A scripted ICMP socket: each request sent gets the datagrams that `reply` makes for it.
class FakeChannel : public IcmpChannel {
public:
    using Reply = std::function<std::vector<std::pair<std::vector<std::uint8_t>, std::string>>(
        const std::vector<std::uint8_t>& request, int index)>;
    // The list of requests belongs to the test and is held by reference, because the channel
    // itself is handed over in a unique_ptr. It must outlive the channel.
    FakeChannel(Reply reply, std::vector<std::vector<std::uint8_t>>& requests)
        : requests(requests), m_reply(std::move(reply)) {}

    IcmpSend Send(const std::vector<std::uint8_t>& message, in_addr_t) override
    {
        // A refused send is neither recorded nor answered, so the index given to the reply
        // function counts only requests taken, starting at 0.
        if (busyFirst > 0) {
            --busyFirst;
            return IcmpSend::Busy;
        }
        requests.push_back(message);
        for (auto& d : m_reply(message, static_cast<int>(requests.size()) - 1))
            m_queue.push_back(d);
        return IcmpSend::Sent;
    }
    int busyFirst = 0;   // sends refused as busy before the first one is taken
    // The wait time is ignored: an empty queue returns 0 at once. Datagrams come out in the order
    // they were scripted, which lets a test place strays ahead of the real reply.
    int ReceiveWithin(int, std::vector<std::uint8_t>& message, std::string& source) override
    {
        if (m_queue.empty())
            return 0;
        message = m_queue.front().first;
        source = m_queue.front().second;
        m_queue.pop_front();
        return 1;
    }
    std::vector<std::vector<std::uint8_t>>& requests;

private:
    Reply m_reply;
    std::deque<std::pair<std::vector<std::uint8_t>, std::string>> m_queue;
};

// Turns a request into an answer by changing its type and, if asked, the low byte of the
// identifier (byte 4) or sequence (byte 6). The checksum stays that of the request, so tests
// expecting a match rely on the receiver not rejecting it for that.
std::vector<std::uint8_t> ReplyTo(const std::vector<std::uint8_t>& request, int type = 0, int idDelta = 0,
                                  int seqDelta = 0)
{
    std::vector<std::uint8_t> r = request;
    r[0] = static_cast<std::uint8_t>(type);
    r[4] = static_cast<std::uint8_t>(r[4] + idDelta);
    r[6] = static_cast<std::uint8_t>(r[6] + seqDelta);
    return r;
}

int PingWith(FakeChannel::Reply reply, std::vector<std::vector<std::uint8_t>>* sent = nullptr)
{
    IcmpOptions options;
    options.waitMs = 200;
    std::vector<std::vector<std::uint8_t>> requests;
    // Capturing the locals by reference works because IcmpPing calls the hook before it returns.
    options.open = [&] { return std::unique_ptr<IcmpChannel>(std::make_unique<FakeChannel>(reply, requests)); };
    const int n = IcmpPing("10.1.1.5", options);
    if (sent)
        *sent = requests;
    return n;
}

}  // namespace

TEST(IcmpPing, RequestBytes)
{
    const auto m = BuildEchoRequest(0x0102, 0x0304, 0xA1B2C3D4u);
    // 13 bytes precede the 32 data bytes, which hold the values 32 to 63. Multi-byte fields are
    // expected low byte first: 0xA1B2C3D4 fills bytes 9 to 12 as D4 C3 B2 A1.
    ASSERT_EQ(m.size(), 45u);
    EXPECT_EQ(m[0], 8);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(m[4], 0x02);
    EXPECT_EQ(m[5], 0x01);
    EXPECT_EQ(m[6], 0x04);
    EXPECT_EQ(m[7], 0x03);
    EXPECT_EQ(m[8], 0);
    EXPECT_EQ(m[9], 0xD4);
    EXPECT_EQ(m[12], 0xA1);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(m[13 + i], 32 + i);
    // The checksum over the whole message, its own field included, folds to zero.
    EXPECT_EQ(InternetChecksum(m.data(), m.size()), 0);
}

TEST(IcmpPing, ChecksumOfKnownWords)
{
    // RFC 1071's example words 0001 f203 f4f5 f6f7 sum to ddf2 (one's complement 220d),
    // stored in memory order.
    const std::uint8_t data[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    const std::uint16_t sum = InternetChecksum(data, sizeof data);
    // Bytes are compared instead of the value so that the check holds in either byte order. Read
    // little-endian, the words sum to 1f2dc, fold to f2dd and complement to 0d22, which is again
    // stored as 22 0d.
    const auto* b = reinterpret_cast<const std::uint8_t*>(&sum);
    EXPECT_EQ(b[0], 0x22);
    EXPECT_EQ(b[1], 0x0d);
    // An odd last byte counts as the low byte of a word.
    const std::uint8_t odd[] = {0x01};
    EXPECT_EQ(InternetChecksum(odd, 1), static_cast<std::uint16_t>(~0x0001));
}

TEST(IcmpPing, RequestsCarryGrowingCounters)
{
    std::vector<std::vector<std::uint8_t>> sent;
    PingWith(
        [](const std::vector<std::uint8_t>& req, int) {
            std::vector<std::pair<std::vector<std::uint8_t>, std::string>> out;
            out.push_back({ReplyTo(req), "10.1.1.5"});
            return out;
        },
        &sent);
    ASSERT_EQ(sent.size(), 2u);
    const int id0 = sent[0][4] | (sent[0][5] << 8), id1 = sent[1][4] | (sent[1][5] << 8);
    const int seq0 = sent[0][6] | (sent[0][7] << 8), seq1 = sent[1][6] | (sent[1][7] << 8);
    // The cast to 16 bits keeps the difference at 1 when a counter wraps from 65535 to 0.
    EXPECT_EQ(static_cast<std::uint16_t>(id1 - id0), 1);
    EXPECT_EQ(static_cast<std::uint16_t>(seq1 - seq0), 1);
}

// One scripted answer, applied to both requests, so the expected count is either 2 or 0.
struct MatchCase {
    const char* name;
    int type, idDelta, seqDelta;
    const char* source;
    bool mirrorRequestFirst;
    int expected;
};

class IcmpMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(IcmpMatching, OnlyTheRightReplyCounts)
{
    const MatchCase c = GetParam();
    const int n = PingWith([&](const std::vector<std::uint8_t>& req, int) {
        std::vector<std::pair<std::vector<std::uint8_t>, std::string>> out;
        // The mirrored request has the right identifier, sequence and source; only its type, 8,
        // tells it from the reply.
        if (c.mirrorRequestFirst)
            out.push_back({req, "10.1.1.5"});   // a raw socket also sees our own request
        out.push_back({ReplyTo(req, c.type, c.idDelta, c.seqDelta), c.source});
        return out;
    });
    EXPECT_EQ(n, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IcmpMatching,
    ::testing::Values(MatchCase{"echo reply", 0, 0, 0, "10.1.1.5", false, 2},
                      MatchCase{"own request looped back first", 0, 0, 0, "10.1.1.5", true, 2},
                      MatchCase{"wrong identifier", 0, 1, 0, "10.1.1.5", false, 0},
                      MatchCase{"wrong sequence", 0, 0, 1, "10.1.1.5", false, 0},
                      MatchCase{"other source", 0, 0, 0, "10.1.1.6", false, 0},
                      MatchCase{"destination unreachable", 3, 0, 0, "10.1.1.5", false, 0}),
    [](const auto& info) {
        std::string s = info.param.name;
        // Spaces are not allowed in a parameterized test's name, so "echo reply" becomes
        // "echo_reply".
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(IcmpPing, StrayDatagramsBeforeTheReplyAreSkipped)
{
    const int n = PingWith([](const std::vector<std::uint8_t>& req, int) {
        std::vector<std::pair<std::vector<std::uint8_t>, std::string>> out;
        out.push_back({ReplyTo(req, 0, 0, 1), "10.1.1.5"});
        out.push_back({ReplyTo(req, 3), "10.9.9.9"});
        out.push_back({ReplyTo(req), "10.1.1.5"});
        return out;
    });
    EXPECT_EQ(n, 2);
}

TEST(IcmpPing, FirstAnsweredSecondSilentGivesOne)
{
    const int n = PingWith([](const std::vector<std::uint8_t>& req, int index) {
        std::vector<std::pair<std::vector<std::uint8_t>, std::string>> out;
        if (index == 0)
            out.push_back({ReplyTo(req), "10.1.1.5"});
        return out;
    });
    EXPECT_EQ(n, 1);
}

// A send the socket cannot take at once (its buffer full) is made again within the attempt's
// wait: the host that answers is counted so.
TEST(IcmpPing, ABusySocketDelaysTheEchoWithoutLosingIt)
{
    IcmpOptions options;
    options.waitMs = 2000;
    std::vector<std::vector<std::uint8_t>> requests;
    auto reply = [](const std::vector<std::uint8_t>& req, int) {
        return std::vector<std::pair<std::vector<std::uint8_t>, std::string>>{{ReplyTo(req), "10.1.1.5"}};
    };
    options.open = [&] {
        auto channel = std::make_unique<FakeChannel>(reply, requests);
        // All five refusals hit the first echo. The list still ends with two requests, since
        // refused sends are not recorded.
        channel->busyFirst = 5;
        return std::unique_ptr<IcmpChannel>(std::move(channel));
    };
    EXPECT_EQ(IcmpPing("10.1.1.5", options), 2);
    EXPECT_EQ(requests.size(), 2u);
}

TEST(IcmpPing, UnresolvableHostIsZero)
{
    bool opened = false;
    IcmpOptions options;
    // The .invalid domain is reserved and never resolves. The flag proves that no channel is
    // opened when the lookup fails, so the null pointer is never used.
    options.open = [&] {
        opened = true;
        return std::unique_ptr<IcmpChannel>();
    };
    EXPECT_EQ(IcmpPing("no-such-host.invalid", options), 0);
    EXPECT_FALSE(opened);
}

TEST(IcmpPing, LoopbackAnswersWhenPermitted)
{
    const IcmpSocketKind kind = AvailableIcmpSocketKind();
    if (kind == IcmpSocketKind::None)
        GTEST_SKIP() << "no ICMP socket: net.ipv4.ping_group_range does not admit this group and raw "
                        "sockets need CAP_NET_RAW";
    EXPECT_EQ(PingHost("127.0.0.1"), 2) << (kind == IcmpSocketKind::Raw ? "raw socket" : "datagram socket");
}
