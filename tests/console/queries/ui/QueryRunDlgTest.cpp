// The query run windows and the Apply Query dialog, offscreen.
#include "console/alerts/AlerterRows.h"
#include "console/logs/HitLineList.h"
#include "console/queries/ui/CApplyQueryDlg.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/queries/ui/QueryRuns.h"
#include "tests/console/queries/QueryTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

using namespace query_test;

namespace {

// Drives query run windows by hand, from Start to the result they hand over, against real log
// files written to a scratch folder. Setup and Log build a run whose number of matches is known
// beforehand. Start sets the run going, and TickUntil or the Qt event loop lets the window take up
// its progress. A run that ends with a result gives it to the hook set by SetResultHook, while
// messages land in the scripted prompt. The last tests cover the collection that owns several runs
// and the dialog shown before a query is applied.
class QueryRunDlgTest : public ::testing::Test {
protected:
    void SetUp() override { apply_test::SetUpApplyConfiguration(m_prompt, m_folder.path()); }
    // The installed prompt is a member of this fixture, so it must be uninstalled before the
    // fixture is destroyed.
    void TearDown() override { installPrompt(nullptr); }

    // The single statement, A equal to 1, is made to fit the lines Log writes. Hit lines go to the
    // fixture's own list, so a test can still count them after the window has closed.
    QueryRunSetup Setup(const std::string& source, const std::string& name = "Logins")
    {
        QueryRunSetup s;
        s.query.source = source;
        s.query.statements = {Stmt(0, "A", 1, QOP_EQUAL, "1")};
        s.name = name;
        s.resultFolder = m_folder.path();
        s.hitLines = &m_list;
        s.options.loadFormat = m_formats.Loader();
        return s;
    }
    // Field a alternates 0, 1, 0, 1, so the statement of Setup matches the odd indexes: 20 lines
    // give 10 matches. Each call truncates and rewrites the same d.log, so a test has one source
    // content at a time.
    std::string Log(int lines)
    {
        const auto path = m_folder.path() / "d.log";
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < lines; ++i)
            out << "x a=" << (i % 2) << "\n";
        return "[FLE] " + path.string();
    }
    // Calls the timer handler directly instead of running the event loop. It gives up silently
    // after 2000 rounds of at least 5 ms, about 10 seconds, so callers have to check the awaited
    // state themselves.
    static void TickUntil(CQueryRunDlg& dlg, const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000 && !done(); ++i) {
            dlg.OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    static QPushButton* Button(QWidget& w, const char* name) { return w.findChild<QPushButton*>(name); }

    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
    Formats m_formats;
    HitLineList m_list;
};

TEST_F(QueryRunDlgTest, CompletedRunGivesItsTabOnOk)
{
    CQueryRunDlg dlg(Setup(Log(20)));
    std::vector<QueryRunResult> results;
    dlg.SetResultHook([&results](QueryRunResult r) { results.push_back(std::move(r)); });
    dlg.show();
    dlg.Start();
    QPushButton* cancel = Button(dlg, "2");
    ASSERT_TRUE(cancel);
    TickUntil(dlg, [cancel] { return cancel->text() == "OK"; });
    EXPECT_EQ(dlg.findChild<QLabel*>("Status text")->text(), "Query Completed");
    EXPECT_FALSE(Button(dlg, "1547")->isEnabled());
    EXPECT_TRUE(results.empty());
    // Completion alone delivers nothing. The button that read "OK" hands the result to the hook,
    // hides the window and then reads "Close".
    cancel->click();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(m_list.GetLineCount(1, results[0].runId), 10);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(cancel->text(), "Close");
    results[0].capture->Clear();
}

TEST_F(QueryRunDlgTest, TheEndOfARunIsTakenUpWithoutWaitingForTheNextSecond)
{
    // The window's one-second timer is stopped: only the worker's word that
    // it ended can make the window show the end.
    struct Case {
        bool missing;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.missing ? "a source that cannot be opened" : "a run that completes");
        CQueryRunDlg dlg(Setup(c.missing ? "[FLE] " + (m_folder.path() / "none.log").string() : Log(20)));
        std::vector<QueryRunResult> results;
        dlg.SetResultHook([&results](QueryRunResult r) { results.push_back(std::move(r)); });
        dlg.show();
        dlg.Start();
        QTimer* timer = dlg.findChild<QTimer*>();
        ASSERT_TRUE(timer);
        // Stopped after Start, so that a timer set going by Start is not left running.
        timer->stop();
        QPushButton* cancel = Button(dlg, "2");
        // qWait processes events, which lets a notice from the worker reach the window. TickUntil
        // would not do here, since it calls OnTimer itself and would hide a missing notice. The
        // wait is bounded at about 5 seconds.
        for (int i = 0; i < 500 && cancel->text() == "Cancel"; ++i)
            QTest::qWait(10);
        if (c.missing) {
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_TRUE(results.empty());
            // Guards the back() below, which is undefined on an empty vector.
            ASSERT_FALSE(m_prompt.asked.empty());
            EXPECT_EQ(m_prompt.asked.back().text,
                      "Cannot open source log : " + (m_folder.path() / "none.log").string() + " (No such file or directory)");
            continue;
        }
        ASSERT_EQ(cancel->text(), "OK");
        // The time and the rate come from the run's elapsed time to the millisecond, not from
        // whole seconds (10 lines in a few milliseconds are not "1 s, 10 lines/s").
        EXPECT_EQ(dlg.findChild<QLabel*>("Status text")->text(), "Query Completed");
        const int64_t ms = dlg.Session().ElapsedMilliseconds();
        EXPECT_EQ(dlg.findChild<QLineEdit*>("1535")->text(), QString::number(double(ms) / 1000.0, 'f', 2));
        const int64_t lines = dlg.Session().LinesRead();
        // Integer division, as in 20 lines over 3 ms giving 6666 lines per second. A run measured
        // at 0 ms would divide by zero, so there the expected rate is the line count itself.
        EXPECT_EQ(dlg.findChild<QLineEdit*>("1534")->text().toLongLong(), ms > 0 ? lines * 1000 / ms : lines);
        EXPECT_EQ(dlg.findChild<QLineEdit*>("1526")->text(), "10");
        EXPECT_FALSE(Button(dlg, "1547")->isEnabled());
        EXPECT_FALSE(timer->isActive());
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(m_list.GetLineCount(1, results[0].runId), 10);
        results[0].capture->Clear();
    }
}

TEST_F(QueryRunDlgTest, FailingSourceClosesWithoutTab)
{
    CQueryRunDlg dlg(Setup("[FLE] " + (m_folder.path() / "none.log").string()));
    bool got = false;
    dlg.SetResultHook([&got](QueryRunResult) { got = true; });
    dlg.show();
    dlg.Start();
    // A run that fails closes its own window, so the wait is for the window to vanish rather than
    // for a button text.
    TickUntil(dlg, [&dlg] { return !dlg.isVisible(); });
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(got);
    ASSERT_FALSE(m_prompt.asked.empty());
    EXPECT_EQ(m_prompt.asked.back().text,
                      "Cannot open source log : " + (m_folder.path() / "none.log").string() + " (No such file or directory)");
}

// What the runs ask of the Alerter, in order.
class AlerterCalls : public AlerterSink {
public:
    // Installs itself for its own lifetime and puts the former sink back when destroyed, so each
    // case of a loop starts with an empty record.
    AlerterCalls() : m_previous(installAlerter(this)) {}
    ~AlerterCalls() override { installAlerter(m_previous); }
    void AddRow(AlerterRow) override {}
    void Popup() override { Note("popup"); }
    void Hide() override { Note("hide"); }
    void NotifyPending(int64_t) override {}
    // Returns a copy made under the lock, so the caller can compare it while another thread is
    // still adding calls.
    std::vector<std::string> Calls()
    {
        std::lock_guard hold(m_lock);
        return m_calls;
    }

private:
    void Note(const char* call)
    {
        std::lock_guard hold(m_lock);
        m_calls.push_back(call);
    }
    AlerterSink* m_previous;
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// A query run ends as an apply does: the Alerter is shown after a run that went to its end or
// was stopped with its result, hidden after one cancelled before its end, left alone by one that
// failed; taking the result of a completed run (OK) asks nothing more of it.
TEST_F(QueryRunDlgTest, TheAlerterIsShownAtTheEndOfARunAsAfterAnApply)
{
    enum class End { Completed, Stopped, Cancelled, Failed };
    struct Case {
        const char* what;
        End end;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a run that completes, its result taken with OK", End::Completed, {"popup"}},
        {"a run stopped with its result", End::Stopped, {"popup"}},
        {"a run cancelled with the close box", End::Cancelled, {"hide"}},
        {"a run whose source does not open", End::Failed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the dialog, so it is destroyed after it and is still installed while the
        // dialog is torn down.
        AlerterCalls alerter;
        // 20 lines are soon read to the end; 300000 leave time to press Pause while the run is
        // still going.
        const std::string source = c.end == End::Failed     ? "[FLE] " + (m_folder.path() / "none.log").string()
                                   : c.end == End::Completed ? Log(20)
                                                             : Log(300000);
        CQueryRunDlg dlg(Setup(source));
        std::vector<QueryRunResult> results;
        dlg.SetResultHook([&results](QueryRunResult r) { results.push_back(std::move(r)); });
        dlg.show();
        dlg.Start();
        QPushButton* cancel = Button(dlg, "2");
        switch (c.end) {
        case End::Completed:
            TickUntil(dlg, [cancel] { return cancel->text() == "OK"; });
            ASSERT_EQ(cancel->text(), "OK");
            // The popup is due before OK is pressed. The same comparison after the switch shows
            // that pressing it added no second call.
            EXPECT_EQ(alerter.Calls(), c.calls);
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        case End::Stopped:
            QTest::mouseClick(Button(dlg, "1547"), Qt::LeftButton);  // paused, so that it cannot end first
            EXPECT_TRUE(alerter.Calls().empty());
            QTest::mouseClick(Button(dlg, "1542"), Qt::LeftButton);
            break;
        case End::Cancelled:
            // Paused first, because a run that completed before the close would ask for a popup
            // instead of a hide.
            QTest::mouseClick(Button(dlg, "1547"), Qt::LeftButton);
            dlg.close();
            break;
        case End::Failed: TickUntil(dlg, [&dlg] { return !dlg.isVisible(); }); break;
        }
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(alerter.Calls(), c.calls);
        for (QueryRunResult& r : results)
            r.capture->Clear();
    }
}

TEST_F(QueryRunDlgTest, PauseStopAndClosingWhilePaused)
{
    {
        CQueryRunDlg dlg(Setup(Log(300000)));
        std::vector<QueryRunResult> results;
        dlg.SetResultHook([&results](QueryRunResult r) { results.push_back(std::move(r)); });
        dlg.Start();
        Button(dlg, "1547")->click();
        EXPECT_EQ(Button(dlg, "1547")->text(), "Resume");
        dlg.OnTimer();
        dlg.OnTimer();
        EXPECT_EQ(dlg.Session().ElapsedSeconds(), 0);   // paused seconds are not counted
        Button(dlg, "1547")->click();
        EXPECT_EQ(Button(dlg, "1547")->text(), "Pause");
        // Unlike completion, stopping hands over the result at once, with no OK to press.
        Button(dlg, "1542")->click();
        ASSERT_EQ(results.size(), 1u);
        // How far the run got before the stop differs each time, so the count is compared with
        // what the session read, not with a fixed number.
        EXPECT_EQ(m_list.GetLineCount(0, results[0].runId), dlg.Session().LinesRead());
        results[0].capture->Clear();
    }
    {
        CQueryRunDlg dlg(Setup(Log(300000)));
        dlg.Start();
        Button(dlg, "1547")->click();
        dlg.close();   // resumes, stops and joins
        EXPECT_FALSE(dlg.IsRunning());
    }
}

TEST_F(QueryRunDlgTest, RunsByNameAndPruning)
{
    EXPECT_FALSE(IsQueryRunning("Logins"));
    QueryRuns runs;
    CQueryRunDlg* slow = runs.Add(std::make_unique<CQueryRunDlg>(Setup(Log(300000), "Logins")));
    slow->Start();
    // A paused run still counts as running, which keeps this one alive while the other finishes.
    slow->OnPause();
    CQueryRunDlg* quick = runs.Add(std::make_unique<CQueryRunDlg>(Setup(Log(4), "Other")));
    quick->Start();
    TickUntil(*quick, [quick] { return !quick->IsRunning(); });
    EXPECT_TRUE(IsQueryRunning("Logins"));
    // Names are compared whole and with their case: neither "logins" nor the prefix "Login" finds
    // "Logins".
    EXPECT_FALSE(IsQueryRunning("logins"));
    EXPECT_FALSE(IsQueryRunning("Login"));
    EXPECT_FALSE(IsQueryRunning("Other"));
    // Removes the finished run although its window was never dismissed, and keeps the paused one.
    // The collection owns the dialogs, so quick must not be used from here on.
    runs.PruneRuns(true);
    ASSERT_EQ(runs.Count(), 1u);
    EXPECT_EQ(runs.At(0), slow);
}

TEST_F(QueryRunDlgTest, ApplyQueryDialog)
{
    QueryDefinition q;
    q.source = "[FLE] .\\logs\\a.log";
    // An empty name is replaced by "Temporary Query", and the relative source path, backslashes
    // included, is resolved against the folder given here.
    CApplyQueryDlg dlg(q, "", "/opt/t", nullptr);
    EXPECT_EQ(dlg.QueryName(), "Temporary Query");
    EXPECT_EQ(dlg.SourcePath(), "/opt/t/logs/a.log");
    EXPECT_TRUE(dlg.SummaryBox()->isChecked());
    dlg.GraphBox()->click();
    EXPECT_FALSE(dlg.SummaryBox()->isChecked());
    EXPECT_FALSE(dlg.MappingBox()->isChecked());
    dlg.accept();
    EXPECT_TRUE(dlg.DisplayResult());
    EXPECT_FALSE(dlg.ViewGraph());

    for (const char* source : {"[COL] live", "[ANY] ", "odd"}) {
        q.source = source;
        CApplyQueryDlg refused(q, "x", "/opt/t", nullptr);
        // Nothing here presses a button, so exec has to return by itself for these sources.
        EXPECT_EQ(refused.exec(), QDialog::Rejected) << source;
    }
    // Without this check, size() - 3 would wrap round to a huge index if fewer messages had been
    // asked. Each refused source gives one message, so the third from the end belongs to "[COL]
    // live" and the last to "odd".
    ASSERT_GE(m_prompt.asked.size(), 3u);
    EXPECT_EQ(m_prompt.asked[m_prompt.asked.size() - 3].text, "COLLECT SOURCE IS NOT SUPPORTED");
    EXPECT_EQ(m_prompt.asked.back().text, "UNHANDLED SOURCE TYPE");
}

} // namespace
