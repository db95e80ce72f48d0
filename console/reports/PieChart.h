#pragma once
// The pie page of a report item: its layout (sectors, legend, side labels),
// its drawing on a chart canvas and its page writer. Not thread-safe (one
// generation thread).
#include "common/config/GodNode.h"
#include "console/charts/ChartCanvas.h"
#include "console/reports/PieAdvancedSettings.h"

#include <cstdint>
#include <string>
#include <vector>

struct ReportGenContext;
struct ReportSummaryTable;

// A pie draws at most this many sectors: with more rows, the kMaxPieSectors - 1 largest values
// keep a sector each and the others share the last one, "Others (n values)", so that the
// sectors, their labels and the legend stay readable whatever the number of values.
inline constexpr size_t kMaxPieSectors = 16;

// The sectors of a pie: the rows in their display order, or, with more rows than
// `maxSectors`, at most maxSectors - 1 of the largest ones, in display order, followed by the
// sector of the rest. Rows of the same value as the largest one left out are left out with it
// (unless none would be kept; then the earlier rows are kept among equal values).
struct PieRows {
    std::vector<double> values;
    std::vector<std::string> labels;
    size_t folded = 0;   // rows drawn together in the last sector; 0 when each has its own
};
PieRows FoldPieRows(const std::vector<double>& values, const std::vector<std::string>& labels,
                    size_t maxSectors = kMaxPieSectors);
// The legend text of the sector of the rest: "Others (397 values)".
std::string PieOthersLabel(size_t folded);

// The layout of a pie page: the numbers of the pie rule and each sector's polygon.
struct PieLayout {
    int extra = 80;
    int parts = 0;
    int radius = 200;
    int centreX = 400;
    int centreY = 290;
    int legendY = 580;
    int legendHeight = 0;
    int height = 0;
    std::string labelFormat;
    std::vector<int> depths;
    std::vector<COLORREF> colours;
    std::vector<int> opacities;
    std::vector<std::vector<ChartPoint>> sectors;
    std::vector<ChartRect> legendBoxes;   // the whole legend entry (box and text)
    std::vector<std::string> legendTexts; // each entry's label, cut to a line of the legend (CutTextToWidth)
    // Sector labels on both sides of the pie (none when the label format is empty): the box of
    // each sector's label text, on the side of the sector's middle, the boxes of one side in
    // the order of their sectors' heights and apart from each other, kept between labelTop and
    // labelBottom; and the line joining each sector's edge to its label.
    // A label too wide for its place is cut there and keeps its value's digest (CutTextToWidth).
    int labelTop = 100;
    int labelBottom = 0;
    std::vector<std::string> labelTexts;
    std::vector<ChartRect> labelBoxes;
    std::vector<bool> labelOnRight;
    std::vector<std::vector<ChartPoint>> joinLines;
};
// `othersLast`: the last sector is the one of the rest, drawn light grey whatever the palette.
PieLayout LayoutPie(ChartCanvas& canvas, const ReportGenContext& ctx, const PieAdvancedSettings& settings,
                    const std::vector<double>& values, const std::vector<std::string>& labels,
                    bool othersLast = false);
void DrawPie(ChartCanvas& canvas, const PieLayout& layout, const GodNode& item, const ReportGenContext& ctx,
             const PieAdvancedSettings& settings, const std::vector<double>& values,
             const std::vector<std::string>& labels);
bool WritePieItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table, uint32_t itemNumber,
                  int dimension);
