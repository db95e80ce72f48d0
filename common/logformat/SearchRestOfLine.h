#pragma once
// The search of word mode for text that is the rest of the line after its
// prefix, up to the next key when the prefix names one (KeyedValues.h).
// Internal to the log-format engine.

#include "common/logformat/SplitLine.h"

namespace logformat_split {
namespace {

// The general search (SearchGeneral.h) for a Variable String that is the rest of the line
// after its prefix (SplitStep::restOfLine), as in ": Accepted password
// for alice", in line rather than through the general search's call:
// its window runs from the prefix's end to the line's end, its value
// from the first word byte that text may begin with to the last byte
// that is no separator.
__attribute__((always_inline)) inline bool searchRestOfLine(SplitLine& ln, const SplitStep& st, int pos, int& start,
                                                     int& length)
{
    const int prefixLength = st.prefixLength;
    if (prefixLength <= pos) pos -= prefixLength;
    if (pos >= ln.m_length) return false;
    for (int from = pos;;) {
        const int p = ln.findPrefix(from, st);
        if (p < 0) return false;
        const int ws = p + prefixLength;
        if (ws >= ln.m_length) return false;
        int s = ln.isWord(ln.m_buf[ws]) ? ws : ln.nextWord(ws);
        if (s >= ln.m_length || ln.m_buf[s] == ';' || ln.m_buf[s] == ',' || ln.m_buf[s] == '(') {
            // Text does not begin with these: the value starts at the word
            // at the first byte that is none of them nor a blank.
            const int i = ln.skipToValue(ws, ln.m_length, FF_VARIABLE_STRING);
            if (i < 0) return false;
            s = ln.nextWord(i);
            if (s >= ln.m_length) return false;
        }
        // Past the prefix's end only when no blank stands between
        // (followsPrefix); else the key's value is empty here, and the
        // key is looked for again after it.
        if (s != ws && !ln.followsPrefix(st, s)) [[unlikely]] {
            from = p + prefixLength;
            continue;
        }
        // Up to the line's end, or to the next key when the prefix names one.
        int end = st.keyDelimiter != 0 ? keyedTextEnd(ln.m_buf, s, ln.m_length, st.keyDelimiter, ln.m_set) : ln.m_length;
        while (end > s && ln.isSep(ln.m_buf[end - 1])) --end;
        start = s;
        length = end - s > kMaxValueLength ? kMaxValueLength : end - s;
        return true;
    }
}

}  // namespace
}  // namespace logformat_split
