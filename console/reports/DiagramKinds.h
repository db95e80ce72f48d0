#pragma once
// The diagram kinds of a report item: each kind's name, page writer, depth,
// fields and icon, in the order the diagram dialog offers them. Read-only.
#include "common/config/GodNode.h"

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
