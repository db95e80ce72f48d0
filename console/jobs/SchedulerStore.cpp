#include "console/jobs/SchedulerStore.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr auto kGodLockWait = std::chrono::seconds(10);

GodNode& TaskList()
{
    GodNode& sched = g_god["process"]["Scheduler"];
    GodNode* task = sched.find_child("task");
    if (!task) {
        GodNode& created = sched["task"];
        created.make_imp();
        return created;
    }
    return *task;
}

} // namespace

bool LoadSchedulerTasks(std::vector<SchedulerTask>& tasks)
{
    tasks.clear();
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return false;
    GodNode& list = TaskList();
    const GodNode::ImpMap* entries = list.imp_map();
    if (!entries)
        return true;
    for (const auto& [key, entry] : *entries) {
        SchedulerTask task;
        if (ReadSchedulerTask(*entry, task))
            tasks.push_back(std::move(task));
    }
    return true;
}

bool DeleteSchedulerTask(const std::string& name)
{
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return false;
    GodNode& list = TaskList();
    GodNode::ImpMap* entries = list.imp_map();
    if (!entries)
        return false;
    int32_t found = 0;
    bool have = false;
    std::vector<int32_t> keys;
    for (const auto& [key, entry] : *entries) {
        const GodNode* n = entry->is_smp() ? entry->find_child("name") : nullptr;
        if (!have && n && n->is_str() && n->str_value() == name) {
            found = key;
            have = true;
            continue;
        }
        keys.push_back(key);
    }
    if (!have)
        return false;
    list.erase(found);
    // Two passes, so that no entry lands on a key that is still to be moved.
    const int32_t parking = keys.empty() ? 0 : keys.back() + 1;
    std::vector<int32_t> parked;
    for (size_t i = 0; i < keys.size(); ++i) {
        const int32_t to = parking + static_cast<int32_t>(i);
        list[to] = std::move(list[keys[i]]);
        list.erase(keys[i]);
        parked.push_back(to);
    }
    for (size_t i = 0; i < parked.size(); ++i) {
        list[static_cast<int32_t>(i)] = std::move(list[parked[i]]);
        list.erase(parked[i]);
    }
    return true;
}

std::string SchedulerTimeText(int64_t time)
{
    const int64_t days = time >= 0 ? time / kSchedDay : -((-time + kSchedDay - 1) / kSchedDay);
    const SchedDate d = SchedCivilFromDays(days);
    const int64_t seconds = (time - days * kSchedDay) / 10000000;
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04lld %02d:%02d:%02d", d.day, d.month, static_cast<long long>(d.year),
                  static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::array<std::string, 6> SchedulerRowTexts(const SchedulerTask& t)
{
    static const char* const kinds[] = {"Minute", "Hour", "Day", "Week", "Month", "Year"};
    std::array<std::string, 6> row{t.name, t.item, t.priority, "None", "", ""};
    if (t.type == REC_NONE) {
        row[4] = SchedulerTimeText(static_cast<int64_t>(t.sdate));
        row[5] = t.noEnd ? "Never" : SchedulerTimeText(static_cast<int64_t>(t.edate));
        return row;
    }
    row[3] = t.type >= 0 && t.type <= 5 ? kinds[t.type] : "";
    row[4] = SchedulerTimeText(static_cast<int64_t>(t.dateStart + t.start));
    if (t.endType == 1)
        row[5] = SchedulerTimeText(t.endInfo + static_cast<int64_t>(t.end));
    else if (t.endInfo > 0)
        row[5] = "end after: " + std::to_string(t.endInfo) + " recurrence(s)";
    else
        row[5] = "Never";
    return row;
}
