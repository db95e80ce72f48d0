#pragma once
// The clickable areas of a chart image and the image-map elements written
// for them.
#include "console/charts/ChartCanvas.h"

#include <string>
#include <vector>

// A clickable area of a chart image.
struct ChartArea {
    ChartRect rect;
    std::vector<ChartPoint> poly;   // a polygon area instead of `rect` when not empty
    std::string label;   // raw text (escaped when written)
    double value = 0;
};

// The area elements of a map: each alerts "<function> for<label> = <value>." (script and
// attribute escaped) and shows the label in its alt text.
std::string MakeAreaHtml(const std::vector<ChartArea>& areas, const std::string& functionText);
