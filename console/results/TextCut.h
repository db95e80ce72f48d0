#pragma once
// Cutting a value's text to a length and saying so: the text keeps what fits
// before the mark "…" (U+2026) and the mark, so that wherever it is shown or
// exported it reads as cut. Pure functions; thread-safe.

#include "common/logformat/LogFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A value the dictionary keeps cut (longer than its record, or cut at a
// control byte) carries, after the mark, a digest of the whole value: "[" and
// 12 lower-case hex digits and "]", so that two values that differ anywhere
// are counted and shown apart, and a cut value reads the same wherever it
// appears. 48 bits of an FNV-1a hash of every byte of the value.
inline constexpr size_t kCutDigestHexDigits = 12;
inline constexpr size_t kCutDigestBytes = kCutDigestHexDigits + 2;

inline std::string CutDigestText(std::string_view whole)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : whole) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    h ^= h >> 29;   // the high bits see the last bytes too
    std::string text(kCutDigestBytes, ']');
    text[0] = '[';
    for (size_t i = 0; i < kCutDigestHexDigits; ++i)
        text[kCutDigestHexDigits - i] = "0123456789abcdef"[(h >> (4 * i)) & 15];
    return text;
}

// The length of the mark and digest that end `text` (see CutDigestText); 0
// when it ends otherwise.
inline size_t CutDigestTailLength(std::string_view text)
{
    constexpr size_t tail = kTextCutMark.size() + kCutDigestBytes;
    if (text.size() < tail || text.back() != ']')
        return 0;
    const std::string_view end = text.substr(text.size() - tail);
    if (end.substr(0, kTextCutMark.size()) != kTextCutMark || end[kTextCutMark.size()] != '[')
        return 0;
    for (const char c : end.substr(kTextCutMark.size() + 1, kCutDigestHexDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return 0;
    return tail;
}

// What a cut of `text` ends in: the mark and the digest the text already ends
// in (a value the dictionary cut), else the mark and the digest of the whole
// text.
inline std::string CutTextTail(std::string_view text)
{
    if (const size_t tail = CutDigestTailLength(text); tail != 0)
        return std::string(text.substr(text.size() - tail));
    return std::string(kTextCutMark) + CutDigestText(text);
}

// The text a file holds for a value that a dictionary keeps as `kept`, whose
// whole value is `whole` (what the dictionary's ".cut" holds for it): the
// whole value. A text cut at a control byte has the digest of more than its
// whole value (the byte and what a person reads on after it): it is written
// as its whole value followed by its mark and digest, so that values that
// differ past the byte stay apart in a file as they are counted.
inline std::string FileTextOfValue(std::string_view kept, std::string_view whole)
{
    const size_t tail = CutDigestTailLength(kept);
    if (tail == 0 || kept == whole)
        return std::string(whole);
    const std::string_view digest = kept.substr(kept.size() - kCutDigestBytes);
    if (CutDigestText(whole) == digest)
        return std::string(whole);
    std::string text(whole);
    text += kept.substr(kept.size() - tail);
    return text;
}

// Cuts `text` to at most `maxBytes` bytes (at least 4), the mark included,
// when it is longer; leaves it alone otherwise. Where there is room (more than
// the mark, the digest and 1 byte) the mark is followed by a digest
// (CutTextTail); so that texts that differ anywhere read apart, cut or not.
inline void CutTextMarked(std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return;
    constexpr size_t tailBytes = kTextCutMark.size() + kCutDigestBytes;
    if (maxBytes > tailBytes) {
        const std::string tail = CutTextTail(text);
        text.resize(TextCutPoint(text.data(), maxBytes - tailBytes));
        text += tail;
        return;
    }
    text.resize(TextCutPoint(text.data(), maxBytes - kTextCutMark.size()));
    text += kTextCutMark;
}

// `text` when `widthOf` (a callable giving the drawn width of a text) finds it
// no wider than `maxWidth`; else as much of its start as fits before its cut
// tail (CutTextTail), never splitting a UTF-8 character. The tail is kept
// whole even where nothing of the start fits, so that texts that differ
// anywhere still read apart.
template <class WidthOf>
std::string CutTextToWidth(std::string_view text, int maxWidth, WidthOf widthOf)
{
    if (widthOf(text) <= maxWidth)
        return std::string(text);
    const std::string tail = CutTextTail(text);
    const size_t own = CutDigestTailLength(text);
    std::string_view head = text.substr(0, text.size() - own);
    std::string out;
    auto fits = [&](size_t n) {
        out.assign(head.substr(0, n));
        out += tail;
        return widthOf(std::string_view(out)) <= maxWidth;
    };
    // A start of n bytes, moved back to the start of a character it ends in.
    auto cut = [&](size_t n) { return n >= head.size() ? head.size() : TextCutPoint(head.data(), n); };
    // The longest start that fits (widths grow with the bytes drawn).
    size_t low = 0, high = head.size();
    while (low < high) {
        const size_t middle = low + (high - low + 1) / 2;
        if (fits(cut(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    out.assign(head.substr(0, cut(low)));
    out += tail;
    return out;
}

// The position of the first byte of text[0 .. length) that cuts a value
// (isCuttingControl); `length` when there is none. Eight bytes at a time.
inline size_t FirstCuttingControl(const char* text, size_t length)
{
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        // A high bit set where a byte is below 0x20 (bytes from 0x80 up never count).
        if (((w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull) != 0)
            break;
    }
    for (; i < length; ++i)
        if (logformat_text::isCuttingControl(text[i]))
            return i;
    return length;
}

// What ends the text a person reads on past a control byte that cut a value:
// a blank that cuts nothing (space, tab), the format's column separator, or
// one of its word separators.
struct ReadOnStops {
    char separator = 0;
    char words[32] = {};

    bool operator()(char c) const
    {
        if (c == ' ' || c == '\t' || (separator != 0 && c == separator))
            return true;
        if (separator != 0)
            return false;
        for (const char w : words) {
            if (w == 0)
                return false;
            if (w == c)
                return true;
        }
        return false;
    }
};

inline ReadOnStops ReadOnStopsOf(const LogFormat* format)
{
    ReadOnStops stops;
    if (format != nullptr) {
        stops.separator = format->separator;
        std::memcpy(stops.words, format->WordSeparators, sizeof stops.words);
        stops.words[sizeof stops.words - 1] = 0;
    }
    return stops;
}

// The span of line `line` that a capture keeps for text value `v`: the value
// (at most kMaxValueLength bytes) and, when the split stopped it at a control
// byte that the line goes on after, that byte and what a person reads on
// after it, up to `stops` (at most kMaxValueLength bytes in all). The
// dictionary keeps such a span as the value before the byte, the mark "…" and
// a digest of the whole span: so "/p<ESC>[31mx" is counted as "/p…[…]", apart
// from a whole "/p" and from "/p<ESC>[32mx".
inline int32_t CapturedTextLength(const ParsedLine& line, const FieldValue& v, const ReadOnStops& stops)
{
    if (v.length > kMaxValueLength) [[unlikely]]
        return kMaxValueLength;
    if (!valueCutAtControl(line, v)) [[likely]]
        return v.length;
    const int32_t limit = std::min<int32_t>(line.splitLength - v.offset, std::max(kMaxValueLength, v.length + 1));
    int32_t end = v.length + 1;
    while (end < limit && !stops(v.text[end]))
        ++end;
    return end;
}
