#pragma once
// "Pie Advanced Settings" of a pie item as stored in the report definition.
#include "common/config/GodNode.h"

#include <cstdint>
#include <vector>

// "Pie Advanced Settings" of a pie item.
struct PieAdvancedSettings {
    std::vector<int32_t> colors;            // 0xRRGGBB, used in turn
    bool donut = false;
    bool labelBackground = false;
    bool labelPercent = false;
    bool labelResult = false;
    bool labelValue = false;
    bool proportional = false;
    std::vector<int32_t> sectorsToDetach;   // from 1, in display order
    bool smallPie = false;
    bool threeDim = false;
    bool transparent = false;

    // Reads the node of an item; what is missing keeps the value above.
    static PieAdvancedSettings Read(const GodNode& item);
    // Replaces the node of an item.
    void Write(GodNode& item) const;
};
