#pragma once
// The needle search of the split: the first place of a field's prefix,
// suffix or fixed text in the padded copy of a line (see LineCopy.h), 16
// bytes at a time, 32 in the wide build, reading into the copy's NUL padding
// but never taking a place past the line's end. Pure and thread-safe;
// inline, as the split runs it for most fields of every line. Internal to
// the log-format engine.
// The functions here have internal linkage (an unnamed namespace), as they
// had in the splitter's own file: the compiler weighs inlining them as it
// did there.

#include <cstdint>
#include <cstring>

#include "common/logformat/SplitBuilds.h"

namespace logformat_split {
namespace {

#ifdef TESS_SPLIT_V3
// The wide build's search (see SplitBuilds.h): built for its processors, and
// used by its lanes only.
// find in the padded copy `buf`, from `from` to the last possible start
// `last`, 32 bytes at a time: candidates have the needle's first and last
// byte in place, and one compare of 16 bytes checks a needle of up to 16.
__attribute__((target("arch=x86-64-v3"))) inline int findWide(const char* buf, int from, int last,
                                                                     const char* needle, int needleLength)
{
    const __m256i first = _mm256_set1_epi8(needle[0]);
    if (needleLength == 1) {
        for (int i = from; i <= last; i += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + i));
            const uint32_t hits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, first)));
            if (hits != 0) {
                const int at = i + __builtin_ctz(hits);
                return at <= last ? at : -1;
            }
        }
        return -1;
    }
    const __m256i final = _mm256_set1_epi8(needle[needleLength - 1]);
    const __m128i whole = _mm_loadu_si128(reinterpret_cast<const __m128i*>(needle));
    const uint32_t want = needleLength < 16 ? (uint32_t{1} << needleLength) - 1 : 0xFFFF;
    for (int i = from; i <= last; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + i));
        const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + i + needleLength - 1));
        uint32_t hits = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(z, final))));
        for (; hits != 0; hits &= hits - 1) {
            const int at = i + __builtin_ctz(hits);
            if (at > last) return -1;
            if (needleLength <= 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + at));
                const uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, whole)));
                if ((same & want) == want) return at;
                continue;
            }
            int k = 1;
            while (k < needleLength - 1 && buf[at + k] == needle[k]) ++k;
            if (k >= needleLength - 1) return at;
        }
    }
    return -1;
}
#endif

// First occurrence of the needle (its first needleLength bytes, a text
// member of a field) in the line of `length` bytes whose padded copy is
// `buf`, at or after `from`; -1 when none.
// W: the wide build's search, 32 bytes at a time (its lanes only).
template <bool W = false>
__attribute__((always_inline)) inline int findNeedle(const char* buf, int length, int from, const char (&needle)[64],
                                                     int needleLength)
{
    if (from > length) return -1;
    if (needleLength <= 0) return from;
    const int last = length - needleLength;  // last possible start
    if (from > last) return -1;
#ifdef TESS_SPLIT_V3
    if constexpr (W) return findWide(buf, from, last, needle, needleLength);
#endif
#if defined(__SSE2__)
    // Candidates have the needle's first and last byte in place; the
    // loads stay within the copy's NUL padding.
    const __m128i first = _mm_set1_epi8(needle[0]);
    if (needleLength == 1) {
        for (int i = from; i <= last; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
            const uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, first)));
            if (hits != 0) {
                const int at = i + __builtin_ctz(hits);
                return at <= last ? at : -1;
            }
        }
        return -1;
    }
    const __m128i final = _mm_set1_epi8(needle[needleLength - 1]);
    // A candidate of a needle of up to 16 bytes is checked whole, with
    // one compare of 16 bytes.
    const __m128i whole = _mm_loadu_si128(reinterpret_cast<const __m128i*>(needle));
    const uint32_t want = needleLength < 16 ? (uint32_t{1} << needleLength) - 1 : 0xFFFF;
    for (int i = from; i <= last; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + needleLength - 1));
        uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(z, final))));
        for (; hits != 0; hits &= hits - 1) {
            const int at = i + __builtin_ctz(hits);
            if (at > last) return -1;
            if (needleLength <= 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + at));
                const uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, whole)));
                if ((same & want) == want) return at;
                continue;
            }
            int k = 1;
            while (k < needleLength - 1 && buf[at + k] == needle[k]) ++k;
            if (k >= needleLength - 1) return at;
        }
    }
    return -1;
#else
    const char* p = buf + from;
    const char* const end = buf + last;
    while (p <= end) {
        p = static_cast<const char*>(std::memchr(p, static_cast<unsigned char>(needle[0]), static_cast<size_t>(end - p + 1)));
        if (p == nullptr) return -1;
        int k = 1;
        while (k < needleLength && p[k] == needle[k]) ++k;
        if (k == needleLength) return static_cast<int>(p - buf);
        ++p;
    }
    return -1;
#endif
}

}  // namespace
}  // namespace logformat_split
