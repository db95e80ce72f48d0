#pragma once
// The fixed-size text members of a format (names, prefixes, suffixes, the
// word separators) as the split reads them: their length, and the copy of a
// 64-byte name into a value's slot. Pure functions, thread-safe; inline, as
// the split calls them for every field of every line. Internal to the
// log-format engine.
// The functions here have internal linkage (an unnamed namespace), as they
// had in the splitter's own file: the compiler weighs inlining them as it
// did there.

#include <cstdint>
#include <cstring>

#include "common/logformat/SplitBuilds.h"
#include "common/logformat/TextClass.h"

namespace logformat_split {
namespace {

using logformat_text::memberLength;

// Length of a text member of 32 or 64 bytes that is usually short (a
// prefix, a suffix, the separators): the first 16 bytes at once (8 without
// SSE2), the rest byte by byte.
template <int N>
inline int textLength(const char (&text)[N])
{
#if defined(__SSE2__)
    static_assert(N >= 16);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const uint32_t nul = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())));
    if (nul != 0) return __builtin_ctz(nul);
#else
    static_assert(N >= 8);
    uint64_t word;
    std::memcpy(&word, text, 8);
    // The lowest byte flagged is the first NUL (borrows only run upwards).
    const uint64_t nul = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
    if (nul != 0) return __builtin_ctzll(nul) >> 3;
#endif
    return memberLength(text);
}

// A name member into a value's name, terminated at its last byte.
inline void copyName(char (&dst)[64], const char (&src)[64])
{
    std::memcpy(dst, src, sizeof dst);
    dst[63] = '\0';
}

#ifdef TESS_SPLIT_V3
// The wide build's copy of a name (see SplitBuilds.h), built for its
// processors and inlined into it only: 64 bytes from `src` to `dst`, 32 at
// a time.
__attribute__((target("arch=x86-64-v3"))) inline void copyName64(char* dst, const char* src)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), b);
}
#endif

}  // namespace
}  // namespace logformat_split
