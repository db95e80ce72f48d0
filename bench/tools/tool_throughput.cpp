// File-tool throughput: a log of generated Syslog lines (1 GB by default) is
// split by lines and by size, the size parts are merged back, and an archive
// of the log made by Info-ZIP zip is extracted, each through the engine the
// Tools view and the jobs run, and each beside its peer program in the same
// run: split -l, split -b, cat, unzip -o -q -j. Every output is compared with
// the peer's. Prints MB/s of both, the ratio (ours / peer) and this process's
// peak memory. Each side runs --repeat times (2); the fastest run counts.
//
// Usage: tool_throughput [--mb N] [--dir FOLDER] [--repeat N] [--keep]

#include "bench/support/BenchSupport.h"
#include "bench/support/SyslogLines.h"
#include "console/tools/FileTool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a program (stdout to `output` when given); its exit status, -1 when it could not run.
int Run(const std::vector<std::string>& args, const fs::path& folder = {}, const fs::path& output = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Writes `bytes` bytes (whole lines) of Syslog lines; the number of lines.
long WriteLog(const fs::path& path, uint64_t bytes)
{
    std::mt19937 rng(1213);
    std::ofstream out(path, std::ios::binary);
    static const char* hosts[] = {"vmhost", "web01", "db-02", "gateway", "mail01"};
    auto address = [&] {
        return std::to_string(10 + bench_support::Pick(rng, 200)) + "." + std::to_string(bench_support::Pick(rng, 256)) +
               "." + std::to_string(bench_support::Pick(rng, 256)) + "." + std::to_string(1 + bench_support::Pick(rng, 254));
    };
    std::string buffer, line;
    uint64_t written = 0;
    long lines = 0, clock = 0;
    while (written < bytes) {
        clock += bench_support::Pick(rng, 3);
        char head[64];
        std::snprintf(head, sizeof head, "Dec %2ld %02ld:%02ld:%02ld %s ", clock / 86400 % 28 + 1, clock / 3600 % 24,
                      clock / 60 % 60, clock % 60, hosts[bench_support::Pick(rng, 5)]);
        line = head;
        bench_support::AppendSyslogMessage(line, rng, address);
        line += '\n';
        buffer += line;
        written += line.size();
        ++lines;
        if (buffer.size() >= (1u << 20)) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    out.close();
    // On disk before any timing, so that no run pays for the write-back of the log.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return lines;
}

bool SameBytes(const fs::path& a, const fs::path& b)
{
    if (fs::file_size(a) != fs::file_size(b))
        return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<size_t>(x.gcount())) != 0)
            return false;
    }
    return true;
}

std::vector<fs::path> Files(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The parts of two folders, pairwise equal (empty parts of ours left out: the size split makes
// an empty last part when the size is a multiple of the chunk, split -b does not).
bool SameParts(const fs::path& ours, const fs::path& theirs)
{
    std::vector<fs::path> a, b = Files(theirs);
    for (const auto& p : Files(ours))
        if (fs::file_size(p) > 0)
            a.push_back(p);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameBytes(a[i], b[i]))
            return false;
    return true;
}

struct Side {
    std::function<void()> prepare;
    std::function<bool()> work;
    double best = 1e30;
    bool ok = true;
};

// Runs both sides in turn, `repeat` times each, so that both meet the same state of the
// machine (page cache, write-back, other load); the fastest run of each side counts.
void Alternate(int repeat, Side& ours, Side& peer)
{
    for (int i = 0; i < repeat; ++i)
        for (Side* side : {&ours, &peer}) {
            side->prepare();
            const auto start = Clock::now();
            side->ok = side->work() && side->ok;
            side->best = std::min(side->best, bench_support::Seconds(start));
        }
}

void Report(const char* what, double mb, const Side& ours, const Side& peer, bool same)
{
    std::printf("%-26s ours %8.1f MB/s  peer %8.1f MB/s  ratio %5.2f  %s%s  peak RSS %.1f MiB\n", what,
                mb / ours.best, mb / peer.best, peer.best / ours.best, ours.ok && peer.ok ? "" : "FAILED ",
                same ? "equal" : "DIFFERENT", bench_support::PeakMiB());
    std::fflush(stdout);
}

void Renew(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

} // namespace

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("tool_throughput");
    uint64_t mb = 1024;
    int repeat = 2;
    bool keep = false;
    fs::path base = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc)
            mb = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc)
            base = argv[++i];
        else if (a == "--keep")
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--mb N] [--dir FOLDER] [--repeat N] [--keep]\n", argv[0]);
            return 2;
        }
    }
    std::string pattern = (base / "tess-tools-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot make a folder under %s\n", base.c_str());
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path log = dir / "syslog.log";
    std::printf("writing %llu MB of Syslog lines to %s\n", static_cast<unsigned long long>(mb), log.c_str());
    const long lines = WriteLog(log, mb << 20);
    const double size = static_cast<double>(fs::file_size(log)) / (1 << 20);
    std::printf("%ld lines, %.1f MB\n", lines, size);
    std::printf("(each line: the Tools engine and its peer program doing the same work on the same file, their "
                "outputs compared; ratio = the peer's time / ours, fastest of %d runs each in turn)\n",
                repeat);
    const long perPart = std::max(1L, lines / 10);
    const int chunkMb = static_cast<int>(std::max<uint64_t>(1, mb / 10));

    auto runTool = [](FileTool& tool) { return tool.Run(nullptr, nullptr); };

    // Split by lines.
    {
        SplitToolParams p;
        p.inputFile = log.string();
        p.outputDirectory = (dir / "ours").string();
        p.outputNamePrefix = "x";
        p.splitType = 0;
        p.splitSubtype = 1;
        p.argument = static_cast<int32_t>(perPart);
        FileTool tool;
        tool.SetSplitParams("", p);
        Side ours{[&] { Renew(dir / "ours"); }, [&] { return runTool(tool); }};
        Side peer{[&] { Renew(dir / "peer"); }, [&] {
                      return Run({"split", "-l", std::to_string(perPart), "-a", "3", "-d", log.string(), "x_"},
                                 dir / "peer") == 0;
                  }};
        Alternate(repeat, ours, peer);
        Report("split by lines / split -l", size, ours, peer, SameParts(dir / "ours", dir / "peer"));
    }
    // Split by size.
    {
        SplitToolParams p;
        p.inputFile = log.string();
        p.outputDirectory = (dir / "ours").string();
        p.outputNamePrefix = "x";
        p.splitType = 1;
        p.splitSubtype = 1;
        p.argument = chunkMb;
        FileTool tool;
        tool.SetSplitParams("", p);
        Side ours{[&] { Renew(dir / "ours"); }, [&] { return runTool(tool); }};
        Side peer{[&] { Renew(dir / "peer"); }, [&] {
                      return Run({"split", "-b", std::to_string(chunkMb) + "M", "-a", "3", "-d", log.string(), "x_"},
                                 dir / "peer") == 0;
                  }};
        Alternate(repeat, ours, peer);
        Report("split by size / split -b", size, ours, peer, SameParts(dir / "ours", dir / "peer"));
    }
    // Merge of the size parts.
    {
        MergeToolParams m;
        std::vector<std::string> args{"cat"};
        for (const auto& part : Files(dir / "ours")) {
            m.inputFiles.push_back(part.string());
            args.push_back(part.string());
        }
        m.outputFile = (dir / "merged.log").string();
        FileTool tool;
        tool.SetMergeParams("", m);
        Side ours{[&] { fs::remove(dir / "merged.log"); }, [&] { return runTool(tool); }};
        Side peer{[&] { fs::remove(dir / "cat.log"); }, [&] { return Run(args, {}, dir / "cat.log") == 0; }};
        Alternate(repeat, ours, peer);
        Report("merge / cat", size, ours, peer,
               SameBytes(dir / "merged.log", dir / "cat.log") && SameBytes(dir / "merged.log", log));
        fs::remove(dir / "merged.log");
        fs::remove(dir / "cat.log");
        fs::remove_all(dir / "ours");
        fs::remove_all(dir / "peer");
    }
    // Unzip of an archive made by Info-ZIP zip.
    {
        const fs::path zip = dir / "syslog.zip";
        if (Run({"zip", "-q", "-j", zip.string(), log.string()}) != 0) {
            std::printf("zip failed: unzip skipped\n");
        } else {
            std::printf("archive: %.1f MB\n", static_cast<double>(fs::file_size(zip)) / (1 << 20));
            UnzipToolParams u;
            u.inputFiles = {zip.string()};
            u.outputDirectory = (dir / "ours").string();
            FileTool tool;
            tool.SetUnzipParams("", u);
            Side ours{[&] { Renew(dir / "ours"); }, [&] { return runTool(tool); }};
            Side peer{[&] { Renew(dir / "peer"); }, [&] {
                          return Run({"unzip", "-o", "-q", "-j", zip.string(), "-d", (dir / "peer").string()}) == 0;
                      }};
            Alternate(repeat, ours, peer);
            Report("unzip / unzip -o -q -j", size, ours, peer,
                   SameBytes(dir / "ours" / "syslog.log", dir / "peer" / "syslog.log"));
        }
    }
    if (!keep)
        fs::remove_all(dir);
    else
        std::printf("kept %s\n", dir.c_str());
    return 0;
}
