// Jobs as an administrator uses them: an installation prepared by
// pilotdesk-setup, every module registered as the program registers them, a
// login (which starts the job engine), a log format saved as the filter view
// saves it, and a job built on the "Define " tab with the mouse and the
// keyboard, saved, and run from the job list. The job's filter step gives the
// counts of the interactive apply of the same format on the same file; a step
// that fails says why in the history, in the job list and in the Process
// monitor.

#include "console/PilotdeskModules.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Process.h"
#include "common/platform/Prompt.h"
#include "console/admin/MonitorStatus.h"
#include "console/admin/ui/CMonitorProcess.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CLoginDlg.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/PilotdeskShell.h"
#include "console/frame/ui/XListView.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobModule.h"
#include "console/jobs/ui/CJobItemDlg.h"
#include "console/jobs/ui/CJobLog.h"
#include "console/jobs/ui/JobDefine.h"
#include "console/logs/CollectorFiles.h"
#include "console/logs/ReferenceLogList.h"
#include "console/logs/SignatureDefinition.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/queries/QueryRunner.h"
#include "console/queries/QueryStore.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportItems.h"
#include "console/results/ui/CSummary.h"
#include "console/results/SummaryFolder.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/CaptureSet.h"
#include "support/TestPaths.h"
#include "tests/console/filters/ApplyTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <regex>
#include <string>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kJobsSlot = 20;
constexpr int kProcessMonitorSlot = 27;
constexpr int kSummarySlot = 32;
const char* const kFormat = "FW->sshauth";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A collector on 127.0.0.1 as the console's link sees it: its file list, its link state, and a
// DOWNLOAD that serves the file once on the transfer port (socat), as the collector does.
class LoopbackCollector : public CollectorFiles {
public:
    LoopbackCollector(std::string file, std::string served) : m_file(std::move(file)), m_served(std::move(served))
    {
        m_previous = InstallCollectorFiles(this);
    }
    ~LoopbackCollector() override
    {
        InstallCollectorFiles(m_previous);
        for (pid_t pid : m_servers)
            if (!WaitProcess(pid, std::chrono::milliseconds(100))) {
                KillProcess(pid);
                WaitProcess(pid, std::chrono::milliseconds(5000));
            }
    }
    std::vector<std::string> ListCollectorIPs() override { return {"127.0.0.1"}; }
    std::map<std::string, CollectorFileInfo> GetCollectorFiles(const std::string& ip) override
    {
        if (ip != "127.0.0.1")
            return {};
        return {{m_file, {"      1 KB", "2025/12/01 00:00:00 ", "2025/12/01 00:00:24 ", ip, m_file}}};
    }
    std::string GetIPLink(const std::string& ip) override { return up && ip == "127.0.0.1" ? "Up" : "Down"; }
    bool Download(const std::string& ip, const std::string& file, int port) override
    {
        if (ip != "127.0.0.1" || file != m_file)
            return false;
        ++downloads;
        std::error_code ec;
        const pid_t pid = SpawnProcess({"socat", "-u", "FILE:" + m_served,
                                        "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr"},
                                       {}, ec);
        if (pid > 0)
            m_servers.push_back(pid);
        return pid > 0;
    }
    bool up = true;
    int downloads = 0;

private:
    std::string m_file;
    std::string m_served;
    CollectorFiles* m_previous = nullptr;
    std::vector<pid_t> m_servers;
};

// The lines of a file as a reader of lines counts them (a last line without its end counts).
int64_t LineCount(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    int64_t n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

class JobWorkflow : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            RegisterModuleViews();
            return true;
        }();
        (void)registered;
        char tmpl[] = "/tmp/tess-jobflow-XXXXXX";
        m_root = mkdtemp(tmpl);
        install = m_root + "/install";
        fs::create_directories(m_root + "/run");
        fs::permissions(m_root + "/run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root + "/xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (m_root + "/machine.ini").c_str(), 1);
        ::setenv("HOME", m_root.c_str(), 1);

        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARON_ADMIN_PASSWORD"), QStringLiteral("flow-pw"));
        setup.setProcessEnvironment(env);
        setup.start(QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/console/pilotdesk-setup"),
                    {QString::fromStdString(install)});
        ASSERT_TRUE(setup.waitForFinished(60000));
        ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();

        m_previousModal = InstallModalHook([this](QDialog& d) { return Answer(d); });
        m_previousPrompt = installPrompt(&prompt);
        app = std::make_unique<CPilotdeskGUIApp>();
        PilotdeskShell::Options options;
        options.installGuiPrompt = false;
        options.showWindow = true;
        options.quit = [](int) {};
        shell = std::make_unique<PilotdeskShell>(*app, options);
        m_loggingIn = true;
        ASSERT_EQ(shell->InitInstance(), PilotdeskShell::Start::Run);
        m_loggingIn = false;
        frame = shell->MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(CurrentJobEngine(), nullptr);   // the engine the login made
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

        log = m_root + "/auth.log";
        fs::copy_file(fs::path(TESS_SOURCE_DIR) / "tests/console/filters/data/auth.log", log);
    }

    void TearDown() override
    {
        if (JobEngine* engine = CurrentJobEngine()) {
            std::vector<std::string> jobs;
            engine->ListJobs(jobs);
            for (const std::string& job : jobs)
                engine->WaitForJob(job);
        }
        if (shell)
            shell->ExitInstance(0);
        shell.reset();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        InstallModalHook(m_previousModal);
        installPrompt(m_previousPrompt);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    int Answer(QDialog& d)
    {
        if (m_loggingIn) {
            auto* login = dynamic_cast<CLoginDlg*>(&d);
            EXPECT_NE(login, nullptr) << d.metaObject()->className();
            if (!login)
                return QDialog::Rejected;
            login->OnInitDialog();
            login->LoginEdit()->setText(QStringLiteral("admin"));
            login->PasswordEdit()->setText(QStringLiteral("flow-pw"));
            login->OnOK();
            return login->result();
        }
        if (script.empty()) {
            ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
            d.reject();
            return d.result();
        }
        auto next = std::move(script.front());
        script.pop_front();
        return next(d);
    }

    // The log format "FW->sshauth", saved as the filter view saves it (by the logged-in user).
    void SaveFormat()
    {
        apply_test::OwnedFormat o;
        apply_test::SshdFormat(o, kFormat);
        ASSERT_TRUE(saveFilter(&o.format));
    }

    QWidget* Show(int slot)
    {
        frame->LeftView()->setCurrentItem(frame->LeftView()->ItemOfSlot(slot));
        QApplication::processEvents();
        return frame->RightView();
    }

    void ClickToolButton(const QString& text)
    {
        QToolBar* bar = frame->ToolBarSlot(2);
        ASSERT_NE(bar, nullptr);
        for (QAction* a : bar->actions())
            if (a->text() == text) {
                QWidget* button = bar->widgetForAction(a);
                ASSERT_NE(button, nullptr) << text.toStdString();
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        FAIL() << "no tool button " << text.toStdString();
    }

    // The answer to an Apply Filter item dialog: the format, the source type and the source.
    static std::function<int(QDialog&)> FilterStep(const QString& type, const QString& source)
    {
        return [=](QDialog& d) {
            auto* dlg = dynamic_cast<CJobItemDlg*>(&d);
            EXPECT_NE(dlg, nullptr);
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->show();
            EXPECT_EQ(dlg->ItemList()->currentText(), QString::fromLatin1(kFormat));
            const int index = dlg->TypeList()->findText(type);
            EXPECT_GE(index, 0);
            dlg->TypeList()->setFocus();
            while (dlg->TypeList()->currentIndex() != index)
                QTest::keyClick(dlg->TypeList(), dlg->TypeList()->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
            QLineEdit* edit = dlg->SourceList()->lineEdit();
            edit->selectAll();
            QTest::keyClicks(edit, source);
            auto* box = dlg->findChild<QDialogButtonBox*>();
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return dlg->result();
        };
    }

    // Builds job `name` on the Define tab from `steps` (add button kind and its dialog's answer), saves it.
    void BuildJob(const QString& name, const std::vector<std::pair<int, std::function<int(QDialog&)>>>& steps,
                  bool followUp = false)
    {
        auto* view = qobject_cast<CJobLog*>(Show(kJobsSlot));
        ASSERT_NE(view, nullptr);
        ClickToolButton("New");
        ASSERT_EQ(view->CurrentTab(), 1);
        JobDefine* define = view->Define();
        QTest::keyClicks(define->NameField()->lineEdit(), name);
        for (const auto& [kind, answer] : steps) {
            script.push_back(answer);
            QTest::mouseClick(define->AddButton(kind), Qt::LeftButton);
        }
        if (followUp)
            QTest::mouseClick(define->FollowButton(), Qt::LeftButton);
        ASSERT_EQ(define->Items()->GetItemCount(), static_cast<int>(steps.size()));
        ClickToolButton("Save");
        ASSERT_EQ(view->CurrentTab(), 0) << (prompt.asked.empty() ? "" : prompt.asked.back().text);
    }

    // Selects the job's row with the mouse and runs it from the toolbar; waits for the run's end.
    void RunFromList(const std::string& job)
    {
        auto* view = qobject_cast<CJobLog*>(Show(kJobsSlot));
        ASSERT_NE(view, nullptr);
        int row = -1;
        for (int r = 0; r < view->List()->GetItemCount(); ++r)
            if (view->List()->GetItemText(r, 0).toStdString() == job)
                row = r;
        ASSERT_GE(row, 0);
        const QRect cell = view->List()->visualRect(view->List()->model()->index(row, 0));
        // The console's window is the active one again (the item dialogs have closed).
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        QTest::mouseClick(view->List()->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(view->List()->hasFocus());
        ClickToolButton("Run");
        CurrentJobEngine()->WaitForJob(job);
        // The end notification reaches the view through the GUI thread's queue.
        QApplication::processEvents();
        QTest::qWait(20);
        QApplication::processEvents();
    }

    // The history entries of module "Jobs" (item, optional), oldest first.
    std::vector<std::pair<std::string, std::string>> JobHistory(const std::string& action)
    {
        std::vector<std::pair<std::string, std::string>> out;
        const std::string logText = ReadText(app->m_history->LogPath());
        std::istringstream in(logText);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::vector<std::string> fields;
            size_t start = 0;
            for (;;) {
                const size_t tab = line.find('\t', start);
                fields.push_back(line.substr(start, tab - start));
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            if (fields.size() >= 6 && fields[2] == action && fields[4] == "Jobs")
                out.emplace_back(fields[3], fields[5]);
        }
        return out;
    }

    // The "Failed" entries of failed steps ("<job> at stage <n> : ..."), not those that end runs.
    std::vector<std::pair<std::string, std::string>> StepFailures()
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& entry : JobHistory("Failed"))
            if (entry.first.find(" at stage ") != std::string::npos)
                out.push_back(entry);
        return out;
    }

    // The lines and matches of the interactive apply of the format to a file.
    // The filter applied to `file` as the interactive Apply runs it; whether it ran.
    static bool InteractiveApply(const std::string& file, ApplyCounters& counters)
    {
        ApplyRequest req;
        req.mode = APPLY_FILTER;
        req.itemName = kFormat;
        req.sourcePath = file;
        ApplyControl control;
        ApplyFilterEngine engine(req, control, counters);
        return engine.Run();
    }
    static std::pair<int64_t, int64_t> InteractiveCounts(const std::string& file)
    {
        ApplyCounters counters;
        EXPECT_TRUE(InteractiveApply(file, counters));
        return {counters.lines.load(), counters.matched.load()};
    }

    // The events the capture file of the job's newest run holds.
    static int64_t CapturedEvents(const std::string& resultFolder)
    {
        int32_t newest = -1;
        fs::path file;
        for (const auto& e : fs::directory_iterator(fs::path(resultFolder) / "tmp")) {
            const std::string name = e.path().filename().string();
            int32_t serial = 0;
            if (std::sscanf(name.c_str(), "VF%d", &serial) == 1 && name == "VF" + std::to_string(serial) + "-1.bin" &&
                serial > newest) {
                newest = serial;
                file = e.path();
            }
        }
        if (file.empty())
            return -1;
        CaptureFileReader reader(file.string());
        if (!reader.IsOpen())
            return -2;
        return reader.GetRowCount();
    }

    // "by user": COUNT of User over what the run captured with the format, as the summary view stores it.
    static void StoreUserSummary()
    {
        GodNode& sum = g_god["process"]["Summary_List"]["by user"];
        sum["src_type"].set_int(3);
        sum["filter_name"].set_str(kFormat);
        GodNode& tuple = sum["tuple_list"].push_back();
        tuple["function_name"].set_str("COUNT");
        tuple["fields_idx"].push_back().set_int(6);   // [Filter Event], Date, Time, Host, Program, Pid, User
    }

    // The answer to an item dialog without a source: the item shown first, OK.
    static std::function<int(QDialog&)> ItemStep(const QString& item)
    {
        return [item](QDialog& d) {
            auto* dlg = dynamic_cast<CJobItemDlg*>(&d);
            EXPECT_NE(dlg, nullptr);
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->show();
            EXPECT_EQ(dlg->ItemList()->currentText(), item);
            auto* box = dlg->findChild<QDialogButtonBox*>();
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return dlg->result();
        };
    }

    // The summary folder the run made (its name beginning with `prefix`) and the sum of its counts.
    int64_t SummaryTotal(const std::string& prefix)
    {
        std::vector<fs::path> made;
        for (const auto& e : fs::directory_iterator(fs::path(app->ResultPath) / "Summaries"))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                made.push_back(e.path());
        if (made.size() != 1)
            return -1;
        SummaryDescription description;
        if (!ReadSummaryDescription(made[0] / "sum.gcf", description) || description.tuples.size() != 1)
            return -2;
        std::ifstream in(made[0] / "1_0_x.bin", std::ios::binary);
        int64_t total = 0;
        uint32_t record[4];   // user, count, first and last time
        while (in.read(reinterpret_cast<char*>(record), sizeof record))
            total += record[1];
        return total;
    }

    std::string install;
    std::string log;
    std::unique_ptr<CPilotdeskGUIApp> app;
    std::unique_ptr<PilotdeskShell> shell;
    CMainFrame* frame = nullptr;
    ScriptedPrompt prompt;
    std::deque<std::function<int(QDialog&)>> script;

private:
    std::string m_root;
    bool m_loggingIn = false;
    ModalHook m_previousModal;
    Prompt* m_previousPrompt = nullptr;
};

} // namespace

TEST_F(JobWorkflow, FilterStepOfAStoredJobCountsAsTheInteractiveApply)
{
    SaveFormat();
    BuildJob("nightly", {{SUBJOB_APPLY_FILTER, FilterStep("FILE", QString::fromStdString(log))}});
    RunFromList("nightly");
    const auto finished = JobHistory("Finished Successfully");
    const auto failed = JobHistory("Failed");
    ASSERT_EQ(finished.size(), 1u) << (failed.empty() ? "" : failed[0].first + " / " + failed[0].second)
                                   << ReadText(app->m_history->LogPath())
                                   << (prompt.asked.empty() ? "" : prompt.asked.back().text);
    const auto [lines, matched] = InteractiveCounts(log);
    EXPECT_EQ(lines, LineCount(log));
    EXPECT_GT(matched, 0);
    EXPECT_EQ(CapturedEvents(app->ResultPath), matched);
}

TEST_F(JobWorkflow, ReferenceLogSourceCountsAsTheInteractiveApplyAlsoWhenTheSchedulerStartsIt)
{
    SaveFormat();
    // The reference log "authref", as the Log New dialog declares it.
    ASSERT_TRUE(SaveReferenceLogs(CurrentReferenceLogPlaces(), "authref", log, "", ""));
    BuildJob("nightly", {{SUBJOB_APPLY_FILTER, FilterStep("LOG", "authref")}});
    RunFromList("nightly");
    const auto [lines, matched] = InteractiveCounts(log);
    ASSERT_EQ(JobHistory("Finished Successfully").size(), 1u)
        << (JobHistory("Failed").empty() ? "" : JobHistory("Failed")[0].second);
    EXPECT_EQ(CapturedEvents(app->ResultPath), matched);
    // As the scheduler starts it: no view, no source.
    ASSERT_TRUE(CurrentJobEngine()->RunJob("nightly", "", "", nullptr));
    CurrentJobEngine()->WaitForJob("nightly");
    EXPECT_EQ(JobHistory("Finished Successfully").size(), 2u);
    EXPECT_EQ(CapturedEvents(app->ResultPath), matched);
    EXPECT_EQ(lines, LineCount(log));
}

TEST_F(JobWorkflow, AFailedStepSaysWhyInTheHistoryTheJobListAndTheProcessMonitor)
{
    SaveFormat();
    const std::string missing = log + ".gone";
    BuildJob("nightly", {{SUBJOB_APPLY_FILTER, FilterStep("FILE", QString::fromStdString(missing))}});
    RunFromList("nightly");
    const auto failed = StepFailures();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].first, "nightly at stage 1 : Apply Filter FW->sshauth");
    // The step gives the words of the interactive apply of the same file: the path and why.
    const std::string cannot = "Cannot open the file : " + missing + " (No such file or directory)";
    EXPECT_EQ(failed[0].second, cannot);
    ApplyCounters counters;
    prompt.asked.clear();
    EXPECT_FALSE(InteractiveApply(missing, counters));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, cannot);
    // The run ends as failed; nobody pressed Stop, and no entry says so.
    EXPECT_TRUE(JobHistory("Stop").empty());
    ASSERT_EQ(JobHistory("Failed").size(), 2u);
    EXPECT_EQ(JobHistory("Failed")[1],
              std::make_pair(std::string("nightly"), "Stopped at stage 1 : Apply Filter FW->sshauth : " + cannot));

    // The job list: the last run failed, and why.
    auto* view = qobject_cast<CJobLog*>(Show(kJobsSlot));
    ASSERT_NE(view, nullptr);
    const std::string status = view->List()->GetItemText(0, 2).toStdString();
    EXPECT_EQ(status.rfind("Idle - Last run failed at stage 1 : Apply Filter FW->sshauth : ", 0), 0u) << status;
    EXPECT_NE(status.find(cannot), std::string::npos) << status;

    // The Process monitor's status page says the job failed (not "Idle"), and why when hovered.
    auto* monitor = qobject_cast<CMonitorProcess*>(Show(kProcessMonitorSlot));
    ASSERT_NE(monitor, nullptr);
    QTableWidget* statusList = monitor->StatusList();
    int statusRow = -1;
    for (int r = 0; r < statusList->rowCount(); ++r)
        if (statusList->item(r, 0)->text() == "nightly")
            statusRow = r;
    ASSERT_GE(statusRow, 0);
    EXPECT_EQ(statusList->item(statusRow, 2)->text().toStdString(),
              "Failed - Last run failed at stage 1 : Apply Filter FW->sshauth : " + cannot);
    EXPECT_EQ(statusList->item(statusRow, 2)->toolTip().toStdString(),
              "Last run failed at stage 1 : Apply Filter FW->sshauth : " + cannot);
    EXPECT_EQ(statusList->item(statusRow, 2)->background().color(), MonitorFrame::TintColour(StatusTint::Red));

    // The Process monitor's history shows the item and the reason whole.
    QTabBar* monitorTabs = monitor->Tab()->tabBar();
    QTest::mouseClick(monitorTabs, Qt::LeftButton, {}, monitorTabs->tabRect(1).center());
    QApplication::processEvents();
    QTableWidget* history = monitor->HistoryList();
    ASSERT_EQ(history->columnCount(), 6);
    EXPECT_EQ(history->horizontalHeaderItem(5)->text(), "Reason");
    int row = -1;
    for (int r = 0; r < history->rowCount(); ++r)
        if (history->item(r, 2)->text() == "Failed" && history->item(r, 4)->text().toStdString() == failed[0].first)
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(history->item(row, 4)->text().toStdString(), failed[0].first);
    EXPECT_EQ(history->item(row, 5)->text().toStdString(), failed[0].second);
    for (int c : {4, 5}) {
        const QString text = history->item(row, c)->text();
        EXPECT_GE(history->columnWidth(c), history->fontMetrics().horizontalAdvance(text)) << c;
        EXPECT_EQ(history->item(row, c)->toolTip(), text);
    }

    // The file is there by the next run, the format is gone.
    fs::copy_file(log, missing);
    deleteFilter(kFormat);
    RunFromList("nightly");
    ASSERT_EQ(StepFailures().size(), 2u);
    EXPECT_EQ(StepFailures()[1].second, "Error reading filter");
}

TEST_F(JobWorkflow, SummaryAndReportStepsShowTheCountsOfTheFilterStep)
{
    SaveFormat();
    StoreUserSummary();
    // "weekly": one table of that summary, as the report view stores it.
    GodNode& report = g_god["process"]["Report_List"]["weekly"];
    report["name"].set_str("weekly");
    GodNode& table = report["report_item"][0];
    table["type"].set_str("Table");
    table["tuple_num"].set_int(0);
    table["sum"].set_str("by user");
    table["sel_type"].set_str("All");
    table["var"].set_str("COUNT(User)");

    BuildJob("nightly", {{SUBJOB_APPLY_FILTER, FilterStep("FILE", QString::fromStdString(log))},
                         {SUBJOB_GENERATE_SUMMARY, ItemStep("by user")},
                         {SUBJOB_GENERATE_REPORT, ItemStep("weekly")}});
    RunFromList("nightly");
    const auto failed = JobHistory("Failed");
    ASSERT_TRUE(failed.empty()) << failed[0].first << " / " << failed[0].second;
    ASSERT_EQ(JobHistory("Finished Successfully").size(), 1u);

    // The summary's counts add up to the interactive apply's matches.
    EXPECT_EQ(SummaryTotal("nightly-2 by user "), InteractiveCounts(log).second);

    // The report of the run exists, made from that summary.
    const fs::path reports = fs::path(app->ResultPath) / "Reports";
    std::vector<fs::path> reportFolders;
    for (const auto& e : fs::directory_iterator(reports))
        reportFolders.push_back(e.path());
    ASSERT_EQ(reportFolders.size(), 1u);
    EXPECT_EQ(reportFolders[0].filename().string().rfind("nightly-3 weekly ", 0), 0u);
    bool page = false;
    for (const auto& e : fs::recursive_directory_iterator(reportFolders[0]))
        page = page || e.path().extension() == ".html" || e.path().extension() == ".htm";
    EXPECT_TRUE(page);
}

TEST_F(JobWorkflow, QueryStepCountsAsTheInteractiveRunOfTheQuery)
{
    SaveFormat();
    QueryDefinition query;
    query.source = "[FLE] " + log;
    QueryStatement failedLogins;
    failedLogins.equiptype = "FW";
    failedLogins.logs = "sshauth";
    failedLogins.field = "User";
    failedLogins.op = QOP_EQUAL;
    failedLogins.operand1 = "root";
    query.statements.push_back(failedLogins);
    ASSERT_TRUE(SaveQuery(g_god.get("requester"), "root logins", "", query).saved);

    StoreUserSummary();
    BuildJob("nightly", {{SUBJOB_APPLY_QUERY, ItemStep("root logins")}, {SUBJOB_GENERATE_SUMMARY, ItemStep("by user")}});
    RunFromList("nightly");
    const auto failed = JobHistory("Failed");
    ASSERT_TRUE(failed.empty()) << failed[0].first << " / " << failed[0].second;
    // The interactive run of the same query.
    QueryRunOptions options;
    options.programFolder = install;
    QueryRunner runner(query, nullptr, nullptr, -1, options);
    ASSERT_EQ(runner.Run(), 0);
    EXPECT_GT(runner.Counters().matched.load(), 0);
    EXPECT_EQ(SummaryTotal("nightly-2 by user "), runner.Counters().matched.load());
}

TEST_F(JobWorkflow, SignatureStepOfAStoredJobCountsAsTheInteractiveApply)
{
    SaveFormat();
    ASSERT_TRUE(SaveSignature({"ssh", {kFormat}, "", ""}, true));
    // The job as the definition form writes it (its Signature button is hidden: a stored job).
    GodNode& job = g_god["process"]["Job_List"]["nightly"];
    job["Comment"].set_str("");
    job["StopOnFailure"].set_int(1);
    job["DeleteResultsOnFailure"].set_int(1);
    GodNode& step = job["Jobs"].push_back();
    step["Type"].set_int(SUBJOB_APPLY_SIGNATURE);
    step["Name"].set_str("ssh");
    step["Params"].push_back().set_str("FILE");
    step["Params"].push_back().set_str(log);
    CurrentJobEngine()->LoadJobs();
    RunFromList("nightly");
    const auto failed = JobHistory("Failed");
    ASSERT_TRUE(failed.empty()) << failed[0].first << " / " << failed[0].second;
    EXPECT_EQ(CapturedEvents(app->ResultPath), InteractiveCounts(log).second);
}

TEST_F(JobWorkflow, AReferenceToACollectorsFileIsDownloadedFirst)
{
    SaveFormat();
    g_god["admin"]["files_transfert_port"].set_int(FreePort());
    LoopbackCollector collector("fw_org.log", log);
    collector.up = false;
    // The collector's file as the Files view shows it: its Path, then its name.
    const QString reference = "Network://fw1@127.0.0.1/fw_org.log";
    BuildJob("nightly", {{SUBJOB_APPLY_FILTER, FilterStep("LOG", reference)}});
    RunFromList("nightly");
    auto failed = StepFailures();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].second, "The collector 127.0.0.1 is down: its file fw_org.log can not be downloaded");

    collector.up = true;
    RunFromList("nightly");
    failed = StepFailures();
    ASSERT_EQ(failed.size(), 1u) << failed.back().second;
    EXPECT_EQ(JobHistory("Finished Successfully").size(), 1u);
    EXPECT_EQ(collector.downloads, 1);
    // Fetched into the temporary folder, read as the local file is read.
    const fs::path fetched = fs::path(app->ResultPath) / "tmp" / "fw_org.log";
    EXPECT_EQ(ReadText(fetched), ReadText(log));
    EXPECT_FALSE(fs::exists(fs::path(app->ResultPath) / "LogFiles" / "fw_org.log"));
    EXPECT_EQ(CapturedEvents(app->ResultPath), InteractiveCounts(log).second);
}


// "webreport" shows two saved summaries; the job "nginxjob" (Apply Filter, Generate Summary,
// Generate Report "webreport") runs once and makes its report. The second summary is deleted in
// Summary > List, whose question says the report uses it. The next run fails at its report step
// with the message the Generate command gives for the same report; no report of that run is
// left, the first one is byte for byte as it was, and the run ends as failed in the history, the
// job list and the Process monitor.
TEST_F(JobWorkflow, AReportStepWhoseSummaryIsGoneFailsAsGenerateDoes)
{
    SaveFormat();
    StoreUserSummary();
    // Two saved summaries of the log, as a run of the summary makes them.
    JobEngine* engine = CurrentJobEngine();
    ASSERT_TRUE(engine->CreateJob("prep", "", true, false));
    engine->AddSubJob("prep", SUBJOB_APPLY_FILTER, kFormat, {"FILE", log});
    engine->AddSubJob("prep", SUBJOB_GENERATE_SUMMARY, "by user", {});
    engine->AddSubJob("prep", SUBJOB_GENERATE_SUMMARY, "by user", {});
    ASSERT_TRUE(engine->RunJob("prep", "", "", nullptr));
    engine->WaitForJob("prep");
    std::vector<std::string> saved;
    for (const auto& e : fs::directory_iterator(fs::path(app->ResultPath) / "Summaries"))
        saved.push_back(e.path().filename().string());
    std::sort(saved.begin(), saved.end());
    ASSERT_EQ(saved.size(), 2u);
    const std::string byStatus = saved[0], pathResult = saved[1];

    // "webreport" over those results, its items made as the item dialogs make them.
    {
        GodNode& def = g_god["process"]["Report_List"]["webreport"];
        def["name"].set_str("webreport");
        def["report_type"].set_int(1);
        def["report_item"].make_imp();
        int32_t key = 0;
        for (const std::string& name : {byStatus, pathResult}) {
            GodNode summary;
            ASSERT_TRUE(god_load((fs::path(app->ResultPath) / "Summaries" / name / "sum.gcf").string(), summary));
            SummaryItemFields fields;
            fields.title = name;
            fields.summaryName = name;
            fields.variable = "COUNT(User)";
            fields.savedSummary = &summary;
            auto item = MakeTableItem(fields, app->InstallPath);
            ASSERT_NE(item, nullptr);
            def["report_item"][key++].assign(*item);
        }
        def["nb_item"].set_str("2");
    }
    BuildJob("nginxjob", {{SUBJOB_APPLY_FILTER, FilterStep("FILE", QString::fromStdString(log))},
                          {SUBJOB_GENERATE_SUMMARY, ItemStep("by user")},
                          {SUBJOB_GENERATE_REPORT, ItemStep("webreport")}});
    RunFromList("nginxjob");
    auto failedOf = [this](const std::string& prefix) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& entry : JobHistory("Failed"))
            if (entry.first.rfind(prefix, 0) == 0)
                out.push_back(entry);
        return out;
    };
    ASSERT_TRUE(failedOf("nginxjob").empty()) << failedOf("nginxjob")[0].second;
    // Every file under Reports with its bytes, by path.
    const fs::path reports = fs::path(app->ResultPath) / "Reports";
    auto reportFiles = [&reports] {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(reports))
            if (e.is_regular_file())
                files[e.path().string()] = ReadText(e.path());
        return files;
    };
    size_t folders = 0;
    for (const auto& e : fs::directory_iterator(reports))
        folders += e.is_directory();
    ASSERT_EQ(folders, 1u);
    const std::map<std::string, std::string> good = reportFiles();
    ASSERT_FALSE(good.empty());

    // Summary > List: the saved summary is selected with the mouse and deleted from the toolbar.
    auto* summaries = qobject_cast<CSummary*>(Show(kSummarySlot));
    ASSERT_NE(summaries, nullptr);
    QTreeWidget* list = summaries->SummaryList();
    QTreeWidgetItem* row = nullptr;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        if (list->topLevelItem(r)->text(0).toStdString() == pathResult)
            row = list->topLevelItem(r);
    ASSERT_NE(row, nullptr);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    ASSERT_TRUE(list->hasFocus());
    prompt.asked.clear();
    prompt.answers = {PROMPT_YES};
    ClickToolButton("Delete");
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.front().caption, "Confirm Summary Delete");
    EXPECT_EQ(prompt.asked.front().text, "The report \"webreport\" uses this summary: without it it can no longer be "
                                         "generated.\nAre you sure you want to delete Summary \"" + pathResult + "\" ?");
    ASSERT_FALSE(fs::exists(fs::path(app->ResultPath) / "Summaries" / pathResult));

    // The Generate command on the report, by the generator the Reports view drives.
    std::string interactive;
    {
        GodNode def;
        def.assign(g_god["process"]["Report_List"]["webreport"]);
        ReportGenerator generator;
        ReportGenerator::Options options;
        options.resultPath = app->ResultPath;
        options.installPath = app->InstallPath;
        std::string message;
        ASSERT_TRUE(generator.Start(def, options, message)) << message;
        while (!generator.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> messages;
        EXPECT_EQ(generator.Finish(ReportGenerator::End::Finished, messages), ReportGenerator::Outcome::Failed);
        ASSERT_FALSE(messages.empty());
        interactive = messages[0];
    }
    EXPECT_EQ(interactive.rfind("The report \"webreport\" was not generated: Cannot load summary \"" + pathResult + "\": ", 0), 0u)
        << interactive;
    // The run makes its own result of the definition, and its failure names that result.
    const auto unnamed = [](const std::string& text) {
        static const std::regex named("The report \"[^\"]*\" was not generated");
        return std::regex_replace(text, named, "The report \"...\" was not generated");
    };

    RunFromList("nginxjob");
    const auto failed = failedOf("nginxjob");
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].first, "nginxjob at stage 3 : Generate Report webreport");
    EXPECT_EQ(unnamed(failed[0].second), unnamed(interactive));
    EXPECT_EQ(failed[1].first, "nginxjob");
    EXPECT_EQ(unnamed(failed[1].second), unnamed("Stopped at stage 3 : Generate Report webreport : " + interactive));
    int successes = 0;
    for (const auto& entry : JobHistory("Finished Successfully"))
        successes += entry.first == "nginxjob";
    EXPECT_EQ(successes, 1);   // the first run only
    EXPECT_TRUE(JobHistory("Stop").empty());
    // No report of the failed run; the first one is as it was, byte for byte.
    EXPECT_EQ(reportFiles(), good);

    // The job list and the Process monitor say the last run failed, and why.
    auto* view = qobject_cast<CJobLog*>(Show(kJobsSlot));
    ASSERT_NE(view, nullptr);
    std::string status;
    for (int r = 0; r < view->List()->GetItemCount(); ++r)
        if (view->List()->GetItemText(r, 0).toStdString() == "nginxjob")
            status = view->List()->GetItemText(r, 2).toStdString();
    EXPECT_EQ(unnamed(status), unnamed("Idle - Last run failed at stage 3 : Generate Report webreport : " + interactive));
    auto* monitor = qobject_cast<CMonitorProcess*>(Show(kProcessMonitorSlot));
    ASSERT_NE(monitor, nullptr);
    QTableWidget* statusList = monitor->StatusList();
    std::string monitorStatus;
    for (int r = 0; r < statusList->rowCount(); ++r)
        if (statusList->item(r, 0)->text() == "nginxjob")
            monitorStatus = statusList->item(r, 2)->text().toStdString();
    EXPECT_EQ(monitorStatus.rfind("Failed - Last run failed at stage 3 : Generate Report webreport : ", 0), 0u)
        << monitorStatus;
}
