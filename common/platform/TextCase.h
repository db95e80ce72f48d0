#pragma once
// Comparing names as the configuration compares them: letter case ignored for
// A-Z only (bytes from 0x80 up compare as they are, whatever the locale).
// Pure functions; thread-safe.

#include <cstddef>
#include <string_view>

// True when `a` and `b` have the same length and equal bytes, A-Z taken as a-z.
inline bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
