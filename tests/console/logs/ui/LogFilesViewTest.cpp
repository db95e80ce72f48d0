// The Files view offscreen: local and network rows, sorting, selection after refills, the
// timed refill on its thread, the actions on local rows and on collector files, and a
// download from a socat "collector" started by the fake link's DOWNLOAD.
#include "console/logs/ui/CLogFiles.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/Process.h"
#include "common/platform/Prompt.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/CTransferProgressDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/CollectorFiles.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/CLogView.h"
#include "console/logs/ui/ReferenceLogsModule.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "support/ScratchResultFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Port 0 on loopback lets the kernel pick a free port, which getsockname reads back. The socket is
// closed before returning, so nothing holds the number until socat listens on it later in the
// test.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value initialisation leaves sin_port at 0, which is what asks the kernel to choose.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Goes in as the size of the buffer and comes back as the size of the address written.
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Reads in binary, so line ends compare byte for byte. A file that cannot be opened gives an empty
// string rather than an error.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A collector link from tables; DOWNLOAD starts socat serving the collector's file after a delay.
class FakeLink : public CollectorFiles {
public:
    std::vector<std::string> ips;
    std::map<std::string, std::map<std::string, CollectorFileInfo>> files;
    std::map<std::string, std::string> links;
    fs::path logsFolder;   // the collector's Logs folder
    std::vector<std::string> commands;
    // Written by the starter thread, so it may be read only after that thread was joined; -1 means
    // no server was started.
    pid_t server = -1;
    // Takes one download per link: assigning a new thread while this one is still joinable would
    // end the program.
    std::thread starter;

    // Joins first, because the thread may still be about to write `server`. Then socat gets 100 ms
    // to end by itself, as it does once its one connection is served; otherwise it is killed and
    // waited for, so that no child process outlives the test.
    ~FakeLink() override
    {
        if (starter.joinable())
            starter.join();
        if (server > 0 && !WaitProcess(server, 100ms)) {
            KillProcess(server);
            WaitProcess(server, 5000ms);
        }
    }
    std::vector<std::string> ListCollectorIPs() override { return ips; }
    std::map<std::string, CollectorFileInfo> GetCollectorFiles(const std::string& ip) override
    {
        auto it = files.find(ip);
        return it == files.end() ? std::map<std::string, CollectorFileInfo>{} : it->second;
    }
    std::string GetIPLink(const std::string& ip) override
    {
        auto it = links.find(ip);
        return it == links.end() ? "Down" : it->second;
    }
    // Records the command at once and returns true while nothing listens yet: the port opens half
    // a second later at the earliest, so the receiving side has to cope with a server that comes
    // late. Tests read `commands` to see whether the collector was asked at all.
    bool Download(const std::string& ip, const std::string& file, int port) override
    {
        commands.push_back("DOWNLOAD " + file + " " + std::to_string(port) + " to " + ip);
        const std::string source = (logsFolder / file).string();
        // The path and port are copied into the thread, since it outlives this call.
        starter = std::thread([this, source, port] {
            std::this_thread::sleep_for(500ms);
            std::error_code ec;
            server = SpawnProcess({"socat", "-u", "FILE:" + source,
                                   "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr"},
                                  {}, ec);
        });
        return true;
    }
};

// Builds a small console around the view: scratch folders, a configuration tree, a fake collector
// link, scripted prompts and a queue of dialog answers. Each test drives the view and then reads
// what was shown, recorded in the history, sent to the collector or left on disk.
class LogFilesView : public ::testing::Test {
protected:
    // The places, hooks, configuration and link are all installed before the view is created,
    // because OnInitialUpdate fills the list from them.
    void SetUp() override
    {
        places = {(scratch.path() / "inst").string(), (scratch.path() / "cfg").string(), scratch.path().string()};
        fs::create_directories(places.config);
        fs::create_directories(places.LogFilesFolder());
        fs::create_directories(scratch.path() / "collector");
        SetReferenceLogPlacesOverride(places);
        app = std::make_unique<CPilotdeskGUIApp>();
        // The timed refill only runs while this names the Files view.
        app->m_currentView = "Files";
        installPrompt(&prompt);
        // Each entry becomes "action list item", so an edit of trace reads "2 LogFile_List trace".
        logsconf::SetHistoryHook([this](int a, const std::string& m, const std::string& i) {
            history.push_back(std::to_string(a) + " " + m + " " + i);
        });
        // Dialogs are answered from the queue in the order they open. One that nobody expected
        // fails the test and is cancelled with 0, so the run never waits for a person.
        previousModal = InstallModalHook([this](QDialog& d) {
            if (dialogs.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
                return 0;
            }
            // Taken off the queue before it runs, so an answer may queue further answers itself.
            auto answer = std::move(dialogs.front());
            dialogs.pop_front();
            return answer(d);
        });
        port = FreePort();
        g_god.clear();
        g_god["environment"]["Collector_List"]["edge"]["IPAddr"].set_str("127.0.0.1");
        // The row fw_org.log finds its source "fw" here and takes router1 as its equipment.
        g_god["process"]["Collect_List"]["fw"]["Equipment"].set_str("router1");
        g_god["admin"]["files_transfert_port"].set_int(port);

        link.logsFolder = scratch.path() / "collector";
        link.ips = {"127.0.0.1", "10.9.9.9"};
        link.links = {{"127.0.0.1", "Up"}};
        std::string data;
        // Each line is 48 characters plus the digits of its number, 2,108,890 bytes in all, so the
        // download has a real amount of data to move.
        for (int i = 0; i < 40000; ++i)
            data += "Dec 13 10:00:00 router1 kernel: packet " + std::to_string(i) + " dropped\n";
        std::ofstream(link.logsFolder / "fw_org.log", std::ios::binary) << data;
        link.files["127.0.0.1"] = {
            {"fw_org.log", {"fw_org.log", FormatSizeKB(static_cast<int64_t>(data.size())), "2026/12/13 10:00:00 ",
                            "2026/12/13 11:00:00 ", "127.0.0.1"}}};
        link.files["10.9.9.9"] = {{"x_filt.log", {"x_filt.log", "      1 KB", "a", "b", "10.9.9.9"}}};
        InstallCollectorFiles(&link);

        std::ofstream(places.LogFilesFolder() + "/trace.log") << "one\ntwo\n";
        std::ofstream(places.LogFilesFolder() + "/alpha.log") << "a\n";
        view = std::make_unique<CLogFiles>();
        view->resize(1100, 400);
        view->OnInitialUpdate();
        view->show();
    }
    // The view goes first, while the link, hooks and places it uses are still installed. The
    // globals are then put back so that the next test starts from nothing.
    void TearDown() override
    {
        view.reset();
        InstallCollectorFiles(nullptr);
        InstallModalHook(previousModal);
        installPrompt(nullptr);
        logsconf::SetHistoryHook({});
        SetReferenceLogPlacesOverride(std::nullopt);
        app.reset();
        g_god.clear();
    }

    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (const auto& row : view->Model()->Rows())
            texts.push_back(LogFileCell(row, column));
        return texts;
    }
    // Looks the row up by its shown name, without regard to sorting; -1 when there is none. Row
    // numbers change with each refill or sort, so tests ask again instead of keeping one.
    int RowOf(const std::string& name) const
    {
        const auto& rows = view->Model()->Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
    // A failed ASSERT leaves only this helper; the calling test goes on with the selection it had.
    void Select(const std::string& name)
    {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        view->List()->selectRow(row);
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& r : prompt.asked)
            texts.push_back(r.text);
        return texts;
    }

    // Declared first and so destroyed last, after everything that uses its folders.
    tess_test::ScratchResultFolder scratch{"logfilesview"};
    ReferenceLogPlaces places;
    std::unique_ptr<CPilotdeskGUIApp> app;
    ScriptedPrompt prompt;
    std::vector<std::string> history;
    std::deque<std::function<int(QDialog&)>> dialogs;
    ModalHook previousModal;
    // Declared before the view, so it outlives it even without TearDown.
    FakeLink link;
    int port = 0;
    std::unique_ptr<CLogFiles> view;
};

TEST_F(LogFilesView, ListsLocalAndNetworkRowsSortedByName)
{
    // Local logs are listed without their .log ending, collector files with it.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"alpha", "fw_org.log", "trace", "x_filt.log"}));
    const LogFileRow& fw = view->Model()->Rows()[static_cast<size_t>(RowOf("fw_org.log"))];
    EXPECT_EQ(fw.source, "fw");
    EXPECT_EQ(fw.equipment, "router1");
    EXPECT_EQ(fw.path, "Network://edge@127.0.0.1");
    EXPECT_EQ(view->Model()->Rows()[static_cast<size_t>(RowOf("x_filt.log"))].path, "network://(UNDEFINED)@10.9.9.9");
    EXPECT_EQ(view->Model()->headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(), "Path");
    EXPECT_EQ(view->SelectedRow(), 0);

    // A second click on the same title reverses; another column sorts ascending.
    view->OnColumnClickList(0);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"x_filt.log", "trace", "fw_org.log", "alpha"}));
    view->OnColumnClickList(6);
    EXPECT_TRUE(view->SortAscending());
    EXPECT_EQ(Column(6).back(), "Network://edge@127.0.0.1");

    // Past the end selects the last row.
    view->RefreshList(99);
    EXPECT_EQ(view->SelectedRow(), 3);
    // Saving the picture does not create its folder.
    QDir().mkpath(QString::fromUtf8(TESS_BINARY_DIR));
    EXPECT_TRUE(view->grab().save(QDir(TESS_BINARY_DIR).filePath(QStringLiteral("logs_files_view.png"))));
}

TEST_F(LogFilesView, TimedRefillRunsOnItsThreadOnlyWhileFilesIsShown)
{
    std::ofstream(places.LogFilesFolder() + "/beta.log") << "b\n";
    app->m_currentView = "Filters";
    view->OnRefreshTimer();
    EXPECT_FALSE(view->RefillRunning());
    // The file is on disk already, but no refill ran to find it.
    EXPECT_EQ(RowOf("beta"), -1);

    app->m_currentView = "Files";
    view->List()->selectRow(2);
    view->OnRefreshTimer();
    // Waits for the thread's result to reach the model; the rows may be compared only after this.
    view->FinishRefill();
    EXPECT_FALSE(view->RefillRunning());
    EXPECT_EQ(Column(0), (std::vector<std::string>{"alpha", "beta", "fw_org.log", "trace", "x_filt.log"}));
    // Index 2 was trace before beta came in and is fw_org.log now.
    EXPECT_EQ(view->SelectedRow(), 2);   // the same index, now another row
}

TEST_F(LogFilesView, LocalRowActions)
{
    // Nothing selected.
    view->List()->clearSelection();
    view->OpenReferenceLog(CLogFiles::Open);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"No selected item"}));
    prompt.asked.clear();

    // Edit through the dialog records Modify.
    Select("trace");
    dialogs.push_back([](QDialog& d) {
        auto* dlg = dynamic_cast<CLogNewDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return 0;
        EXPECT_EQ(dlg->windowTitle(), "Log Edit");
        dlg->CommentEdit()->setText(QStringLiteral("edited"));
        dlg->OnOK();
        return dlg->result();
    });
    EXPECT_TRUE(view->OnRoutedCommand(CLogFiles::ID_EDIT, {}));
    // The row is looked up anew, since the edit may have refilled the list.
    EXPECT_EQ(view->Model()->Rows()[static_cast<size_t>(RowOf("trace"))].comment, "edited");
    EXPECT_EQ(history, (std::vector<std::string>{"2 LogFile_List trace"}));

    // Open shows the file in the filter-definition view.
    CLogView logView;
    logView.resize(800, 500);
    logView.OnInitialUpdate();
    Select("trace");
    // Open is not handed logView; it has to exist by now for the file to show up in it.
    view->OpenReferenceLog(CLogFiles::Open);
    EXPECT_EQ(logView.Reader().Path(), places.LogFilesFolder() + "/trace.log");
    EXPECT_EQ(history.back(), "35 LogFile_List trace");

    // A file that is gone.
    fs::remove(places.LogFilesFolder() + "/alpha.log");
    // The row is still listed, as nothing refilled the list after the file was removed.
    Select("alpha");
    view->OpenReferenceLog(CLogFiles::Open);
    EXPECT_EQ(prompt.asked.back().text, "The file does not exist. Please verify if the path is correct. ");

    // The Delete key deletes the selected folder log with its file.
    std::ofstream(places.LogFilesFolder() + "/alpha.log") << "a\n";
    view->RefreshList(0);
    Select("alpha");
    prompt.answers = {PROMPT_YES};
    view->List()->setFocus();
    QTest::keyClick(view->List(), Qt::Key_Delete);
    EXPECT_FALSE(fs::exists(places.LogFilesFolder() + "/alpha.log"));
    EXPECT_EQ(RowOf("alpha"), -1);
    EXPECT_EQ(history.back(), "4 LogFile_List alpha");
}

TEST_F(LogFilesView, NetworkRowsRefuseEditAndDeleteAndNeedTheLinkUp)
{
    Select("x_filt.log");
    view->OpenReferenceLog(CLogFiles::Edit);
    view->OpenReferenceLog(CLogFiles::Delete);
    view->OpenReferenceLog(CLogFiles::Open);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"This action can not be performed on network files.",
                                                 "This action can not be performed on network files.",
                                                 "This file can not be dowloaded, the collector is down"}));
    // Cancel at the question sends nothing.
    prompt.asked.clear();
    Select("fw_org.log");
    prompt.answers = {PROMPT_CANCEL};
    view->OpenReferenceLog(CLogFiles::Open);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"This file will be downloaded from Network://edge@127.0.0.1"}));
    EXPECT_TRUE(link.commands.empty());
}

TEST_F(LogFilesView, OpenRefusesACollectorFileNameOutsideLogFiles)
{
    // Joined to the LogFiles folder, this name would lead to its parent, where the last check
    // looks for the file.
    link.files["127.0.0.1"]["../escape.log"] = {"../escape.log", "      1 KB", "a", "b", "127.0.0.1"};
    view->RefreshList(0);
    Select("../escape.log");
    prompt.answers = {PROMPT_OK};
    view->OpenReferenceLog(CLogFiles::Open);
    EXPECT_EQ(Texts().back(), "The file name \"../escape.log\" can not be used in the LogFiles folder");
    EXPECT_TRUE(link.commands.empty());   // nothing asked of the collector
    EXPECT_FALSE(fs::exists(scratch.path() / "escape.log"));
}

// A collector's file downloaded into LogFiles becomes a reference log: a profile that may only
// view them is refused before the question, once, and nothing is asked of the collector.
TEST_F(LogFilesView, AProfileThatMayOnlyViewDownloadsNoCollectorFile)
{
    // Puts the user back even when an ASSERT leaves the test early. It runs before TearDown.
    struct Restore {
        ~Restore() { g_god.set_user("superusers"); }
    } restore;
    g_god.set_right("viewers", 2);
    g_god["process"].set_right("viewers", 1);
    g_god["process"]["LogFile_List"].set_right("viewers", 1);
    g_god.set_user("viewers");
    Select("fw_org.log");
    // An OK is ready although no question should come: were it asked, the download would go ahead
    // and show in link.commands.
    prompt.answers = {PROMPT_OK};
    view->OpenReferenceLog(CLogFiles::Open);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Your profile \"viewers\" does not allow changes to the reference log \"fw_org.log\"."}));
    // The refusal itself is recorded, as action 1.
    EXPECT_EQ(history, (std::vector<std::string>{"1 LogFile_List fw_org.log"}));
    EXPECT_TRUE(link.commands.empty());
    EXPECT_FALSE(fs::exists(places.LogFilesFolder() + "/fw_org.log"));
}

TEST_F(LogFilesView, FileToolsHookDeclaresTheirFiles)
{
    ReferenceLogsModule::Install();
    ASSERT_TRUE(Modules().saveReferenceLogs);
    // Declares trace.log under the name split1, so the file's row changes its name: split1 appears
    // below and trace is gone.
    EXPECT_TRUE(Modules().saveReferenceLogs("split1", places.LogFilesFolder() + "/trace.log", "eq", "", false));
    // An empty name is refused.
    EXPECT_FALSE(Modules().saveReferenceLogs("", "/x", "", "", false));
    view->RefreshList(0);
    EXPECT_GE(RowOf("split1"), 0);
    EXPECT_EQ(RowOf("trace"), -1);
    // The hooks and view registrations are global and would stay for the tests that follow, so
    // they are taken back here.
    Modules().saveReferenceLogs = nullptr;
    Modules().signatureListChanged = nullptr;
    EXPECT_TRUE(IsNavViewRegistered("CLogFiles"));
    EXPECT_TRUE(IsNavViewRegistered("CFilterGroup"));
    UnregisterNavView("CLogFiles");
    UnregisterNavView("CFilterGroup");
}

TEST_F(LogFilesView, OpenDownloadsTheCollectorFileIntoLogFiles)
{
    std::ofstream(places.LogFilesFolder() + "/fw_org.log") << "older copy\n";
    view->RefreshList(0);
    // The name with its ending picks the collector's row, not the older local copy.
    Select("fw_org.log");
    prompt.answers = {PROMPT_OK};
    std::string heading;
    dialogs.push_back([&heading](QDialog& d) {
        auto* progress = dynamic_cast<CTransferProgressDlg*>(&d);
        EXPECT_NE(progress, nullptr);
        if (!progress)
            return 0;
        heading = progress->HeadingText().toStdString();
        // Runs the real dialog and its transfer; the fake link's socat only starts listening
        // during it.
        return progress->exec();   // ends by itself when the transfer ends
    });
    view->OpenReferenceLog(CLogFiles::Open);
    EXPECT_EQ(heading, "Downloading file...");
    ASSERT_EQ(link.commands.size(), 1u);
    EXPECT_EQ(link.commands[0], "DOWNLOAD fw_org.log " + std::to_string(port) + " to 127.0.0.1");
    // The older copy is replaced whole by the collector's bytes.
    EXPECT_EQ(ReadAll(places.LogFilesFolder() + "/fw_org.log"), ReadAll(link.logsFolder / "fw_org.log"));
    EXPECT_EQ(prompt.asked.size(), 1u);   // the question only: no failure shown
    // No partial file of the transfer is left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(scratch.tmp()));
}

}  // namespace
