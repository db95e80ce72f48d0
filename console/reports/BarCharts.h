#pragma once
// The bar pages of a report item (vertical and horizontal): their layout, so
// that the drawing and the image map agree, the 3-D cylinder bars, the
// drawing and the page writers. Not thread-safe (one generation thread).
#include "common/config/GodNode.h"
#include "console/charts/ChartCanvas.h"

#include <cstdint>
#include <string>
#include <vector>

struct ReportGenContext;
struct ReportSummaryTable;

// The layout of one vertical bar chart page (800 x 400): where each bar, label and the plot
// lie, so that the drawing and the image map agree.
struct BarChartLayout {
    int width = 0;
    int height = 0;
    ChartRect plot;
    int titleHeight = 0;
    double maxValue = 0;
    std::vector<ChartRect> bars;
    std::vector<ChartRect> labelAreas;
};

// Vertical bars: n bars of one page on a scale 0..maxValue.
BarChartLayout LayoutVerticalBars(ChartCanvas& canvas, const GodNode& item, const ReportGenContext& ctx,
                                  const std::vector<double>& values, double maxValue);
// Horizontal bars: every row on one chart.
BarChartLayout LayoutHorizontalBars(ChartCanvas& canvas, const GodNode& item, const ReportGenContext& ctx,
                                    const std::vector<double>& values);
// The outline of a 3-D vertical bar drawn as a cylinder within `bar`: its side and the front
// halves of its bottom and top ellipses, whose vertical radius is `depth`.
std::vector<ChartPoint> CylinderOutline(const ChartRect& bar, int depth);
// Draws a cylinder bar (side, shaded right band, lighter top ellipse) of depth 3.
void DrawCylinder(ChartCanvas& canvas, const ChartRect& bar, COLORREF colour);
// Draws a laid-out bar chart (title, colour mark, plot, bars, axes and labels).
void DrawBarChart(ChartCanvas& canvas, const BarChartLayout& layout, const GodNode& item, const ReportGenContext& ctx,
                  const std::vector<double>& values, const std::vector<std::string>& labels, bool horizontal,
                  int dimension);

// The page writers of the bar kinds.
bool WriteVerticalBarItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                          uint32_t itemNumber, int dimension);
bool WriteHorizontalBarItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                            uint32_t itemNumber, int dimension);
