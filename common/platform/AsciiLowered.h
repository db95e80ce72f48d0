#pragma once
// Letter case folded the one way the whole system folds it: 'A' to 'Z' made
// 'a' to 'z', every other byte (those from 0x80 up included) left as it is,
// whatever the locale. Statements, value lists, alerts and conditions fold
// the tested values of every line with it, so texts are folded eight bytes at
// a time (and the short end of a text as one word); names are compared with
// it as the configuration compares them (EqualNoCase). Pure and thread-safe.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// One byte folded.
constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

namespace ascii_lowered_detail {

// The `size` (below 8) bytes at `text` as a little-endian word, 0 above
// them: read in pieces of 4, 2 and 1 bytes, never past the text. (Value
// lists hash the short end of a text with it too.)
inline uint64_t ShortWord(const char* text, size_t size)
{
    uint64_t w = 0;
    size_t at = 0;
    if (size & 4) {
        uint32_t part;
        std::memcpy(&part, text, 4);
        w = part;
        at = 4;
    }
    if (size & 2) {
        uint16_t part;
        std::memcpy(&part, text + at, 2);
        w |= uint64_t{part} << (8 * at);
        at += 2;
    }
    if (size & 1)
        w |= uint64_t{static_cast<unsigned char>(text[at])} << (8 * at);
    return w;
}

// The eight bytes of `w` folded.
inline uint64_t LoweredWord(uint64_t w)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    // Per byte, on its low seven bits (no carry leaves a byte): the top bit
    // set from 'A' up, and from past 'Z' up; a capital has the first only,
    // and its own top bit clear.
    const uint64_t low = w & (0x7F * kOnes);
    const uint64_t fromA = low + (0x80 - 'A') * kOnes;
    const uint64_t pastZ = low + (0x7F - 'Z') * kOnes;
    const uint64_t capital = (fromA ^ pastZ) & ~w & (0x80 * kOnes);
    return w | (capital >> 2);   // 0x20 in each capital
}

}  // namespace ascii_lowered_detail

// `size` bytes of `text` folded at `out` (which may be `text` itself).
inline void CopyAsciiLowered(char* out, const char* text, size_t size)
{
    using namespace ascii_lowered_detail;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        w = LoweredWord(w);
        std::memcpy(out + i, &w, 8);
    }
    // The last 0 to 7 bytes as one word.
    const size_t rest = size - i;
    if (rest == 0)
        return;
    const uint64_t w = LoweredWord(ShortWord(text + i, rest));
    size_t at = 0;   // written back in the same pieces
    if (rest & 4) {
        const auto part = static_cast<uint32_t>(w);
        std::memcpy(out + i, &part, 4);
        at = 4;
    }
    if (rest & 2) {
        const auto part = static_cast<uint16_t>(w >> (8 * at));
        std::memcpy(out + i + at, &part, 2);
        at += 2;
    }
    if (rest & 1)
        out[i + at] = static_cast<char>(w >> (8 * at));
}

// `text` folded in place.
inline void LowerAsciiInPlace(std::string& text)
{
    CopyAsciiLowered(text.data(), text.data(), text.size());
}

// A folded copy of `text`.
inline std::string AsciiLowered(std::string_view text)
{
    std::string out(text);
    LowerAsciiInPlace(out);
    return out;
}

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
