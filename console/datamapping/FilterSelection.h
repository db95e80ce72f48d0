#pragma once
// The choices of the filter selection: which log formats ("filters") of a
// result with several capture streams produced records, and the stream that
// stands for each. Plain C++; reads the capture files' headers.

#include <cstdint>
#include <string>
#include <vector>

class CaptureSet;

struct FilterSelectionEntry {
    std::string name;     // the log format's name
    int32_t stream = 0;   // index of the first stream of that name in the set
};

struct FilterSelectionChoices {
    int32_t distinctNames = 0;                  // filters of the set, with or without records
    std::vector<FilterSelectionEntry> entries;  // those with records, names in ascending byte order
};

FilterSelectionChoices ListFilterSelection(const CaptureSet& captures);
