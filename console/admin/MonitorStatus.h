#pragma once
// The status pages of the monitor views as data: the colour rules of a status
// cell, and the rows of the process, log, view, alert and data-mapping
// monitors read from the configuration and the modules' read hooks
// (ModuleServices). The monitors only read: nothing here creates or changes a
// configuration node. Not thread-safe: GUI thread (or a test) only, with the
// configuration not changing under it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GodNode;

// The background of a status cell.
enum class StatusTint { Green, Blue, Red };

struct StatusRgb {
    int r, g, b;
};

// Rule 'A' to 'D' applied to a status text (compared exactly, case included):
//   A: "Up"/"Running" green, "Idle" blue;   B: "Running"/"Paused" green, "Stand by"/"Idle" blue;
//   C: "Running" green, "Idle" blue;        D: "On" green, "Off" blue.
// Any other text (and any other rule) is red.
StatusTint StatusColour(char rule, std::string_view text);
// Green (100, 255, 100), blue (120, 160, 255), red (255, 100, 100).
StatusRgb TintRgb(StatusTint tint);

// One row of a rebuilt status list; `icon` is the program icon resource of its kind.
struct MonitorRow {
    std::string name;
    std::string type;
    std::string status;
    int icon = 0;
    std::string statusTip;   // more about the status (why a job's last run failed); may be empty
    bool operator==(const MonitorRow&) const = default;
};

// Icon resources of the rows.
namespace monitor_icon {
inline constexpr int kCollector = 185, kEquipment = 186, kGateway = 10099;
inline constexpr int kQuery = 259, kJob = 192, kTask = 133;
inline constexpr int kChart = 304, kGraph = 303;
inline constexpr int kCollect = 188, kTool = 30001;
inline constexpr int kAlertRule = 465, kMappingRule = 171;
} // namespace monitor_icon

// The read hooks with their defaults when empty.
namespace monitor_read {
std::string IpLinkText(const std::string& address);    // "Down" when no hook
std::string IpStatusText(const std::string& address);  // "Idle" when no hook
int HostState(const std::string& address);             // -1 when no hook
int CollectState(const std::string& collect);          // 0 when no hook
// "Running", "Idle" or "Port in use", as the collector reports it (else from CollectState).
std::string CollectStateText(const std::string& collect);
int JobStatus(const std::string& job);                 // -1 when no hook
std::string JobLastFailure(const std::string& job);    // empty when no hook
bool IsQueryRunning(const std::string& query);         // false when no hook
} // namespace monitor_read

// The child `key` of an smp node without creating it; null when absent or
// when `node` is null.
const GodNode* MonitorChild(const GodNode* node, std::string_view key);

// Rows of each rebuilding monitor, in the order the lists are filled; `god` is
// the root holding the top-level trees.
std::vector<MonitorRow> ProcessStatusRows(const GodNode& god);   // queries, jobs, scheduler tasks
std::vector<MonitorRow> LogStatusRows(const GodNode& god);       // collects, then file tools
std::vector<MonitorRow> ViewStatusRows(const GodNode& god);      // charts, then graphs
std::vector<MonitorRow> AlertStatusRows(const GodNode& god);     // alert rules
std::vector<MonitorRow> DashboardStatusRows(const GodNode& god); // data mapping rules

// Status text of a job state: 1 "Running", 2 "Stopping", 3 "Paused", else "Idle".
std::string JobStatusText(int status);
// Type text of a file tool kind: 0 "Merge Tool", 1 "Split Tool", else "Unknown Tool".
std::string ToolTypeText(int type);
