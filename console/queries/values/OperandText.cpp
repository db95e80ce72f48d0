#include "console/queries/values/OperandText.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <string>

int32_t DecimalAt(std::string_view text, size_t position)
{
    if (position >= text.size())
        return 0;
    // A copy ends the text where the view ends (strtoll stops at the NUL).
    const std::string rest(text.substr(position));
    const long long v = std::strtoll(rest.c_str(), nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

int32_t ParseTimeOfDay(std::string_view text)
{
    const uint32_t h = static_cast<uint32_t>(DecimalAt(text, 0));
    const uint32_t m = static_cast<uint32_t>(DecimalAt(text, 3));
    const uint32_t s = static_cast<uint32_t>(DecimalAt(text, 6));
    return static_cast<int32_t>(h * 3600u + m * 60u + s);
}

uint32_t ParseIpHostOrder(std::string_view text)
{
    const std::string copy(text);
    const in_addr_t a = ::inet_addr(copy.c_str());
    return ntohl(a);
}

namespace {

time_t LocalTime(std::string_view text, bool withTime)
{
    std::tm tm{};
    tm.tm_mon = DecimalAt(text, 0) - 1;
    tm.tm_mday = DecimalAt(text, 3);
    tm.tm_year = DecimalAt(text, 6) - 1900;
    if (withTime) {
        tm.tm_hour = DecimalAt(text, 11);
        tm.tm_min = DecimalAt(text, 14);
        tm.tm_sec = DecimalAt(text, 17);
    }
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace

time_t ParseDate(std::string_view text)
{
    return LocalTime(text, false);
}

time_t ParseDateTime(std::string_view text)
{
    return LocalTime(text, true);
}

void SplitIpv4Octets(std::string_view text, uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d)
{
    a = b = c = d = 0;
    uint8_t* out[4] = {&a, &b, &c, &d};
    size_t position = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            const size_t dot = text.find('.', position);
            if (dot == std::string_view::npos)
                return;
            position = dot + 1;
        }
        *out[i] = static_cast<uint8_t>(static_cast<uint32_t>(DecimalAt(text, position)) & 0xFFu);
    }
}
