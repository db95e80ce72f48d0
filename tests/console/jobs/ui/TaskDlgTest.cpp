// The task dialog, offscreen: the refusals of OK (the name's form, a name
// another task has, no job to choose), the warning about a one-time start
// in the past, the dialog that cannot open without a job, and the help
// topics of a new and an edited task.

#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/jobs/ui/CRecurrenceDlg.h"
#include "console/jobs/ui/CTaskDlg.h"
#include "tests/console/jobs/JobTestSupport.h"
#include "tests/support/TestPaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Checks what the task dialog says and writes when OK is pressed. The tests hand it a
// SchedulerTask to fill in, then read the dialog's result code, the scripted prompt and the task
// itself. The dialog's clock is pinned to this moment, noon on 15 June 2026, and the dates in the
// cases are offsets from it, except in one case that follows the real clock; verdicts about the
// past therefore do not change with the day of the run. A refusal must leave the task as it was.
const int64_t kNow = SchedTimeOf(2026, 6, 15, 12, 0);
const char* const kPastWarning = "Warning : the start date is passed and there\nis no recurrence, this task will never start.";

// The entry starts an hour after kNow and ends a day after it. The stored names are what a typed
// name is checked against.
void AddTaskEntry(int32_t key, const std::string& name)
{
    GodNode& e = g_god["process"]["Scheduler"]["task"][key];
    e["name"].set_str(name);
    e["item"].set_str("nightly");
    e["priority"].set_str("High");
    e["sdate"].set_str(std::to_string(kNow + kSchedHour));
    e["edate"].set_str(std::to_string(kNow + kSchedDay));
    e["Imed"].set_int(0);
    e["NoEnd"].set_int(0);
}

class TaskDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        job_test::ResetConfig();
        // nightly sorts before weekly, which makes it the preselected job of a new task.
        for (const char* job : {"nightly", "weekly"})
            g_god["process"]["Job_List"][job]["Comment"].set_str("c");
        AddTaskEntry(0, "alpha");
        AddTaskEntry(1, "beta");
    }
    void TearDown() override { job_test::ResetConfig(); }

    // A dialog on `task` whose "now" is kNow, starting tomorrow unless the task says otherwise.
    std::unique_ptr<CTaskDlg> Open(SchedulerTask& task)
    {
        // The constructor runs before SetClock, so the start it fills in comes from the real
        // clock. For a new task, known by its empty name, the date is therefore moved to 16 June
        // 2026, one day after kNow; otherwise OK would warn or not depending on the day of the
        // run. Only the date moves, the time of day stays as opened.
        auto dlg = std::make_unique<CTaskDlg>(task);
        dlg->SetClock([] { return kNow; });
        if (task.name.empty())
            dlg->StartDate()->setDate(SchedDateOf(kNow + kSchedDay));
        return dlg;
    }

    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
};

} // namespace

TEST_F(TaskDialog, NameFormAndUniquenessRefuseAndChangeNothing)
{
    // The text "Enter a task name" is refused just like an empty name, while "Beta" passes beside
    // the stored "beta".
    struct Case {
        const char* name;
        const char* message;   // nullptr: accepted
        PromptIcon icon;
    } const cases[] = {
        {"", "Please enter a Task name", PromptIcon::Information},
        {"Enter a task name", "Please enter a Task name", PromptIcon::Information},
        {" lead", "First character in Task name should not be a blank", PromptIcon::Error},
        {"a/b", "Invalid character in Task name", PromptIcon::Error},
        {"a;b", "Character ',' or ';' in Task name should not be used", PromptIcon::Error},
        {"beta", "Task \"beta\" already exists, please choose another name", PromptIcon::Error},
        {"Beta", nullptr, PromptIcon::None},   // names are compared case-sensitively
    };
    for (const Case& c : cases) {
        SchedulerTask task;
        auto dlg = Open(task);
        EXPECT_EQ(dlg->windowTitle(), "Task New");
        dlg->NameField()->setText(c.name);
        prompt.asked.clear();
        dlg->accept();
        if (!c.message) {
            EXPECT_EQ(dlg->result(), QDialog::Accepted) << c.name;
            EXPECT_TRUE(prompt.asked.empty()) << c.name;
            EXPECT_EQ(task.name, c.name);
            EXPECT_EQ(task.item, "nightly");   // the first job in key order
            EXPECT_EQ(task.priority, "Normal");
            continue;
        }
        EXPECT_NE(dlg->result(), QDialog::Accepted) << c.name;
        ASSERT_EQ(prompt.asked.size(), 1u) << c.name;
        EXPECT_EQ(prompt.asked[0].text, c.message);
        EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
        EXPECT_EQ(prompt.asked[0].icon, c.icon) << c.name;
        // A refused OK writes no field at all, not even the job that was preselected.
        EXPECT_TRUE(task.name.empty()) << c.name;
        EXPECT_TRUE(task.item.empty()) << c.name;
        EXPECT_EQ(dlg->NameField()->text(), c.name);   // the typed value stays
    }
}

TEST_F(TaskDialog, EditingKeepsItsOwnNameButNotAnothersAndClearsImedDone)
{
    SchedulerTask task;
    task.name = "alpha";
    task.item = "weekly";
    task.priority = "High";
    task.sdate = static_cast<uint64_t>(kNow + kSchedHour);
    task.edate = static_cast<uint64_t>(kNow + kSchedDay);
    // Stands for a Start Now task that already ran: imed asks for the immediate start and imedDone
    // says it took place.
    task.imed = true;
    task.imedDone = true;
    auto dlg = Open(task);
    EXPECT_EQ(dlg->windowTitle(), "Task Edit");
    EXPECT_EQ(dlg->ItemList()->currentText(), "weekly");
    EXPECT_EQ(dlg->PriorityList()->currentText(), "High");
    EXPECT_FALSE(dlg->StartDate()->isEnabled());   // Start Now
    dlg->NameField()->setText("beta");
    dlg->accept();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Task \"beta\" already exists, please choose another name");
    EXPECT_EQ(task.name, "alpha");
    // The same dialog is used again after the refusal. The task's own stored name is no duplicate,
    // so the count of prompts stays at 1.
    dlg->NameField()->setText("alpha");
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_FALSE(task.imedDone);   // a Start Now task runs again after the change
    EXPECT_EQ(task.sdate, static_cast<uint64_t>(kNow + kSchedHour));
}

TEST_F(TaskDialog, WithoutJobsTheDialogEitherClosesOrRefusesAtOk)
{
    // An empty job list: the message, and the dialog does not open.
    g_god["process"]["Job_List"].erase("nightly");
    // Both jobs are gone but the Job_List node itself remains, which the dialog treats differently
    // from the missing node further down.
    g_god["process"]["Job_List"].erase("weekly");
    {
        SchedulerTask task;
        CTaskDlg dlg(task);
        EXPECT_FALSE(dlg.Usable());
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "You need at least one job so as to create a task");
    }
    // No job list at all: the dialog opens bare; OK then asks for an item.
    g_god["process"].erase("Job_List");
    prompt.asked.clear();
    SchedulerTask task;
    auto dlg = Open(task);
    EXPECT_TRUE(dlg->Usable());
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(dlg->ItemList()->count(), 0);
    EXPECT_TRUE(dlg->windowTitle().isEmpty());
    // A free, well-formed name gets OK past the name checks, so the one message left to expect is
    // about the item.
    dlg->NameField()->setText("gamma");
    dlg->accept();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Please choose an item");
    EXPECT_TRUE(task.name.empty());
    EXPECT_TRUE(task.item.empty());
}

TEST_F(TaskDialog, PastStartDateWarnsOnceAndStillSaves)
{
    // A warning is due when the start is at or before now, with neither Start Now nor a
    // recurrence. Equality counts as passed, which the row with kNow itself pins down.
    struct Case {
        int64_t start;
        bool startNow, recurrence, warned;
    } const cases[] = {
        {kNow - kSchedDay, false, false, true},     // yesterday, one-time: warned, saved
        {kNow - kSchedHour, false, false, true},    // earlier today: passed all the same
        {kNow, false, false, true},                 // this very second: the scheduler drops it too
        {kNow - kSchedDay, true, false, false},     // Start Now
        {kNow - kSchedDay, false, true, false},     // recurring
    };
    for (const Case& c : cases) {
        SchedulerTask task;
        auto dlg = Open(task);
        dlg->NameField()->setText("gamma");
        // Date and time are separate fields. For kNow - kSchedHour the date is still 15 June and
        // only the time, 11:00, puts it in the past.
        dlg->StartDate()->setDate(SchedDateOf(c.start));
        dlg->StartTime()->setTime(SchedTimeOfDay(c.start));
        if (c.startNow)
            dlg->StartNowBox()->click();
        if (c.recurrence) {
            // Clicking the box opens the recurrence dialog, which would wait for a user; the hook
            // accepts it instead and is taken out right after the click.
            ModalHook previous = InstallModalHook([](QDialog& d) {
                d.accept();   // the recurrence dialog's defaults: every day
                return d.result();
            });
            dlg->RecurrenceBox()->click();
            InstallModalHook(previous);
            // The recurrence dialog writes into the task as soon as it is accepted, before the
            // task dialog's own OK.
            ASSERT_EQ(task.type, REC_DAY);
        }
        prompt.asked.clear();
        dlg->accept();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        if (c.warned) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, kPastWarning);
            EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Warning);
        } else {
            EXPECT_TRUE(prompt.asked.empty()) << c.start;
        }
        EXPECT_EQ(task.name, "gamma");
        EXPECT_EQ(task.imed, c.startNow);
        EXPECT_EQ(task.sdate, static_cast<uint64_t>(c.start));
    }
}

TEST_F(TaskDialog, HelpOpensTheTopicOfANewOrAnEditedTask)
{
    std::vector<QUrl> opened;
    // Collects the address instead of opening it. The hook refers to the local vector, so the
    // previous one is put back before the assertions, which can end the test early.
    const UrlHook previous = InstallUrlHook([&](const QUrl& url) { opened.push_back(url); });
    SchedulerTask fresh;
    // The temporary dialog lives to the end of the statement, long enough for the click.
    Open(fresh)->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
    SchedulerTask stored;
    stored.name = "alpha";
    stored.item = "nightly";
    Open(stored)->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
    InstallUrlHook(previous);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].path().endsWith("html/help/Tessaron.htm"));
    EXPECT_EQ(opened[0].fragment(), "scheduler1");
    EXPECT_EQ(opened[1].fragment(), "scheduler2");
    // The shipped help page has both topics.
    std::ifstream in(std::string(TESS_SOURCE_DIR) + "/console/res/html/help/Tessaron.htm");
    std::stringstream page;
    page << in.rdbuf();
    // A fragment without a matching id would not lead to its topic, so both ids are looked for in
    // the page itself.
    for (const char* topic : {"scheduler1", "scheduler2"})
        EXPECT_NE(page.str().find(std::string("id=\"") + topic + "\""), std::string::npos) << topic;
}

// What OK says of a task that can never start, clicked as a person does: the dialog's default
// start (the moment it opened) is passed a few seconds later and warned about; an End Date
// before the start is refused, nothing written, until No End is checked; an end already passed
// is warned about, a recurring task too.
TEST_F(TaskDialog, ATaskThatCanNeverStartIsRefusedOrWarnedAtOk)
{
    const char* const kEndBeforeStart =
        "The End Date is before the Start Date: the task would never start.\nPlease change one of them or check "
        "\"No End\".";
    const char* const kEndPassed = "Warning : the end date is passed, this task will never start.";
    struct Case {
        const char* what;
        std::function<void(CTaskDlg&)> set;
        const char* said;   // nullptr: nothing
        bool accepted;
    };
    const Case cases[] = {
        {"the default start, OK five seconds after the opening",
         [](CTaskDlg& d) {
             d.StartDate()->setDate(QDate::currentDate());  // as the dialog opened it
             // The start keeps the time of day from the opening and its date goes back to today,
             // so a clock five seconds ahead finds it passed.
             d.SetClock([] { return SchedLocalTimeOf(std::time(nullptr)) + 5; });
         },
         kPastWarning, true},
        {"an End Date the day before a start to come",
         [](CTaskDlg& d) {
             // Start 17 June, end 16 June, both after kNow: their order alone is what gets
             // refused.
             d.StartDate()->setDate(SchedDateOf(kNow + 2 * kSchedDay));
             d.EndDate()->setDate(SchedDateOf(kNow + kSchedDay));
         },
         kEndBeforeStart, false},
        {"the same with No End checked",
         [](CTaskDlg& d) {
             d.StartDate()->setDate(SchedDateOf(kNow + 2 * kSchedDay));
             d.EndDate()->setDate(SchedDateOf(kNow + kSchedDay));
             QTest::mouseClick(d.NoEndBox(), Qt::LeftButton);
         },
         nullptr, true},
        {"a recurring task whose end is passed",
         [](CTaskDlg& d) {
             // Start 13 June, end 14 June, now 15 June. The recurrence excuses the passed start,
             // but no run can follow the passed end.
             d.StartDate()->setDate(SchedDateOf(kNow - 2 * kSchedDay));
             d.EndDate()->setDate(SchedDateOf(kNow - kSchedDay));
             ModalHook previous = InstallModalHook([](QDialog& r) {
                 r.accept();
                 return r.result();
             });
             QTest::mouseClick(d.RecurrenceBox(), Qt::LeftButton);
             InstallModalHook(previous);
         },
         kEndPassed, true},
        {"a start and an end to come", [](CTaskDlg& d) { d.EndDate()->setDate(SchedDateOf(kNow + 3 * kSchedDay)); },
         nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchedulerTask task;
        auto dlg = Open(task);
        // Simulated mouse and key events are meant for visible widgets, so the dialog is shown
        // without being run modally.
        dlg->show();
        QTest::keyClicks(dlg->NameField(), "gamma");
        c.set(*dlg);
        prompt.asked.clear();
        QTest::mouseClick(dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        if (c.said) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, c.said);
            // The refusal carries the same icon as the warnings, so the accepted flag is what
            // tells them apart.
            EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Warning);
        } else {
            EXPECT_TRUE(prompt.asked.empty()) << prompt.asked.front().text;
        }
        EXPECT_EQ(dlg->result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(task.name, c.accepted ? "gamma" : "");
    }
}
