#pragma once
// The searches of word mode for the usual shapes of plain values, each
// searched straight away, 16 bytes at a time where it can: a short number
// right after its prefix ("port 22", "[1234]"), an IPv4 address (alone or
// right after its prefix), a "MMM dd" date and a "hh:mm:ss" time. Each
// finds what the general search (SearchGeneral.h) finds for its shape, or
// leaves the line to it. Internal to the log-format engine.

#include "common/logformat/SplitLine.h"

#if defined(__SSE2__)
namespace logformat_split {
namespace {

// The lanes of plain values: each finds what the general search finds for its shape of
// field, 1 with the value in (start, length), 0 when the field is not
// found, -1 when the general search must decide. `pos` is the scan
// position.

// A short number right after the prefix, as in "port 22" or "[1234]", at
// ws (inside the line): its 1 to 8 digits end before a byte that is no
// dot, or right at the suffix, which its search then finds there. The
// search's windows, the value's runs and the conversion all take such
// digits whole. Their count; 0 for any other text.
__attribute__((always_inline)) inline int shortNumberAt(const SplitLine& ln, const SplitStep& st, int ws)
{
    const int n = __builtin_ctz(~digitBits(ln.m_buf, ws));
    if (n < 1 || n > 8) return 0;
    const int suffixLength = st.suffixLength;
    const char* suffix = st.def->Suffix;
    if (suffixLength == 0) return ln.m_buf[ws + n] != '.' ? n : 0;
    const bool atSuffix = ws + n + suffixLength <= ln.m_length && ln.m_buf[ws + n] == suffix[0] &&
                          (suffixLength == 1 ||
                           std::memcmp(ln.m_buf + ws + n + 1, suffix + 1, static_cast<size_t>(suffixLength - 1)) == 0);
    return atSuffix ? n : 0;
}

template <bool Wide>
__attribute__((always_inline)) inline int searchDecimalAfterPrefix(SplitLine& ln, const SplitStep& st, int pos, int& start, int& length)
{
    const FieldDef& f = *st.def;
    const int prefixLength = st.prefixLength;
    if (prefixLength <= pos) pos -= prefixLength;
    if (pos >= ln.m_length) return 0;
    for (int from = pos;;) {
        const int p = from == pos ? ln.findPrefixAfter<Wide>(from, st) : ln.findPrefix<Wide>(from, st);
        if (p < 0) return 0;
        const int ws = p + prefixLength;
        if (ws >= ln.m_length) return 0;
        const int n = shortNumberAt(ln, st, ws);
        if (n > 0) {
            start = ws;
            length = n;
            ln.presetDigits(ws, n);
            return 1;
        }
        if (isDigit(ln.m_buf[ws])) return -1;
        if (st.suffixLength == 0) {
            // A value of the search starts at ws or one byte later, or
            // the search goes on to the next prefix when it sees one
            // further on, else the field is not found.
            if (isDigit(ln.m_buf[ws + 1]) || ln.findPrefix<Wide>(ws, st) >= 0) return -1;
            return 0;
        }
        // Up to the suffix: a window without a digit ("[UFW BLOCK]")
        // sends the search on to the next prefix after the suffix.
        const int s = ln.find<Wide>(ws, f.Suffix, st.suffixLength);
        if (s < 0) return 0;
        int we = s;
        while (we > ws && !ln.isWordAt(we - 1)) --we;
        if (we > ws && nextDigit(ln.m_buf, ws, we) >= 0) return -1;
        from = s + st.suffixLength;
    }
}

template <bool Wide>
__attribute__((always_inline)) inline int searchAddress(SplitLine& ln, const SplitStep& st, int pos, int& start, int& length)
{
    const int ws = ln.bareWindowStart(st, pos);
    if (ws < 0) return 0;
    // The search tries the digits in turn from the window start; at the
    // first one, a plain address is found, whole.
    const int d = nextDigit(ln.m_buf, ws, ln.m_length);
    if (d < 0) return 0;
    const int n = ln.plainAddressAt<Wide>(d, ln.m_length);
    if (n <= 0) return -1;
    start = d;
    length = n;
    return 1;
}

// A plain address right at the end of the prefix, as in "from 10.1.2.3":
// the search's first window there begins with it, and its scanner and
// the address's end take it whole. Anything else at the prefix's end is
// left to the general search.
template <bool Wide>
__attribute__((always_inline)) inline int searchAddressAfterPrefix(SplitLine& ln, const SplitStep& st, int pos, int& start, int& length)
{
    const int prefixLength = st.prefixLength;
    if (prefixLength <= pos) pos -= prefixLength;
    if (pos >= ln.m_length) return 0;
    const int p = ln.findPrefixAfter<Wide>(pos, st);
    if (p < 0) return 0;
    const int ws = p + prefixLength;
    if (ws >= ln.m_length) return 0;
    if (!isDigit(ln.m_buf[ws])) {
        // No address at the prefix ("from unknown[10.1.2.3]"): the search
        // takes one a byte later, or goes on to the next prefix when it
        // sees one further on; else the field is not found.
        if (isDigit(ln.m_buf[ws + 1]) || ln.findPrefix<Wide>(ws, st) >= 0) return -1;
        return 0;
    }
    const int n = ln.plainAddressAt<Wide>(ws, ln.m_length);
    if (n <= 0) return -1;
    start = ws;
    length = n;
    return 1;
}

template <bool Wide>
__attribute__((always_inline)) inline int searchMonthDay(SplitLine& ln, const SplitStep& st, int pos, int& start, int& length)
{
    const int ws = ln.bareWindowStart(st, pos);
    if (ws < 0) return 0;
    // The search's first window at ws is the one tried when a digit
    // stands in its 16 bytes, as the day found there does; no digit at
    // all means no date.
    int n = 0;
    const int at = plainMonthDayAt(ln.m_buf, ws, ln.m_length, n);
    if (at < 0) return nextDigit(ln.m_buf, ws, ln.m_length) < 0 ? 0 : -1;
    start = at;
    length = n;
    return 1;
}

template <bool Wide>
__attribute__((always_inline)) inline int searchTime(SplitLine& ln, const SplitStep& st, int pos, int& start, int& length)
{
    const int ws = ln.bareWindowStart(st, pos);
    if (ws < 0) return 0;
    const int we = ln.m_length;
    // The search tries the digits in turn; the time scanner reads at most
    // 8 bytes, so all windows of a digit that show 8 bytes or more give
    // one result. Near the window end the general search takes over.
    for (int p = ws;;) {
        const int d = nextDigit(ln.m_buf, p, we);
        if (d < 0) return 0;
        const int q = d - (logformat_scan::kScanWindow - 1) > p ? d - (logformat_scan::kScanWindow - 1) : p;
        const int m = (q + logformat_scan::kScanWindow < we ? q + logformat_scan::kScanWindow : we) - d;
        if (m < 8) return -1;
        int n = ln.plainTimeAt(d);
        if (n < 0) {
            int s = 0;
            n = logformat_scan::timeHmsIn(ln.m_buf + d, m, s);
            if (n > 0) ln.presetNumber(FF_TIME_HMS, d, n);
        }
        if (n > 0) {
            if (d + n == we || !isDigit(ln.m_buf[d + n])) {
                start = d;
                length = n;
                return 1;
            }
            ln.m_hasPreset = false;
            return -1;
        }
        // The next digit that begins a number (a time never starts
        // inside one).
        p = d + 1;
        while (p < we && isDigit(ln.m_buf[p])) ++p;
    }
}

}  // namespace
}  // namespace logformat_split
#endif
