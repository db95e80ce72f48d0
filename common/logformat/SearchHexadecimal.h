#pragma once
// A Hexadecimal Value in word mode: where it starts and where it ends. After
// a prefix it is the word that follows the prefix (its letters and digits
// are hexadecimal digits, or the value is not there); searched without one,
// it begins a word's run. It is its whole run of hexadecimal digits after a
// "0x" that stands before them, as separator mode reads it: no digit count
// cuts it (a hash stays whole). Internal to the log-format engine.

#include "common/logformat/ValueRuns.h"
#include "common/logformat/ValueScan.h"

namespace logformat_split {
namespace {

// The first byte of the hexadecimal value that the general search found in
// the window at `from` (before `end`) of the padded copy `buf`: after a
// prefix (`afterPrefix`), the first hexadecimal digit of the word that
// follows it; without one, the first that begins a word's run. -1 when none.
inline int hexValueFrom(const char* buf, int from, int end, bool afterPrefix)
{
    return afterPrefix ? logformat_scan::hexValueStart(buf, from, end) : logformat_scan::hexValueSearch(buf, from, end);
}

// End of a Hexadecimal Value that starts at `start` (see hexValueEnd): its
// run of hexadecimal digits, after a "0x" or "0X" that stands before them;
// never beyond `end`. No digit count cuts it: a long hexadecimal value (a
// hash) stays whole.
inline int hexRunEnd(const char* buf, int start, int end)
{
    if (start >= end) return start;
    if (logformat_text::isHexDigit(buf[start])) return logformat_scan::hexValueEnd(buf, start, end);
    // Not at a hexadecimal digit (the skip over word separators passed it):
    // the first run, which the narrowing then refuses.
    uint8_t previous = runClass(buf[start], kRuns.hex);
    for (int i = start + 1; i < end; ++i) {
        const uint8_t c = runClass(buf[i], kRuns.hex);
        if (c != previous && previous != kOther) return i;
        previous = c;
    }
    return end;
}

}  // namespace
}  // namespace logformat_split
