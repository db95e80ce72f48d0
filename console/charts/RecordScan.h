#pragma once
// Loops over graph records in memory (a time, then its value: 8 bytes a
// record), shared by the fills: how many records lie in a time window one
// after the other, with their latest time and the sum of their values; the
// largest and smallest value of a run. Each loop is built for the baseline
// processor and, where the compiler can, for x86-64 v3 processors (AVX2,
// eight records at a time), the build chosen once at run time; both builds
// give the same answers. Thread-safe: no state but that choice.

#include "common/platform/CpuLevel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#ifdef TESS_X86_64_V3_BUILDS
#define TESS_CHART_SCAN_V3 1
#include <immintrin.h>
#endif

namespace record_scan {

// The times a run takes: lo <= t < lo + width, as unsigned differences. A
// time word is unsigned (GraphTimeWord.h): 0 and 0xFFFFFFFF, no point, never
// lie inside when lo >= 1 and lo + width <= 0xFFFFFFFF.
struct TimeWindow {
    uint32_t lo = 1;
    uint32_t width = 0;
};

inline bool Inside(int32_t t, TimeWindow w)
{
    return uint32_t(t) - w.lo < w.width;
}

// How many records from r on (at most n) lie inside the window one after the
// other; `top` widened (unsigned, as time words are) to their latest time, and
// with `sum` their values (unsigned) added to it. Four records at a time where
// SSE2 is there.
inline int64_t RunInsideBaseline(const int32_t* r, int64_t n, TimeWindow w, uint32_t& top, uint64_t* sum)
{
    int64_t m = 0;
    uint32_t latest = top;
    uint64_t total = 0;
#if defined(__SSE2__)
    if (n >= 4) {
        const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
        const __m128i lo = _mm_set1_epi32(int32_t(w.lo));
        const __m128i limit = _mm_set1_epi32(int32_t(w.width ^ 0x80000000u));
        // The latest time as a signed maximum of the times with the top bit flipped.
        __m128i high = _mm_set1_epi32(int32_t(latest ^ 0x80000000u));
        __m128i acc = _mm_setzero_si128();
        for (; m + 4 <= n; m += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * m));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * m + 4));
            const __m128i t = _mm_castps_si128(
                _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
            // Unsigned t - lo < width, as a signed comparison.
            const __m128i in = _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(t, lo), flip), limit);
            if (_mm_movemask_epi8(in) != 0xFFFF)
                break;
            const __m128i tf = _mm_xor_si128(t, flip);
            const __m128i greater = _mm_cmpgt_epi32(tf, high);
            high = _mm_or_si128(_mm_and_si128(greater, tf), _mm_andnot_si128(greater, high));
            if (sum)
                acc = _mm_add_epi64(acc, _mm_add_epi64(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32)));
        }
        alignas(16) uint32_t h[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(h), _mm_xor_si128(high, flip));
        latest = std::max({latest, h[0], h[1], h[2], h[3]});
        alignas(16) uint64_t s[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(s), acc);
        total = s[0] + s[1];
    }
#endif
    for (; m < n; ++m) {
        const int32_t t = r[2 * m];
        if (!Inside(t, w))
            break;
        latest = std::max(latest, uint32_t(t));
        total += static_cast<uint32_t>(r[2 * m + 1]);
    }
    top = latest;
    if (sum)
        *sum += total;
    return m;
}

// The largest and smallest value (unsigned) of n records, widening hi and lo.
inline void ValueRangeBaseline(const int32_t* records, size_t n, uint32_t& hi, uint32_t& lo)
{
    size_t i = 0;
#if defined(__SSE2__)
    if (n >= 4) {
        // Unsigned order as signed order of the values with the top bit flipped.
        const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
        __m128i high = _mm_set1_epi32(int32_t(hi ^ 0x80000000u));
        __m128i low = _mm_set1_epi32(int32_t(lo ^ 0x80000000u));
        for (; i + 4 <= n; i += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(records + 2 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(records + 2 * i + 4));
            const __m128i v = _mm_xor_si128(
                _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1))),
                flip);
            const __m128i greater = _mm_cmpgt_epi32(v, high);
            high = _mm_or_si128(_mm_and_si128(greater, v), _mm_andnot_si128(greater, high));
            const __m128i less = _mm_cmplt_epi32(v, low);
            low = _mm_or_si128(_mm_and_si128(less, v), _mm_andnot_si128(less, low));
        }
        alignas(16) uint32_t h[4], l[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(h), _mm_xor_si128(high, flip));
        _mm_store_si128(reinterpret_cast<__m128i*>(l), _mm_xor_si128(low, flip));
        hi = std::max({hi, h[0], h[1], h[2], h[3]});
        lo = std::min({lo, l[0], l[1], l[2], l[3]});
    }
#endif
    for (; i < n; ++i) {
        const uint32_t v = static_cast<uint32_t>(records[2 * i + 1]);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
}

#ifdef TESS_CHART_SCAN_V3
// RunInsideBaseline, eight records at a time. The times of a block are taken
// out of their records in another order than the file's: their latest and
// whether all lie inside do not depend on it, and a block with one outside
// is read record by record.
template <bool Sum>
__attribute__((target("arch=x86-64-v3"))) inline int64_t RunInsideWide(const int32_t* r, int64_t n, TimeWindow w,
                                                                       uint32_t& top, uint64_t* sum)
{
    int64_t m = 0;
    uint32_t latest = top;
    uint64_t total = 0;
    const __m256i flip = _mm256_set1_epi32(int32_t(0x80000000u));
    const __m256i lo = _mm256_set1_epi32(int32_t(w.lo));
    const __m256i limit = _mm256_set1_epi32(int32_t(w.width ^ 0x80000000u));
    __m256i high = _mm256_set1_epi32(int32_t(latest));
    __m256i acc = _mm256_setzero_si256();
    for (; m + 8 <= n; m += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 2 * m));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 2 * m + 8));
        const __m256i t = _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256i in = _mm256_cmpgt_epi32(limit, _mm256_xor_si256(_mm256_sub_epi32(t, lo), flip));
        if (_mm256_movemask_epi8(in) != -1)
            break;
        high = _mm256_max_epu32(high, t);
        if constexpr (Sum)
            acc = _mm256_add_epi64(acc, _mm256_add_epi64(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)));
    }
    __m128i h = _mm_max_epu32(_mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1));
    h = _mm_max_epu32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
    h = _mm_max_epu32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
    latest = std::max(latest, static_cast<uint32_t>(_mm_cvtsi128_si32(h)));
    if constexpr (Sum) {
        const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        total = uint64_t(_mm_cvtsi128_si64(s)) + uint64_t(_mm_extract_epi64(s, 1));
    }
    for (; m < n; ++m) {
        const int32_t t = r[2 * m];
        if (!Inside(t, w))
            break;
        latest = std::max(latest, uint32_t(t));
        if constexpr (Sum)
            total += static_cast<uint32_t>(r[2 * m + 1]);
    }
    top = latest;
    if constexpr (Sum)
        *sum += total;
    return m;
}

// ValueRangeBaseline, eight records at a time (the values in another order).
__attribute__((target("arch=x86-64-v3"))) inline void ValueRangeWide(const int32_t* records, size_t n,
                                                                     uint32_t& hi, uint32_t& lo)
{
    size_t i = 0;
    __m256i high = _mm256_set1_epi32(int32_t(hi));
    __m256i low = _mm256_set1_epi32(int32_t(lo));
    for (; i + 8 <= n; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(records + 2 * i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(records + 2 * i + 8));
        const __m256i v = _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
        high = _mm256_max_epu32(high, v);
        low = _mm256_min_epu32(low, v);
    }
    __m128i h = _mm_max_epu32(_mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1));
    h = _mm_max_epu32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
    h = _mm_max_epu32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
    __m128i l = _mm_min_epu32(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
    l = _mm_min_epu32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(1, 0, 3, 2)));
    l = _mm_min_epu32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = static_cast<uint32_t>(_mm_cvtsi128_si32(h));
    lo = static_cast<uint32_t>(_mm_cvtsi128_si32(l));
    for (; i < n; ++i) {
        const uint32_t v = static_cast<uint32_t>(records[2 * i + 1]);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
}
#endif

// Whether this processor runs the v3 loops.
inline bool WideScans()
{
    return cpu_level::RunsX86_64V3();
}

// RunInsideBaseline in the build for this processor.
inline int64_t RunInside(const int32_t* r, int64_t n, TimeWindow w, uint32_t& top, uint64_t* sum)
{
#ifdef TESS_CHART_SCAN_V3
    if (n >= 8 && WideScans())
        return sum ? RunInsideWide<true>(r, n, w, top, sum) : RunInsideWide<false>(r, n, w, top, sum);
#endif
    return RunInsideBaseline(r, n, w, top, sum);
}

// ValueRangeBaseline in the build for this processor.
inline void ValueRange(const int32_t* records, size_t n, uint32_t& hi, uint32_t& lo)
{
#ifdef TESS_CHART_SCAN_V3
    if (n >= 8 && WideScans())
        return ValueRangeWide(records, n, hi, lo);
#endif
    ValueRangeBaseline(records, n, hi, lo);
}

} // namespace record_scan
