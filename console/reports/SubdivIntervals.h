#pragma once
// The value intervals of "Bubble Subdiv Infos" / "Multi Symbol Subdiv Infos":
// one interval, the stored list of an item, and which interval holds a value.
// Not thread-safe (reads and writes the item's nodes).
#include "common/config/GodNode.h"

#include <cstdint>
#include <string>
#include <vector>

// One value interval of "Bubble Subdiv Infos" / "Multi Symbol Subdiv Infos".
struct SubdivInterval {
    int32_t minimum = 0;
    int32_t maximum = -1;             // -1: no upper bound
    bool isImage = false;
    std::string imageFile;            // stored form
    int32_t symbol = 0;               // 0..18
    int32_t symbolSize = 5;
    int32_t fillColor = 0xFF0000;     // 0xRRGGBB, 0xFF000000 transparent
    int32_t edgeColor = 0;
};
// Reads the list under `key` of an item; none when missing or not a list. With an install path,
// picture paths stored relative to it come back absolute.
std::vector<SubdivInterval> ReadSubdivIntervals(const GodNode& item, const std::string& key,
                                                const std::string& installPath = std::string());
// Replaces the list under `key` of an item. With an install path, a picture path that lies under
// it is stored relative to it (".\templates\images\star.png").
void WriteSubdivIntervals(GodNode& item, const std::string& key, const std::vector<SubdivInterval>& intervals,
                          const std::string& installPath = std::string());

// The interval of a value among intervals (the last one that holds it), or -1.
int IntervalOf(const std::vector<SubdivInterval>& intervals, double value);
// The label of an interval: "> min" when max is -1, else "min-max".
std::string IntervalLabel(const SubdivInterval& interval);
