#pragma once
// The searches of word mode for text that is one word (after its prefix or
// at its word number) and for text up to its suffix (its last words, as in
// "sshd[" or "kernel:"). Each finds what the general search
// (SearchGeneral.h) finds for such a field, or leaves the line to it: 1 with
// the value in (start, length), 0 when the field is not found, -1 when the
// general search must decide. Internal to the log-format engine.

#include "common/logformat/SplitLine.h"

#if defined(__SSE2__)
namespace logformat_split {
namespace {

template <bool Wide>
__attribute__((always_inline)) inline int searchOneWord(SplitLine& ln, const SplitStep& st, int pos, int& start, int& length)
{
    const int prefixLength = st.prefixLength;
    int ws;
    if (prefixLength != 0) {
        if (prefixLength <= pos) pos -= prefixLength;
        if (pos >= ln.m_length) return 0;
        const int p = ln.findPrefixAfter<Wide>(pos, st);
        if (p < 0) return 0;
        ws = p + prefixLength;
    } else {
        ws = ln.bareWindowStart(st, pos);
        if (ws < 0) return 0;
    }
    if (ws >= ln.m_length) return 0;
    // The first word byte, one that text may begin with, to the end of its word.
    int s = ln.isWordAt(ws) ? ws : ln.nextWord(ws);
    if (s >= ln.m_length) return 0;
    if (ln.m_buf[s] == ';' || ln.m_buf[s] == ',' || ln.m_buf[s] == '(') {
        // Text does not begin with these ("(root)" gives "root)"): the
        // value is the word at the first byte from ws that is none of
        // them nor a blank, or the next word after it.
        int i = ws;
        while (i < ln.m_length && (isBlank(ln.m_buf[i]) || ln.m_buf[i] == ';' || ln.m_buf[i] == ',' || ln.m_buf[i] == '(')) ++i;
        if (i >= ln.m_length) return 0;
        s = ln.nextWord(i);
        if (s >= ln.m_length) return 0;
    }
    // Past the prefix's end only when no blank stands between
    // (followsPrefix); else the key's value is empty here, and the
    // general search looks for the key again further on.
    if (prefixLength != 0 && s != ws && !ln.followsPrefix(st, s)) [[unlikely]]
        return -1;
    const int end = ln.wordEnd(s);
    start = s;
    length = (end < ln.m_length ? end : ln.m_length) - s;
    if (length > kMaxValueLength) length = kMaxValueLength;
    return 1;
}

template <bool Wide>
__attribute__((always_inline)) inline int searchTextToSuffix(SplitLine& ln, const SplitStep& st, int pos, int& start, int& length)
{
    const int ws = ln.bareWindowStart(st, pos);
    if (ws < 0) return 0;
    const int s = ln.findAfter<Wide>(ws, st.def->Suffix, st.suffixLength);
    if (s < 0) return 0;
    // The text ends at its last word byte before the suffix; none there
    // sends the search to the next suffix.
    int we = s;
    while (we > ws && !ln.isWordAt(we - 1)) --we;
    if (we <= ws) return -1;
    int v;
    if (st.wordCount == 1) {
        // Its last word (there is one, as a word byte ends the text):
        // after the last byte before it that is no word byte.
        v = ws;
        for (int b = (we - 1) >> 6;; --b) {
            uint64_t m = ~ln.m_word[b];
            const int top = we - (b << 6);
            if (top < 64) m &= (uint64_t{1} << top) - 1;
            if (m != 0) {
                const int i = (b << 6) + 63 - __builtin_clzll(m);
                if (i >= ws) v = i + 1;
                break;
            }
            if ((b << 6) <= ws) break;
        }
    } else {
        int vstart = ws;
        if (st.wordCount > 0) {
            // Its last words: fewer than asked for sends the search on.
            const int words = ln.countWordsIn(ws, we);
            if (st.wordCount < words)
                vstart = ln.nthWordStart(ws, words - st.wordCount + 1);
            else if (st.wordCount > words)
                return -1;
        }
        v = vstart < we && ln.isWordAt(vstart) ? vstart : ln.nextWord(vstart);
    }
    if (v >= we || ln.m_buf[v] == ';' || ln.m_buf[v] == ',' || ln.m_buf[v] == '(') return -1;
    start = v;
    length = we - v > kMaxValueLength ? kMaxValueLength : we - v;
    return 1;
}

}  // namespace
}  // namespace logformat_split
#endif
