#pragma once
// Helpers of the throughput programs: a clock, peak memory, bytes written,
// timed pipelines of peer programs.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench_support {

// A folder of the run's own inside `parent` (the temporary folder when empty), so that removing
// it afterwards never touches anything the run did not write. Says why and gives an empty
// path when it cannot be made.
inline std::filesystem::path MakeRunFolder(const std::filesystem::path& parent, const char* prefix)
{
    const std::filesystem::path base = parent.empty() ? std::filesystem::temp_directory_path() : parent;
    std::error_code made;
    std::filesystem::create_directories(base, made);
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot create a folder in %s\n", base.c_str());
        return {};
    }
    return pattern;
}

// The cores this process may run on: those of its affinity mask (a run under
// taskset, a container's cpuset), not the machine's. At least 1.
inline unsigned AffinityCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// "N cores (affinity mask; M on the machine)", for the head of a run's report.
inline std::string CoresText()
{
    return std::to_string(AffinityCores()) + " cores (affinity mask; " +
           std::to_string(std::max(1u, std::thread::hardware_concurrency())) + " on the machine)";
}

// The machine's load averages over 1, 5 and 15 minutes, as the system reports them.
inline std::string LoadAverage()
{
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    double a = 0, b = 0, c = 0;
    const bool got = f != nullptr && std::fscanf(f, "%lf %lf %lf", &a, &b, &c) == 3;
    if (f != nullptr)
        std::fclose(f);
    if (!got)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
    return text;
}

// Prints the line every run begins with: the cores it may use and the load.
inline void PrintRunHead(const char* program)
{
    std::printf("%s: %s, load average %s\n", program, CoresText().c_str(), LoadAverage().c_str());
    std::fflush(stdout);
}

// Seconds since `since` on the steady clock.
inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Peak resident memory of this process, in MiB.
inline double PeakMiB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Bytes of the regular files directly in `folder`.
inline uint64_t FolderBytes(const std::filesystem::path& folder)
{
    uint64_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file())
            total += e.file_size();
    return total;
}

// What a timed run gives: its wall time, the peak memory of its largest
// process and whether it ended well.
struct Measure {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs programs as a pipeline (argument vectors, no shell) from `input` to
// `output`; the peak memory is the largest of its processes.
inline Measure RunPipeline(const std::vector<std::vector<std::string>>& stages, const std::string& input,
                           const std::string& output = "/dev/null")
{
    const auto start = std::chrono::steady_clock::now();
    int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<pid_t> pids;
    bool ok = in >= 0 && out >= 0;
    for (size_t s = 0; ok && s < stages.size(); ++s) {
        int fds[2] = {-1, -1};
        const bool last = s + 1 == stages.size();
        if (!last && ::pipe2(fds, O_CLOEXEC) != 0)
            std::exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, last ? out : fds[1], 1);
        std::vector<char*> argv;
        for (const std::string& a : stages[s])
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        ok = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in);
        if (!last) {
            ::close(fds[1]);
            in = fds[0];
        }
        if (ok)
            pids.push_back(pid);
    }
    if (out >= 0)
        ::close(out);
    Measure m;
    m.ok = ok;
    for (pid_t pid : pids) {
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        m.peakKb = std::max(m.peakKb, usage.ru_maxrss);
        m.ok = m.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    m.seconds = Seconds(start);
    return m;
}

// What a program printed on its standard output, and its wall time (-1 when
// it could not start).
struct ProgramRun {
    double seconds = -1;
    std::string output;
};

// Runs a peer program (an argument vector, no shell) with a small environment
// of its own (HOME=`home`, TERM=dumb, PATH=/usr/bin:/bin), standard input from
// /dev/null, and collects its standard output.
inline ProgramRun RunProgram(std::vector<std::string> args, const std::string& home)
{
    ProgramRun r;
    int fds[2];
    if (::pipe(fds) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> env = {"HOME=" + home, "TERM=dumb", "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        r.output.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    if (rc != 0)
        return r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.seconds = Seconds(t0);
    return r;
}

// Runs `f` in a child process and brings back the plain struct it returns
// through a pipe; a child that gives no whole outcome leaves seconds at -1.
template <class Outcome, class F>
Outcome InChild(F&& f)
{
    Outcome o{};
    o.seconds = -1;
    int fds[2];
    if (::pipe(fds) != 0)
        return o;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const Outcome r = f();
        const ssize_t w = ::write(fds[1], &r, sizeof r);
        ::_exit(w == sizeof r ? 0 : 1);
    }
    ::close(fds[1]);
    if (::read(fds[0], &o, sizeof o) != sizeof o) {
        o = Outcome{};
        o.seconds = -1;
    }
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return o;
}

} // namespace bench_support
