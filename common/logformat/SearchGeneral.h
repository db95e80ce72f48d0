#pragma once
// The general search of word mode: finds the value of any field other than a
// Fixed String the way every search of the split is defined (the prefix,
// the word number, the suffix, the windowed scan of the value's format, its
// runs, and its scanner once more), for the fields and the lines that no
// lane of their own (SearchPlainValues.h, SearchOneWord.h) settles. A value
// that does not follow its key is another key's: the key is looked for
// again further on (KeyedValues.h). Internal to the log-format engine.

#include <algorithm>

#include "common/logformat/SearchHexadecimal.h"
#include "common/logformat/SearchPlainValues.h"
#include "common/logformat/SplitLine.h"
#include "common/logformat/ValueRuns.h"
#include "common/logformat/ValueScan.h"

namespace logformat_split {
namespace {

using logformat_scan::locateValue;
using logformat_scan::scanWindowed;

// For a Decimal Value, an address or a hh:mm:ss time found at a digit and
// ending at `vend`: whether the runs that make the value's end (counted
// from its start, up to the window end `we`) end there too, with no word
// separator before it. The value's runs are its own: digits (with the
// dots of a decimal) between other bytes; a decimal of any length.
__attribute__((always_inline)) inline bool endsRun(const SplitLine& ln, int format, int vend, int we)
{
    const char after = ln.m_buf[vend];
    switch (format) {
    case FF_DECIMAL:
        return (vend == we || (!isDigit(after) && after != '.')) && !ln.isSep(ln.m_buf[vend - 1]);
    case FF_IPV4: case FF_TIME_HMS:
        return vend == we || !isDigit(after);
    default:
        return false;
    }
}

// The address found by the search at `at` (three groups with their dots
// and the start of a fourth), as its value's end and the scanner make it:
// the whole fourth group, up to the window end `we` and to the 14th digit
// of the value, must be 255 or below. Returns the value's length with its
// number in ln.m_preset, 0 when the fourth group is too large (the field is
// not found), -1 when the text is not as expected (left to the general
// steps).
inline int addressFrom(SplitLine& ln, int at, int we)
{
    uint32_t number = 0;
    int i = at, digits = 0;
    for (int g = 0; g < 3; ++g) {
        uint32_t part = 0;
        const int first = i;
        while (i < we && isDigit(ln.m_buf[i])) part = part * 10 + static_cast<uint32_t>(ln.m_buf[i++] - '0');
        digits += i - first;
        if (i == first || i - first > 3 || part > 255 || i >= we || ln.m_buf[i] != '.') return -1;
        number = number * 256 + part;
        ++i;
    }
    if (i >= we || !isDigit(ln.m_buf[i])) return -1;
    uint32_t part = 0;
    for (; i < we && isDigit(ln.m_buf[i]); ++i) {
        if (part < 1000000) part = part * 10 + static_cast<uint32_t>(ln.m_buf[i] - '0');
        if (++digits == 14) {
            ++i;
            break;
        }
    }
    if (part > 255) return 0;
    ln.m_preset = static_cast<int32_t>(number * 256 + part);
    ln.m_hasPreset = true;
    return i - at;
}

// The windowed search's value in ln.m_buf[ws .. we) when it starts at ws or at
// ws + 1, for a format whose values start at a digit: its start, with its
// length in vlen; -1 when the search gives no value there (a value further
// on, or none). The windows tried are the search's own, in its order; a
// digit inside a number is none of them.
__attribute__((always_inline)) inline int valueNearStart(const SplitLine& ln, int ws, int we, int format, int& vlen)
{
    int lastLength = -1;
    for (int d = ws; d <= ws + 1 && d < we; ++d) {
        // (A digit right after a digit, or after a dot that follows a
        // digit where dots join the value's digits, starts no value.)
        if (!isDigit(ln.m_buf[d]) ||
            (d > ws && logformat_scan::insideDigitRun(ln.m_buf + ws, d - ws, logformat_scan::dotJoinsDigits(format))))
            continue;
        // Windows from q = ws (or the byte after a digit already tried) to d.
        for (int q = d == ws + 1 && isDigit(ln.m_buf[ws]) ? d : ws; q <= d; ++q) {
            const int m = (q + logformat_scan::kScanWindow < we ? q + logformat_scan::kScanWindow : we) - d;
            if (m == lastLength) continue;
            lastLength = m;
            int s = 0;
#if defined(__SSE2__)
            const int n = format == FF_DECIMAL ? decimalAt(ln.m_buf, d, m) : logformat_scan::runScanner(format, ln.m_buf + d, m, s);
#else
            const int n = logformat_scan::runScanner(format, ln.m_buf + d, m, s);
#endif
            if (n > 0) {
                vlen = n;
                if (format == FF_DATETIME_COMPACT && q + logformat_scan::kScanWindow < we && s + n == m)
                    vlen = logformat_scan::compactPastWindow(ln.m_buf + d, we - d, n);
                return d + s;
            }
        }
        lastLength = -1;
    }
    return -1;
}

// Finds the value of a field other than a Fixed String. `pos` is the scan
// position (moved back over a prefix here). True with the value in
// (start, length), length possibly 0; false when the field is not found.
// F is the field's format, known at compile time (-1: read at run time).
template <int F>
__attribute__((always_inline)) inline bool findWordValue(SplitLine& ln, const SplitStep& st, int& pos, int& start, int& length)
{
    const FieldDef& f = *st.def;
    const int format = F >= 0 ? F : st.format;
    const int prefixLength = st.prefixLength;
    const int suffixLength = st.suffixLength;
    const int base = st.baseWordNum == 'b' ? 0 : pos;  // pos is 0 at the first field
    // A value of these formats starts at its first digit, and a digit is a
    // word byte unless the separators have digits.
    const bool digitValue = st.digitValue;
    const bool hasScanner = logformat_scan::boundedScanner(format) != nullptr;

    if (prefixLength <= pos) pos -= prefixLength;
    if (pos >= ln.m_length) return false;
    int ws = pos, we = ln.m_length;

    if (st.wordNumber >= 1) {
        const int w = ln.nthWordStart(base, st.wordNumber);
        if (w < 0) return false;
        if (w >= pos) ws = w;
        ws = ws - prefixLength < pos ? pos : ws - prefixLength;
    }

    // A plain address, a "MMM dd" date or a "hh:mm:ss" time without
    // prefix and suffix has been looked for by its lane (see findValue in LineSplitter.cpp):
    // what comes here is what the lane left undecided.

    bool retry = false;
    int suffixPos = -1;
    int vstart = 0, vlen = 0;
    for (;;) {
        if (prefixLength != 0 && !retry) {
            const int p = ln.findPrefix(ws, st);
            if (p < 0) return false;
            ws = p + prefixLength;
            if (st.baseWordNum != 0 && st.wordNumber >= 0) {
                const int w = ln.nthWordStart(base, st.wordNumber);
                if (w >= 0 && ws < w) ws = ws + prefixLength < ln.m_length ? ws + prefixLength : ln.m_length;
            }
#if defined(__SSE2__)
            if (format == FF_DECIMAL && digitValue && ws < ln.m_length &&
                (suffixLength == 0 || !isDigit(f.Suffix[0]))) {
                const int n = shortNumberAt(ln, st, ws);
                if (n > 0) {
                    start = ws;
                    length = n;
                    ln.presetDigits(ws, n);
                    return true;
                }
            }
#endif
            // After a prefix only a value at the window start or one byte
            // later is taken: look there first, the whole window only when
            // there is none (a value further on sends the search to the
            // next prefix, none at all ends it).
            if (suffixLength == 0 && digitValue) {
                const int near = valueNearStart(ln, ws, we, format, vlen);
                if (near >= 0) {
                    vstart = near;
                    if (format == FF_DECIMAL) vlen = wholeDecimalLength(ln.m_buf, vstart, we, vlen);
                    break;
                }
            }
        }
        if (suffixLength != 0) {
            const int s = ln.find(retry ? suffixPos : ws, f.Suffix, suffixLength);
            if (s < 0) return false;
            we = s;
            while (we > ws && !ln.isWord(ln.m_buf[we - 1])) --we;
            suffixPos = s + suffixLength;
            if (format != FF_VARIABLE_STRING && prefixLength == 0)
                ws = wordRunStartBack(ln.m_buf, ws, we, runsBack(format), format == FF_HEXADECIMAL ? kRuns.hex : kRuns.plain);
        }
        const char* v = nullptr;
        if (we > ws) {
            if (hasScanner) {
#if defined(__SSE2__)
                if (format == FF_DECIMAL) {
                    const int at = decimalSearch(ln.m_buf, ws, we, vlen);
                    v = at >= 0 ? ln.m_buf + at : nullptr;
                } else {
                    v = scanWindowed(ln.m_buf + ws, we - ws, format, &vlen);
                }
#else
                v = scanWindowed(ln.m_buf + ws, we - ws, format, &vlen);
#endif
            } else {
                v = ln.m_buf + ws;
                vlen = we - ws;
            }
        }
        if (v == nullptr) {
            if (suffixLength == 0) return false;
            ws = suffixPos;
            continue;
        }
        vstart = static_cast<int>(v - ln.m_buf);
        // The search's windows show 16 bytes: a longer number is read whole.
        if (format == FF_DECIMAL) vlen = wholeDecimalLength(ln.m_buf, vstart, we, vlen);
        if (suffixLength != 0) {
            if (format == FF_DATETIME_COMPACT && we - (vstart + vlen) > 1) {
                // A date and time written with separators may run past the
                // search's window: its scanner reads it whole from where it
                // was found.
                int s = 0;
                const int n = logformat_scan::runScanner(format, v, std::min(we - vstart, 255), s);
                if (n > vlen && s == 0) vlen = n;
            }
            if (we - (vstart + vlen) > 1) {
                ws = vlen > 0 ? vstart + vlen : suffixPos + suffixLength;
                continue;
            }
            if (format == FF_VARIABLE_STRING) {
                const int words = ln.countWordsIn(vstart, we);
                if (st.wordCount > 0 && st.wordCount < words) {
                    vstart = ln.nthWordStart(vstart, words - st.wordCount + 1);
                } else if (st.wordCount > words && st.wordCount != -1) {
                    retry = true;
                    continue;
                }
            }
        }
        if (prefixLength == 0 || vstart == ws || vstart == ws + 1) break;
    }

    if (digitValue) {
        // The value found starts at a digit inside the window: that is
        // where the skips to the value and over separators stop.
        start = vstart;
    } else if (format == FF_VARIABLE_STRING &&
               (start = vstart < we && ln.isWord(ln.m_buf[vstart]) ? vstart : ln.nextWord(vstart)) < we &&
               ln.m_buf[start] != ';' && ln.m_buf[start] != ',' && ln.m_buf[start] != '(') {
        // The first word byte, one that text may begin with: the skip to
        // the value stops before it or on it, the skip over separators
        // on it.
        if ((st.wordCount == 1 && suffixLength == 0) || (st.wordCount == -1 && !st.last)) {
            // One word: it ends at the first byte that is no word byte
            // (or at the window end), so no separator ends it.
            const int end = ln.wordEnd(start);
            length = (end < we ? end : we) - start;
            if (length > kMaxValueLength) length = kMaxValueLength;
            return true;
        }
        if (suffixLength != 0 && st.wordCount != -1) {
            // Up to the suffix, whose search left a word byte before it.
            length = we - start;
            if (length > kMaxValueLength) length = kMaxValueLength;
            return true;
        }
    } else {
        // A hexadecimal value after a prefix is the word that follows it
        // (its letters and digits are hexadecimal digits, or it is not
        // there); searched without one, it begins a word's run.
        int i = format != FF_HEXADECIMAL ? ln.skipToValue(vstart, we, format)
                                         : hexValueFrom(ln.m_buf, vstart, we, prefixLength != 0);
        if (i < 0) return false;
        i = ln.nextWord(i);
        if (i >= we) return false;
        start = i;
    }

    if (format == FF_IPV4 && digitValue) {
        const int n = addressFrom(ln, vstart, we);
        if (n == 0) return false;
        if (n > 0) {
            length = n;
            return true;
        }
    }
    if (digitValue && start == vstart && endsRun(ln, format, vstart + vlen, we)) {
        // The value found ends where its runs end: that is where the
        // value's end is put, and its scanner finds it again, whole.
        length = vlen;
        ln.presetNumber(format, vstart, vlen);
        return true;
    }

    int end;
    if (format == FF_VARIABLE_STRING) {
        if (st.wordCount == -1) {
            if (!st.last) {
                end = ln.endOfWords(start, 1, we);
                if (end < 0) return false;
            } else {
                // The last field: the rest of the line, up to the next
                // key when its prefix names one.
                end = st.keyDelimiter != 0 ? keyedTextEnd(ln.m_buf, start, ln.m_length, st.keyDelimiter, ln.m_set)
                                           : ln.m_length;
            }
        } else if (st.wordCount > 0 && suffixLength == 0) {
            if (st.keyDelimiter != 0 && prefixLength != 0) {
                // After a key: its words, up to the next key at most.
                const int bound = keyedTextEnd(ln.m_buf, start, we, st.keyDelimiter, ln.m_set);
                end = ln.endOfWords(start, st.wordCount, bound);
                if (end < 0) end = bound;
            } else {
                end = ln.endOfWords(start, st.wordCount, we);
                if (end < 0) return false;
            }
        } else if (suffixLength == 0 && st.keyDelimiter != 0) {
            end = keyedTextEnd(ln.m_buf, start, we, st.keyDelimiter, ln.m_set);
        } else {
            end = we;
        }
    } else if (format == FF_HEXADECIMAL) {
        end = hexRunEnd(ln.m_buf, start, we);
    } else {
        end = wordRunEnd(ln.m_buf, start, we, runsForward(format), format == FF_DECIMAL);
    }
    while (end > start && ln.isSep(ln.m_buf[end - 1])) --end;
    length = end - start;
    if (length > kMaxValueLength) length = kMaxValueLength;
    // A value whose text is exactly the one the search found is found
    // again, whole, by its scanner (the date-and-time stamp excepted: its
    // scanner wants 14 bytes from the first digit), so it stands.
    if (start == vstart && length == vlen && format != FF_DATETIME_COMPACT) return true;
    if (length > 0) {
        const char* s = ln.m_buf + start;
        if (!locateValue(format, &s, &length)) return false;
        start = static_cast<int>(s - ln.m_buf);
    }
    return true;
}

// One instance of the search for each format, where the format's scanner,
// runs and skips are fixed; codes outside the table use the general one.
__attribute__((always_inline)) inline bool findWordValueOf(SplitLine& ln, const SplitStep& st, int& pos, int& start,
                                                           int& length)
{
    switch (st.format) {
    case FF_VARIABLE_STRING: return findWordValue<FF_VARIABLE_STRING>(ln, st, pos, start, length);
    case FF_DECIMAL: return findWordValue<FF_DECIMAL>(ln, st, pos, start, length);
    case FF_HEXADECIMAL: return findWordValue<FF_HEXADECIMAL>(ln, st, pos, start, length);
    case FF_IPV4: return findWordValue<FF_IPV4>(ln, st, pos, start, length);
    case FF_DATE_DMY: return findWordValue<FF_DATE_DMY>(ln, st, pos, start, length);
    case FF_DATE_MDY: return findWordValue<FF_DATE_MDY>(ln, st, pos, start, length);
    case FF_DATE_YMD: return findWordValue<FF_DATE_YMD>(ln, st, pos, start, length);
    case FF_DATETIME_COMPACT: return findWordValue<FF_DATETIME_COMPACT>(ln, st, pos, start, length);
    case FF_TIME_HMS: return findWordValue<FF_TIME_HMS>(ln, st, pos, start, length);
    case FF_DATE_DMONY: return findWordValue<FF_DATE_DMONY>(ln, st, pos, start, length);
    case FF_DATE_MONDY: return findWordValue<FF_DATE_MONDY>(ln, st, pos, start, length);
    case FF_TIMESTAMP: return findWordValue<FF_TIMESTAMP>(ln, st, pos, start, length);
    case FF_TIME_AMPM: return findWordValue<FF_TIME_AMPM>(ln, st, pos, start, length);
    case FF_DATE_DMON: return findWordValue<FF_DATE_DMON>(ln, st, pos, start, length);
    case FF_DATE_MOND: return findWordValue<FF_DATE_MOND>(ln, st, pos, start, length);
    case FF_TIME_HM: return findWordValue<FF_TIME_HM>(ln, st, pos, start, length);
    default: return findWordValue<-1>(ln, st, pos, start, length);
    }
}

// What the general search found, with the number it worked out.
struct Found {
    bool found;
    bool hasPreset;
    int start, length;
    int32_t preset;
};

// The general search from the scan position `pos`, out of line and on a
// copy of the line's state: the split's loop over the fields stays small,
// and its variables stay in registers.
// A value that does not follow its prefix is another key's (followsPrefix):
// the key's value is empty at the occurrence used, and a later occurrence of
// the key is looked at ("a k= z=q k=bob" reads bob), as when nothing was
// found after a key whose value is empty.
__attribute__((noinline)) inline Found searchGeneral(SplitLine ln, const SplitStep& st, int pos)
{
    Found r{};
    const int prefixLength = st.prefixLength;
    for (;;) {
        int at = pos;
        r.found = findWordValueOf(ln, st, at, r.start, r.length);
        if (prefixLength == 0) break;
        if (st.wordNumber > 0) {
            // At its word number after a key: the value that follows the
            // key, or none (the key's value is empty there, and the next
            // word is another key's).
            if (r.found && r.length > 0 && st.keyDelimiter != 0 && !ln.followsPrefix(st, r.start)) r.found = false;
            break;
        }
        const int from = pos >= prefixLength ? pos - prefixLength : pos;
        int used = -1;
        if (r.found) {
            if (ln.followsPrefix(st, r.start)) break;
            for (int e = r.start - prefixLength; e >= from && used < 0; --e)
                if (std::memcmp(ln.m_buf + e, *st.needle, static_cast<size_t>(prefixLength)) == 0 &&
                    (st.keyDelimiter == 0 || keyBeginsAt(ln.m_buf, e)))
                    used = e;
        } else {
            used = ln.findPrefix(from, st);
            if (used < 0) break;
            const char after = ln.m_buf[used + prefixLength];
            if (used + prefixLength < ln.m_length && !isBlank(after) && !ln.isSep(after)) break;
        }
        r.found = false;
        ln.m_hasPreset = false;
        if (used < 0) break;
        // (The search starts again after that occurrence: findWordValue
        // moves the scan position back by the prefix's length.)
        pos = used + 2 * prefixLength;
        if (pos - prefixLength >= ln.m_length) break;
    }
    r.hasPreset = ln.m_hasPreset;
    r.preset = ln.m_preset;
    return r;
}

}  // namespace
}  // namespace logformat_split
