// The scheduler view, offscreen: rows of one-time and recurring tasks,
// sorting by a header clicked twice, Delete with its question and history,
// the selection rule, and New / Edit through the task dialog.
// One screenshot: the scheduler view.

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/XListView.h"
#include "console/jobs/SchedulerStore.h"
#include "console/jobs/ui/SchedulerView.h"
#include "console/jobs/ui/CTaskDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include <QCheckBox>
#include <QLineEdit>
#include "tests/console/jobs/JobTestSupport.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks the scheduler view against tasks written straight into g_god, the configuration tree that
// the view, the store functions and the task dialog share. Each test starts from the same four
// tasks; those about commands select a row, give the list focus and issue one. The outcome is read
// from the cells, the tree, the scripted prompt and the recorded history. Rows are a copy made at
// the last fill, so a task removed from the tree stays visible until the view fills its list
// again.
void AddTask(int32_t key, const std::string& name, int64_t start, int32_t type)
{
    GodNode& e = g_god["process"]["Scheduler"]["task"][key];
    e["name"].set_str(name);
    e["item"].set_str("job");
    e["priority"].set_str("Normal");
    e["sdate"].set_str(std::to_string(start));
    e["edate"].set_str("0");
    e["Imed"].set_int(0);
    e["NoEnd"].set_int(1);
    // A one-time task has no recurrence node at all, rather than one with an empty type.
    if (type != REC_NONE) {
        GodNode& r = e["recurrence"];
        r["start"].set_str("0");
        r["end"].set_str("0");
        r["type"].set_int(type);
        r["every"].set_int(1);
        r["dateStart"].set_str(std::to_string(start));
        r["endType"].set_int(0);
        r["endInfo"].set_str("3");
    }
}

std::string Cell(const SchedulerView& view, int row, int column)
{
    return view.List()->GetItemText(row, column).toStdString();
}

class SchedulerViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        job_test::ResetConfig();
        // The tasks are in neither date order nor name order, so a sort has something to change:
        // by name delta comes before gamma, by date beta comes first.
        AddTask(0, "alpha", SchedTimeOf(2026, 1, 9, 10), REC_NONE);
        AddTask(1, "beta", SchedTimeOf(2025, 12, 1, 8), REC_DAY);
        AddTask(2, "gamma", SchedTimeOf(2026, 5, 2, 7), REC_HOUR);
        AddTask(3, "delta", SchedTimeOf(2026, 2, 3, 6), REC_NONE);
        view = std::make_unique<SchedulerView>();
        view->SetEngineSource([] { return nullptr; });
        view->resize(800, 300);
        view->OnInitialUpdate();
        view->show();
        // Focus is granted only in an active window, and the commands under test depend on the
        // list having it.
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        job_test::ResetConfig();
    }

    // Members are destroyed in reverse order, so the prompt outlives the guard made from it and
    // the view.
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    std::unique_ptr<SchedulerView> view;
};

} // namespace

TEST_F(SchedulerViewTest, RowsAndSortingByStartTwice)
{
    ASSERT_EQ(view->List()->GetItemCount(), 4);
    EXPECT_EQ(Cell(*view, 0, 0), "alpha");
    EXPECT_EQ(Cell(*view, 0, 3), "None");
    EXPECT_EQ(Cell(*view, 0, 4), "09/01/2026 10:00:00");
    EXPECT_EQ(Cell(*view, 0, 5), "Never");
    EXPECT_EQ(Cell(*view, 1, 3), "Day");
    // The count comes from the recurrence's endInfo of 3, although the task itself has NoEnd set
    // to 1.
    EXPECT_EQ(Cell(*view, 1, 5), "end after: 3 recurrence(s)");
    EXPECT_TRUE(view->grab().save(QDir(TESS_BINARY_DIR).filePath("jobs_scheduler_view.png")));

    // The texts compare as 01/12/2025, 02/05/2026, 03/02/2026, 09/01/2026, that is beta, gamma,
    // delta, alpha; by real time alpha would come second.
    view->OnColumnClick(4);   // Start, ascending by its text (day first)
    EXPECT_EQ(Cell(*view, 0, 0), "beta");    // 01/12/2025
    EXPECT_EQ(Cell(*view, 3, 0), "alpha");   // 09/01/2026
    view->OnColumnClick(4);   // again: descending
    EXPECT_EQ(Cell(*view, 0, 0), "alpha");
    EXPECT_EQ(Cell(*view, 3, 0), "beta");
}

TEST_F(SchedulerViewTest, DeleteAsksRecordsAndKeepsTheKeys)
{
    job_test::RecordedHistory history;
    view->List()->selectRow(1);
    view->setFocus();   // a selected row, but the list has no focus
    QApplication::processEvents();
    view->OnRoutedCommand(SchedulerView::ID_TASK_DELETE, "");
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "No selected item");

    view->List()->setFocus();
    QApplication::processEvents();
    // Answers are used in order: No keeps all four rows, Yes on the second try removes beta. Index
    // 0 of asked is already taken by the refusal above, so the first question is at 1.
    prompt.answers = {PROMPT_NO, PROMPT_YES};
    view->OnDeleteTask();
    EXPECT_EQ(prompt.asked[1].caption, "Confirm Task Delete");
    EXPECT_EQ(prompt.asked[1].text, "Are you sure you want to delete the task \"beta\" ?");
    EXPECT_EQ(view->List()->GetItemCount(), 4);
    view->List()->setFocus();
    view->OnDeleteTask();
    ASSERT_EQ(view->List()->GetItemCount(), 3);
    EXPECT_EQ(Cell(*view, 1, 0), "delta");   // rows sorted by name
    EXPECT_EQ(view->List()->GetCurSel(), 1);   // the same row index stays selected
    GodNode& list = g_god["process"]["Scheduler"]["task"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]["name"].str_value(), "delta");
    // One entry for two attempts: the declined deletion recorded nothing.
    ASSERT_EQ(history.Entries().size(), 1u);
    EXPECT_EQ(history.Entries()[0].action, HIST_DELETE);
    EXPECT_EQ(history.Entries()[0].module, "Scheduler");
    EXPECT_EQ(history.Entries()[0].item, "beta");
}

TEST_F(SchedulerViewTest, NewAndEditGoThroughTheTaskDialog)
{
    job_test::RecordedHistory history;
    g_god["process"]["Job_List"]["job"]["Comment"].set_str("c");
    std::vector<QString> titles;
    // Takes the place of running each dialog, so no user is needed. The static_cast holds because
    // New and Edit open nothing but a CTaskDlg here.
    ModalHook previous = InstallModalHook([&](QDialog& dialog) {
        titles.push_back(dialog.windowTitle());
        auto& task = static_cast<CTaskDlg&>(dialog);
        if (task.NameField()->text().isEmpty())
            task.NameField()->setText("fresh");
        // Start Now keeps OK from warning about a start in the past, which would depend on the day
        // the test runs.
        task.StartNowBox()->setChecked(true);
        task.accept();
        return dialog.result();
    });
    view->OnRoutedCommand(SchedulerView::ID_TASK_NEW, "");
    EXPECT_EQ(g_god["process"]["Scheduler"]["task"].size(), 5u);
    // Keys 0 to 3 are taken, so the new task gets 4.
    EXPECT_EQ(SchedulerTaskKey("fresh"), 4);
    view->List()->selectRow(0);
    view->List()->setFocus();
    QApplication::processEvents();
    const std::string first = Cell(*view, 0, 0);
    view->OnRoutedCommand(SchedulerView::ID_TASK_EDIT, "");
    // The hook refers to the local titles, so it is taken out before an assertion can leave the
    // test.
    InstallModalHook(previous);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Task New");
    EXPECT_EQ(titles[1], "Task Edit");
    EXPECT_EQ(g_god["process"]["Scheduler"]["task"].size(), 5u);
    ASSERT_EQ(history.Entries().size(), 2u);
    EXPECT_EQ(history.Entries()[0].action, HIST_CREATE);
    EXPECT_EQ(history.Entries()[1].action, HIST_MODIFY);
    EXPECT_EQ(history.Entries()[1].item, first);
}

TEST_F(SchedulerViewTest, ATaskGoneBehindTheViewIsReportedAndTheListRefilled)
{
    ASSERT_TRUE(DeleteSchedulerTask("alpha"));   // the row stays until the next fill
    ASSERT_EQ(Cell(*view, 0, 0), "alpha");
    view->List()->selectRow(0);
    view->List()->setFocus();
    QApplication::processEvents();
    ModalHook previous = InstallModalHook([](QDialog&) {
        ADD_FAILURE() << "no dialog for a task that is gone";
        return int(QDialog::Rejected);
    });
    view->OnEditTask();
    InstallModalHook(previous);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Cannot load the task \"alpha\"");
    // The failed load also refilled the list, so alpha's stale row is gone and four rows become 3.
    EXPECT_EQ(view->List()->GetItemCount(), 3);

    ASSERT_TRUE(DeleteSchedulerTask("beta"));
    ASSERT_EQ(Cell(*view, 0, 0), "beta");
    view->List()->selectRow(0);
    view->List()->setFocus();
    prompt.answers = {PROMPT_YES};
    job_test::RecordedHistory history;
    view->OnDeleteTask();
    // Three in all: the load error, the confirmation, and the error after Yes, since the missing
    // task is noticed only once the question is answered.
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[2].text, "Cannot delete the task \"beta\"");
    EXPECT_EQ(prompt.asked[2].icon, PromptIcon::Error);
    EXPECT_TRUE(history.Entries().empty());
    EXPECT_EQ(view->List()->GetItemCount(), 2);
}
