/*
 * Counts a stream's records by opening its capture file, and builds the choice of a working stream
 * on that count. Nothing is cached, so each question reads the files anew.
 */
#include "console/results/ResultStreams.h"

#include "console/frame/ModuleServices.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"

int64_t StreamRecordCount(const CaptureStream& stream)
{
    if (stream.CapturePath().empty())
        return 0;
    CaptureFileReader reader(stream.CapturePath().string());
    return reader.GetRowCount();
}

int32_t FirstStreamWithRecords(const CaptureSet& set)
{
    // Null streams are skipped, and the search stops at the first hit, so later files are not
    // opened.
    for (int32_t i = 0; i < set.StreamCount(); ++i)
        if (const CaptureStream* stream = set.Stream(i); stream && StreamRecordCount(*stream) > 0)
            return i;
    return -1;
}

bool NoStreamHasRecords(const CaptureSet& set)
{
    return FirstStreamWithRecords(set) < 0;
}

int32_t ChooseResultStream(const CaptureSet& set)
{
    if (set.StreamCount() <= 0)
        return -1;
    // A single stream is taken without asking the hook or checking that it has records.
    if (set.StreamCount() == 1)
        return 0;
    if (const auto& hook = Modules().chooseResultStream) {
        const int32_t chosen = hook(set);
        // An index outside the set becomes -1, so callers see it as a cancelled choice.
        return chosen >= 0 && chosen < set.StreamCount() ? chosen : -1;
    }
    return FirstStreamWithRecords(set);
}

bool IsFieldMapped(const std::string& filter, const std::string& field, const std::string& source)
{
    const auto& hook = Modules().isFieldMapped;
    return hook && hook(filter, field, source);
}
