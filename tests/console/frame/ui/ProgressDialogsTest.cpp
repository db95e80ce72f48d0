// The analysis and transfer progress dialogs driven by fake workers: done,
// failed and cancelled runs, and the cancel question.
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/frame/ui/CTransferProgressDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Polls the predicate on the GUI thread about every 5 ms until it holds or more than ms
// milliseconds have passed. The predicate runs at least once and again on each pass, so callers
// may give it side effects such as collecting the texts seen so far.
template <class Predicate>
bool WaitFor(Predicate done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        // qWait runs the event loop while it waits. A plain sleep here would block the dialogs'
        // timers and queued calls, and the awaited state would not arrive.
        QTest::qWait(5);
    }
    return true;
}

// Answers the next modal message box with the given button and keeps its
// caption and text.
class BoxAnswerer : public QObject {
public:
    // Create this before the call that raises the box: that call blocks in the box's own event
    // loop, and only a timer already running can fire in there and click. The box must contain the
    // chosen button.
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The progress dialog may itself be the active modal widget. The cast then gives null
            // and polling goes on until a message box appears.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopping first limits each instance to one box; a second question would stay
            // unanswered.
            m_timer.stop();
            caption = box->windowTitle();
            text = box->text();
            ++answered;
            box->button(m_answer)->click();
        });
        m_timer.start();
    }
    QString caption;
    QString text;
    int answered = 0;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

// A worker body that stops at gates the test opens one by one.
struct Script {
    // Opened by the test thread and read by the worker thread, hence atomic. Gates are cumulative:
    // a value of 2 also lets WaitGate(1) pass.
    std::atomic<int> gate{0};
    void WaitGate(int n) const
    {
        while (gate.load() < n)
            std::this_thread::sleep_for(1ms);
    }
};

// ---- AnalysisProgressDlg ----

TEST(AnalysisProgressDlg, RunWithoutMappingGoesFromAnalysisToDone)
{
    // Declared before the worker because the worker's lambda refers to it; locals are destroyed in
    // reverse order, so the script outlives the worker.
    Script script;
    ThreadWorker worker([&](std::stop_token, WorkerCounters& c) {
        script.WaitGate(1);
        // The counters are set before the phase, so a dialog that sees the analysing phase also
        // finds 100 of 200, the 50% expected below.
        c.total = 200;
        c.current = 100;
        c.phase = AnalysisProgressDlg::kAnalysing;
        script.WaitGate(2);
        c.current = 200;
    });
    AnalysisProgressDlg dlg(worker);
    EXPECT_EQ(dlg.windowTitle(), "Summary");
    dlg.open();
    std::set<QString> seen;
    // The worker is held at gate 1 with its phase untouched, so this text belongs to the time
    // before the analysis phase.
    ASSERT_TRUE(WaitFor([&] { seen.insert(dlg.StatusText()); return dlg.StatusText() == "Analysis begins..."; }));
    script.gate = 1;
    ASSERT_TRUE(WaitFor([&] { seen.insert(dlg.StatusText()); return dlg.StatusText() == "Analyzing File : 50%"; }));
    EXPECT_EQ(dlg.BarPosition(), 50);
    script.gate = 2;
    ASSERT_TRUE(WaitFor([&] { seen.insert(dlg.StatusText()); return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Outcome(), WorkerState::Done);
    EXPECT_EQ(dlg.StatusText(), "Done");
    EXPECT_EQ(dlg.BarPosition(), 100);
    // The set holds each text sampled during the three waits, so a mapping text seen at any of
    // those polls fails the test.
    for (const QString& text : seen)
        EXPECT_FALSE(text.startsWith("Mapping")) << text.toStdString();
}

TEST(AnalysisProgressDlg, MappingPhaseIsShown)
{
    Script script;
    ThreadWorker worker([&](std::stop_token, WorkerCounters& c) {
        c.total = 10;
        c.current = 10;
        c.phase = AnalysisProgressDlg::kAnalysing;
        // Zeroing current before total shrinks keeps current within total. In the other order a
        // poll could briefly see 10 of 8. The final pair, 2 of 8, gives the 25% awaited below.
        c.current = 0;
        c.total = 8;
        c.current = 2;
        c.phase = AnalysisProgressDlg::kMapping;
        script.WaitGate(1);
    });
    AnalysisProgressDlg dlg(worker);
    dlg.open();
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusText() == "Mapping Data : 25%"; }));
    script.gate = 1;
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(AnalysisProgressDlg, CancelBeforeTheAnalysisBeginsIsIgnored)
{
    Script script;
    ThreadWorker worker([&](std::stop_token, WorkerCounters& c) {
        script.WaitGate(1);
        c.phase = AnalysisProgressDlg::kAnalysing;
        c.current = 1;
    });
    AnalysisProgressDlg dlg(worker);
    dlg.open();
    // Makes sure the cancel meets a worker that has started but, held at gate 1, has not yet
    // entered the analysing phase.
    ASSERT_TRUE(WaitFor([&] { return worker.State() == WorkerState::Running; }));
    dlg.reject();
    EXPECT_FALSE(dlg.CancelRequested());
    EXPECT_TRUE(dlg.isVisible());
    script.gate = 1;
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Outcome(), WorkerState::Done);
}

TEST(AnalysisProgressDlg, CancelDuringMappingWaitsForTheWorkerThenRejects)
{
    Script script;
    std::atomic<bool> mappingFinished{false};
    ThreadWorker worker([&](std::stop_token stop, WorkerCounters& c) {
        c.phase = AnalysisProgressDlg::kAnalysing;
        c.phase = AnalysisProgressDlg::kMapping;
        script.WaitGate(1); // the mapping runs to its end whatever the stop says
        // Despite its name, the flag records whether the stop request had reached the worker by
        // the time the gate opened.
        mappingFinished = stop.stop_requested();
    });
    AnalysisProgressDlg dlg(worker);
    dlg.open();
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusText().startsWith("Mapping Data"); }));
    dlg.reject();
    EXPECT_TRUE(dlg.CancelRequested());
    // Staying open cannot be awaited as a condition, so the test gives the dialog a fixed time in
    // which it could wrongly close.
    QTest::qWait(250);
    EXPECT_TRUE(dlg.isVisible()); // still waiting for the worker
    script.gate = 1;
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_TRUE(mappingFinished);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // The worker body returned normally, yet the run counts as Stopped and not Done because a stop
    // had been requested.
    EXPECT_EQ(dlg.Outcome(), WorkerState::Stopped);
}

TEST(AnalysisProgressDlg, FailedRunIsNotReportedAsSuccess)
{
    ThreadWorker worker([](std::stop_token, WorkerCounters& c) {
        c.phase = AnalysisProgressDlg::kAnalysing;
        throw std::runtime_error("Cannot read the capture file");
    });
    AnalysisProgressDlg dlg(worker);
    dlg.open();
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.Outcome(), WorkerState::Failed);
    EXPECT_EQ(worker.ErrorText(), "Cannot read the capture file");
}

// ---- CTransferProgressDlg ----

TEST(CTransferProgressDlg, QuickTransferClosesAtFirstTickWithCounters)
{
    ThreadWorker transfer([](std::stop_token, WorkerCounters& c) { c.current = 5000000; });
    CTransferProgressDlg dlg(&transfer);
    dlg.SetMode("Downloading file...", true);
    dlg.SetFileInfo("syslog.log", QString::fromStdString(FormatSizeKB(5000000)));
    dlg.open();
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Outcome(), WorkerState::Done);
    EXPECT_EQ(dlg.HeadingText(), "Downloading file...");
    // 5000000 / 1024 is 4882.8, shown cut down to 4 882. The worker sets no total, so the
    // right-hand size comes from the text given to SetFileInfo.
    EXPECT_EQ(dlg.CounterText(), "   4 882 KB of    4 882 KB");
    EXPECT_TRUE(dlg.RateText().endsWith("/s"));
}

TEST(CTransferProgressDlg, UploadCountsSentBytesOfTheFileSize)
{
    Script script;
    ThreadWorker transfer([&](std::stop_token, WorkerCounters& c) {
        c.total = 5000000;
        c.current = 2048;
        script.WaitGate(1);
    });
    CTransferProgressDlg dlg(&transfer);
    dlg.SetMode("Uploading file...", false);
    dlg.open();
    // 2048 bytes make 2 KB. No SetFileInfo call is made here, so the 5 MB comes from the worker's
    // total.
    ASSERT_TRUE(WaitFor([&] { return dlg.CounterText() == "      2 KB of 5 MB"; }));
    const int before = dlg.BarPosition();
    // The counters stand still while the worker waits at the gate, so this movement cannot come
    // from transfer progress.
    ASSERT_TRUE(WaitFor([&] { return dlg.BarPosition() != before; })); // the bar moves to show activity
    script.gate = 1;
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(CTransferProgressDlg, AnsweringNoKeepsTheTransferRunning)
{
    Script script;
    ThreadWorker transfer([&](std::stop_token, WorkerCounters&) { script.WaitGate(1); });
    CTransferProgressDlg dlg(&transfer);
    dlg.SetMode("Downloading file...", true);
    dlg.open();
    ASSERT_TRUE(WaitFor([&] { return transfer.State() == WorkerState::Running; }));
    BoxAnswerer answerer(QMessageBox::No);
    // Returns only after the box has been answered, so the answerer's fields can be checked
    // straight away.
    dlg.reject();
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_EQ(answerer.caption, "Tessaron");
    EXPECT_EQ(answerer.text, "Cancel Download ?");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(transfer.State(), WorkerState::Running);
    script.gate = 1;
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(CTransferProgressDlg, AnsweringYesCancelsAndStopsTheTransfer)
{
    ThreadWorker transfer([](std::stop_token stop, WorkerCounters& c) {
        while (!stop.stop_requested()) {
            c.current += 100;
            std::this_thread::sleep_for(1ms);
        }
    });
    CTransferProgressDlg dlg(&transfer);
    dlg.SetMode("Uploading file...", false);
    dlg.open();
    ASSERT_TRUE(WaitFor([&] { return !dlg.CounterText().isEmpty(); }));
    BoxAnswerer answerer(QMessageBox::Yes);
    dlg.reject();
    EXPECT_EQ(answerer.text, "Cancel Upload ?");
    // Unlike the analysis dialog, this one closes without waiting for the worker to end; the
    // worker's own state is therefore awaited separately at the end.
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.Outcome(), WorkerState::Stopped);
    ASSERT_TRUE(WaitFor([&] { return transfer.State() == WorkerState::Stopped; }));
}

TEST(CTransferProgressDlg, FailedTransferIsNotReportedAsSuccess)
{
    ThreadWorker transfer([](std::stop_token, WorkerCounters&) { throw std::runtime_error("connection lost"); });
    CTransferProgressDlg dlg(&transfer);
    dlg.SetMode("Downloading file...", true);
    dlg.open();
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.Outcome(), WorkerState::Failed);
}

TEST(CTransferProgressDlg, WithoutTransferObjectWaitsForFinish)
{
    CTransferProgressDlg dlg(nullptr);
    dlg.SetMode("Downloading file...", true);
    dlg.open();
    QTest::qWait(250);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.CounterText().isEmpty());
    EXPECT_TRUE(dlg.RateText().isEmpty());
    std::thread other([&] { dlg.Finish(); });
    // The GUI thread runs no events during the join, so Finish must not wait for it or both would
    // deadlock. The closing is seen in the wait that follows.
    other.join();
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// A wait that ends by itself (the collector's reload) offers no cancel: no button, and Escape
// neither asks nor closes it.
TEST(CTransferProgressDlg, WithoutTransferObjectNoCancelIsOffered)
{
    CTransferProgressDlg dlg(nullptr);
    dlg.SetMode("Waiting for the collector to reload its configuration...", false);
    dlg.open();
    // The button check needs a visible dialog: children of a hidden one report themselves
    // invisible, and the loop would pass without proving anything.
    ASSERT_TRUE(WaitFor([&] { return dlg.isVisible(); }));
    for (QPushButton* button : dlg.findChildren<QPushButton*>())
        EXPECT_FALSE(button->isVisible()) << button->text().toStdString();
    // Armed with Yes so that an unexpected question would be counted and clicked away instead of
    // blocking the test in a modal loop.
    BoxAnswerer answerer(QMessageBox::Yes);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    // Leaves time for about fifteen of the answerer's 10 ms polls before concluding that no
    // question came.
    QTest::qWait(150);
    EXPECT_EQ(answerer.answered, 0);
    EXPECT_TRUE(dlg.isVisible());
    dlg.Finish();
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

} // namespace
