/*
 * Lists the log formats of a capture set in name order, one stream per distinct name, leaving out
 * names whose listed stream holds no records.
 */
#include "console/datamapping/FilterSelection.h"

#include "common/logformat/LogFormat.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"

#include <map>

FilterSelectionChoices ListFilterSelection(const CaptureSet& captures)
{
    FilterSelectionChoices choices;
    std::map<std::string, int32_t> firstStream;   // byte order of names
    for (int32_t i = 0; i < captures.StreamCount(); ++i) {
        const CaptureStream* stream = captures.Stream(i);
        if (!stream)
            continue;
        const LogFormat* format = stream->FieldList();
        const std::string name = format ? std::string(format->Name) : std::string();
        // Keeps the lowest index of a repeated name: streams "web", "db", "web" give db 1 and web
        // 0.
        firstStream.try_emplace(name, i);
    }
    // Taken before empty captures are dropped, so it can exceed the number of entries.
    choices.distinctNames = static_cast<int32_t>(firstStream.size());
    for (const auto& [name, index] : firstStream) {
        CaptureAnalyzer analyzer(captures.Stream(index)->CapturePath().string());
        if (analyzer.GetRecordCount() != 0)
            choices.entries.push_back({name, index});
    }
    return choices;
}
