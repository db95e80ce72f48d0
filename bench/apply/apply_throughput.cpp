// Apply throughput: a 10-field word-mode log format applied to one million
// generated Syslog lines (about 100 MB) from the entry point the apply
// dialog's worker calls, writing the hit-line run (all four objectives, as the
// options dialog ticks them) and the capture; once with the split on the
// loop's own thread and once pipelined. Next to it, in the same run, lnav
// counts the lines of each host of the same file, and the per-host counts of
// our capture are compared with lnav's.
// The road a user takes, apply then COUNT by host (the summary's analyzer over
// the capture, its result file written), is timed end to end and compared with
// DuckDB's regular-expression GROUP BY over the same file (bench/peers), run
// in turn with it; the per-host counts of both must agree.
//
// Each configuration runs --repeat times (3); the fastest run is reported.
// Usage: apply_throughput [--lines N] [--file PATH] [--keep] [--no-lnav] [--no-duckdb] [--no-serial] [--threads N] [--repeat N]
//                         [--only-piped]   (the pipelined apply alone, as often as --repeat says: for a profiler)
//                         [--keep-results] (with --only-piped: the runs' files are kept, and their folders printed)
//                         [--results FOLDER]   (where the run files go; default the temporary folder)
//                         [--objectives FLAGS]   (0x100 display, 0x200 graph, 0x400 summary, 0x800 mapping)
//                         [--alerts N]   (N alerts of four statements checked on every line, none firing)

#include "bench/alerts/BenchAlerts.h"
#include "bench/apply/SyslogBenchLog.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/DuckDbPeer.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/FilterStore.h"
#include "common/logformat/LogFormat.h"
#include "console/alerts/AlertEngine.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/DictionaryReader.h"
#include "console/results/ResultSetFile.h"

#include <fcntl.h>
#include <spawn.h>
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
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

using namespace apply_bench;

// ---- lnav ---------------------------------------------------------------------------

using bench_support::ProgramRun;
using bench_support::RunProgram;

// "host  count" rows of lnav's table.
std::map<std::string, long> ParseHostCounts(const std::string& text)
{
    std::map<std::string, long> counts;
    std::istringstream in(text);
    std::string host;
    std::string count;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (words >> host >> count && std::isdigit(static_cast<unsigned char>(count[0])))
            counts[host] = std::atol(count.c_str());
    }
    return counts;
}

// ---- our apply ----------------------------------------------------------------------------

struct ApplyOutcome {
    double seconds = 0;
    double cpuSeconds = 0;   // processor time of all the process's threads during the apply
    double systemSeconds = 0;   // the kernel's share of it
    int64_t lines = 0;
    int64_t matched = 0;
    std::map<std::string, long> hosts;
    uint64_t bytesWritten = 0;
    double countSeconds = 0;                 // COUNT(Host) over the capture, its result file written
    std::map<std::string, long> countHosts;  // lines per host from that result file
};

// Capture column of the Host field (0 is the event time).
constexpr int32_t kHostColumn = 3;

// Key and count of row r of a COUNT result over one field.
bool ReadCountRow(const ResultSetFile& result, int64_t r, int32_t& key, int32_t& count)
{
    ResultSetRecord record;
    if (!result.ReadRecord(r, record) || record.key.size() != 1)
        return false;
    key = record.key[0];
    count = record.result;
    return true;
}

// Processor time of all the process's threads: the whole, or the kernel's share alone.
double ProcessCpuSeconds(bool systemOnly = false)
{
    rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return (systemOnly ? 0 : seconds(use.ru_utime)) + seconds(use.ru_stime);
}

double MedianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Where the runs' result folders are made (--results).
std::filesystem::path g_resultParent = std::filesystem::temp_directory_path();
// Alerts checked on every line (--alerts).
int g_alerts = 0;
// The runs' files stay, to compare them between builds (--keep-results).
bool g_keepResults = false;

ApplyOutcome ApplyOnce(const std::string& log, bool serial, int threads, int objectives)
{
    const std::filesystem::path folder = apply_bench::NewResultFolder(g_resultParent, "tess-apply-bench");

    ApplyOutcome out;
    {
        HitLineList list;
        CaptureSet capture;
        ApplyRequest req;
        req.mode = APPLY_FILTER;
        req.display = (objectives & OBJ_DISPLAY) != 0;
        req.graph = (objectives & OBJ_GRAPH) != 0;
        req.summary = (objectives & OBJ_SUMMARY) != 0;
        req.dataMapping = (objectives & OBJ_DATA_MAPPING) != 0;
        req.itemName = "";   // the editor's definition
        req.sourcePath = log;
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(folder, "filter", nullptr));
        req.capture = &capture;
        req.serial = serial;
        req.splitThreads = threads;
        AlertSnapshot snapshot;
        if (g_alerts > 0) {
            snapshot.alerts = alerts_bench::MakeAlerts(g_alerts, 0);
            snapshot.logPath = folder / "Alerts" / "Alerts.log";
            req.makeAlerts = [&snapshot] { return std::make_unique<AlertEngine>(snapshot); };
        }
        ApplyControl control;
        ApplyCounters counters;
        const double cpu0 = ProcessCpuSeconds();
        const double system0 = ProcessCpuSeconds(true);
        const auto t0 = Clock::now();
        {
            ApplyFilterEngine engine(req, control, counters);
            engine.Run();
            list.FlushRun(req.runId);
            capture.CloseFiles();
        }
        out.seconds = bench_support::Seconds(t0);
        out.cpuSeconds = ProcessCpuSeconds() - cpu0;
        out.systemSeconds = ProcessCpuSeconds(true) - system0;
        out.lines = counters.lines;
        out.matched = counters.matched;
        out.bytesWritten = bench_support::FolderBytes(folder / "tmp");

        // Lines per host from the capture: the Host column (field 2) through its dictionary.
        CaptureStream* stream = capture.Stream(0);
        if (!stream) {
            std::fprintf(stderr, "the apply made no capture of %s (%lld lines read): no COUNT to run\n", log.c_str(),
                         static_cast<long long>(counters.lines));
            std::exit(1);
        }
        {
            // The summary a user asks for next: COUNT by host, written as a result file.
            const auto c0 = Clock::now();
            const std::string capturePath = stream->CapturePath().string();
            CaptureAnalyzer analyzer(capturePath);
            TupleSpec tuple(1);
            tuple.SetCaptureColumn(0, kHostColumn);
            tuple.SetFunctionName("COUNT");
            TupleList tuples;
            tuples.AddTuple(tuple);
            analyzer.SetTuples(tuples);
            analyzer.Run();
            const bool written = analyzer.WriteTupleResults();
            out.countSeconds = written ? bench_support::Seconds(c0) : -1;
            DictionaryReader names;
            names.Open(stream->SlotBasePath(kHostColumn).string(), true);
            ResultSetFile result;
            if (result.Open(ResultSetFileName(capturePath, 0), ResultSetKeyWords("COUNT", 1))) {
                for (int64_t r = 0; r < result.GetRecordCount(); ++r) {
                    std::string_view text;
                    int32_t key = 0, count = 0;
                    if (ReadCountRow(result, r, key, count) && names.ReadText(key, text))
                        out.countHosts[std::string(text)] += count;
                }
            }
        }
        CaptureFileReader reader(stream->CapturePath().string());
        DictionaryReader hosts;
        hosts.Open(stream->SlotBasePath(3).string(), true);
        std::map<int32_t, long> byId;
        for (int64_t r = 1; r <= reader.GetRowCount(); ++r)
            ++byId[reader.GetCell(r, 4)];
        for (const auto& [id, n] : byId) {
            std::string_view text;
            if (hosts.ReadText(id, text))
                out.hosts[std::string(text)] += n;
        }
        if (g_keepResults) {
            // Copied now: the run's list and capture remove their files as they go.
            const std::filesystem::path kept = folder.string() + "-kept";
            std::filesystem::copy(folder, kept, std::filesystem::copy_options::recursive);
            std::printf("files kept in %s\n", kept.string().c_str());
            return out;
        }
        list.DeleteRun(req.runId);
        capture.Clear();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    LogOptions options;
    bool lnav = true, serialRun = true, duckdb = true, onlyPiped = false;
    int threads = 0;
    int repeat = 3;   // each configuration runs this often; the fastest run counts (the machine is shared)
    // Hit-line files and the capture (records and dictionaries); then also
    // the graph files, as the options dialog ticks every objective.
    int objectives = OBJ_DISPLAY | OBJ_SUMMARY;
    const int everything = OBJ_DISPLAY | OBJ_GRAPH | OBJ_SUMMARY | OBJ_DATA_MAPPING;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options.Take(argc, argv, i))
            continue;
        if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-serial")
            serialRun = false;
        else if (a == "--only-piped")
            onlyPiped = true;
        else if (a == "--keep-results")
            g_keepResults = true;
        else if (a == "--no-lnav")
            lnav = false;
        else if (a == "--no-duckdb")
            duckdb = false;
        else if (a == "--objectives" && i + 1 < argc)
            objectives = static_cast<int>(std::strtol(argv[++i], nullptr, 0));
        else if (a == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (a == "--alerts" && i + 1 < argc)
            g_alerts = std::atoi(argv[++i]);
    }
    g_resultParent = options.results;
    const std::string& path = options.path;
    setCompileDate(2025, 12);
    bench_support::PrintRunHead("apply_throughput");
    const double megabytes = options.Prepare();
    std::printf("log: %s, %.1f MB\n\n", path.c_str(), megabytes);

    OwnedFormat format;
    SyslogFormat(format);
    setCurrentFilterSource([&] { return static_cast<const FilterModel*>(&format.format); });

    if (!onlyPiped)
        g_keepResults = false;
    if (!g_keepResults)
        ApplyOnce(path, false, threads, objectives);   // warm-up: page cache, allocator
    if (onlyPiped) {
        for (int i = 0; i < repeat; ++i) {
            const ApplyOutcome o = ApplyOnce(path, false, threads, objectives);
            std::printf("apply, pipelined split %7.3f s, processor time %.3f s (kernel %.3f s) (%lld lines); "
                        "then COUNT(Host) %.3f s\n",
                        o.seconds, o.cpuSeconds, o.systemSeconds, static_cast<long long>(o.lines), o.countSeconds);
        }
        options.Finish();
        return 0;
    }
    auto best = [&](bool serialSplit, int which) {
        ApplyOutcome fastest;
        for (int i = 0; i < repeat; ++i) {
            ApplyOutcome o = ApplyOnce(path, serialSplit, threads, which);
            if (i == 0 || o.seconds < fastest.seconds)
                fastest = std::move(o);
        }
        return fastest;
    };
    const ApplyOutcome serial = serialRun ? best(true, objectives) : ApplyOutcome{};
    const ApplyOutcome piped = best(false, objectives);
    const ApplyOutcome all = best(false, everything);
    auto report = [&](const char* what, const ApplyOutcome& o) {
        std::printf("%-34s %7.3f s  %10.0f lines/s  %7.1f MB/s  (%lld lines, %lld matched, %.0f MB written)\n", what,
                    o.seconds, static_cast<double>(o.lines) / o.seconds, megabytes / o.seconds,
                    static_cast<long long>(o.lines), static_cast<long long>(o.matched),
                    static_cast<double>(o.bytesWritten) / 1e6);
    };
    if (serialRun)
        report("apply, split on the loop's thread", serial);
    report("apply, pipelined split", piped);
    report("apply, pipelined, graphs too", all);
    std::printf("(fastest of %d runs each; objectives 0x%x; \"graphs too\" adds View Graph and Data Mapping: 0x%x)\n",
                repeat, objectives, everything);

    if (duckdb) {
        // Apply then COUNT by host, in turn with DuckDB's regular-expression GROUP BY.
        std::vector<double> roads, counts, ducks;
        int64_t linesRead = 0;   // by the apply: what lines/s counts
        std::map<std::string, long> duckHosts;
        bool agree = true;
        std::string why;
        for (int i = 0; i < repeat; ++i) {
            const ApplyOutcome o = ApplyOnce(path, false, threads, objectives);
            roads.push_back(o.seconds + o.countSeconds);
            counts.push_back(o.countSeconds);
            linesRead = o.lines;
            agree = agree && o.countSeconds >= 0 && o.countHosts == o.hosts;
            if (!why.empty())
                continue;
            const bench_support::PeerRun run = bench_support::RunDuckDb({"syslog-hosts", path});
            std::istringstream lines(run.output);
            double seconds = 0;
            long groups = 0;
            if (!run.ran || !(lines >> seconds >> groups)) {
                why = run.ran ? "unexpected output of the DuckDB script: DuckDB skipped" : run.why;
                continue;
            }
            ducks.push_back(seconds);
            std::map<std::string, long> hosts;
            std::string host;
            long n = 0;
            while (lines >> host >> n)
                hosts[host] = n;
            agree = agree && hosts == o.countHosts;
            duckHosts = std::move(hosts);
        }
        const double road = MedianOf(roads);
        std::printf("\n%-34s %7.3f s  %10.0f lines/s  %7.1f MB/s  (of which COUNT(Host) %.3f s, result file written)\n",
                    "apply, then COUNT by host", road, static_cast<double>(linesRead) / road, megabytes / road,
                    MedianOf(counts));
        if (!why.empty()) {
            std::printf("%s\n", why.c_str());
        } else {
            const double duck = MedianOf(ducks);
            std::printf("%-34s %7.3f s  %10.0f lines/s  %7.1f MB/s  (regular expression, %zu hosts, nothing written; "
                        "%u threads)\n",
                        "DuckDB GROUP BY host", duck, static_cast<double>(linesRead) / duck, megabytes / duck,
                        duckHosts.size(), bench_support::DuckDbThreads());
            std::printf("DuckDB's time / apply then COUNT's: %.2f (medians of %d runs in turn); per-host counts %s\n"
                        "  (the apply splits every line into its ten fields and writes the hit-line run and the "
                        "capture, then COUNT reads the capture and writes its result file; DuckDB reads the lines, "
                        "takes the host with a regular expression and groups, writing nothing)\n",
                        duck / road, repeat, agree ? "agree" : "DIFFER");
        }
    }

    if (lnav) {
        // lnav's own files go to a folder of this run's, removed afterwards.
        const std::filesystem::path home = bench_support::MakeRunFolder(g_resultParent, "tess-apply-bench-lnav");
        ProgramRun run;
        for (int i = 0; i < repeat && !home.empty(); ++i) {
            ProgramRun r =
                RunProgram({"/usr/bin/lnav", "-n", "-c",
                            ";SELECT log_hostname, count(*) AS lines FROM syslog_log GROUP BY log_hostname", path},
                           home.string());
            if (r.seconds < 0)
                break;
            if (i == 0 || r.seconds < run.seconds)
                run = std::move(r);
        }
        if (run.seconds < 0) {
            std::printf("\nlnav could not be run (install Debian's lnav for the comparison)\n");
        } else {
            const auto counts = ParseHostCounts(run.output);
            long total = 0;
            for (const auto& [h, n] : counts)
                total += n;
            std::printf("%-34s %7.3f s  %10.0f lines/s  %7.1f MB/s  (%ld lines in %zu hosts)\n",
                        "lnav, lines per host", run.seconds, static_cast<double>(total) / run.seconds,
                        megabytes / run.seconds, total, counts.size());
            std::printf("\nlnav's time / the pipelined apply's: %.1f (%.1f with graphs); per-host counts %s\n"
                        "  (the apply splits every line into its ten fields and writes the hit-line run and the "
                        "capture; lnav parses every line with its syslog format and counts the lines of each host, "
                        "writing nothing; fastest of %d runs each)\n",
                        run.seconds / piped.seconds, run.seconds / all.seconds,
                        counts == piped.hosts && counts == all.hosts ? "agree" : "DIFFER", repeat);
            for (const auto& [h, n] : counts)
                std::printf("  %-16s lnav %8ld   apply %8ld\n", h.c_str(), n,
                            piped.hosts.count(h) ? piped.hosts.at(h) : 0L);
        }
        std::error_code ec;
        if (!home.empty())
            std::filesystem::remove_all(home, ec);
    }
    options.Finish();
    return 0;
}
