#pragma once
// Colours as report definitions store them (0xRRGGBB) turned into the chart
// canvas's colour. Inline: chart pages call it for every row they draw.
#include "console/charts/ChartCanvas.h"

#include <cstdint>

// 0xRRGGBB to the canvas colour.
inline COLORREF ReportColour(int32_t rgb)
{
    const auto v = static_cast<uint32_t>(rgb);
    return MakeColourRef(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255));
}
