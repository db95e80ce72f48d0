/*
 * Holds a tagged value as bytes and converts it to and from text. The setters replace tag and
 * bytes together, and ToString and GetInt read the bytes back according to the tag. FromString
 * parses text and hands the result to the matching setter, while the node functions store the tag
 * beside ToString's text and feed both to FromString again. What the text form drops is therefore
 * lost in a configuration item too.
 */
#include "console/results/TypedValue.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "common/config/GodNode.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading decimal integer of `text` (blanks and one sign allowed before
// it); reading stops at the first other character; 0 when there is none.
// Values beyond 32 bits are held at the nearest 32-bit bound.
int32_t LeadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap lies beyond both 32-bit bounds, so a capped value still ends at a bound:
        // 99999999999 stops at 4294967296 and returns 2147483647.
        if (value > int64_t{1} << 32)
            value = int64_t{1} << 32;  // keeps the sum small; clamped below
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Lower-case digits are refused too; ToString writes upper case only.
    return -1;
}

void AppendUnsigned(std::string& out, uint32_t value, int minDigits)
{
    // A 32-bit value has at most 10 digits, so the conversion cannot run out of room.
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    for (int n = static_cast<int>(res.ptr - buf); n < minDigits; ++n)
        out.push_back('0');
    out.append(buf, res.ptr);
}

}  // namespace

TypedValue::TypedValue() = default;

TypedValue::TypedValue(int32_t value)
{
    SetInt(value);
}

TypedValue::~TypedValue() = default;

void TypedValue::SetWord(int32_t type, uint32_t value)
{
    m_type = type;
    // Shifting fixes the byte order whatever the host's: 258 is stored as 2, 1, 0, 0.
    m_data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

void TypedValue::SetInt(int32_t value)
{
    SetWord(Integer, static_cast<uint32_t>(value));
}

void TypedValue::SetText(const std::string& text)
{
    m_type = Text;
    m_data.assign(text.begin(), text.end());
    // The zero byte counts in GetLength, so "abc" has length 4; ToString takes it off again.
    m_data.push_back(0);
}

void TypedValue::SetBytes(const std::vector<uint8_t>& bytes)
{
    m_type = Bytes;
    m_data = bytes;
}

void TypedValue::SetAddress(int a, int b, int c, int d)
{
    m_type = Address;
    m_data = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
              static_cast<uint8_t>(d)};
}

void TypedValue::SetReal(double value)
{
    m_type = Real;
    m_data.resize(sizeof value);
    // Unlike the integer types, a real keeps the host's own byte order.
    std::memcpy(m_data.data(), &value, sizeof value);
}

void TypedValue::SetTimeOfDay(int hours, int minutes, int seconds)
{
    // Parts are cut to 8 bits but not checked against the clock: 1, 75, 0 gives 8100 seconds,
    // shown as 02:15:00.
    const uint32_t h = static_cast<uint8_t>(hours);
    const uint32_t m = static_cast<uint8_t>(minutes);
    const uint32_t s = static_cast<uint8_t>(seconds);
    SetWord(TimeOfDay, s + 60 * m + 3600 * h);
}

void TypedValue::Clear()
{
    m_type = None;
    m_data.clear();
}

// The caller provides room for GetLength() bytes. An empty Bytes value copies nothing yet returns
// true.
bool TypedValue::CopyTo(void* destination) const
{
    if (m_type == None)
        return false;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!m_data.empty())
        std::memcpy(destination, m_data.data(), m_data.size());
    return true;
}

int32_t TypedValue::GetInt() const
{
    if ((m_type != Integer && m_type != TimeOfDay) || m_data.size() != 4)
        return 0;
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 128 or more
    // would overflow.
    return static_cast<int32_t>(uint32_t{m_data[0]} | uint32_t{m_data[1]} << 8 |
                                uint32_t{m_data[2]} << 16 | uint32_t{m_data[3]} << 24);
}

std::string TypedValue::ToString() const
{
    std::string out;
    switch (m_type) {
    case Integer: {
        char buf[16];
        auto res = std::to_chars(buf, buf + sizeof buf, GetInt());
        out.assign(buf, res.ptr);
        break;
    }
    case Text:
        // A moved-from value keeps its Text tag without any bytes, and size() - 1 would then wrap
        // around.
        if (!m_data.empty())
            out.assign(reinterpret_cast<const char*>(m_data.data()), m_data.size() - 1);
        break;
    case Bytes: {
        static const char digits[] = "0123456789ABCDEF";
        for (uint8_t b : m_data) {
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        break;
    }
    case Address:
        for (size_t i = 0; i < m_data.size() && i < 4; ++i) {
            if (i > 0)
                out.push_back('.');
            AppendUnsigned(out, m_data[i], 1);
        }
        break;
    case Real: {
        double value = 0;
        if (m_data.size() == sizeof value)
            std::memcpy(&value, m_data.data(), sizeof value);
        // The largest double has 309 digits before the point, so sign, point and six decimals
        // still fit.
        char buf[512];
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
        if (res.ec == std::errc())
            out.assign(buf, res.ptr);
        break;
    }
    case TimeOfDay: {
        const uint32_t s = static_cast<uint32_t>(GetInt());
        // Hours wrap at a day: 25:00:00 is held as 90000 seconds but shown as 01:00:00.
        AppendUnsigned(out, (s / 3600) % 24, 2);
        out.push_back(':');
        AppendUnsigned(out, (s / 60) % 60, 2);
        out.push_back(':');
        AppendUnsigned(out, s % 60, 2);
        break;
    }
    default:
        break;
    }
    return out;
}

// Each case finishes its checks before calling a setter, which is what keeps the old value on
// failure.
bool TypedValue::FromString(int32_t type, const std::string& text)
{
    switch (type) {
    case None:
        Clear();
        return true;
    case Integer:
        // This never fails: "12abc" gives 12 and "abc" gives 0.
        SetInt(LeadingInt(text));
        return true;
    case Text:
        SetText(text);
        return true;
    case Bytes: {
        // Empty text passes and gives a Bytes value of length 0.
        if (text.size() % 2 != 0)
            return false;
        std::vector<uint8_t> bytes;
        bytes.reserve(text.size() / 2);
        for (size_t i = 0; i < text.size(); i += 2) {
            const int hi = HexDigit(text[i]);
            const int lo = HexDigit(text[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
        }
        SetBytes(bytes);
        return true;
    }
    case Address: {
        size_t dots[3];
        size_t from = 0;
        for (size_t& dot : dots) {
            dot = text.find('.', from);
            if (dot == std::string::npos)
                return false;
            from = dot + 1;
        }
        const std::string_view t(text);
        SetAddress(LeadingInt(t.substr(0, dots[0])),
                   LeadingInt(t.substr(dots[0] + 1, dots[1] - dots[0] - 1)),
                   LeadingInt(t.substr(dots[1] + 1, dots[2] - dots[1] - 1)),
                   LeadingInt(t.substr(dots[2] + 1)));
        return true;
    }
    case Real: {
        // One floating-point number after optional blanks; what follows it is ignored.
        size_t i = 0;
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        // from_chars takes no leading plus, so it is skipped here. Before a minus it stays, so
        // that "+-5" fails instead of reading as -5.
        if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-')
            ++i;
        double value = 0;
        auto res = std::from_chars(text.data() + i, text.data() + text.size(), value);
        if (res.ec != std::errc())
            return false;
        SetReal(value);
        return true;
    }
    case TimeOfDay: {
        const size_t c1 = text.find(':');
        if (c1 == std::string::npos)
            return false;
        const size_t c2 = text.find(':', c1 + 1);
        if (c2 == std::string::npos)
            return false;
        const std::string_view t(text);
        // "1:30:5" gives 5405 seconds, which ToString shows as 01:30:05.
        SetTimeOfDay(LeadingInt(t.substr(0, c1)), LeadingInt(t.substr(c1 + 1, c2 - c1 - 1)),
                     LeadingInt(t.substr(c2 + 1)));
        return true;
    }
    default:
        return false;
    }
}

// ---- configuration items {"Type": tag, "Content": text form} ----------------

bool TypedValue::WriteToNode(GodNode& node) const
{
    if (!node.is_nil())
        return false;
    node.make_smp();
    node["Type"].set_int(m_type);
    // A real is written with six decimals, so 0.1234567 reads back as 0.123457.
    node["Content"].set_str(ToString());
    return true;
}

bool TypedValue::ReadFromNode(const GodNode& node)
{
    const GodNode::SmpMap* map = node.smp_map();
    if (map == nullptr)
        return false;
    const auto type = map->find(std::string_view("Type"));
    const auto content = map->find(std::string_view("Content"));
    // Both entries must exist and be non-null before the type checks below dereference them.
    if (type == map->end() || content == map->end() || !type->second || !content->second)
        return false;
    if (!type->second->is_int() || !content->second->is_str())
        return false;
    // The value is first touched here, so a malformed item leaves it as it was. Type 0 clears it
    // whatever the content says.
    return FromString(type->second->int_value(), content->second->str_value());
}
