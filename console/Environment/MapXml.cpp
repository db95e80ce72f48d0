/*
 * Gives the map its number parsing, element copying, assertion reports and guarded XML parsing.
 * ParseMapText runs IsValidUtf8 first and picks TinyXML's mode from the answer; the two
 * QueryIntAttr forms share one reader, and CloneElement calls itself for deep copies. The one
 * piece of shared state is the assertion sink, which g_sinkMutex guards.
 */
#include "console/Environment/MapXml.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_sinkMutex;
AssertSink g_sink;

} // namespace

bool AssertBox(bool failed, const char* expression, const char* file, int line)
{
    if (!failed)
        return false;
    const std::string text = std::string("Assert (") + (expression ? expression : "") + ") failed\n\tIn " +
                             (file ? file : "") + ":" + std::to_string(line);
    std::fprintf(stderr, "%s\n", text.c_str());
    AssertSink sink;
    {
        // The sink is copied under the lock and called after its release, so a sink may itself
        // call SetAssertSink without a deadlock.
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink)
        sink(text);
    return true;
}

AssertSink SetAssertSink(AssertSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    AssertSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

std::int32_t TextToInt(const char* text, std::int32_t defaultValue)
{
    if (!text)
        return defaultValue;
    const bool hex = text[0] == '0' && text[1] == 'x';
    const char* start = hex ? text + 2 : text;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(start, &end, hex ? 16 : 10);
    // Text without a number, such as "abc", leaves `end` at its first character and so gives 0 as
    // well; "12px" gives 0, "0x1F" gives 31.
    if (end && *end != '\0')
        return 0;
    // Going through 32 unsigned bits lets "4294967295" come back as -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

int QueryIntAttr(const TiXmlAttribute& attribute, int* value)
{
    const char* text = attribute.Value();
    if (!text || !*text)
        return TIXML_WRONG_TYPE;
    const bool hex = text[0] == '0' && text[1] == 'x';
    const char* start = hex ? text + 2 : text;
    char* end = nullptr;
    const long number = std::strtol(start, &end, hex ? 16 : 10);
    // Unlike TextToInt, bad text is reported instead of read as 0, and *value then keeps its old
    // content.
    if (end && *end != '\0' && *end != '.')
        return TIXML_WRONG_TYPE;
    if (value)
        *value = static_cast<int>(number);
    return TIXML_SUCCESS;
}

int QueryIntAttr(const TiXmlElement& element, const char* name, int* value)
{
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next())
        if (name && a->NameTStr() == name)
            return QueryIntAttr(*a, value);
    return TIXML_NO_ATTRIBUTE;
}

TiXmlElement* CloneElement(const TiXmlElement& element, bool deep)
{
    auto* copy = new TiXmlElement(element.Value());
    copy->SetUserData(const_cast<void*>(element.GetUserData()));
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next())
        copy->SetAttribute(a->Name(), a->Value());
    // LinkEndChild hands each child copy over to `copy`, so the caller frees just the returned
    // element. Elements recurse here; other nodes, such as text and comments, use TinyXML's own
    // Clone.
    if (deep)
        for (const TiXmlNode* child = element.FirstChild(); child; child = child->NextSibling())
            copy->LinkEndChild(child->ToElement() ? CloneElement(*child->ToElement(), true) : child->Clone());
    return copy;
}

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        std::uint32_t value;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            value = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            value = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            value = c & 0x07u;
        } else {
            return false;  // a continuation byte, 0xC0, 0xC1 or 0xF5 and above
        }
        // Tested before the loop so that p[i] cannot read past the end.
        if (static_cast<std::size_t>(end - p) < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0u) != 0x80u)
                return false;
            value = value << 6 | (p[i] & 0x3Fu);
        }
        // The length fixes the least value allowed: E0 80 80 decodes to 0 and is refused as
        // overlong, ED A0 80 to 0xD800, a surrogate, while E2 82 AC gives 0x20AC and passes.
        const std::uint32_t least = length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u;
        if (value < least || value > 0x10FFFFu || (value >= 0xD800u && value <= 0xDFFFu))
            return false;
        p += length;
    }
    return true;
}

void ParseMapText(TiXmlDocument& document, const std::string& text, TiXmlEncoding encoding)
{
    const char* const start = text.c_str();
    const std::string_view read(start, std::char_traits<char>::length(start));
    document.Parse(start, nullptr, IsValidUtf8(read) ? encoding : TIXML_ENCODING_LEGACY);
}
