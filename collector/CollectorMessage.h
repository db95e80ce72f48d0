#pragma once
// The framing of the console-collector link: every message is a byte text
// followed by one NUL byte. CommandFramer cuts a TCP byte stream into such
// messages: every NUL ends one (several in one receive all count), a message
// split over receives is joined, and a message that grows past the bound
// without its NUL is dropped whole.
// Not thread-safe: one framer per connection, used by its receive thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CommandFramer {
public:
    static constexpr std::size_t kMaxMessage = 131072;

    explicit CommandFramer(std::size_t maxMessage = kMaxMessage) : m_max(maxMessage) {}
    // Appends received bytes; every message completed by them goes to `out`, in order. For each
    // message dropped for its length whose end came, `oversizedAt` (when given) gets the index in
    // `out` that it would have had, so that the caller can answer it in its place.
    void Feed(std::string_view bytes, std::vector<std::string>& out, std::vector<std::size_t>* oversizedAt = nullptr);
    // Messages dropped for being longer than the bound.
    std::uint64_t Oversized() const { return m_oversized; }
    // Bytes held of an unfinished message.
    std::size_t Pending() const { return m_partial.size(); }

private:
    std::size_t m_max;
    std::string m_partial;
    bool m_discarding = false;
    std::uint64_t m_oversized = 0;
};

// A reply made as the console reads it, one message at a time (a listing too long for one
// message): the link never holds more of it than the message being sent.
// Not thread-safe: one thread (the connection's sender) takes its messages.
class ReplySource {
public:
    virtual ~ReplySource() = default;
    // The text of the next message (without its NUL) in `message`; false when none is left.
    virtual bool Next(std::string& message) = 0;
};

// The six STATUS digits: running, configured, saving, forwarding, configuration replaced,
// checksum matches.
struct StatusFlags {
    bool running = false;
    bool configured = false;
    bool saving = false;
    bool forwarding = false;
    bool configReplaced = false;
    bool checksumMatches = false;
    // "STATUS:" and the six digits.
    std::string Text() const;
};
