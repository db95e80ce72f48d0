#pragma once
// Hashing, equality and order of the bytes of COUNT's keys (texts, and the
// words of several fields one after the other).
// Thread-safe: plain functions over the caller's bytes.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace summary_count {
namespace {

// Texts order by unsigned bytes, a prefix before the longer text; equal-length
// byte keys thus order as ByteKey::Less does.
inline bool BytesLess(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return c < 0 || (c == 0 && a.size() < b.size());
}

inline uint64_t HashBytes(const uint8_t* p, size_t n)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ (w * 0xBF58476D1CE4E5B9ull)) * 0x94D049BB133111EBull;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ (w * 0xBF58476D1CE4E5B9ull)) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// Equality of two keys of `n` bytes, with the usual lengths of keys of two to
// four fields compared without a library call.
inline bool SameKey(const uint8_t* a, const uint8_t* b, size_t n)
{
    switch (n) {
    case 8: return std::memcmp(a, b, 8) == 0;
    case 12: return std::memcmp(a, b, 12) == 0;
    case 16: return std::memcmp(a, b, 16) == 0;
    default: return std::memcmp(a, b, n) == 0;
    }
}

// The first eight bytes of a key as a big-endian number: comparing these
// numbers orders keys as their bytes do, as far as those bytes go.
inline uint64_t KeyPrefix(std::string_view key)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v = v << 8 | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0);
    return v;
}

}  // namespace
}  // namespace summary_count
