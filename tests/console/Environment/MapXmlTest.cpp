/*
 * Fixes the edge cases of the XML helpers: reading integers, cloning elements, reporting failed
 * assertions and recognising valid UTF-8. The two integer readers treat bad input differently:
 * TextToInt quietly returns a number, while QueryIntAttr also returns a TinyXML result code. The
 * assertion test replaces the shared sink and has to put the previous one back.
 */
#include "console/Environment/MapXml.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(MapXml, TextToIntTable)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Trailing characters spoil the whole number, so "12a" gives 0 and not 12, and only a
    // lower-case "0x" prefix is read as hexadecimal. None of these rows falls back to the default
    // 5; that is kept for a null pointer.
    const Case cases[] = {{"0x10", 16}, {"12", 12}, {"12a", 0}, {"", 0}, {" 7", 7}, {"0xff", 255}, {"0X10", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToInt(c.text, 5), c.expected);
    }
    EXPECT_EQ(TextToInt(nullptr, 5), 5);
}

TEST(MapXml, QueryIntAttrTable)
{
    struct Case {
        const char* value;
        int result;
        int expected;
    };
    // A fraction is cut off, so "42.9" succeeds with 42, but "42px" is a wrong type. A bare "0x"
    // counts as success with 0.
    const Case cases[] = {
        {"42", TIXML_SUCCESS, 42},    {"0x2A", TIXML_SUCCESS, 42}, {"42.9", TIXML_SUCCESS, 42},
        {"42px", TIXML_WRONG_TYPE, 0}, {"0x", TIXML_SUCCESS, 0},    {"-3", TIXML_SUCCESS, -3},
        {"0X10", TIXML_WRONG_TYPE, 0}, {" 7", TIXML_SUCCESS, 7},    {"", TIXML_WRONG_TYPE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TiXmlElement element("node");
        element.SetAttribute("v", c.value);
        int value = 0;
        EXPECT_EQ(QueryIntAttr(element, "v", &value), c.result);
        EXPECT_EQ(value, c.expected);
    }
    TiXmlElement element("node");
    // A missing attribute must leave the caller's variable alone, so a default can be put there
    // before the call.
    int value = 9;
    EXPECT_EQ(QueryIntAttr(element, "missing", &value), TIXML_NO_ATTRIBUTE);
    EXPECT_EQ(value, 9);
}

TEST(MapXml, CloneKeepsUserDataAndAttributes)
{
    int payload = 0, inner = 0;
    TiXmlElement element("equipment");
    element.SetAttribute("name", "fw1");
    element.SetAttribute("_id", "3");
    element.SetUserData(&payload);
    auto* child = new TiXmlElement("port");
    child->SetUserData(&inner);
    // The element owns the child from here on and deletes it, so the test must not.
    element.LinkEndChild(child);
    element.LinkEndChild(new TiXmlElement("other"));

    std::unique_ptr<TiXmlElement> shallow(CloneElement(element, false));
    EXPECT_STREQ(shallow->Value(), "equipment");
    EXPECT_EQ(shallow->GetUserData(), &payload);
    EXPECT_STREQ(shallow->Attribute("name"), "fw1");
    EXPECT_STREQ(shallow->FirstAttribute()->Name(), "name");
    EXPECT_EQ(shallow->FirstChild(), nullptr);

    std::unique_ptr<TiXmlElement> deep(CloneElement(element, true));
    ASSERT_NE(deep->FirstChildElement("port"), nullptr);
    EXPECT_EQ(deep->FirstChildElement("port")->GetUserData(), &inner);
    EXPECT_NE(deep->FirstChildElement("other"), nullptr);
}

TEST(MapXml, AssertBoxReportsAndReturns)
{
    std::string seen;
    // The lambda refers to the local variable seen, so the old sink has to be restored before the
    // test ends, or a later assertion would write to a dead string.
    AssertSink previous = SetAssertSink([&](const std::string& text) { seen = text; });
    EXPECT_FALSE(AssertBox(false, "x", "f.cpp", 1));
    EXPECT_TRUE(seen.empty());
    const char* node = nullptr;
    // The macro is given the condition that should hold and returns true when it does not, quoting
    // the condition's source text in the report.
    EXPECT_TRUE(TESS_ASSERT_FAILED(node != nullptr));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // what follows "In " is not compared.
    EXPECT_EQ(seen.rfind("Assert (node != nullptr) failed\n\tIn ", 0), 0u);
    SetAssertSink(previous);
}

} // namespace

TEST(MapXml, Utf8Table)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        bool valid;
    };
    // Beyond sequence length, the value itself counts: 0xC0 0xAF would spell "/" in two bytes
    // where one is enough, and 0xF4 0x90 0x80 0x80 would be U+110000, one past the last code
    // point. In the last row 0x28 lies outside the continuation range 0x80 to 0xBF.
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\xef\xbb\xbf<a/>", true},  // a byte order mark
        {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
        {"caf\xe9", false},             // Latin-1
        {"\xef", false},                // a lead byte at the end
        {"\xe2\x82", false},           // a sequence cut short
        {"\x80", false},                // a lone continuation byte
        {"\xc0\xaf", false},           // an overlong form
        {"\xe0\x80\xaf", false},      // an overlong form
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\xe2\x28\xa1", false},      // a continuation byte missing
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}
