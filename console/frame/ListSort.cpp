/*
 * Orders two cells of a list column, by leading integer or by text without ASCII case; descending
 * order swaps the operands, so equal cells give 0 both ways.
 */
#include "console/frame/ListSort.h"

#include "common/platform/AsciiLowered.h"

#include <climits>
#include <cstdint>

int LeadingInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        // Capping at 2147483648 after each digit keeps a long run of digits from overflowing, yet
        // lets "-2147483648" come out exact.
        if (value > static_cast<int64_t>(INT_MAX) + 1)
            value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

namespace {

int CompareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one text is the start of the other, the shorter goes first: "ab" before "abc".
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

int CompareListTexts(std::string_view a, std::string_view b, int direction, bool numeric)
{
    if (numeric) {
        const int64_t va = LeadingInteger(a);
        const int64_t vb = LeadingInteger(b);
        // The difference needs 64 bits: 2147483647 - (-1) does not fit an int.
        const int64_t diff = direction ? va - vb : vb - va;
        return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
    }
    return direction ? CompareNoCase(a, b) : CompareNoCase(b, a);
}
