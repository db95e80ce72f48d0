/*
 * Runs query sessions the way a dialog would: start one, tick its timer until it ends, then take
 * the result through Cancel or Stop. The fixture supplies a small log, a hit-line list shared by
 * its sessions and a record of the history rows they report. Completed and stopped runs must hand
 * over a result, while failed and cancelled ones hand over none. History rows are compared in
 * order, which shows that each run is closed by one final row and not by several.
 */
#include "console/frame/HistoryManager.h"
#include "console/logs/HitLineList.h"
#include "console/queries/QueryRunSession.h"
#include "console/results/CaptureSet.h"
#include "tests/console/queries/QueryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace query_test;

namespace {

class QueryRunSessionTest : public ::testing::Test {
protected:
    void SetUp() override { apply_test::SetUpApplyConfiguration(m_prompt, m_folder.path()); }
    void TearDown() override { installPrompt(nullptr); }

    // Builds a run of the query "A equals 1" over the given source. The setup points to m_list and
    // its history callback captures the fixture, so a session made from it must not outlive the
    // test.
    QueryRunSetup Setup(const std::string& source, const std::string& name = "Logins")
    {
        QueryRunSetup s;
        s.query.source = source;
        s.query.statements = {Stmt(0, "A", 1, QOP_EQUAL, "1")};
        s.name = name;
        s.resultFolder = m_folder.path();
        s.hitLines = &m_list;
        s.options.loadFormat = m_formats.Loader();
        s.history = [this](int action, const std::string& item, const std::string& detail) {
            // Joins item and detail into one text, so a failure reads "Logins: Cannot open source
            // log ..." and a row without detail is just "Logins".
            m_history.emplace_back(action, detail.empty() ? item : item + ": " + detail);
        };
        return s;
    }
    // Writes lines with a=0 and a=1 in turn, so half of an even number match. Every call
    // overwrites the same s.log, so an earlier session has to be over by then.
    std::string Log(int lines)
    {
        const auto path = m_folder.path() / "s.log";
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < lines; ++i)
            out << "x a=" << (i % 2) << "\n";
        return "[FLE] " + path.string();
    }
    // What a run of "[FLE] <folder>/missing.log" says.
    std::string MissingLogMessage() const
    {
        return "Cannot open source log : " + (m_folder.path() / "missing.log").string() + " (No such file or directory)";
    }
    // Ticks every 5 ms, for some ten seconds at most. Any outcome but Running is returned at once,
    // Idle included; a run that never ends comes back as Running and fails the caller's check.
    static QueryRunSession::TimerOutcome TickUntilEnd(QueryRunSession& s)
    {
        for (int i = 0; i < 2000; ++i) {
            const auto r = s.OnTimer();
            if (r != QueryRunSession::TimerOutcome::Running)
                return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return QueryRunSession::TimerOutcome::Running;
    }

    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
    Formats m_formats;
    HitLineList m_list;
    std::vector<std::pair<int, std::string>> m_history;
};

TEST_F(QueryRunSessionTest, CompletedRunHandsItsResultOnOk)
{
    QueryRunSession s(Setup(Log(10)));
    EXPECT_TRUE(s.Start().empty());
    EXPECT_EQ(TickUntilEnd(s), QueryRunSession::TimerOutcome::Completed);
    EXPECT_EQ(s.StatusText(), "Query Completed");
    EXPECT_EQ(s.Matched(), 5);
    EXPECT_EQ(s.Unmatched(), 5);
    // Ten lines of 6 bytes make 60 bytes, shown as 0.1 KB.
    EXPECT_EQ(s.SourceLabel(), "s.log (0.1 KB)");
    auto result = s.Cancel();   // the button reads OK
    ASSERT_TRUE(result.has_value());
    EXPECT_GE(result->runId, 0);
    ASSERT_TRUE(result->capture);
    EXPECT_EQ(result->flags, QUERY_RESULT_LINES | QUERY_RESULT_CAPTURE);
    // The first argument chooses the lines: 1 counts the matched ones, 0 all that were read.
    EXPECT_EQ(m_list.GetLineCount(1, result->runId), 5);
    // Taking the result through Cancel must add no stop row after the finished one.
    EXPECT_EQ(m_history, (std::vector<std::pair<int, std::string>>{{HIST_RUN, "Logins"}, {HIST_FINISHED, "Logins"}}));
    result->capture->Clear();
}

TEST_F(QueryRunSessionTest, FailingSourceEndsWithoutResult)
{
    // Kept outside the block, because the run is looked up again after the session is destroyed.
    int32_t run = -1;
    {
        QueryRunSession s(Setup("[FLE] " + (m_folder.path() / "missing.log").string()));
        s.Start();
        run = s.RunId();
        ASSERT_GE(run, 0);
        EXPECT_EQ(TickUntilEnd(s), QueryRunSession::TimerOutcome::Failed);
        EXPECT_EQ(s.TakeMessages(), (std::vector<std::string>{MissingLogMessage()}));
        // Taking the messages empties them, so a dialog that asks on every tick shows each one
        // once.
        EXPECT_TRUE(s.TakeMessages().empty());
        // The dialog's Cancel after the failure: the run's history row ends with Failed, once.
        EXPECT_FALSE(s.Cancel().has_value());
    }
    // Compared after the session's end, so a second final row from its destructor would show up
    // too.
    EXPECT_EQ(m_history, (std::vector<std::pair<int, std::string>>{
                             {HIST_RUN, "Logins"}, {HIST_FAILED, "Logins: " + MissingLogMessage()}}));
    // The run nobody took is gone with the session.
    m_list.SelectRun(run);
    EXPECT_EQ(m_list.GetLineCount(0, run), 0);
}

// Stop pressed on a run that failed before the timer saw it: no result is
// handed, and the reason stays for the dialog to show.
TEST_F(QueryRunSessionTest, StopOfAFailedRunHandsNoResult)
{
    int32_t run = -1;
    {
        QueryRunSession s(Setup("[FLE] " + (m_folder.path() / "missing.log").string()));
        s.Start();
        run = s.RunId();
        ASSERT_GE(run, 0);
        // No OnTimer call came before, so Stop itself has to find out that the run failed instead
        // of handing over an empty result.
        EXPECT_FALSE(s.Stop().has_value());
        EXPECT_FALSE(s.IsRunning());
        EXPECT_EQ(s.TakeMessages(), (std::vector<std::string>{MissingLogMessage()}));
    }
    EXPECT_EQ(m_history, (std::vector<std::pair<int, std::string>>{
                             {HIST_RUN, "Logins"}, {HIST_FAILED, "Logins: " + MissingLogMessage()}}));
    m_list.SelectRun(run);
    EXPECT_EQ(m_list.GetLineCount(0, run), 0);
}

TEST_F(QueryRunSessionTest, PauseIsNotCountedAndStopKeepsTheLinesRead)
{
    // The log is long so that the run is still under way when it is paused and later stopped.
    QueryRunSession s(Setup(Log(400000)));
    s.Start();
    s.TogglePause();
    EXPECT_TRUE(s.IsPaused());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.OnTimer(), QueryRunSession::TimerOutcome::Idle);
    // The ticks during the pause must leave the elapsed time at 0.
    EXPECT_EQ(s.ElapsedSeconds(), 0);
    s.TogglePause();
    std::optional<QueryRunResult> stopped = s.Stop();
    ASSERT_TRUE(stopped.has_value());
    QueryRunResult& r = *stopped;
    EXPECT_EQ(r.flags, QUERY_RESULT_LINES | QUERY_RESULT_CAPTURE);
    // Where Stop lands in the log differs from run to run, so no fixed number is expected: the
    // list has to agree with the session's own counters.
    EXPECT_EQ(m_list.GetLineCount(0, r.runId), s.LinesRead());
    EXPECT_EQ(m_list.GetLineCount(1, r.runId), s.Matched());
    EXPECT_EQ(m_history, (std::vector<std::pair<int, std::string>>{
                             {HIST_RUN, "Logins"}, {HIST_PAUSE, "Logins"}, {HIST_RESUME, "Logins"}, {HIST_STOP, "Logins"}}));
    r.capture->Clear();
}

TEST_F(QueryRunSessionTest, CancelWhileRunningAndClosingWhilePaused)
{
    {
        QueryRunSession s(Setup(Log(400000)));
        s.Start();
        // Cancel hands over a result only once the run has completed; in the middle of a run it
        // ends it and gives nothing.
        EXPECT_FALSE(s.Cancel().has_value());
        EXPECT_FALSE(s.IsRunning());
    }
    {
        QueryRunSession s(Setup(Log(400000)));
        s.Start();
        s.TogglePause();
    }   // resumes, stops and joins
    SUCCEED();
}

TEST_F(QueryRunSessionTest, UnsafeNamesMakeNoPathOfTheirOwn)
{
    QueryRunSetup setup = Setup(Log(2), "../../evil");
    // Without the graph the result carries lines but no capture, as the flags below check.
    setup.graph = false;
    QueryRunSession s(std::move(setup));
    s.Start();
    EXPECT_EQ(TickUntilEnd(s), QueryRunSession::TimerOutcome::Completed);
    auto r = s.Cancel();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->flags, QUERY_RESULT_LINES);
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path() / "tmp"))
        EXPECT_EQ(entry.path().filename().string().rfind("query", 0), 0u) << entry.path();
    // Joined to the tmp folder, "../../evil" would climb out of tmp and then out of the result
    // folder, which is the place looked at here.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path().parent_path() / "evil"));
}

} // namespace

// A statement's value file holding a value that does not read (line 2 of a Decimal Value's list)
// refuses the run: it ends failed with the file's words, never "Query Completed", and hands no
// result (no empty result tab after it).
TEST_F(QueryRunSessionTest, AValueFileThatRefusesTheRunEndsItFailed)
{
    const auto values = m_folder.path() / "values.txt";
    {
        std::ofstream out(values, std::ios::binary);
        out << "1\nabc\n";
    }
    QueryRunSetup setup = Setup(Log(300));
    setup.query.statements = {Stmt(0, "A", 1, QOP_EQUAL, kDataFromFile, values.string())};
    QueryRunSession s(std::move(setup));
    s.Start();
    EXPECT_EQ(TickUntilEnd(s), QueryRunSession::TimerOutcome::Failed);
    EXPECT_NE(s.StatusText(), "Query Completed");
    const std::vector<std::string> said = s.TakeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("not a Decimal Value"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("line 2: \"abc\""), std::string::npos) << said[0];
    // Not one of the 300 lines may be counted as unmatched: the run is refused, not run with the
    // values that could be read.
    EXPECT_EQ(s.Unmatched(), 0);
    EXPECT_FALSE(s.Cancel().has_value());
    // The Cancel above must not add a third row to the start and the failure.
    ASSERT_EQ(m_history.size(), 2u);
    EXPECT_EQ(m_history.back().first, HIST_FAILED);
}
