#pragma once
// The field marks of a split line as the hit-line list takes them, formatted
// by the apply loop and by its splitter threads. They run for every line. Used by ApplyFilterEngine.cpp only.

#include "common/logformat/LogFormat.h"
#include "common/platform/LargePages.h"
#include "console/filters/SplitPipeline.h"
#include "console/logs/HitLineFiles.h"

#include <algorithm>
#include <string>

// Internal linkage, as in the one file that includes this header, so that
// the compiler treats them exactly as that file's own helpers.
namespace {

// The field marks of one line as the hit-line list takes them: the slots in
// order, up to `limit`, those with a length, until as many marks as the line
// counts values. `mark(offset, length, slot)` gets each.
template <class Mark>
void ForEachFieldMark(const ParsedLine& pl, int limit, Mark&& mark)
{
    int made = 0;
    for (int k = 0; k < limit && made < pl.count; ++k) {
        const FieldValue& v = pl.values[k];
        if (v.length > 0) {
            // A negative Decimal Value's text starts at its first digit: its
            // mark takes the sign the split read before it too ("-5" of "size=-5").
            if (v.format == FF_DECIMAL && v.value < 0 && v.offset > 0 && v.text != nullptr && v.text[-1] == '-')
                [[unlikely]] mark(v.offset - 1, v.length + 1, k);
            else
                mark(v.offset, v.length, k);
            ++made;
        }
    }
}

// After the marks of a line that a field failed: where that field failed it.
[[gnu::always_inline]] inline char* PutFailedField(char* p, const ParsedLine& pl)
{
    if (pl.failedField >= 0) [[unlikely]]
        p = PutFailedFieldMark(p, pl.failedStart, pl.failedLength, pl.failedField);
    return p;
}

// The marks of one line, up to the format's fields, as the hit-line list
// writes them, and where a field failed it.
void FormatMarks(std::string& out, const ParsedLine& pl, int fields)
{
    // Put together on the stack and appended at once: growing the string to
    // room for the longest marks and cutting it back would clear that room
    // on every line.
    char marks[kMaxFields * kMaxFieldMarkBytes + kMaxFailedFieldMarkBytes];
    fields = std::clamp(fields, 0, kMaxFields);
    char* p = marks;
    ForEachFieldMark(pl, fields, [&p](auto offset, auto length, int k) { p = PutFieldMark(p, offset, length, k); });
    p = PutFailedField(p, pl);
    out.append(marks, static_cast<size_t>(p - marks));
}

// Room for the hit-line records of every line of a batch whose lines are up
// to 255 bytes, made in one step and its pages made ready together rather
// than faulted in one by one as the records grow.
void ReserveHitLineRecords(LineBatch& b, int fields)
{
    const size_t record = kMaxHitLineHeadBytes + static_cast<size_t>(std::clamp(fields, 0, kMaxFields)) *
                                                     kMaxShortFieldMarkBytes + 2;
    const size_t bytes = b.lines.size() * record;
    if (b.marks.capacity() >= bytes)
        return;
    b.marks.reserve(bytes + bytes / 8);   // the batches that reuse it may have more lines
    large_pages::MapInForWriting(b.marks.data(), b.marks.capacity());
}

// The whole hit-line record of line `index` of a batch, its marks up to the
// format's fields; Failed: and where a field failed the line, when one did.
template <bool Failed = false>
void FormatHitLineRecord(LineBatch& b, size_t index, const ParsedLine& pl, int fields)
{
    fields = std::clamp(fields, 0, kMaxFields);
    const auto markCount = static_cast<size_t>(fields);
    // Room for the failed field's token only on the lines that have one.
    const size_t failedBytes = Failed && pl.failedField >= 0 ? kMaxFailedFieldMarkBytes : 0;
    // Lines up to 255 bytes, nearly all of them, put every mark the short way
    // without a test of each, in room for short marks only: the bits of all
    // starts and lengths are gathered (a negative one sets them all) and
    // tested once at the end.
    uint32_t bits = 0;
    AddHitLineRecord(
        b, index,
        [&](char* p) {
            ForEachFieldMark(pl, fields, [&](int32_t offset, int32_t length, int k) {
                bits |= static_cast<uint32_t>(offset | length);
                p = PutShortFieldMark(p, static_cast<uint32_t>(offset) & 0xFF, static_cast<uint32_t>(length) & 0xFF,
                                      k);
            });
            if constexpr (Failed)
                p = PutFailedField(p, pl);
            return p;
        },
        markCount * kMaxShortFieldMarkBytes + failedBytes);
    if (bits < 256) [[likely]]
        return;
    // A longer line: its record again, each mark as it comes.
    b.marks.resize(b.lines[index].recordStart);
    AddHitLineRecord(
        b, index,
        [&](char* p) {
            ForEachFieldMark(pl, fields, [&p](int32_t offset, int32_t length, int k) {
                p = PutFieldMark(p, offset, length, k);
            });
            if constexpr (Failed)
                p = PutFailedField(p, pl);
            return p;
        },
        markCount * kMaxFieldMarkBytes + failedBytes);
}

} // namespace
