// The one reading of an entry's child and text: nothing created, links followed, bytes unchanged.

#include "god_test_util.h"

#include "common/config/GodValues.h"

#include <string>

namespace {

// Stores valid UTF-8, Latin-1 and a stray FF byte, so a conversion or a check of the encoding on
// the way out would show up as a changed text.
TEST(GodValues, ATextComesBackByteForByteAndAnythingElseAsEmpty)
{
    GodTree root{"superusers"};
    GodNode& entry = root["entry"];
    const struct {
        const char* key;
        std::string stored;
    } texts[] = {
        {"ascii", "ssh"},
        {"utf8", "Caf\xc3\xa9"},
        {"latin1", "Caf\xe9"},
        {"stray", "\xc3\xa9\xff"},
        {"empty", ""},
    };
    for (const auto& t : texts)
        entry[t.key].set_str(t.stored);
    entry["number"].set_int(7);
    entry["map"]["inner"].set_str("x");

    for (const auto& t : texts) {
        SCOPED_TRACE(t.key);
        EXPECT_EQ(StrOf(entry, t.key), t.stored);
        EXPECT_EQ(StrOf(&entry, t.key), t.stored);
    }
    // Numbers and maps give an empty text just as a missing key does, so a caller cannot tell
    // these cases apart from the result.
    EXPECT_EQ(StrOf(entry, "number"), "");
    EXPECT_EQ(StrOf(entry, "map"), "");
    EXPECT_EQ(StrOf(entry, "missing"), "");
    EXPECT_EQ(StrOf(nullptr, "ascii"), "");
    EXPECT_EQ(StrOf(entry["number"], "ascii"), "");  // not a map: no child

    // Reading creates nothing.
    EXPECT_FALSE(entry.has_key("missing"));
    // Five texts, the number and the map make 7; the failed lookups above must not have added an
    // eighth.
    EXPECT_EQ(entry.size(), 7u);
}

TEST(GodValues, ChildrenAreFoundThroughALinkAndNeverMade)
{
    GodTree root{"superusers"};
    GodNode& target = root["target"];
    target["name"].set_str("Caf\xe9");
    GodNode& link = root["link"];
    link.set_link(target);

    // The same address as the target's own child proves that the link is followed and nothing is
    // copied.
    EXPECT_EQ(ChildOf(&link, "name"), &target["name"]);
    EXPECT_EQ(StrOf(link, "name"), "Caf\xe9");
    EXPECT_EQ(ChildOf(&link, "none"), nullptr);
    // The cast gives the null a type, since ChildOf is used with both mutable and const nodes.
    EXPECT_EQ(ChildOf(static_cast<GodNode*>(nullptr), "name"), nullptr);
    const GodNode& constant = target;
    EXPECT_EQ(ChildOf(&constant, "name"), &target["name"]);
    EXPECT_FALSE(target.has_key("none"));
}

}  // namespace
