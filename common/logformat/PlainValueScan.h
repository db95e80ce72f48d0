#pragma once
// The split's scanners of plain values: the usual texts of the usual
// formats (digits, a Decimal Value, a plain IPv4 address, "hh:mm:ss", "MMM
// dd") read from the padded copy of a line (see LineCopy.h) 16 bytes at a
// time, the digits of a number eight at a time. Each finds exactly what the
// general scanners (ValueScan.h) find for such a text, with its number where
// it works one out; it refuses (0 or -1, as each says) any other text, which
// the general steps then take. Pure and thread-safe; inline, as the split's
// lanes run them for every line. Internal to the log-format engine.
// The functions here have internal linkage (an unnamed namespace), as they
// had in the splitter's own file: the compiler weighs inlining them as it
// did there.

#include <cstdint>
#include <cstring>

#include "common/logformat/SplitBuilds.h"
#include "common/logformat/TextClass.h"
#include "common/logformat/ValueScan.h"

namespace logformat_split {
namespace {

using logformat_text::isDigit;
using logformat_text::isLetter;
using logformat_text::monthAt;

// The number of the 1 to 8 digits at p (nothing else, 8 bytes readable),
// read eight at a time: the bytes past the value shift out, zeros shift in
// as leading digits.
__attribute__((always_inline)) inline int32_t digitsValue(const char* p, int n)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    w = (w - 0x3030303030303030ull) << (8 * (8 - n));
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;
    w = (w * 10000 + (w >> 32)) & 0xFFFFFFFFull;
    return static_cast<int32_t>(w);
}

#ifdef TESS_SPLIT_V3
// The wide build's address scanner (see SplitBuilds.h): built for its
// processors, and inlined into it only.

// The byte shuffles that put the four groups of a plain address, of l1 .. l4
// digits (1 to 3 each), at the ends of four 4-byte lanes, one per group
// (0x80: a zero byte); entry ((l1-1)*3 + l2-1)*9 + (l3-1)*3 + l4-1.
struct AddressShuffles {
    alignas(16) uint8_t at[81][16];
    constexpr AddressShuffles() : at()
    {
        for (int i = 0; i < 81; ++i) {
            const int l[4] = {i / 27 + 1, i / 9 % 3 + 1, i / 3 % 3 + 1, i % 3 + 1};
            int start = 0;
            for (int g = 0; g < 4; ++g) {
                const int end = start + l[g];
                for (int j = 0; j < 4; ++j) {
                    const int from = end - 4 + j;
                    at[i][4 * g + j] = static_cast<uint8_t>(from < start ? 0x80 : from);
                }
                start = end + 1;  // after the dot
            }
        }
    }
};
inline constexpr AddressShuffles kAddressShuffles;

// A plain address at p (a digit, 16 bytes readable): four groups of one
// to three digits, each 255 or below, joined by dots, before no digit
// within the 16 bytes. Its length with its number in `value`; 0 for
// anything else. The groups are read all at once: shuffled into four
// lanes and multiplied by their digits' weights.
__attribute__((target("arch=x86-64-v3"))) inline int addressWide(const char* p, int32_t& value)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t digits = static_cast<uint32_t>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)))));
    const uint32_t dots = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('.'))));
    uint32_t rest = dots | 0x70000;
    const int dot1 = __builtin_ctz(rest);
    rest &= rest - 1;
    const int dot2 = __builtin_ctz(rest);
    rest &= rest - 1;
    const int dot3 = __builtin_ctz(rest);
    if (dot3 >= 15) return 0;
    const int end = dot3 + 1 + __builtin_ctz(~(digits >> (dot3 + 1)));
    const int l1 = dot1, l2 = dot2 - dot1 - 1, l3 = dot3 - dot2 - 1, l4 = end - dot3 - 1;
    const uint32_t head = (uint32_t{1} << dot3) - 1;
    if (((digits | dots) & head) != head || static_cast<unsigned>(l1 - 1) > 2 ||
        static_cast<unsigned>(l2 - 1) > 2 || static_cast<unsigned>(l3 - 1) > 2 ||
        static_cast<unsigned>(l4 - 1) > 2 || end >= 16)
        return 0;
    const int shape = ((l1 - 1) * 3 + l2 - 1) * 9 + (l3 - 1) * 3 + l4 - 1;
    const __m128i lanes = _mm_shuffle_epi8(
        _mm_sub_epi8(x, _mm_set1_epi8('0')),
        _mm_load_si128(reinterpret_cast<const __m128i*>(kAddressShuffles.at[shape])));
    // Per lane [0, hundreds, tens, ones]: 100 * hundreds + tens * 10 + ones.
    const __m128i pairs = _mm_maddubs_epi16(lanes, _mm_set1_epi32(0x010A6400));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi16(1));
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(groups, _mm_set1_epi32(255))) != 0) return 0;
    // The four low bytes, first group most significant.
    value = _mm_cvtsi128_si32(_mm_shuffle_epi8(groups, _mm_setr_epi8(12, 8, 4, 0, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                      -1, -1, -1, -1)));
    return end;
}
#endif

#if defined(__SSE2__)
// Digits and dots among the 16 bytes of the padded copy from i, as bits.
__attribute__((always_inline)) inline uint32_t digitBits(const char* buf, int i)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)))));
}
// Letters (A-Z, a-z) among the 16 bytes of the padded copy from i, as bits.
__attribute__((always_inline)) inline uint32_t letterBits(const char* buf, int i)
{
    // A letter with its case bit set is 'a' .. 'z'; bytes from 0x80 up are
    // below 'a' as signed bytes, so never letters.
    const __m128i x = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i)), _mm_set1_epi8(0x20));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('z' + 1)))));
}
__attribute__((always_inline)) inline uint32_t dotBits(const char* buf, int i)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('.'))));
}

// The Decimal Value scanner on the window buf[d .. d + m), d a digit
// and m at most 16: the run of digits and dots from d, cut by the window,
// is the value when it has one dot at most.
__attribute__((always_inline)) inline int decimalAt(const char* buf, int d, int m)
{
    const uint32_t dots = dotBits(buf, d);
    const uint32_t run = digitBits(buf, d) | dots;
    int length = __builtin_ctz(~run);  // at most 16: bit 16 of ~run is set
    if (length > m) length = m;
    const uint32_t inside = dots & ((uint32_t{1} << length) - 1);
    return (inside & (inside - 1)) == 0 ? length : 0;
}

// The value of the group of 1 to 3 digits at i, without a branch on its
// length (the lengths of an address's groups follow no pattern).
__attribute__((always_inline)) inline uint32_t groupAt(const char* buf, int i, int length)
{
    static constexpr uint32_t kWeight[3][4] = {{0, 1, 10, 100}, {0, 0, 1, 10}, {0, 0, 0, 1}};
    const uint32_t a = static_cast<uint32_t>(buf[i] - '0');
    const uint32_t b = static_cast<uint32_t>(buf[i + 1] - '0');
    const uint32_t c = static_cast<uint32_t>(buf[i + 2] - '0');
    return a * kWeight[0][length] + b * kWeight[1][length] + c * kWeight[2][length];
}

// A plain address at digit d: four groups of one to three digits, each
// 255 or below, joined by dots, ending before the window end `we` and
// before no digit. Its length, with its number in `value`; 0 when the
// text at d is anything else.
template <bool Wide>
__attribute__((always_inline)) inline int plainAddressAt(const char* buf, int d, int we, int32_t& value)
{
#ifdef TESS_SPLIT_V3
    if constexpr (Wide) {
        int32_t number = 0;
        const int n = addressWide(buf + d, number);
        if (n == 0 || d + n > we) return 0;
        value = number;
        return n;
    }
#endif
    const uint32_t digits = digitBits(buf, d), dots = dotBits(buf, d);
    // The first three dots end the first three groups; the fourth is the
    // run of digits after the third. Their places come from the masks at
    // once, not group after group (three bits above the 16 bytes stand
    // in for missing dots).
    uint32_t rest = dots | 0x70000;
    const int dot1 = __builtin_ctz(rest);
    rest &= rest - 1;
    const int dot2 = __builtin_ctz(rest);
    rest &= rest - 1;
    const int dot3 = __builtin_ctz(rest);
    if (dot3 >= 15) return 0;
    const int end = dot3 + 1 + __builtin_ctz(~(digits >> (dot3 + 1)));
    const int l1 = dot1, l2 = dot2 - dot1 - 1, l3 = dot3 - dot2 - 1, l4 = end - dot3 - 1;
    // Digits only between the dots, and one to three of them a group.
    const uint32_t head = (uint32_t{1} << dot3) - 1;
    if (((digits | dots) & head) != head || static_cast<unsigned>(l1 - 1) > 2 ||
        static_cast<unsigned>(l2 - 1) > 2 || static_cast<unsigned>(l3 - 1) > 2 || static_cast<unsigned>(l4 - 1) > 2)
        return 0;
    const uint32_t p1 = groupAt(buf, d, l1), p2 = groupAt(buf, d + dot1 + 1, l2), p3 = groupAt(buf, d + dot2 + 1, l3),
                   p4 = groupAt(buf, d + dot3 + 1, l4);
    if ((p1 | p2 | p3 | p4) > 255 || end >= 16 || d + end > we) return 0;
    value = static_cast<int32_t>(p1 << 24 | p2 << 16 | p3 << 8 | p4);
    return end;
}

// "hh:mm:ss" at d, the time scanner's usual text: its length 8 with the
// seconds of the day in `value` when hour, minute and second are in
// range, 0 when out of range, -1 when the text has another shape.
__attribute__((always_inline)) inline int plainTimeAt(const char* buf, int d, int32_t& value)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + d));
    const uint32_t colons = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(':'))));
    if ((digitBits(buf, d) & 0xDB) != 0xDB || (colons & 0x24) != 0x24) return -1;
    // The eight bytes at once: each byte less '0' (a colon gives 10), then
    // ten times each plus the next one; bytes 0, 3 and 6 are the numbers
    // (every byte stays below 256, so none carries into the next).
    uint64_t w;
    std::memcpy(&w, buf + d, 8);
    w -= 0x3030303030303030ull;
    const uint64_t pairs = w * 10 + (w >> 8);
    const int hour = static_cast<int>(pairs & 0xFF);
    const int minute = static_cast<int>((pairs >> 24) & 0xFF);
    const int second = static_cast<int>((pairs >> 48) & 0xFF);
    if (hour > 23 || minute > 59 || second > 59) return 0;
    value = hour * 3600 + minute * 60 + second;
    return 8;
}

// A "MMM dd" date found by the search's first window, buf[ws .. ws + 16)
// cut at `we`, whose text the value's runs and scanner leave as it is: the
// earliest month name in the window, blanks and punctuation, then the day
// (1 to 31) ending inside the window or at `we`. Its start with its length
// in `length`; -1 for any other case, which the general steps take.
__attribute__((always_inline)) inline int plainMonthDayAt(const char* buf, int ws, int we, int& length)
{
    const int end = ws + logformat_scan::kScanWindow < we ? ws + logformat_scan::kScanWindow : we;
    int m = -1;
    for (int i = ws; i + 3 <= end; ++i)
        if (logformat_scan::kMonthLead.lead[static_cast<uint8_t>(buf[i])] && monthAt(buf + i) != 0) {
            m = i;
            break;
        }
    if (m < 0) return -1;
    // The scanner seeks the day from 4 bytes before the name: no digit
    // and no ':' may stand there, nor between the name and the day.
    const int from = m - 4 > ws ? m - 4 : ws;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + from));
    const uint32_t colons = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(':'))));
    const uint32_t digits = digitBits(buf, from);
    if (digits == 0) return -1;
    const int f0 = from + __builtin_ctz(digits);
    if (f0 < m + 3 || f0 >= end || (colons & ((uint32_t{1} << (f0 - from)) - 1)) != 0) return -1;
    // The name is a run of letters of its own, followed by other bytes only
    // (f0 lies in the 16 bytes from `from`, m + 3 at most 7 bytes after it).
    if (((letterBits(buf, from) >> (m + 3 - from)) & ((uint32_t{1} << (f0 - m - 3)) - 1)) != 0) return -1;
    // The day's digits as far as the 16 bytes show them: one or two ending
    // before the window's end, the usual day, are read at once; any other
    // run one digit at a time.
    int f1 = f0 + __builtin_ctz(~(digits >> (f0 - from))), day;
    if (f1 - f0 <= 2 && f1 < end) {
        day = f1 - f0 == 1 ? buf[f0] - '0' : (buf[f0] - '0') * 10 + (buf[f0 + 1] - '0');
    } else {
        f1 = f0;
        day = 0;
        while (f1 < end && isDigit(buf[f1])) {
            if (day < 1000000) day = day * 10 + (buf[f1] - '0');
            ++f1;
        }
        if (f1 == end && f1 != we) return -1;
    }
    if (day < 1 || day > 31) return -1;
    length = f1 - m;
    return m;
}

// The first digit in buf[from .. we); -1 when none.
__attribute__((always_inline)) inline int nextDigit(const char* buf, int from, int we)
{
    for (int i = from; i < we; i += 16) {
        const uint32_t digits = digitBits(buf, i);
        if (digits != 0) {
            const int d = i + __builtin_ctz(digits);
            return d < we ? d : -1;
        }
    }
    return -1;
}

// The windowed search for a Decimal Value in buf[ws .. we): for each
// digit in turn its smallest window decides, as a window that reaches
// further only adds bytes to the run, which never turns a refused run
// into a good one. A digit inside a number starts no value.
__attribute__((always_inline)) inline int decimalSearch(const char* buf, int ws, int we, int& vlen)
{
    int p = ws;
    while (p < we) {
        uint32_t digits = digitBits(buf, p);
        int d = p;
        while (digits == 0) {
            d += 16;
            if (d >= we) return -1;
            digits = digitBits(buf, d);
        }
        d += __builtin_ctz(digits);
        if (d >= we) return -1;
        if (logformat_scan::insideDigitRun(buf + ws, d - ws, true)) {
            // Inside a number: no value starts before its end.
            p = d + __builtin_ctz(~digitBits(buf, d));
            continue;
        }
        const int q = d - (logformat_scan::kScanWindow - 1) > p ? d - (logformat_scan::kScanWindow - 1) : p;
        const int m = (q + logformat_scan::kScanWindow < we ? q + logformat_scan::kScanWindow : we) - d;
        const int n = decimalAt(buf, d, m);
        if (n > 0) {
            vlen = n;
            return d;
        }
        p = d + 1;
    }
    return -1;
}
#endif

}  // namespace
}  // namespace logformat_split
