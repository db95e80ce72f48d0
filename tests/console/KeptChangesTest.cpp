// What the console reports done is kept whatever ends the session: changes made with the mouse
// in several stores from a fresh installation are in the main configuration as soon as they are
// reported, so that a console that ends without logging off (killed) finds them all at its next
// start, and a log off asks nothing about them (answered No, nothing is lost either).

#include "tests/console/FreshInstallFixture.h"

#include "console/jobs/SchedulerStore.h"
#include "console/logs/LogsConfig.h"

using namespace fresh_install;

namespace {

enum MoreSlots : int { kTools = 19 };

// The tree files of the configuration, which each start writes again from the main file.
const char* const kTreeFiles[] = {"cfg/tsr_logs.gcf", "cfg/tsr_job.gcf", "cfg/tsr_equip.gcf", "cfg/tsr_alert.gcf",
                                  "cfg/tsr_requester.gcf", "cfg/tsr_graph.gcf"};

// Puts the installation's files back as `files` holds them: the files the session removed or
// wrote since are put back, those it made are removed.
void PutBack(const fs::path& root, const std::map<std::string, std::string>& files)
{
    std::vector<fs::path> made;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !files.count(fs::relative(e.path(), root).string()))
            made.push_back(e.path());
    for (const fs::path& p : made)
        fs::remove(p);
    for (const auto& [name, bytes] : files) {
        fs::create_directories((root / name).parent_path());
        std::ofstream out(root / name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
}

bool HasTask(const std::string& name)
{
    std::vector<SchedulerTask> tasks;
    LoadSchedulerTasks(tasks);
    return std::any_of(tasks.begin(), tasks.end(), [&](const SchedulerTask& t) { return t.name == name; });
}

}  // namespace

class KeptChanges : public FreshInstall {
protected:
    fs::path History() const { return fs::path(m_app->ResultPath) / "history.log"; }

    void LogInAs(const std::string& login, const char* password = kOperatorPassword)
    {
        m_login = {login, password};
        m_loginAttempts = 0;
        FrameCommand(cmd::ID_CONF_LOGOFF);
        m_frame = m_shell->MainFrame();
    }

    // The console ends without a log off, as a killed process does: what is on disk at that
    // moment is what the next start finds (the objects of this process are freed, and every
    // file put back as it was at the kill). Then the console starts again and `login` logs in.
    // Returns the installation's files at the kill.
    std::map<std::string, std::string> KillAndStart(const std::string& login, const char* password)
    {
        const std::map<std::string, std::string> atTheKill = InstallBytes(m_install);
        m_watchdog.stop();
        m_shell->ExitInstance(0);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PutBack(m_install, atTheKill);

        m_app = std::make_unique<CPilotdeskGUIApp>();
        PilotdeskShell::Options options;
        options.installGuiPrompt = false;
        options.showWindow = true;
        options.quit = [](int) {};
        m_shell = std::make_unique<PilotdeskShell>(*m_app, options);
        m_login = {login, password};
        m_loginAttempts = 0;
        EXPECT_EQ(m_shell->InitInstance(), PilotdeskShell::Start::Run) << Texts();
        m_frame = m_shell->MainFrame();
        if (m_frame)
            m_frame->resize(1280, 900);
        m_watchdog.start();
        Settle();
        return atTheKill;
    }

    // The save question at a log off answered No (counted in m_saveQuestions).
    void AnswerTheSaveQuestionNo()
    {
        InstallModalHook([this](QDialog& d) {
            if (auto* login = dynamic_cast<CLoginDlg*>(&d); login && login->Mode() == CLoginDlg::SaveMode) {
                ++m_saveQuestions;
                Show(*login);
                Click(login->NoButton());
                Settle();
                const int result = login->result();
                login->hide();
                return result;
            }
            return Answer(d);
        });
    }

    void NewSplitTool(const QString& name)
    {
        const fs::path source = fs::path(m_root) / "big.log";
        std::ofstream(source) << "1\n2\n3\n4\n";
        const fs::path parts = fs::path(m_root) / "parts";
        fs::create_directories(parts);
        auto* tools = qobject_cast<CMainToolsView*>(Select(kTools));
        ASSERT_NE(tools, nullptr);
        QTabBar* tabs = tools->TabControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainToolsView::PageSplit).center());
        Settle();
        CSplitToolsView* split = tools->SplitView();
        ASSERT_NE(split, nullptr);
        Type(split->NameField(), name);
        Type(split->SourceField(), QString::fromStdString(source.string()));
        Type(split->OutputDirectoryField(), QString::fromStdString(parts.string()));
        Type(split->OutputNameField(), QStringLiteral("part"));
        Type(split->NumberField(), QStringLiteral("2"));
        Toolbar(QStringLiteral("Save"));
    }
};

// The administrator, from a fresh installation: an equipment made and another edited, a
// collector, an assignment, an e-mail action, a log format, a job, a task, a report, a split
// tool and a query, each reported done; then the console is killed and started again: every one
// is there, and each tree file written again from the main file holds what it held at the kill.
TEST_F(KeptChanges, WhatWasReportedDoneSurvivesAKilledConsole)
{
    MakeTheBasics();  // fw1, col1, the assignment, "mail", "ssh", job1
    NewEquipment(QStringLiteral("fw2"), QStringLiteral("515"));
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("fw1"));
        Then<CEquipmentDlg>([](CEquipmentDlg& d) {
            Type(d.CommentEdit(), QStringLiteral("rack 7"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
    }
    NewTask(QStringLiteral("task1"), QStringLiteral("job1"));
    NewReport(QStringLiteral("rep1"));
    NewSplitTool(QStringLiteral("splitop"));
    NewQuery(QStringLiteral("q1"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(TextAt(g_god, {"environment", "Equip_List", "fw1", "Comment"}), "rack 7") << Texts();
    ASSERT_EQ(GetToolType("splitop"), TOOL_SPLIT) << Texts();
    ASSERT_TRUE(HasTask("task1")) << Texts();
    // Everything was reported done: nothing is left for a log off to ask about.
    EXPECT_FALSE(m_app->HasUnsavedChanges());

    const auto atTheKill = KillAndStart("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "fw2", "PortNumber"}), "515");
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "fw1", "Comment"}), "rack 7");
    EXPECT_NE(Path(g_god, {"environment", "Collector_List", "col1"}), nullptr);
    EXPECT_NE(Path(g_god, {"alert", "actions", "mail"}), nullptr);
    const std::vector<std::string> formats = logsconf::FilterNames();
    EXPECT_TRUE(std::any_of(formats.begin(), formats.end(),
                            [](const std::string& f) { return f.find("ssh") != std::string::npos; }))
        << ::testing::PrintToString(formats);
    EXPECT_NE(Path(g_god, {"process", "Job_List", "job1"}), nullptr);
    EXPECT_TRUE(HasTask("task1"));
    EXPECT_NE(Path(g_god, {"process", "Report_List", "rep1"}), nullptr);
    EXPECT_EQ(GetToolType("splitop"), TOOL_SPLIT);
    EXPECT_NE(Path(g_god, {"requester", "q1"}), nullptr);
    const auto now = InstallBytes(m_install);
    for (const char* file : kTreeFiles) {
        ASSERT_TRUE(atTheKill.count(file)) << file;
        ASSERT_TRUE(now.count(file)) << file;
        EXPECT_EQ(now.at(file), atTheKill.at(file)) << file << " was written again with other bytes";
    }
    // The new session has nothing to save either.
    EXPECT_FALSE(m_app->HasUnsavedChanges());
}

// oper2 (Modify on the equipment) edits an equipment and adds one, as the status bar
// and the history report; at its log off nothing is left to save (no question; were it asked,
// No is the answer), and at the next login everything is there, the history lines with it.
TEST_F(KeptChanges, ALogOffAnsweredNoLosesNothingReportedDone)
{
    MakeTheBasics();
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)"),
                                           QStringLiteral("Collector List"), QStringLiteral("Collector List (all)")});
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    LogInAs("oper2");
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    const size_t historyBefore = Lines(History()).size();
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("fw1"));
        Then<CEquipmentDlg>([](CEquipmentDlg& d) {
            Type(d.CommentEdit(), QStringLiteral("rack 7"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
    }
    NewEquipment(QStringLiteral("eqC"), QStringLiteral("515"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    const std::vector<std::string> reported = HistoryLinesOf(History(), "envops:oper2", historyBefore);
    ASSERT_EQ(reported.size(), 2u) << ::testing::PrintToString(reported);

    AnswerTheSaveQuestionNo();
    m_saveQuestions = 0;
    LogInAs("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    EXPECT_EQ(m_saveQuestions, 0);
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "fw1", "Comment"}), "rack 7");
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "eqC", "PortNumber"}), "515");
    EXPECT_EQ(HistoryLinesOf(History(), "envops:oper2", historyBefore), reported);
}
