#pragma once
// Cutting a value's text to a length and saying so: the text keeps what fits
// before the mark "…" (U+2026) and the mark, so that wherever it is shown or
// exported it reads as cut. Pure functions; thread-safe.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::string_view kTextCutMark = "\xE2\x80\xA6";

// Where a text cut before byte `at` ends: `at`, moved back to the start of a
// UTF-8 character that byte `at` is inside of (at most three bytes back), so
// that no character is split.
inline size_t TextCutPoint(const char* text, size_t at)
{
    for (size_t back = 0; back < 3 && at > back; ++back) {
        const auto c = static_cast<unsigned char>(text[at - back]);
        if ((c & 0xC0) != 0x80)
            return c >= 0xC0 ? at - back : at;   // the lead byte of the character cut
    }
    return at;
}

// Cuts `text` to at most `maxBytes` bytes (at least 4), the mark included,
// when it is longer; leaves it alone otherwise.
inline void CutTextMarked(std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return;
    text.resize(TextCutPoint(text.data(), maxBytes - kTextCutMark.size()));
    text += kTextCutMark;
}
