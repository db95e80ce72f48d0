/*
 * Reads and writes numbers through std::from_chars and std::to_chars. The strict parsers accept a
 * text only when the conversion uses up all of it, while AtoI takes the digits it finds and
 * clamps.
 */
#include "common/platform/TextNumbers.h"

#include <charconv>
#include <limits>

std::optional<std::int64_t> ParseInt64(std::string_view text)
{
    // from_chars takes no leading '+', so it is dropped here; a second sign is refused, or "+-5"
    // would pass as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return std::nullopt;
    }
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::optional<double> ParseDouble(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return std::nullopt;
    }
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    return v;
}

int AtoI(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    // One above INT_MAX, the magnitude of INT_MIN, so that "-2147483648" comes through exactly.
    // Holding v here after each digit keeps the next multiplication from overflowing, however long
    // the text.
    const long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > limit)
            v = limit;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        v = std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

std::string IntToText(std::int64_t value)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FixedToText(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 60)
        decimals = 60;
    // Holds the longest result: a sign, 309 digits, the point and 60 decimals make 371 characters.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return std::string();
    return std::string(buf, r.ptr);
}
