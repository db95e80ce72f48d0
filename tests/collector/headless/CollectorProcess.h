#pragma once
// One gatherlyn process on a working folder, as a test drives it: headless or in window mode
// (offscreen), started from a chosen folder, its stderr in log.txt of the working folder or
// on a pipe nobody reads; stopped with SIGTERM, or killed.

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "collector/CollectorTestUtil.h"
#include "support/TestPaths.h"

extern char** environ;

namespace collector_test {

// AddressSanitizer's shadow memory and quarantine make the resident figures its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsTheCollectors = false;
#else
constexpr bool kResidentMemoryIsTheCollectors = true;
#endif


inline std::string GatherlynPath()
{
    return std::string(TESS_BINARY_DIR) + "/collector/app/gatherlyn";
}

class CollectorProcess {
public:
    struct Options {
        std::vector<std::string> extra;        // more arguments
        bool headless = true;
        std::filesystem::path cwd;             // the folder it starts in; empty: the test's
        bool stderrToUnreadPipe = false;       // else log.txt in the working folder
        std::vector<std::string> environment;  // more NAME=value entries
    };

    CollectorProcess(const WorkDir& dir, std::vector<std::string> extra = {}) : CollectorProcess(dir, WithArguments(std::move(extra))) {}
    CollectorProcess(const WorkDir& dir, const Options& options) : m_dir(dir)
    {
        std::vector<std::string> args = {GatherlynPath()};
        if (options.headless)
            args.push_back("--headless");
        args.push_back("--workdir");
        args.push_back(dir.path().string());
        args.insert(args.end(), options.extra.begin(), options.extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The test's environment, but for what the options set (theirs takes its place).
        auto setByOptions = [&](const std::string& entry) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (name == "QT_QPA_PLATFORM=")
                return true;
            for (const std::string& own : options.environment)
                if (own.rfind(name, 0) == 0)
                    return true;
            return false;
        };
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!setByOptions(*e))
                env.emplace_back(*e);
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
        env.insert(env.end(), options.environment.begin(), options.environment.end());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (options.stderrToUnreadPipe) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) == 0) {
                m_pipeRead = fds[0];
                posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
                m_pipeWrite = fds[1];
            }
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, (dir.path() / "log.txt").c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (!options.cwd.empty())
            posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (m_pipeWrite >= 0)
            ::close(m_pipeWrite);
    }
    ~CollectorProcess()
    {
        Stop();
        if (m_pipeRead >= 0)
            ::close(m_pipeRead);
    }
    CollectorProcess(const CollectorProcess&) = delete;
    CollectorProcess& operator=(const CollectorProcess&) = delete;

    pid_t pid() const { return m_pid; }
    std::string Log() const { return ReadFile(m_dir.path() / "log.txt"); }
    bool WaitForLog(const std::string& text, int ms = 30000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (Log().find(text) != std::string::npos)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Waits for the end of the process (at most `ms`); its exit code, or -1.
    int Wait(int ms = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            rusage usage {};
            if (::wait4(m_pid, &status, WNOHANG, &usage) == m_pid) {
                m_pid = -1;
                m_cpuAtEnd = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // SIGTERM, then the exit code (-1 when it had to be killed after `ms`).
    int Stop(int ms = 30000)
    {
        if (m_pid <= 0)
            return -1;
        m_cpuAtStop = CpuSeconds();
        ::kill(m_pid, SIGTERM);
        const int code = Wait(ms);
        Kill();
        return code;
    }
    // The processor time (user and system, all threads) the running process has used so far, in
    // seconds; -1 when it cannot be read.
    double CpuSeconds() const
    {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stoull(field);
            else if (i == 15)
                stime = std::stoull(field);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    // The processor time the last Stop() took, from its SIGTERM to the end of the process: what
    // the collector's own stop costs, whatever else the machine runs (a machine busy with other
    // work stretches the stop's wall time, not this). -1 unless Stop() saw the end.
    double StopCpuSeconds() const
    {
        return m_cpuAtStop >= 0 && m_cpuAtEnd >= 0 ? m_cpuAtEnd - m_cpuAtStop : -1;
    }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // The "Threads:" figure of /proc/<pid>/status; -1 when it cannot be read.
    int Threads() const
    {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("Threads:", 0) == 0)
                return std::stoi(line.substr(8));
        return -1;
    }
    // A "Vm...:" figure of /proc/<pid>/status in MiB (VmHWM: the peak, VmRSS: now); -1 if gone.
    double MemoryMiB(const char* field = "VmHWM:") const
    {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(field, 0) == 0)
                return std::stod(line.substr(std::string(field).size())) / 1024.0;
        return -1;
    }

private:
    static Options WithArguments(std::vector<std::string> extra)
    {
        Options options;
        options.extra = std::move(extra);
        return options;
    }
    static double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }
    const WorkDir& m_dir;
    pid_t m_pid = -1;
    double m_cpuAtStop = -1;   // CpuSeconds() at the last Stop()'s SIGTERM
    double m_cpuAtEnd = -1;    // the process's whole processor time, when it ended
    int m_pipeRead = -1;
    int m_pipeWrite = -1;
};

}  // namespace collector_test
