// Jobs in a fresh installation with a real collector, by clicks: a job whose steps cannot run
// together is refused at Save in words; a job's collect sends the collector its configuration
// first; a log off while the job runs asks, and the run it stops is recorded as stopped at its
// step (the history and the job list say so, never "Finished Successfully"); an edit of the
// collect marks the collector "not up-to-date" and says so; a "Start Now" task runs once, not
// again at the logins and Reloads that follow.

#include "tests/console/FreshInstallFixture.h"

#include "console/frame/HistoryManager.h"

using namespace fresh_install;

namespace {

// Answers the question of a log off or an exit while jobs run with `answer` (0 Wait, 1 Stop,
// 2 Cancel); every other request goes to the fixture's prompt.
class JobQuestionPrompt : public Prompt {
public:
    JobQuestionPrompt(Prompt& others, int answer) : m_others(others), m_answer(answer) {}
    int ask(const PromptRequest& request) override
    {
        if (request.text.rfind("These jobs are running:", 0) == 0) {
            asked.push_back(request.text);
            labels = request.labels;
            return m_answer;
        }
        return m_others.ask(request);
    }
    void notice(const PromptRequest& request) override { m_others.notice(request); }
    std::vector<std::string> asked;
    std::vector<std::string> labels;

private:
    Prompt& m_others;
    int m_answer;
};

class JobRunsWalk : public FreshInstall {
protected:
    // The jobs' history entries: login, action, item, optional.
    std::vector<std::array<std::string, 4>> JobEntries() const
    {
        std::vector<std::array<std::string, 4>> out;
        for (const auto& e : m_app->m_history->Entries("Jobs"))
            out.push_back({e.login, e.action, e.item, e.optional});
        return out;
    }
    // A job of one Apply Collect step on `collect`, `seconds` long, saved from its Define page.
    void NewCollectJob(const QString& name, const QString& collect, const QString& seconds)
    {
        // New is offered on the list's tab (a refused save leaves the Define page shown).
        CJobLog* view = ShowJobList();
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        JobDefine* define = view->findChild<JobDefine*>();
        ASSERT_NE(define, nullptr);
        Type(define->NameField(), name);
        Then<CJobItemDlg>([collect, seconds](CJobItemDlg& d) {
            Choose(d.ItemList(), collect);
            Type(d.HoursField(), QStringLiteral("0"));
            Type(d.MinutesField(), QStringLiteral("0"));
            Type(d.SecondsField(), seconds);
            Press(d, QStringLiteral("OK"));
        });
        Click(define->AddButton(3));  // Apply Collect
        ASSERT_EQ(define->Definition().steps.size(), 1u) << Texts();
        Toolbar(QStringLiteral("Save"));
    }
    // The Jobs view with its list's tab clicked.
    CJobLog* ShowJobList()
    {
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        if (view && view->CurrentTab() != 0) {
            if (QTabBar* tabs = view->findChild<QTabBar*>()) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
                Settle();
            }
        }
        return view;
    }
    std::string JobRowStatus(const QString& job)
    {
        CJobLog* view = ShowJobList();
        if (!view)
            return {};
        view->RefreshAllStatuses();
        const int row = RowOf(view->List(), job);
        return row < 0 ? std::string() : view->List()->GetItemText(row, 2).toStdString();
    }
};

}  // namespace

TEST_F(JobRunsWalk, ACollectJobSendsTheConfigurationFirstAndALogOffStopsItAsStopped)
{
    const int commandPort = collector_test::FreePort();
    const int transferPort = collector_test::FreePort();
    const int syslogPort = collector_test::FreePort(SOCK_DGRAM);
    // A collector never sent a configuration: it refuses every collect until it gets one.
    collectors_test::HeadlessCollector collector("127.0.0.1", commandPort, std::string());
    ASSERT_TRUE(collector.ready()) << collector.Log();

    SetOption(QStringLiteral("monitor_port"), QString::number(commandPort));
    SetOption(QStringLiteral("files_transfert_port"), QString::number(transferPort));
    NewEquipment(QStringLiteral("fw1"), QString::number(syslogPort));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "fw1");
    NewLogFormat(QStringLiteral("ssh"));
    // A collect without a format: "(NO FILTER)" in the dialog.
    Select(kCollects);
    Then<CLogCollectDlg>([](CLogCollectDlg& d) {
        Type(d.NameEdit(), QStringLiteral("rawcol"));
        Choose(d.FilterBox(), QStringLiteral("(NO FILTER)"));
        Click(d.SaveOriginal());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    // One with the log format.
    Select(kCollects);
    Then<CLogCollectDlg>([](CLogCollectDlg& d) {
        Type(d.NameEdit(), QStringLiteral("fwcol"));
        const int ssh = d.FilterBox()->findText(QStringLiteral("ssh"), Qt::MatchContains);
        ASSERT_GE(ssh, 0);
        Choose(d.FilterBox(), d.FilterBox()->itemText(ssh));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    // A job whose collect has no format is refused at Save, in words, and not listed.
    NewCollectJob(QStringLiteral("rawjob"), QStringLiteral("rawcol"), QStringLiteral("3"));
    EXPECT_NE(LastText().find("cannot run: the collect \"rawcol\" has no log format ((NO FILTER))"), std::string::npos)
        << Texts();
    EXPECT_NE(LastText().find("The job \"rawjob\" is not saved."), std::string::npos) << Texts();
    NewCollectJob(QStringLiteral("hourly"), QStringLiteral("fwcol"), QStringLiteral("60"));
    {
        CJobLog* view = ShowJobList();
        ASSERT_NE(view, nullptr);
        EXPECT_LT(RowOf(view->List(), QStringLiteral("rawjob")), 0);
        EXPECT_GE(RowOf(view->List(), QStringLiteral("hourly")), 0) << Texts();
    }

    // The ports are taken at the next login.
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    auto* collectors = qobject_cast<CCollectorView*>(Select(kCollectors));
    ASSERT_NE(collectors, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        Toolbar(QStringLiteral("Refresh"));
        const int row = RowOf(collectors->List(), QStringLiteral("lab"));
        return row >= 0 && collectors->List()->item(row, 4) && collectors->List()->item(row, 4)->text() == "Up";
    })) << collector.Log();

    // Run: the collector gets its configuration first, then the collect, and collects.
    CJobLog* jobs = ShowJobList();
    ASSERT_NE(jobs, nullptr);
    ClickRow(jobs->List(), QStringLiteral("hourly"));
    Toolbar(QStringLiteral("Run"));
    ASSERT_TRUE(collector.WaitForLog("Server: [COLLECT 1 fwcol]", 60000)) << Texts() << collector.Log();
    {
        const std::string log = collector.Log();
        const auto upload = log.find("Server: [UPLCONF");
        ASSERT_NE(upload, std::string::npos) << log;
        EXPECT_LT(upload, log.find("Server: [COLLECT 1 fwcol]")) << log;
        EXPECT_EQ(log.find("Collect ko"), std::string::npos) << log;
    }
    ASSERT_TRUE(PumpUntil([&] { return JobRowStatus("hourly").rfind("Performing (1/1 - Event # ", 0) == 0; }))
        << JobRowStatus("hourly");

    // Log off while it runs: asked first; Stop.
    JobQuestionPrompt question(m_prompt, 1);
    Prompt* previous = installPrompt(&question);
    m_watchdog.stop();   // the wait for the run's end is a window of its own
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_watchdog.start();
    installPrompt(previous);
    ASSERT_EQ(question.asked.size(), 1u) << Texts();
    EXPECT_EQ(question.asked[0].find("These jobs are running:\nhourly\n"), 0u) << question.asked[0];
    EXPECT_EQ(question.labels, (std::vector<std::string>{"Wait", "Stop", "Cancel"}));
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    ASSERT_TRUE(collector.WaitForLog("Server: [COLLECT 0 fwcol]")) << collector.Log();

    // The history and the job list say it stopped at its step; nothing says it succeeded.
    const auto entries = JobEntries();
    std::vector<std::array<std::string, 4>> ofHourly;
    for (const auto& e : entries)
        if (e[2] == "hourly" || e[2].rfind("hourly ", 0) == 0)
            ofHourly.push_back(e);
    ASSERT_GE(ofHourly.size(), 2u) << Texts();
    const auto& last = ofHourly.back();
    EXPECT_EQ(last[1], "Stop");
    EXPECT_EQ(last[3], "Stopped at stage 1 : Apply Collect fwcol");
    for (const auto& e : ofHourly)
        EXPECT_NE(e[1], "Finished Successfully") << e[3];
    EXPECT_EQ(JobRowStatus("hourly"), "Idle - Last run stopped at stage 1 : Apply Collect fwcol");

    // The collector holds what the job sent it; an edit of the collect alters what it collects:
    // it is marked "not up-to-date" and the administrator is told.
    collectors = qobject_cast<CCollectorView*>(Select(kCollectors));
    ASSERT_NE(collectors, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        Toolbar(QStringLiteral("Refresh"));
        const int row = RowOf(collectors->List(), QStringLiteral("lab"));
        return row >= 0 && collectors->List()->item(row, 6) &&
               collectors->List()->item(row, 6)->text() == "Up-To-Date";
    })) << collector.Log();
    auto* collects = qobject_cast<CLogCollect*>(Select(kCollects));
    ASSERT_NE(collects, nullptr);
    ClickRow(collects->CollectList(), QStringLiteral("fwcol"));
    Then<CLogCollectDlg>([](CLogCollectDlg& d) {
        Click(d.SaveFiltered());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Edit"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_NE(Texts().find("The collector \"lab\" is not up-to-date"), std::string::npos) << Texts();
    collectors = qobject_cast<CCollectorView*>(Select(kCollectors));
    Toolbar(QStringLiteral("Refresh"));
    QTest::qWait(500);
    Toolbar(QStringLiteral("Refresh"));
    const int row = RowOf(collectors->List(), QStringLiteral("lab"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(collectors->List()->item(row, 6)->text(), QStringLiteral("Out Of Date"));
}

// A "Start Now" task runs once when it is made, recorded under the task; the logins and the
// Reloads that follow start nothing that is not due (they used to run it again each time).
TEST_F(JobRunsWalk, AStartNowTaskRunsOnceNotAtEveryLoginOrReload)
{
    NewCommandAction(QStringLiteral("cmd"));
    NewJob(QStringLiteral("job1"), QStringLiteral("cmd"));
    Select(kScheduler);
    Then<CTaskDlg>([](CTaskDlg& d) {
        Type(d.NameField(), QStringLiteral("task1"));
        Choose(d.ItemList(), QStringLiteral("job1"));
        if (!d.StartNowBox()->isChecked())
            Click(d.StartNowBox());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    const auto runs = [&] {
        std::vector<std::array<std::string, 4>> out;
        for (const auto& e : JobEntries())
            if (e[1] == "Run" && e[2] == "job1")
                out.push_back(e);
        return out;
    };
    const auto ended = [&] {
        int n = 0;
        for (const auto& e : JobEntries())
            if (e[2] == "job1" && (e[1] == "Finished Successfully" || e[1] == "Finished" || e[1] == "Failed" ||
                                   e[1] == "Stop"))
                ++n;
        return n;
    };
    const auto said = [&] {
        std::string all = Texts();
        for (const auto& e : JobEntries())
            all += "\n" + e[0] + " " + e[1] + " " + e[2] + " " + e[3];
        return all;
    };
    ASSERT_TRUE(PumpUntil([&] { return runs().size() == 1 && ended() == 1; })) << said();
    EXPECT_EQ(runs()[0][0], "task:task1");
    EXPECT_EQ(runs()[0][3], "Started by the task task1");
    for (int round = 0; round < 2; ++round) {
        m_loginAttempts = 0;
        FrameCommand(10193);   // log off, log in again
        ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
        QTest::qWait(1500);
        EXPECT_EQ(runs().size(), 1u) << "after login " << round;
        FrameCommand(cmd::ID_CONF_RELOAD);
        QTest::qWait(1500);
        EXPECT_EQ(runs().size(), 1u) << "after Reload " << round;
    }
}
