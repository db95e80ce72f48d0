// The job list view, offscreen: the status texts as a table, the rows of the
// engine's jobs, the selected-job rule, Delete with its question and the
// selection afterwards, Run / Stop / Pause refusals, a run that the view
// follows through the engine's notifications, and notifications sent from
// another thread. One screenshot: the job list.

#include "common/platform/Prompt.h"
#include "console/frame/ui/XListView.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobStatusText.h"
#include "console/jobs/ui/CJobLog.h"
#include "tests/console/jobs/JobTestSupport.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

std::string Cell(const CJobLog& view, int row, int column)
{
    return view.List()->GetItemText(row, column).toStdString();
}

class JobLogView : public ::testing::Test {
protected:
    void SetUp() override
    {
        job_test::ResetConfig();
        engine = std::make_unique<JobEngine>();
        for (const char* name : {"alpha", "beta", "gamma"}) {
            ASSERT_TRUE(engine->CreateJob(name, std::string("about ") + name, true, true));
            engine->AddSubJob(name, SUBJOB_RUN_RULE, "nope", {"Enable"});
        }
        engine->AddSubJob("beta", SUBJOB_RUN_RULE, "again", {"Enable"});
        view = std::make_unique<CJobLog>();
        view->SetEngineSource([this] { return engine.get(); });
        view->resize(700, 300);
        view->OnInitialUpdate();
        view->show();
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        engine.reset();
        job_test::ResetConfig();
    }
    void Focus(int row)
    {
        view->List()->selectRow(row);
        view->List()->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(view->List()->hasFocus());
    }

    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    std::unique_ptr<JobEngine> engine;
    std::unique_ptr<CJobLog> view;
};

} // namespace

TEST(JobStatusText, TextsOfEveryStatus)
{
    struct Row {
        JobStatusInfo info;
        const char* text;
    } const rows[] = {
        {{JOB_PERFORMING, 1, 5, 120, 300, "Apply Collect", "web", false},
         "Performing (2/5 - Event # 120/300) : Apply Collect web"},
        {{JOB_PERFORMING, 1, 5, 120, -1, "Apply Collect", "web", false}, "Performing (2/5 - Event # 120) : Apply Collect web"},
        {{JOB_PERFORMING, 0, 1, 1, 0, "Run Rule", "r", false}, "Performing (1/1 - Event # 1) : Run Rule r"},
        {{JOB_PERFORMING, -1, 3, 0, -1, "", "", false}, "Performing (unknown stage)"},
        {{JOB_IDLE, -1, 0, 0, -1, "", "", true}, "Stand by"},
        {{JOB_IDLE, -1, 0, 0, -1, "", "", false}, "Idle"},
        {{JOB_STOPPING, 0, 0, 0, -1, "", "", false}, "Stopping"},
        {{JOB_PAUSED, 0, 0, 0, -1, "", "", false}, "Paused"},
        {{-1, -1, 0, 0, -1, "", "", false}, "..."},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FormatJobStatus(r.info), r.text);
}

TEST(JobStatusText, ReadsTheEngine)
{
    job_test::ResetConfig();
    JobEngine engine;
    engine.CreateJob("J", "", true, true);
    EXPECT_EQ(JobStatusText(engine, "J"), "Idle");
    EXPECT_EQ(JobStatusText(engine, "unknown"), "...");
    job_test::ResetConfig();
}

TEST_F(JobLogView, RowsShowEveryJob)
{
    ASSERT_EQ(view->List()->GetItemCount(), 3);
    EXPECT_EQ(Cell(*view, 0, 0), "alpha");
    EXPECT_EQ(Cell(*view, 1, 1), "2");
    EXPECT_EQ(Cell(*view, 1, 2), "Idle");
    EXPECT_EQ(Cell(*view, 2, 3), "about gamma");
    EXPECT_TRUE(view->grab().save(QDir(TESS_BINARY_DIR).filePath("jobs_job_list.png")));
}

TEST_F(JobLogView, RowCommandsNeedTheFocusedListAndASelectedRow)
{
    view->List()->selectRow(0);
    view->setFocus();   // a selected row, but the list has no focus
    QApplication::processEvents();
    for (int op : {CJobLog::ID_JOB_DELETE, CJobLog::ID_JOB_RUN, CJobLog::ID_JOB_STOP, CJobLog::ID_JOB_PAUSE})
        view->OnRoutedCommand(op, "");
    ASSERT_EQ(prompt.asked.size(), 4u);
    for (const PromptRequest& r : prompt.asked)
        EXPECT_EQ(r.text, "No selected item");
    EXPECT_EQ(engine->GetJobStatus("alpha"), JOB_IDLE);
}

TEST_F(JobLogView, DeleteAsksAndSelectsTheNextRow)
{
    Focus(2);
    prompt.answers = {PROMPT_NO};
    view->OnDeleteJob();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].caption, "Confirm Job Delete");
    EXPECT_EQ(prompt.asked[0].text, "Are you sure you want to delete the job \"gamma\" ?");
    EXPECT_TRUE(engine->JobExists("gamma"));

    prompt.answers = {PROMPT_YES, PROMPT_YES, PROMPT_YES};
    view->OnDeleteJob();   // the last row: the new last row is selected
    EXPECT_FALSE(engine->JobExists("gamma"));
    EXPECT_EQ(view->List()->GetCurSel(), 1);
    view->List()->setFocus();
    view->OnDeleteJob();
    EXPECT_EQ(view->List()->GetCurSel(), 0);
    view->List()->setFocus();
    view->OnDeleteJob();   // the only row: nothing is selected
    EXPECT_EQ(view->List()->GetItemCount(), 0);
    EXPECT_EQ(view->List()->GetCurSel(), -1);
    EXPECT_EQ(view->RememberedRow(), -1);
    view->FillJobList();
    EXPECT_EQ(view->List()->GetCurSel(), -1);
}

TEST_F(JobLogView, RefusalsOfIdleJobs)
{
    Focus(0);
    view->OnStopJob();
    view->List()->setFocus();
    view->OnPauseJob();
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, "Could not stop the selected job");
    EXPECT_EQ(prompt.asked[1].text, "Could not pause the selected job");
    EXPECT_EQ(prompt.asked[1].icon, PromptIcon::Error);
    EXPECT_EQ(Cell(*view, 0, 2), "Idle");
}

TEST_F(JobLogView, RunIsFollowedThroughTheNotifications)
{
    job_test::RecordedHistory history;
    Focus(1);
    view->OnRunJob();
    EXPECT_TRUE(prompt.asked.empty());
    engine->WaitForJob("beta");
    QTRY_COMPARE(QString::fromStdString(Cell(*view, 1, 2)), QString("Idle"));
    EXPECT_FALSE(history.Entries().empty());
}

TEST_F(JobLogView, NotificationsFromAnotherThreadReachTheList)
{
    view->List()->SetItemText(0, 2, "stale");
    view->List()->SetItemText(1, 2, "stale");
    view->List()->SetItemText(2, 2, "stale");
    std::thread worker([this] {
        view->OnJobStageStarted("alpha", 0);
        view->OnJobEnded("gamma");
        view->OnJobEnded("Beta");   // names are compared byte for byte
    });
    worker.join();
    EXPECT_EQ(Cell(*view, 0, 2), "stale");   // queued, not run on the job thread
    QApplication::processEvents();
    EXPECT_EQ(Cell(*view, 0, 2), "Idle");
    EXPECT_EQ(Cell(*view, 2, 2), "Idle");
    EXPECT_EQ(Cell(*view, 1, 2), "stale");
}
