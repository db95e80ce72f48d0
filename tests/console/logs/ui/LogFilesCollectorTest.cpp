// The Files view against a real collector: gatherlyn --headless on 127.0.0.1 with a collect fed
// by logger; FILES gives the network rows, Open downloads the collect's file equal to the
// collector's copy, and a stopped collector gives the link warning. The collector link here is
// a small test one over the command connection (FILES, DOWNLOAD).
#include "console/logs/ui/CLogFiles.h"

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "common/config/GodGlobals.h"
#include "common/platform/Process.h"
#include "common/platform/Prompt.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CTransferProgressDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/CollectorFiles.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "support/TestPaths.h"

#include <QTableView>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace collector_test;

namespace {

// One collector on its command connection.
class CommandLink : public CollectorFiles {
public:
    explicit CommandLink(int port) : m_console(port) {}
    // The same address is stored as IPAddr of "edge" below, so the rows of this link belong to
    // that configured collector.
    std::vector<std::string> ListCollectorIPs() override { return {"127.0.0.1"}; }
    std::map<std::string, CollectorFileInfo> GetCollectorFiles(const std::string& ip) override
    {
        // The command and the wait for its answer are one exchange under the lock: a second caller
        // between them could take this reply as its own.
        std::lock_guard hold(m_lock);
        m_console.Command("FILES");
        const std::string reply = Reply("FILES:");
        // Parsing starts at the marker, since the message may hold other text before it. An empty
        // reply, after a timeout, gives npos and leaves m_last as it was.
        const size_t at = reply.find("FILES:");
        // A collector that does not answer keeps the rows of its last answer.
        if (at != std::string::npos)
            m_last = ParseFilesReply(reply.substr(at), ip);
        return m_last;
    }
    // The link is judged by whether a message arrives within a second of STATUS; what the message
    // says is not looked at.
    std::string GetIPLink(const std::string&) override
    {
        std::lock_guard hold(m_lock);
        m_console.Command("STATUS");
        bool ok = false;
        m_console.Next(1000, &ok);
        return ok ? "Up" : "Down";
    }
    // Reply accepts a message that merely contains the text, but the comparison wants the whole
    // message equal to it. A longer message or a timeout therefore gives false.
    bool Download(const std::string&, const std::string& file, int port) override
    {
        std::lock_guard hold(m_lock);
        m_console.Command("DOWNLOAD " + file + " " + std::to_string(port));
        return Reply("Info,launched") == "Info,launched";
    }
    // Hands out the connection without taking m_lock; the test uses it to send its setup commands
    // before the view exists.
    ConsoleClient& Console() { return m_console; }

private:
    // The next message holding `text`, skipping the status and collect messages before it; ""
    // when none comes within a second.
    std::string Reply(const std::string& text)
    {
        // Each message skipped starts a new wait of a second, so the limit is on silence, not on
        // the whole search.
        for (;;) {
            bool ok = false;
            std::string m = m_console.Next(1000, &ok);
            if (!ok || m.find(text) != std::string::npos)
                return m;
        }
    }

    // Held for a whole command and reply; it also guards m_last.
    std::mutex m_lock;
    ConsoleClient m_console;
    // Empty until the first FILES answer, then replaced whole by each later one.
    std::map<std::string, CollectorFileInfo> m_last;
};

TEST(LogFilesCollector, FilesOfARealCollectorAreListedAndDownloaded)
{
    const std::string gatherlyn = std::string(TESS_BINARY_DIR) + "/collector/app/gatherlyn";
    if (!fs::exists(gatherlyn))
        GTEST_SKIP() << "gatherlyn is not built";
    WorkDir dir;
    const int commandPort = FreePort();
    // A datagram port, because logger is run with -d and sends its lines by UDP.
    const int syslogPort = FreePort(SOCK_DGRAM);
    dir.StandardSettings(commandPort);
    dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(syslogPort)}},
                          {{"web", "fw1", true, false, true, false}}));
    std::error_code ec;
    const pid_t collector = SpawnProcess({gatherlyn, "--headless", "--workdir", dir.path().string()}, {}, ec);
    ASSERT_GT(collector, 0) << ec.message();
    // Ends the collector in steps: a wait of 0 ms asks whether it has already ended, then comes
    // the default signal with up to 10 seconds to finish, then signal 9. It runs where the test
    // calls it, not at the end of the scope.
    struct Stop {
        pid_t pid;
        void operator()() const
        {
            if (pid > 0 && !WaitProcess(pid, 0ms)) {
                KillProcess(pid);
                if (!WaitProcess(pid, 10000ms)) {
                    KillProcess(pid, 9);
                    WaitProcess(pid, 5000ms);
                }
            }
        }
    } stop{collector};

    auto link = std::make_unique<CommandLink>(commandPort);
    ASSERT_TRUE(link->Console().connected());
    link->Console().Command("RUN");
    // No answer to these two commands is read here; Reply later skips what they left queued while
    // it looks for its own text.
    link->Console().Command("COLLECT 1 web");
    for (int i = 0; i < 20; ++i) {
        const std::string line = "app[" + std::to_string(i) + "]: request " + std::to_string(i) + " served";
        const std::vector<std::string> argv = {"logger", "-d", "-n", "127.0.0.1", "-P", std::to_string(syslogPort),
                                               "--rfc3164", "-t", "app", line};
        const pid_t pid = SpawnProcess(argv, {}, ec);
        ASSERT_GT(pid, 0);
        WaitProcess(pid, 5000ms);
    }
    // The collector has saved the lines once the file holds all 20.
    const fs::path saved = dir.logs() / "web_org.log";
    // Polls for about 5 seconds at most (250 times 20 ms) and leaves early once 20 line ends are
    // there. Running out is not a failure here; the assertion after the loop decides.
    for (int i = 0; i < 250; ++i) {
        const std::string text = ReadFile(saved);
        if (std::count(text.begin(), text.end(), '\n') >= 20)
            break;
        std::this_thread::sleep_for(20ms);
    }
    const std::string savedText = ReadFile(saved);
    ASSERT_GE(std::count(savedText.begin(), savedText.end(), '\n'), 20) << savedText;

    // The console.
    WorkDir console;
    ReferenceLogPlaces places{console.path().string(), console.path().string(), console.path().string()};
    fs::create_directories(places.LogFilesFolder());
    SetReferenceLogPlacesOverride(places);
    CPilotdeskGUIApp app;
    app.m_currentView = "Files";
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    // g_god is global, so it is emptied before the test fills it and again at the end, keeping
    // settings from passing between tests.
    g_god.clear();
    g_god["environment"]["Collector_List"]["edge"]["IPAddr"].set_str("127.0.0.1");
    g_god["process"]["Collect_List"]["web"]["Equipment"].set_str("fw1");
    g_god["admin"]["files_transfert_port"].set_int(FreePort());
    // The installed pointer does not own the link: `link` must outlive its use, and nullptr is
    // installed before it is destroyed.
    InstallCollectorFiles(link.get());
    // Lets the dialog really run, but fails the test if it is anything other than the transfer
    // progress.
    const ModalHook before = InstallModalHook([](QDialog& d) {
        EXPECT_NE(dynamic_cast<CTransferProgressDlg*>(&d), nullptr);
        return d.exec();
    });

    {
        // The inner scope destroys the view while the places and the settings it was built with
        // are still in force.
        CLogFiles view;
        view.resize(1000, 300);
        view.OnInitialUpdate();
        const auto& rows = view.Model()->Rows();
        auto it = std::find_if(rows.begin(), rows.end(), [](const LogFileRow& r) { return r.name == "web_org.log"; });
        ASSERT_NE(it, rows.end());
        EXPECT_EQ(it->source, "web");
        EXPECT_EQ(it->equipment, "fw1");
        EXPECT_EQ(it->path, "Network://edge@127.0.0.1");
        // The distance from the first element is the row number: the third entry is row 2.
        view.List()->selectRow(static_cast<int>(it - rows.begin()));
        prompt.answers = {PROMPT_OK};
        view.OpenReferenceLog(CLogFiles::Open);
        EXPECT_EQ(ReadFile(places.LogFilesFolder() + "/web_org.log"), ReadFile(saved));
        // One question in all: the download raised no further message after it was confirmed.
        ASSERT_EQ(prompt.asked.size(), 1u) << prompt.asked.back().text;

        // A stopped collector: its rows stay from its last answer, the link is down and Open says so.
        stop();
        // FILES now gets no answer, so GetCollectorFiles returns m_last and the network rows
        // remain.
        view.RefreshList(0);
        const auto& after = view.Model()->Rows();
        auto again = std::find_if(after.begin(), after.end(), [](const LogFileRow& r) { return r.kind == LogRowKind::Network; });
        ASSERT_NE(again, after.end());
        view.List()->selectRow(static_cast<int>(again - after.begin()));
        view.OpenReferenceLog(CLogFiles::Open);
        EXPECT_EQ(prompt.asked.back().text, "This file can not be dowloaded, the collector is down");
        InstallCollectorFiles(nullptr);
    }
    InstallModalHook(before);
    SetReferenceLogPlacesOverride(std::nullopt);
    g_god.clear();
}

}  // namespace
