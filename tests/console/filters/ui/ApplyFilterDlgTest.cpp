// The apply progress dialog, its options dialog and the conditions dialog,
// offscreen: a whole run, Pause, Resume, Stop and Cancel at a given line (the
// worker held by a hook, never by timing), failures, and the options.
#include "console/filters/ApplyTestSupport.h"
#include "console/filters/ui/ApplyUiTestSupport.h"

#include "common/config/GodGlobals.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/filters/ui/CFilterConditionsDlg.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace apply_test;

namespace {

// Holds the worker before a given line until the test opens it.
class Gate {
public:
    // Arming also closes the gate and forgets the last hold, so one gate can stop a run several
    // times, at 1000 and then at 3000 for example. Arm it again only when the worker is no longer
    // waiting inside the gate: the wait tests m_open, and a worker that had not yet woken would
    // find it false again and stay held.
    void Arm(int64_t line)
    {
        std::lock_guard lock(m_lock);
        m_line = line;
        m_reached = false;
        m_open = false;
    }
    void operator()(int64_t line)
    {
        std::unique_lock lock(m_lock);
        if (line != m_line)
            return;
        // Set before the wait, which gives up the mutex while it sleeps, so the test's thread can
        // poll Reached() and call Open() during the hold.
        m_reached = true;
        // The predicate lets the worker through if Open() came first, and sends it back to sleep
        // on a spurious wakeup.
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool Reached()
    {
        std::lock_guard lock(m_lock);
        return m_reached;
    }
    void Open()
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Matches no line of a run, whose numbers start at 1, so a gate armed with -1 or never armed
    // holds nothing.
    int64_t m_line = -1;
    bool m_reached = false;
    bool m_open = false;
};

// Fixture with one scratch folder, hit line list and capture set for each test. Requests hold
// plain pointers to the list, the capture set and the format, so a dialog has to be local to the
// test body, where it is destroyed before these members.
class ApplyDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpApplyConfiguration(prompt, scratch.path());
        SshdFormat(sshd);
        saveFilter(&sshd.format);
        // Keeps settings that are looked up through the XDG configuration folder inside the
        // scratch folder, apart from those of the user running the tests.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((scratch.path() / "config").string()));
    }
    void TearDown() override
    {
        // The scripted prompt is a member and dies with the fixture, so it is taken out first.
        // g_god is global and would carry one test's configuration into the next.
        installPrompt(nullptr);
        g_god.clear();
    }
    // A filter run of `log` into the list and the capture set.
    void Prepare(CApplyFilterDlg& dlg, const std::filesystem::path& log)
    {
        // Fills the dialog's own request in place, so a test can still change single settings,
        // such as the hook or the outputs, between this call and DoModal().
        ApplyRequest& r = dlg.Request();
        r.mode = APPLY_FILTER;
        r.display = r.summary = r.dataMapping = r.graph = true;
        r.itemName = "(NoType)->sshd";
        r.sourcePath = log.string();
        r.hitLines = &list;
        // The run is created in the list beforehand and its id kept in the request; the tests use
        // that id afterwards to ask the list how many lines the run stored.
        r.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
        capture.SetResultFolder(scratch.path());
        r.capture = &capture;
        r.splitThreads = 2;
    }

    Scratch scratch;
    ScriptedPrompt prompt;
    OwnedFormat sshd;
    HitLineList list;
    CaptureSet capture;
};

TEST_F(ApplyDialogs, ACompletedRunShowsItsCountsAndEndsWithOk)
{
    CApplyFilterDlg dlg;
    Prepare(dlg, kAuthLog);
    int code = 0;
    // DoModal() blocks until the dialog ends, so whatever drives the dialog is queued before it.
    // The zero timer fires as soon as an event loop runs, with the dialog already in its modal
    // call.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return dlg.Completed(); }));
        EXPECT_FALSE(dlg.CancelButton()->isVisible());
        EXPECT_TRUE(dlg.OkButton()->isVisible());
        EXPECT_FALSE(dlg.StopButton()->isEnabled());
        EXPECT_EQ(dlg.ProcessingText()->text(), "Apply Completed");
        EXPECT_EQ(dlg.CurrentLineText()->text(), "25");
        // The time to the hundredth of a second, as the rate is computed: a run shorter than a
        // second does not read "0".
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]{2}$")).match(dlg.TimeText()->text()).hasMatch())
            << dlg.TimeText()->text().toStdString();
        // A rate in lines per second: 25 lines in one second give 25, and a shorter run gives
        // more. The bound thus expects this small log to take no longer than a second.
        EXPECT_GE(dlg.RateText()->text().toLongLong(), 25);
        EXPECT_EQ(dlg.MatchedText()->text(), "15");
        EXPECT_EQ(dlg.UnmatchedText()->text(), "10");
        EXPECT_EQ(dlg.ItemText()->text(), "(NoType)->sshd");
        EXPECT_TRUE(dlg.FileText()->text().startsWith("auth.log  ("));
        dlg.OkButton()->click();
    });
    code = dlg.DoModal();
    EXPECT_EQ(code, CApplyFilterDlg::IDOK);
    EXPECT_EQ(dlg.RunResult(), 0);
    EXPECT_NE(dlg.Stream(), nullptr);
    // The whole set holds unmatched lines too: 15 matched and 10 unmatched make the 25 lines of
    // the log.
    EXPECT_EQ(list.GetLineCount(kAllSet, dlg.Request().runId), 25);
}

// A run whose end dialog shows a note (a log of records ended by lone carriage returns): the
// note is shown whole and every counter keeps its full height; nothing overlaps the buttons.
TEST_F(ApplyDialogs, TheEndNoteAndTheCountersBothShowWhole)
{
    const auto log = scratch.path() / "mac.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 100; ++i)
            out << "Dec  1 00:00:01 web01 sshd[42]: Accepted password for alice from 10.0.0.1 port 22 ssh2\r";
    }
    CApplyFilterDlg dlg;
    Prepare(dlg, log);
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return dlg.Completed() && dlg.EndNoteText()->isVisible(); }));
        // Lets pending layout events run first, since the sizes and positions read below are only
        // settled once the note has been laid out.
        QCoreApplication::processEvents();
        QLabel* note = dlg.EndNoteText();
        EXPECT_FALSE(note->text().isEmpty());
        // A label that wraps its text needs a height that depends on its width. Anything less than
        // heightForWidth() would cut off the last lines of the note.
        EXPECT_GE(note->height(), note->heightForWidth(note->width())) << note->text().toStdString();
        for (QLabel* counter : {dlg.CurrentLineText(), dlg.TimeText(), dlg.RateText(), dlg.MatchedText(),
                                dlg.UnmatchedText()}) {
            EXPECT_GE(counter->height(), counter->sizeHint().height()) << counter->text().toStdString();
            // geometry() is relative to the parent widget, so this comparison and those below only
            // mean something while the widgets compared share one parent.
            EXPECT_LE(counter->geometry().bottom(), note->geometry().top());
        }
        EXPECT_LT(note->geometry().bottom(), dlg.OkButton()->geometry().top());
        EXPECT_TRUE(dlg.rect().contains(dlg.OkButton()->geometry()));
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.DoModal(), CApplyFilterDlg::IDOK);
}

TEST_F(ApplyDialogs, PauseResumeAndStopAtGivenLines)
{
    const auto log = scratch.path() / "generated.log";
    WriteSyslog(log, 4000);
    // Shared with the hook stored in the request, so the gate lives as long as anything that can
    // still call it.
    auto gate = std::make_shared<Gate>();
    gate->Arm(1000);
    CApplyFilterDlg dlg;
    Prepare(dlg, log);
    dlg.Request().beforeLine = [gate](int64_t line) { (*gate)(line); };
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return gate->Reached(); }));
        // The timer shows the counters while the worker is held.
        EXPECT_TRUE(WaitFor([&] { return dlg.CurrentLineText()->text() == "999"; }));
        // Pressed while the worker is held, so the pause is already requested when the gate opens
        // and the worker meets it at a known line.
        dlg.PauseButton()->click();
        EXPECT_FALSE(dlg.PauseButton()->isVisible());
        EXPECT_TRUE(dlg.ResumeButton()->isVisible());
        gate->Open();
        ASSERT_TRUE(WaitFor([&] { return dlg.Control().WaitingInPause(); }));
        EXPECT_EQ(dlg.Counters().lines.load(), 999);
        gate->Arm(3000);
        dlg.ResumeButton()->click();
        EXPECT_TRUE(dlg.PauseButton()->isVisible());
        ASSERT_TRUE(WaitFor([&] { return gate->Reached(); }));
        dlg.StopButton()->click();
        gate->Open();
    });
    EXPECT_EQ(dlg.DoModal(), CApplyFilterDlg::IDOK);
    EXPECT_EQ(dlg.RunResult(), 0);
    // A stopped run ends with IDOK and result 0 just as a finished one does; Completed() is what
    // tells them apart.
    EXPECT_FALSE(dlg.Completed());
    EXPECT_EQ(dlg.Counters().lines.load(), 2999);
    EXPECT_EQ(list.GetLineCount(kAllSet, dlg.Request().runId), 2999);
}

// Refreshed as often as the dialog can while a long log is applied at full
// speed, every refresh shows one moment of the run: never more matched (or
// matched and unmatched) lines than the current line.
TEST_F(ApplyDialogs, EveryRefreshShowsOneMomentOfTheRun)
{
    const auto log = scratch.path() / "long.log";
    WriteSyslog(log, 300000);
    CApplyFilterDlg dlg;
    Prepare(dlg, log);
    // Without these outputs the worker has less to do for each line, so the counters change
    // quickly while they are being read.
    dlg.Request().display = dlg.Request().summary = dlg.Request().dataMapping = dlg.Request().graph = false;
    int64_t refreshes = 0;
    std::vector<std::string> contradictions;
    QTimer::singleShot(0, [&] {
        QElapsedTimer clock;
        clock.start();
        while (!dlg.Completed() && clock.elapsed() < 60000) {
            dlg.ShowCounters();   // what the dialog's timer runs
            const int64_t line = dlg.CurrentLineText()->text().toLongLong();
            const int64_t matched = dlg.MatchedText()->text().toLongLong();
            const int64_t unmatched = dlg.UnmatchedText()->text().toLongLong();
            ++refreshes;
            if ((matched > line || matched + unmatched > line) && contradictions.size() < 5)
                contradictions.push_back("Current Line # " + std::to_string(line) + ", Matched Lines " +
                                         std::to_string(matched) + ", Unmatched Lines " + std::to_string(unmatched));
            // This loop occupies the dialog's thread, so it has to deliver the pending events
            // itself.
            QCoreApplication::processEvents();
        }
        dlg.OkButton()->click();
    });
    EXPECT_EQ(dlg.DoModal(), CApplyFilterDlg::IDOK);
    EXPECT_EQ(dlg.Counters().lines.load(), dlg.Counters().matched.load() + dlg.Counters().unmatched.load());
    EXPECT_GT(refreshes, 10);
    // The streamed part is evaluated only if the check fails, when there is at least one entry, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(contradictions.empty()) << contradictions.front();
}

TEST_F(ApplyDialogs, CancelEndsWithCancel)
{
    auto gate = std::make_shared<Gate>();
    gate->Arm(5);
    CApplyFilterDlg dlg;
    Prepare(dlg, kAuthLog);
    dlg.Request().beforeLine = [gate](int64_t line) { (*gate)(line); };
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return gate->Reached(); }));
        dlg.CancelButton()->click();
        gate->Open();
    });
    EXPECT_EQ(dlg.DoModal(), CApplyFilterDlg::IDCANCEL);
    EXPECT_EQ(dlg.Counters().lines.load(), 4);
}

TEST_F(ApplyDialogs, AFailingRunEndsWithCancelAndMinusOne)
{
    CApplyFilterDlg dlg;
    Prepare(dlg, scratch.path() / "missing.log");
    // Nothing is queued to press a button: the dialog has to end by itself when the log cannot be
    // opened, or this call would not return.
    EXPECT_EQ(dlg.DoModal(), CApplyFilterDlg::IDCANCEL);
    EXPECT_EQ(dlg.RunResult(), -1);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text,
              "Cannot open the file : " + (scratch.path() / "missing.log").string() + " (No such file or directory)");
}

// The rows the history shows for one module: action, module, item, optional text.
class HistoryRows : public CHistoryManager::ListSink {
public:
    void AppendRow(const std::array<std::string, 6>& columns) override
    {
        // The first two columns are dropped, so the comparison rests on what was done and to which
        // item.
        rows.push_back({columns[2], columns[3], columns[4], columns[5]});
    }
    void DeleteAllRows() override { rows.clear(); }
    std::vector<std::array<std::string, 4>> rows;
};

TEST_F(ApplyDialogs, TheHistoryRecordsEachStepOfARun)
{
    const auto log = scratch.path() / "generated.log";
    WriteSyslog(log, 2000);
    CPilotdeskGUIApp app;
    // The dialogs are not handed this history, yet their steps are read back from it, so it has to
    // be in place before the first run and stay until the last.
    app.m_history = std::make_unique<CHistoryManager>(scratch.path().string());
    auto name = [](int action) { return CHistoryManager::ActionName(action); };

    struct Case {
        const char* what;
        std::filesystem::path log;
        int64_t gateLine;   // the worker is held there (-1: never)
        std::function<void(CApplyFilterDlg&, Gate&)> drive;
        std::vector<int> actions;
    };
    const std::vector<Case> cases = {
        {"completed", kAuthLog, -1,
         [](CApplyFilterDlg& dlg, Gate&) {
             ASSERT_TRUE(WaitFor([&] { return dlg.Completed(); }));
             dlg.OkButton()->click();
         },
         {HIST_RUN, HIST_FINISHED}},
        {"paused, resumed and stopped", log, 500,
         [](CApplyFilterDlg& dlg, Gate& gate) {
             ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }));
             dlg.PauseButton()->click();
             dlg.ResumeButton()->click();
             dlg.StopButton()->click();
             gate.Open();
         },
         {HIST_RUN, HIST_PAUSE, HIST_RESUME, HIST_STOP}},
        {"cancelled", log, 500,
         [](CApplyFilterDlg& dlg, Gate& gate) {
             ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }));
             dlg.CancelButton()->click();
             gate.Open();
         },
         {HIST_RUN, HIST_CANCEL}},
        {"failing", scratch.path() / "missing.log", -1, [](CApplyFilterDlg&, Gate&) {}, {HIST_RUN, HIST_CANCEL}},
    };
    size_t seen = 0;   // the entries of the cases before
    for (const Case& c : cases) {
        auto gate = std::make_shared<Gate>();
        gate->Arm(c.gateLine);
        CApplyFilterDlg dlg;
        Prepare(dlg, c.log);
        dlg.Request().beforeLine = [gate](int64_t line) { (*gate)(line); };
        QTimer::singleShot(0, [&] { c.drive(dlg, *gate); });
        // The return value is left unchecked because the cases end differently, with OK, Stop,
        // Cancel or a failure; the history alone is compared.
        dlg.DoModal();
        HistoryRows history;
        app.m_history->RegisterList("Filters", &history);
        app.m_history->FillList("Filters");
        app.m_history->UnregisterList(&history);
        // Guards the erase below, which would run past the end if the history held fewer rows than
        // before.
        ASSERT_GE(history.rows.size(), seen) << c.what;
        // The history grows from case to case and is filled in whole each time. The first case
        // leaves 2 rows; the second sees 6, drops the first 2 and compares its own 4.
        history.rows.erase(history.rows.begin(), history.rows.begin() + static_cast<std::ptrdiff_t>(seen));
        seen += history.rows.size();

        // The item is the format's name after its last '>', the optional text the log.
        std::vector<std::array<std::string, 4>> expected;
        for (int action : c.actions)
            expected.push_back({name(action), "Filters", "sshd", c.log.string()});
        EXPECT_EQ(history.rows, expected) << c.what;
    }
}

TEST_F(ApplyDialogs, SignatureRunShowsSignatureLabels)
{
    OwnedFormat cron;
    CronFormat(cron);
    // The signature below names its formats only by text, so each has to be in the filter store
    // before the run; the sshd format was saved in SetUp().
    saveFilter(&cron.format);
    g_god["Logs"]["Signatures"]["auth"]["FilterList"].set_str("(NoType)->sshd;(NoType)->cron;");
    CApplyFilterDlg dlg;
    ApplyRequest& r = dlg.Request();
    r.mode = APPLY_SIGNATURE;
    r.display = true;
    r.signatureName = "auth";
    r.sourcePath = kAuthLog.string();
    r.hitLines = &list;
    r.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "signature", nullptr));
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return dlg.Completed(); }));
        EXPECT_EQ(dlg.windowTitle(), "Apply Signature");
        EXPECT_EQ(dlg.ItemText()->text(), "auth");
        EXPECT_EQ(dlg.MatchedText()->text(), "19");   // 15 sshd lines, 4 lines with a pid and a parenthesis
        dlg.OkButton()->click();
    });
    EXPECT_EQ(dlg.DoModal(), CApplyFilterDlg::IDOK);
}

// ---- the options dialog ---------------------------------------------------------------

TEST_F(ApplyDialogs, OptionsProposeTheLastFileThenTheViewsLog)
{
    ASSERT_TRUE(WriteProgramRegString("FileApply", ""));
    // The hook answers each modal dialog in place of a user. It returns result() and not a fixed
    // Accepted, because a dialog may refuse accept() and stay open.
    InstallModalHook([](QDialog& d) {
        d.accept();
        return d.result();
    });
    {
        CApplyFilterOptionsDlg dlg;
        dlg.m_viewLogPath = "/var/log/view.log";
        ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_logFile, "/var/log/view.log");
        // With no mode set and no box touched, all four objectives are on.
        EXPECT_EQ(dlg.m_objectives, OBJ_DISPLAY | OBJ_GRAPH | OBJ_SUMMARY | OBJ_DATA_MAPPING);
        EXPECT_EQ(dlg.NameEdit()->text(), "[Current Filter]");
        EXPECT_EQ(dlg.TakeConditions(), nullptr);
    }
    EXPECT_EQ(ReadProgramRegString("FileApply"), "/var/log/view.log");
    {
        // The path given at OK is proposed again.
        CApplyFilterOptionsDlg dlg;
        // The stored path goes before the view's log, which is used only when nothing is stored.
        dlg.m_viewLogPath = "/var/log/other.log";
        ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_logFile, "/var/log/view.log");
    }
    {
        // A preset path wins.
        CApplyFilterOptionsDlg dlg;
        dlg.m_logFile = "/srv/preset.log";
        ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_logFile, "/srv/preset.log");
    }
    // The hook outlives the dialogs it answered, so it is emptied here; otherwise it would also
    // answer the dialogs of later tests.
    InstallModalHook({});
}

TEST_F(ApplyDialogs, OptionsRefuseAnEmptyLogFile)
{
    ASSERT_TRUE(WriteProgramRegString("FileApply", ""));
    CApplyFilterOptionsDlg* seen = nullptr;
    InstallModalHook([&](QDialog& d) {
        seen = static_cast<CApplyFilterOptionsDlg*>(&d);
        // accept() is virtual, so the call through QDialog reaches the options dialog's own check
        // of the log file.
        d.accept();   // refused: stays open
        const bool open = d.result() != QDialog::Accepted;
        EXPECT_TRUE(open);
        seen->LogFileEdit()->setText("/tmp/x.log");
        seen->DisplayBox()->setChecked(false);
        seen->MappingBox()->setChecked(false);
        d.accept();
        return d.result();
    });
    CApplyFilterOptionsDlg dlg;
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    // Exactly one question: the first accept() warned, and the second, with a path filled in,
    // passed silently.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "No log file defined");
    EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Warning);
    EXPECT_EQ(dlg.m_objectives, OBJ_GRAPH | OBJ_SUMMARY);
    EXPECT_FALSE(dlg.m_display);
    InstallModalHook({});
}

TEST_F(ApplyDialogs, SignatureOptionsOfferNeitherSummaryNorMapping)
{
    InstallModalHook([](QDialog& d) {
        d.accept();
        return d.result();
    });
    CApplyFilterOptionsDlg dlg;
    dlg.m_mode = APPLY_SIGNATURE;
    dlg.m_name = "auth";
    dlg.m_logFile = "/tmp/a.log";
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dlg.windowTitle(), "Apply Signature");
    EXPECT_FALSE(dlg.SummaryBox()->isEnabled());
    EXPECT_FALSE(dlg.MappingBox()->isEnabled());
    // isHidden() and not isVisible(): the dialog is closed by now, so isVisible() would be false
    // for every widget in it, whether or not this button had been hidden.
    EXPECT_TRUE(dlg.ConditionsButton()->isHidden());
    EXPECT_EQ(dlg.ConditionsButton()->text(), QStringLiteral("Set Conditions"));
    EXPECT_EQ(dlg.m_objectives, OBJ_DISPLAY | OBJ_GRAPH);
    InstallModalHook({});
}

TEST_F(ApplyDialogs, ConditionsReachTheRunOnlyWithAStatement)
{
    for (bool withStatement : {false, true}) {
        // One hook serves three nested dialogs: the options open the conditions, and the
        // conditions open the statement. Each call tells them apart by type, and what is neither
        // options nor statement has to be the conditions dialog.
        InstallModalHook([&](QDialog& d) {
            if (auto* options = dynamic_cast<CApplyFilterOptionsDlg*>(&d)) {
                // Returns only when the conditions dialog has ended, since that one runs through
                // this same hook; the options are accepted after it.
                options->OnSetConditions();
                static_cast<QDialog*>(options)->accept();
                return options->result();
            }
            if (dynamic_cast<CStatementDlg*>(&d))
                return AnswerStatement(d, "=", "root");
            auto* conditions = dynamic_cast<CFilterConditionsDlg*>(&d);
            EXPECT_NE(conditions, nullptr);
            EXPECT_EQ(conditions->FieldList()->rowCount(), 9);   // the event and eight fields
            EXPECT_EQ(conditions->FieldList()->item(6, 0)->text(), "User");
            if (withStatement) {
                // OnSetStatement() works on the selected row, so the selection has to come first.
                // Row 0 is the event, which puts User at row 6.
                conditions->FieldList()->selectRow(6);
                conditions->OnSetStatement();
                EXPECT_EQ(conditions->FieldList()->item(6, 2)->text(), "= root");
            }
            d.accept();
            return d.result();
        });
        CApplyFilterOptionsDlg dlg;
        dlg.m_name = "(NoType)->sshd";
        dlg.m_format = &sshd.format;
        dlg.m_logFile = kAuthLog.string();
        ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
        auto conditions = dlg.TakeConditions();
        // Opening the conditions dialog and accepting it is not enough: without a statement the
        // options hand over no conditions at all.
        EXPECT_EQ(conditions != nullptr, withStatement);
        if (conditions) {
            EXPECT_EQ(conditions->ActiveCount(), 1);
        }
    }
    InstallModalHook({});
}

} // namespace

// ---- select mapping over the rows of a field-result list -------------------------------

#include "console/logs/ui/FieldResultRows.h"
#include "console/results/CaptureStream.h"

namespace {

TEST_F(ApplyDialogs, SelectMappingReadsTheFieldResultRows)
{
    CApplyFilterDlg first;
    Prepare(first, kAuthLog);
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return first.Completed(); }));
        first.OkButton()->click();
    });
    ASSERT_EQ(first.DoModal(), CApplyFilterDlg::IDOK);
    // The capture is closed before the cache opens its file below, so that the rows are read from
    // a finished file.
    capture.CloseFiles();

    FieldResultCache cache;
    // Columns follow the order of the format's field list, so the cache describes the same fields
    // the format captured.
    for (const FieldDef* f = sshd.format.head; f; f = f->next)
        cache.AddColumn({f->num_id, f->Format, f->Name});
    cache.SetResultName(sshd.format.Name);
    cache.OpenResult(capture.Stream(0)->CapturePath().string());
    // Only matched lines leave a row: 15 of the log's 25.
    ASSERT_EQ(cache.GetRowCount(), 15);
    FieldResultRows rows(cache);

    FilterConditions conditions;
    conditions.ListFields(&sshd.format);
    ConditionStatement host;
    host.mode = COND_EQUAL;
    ASSERT_TRUE(host.SetOperands("web01", ""));
    // The position refers to the fields listed by ListFields(), which therefore has to be called
    // before.
    conditions.SetStatement(3, host);   // Host

    // The selection writes to a capture set of its own, because the first one is the source being
    // read.
    CaptureSet selected;
    selected.SetResultFolder(scratch.path());
    CApplyFilterDlg dlg;
    ApplyRequest& r = dlg.Request();
    r.mode = APPLY_SELECT_MAPPING;
    r.summary = r.dataMapping = r.graph = true;
    r.itemName = "[Select Mapping]";
    r.sourcePath = capture.DisplayName();
    r.format = &sshd.format;
    r.rows = &rows;
    // This run has no hit line list to create an id, so the test picks one; it comes back in the
    // display name checked at the end.
    r.runId = 9;
    r.capture = &selected;
    r.conditions = &conditions;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return dlg.Completed(); }));
        EXPECT_EQ(dlg.windowTitle(), "Apply Select");
        dlg.OkButton()->click();
    });
    ASSERT_EQ(dlg.DoModal(), CApplyFilterDlg::IDOK);
    // Here a line is a row of the field results, so the count is 15 and not the 25 lines of the
    // log.
    EXPECT_EQ(dlg.Counters().lines.load(), 15);
    EXPECT_EQ(dlg.Counters().matched.load(), 6);   // the web01 lines that passed the format
    // Checked while `rows` still exists: the end of the run has to release the cache, not the
    // destruction of the row source.
    EXPECT_FALSE(cache.IsBusy());
    EXPECT_EQ(selected.DisplayName(), "Select Data Mapping - 9");
}

} // namespace
