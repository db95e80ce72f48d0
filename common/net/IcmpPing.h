#pragma once
// ICMP echo of both programs: whether a host answers echo requests sent from
// this machine. Without root the echo uses a datagram ICMP socket where
// net.ipv4.ping_group_range admits the process's group, else a raw socket
// (CAP_NET_RAW); with neither, every echo stays unanswered and one log line
// says which settings would allow it.
// Thread-safe: every call has its own socket and request; only the
// identifier and sequence counters (atomics) are shared.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>

// What became of one send.
enum class IcmpSend {
    Sent,     // the message left
    Busy,     // the socket could not take it now (its send buffer is full, no memory): send it again later
    Failed,   // the system refused it for good (no route to the host, forbidden): no answer can come
};

// One ICMP socket as the echo sees it, so that tests can put their own in its place.
class IcmpChannel {
public:
    virtual ~IcmpChannel();
    // Sends one ICMP message to `destination` (network order), never waiting for room.
    virtual IcmpSend Send(const std::vector<std::uint8_t>& message, in_addr_t destination) = 0;
    // Waits at most `timeoutMs` for one datagram: 1 with its ICMP message (no IP header) and
    // its source address in dotted text, 0 on time-out, -1 on failure.
    virtual int ReceiveWithin(int timeoutMs, std::vector<std::uint8_t>& message, std::string& source) = 0;
    // The two identifier bytes that replies carry for `requested` (a datagram socket's kernel
    // puts its own identifier in every request).
    virtual std::uint16_t WireIdentifier(std::uint16_t requested) const { return requested; }
};

enum class IcmpSocketKind { Datagram, Raw, None };

// Which kind of ICMP socket this process may open (tried afresh on every call).
IcmpSocketKind AvailableIcmpSocketKind();
// Opens the best ICMP socket this process may open; null (and the log line, once per process)
// when none.
std::unique_ptr<IcmpChannel> OpenIcmpChannel();
// Where the one log line about missing ICMP rights goes (stderr until set).
void SetIcmpLogSink(std::function<void(const std::string&)> sink);

struct IcmpOptions {
    int attempts = 2;
    int waitMs = 5000;   // per attempt
    // Opens the channel; OpenIcmpChannel when empty.
    std::function<std::unique_ptr<IcmpChannel>()> open;
};

// The 45-byte echo request: type 8, code 0, Internet checksum, identifier and sequence (least
// significant byte first), a zero pad byte, the tick count (4 bytes, LSB first) and the bytes
// 32 to 63.
std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence, std::uint32_t ticks);
// The RFC 1071 Internet checksum of `length` bytes, as it is stored in memory order.
std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t length);
// Whether `message` from `source` is the echo reply to the request with these identifier bytes
// and sequence sent to `destination`.
bool IsEchoReplyFor(const std::vector<std::uint8_t>& message, const std::string& source,
                    const std::string& destination, std::uint16_t wireIdentifier, std::uint16_t sequence);

// Sends up to `attempts` echo requests to the host (dotted IPv4 or a name) and counts the
// answered ones; each attempt waits up to `waitMs` for its reply, skipping every other
// datagram; an attempt that times out ends the attempts. A send the socket cannot take at once
// (a full send buffer) is made again within the attempt's wait, never taken for silence. 0 when the host does not resolve or
// no ICMP socket can be had.
int IcmpPing(const std::string& host, const IcmpOptions& options = {});
// The public entry: IcmpPing with the default options (2 attempts, 5 seconds each).
int PingHost(const std::string& host);
