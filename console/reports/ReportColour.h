#pragma once
// Colours as report definitions store them (0xRRGGBB) turned into the chart
// canvas's colour. Inline: chart pages call it for every row they draw.
#include "console/charts/ChartCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// 0xRRGGBB to the canvas colour.
inline COLORREF ReportColour(int32_t rgb)
{
    const auto v = static_cast<uint32_t>(rgb);
    return MakeColourRef(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255));
}

// Relative luminance of a canvas colour, 0 for black to 1 for white (sRGB).
inline double ColourLuminance(COLORREF c)
{
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(RedOf(c)) + 0.7152 * linear(GreenOf(c)) + 0.0722 * linear(BlueOf(c));
}

// How far two colours stand apart, from 1 (the same) to 21 (black on white).
inline double ColourContrast(COLORREF a, COLORREF b)
{
    const double la = ColourLuminance(a), lb = ColourLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour to write text in on `background`: `preferred` when it stands out well enough
// (contrast 4.5 or more), else black or white, whichever stands out more.
inline COLORREF ReadableTextColour(COLORREF background, COLORREF preferred)
{
    if (ColourContrast(background, preferred) >= 4.5)
        return preferred;
    const COLORREF black = MakeColourRef(0, 0, 0), white = MakeColourRef(255, 255, 255);
    return ColourContrast(background, black) >= ColourContrast(background, white) ? black : white;
}

