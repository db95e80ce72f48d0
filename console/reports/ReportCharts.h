#pragma once
// The report chart layer: bar charts laid out in engine code, drawn through a
// ChartCanvas, with image-map areas taken from the same layout; the diagram
// kinds and their page writers; the symbol table of the interval settings and
// the stored interval lists. Not thread-safe (one generation thread).

#include "common/config/GodNode.h"
#include "console/charts/ChartCanvas.h"
#include "console/reports/ReportOutput.h"

#include <cstdint>
#include <string>
#include <vector>

struct ReportGenContext;
struct ReportSummaryTable;

// A diagram kind: its name, page writer (null: not drawn by this version) and depth (1 flat).
using DiagramWriter = bool (*)(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                               uint32_t itemNumber, int dimension);
struct DiagramKind {
    const char* name;
    DiagramWriter writer;
    int dimension;
    int fields;   // fields of the variable
    int image;    // icon number of the definition view
};
// The eight kinds in the order the diagram dialog offers them.
const std::vector<DiagramKind>& DiagramKindTable();
// The kind of that exact name, or null.
const DiagramKind* FindDiagramKind(const std::string& name);

// Symbol table of the interval settings: 19 names with their shape codes.
std::string SymbolName(int index);
int32_t SymbolShape(int index);
int SymbolIndex(const std::string& name);   // -1 when no name matches exactly
std::vector<std::string> ListSymbolNames();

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

// The scale of a meter: min and max of the values (truncated), step (max - min + 9) / 10 or 1;
// the scale runs from min to min + 10 steps. 64-bit so that no step wraps.
struct MeterScale {
    int64_t min = 0;
    int64_t max = 0;
    int64_t step = 1;
    int64_t End() const { return min + 10 * step; }
};
MeterScale ComputeMeterScale(const std::vector<double>& values);
// The pointer colour of row i (0xRRGGBB).
int32_t MeterColour(size_t row);
bool WriteLinearMeterItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                          uint32_t itemNumber, int dimension);
bool WriteSemiCircleMeterItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                              uint32_t itemNumber, int dimension);

// The interval of a value among intervals (the last one that holds it), or -1.
int IntervalOf(const std::vector<SubdivInterval>& intervals, double value);
// The label of an interval: "> min" when max is -1, else "min-max".
std::string IntervalLabel(const SubdivInterval& interval);
// Draws a marker symbol (a shape code of the symbol table) centred at (x, y).
void DrawSymbol(ChartCanvas& canvas, int32_t shape, int x, int y, int size, int32_t fillRgb, int32_t edgeRgb);
bool WriteMultiSymbolLineItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                              uint32_t itemNumber, int dimension);

// 0xRRGGBB to the canvas colour.
COLORREF ReportColour(int32_t rgb);

// A clickable area of a chart image.
struct ChartArea {
    ChartRect rect;
    std::vector<ChartPoint> poly;   // a polygon area instead of `rect` when not empty
    std::string label;   // raw text (escaped when written)
    double value = 0;
};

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

// The area elements of a map: each alerts "<function> for<label> = <value>." (script and
// attribute escaped) and shows the label in its alt text.
std::string MakeAreaHtml(const std::vector<ChartArea>& areas, const std::string& functionText);

// The page writers of the bar kinds.
bool WriteVerticalBarItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                          uint32_t itemNumber, int dimension);
bool WriteHorizontalBarItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                            uint32_t itemNumber, int dimension);
