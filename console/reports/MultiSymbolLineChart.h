#pragma once
// The multi-symbol line page of a report item: a line of the values with a
// marker symbol per value interval. Not thread-safe (one generation thread).
#include "common/config/GodNode.h"

#include <cstdint>

struct ReportGenContext;
struct ReportSummaryTable;

bool WriteMultiSymbolLineItem(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table,
                              uint32_t itemNumber, int dimension);
