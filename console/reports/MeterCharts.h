#pragma once
// The meter pages of a report item (linear and semi-circle): their scale,
// pointer colours and page writers. Not thread-safe (one generation thread).
#include "common/config/GodNode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct ReportGenContext;
struct ReportSummaryTable;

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
