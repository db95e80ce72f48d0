#pragma once
// Bubble diagrams: the points of two summary fields (distinct values as
// positions, labels per position), value intervals drawn as symbols, the
// global page and the detail pages of 40 x 40 cells of 15 x 15 pixels, and
// the image-map circles of every point. Not thread-safe (one generation thread).

#include "common/config/GodNode.h"
#include "console/charts/ChartCanvas.h"

#include <cstdint>
#include <string>
#include <vector>

struct ReportGenContext;
struct ReportSummaryTable;

struct BubblePoint {
    int32_t x = 0;        // position 1.. on the X axis
    int32_t y = 0;        // position 1.. on the Y axis
    uint32_t value = 0;   // the row's result
};

struct BubbleData {
    std::vector<BubblePoint> points;
    int32_t xCount = -1;   // distinct X values + 1 (position 0 carries no point)
    int32_t yCount = -1;
    std::vector<std::string> xLabels;   // by position (0 included); empty in a subset
    std::vector<std::string> yLabels;
};

// The points of the table's rows: column 0 on X and column 1 on Y (swapped with `swap`), each
// axis's distinct values numbered 1, 2 ... in ascending unsigned order; labels formatted.
BubbleData BuildBubbleData(ReportGenContext& ctx, const ReportSummaryTable& table, bool swap);
// The points with vMin <= value <= vMax (unsigned bounds) and xFrom < x <= xTo, x made relative.
BubbleData SelectBubblePoints(const BubbleData& data, int64_t xFrom, int64_t xTo, uint32_t vMin, uint32_t vMax);
// "COUNT(user)" gives "COUNT", "MAX(LENGTH(url))" gives "MAX(LENGTH".
std::string ShortBubbleSource(const std::string& source);

// A drawn point with its pixel centre.
struct BubbleMark {
    ChartPoint centre;
    int32_t x = 0;   // positions in the whole diagram
    int32_t y = 0;
    uint32_t value = 0;
};
// The area circles (radius 5) of drawn points: alt and an alert of the combination, escaped.
std::string MakeBubbleAreas(const BubbleData& labelled, const std::vector<BubbleMark>& marks, const std::string& source);

// The page writer of the "Bubble" kind.
bool WriteBubbleItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table, uint32_t itemNumber,
                     int dimension);
