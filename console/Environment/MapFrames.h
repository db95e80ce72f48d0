#pragma once
// Framing of the map's messages between the console and the board: one element in the compact
// TinyXML stream form followed by one byte 0. The reader takes bytes in chunks of any size,
// splits them at the 0 and hands each parsed element on; a frame over 4 MiB or one that does
// not parse as a single element is dropped and logged once on standard error. Not thread-safe.

#include <tinyxml.h>

#include <cstddef>
#include <functional>
#include <string>

// The bytes of one message: compact text, then a 0.
std::string FrameMessage(const TiXmlElement& element);

class MapFrameReader {
public:
    static constexpr std::size_t kMaxFrame = 4u << 20;
    using Handler = std::function<void(const TiXmlElement&)>;

    explicit MapFrameReader(Handler handler) : m_handler(std::move(handler)) {}

    void Feed(const char* data, std::size_t size);
    std::size_t Pending() const { return m_pending.size(); }
    std::size_t Dropped() const { return m_dropped; }

private:
    void Deliver();

    Handler m_handler;
    std::string m_pending;
    bool m_overlong = false; // skipping the rest of a frame that grew over the limit
    std::size_t m_dropped = 0;
};
