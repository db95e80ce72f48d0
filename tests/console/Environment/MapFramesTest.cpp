#include "console/Environment/MapFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

TEST(MapFrames, OverlongFrameIsDroppedAndTheNextOneRead)
{
    Reader r;
    const std::string big(MapFrameReader::kMaxFrame / 2 + 1, ' ');
    r.Feed("<update>");
    r.Feed(big);
    r.Feed(big);
    EXPECT_EQ(r.reader.Pending(), 0u);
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
    e.LinkEndChild(child);
    const std::string bytes = FrameMessage(e);
    EXPECT_EQ(bytes, std::string("<assigned _target=\"3\"><equipment name=\"a&amp;b\" /></assigned>\0", 62));
    std::string name;
    MapFrameReader reader([&](const TiXmlElement& got) { name = got.FirstChildElement()->Attribute("name"); });
    reader.Feed(bytes.data(), bytes.size());
    EXPECT_EQ(name, "a&b");
}

} // namespace
