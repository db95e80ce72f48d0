// The scheduler tasks as the scheduler view reads and deletes them, and the
// texts of their rows.

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "console/jobs/SchedulerStore.h"
#include "tests/console/jobs/JobTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Writes the entry straight into the configuration, so the load and delete tests do not depend on
// SaveSchedulerTask. Times are stored as decimal text, flags and small numbers as integers.
void AddTask(int32_t key, const std::string& name, bool recurring)
{
    GodNode& e = g_god["process"]["Scheduler"]["task"][key];
    e["name"].set_str(name);
    e["item"].set_str("job " + name);
    e["priority"].set_str("Normal");
    e["sdate"].set_str(std::to_string(SchedTimeOf(2026, 3, 4, 5, 6, 7)));
    e["edate"].set_str("0");
    e["Imed"].set_int(1);
    // Together with the right of "ops" below, this gives the tests something to look for after an
    // entry has moved to another key.
    e["ImedDone"].set_int(1);
    e["NoEnd"].set_int(1);
    e.set_right("ops", 1);
    if (recurring) {
        GodNode& r = e["recurrence"];
        r["start"].set_str("0");
        r["end"].set_str("0");
        r["type"].set_int(REC_WEEK);
        // Bits 1 and 3, Tuesday and Thursday; loading must bring the same value back as weekMask.
        r["day"].set_int(0x0A);
        r["every"].set_int(2);
        r["dateStart"].set_str("0");
        r["endType"].set_int(0);
        r["endInfo"].set_str("3");
    }
}

} // namespace

// Deleting key 1 of 0 to 3 must close the gap: the entries at 2 and 3 move to 1 and 2 with their
// fields, rights and recurrence. The reload afterwards shows that the renumbered list still reads
// as tasks.
TEST(SchedulerStore, DeletingTheSecondOfFourKeepsEveryKey)
{
    job_test::ResetConfig();
    AddTask(0, "a", false);
    AddTask(1, "b", true);
    AddTask(2, "c", true);
    AddTask(3, "d", false);
    EXPECT_FALSE(DeleteSchedulerTask("B"));   // names are compared byte for byte
    ASSERT_TRUE(DeleteSchedulerTask("b"));
    GodNode& list = g_god["process"]["Scheduler"]["task"];
    ASSERT_EQ(list.size(), 3u);
    const char* names[] = {"a", "c", "d"};
    for (int32_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(list.has_key(k)) << k;
        EXPECT_EQ(list[k]["name"].str_value(), names[k]);
        EXPECT_EQ(list[k]["ImedDone"].int_value(), 1);
        EXPECT_EQ(list[k].get_right("ops"), 1);
    }
    // Key 1 now holds "c", which came from key 2, so its nested recurrence moved along with it.
    EXPECT_EQ(list[1]["recurrence"]["day"].int_value(), 0x0A);
    std::vector<SchedulerTask> tasks;
    ASSERT_TRUE(LoadSchedulerTasks(tasks));
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[1].weekMask, 0x0A);
    EXPECT_TRUE(tasks[2].imedDone);
    job_test::ResetConfig();
}

// Keys need not start at 0 or be adjacent. Once -2 is deleted, 5 and 9 become 0 and 1, in their
// former order.
TEST(SchedulerStore, KeysWithGapsAreRenumbered)
{
    job_test::ResetConfig();
    AddTask(-2, "a", false);
    AddTask(5, "b", false);
    AddTask(9, "c", false);
    ASSERT_TRUE(DeleteSchedulerTask("a"));
    GodNode& list = g_god["process"]["Scheduler"]["task"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"].str_value(), "b");
    EXPECT_EQ(list[1]["name"].str_value(), "c");
    job_test::ResetConfig();
}

TEST(SchedulerStore, MissingTaskListBecomesEmpty)
{
    job_test::ResetConfig();
    // Starts with one element to show that loading replaces the contents of the vector and does
    // not append.
    std::vector<SchedulerTask> tasks{SchedulerTask{}};
    ASSERT_TRUE(LoadSchedulerTasks(tasks));
    EXPECT_TRUE(tasks.empty());
    // find_child looks the list up without creating it, which the [] operator would do; a result
    // here means that loading made the node.
    const GodNode* list = g_god["process"]["Scheduler"].find_child("task");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->is_imp());
    EXPECT_FALSE(DeleteSchedulerTask("x"));
    job_test::ResetConfig();
}

TEST(SchedulerStore, RowTexts)
{
    SchedulerTask once;
    once.name = "n";
    once.item = "j";
    once.priority = "High";
    once.sdate = static_cast<uint64_t>(SchedTimeOf(2026, 3, 4, 5, 6, 7));
    once.edate = static_cast<uint64_t>(SchedTimeOf(2027, 12, 31, 23, 59, 58));
    // The columns checked are 3 for the kind, 4 for the start and 5 for the end. Dates are written
    // day first, so 04/03/2026 is 4 March.
    auto row = SchedulerRowTexts(once);
    EXPECT_EQ(row[3], "None");
    EXPECT_EQ(row[4], "04/03/2026 05:06:07");
    EXPECT_EQ(row[5], "31/12/2027 23:59:58");
    // noEnd wins over the end date, which is still set.
    once.noEnd = true;
    EXPECT_EQ(SchedulerRowTexts(once)[5], "Never");

    SchedulerTask rec;
    rec.type = REC_MONTH;
    // A recurring task shows dateStart + start as its beginning, here 2 January plus 8 hours, and
    // not sdate.
    rec.dateStart = static_cast<uint64_t>(SchedTimeOf(2026, 1, 2));
    rec.start = 8 * kSchedHour;
    rec.endInfo = 3;
    row = SchedulerRowTexts(rec);
    EXPECT_EQ(row[3], "Month");
    EXPECT_EQ(row[4], "02/01/2026 08:00:00");
    EXPECT_EQ(row[5], "end after: 3 recurrence(s)");
    // With the count form, 0 means no limit and reads "Never"; 3 gave the number of recurrences.
    rec.endInfo = 0;
    EXPECT_EQ(SchedulerRowTexts(rec)[5], "Never");
    rec.endType = 1;
    // With endType 1 the same field holds a day instead of a count, and end adds the time: 30 June
    // plus 18 hours.
    rec.endInfo = SchedTimeOf(2026, 6, 30);
    rec.end = 18 * kSchedHour;
    EXPECT_EQ(SchedulerRowTexts(rec)[5], "30/06/2026 18:00:00");
}

// Saves one task of each kind, loads them all and compares, then overwrites one. The comparison
// goes by position, so it also requires that loading keeps the order of saving.
TEST(SchedulerStore, SavedTasksReadBackForEveryKind)
{
    job_test::ResetConfig();
    SchedulerTask base;
    base.item = "job";
    base.priority = "High";
    base.sdate = static_cast<uint64_t>(SchedTimeOf(2026, 5, 6, 7, 8, 9));
    base.edate = static_cast<uint64_t>(SchedTimeOf(2027, 1, 2));
    base.noEnd = true;
    base.imed = true;
    base.start = 3 * kSchedHour;
    base.end = 4 * kSchedHour;
    base.dateStart = static_cast<uint64_t>(SchedTimeOf(2026, 5, 1));
    base.endType = 1;
    base.endInfo = SchedTimeOf(2026, 12, 31);
    std::vector<SchedulerTask> saved;
    for (int32_t kind = REC_NONE; kind <= REC_YEAR; ++kind) {
        SchedulerTask t = base;
        t.name = "t" + std::to_string(kind);
        t.type = kind;
        // The fields of all kinds are filled in each task, but after loading only those of the
        // task's own kind are compared.
        t.minuteEvery = 7;
        t.hourEvery = 8;
        t.dayEvery = -1;
        t.weekEvery = 2;
        t.weekMask = 0x0A;
        // monthDay -1 goes with a weekday rule: monthWichDay 5 and monthSpecificDay 7 ask for the
        // last Sunday.
        t.monthDay = -1;
        t.monthWichDay = 5;
        t.monthSpecificDay = 7;
        t.yearMonth = 2;
        t.yearDay = 29;
        // Key -1 adds a new entry; a key of 0 or more names the entry to write over.
        ASSERT_TRUE(SaveSchedulerTask(t, -1));
        saved.push_back(t);
    }
    std::vector<SchedulerTask> loaded;
    ASSERT_TRUE(LoadSchedulerTasks(loaded));
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        const SchedulerTask& a = saved[i];
        const SchedulerTask& b = loaded[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(SchedulerRowTexts(b), SchedulerRowTexts(a)) << a.name;
        EXPECT_EQ(b.imed, a.imed);
        EXPECT_EQ(b.type, a.type);
        switch (a.type) {
        case REC_MINUTE: EXPECT_EQ(b.minuteEvery, 7); break;
        case REC_HOUR: EXPECT_EQ(b.hourEvery, 8); break;
        case REC_DAY: EXPECT_EQ(b.dayEvery, -1); break;
        case REC_WEEK: EXPECT_EQ(b.weekMask, 0x0A); EXPECT_EQ(b.weekEvery, 2); break;
        case REC_MONTH: EXPECT_EQ(b.monthWichDay, 5); EXPECT_EQ(b.monthSpecificDay, 7); break;
        case REC_YEAR: EXPECT_EQ(b.yearMonth, 2); EXPECT_EQ(b.yearDay, 29); break;
        default: break;
        }
        // These values belong to the recurrence, which a one-time task does not store.
        if (a.type != REC_NONE) {
            EXPECT_EQ(b.dateStart, a.dateStart);
            EXPECT_EQ(b.endInfo, a.endInfo);
            EXPECT_EQ(b.start, a.start);
        }
    }
    // Saving over an entry: a one-time task loses its recurrence; the key stays.
    SchedulerTask once = saved[4];   // the week task at key 4
    once.type = REC_NONE;
    once.name = "renamed";
    ASSERT_TRUE(SaveSchedulerTask(once, 4));
    // Checked with find_child, as [] would create the missing node.
    EXPECT_EQ(g_god["process"]["Scheduler"]["task"][4].find_child("recurrence"), nullptr);
    ASSERT_TRUE(LoadSchedulerTasks(loaded));
    ASSERT_EQ(loaded.size(), saved.size());
    EXPECT_EQ(loaded[4].name, "renamed");
    EXPECT_EQ(loaded[4].type, REC_NONE);
    job_test::ResetConfig();
}

TEST(SchedulerStore, RecurrencesThatCannotRunAreNamed)
{
    // set spoils or adjusts one rule of an otherwise valid task, and field is the beginning of the
    // expected message, the label of the setting at fault.
    struct Case {
        int32_t type;
        void (*set)(SchedulerTask&);
        bool endAfter;
        const char* field;   // nullptr: accepted
    } cases[] = {
        {REC_MINUTE, [](SchedulerTask& t) { t.minuteEvery = 0; }, false, "Every"},
        {REC_HOUR, [](SchedulerTask& t) { t.hourEvery = -3; }, false, "Every"},
        {REC_DAY, [](SchedulerTask& t) { t.dayEvery = -1; }, false, nullptr},
        {REC_DAY, [](SchedulerTask& t) { t.dayEvery = 0; }, false, "Every"},
        {REC_WEEK, [](SchedulerTask& t) { t.weekMask = 0; }, false, "Week(s) on"},
        {REC_WEEK, [](SchedulerTask& t) { t.weekMask = 0x0A; }, false, nullptr},
        {REC_MONTH, [](SchedulerTask& t) { t.monthDay = 32; }, false, "Day"},
        {REC_MONTH, [](SchedulerTask& t) { t.monthDay = -1; t.monthEvery = 0; }, false, "of every"},
        {REC_YEAR, [](SchedulerTask& t) { t.yearMonth = 2; t.yearDay = 30; }, false, "Every"},
        {REC_YEAR, [](SchedulerTask& t) { t.yearMonth = 2; t.yearDay = 29; }, false, nullptr},
        {REC_DAY, [](SchedulerTask& t) { t.endInfo = 0; }, true, "end after"},
        {REC_DAY, [](SchedulerTask& t) { t.endInfo = 2; }, true, nullptr},
        {REC_DAY, [](SchedulerTask& t) { t.endType = 1; t.endInfo = SchedTimeOf(2026, 1, 1); }, false, "end:"},
    };
    for (const Case& c : cases) {
        SchedulerTask t;
        t.type = c.type;
        // A valid mask and start day, set before the case's own change so that it can override
        // them. The start of 1 February 2026 is what makes the end date of 1 January 2026 too
        // early.
        t.weekMask = 1;
        t.dateStart = static_cast<uint64_t>(SchedTimeOf(2026, 2, 1));
        c.set(t);
        // An endInfo of 0 normally means no end; it becomes an error when endAfter says that an
        // end by count was chosen.
        const std::string problem = RecurrenceProblem(t, c.endAfter);
        // rfind from position 0 tests whether the message begins with the label, leaving the rest
        // of its wording free.
        if (c.field)
            EXPECT_EQ(problem.rfind(c.field, 0), 0u) << c.type << ": " << problem;
        else
            EXPECT_EQ(problem, "") << c.type;
    }
}

// The tasks of a profile that may only view are neither made, changed nor deleted, and it is
// told so in words; a profile that may write gets the rights of its tasks.
TEST(SchedulerStore, RightsDecideWhoMakesChangesAndDeletesTasks)
{
    job_test::ResetConfig();
    AddTask(0, "nightly", false);
    // Level 1 is given on the whole path down to the list, so "ops" can reach the tasks; the entry
    // itself got its level from AddTask.
    for (GodNode* n : {static_cast<GodNode*>(&g_god), &g_god["process"], &g_god["process"]["Scheduler"],
                       &g_god["process"]["Scheduler"]["task"]})
        n->rights()["ops"] = 1;
    // The user changes after the setup, so the entries above are still written as "superusers".
    g_god.set_user("ops");
    // An empty name asks about the list as a whole, for making a task; a name asks about that
    // task.
    EXPECT_EQ(SchedulerTaskRefusal(""), "Your profile \"ops\" does not allow changes to the tasks of the scheduler.");
    EXPECT_EQ(SchedulerTaskRefusal("nightly"), "Your profile \"ops\" does not allow changes to the task \"nightly\".");
    SchedulerTask t;
    t.name = "mine";
    t.item = "job";
    t.type = REC_NONE;
    EXPECT_FALSE(SaveSchedulerTask(t, -1));
    EXPECT_FALSE(SaveSchedulerTask(t, 0));
    EXPECT_FALSE(DeleteSchedulerTask("nightly"));
    // The refused calls must also leave no trace: no added entry and the old name still in place.
    EXPECT_EQ(g_god["process"]["Scheduler"]["task"].size(), 1u);
    EXPECT_EQ(g_god["process"]["Scheduler"]["task"][0]["name"].str_value(), "nightly");

    // With Modify on the task list: its own task carries its level and the administrators'.
    g_god["process"]["Scheduler"]["task"].rights()["ops"] = 2;
    EXPECT_EQ(SchedulerTaskRefusal(""), "");
    ASSERT_TRUE(SaveSchedulerTask(t, -1));
    // The new task takes key 1, the next after "nightly".
    GodNode& made = g_god["process"]["Scheduler"]["task"][1];
    EXPECT_EQ(made.rights(), (GodNode::Rights{{"ops", 2}, {"superusers", 2}}));
    // The rights are set on the fields below the task too, not just on its own node.
    EXPECT_EQ(made["name"].rights(), made.rights());
    EXPECT_EQ(SchedulerTaskRefusal("mine"), "");
    // Level 2 on the list does not open the tasks in it: "nightly" still has level 1 for "ops" and
    // stays refused, while "mine" can be deleted.
    EXPECT_EQ(SchedulerTaskRefusal("nightly"), "Your profile \"ops\" does not allow changes to the task \"nightly\".");
    EXPECT_TRUE(DeleteSchedulerTask("mine"));
    // The user is switched back first, so that the reset runs under the administrators' profile.
    g_god.set_user("superusers");
    job_test::ResetConfig();
}
