#pragma once
// The byte orders of COUNT's words: little-endian words as the capture records
// and the result file hold them, and big-endian readings of key bytes, whose
// numbers order keys as their bytes do.
// Thread-safe: plain functions over the caller's bytes.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <cstdint>

namespace summary_count {
namespace {

inline void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline int32_t LoadLE32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

// Big-endian reading of four key bytes: comparing these numbers orders keys
// as their bytes do.
inline uint64_t BigEndian32(const uint8_t* p)
{
    return uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | uint64_t{p[3]};
}

inline void PutBigEndian32(uint8_t* p, uint64_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace
}  // namespace summary_count
