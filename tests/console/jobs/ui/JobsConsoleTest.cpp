// The jobs views in the running console: the item "Process" shows its
// introduction page, made each time the item is shown and destroyed when
// another item is; "Jobs" and "Scheduler" show their views, which stay.

#include "tests/console/frame/ui/ShellTestSupport.h"

#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/XListView.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/jobs/JobStepServices.h"
#include "console/jobs/ui/CJobLog.h"
#include "console/jobs/ui/CProcessView.h"
#include "console/jobs/ui/JobsUi.h"
#include "console/jobs/ui/SchedulerView.h"
#include "tests/console/jobs/JobTestSupport.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolBar>

using namespace shelltest;

namespace {

// Runs the jobs views inside a logged-in console and checks which of them survive a change of tree
// item. Selecting an item by its slot drives everything: the tree swaps the widget in the right
// pane and the buttons in toolbar slot 2, and the tests read both back. Deletion is observed
// through QPointers after the deferred deletes are flushed. The second test sends its commands
// through the main frame, which passes them on to the view being shown.
class JobsConsoleTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        JobsUi::Install();
        StartLoggedIn();
        tree = shell->MainFrame()->LeftView();
    }
    void TearDown() override
    {
        ShellFixture::TearDown();
        // A registration lasts beyond the fixture, so the three names go before the next SetUp
        // installs them again.
        for (const char* view : {"CProcessView", "CJobLog", "SchedulerView"})
            UnregisterNavView(view);
        JobServices().history = nullptr;
    }
    QWidget* Show(int slot)
    {
        // Making the item current is enough to switch the pane; the widget is read straight after,
        // so the switch must happen within this call.
        tree->setCurrentItem(tree->ItemOfSlot(slot));
        return shell->MainFrame()->RightPane()->currentWidget();
    }
    int Slot2Buttons() const
    {
        int n = 0;
        // A separator is a QAction too: three buttons, a separator and three more are seven
        // actions but count as 6.
        for (QAction* a : shell->MainFrame()->ToolBarSlot(2)->actions())
            n += a->isSeparator() ? 0 : 1;
        return n;
    }
    // deleteLater only posts a DeferredDelete event; sending it here makes the deletion happen
    // now, so a QPointer can be checked on the next line.
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    CLeftView* tree = nullptr;
};

} // namespace

TEST_F(JobsConsoleTest, ProcessShowsItsIntroPageUntilAnotherItemIsShown)
{
    QPointer<CProcessView> process = qobject_cast<CProcessView*>(Show(4));
    ASSERT_FALSE(process.isNull());
    EXPECT_EQ(process->PagePath(), QString::fromStdString(install + "/html/process.htm"));
    EXPECT_TRUE(process->Browser()->toPlainText().contains("process.htm"));
    EXPECT_EQ(shell->MainFrame()->windowTitle(), "Tessaron - Process");
    EXPECT_EQ(Slot2Buttons(), 0);   // no commands of its own

    QPointer<CJobLog> jobs = qobject_cast<CJobLog*>(Show(20));
    ASSERT_FALSE(jobs.isNull());
    EXPECT_EQ(Slot2Buttons(), 6);   // New, Edit, Delete, Run, Stop, Pause
    FlushDeletes();
    EXPECT_TRUE(process.isNull());
    EXPECT_EQ(tree->ViewOfSlot(4), nullptr);

    // Shown again: a new page view; the Jobs view stays alive meanwhile.
    auto* again = qobject_cast<CProcessView*>(Show(4));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->PagePath(), QString::fromStdString(install + "/html/process.htm"));
    QPointer<SchedulerView> scheduler = qobject_cast<SchedulerView*>(Show(22));
    ASSERT_FALSE(scheduler.isNull());
    FlushDeletes();
    EXPECT_FALSE(jobs.isNull());
    EXPECT_EQ(Show(20), jobs.data());
    FlushDeletes();
    EXPECT_FALSE(scheduler.isNull());
}

TEST_F(JobsConsoleTest, SchedulerToolbarEditAndDeleteReachTheSelectedTask)
{
    job_test::AddOneTimeTask(0, "first", "job", 0);
    job_test::AddOneTimeTask(1, "second", "job", 0);
    // Gives the job an entry in Job_List, because the task dialog is not usable with an empty
    // list.
    g_god["process"]["Job_List"]["job"]["Comment"].set_str("c");
    auto* view = qobject_cast<SchedulerView*>(Show(22));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->List()->GetItemCount(), 2);
    ASSERT_EQ(Slot2Buttons(), 3);   // New, Edit, Delete
    view->List()->selectRow(1);
    // Edit and Delete act on the selected row only while the list has focus.
    view->List()->setFocus();
    QApplication::processEvents();
    answers.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Task Edit");
        return int(QDialog::Rejected);
    });
    shell->MainFrame()->OnCommand(SchedulerView::ID_TASK_EDIT);
    EXPECT_EQ(dialogsShown, 2);   // the login, then the task dialog
    prompt.answers = {PROMPT_YES};
    shell->MainFrame()->OnCommand(SchedulerView::ID_TASK_DELETE);
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to delete the task \"second\" ?");
    EXPECT_EQ(view->List()->GetItemCount(), 1);
    view->List()->clearSelection();
    // clearSelection leaves the current index where it was, so both are reset to leave no row to
    // act on.
    view->List()->setCurrentIndex(QModelIndex());
    shell->MainFrame()->OnCommand(SchedulerView::ID_TASK_DELETE);
    EXPECT_EQ(prompt.asked.back().text, "No selected item");
}
