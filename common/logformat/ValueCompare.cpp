#include "common/logformat/ValueCompare.h"

#include <iterator>

#include "common/logformat/LogFormat.h"

namespace {

constexpr std::string_view kOpNames[] = {"=",        "#",      ">",           ">=",        "<",
                                         "<=",       "BETWEEN", "NOT BETWEEN", "CONTAINS",  "MISSES",
                                         "STARTS WITH", "ENDS WITH", "IPMASK"};

}  // namespace

CompareOp compareOpOfCode(int32_t code)
{
    return code >= 0 && code <= static_cast<int32_t>(CompareOp::IpMask) ? static_cast<CompareOp>(code)
                                                                         : CompareOp::Unknown;
}

CompareOp compareOpOfName(const char* name)
{
    if (name == nullptr) return CompareOp::Unknown;
    const std::string_view n(name);
    for (size_t i = 0; i < std::size(kOpNames); ++i)
        if (kOpNames[i] == n) return static_cast<CompareOp>(i);
    return CompareOp::Unknown;
}

bool isOrderOp(CompareOp op)
{
    return op <= CompareOp::NotBetween;
}

bool isTextSearchOp(CompareOp op)
{
    return op >= CompareOp::Contains && op <= CompareOp::EndsWith;
}

WordOrder wordOrderOf(int32_t format)
{
    return format == FF_IPV4 || format == FF_HEXADECIMAL ? WordOrder::Unsigned : WordOrder::Signed;
}

bool IPv4MaskMatch(uint32_t pattern, uint32_t address)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t p = (pattern >> shift) & 0xFFu;
        if (p != 0xFFu && p != ((address >> shift) & 0xFFu)) return false;
    }
    return true;
}

bool compareText(CompareOp op, std::string_view value, std::string_view low, std::string_view high)
{
    switch (op) {
    case CompareOp::Contains: return value.find(low) != std::string_view::npos;
    case CompareOp::Misses: return value.find(low) == std::string_view::npos;
    case CompareOp::StartsWith: return value.starts_with(low);
    case CompareOp::EndsWith: return value.ends_with(low);
    default: return compareOrder<std::string_view>(op, value, low, high);
    }
}

bool compareWords(CompareOp op, WordOrder order, int32_t value, int32_t low, int32_t high)
{
    if (op == CompareOp::IpMask) return IPv4MaskMatch(static_cast<uint32_t>(low), static_cast<uint32_t>(value));
    return compareOrder<int64_t>(op, wordNumber(order, value), wordNumber(order, low), wordNumber(order, high));
}
