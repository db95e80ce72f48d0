/*
 * Turns operand texts into the numbers, times and address values of conditions. DecimalAt reads a
 * number from a given offset; times and dates use it at fixed positions without checking
 * separators, while octets are found by their dots.
 */
#include "console/queries/values/OperandText.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <string>

#include "common/logformat/LogFormat.h"
#include "common/logformat/ConditionTests.h"
#include "common/logformat/ValueCompare.h"
#include "common/platform/TimeUtil.h"

int32_t DecimalAt(std::string_view text, size_t position)
{
    // A position past the end counts as 0, so short texts lack only their later parts; substr
    // would throw beyond the end.
    if (position >= text.size())
        return 0;
    return operandWord(operandNumber(text.substr(position)), FF_DECIMAL);
}

int32_t NumberOperand(std::string_view text, int32_t format)
{
    return operandWord(operandNumberOf(text, format), format);
}

int32_t ParseTimeOfDay(std::string_view text)
{
    // The text 13:05:09 gives 46800 + 300 + 9 = 47109 seconds.
    const uint32_t h = static_cast<uint32_t>(DecimalAt(text, 0));
    const uint32_t m = static_cast<uint32_t>(DecimalAt(text, 3));
    const uint32_t s = static_cast<uint32_t>(DecimalAt(text, 6));
    return static_cast<int32_t>(h * 3600u + m * 60u + s);
}

uint32_t ParseIpHostOrder(std::string_view text)
{
    const std::string copy(text);
    // inet_addr needs a terminated string, hence the copy. Text it rejects yields 0xFFFFFFFF, the
    // same as 255.255.255.255.
    const in_addr_t a = ::inet_addr(copy.c_str());
    return ntohl(a);
}

namespace {

time_t LocalTime(std::string_view text, bool withTime)
{
    return LocalWallToTime(DecimalAt(text, 6), DecimalAt(text, 0), DecimalAt(text, 3), withTime ? DecimalAt(text, 11) : 0,
                           withTime ? DecimalAt(text, 14) : 0, withTime ? DecimalAt(text, 17) : 0);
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
    // Zeroed first, so 10.1 gives 10, 1, 0, 0.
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

int32_t DateWord(std::string_view text)
{
    return TimeToTime32(ParseDate(text));
}

int32_t DateTimeWord(std::string_view text)
{
    return TimeToTime32(ParseDateTime(text));
}
