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
    // Sector labels on both sides of the pie (none when the label format is empty): the box of
    // each sector's label text, on the side of the sector's middle, the boxes of one side in
    // the order of their sectors' heights and apart from each other, kept between labelTop and
    // labelBottom; and the line joining each sector's edge to its label.
    int labelTop = 100;
    int labelBottom = 0;
    std::vector<std::string> labelTexts;
    std::vector<ChartRect> labelBoxes;
    std::vector<bool> labelOnRight;
    std::vector<std::vector<ChartPoint>> joinLines;
};
PieLayout LayoutPie(ChartCanvas& canvas, const ReportGenContext& ctx, const PieAdvancedSettings& settings,
                    const std::vector<double>& values, const std::vector<std::string>& labels);
void DrawPie(ChartCanvas& canvas, const PieLayout& layout, const GodNode& item, const ReportGenContext& ctx,
             const PieAdvancedSettings& settings, const std::vector<double>& values,
             const std::vector<std::string>& labels);
bool WritePieItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table, uint32_t itemNumber,
                  int dimension);
