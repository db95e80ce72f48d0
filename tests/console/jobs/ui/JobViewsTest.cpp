// The job list view, offscreen: the status texts as a table, the rows of the
// engine's jobs, the selected-job rule, Delete with its question and the
// selection afterwards, Run / Stop / Pause refusals, a run that the view
// follows through the engine's notifications, notifications sent from
// another thread, and the definition tab (Edit, mover, Remove, Save, New).
// Screenshots: the job list (idle and with a running job) and the definition tab.

#include "common/platform/Prompt.h"
#include "console/frame/ui/XListView.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobStatusText.h"
#include "console/jobs/JobStepServices.h"
#include "console/frame/HistoryManager.h"
#include "console/jobs/ui/CJobLog.h"
#include "console/jobs/ui/JobDefine.h"
#include "console/jobs/ui/CSourceChooserDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "common/config/GodGlobals.h"
#include "tests/console/jobs/JobTestSupport.h"
#include "tests/support/ScratchResultFolder.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

namespace {

std::string Cell(const CJobLog& view, int row, int column)
{
    return view.List()->GetItemText(row, column).toStdString();
}

// The cell's text once it begins with `prefix`, the GUI thread's events handled meanwhile (at most 10 s).
std::string CellOnceItStarts(const CJobLog& view, int row, int column, const std::string& prefix)
{
    // Searching with `rfind` from position 0 can only match at the start of the text, so the loop
    // goes on until the cell begins with `prefix`. The wait handles events, which is what lets
    // queued notifications reach the list.
    for (int i = 0; i < 1000 && Cell(view, row, column).rfind(prefix, 0) != 0; ++i)
        QTest::qWait(10);
    // After a timeout this is the text as it stands, so the caller's failed comparison prints what
    // the row really said.
    return Cell(view, row, column);
}

// While it lives, the job engine's tool steps report event 120 of 300 and then hold (pausing
// when asked) until released or stopped.
class HeldTool {
public:
    HeldTool() : m_previous(JobServices().runTool)
    {
        // The hook captures `this` and is called on the thread that runs the job, so a HeldTool
        // has to outlive any run of a tool step. The tests wait for the job, or declare the tool
        // ahead of the engine.
        JobServices().runTool = [this](const std::string&, std::atomic<int64_t>& total, std::atomic<int64_t>& current,
                                       const std::function<bool()>& pause, std::string&) {
            // The counters are written before the start is signalled, so a test that returns from
            // Started() can rely on reading 120/300.
            total = 300;
            current = 120;
            // A promise can be set only once; a second `set_value` throws. The exchange lets the
            // first step through and makes later ones skip the signal.
            if (!m_started.exchange(true))
                m_entered.set_value();
            while (!m_release) {
                // False from `pause` ends the step as not completed, while Release() ends it with
                // true.
                if (!pause())
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        };
    }
    ~HeldTool() { JobServices().runTool = m_previous; }
    HeldTool(const HeldTool&) = delete;
    HeldTool& operator=(const HeldTool&) = delete;

    void Release() { m_release = true; }
    // Whether a step has started within `timeout`.
    bool Started(std::chrono::seconds timeout) { return m_enteredFuture.wait_for(timeout) == std::future_status::ready; }

private:
    // Declared first, so the earlier hook is saved before the constructor body replaces it.
    decltype(JobServices().runTool) m_previous;
    // Atomic because the test's thread sets it while the job's thread polls it.
    std::atomic<bool> m_release{false};
    std::atomic<bool> m_started{false};
    std::promise<void> m_entered;
    // Members are initialised in order of declaration, so this must stay below `m_entered`, whose
    // future it takes.
    std::future<void> m_enteredFuture = m_entered.get_future();
};

// Each test starts with alpha, beta and gamma in rows 0 to 2 of a shown, active view. Alpha and
// gamma have one step, beta has two, and the rule "nope" that they all start with does not exist,
// so a run fails at stage 1. Questions and messages go to `prompt`, which records them in `asked`
// and replies from `answers`.
class JobLogView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Job definitions live in the global configuration and outlast an engine, so jobs left by
        // an earlier test would show up as extra rows here.
        job_test::ResetConfig();
        engine = std::make_unique<JobEngine>();
        for (const char* name : {"alpha", "beta", "gamma"}) {
            ASSERT_TRUE(engine->CreateJob(name, std::string("about ") + name, true, true));
            engine->AddSubJob(name, SUBJOB_RUN_RULE, "nope", {"Enable"});
        }
        engine->AddSubJob("beta", SUBJOB_RUN_RULE, "again", {"Enable"});
        view = std::make_unique<CJobLog>();
        // The view gets a function instead of a pointer, so it is handed whichever engine the
        // fixture holds at the time of the call.
        view->SetEngineSource([this] { return engine.get(); });
        view->resize(700, 300);
        view->OnInitialUpdate();
        view->show();
        QApplication::setActiveWindow(view.get());
        // Qt reports `hasFocus` only for a widget in the active window, and the row commands
        // depend on the list's focus, so the tests cannot begin before the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    void TearDown() override
    {
        // The view goes before the engine, because its engine source would otherwise hand out a
        // null pointer while the view still exists.
        view.reset();
        engine.reset();
        job_test::ResetConfig();
    }
    void Focus(int row)
    {
        // Row commands need both a selected row and the focus on the list, so the helper sets the
        // two together and checks that the focus arrived.
        view->List()->selectRow(row);
        view->List()->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(view->List()->hasFocus());
    }

    ScriptedPrompt prompt;
    // Declared after `prompt`, so it is destroyed before the object it refers to.
    PromptGuard guard{prompt};
    std::unique_ptr<JobEngine> engine;
    std::unique_ptr<CJobLog> view;
};

} // namespace

TEST(JobStatusText, TextsOfEveryStatus)
{
    // The stage is counted from zero and shown from one: stage 1 of 5 reads "2/5". An event total
    // of 0 or -1 drops the "/300" part, and stage -1 while performing gives "unknown stage". For
    // an idle job the flag picks "Stand by" over "Idle". Stopping and Paused show no stage, and a
    // status of -1 falls through to "...".
    struct Row {
        JobStatusInfo info;
        const char* text;
    } const rows[] = {
        {{JOB_PERFORMING, 1, 5, 120, 300, "Apply Collect", "web", false, ""},
         "Performing (2/5 - Event # 120/300) : Apply Collect web"},
        {{JOB_PERFORMING, 1, 5, 120, -1, "Apply Collect", "web", false, ""}, "Performing (2/5 - Event # 120) : Apply Collect web"},
        {{JOB_PERFORMING, 0, 1, 1, 0, "Run Rule", "r", false, ""}, "Performing (1/1 - Event # 1) : Run Rule r"},
        {{JOB_PERFORMING, -1, 3, 0, -1, "", "", false, ""}, "Performing (unknown stage)"},
        {{JOB_IDLE, -1, 0, 0, -1, "", "", true, ""}, "Stand by"},
        {{JOB_IDLE, -1, 0, 0, -1, "", "", false, ""}, "Idle"},
        {{JOB_STOPPING, 0, 0, 0, -1, "", "", false, ""}, "Stopping"},
        {{JOB_PAUSED, 0, 0, 0, -1, "", "", false, ""}, "Paused"},
        {{-1, -1, 0, 0, -1, "", "", false, ""}, "..."},
        // An idle job whose last run failed says so; a running one does not.
        {{JOB_IDLE, -1, 0, 0, -1, "", "", false, "at stage 2 : Run Tool web : No tool web"},
         "Idle - Last run failed at stage 2 : Run Tool web : No tool web"},
        {{JOB_IDLE, -1, 0, 0, -1, "", "", true, "at stage 1 : Run Rule r : No alert r"},
         "Stand by - Last run failed at stage 1 : Run Rule r : No alert r"},
        {{JOB_PERFORMING, 0, 1, 1, 0, "Run Rule", "r", false, "at stage 1 : Run Rule r : No alert r"},
         "Performing (1/1 - Event # 1) : Run Rule r"},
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
    // A job the engine does not know gives a text of its own and not "Idle", so a stale row can be
    // told from a resting job.
    EXPECT_EQ(JobStatusText(engine, "unknown"), "...");
    job_test::ResetConfig();
}

TEST(JobStatusText, StandByWhileTheSchedulerHoldsAPendingRun)
{
    job_test::ResetConfig();
    {
        // This engine only writes the two definitions. It is gone before the clocked engine is
        // built, which then finds the jobs in the configuration.
        JobEngine engine;
        ASSERT_TRUE(engine.CreateJob("alpha", "", true, true));
        ASSERT_TRUE(engine.CreateJob("beta", "", true, true));
    }
    const int64_t now = SchedTimeOf(2026, 3, 1, 12);
    // Due one hour after the manual clock's time, so the run stays pending for as long as the test
    // leaves the clock alone.
    job_test::AddOneTimeTask(0, "t", "alpha", now + kSchedHour);
    {
        // The engine keeps using the clock through a pointer, so the clock is declared first and
        // destroyed last.
        job_test::ManualClock clock(now);
        JobEngine engine(&clock);
        ASSERT_NE(engine.Scheduler(), nullptr);
        EXPECT_EQ(JobStatusText(engine, "alpha"), "Stand by");
        // Pending is judged per job: the task names alpha, so beta stays plain "Idle" under the
        // same scheduler.
        EXPECT_EQ(JobStatusText(engine, "beta"), "Idle");
        EXPECT_EQ(JobIdleText(engine, "alpha"), "Stand by");
    }
    job_test::ResetConfig();
}

TEST_F(JobLogView, RowsShowEveryJob)
{
    // The columns are name, number of steps, status and comment; beta's "2" counts its steps
    // "nope" and "again".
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
    // One message for each of the four commands: none passed silently, and Delete did not get as
    // far as its question.
    ASSERT_EQ(prompt.asked.size(), 4u);
    for (const PromptRequest& r : prompt.asked)
        EXPECT_EQ(r.text, "No selected item");
    EXPECT_EQ(engine->GetJobStatus("alpha"), JOB_IDLE);
}

TEST_F(JobLogView, DeleteAsksAndSelectsTheNextRow)
{
    // Row 2 is gamma. The deletions run from the bottom up, so the selection goes from 2 to 1 to 0
    // and then to none.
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
    // The focus is given back before each further command, since without it the answer would be
    // "No selected item".
    view->List()->setFocus();
    view->OnDeleteJob();
    EXPECT_EQ(view->List()->GetCurSel(), 0);
    view->List()->setFocus();
    view->OnDeleteJob();   // the only row: nothing is selected
    EXPECT_EQ(view->List()->GetItemCount(), 0);
    EXPECT_EQ(view->List()->GetCurSel(), -1);
    // The remembered row has to be cleared along with the selection; the refill below shows that
    // nothing is selected again from it.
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

TEST_F(JobLogView, RowsOfJobsGoneFromTheEngine)
{
    // The row stays until the next fill; the engine no longer knows the job.
    ASSERT_TRUE(engine->RemoveJob("gamma", true));
    // Gamma was removed behind the view's back, so row 2 now names a job that only the list still
    // has.
    Focus(2);
    view->OnRunJob();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "This job is already running");
    view->List()->setFocus();
    prompt.answers = {PROMPT_YES};
    view->OnDeleteJob();   // asked, then refused by the engine
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[1].caption, "Confirm Job Delete");
    EXPECT_EQ(prompt.asked[2].text, "Error deleting the job");
    EXPECT_EQ(prompt.asked[2].icon, PromptIcon::Error);
    // A refused deletion leaves the list as it was, with all three rows.
    EXPECT_EQ(view->List()->GetItemCount(), 3);
    view->List()->setFocus();
    view->OnEditJob();
    EXPECT_EQ(prompt.asked.back().text, "Could not load the specified job");
    EXPECT_EQ(Cell(*view, 2, 2), "...");
}

TEST_F(JobLogView, RunIsFollowedThroughTheNotifications)
{
    job_test::RecordedHistory history;
    // Row 1 is beta. It was created with its stop flag set, so the failure of "nope" at stage 1
    // ends the run before "again" is tried.
    Focus(1);
    view->OnRunJob();
    EXPECT_TRUE(prompt.asked.empty());
    // This waits for the run itself; the row changes later, when the GUI thread handles the queued
    // notification, hence the polling read that follows.
    engine->WaitForJob("beta");
    // Its one step names a rule that does not exist: the row says the run failed, and why.
    EXPECT_EQ(CellOnceItStarts(*view, 1, 2, "Idle"), "Idle - Last run failed at stage 1 : Run Rule nope : No alert nope");
    EXPECT_FALSE(history.Entries().empty());
}

// Logging in again makes a new engine and a new history manager on the same result folder: a job
// whose last run failed still says so, as the history has it.
TEST_F(JobLogView, AFailedRunStillReadsFailedAfterLoggingInAgain)
{
    tess_test::ScratchResultFolder results{"joblog_relog"};
    auto manager = std::make_unique<CHistoryManager>(results.path().string());
    // Both hooks capture the `manager` pointer by reference, so they use the second history
    // manager after the new login without being installed again.
    JobServices().history = [&manager](int action, const std::string& module, const std::string& item,
                                       const std::string& optional) {
        // An empty optional text is passed on as a null pointer, so the entry is written as having
        // none.
        manager->AddEntry(action, module.c_str(), item.c_str(), optional.empty() ? nullptr : optional.c_str());
    };
    // The way back: the entries of the "Jobs" module become the records from which an engine
    // learns how earlier runs ended.
    JobServices().jobHistory = [&manager] {
        std::vector<JobHistoryRecord> records;
        for (const auto& e : manager->Entries("Jobs"))
            records.push_back({e.action, e.item, e.optional});
        return records;
    };
    Focus(1);
    view->OnRunJob();
    engine->WaitForJob("beta");
    const std::string failedText = "Idle - Last run failed at stage 1 : Run Rule nope : No alert nope";
    EXPECT_EQ(CellOnceItStarts(*view, 1, 2, "Idle"), failedText);

    // Log off, log in again.
    view.reset();
    // The engine goes before the manager, because the hooks dereference `manager` and an engine
    // still at work would reach a null one.
    engine.reset();
    manager.reset();
    // Built ahead of the new engine, which needs the stored history to say that beta's last run
    // failed.
    manager = std::make_unique<CHistoryManager>(results.path().string());
    engine = std::make_unique<JobEngine>();
    view = std::make_unique<CJobLog>();
    view->SetEngineSource([this] { return engine.get(); });
    view->resize(700, 300);
    view->OnInitialUpdate();
    view->show();
    ASSERT_EQ(Cell(*view, 1, 0), "beta");
    EXPECT_EQ(CellOnceItStarts(*view, 1, 2, "Idle"), failedText);
    // Alpha never ran, so the failure read back from the history must stay with beta alone.
    EXPECT_EQ(Cell(*view, 0, 2), "Idle");
    view.reset();
    // The engine lives on until TearDown, but `manager` ends with this test body, so the hooks
    // that refer to it are taken out here.
    JobServices().history = nullptr;
    JobServices().jobHistory = nullptr;
}

TEST_F(JobLogView, NotificationsFromAnotherThreadReachTheList)
{
    // A marker no status text can equal: a row that still reads "stale" was not refreshed.
    view->List()->SetItemText(0, 2, "stale");
    view->List()->SetItemText(1, 2, "stale");
    view->List()->SetItemText(2, 2, "stale");
    std::thread worker([this] {
        view->OnJobStageStarted("alpha", 0);
        view->OnJobEnded("gamma");
        view->OnJobEnded("Beta");   // names are compared byte for byte
    });
    worker.join();
    // The worker has ended, yet the row is unchanged, because the calls only queued their work for
    // the GUI thread. The rows change once `processEvents` has run.
    EXPECT_EQ(Cell(*view, 0, 2), "stale");   // queued, not run on the job thread
    QApplication::processEvents();
    EXPECT_EQ(Cell(*view, 0, 2), "Idle");
    EXPECT_EQ(Cell(*view, 2, 2), "Idle");
    // "Beta" matches no row, so beta's cell keeps its marker.
    EXPECT_EQ(Cell(*view, 1, 2), "stale");
}

TEST_F(JobLogView, EditSaveAndNewGoThroughTheDefinitionTab)
{
    job_test::RecordedHistory history;
    Focus(1);
    view->OnEditJob();
    ASSERT_TRUE(prompt.asked.empty());
    EXPECT_EQ(view->CurrentTab(), 1);
    JobDefine* define = view->Define();
    EXPECT_EQ(define->NameField()->currentText(), "beta");
    EXPECT_EQ(define->CommentField()->text(), "about beta");
    ASSERT_EQ(define->Items()->GetItemCount(), 2);
    EXPECT_EQ(define->Items()->GetItemText(1, 1), "again");
    EXPECT_TRUE(define->StopButton()->isChecked());
    EXPECT_TRUE(define->DeleteResultsButton()->isChecked());
    EXPECT_TRUE(view->grab().save(QDir(TESS_BINARY_DIR).filePath("jobs_job_define.png")));

    // The mover's down arrow, then Remove of the moved step.
    define->Items()->selectRow(0);
    // The steps were "nope", "again" and become "again", "nope". The selection moves along with
    // the step, so the Remove below takes out "nope" and leaves "again".
    define->OnMoveItem(+1);
    EXPECT_EQ(define->Items()->GetItemText(1, 1), "nope");
    EXPECT_EQ(define->Items()->GetCurSel(), 1);
    define->OnRemoveItem();
    EXPECT_EQ(define->Items()->GetItemCount(), 1);
    EXPECT_EQ(define->Items()->GetCurSel(), 0);
    // Choosing this button replaces Stop, which is why the saved stop option is expected to be
    // false below.
    define->FollowButton()->setChecked(true);
    define->CommentField()->setText("changed");
    view->OnRoutedCommand(CJobLog::ID_JOB_SAVE, "");
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(view->CurrentTab(), 0);
    EXPECT_EQ(Cell(*view, 1, 1), "1");
    EXPECT_EQ(Cell(*view, 1, 3), "changed");
    // `stop` starts as the opposite of the expected value, so the check passes only if
    // GetJobOptions really wrote it.
    bool stop = true, del = false;
    ASSERT_TRUE(engine->GetJobOptions("beta", stop, del));
    EXPECT_FALSE(stop);
    // Opening the definition tab and moving or removing steps leaves no trace in the history; the
    // one entry comes from Save.
    ASSERT_EQ(history.Entries().size(), 1u);
    EXPECT_EQ(history.Entries()[0].action, HIST_MODIFY);

    view->OnRoutedCommand(CJobLog::ID_JOB_NEW, "");
    EXPECT_EQ(view->CurrentTab(), 1);
    EXPECT_TRUE(define->NameField()->currentText().isEmpty());
    EXPECT_EQ(define->Items()->GetItemCount(), 0);
    // New goes back to the default and does not keep the choice made for the job edited before.
    EXPECT_TRUE(define->StopButton()->isChecked());
    define->OnRemoveAllItems();   // an empty list asks nothing
    define->OnRemoveItem();
    // The single message belongs to OnRemoveItem; had Remove All asked about its empty list, there
    // would be two.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "No selected item");
    define->NameField()->setEditText("fresh");
    view->OnSaveJob();   // no steps: refused, the tab stays
    EXPECT_EQ(prompt.asked.back().text, "A job must have at least one sub job");
    EXPECT_EQ(view->CurrentTab(), 1);
    EXPECT_FALSE(engine->JobExists("fresh"));
}

TEST_F(JobLogView, RemoveAllAsksFirst)
{
    Focus(0);
    view->OnEditJob();
    JobDefine* define = view->Define();
    // The first answer keeps alpha's one step and the second clears the list, so each call must
    // have asked once.
    prompt.answers = {PROMPT_NO, PROMPT_YES};
    define->OnRemoveAllItems();
    EXPECT_EQ(define->Items()->GetItemCount(), 1);
    define->OnRemoveAllItems();
    EXPECT_EQ(define->Items()->GetItemCount(), 0);
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, "Are you sure you want to delete all items ?");
}

TEST_F(JobLogView, SourceChooserCases)
{
    {
        CSourceChooserDlg dlg;
        EXPECT_EQ(dlg.windowTitle(), "Source");
        EXPECT_EQ(dlg.TypeList()->currentText(), "FILE");
        EXPECT_EQ(dlg.SourceList()->count(), 0);
        EXPECT_TRUE(dlg.BrowseButton()->isEnabled());
        // The same path twice and then a cancelled choice: duplicates are kept, so the list ends
        // with two entries.
        prompt.files = {std::string("/var/log/a.log"), std::string("/var/log/a.log"), std::nullopt};
        dlg.OnBrowse();
        dlg.OnBrowse();
        dlg.OnBrowse();   // cancelled: nothing added
        EXPECT_EQ(dlg.SourceList()->count(), 2);
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.GetSourceType(), "FILE");
        EXPECT_EQ(dlg.GetSourceName(), "/var/log/a.log");
    }
    {
        CSourceChooserDlg dlg;
        dlg.TypeList()->setCurrentIndex(2);   // COLLECT, with no Collect_List
        EXPECT_FALSE(dlg.BrowseButton()->isEnabled());
        EXPECT_EQ(dlg.SourceList()->count(), 0);
        dlg.accept();
        // With nothing to choose, `accept` shows the message and leaves the dialog open, so its
        // result does not become Accepted.
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_FALSE(prompt.asked.empty());
        EXPECT_EQ(prompt.asked.back().text, "Please select a source");
        EXPECT_TRUE(dlg.GetSourceName().empty());
    }
    {
        // Setting a value creates the entry; the names under Collect_List are what the dialog
        // offers. They come out as "db", "web" although "web" was added first.
        g_god["process"]["Collect_List"]["web"]["Filter"].set_str("f");
        g_god["process"]["Collect_List"]["db"]["Filter"].set_str("f");
        CSourceChooserDlg dlg;
        dlg.TypeList()->setCurrentIndex(2);
        ASSERT_EQ(dlg.SourceList()->count(), 2);
        EXPECT_EQ(dlg.SourceList()->itemText(0), "db");
        EXPECT_EQ(dlg.SourceList()->currentText(), "db");
    }
    {
        CSourceChooserDlg dlg;
        dlg.SetReferenceLogSource([] { return std::vector<std::string>{"zeta", "alpha"}; });
        dlg.TypeList()->setCurrentIndex(0);   // LOG: sorted, the first selected
        EXPECT_EQ(dlg.SourceList()->currentText(), "alpha");
        dlg.accept();
        EXPECT_EQ(dlg.GetSourceType(), "LOG");
        EXPECT_EQ(dlg.GetSourceName(), "alpha");
    }
}

TEST_F(JobLogView, RunOfAJobThatNeedsASourceAsksForIt)
{
    ASSERT_TRUE(engine->CreateJob("any", "", true, true));
    // The "ANY" argument leaves the step without a source of its own, which is what makes
    // NeedsSource true and Run open the chooser.
    engine->AddSubJob("any", SUBJOB_APPLY_FILTER, "nofilter", {"ANY"});
    ASSERT_TRUE(engine->NeedsSource("any"));
    view->FillJobList();
    // The row is looked up by name, so the test does not depend on where the list places a new
    // job.
    int row = -1;
    for (int r = 0; r < view->List()->GetItemCount(); ++r)
        if (Cell(*view, r, 0) == "any")
            row = r;
    ASSERT_GE(row, 0);
    job_test::RecordedHistory history;
    int opened = 0;
    // The hook takes the place of showing a dialog and waiting for the user; its return value is
    // the dialog's result. It captures locals of this test by reference, so the previous hook has
    // to be put back before they go.
    ModalHook previous = InstallModalHook([&](QDialog& dialog) {
        ++opened;
        auto* chooser = dynamic_cast<CSourceChooserDlg*>(&dialog);
        // The steps that take the run's source read files: no collect is offered.
        if (chooser) {
            EXPECT_EQ(chooser->TypeList()->findText("COLLECT"), -1);
            EXPECT_EQ(chooser->TypeList()->count(), 2);
        }
        if (!chooser || opened == 1)
            return int(QDialog::Rejected);   // the first time: Cancel
        prompt.files = {std::string("/tmp/x.log")};
        chooser->OnBrowse();
        chooser->accept();
        return chooser->result();
    });
    Focus(row);
    view->OnRunJob();   // Cancel starts nothing
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(engine->GetJobStatus("any"), JOB_IDLE);
    EXPECT_TRUE(history.Entries().empty());
    view->List()->setFocus();
    view->OnRunJob();
    EXPECT_EQ(opened, 2);
    engine->WaitForJob("any");
    // Put back only after the run has ended, and ahead of the ASSERT below, which could leave the
    // test early.
    InstallModalHook(previous);
    ASSERT_FALSE(history.Entries().empty());
    EXPECT_EQ(history.Entries()[0].action, HIST_RUN);
    // Only the beginning is compared, up to the colon before the reason. `rfind` gives 0 when the
    // text starts that way and `npos` when it does not.
    EXPECT_EQ(CellOnceItStarts(*view, row, 2, "Idle").rfind("Idle - Last run failed at stage 1 : Apply Filter nofilter : ", 0),
              0u)
        << Cell(*view, row, 2);
}

TEST_F(JobLogView, RunningJobShowsItsProgressPausesResumesAndStops)
{
    HeldTool tool;
    // The stop flag is false here, so the failure of "nope" does not end the run and the job goes
    // on to the held tool as stage 2.
    ASSERT_TRUE(engine->CreateJob("busy", "two steps", false, true));
    engine->AddSubJob("busy", SUBJOB_RUN_RULE, "nope", {"Enable"});
    engine->AddSubJob("busy", SUBJOB_RUN_TOOL, "web", {});
    view->FillJobList();
    int row = -1;
    for (int r = 0; r < view->List()->GetItemCount(); ++r)
        if (Cell(*view, r, 0) == "busy")
            row = r;
    ASSERT_GE(row, 0);
    Focus(row);
    view->OnRunJob();
    ASSERT_TRUE(prompt.asked.empty());
    const QString performing = "Performing (2/2 - Event # 120/300) : " +
                               QString::fromStdString(GetSubJobKindName(SUBJOB_RUN_TOOL)) + " web";
    // HeldTool changes its counters without any notification, so the statuses are read again on
    // each pass, for about 5 s at most.
    for (int i = 0; i < 500 && Cell(*view, row, 2) != performing.toStdString(); ++i) {
        QTest::qWait(10);
        view->RefreshAllStatuses();
    }
    EXPECT_EQ(QString::fromStdString(Cell(*view, row, 2)), performing);
    EXPECT_TRUE(view->grab().save(QDir(TESS_BINARY_DIR).filePath("jobs_job_list_running.png")));

    view->List()->setFocus();
    view->OnEditJob();   // not idle: refused
    view->List()->setFocus();
    view->OnDeleteJob();
    // Two messages for two commands: Delete is refused outright and does not ask its question
    // first.
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, "Cannot edit a Job when it is running");
    EXPECT_EQ(prompt.asked[1].text, "Cannot delete a Job when it is Running");

    view->List()->setFocus();
    view->OnPauseJob();
    EXPECT_EQ(Cell(*view, row, 2), "Paused");
    view->List()->setFocus();
    view->OnDeleteJob();   // paused still counts as running
    EXPECT_EQ(prompt.asked.back().text, "Cannot delete a Job when it is Running");
    view->List()->setFocus();
    view->OnRunJob();   // resumes, no message
    // Still three, the two refusals and the one while paused, so Run on a paused job resumed it
    // without a message.
    EXPECT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(engine->GetJobStatus("busy"), JOB_PERFORMING);
    view->List()->setFocus();
    view->OnStopJob();
    // The end of the run comes as a queued notification, so the row keeps this text until the GUI
    // thread next handles events.
    EXPECT_EQ(Cell(*view, row, 2), "Stopping");
    tool.Release();
    engine->WaitForJob("busy");
    // Stopped at its second step after its first had failed: both said.
    EXPECT_EQ(CellOnceItStarts(*view, row, 2, "Idle"),
              "Idle - Last run stopped at stage 2 : Run Tool web; it had failed at stage 1 : Run Rule nope : No alert nope");
    EXPECT_TRUE(engine->JobExists("busy"));
}

// A one-time task due on the scheduler's clock starts its job: the row shows
// "Stand by" while the run is pending, then the performing text, then "Idle".
TEST(JobLogScheduled, ADueTaskStartsItsJobOnTheInjectedClock)
{
    job_test::ResetConfig();
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    // Declared ahead of the engine: the hook is in place before the scheduler can start the job,
    // and it outlives the threads that call it.
    HeldTool tool;
    {
        JobEngine definer;
        ASSERT_TRUE(definer.CreateJob("nightly", "", true, true));
        definer.AddSubJob("nightly", SUBJOB_RUN_TOOL, "web", {});
        ASSERT_TRUE(definer.CreateJob("other", "", true, true));
    }
    const int64_t now = SchedTimeOf(2026, 3, 1, 12);
    job_test::AddOneTimeTask(0, "at one", "nightly", now + kSchedHour);
    {
        job_test::ManualClock clock(now);
        JobEngine engine(&clock);
        JobScheduler* scheduler = engine.Scheduler();
        ASSERT_NE(scheduler, nullptr);
        // Lets a wait on the clock finish when the scheduler's thread ends instead of sleeping
        // again. WaitUntilSleeping then returns false, as it is expected to further down.
        auto ended = [&] { return !scheduler->ThreadRunning(); };
        CJobLog view;
        view.SetEngineSource([&] { return &engine; });
        view.OnInitialUpdate();
        ASSERT_EQ(view.List()->GetItemCount(), 2);
        ASSERT_EQ(Cell(view, 0, 0), "nightly");
        ASSERT_TRUE(clock.WaitUntilSleeping(ended));   // the first pass found nothing due
        // The test handles no events of its own, so it refreshes the rows by hand before each look
        // at them.
        view.RefreshAllStatuses();
        EXPECT_EQ(Cell(view, 0, 2), "Stand by");
        EXPECT_EQ(Cell(view, 1, 2), "Idle");

        // The time is moved before the sleeper is released, so the scheduler's next pass already
        // sees the task as due.
        clock.Set(now + kSchedHour);
        clock.Release();
        EXPECT_FALSE(clock.WaitUntilSleeping(ended));   // started; nothing more pending: the thread ends
        // The scheduler's thread can end before the job reaches its tool, so the test waits for
        // the step itself before it reads the progress.
        ASSERT_TRUE(tool.Started(std::chrono::seconds(30)));
        view.RefreshAllStatuses();
        EXPECT_EQ(Cell(view, 0, 2), "Performing (1/1 - Event # 120/300) : " + GetSubJobKindName(SUBJOB_RUN_TOOL) + " web");
        EXPECT_EQ(Cell(view, 1, 2), "Idle");

        tool.Release();
        engine.WaitForJob("nightly");
        view.RefreshAllStatuses();
        EXPECT_EQ(Cell(view, 0, 2), "Idle");   // no run is pending any more
    }
    job_test::ResetConfig();
}
