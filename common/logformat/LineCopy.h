#pragma once
// The working copy of a line for the split: a copy of the line followed by
// kPad NUL bytes, so that the scanners may read 16 or 32 bytes at a time past
// its end, and a bit mask of its bytes, 64 a block: word bytes (neither blank
// nor word separator) in word mode, the separator's bytes in separator mode.
// Here are the copy, the classification that fills the word mask and the
// walks over it (WordMask) that find word starts, word ends and word counts
// with bit operations; separator mode fills the mask itself. A copy lives on
// the splitting thread's stack; everything here is inline, as the split runs
// it for every line. Internal to the log-format engine.
// The functions here have internal linkage (an unnamed namespace), as they
// had in the splitter's own file: the compiler weighs inlining them as it
// did there.

#include <cstdint>
#include <cstring>

#include "common/logformat/LogFormat.h"
#include "common/logformat/SplitBuilds.h"
#include "common/logformat/SplitPlan.h"
#include "common/logformat/TextClass.h"

namespace logformat_split {
namespace {

using logformat_text::isBlank;

constexpr int kPad = 64;  // NUL bytes after the line in the word-mode copy

// The copy of a line that word mode works on and its word mask (separator
// mode keeps the bits of its separators there), apart from the splitter, so
// that the splitter's own members stay in registers.
struct LineCopy {
    uint64_t word[kMaxLineLength / 64 + 1];
    alignas(32) char buf[kMaxLineLength + kPad];
};

// Word bytes of buf[64 * b .. 64 * b + 64) as bits, for the padded copy
// `buf` of a line of `length` bytes and the separators `set`; bytes from the
// line's end on are NUL, so never word bytes.
inline uint64_t classifyBlock(const char* buf, int length, const SeparatorSet& set, int b)
{
    const int at = b << 6;
    if (at >= length) return 0;
#if defined(__SSE2__)
    // Word bytes are above the blank (as unsigned bytes, like isBlank's
    // test: x is 33 or more when the larger of x and 33 is x) and none
    // of the separators that are not blanks.
    const __m128i least = _mm_set1_epi8(33);
    const __m128i* p = reinterpret_cast<const __m128i*>(buf + at);
    const __m128i x0 = _mm_loadu_si128(p), x1 = _mm_loadu_si128(p + 1), x2 = _mm_loadu_si128(p + 2),
                  x3 = _mm_loadu_si128(p + 3);
    __m128i w0 = _mm_cmpeq_epi8(_mm_max_epu8(x0, least), x0), w1 = _mm_cmpeq_epi8(_mm_max_epu8(x1, least), x1),
            w2 = _mm_cmpeq_epi8(_mm_max_epu8(x2, least), x2), w3 = _mm_cmpeq_epi8(_mm_max_epu8(x3, least), x3);
    for (int s = 0; s < set.wordCount; ++s) {
        const __m128i sep = _mm_set1_epi8(set.word[s]);
        w0 = _mm_andnot_si128(_mm_cmpeq_epi8(x0, sep), w0);
        w1 = _mm_andnot_si128(_mm_cmpeq_epi8(x1, sep), w1);
        w2 = _mm_andnot_si128(_mm_cmpeq_epi8(x2, sep), w2);
        w3 = _mm_andnot_si128(_mm_cmpeq_epi8(x3, sep), w3);
    }
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(w0))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(w1))) << 16 |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(w2))) << 32 |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(w3))) << 48;
#else
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
        if (!isBlank(buf[at + i]) && !separates(set, buf[at + i])) bits |= uint64_t{1} << i;
    return bits;
#endif
}

#ifdef TESS_SPLIT_V3
// The wide build's classification (see SplitBuilds.h): built for its
// processors, and inlined into it only.

// Word bytes of the 32 bytes x as bits: above the blank (as unsigned
// bytes, like isBlank's test: x is 33 or more when the larger of x and
// 33 is x) and none of the separators that are not blanks. `first` and
// `second` hold the first two of those (a NUL where there are fewer: a
// NUL is no word byte anyway), the loop the others, up to `count`.
__attribute__((target("arch=x86-64-v3"))) inline uint64_t wordMask32(__m256i x, __m256i first,
                                                                            __m256i second,
                                                                            const SeparatorSet& set, int count)
{
    __m256i w = _mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(33)), x);
    w = _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, first), _mm256_cmpeq_epi8(x, second)), w);
    for (int s = 2; s < count; ++s)
        w = _mm256_andnot_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(set.word[s])), w);
    return static_cast<uint32_t>(_mm256_movemask_epi8(w));
}

// The 32 bytes of `line` at `at` into the copy `buf`, with any NUL among
// them noted in `nul`: their word bytes as bits (see wordMask32).
__attribute__((target("arch=x86-64-v3"), always_inline)) inline uint64_t copyHalf(char* buf, const char* line, int at,
                                                                                   const SeparatorSet& set, int count,
                                                                                   __m256i first, __m256i second,
                                                                                   __m256i& nul)
{
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + at));
    nul = _mm256_or_si256(nul, _mm256_cmpeq_epi8(x, _mm256_setzero_si256()));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + at), x);
    return wordMask32(x, first, second, set, count);
}

// Copies the n bytes (32 or more) of `line` into `buf` with its NUL
// padding and classifies them as they pass: the word mask of blocks
// 0 .. n >> 6 into `word` (the padding's bytes are no word bytes). Whole
// blocks go as two halves of 32 bytes, written to the mask at once; the
// last half of the line is its last 32 bytes, overlapping the ones
// before. The mask comes from the bytes loaded, not from the copy, whose
// reads right after its writes would wait for them. False, with `buf`
// and `word` unfinished, when a NUL is among the line's bytes.
__attribute__((target("arch=x86-64-v3"))) inline bool copyWide(char* buf, const char* line, int n,
                                                                      const SeparatorSet& set, uint64_t* word)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i nul = zero;
    // (A local: the stores into the copy could otherwise be taken to change it.)
    const int count = set.wordCount;
    const __m256i first = _mm256_set1_epi8(count > 0 ? set.word[0] : '\0');
    const __m256i second = _mm256_set1_epi8(count > 1 ? set.word[1] : '\0');
    int i = 0;
    for (; i + 64 <= n; i += 64) word[i >> 6] = copyHalf(buf, line, i, set, count, first, second, nul) |
                                            copyHalf(buf, line, i + 32, set, count, first, second, nul) << 32;
    // The block of the line's end: `rest` bytes of the line (none for a
    // line of whole blocks), from the last 32 bytes for the part past i.
    const int rest = n - i;
    if (rest > 32)
        word[i >> 6] = copyHalf(buf, line, i, set, count, first, second, nul) |
                       (copyHalf(buf, line, n - 32, set, count, first, second, nul) >> (64 - rest)) << 32;
    else if (rest > 0)
        word[i >> 6] = copyHalf(buf, line, n - 32, set, count, first, second, nul) >> (32 - rest);
    else
        word[i >> 6] = 0;
    if (!_mm256_testz_si256(nul, nul)) return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + n), zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + n + 32), zero);
    return true;
}
#endif

// The walks over the word mask of a copy: bit i of word[i >> 6] is set when
// byte i of the line is a word byte. Blocks 0 .. endBlock hold the line's
// `length` bytes and the block of its end (whose bytes from the end on are
// no word bytes); the walks read no further.
struct WordMask {
    const uint64_t* word;
    int endBlock;   // block of the byte at the line's end
    int length;     // the line's length

    // Whether the byte at i (at most the line's length) is a word byte.
    __attribute__((always_inline)) bool isWordAt(int i) const { return ((word[i >> 6] >> (i & 63)) & 1) != 0; }

    // Word bytes of block b (at most the block of the line's end).
    __attribute__((always_inline)) uint64_t wordBits(int b) const { return word[b]; }

    // Word starts of block b (a word byte whose previous byte is none).
    __attribute__((always_inline)) uint64_t wordStarts(int b) const
    {
        const uint64_t w = wordBits(b);
        const uint64_t carry = b > 0 ? word[b - 1] >> 63 : 0;
        return w & ~((w << 1) | carry);
    }

    // First word byte at or after i; the line's length when none.
    __attribute__((always_inline)) int nextWord(int i) const
    {
        if (i >= length) return length;
        int b = i >> 6;
        uint64_t m = wordBits(b) & (~uint64_t{0} << (i & 63));
        while (m == 0) {
            if (++b > endBlock) return length;
            m = wordBits(b);
        }
        return (b << 6) + __builtin_ctzll(m);
    }

    // First byte at or after i (i at most the line's length) that is not a word byte.
    __attribute__((always_inline)) int wordEnd(int i) const
    {
        int b = i >> 6;
        uint64_t m = ~wordBits(b) & (~uint64_t{0} << (i & 63));
        while (m == 0) m = ~wordBits(++b);
        return (b << 6) + __builtin_ctzll(m);
    }

    // Start of the n-th word counted from `base` (a word cut by `base` counts);
    // `base` itself for n 0 or below; -1 when there are fewer words.
    __attribute__((always_inline)) int nthWordStart(int base, int n) const
    {
        if (n <= 0) return base;
        if (base >= length) return -1;
        int b = base >> 6;
        const uint64_t here = uint64_t{1} << (base & 63);
        uint64_t m = (wordStarts(b) | (word[b] & here)) & ~(here - 1);
        for (;;) {
            for (; m != 0; m &= m - 1)
                if (--n == 0) return (b << 6) + __builtin_ctzll(m);
            if (++b > endBlock) return -1;
            m = wordStarts(b);
        }
    }

    // Words that start in [from, to) (a word cut by `from` counts).
    __attribute__((always_inline)) int countWordsIn(int from, int to) const
    {
        if (from >= to) return 0;
        int count = 0;
        int b = from >> 6;
        const uint64_t here = uint64_t{1} << (from & 63);
        uint64_t m = (wordStarts(b) | (word[b] & here)) & ~(here - 1);
        const int lastBlock = (to - 1) >> 6;
        for (;;) {
            if (b == lastBlock) {
                const int top = ((to - 1) & 63) + 1;
                if (top < 64) m &= (uint64_t{1} << top) - 1;
            }
            for (; m != 0; m &= m - 1) ++count;
            if (++b > lastBlock) return count;
            m = wordStarts(b);
        }
    }

    // End of the n-th word from `from`, bounded by `bound`; -1 with fewer words.
    __attribute__((always_inline)) int endOfWords(int from, int n, int bound) const
    {
        if (n <= 0) return from;
        const int s = nthWordStart(from, n);
        if (s < 0 || s >= bound) return -1;
        const int e = wordEnd(s);
        return e < bound ? e : bound;
    }
};

}  // namespace
}  // namespace logformat_split
