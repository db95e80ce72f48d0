#pragma once
// The report chart layer: bar charts laid out in engine code, drawn through a
// ChartCanvas, with image-map areas taken from the same layout; the diagram
// kinds and their page writers; the symbol table of the interval settings and
// the stored interval lists. Not thread-safe (one generation thread).
//
// Each part has a header of its own; this one gathers them for the report
// generation and its callers.

#include "console/reports/BarCharts.h"
#include "console/reports/ChartAreas.h"
#include "console/reports/ChartSymbols.h"
#include "console/reports/DiagramKinds.h"
#include "console/reports/MeterCharts.h"
#include "console/reports/MultiSymbolLineChart.h"
#include "console/reports/PieAdvancedSettings.h"
#include "console/reports/PieChart.h"
#include "console/reports/ReportColour.h"
#include "console/reports/ReportOutput.h"
#include "console/reports/SubdivIntervals.h"
