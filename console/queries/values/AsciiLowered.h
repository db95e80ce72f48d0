#pragma once
// Texts with their ASCII capitals made small, as statements and value lists
// compare them without case: run for the tested values of every line, so
// eight bytes at a time (and the short end of a text as one word). Internal linkage, as in each file that includes it,
// so that it is inlined there.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// `size` bytes of `text` at `out`, 'A' to 'Z' made 'a' to 'z' and every
// other byte (those from 0x80 up included) left as it is.
// The `size` (below 8) bytes at `text` as a little-endian word, 0 above
// them: read in pieces of 4, 2 and 1 bytes, never past the text.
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

inline uint64_t AsciiLoweredWord(uint64_t w)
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

inline void CopyAsciiLowered(char* out, const char* text, size_t size)
{
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        w = AsciiLoweredWord(w);
        std::memcpy(out + i, &w, 8);
    }
    // The last 0 to 7 bytes as one word.
    const size_t rest = size - i;
    if (rest == 0)
        return;
    const uint64_t w = AsciiLoweredWord(ShortWord(text + i, rest));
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

} // namespace
