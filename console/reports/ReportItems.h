#pragma once
// Report items as the item dialogs write them: each builder makes a new node
// with exactly the keys of its kind (old keys are never carried over).
// Thread-safe (no state).

#include "common/config/GodNode.h"
#include "console/reports/ReportCharts.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the diagram and table dialogs choose.
struct SummaryItemFields {
    std::string title;         // trimmed; no "name" key when empty; at most 127 bytes kept
    std::string summaryName;   // "sum", at most 127 bytes
    std::string variable;      // "var", at most 127 bytes (e.g. COUNT(srcip))
    const GodNode* savedSummary = nullptr;   // the saved summary: tuple_list, field_param, is_mapped
    int32_t tupleNum = 0;
    std::string selType = "All";   // All, Top, Bottom, Range
    uint32_t selCount = 50;
    uint32_t selFrom = 100;
    uint32_t selTo = 1000;
};

struct DiagramItemFields : SummaryItemFields {
    std::string kind;            // a name of DiagramKindTable
    int32_t color = 0xFF0000;    // 0xRRGGBB
    std::string xSort, ySort, xSens = "Ascending", ySens = "Descending";
    bool bubbleGlobal = true;
    bool bubbleDetails = false;
    bool useFrame = false;
    std::vector<SubdivInterval> intervals;        // Bubble and Multi Symbol Line
    PieAdvancedSettings pie;                      // Pie
};

// The "summary" node of an item: "path" (the tuple's tuple_path made relative to
// `installPath`, absent without one), "field_name", "src_name", "is_mapped" and "content" (copies
// of the tuple's field_param entries).
void BuildItemSummary(GodNode& summary, const SummaryItemFields& fields, const std::string& installPath);

// A "Diagram - <kind>" item; null for a kind that the table does not know.
std::unique_ptr<GodNode> MakeDiagramItem(const DiagramItemFields& fields, const std::string& installPath);
std::unique_ptr<GodNode> MakeTableItem(const SummaryItemFields& fields, const std::string& installPath);
std::unique_ptr<GodNode> MakeNotesItem(const std::string& title, const std::string& notes);
// A "Picture" item, or a "Logo" item (with "logo" 1); "source" relative to `installPath` when under it.
std::unique_ptr<GodNode> MakePictureItem(const std::string& title, const std::string& path, const std::string& align,
                                         bool logo, const std::string& installPath);
