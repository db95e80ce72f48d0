/*
 * Feeds bytes to the map's message reader as a connection might deliver them and checks which XML
 * root elements come out and how many frames are dropped. A frame ends at a NUL byte, wherever the
 * chunks are cut; the reader then either passes its root element to the callback or counts it as
 * dropped. The last test sends the output of FrameMessage through the reader, tying the writing
 * side to the reading side.
 */
#include "console/Environment/MapFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The callback captures this, so a Reader must stay where it was built; a copy would still add to
// the first one's names.
struct Reader {
    std::vector<std::string> names;
    MapFrameReader reader{[this](const TiXmlElement& e) { names.push_back(e.ValueStr()); }};
    void Feed(const std::string& bytes) { reader.Feed(bytes.data(), bytes.size()); }
};

TEST(MapFrames, ChunkTable)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> expected;
        std::size_t dropped;
    };
    // The s suffix keeps the NUL bytes inside the strings; a plain C string would end at the
    // first. A frame holding nothing but its NUL is not counted as dropped, and neither is one
    // whose NUL has not arrived. A frame with two roots delivers neither of them.
    const Case cases[] = {
        {"two messages in one chunk", {"<size width=\"1\" height=\"2\" />\0<selected />\0"s}, {"size", "selected"}, 0},
        {"one message over three chunks", {"<upd"s, "ate><equipment _id=\"1\" /></u"s, "pdate>\0"s}, {"update"}, 0},
        {"a NUL-only chunk", {"\0"s, "<link parent_id=\"1\" child_id=\"2\" />\0"s}, {"link"}, 0},
        {"garbage then a good frame", {"<a><b></a>\0<selected />\0"s}, {"selected"}, 1},
        {"two roots in one frame", {"<a /><b />\0"s}, {}, 1},
        {"unfinished frame waits", {"<selected />"s}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r;
        for (const std::string& chunk : c.chunks)
            r.Feed(chunk);
        EXPECT_EQ(r.names, c.expected);
        EXPECT_EQ(r.reader.Dropped(), c.dropped);
    }
}

// A byte order mark or an encoding declaration does not make the reader take a frame that is
// not UTF-8 as UTF-8: its bytes are read one by one (a mark then counts as text before the
// element, and the frame is dropped), and nothing past the frame is read.
TEST(MapFrames, FramesThatAreNotUtf8AreReadByteForByte)
{
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string frame;
        std::string value;  // of the attribute n; empty: the frame is dropped
    };
    // In the third case the last \xef announces a three-byte character with only one byte left in
    // the frame, so a UTF-8 decoder trusting it would read past the end.
    const Case cases[] = {
        {"byte order mark and Latin-1", "\xef\xbb\xbf<a n=\"caf\xe9\" />"s, ""},  // the mark is no element
        {"declaration and Latin-1", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a n=\"\xef\" />"s, "\xef"},
        {"byte order mark and a lead byte before the end", "\xef\xbb\xbf<a n=\"\xef>"s, ""},
        {"UTF-8", "\xef\xbb\xbf<a n=\"caf\xc3\xa9\" />"s, "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> values;
        // A missing attribute comes back as a null pointer, from which a std::string must not be
        // built, hence the "?".
        MapFrameReader reader([&](const TiXmlElement& e) { values.push_back(e.Attribute("n") ? e.Attribute("n") : "?"); });
        const std::string bytes = c.frame + "\0"s;
        reader.Feed(bytes.data(), bytes.size());
        if (c.value.empty()) {
            EXPECT_TRUE(values.empty());
            EXPECT_EQ(reader.Dropped(), 1u);
        } else {
            EXPECT_EQ(values, std::vector<std::string>{c.value});
        }
    }
}

TEST(MapFrames, OverlongFrameIsDroppedAndTheNextOneRead)
{
    Reader r;
    // Either half fits within the limit, but both together exceed it by two bytes, before
    // "<update>" is even counted.
    const std::string big(MapFrameReader::kMaxFrame / 2 + 1, ' ');
    r.Feed("<update>");
    r.Feed(big);
    r.Feed(big);
    // The bytes are let go as soon as the limit is passed, not when the NUL arrives.
    EXPECT_EQ(r.reader.Pending(), 0u);
    // The 23 bytes are 9 for "</update>", 12 for "<selected />" and two NULs. The tail up to the
    // first NUL still belongs to the overlong frame, so the count stays at 1.
    r.Feed(std::string("</update>\0<selected />\0", 23));
    EXPECT_EQ(r.names, std::vector<std::string>{"selected"});
    EXPECT_EQ(r.reader.Dropped(), 1u);
}

TEST(MapFrames, FrameMessageRoundTrips)
{
    TiXmlElement e("assigned");
    e.SetAttribute("_target", 3);
    auto* child = new TiXmlElement("equipment");
    child->SetAttribute("name", "a&b");
    // LinkEndChild takes ownership of the child, so it is not deleted here.
    e.LinkEndChild(child);
    const std::string bytes = FrameMessage(e);
    // The length 62 includes the closing NUL: 61 characters of XML, with "&" written as "&amp;",
    // plus one.
    EXPECT_EQ(bytes, std::string("<assigned _target=\"3\"><equipment name=\"a&amp;b\" /></assigned>\0", 62));
    std::string name;
    MapFrameReader reader([&](const TiXmlElement& got) { name = got.FirstChildElement()->Attribute("name"); });
    reader.Feed(bytes.data(), bytes.size());
    EXPECT_EQ(name, "a&b");
}

} // namespace
