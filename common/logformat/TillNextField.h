#pragma once
// "Till the next field": a Variable String whose word count is "till the
// next field" reads its first word, and once the next field is found the
// value runs on up to that field's key (its prefix) or value. Internal to
// the log-format engine.

#include "common/logformat/KeyedValues.h"
#include "common/logformat/LogFormat.h"
#include "common/logformat/NeedleSearch.h"
#include "common/logformat/SplitPlan.h"

namespace logformat_split {
namespace {

using logformat_text::isBlank;

// Where a "Till the next field" value (`previous`, of step `ps`) may run to
// at most: up to the next key of the line when its prefix names a key (a
// keyed value ends at the next key or at the line's end), else `length`
// (the line's end). Out of line: once per value that runs on.
__attribute__((noinline)) inline int tillNextBound(const char* buf, int length, const SeparatorSet& set,
                                                   const FieldValue& previous, const SplitStep& ps)
{
    if (ps.keyDelimiter == 0 || ps.prefixLength == 0 || previous.length <= 0) return length;
    return keyedTextEnd(buf, previous.offset, length, ps.keyDelimiter, set);
}

// "Till the next field": the value before (`previous`, of step `ps`) runs up
// to the value of field `st` at `start` of the padded copy `buf` (`length`
// bytes), that is up to the occurrence of its prefix that the value follows
// (the value itself when it has no prefix), and never past `limit` (the key
// of a field between them that was not found, see keyOfMissingField) nor
// past the next key after a keyed value (tillNextBound), without the blanks
// and word separators before that; never shorter than it was. A keyed value
// whose next field stands before it runs on to its next key or the line's
// end. Out of line, on values only: the loop over the fields only calls it,
// and the splitter's state stays in registers.
__attribute__((noinline)) inline void growTillNext(const char* buf, int length, const SeparatorSet& set,
                                                   FieldValue& previous, const SplitStep& ps, const SplitStep& st,
                                                   int start, int limit)
{
    int end = start;
    if (st.prefixLength != 0 && st.format != FF_FIXED_STRING) {
        const int at = prefixOfValue(buf, start, *st.needle, st.prefixLength, set, st.keyDelimiter != 0);
        if (at >= 0) end = at;
    }
    const int from = previous.offset + previous.length;
    if (ps.keyDelimiter != 0) {
        const int bound = tillNextBound(buf, length, set, previous, ps);
        if (end <= from || end > bound) end = bound;
    }
    if (end > limit) end = limit;
    while (end > from && (isBlank(buf[end - 1]) || separates(set, buf[end - 1]))) --end;
    if (end <= from) return;
    const int grown = end - previous.offset;
    previous.length = grown > kMaxValueLength ? kMaxValueLength : grown;
}

// A keyed "Till the next field" value (`previous`, of step `ps`) whose next
// fields were not found: it runs on to its next key or the line's end, and
// never past `limit`. Out of line, on values only.
__attribute__((noinline, cold)) inline void growTillLineEnd(const char* buf, int length, const SeparatorSet& set,
                                                            FieldValue& previous, const SplitStep& ps, int limit)
{
    if (ps.keyDelimiter == 0) return;
    int end = tillNextBound(buf, length, set, previous, ps);
    if (end > limit) end = limit;
    const int from = previous.offset + previous.length;
    while (end > from && (isBlank(buf[end - 1]) || separates(set, buf[end - 1]))) --end;
    if (end <= from) return;
    const int grown = end - previous.offset;
    previous.length = grown > kMaxValueLength ? kMaxValueLength : grown;
}

// A field after its key that was not found while a "Till the next field"
// value (`previous`) runs on: the first occurrence of its key (`st`'s
// prefix) after that value in the padded copy `buf` (`length` bytes), where
// the value stops whatever follows it ("msg=hello big world n= size=5" reads
// "hello big world"), or `limit` when that comes first or the key is not
// there.
__attribute__((noinline, cold)) inline int keyOfMissingField(const char* buf, int length, const FieldValue& previous,
                                                             const SplitStep& st, int limit)
{
    if (st.prefixLength == 0 || st.format == FF_FIXED_STRING) return limit;
    const int at = findKey<false>(buf, length, previous.offset + previous.length, st);
    return at >= 0 && at < limit ? at : limit;
}

}  // namespace
}  // namespace logformat_split
