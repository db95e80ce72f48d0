#pragma once
// Cutting a value's text to a length and saying so: the text keeps what fits
// before the mark "…" (U+2026) and the mark, so that wherever it is shown or
// exported it reads as cut. Pure functions; thread-safe.

#include "common/logformat/LogFormat.h"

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

// Whether a text ends in the control byte a split cut its value at (see
// CapturedTextLength): such a text is kept without that byte, and marked.
inline bool EndsAtCuttingControl(const char* text, size_t length)
{
    return length > 0 && logformat_text::isCuttingControl(text[length - 1]);
}

// The span of line `line` that a capture keeps for text value `v`: the value
// (at most kMaxValueLength bytes) and, when the split stopped it at a control
// byte that the line goes on after, that byte too, which the dictionary turns
// into the mark "…". So "/p<ESC>[31mx" is kept and counted as "/p…", apart
// from a whole "/p".
inline int32_t CapturedTextLength(const ParsedLine& line, const FieldValue& v)
{
    if (v.length > kMaxValueLength) [[unlikely]]
        return kMaxValueLength;
    return v.length + (valueCutAtControl(line, v) ? 1 : 0);
}
