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

// "Till the next field": the value before (`previous`) runs up to the value
// of field `st` at `start` of the padded copy `buf`, that is up to the
// occurrence of its prefix that the value follows (the value itself when it
// has no prefix), and never past `limit` (the key of a field between them
// that was not found, see keyOfMissingField), without the blanks and word
// separators before that; never shorter than it was. Out of line, on values
// only: the loop over the fields only calls it, and the splitter's state
// stays in registers.
__attribute__((noinline)) inline void growTillNext(const char* buf, const SeparatorSet& set, FieldValue& previous,
                                                   const SplitStep& st, int start, int limit)
{
    int end = start;
    if (st.prefixLength != 0 && st.format != FF_FIXED_STRING) {
        const int at = prefixOfValue(buf, start, st.def->Prefix, st.prefixLength, set);
        if (at >= 0) end = at;
    }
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
    const int at = findNeedle<false>(buf, length, previous.offset + previous.length, st.def->Prefix, st.prefixLength);
    return at >= 0 && at < limit ? at : limit;
}

}  // namespace
}  // namespace logformat_split
