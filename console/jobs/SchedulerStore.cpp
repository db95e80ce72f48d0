/*
 * Keeps the scheduler's tasks in the configuration tree and turns a task into row texts and
 * warnings. Each operation on the tree takes the lock first, gets the list through TaskList and
 * works on its nodes in place. A change has to pass Refused before it touches anything, and ends
 * with conf_StoreTree, whose result becomes its own. The functions for texts and for
 * RecurrenceProblem work on a SchedulerTask alone and take no lock.
 */
#include "console/jobs/SchedulerStore.h"
#include "console/jobs/JobLockWait.h"

#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "common/config/ConfRights.h"

#include <chrono>
#include <optional>
#include <cstdio>

namespace {


// Looks the list up and creates it, with the nodes above it, when it is missing. So even a caller
// that only wants to read may change the tree, and has to hold the lock before the call.
GodNode& TaskList()
{
    // Made with the rights of the process tree when an earlier configuration lacks them.
    GodNode& sched = conf_MakeChild(conf_MakeChild(g_god, "process"), "Scheduler");
    GodNode* task = sched.find_child("task");
    if (!task) {
        GodNode& created = conf_MakeChild(sched, "task");
        created.make_imp();
        return created;
    }
    return *task;
}

// The refusal of a change of the task at `position` (-1: a new task) for the acting profile,
// or nullopt. The caller holds "godlock".
std::optional<std::string> Refused(int32_t position)
{
    const std::string& user = g_god.user();
    // A key that is not in the list is judged like a new task, by the right to write the list
    // itself; an existing entry is judged by its own rights. The has_key test also keeps the index
    // operator below from creating an entry during a mere check.
    if (position < 0 || !TaskList().has_key(position))
        return conf_WriteRefusedAt(g_god, {"process", "Scheduler", "task"}, user);
    return conf_ChangeRefusedAt(g_god, TaskList()[position], user);
}

std::string RefusalWords(const std::string& name)
{
    return conf_RefusalText(g_god.user(), name.empty() ? std::string("the tasks of the scheduler")
                                                        : conf_EntryText("task", name));
}

} // namespace

bool LoadSchedulerTasks(std::vector<SchedulerTask>& tasks)
{
    // Emptied before the lock is tried, so that a failed load leaves no tasks of an earlier one
    // behind.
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

bool DeleteSchedulerTask(const std::string& name, std::string* refusal)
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
        // Only the first entry of that name is taken; a later one with the same name goes into
        // keys and stays. An entry without a text name can't match, but is kept and moved like the
        // others.
        if (!have && n && n->is_str() && n->str_value() == name) {
            found = key;
            have = true;
            continue;
        }
        keys.push_back(key);
    }
    if (!have)
        return false;
    if (Refused(found)) {
        if (refusal)
            *refusal = RefusalWords(name);
        return false;
    }
    list.erase(found);
    // Two passes, so that no entry lands on a key that is still to be moved.
    const int32_t parking = keys.empty() ? 0 : keys.back() + 1;
    std::vector<int32_t> parked;
    // With the keys 0, 1, 2, 3 and entry 1 deleted, keys holds 0, 2, 3 and parking is 4: the
    // entries go to 4, 5, 6 here and come back as 0, 1, 2 in the second loop, in the same order.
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
    // Deleted once written where the next start reads it.
    return conf_StoreTree("process");
}

std::string SchedulerTimeText(int64_t time)
{
    // Rounds towards the earlier day for times before 1601 too, which keeps the seconds below from
    // going negative. A time of -1 gives day -1 and 86399 seconds, so 23:59:59 of 31/12/1600.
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
    // A type outside the RecurrenceKind values 0 to 5 gives an empty text instead of reading past
    // the array.
    row[3] = t.type >= 0 && t.type <= 5 ? kinds[t.type] : "";
    row[4] = SchedulerTimeText(static_cast<int64_t>(t.dateStart + t.start));
    // endInfo has two meanings: with endType 1 it is a date, to which the time of day in end is
    // added, otherwise a number of runs, where 0 means no end.
    if (t.endType == 1)
        row[5] = SchedulerTimeText(t.endInfo + static_cast<int64_t>(t.end));
    else if (t.endInfo > 0)
        row[5] = "end after: " + std::to_string(t.endInfo) + " recurrence(s)";
    else
        row[5] = "Never";
    return row;
}


std::string SchedulerTaskRefusal(const std::string& name)
{
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return {};
    std::optional<std::string> refused;
    if (name.empty()) {
        refused = Refused(-1);
    } else {
        // Stays -1 when no entry has the name, and Refused then answers as for a new task.
        int32_t position = -1;
        if (const GodNode::ImpMap* entries = TaskList().imp_map())
            for (const auto& [key, entry] : *entries) {
                const GodNode* n = entry->is_smp() ? entry->find_child("name") : nullptr;
                if (n && n->is_str() && n->str_value() == name) {
                    position = key;
                    break;
                }
            }
        refused = Refused(position);
    }
    return refused ? RefusalWords(name) : std::string();
}

bool SaveSchedulerTask(const SchedulerTask& t, int32_t position, std::string* refusal)
{
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return false;
    GodNode& list = TaskList();
    // The number of entries is a free key as long as the keys run from 0 without gaps, the state
    // DeleteSchedulerTask leaves behind: with keys 0, 1, 2 the new task gets 3.
    if (position < 0) {
        const GodNode::ImpMap* entries = list.imp_map();
        position = entries ? static_cast<int32_t>(entries->size()) : 0;
    }
    if (Refused(list.has_key(position) ? position : -1)) {
        if (refusal)
            *refusal = RefusalWords(list.has_key(position) ? t.name : std::string());
        return false;
    }
    // Has to be asked before the next line, since the index operator creates the entry and has_key
    // would then be true for a new task as well.
    const bool existed = list.has_key(position);
    GodNode& entry = list[position];
    if (!existed)
        entry.rights() = conf_CreatorRights(list, g_god.user());
    auto digits = [](auto v) { return std::to_string(v); };
    entry["name"].set_str(t.name);
    entry["item"].set_str(t.item);
    entry["priority"].set_str(t.priority);
    entry["sdate"].set_str(digits(t.sdate));
    entry["edate"].set_str(digits(t.edate));
    entry["Imed"].set_int(t.imed ? 1 : 0);
    entry["ImedDone"].set_int(t.imedDone ? 1 : 0);
    entry["NoEnd"].set_int(t.noEnd ? 1 : 0);
    if (t.type == REC_NONE) {
        entry.erase("recurrence");
        conf_ShareRightsDown(entry);
        return conf_StoreTree("process");  // saved once written where the next start reads it
    }
    GodNode& rec = entry["recurrence"];
    rec["start"].set_str(digits(t.start));
    rec["end"].set_str(digits(t.end));
    rec["type"].set_int(t.type);
    // The kinds share keys with different meanings: day is the weekday mask of a week task but the
    // day of the month for a month or year task. A reader has to look at type first.
    switch (t.type) {
    case REC_MINUTE: rec["every"].set_int(t.minuteEvery); break;
    case REC_HOUR: rec["every"].set_int(t.hourEvery); break;
    case REC_DAY: rec["every"].set_int(t.dayEvery); break;
    case REC_WEEK:
        rec["day"].set_int(t.weekMask);
        rec["every"].set_int(t.weekEvery);
        break;
    case REC_MONTH:
        rec["day"].set_int(t.monthDay);
        rec["every"].set_int(t.monthEvery);
        rec["wichDay"].set_int(t.monthWichDay);
        rec["specificDay"].set_int(t.monthSpecificDay);
        break;
    case REC_YEAR:
        rec["month"].set_int(t.yearMonth);
        rec["day"].set_int(t.yearDay);
        rec["wichDay"].set_int(t.yearWichDay);
        rec["specificDay"].set_int(t.yearSpecificDay);
        break;
    default: break;
    }
    rec["dateStart"].set_str(digits(t.dateStart));
    rec["endType"].set_int(t.endType);
    rec["endInfo"].set_str(digits(t.endInfo));
    // Comes after the last key is set, so that keys made by this save get the entry's rights too.
    conf_ShareRightsDown(entry);
    return conf_StoreTree("process");  // saved once written where the next start reads it
}

// Returns the first problem found, looking only at the fields of the task's own kind and at the
// range. The same limits are tested in the functions behind NextRunAt, where a bad value just
// yields no run.
std::string RecurrenceProblem(const SchedulerTask& t, bool endAfter)
{
    switch (t.type) {
    case REC_MINUTE:
        if (t.minuteEvery < 1)
            return "Every: the number of minutes must be at least 1";
        break;
    case REC_HOUR:
        if (t.hourEvery < 1)
            return "Every: the number of hours must be at least 1";
        break;
    case REC_DAY:
        if (t.dayEvery != -1 && t.dayEvery < 1)
            return "Every: the number of days must be at least 1";
        break;
    case REC_WEEK:
        if (t.weekEvery < 1)
            return "Every: the number of weeks must be at least 1";
        if ((t.weekMask & 0x7F) == 0)
            return "Week(s) on: please tick at least one day";
        break;
    case REC_MONTH:
        // -1 stands for the pattern by weekday, such as the second Monday, which has no day of the
        // month.
        if (t.monthDay != -1 && (t.monthDay < 1 || t.monthDay > 31))
            return "Day: the day of the month must be from 1 to 31";
        if (t.monthEvery < 1)
            return "of every: the number of months must be at least 1";
        break;
    case REC_YEAR:
        if (t.yearDay != -1 && !SchedDateExists(2000, t.yearMonth, t.yearDay))   // 2000 is a leap year
            return "Every: no year has this day in this month";
        break;
    default: break;
    }
    if (endAfter && t.endInfo < 1)
        return "end after: the number of recurrences must be at least 1";
    if (t.endType == 1 && t.endInfo < static_cast<int64_t>(t.dateStart))
        return "end: the end date is before the start date";
    return {};
}

int32_t SchedulerTaskKey(const std::string& name)
{
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return -1;
    const GodNode::ImpMap* entries = TaskList().imp_map();
    if (!entries)
        return -1;
    for (const auto& [key, entry] : *entries) {
        const GodNode* n = entry->is_smp() ? entry->find_child("name") : nullptr;
        if (n && n->is_str() && n->str_value() == name)
            return key;
    }
    return -1;
}
