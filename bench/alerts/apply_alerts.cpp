// Alerts during an apply: the 10-field Syslog format of bench/apply over one
// million generated lines (about 100 MB), with 0, 10 and 50 alerts of four
// statements (VALUE =, CONTAINS, IPMASK, COUNT >) at 0 % and about 1.7 %
// firing: lines per second, nanoseconds added per line, peak memory; next to
// it awk running the same 50 tests on the same file. Then 50 alerts whose
// firing ones send mail to a loopback aiosmtpd peer: mails accepted, SMTP
// connections, highest queue length.
//
// Each run is a child process of its own (peak memory is its own); the
// configurations take turns, --repeat times (3), and the median is reported.
// Usage: apply_alerts [--lines N] [--file PATH] [--keep] [--results FOLDER] [--repeat N] [--no-awk] [--no-mail]

#include "bench/alerts/BenchAlerts.h"
#include "bench/apply/SyslogBenchLog.h"
#include "bench/support/BenchSupport.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Process.h"
#include "console/alerts/AlertEngine.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The loopback SMTP peer script (generated source beside the build).
extern const char* kSmtpPeerScript;

namespace {

using namespace apply_bench;
using Clock = std::chrono::steady_clock;

struct Outcome {
    double seconds = 0;
    int64_t lines = 0;   // lines the apply read
    long peakKb = 0;
    int64_t fired = 0, mails = 0, connections = 0, maxQueue = 0, merged = 0;
};

std::filesystem::path g_results = std::filesystem::temp_directory_path();

// Forwards the lines to the engine; when the run lets it go, waits for its
// actions and keeps its statistics.
struct StatsCheck : AlertCheck {
    std::unique_ptr<AlertEngine> engine;
    AlertEngine::Stats* stats = nullptr;
    ~StatsCheck() override
    {
        engine->Finish();
        *stats = engine->GetStats();
    }
    void CheckEvent(const LogFormat* f, const char* l, int n, int r, const ParsedLine* p) override
    {
        engine->CheckEvent(f, l, n, r, p);
    }
};

Outcome ApplyOnce(const std::string& log, int alerts, int firing, int actionType, int smtpPort)
{
    const std::filesystem::path folder = NewResultFolder(g_results, "tess-alerts-bench");
    Outcome out;
    {
        HitLineList list;
        CaptureSet capture;
        ApplyRequest req;
        req.mode = APPLY_FILTER;
        req.display = req.summary = true;
        req.itemName = "";
        req.sourcePath = log;
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(folder, "filter", nullptr));
        req.capture = &capture;
        AlertSnapshot snapshot;
        AlertEngine::Stats stats;
        if (alerts > 0) {
            snapshot.alerts = alerts_bench::MakeAlerts(alerts, firing, actionType);
            snapshot.logPath = folder / "Alerts" / "Alerts.log";
            snapshot.mail.host = "127.0.0.1";
            snapshot.mail.port = smtpPort;
            snapshot.mail.sender = "bench@example.org";
            req.makeAlerts = [&]() -> std::unique_ptr<AlertCheck> {
                auto c = std::make_unique<StatsCheck>();
                c->engine = std::make_unique<AlertEngine>(snapshot);
                c->stats = &stats;
                return c;
            };
        }
        ApplyControl control;
        ApplyCounters counters;
        const auto t0 = Clock::now();
        {
            ApplyFilterEngine apply(req, control, counters);
            apply.Run();
        }
        out.seconds = bench_support::Seconds(t0);
        out.lines = counters.lines;
        out.fired = stats.fired;
        out.mails = stats.mailsSent;
        out.connections = stats.smtpConnections;
        out.maxQueue = stats.maxQueue;
        out.merged = stats.merged;
        list.DeleteRun(req.runId);
        capture.Clear();
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    out.peakKb = usage.ru_maxrss;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return out;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    LogOptions options;
    int repeat = 3;
    bool awk = true, mail = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options.Take(argc, argv, i))
            continue;
        if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-awk")
            awk = false;
        else if (a == "--no-mail")
            mail = false;
    }
    bench_support::PrintRunHead("apply_alerts");
    // The run's own files (the awk program, the mail peer's) go to a folder of its own.
    const std::filesystem::path runFolder = bench_support::MakeRunFolder(options.results, "tess-alerts-bench-run");
    if (runFolder.empty())
        return 1;
    g_results = runFolder;
    setCompileDate(2025, 12);
    const double megabytes = options.Prepare();
    std::printf("log: %s, %.1f MB\n\n", options.path.c_str(), megabytes);
    OwnedFormat format;
    SyslogFormat(format);
    setCurrentFilterSource([&] { return static_cast<const FilterModel*>(&format.format); });

    struct Config {
        const char* name;
        int alerts, firing;
    };
    const Config configs[] = {{"no alerts", 0, 0},          {"10 alerts, 0 % firing", 10, 0},
                              {"50 alerts, 0 % firing", 50, 0}, {"10 alerts, 1 firing", 10, 1},
                              {"50 alerts, 1 firing", 50, 1}};
    bench_support::InChild<Outcome>([&] { return ApplyOnce(options.path, 0, 0, AT_NO_ACTION, 25); });   // warm-up
    // The configurations take turns, so that a change of the machine's load
    // weighs on all of them alike.
    constexpr size_t kConfigs = sizeof configs / sizeof configs[0];
    std::vector<double> seconds[kConfigs];
    Outcome last[kConfigs];
    for (int r = 0; r < repeat; ++r)
        for (size_t k = 0; k < kConfigs; ++k) {
            const Config& c = configs[k];
            last[k] = bench_support::InChild<Outcome>([&] { return ApplyOnce(options.path, c.alerts, c.firing, AT_NO_ACTION, 25); });
            seconds[k].push_back(last[k].seconds);
        }
    const double base = Median(seconds[0]);
    // Rates count the lines the apply read.
    const auto lines = static_cast<double>(std::max<int64_t>(1, last[0].lines));
    double rate50 = 0;
    for (size_t k = 0; k < kConfigs; ++k) {
        const Config& c = configs[k];
        const double s = Median(seconds[k]);
        const double rate = lines / s;
        if (c.alerts == 50 && c.firing == 0)
            rate50 = rate;
        std::printf("%-24s %7.3f s  %10.0f lines/s  %+7.1f ns/line  peak %6.1f MB  fired %lld (%.2f %% of lines)\n",
                    c.name, s, rate, (s - base) * 1e9 / lines, static_cast<double>(last[k].peakKb) / 1024.0,
                    static_cast<long long>(last[k].fired), 100.0 * static_cast<double>(last[k].fired) / lines);
    }
    std::printf("(median of %d runs each; the hit lines and the capture are written as the options dialog asks)\n",
                repeat);
    if (base > 0)
        std::printf("50 alerts at 0 %% keep %.0f %% of the rate without alerts\n",
                    100.0 * rate50 / (lines / base));

    if (awk) {
        const std::string program = (g_results / "tess-alerts-bench.awk").string();
        std::ofstream(program) << alerts_bench::AwkProgram(50, 0);
        std::vector<double> seconds;
        for (int r = 0; r < repeat; ++r) {
            const auto t0 = Clock::now();
            std::error_code ec;
            SpawnOptions so;
            so.discardOutput = true;
            const pid_t pid = SpawnProcess({"awk", "-f", program, options.path}, so, ec);
            if (pid < 0)
                break;
            WaitProcess(pid, std::chrono::milliseconds::max());
            seconds.push_back(bench_support::Seconds(t0));
        }
        std::filesystem::remove(program);
        if (!seconds.empty()) {
            const double s = Median(seconds);
            std::printf("awk, the same 50 tests      %7.3f s  %10.0f lines/s  (awk's time / the apply's with 50 alerts: "
                        "%.1f)\n"
                        "  (the apply splits every line into its ten fields, writes the hit-line run and the capture "
                        "and checks the 50 alerts on the fields; awk cuts every line at blanks and runs the same 50 "
                        "tests on the words, writing nothing; medians of %d runs each)\n",
                        s, lines / s, rate50 * s / lines, repeat);
        }
    }
    if (mail) {
        // The loopback peer of the mail tests, on a free port.
        const std::filesystem::path out = g_results / "smtp";
        std::filesystem::create_directories(out);
        std::error_code ec;
        SpawnOptions so;
        so.discardOutput = true;
        const pid_t peer = SpawnProcess({"/usr/bin/python3", kSmtpPeerScript, out.string(), "600"}, so, ec);
        for (int i = 0; i < 200 && peer > 0 && !std::filesystem::exists(out / "port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream portFile(out / "port");
        int port = 0;
        portFile >> port;
        if (port <= 0) {
            std::printf("\nthe SMTP peer could not be started (Debian's python3-aiosmtpd)\n");
        } else {
            const Outcome o = bench_support::InChild<Outcome>([&] { return ApplyOnce(options.path, 50, 1, AT_EMAIL, port); });
            std::ifstream connections(out / "connections");
            long peerConnections = 0;
            connections >> peerConnections;
            long accepted = 0;
            for (const auto& e : std::filesystem::directory_iterator(out))
                accepted += e.path().extension() == ".eml" ? 1 : 0;
            std::printf("\n50 alerts, 1 firing with an Email action: %.3f s, %lld firings, %lld mails sent, %ld "
                        "accepted by the peer, %lld merged into a waiting mail, %ld SMTP connection(s), highest queue "
                        "length %lld\n",
                        o.seconds, static_cast<long long>(o.fired), static_cast<long long>(o.mails), accepted,
                        static_cast<long long>(o.merged), peerConnections, static_cast<long long>(o.maxQueue));
        }
        if (peer > 0) {
            KillProcess(peer);
            WaitProcess(peer, std::chrono::milliseconds(5000));
        }
        std::filesystem::remove_all(out, ec);
    }
    options.Finish();
    std::error_code ec;
    std::filesystem::remove_all(runFolder, ec);
    return 0;
}
