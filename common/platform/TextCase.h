#pragma once
// Comparing names as the configuration compares them: letter case ignored for
// A-Z only (bytes from 0x80 up compare as they are, whatever the locale).
// Pure functions; thread-safe.

#include "common/platform/AsciiLowered.h"

#include <cstddef>
#include <string_view>

// True when `a` and `b` have the same length and equal bytes, A-Z taken as a-z.
inline bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// True when `text` starts with `prefix`, A-Z taken as a-z.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}
