#pragma once
// The questions the result tools ask about the streams of a result: whether a
// stream has records, which stream to work on, and whether a field's values
// are mapped. The last two go to the data-mapping hooks of ModuleServices and
// have plain answers when those are not installed. UI thread only.

#include <cstdint>
#include <string>

class CaptureSet;
class CaptureStream;

// Number of whole records in the stream's capture file (0 when it cannot be read).
int64_t StreamRecordCount(const CaptureStream& stream);
// Index of the first stream of `set` with records; -1 when none has any.
int32_t FirstStreamWithRecords(const CaptureSet& set);
// True when no stream of `set` has records.
bool NoStreamHasRecords(const CaptureSet& set);
// The stream a result tool works on: 0 for a single stream, else the
// chooseResultStream hook's answer (-1: cancelled), without a hook the first
// stream with records (-1 when none).
int32_t ChooseResultStream(const CaptureSet& set);
// Whether a mapping rule rewrites `field` of `filter` for `source` (the
// isFieldMapped hook; false without one).
bool IsFieldMapped(const std::string& filter, const std::string& field, const std::string& source);
