/*
 * Builds the rows of the status monitors and picks the colours of their status cells. Each row
 * builder walks from the root to its list with null-tolerant lookups, passes keyed lists through
 * one visibility filter, and takes a status either from a module read hook or from the entry's own
 * configuration node. Hooks may be unset, so the readers in monitor_read supply a default and the
 * builders still return rows. Nothing is kept between calls: each call reads the tree, the current
 * profile and the hooks again and returns a fresh vector.
 */
#include "console/admin/MonitorStatus.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "common/config/GodNode.h"
#include "console/frame/ModuleServices.h"

// A text that its rule does not list leaves the switch by break and ends at the red return.
// "Paused" is thus green under 'B' but red under 'C', and "Failed" from a job row is red under all
// four rules. A new status text needs a case here, or it shows as an error.
StatusTint StatusColour(char rule, std::string_view text)
{
    switch (rule) {
    case 'A':
        if (text == "Up" || text == "Running")
            return StatusTint::Green;
        if (text == "Idle")
            return StatusTint::Blue;
        break;
    case 'B':
        if (text == "Running" || text == "Paused")
            return StatusTint::Green;
        if (text == "Stand by" || text == "Idle")
            return StatusTint::Blue;
        break;
    case 'C':
        if (text == "Running")
            return StatusTint::Green;
        if (text == "Idle")
            return StatusTint::Blue;
        break;
    case 'D':
        if (text == "On")
            return StatusTint::Green;
        if (text == "Off")
            return StatusTint::Blue;
        break;
    default:
        break;
    }
    return StatusTint::Red;
}

StatusRgb TintRgb(StatusTint tint)
{
    switch (tint) {
    case StatusTint::Green: return {100, 255, 100};
    case StatusTint::Blue: return {120, 160, 255};
    // Red shares the return after the switch, so a value outside the enumeration also gets a
    // defined colour.
    case StatusTint::Red: break;
    }
    return {255, 100, 100};
}

namespace monitor_read {

std::string IpLinkText(const std::string& address)
{
    // The hook is tested before the call, here and in the readers below, so a module that
    // installed none yields the default text or number.
    const auto& hook = Modules().ipLinkText;
    return hook ? hook(address) : std::string("Down");
}

std::string IpStatusText(const std::string& address)
{
    const auto& hook = Modules().ipStatusText;
    return hook ? hook(address) : std::string("Idle");
}

int HostState(const std::string& address)
{
    const auto& hook = Modules().hostState;
    return hook ? hook(address) : -1;
}

int CollectState(const std::string& collect)
{
    const auto& hook = Modules().collectState;
    return hook ? hook(collect) : 0;
}

std::string CollectStateText(const std::string& collect)
{
    // The collector's own text wins, as it can tell more than the two states derived below. With
    // neither hook set, CollectState gives 0 and the text is "Idle".
    if (const auto& hook = Modules().collectStateText)
        return hook(collect);
    // A collect the collector runs without this console having started it counts -1: running.
    return CollectState(collect) != 0 ? "Running" : "Idle";
}

int JobStatus(const std::string& job)
{
    const auto& hook = Modules().jobStatus;
    return hook ? hook(job) : -1;
}

std::string JobLastFailure(const std::string& job)
{
    const auto& hook = Modules().jobLastFailure;
    return hook ? hook(job) : std::string();
}

bool IsQueryRunning(const std::string& query)
{
    const auto& hook = Modules().isQueryRunning;
    return hook ? hook(query) : false;
}

} // namespace monitor_read

const GodNode* MonitorChild(const GodNode* node, std::string_view key)
{
    // Accepting null and non-map nodes lets callers nest lookups, as in process, then
    // "Collect_List": a missing level passes null along and the list just yields no rows.
    if (!node || !node->is_smp())
        return nullptr;
    return node->find_child(key);
}

std::string JobStatusText(int status)
{
    switch (status) {
    case 1: return "Running";
    case 2: return "Stopping";
    case 3: return "Paused";
    // Covers 0 as well as the -1 that JobStatus returns without a hook.
    default: return "Idle";
    }
}

std::string ToolTypeText(int type)
{
    switch (type) {
    case 0: return "Merge Tool";
    case 1: return "Split Tool";
    default: return "Unknown Tool";
    }
}

namespace {

// Calls f(key, node) for each entry of an smp list that the current profile may view
// (conf_VisibleKeys), in key order.
template <typename F>
void ForEachEntry(const GodNode* list, F f)
{
    if (!list || !list->is_smp())
        return;
    // The profile is read anew for each list. The key is looked up again for its node, and a key
    // without one is skipped, so f always gets a valid reference.
    for (const std::string& key : conf_VisibleKeys(*list, confCurrentProfile()))
        if (const GodNode* child = list->find_child(key))
            f(key, *child);
}

// The entry's `status` text, or `fallback` when it has none or it is no text.
std::string StatusTextOf(const GodNode& entry, const char* fallback)
{
    const GodNode* status = MonitorChild(&entry, "status");
    if (status && status->is_str())
        return status->str_value();
    return fallback;
}

} // namespace

std::vector<MonitorRow> ProcessStatusRows(const GodNode& god)
{
    std::vector<MonitorRow> rows;
    ForEachEntry(MonitorChild(&god, "requester"), [&](const std::string& key, const GodNode&) {
        rows.push_back({key, "Query", monitor_read::IsQueryRunning(key) ? "Running" : "Idle", monitor_icon::kQuery});
    });
    const GodNode* process = MonitorChild(&god, "process");
    ForEachEntry(MonitorChild(process, "Job_List"), [&](const std::string& key, const GodNode&) {
        // The last failure is asked for only at status 0. A job at 1, 2 or 3 shows its present
        // state even if an earlier run failed, and the -1 of an unset hook shows "Idle".
        const int status = monitor_read::JobStatus(key);
        // An idle job whose last run failed says so (red), and why, as the job list does.
        const std::string failure = status == 0 ? monitor_read::JobLastFailure(key) : std::string();
        if (failure.empty())
            rows.push_back({key, "Job", JobStatusText(status), monitor_icon::kJob});
        else
            rows.push_back({key, "Job", "Failed", monitor_icon::kJob, "Last run failed " + failure});
    });
    const GodNode* task = MonitorChild(MonitorChild(process, "Scheduler"), "task");
    // The tasks are an integer-keyed list, which ForEachEntry does not take, so the loop applies
    // the visibility check to each element itself.
    if (task && task->is_imp()) {
        if (const auto* map = task->imp_map()) {
            const std::string profile = confCurrentProfile();
            for (const auto& [index, element] : *map) {
                if (!conf_MayView(*element, profile))
                    continue;
                const GodNode* name = MonitorChild(element.get(), "name");
                // A task without a "name" still gets a row, with an empty name. The status is the
                // fixed text "Idle", as no hook is asked about tasks.
                rows.push_back({name ? name->str_value() : std::string(), "Task", "Idle", monitor_icon::kTask});
            }
        }
    }
    return rows;
}

std::vector<MonitorRow> LogStatusRows(const GodNode& god)
{
    std::vector<MonitorRow> rows;
    ForEachEntry(MonitorChild(MonitorChild(&god, "process"), "Collect_List"),
                 [&](const std::string& key, const GodNode&) {
                     rows.push_back({key, "Collect", monitor_read::CollectStateText(key), monitor_icon::kCollect});
                 });
    // Tools come from the hook and not from the configuration, so no profile filter applies to
    // them. Without the hook the list ends after the collects.
    if (const auto& hook = Modules().toolStates) {
        for (const MonitorToolState& tool : hook())
            rows.push_back({tool.name, ToolTypeText(tool.type), tool.running ? "Running" : "Idle", monitor_icon::kTool});
    }
    return rows;
}

std::vector<MonitorRow> ViewStatusRows(const GodNode& god)
{
    std::vector<MonitorRow> rows;
    const GodNode* graph = MonitorChild(&god, "graph");
    ForEachEntry(MonitorChild(graph, "Chart_List"), [&](const std::string& key, const GodNode& entry) {
        rows.push_back({key, "Chart", StatusTextOf(entry, "Idle"), monitor_icon::kChart});
    });
    ForEachEntry(MonitorChild(graph, "Graph_List"), [&](const std::string& key, const GodNode& entry) {
        rows.push_back({key, "View", StatusTextOf(entry, "Idle"), monitor_icon::kGraph});
    });
    return rows;
}

std::vector<MonitorRow> AlertStatusRows(const GodNode& god)
{
    std::vector<MonitorRow> rows;
    ForEachEntry(MonitorChild(MonitorChild(&god, "alert"), "alerts"), [&](const std::string& key, const GodNode& entry) {
        std::string status = StatusTextOf(entry, "Off");
        // "Path Error" is shown as "Off", so rule 'D' would colour it blue; left as it is, it
        // would fall through to red.
        if (status == "Path Error")
            status = "Off";
        rows.push_back({key, "Rule", status, monitor_icon::kAlertRule});
    });
    return rows;
}

std::vector<MonitorRow> DashboardStatusRows(const GodNode& god)
{
    std::vector<MonitorRow> rows;
    ForEachEntry(MonitorChild(MonitorChild(&god, "process"), "Rule_List"),
                 [&](const std::string& key, const GodNode& entry) {
                     const GodNode* status = MonitorChild(&entry, "status");
                     // Only the integer 1 counts as on. A missing status, a text "1" or an integer
                     // 2 all give "Off", and the type is checked before the value is read.
                     const bool on = status && status->is_int() && status->int_value() == 1;
                     rows.push_back({key, "Data Mapping", on ? "On" : "Off", monitor_icon::kMappingRule});
                 });
    return rows;
}
