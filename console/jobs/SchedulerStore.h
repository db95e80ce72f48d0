#pragma once
// The scheduler tasks as the scheduler view reads and changes them in the
// configuration (process/Scheduler/task, an integer-keyed list), and the
// texts of their rows. Each operation holds "godlock" while it touches the
// tree. Thread-safe as the configuration lock is.

#include "console/jobs/SchedulerTask.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class GodNode;

// Reads one task entry with the keys and kinds of the scheduler's storage; false when a
// required key is missing or of another kind.
bool ReadSchedulerTask(const GodNode& entry, SchedulerTask& task);

// The tasks in ascending key order (entries that cannot be read are left out). A missing "task"
// is created as an empty list. False when "godlock" could not be taken.
bool LoadSchedulerTasks(std::vector<SchedulerTask>& tasks);

// Removes the entry whose "name" equals `name` (bytes compared) and moves the later entries
// down whole (every key and right kept), so that the keys are 0 to n-1 afterwards. False when no
// entry has that name, the acting profile may not delete it (the words of SchedulerTaskRefusal in
// `refusal` then, nothing changed), or "godlock" could not be taken.
bool DeleteSchedulerTask(const std::string& name, std::string* refusal = nullptr);

// Why the acting profile (g_god's user) may not change the task named `name` (empty: create a
// task), in words for a message; empty when it may (or when "godlock" could not be taken).
// Creating needs level 2 on the task list, changing or deleting level 2 on the task's entry,
// with passage (level 1) on the way.
std::string SchedulerTaskRefusal(const std::string& name);

// Writes `task` into the entry of key `position` (created when missing; -1 appends at the number
// of entries) with the scheduler's keys; a one-time task loses an earlier "recurrence", keys of
// another recurrence kind from an earlier save stay. A new entry gets the rights of its maker
// (the acting profile and "superusers"), and every key of it the rights of the entry. False
// when "godlock" could not be taken or SchedulerTaskRefusal refuses the change (its words in
// `refusal` then, nothing changed).
bool SaveSchedulerTask(const SchedulerTask& task, int32_t position, std::string* refusal = nullptr);

// The key of the entry whose "name" equals `name`; -1 when none (or "godlock" could not be taken).
int32_t SchedulerTaskKey(const std::string& name);

// What keeps a recurrence block from ever running, as a warning naming the field; empty when it
// can run. `endAfter`: the range is "end after" a count (which must then be at least 1).
std::string RecurrenceProblem(const SchedulerTask& block, bool endAfter);

// "%02d/%02d/%04d %02d:%02d:%02d" (day, month, year, hour, minute, second) of a scheduler time.
std::string SchedulerTimeText(int64_t time);
// The six column texts of a task row: name, item, priority, recurrence kind, start, end.
std::array<std::string, 6> SchedulerRowTexts(const SchedulerTask& task);
