#pragma once
// The widget-free part of the graph list: its rows (graph copies in chart
// folders and declared graphs of graph/Graph_List), the checks that refuse a
// delete, the deletion of a graph copy and the declaration of graphs.
// Free functions; UI thread only (they read the configuration tree).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class GodNode;

struct GraphListRow {
    std::string name;
    std::string chart;         // chart folder name; empty for a declared graph
    std::string type;          // "Event", "Decimal", "IP Addr", "String", "Error", "Unknown" or ""
    std::string modified;      // "%a %b %d %H:%M:%S %Y", "Unknow" or ""
    std::string size;          // FormatKbytes, "Unknow" or ""
    std::string path;          // folder, "Error: can't find graph" or ""
    std::string comment;
    int64_t sizeBytes = -1;
    std::filesystem::path folder;  // the real folder of the row's files (chart copies and declared graphs)
    bool IsChartCopy() const { return !chart.empty(); }
};

// "<size / 1024> Kbytes" of the low 32 bits of a size.
std::string FormatKbytes(uint32_t size);
// The rows: graph copies of every chart folder (by folder name, then file
// name), then the declared graphs in key order.
std::vector<GraphListRow> ScanGraphList(const std::filesystem::path& chartsFolder, const GodNode* graphTree);

// The refusal message of deleting a row, empty when it may be deleted.
std::string GraphDeleteRefusal(const std::filesystem::path& chartsFolder, const GodNode* graphTree,
                               const GraphListRow& row);
// Why the acting profile may not change or delete the graph of a row: a graph copy belongs
// to its chart (ChartChangeRefusal), a declared graph to its entry (GraphChangeRefusal).
// Empty when it may.
std::string GraphRowChangeRefusal(const GodNode* graphTree, const GraphListRow& row);
// NotAllowed: the acting profile may not change the row's graph; nothing was touched.
enum class GraphDeleteResult { Deleted, InUse, Refused, NotAllowed };
// Deletes a graph copy's files (data first; when it cannot be deleted nothing
// else is) and its folder when it holds no other graph copy. Only files and
// folders inside the Charts folder are touched, and only for a profile that may
// change the chart (GraphRowChangeRefusal's text in `refusal` when given).
GraphDeleteResult DeleteGraphCopy(const std::filesystem::path& chartsFolder, const GodNode* graphTree,
                                  const GraphListRow& row, std::string* refusal = nullptr);
// Deletes the entry graph/Graph_List/<name> (its files stay) for a profile that may change it;
// Refused when there is no such entry.
GraphDeleteResult DeleteDeclaredGraph(GodNode* graphTree, const std::string& name, std::string* refusal = nullptr);

// The type of the graph of a row (-1 when it defines none) and its definition path.
int32_t GraphRowType(const GodNode* graphTree, const GraphListRow& row, std::string& definitionPath);

// The graph list shows its rows again the next time it is shown (set by the
// chart list scan and by the graph copies of a chart save).
extern bool g_graphListStale;

// Declares graph/Graph_List/<name> with "Type", "Comment" and "File" through
// the rights-checked accessors; Refused, changing nothing, for a profile that may not
// (GraphChangeRefusal's text in `refusal` when given).
enum class DeclareResult { Declared, Exists, Refused };
DeclareResult DeclareGraph(GodNode& graphTree, const std::string& name, int32_t type, const std::string& comment,
                           const std::string& file, std::string* refusal = nullptr);
// The store's write of the tree "graph" (conf_WriteTreeFile) under "godlock": in the main
// file and to `file` (tsr_graph.gcf) atomically; false when it cannot be written (the old
// files are then kept).
bool SaveGraphTree(const GodNode& graphTree, const std::filesystem::path& file);
// The definition file of the graph of a row: a graph copy's "<folder>/<name>.ini",
// a declared graph's "File" with ".ini" in place of its extension.
std::filesystem::path RowDefinitionPath(const GodNode* graphTree, const GraphListRow& row);
// Edit under the same name: "Comment", "File" (declared graphs only) and "Type" of the
// row's definition file (RowDefinitionPath). False when it cannot be written, and, writing
// nothing, for a profile that may not change the row's graph (GraphRowChangeRefusal's text
// in `refusal` when given) and for a file at that name that is not the graph's own definition
// (GraphSideFileRefusal, judged with `chartsFolder`, the console's own chart copies; its
// its GraphSideFileRefusal in `fileRefusal`).
bool WriteRowDefinition(const GodNode* graphTree, const GraphListRow& row, const std::string& comment,
                        const std::string& file, int32_t type, std::string* refusal = nullptr,
                        const std::filesystem::path& chartsFolder = {}, std::string* fileRefusal = nullptr);
