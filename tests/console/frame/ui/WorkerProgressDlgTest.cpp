// The progress dialogs of searches and saves, with a line list whose
// operations run on the dialog's worker thread.

#include "console/frame/ProgressOperations.h"
#include "console/frame/ui/SaveResultsProgressDlg.h"
#include "console/frame/ui/SearchProgressDlg.h"
#include "console/frame/ui/WaitProgressDlg.h"
#include "console/frame/ui/WorkerProgressDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A set of numbered lines; `delay` slows every line down.
class FakeLines : public HitLineOperations {
public:
    explicit FakeLines(int lines, std::chrono::microseconds delay = 0us) : m_lines(lines), m_delay(delay) {}

    // Shared between two threads: the worker writes its progress here while the dialog reads it,
    // and `done` also carries the dialog's stop request back to the worker. 0 means running, 1
    // found or finished, 2 not found.
    OperationCounters counters;
    bool shown = true;
    std::atomic<int> selected{-1};
    std::atomic<bool> running{false};
    std::atomic<bool> sawStop{false};
    // These four are plain members written on the worker thread. The tests read them after the
    // dialog's scope has ended, when the worker has been joined.
    std::string lastText;
    int lastMode = 0;
    bool lastEdge = false;
    bool lastBackward = false;

    bool GetProgressCounters(ProgressCounterRefs& out) override
    {
        // With no set shown `out` is left alone and false is returned, which the dialog turns into
        // the result -1.
        if (shown)
            out = counters.Refs();
        return shown;
    }

    void FindTextForward(const std::string& text, int mode, bool edge, std::stop_token stop) override
    {
        Find(text, mode, edge, false, stop);
    }
    void FindTextBackward(const std::string& text, int mode, bool edge, std::stop_token stop) override
    {
        Find(text, mode, edge, true, stop);
    }
    void SeekLine(int64_t line, std::stop_token stop) override
    {
        counters.done = 0;
        counters.total = m_lines;
        for (int64_t i = 1; i <= m_lines && i <= line; ++i) {
            if (stop.stop_requested() || counters.done != 0)
                return;
            counters.current = i;
        }
        counters.done = line <= m_lines ? 1 : 2;
    }
    void SaveLines(const std::string& path, int, std::stop_token stop) override
    {
        running = true;
        counters.done = 0;
        counters.current = 0;
        counters.total = m_lines;
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < m_lines; ++i) {
            // Looks at both ways of stopping before each line, so a cancelled save ends between
            // lines and never in the middle of one.
            if (counters.done != 0 || stop.stop_requested()) {
                sawStop = true;
                running = false;
                return;
            }
            out << "line " << i << "\r\n";
            // The number of lines written so far, not the index, so a complete save of 300 lines
            // ends at 300 of 300.
            counters.current = i + 1;
            std::this_thread::sleep_for(m_delay);
        }
        counters.done = 1;
        running = false;
    }

private:
    void Find(const std::string& text, int mode, bool edge, bool backward, std::stop_token stop)
    {
        running = true;
        lastText = text;
        lastMode = mode;
        lastEdge = edge;
        lastBackward = backward;
        counters.done = 0;
        counters.total = m_lines;
        for (int n = 0; n < m_lines; ++n) {
            const int i = backward ? m_lines - 1 - n : n;
            if (stop.stop_requested()) {
                sawStop = true;
                running = false;
                return;
            }
            counters.current = n;
            std::this_thread::sleep_for(m_delay);
            if ("line " + std::to_string(i) == text) {
                selected = i;
                counters.done = 1;
                running = false;
                return;
            }
        }
        // Cancel may have set `done` to 1 from the other thread while the last lines were
        // searched; that value is kept and not turned into "not found".
        if (counters.done != 1)
            counters.done = 2;
        running = false;
    }

    const int m_lines;
    const std::chrono::microseconds m_delay;
};

// Runs the dialog modally with a safety time-out.
int RunWithTimeout(ProgressDlgBase& dlg, std::chrono::milliseconds limit = 10000ms)
{
    // 99 is none of the results the tests expect (1, 2 and -1), so a dialog that hangs fails its
    // comparison instead of blocking the run. With the dialog as its context, the timer dies with
    // it.
    QTimer::singleShot(limit, &dlg, [&dlg] { dlg.done(99); });
    return dlg.DoModal();
}

} // namespace

TEST(WorkerProgressDlg, FoundNotFoundAndSettingsReachTheList)
{
    FakeLines lines(2000);
    {
        // The inner scope destroys the dialog, and with it the worker, before the list's fields
        // are read. `lines` is declared outside because the worker uses it until then. The mode 2
        // | 32 has to arrive unchanged as 34.
        WorkerProgressDlg dlg("line 1500", 2 | 32, &lines);
        EXPECT_EQ(RunWithTimeout(dlg), 1);
    }
    EXPECT_EQ(lines.selected, 1500);
    EXPECT_EQ(lines.lastMode, 34);
    EXPECT_FALSE(lines.lastBackward);
    {
        WorkerProgressDlg dlg("absent", 2, &lines);
        EXPECT_EQ(RunWithTimeout(dlg), -1);
    }
    {
        WorkerProgressDlg dlg("line 3", 2, &lines);
        dlg.SetBackward(true);
        dlg.SetEdge(true);
        EXPECT_EQ(RunWithTimeout(dlg), 1);
    }
    EXPECT_TRUE(lines.lastBackward);
    EXPECT_TRUE(lines.lastEdge);
}

TEST(WorkerProgressDlg, CancelEndsTheDialogAndTheThreadIsJoinedBeforeTheDialogGoes)
{
    // 100000 lines at 200 microseconds each take at least 20 seconds, twice the time-out of 10
    // seconds. A result of 2 can therefore only come from the click, not from a search that ran
    // out of lines.
    FakeLines lines(100000, 200us);
    {
        WorkerProgressDlg dlg("absent", 2, &lines);
        // Cancel once the search has begun: a click before the worker starts
        // would be undone by the search resetting its flag as it begins.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
            if (lines.counters.current > 0) {
                poll.stop();
                dlg.CancelButton()->click();
            }
        });
        poll.start(10);
        EXPECT_EQ(RunWithTimeout(dlg), 2);
        EXPECT_EQ(lines.counters.done, 1);  // the dialog's stop request
    }
    // Read after the dialog's scope: if its destructor did not wait for the worker, `running`
    // could still be true here and the worker would go on using `lines`.
    EXPECT_FALSE(lines.running);
    EXPECT_TRUE(lines.sawStop);
}

TEST(WorkerProgressDlg, NoSetShownEndsAsNotFound)
{
    FakeLines lines(10);
    lines.shown = false;
    WorkerProgressDlg dlg("line 1", 2, &lines);
    EXPECT_EQ(RunWithTimeout(dlg), -1);
}

TEST(ProgressDialogs, CounterTextAndBar)
{
    // A list whose operation the test drives by hand through the counters.
    struct Idle : FakeLines {
        Idle() : FakeLines(0) {}
        // Does nothing, so the worker leaves the counters alone and the values set below are the
        // ones Tick() reads.
        void SeekLine(int64_t, std::stop_token) override {}
    } idle;
    SearchProgressDlg dlg(7, &idle);
    dlg.show();
    idle.counters.done = 0;
    // A total of 0 is what a dialog sees before the operation has counted its lines; the bar has
    // to show 0 then, without dividing by it.
    idle.counters.total = 0;
    dlg.Tick();
    EXPECT_EQ(dlg.CounterText()->text(), QStringLiteral("0 / 0"));
    EXPECT_EQ(dlg.Bar()->value(), 0);
    idle.counters.total = 400;
    idle.counters.current = 100;
    // 100 of 400 is a quarter, so the bar goes to 25.
    dlg.Tick();
    EXPECT_EQ(dlg.CounterText()->text(), QStringLiteral("100 / 400"));
    EXPECT_EQ(dlg.Bar()->value(), 25);
    idle.counters.done = 1;
    dlg.Tick();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(SearchProgressDlg, DirectModeShowsTheRowAndClosesAtTheFirstTick)
{
    int shownRow = -1;
    // The row is given counting from 1 and handed to the callback counting from 0, so 12 becomes
    // 11. The callback has already run when show() returns, before any tick.
    SearchProgressDlg dlg(12, [&](int row) { shownRow = row; });
    dlg.show();
    EXPECT_EQ(shownRow, 11);
    dlg.Tick();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(SearchProgressDlg, LineBeyondTheEndStaysOpenUntilCancel)
{
    FakeLines lines(50);
    SearchProgressDlg dlg(51, &lines);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.counters.done == 2; }, 5000));
    // Ticked by hand, so the texts below are up to date whether or not the dialog's own timer has
    // fired since `done` became 2.
    dlg.Tick();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.WaitText()->text(), QStringLiteral("Line not found"));
    EXPECT_EQ(dlg.CounterText()->text(), QStringLiteral("50 / 50"));
    EXPECT_EQ(dlg.Bar()->value(), 100);
    dlg.CancelButton()->click();
    EXPECT_EQ(dlg.result(), 2);
}

TEST(SaveResultsProgressDlg, SavesAndCancelStopsAtTheNextLine)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("saved.log")).toStdString();
    FakeLines quick(300);
    {
        SaveResultsProgressDlg dlg(path, 1, &quick);
        EXPECT_EQ(RunWithTimeout(dlg), 1);
        EXPECT_EQ(dlg.CounterText()->text(), QStringLiteral("300 / 300"));
    }
    // Again at least 20 seconds of work against a time-out of 10, so only the click can give the
    // result 2.
    FakeLines slow(100000, 200us);
    {
        SaveResultsProgressDlg dlg(path, 1, &slow);
        // Cancel once the save has begun, as a user sees it running.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
            if (slow.counters.current > 0) {
                poll.stop();
                dlg.CancelButton()->click();
            }
        });
        poll.start(10);
        EXPECT_EQ(RunWithTimeout(dlg), 2);
    }
    EXPECT_TRUE(slow.sawStop);
    EXPECT_FALSE(slow.running);
    EXPECT_LT(slow.counters.current, 100000);
}

TEST(WaitProgressDlg, ClosingModeCannotBeCancelledAndEndsOnSetDone)
{
    WaitProgressDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Tessaron"));
    EXPECT_EQ(dlg.CounterLabel()->text(), QStringLiteral("Wait:"));
    EXPECT_EQ(dlg.WaitText()->text(), QStringLiteral("Closing Tessaron..."));
    EXPECT_FALSE(dlg.CancelButton()->isEnabled());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    dlg.Tick();
    EXPECT_EQ(dlg.CounterText()->text(), QStringLiteral("Closing Running Threads ..."));
    // SetDone is called from a thread other than the GUI's, as a closing thread would do. The
    // dialog may then close only once events are processed, hence the wait after the join.
    std::jthread closer([&] { dlg.SetDone(); });
    closer.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 1000));
    EXPECT_EQ(dlg.result(), 1);
}

TEST(WaitProgressDlg, GridSearchRepaintsOnTheGuiThreadAndCancelCancelsTheSearch)
{
    struct Grid : ResultGridOperations {
        OperationCounters counters;
        std::atomic<bool> cancelled{false};
        std::atomic<int> direction{-1};
        bool slow = false;
        // A default thread id equals no running thread, so the comparison below also fails if the
        // repaint never happens.
        std::thread::id repaintThread;
        bool GetSearchCounters(ProgressCounterRefs& out) override
        {
            out = counters.Refs();
            return true;
        }
        void SearchText(int dir, std::stop_token stop) override
        {
            direction = dir;
            counters.done = 0;
            counters.total = 10;
            // A slow search never finishes by itself: it leaves this loop only on a stop request
            // or when the dialog has changed `done`.
            while (slow && !stop.stop_requested() && counters.done == 0)
                std::this_thread::sleep_for(1ms);
            counters.current = 10;
            counters.done = 1;
        }
        void CancelSearch() override { cancelled = true; }
        void RepaintAfterSearch() override { repaintThread = std::this_thread::get_id(); }
    } grid;
    {
        WaitProgressDlg dlg(3, &grid);
        EXPECT_EQ(RunWithTimeout(dlg), 1);
    }
    EXPECT_EQ(grid.direction, 3);
    EXPECT_EQ(grid.repaintThread, std::this_thread::get_id());
    grid.slow = true;
    {
        WaitProgressDlg dlg(0, &grid);
        QTimer::singleShot(100, &dlg, [&] { dlg.CancelButton()->click(); });
        EXPECT_EQ(RunWithTimeout(dlg), 2);
    }
    EXPECT_TRUE(grid.cancelled);
}

#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/QtPrompt.h"

#include <QMessageBox>

TEST(ProgressDialogs, AWorkerThatAsksWhileTheDialogGoesIsServed)
{
    // The list's operation reports through the GUI prompt after the user cancelled.
    struct Asking : FakeLines {
        Asking() : FakeLines(0) {}
        std::atomic<int> answer{0};
        void SaveLines(const std::string&, int, std::stop_token stop) override
        {
            counters.done = 0;
            counters.total = 10;
            // Waits for the stop token alone and ignores `done`, so the question below is asked
            // only once the dialog is ending its worker.
            while (!stop.stop_requested())
                std::this_thread::sleep_for(1ms);
            // The message box has to be shown by the GUI thread, which at this moment waits for
            // this very worker. If it waited without serving prompts, both threads would wait for
            // each other forever.
            answer = promptMessage("Tessaron", "Cannot save results in file", PromptIcon::Error);
        }
    } list;
    QtPrompt prompt;
    PromptGuard guard(prompt);
    int boxes = 0;
    ModalHook previous = InstallModalHook([&](QDialog& d) {
        // Only message boxes are counted and answered; other dialogs are really run, so that a
        // progress dialog reaching this hook still gets its event loop.
        if (qobject_cast<QMessageBox*>(&d)) {
            ++boxes;
            return static_cast<int>(QMessageBox::Ok);
        }
        return d.exec();
    });
    {
        SaveResultsProgressDlg dlg("/dev/null", 0, &list);
        QTimer::singleShot(50, &dlg, [&] { dlg.CancelButton()->click(); });
        EXPECT_EQ(RunWithTimeout(dlg), 2);
    }  // the destructor waits for the worker, serving its question meanwhile
    // The hook refers to the local `boxes`, so it has to be taken out before the test returns.
    InstallModalHook(previous);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(list.answer, PROMPT_OK);
}
