/*
 * Runs the collector program as a child process and follows it through its log, to which the
 * child's standard error is sent. The constructor starts it and the destructor ends it. Kill
 * followed by Start is a restart on the same folder, with the settings written anew and the log
 * continued. Check ready() before relying on the process, since a failed start is not reported in
 * any other way.
 */
#pragma once
// A real gatherlyn --headless on a temporary working folder, for the console's tests.

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "collector/CollectorTestUtil.h"
#include "support/TestPaths.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace collectors_test {

class HeadlessCollector {
public:
    // Settings: IPAddr `address`, MonitorPort `port`; the uploaded configuration `config` when
    // not empty. Starts the process and waits until it is ready.
    HeadlessCollector(const std::string& address, int port, const std::string& config)
        : m_address(address), m_port(port), m_config(config)
    {
        Start();
    }
    ~HeadlessCollector() { Kill(SIGTERM); }
    // A copy would own the same process and signal it a second time.
    HeadlessCollector(const HeadlessCollector&) = delete;
    HeadlessCollector& operator=(const HeadlessCollector&) = delete;

    // Call Kill before starting again: m_pid is overwritten, and a child still running could then
    // no longer be ended.
    void Start()
    {
        m_dir.Settings({"str( \"IPAddr\", 0 ) = \"" + m_address + "\"",
                        "int( \"MonitorPort\", 0 ) = " + std::to_string(m_port), "str( \"Name\", 0 ) = \"c\""});
        // A configuration already in the folder stays, so a restart runs on what the last run left
        // there.
        if (!m_config.empty() && !std::filesystem::exists(m_dir.cfg() / "TessaronConfiguration.gcf"))
            m_dir.Config(m_config);
        const std::string program = std::string(TESS_BINARY_DIR) + "/collector/app/gatherlyn";
        std::vector<std::string> args = {program, "--headless", "--workdir", m_dir.path().string()};
        // The pointers lead into args, which must stay unchanged until the spawn; the null pointer
        // marks the end of the list.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Appending keeps the lines of earlier runs, which is why the ready lines have to be
        // counted.
        posix_spawn_file_actions_addopen(&actions, 2, (m_dir.path() / "log.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // With -1 a later Kill does nothing. The wait below then runs its full 30 seconds and
        // leaves m_ready false.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The first start skips 0 ready lines and needs one. The second skips 1 and needs two, so
        // the old line cannot pass for the new one.
        m_ready = WaitForLog("Collector is ready", 30000, m_readyCount);
        ++m_readyCount;
    }
    bool ready() const { return m_ready; }
    std::string Log() const { return collector_test::ReadFile(m_dir.path() / "log.txt"); }
    // Whether `text` occurs more than `skip` times in the log within `ms`.
    bool WaitForLog(const std::string& text, int ms = 30000, int skip = 0) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            // The whole log is read again each round, so a line only half written now is found in
            // a later round.
            const std::string log = Log();
            int found = 0;
            for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++found;
            if (found > skip)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Kill(int signal = SIGKILL)
    {
        // kill with 0 or -1 would signal a whole group of processes instead of one child.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, signal);
        // 500 rounds of 10 ms give the child about five seconds to end before SIGKILL. waitpid
        // also collects it, so no zombie stays behind.
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // Makes a second call harmless, such as the destructor's after a test's own Kill.
        m_pid = -1;
    }
    const collector_test::WorkDir& dir() const { return m_dir; }

private:
    collector_test::WorkDir m_dir;
    std::string m_address;
    int m_port;
    std::string m_config;
    pid_t m_pid = -1;
    bool m_ready = false;
    int m_readyCount = 0;
};

}  // namespace collectors_test
