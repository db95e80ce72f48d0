/*
 * Answers what a job editor needs to know about steps: which items a kind of step can name, how a
 * duration in seconds maps to three text fields and back, and why a list of steps is refused.
 * JobItemNames picks a configuration list by kind and sorts its names, while JobStepsRefusal
 * follows a step's name to its query or collect and checks what that reads. Both look into g_god
 * only while they hold GodLock, and give up when it is not free within kGodLockWait. The duration
 * and parameter functions work on their arguments alone and need no lock.
 */
#include "console/jobs/JobItemRules.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "console/jobs/JobLockWait.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "console/jobs/JobEngine.h"
#include "console/tools/FileTool.h"
#include "common/logformat/FilterStore.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace {

// The keys of tree/key; `create` asks the store for the list (made empty when missing and the
// user may write there), else a missing list is left alone.
std::vector<std::string> KeysOf(const char* tree, const char* key, bool create)
{
    std::vector<std::string> names;
    // Takes no lock itself: JobItemNames holds GodLock around the call, and the node pointers
    // below must not be used after it is released.
    GodNode* root = g_god.find_child(tree);
    if (!root)
        return names;
    const GodNode* list = root->find_child(key);
    if (!list && create && root->is_imp()) {
        GodNode& made = root->get(key);   // the node itself when refused
        if (&made != root)
            list = &made;
    }
    if (!list || !list->smp_map())
        return names;
    return conf_VisibleKeys(*list, confCurrentProfile());  // the entries the profile may view
}

// The "Name" text of every element of Logs/Filters, in element order. A missing list is not
// created, and a list that is not a vector gives no name.
std::vector<std::string> FilterListNames()
{
    std::vector<std::string> names;
    const GodNode* logs = g_god.find_child("Logs");
    const GodNode* filters = logs && logs->has_key("Filters") ? logs->find_child("Filters") : nullptr;
    const GodNode::VecList* elements = filters ? filters->vec_list() : nullptr;
    if (!elements)
        return names;
    // Null elements and elements without a non-empty text Name are skipped, so the result can be
    // shorter than the list. Duplicate names are kept.
    for (const auto& element : *elements) {
        const GodNode* name = element && element->has_key("Name") ? element->find_child("Name") : nullptr;
        if (name && name->is_str() && !name->str_value().empty())
            names.push_back(name->str_value());
    }
    return names;
}

} // namespace

std::vector<std::string> JobItemNames(int32_t kind)
{
    std::vector<std::string> names;
    if (kind == SUBJOB_RUN_TOOL) {
        GetToolNames(names);
    } else {
        // The hold spans the whole switch because the helpers walk live nodes of g_god. After a
        // timeout the caller gets an empty list and cannot tell it from a list without entries.
        SyncHold hold(GodLock(), kGodLockWait);
        if (!hold.owns())
            return names;
        switch (kind) {
        case SUBJOB_APPLY_FILTER: names = FilterListNames(); break;
        case SUBJOB_APPLY_SIGNATURE: names = KeysOf("Logs", "Signatures", false); break;
        case SUBJOB_APPLY_QUERY: {
            const GodNode* requester = g_god.find_child("requester");
            if (requester && requester->smp_map())
                names = conf_VisibleKeys(*requester, confCurrentProfile());  // the queries the profile may view
            break;
        }
        case SUBJOB_APPLY_COLLECT: names = KeysOf("process", "Collect_List", false); break;
        case SUBJOB_RUN_DATAMAPPING: names = KeysOf("process", "Rule_List", true); break;
        case SUBJOB_RUN_RULE: names = KeysOf("alert", "alerts", true); break;
        case SUBJOB_RUN_ACTION: names = KeysOf("alert", "actions", false); break;
        case SUBJOB_GENERATE_SUMMARY: names = KeysOf("process", "Summary_List", false); break;
        case SUBJOB_GENERATE_REPORT: names = KeysOf("process", "Report_List", true); break;
        case SUBJOB_GENERATE_CHART: names = KeysOf("graph", "Chart_List", false); break;
        default: break;
        }
    }
    // Plain byte order, so capitals come first: "Zeta" sorts before "alpha".
    std::sort(names.begin(), names.end());
    return names;
}

int64_t LeadingDecimal(const std::string& text)
{
    // Reads " -15 min" as -15: the blank is skipped, the sign is kept aside and the digits end at
    // the next blank. "abc" and "+-5" have no digit where one is expected and give 0.
    size_t i = 0;
    // The cast matters: isspace and isdigit are undefined for the negative values a plain char can
    // have.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > 100'000'000'000LL)
            break;   // far beyond any duration; keeps the sum from overflowing
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

int64_t CollectDurationSeconds(const std::string& hours, const std::string& minutes, const std::string& seconds)
{
    // A field may exceed 59: "1", "90", "0" gives 3600 + 5400 = 9000 seconds, which
    // CollectDurationFields shows as 2, 30, 0.
    return LeadingDecimal(hours) * 3600 + LeadingDecimal(minutes) * 60 + LeadingDecimal(seconds);
}

void CollectDurationFields(const std::vector<std::string>& params, std::string& hours, std::string& minutes,
                           std::string& seconds)
{
    if (params.empty()) {
        hours = "1";
        minutes = "0";
        seconds = "0";
        return;
    }
    // The first entry is the total in seconds: 3725 gives 3725 / 3600 = 1 hour, 125 / 60 = 2
    // minutes and 3725 % 60 = 5 seconds.
    const int64_t v = LeadingDecimal(params[0]);
    hours = std::to_string(v / 3600);
    minutes = std::to_string((v % 3600) / 60);
    seconds = std::to_string(v % 60);
}

bool ParamsSelectDisable(const std::vector<std::string>& params)
{
    return params.size() == 1 && params[0] == "Disable";
}

namespace {

bool ReadsFiles(int32_t kind)
{
    return kind == SUBJOB_APPLY_FILTER || kind == SUBJOB_APPLY_SIGNATURE;
}

std::string StepText(const SubJob& step, size_t index)
{
    return "The step " + std::to_string(index + 1) + " (" + GetSubJobKindName(step.type) + " \"" + step.name + "\")";
}

}  // namespace

std::string JobStepsRefusal(const std::vector<SubJob>& steps)
{
    // The first step that cannot run decides the answer; the steps after it are not examined.
    for (size_t i = 0; i < steps.size(); ++i) {
        const SubJob& step = steps[i];
        if (ReadsFiles(step.type) && !step.params.empty() && step.params[0] == "COLLECT")
            return StepText(step, i) + " cannot run: a filter step cannot read a collect. Choose a log or a file as "
                                       "its source, or analyse the collect with an Apply Collect step.";
        if (step.type == SUBJOB_APPLY_QUERY) {
            // Taken anew for each query step. Without the lock the source cannot be checked, so
            // the save is refused instead of let through.
            SyncHold hold(GodLock(), kGodLockWait);
            if (!hold.owns())
                return "The configuration is busy: the job is not saved.";
            const GodNode* requester = g_god.find_child("requester");
            const GodNode* query = requester && requester->is_smp() ? requester->find_child(step.name) : nullptr;
            const GodNode* source = query && query->is_smp() ? query->find_child("source") : nullptr;
            // rfind with position 0 tests the start of the text: "[COL] web" is a collect, "web
            // [COL] " is not.
            if (source && source->is_str() && source->str_value().rfind("[COL] ", 0) == 0)
                return StepText(step, i) + " cannot run: a query cannot read a collect. Choose a log or a file as "
                                           "the query's source, or analyse the collect with an Apply Collect step.";
            // A query that is missing, or whose source is not text, is not refused here.
            continue;
        }
        if (step.type != SUBJOB_APPLY_COLLECT)
            continue;
        // Copies that outlive the hold below, so that the refusal texts are built without the lock
        // and without touching nodes.
        std::string filter;
        bool known = false;
        {
            SyncHold hold(GodLock(), kGodLockWait);
            if (!hold.owns())
                return "The configuration is busy: the job is not saved.";
            const GodNode* process = g_god.find_child("process");
            const GodNode* list = process ? process->find_child("Collect_List") : nullptr;
            const GodNode* collect = list && list->is_smp() ? list->find_child(step.name) : nullptr;
            const GodNode* f = collect && collect->is_smp() ? collect->find_child("Filter") : nullptr;
            if (collect) {
                known = true;
                filter = f && f->is_str() ? f->str_value() : std::string();
            }
            if (known && !filter.empty() && filter != "(NO FILTER)") {
                // Building the format is the test itself: a name that is set but cannot be built
                // is refused like an absent one. The result is freed at once, and the continue
                // also releases the hold.
                if (LogFormat* format = buildFilter(g_god.get("Logs"), filter.c_str())) {
                    freeFilter(format);
                    continue;
                }
            }
        }
        if (!known)
            return StepText(step, i) + " cannot run: there is no collect \"" + step.name + "\".";
        return StepText(step, i) + " cannot run: the collect \"" + step.name + "\" has no log format (" +
               (filter.empty() ? std::string("none") : filter) +
               "), and the step analyses the collect's lines with its format. Choose a log format for the "
               "collect, or remove the step.";
    }
    return {};
}
