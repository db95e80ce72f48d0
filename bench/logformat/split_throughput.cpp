// Line-splitting throughput: one million generated RFC 3164 Syslog lines
// (about 100 MB) split with a 10-field word-mode format and with a
// separator-mode format, on one core and on several cores at once (each thread
// a different part of the file), next to awk splitting the same file and lnav
// parsing it with its syslog format (when Debian's lnav is installed).
// Besides the wall time, every run reports the CPU time its threads spent per
// million lines: on a shared machine the wall time of several threads depends
// on the other load, while CPU time per line that stays flat as threads are
// added shows that the splits do not wait for or disturb one another.
//
// Usage: bench_logformat_split [--lines N] [--file PATH] [--dir FOLDER] [--keep] [--no-awk]
//                              [--no-lnav] [--mode word|separator] [--threads N]
//                              [--repeat N] [--apply-log]
// A --file that exists is read as it is, never written or removed; without
// it the lines are generated in a folder of the run's own inside --dir (the
// temporary folder by default), removed afterwards unless --keep.
// --mode and --threads narrow the run to one format and one thread count (for
// an instruction profiler: the split of every line is then run exactly twice,
// a warm-up and the measured run). --repeat runs every measurement N times
// and keeps the fastest, which steadies the figures on a shared machine.
// --apply-log splits the apply benchmarks' log (Syslog lines without the
// "<priority>") with their 10-field word-mode format instead.

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/apply/SyslogBenchLog.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/SyslogLines.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/LogFormat.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// ---- the test file ----------------------------------------------------------------

// Lines in time order, a second apart on average, from 1 December through
// the real calendar: a million of them cover about twelve days, like a real
// busy log, and the date of every line is valid at any size.
std::string generateLine(std::mt19937& rng, long& clock)
{
    static const char* hosts[] = {"vm", "web01", "db-02", "gateway", "mail", "backup-node-7"};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    auto ip = [&] {
        return std::to_string(1 + pick(223)) + "." + std::to_string(pick(256)) + "." + std::to_string(pick(256)) +
               "." + std::to_string(1 + pick(254));
    };
    const int priority = pick(192);
    clock += pick(3);
    std::string line = "<" + std::to_string(priority) + ">" + bench_support::SyslogTime(clock) + " " + hosts[pick(6)] + " ";
    bench_support::AppendSyslogMessage(line, rng, ip);
    return line;
}

void writeFile(const std::string& path, long lines)
{
    bench_support::WriteSyslogFile(path, lines, generateLine);
}

struct Lines {
    std::string data;
    std::vector<uint32_t> starts;  // line i runs from starts[i] to starts[i + 1] - 1 (its '\n')
};

Lines readFile(const std::string& path)
{
    Lines l;
    std::ifstream in(path, std::ios::binary);
    l.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    l.starts.push_back(0);
    for (size_t i = 0; i < l.data.size(); ++i)
        if (l.data[i] == '\n') l.starts.push_back(static_cast<uint32_t>(i + 1));
    return l;
}

// ---- the formats -------------------------------------------------------------------

struct OwnedFormat {
    LogFormat format;
    std::vector<FieldDef> fields;

    FieldDef& add(const char* name, int fmt)
    {
        fields.emplace_back();
        FieldDef& f = fields.back();
        std::snprintf(f.Name, sizeof f.Name, "%s", name);
        f.Format = fmt;
        return f;
    }
    void link()
    {
        for (size_t i = 0; i < fields.size(); ++i) fields[i].next = i + 1 < fields.size() ? &fields[i + 1] : nullptr;
        format.head = fields.empty() ? nullptr : &fields[0];
    }
};

// <38>Dec 13 13:46:07 vm sshd[6806]: Accepted password for alice from 10.1.2.3 port 51234 ssh2
void wordModeFormat(OwnedFormat& o)
{
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->sshd");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ;");
    o.fields.reserve(10);
    FieldDef& pri = o.add("Priority", FF_DECIMAL);
    std::strcpy(pri.Prefix, "<");
    std::strcpy(pri.Suffix, ">");
    o.add("Date", FF_DATE_MOND);
    o.add("Time", FF_TIME_HMS);
    FieldDef& host = o.add("Host", FF_VARIABLE_STRING);
    host.WordNumber = 4;
    host.BaseWordNum = 'b';
    host.WordCount = 1;
    FieldDef& prog = o.add("Program", FF_VARIABLE_STRING);
    prog.WordCount = 1;
    std::strcpy(prog.Suffix, "[");
    FieldDef& pid = o.add("Pid", FF_DECIMAL);
    std::strcpy(pid.Prefix, "[");
    std::strcpy(pid.Suffix, "]");
    FieldDef& action = o.add("Action", FF_VARIABLE_STRING);
    std::strcpy(action.Prefix, ": ");
    action.WordCount = 1;
    FieldDef& user = o.add("User", FF_VARIABLE_STRING);
    std::strcpy(user.Prefix, "for ");
    user.WordCount = 1;
    o.add("Source", FF_IPV4);
    FieldDef& port = o.add("Port", FF_DECIMAL);
    std::strcpy(port.Prefix, "port ");
    o.link();
}

// The same line cut at blanks: ten columns, the later ones optional. A day
// below 10 is padded with a blank, which makes an empty column, so the
// columns are plain text.
void separatorModeFormat(OwnedFormat& o)
{
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->columns");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ;");
    o.format.separator = ' ';
    o.fields.reserve(10);
    const char* names[] = {"PriMonth", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"};
    for (int i = 0; i < 10; ++i) {
        FieldDef& f = o.add(names[i], FF_VARIABLE_STRING);
        f.SepNum = -1;
        f.Mandatory = i < 5;
    }
    o.link();
}

// ---- measuring -------------------------------------------------------------------------

struct Outcome {
    double seconds;
    long matched;
    double cpuSeconds;  // CPU time of all splitting threads together
};

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long splitRange(const SplitPlan* format, const Lines& l, size_t from, size_t to)
{
    ParsedLine parsed;
    long matched = 0;
    const char* base = l.data.data();
    for (size_t i = from; i < to; ++i) {
        const uint32_t s = l.starts[i];
        const int length = static_cast<int>(l.starts[i + 1] - 1 - s);
        if (applySplitPlan(format, base + s, length, &parsed) > 0) ++matched;
    }
    return matched;
}

// Splits every line with the format compiled once, as the analysis loops do.
Outcome run(const LogFormat* format, const Lines& l, unsigned threads)
{
    const SplitPlanPtr plan = compileSplitPlan(format);
    const size_t lines = l.starts.size() - 1;
    std::vector<long> matched(threads, 0);
    std::vector<double> cpu(threads, 0);
    const auto t0 = Clock::now();
    {
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < threads; ++t) {
            const size_t from = lines * t / threads, to = lines * (t + 1) / threads;
            workers.emplace_back([&, t, from, to] {
                const double c0 = threadCpuSeconds();
                matched[t] = splitRange(plan.get(), l, from, to);
                cpu[t] = threadCpuSeconds() - c0;
            });
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    long total = 0;
    double cpuTotal = 0;
    for (unsigned t = 0; t < threads; ++t) {
        total += matched[t];
        cpuTotal += cpu[t];
    }
    return {seconds, total, cpuTotal};
}

void report(const char* what, unsigned threads, const Outcome& o, size_t lines, size_t bytes)
{
    std::printf("%-28s %2u thread%s  %7.3f s  %7.2f M lines/s  %7.1f MB/s  %6.3f CPU s/M lines  (%ld matched)\n",
                what, threads, threads == 1 ? " " : "s", o.seconds, static_cast<double>(lines) / o.seconds / 1e6,
                static_cast<double>(bytes) / o.seconds / 1e6, o.cpuSeconds / (static_cast<double>(lines) / 1e6),
                o.matched);
}

// Runs awk on the file (argument vector, no shell) and returns its wall time.
double timeAwk(const std::string& program, const std::string& path)
{
    const char* awk = "/usr/bin/awk";
    if (access(awk, X_OK) != 0) return -1;
    std::vector<std::string> args = {awk, program, path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int rc = posix_spawn(&pid, awk, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// lnav's syslog format reads the file form of a Syslog line, without the
// leading "<priority>": a copy of the file without it.
void writeWithoutPriority(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::string line;
    while (std::getline(in, line)) {
        size_t skip = 0;
        if (!line.empty() && line[0] == '<') {
            const size_t close = line.find('>');
            if (close != std::string::npos && close < 5) skip = close + 1;
        }
        out.write(line.data() + skip, static_cast<std::streamsize>(line.size() - skip));
        out.put('\n');
    }
}

// Runs lnav on the file with its syslog format (argument vector, no shell, a
// scratch HOME) and returns its wall time, with the lines it parsed as
// Syslog in `parsed` and the CPU time of lnav's threads in `cpu`; -1 when
// lnav cannot be run. `oneCore`: lnav's threads all run on the core this
// program runs on (through taskset), as the splitter's one thread does.
double timeLnav(const std::string& path, const std::string& home, bool oneCore, long& parsed, double& cpu)
{
    const char* lnav = "/usr/bin/lnav";
    const char* taskset = "/usr/bin/taskset";
    if (access(lnav, X_OK) != 0) return -1;
    if (oneCore && access(taskset, X_OK) != 0) return -1;
    std::vector<std::string> args = {lnav, "-n", "-c", ";SELECT count(*) FROM syslog_log", path};
    if (oneCore) {
        const int cpuNumber = sched_getcpu();
        args.insert(args.begin(), {taskset, "-c", std::to_string(cpuNumber < 0 ? 0 : cpuNumber)});
    }
    std::vector<std::string> env = {"HOME=" + home, "TERM=dumb", "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    if (rc != 0) return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // The output is a header line and the count.
    parsed = 0;
    for (size_t i = output.find('\n'); i != std::string::npos && i < output.size(); ++i)
        if (output[i] >= '0' && output[i] <= '9') parsed = parsed * 10 + (output[i] - '0');
        else if (parsed > 0) break;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    long lineCount = 1000000;
    std::string path, dirArg;
    bool keep = false, awk = true, lnav = true, wordMode = true, separatorMode = true, applyLog = false;
    unsigned onlyThreads = 0;
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--lines" && i + 1 < argc) lineCount = std::atol(argv[++i]);
        else if (a == "--file" && i + 1 < argc) path = argv[++i];
        else if (a == "--dir" && i + 1 < argc) dirArg = argv[++i];
        else if (a == "--keep") keep = true;
        else if (a == "--no-awk") awk = false;
        else if (a == "--no-lnav") lnav = false;
        else if (a == "--mode" && i + 1 < argc) {
            const std::string m = argv[++i];
            wordMode = m == "word";
            separatorMode = m == "separator";
        } else if (a == "--threads" && i + 1 < argc) onlyThreads = static_cast<unsigned>(std::atol(argv[++i]));
        else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--apply-log") applyLog = true;
    }
    setCompileDate(2026, 12);
    bench_support::PrintRunHead("bench_logformat_split");
    // The run's own files go to a folder of its own.
    const std::filesystem::path folder = bench_support::MakeRunFolder(dirArg, "tess-split-bench");
    if (folder.empty()) return 1;
    const bool generate = path.empty() || !std::filesystem::exists(path);
    if (path.empty()) path = (folder / "syslog.log").string();
    if (!generate) {
        std::printf("reading %s as it is\n", path.c_str());
    } else if (applyLog) {
        std::printf("generating %ld Syslog lines of the apply benchmarks into %s\n", lineCount, path.c_str());
        apply_bench::WriteLog(path, lineCount);
    } else {
        std::printf("generating %ld RFC 3164 lines into %s\n", lineCount, path.c_str());
        writeFile(path, lineCount);
    }
    const Lines lines = readFile(path);
    const size_t n = lines.starts.size() - 1;
    const size_t bytes = lines.data.size();
    std::printf("%zu lines, %.1f MB, %.1f bytes a line; the split runs its %s build\n\n", n,
                static_cast<double>(bytes) / 1e6, static_cast<double>(bytes) / static_cast<double>(n),
                splitBuildCount() > 1 ? "x86-64 v3" : "baseline");

    OwnedFormat word, columns;
    wordModeFormat(word);
    separatorModeFormat(columns);
    apply_bench::OwnedFormat applyFormat;
    apply_bench::SyslogFormat(applyFormat);
    const LogFormat* wordFormat = applyLog ? &applyFormat.format : &word.format;
    const unsigned cores = bench_support::AffinityCores();
    std::vector<unsigned> threadCounts = {1, 2};
    if (cores > 2) threadCounts.push_back(cores);
    if (onlyThreads > 0) threadCounts = {onlyThreads};

    run(wordMode ? wordFormat : &columns.format, lines, 1);  // warm-up: pages, caches
    auto best = [&](const LogFormat* format, unsigned t) {
        Outcome o = run(format, lines, t);
        for (int r = 1; r < repeat; ++r) {
            const Outcome again = run(format, lines, t);
            if (again.seconds < o.seconds) o = again;
        }
        return o;
    };
    double wordOneThread = -1, wordOneThreadCpu = -1;
    if (wordMode)
        for (unsigned t : threadCounts) {
            const Outcome o = best(wordFormat, t);
            if (t == 1) {
                wordOneThread = o.seconds;
                wordOneThreadCpu = o.cpuSeconds;
            }
            report(applyLog ? "word mode, the apply's format" : "word mode, 10 fields", t, o, n, bytes);
        }
    if (separatorMode)
        for (unsigned t : threadCounts) report("separator mode, 10 columns", t, best(&columns.format, t), n, bytes);

    if (awk) {
        std::printf("\n(awk reads the file and cuts every line at blanks; the split above works on the lines "
                    "already in memory)\n");
        for (const char* program : {"{ n += NF } END { print n }", "{ print $1, $2, $3, $4, $5, $9, $12, $14 }"}) {
            const double s = timeAwk(program, path);
            if (s > 0)
                std::printf("awk '%s'%*s  %7.3f s  %7.2f M lines/s  %7.1f MB/s\n", program,
                            std::max(0, 44 - static_cast<int>(std::strlen(program))), "", s,
                            static_cast<double>(n) / s / 1e6, static_cast<double>(bytes) / s / 1e6);
        }
    }
    if (lnav) {
        const std::string plain = (folder / "syslog.nopri.log").string();
        const std::string home = (folder / "lnav-home").string();
        std::filesystem::create_directories(home);
        writeWithoutPriority(path, plain);
        struct LnavRun {
            double seconds = -1, cpu = -1;
            long parsed = 0;
        };
        auto timeBest = [&](bool oneCore) {
            LnavRun best;
            for (int r = 0; r < repeat; ++r) {
                LnavRun run;
                run.seconds = timeLnav(plain, home, oneCore, run.parsed, run.cpu);
                if (run.seconds < 0) break;
                if (best.seconds < 0 || run.seconds < best.seconds) best = run;
            }
            return best;
        };
        const LnavRun all = timeBest(false), one = timeBest(true);
        std::filesystem::remove(plain);
        if (all.seconds < 0) {
            std::printf("\nlnav could not be run (install Debian's lnav for the comparison)\n");
        } else {
            std::printf("\n");
            for (const auto& [what, r] : {std::pair{"lnav, syslog format, count of its lines", all},
                                          std::pair{"the same, lnav on one core", one}}) {
                if (r.seconds < 0) continue;
                std::printf("%-52s  %7.3f s  %7.2f M lines/s  %7.1f MB/s  %.3f CPU s  (%ld parsed)\n", what,
                            r.seconds, static_cast<double>(n) / r.seconds / 1e6,
                            static_cast<double>(bytes) / r.seconds / 1e6, r.cpu, r.parsed);
            }
            if (wordOneThread > 0) {
                std::printf("(the split cuts every line of the file in memory into its ten fields; lnav reads the "
                            "file, parses every line with its syslog format and counts the lines)\n");
                if (one.seconds > 0)
                    std::printf("lnav on one core's time / word mode's on one thread: %.1f\n",
                                one.seconds / wordOneThread);
                std::printf("lnav on %u cores' time / word mode's on one thread: %.1f (in CPU time %.1f: %.3f s "
                            "against lnav's %.3f s)\n",
                            cores, all.seconds / wordOneThread, all.cpu / wordOneThreadCpu, wordOneThreadCpu, all.cpu);
            }
        }
    }
    std::error_code ec;
    if (!keep) {
        // A log generated where --file named a file that did not exist goes too.
        if (generate && std::filesystem::path(path).parent_path() != folder)
            std::filesystem::remove(path, ec);
        std::filesystem::remove_all(folder, ec);
    } else {
        std::filesystem::remove(folder / "syslog.nopri.log", ec);
        std::filesystem::remove_all(folder / "lnav-home", ec);
        std::printf("kept %s\n", folder.c_str());
    }
    return 0;
}
